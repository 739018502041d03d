// Start-up benchmark of the desktop app against a bare GTK + WebKitGTK program,
// side by side in one run under one Xvfb:
//   time from process start until every window's document has run its scripts,
//   peak PSS of the whole process tree (the program and its web processes).
// Usage: node startup.mjs <ostrel (dev build)> <bare_webview> [rounds]
import { spawn } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm, mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { startDesktopSession } from '../../tools/testing/desktop-session.mjs';
import { startDevService } from '../../tools/testing/dev-service.mjs';

const [app, bare, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg ?? 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function children() {
  const byParent = new Map();
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = await readFile(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push(Number(name));
    } catch {}
  }
  return byParent;
}

async function tree(root) {
  const byParent = await children();
  const out = [];
  const walk = (pid) => {
    out.push(pid);
    for (const c of byParent.get(pid) ?? []) walk(c);
  };
  walk(root);
  return out;
}

// PSS in kB of each process, by its command name.
async function pss(pids) {
  const parts = {};
  for (const pid of pids) {
    try {
      const text = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
      const comm = (await readFile(`/proc/${pid}/comm`, 'utf8')).trim();
      parts[comm] = (parts[comm] ?? 0) + Number(/^Pss:\s+(\d+)/m.exec(text)[1]);
    } catch {}
  }
  return parts;
}

const sum = (parts) => Object.values(parts).reduce((a, b) => a + b, 0);

async function measure(file, env, labels) {
  const start = process.hrtime.bigint();
  const child = spawn(file, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const pending = new Set(labels);
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${file} did not load`)), 30000);
    createInterface({ input: child.stdout }).on('line', (line) => {
      pending.delete(line.replace(/^loaded /, ''));
      if (pending.size === 0) {
        clearTimeout(timer);
        resolve();
      }
    });
  });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  let peak = 0;
  let parts = {};
  let pids = [];
  for (let i = 0; i < 40; i++) {
    pids = await tree(child.pid);
    const sample = await pss(pids);
    if (sum(sample) > peak) {
      peak = sum(sample);
      parts = sample;
    }
    await sleep(50);
  }
  for (const pid of pids.reverse()) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {}
  }
  await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
  return { ms, pss: peak, parts, processes: pids.length };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const dir = await mkdtemp(join(tmpdir(), 'ostrel-bench-'));
let session;
let service;
try {
  session = await startDesktopSession({ dir });
  service = await startDevService([], { log: 'ignore' });
  const apiBase = service.base;

  const base = { PATH: process.env.PATH, HOME: dir, ...session.env, NO_AT_BRIDGE: '1' };
  const results = { bare: [], app: [] };
  for (let i = 0; i < rounds; i++) {
    results.bare.push(await measure(bare, base, ['main']));
    const home = join(dir, `run${i}`);
    await mkdir(join(home, 'codex'), { recursive: true });
    await mkdir(join(home, 'runtime'), { recursive: true, mode: 0o700 });
    const env = {
      ...base,
      CODEX_HOME: join(home, 'codex'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_RUNTIME_DIR: join(home, 'runtime'),
      OSTREL_API_BASE: apiBase,
      OSTREL_DEV_TRACE_LOAD: '1',
    };
    results.app.push(await measure(app, env, ['main', 'tray-panel']));
  }
  const row = (name, r) => {
    const ms = median(r.map((x) => x.ms));
    const kb = median(r.map((x) => x.pss));
    const at = r.find((x) => x.pss === kb);
    const parts = Object.entries(at.parts).map(([k, v]) => `${k} ${(v / 1024).toFixed(1)}`).join(', ');
    return { name, ms, kb, parts, processes: r[0].processes };
  };
  const b = row('bare GTK + WebKitGTK, one window, 2 KB document', results.bare);
  const a = row('Ostrel, both windows (panel as a related view)', results.app);
  for (const r of [b, a]) {
    console.log(`${r.name}: ${r.ms.toFixed(0)} ms to loaded, peak tree PSS ${(r.kb / 1024).toFixed(1)} MiB (${r.processes} processes: ${r.parts} MiB)`);
  }
  console.log(`ratio (app / bare), median of ${rounds} rounds: time ${(a.ms / b.ms).toFixed(2)}x (goal <= 1.10x), PSS ${(a.kb / b.kb).toFixed(2)}x (goal <= 1.05x)`);
} finally {
  await service?.stop();
  await session?.stop();
  await rm(dir, { recursive: true, force: true });
}
