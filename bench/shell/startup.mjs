// Start-up benchmark of the desktop app against a bare GTK + WebKitGTK program,
// side by side in one run under one Xvfb:
//   time from process start until the app is ready (the tray set up and the main
//   window's document has run its scripts; the panel is built when first shown),
//   peak PSS of the whole process tree (the program and its web processes),
//   and PSS of the tree after a minute at rest.
// The bare program runs twice per round: as it is (WebKitGTK's defaults, the goal's
// reference) and drawing without compositing like the app, which shows what the app
// itself adds over WebKit.
// Usage: node startup.mjs <ostrel (dev build)> <bare_webview> [rounds] [rest rounds]
import { spawn } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm, mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { startDesktopSession } from '../../tools/testing/desktop-session.mjs';
import { startDevService } from '../../tools/testing/dev-service.mjs';

const [app, bare, roundsArg, restArg] = process.argv.slice(2);
const rounds = Number(roundsArg ?? 15);
const restRounds = Number(restArg ?? 3);
const REST_MS = 60_000;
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

// Starts `file`, waits until every label has loaded, then samples the tree's PSS: for 2 s
// (the peak), or with `restMs` once after that long at rest.
async function measure(file, env, labels, restMs = 0) {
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
  if (restMs > 0) {
    await sleep(restMs);
    pids = await tree(child.pid);
    parts = await pss(pids);
    peak = sum(parts);
  }
  for (let i = 0; restMs === 0 && i < 40; i++) {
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
  const flat = { ...base, WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
  let runs = 0;
  const appEnv = async () => {
    const home = join(dir, `run${runs++}`);
    await mkdir(join(home, 'codex'), { recursive: true });
    await mkdir(join(home, 'runtime'), { recursive: true, mode: 0o700 });
    return {
      ...base,
      CODEX_HOME: join(home, 'codex'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_RUNTIME_DIR: join(home, 'runtime'),
      OSTREL_API_BASE: apiBase,
      OSTREL_DEV_TRACE_LOAD: '1',
    };
  };
  const start = { bare: [], flat: [], app: [] };
  const rest = { bare: [], flat: [], app: [] };
  for (let i = 0; i < rounds; i++) {
    start.bare.push(await measure(bare, base, ['main']));
    start.flat.push(await measure(bare, flat, ['main']));
    start.app.push(await measure(app, await appEnv(), ['main']));
  }
  for (let i = 0; i < restRounds; i++) {
    rest.bare.push(await measure(bare, base, ['main'], REST_MS));
    rest.flat.push(await measure(bare, flat, ['main'], REST_MS));
    rest.app.push(await measure(app, await appEnv(), ['main'], REST_MS));
  }
  const row = (r) => {
    const ms = median(r.map((x) => x.ms));
    const kb = median(r.map((x) => x.pss));
    const at = r.find((x) => x.pss === kb);
    const parts = Object.entries(at.parts).map(([k, v]) => `${k} ${(v / 1024).toFixed(1)}`).join(', ');
    return { ms, kb, parts, processes: at.processes };
  };
  const names = {
    bare: 'bare GTK + WebKitGTK, one window, 2 KB document',
    flat: 'the same, drawn without compositing',
    app: 'Ostrel (main window; tray set up)',
  };
  const mib = (kb) => (kb / 1024).toFixed(1);
  const s = {};
  const r = {};
  for (const k of Object.keys(names)) {
    s[k] = row(start[k]);
    if (restRounds > 0) r[k] = row(rest[k]);
    console.log(`${names[k]}: ${s[k].ms.toFixed(0)} ms to ready, peak tree PSS ${mib(s[k].kb)} MiB (${s[k].processes} processes: ${s[k].parts} MiB)`);
    if (restRounds > 0) console.log(`  after ${REST_MS / 1000} s at rest: ${mib(r[k].kb)} MiB (${r[k].parts} MiB)`);
  }
  const x = (a, b) => `${(a / b).toFixed(2)}x`;
  console.log(`ratio (app / bare), median of ${rounds} rounds: time ${x(s.app.ms, s.bare.ms)} (goal <= 1.05x), peak PSS ${x(s.app.kb, s.bare.kb)} (goal <= 1.05x)`);
  if (restRounds > 0) console.log(`ratio at rest (app / bare), median of ${restRounds} rounds: PSS ${x(r.app.kb, r.bare.kb)} (goal <= 1.05x)`);
  console.log(`app / bare in the same drawing mode: time ${x(s.app.ms, s.flat.ms)}, peak PSS ${x(s.app.kb, s.flat.kb)}` +
    (restRounds > 0 ? `, at rest ${x(r.app.kb, r.flat.kb)}` : ''));
} finally {
  await service?.stop();
  await session?.stop();
  await rm(dir, { recursive: true, force: true });
}
