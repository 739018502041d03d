// The main window's web process dies: the document comes back by itself, still signed in,
// and its reload is no start of the app: Codex is not configured and restarted again.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { Session, WebDriver, sleep, waitFor } from './harness.mjs';

const run = promisify(execFile);

// The web processes under a process: WebKit starts them as the app's children (through
// bubblewrap where it sandboxes them).
async function webProcesses(root) {
  const { stdout } = await run('ps', ['-eo', 'pid=,ppid=,comm=']);
  const rows = stdout.trim().split('\n').map((line) => line.trim().split(/\s+/));
  const under = new Set([String(root)]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of rows) {
      if (under.has(ppid) && !under.has(pid)) {
        under.add(pid);
        grew = true;
      }
    }
  }
  return rows.filter(([pid, , comm]) => under.has(pid) && comm.startsWith('WebKitWebProces')).map(([pid]) => Number(pid));
}

const starts = async (file) => (await readFile(file, 'utf8').catch(() => '')).split('\n').filter(Boolean).length;

describe('a web process that dies', () => {
  const s = new Session();
  let wd;
  let marks;
  before(async () => {
    await s.start({ devServiceFlags: ['--auto-confirm', '1'] });
    // A Codex to restart: the restart starts it in a terminal, here one that notes each start.
    marks = join(s.dir, 'codex-starts.txt');
    const codex = join(s.dir, 'codex');
    const terminal = join(s.dir, 'terminal');
    await writeFile(codex, '#!/bin/sh\nexit 0\n', { mode: 0o755 });
    await writeFile(terminal, `#!/bin/sh\necho started >> '${marks}'\n`, { mode: 0o755 });
    s.env.CODEX_BIN = codex;
    s.env.TERMINAL = terminal;
    wd = await WebDriver.start(s);
    await wd.open();
    await waitFor('the bridge', () => wd.eval('return !!(window.__OSTREL__ && document.readyState === "complete")'));
  });
  after(async () => {
    await wd.close();
    await s.stop();
  });

  const signedIn = () =>
    wd.eval(
      'const b = [...document.querySelectorAll("button")].some((x) => x.textContent.trim() === "刷新");' +
        'const s = document.querySelector(".status-line, .status");' +
        'return b && window.__OSTREL__.reloaded === true && (s ? s.textContent : "-");',
    );

  test('the document is back within 2 s, signed in, and Codex is not restarted', async () => {
    await wd.eval(
      'const b = [...document.querySelectorAll("button")].find((x) => x.textContent.includes("一键授权登录"));' +
        'b.click();',
    );
    // Signing in with a plan configures Codex and restarts it: one start.
    await waitFor('the restart of the sign-in', async () => (await starts(marks)) === 1, 60000);
    await sleep(500);

    const processes = await webProcesses(wd.child.pid);
    assert.ok(processes.length > 0, 'the app has a web process');
    const killed = Date.now();
    for (const pid of processes) process.kill(pid, 'SIGKILL');
    // Signed in: the key came from the store, which the reload left as it was.
    await waitFor('the reloaded document, signed in', signedIn, 2000);
    assert.ok(Date.now() - killed <= 2000);
    assert.notDeepEqual(await webProcesses(wd.child.pid), processes);

    // Usage and status are refreshed as on focus; the start-up's apply and restart do not run.
    await waitFor('the usage refresh', async () => String(await signedIn()).includes('已同步用量'), 5000);
    await sleep(1500);
    assert.equal(await starts(marks), 1);
  });
});
