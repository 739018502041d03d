// The real Codex CLI as a peer. With a hand-written Codex home that points its provider at the dev
// service, `codex exec` completes one turn against the model API with our key as the bearer token.
// With OSTREL_BIN naming a built `ostrel`, `ostrel config apply` writes the Codex home and Codex
// must load it: our provider and first model, exactly our catalog, the image skill, and a turn.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { KEY, TICKET, newTicket, startService } from '../testing/fixture.mjs';

const CODEX = fileURLToPath(new URL('../../codex-cli/node_modules/.bin/codex', import.meta.url));
const installed = existsSync(CODEX);
const OSTREL = process.env.OSTREL_BIN || '';

// Runs a program with the given standard input, or none (Codex would wait for more prompt text on
// an open pipe).
function runProgram(program, args, { cwd, env, timeout = 100_000, input }) {
  return new Promise((resolve, reject) => {
    const stdin = input === undefined ? 'ignore' : 'pipe';
    const child = spawn(program, args, { cwd, env, stdio: [stdin, 'pipe', 'pipe'], timeout });
    if (input !== undefined) child.stdin.end(input);
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (code, signal) => {
      if (code === 0) resolve({ stdout, stderr });
      else reject(new Error(`${path.basename(program)} ${args[0]} ended with ${code ?? signal}:\n${stderr}`));
    });
  });
}
const run = (args, options) => runProgram(CODEX, args, options);

async function tempDirs(t) {
  const home = await mkdtemp(path.join(os.tmpdir(), 'ostrel-codex-home-'));
  const work = await mkdtemp(path.join(os.tmpdir(), 'ostrel-codex-work-'));
  t.after(() => Promise.all([rm(home, { recursive: true, force: true }), rm(work, { recursive: true, force: true })]));
  return { home, work };
}

// Keeps Codex on the loopback address: no update check, no plugin marketplace sync.
export const OFFLINE_FLAGS = ['-c', 'check_for_update_on_startup=false', '--disable', 'plugins'];

export function codexEnv(home) {
  const env = { ...process.env, CODEX_HOME: home, NO_COLOR: '1' };
  for (const name of Object.keys(env)) {
    if (/^(OPENAI_|OSTREL_|CODEX_)/.test(name) && name !== 'CODEX_HOME') delete env[name];
  }
  return env;
}

const tomlString = (text) => JSON.stringify(text);

describe('Codex CLI against the dev service', { skip: !installed && 'the Codex CLI is not installed (make codex-cli)' }, () => {
  test('codex exec completes one turn with our key as the bearer token', { timeout: 120_000 }, async (t) => {
    const svc = await startService(['--reply-text', 'Ostrel dev reply 42']);
    const { home, work } = await tempDirs(t);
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

    const { stdout } = await run(['exec', ...OFFLINE_FLAGS, '--skip-git-repo-check', 'Say hi'], { cwd: work, env: codexEnv(home) });
    assert.equal(stdout.trim(), 'Ostrel dev reply 42');
    const turns = (await svc.requests()).filter((r) => r.route === 'responses');
    assert.equal(turns.length, 1);
    assert.equal(turns[0].auth, 'valid');
    assert.equal(turns[0].status, 200);
    assert.equal(turns[0].body.model, 'vindle-code-mini');
    assert.equal(turns[0].body.stream, true);
    assert.equal(turns[0].body.lastUserText, 'Say hi');
  });

  test('Codex loads what the configuration manager applies', {
    skip: !OSTREL && 'OSTREL_BIN does not name a built ostrel', timeout: 240_000,
  }, async (t) => {
    const svc = await startService(['--reply-text', 'Ostrel compatibility reply']);
    const { home, work } = await tempDirs(t);
    const env = codexEnv(home);

    // The key comes from a sign-in ticket, as in the app.
    const { ticketId } = await newTicket(svc);
    await svc.call('POST', `/__dev/tickets/${ticketId}/confirm`);
    const { apiKey } = (await svc.call('POST', `${TICKET}/${ticketId}/claim`)).body.data;
    const models = (await svc.call('GET', '/api/codex/desktop/models', { key: apiKey })).body.data;
    const modelsFile = path.join(work, 'models.json');
    await writeFile(modelsFile, JSON.stringify(models));
    // Apply decides what to write from the Codex it finds: this one.
    const applied = JSON.parse((await runProgram(OSTREL, ['config', 'apply', '--api-base', svc.base, '--models', modelsFile, '--json'], {
      cwd: work, env: { ...env, CODEX_BIN: CODEX }, input: `${apiKey}\n`,
    })).stdout);
    assert.equal(applied.applied, true);
    assert.equal(applied.modelCount, models.length);
    const catalog = JSON.parse(await readFile(path.join(home, 'ostrel.models.json'), 'utf8'));
    const slugs = catalog.models.map((m) => m.slug);
    assert.deepEqual(slugs, models.map((m) => m.slug));

    const doctor = JSON.parse((await run(['doctor', '--json', ...OFFLINE_FLAGS], { cwd: work, env })).stdout);
    const loaded = doctor.checks['config.load'];
    assert.equal(loaded.summary, 'config loaded');
    // Nothing we wrote is a setting this Codex ignores.
    assert.equal(loaded.status, 'ok', JSON.stringify(loaded.details['startup warning']));
    assert.equal(loaded.details['startup warning'], undefined);
    assert.equal(loaded.details['config.toml parse'], 'ok');
    assert.equal(loaded.details['model provider'], 'ostrel');
    assert.equal(loaded.details.model, slugs[0]);
    assert.equal(doctor.checks['network.provider_reachability'].status, 'ok');

    const listed = JSON.parse((await run(['debug', 'models', ...OFFLINE_FLAGS], { cwd: work, env })).stdout);
    assert.deepEqual(listed.models.map((m) => m.slug), slugs);

    const prompt = (await run(['debug', 'prompt-input', ...OFFLINE_FLAGS, 'hi'], { cwd: work, env })).stdout;
    assert.match(prompt, /- gpt-image2: \(file: [^)]*gpt-image2\/SKILL\.md\)/);

    await svc.call('POST', '/__dev/requests/clear');
    const { stdout, stderr } = await run(['exec', ...OFFLINE_FLAGS, '--skip-git-repo-check', 'Say hi'], { cwd: work, env });
    assert.equal(stdout.trim(), 'Ostrel compatibility reply');
    assert.doesNotMatch(stderr, /unrecognized configuration settings|is ignored/);
    const turns = (await svc.requests()).filter((r) => r.route === 'responses');
    assert.deepEqual(turns.map((r) => [r.auth, r.status, r.body.model]), [['valid', 200, slugs[0]]]);
  });
});
