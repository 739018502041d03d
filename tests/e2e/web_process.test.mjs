// The main window's web process dies: the document comes back by itself, still signed in,
// and its reload is no start of the app: Codex is not configured and restarted again.
// WebDriver ends its session when the page's process dies, so the app is watched from outside:
// its "loaded <label>" lines (OSTREL_DEV_TRACE_LOAD=1), the dev service's request log and a
// terminal that notes each start of Codex.
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Session, bin, processesUnder, sleep, waitFor } from './harness.mjs';

const webProcesses = async (root) =>
  (await processesUnder(root)).filter(([, comm]) => comm.startsWith('WebKitWebProces')).map(([pid]) => pid);

const lines = async (file) => (await readFile(file, 'utf8').catch(() => '')).split('\n').filter(Boolean);

describe('a web process that dies', () => {
  const s = new Session();
  let app;
  let marks;
  const output = [];
  const requests = async () => (await (await fetch(`${s.apiBase}/__dev/requests`)).json()).data;

  before(async () => {
    await s.start();
    // A Codex to restart: the restart starts it in a terminal, here one that notes each start.
    marks = join(s.dir, 'codex-starts.txt');
    const codex = join(s.dir, 'fake-codex');
    const terminal = join(s.dir, 'fake-terminal');
    await writeFile(codex, '#!/bin/sh\nexit 0\n', { mode: 0o755 });
    await writeFile(terminal, `#!/bin/sh\necho started >> '${marks}'\n`, { mode: 0o755 });
    // Signed in with the dev service's key, on a plan: the start configures and restarts Codex.
    await mkdir(s.dataDir, { recursive: true, mode: 0o700 });
    await writeFile(join(s.dataDir, 'ostrel.json'), JSON.stringify({ apiKey: 'sk-dev-test' }), { mode: 0o600 });
    app = s.spawn(bin, [], {
      env: { ...s.env, CODEX_BIN: codex, TERMINAL: terminal, OSTREL_DEV_TRACE_LOAD: '1' },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    app.stdout.setEncoding('utf8');
    app.stdout.on('data', (text) => output.push(...text.split('\n').filter(Boolean)));
  });
  after(() => s.stop());

  test('the document is back within 2 s, signed in, and Codex is not restarted', async () => {
    await waitFor('the restart of the start-up', async () => (await lines(marks)).length === 1, 60000);
    const config = await readFile(join(s.codexHome, 'config.toml'), 'utf8');
    await sleep(500);
    await fetch(`${s.apiBase}/__dev/requests/clear`, { method: 'POST' });
    const loads = output.filter((line) => line === 'loaded main').length;

    const processes = await webProcesses(app.pid);
    assert.ok(processes.length > 0, 'the app has a web process');
    const killed = Date.now();
    for (const pid of processes) process.kill(pid, 'SIGKILL');
    // Back: loaded again, and signed in: the key from the store, which the reload kept, asks
    // for the usage, as the focus refresh does. The page's request carries its origin; the
    // native quota watch's does not.
    await waitFor('the document loaded again', () => output.filter((line) => line === 'loaded main').length > loads, 2000);
    await waitFor(
      'the usage asked with the stored key',
      async () => (await requests()).some((r) => r.path === '/api/codex/usage' && r.auth === 'valid' && r.origin !== null),
      2000 - (Date.now() - killed),
    );
    assert.notDeepEqual(await webProcesses(app.pid), processes);

    // The start-up's apply and restart do not run again.
    await sleep(1500);
    assert.equal((await lines(marks)).length, 1);
    assert.equal(await readFile(join(s.codexHome, 'config.toml'), 'utf8'), config);
    assert.equal(app.exitCode, null);
  });
});
