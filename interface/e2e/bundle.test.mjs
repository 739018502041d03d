import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const dist = resolve(dirname(fileURLToPath(import.meta.url)), '../dist');

it('builds one page, one script and one style sheet under fixed names', () => {
  const files = readdirSync(dist, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => join(e.parentPath ?? e.path, e.name).slice(dist.length + 1))
    .sort();
  assert.deepEqual(files, ['assets/index.css', 'assets/index.js', 'index.html']);
  const html = readFileSync(join(dist, 'index.html'), 'utf8');
  assert.match(html, /src="\.\/assets\/index\.js"/);
  assert.match(html, /href="\.\/assets\/index\.css"/);
});

it('stays within 21 KB of gzipped script and style sheet', (t) => {
  const size = ['assets/index.js', 'assets/index.css']
    .map((f) => gzipSync(readFileSync(join(dist, f)), { level: 9 }).length)
    .reduce((a, b) => a + b);
  t.diagnostic(`gzipped JS + CSS: ${size} bytes`);
  assert.ok(size <= 21 * 1024, `${size} bytes`);
});

it('spaces flex children with margins: Safari 14.0 (macOS 11.0-11.2) has no flex gap', () => {
  const css = readFileSync(join(dist, 'assets/index.css'), 'utf8');
  const gapped = [...css.matchAll(/([^{}]+)\{([^{}]*)\}/g)]
    .filter(([, , body]) => /(^|;)\s*(row-|column-)?gap\s*:/.test(body) && !/display\s*:\s*grid/.test(body))
    .map(([, selector]) => selector.trim());
  assert.deepEqual(gapped, []);
});
