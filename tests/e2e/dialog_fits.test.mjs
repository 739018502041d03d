// A dialog fits the 320 x 268 window whatever its notes say: a forced update with six lines of
// notes whose install failed keeps its title and both buttons on screen (read from the X
// server's pixels), and its body scrolls under a visible cue.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmod, copyFile, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { Session, WebDriver, bin, sleep, waitFor } from './harness.mjs';

const run = promisify(execFile);
const NOTES = [
  '1. 用量面板在窗口重建后保留上次同步的数据',
  '2. 键盘焦点不会自动落到「清除配置」或「退出」上',
  '3. 对话框在小窗口中可以滚动，标题和按钮始终可见',
  '4. 托盘菜单显示本周用量',
  '5. 修复了状态栏截断文字时没有省略号的问题',
  '6. 其他稳定性改进',
].join('\n');

// The accent colour of the buttons, #0f6e56, and the ink of the text, #1c1a17.
const near = (px, [r, g, b], d = 40) => Math.abs(px[0] - r) + Math.abs(px[1] - g) + Math.abs(px[2] - b) < d;

describe('a dialog in the small window', () => {
  const s = new Session();
  let work;
  let wd;
  before(async () => {
    work = await mkdtemp(join(tmpdir(), 'ostrel-dialog-e2e-'));
    const installed = join(work, 'ostrel');
    await copyFile(bin, installed);
    await chmod(installed, 0o755);
    const next = join(work, 'ostrel-0.1.6');
    await writeFile(next, '#!/bin/sh\necho "ostrel 0.1.6"\n', { mode: 0o755 });
    await s.start({ devServiceFlags: ['--update-file', next, '--force-update', '--update-tamper', '--update-notes', NOTES] });
    wd = await WebDriver.start(s);
    const session = await wd.send('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: installed, args: [] } } },
    });
    wd.id = session.sessionId;
  });
  after(async () => {
    await wd?.close();
    await s.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('a required update with six lines of notes and a failed install shows its title and both buttons', async () => {
    await waitFor('the update dialog', () => wd.eval('return document.body.innerText.includes("发现新版本 0.1.6");'), 30000);
    await wd.eval('[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "更新").click();');
    await waitFor('the failure', () => wd.eval('return !!document.querySelector(".dialog-error");'), 30000);
    const [window] = await s.visibleWindows('Ostrel');
    const { width, height, parts, body, scrolls, errorCut } = await wd.eval(`
      const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom].map(Math.round); };
      const button = (name) => [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === name);
      const body = document.querySelector('.dialog-body');
      return {
        width: innerWidth, height: innerHeight,
        parts: { title: box(document.querySelector('.dialog-title')), quit: box(button('退出应用')), retry: box(button('重试')) },
        body: box(body),
        scrolls: body.scrollHeight > body.clientHeight,
        errorCut: (({ scrollHeight, clientHeight }) => scrollHeight > clientHeight)(document.querySelector('.dialog-error')),
      };`);
    assert.deepEqual([width, height], [320, 268]);
    assert.ok(scrolls, 'the body scrolls');
    assert.ok(!errorCut, 'the failure is shown whole; the notes give way');

    // The window's pixels as the X server has them, once it has drawn the failure.
    await sleep(500);
    const { stdout } = await run('import', ['-window', window, '-depth', '8', 'rgb:-'], { env: s.env, encoding: 'buffer', maxBuffer: 1 << 24 });
    assert.equal(stdout.length, width * height * 3);
    await s.screenshot('dialog-fits');
    const pixels = ([left, top, right, bottom], wanted, distance) => {
      let found = 0;
      for (let y = Math.max(0, top); y < Math.min(height, bottom); y++) {
        for (let x = Math.max(0, left); x < Math.min(width, right); x++) {
          const i = (y * width + x) * 3;
          if (near([stdout[i], stdout[i + 1], stdout[i + 2]], wanted, distance)) found++;
        }
      }
      return found;
    };
    for (const [name, rect] of Object.entries(parts)) {
      const [left, top, right, bottom] = rect;
      assert.ok(left >= 0 && top >= 0 && right <= width && bottom <= height, `${name} at ${rect} is inside the window`);
    }
    assert.ok(pixels(parts.title, [0x1c, 0x1a, 0x17], 200) > 40, 'the title is drawn');
    assert.ok(pixels(parts.quit, [0x1c, 0x1a, 0x17], 200) > 40, '"退出应用" is drawn');
    // The scroll bar stays drawn beside the notes (the system's overlay bar shows only under the pointer).
    assert.ok(pixels([body[2] - 6, body[1], body[2], body[3]], [0xab, 0xa8, 0xa2], 45) > 10, 'the scroll bar is drawn');
    const retry = parts.retry;
    assert.ok(pixels(retry, [0x0f, 0x6e, 0x56]) > ((retry[2] - retry[0]) * (retry[3] - retry[1])) / 3, '"重试" is drawn');
  });
});
