// The command line: help, argument errors, the runtime check and how the script knows it is the
// program being run.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { assertNodeRuntime, main, parseArgs } from '../scripts/image2-generate.mjs';
import { SCRIPT, imageReply, makeCodexHome, replyJson, runScript, startServer, tempDir } from './helpers.mjs';

const HELP_FACTS = [
  'node image2-generate.mjs --prompt',
  '--output ./out.png [options]',
  '--size <size>',
  '1024x1536',
  '1536x1024',
  'auto',
  '--n <1-4>',
  '--image <url|path>',
  '--edit',
  '--response-format <fmt>',
  '--timeout-ms <ms>',
  '180000',
  'CODEX_HOME',
  '~/.codex',
  'auth.json',
  'OPENAI_API_KEY',
  '[model_providers.ostrel].base_url',
  'ostrel-state.json',
  '{baseUrl}/images/generations',
  '{baseUrl}/images/edits',
  '/api/codex/v1',
  'OPENAI_BASE_URL',
  'GPT_IMAGE_*',
  'bash, zsh, PowerShell and cmd',
  'node scripts/image2-generate.mjs --prompt',
  '--output outputs/lamp.png',
];

describe('help', () => {
  test('--help and -h print the help and succeed', async (t) => {
    for (const args of [['--help'], ['-h'], ['--prompt', 'x', '-h', '--output', 'o.png']]) {
      await t.test(args.join(' '), async () => {
        const run = await runScript(args);
        assert.equal(run.code, 0);
        assert.equal(run.stderr, '');
        for (const fact of HELP_FACTS) assert.ok(run.stdout.includes(fact), fact);
      });
    }
  });

  test('a missing or empty --prompt or --output prints the help, then fails', async (t) => {
    for (const args of [[], ['--prompt', 'x'], ['--output', 'o.png'], ['--prompt', '', '--output', 'o.png']]) {
      await t.test(JSON.stringify(args), async () => {
        const run = await runScript(args);
        assert.equal(run.code, 1);
        assert.ok(run.stdout.startsWith('Usage: node image2-generate.mjs'));
        assert.equal(run.stderr, 'Both --prompt and --output are required.\n');
      });
    }
  });
});

describe('argument errors', () => {
  // All of these are found before the Codex home is looked at, so main can be run in this process.
  const base = ['--prompt', 'x', '--output', 'o.png'];
  test('are reported with their message', async () => {
    for (const [args, message] of [
      [['--prompt', '--output', 'o.png'], 'Missing value for --prompt'],
      [['--prompt', 'x', '--output'], 'Missing value for --output'],
      [[...base, '--image', '--edit'], 'Missing value for --image'],
      [[...base, '--whatever'], 'Missing value for --whatever'],
      [[...base, '--n', '2.5'], '--n must be an integer 1-4'],
      [[...base, '--n', 'two'], '--n must be an integer 1-4'],
      [[...base, '--response-format', 'png'], '--response-format must be b64_json or url'],
      [[...base, '--response-format', 'URL'], '--response-format must be b64_json or url'],
      [[...base, '--timeout-ms', '0'], '--timeout-ms must be a positive integer'],
      [[...base, '--timeout-ms', '-5'], '--timeout-ms must be a positive integer'],
      [[...base, '--timeout-ms', '1.5'], '--timeout-ms must be a positive integer'],
      [[...base, '--timeout-ms', 'soon'], '--timeout-ms must be a positive integer'],
    ]) {
      await assert.rejects(main(args), (thrown) => thrown === message, args.join(' '));
    }
  });

  test('end the script with status 1 and the message alone on stderr', async () => {
    const run = await runScript([...base, '--n', '2.5']);
    assert.equal(run.code, 1);
    assert.equal(run.stderr, '--n must be an integer 1-4\n');
    assert.equal(run.stdout, '');
  });

  test('parseArgs collects images in order, keeps the last value, skips stray words', () => {
    const args = parseArgs(['word', '--image', 'a', '-x', '--size', 's1', '--image', 'b', '--size', 's2', '--edit', '--foo', 'bar']);
    assert.deepEqual(args.images, ['a', 'b']);
    assert.equal(args.options.get('size'), 's2');
    assert.equal(args.options.get('foo'), 'bar');
    assert.equal(args.edit, true);
    assert.equal(args.help, false);
    assert.deepEqual(args.rest, ['word', '-x']);
  });
});

describe('runtime check', () => {
  test('refuses Node.js before 18 and builds without fetch or FormData', () => {
    const tooOld = (found) =>
      `Node.js 18+ required (found ${found}). Install Node.js 18 or later from https://nodejs.org/ and retry.`;
    for (const [version, runtime, message] of [
      ['16.20.2', globalThis, tooOld('16.20.2')],
      ['9.11.0', globalThis, tooOld('9.11.0')],
      ['unknown', globalThis, tooOld('unknown')],
      ['20.11.1', { FormData }, 'This Node build is missing fetch/FormData. Use Node.js 18+ on macOS or Windows.'],
      ['20.11.1', { fetch }, 'This Node build is missing fetch/FormData. Use Node.js 18+ on macOS or Windows.'],
    ]) {
      assert.throws(() => assertNodeRuntime(version, runtime), (thrown) => thrown === message, version);
    }
    assert.doesNotThrow(() => assertNodeRuntime('18.0.0', globalThis));
    assert.doesNotThrow(() => assertNodeRuntime());
  });
});

describe('start check', () => {
  let server;
  let home;
  before(async () => {
    server = await startServer((req, res) => replyJson(res, 200, imageReply));
    home = makeCodexHome({ baseUrl: server.baseUrl });
  });
  after(() => server.close());

  test('runs through a symlink, from another working directory, and ignores stray words', async (t) => {
    const linkDir = path.join(tempDir(), 'skills dir', 'gpt-image2');
    fs.mkdirSync(linkDir, { recursive: true });
    const link = path.join(linkDir, 'image2-generate.mjs');
    fs.symlinkSync(SCRIPT, link);
    for (const [name, script, cwd] of [
      ['absolute symlink path', link, tempDir('ostrel-cwd-')],
      ['relative symlink path', 'image2-generate.mjs', linkDir],
    ]) {
      await t.test(name, async () => {
        const run = await runScript(['stray', '--prompt', 'x', '--unknown', 'y', '--output', 'out/o.png'], {
          home,
          cwd,
          script,
        });
        assert.equal(run.code, 0, run.stderr);
        assert.equal(fs.realpathSync(run.stdout.trimEnd()), path.join(fs.realpathSync(cwd), 'out', 'o.png'));
      });
    }
  });

  test('importing the script runs nothing', async () => {
    const requestsBefore = server.requests.length;
    const dir = tempDir();
    const importer = path.join(dir, 'importer.mjs');
    fs.writeFileSync(
      importer,
      `const m = await import(${JSON.stringify(pathToFileURL(SCRIPT).href)});\n` +
        `console.log(typeof m.main, m.DEFAULT_TIMEOUT_MS, m.MAX_IMAGES, m.MIN_NODE_MAJOR);\n`,
    );
    const run = await runScript(['--prompt', 'x', '--output', 'o.png'], { home, script: importer });
    assert.equal(run.code, 0, run.stderr);
    assert.equal(run.stdout, 'function 180000 5 18\n');
    assert.equal(server.requests.length, requestsBefore);
  });
});
