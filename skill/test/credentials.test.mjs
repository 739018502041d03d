// Where the key and the service address come from: the files the desktop writes in the Codex home,
// and nothing else.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { normalizeOstrelBaseUrl, readOstrelBaseUrlFromConfig } from '../scripts/image2-generate.mjs';
import {
  API_KEY,
  authJson,
  configToml,
  imageReply,
  makeCodexHome,
  replyJson,
  runScript,
  startServer,
  stateJson,
  tempDir,
} from './helpers.mjs';

let server;

before(async () => {
  server = await startServer((req, res) => replyJson(res, 200, imageReply));
});
after(() => server.close());
beforeEach(() => {
  server.requests.length = 0;
});

function parseError(text) {
  try {
    JSON.parse(text);
  } catch (error) {
    return error.message;
  }
  throw new Error('expected a JSON syntax error');
}

const generate = (options) => runScript(['--prompt', 'x', '--output', path.join(tempDir(), 'o.png')], options);

describe('normalizeOstrelBaseUrl', () => {
  test('keeps only addresses under /api/codex, ending in /api/codex/v1', () => {
    for (const [given, expected] of [
      ['https://svc.example.com/api/codex/v1', 'https://svc.example.com/api/codex/v1'],
      ['  https://svc.example.com/api/codex/v1///\n', 'https://svc.example.com/api/codex/v1'],
      ['https://svc.example.com/api/codex', 'https://svc.example.com/api/codex/v1'],
      ['https://svc.example.com/api/codex/', 'https://svc.example.com/api/codex/v1'],
      ['/api/codex/v1', '/api/codex/v1'],
      ['https://svc.example.com/v1', null],
      ['https://svc.example.com/API/CODEX/V1', null],
      ['https://api.openai.com/v1', null],
      ['', null],
      ['///', null],
      [null, null],
    ]) {
      assert.equal(normalizeOstrelBaseUrl(given), expected, JSON.stringify(given));
    }
  });
});

describe('readOstrelBaseUrlFromConfig', () => {
  const url = 'https://svc.example.com/api/codex/v1';
  const desktop = configToml(url, '/home/u/.codex');
  for (const [name, text, expected] of [
    ['the form the desktop writes', desktop, url],
    ['with CRLF line ends', desktop.replaceAll('\n', '\r\n'), url],
    ['single quotes and loose spacing', `[model_providers.ostrel]\n\t base_url   =   '${url}'  \n`, url],
    ['spaces inside the quotes are trimmed', `[model_providers.ostrel]\nbase_url = "  ${url} "\n`, url],
    ['a blank value', `[model_providers.ostrel]\nbase_url = "   "\n`, null],
    ['an empty value', `[model_providers.ostrel]\nbase_url = ""\n`, null],
    ['a comment after the value', `[model_providers.ostrel]\nbase_url = "${url}" # ours\n`, null],
    ['mismatched quotes', `[model_providers.ostrel]\nbase_url = "${url}'\n`, null],
    ['no ostrel table', `[model_providers.other]\nbase_url = "${url}"\n`, null],
    ['base_url only in the next table', `[model_providers.ostrel]\nname = "ostrel"\n[features]\nbase_url = "${url}"\n`, null],
    ['base_url only in an earlier table', `[model_providers.other]\nbase_url = "${url}"\n\n[model_providers.ostrel]\nname = "ostrel"\n`, null],
    ['a longer key ending in base_url', `[model_providers.ostrel]\nold_base_url = "${url}"\n`, null],
  ]) {
    test(name, () => {
      const home = tempDir();
      fs.writeFileSync(path.join(home, 'config.toml'), text);
      assert.equal(readOstrelBaseUrlFromConfig(home), expected);
    });
  }

  test('no config.toml gives none', () => {
    assert.equal(readOstrelBaseUrlFromConfig(tempDir()), null);
  });
});

describe('service address', () => {
  // The configured and the saved address get different path prefixes, so the request path tells
  // which of them the script used.
  const cfg = (suffix) => `${server.origin}/cfg${suffix}`;
  const saved = (suffix) => `${server.origin}/saved${suffix}`;

  test('is taken from config.toml, else from the state file', async (t) => {
    for (const [name, config, state, expectedPath] of [
      ['config wins', cfg('/api/codex/v1'), saved('/api/codex/v1'), '/cfg/api/codex/v1/images/generations'],
      ['config ending in /api/codex/', cfg('/api/codex/'), null, '/cfg/api/codex/v1/images/generations'],
      ['config ending in /api/codex', cfg('/api/codex'), null, '/cfg/api/codex/v1/images/generations'],
      ['config ending in /v1 is refused', cfg('/v1'), saved('/api/codex/v1/'), '/saved/api/codex/v1/images/generations'],
      ['no config file', null, saved('/api/codex'), '/saved/api/codex/v1/images/generations'],
    ]) {
      await t.test(name, async () => {
        server.requests.length = 0;
        const home = makeCodexHome({ baseUrl: '' });
        if (config === null) fs.rmSync(path.join(home, 'config.toml'));
        else fs.writeFileSync(path.join(home, 'config.toml'), configToml(config, home));
        fs.writeFileSync(path.join(home, 'ostrel-state.json'), state === null ? '{"baseUrl": ""}' : stateJson(state));
        const run = await generate({ home });
        assert.equal(run.code, 0, run.stderr);
        assert.deepEqual(
          server.requests.map((r) => r.url),
          [expectedPath],
        );
      });
    }
  });

  test('that cannot be found fails with the five-line message naming both values', async (t) => {
    for (const [name, config, state, configShown, stateShown] of [
      ['both refused', configToml(cfg('/v1'), '/h'), stateJson(saved('/v2/')), cfg('/v1'), saved('/v2/')],
      ['neither present', null, null, '(missing)', '(missing)'],
      ['state not JSON', null, '{"baseUrl": ', '(missing)', '(missing)'],
      ['state address blank', '# nothing here\n', '{"baseUrl": "  "}', '(missing)', '(missing)'],
      ['config value empty', '[model_providers.ostrel]\nbase_url = ""\n', stateJson('https://x.example.com'), '(missing)', 'https://x.example.com'],
    ]) {
      await t.test(name, async () => {
        const home = makeCodexHome({ config, state });
        const run = await generate({ home });
        assert.equal(run.code, 1);
        assert.equal(
          run.stderr,
          [
            'Ostrel baseUrl not found or invalid.',
            `Expected [model_providers.ostrel].base_url ending with /api/codex/v1 under ${home}.`,
            `Saw config=${configShown}, state=${stateShown}.`,
            'Re-run Ostrel desktop one-click authorize/install.',
            'Do not point this skill at OpenAI or other upstream image hosts.',
          ].join('\n') + '\n',
        );
        assert.equal(server.requests.length, 0);
      });
    }
  });
});

describe('key', () => {
  test('is read from auth.json, trimmed', async () => {
    const home = makeCodexHome({ baseUrl: server.baseUrl, auth: authJson(`  ${API_KEY}\n`) });
    const run = await generate({ home });
    assert.equal(run.code, 0, run.stderr);
    assert.equal(server.requests[0].headers.authorization, `Bearer ${API_KEY}`);
  });

  test('problems with auth.json stop the script before any request', async (t) => {
    for (const [name, auth, expected] of [
      ['missing', null, (p) => `Missing file: ${p}\nRe-authorize Ostrel desktop (one-click install) first.\n`],
      ['not JSON', '{"OPENAI_API_KEY": ', (p) => `Failed to parse ${p}: ${parseError('{"OPENAI_API_KEY": ')}\n`],
      ['key blank', authJson('   '), (p) => `OPENAI_API_KEY empty in ${p}. Re-authorize Ostrel desktop.\n`],
      ['key absent', '{"auth_mode": "chatgpt"}', (p) => `OPENAI_API_KEY empty in ${p}. Re-authorize Ostrel desktop.\n`],
      ['not an object', '[]', (p) => `OPENAI_API_KEY empty in ${p}. Re-authorize Ostrel desktop.\n`],
    ]) {
      await t.test(name, async () => {
        // The address is missing too: the key is checked first.
        const home = makeCodexHome({ config: null, state: null, auth });
        const run = await generate({ home });
        assert.equal(run.code, 1);
        assert.equal(run.stderr, expected(path.join(home, 'auth.json')));
      });
    }
  });
});

describe('Codex home', () => {
  test('CODEX_HOME is trimmed, and the usual OpenAI variables are ignored', async () => {
    const home = makeCodexHome({ baseUrl: server.baseUrl });
    const run = await generate({
      env: {
        CODEX_HOME: `  ${home}\n`,
        OPENAI_API_KEY: 'sk-from-env',
        OPENAI_BASE_URL: 'http://127.0.0.1:9/api/codex/v1',
        GPT_IMAGE_BASE_URL: 'http://127.0.0.1:9/api/codex/v1',
        GPT_IMAGE_API_KEY: 'sk-from-env',
      },
    });
    assert.equal(run.code, 0, run.stderr);
    assert.equal(server.requests.length, 1);
    assert.equal(server.requests[0].headers.authorization, `Bearer ${API_KEY}`);
  });

  test('without CODEX_HOME, or with a blank one, it is ~/.codex', async (t) => {
    for (const codexHome of [undefined, '  ']) {
      await t.test(JSON.stringify(codexHome ?? 'unset'), async () => {
        server.requests.length = 0;
        const userHome = tempDir('ostrel-user-');
        const home = path.join(userHome, '.codex');
        fs.mkdirSync(home);
        fs.writeFileSync(path.join(home, 'auth.json'), authJson());
        fs.writeFileSync(path.join(home, 'config.toml'), configToml(server.baseUrl, home));
        const env = { HOME: userHome, USERPROFILE: userHome };
        if (codexHome !== undefined) env.CODEX_HOME = codexHome;
        const run = await generate({ env });
        assert.equal(run.code, 0, run.stderr);
        assert.equal(server.requests.length, 1);
      });
    }
  });
});
