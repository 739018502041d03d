import { describe, expect, it } from 'vitest';
import { formatTokenCount, readNumber } from '../src/meter/format';

describe('formatTokenCount', () => {
  // Node's default locale groups with commas, like the web view's zh-CN.
  it.each([
    [999, '999'],
    [9_999, '9,999'],
    [-12_345, '-12,345'],
    [0, '0'],
    [1.23456, '1.235'],
    [10_000, '10K'],
    [10_050, '10.1K'],
    [10_250, '10.3K'],
    [12_345, '12.3K'],
    [999_950, '1000.0K'],
    [999_999, '1000.0K'],
    [1_000_000, '1M'],
    [1_049_999, '1.0M'],
    [1_250_000, '1.3M'],
    [2_000_000, '2M'],
    [2_500_000, '2.5M'],
    [12_345_678, '12.3M'],
    ['12345', '12.3K'],
    ['', '0'],
    ['abc', '0'],
    [null, '0'],
    [undefined, '0'],
    [Infinity, '0'],
    [Number.NaN, '0'],
    [-0, '0'],
  ])('%s gives %s', (value, text) => {
    expect(formatTokenCount(value)).toBe(text);
  });
});

describe('readNumber', () => {
  it.each([
    [5, 5],
    ['5000000', 5_000_000],
    [' 42 ', 42],
    ['', 0],
    ['12abc', 0],
    ['Infinity', 0],
    [true, 0],
    [{}, 0],
  ])('%j reads as %s', (value, n) => {
    expect(readNumber(value)).toBe(n);
  });
});
