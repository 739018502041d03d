import { beforeEach, describe, expect, it } from 'vitest';
import {
  isoWeek,
  QUOTA_CHECK_INTERVAL_MS,
  quotaNotice,
  QuotaWarning,
  SHOWN_KEY,
  type QuotaWarningDeps,
} from '../src/usage/quotaWarning';
import { MainController } from '../src/main/MainController';
import { installFakeBridge, installFakeService, settle, type FakeBridge } from './fakes';

const LOW_20 = '本周额度剩余不足 20%';
const LOW_5 = '本周额度即将用尽（剩余不足 5%）';
// Wednesday 2026-12-16 and the Monday after it, at noon local time.
const WEDNESDAY = new Date(2026, 11, 16, 12).getTime();
const NEXT_MONDAY = new Date(2026, 11, 21, 12).getTime();

const left = (balance: number, quota = 1_000_000) => ({ balance, periodQuota: quota });

describe('quotaNotice', () => {
  it.each([
    ['a fifth left', left(200_000), null],
    ['just under a fifth', left(199_999), { threshold: 20, title: LOW_20, body: '本周剩余 200.0K（20%）' }],
    ['725K of 5M', left(725_000, 5_000_000), { threshold: 20, title: LOW_20, body: '本周剩余 725K（15%）' }],
    ['exactly 5%', left(50_000), { threshold: 20, title: LOW_20, body: '本周剩余 50K（5%）' }],
    ['under 5%', left(49_999), { threshold: 5, title: LOW_5, body: '本周剩余 50.0K（5%）' }],
    ['nothing left', left(0), { threshold: 5, title: LOW_5, body: '本周剩余 0（0%）' }],
    ['a few tokens', left(9, 1000), { threshold: 5, title: LOW_5, body: '本周剩余 9（<1%）' }],
    ['no weekly quota', { balance: 5 }, null],
  ])('%s', (_name, usage, notice) => {
    expect(quotaNotice(usage)).toEqual(notice);
  });
});

describe('isoWeek', () => {
  it.each([
    [new Date(2026, 11, 16), '2026-W51'],
    [new Date(2026, 11, 20, 23, 59), '2026-W51'],
    [new Date(2026, 11, 21, 0, 1), '2026-W52'],
    [new Date(2021, 0, 3), '2020-W53'], // a Sunday in the last week of the year before
    [new Date(2024, 11, 30), '2025-W01'], // a Monday in the first week of the year after
  ])('%s is in %s', (date, week) => {
    expect(isoWeek(date.getTime())).toBe(week);
  });
});

describe('QuotaWarning', () => {
  let bridge: FakeBridge;
  let now: number;
  let key: string | null;
  let usage: unknown;
  let fetches: number;
  let ticks: (() => void)[];

  beforeEach(() => {
    bridge = installFakeBridge();
    now = WEDNESDAY;
    key = 'k';
    usage = left(150_000);
    fetches = 0;
    ticks = [];
  });

  function warning(deps: Partial<QuotaWarningDeps> = {}) {
    return new QuotaWarning(() => key, {
      now: () => now,
      fetchUsage: async () => {
        fetches += 1;
        return usage as never;
      },
      every: (ms, task) => {
        expect(ms).toBe(QUOTA_CHECK_INTERVAL_MS);
        ticks.push(task);
        return () => ticks.splice(0);
      },
      ...deps,
    });
  }
  const shown = () => bridge.callsOf('notification|show');

  it('asks the platform once per week and threshold, keeping what was shown in the store', async () => {
    const w = warning();
    await w.observe(left(150_000));
    await w.observe(left(140_000));
    expect(shown()).toEqual([{ title: LOW_20, body: '本周剩余 150K（15%）' }]);
    expect(bridge.storeData.get(SHOWN_KEY)).toEqual({ week: '2026-W51', shown: [20] });

    await w.observe(left(40_000));
    await w.observe(left(30_000));
    expect(shown().map((n) => n.title)).toEqual([LOW_20, LOW_5]);
    expect(bridge.storeData.get(SHOWN_KEY)).toEqual({ week: '2026-W51', shown: [20, 5] });

    // A new page (the app restarted) reads the store and stays quiet; a new week warns again.
    await warning().observe(left(30_000));
    expect(shown()).toHaveLength(2);
    now = NEXT_MONDAY;
    await warning().observe(left(30_000));
    expect(shown().map((n) => n.title)).toEqual([LOW_20, LOW_5, LOW_5]);
  });

  it('goes straight to the 5% notice, and the 20% one no longer comes that week', async () => {
    const w = warning();
    await w.observe(left(10_000));
    await w.observe(left(150_000)); // a top-up within the week
    expect(shown().map((n) => n.title)).toEqual([LOW_5]);
  });

  it('shows one notice for two refreshes that arrive together', async () => {
    const w = warning();
    await Promise.all([w.observe(left(150_000)), w.observe(left(150_000))]);
    expect(shown()).toHaveLength(1);
  });

  it('tries again next time when the platform could not show it, and keeps quiet when only the store failed', async () => {
    bridge.handlers['notification|show'] = () => Promise.reject('no notification service');
    const w = warning();
    await w.observe(left(150_000));
    expect(bridge.storeData.has(SHOWN_KEY)).toBe(false);
    bridge.handlers['notification|show'] = () => null;
    bridge.handlers['store|set'] = () => Promise.reject('disk full');
    await w.observe(left(150_000));
    await w.observe(left(150_000));
    expect(shown()).toHaveLength(2); // the failed one, then one that went out
  });

  it('checks in the background at most every 30 minutes, counting the windows\' refreshes', async () => {
    const w = warning();
    w.start();
    w.start();
    expect(ticks).toHaveLength(1);
    await w.checkInBackground();
    expect(fetches).toBe(1);
    expect(shown()).toHaveLength(1);

    now += QUOTA_CHECK_INTERVAL_MS - 1;
    await w.checkInBackground();
    expect(fetches).toBe(1);
    await w.observe(left(150_000)); // the main window refreshed on focus
    now += QUOTA_CHECK_INTERVAL_MS - 1;
    await w.checkInBackground();
    expect(fetches).toBe(1);
    now += 1;
    await w.checkInBackground();
    expect(fetches).toBe(2);

    key = null;
    now += QUOTA_CHECK_INTERVAL_MS;
    await w.checkInBackground();
    expect(fetches).toBe(2);
    w.dispose();
    expect(ticks).toHaveLength(0);
  });

  it('lets a failed background fetch pass quietly', async () => {
    const w = warning({ fetchUsage: () => Promise.reject(new Error('offline')) });
    await expect(w.checkInBackground()).resolves.toBeUndefined();
    expect(shown()).toHaveLength(0);
  });

  it('ignores a stored record it cannot read', async () => {
    bridge.storeData.set(SHOWN_KEY, 'garbage');
    await warning().observe(left(150_000));
    expect(shown()).toHaveLength(1);
  });
});

describe('the main window', () => {
  it('hands the usage it refreshes to the warning, signed in only', async () => {
    const bridge = installFakeBridge();
    const service = installFakeService();
    service.on('GET /api/codex/usage', { json: { data: { ...left(150_000), plan: null } } });
    bridge.storeData.set('apiKey', 'k');
    const c = new MainController();
    await c.start();
    await settle();
    expect(bridge.callsOf('notification|show')).toEqual([{ title: LOW_20, body: '本周剩余 150K（15%）' }]);
    c.dispose();
  });
});
