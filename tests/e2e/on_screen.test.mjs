// What the page says is what the screen shows, in the real app under Xvfb. Its views draw without
// compositing, and there a box whose text changed within the same height was once left on screen
// with the old text (a line-clamped status line): the status area is captured from the X server
// before and after a change of its text, and again after the window has been unmapped and mapped,
// which redraws everything. And WebKit's focus rings: the keyboard's way through a dialog is shown.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { Session, WebDriver, waitFor, sleep } from './harness.mjs';

const run = promisify(execFile);

// Two messages of the same length, so the box keeps its height.
const BEFORE = '请在浏览器完成登录并授权…';
const AFTER = '已取消授权，请重新登录一次';

describe('on screen', () => {
  const s = new Session();
  let wd;
  let window;
  before(async () => {
    await s.start();
    wd = await WebDriver.start(s);
    await wd.open();
    await waitFor('the signed-out view', () => wd.eval('return document.body.innerText.includes("一键授权登录");'), 30000);
    [window] = await waitFor('the main window', async () => {
      const shown = await s.visibleWindows('Ostrel');
      return shown.length === 1 && shown;
    });
  });
  after(async () => {
    await wd?.close();
    await s.stop();
  });

  // The text comes the way the shell's own messages come: an event the view puts on the status line.
  async function show(text) {
    await wd.eval('window.__OSTREL_EMIT__("codex-config-error", arguments[0]);', [text]);
    await waitFor(`"${text}" in the page`, () => wd.eval('return document.querySelector(".status").textContent === arguments[0];', [text]));
  }

  // The pixels of the status area as the X server has them.
  async function capture(rect) {
    await sleep(500);
    const { stdout } = await run('import', ['-window', window, '-crop', rect, '+repage', 'rgb:-'], {
      env: s.env,
      encoding: 'buffer',
      maxBuffer: 1 << 24,
    });
    return stdout;
  }

  test('a changed text of the same length reaches the screen without a forced redraw', async () => {
    await show(BEFORE);
    const [x, y, w, h] = await wd.eval(
      'const r = document.querySelector(".status").getBoundingClientRect();' +
        'return [r.x, r.y, r.width, r.height].map(Math.round);',
    );
    assert.ok(w > 0 && h >= 16, `status area ${w}x${h}`);
    const rect = `${w}x${h}+${x}+${y}`;
    const before = await capture(rect);

    await show(AFTER);
    const after = await capture(rect);
    await s.sh('xdotool', ['windowunmap', '--sync', window]);
    await s.sh('xdotool', ['windowmap', '--sync', window]);
    const redrawn = await capture(rect);

    assert.ok(!redrawn.equals(before), 'the two texts differ on screen once redrawn');
    assert.ok(!after.equals(before), 'the screen still shows the old text');
    assert.ok(after.equals(redrawn), 'the screen differs from a forced redraw of the same text');
  });

  test('Tab in the quit dialog shows the focus ring on the button it reaches', async () => {
    await s.sh('xdotool', ['windowfocus', '--sync', window]);
    // The page starts at the window's origin; "×" is the title bar's last button.
    const [x, y] = await wd.eval(
      'const r = document.querySelector("[aria-label=\\"关闭\\"]").getBoundingClientRect();' +
        'return [r.x + r.width / 2, r.y + r.height / 2].map(Math.round);',
    );
    await s.sh('xdotool', ['mousemove', '--window', window, String(x), String(y), 'click', '1']);
    await waitFor('the quit dialog', () => wd.eval('return !!document.querySelector("[role=dialog]");'));
    await s.sh('xdotool', ['key', 'Tab']);
    const focused = await waitFor('the focus to move', async () => {
      const [name, ring] = await wd.eval('const a = document.activeElement; return [a.textContent, getComputedStyle(a).outlineStyle];');
      return name === '退出' && { name, ring };
    });
    assert.deepEqual(focused, { name: '退出', ring: 'solid' });
  });
});
