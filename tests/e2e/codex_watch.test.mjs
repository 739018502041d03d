// The watch on the Codex home. The Codex desktop app was seen rewriting config.toml at start-up:
// our provider and its selection dropped, the user's MCP table rewritten, line endings switched.
// The running app puts our part back within moments, keeps the rewrite and says so once; a
// provider the user chose is left alone and the window's badge follows; with the tray's
// "自动恢复 Codex 接入" off nothing is written and the user is told the key is left behind.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, rename, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { Session, bin, sleep, waitFor } from './harness.mjs';

const REPAIRED = 'Codex 重写了配置，已恢复 Ostrel 接入';
const WARNED = '默认服务商';
// The user's own configuration before the first sign-in.
const USERS = 'model = "gpt-5"\n\n[mcp_servers.docs]\ncommand = "docs-mcp"\nargs = ["--stdio"]\n';
// What the desktop app wrote: only the keys it manages, the MCP table its own way.
const REWRITE = 'model = "gpt-5"\r\n\r\n[mcp_servers.docs]\r\ncommand = "docs-mcp"\r\nargs = ["--stdio", "--verbose"]\r\n';
const OURS = /^model_provider = "ostrel"$/m;

describe('the watch on the Codex home', () => {
  const s = new Session();
  const output = [];
  let monitor = () => '';
  let config;
  const count = (text) => monitor().split(text).length - 1;
  const current = () => readFile(config, 'utf8');

  // As the desktop app writes: a whole new file renamed into place.
  async function rewrite(text) {
    const temporary = `${config}.codex-tmp`;
    await writeFile(temporary, text, { mode: 0o600 });
    await rename(temporary, config);
  }

  async function badge() {
    const before = output.length;
    await s.action('print-text', '.codex-badge');
    const line = await waitFor('the badge', () => output.slice(before).find((l) => l.startsWith('text ')));
    return line.slice('text '.length);
  }

  before(async () => {
    await s.start();
    config = join(s.codexHome, 'config.toml');
    await writeFile(config, USERS, { mode: 0o600 });
    // Signed in: the start applies our configuration for the subscribed key.
    await mkdir(s.dataDir, { recursive: true, mode: 0o700 });
    await writeFile(join(s.dataDir, 'ostrel.json'), JSON.stringify({ apiKey: 'sk-dev-test' }), { mode: 0o600 });
    monitor = await s.watchNotifications();
    const app = s.spawn(bin, [], { env: s.env, stdio: ['ignore', 'pipe', 'inherit'] });
    app.stdout.setEncoding('utf8');
    app.stdout.on('data', (chunk) => output.push(...chunk.split('\n').filter(Boolean)));
    await waitFor('the start-up apply', async () => OURS.test(await current()), 60000);
    await waitFor('the badge of the applied configuration', async () => (await badge()) === 'Codex 已接入', 30000);
  });
  after(() => s.stop());

  test("Codex's rewrite is repaired within 2 s, keeping the rewrite, with one notification", async () => {
    await rewrite(REWRITE);
    const repaired = await waitFor('our part back', async () => {
      const text = await current();
      return OURS.test(text) && text;
    }, 2000);
    assert.match(repaired, /^\[model_providers\.ostrel\]/m);
    assert.ok(repaired.includes('[mcp_servers.docs]\r\ncommand = "docs-mcp"\r\nargs = ["--stdio", "--verbose"]\r\n'), repaired);
    await waitFor('the notification', () => count(REPAIRED) === 1);
    await sleep(1500);
    assert.equal(count(REPAIRED), 1);
  });

  test('a provider the user chose is not reverted, and the badge says not applied', async () => {
    const chosen = (await current()).replace(OURS, 'model_provider = "openai"');
    await writeFile(config, chosen);
    await waitFor('the badge', async () => (await badge()) === 'Codex 未接入', 5000);
    await sleep(1500);
    assert.equal(await current(), chosen);
    assert.equal(count(REPAIRED), 1);
  });

  test('with "自动恢复 Codex 接入" off nothing is written and the key left behind is told', async () => {
    await s.action('tray-menu', 'autorepair');
    await waitFor('the switch in the store', async () =>
      JSON.parse(await readFile(join(s.dataDir, 'ostrel.json'), 'utf8')).codexAutoRepair === false);
    await s.action('tray-menu', 'install');
    await waitFor('our part installed again', async () => OURS.test(await current()));
    await sleep(1000);

    await rewrite(REWRITE);
    await waitFor('the warning', () => count(WARNED) === 1, 5000);
    assert.equal(await current(), REWRITE);
    assert.equal(count(REPAIRED), 1);
  });
});
