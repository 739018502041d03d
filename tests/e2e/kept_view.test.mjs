// What the user last saw outlives the window's view. Released while hidden and rebuilt, or
// reloaded after its web process died, the main window draws the shell's kept state before its
// first paint: the last usage (dimmed while it could not be renewed), the plan and the last
// message; the X server never shows a placeholder or a white window meanwhile. The tray menu's
// usage line (Linux has no hover panel) follows every sync, the window's and the quota watch's.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { Session, bin, processesUnder, waitFor } from './harness.mjs';

const run = promisify(execFile);
const CLEARED = '已清除 Codex 配置（已还原备份）';

// The share of pixels of two same-sized RGB captures that differ visibly.
function differing(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 24) count++;
  }
  return count / (a.length / 3);
}

const white = (frame) => {
  let count = 0;
  for (let i = 0; i < frame.length; i += 3) if (frame[i] > 250 && frame[i + 1] > 250 && frame[i + 2] > 250) count++;
  return count / (frame.length / 3);
};

describe('the kept view', () => {
  const s = new Session();
  let app;
  let rect;
  const output = [];
  const count = (line) => output.filter((l) => l === line).length;

  // A line the dev controls print, after asking for it.
  async function printed(action, parameter, prefix) {
    const before = output.length;
    await s.action(action, parameter);
    const line = await waitFor(`the ${prefix}line`, () => output.slice(before).find((l) => l.startsWith(prefix)));
    return line.slice(prefix.length);
  }
  const text = (selector) => printed('print-text', selector, 'text ');
  const trayUsage = () => printed('print-tray-usage', '', 'tray-usage ');

  // The main window's area as the X server has it, captured until `done()` says so.
  async function frames(done) {
    const seen = [];
    while (!done()) seen.push(await capture());
    return seen;
  }
  async function capture() {
    const { stdout } = await run('import', ['-window', 'root', '-crop', rect, '+repage', '-depth', '8', 'rgb:-'], {
      env: s.env,
      encoding: 'buffer',
      maxBuffer: 1 << 24,
    });
    return stdout;
  }

  before(async () => {
    await s.start();
    await mkdir(s.dataDir, { recursive: true, mode: 0o700 });
    await writeFile(join(s.dataDir, 'ostrel.json'), JSON.stringify({ apiKey: 'sk-dev-test' }), { mode: 0o600 });
    app = s.spawn(bin, [], {
      env: { ...s.env, OSTREL_DEV_TRACE_LOAD: '1', OSTREL_DEV_RELEASE_AFTER_MS: '3000', OSTREL_DEV_QUOTA_CHECK_MS: '1500' },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    app.stdout.setEncoding('utf8');
    app.stdout.on('data', (chunk) => output.push(...chunk.split('\n').filter(Boolean)));
    const [window] = await waitFor('the main window', async () => {
      const shown = await s.visibleWindows('Ostrel');
      return shown.length === 1 && shown;
    }, 60000);
    const geometry = await s.sh('xdotool', ['getwindowgeometry', '--shell', window]);
    const v = Object.fromEntries(geometry.trim().split('\n').map((l) => l.split('=')));
    rect = `${v.WIDTH}x${v.HEIGHT}+${v.X}+${v.Y}`;
  });
  after(() => s.stop());

  test("the tray menu's usage line after a sync, and after a failed one", async () => {
    await waitFor('the synced line', async () => /^.+ · 剩余 \S+ · \d+%$/.test(await trayUsage()), 30000);
    const synced = await trayUsage();
    await fetch(`${s.apiBase}/__dev/scenario`, { method: 'POST', body: JSON.stringify({ fail: { usage: { status: 502 } } }) });
    // The quota watch's next look fails: the same numbers, marked.
    await waitFor('the failed sync', async () => (await trayUsage()) === `${synced} · 同步失败`, 10000);
    await fetch(`${s.apiBase}/__dev/scenario`, { method: 'POST', body: JSON.stringify({ fail: { usage: null } }) });
    await waitFor('the sync again', async () => (await trayUsage()) === synced, 10000);
  });

  test('rebuilt after its release with the service gone: the last view, in every frame', async () => {
    await s.action('tray-menu', 'clear');
    await waitFor('the clear on the status line', async () => (await text('.status')) === CLEARED);
    const plan = await text('.plan-name');
    assert.notEqual(plan, '(none)');
    await s.action('close-window', 'main');
    await waitFor('the main window released', () => count('released main') === 1, 15000);
    await s.service.stop();
    // Meanwhile the quota watch's look fails, which the kept usage and the tray say.
    await waitFor('the failure kept', async () => (await trayUsage()).endsWith('· 同步失败'), 10000);
    const empty = await capture();

    const loads = count('loaded main');
    let settledAt = 0;
    const seen = frames(() => settledAt !== 0 && Date.now() > settledAt);
    await s.action('tray-menu', 'show');
    await waitFor('the rebuilt document', () => count('loaded main') > loads, 15000);
    await waitFor('the main window on screen', async () => (await s.visibleWindows('Ostrel')).length === 1);
    settledAt = Date.now() + 2500;
    const captured = await seen;
    const last = await capture();
    await s.screenshot('kept-view-rebuilt');

    assert.equal(await text('.status'), CLEARED);
    assert.equal(await text('.plan-name'), plan);
    assert.match(await text('.usage-summary.usage-stale .meta'), /^上次同步 .+ · 同步失败$/);
    assert.ok(differing(last, empty) > 0.2, 'the window is on screen');
    // Every frame is the desktop before the window was mapped, or the window as it stays.
    for (const [i, frame] of captured.entries()) {
      const off = Math.min(differing(frame, last), differing(frame, empty));
      assert.ok(off < 0.01, `frame ${i} of ${captured.length} differs from both in ${(off * 100).toFixed(1)}% of its pixels`);
    }
  });

  test('reloaded after its web process died: the same view, and no white window', async () => {
    const before = await capture();
    const loads = count('loaded main');
    const engine = (await processesUnder(app.pid)).filter(([, comm]) => comm.startsWith('WebKitWebProces'));
    assert.ok(engine.length > 0);
    let settledAt = 0;
    const seen = frames(() => settledAt !== 0 && Date.now() > settledAt);
    for (const [pid] of engine) process.kill(pid, 'SIGKILL');
    await waitFor('the document loaded again', () => count('loaded main') > loads, 15000);
    settledAt = Date.now() + 1500;
    const captured = await seen;

    assert.equal(await text('.status'), CLEARED);
    assert.match(await text('.usage-summary.usage-stale .meta'), /^上次同步 .+ · 同步失败$/);
    for (const [i, frame] of captured.entries()) {
      assert.ok(white(frame) < 0.05, `frame ${i} of ${captured.length} is ${(white(frame) * 100).toFixed(0)}% white`);
    }
    assert.ok(differing(await capture(), before) < 0.01, 'the window shows what it showed before');
  });
});
