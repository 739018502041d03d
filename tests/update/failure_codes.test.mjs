// The update dialog chooses its advice by the native failure codes it names: every name it lists
// must be a code of the update domain, or a renamed code would silently lose its advice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const header = readFileSync(join(root, 'src/update/error.h'), 'utf8');
const page = readFileSync(join(root, 'interface/src/update/failure.ts'), 'utf8');

const enumBody = header.slice(header.indexOf('enum class Errc {'), header.indexOf('};'));
const codes = new Set([...enumBody.matchAll(/^\s+([a-z0-9_]+),/gm)].map((m) => m[1]));
const lists = page.slice(page.indexOf('const KINDS'), page.indexOf('const ADVICE'));
const listed = [
  ...[...lists.matchAll(/'([^']*)'/g)].flatMap((m) => m[1].split(' ')).filter((name) => /^[a-z0-9]+(_[a-z0-9]+)+$/.test(name)),
  ...[...page.matchAll(/'update\.([a-z0-9_]+)'/g)].map((m) => m[1]),
];

test('every code the dialog names is a code of the update domain, each once', () => {
  assert.ok(codes.size > 40, 'the native codes were read');
  assert.ok(listed.length > 30, 'the page names were read');
  assert.equal(new Set(listed).size, listed.length);
  for (const name of listed) assert.ok(codes.has(name), `update.${name} is no native code`);
});
