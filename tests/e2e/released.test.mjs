// Hidden and idle, the app lets its web views go: no web or network process is left, and a
// window shown again is rebuilt, drawn, still signed in, and no start of the app (Codex is not
// configured and restarted again). What the tray did meanwhile reaches the rebuilt status line,
// and the quota warning, which runs natively, fires while no view exists, once.
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Session, bin, processesUnder, sleep, waitFor } from './harness.mjs';

const engineProcesses = async (root) =>
  (await processesUnder(root)).map(([, comm]) => comm).filter((comm) => comm.startsWith('WebKit'));

const lines = async (file) => (await readFile(file, 'utf8').catch(() => '')).split('\n').filter(Boolean);
const TITLE = '本周额度剩余不足 20%';

describe('views released while hidden', () => {
  const s = new Session();
  let app;
  let marks;
  let monitor = () => '';
  const output = [];
  const count = (line) => output.filter((l) => l === line).length;
  const notices = () => monitor().split(TITLE).length - 1;

  // The main window's text for a selector, read by the dev control.
  async function text(selector) {
    const before = output.length;
    await s.action('print-text', selector);
    const line = await waitFor(`the text of ${selector}`, () => output.slice(before).find((l) => l.startsWith('text ')));
    return line.slice(5);
  }

  before(async () => {
    await s.start();
    marks = join(s.dir, 'codex-starts.txt');
    const codex = join(s.dir, 'fake-codex');
    const terminal = join(s.dir, 'fake-terminal');
    await writeFile(codex, '#!/bin/sh\nexit 0\n', { mode: 0o755 });
    await writeFile(terminal, `#!/bin/sh\necho started >> '${marks}'\n`, { mode: 0o755 });
    await mkdir(s.dataDir, { recursive: true, mode: 0o700 });
    await writeFile(join(s.dataDir, 'ostrel.json'), JSON.stringify({ apiKey: 'sk-dev-test' }), { mode: 0o600 });
    monitor = await s.watchNotifications();
    app = s.spawn(bin, [], {
      env: {
        ...s.env, CODEX_BIN: codex, TERMINAL: terminal, OSTREL_DEV_TRACE_LOAD: '1',
        OSTREL_DEV_RELEASE_AFTER_MS: '3000', OSTREL_DEV_QUOTA_CHECK_MS: '1500',
      },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    app.stdout.setEncoding('utf8');
    app.stdout.on('data', (chunk) => output.push(...chunk.split('\n').filter(Boolean)));
  });
  after(() => s.stop());

  test('hidden and idle, the tree holds no web or network process', async () => {
    await waitFor('the restart of the start-up', async () => (await lines(marks)).length === 1, 60000);
    assert.ok((await engineProcesses(app.pid)).length > 0, 'the engine runs while shown');
    await s.action('close-window', 'main');
    await waitFor('the main window released', () => count('released main') === 1, 15000);
    await waitFor('the engine processes gone', async () => (await engineProcesses(app.pid)).length === 0, 10000);
    // Nor does the app's own process hold a GL driver, which nothing in it draws with.
    const maps = await readFile(`/proc/${app.pid}/maps`, 'utf8');
    assert.deepEqual(maps.match(/\S*(_dri\.so|libLLVM|libGLX_mesa|libEGL_mesa)\S*/g) ?? [], []);
  });

  test('the quota warning fires while released, once', async () => {
    await fetch(`${s.apiBase}/__dev/scenario`, {
      method: 'POST',
      body: JSON.stringify({ usage: { balance: 150000, periodUsed: 850000, periodQuota: 1000000 } }),
    });
    await waitFor('the notification on the session bus', () => notices() === 1, 15000);
    await sleep(4000); // more checks
    assert.equal(notices(), 1);
    assert.deepEqual(await engineProcesses(app.pid), []);
  });

  test('a tray clear while released brings the window back drawn with its message', async () => {
    await s.action('tray-menu', 'clear');
    await waitFor('the rebuilt document', () => count('loaded main') === 2, 15000);
    await waitFor('the main window on screen', async () => (await s.visibleWindows('Ostrel')).length === 1);
    await waitFor('the clear in the status line', async () => (await text('.status')).includes('已清除 Codex 配置（已还原备份）'));
    assert.notEqual(await text('.plan-line'), '(none)', 'signed in');
    await s.screenshot('released-reshown');
    assert.equal((await lines(marks)).length, 1, 'Codex is not restarted');
  });

  test('"打开" after another release rebuilds the window without a start of the app', async () => {
    await s.action('close-window', 'main');
    await waitFor('released again', () => count('released main') === 2, 15000);
    await s.action('tray-menu', 'show');
    await waitFor('the rebuilt document', () => count('loaded main') === 3, 15000);
    await waitFor('the main window on screen', async () => (await s.visibleWindows('Ostrel')).length === 1);
    await sleep(1500);
    assert.equal((await lines(marks)).length, 1, 'Codex is not restarted');
    assert.equal(notices(), 1);
    assert.equal(app.exitCode, null);
  });
});
