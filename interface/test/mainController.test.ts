import { beforeEach, describe, expect, it } from 'vitest';
import { CLEARED, INSTALLED_LATER, MainController } from '../src/main/MainController';
import { Listeners } from '../src/platform';
import {
  installFakeBridge,
  installFakeService,
  RESTARTED,
  settle,
  type Answer,
  type FakeBridge,
  type FakeService,
} from './fakes';

const USAGE = 'GET /api/codex/usage';
const MODELS = 'GET /api/codex/desktop/models';
const BRIDGE = 'POST /api/codex/auth/browser-bridge';
const PLAN_RECORD = { balance: 100, periodQuota: 1000, plan: { name: 'Pro' } };
const RECORD_NO_PLAN: Answer = { json: { data: { balance: 100, periodQuota: 1000, plan: null } } };

let bridge: FakeBridge;
let service: FakeService;
let c: MainController;

beforeEach(() => {
  bridge = installFakeBridge();
  service = installFakeService();
  service.on(USAGE, { json: { data: { balance: 100, periodQuota: 1000, plan: null } } });
  service.on(MODELS, { json: { data: [{ slug: 'a' }] } });
  c = new MainController();
});

async function signedIn(key = 'k') {
  bridge.storeData.set('apiKey', key);
  await c.start();
}

describe('askRestart', () => {
  it('gives two concurrent callers the one answer, restarting once', async () => {
    const first = c.askRestart();
    const second = c.askRestart();
    expect(c.state.installConfirmOpen).toBe(true);
    const answering = c.answerRestart(true);
    expect(c.state.restarting).toBe(true);
    await answering;
    expect(await first).toBe(RESTARTED);
    expect(await second).toBe(RESTARTED);
    expect(bridge.callsOf('restart_codex')).toHaveLength(1);
    expect(c.state).toMatchObject({ installConfirmOpen: false, restarting: false });
  });

  it('answers "稍后" with the later text and asks afresh next time', async () => {
    const first = c.askRestart();
    await c.answerRestart(false);
    expect(await first).toBe(INSTALLED_LATER);
    const next = c.askRestart();
    expect(c.state.installConfirmOpen).toBe(true);
    await c.answerRestart(true);
    expect(await next).toBe(RESTARTED);
  });

  it('closes the dialog before handing over the text of a failed restart', async () => {
    bridge.handlers.restart_codex = () => Promise.reject('未找到 Codex');
    const answer = c.askRestart();
    await c.answerRestart(true);
    expect(c.state.installConfirmOpen).toBe(false);
    expect(await answer).toBe('未找到 Codex');
  });

  it('lets the install button and a tray install share one dialog, both finishing', async () => {
    await signedIn();
    bridge.handlers.apply_codex_config = () => ({ applied: true, modelCount: 12 });
    const install = c.installConfig();
    await settle();
    bridge.emit('codex-config-installed');
    await settle();
    await c.answerRestart(false);
    await install;
    await settle();
    expect(c.state.statusText).toBe(INSTALLED_LATER);
    expect(c.state.busy).toBe(false);
  });
});

describe('start-up', () => {
  it('without a key only reads the status', async () => {
    bridge.handlers.codex_config_status = () => ({ applied: true });
    const starting = c.start();
    // Until the store has answered the view is neither signed in nor out.
    expect(c.state.keyRead).toBe(false);
    await starting;
    expect(c.state).toMatchObject({ keyRead: true, key: null, codexApplied: true, statusText: '' });
    expect(service.requests).toEqual([]);
  });

  it('with a subscribed key writes the configuration and restarts Codex', async () => {
    service.on(USAGE, { json: { data: PLAN_RECORD } });
    await signedIn();
    expect(c.state).toMatchObject({ key: 'k', codexApplied: true, statusText: RESTARTED, usage: PLAN_RECORD });
    expect(bridge.callsOf('apply_codex_config')).toHaveLength(1);
  });

  it('reloaded, refreshes usage and status but neither configures, restarts nor offers a plain update again', async () => {
    service.on(USAGE, { json: { data: PLAN_RECORD } });
    bridge.handlers.check_desktop_update = () => ({ rid: 1, version: '2.0.0' });
    bridge.reloaded = true;
    await signedIn();
    expect(c.state).toMatchObject({ key: 'k', usage: PLAN_RECORD, statusText: '已同步用量' });
    expect(bridge.callsOf('check_desktop_update')).toHaveLength(1);
    expect(c.updateOffer.state.open).toBe(false);
    expect(bridge.callsOf('codex_config_status')).toHaveLength(1);
    expect(bridge.callsOf('apply_codex_config')).toHaveLength(0);
    expect(bridge.callsOf('restart_codex')).toHaveLength(0);
  });

  it('reloaded, keeps on the status line what an event kept for it said before the first sync', async () => {
    bridge.reloaded = true;
    bridge.storeData.set('apiKey', 'k');
    const replies: ((a: Answer) => void)[] = [];
    service.on(USAGE, () => new Promise<Answer>((r) => replies.push(r)));
    const starting = c.start();
    bridge.emit('codex-config-cleared');
    await settle();
    replies[0]({ json: { data: PLAN_RECORD } });
    await starting;
    expect(c.state).toMatchObject({ usage: PLAN_RECORD, statusText: CLEARED });
  });

  it('with a subscribed key says when the configuration did not take effect or failed', async () => {
    service.on(USAGE, { json: { data: PLAN_RECORD } });
    bridge.handlers.apply_codex_config = () => ({ applied: false });
    await signedIn();
    expect(c.state.statusText).toBe('订阅有效，但 Codex 配置未生效');

    service.on(MODELS, { status: 403, json: { error: '订阅已过期' } });
    await c.start();
    expect(c.state.statusText).toBe('订阅有效，写入 Codex 失败：订阅已过期');
  });

  it('with a key but no plan shows the usage and writes nothing', async () => {
    await signedIn();
    expect(c.state).toMatchObject({ statusText: '已同步用量', usage: { balance: 100 } });
    expect(bridge.callsOf('apply_codex_config')).toEqual([]);
  });

  it.each<[string, Answer, string, boolean]>([
    ['the reply error of a 401, asking to sign in again', { status: 401, json: { error: 'API key 无效' } }, 'API key 无效', true],
    ['the reply error of a 403, asking to sign in again', { status: 403, json: { error: '密钥已停用' } }, '密钥已停用', true],
    ['the fixed text without one', { status: 500, json: {} }, '用量查询失败', false],
    ['a network failure after its lead-in', new TypeError('Load failed'), '无法连接到服务，请检查网络：Load failed', false],
    ['a body that is not JSON after its lead-in', { status: 502, text: '<html>' }, '服务返回了无法识别的内容：', false],
  ])('shows %s when the usage fetch fails', async (_name, answer, text, keyRefused) => {
    service.on(USAGE, answer);
    await signedIn();
    expect(c.state).toMatchObject({ usage: null, usageFailure: { keyRefused } });
    expect(c.state.statusText.startsWith(text)).toBe(true);
    expect(c.state.usageFailure?.reason).toBe(c.state.statusText);

    service.on(USAGE, { json: { data: { balance: 1 } } });
    await c.refreshUsage('k');
    expect(c.state).toMatchObject({ usage: { balance: 1 }, usageFailure: null });
  });

  it('shows "已同步用量" for a usage reply with null data', async () => {
    service.on(USAGE, { json: { data: null } });
    await signedIn();
    expect(c.state).toMatchObject({ statusText: '已同步用量', usage: null, key: 'k' });
  });

  it('says why when the store cannot be read, and signing in still saves the key', async () => {
    // What the shell answers for a store file that is not a JSON object, until a change replaces it.
    const unreadable = '/data/ostrel.json 不是有效的 JSON 对象';
    bridge.handlers['store|load'] = () => Promise.reject(unreadable);
    bridge.handlers['store|get'] = () => Promise.reject(unreadable);
    await c.start();
    expect(c.state).toMatchObject({ key: null, statusText: '无法读取登录信息：' + unreadable });
    expect(bridge.callsOf('codex_config_status')).toEqual([]);

    void c.completeSignIn('k2'); // goes on to ask whether to restart Codex
    await settle();
    expect(bridge.storeData.get('apiKey')).toBe('k2');
    expect(c.state.key).toBe('k2');
  });
});

describe('usage that could not be renewed', () => {
  const FAILED: Answer = { status: 500, json: { error: '服务维护中' } };

  it('stays with the time it was current until a refresh succeeds', async () => {
    await signedIn();
    const { syncedAt } = c.state;
    expect(syncedAt).toBeTypeOf('number');
    service.on(USAGE, FAILED);
    await c.refreshUsage('k');
    expect(c.state).toMatchObject({ usage: { balance: 100 }, syncedAt, usageFailure: { reason: '服务维护中' } });
    service.on(USAGE, { json: { data: { balance: 90 } } });
    await c.refreshUsage('k');
    expect(c.state).toMatchObject({ usage: { balance: 90 }, usageFailure: null });
  });

  // [case, the answer before the user's action, the focus refresh's answer, the status line after it]
  it.each<[string, Answer, Answer, string]>([
    ["keeps the result of the user's last action after a sync", RECORD_NO_PLAN, RECORD_NO_PLAN, CLEARED],
    ['reports a failure', RECORD_NO_PLAN, FAILED, '服务维护中'],
    ['reports the sync that ends a failure', FAILED, RECORD_NO_PLAN, '已同步用量'],
  ])('a focus refresh %s', async (_name, before, onFocus, status) => {
    service.on(USAGE, before);
    await signedIn();
    await c.clearConfig();
    service.on(USAGE, onFocus);
    bridge.emit('window://focus');
    await settle();
    expect(c.state.statusText).toBe(status);
  });
});

describe('the background refresh rule', () => {
  const OK: Answer = RECORD_NO_PLAN;
  const DOWN: Answer = { status: 502, json: { error: '服务暂时不可用' } };
  const OTHER: Answer = { status: 500, json: { error: '服务维护中' } };

  // [case, the answer before the user's action, the answers of the focus refreshes after it, the
  // status line after each of them]
  it.each<[string, Answer, Answer[], string[]]>([
    ['keeps the action message through repeated failures; a recovery replaces it', DOWN, [DOWN, DOWN, OTHER, OK], [CLEARED, CLEARED, CLEARED, '已同步用量']],
    ['keeps it through syncs', OK, [OK, OK], [CLEARED, CLEARED]],
    ['replaces it with a new failure, which the next ones leave', OK, [DOWN, DOWN, OK], ['服务暂时不可用', '服务暂时不可用', '已同步用量']],
  ])('%s', async (_name, before, refreshes, statuses) => {
    service.on(USAGE, before);
    await signedIn();
    await c.clearConfig();
    const seen: string[] = [];
    for (const answer of refreshes) {
      service.on(USAGE, answer);
      bridge.emit('window://focus');
      await settle(40);
      seen.push(c.state.statusText);
    }
    expect(seen).toEqual(statuses);
  });
});

describe('the view the shell keeps', () => {
  const KEPT = {
    usage: { record: PLAN_RECORD, syncedAt: 1000, checkedAt: 2000, failure: { reason: '服务暂时不可用', keyRefused: false } },
    view: { signedIn: true, statusText: INSTALLED_LATER, statusFromAction: true, codexApplied: true },
  };

  it('is drawn before the store is read, and its message outlives the failure that goes on', async () => {
    bridge.viewState = KEPT;
    bridge.reloaded = true;
    service.on(USAGE, { status: 502, json: { error: '服务暂时不可用' } });
    const d = new MainController();
    expect(d.state).toMatchObject({
      keyRead: false,
      keptSignedIn: true,
      usage: PLAN_RECORD,
      syncedAt: 1000,
      usageFailure: { reason: '服务暂时不可用' },
      statusText: INSTALLED_LATER,
      codexApplied: true,
    });
    bridge.storeData.set('apiKey', 'k');
    await d.start();
    expect(d.state).toMatchObject({ key: 'k', usage: PLAN_RECORD, syncedAt: 1000, statusText: INSTALLED_LATER });
  });

  it('is handed to the shell as it changes, without the key', async () => {
    await signedIn();
    const last = bridge.callsOf('app|keep_view_state').at(-1);
    expect(last).toMatchObject({
      usage: { record: { balance: 100, periodQuota: 1000, plan: null }, failure: null },
      view: { signedIn: true, statusText: '已同步用量', statusFromAction: false, codexApplied: false },
    });
    expect(JSON.stringify(bridge.callsOf('app|keep_view_state'))).not.toContain('"k"');
    await c.signOut();
    expect(bridge.callsOf('app|keep_view_state').at(-1)).toMatchObject({ usage: { record: null }, view: { signedIn: false } });
  });
});

describe('events', () => {
  it('refreshes on focus while signed in, and not while signed out', async () => {
    await c.start();
    bridge.emit('window://focus');
    await settle();
    expect(service.count(USAGE)).toBe(0);
    c.dispose();

    const d = new MainController();
    bridge.storeData.set('apiKey', 'k');
    await d.start();
    const statusCalls = bridge.callsOf('codex_config_status').length;
    service.on(USAGE, { json: { data: { balance: 5 } } });
    bridge.emit('window://focus');
    bridge.emit('window://blur');
    await settle();
    expect(d.state.usage).toEqual({ balance: 5 });
    expect(bridge.callsOf('codex_config_status').length).toBe(statusCalls + 1);
  });

  it('follows the tray menu: installed asks, cleared and error set the status', async () => {
    await c.start();
    bridge.emit('codex-config-installed');
    await settle();
    expect(c.state.installConfirmOpen).toBe(true);
    await c.answerRestart(false);
    await settle();
    expect(c.state.statusText).toBe(INSTALLED_LATER);

    bridge.emit('codex-config-cleared');
    expect(c.state.statusText).toBe(CLEARED);
    bridge.emit('codex-config-error', 'CODEX_HOME 为空');
    expect(c.state.statusText).toBe('CODEX_HOME 为空');
    bridge.emit('codex-config-error', '');
    expect(c.state.statusText).toBe('操作失败');
    bridge.emit('codex-config-error', null);
    expect(c.state.statusText).toBe('操作失败');
  });

  it('follows a change of Codex\'s files: the badge changes, the status line stays', async () => {
    bridge.handlers.codex_config_status = () => ({ applied: true, modelProvider: 'ostrel' });
    await c.start();
    expect(c.state.codexApplied).toBe(true);
    c.setStatus('已同步用量');
    bridge.handlers.codex_config_status = () => ({ applied: false, modelProvider: 'openai' });
    bridge.emit('codex-config-changed');
    await settle();
    expect(c.state).toMatchObject({ codexApplied: false, statusText: '已同步用量' });
  });

  it('removes its listeners when the view goes, including ones registered late', async () => {
    const releases: (() => void)[] = [];
    const listen = bridge.listen;
    bridge.listen = (event, handler) =>
      new Promise((resolve) => releases.push(() => void listen(event, handler).then(resolve)));
    const listeners = new Listeners();
    listeners.add('codex-config-cleared', () => undefined);
    listeners.dispose();
    releases.forEach((release) => release());
    await settle();
    expect(bridge.listenerCount('codex-config-cleared')).toBe(0);

    bridge.listen = listen;
    await c.start();
    expect(bridge.listenerCount('window://focus')).toBe(1);
    c.dispose();
    for (const event of ['window://focus', 'codex-config-installed', 'codex-config-cleared', 'codex-config-error', 'codex-config-changed']) {
      expect(bridge.listenerCount(event)).toBe(0);
    }
  });
});

describe('buttons', () => {
  it('install with 12 models and "稍后" reports the injected models', async () => {
    await signedIn();
    bridge.handlers.apply_codex_config = () => ({ applied: true, modelCount: 12 });
    const install = c.installConfig();
    expect(c.state.busy).toBe(true);
    await settle();
    await c.answerRestart(false);
    await install;
    expect(c.state).toMatchObject({ statusText: `${INSTALLED_LATER} · 已注入 12 个模型`, busy: false, codexApplied: true });
  });

  it.each([
    ['not applied', () => ({ applied: false }), '安装未生效，请重试或重新授权登录'],
    ['rejected (a fractional sortOrder)', () => Promise.reject('参数 models 无效：sortOrder'), '参数 models 无效：sortOrder'],
  ])('install %s', async (_name, handler, text) => {
    await signedIn();
    bridge.handlers.apply_codex_config = handler;
    await c.installConfig();
    expect(c.state).toMatchObject({ statusText: text, busy: false });
  });

  it('clear restores and hides the signed-out clear button', async () => {
    bridge.handlers.codex_config_status = () => ({ applied: true });
    await c.start();
    expect(c.state.codexApplied).toBe(true);
    await c.clearConfig();
    expect(c.state).toMatchObject({ codexApplied: false, statusText: CLEARED, busy: false });
    bridge.handlers.clear_codex_config = () => Promise.reject('无法还原 config.toml');
    await c.clearConfig();
    expect(c.state).toMatchObject({ statusText: '无法还原 config.toml', busy: false });
  });

  it('sign-out forgets the key and leaves the Codex configuration alone', async () => {
    await signedIn();
    await c.signOut();
    expect(c.state).toMatchObject({ key: null, usage: null, busy: false });
    expect(c.state.statusText).toBe('已退出桌面会话（Codex 配置仍保留，可用「清除配置」移除）');
    expect(bridge.storeData.has('apiKey')).toBe(false);
    expect(bridge.callsOf('clear_codex_config')).toEqual([]);
  });

  it('sign-out that cannot delete the key changes nothing', async () => {
    await signedIn();
    bridge.handlers['store|delete'] = () => Promise.reject('store 损坏');
    await c.signOut();
    expect(c.state).toMatchObject({ key: 'k', busy: false, statusText: '已同步用量' });
  });

  it('opens the signed-in purchase page', async () => {
    await signedIn();
    service.on(BRIDGE, { json: { data: { url: 'https://svc.test/bridge?code=1' } } });
    await c.openBuyPage();
    expect(service.requests.at(-1)).toMatchObject({
      headers: { 'Content-Type': 'application/json', 'x-api-key': 'k' },
      body: { next: '/user/plans', client: 'desktop-buy' },
    });
    expect(bridge.callsOf('opener|open_url').at(-1)).toEqual({ url: 'https://svc.test/bridge?code=1' });
    expect(c.state).toMatchObject({ statusText: '已打开浏览器购买页', busy: false });
  });

  it.each<[string, Answer]>([
    ['a reply error', { status: 500, json: { error: '桥接失败' } }],
    ['no link in the reply', { json: { data: {} } }],
    ['a link the browser refuses', { json: { data: { url: 'ftp://x' } } }],
    ['a network failure', new TypeError('Load failed')],
  ])('opens the plain purchase page and says it needs a web sign-in after %s', async (_name, answer) => {
    await signedIn();
    service.on(BRIDGE, answer);
    await c.openBuyPage();
    expect(bridge.callsOf('opener|open_url').at(-1)).toEqual({ url: 'https://svc.test/user/plans' });
    expect(c.state).toMatchObject({ statusText: '已打开购买页（需网页登录）', busy: false });
  });

  it('keeps "打开购买页…" when not even the fallback opens', async () => {
    await signedIn();
    service.on(BRIDGE, { json: {} });
    bridge.handlers['opener|open_url'] = () => Promise.reject('no browser');
    await c.openBuyPage();
    expect(c.state).toMatchObject({ statusText: '打开购买页…', busy: false });
  });

  it('quits with code 0, and reports a failed exit', async () => {
    c.openQuitDialog();
    await c.quit();
    expect(bridge.callsOf('app|exit')).toEqual([{ code: 0 }]);
    expect(c.state).toMatchObject({ quitting: true, quitOpen: true });
    c.closeQuitDialog();
    expect(c.state.quitOpen).toBe(true);

    const d = new MainController();
    bridge.handlers['app|exit'] = () => Promise.reject('');
    d.openQuitDialog();
    await d.quit();
    expect(d.state).toMatchObject({ quitting: false, quitOpen: false, statusText: '退出失败' });
  });
});
