import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { INSTALLED_LATER, MainController } from '../src/main/MainController';
import { MAX_POLLS, POLL_INTERVAL_MS } from '../src/main/signIn';
import { installFakeBridge, installFakeService, RESTARTED, type Answer, type FakeBridge, type FakeService } from './fakes';

const TICKET = '/api/codex/auth/wechat/ticket';
const T1 = `${TICKET}/t1`;
const PLAN = { name: 'Pro', period: 'MONTHLY', tokenQuota: 5_000_000 };
const MODELS = [{ slug: 'gpt-a' }, { slug: 'gpt-b' }];

let bridge: FakeBridge;
let service: FakeService;
let c: MainController;

function ticketAt(id: string, deviceUrl = `https://svc.test/device/${id}`): Answer {
  return { json: { data: { ticketId: id, deviceUrl } } };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  bridge = installFakeBridge();
  service = installFakeService();
  service.on(`POST ${TICKET}`, ticketAt('t1'));
  service.on(`GET ${T1}`, { json: { data: { status: 'confirmed' } } });
  service.on(`POST ${T1}/claim`, { json: { data: { status: 'confirmed', apiKey: 'key-1' } } });
  service.on(`POST ${T1}/cancel`, { json: {} });
  service.on('GET /api/codex/usage', { json: { data: { balance: 4_000_000, periodQuota: 5_000_000, plan: PLAN } } });
  service.on('GET /api/codex/desktop/models', { json: { data: MODELS } });
  c = new MainController();
});

afterEach(() => {
  vi.useRealTimers();
});

/** Runs the timers until the sign-in ends, answering the install-success dialog with `answer`. */
async function finish(run: Promise<void>, answer: 'later' | 'restart' = 'later'): Promise<void> {
  let done = false;
  void run.then(() => (done = true));
  for (let i = 0; i < MAX_POLLS + 5 && !done; i++) {
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    if (c.state.installConfirmOpen) void c.answerRestart(answer === 'restart');
  }
  await run;
}

function expectIdleAndSignedOut() {
  expect(c.state).toMatchObject({ key: null, authorizing: false, busy: false });
  expect(bridge.storeData.has('apiKey')).toBe(false);
}

describe('sign-in outcomes', () => {
  it('creates a ticket, opens its page, polls after the first wait and signs in', async () => {
    service.on(`GET ${T1}`, (() => {
      let polls = 0;
      return () => ({ json: { data: { status: ++polls < 3 ? 'pending' : 'confirmed' } } });
    })());
    const run = c.startSignIn();
    expect(c.state).toMatchObject({ busy: true, authorizing: true, statusText: '打开浏览器授权…' });
    await vi.advanceTimersByTimeAsync(0);
    expect(service.requests[0]).toMatchObject({
      method: 'POST',
      path: TICKET,
      headers: { 'Content-Type': 'application/json' },
      body: { client: 'desktop' },
    });
    expect(bridge.callsOf('opener|open_url')).toEqual([{ url: 'https://svc.test/device/t1' }]);
    expect(c.state.statusText).toBe('请在浏览器完成登录并授权…');
    expect(service.count(`GET ${T1}`)).toBe(0);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - 1);
    expect(service.count(`GET ${T1}`)).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(service.count(`GET ${T1}`)).toBe(1);
    await finish(run);
    expect(service.count(`GET ${T1}`)).toBe(3);
    expect(bridge.storeData.get('apiKey')).toBe('key-1');
    expect(c.state).toMatchObject({ key: 'key-1', authorizing: false, busy: false, codexApplied: false });
  });

  it.each<[string, () => void, string]>([
    ['ticket not created, with an error', () => service.on(`POST ${TICKET}`, { status: 503, json: { error: '服务繁忙' } }), '服务繁忙'],
    ['ticket not created, without one', () => service.on(`POST ${TICKET}`, { json: { data: null } }), '创建登录凭证失败'],
    ['ticket rejected while polling, with an error', () => service.on(`GET ${T1}`, { status: 410, json: { error: '凭证不存在' } }), '凭证不存在'],
    ['ticket rejected with 404 and no error', () => service.on(`GET ${T1}`, { status: 404, json: {} }), '登录凭证已失效，请重新点「一键授权登录」'],
    ['ticket reply without data', () => service.on(`GET ${T1}`, { json: { ok: true } }), '登录凭证已失效，请重新点「一键授权登录」'],
    ['ticket cancelled at the service', () => service.on(`GET ${T1}`, { json: { data: { status: 'cancelled' } } }), '授权已取消，可重新登录'],
    ['ticket expired at the service', () => service.on(`GET ${T1}`, { json: { data: { status: 'expired' } } }), '登录凭证已过期，请重新点「一键授权登录」'],
    ['claim answered consumed', () => service.on(`POST ${T1}/claim`, { json: { data: { status: 'consumed' } } }), '凭证已被领取，请重新点「一键授权登录」'],
    ['claim confirmed without a key, with an error', () => service.on(`POST ${T1}/claim`, { json: { data: { status: 'confirmed' }, error: '密钥生成失败' } }), '密钥生成失败'],
    ['claim refused without an error', () => service.on(`POST ${T1}/claim`, { status: 500, json: {} }), '领取凭证失败'],
    ['network failure', () => service.on(`GET ${T1}`, new TypeError('Load failed')), '无法连接到服务，请检查网络：Load failed'],
    ['a poll body that is not JSON', () => service.on(`GET ${T1}`, { status: 404, text: 'Not Found' }), 'JSON'],
    ['a device page that is not http or https', () => service.on(`POST ${TICKET}`, ticketAt('t1', 'file:///etc/passwd')), '登录失败'],
  ])('%s', async (_name, arrange, text) => {
    arrange();
    await finish(c.startSignIn());
    if (text === 'JSON') expect(c.state.statusText).toMatch(/JSON/);
    else expect(c.state.statusText).toBe(text);
    expectIdleAndSignedOut();
  });

  it('does not poll a ticket whose page could not be opened', async () => {
    service.on(`POST ${TICKET}`, ticketAt('t1', 'javascript:alert(1)'));
    await finish(c.startSignIn());
    expect(service.count(`GET ${T1}`)).toBe(0);
    expect(bridge.callsOf('opener|open_url')).toEqual([]);
  });

  it('gives up after 90 polls, 2 s apart', async () => {
    service.on(`GET ${T1}`, { json: { data: { status: 'pending' } } });
    const run = c.startSignIn();
    await vi.advanceTimersByTimeAsync(MAX_POLLS * POLL_INTERVAL_MS - 1);
    expect(service.count(`GET ${T1}`)).toBe(MAX_POLLS - 1);
    expect(c.state.authorizing).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await run;
    expect(service.count(`GET ${T1}`)).toBe(MAX_POLLS);
    expect(c.state.statusText).toBe('登录超时，请重试');
    expectIdleAndSignedOut();
  });

  it('signs in a subscribed account: configures and restarts Codex without asking', async () => {
    await finish(c.startSignIn());
    expect(c.state.statusText).toBe(`${RESTARTED} · 已注入 2 个模型`);
    expect(c.state.installConfirmOpen).toBe(false);
    expect(bridge.callsOf('apply_codex_config')).toEqual([
      {
        apiKey: 'key-1',
        apiBase: 'https://svc.test',
        models: [
          { slug: 'gpt-a', displayName: 'gpt-a', sortOrder: 0 },
          { slug: 'gpt-b', displayName: 'gpt-b', sortOrder: 1 },
        ],
      },
    ]);
    expect(bridge.callsOf('restart_codex')).toHaveLength(1);
    expect(c.state).toMatchObject({ key: 'key-1', authorizing: false, busy: false });
  });

  it('signs in a subscribed account whose configuration does not take effect', async () => {
    bridge.handlers.apply_codex_config = () => ({ applied: false, modelCount: 0 });
    await finish(c.startSignIn());
    expect(c.state.statusText).toBe('订阅有效，但 Codex 配置未生效');
    expect(bridge.callsOf('restart_codex')).toHaveLength(0);
  });

  it.each([
    ['later', INSTALLED_LATER],
    ['restart', RESTARTED],
  ] as const)('asks an account without a plan whether to restart (%s)', async (answer, text) => {
    service.on('GET /api/codex/usage', { json: { data: { balance: 0, plan: null } } });
    await finish(c.startSignIn(), answer);
    expect(c.state.statusText).toBe(text);
    expect(c.state).toMatchObject({ key: 'key-1', codexApplied: true, installConfirmOpen: false });
  });

  it('says so when the configuration does not take effect for an account without a plan', async () => {
    service.on('GET /api/codex/usage', { json: { data: null } });
    bridge.handlers.apply_codex_config = () => ({ applied: false });
    await finish(c.startSignIn());
    expect(c.state.statusText).toBe('登录成功，但 Codex 配置未生效');
  });

  it('keeps the key when writing the configuration fails', async () => {
    bridge.handlers.apply_codex_config = () => Promise.reject('无法写入 config.toml');
    await finish(c.startSignIn());
    expect(c.state.statusText).toBe('登录成功，写入 Codex 失败：无法写入 config.toml');
    expect(bridge.storeData.get('apiKey')).toBe('key-1');
    expect(c.state).toMatchObject({ key: 'key-1', busy: false, authorizing: false });
  });

  it('fails the sign-in when the key cannot be stored', async () => {
    bridge.handlers['store|set'] = () => Promise.reject('磁盘已满');
    await finish(c.startSignIn());
    expect(c.state.statusText).toBe('登录失败');
    expectIdleAndSignedOut();
  });

  it('puts the ticket id into the path as one segment', async () => {
    service.on(`POST ${TICKET}`, ticketAt('../../usage'));
    await finish(c.startSignIn());
    expect(service.requests[1].path).toBe(`${TICKET}/..%2F..%2Fusage`);
  });
});

describe('cancelling', () => {
  it('cancels while a poll waits: no later poll for that ticket', async () => {
    service.on(`GET ${T1}`, { json: { data: { status: 'pending' } } });
    const run = c.startSignIn();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS + 500);
    expect(service.count(`GET ${T1}`)).toBe(1);
    await c.cancelSignIn();
    expect(service.count(`POST ${T1}/cancel`)).toBe(1);
    expect(c.state).toMatchObject({ statusText: '已取消授权，可重新登录', authorizing: false, busy: false });
    await vi.advanceTimersByTimeAsync(10 * POLL_INTERVAL_MS);
    await run;
    expect(service.count(`GET ${T1}`)).toBe(1);
    expect(c.state.statusText).toBe('已取消授权，可重新登录');
  });

  it('ignores a failing cancel request', async () => {
    service.on(`GET ${T1}`, { json: { data: { status: 'pending' } } });
    service.on(`POST ${T1}/cancel`, new TypeError('Failed to fetch'));
    const run = c.startSignIn();
    await vi.advanceTimersByTimeAsync(100);
    await c.cancelSignIn();
    expect(c.state).toMatchObject({ statusText: '已取消授权，可重新登录', authorizing: false, busy: false });
    await finish(run);
  });

  it('lets a new sign-in started right after a cancel run undisturbed', async () => {
    service.on(`GET ${T1}`, { json: { data: { status: 'pending' } } });
    const first = c.startSignIn();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS + 1_500);
    await c.cancelSignIn();

    // The second run gets its own ticket; the first is still inside its wait.
    service.on(`POST ${TICKET}`, ticketAt('t2'));
    let t2Polls = 0;
    service.on(`GET ${TICKET}/t2`, () => ({ json: { data: { status: ++t2Polls < 3 ? 'pending' : 'confirmed' } } }));
    service.on(`POST ${TICKET}/t2/claim`, { json: { data: { status: 'confirmed', apiKey: 'key-2' } } });
    const second = c.startSignIn();
    await vi.advanceTimersByTimeAsync(600);
    await first;
    // The first run has ended without polling t1 again or touching the second run's state.
    expect(service.count(`GET ${T1}`)).toBe(1);
    expect(c.state).toMatchObject({ authorizing: true, busy: true, statusText: '请在浏览器完成登录并授权…' });

    await finish(second);
    expect(service.count(`GET ${T1}`)).toBe(1);
    expect(t2Polls).toBe(3);
    expect(c.state).toMatchObject({ key: 'key-2', authorizing: false, busy: false });
  });

  it('hands back a ticket that arrives after the cancel', async () => {
    let release!: () => void;
    service.on(`POST ${TICKET}`, () => new Promise<Answer>((r) => (release = () => r(ticketAt('t1')))));
    const run = c.startSignIn();
    await vi.advanceTimersByTimeAsync(0);
    await c.cancelSignIn();
    expect(c.state).toMatchObject({ statusText: '已取消授权，可重新登录', authorizing: false });
    release();
    await finish(run);
    expect(service.count(`POST ${T1}/cancel`)).toBe(1);
    expect(bridge.callsOf('opener|open_url')).toEqual([]);
    expect(service.count(`GET ${T1}`)).toBe(0);
  });
});
