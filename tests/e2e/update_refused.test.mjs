// A forced update whose download does not match its signature, with the real binary
// under Xvfb: the offer cannot be put off, the install fails with what to do and the
// updater's text after it, the installed program is untouched and the offer stays open
// to retry, to download by hand or to quit.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, copyFile, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Session, WebDriver, bin, waitFor } from './harness.mjs';

describe('self-update refused', () => {
  const s = new Session();
  let work;
  let installed;
  let wd;

  before(async () => {
    work = await mkdtemp(join(tmpdir(), 'ostrel-update-e2e-'));
    installed = join(work, 'ostrel');
    await copyFile(bin, installed);
    await chmod(installed, 0o755);
    const next = join(work, 'ostrel-0.1.6');
    await writeFile(next, '#!/bin/sh\necho "ostrel 0.1.6"\n', { mode: 0o755 });

    await s.start({ devServiceFlags: ['--update-file', next, '--force-update', '--update-tamper'] });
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

  const buttons = () => wd.eval('return [...document.querySelectorAll("button")].map((b) => b.textContent.trim());');

  test('a tampered download installs nothing and the failure is shown', async () => {
    await waitFor('the update dialog', () => wd.eval('return document.body.innerText.includes("发现新版本 0.1.6");'), 30000);
    const offered = await buttons();
    assert.ok(offered.includes('更新'));
    assert.ok(!offered.includes('稍后'), 'a forced update cannot be put off');
    // The dialog opened at start has the keyboard: its first control holds the focus.
    await waitFor('the focus on "更新"', () => wd.eval('return document.activeElement?.textContent.trim() === "更新";'));
    const before = await readFile(installed);

    await wd.eval('[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "更新").click();');
    const failure = '更新文件校验未通过，请重试以重新下载：文件签名校验失败';
    const shown = await waitFor('the failure', () =>
      wd.eval('const t = document.body.innerText; return t.includes(arguments[0]) && t;', [failure]),
    );
    assert.ok(shown.includes('这是必需的更新'), shown);
    assert.deepEqual(await readFile(installed), before);
    // The offer stays open for another try, a download by hand, or quitting.
    const choices = await wd.eval('return [...document.querySelectorAll("[role=dialog] button")].map((b) => b.textContent.trim());');
    assert.deepEqual(choices, ['手动下载新版本', '退出应用', '重试']);
  });
});
