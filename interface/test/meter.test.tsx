// @vitest-environment happy-dom
import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import { computeUsageMeter, meterStateHints, type MeterState } from '../src/meter/compute';
import { meterFillWidth, UsageMeter } from '../src/meter/UsageMeter';
import { UsageSummary } from '../src/meter/UsageSummary';
import type { UsageRecord } from '../src/service/usage';
import meterCases from './meter-cases.json';

interface MeterCase {
  name: string;
  usage: UsageRecord;
  displayPercent: string;
  percent: number;
  state: MeterState;
}

const q = (balance: unknown, periodQuota: unknown = 1000): UsageRecord => ({ balance, periodQuota });

describe('computeUsageMeter', () => {
  // The table is shared with the command line's usage report, which must read the same.
  it.each(meterCases as MeterCase[])('$name', ({ usage, displayPercent, percent, state }) => {
    const meter = computeUsageMeter(usage);
    expect([meter.displayPercent, meter.percent, meter.state]).toEqual([displayPercent, percent, state]);
  });

  it('reads used from the period, else the total, unclamped', () => {
    expect(computeUsageMeter({ periodUsed: 7, totalUsed: 99, periodQuota: 10 }).used).toBe(7);
    expect(computeUsageMeter({ periodUsed: null, totalUsed: 99, periodQuota: 10 }).used).toBe(99);
    expect(computeUsageMeter({ periodUsed: -3, periodQuota: 10 }).used).toBe(-3);
  });

  it('clamps remaining and quota at 0 and caps the fill at 100', () => {
    expect(computeUsageMeter(q(-5, -10))).toMatchObject({ remaining: 0, quota: 0, fillPercent: 0, state: 'none' });
    expect(computeUsageMeter(q(1200))).toMatchObject({ remaining: 1200, fillPercent: 100 });
    expect(computeUsageMeter(q(3))).toMatchObject({ fillPercent: 0.3 });
  });

  it('has hints for the four states that need one', () => {
    expect(meterStateHints).toEqual({ low: '余量偏低', critical: '即将用尽', empty: '额度已用尽', none: '暂无周额度' });
  });
});

describe('UsageMeter', () => {
  const host = document.createElement('div');
  afterEach(() => render(null, host));

  function draw(usage: UsageRecord) {
    render(<UsageMeter meter={computeUsageMeter(usage)} />, host);
    const meter = host.querySelector('.usage-meter') as HTMLElement;
    const fill = host.querySelector('.usage-meter-fill') as HTMLElement;
    const decorations = [...host.querySelectorAll('[aria-hidden="true"]')].map((e) => e.getAttribute('class'));
    return { meter, fill, decorations };
  }

  it('announces itself as a progress bar with the shown percentage', () => {
    const { meter } = draw(q(370));
    expect(meter.className).toBe('usage-meter state-ok');
    expect(meter.getAttribute('role')).toBe('progressbar');
    expect(meter.getAttribute('aria-valuemin')).toBe('0');
    expect(meter.getAttribute('aria-valuemax')).toBe('100');
    expect(meter.getAttribute('aria-valuenow')).toBe('37');
    expect(meter.getAttribute('aria-label')).toBe('本周剩余 37%');
  });

  it.each<[string, UsageRecord, string, string[]]>([
    ['ample', q(800), 'max(80.000%, 6px)', ['usage-meter-sheen', 'usage-meter-bolt']],
    ['ok', q(400), 'max(40.000%, 6px)', []],
    ['low', q(200), 'max(20.000%, 6px)', []],
    ['critical (a sliver of 0.3 %)', q(3), 'max(0.300%, 6px)', ['usage-meter-spark']],
    ['empty', q(0), '0', ['usage-meter-empty-flash', 'usage-meter-empty-bolt']],
    ['none', { balance: 10 }, '0', []],
  ])('%s: fill width and decorations', (_name, usage, width, decorations) => {
    expect(meterFillWidth(computeUsageMeter(usage))).toBe(width);
    expect(draw(usage).decorations).toEqual(decorations);
  });

  it('draws both bolts with the same glyph in the current colour', () => {
    draw(q(800));
    const ample = host.querySelector('.usage-meter-bolt path')!;
    draw(q(0));
    const empty = host.querySelector('.usage-meter-empty-bolt path')!;
    for (const path of [ample, empty]) {
      expect(path.getAttribute('d')).toBe('M9.2 1.2 2.4 13.1h4.7l-1.1 9.7 7.6-13.2H8.8L9.2 1.2Z');
      expect(path.getAttribute('fill')).toBe('currentColor');
    }
    expect(host.querySelector('.usage-meter-empty-bolt')!.getAttribute('viewBox')).toBe('0 0 16 24');
  });
});

describe('UsageSummary', () => {
  const host = document.createElement('div');
  afterEach(() => render(null, host));

  it.each<[string, UsageRecord, string]>([
    ['low, with the hint first', { balance: 900_000, periodUsed: 4_100_000, periodQuota: 5_000_000 }, '余量偏低 · 本周已用 4.1M / 周额度 5M'],
    ['ok, without a hint', { balance: 2_000_000, totalUsed: 3_000_000, periodQuota: 5_000_000 }, '本周已用 3M / 周额度 5M'],
    ['no quota', { balance: 10 }, '暂无周额度 · 本周已用 0 / 周额度 0'],
  ])('meta line: %s', (_name, usage, text) => {
    render(<UsageSummary usage={usage} />, host);
    expect(host.querySelector('.meta')!.textContent).toBe(text);
  });

  it('shows a negative balance in full, marks the empty state and gives the hint as tooltip', () => {
    render(<UsageSummary usage={q(-12_345, 5_000_000)} />, host);
    expect(host.querySelector('.usage')!.className).toBe('usage usage-empty');
    expect(host.querySelector('.usage')!.textContent).toBe('本周剩余-12,345');
    const pct = host.querySelector('.usage-pct')!;
    expect([pct.className, pct.textContent, pct.getAttribute('title')]).toEqual(['usage-pct state-empty', '0%', '额度已用尽']);
    expect(host.querySelector('.meta-hint')!.className).toBe('meta-hint state-empty');
  });

  it('gives no tooltip where the state has no hint', () => {
    render(<UsageSummary usage={q(800)} />, host);
    expect(host.querySelector('.usage-pct')!.hasAttribute('title')).toBe(false);
  });
});
