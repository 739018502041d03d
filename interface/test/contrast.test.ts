import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

// The palette as the style sheet declares it, so a changed colour is checked as it ships.
const base = readFileSync(new URL('../src/styles/base.css', import.meta.url), 'utf8');

function property(name: string): string {
  const match = new RegExp(`${name}:\\s*([^;]+);`).exec(base);
  if (!match) throw new Error(`${name} is not declared`);
  return match[1].trim();
}

type Rgb = [number, number, number];

function rgb(hex: string): Rgb {
  expect(hex).toMatch(/^#[0-9a-f]{6}$/i);
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as Rgb;
}

// WCAG 2 relative luminance and contrast ratio.
function luminance([r, g, b]: Rgb): number {
  const [R, G, B] = [r, g, b].map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * R + 0.7152 * G + 0.0722 * B;
}

function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** A colour drawn at `opacity` over `under`. */
function over(color: Rgb, under: Rgb, opacity: number): Rgb {
  return color.map((v, i) => v * opacity + under[i] * (1 - opacity)) as Rgb;
}

// Every colour stop of the window surface: text must read on the darkest of them.
const surfaceStops = [...property('--surface').matchAll(/#[0-9a-f]{6}/gi)].map((m) => rgb(m[0]));

describe('contrast on the window surface', () => {
  it('has the surface stops to check against', () => {
    expect(surfaceStops.length).toBeGreaterThanOrEqual(3);
  });

  it.each<[string, number, number]>([
    // [colour, lowest opacity it is drawn at, required ratio]
    ['--ink', 1, 4.5],
    ['--muted', 1, 4.5],
    ['--text-ample', 1, 4.5],
    ['--text-ok', 1, 4.5],
    ['--text-low', 1, 4.5],
    ['--text-critical', 1, 4.5],
    // The empty state's texts pulse between 85 % and full opacity.
    ['--text-exhausted', 0.85, 4.5],
    ['--text-none', 1, 4.5],
    // Large text (the 20-22 px bold balance when the week is used up) and the focus ring.
    ['--meter-exhausted', 1, 3],
    ['--focus-ring', 1, 3],
  ])('%s reaches the ratio at opacity %s', (name, opacity, required) => {
    const color = rgb(property(name));
    const worst = Math.min(...surfaceStops.map((stop) => contrast(over(color, stop, opacity), stop)));
    expect(worst).toBeGreaterThanOrEqual(required);
  });
});

// The keyboard's focus ring stands apart on every button: it is drawn over a band of
// --focus-gap, which in turn stands apart from the coloured buttons (the green accent ones, and
// "×" in its red while the pointer rests on it), so a ring next to a green button is no green on
// green.
describe('contrast of the focus ring', () => {
  it.each<[string, string]>([
    ['--focus-ring', '--focus-gap'],
    ['--focus-gap', '--accent'],
    ['--focus-gap', '--danger'],
  ])('%s against %s reaches 3:1', (a, b) => {
    expect(contrast(rgb(property(a)), rgb(property(b)))).toBeGreaterThanOrEqual(3);
  });
});
