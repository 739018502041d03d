// Start-up benchmark of the desktop app against a bare GTK + WebKitGTK program,
// side by side in one run under one Xvfb:
//   time from process start until the app is ready (the tray set up and the main
//   window's document has run its scripts; the panel is built when first shown),
//   peak PSS of the whole process tree (the program and its web processes),
//   and PSS of the tree after a minute at rest.
// The bare program runs twice per round: as it is (WebKitGTK's defaults, the goal's
// reference) and drawing without compositing like the app, which shows what the app
// itself adds over WebKit.
// With --tray, rounds with the views released follow: the app starts with a short settle time
// for releasing them and its main window is hidden; a minute after it has released the window's
// view, its tree's PSS, its processes (is a web engine process left?) and the wake-ups of its
// threads over that minute are measured; then the window is shown again from the tray menu and
// timed until its document has loaded, against the bare program's cold start and against the
// bare program doing the same in its running process (--rebuild). The tray-only program's PSS is
// measured in each of these rounds too, a few seconds after it is ready.
// Usage: node startup.mjs <ostrel (dev build)> <bare_webview> [rounds] [rest rounds]
//          [--tray <bare_tray>] [--released-rounds <n>]
import { execFile, spawn } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm, mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { createInterface } from 'node:readline';
import { parseArgs, promisify } from 'node:util';
import { startDesktopSession } from '../../tools/testing/desktop-session.mjs';
import { startDevService } from '../../tools/testing/dev-service.mjs';

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: { tray: { type: 'string' }, 'released-rounds': { type: 'string', default: '7' } },
});
const [app, bare, roundsArg, restArg] = positionals;
const rounds = Number(roundsArg ?? 15);
const restRounds = Number(restArg ?? 3);
const tray = options.tray;
const releasedRounds = tray ? Number(options['released-rounds']) : 0;
if (!Number.isInteger(releasedRounds) || releasedRounds < 0) {
  throw new Error(`--released-rounds takes a whole number, not "${options['released-rounds']}"`);
}
const REST_MS = 60_000;
// The app's settle time before it releases the views of hidden windows (2 minutes in a release).
const RELEASE_AFTER_MS = 5000;
// How long the app has to release a hidden window's view once the settle time is over.
const RELEASE_GRACE_MS = 30_000;
const TRAY_SETTLE_MS = 5000;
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

// Context switches of every thread, by thread id: voluntary ones are wake-ups from a wait,
// involuntary ones a thread preempted while it ran; either takes a CPU out of idle.
async function switches(pids) {
  const out = new Map();
  for (const pid of pids) {
    try {
      for (const tid of await readdir(`/proc/${pid}/task`)) {
        const status = await readFile(`/proc/${pid}/task/${tid}/status`, 'utf8');
        const count = (field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(status)[1]);
        out.set(tid, count('voluntary_ctxt_switches') + count('nonvoluntary_ctxt_switches'));
      }
    } catch {}
  }
  return out;
}

// The web engine's helper processes among `pids` (WebKitWebProcess, WebKitNetworkProcess...),
// by program name: the command name is cut to 15 characters.
async function engineProcesses(pids) {
  const out = [];
  for (const pid of pids) {
    try {
      const program = basename((await readFile(`/proc/${pid}/cmdline`, 'utf8')).split('\0')[0]);
      if (/^WebKit\w*Process$/.test(program)) out.push(program);
    } catch {}
  }
  return out;
}

// Ends the tree, the root last, and waits for the root.
async function end(child, pids) {
  for (const pid of [...pids].reverse()) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {}
  }
  await new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once('exit', r)));
}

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
  await end(child, pids);
  return { ms, pss: peak, parts, processes: pids.length };
}

// Waits for lines of a child's stdout: wait(text, ms, message) resolves at the next line equal to
// `text`, fails with `message` when none comes within `ms` and at once when the child ends.
function lineWaiter(child) {
  const waits = new Set();
  createInterface({ input: child.stdout }).on('line', (line) => {
    for (const w of waits) if (w.text === line) w.done();
  });
  child.once('exit', (code, signal) => {
    for (const w of waits) w.done(new Error(`${app} ended (${signal ?? `exit ${code}`}) while waiting for "${w.text}"`));
  });
  return (text, ms, message) => {
    const w = { text };
    const promise = new Promise((resolve, reject) => {
      const timer = setTimeout(() => w.done(new Error(message)), ms);
      w.done = (error) => {
        clearTimeout(timer);
        waits.delete(w);
        if (error) reject(error);
        else resolve();
      };
    });
    if (child.exitCode !== null || child.signalCode !== null) w.done(new Error(`${app} ended before "${text}"`));
    else waits.add(w);
    // A wait given up when an earlier step failed must not end the run as an unhandled rejection.
    promise.catch(() => {});
    return promise;
  };
}

// Activates one of the dev build's actions on the session bus, as the tray menu would.
const action = (env, name, parameter) =>
  promisify(execFile)('gdbus', [
    'call', '--session', '--dest', 'com.ostrel.desktop', '--object-path', '/com/ostrel/desktop',
    '--method', 'org.gtk.Actions.Activate', name, `[<'${parameter}'>]`, '{}',
  ], { env });

// One round with the views released: the app is started and, once loaded, its main window
// hidden; a minute after it has said it released the window's view, the tree is measured, then
// the window is shown again from the tray menu and timed until its document has loaded.
async function released(env) {
  const child = spawn(app, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const wait = lineWaiter(child);
  try {
    await wait('loaded main', 30000, `${app} did not load`);
    const waitMs = RELEASE_AFTER_MS + RELEASE_GRACE_MS;
    const release = wait(
      'released main',
      waitMs,
      `${app} did not print "released main" within ${waitMs / 1000} s of hiding its main window ` +
        `(OSTREL_DEV_RELEASE_AFTER_MS=${RELEASE_AFTER_MS}): does this build release the views of hidden windows?`,
    );
    await action(env, 'close-window', 'main');
    await release;
    const before = await switches(await tree(child.pid));
    await sleep(REST_MS);
    const pids = await tree(child.pid);
    const parts = await pss(pids);
    const after = await switches(pids);
    // A thread that ended during the minute is not counted; one that began counts from zero.
    let wakeups = 0;
    for (const [tid, count] of after) wakeups += count - (before.get(tid) ?? 0);
    const engine = await engineProcesses(pids);
    const shown = wait('loaded main', 30000, `${app} did not load its main window within 30 s of the tray's "show"`);
    // From the request, as a user's click: the dev control's own call (gdbus) is counted too.
    const start = process.hrtime.bigint();
    await action(env, 'tray-menu', 'show');
    await shown;
    return {
      reshowMs: Number(process.hrtime.bigint() - start) / 1e6,
      pss: sum(parts),
      parts,
      processes: pids.length,
      engine,
      wakeups: Math.round((wakeups * 60_000) / REST_MS),
    };
  } finally {
    await end(child, await tree(child.pid));
  }
}

// The bare program doing the same (its --rebuild mode): loaded, its window, view and web context
// destroyed, and once its engine processes are gone and as long again as the app rests released,
// built again and timed until its document has loaded: a machine that reclaims memory unused for a
// while (this benchmark's machines page out what has not been touched for a minute) drops the same
// engine pages for both. Signalled directly, so no request path counts.
async function bareReshow(env) {
  const child = spawn(bare, ['--rebuild'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const wait = lineWaiter(child);
  try {
    await wait('loaded main', 30000, `${bare} did not load`);
    const released = wait('released main', 10000, `${bare} --rebuild did not release its view`);
    process.kill(child.pid, 'SIGHUP');
    await released;
    for (let i = 0; i < 100 && (await engineProcesses(await tree(child.pid))).length > 0; i++) await sleep(100);
    await sleep(REST_MS);
    const shown = wait('loaded main', 30000, `${bare} --rebuild did not load again`);
    const start = process.hrtime.bigint();
    process.kill(child.pid, 'SIGUSR2');
    await shown;
    return Number(process.hrtime.bigint() - start) / 1e6;
  } finally {
    await end(child, await tree(child.pid));
  }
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
  const views = { released: [], tray: [], bareReshow: [] };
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
  for (let i = 0; i < releasedRounds; i++) {
    views.released.push(await released({ ...(await appEnv()), OSTREL_DEV_RELEASE_AFTER_MS: String(RELEASE_AFTER_MS) }));
    views.tray.push(await measure(tray, base, ['tray'], TRAY_SETTLE_MS));
    views.bareReshow.push(await bareReshow(base));
  }
  const partsText = (parts) => Object.entries(parts).map(([k, v]) => `${k} ${(v / 1024).toFixed(1)}`).join(', ');
  const row = (r) => {
    const ms = median(r.map((x) => x.ms));
    const kb = median(r.map((x) => x.pss));
    const at = r.find((x) => x.pss === kb);
    return { ms, kb, parts: partsText(at.parts), processes: at.processes };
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
  if (releasedRounds > 0) {
    // Against the bare program settled as long as the app was, when the rest rounds ran.
    const ref = restRounds > 0 ? r.bare.kb : s.bare.kb;
    const refText = restRounds > 0 ? `after ${REST_MS / 1000} s at rest` : 'at its peak';
    const rel = views.released;
    const kb = median(rel.map((v) => v.pss));
    const at = rel.find((v) => v.pss === kb);
    const reshow = median(rel.map((v) => v.reshowMs));
    const wakeups = median(rel.map((v) => v.wakeups));
    const engine = rel.filter((v) => v.engine.length > 0);
    const engineText = engine.length === 0 ? 'no web engine process left'
      : `web engine processes left in ${engine.length} of ${releasedRounds} rounds (${[...new Set(engine.flatMap((v) => v.engine))].join(', ')})`;
    console.log(`Ostrel, main window hidden, its view released after ${RELEASE_AFTER_MS / 1000} s, ${REST_MS / 1000} s later: ` +
      `tree PSS ${mib(kb)} MiB (${at.processes} processes: ${partsText(at.parts)} MiB), ${engineText}, ` +
      `${wakeups} wake-ups/min (rounds: ${rel.map((v) => v.wakeups).join(', ')})`);
    const bareReshowMs = median(views.bareReshow);
    console.log(`  shown again from the tray: ${reshow.toFixed(0)} ms to its document loaded (bare cold start ${s.bare.ms.toFixed(0)} ms; ` +
      `the bare program built again in its running process: ${bareReshowMs.toFixed(0)} ms, app / bare ${x(reshow, bareReshowMs)})`);
    const trayKb = median(views.tray.map((v) => v.pss));
    console.log(`tray alone (GTK + AppIndicator, one-item menu), ${TRAY_SETTLE_MS / 1000} s after ready: ` +
      `PSS ${mib(trayKb)} MiB, ${x(trayKb, ref)} of bare ${refText} (${mib(ref)} MiB)`);
    console.log(`released (app / bare), median of ${releasedRounds} rounds: PSS ${x(kb, ref)} (goal <= 0.50x), ` +
      `re-show ${x(reshow, s.bare.ms)} (goal <= 0.6x), wake-ups ${wakeups}/min`);
  }
} finally {
  await service?.stop();
  await session?.stop();
  await rm(dir, { recursive: true, force: true });
}
