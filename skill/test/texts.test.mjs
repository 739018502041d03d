// The three texts are built into the desktop and written into the Codex home as they are: their
// fixed parts must not drift.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

const read = (name) => fs.readFileSync(new URL(`../${name}`, import.meta.url), 'utf8');
const TEXTS = ['SKILL.md', 'agents/openai.yaml', 'scripts/image2-generate.mjs'];

test('the texts are UTF-8 with line feeds only and end with one', () => {
  for (const name of TEXTS) {
    const text = read(name);
    assert.equal(text.includes('\r'), false, name);
    assert.ok(text.endsWith('\n') && !text.endsWith('\n\n'), name);
    assert.equal(Buffer.from(text, 'utf8').toString('utf8'), text, name);
  }
});

test('SKILL.md front matter and headings', () => {
  const text = read('SKILL.md');
  assert.ok(
    text.startsWith(`---
name: gpt-image2
description: >-
  任何用户意图生成图片的场景应该使用这个skill。
  Generate and edit images through Ostrel standard OpenAI Images API
  (\`/v1/images/generations\`, \`/v1/images/edits\`) using the bundled Node.js mjs
  script and the desktop-installed API key. Use whenever the user wants to
  draw, generate, redesign, edit, or create an image. Works on macOS and Windows.
---
`),
  );
  const headings = text.split('\n').filter((line) => /^#{1,2} /.test(line));
  assert.deepEqual(headings, [
    '# GPT Image 2 (Ostrel)',
    '## Prerequisites',
    '## Credentials & endpoints (Ostrel only)',
    '## Preferred: bundled Node.js script',
    '## Request Body (generations)',
    '## Prompting',
    '## Failure Handling',
  ]);
  assert.ok(text.includes('**任何用户意图生成图片的场景都应该使用本 skill**（文生图、改图、重绘、出海报/图标等）。'));
});

test('agents/openai.yaml', () => {
  assert.equal(
    read('agents/openai.yaml'),
    'display_name: GPT Image 2\n' +
      'short_description: 任何用户意图生成图片的场景应该使用这个skill。macOS/Windows 通用；Ostrel Images API + 桌面内置 API Key。\n' +
      'default_prompt: Use the gpt-image2 skill and scripts/image2-generate.mjs (Node 18+) to generate an image through Ostrel on macOS or Windows.\n',
  );
});

test('the script is a self-contained ES module', () => {
  const text = read('scripts/image2-generate.mjs');
  assert.ok(text.startsWith('#!/usr/bin/env node\n//'));
  const imports = [...text.matchAll(/^import .* from '([^']+)';$/gm)].map((m) => m[1]);
  assert.deepEqual(imports, ['node:buffer', 'node:fs', 'node:os', 'node:path', 'node:process', 'node:url']);
  assert.equal(/\brequire\(|\bimport\(/.test(text), false);
});
