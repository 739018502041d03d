// The warning before the week's quota runs out: one desktop notification per week and threshold
// when the remaining share falls below 20%, and again below 5%. The page decides; the platform
// only shows the notification (clicking it brings up the main window).
import { computeUsageMeter, type UsageMeterModel } from '../meter/compute';
import { formatTokenCount } from '../meter/format';
import { showNotification, store } from '../platform';
import { fetchUsage, type UsageRecord } from '../service/usage';

/** Background checks come at most this often; a refresh by a window counts as one. */
export const QUOTA_CHECK_INTERVAL_MS = 30 * 60 * 1000;

/** Which thresholds were shown, and in which week; kept in the store across restarts. */
export const SHOWN_KEY = 'quotaWarnings';

export type Threshold = 20 | 5;

export interface ShownRecord {
  week: string;
  shown: Threshold[];
}

export interface QuotaNotice {
  threshold: Threshold;
  title: string;
  body: string;
}

/** remaining / quota below `percent`%, exactly for whole counts. */
function below(meter: UsageMeterModel, percent: number): boolean {
  const remaining = Math.min(meter.remaining, meter.quota);
  if (Number.isSafeInteger(remaining) && Number.isSafeInteger(meter.quota)) {
    return BigInt(remaining) * BigInt(100) < BigInt(percent) * BigInt(meter.quota);
  }
  return remaining * 100 < percent * meter.quota;
}

/** The notice a usage record calls for, or null when the week has a fifth or more left. */
export function quotaNotice(usage: UsageRecord): QuotaNotice | null {
  const meter = computeUsageMeter(usage);
  if (meter.state === 'none') return null;
  const threshold: Threshold | null = below(meter, 5) ? 5 : below(meter, 20) ? 20 : null;
  if (threshold === null) return null;
  return {
    threshold,
    title: threshold === 5 ? '本周额度即将用尽（剩余不足 5%）' : '本周额度剩余不足 20%',
    body: `本周剩余 ${formatTokenCount(meter.remaining)}（${meter.displayPercent}）`,
  };
}

/** The ISO week of a moment in local time, as "2026-W07": the quota's week starts on Monday. */
export function isoWeek(ms: number): string {
  const date = new Date(ms);
  const weekday = (date.getDay() + 6) % 7;
  // The week belongs to the year of its Thursday.
  const thursday = new Date(date.getFullYear(), date.getMonth(), date.getDate() - weekday + 3);
  const january4 = new Date(thursday.getFullYear(), 0, 4);
  const days = Math.round((thursday.getTime() - january4.getTime()) / 86_400_000);
  const week = 1 + Math.floor((days + ((january4.getDay() + 6) % 7)) / 7);
  return `${thursday.getFullYear()}-W${String(week).padStart(2, '0')}`;
}

function readShown(value: unknown): ShownRecord | null {
  if (typeof value !== 'object' || value === null) return null;
  const { week, shown } = value as { week?: unknown; shown?: unknown };
  if (typeof week !== 'string' || !Array.isArray(shown)) return null;
  return { week, shown: shown.filter((t): t is Threshold => t === 20 || t === 5) };
}

export interface QuotaWarningDeps {
  now(): number;
  fetchUsage(key: string): Promise<UsageRecord | null>;
  notify(title: string, body: string): Promise<void>;
  loadShown(): Promise<unknown>;
  saveShown(record: ShownRecord): Promise<void>;
  every(ms: number, task: () => void): () => void;
}

const DEFAULT_DEPS: QuotaWarningDeps = {
  now: () => Date.now(),
  fetchUsage,
  notify: showNotification,
  loadShown: () => store.get(SHOWN_KEY),
  saveShown: (record) => store.set(SHOWN_KEY, record),
  every: (ms, task) => {
    const id = setInterval(task, ms);
    return () => clearInterval(id);
  },
};

export class QuotaWarning {
  private readonly deps: QuotaWarningDeps;
  private lastSeen = Number.NEGATIVE_INFINITY;
  private remembered: ShownRecord | null = null;
  private queue: Promise<void> = Promise.resolve();
  private stop: (() => void) | null = null;

  /** `currentKey` gives the signed-in key, or null while signed out. */
  constructor(
    private readonly currentKey: () => string | null,
    deps: Partial<QuotaWarningDeps> = {},
  ) {
    this.deps = { ...DEFAULT_DEPS, ...deps };
  }

  /** Starts the background checks; the windows' own refreshes come through `observe`. */
  start(): void {
    this.stop ??= this.deps.every(QUOTA_CHECK_INTERVAL_MS, () => void this.checkInBackground());
  }

  dispose(): void {
    this.stop?.();
    this.stop = null;
  }

  /** Looks at usage fetched anyway; resolves once any notice it calls for has gone out. */
  observe(usage: UsageRecord | null | undefined): Promise<void> {
    this.lastSeen = this.deps.now();
    if (!usage) return this.queue;
    // One at a time, so that two refreshes close together never show the same notice twice.
    this.queue = this.queue.then(() => this.warn(usage)).catch(() => undefined);
    return this.queue;
  }

  /** A background check: only while signed in, and only when no window looked for a while. */
  async checkInBackground(): Promise<void> {
    const key = this.currentKey();
    if (!key || this.deps.now() - this.lastSeen < QUOTA_CHECK_INTERVAL_MS) return;
    this.lastSeen = this.deps.now();
    let usage: UsageRecord | null;
    try {
      usage = await this.deps.fetchUsage(key);
    } catch {
      return; // the next check tries again; the windows say what is wrong
    }
    if (this.currentKey() === key) await this.observe(usage);
  }

  private async warn(usage: UsageRecord): Promise<void> {
    const notice = quotaNotice(usage);
    if (!notice) return;
    const week = isoWeek(this.deps.now());
    const stored = readShown(await this.deps.loadShown().catch(() => null));
    // What this page already showed counts even when the store could not keep it.
    const record = [stored, this.remembered].find((r) => r?.week === week) ?? { week, shown: [] };
    if (record.shown.includes(notice.threshold)) return;
    await this.deps.notify(notice.title, notice.body);
    // Below 5% the 20% notice has nothing left to say this week.
    const shown: Threshold[] = notice.threshold === 5 ? [20, 5] : [...record.shown, 20];
    this.remembered = { week, shown: [...new Set(shown)] };
    await this.deps.saveShown(this.remembered).catch(() => undefined);
  }
}
