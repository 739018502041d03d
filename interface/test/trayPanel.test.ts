import { beforeEach, describe, expect, it } from 'vitest';
import { TrayPanelModel } from '../src/tray/TrayPanelModel';
import { installFakeBridge, installFakeService, settle, type Answer, type FakeBridge, type FakeService } from './fakes';

const USAGE = 'GET /api/codex/usage';
let bridge: FakeBridge;
let service: FakeService;
let panel: TrayPanelModel;

beforeEach(() => {
  bridge = installFakeBridge('tray-panel');
  service = installFakeService();
  panel = new TrayPanelModel();
});

describe('TrayPanelModel', () => {
  it('starts signed out and loading, and reads without a key as signed out', async () => {
    const start = { usage: null, syncedAt: null, signedIn: false, error: null, keyRefused: false };
    expect(panel.state).toEqual({ ...start, loading: true });
    await panel.refresh();
    expect(panel.state).toEqual({ ...start, loading: false });
    expect(service.requests).toEqual([]);
  });

  it('keeps the record, with the time it was current, when a later refresh fails; the mark stays while the next runs', async () => {
    bridge.storeData.set('apiKey', 'k');
    service.on(USAGE, { json: { data: { balance: 1 } } });
    await panel.refresh();
    const { syncedAt } = panel.state;
    expect(syncedAt).toBeTypeOf('number');
    service.on(USAGE, { status: 500, json: {} });
    await panel.refresh();
    expect(panel.state).toEqual({ usage: { balance: 1 }, syncedAt, signedIn: true, loading: false, error: '用量查询失败', keyRefused: false });
    const replies: ((a: Answer) => void)[] = [];
    service.on(USAGE, () => new Promise<Answer>((r) => replies.push(r)));
    const next = panel.refresh();
    await settle();
    expect(panel.state).toMatchObject({ loading: true, error: '用量查询失败' });
    replies[0]({ json: { data: { balance: 2 } } });
    await next;
    expect(panel.state).toMatchObject({ usage: { balance: 2 }, error: null });
  });

  it.each([
    [401, true],
    [403, true],
    [500, false],
  ])('marks a refused key after a %s, until the next refresh', async (status, refused) => {
    bridge.storeData.set('apiKey', 'k');
    service.on(USAGE, { status, json: { error: 'API Key 无效' } });
    await panel.refresh();
    expect(panel.state).toMatchObject({ usage: null, error: 'API Key 无效', keyRefused: refused });
    service.on(USAGE, { json: { data: { balance: 1 } } });
    await panel.refresh();
    expect(panel.state).toMatchObject({ error: null, keyRefused: false });
  });

  it('gives "用量查询失败" for a store that rejects with plain text', async () => {
    bridge.handlers['store|get'] = () => Promise.reject('store 损坏');
    await panel.refresh();
    expect(panel.state.error).toBe('用量查询失败');
  });

  it('lets only the latest of two overlapping refreshes land', async () => {
    bridge.storeData.set('apiKey', 'k');
    const replies: ((a: Answer) => void)[] = [];
    service.on(USAGE, () => new Promise<Answer>((r) => replies.push(r)));
    const first = panel.refresh();
    await settle();
    const second = panel.refresh();
    await settle();
    replies[1]({ json: { data: { balance: 2 } } });
    await second;
    replies[0]({ json: { data: { balance: 1 } } });
    await first;
    expect(panel.state).toMatchObject({ usage: { balance: 2 }, loading: false });
  });

  it('refreshes on "tray-usage-refresh" until it is disposed', async () => {
    panel.start();
    await settle();
    expect(bridge.listenerCount('tray-usage-refresh')).toBe(1);
    bridge.storeData.set('apiKey', 'k');
    service.on(USAGE, { json: { data: { balance: 3 } } });
    bridge.emit('tray-usage-refresh');
    await settle();
    expect(panel.state.usage).toEqual({ balance: 3 });
    panel.dispose();
    expect(bridge.listenerCount('tray-usage-refresh')).toBe(0);
  });
});
