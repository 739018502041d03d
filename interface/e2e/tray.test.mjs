import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import { DEV_KEY, FakeShell, launchChromium, screenshot, serveDist, startDevService, until } from './harness.mjs';

let browser;
let site;
let dev;
let shell;

before(async () => {
  [browser, site, dev] = await Promise.all([launchChromium(), serveDist(), startDevService()]);
});

after(async () => {
  await browser?.close();
  site?.close();
  await dev?.stop();
});

beforeEach(async () => {
  await dev.reset();
  shell = new FakeShell(dev.base);
});

afterEach(() => shell.close());

async function openPanel() {
  const page = await shell.open(browser, 'tray-panel');
  await page.goto(site.url);
  return page;
}

const text = (page, selector) => page.locator(selector).textContent();

async function expectText(page, selector, expected) {
  await until(async () => (await page.locator(selector).count()) > 0 && (await text(page, selector)) === expected, `${selector} "${expected}"`);
}

async function usageRequests() {
  return (await dev.requests()).filter((r) => r.route === 'usage').length;
}

describe('tray panel', () => {
  it('asks to sign in when there is no key, and never offers an update', async () => {
    shell.handlers.check_desktop_update = () => ({ rid: 1, version: '9.9.9', body: '', rawJson: { forceUpdate: true } });
    const page = await openPanel();
    await expectText(page, '.tray-title', 'Ostrel');
    assert.equal(await text(page, '.tray-body'), '未登录 · 打开主窗口授权');
    await page.waitForTimeout(200);
    assert.equal(shell.callsOf('check_desktop_update').length, 0);
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await page.getByRole('button').count(), 0);
    await screenshot(page, 'tray-signed-out');
  });

  it('shows "同步中…" while the first refresh runs', async () => {
    await dev.scenario({ delay: { usage: 1500 } });
    shell.store.set('apiKey', DEV_KEY);
    const page = await openPanel();
    await expectText(page, '.tray-body', '同步中…');
    assert.equal(await text(page, '.tray-title'), '本周用量');
    await screenshot(page, 'tray-loading');
    await page.locator('.usage-meter').waitFor();
  });

  it('shows the failure of a refresh while nothing is on screen, and marks a record on screen as old', async () => {
    await dev.scenario({ fail: { usage: { status: 500 } } });
    shell.store.set('apiKey', DEV_KEY);
    const page = await openPanel();
    await expectText(page, '.tray-body', '用量查询失败');
    await screenshot(page, 'tray-error');

    await dev.scenario({ fail: { usage: null } });
    await shell.emit('tray-usage-refresh');
    await page.locator('.usage-meter').waitFor();

    await dev.scenario({ fail: { usage: { status: 500, error: '服务维护中' } } });
    const before = await usageRequests();
    await shell.emit('tray-usage-refresh');
    await until(async () => (await usageRequests()) > before, 'the failing refresh');
    await until(async () => /^上次同步 \d\d:\d\d · 同步失败$/.test(await text(page, '.tray-meta')), 'the record marked as old');
    assert.equal(await page.locator('.usage-meter').count(), 1);
    assert.equal(await page.getByText('服务维护中').count(), 0);
    assert.equal(await page.locator('.usage-meter').evaluate((e) => getComputedStyle(e).opacity), '0.45');
    await screenshot(page, 'tray-stale');
  });

  it('shows a rejected key as a failure that points to the sign-in of the main window', async () => {
    shell.store.set('apiKey', 'sk-unknown');
    const page = await openPanel();
    await expectText(page, '.tray-title', '用量获取失败');
    assert.equal(await text(page, '.tray-body'), 'API Key 无效或已过期，请重新授权登录');
    assert.equal(await text(page, '.tray-meta'), '打开主窗口授权');
    // The whole reason shows: the body wraps instead of cutting it.
    assert.equal(await page.locator('.tray-body').evaluate((e) => e.scrollHeight <= e.clientHeight), true);
    await screenshot(page, 'tray-usage-failed');
  });

  it('shows "暂无数据" for a reply without a record', async () => {
    await dev.scenario({ usage: null });
    shell.store.set('apiKey', DEV_KEY);
    const page = await openPanel();
    await expectText(page, '.tray-body', '暂无数据');
  });

  const STATES = [
    ['ample', {}, 'Pro 月付套餐', '64%', '3.2M', '已用 1.8M / 5M'],
    ['low', { balance: 900_000, periodUsed: 4_100_000 }, 'Pro 月付套餐', '18%', '900K', '余量偏低'],
    ['critical', { balance: 15_000, periodUsed: 4_985_000 }, 'Pro 月付套餐', '<1%', '15K', '即将用尽'],
    ['empty', { balance: -12_345, periodUsed: 5_012_345 }, 'Pro 月付套餐', '0%', '-12,345', '额度已用尽'],
    ['ok-nameless', { balance: 2_000_000, plan: { name: '', period: 'MONTHLY', tokenQuota: 5_000_000 } }, '', '40%', '2M', '已用 1.8M / 5M'],
  ];

  for (const [name, usage, title, percent, balance, meta] of STATES) {
    it(`draws the ${name} state`, async () => {
      await dev.scenario({ usage });
      shell.store.set('apiKey', DEV_KEY);
      const page = await openPanel();
      await page.locator('.usage-meter').waitFor();
      assert.equal(await text(page, '.tray-title'), title);
      assert.equal(await text(page, '.usage-pct'), percent);
      assert.equal(await text(page, '.tray-balance-number'), balance);
      assert.equal(await text(page, '.tray-meta'), meta);
      assert.equal(await page.locator('.usage-pct').getAttribute('title'), null);
      await screenshot(page, `tray-${name}`);
    });
  }

  it('shows "暂无订阅" for an account without a plan', async () => {
    await dev.scenario({ plan: false });
    shell.store.set('apiKey', DEV_KEY);
    const page = await openPanel();
    await page.locator('.usage-meter').waitFor();
    assert.equal(await text(page, '.tray-title'), '暂无订阅');
    await screenshot(page, 'tray-no-plan');
  });

  it('reloads on every showing and follows a sign-in and sign-out in the main window', async () => {
    const page = await openPanel();
    await expectText(page, '.tray-body', '未登录 · 打开主窗口授权');

    // The main window stores a key in the shared store; the next showing picks it up.
    shell.store.set('apiKey', DEV_KEY);
    await shell.emit('tray-usage-refresh');
    await expectText(page, '.tray-balance-number', '3.2M');

    await dev.scenario({ usage: { balance: 1_000_000 } });
    await shell.emit('tray-usage-refresh');
    await expectText(page, '.tray-balance-number', '1M');

    shell.store.delete('apiKey');
    await shell.emit('tray-usage-refresh');
    await expectText(page, '.tray-body', '未登录 · 打开主窗口授权');
    assert.equal(shell.calls.filter((c) => c.name === 'store|set' || c.name === 'store|delete').length, 0);
  });
});
