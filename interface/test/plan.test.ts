import { describe, expect, it } from 'vitest';
import { formatPlanDate, planPeriodLabel } from '../src/main/plan';

process.env.TZ = 'Asia/Shanghai';

describe('formatPlanDate', () => {
  it.each([
    ['2025-01-09T10:00:00', '2025-01-09'],
    ['2025-01-08T20:00:00Z', '2025-01-09'],
    ['2025-12-31T15:59:59.000Z', '2025-12-31'],
    ['2025-12-31T16:00:00Z', '2026-01-01'],
    ['0999-03-04T00:00:00', '0999-03-04'],
    ['', null],
    [null, null],
    [undefined, null],
    ['soon', null],
  ])('%s gives %s', (value, text) => {
    expect(formatPlanDate(value)).toBe(text);
  });
});

describe('planPeriodLabel', () => {
  it.each([
    ['MONTHLY', '月付'],
    ['YEARLY', '年付'],
    ['ONCE', '一次性'],
    ['WEEKLY', 'WEEKLY'],
    ['toString', 'toString'],
  ])('%s shows %s', (code, label) => {
    expect(planPeriodLabel(code)).toBe(label);
  });
});
