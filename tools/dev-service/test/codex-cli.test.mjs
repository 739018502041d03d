// The real Codex CLI as a peer: with a Codex home that points its provider at the dev service,
// `codex exec` completes one turn against the model API with our key as the bearer token.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { KEY, startService } from '../testing/fixture.mjs';

const CODEX = fileURLToPath(new URL('../../codex-cli/node_modules/.bin/codex', import.meta.url));
const installed = existsSync(CODEX);

// Runs the CLI with no standard input (Codex would wait for more prompt text on an open pipe).
function run(args, { cwd, env, timeout }) {
  return new Promise((resolve, reject) => {
    const child = spawn(CODEX, args, { cwd, env, stdio: ['ignore', 'pipe', 'pipe'], timeout });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (code, signal) => {
      if (code === 0) resolve({ stdout, stderr });
      else reject(new Error(`codex ${args[0]} ended with ${code ?? signal}:\n${stderr}`));
    });
  });
}

// Keeps Codex on the loopback address: no update check, no plugin marketplace sync.
export const OFFLINE_FLAGS = ['-c', 'check_for_update_on_startup=false', '--disable', 'plugins'];

export function codexEnv(home) {
  const env = { ...process.env, CODEX_HOME: home, NO_COLOR: '1' };
  for (const name of Object.keys(env)) {
    if (name.startsWith('OPENAI_') || name.startsWith('CODEX_') && name !== 'CODEX_HOME') delete env[name];
  }
  return env;
}

const tomlString = (text) => JSON.stringify(text);

describe('Codex CLI against the dev service', { skip: !installed && 'the Codex CLI is not installed (make codex-cli)' }, () => {
  test('codex exec completes one turn with our key as the bearer token', { timeout: 120_000 }, async (t) => {
    const svc = await startService(['--reply-text', 'Ostrel dev reply 42']);
    const home = await mkdtemp(path.join(os.tmpdir(), 'ostrel-codex-home-'));
    const work = await mkdtemp(path.join(os.tmpdir(), 'ostrel-codex-work-'));
    t.after(() => Promise.all([rm(home, { recursive: true, force: true }), rm(work, { recursive: true, force: true })]));
    await writeFile(path.join(home, 'config.toml'), [
      'model_provider = "ostrel"',
      'model = "vindle-code-mini"',
      '',
      '[model_providers.ostrel]',
      'name = "ostrel"',
      `base_url = ${tomlString(`${svc.base}/api/codex/v1`)}`,
      'wire_api = "responses"',
      `experimental_bearer_token = ${tomlString(KEY)}`,
      'requires_openai_auth = false',
      'supports_websockets = false',
      '',
    ].join('\n'), { mode: 0o600 });
    await writeFile(path.join(home, 'auth.json'), `${JSON.stringify({ OPENAI_API_KEY: KEY, auth_mode: 'apikey' }, null, 2)}\n`, { mode: 0o600 });

    const { stdout } = await run(['exec', ...OFFLINE_FLAGS, '--skip-git-repo-check', 'Say hi'], {
      cwd: work, env: codexEnv(home), timeout: 100_000,
    });
    assert.equal(stdout.trim(), 'Ostrel dev reply 42');
    const turns = (await svc.requests()).filter((r) => r.route === 'responses');
    assert.equal(turns.length, 1);
    assert.equal(turns[0].auth, 'valid');
    assert.equal(turns[0].status, 200);
    assert.equal(turns[0].body.model, 'vindle-code-mini');
    assert.equal(turns[0].body.stream, true);
    assert.equal(turns[0].body.lastUserText, 'Say hi');
  });
});
