// The keyboard never lands on a destructive button by itself. Signed out with the Codex
// configuration in place, the action row is "一键授权登录" and "清除配置": Enter on the first starts
// a sign-in, whose "取消" takes the focus, and Space cancels it. The focus goes back to the sign-in
// button, not to "清除配置", which took the cancel button's place: a second Space must not clear.
// And Tab goes round the window's controls without a stop that shows nothing.
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Session, WebDriver, sleep, waitFor } from './harness.mjs';

describe('the keyboard', () => {
  const s = new Session();
  let wd;
  let window;
  before(async () => {
    await s.start();
    await mkdir(s.dataDir, { recursive: true, mode: 0o700 });
    await writeFile(join(s.dataDir, 'ostrel.json'), JSON.stringify({ apiKey: 'sk-dev-test' }), { mode: 0o600 });
    wd = await WebDriver.start(s);
    await wd.open();
    [window] = await waitFor('the main window', async () => {
      const shown = await s.visibleWindows('Ostrel');
      return shown.length === 1 && shown;
    }, 30000);
  });
  after(async () => {
    await wd?.close();
    await s.stop();
  });

  const focused = () => wd.eval('return document.activeElement?.textContent.trim() ?? "";');
  const key = (name) => s.sh('xdotool', ['key', '--window', window, name]);

  test('Space twice after a sign-in leaves the configuration in place', async () => {
    // The start configured Codex for the subscribed key; signing out keeps that configuration.
    await waitFor('Codex configured', () => wd.eval('return !!document.querySelector(".codex-applied");'), 30000);
    await wd.eval('[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "退出").click();');
    await waitFor('the signed-out row', () => wd.eval('return document.body.innerText.includes("清除配置") && document.body.innerText.includes("未登录");'));
    const config = await readFile(join(s.codexHome, 'config.toml'), 'utf8');

    await s.sh('xdotool', ['windowfocus', '--sync', window]);
    for (let i = 0; i < 6 && (await focused()) !== '一键授权登录'; i++) {
      await key('Tab');
      await sleep(150);
    }
    assert.equal(await focused(), '一键授权登录');
    // Tab goes round the window's controls and back, never resting on nothing.
    const round = [];
    do {
      await key('Tab');
      await sleep(150);
      round.push(await focused());
    } while (round.length < 6 && round.at(-1) !== '一键授权登录');
    assert.ok(!round.includes(''), round.join(' → '));
    assert.equal(round.at(-1), '一键授权登录', round.join(' → '));
    await s.screenshot('keyboard-focus');
    await key('Return');
    await waitFor('the focus on "取消"', async () => (await focused()) === '取消');
    await key('space');
    await waitFor('the sign-in cancelled', () => wd.eval('return document.querySelector(".status").textContent === "已取消授权，可重新登录";'));
    await sleep(300);
    assert.equal(await focused(), '一键授权登录');
    await key('space');
    await sleep(1500);
    assert.equal(await readFile(join(s.codexHome, 'config.toml'), 'utf8'), config);
    assert.notEqual(await wd.eval('return document.querySelector(".status").textContent;'), '已清除 Codex 配置（已还原备份）');
  });
});
