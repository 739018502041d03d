/**
 * Reads a usage value as a number: numbers as they are, numeric text by its value (empty text is
 * 0); anything else, and anything infinite, is 0.
 */
export function readNumber(value: unknown): number {
  let n = 0;
  if (typeof value === 'number') n = value;
  else if (typeof value === 'string') n = value.trim() === '' ? 0 : Number(value);
  // `+ 0` turns a negative zero into 0, so it never prints as "-0".
  return Number.isFinite(n) ? n + 0 : 0;
}

let localeFormat: Intl.NumberFormat | undefined;

function oneDecimal(value: number): string {
  // toFixed rounds the exact double value, halves away from zero.
  return value.toFixed(1);
}

/** The short text of a token count: 999, 9,999, 10K, 12.3K, 2M, 2.5M. */
export function formatTokenCount(value: unknown): string {
  const n = readNumber(value);
  if (n >= 1_000_000) {
    return (n % 1_000_000 === 0 ? (n / 1_000_000).toFixed(0) : oneDecimal(n / 1_000_000)) + 'M';
  }
  if (n >= 10_000) {
    return (n % 1_000 === 0 ? (n / 1_000).toFixed(0) : oneDecimal(n / 1_000)) + 'K';
  }
  localeFormat ??= new Intl.NumberFormat(undefined, { maximumFractionDigits: 3 });
  return localeFormat.format(n);
}
