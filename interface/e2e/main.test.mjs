import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import {
  DEV_KEY,
  FakeShell,
  RESTARTED,
  launchChromium,
  screenshot,
  serveDist,
  startDevService,
  until,
} from './harness.mjs';

const LATER = '已安装 Codex 配置 · 请手动重启 Codex 使配置生效';
const CLEARED = '已清除 Codex 配置（已还原备份）';
const SIGNED_OUT = '已退出桌面会话（Codex 配置仍保留，可用「清除配置」移除）';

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

async function openMain(options) {
  const page = await shell.open(browser, 'main', options);
  await page.goto(site.url);
  return page;
}

const button = (page, name) => page.getByRole('button', { name, exact: true });
// The status line is read even while a dialog shuts it out of the accessibility tree.
const statusOf = (page) => page.getByRole('status', { includeHidden: true });
const behindDialog = (page, name) => page.getByRole('button', { name, exact: true, includeHidden: true });

async function expectStatus(page, text) {
  await until(async () => (await statusOf(page).textContent()) === text, `status "${text}"`, 15_000).catch(async (e) => {
    throw new Error(`${e.message}; it says "${await statusOf(page).textContent()}"`);
  });
}

describe('main window', () => {
  it('is one document titled Ostrel in Chinese with one root', async () => {
    const page = await openMain();
    assert.equal(await page.title(), 'Ostrel');
    assert.equal(await page.getAttribute('html', 'lang'), 'zh-CN');
    assert.equal(await page.locator('body > *:not(script)').count(), 1);
    await page.getByText('未登录').waitFor();
    assert.equal(await page.getByText('授权后自动写入本机 Codex 配置').count(), 1);
    // The window surface drags; buttons do not.
    assert.equal(await page.locator('.main-view').evaluate((e) => e.hasAttribute('data-ostrel-drag-region')), true);
    assert.equal(await button(page, '关闭').evaluate((e) => getComputedStyle(e).getPropertyValue('-webkit-app-region') || 'no-drag'), 'no-drag');
    await screenshot(page, 'main-signed-out');
  });

  it('signs in through the device page, installs with "稍后", clears and signs out', async () => {
    const page = await openMain();
    await button(page, '一键授权登录').click();
    await until(() => shell.callsOf('opener|open_url').length === 1, 'the device page to be opened');
    await button(page, '等待授权…').waitFor();
    assert.equal(await button(page, '等待授权…').isDisabled(), true);
    assert.equal(await statusOf(page).textContent(), '请在浏览器完成登录并授权…');
    await screenshot(page, 'main-authorizing');

    // The user authorises in the browser.
    const device = await browser.newPage();
    await device.goto(shell.callsOf('opener|open_url')[0].url);
    await device.getByRole('button', { name: '授权' }).click();
    await device.close();

    await expectStatus(page, `${RESTARTED} · 已注入 3 个模型`);
    const key = shell.store.get('apiKey');
    assert.match(key, /^sk-ostrel-dev-/);
    const [apply] = shell.callsOf('apply_codex_config');
    assert.equal(apply.apiKey, key);
    assert.equal(apply.apiBase, dev.base);
    assert.deepEqual(
      apply.models.map((m) => m.slug),
      ['vindle-code', 'vindle-code-mini', 'vindle-vision'],
    );
    await page.getByText('Pro 月付套餐').waitFor();
    assert.equal(await page.locator('.plan-period').textContent(), '月付');
    assert.equal(await page.locator('.meta').textContent(), '本周已用 1.8M / 周额度 5M');
    assert.equal(await page.locator('.codex-badge').textContent(), 'Codex 已接入');
    await screenshot(page, 'main-signed-in');

    await button(page, '安装').click();
    const dialog = page.getByRole('dialog', { name: '安装成功' });
    await dialog.waitFor();
    assert.equal(await behindDialog(page, '刷新').isDisabled(), true);
    await screenshot(page, 'dialog-install-success');
    await dialog.getByRole('button', { name: '稍后' }).click();
    await expectStatus(page, `${LATER} · 已注入 3 个模型`);
    assert.equal(await dialog.count(), 0);

    await button(page, '清除配置').click();
    await expectStatus(page, CLEARED);
    assert.equal(shell.callsOf('clear_codex_config').length, 1);

    await button(page, '退出').click();
    await expectStatus(page, SIGNED_OUT);
    await page.getByText('未登录').waitFor();
    assert.equal(shell.store.has('apiKey'), false);
    assert.equal(await button(page, '清除配置').count(), 0);
  });

  it('cancels a sign-in at the service', async () => {
    const page = await openMain();
    await button(page, '一键授权登录').click();
    await until(() => shell.callsOf('opener|open_url').length === 1, 'the device page to be opened');
    await button(page, '取消').click();
    await expectStatus(page, '已取消授权，可重新登录');
    await button(page, '一键授权登录').waitFor();
    const tickets = (await (await fetch(`${dev.base}/__dev/tickets`)).json()).data;
    assert.deepEqual(
      tickets.map((t) => t.status),
      ['cancelled'],
    );
  });

  it('keeps "清除配置" while signed out as long as the configuration is active', async () => {
    shell.applied = true;
    const page = await openMain();
    await button(page, '清除配置').click();
    await expectStatus(page, CLEARED);
    assert.equal(await button(page, '清除配置').count(), 0);
  });

  it('refreshes the usage when the window gains focus', async () => {
    shell.store.set('apiKey', DEV_KEY);
    const page = await openMain();
    await expectStatus(page, RESTARTED);
    await dev.scenario({ usage: { balance: 1_000_000 } });
    await shell.emit('window://focus', null, page);
    await until(async () => (await page.locator('.usage-number').textContent()) === '1M', 'the refreshed balance');
  });

  it('keeps the status line in a two-line box and opens all of it over the window, by click or keyboard', async () => {
    const page = await openMain();
    await page.getByText('未登录').waitFor();
    const buttonsAt = async () => (await page.locator('.actions').boundingBox()).y;
    const restingButtons = await buttonsAt();
    const text =
      '订阅有效，写入 Codex 失败：无法写入 /Users/someone/Library/Application Support/Codex/config.toml（权限不足）。' +
      '请检查该文件夹的权限，或在终端中运行 ostrel doctor 查看详细原因，然后重新点「安装」。'.repeat(10);
    await shell.emit('codex-config-error', text, page);
    await expectStatus(page, text);
    const status = page.locator('.status');
    const box = () => status.evaluate((e) => ({ shown: e.clientHeight, whole: e.scrollHeight, select: getComputedStyle(e).userSelect }));
    const clamped = await box();
    assert.deepEqual([clamped.shown, clamped.select], [32, 'text']);
    assert.ok(clamped.whole > clamped.shown, 'the text needs more than two lines');
    assert.equal(await buttonsAt(), restingButtons, 'the buttons do not move when the text wraps');
    assert.equal(await page.locator('.status-slot').getAttribute('data-ostrel-no-drag'), '');
    await screenshot(page, 'main-status-wrapped');

    assert.equal(await status.evaluate((e) => getComputedStyle(e, '::after').content), '"… 更多"');
    assert.equal(await status.evaluate((e) => getComputedStyle(e).cursor), 'pointer');
    await status.click();
    assert.equal(await status.getAttribute('aria-expanded'), 'true');
    const full = page.locator('.status-full');
    const open = await full.boundingBox();
    assert.ok(open.y >= 40 && open.y + open.height <= 268 && open.x >= 0 && open.x + open.width <= 320, JSON.stringify(open));
    // The card hides the box it opened from, and where the keyboard's focus ring would be.
    const under = await status.boundingBox();
    assert.ok(open.x <= under.x - 4 && open.y <= under.y - 4 && open.x + open.width >= under.x + under.width + 4, JSON.stringify({ open, under }));
    const scroll = await full.evaluate((e) => ({ shown: e.clientHeight, whole: e.scrollHeight }));
    assert.ok(scroll.shown > clamped.shown && scroll.whole > scroll.shown, 'a text taller than the window scrolls inside its card');
    assert.equal(await buttonsAt(), restingButtons);
    await screenshot(page, 'main-status-expanded');
    await full.selectText();
    assert.equal(await page.evaluate(() => window.getSelection().toString()), text);

    await status.focus();
    await page.keyboard.press('Escape');
    assert.equal(await status.getAttribute('aria-expanded'), 'false');
    assert.equal(await full.count(), 0);
    await page.evaluate(() => window.getSelection().removeAllRanges());
    await page.keyboard.press('Enter');
    assert.equal(await status.getAttribute('aria-expanded'), 'true');
    await full.click();
    assert.equal(await full.count(), 0);

    // A text that fits opens nothing and says nothing more.
    await shell.emit('codex-config-error', 'CODEX_HOME 为空', page);
    await expectStatus(page, 'CODEX_HOME 为空');
    assert.deepEqual(await status.evaluate((e) => [e.getAttribute('role'), e.tabIndex, getComputedStyle(e).cursor]), [null, -1, 'text']);
    assert.equal(await status.evaluate((e) => getComputedStyle(e, '::after').content), 'none');
    await status.click();
    assert.equal(await full.count(), 0);
  });

  it('shows the purchase page through the bridge', async () => {
    shell.store.set('apiKey', DEV_KEY);
    const page = await openMain();
    await expectStatus(page, RESTARTED);
    await button(page, '购买').click();
    await expectStatus(page, '已打开浏览器购买页');
    const { url } = shell.callsOf('opener|open_url').at(-1);
    const shop = await browser.newPage();
    await shop.goto(url);
    assert.equal(await shop.locator('#account').getAttribute('data-signed-in'), 'true');
    await shop.close();
  });
});

// What the window says when something fails, and that a background refresh does not talk over the
// result of the user's last action. Each row: the start (signed in or not, the service reachable or
// not), what happens, and what the window shows then.
describe('after a failure', () => {
  const STALE = /^上次同步 \d\d:\d\d · 同步失败$/;
  const ROWS = [
    {
      name: 'a failed refresh keeps the usage, marked as old',
      signedIn: true,
      act: async (page) => {
        await dev.scenario({ fail: { usage: { status: 500, error: '服务维护中' } } });
        await button(page, '刷新').click();
      },
      status: '服务维护中',
      meta: STALE,
      badge: 'Codex 已接入',
      shot: 'main-usage-stale',
    },
    {
      name: 'a refused key marks the usage as old and Codex as no longer working',
      signedIn: true,
      act: async (page) => {
        await dev.scenario({ fail: { usage: { status: 401, error: 'API Key 无效或已过期，请重新授权登录' } } });
        await shell.emit('window://focus', null, page);
      },
      status: 'API Key 无效或已过期，请重新授权登录',
      meta: STALE,
      badge: 'Codex 授权失效',
      buttons: ['刷新', '一键授权登录', '退出'],
      shot: 'main-key-refused-stale',
    },
    {
      name: "a focus refresh leaves the result of the user's last action",
      signedIn: true,
      act: async (page) => {
        await button(page, '清除配置').click();
        await expectStatus(page, CLEARED);
        const before = (await dev.requests()).length;
        await shell.emit('window://focus', null, page);
        await until(async () => (await dev.requests()).length > before, 'the focus refresh');
        await page.waitForTimeout(200);
      },
      status: CLEARED,
      meta: /^本周已用 /,
    },
    {
      name: 'signing in with the service out of reach says so, with the engine text',
      apiBase: 'http://127.0.0.1:9',
      act: (page) => button(page, '一键授权登录').click(),
      status: /^无法连接到服务，请检查网络：Failed to fetch$/,
      buttons: ['一键授权登录'],
      shot: 'main-service-down',
    },
  ];

  for (const row of ROWS) {
    it(row.name, async () => {
      if (row.apiBase) shell = new FakeShell(row.apiBase);
      if (row.signedIn) shell.store.set('apiKey', DEV_KEY);
      const page = await openMain();
      await (row.signedIn ? expectStatus(page, RESTARTED) : page.getByText('未登录').waitFor());
      await row.act(page);
      if (typeof row.status === 'string') await expectStatus(page, row.status);
      else await until(async () => row.status.test(await statusOf(page).textContent()), `status ${row.status}`);
      if (row.meta) {
        await until(async () => row.meta.test(await page.locator('.meta').textContent()), `meta ${row.meta}`);
        const dimmed = await page.locator('.usage-meter').evaluate((e) => getComputedStyle(e).opacity);
        assert.equal(dimmed, row.meta === STALE ? '0.45' : '1');
      }
      if (row.badge) assert.equal(await page.locator('.codex-badge').textContent(), row.badge);
      if (row.buttons) {
        const names = await page.locator('.actions .action-row').first().getByRole('button').allTextContents();
        assert.deepEqual(names, row.buttons);
      }
      if (row.shot) await screenshot(page, row.shot);
    });
  }

  it('a cancelled sign-in says so and gives the focus back to the sign-in button', async () => {
    const page = await openMain();
    await button(page, '一键授权登录').focus();
    await page.keyboard.press('Enter');
    await until(() => shell.callsOf('opener|open_url').length === 1, 'the device page to be opened');
    // The pressed button turned into the disabled "等待授权…": the focus went on to "取消".
    await until(() => button(page, '取消').evaluate((b) => b === document.activeElement), 'the focus on "取消"');
    await page.keyboard.press('Enter');
    await expectStatus(page, '已取消授权，可重新登录');
    await until(() => button(page, '一键授权登录').evaluate((b) => b === document.activeElement), 'the focus back');
    await screenshot(page, 'main-sign-in-cancelled');
  });
});

describe('usage meter', () => {
  const STATES = [
    ['ample', { balance: 4_500_000 }, '90%'],
    ['ok', { balance: 2_500_000 }, '50%'],
    ['low', { balance: 900_000, periodUsed: 4_100_000 }, '18%'],
    ['critical', { balance: 15_000, periodUsed: 4_985_000 }, '<1%'],
    ['empty', { balance: -12_345, periodUsed: 5_012_345 }, '0%'],
    ['none', { periodQuota: 0 }, '—'],
  ];

  for (const [state, usage, percent] of STATES) {
    it(`draws the ${state} state`, async () => {
      await dev.scenario({ usage });
      shell.store.set('apiKey', DEV_KEY);
      const page = await openMain();
      const meter = page.locator(`.usage-meter.state-${state}`);
      await meter.waitFor();
      assert.equal(await page.locator('.usage-pct').textContent(), percent);
      assert.equal(await meter.getAttribute('aria-label'), `本周剩余 ${percent}`);
      await expectStatus(page, RESTARTED);
      if (state === 'critical') {
        // 0.3 % of the track would be under a pixel: the fill keeps a 6 px sliver.
        assert.equal((await page.locator('.usage-meter-fill').boundingBox()).width, 6);
      }
      if (state === 'empty') {
        assert.equal(await page.locator('.usage-number').textContent(), '-12,345');
        const track = await page.locator('.usage-meter-track').boundingBox();
        assert.equal((await page.locator('.usage-meter-fill').boundingBox()).width, track.width);
      }
      await screenshot(page, `main-meter-${state}`);
    });
  }

  it('shows an account without a plan', async () => {
    await dev.scenario({ plan: false });
    shell.store.set('apiKey', DEV_KEY);
    const page = await openMain();
    await page.getByText('暂无订阅').waitFor();
    await expectStatus(page, '已同步用量');
    assert.equal(shell.callsOf('apply_codex_config').length, 0);
    await screenshot(page, 'main-no-plan');
  });

  it('shows a rejected key as a failed state that offers the sign-in again', async () => {
    shell.store.set('apiKey', 'sk-unknown');
    const page = await openMain();
    const reason = 'API Key 无效或已过期，请重新授权登录';
    await expectStatus(page, reason);
    assert.equal(await page.locator('.usage-failed').textContent(), '用量获取失败');
    assert.equal(await page.locator('.usage-failure-reason').textContent(), reason);
    assert.equal(await page.getByText('同步用量中…').count(), 0);
    assert.equal(await button(page, '购买').count(), 0);
    await screenshot(page, 'main-usage-failed');

    await button(page, '一键授权登录').click();
    await until(() => shell.callsOf('opener|open_url').length === 1, 'the device page to be opened');
    await button(page, '取消').waitFor();
  });

  it('stops every animation when the user asks for reduced motion', async () => {
    await dev.scenario({ usage: { balance: 0 } });
    shell.store.set('apiKey', DEV_KEY);
    const animation = async (page) => {
      await page.locator('.usage-meter.state-empty').waitFor();
      return page.locator('.usage-meter-fill').evaluate((e) => getComputedStyle(e).animationName);
    };
    assert.equal(await animation(await openMain()), 'meter-empty-fill');
    const calm = await openMain({ reducedMotion: 'reduce' });
    assert.equal(await animation(calm), 'none');
    assert.equal(await calm.locator('.usage-meter-fill').evaluate((e) => getComputedStyle(e).transitionDuration), '0s');
  });
});

describe('dialogs', () => {
  it('asks before quitting and exits with code 0', async () => {
    const page = await openMain();
    await button(page, '关闭').click();
    const dialog = page.getByRole('dialog', { name: '退出应用' });
    await dialog.waitFor();
    await screenshot(page, 'dialog-quit');
    await dialog.getByRole('button', { name: '取消' }).click();
    assert.equal(await dialog.count(), 0);

    shell.handlers['app|exit'] = () => new Promise(() => undefined);
    await button(page, '关闭').click();
    await dialog.getByRole('button', { name: '退出' }).click();
    await dialog.getByRole('button', { name: '退出中…' }).waitFor();
    assert.deepEqual(shell.callsOf('app|exit'), [{ code: 0 }]);
    assert.equal(await dialog.getByRole('button', { name: '取消' }).isDisabled(), true);
  });

  it('hides the window with "−"', async () => {
    const page = await openMain();
    await button(page, '最小化').click();
    await until(() => shell.callsOf('window|hide').length === 1, 'the hide command');
  });

  it('offers an optional update once, with the notes fallback and the failure text', async () => {
    shell.handlers.check_desktop_update = ({ apiBase }) => {
      assert.equal(apiBase, dev.base);
      return { rid: 5, currentVersion: '0.1.0', version: '0.2.0', date: null, body: '   ', rawJson: { version: '0.2.0' } };
    };
    shell.handlers['updater|download_and_install'] = () =>
      Promise.reject({ error: '更新签名无效: 文件签名校验失败', code: 'update.signature_invalid', detail: '文件签名校验失败' });
    const page = await openMain();
    const dialog = page.getByRole('dialog', { name: '发现新版本 0.2.0' });
    await dialog.waitFor();
    await dialog.getByText('有可用更新，建议立即安装。').waitFor();
    await screenshot(page, 'dialog-update');

    await dialog.getByRole('button', { name: '更新' }).click();
    await expectStatus(page, '更新文件校验未通过，请重试以重新下载：文件签名校验失败');
    assert.equal(await dialog.count(), 1);

    await dialog.getByRole('button', { name: '稍后' }).click();
    assert.equal(await dialog.count(), 0);
    await shell.emit('window://focus', null, page);
    await page.waitForTimeout(200);
    assert.equal(await dialog.count(), 0);
    assert.equal(shell.callsOf('check_desktop_update').length, 1);
  });

  it('forces an update: no way around it, progress while downloading, then a restart', async () => {
    shell.handlers.check_desktop_update = () => ({
      rid: 9,
      currentVersion: '0.1.0',
      version: '0.3.0',
      date: null,
      body: '修复登录偶尔失败的问题\n新增托盘用量面板',
      rawJson: { version: '0.3.0', forceUpdate: true },
    });
    let finishDownload;
    shell.handlers['updater|download_and_install'] = () => new Promise((ok) => (finishDownload = ok));
    const page = await openMain();
    const dialog = page.getByRole('dialog', { name: '发现新版本 0.3.0' });
    await dialog.waitFor();
    assert.equal(await dialog.getByRole('button', { name: '稍后' }).count(), 0);
    // The dialog covers the title bar too: the quit button cannot be reached.
    const close = await behindDialog(page, '关闭').boundingBox();
    const onTop = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.overlay') !== null, [close.x + 5, close.y + 5]);
    assert.equal(onTop, true);
    await screenshot(page, 'dialog-update-forced');

    await dialog.getByRole('button', { name: '更新' }).click();
    await dialog.getByRole('button', { name: '更新中…' }).waitFor();
    await expectStatus(page, '正在下载更新…');
    await shell.emit('updater://progress', { downloaded: 3_355_443, total: 8_388_608 }, page);
    const bar = dialog.getByRole('progressbar', { name: '下载进度' });
    await bar.waitFor();
    assert.equal(await bar.getAttribute('aria-valuenow'), '40');
    assert.equal(await dialog.getByText('3.2 MB / 8.0 MB').count(), 1);
    await screenshot(page, 'dialog-update-progress');

    finishDownload(null);
    await expectStatus(page, '更新完成，正在重启…');
    assert.deepEqual(shell.callsOf('updater|download_and_install'), [{ rid: 9 }]);
    assert.equal(shell.callsOf('app|restart').length, 1);
  });

  // Each dialog shuts the window out for the keyboard; the optional ones close on Escape and give
  // the focus back to what opened them.
  const UPDATE = { rid: 5, currentVersion: '0.1.0', version: '0.2.0', date: null, body: '修复若干问题' };
  const MODAL = [
    {
      name: 'install',
      title: '安装成功',
      signedIn: true,
      opener: '安装',
      optional: true,
    },
    { name: 'quit', title: '退出应用', opener: '关闭', optional: true },
    { name: 'update', title: '发现新版本 0.2.0', forced: false, optional: true },
    { name: 'forced-update', title: '发现新版本 0.2.0', forced: true, optional: false },
  ];

  for (const row of MODAL) {
    it(`keeps the keyboard inside the ${row.name} dialog`, async () => {
      const update = row.forced !== undefined;
      if (row.signedIn) shell.store.set('apiKey', DEV_KEY);
      if (update) {
        shell.handlers.check_desktop_update = () => ({ ...UPDATE, rawJson: { version: '0.2.0', forceUpdate: row.forced } });
        shell.handlers['updater|download_and_install'] = () =>
          Promise.reject({
            error: '下载更新失败: Could not resolve host: dl.test',
            code: 'update.download_failed',
            detail: 'Could not resolve host: dl.test',
          });
      }
      const page = await openMain();
      if (row.opener) {
        await (row.signedIn ? expectStatus(page, RESTARTED) : page.getByText('未登录').waitFor());
        await button(page, row.opener).focus();
        await page.keyboard.press('Enter');
      }
      const dialog = page.getByRole('dialog', { name: row.title });
      await dialog.waitFor();
      const focusInside = () => dialog.evaluate((d) => d.contains(document.activeElement));
      const tabAround = async () => {
        for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
          await page.keyboard.press(key);
          assert.equal(await focusInside(), true, `${key} left the dialog`);
        }
      };
      await tabAround();
      for (const part of ['.title-bar', '.usage-block', '.actions', '.status-slot']) {
        const el = page.locator(`.main-view > ${part}`);
        assert.deepEqual([await el.getAttribute('inert'), await el.getAttribute('aria-hidden')], ['', 'true'], part);
      }
      // Blurred under the overlay; the title bar only under the dialog that covers it.
      const blur = (part) => page.locator(`.main-view > ${part}`).evaluate((e) => getComputedStyle(e).filter);
      assert.deepEqual([await blur('.usage-block'), await blur('.title-bar')], ['blur(2px)', row.forced ? 'blur(2px)' : 'none']);
      // The title bar's buttons take no input under a dialog, and look it.
      assert.equal(await behindDialog(page, '关闭').evaluate((e) => getComputedStyle(e).opacity), '0.45');

      if (update) {
        await dialog.getByRole('button', { name: '更新' }).click();
        const failure = dialog.getByRole('alert');
        await failure.waitFor();
        assert.equal(await failure.textContent(), '下载更新失败，请检查网络后重试：Could not resolve host: dl.test');
        assert.equal(await dialog.getByRole('progressbar').count(), 0);
        // The focus was on the button that turned into "更新中…"; it comes back as "重试".
        const retry = dialog.getByRole('button', { name: '重试' });
        await until(() => retry.evaluate((b) => b === document.activeElement), 'the focus on "重试"');
        // Only a forced update, which cannot be put off, offers to quit; both can be downloaded by hand.
        assert.equal(await dialog.getByRole('button', { name: '退出应用' }).count(), row.forced ? 1 : 0);
        await dialog.getByRole('button', { name: '手动下载新版本' }).click();
        await until(() => shell.callsOf('opener|open_url').length === 1, 'the download page');
        assert.deepEqual(shell.callsOf('opener|open_url'), [{ url: `${dev.base}/` }]);
        await screenshot(page, `dialog-${row.name}-failed`);
        await tabAround();
        if (row.forced) {
          await dialog.getByRole('button', { name: '退出应用' }).click();
          await until(() => shell.callsOf('app|exit').length === 1, 'the exit');
        }
      }

      await page.keyboard.press('Escape');
      if (!row.optional) {
        await page.waitForTimeout(200);
        assert.equal(await dialog.count(), 1);
        return;
      }
      await until(async () => (await dialog.count()) === 0, 'the dialog to close');
      assert.equal(await page.locator('.main-view > .actions').getAttribute('inert'), null);
      assert.equal(await page.locator('.main-view > .title-bar').getAttribute('aria-hidden'), null);
      assert.equal(await blur('.usage-block'), 'none');
      if (row.opener) {
        const opener = button(page, row.opener);
        await until(() => opener.evaluate((b) => b === document.activeElement), `the focus back on ${row.opener}`);
      }
    });
  }
});
