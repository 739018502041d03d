// The page and the native side name the same commands, events and store names: each side keeps
// its list in one file, and this test holds the two lists equal. The store's keys that only
// native code uses are listed on the native side alone, and the page spells none of them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const native = readFileSync(join(root, 'src/surface/names.h'), 'utf8');
const page = readFileSync(join(root, 'interface/src/platform/surface.ts'), 'utf8');

const names = (text) => [...text.matchAll(/std::string_view k\w+ = "([^"]+)";/g)].map((m) => m[1]);
const [shared, nativeOnlyBlock] = native.split('namespace native_only {');
const nativeNames = names(shared + nativeOnlyBlock.split('}  // namespace native_only')[1]);
const nativeOnly = names(nativeOnlyBlock.split('}  // namespace native_only')[0]);
const pageNames = [...page.matchAll(/^\s+\w+: '([^']+)',$/gm)].map((m) => m[1]);

test('both sides list the same names, each once', () => {
  assert.ok(nativeNames.length > 10 && nativeOnly.length > 0, 'the native lists were read');
  assert.equal(new Set(nativeNames).size, nativeNames.length);
  assert.equal(new Set(pageNames).size, pageNames.length);
  assert.deepEqual([...pageNames].sort(), [...nativeNames].sort());
});

test('no other file of the interface spells a name out', async () => {
  const { readdirSync, statSync } = await import('node:fs');
  const files = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.tsx?$/.test(name)) files.push(path);
    }
  };
  walk(join(root, 'interface/src'));
  for (const file of files) {
    const text = readFileSync(file, 'utf8');
    for (const name of file.endsWith('surface.ts') ? nativeOnly : [...nativeNames, ...nativeOnly]) {
      assert.ok(!text.includes(`'${name}'`), `${file} spells out '${name}'`);
    }
  }
});
