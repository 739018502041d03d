import type { UsageRecord } from '../service/usage';
import { readNumber } from './format';

export type MeterState = 'none' | 'empty' | 'critical' | 'low' | 'ok' | 'ample';

export interface UsageMeterModel {
  used: number;
  quota: number;
  remaining: number;
  /** Share of the quota left, 0 to 100, unrounded. */
  fillPercent: number;
  /** The whole percentage shown and announced, 0 to 100. */
  percent: number;
  displayPercent: string;
  state: MeterState;
}

export const meterStateHints: Partial<Record<MeterState, string>> = {
  low: '余量偏低',
  critical: '即将用尽',
  empty: '额度已用尽',
  none: '暂无周额度',
};

/** Tokens used this period as the service sent it (the period count, else the total). */
function rawUsed(usage: UsageRecord): unknown {
  return usage.periodUsed ?? usage.totalUsed;
}

/** The week's quota as the service sent it: the period quota, else the plan's, else the grant. */
export function rawQuota(usage: UsageRecord): unknown {
  return usage.periodQuota ?? usage.plan?.tokenQuota ?? usage.totalGranted;
}

/**
 * remaining / quota as a whole percentage, halves up. `Math.round(ratio * 100)` rounds some exact
 * halves down (285 / 1000 * 100 is 28.499…), so whole token counts are divided exactly.
 */
function roundedPercent(remaining: number, quota: number): number {
  if (Number.isSafeInteger(remaining) && Number.isSafeInteger(quota)) {
    const r = BigInt(remaining);
    const q = BigInt(quota);
    return Number((BigInt(200) * r + q) / (BigInt(2) * q));
  }
  return Math.round((remaining * 100) / quota);
}

export function computeUsageMeter(usage: UsageRecord): UsageMeterModel {
  const used = readNumber(rawUsed(usage));
  const quota = Math.max(0, readNumber(rawQuota(usage)));
  const remaining = Math.max(0, readNumber(usage.balance));
  if (quota === 0) {
    return { used, quota: 0, remaining, fillPercent: 0, percent: 0, displayPercent: '—', state: 'none' };
  }

  const ratio = Math.min(1, remaining / quota);
  let percent: number;
  let displayPercent: string;
  if (remaining === 0) {
    percent = 0;
    displayPercent = '0%';
  } else if (ratio < 0.01) {
    percent = 1;
    displayPercent = '<1%';
  } else if (remaining < quota && ratio >= 0.995) {
    // A week that is not whole never shows 100%.
    percent = 99;
    displayPercent = '99%';
  } else {
    percent = roundedPercent(Math.min(remaining, quota), quota);
    displayPercent = `${percent}%`;
  }

  let state: MeterState;
  if (remaining === 0) state = 'empty';
  else if (ratio < 0.12) state = 'critical';
  else if (ratio < 0.28) state = 'low';
  else if (ratio >= 0.55) state = 'ample';
  else state = 'ok';

  return { used, quota, remaining, fillPercent: ratio * 100, percent, displayPercent, state };
}
