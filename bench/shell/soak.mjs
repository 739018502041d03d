// Soak benchmark: drives one running app for a bounded time and prints the PSS of its process
// tree, its open file descriptors and its threads after every round, so that a leak shows as a
// rising curve, and the level it comes back to after a minute at rest, after the first round and
// after the last (the goal: at most 2 MiB apart). Each round makes, spread evenly over all rounds:
//   bridge calls of every synchronous command (2,000 each in all),
//   tray-panel refreshes through the dev controls (500),
//   sign-in / sign-out cycles against the dev service (200),
//   apply / clear rounds through the tray menu (50).
// Usage: node soak.mjs <ostrel (dev build)> [rounds] [scale]
//   scale < 1 shrinks every count (a quick look); the goal is judged on the full run.
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';

const [app, roundsArg, scaleArg] = process.argv.slice(2);
process.env.OSTREL_BIN = app;
const { Session, WebDriver, sleep, waitFor } = await import('../../tests/e2e/harness.mjs');

const rounds = Number(roundsArg ?? 10);
const scale = Number(scaleArg ?? 1);
const per = (total) => Math.max(1, Math.round((total * scale) / rounds));
const counts = { bridge: per(2000), tray: per(500), sign: per(200), apply: per(50) };
const REST_MS = 60_000;

// Synchronous commands: answered from the shell and the Codex home without the network.
const STORE = 'ostrel.json';
const COMMANDS = [
  ['codex_config_status', {}],
  ['store|load', { path: STORE }],
  ['store|get', { path: STORE, key: 'apiKey' }],
  ['store|has', { path: STORE, key: 'apiKey' }],
  ['store|set', { path: STORE, key: 'soak', value: 'x'.repeat(64) }],
  ['store|delete', { path: STORE, key: 'soak' }],
];

async function childrenOf(pid) {
  const out = [];
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = await readFile(`/proc/${name}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) out.push(Number(name));
    } catch {}
  }
  return out;
}

async function tree(root) {
  const out = [root];
  for (let i = 0; i < out.length; i++) out.push(...(await childrenOf(out[i])));
  return out;
}

// Tree PSS and private dirty memory in kB, and descriptors and threads by process name. PSS
// counts clean file pages too (library code), which the kernel drops and reads again as other
// programs need memory, and it shares them among every process that maps them, so it moves with
// what else runs on the machine. Private dirty pages (heaps, the JavaScript heap, buffers) stay
// until the program frees them: that is where a leak shows.
async function sample(root) {
  let pss = 0;
  let dirty = 0;
  const dirtyBy = {};
  const fds = {};
  const threads = {};
  for (const pid of await tree(root)) {
    try {
      const comm = (await readFile(`/proc/${pid}/comm`, 'utf8')).trim();
      const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(rollup)[1]);
      pss += kb('Pss');
      dirty += kb('Private_Dirty');
      dirtyBy[comm] = (dirtyBy[comm] ?? 0) + kb('Private_Dirty');
      fds[comm] = (fds[comm] ?? 0) + (await readdir(`/proc/${pid}/fd`)).length;
      const status = await readFile(`/proc/${pid}/status`, 'utf8');
      threads[comm] = (threads[comm] ?? 0) + Number(/^Threads:\s+(\d+)/m.exec(status)[1]);
    } catch {}
  }
  return { pss, dirty, dirtyBy, fds, threads };
}

const s = new Session();
let wd;
try {
  await s.start({ devServiceFlags: ['--auto-confirm', '1'] });
  wd = await WebDriver.start(s);
  await wd.open();
  const [root] = await waitFor('the app process', async () => {
    const kids = [];
    for (const pid of await childrenOf(wd.child.pid)) {
      if ((await readFile(`/proc/${pid}/comm`, 'utf8')).trim() === 'ostrel') kids.push(pid);
    }
    return kids.length > 0 && kids;
  });

  const click = (label) =>
    wd.eval(
      'const b = [...document.querySelectorAll("button")].find((x) => x.textContent.trim() === arguments[0] && !x.disabled);' +
        'if (b) b.click(); return !!b;',
      [label],
    );
  const hasButton = (label) =>
    wd.eval('return [...document.querySelectorAll("button")].some((x) => x.textContent.trim() === arguments[0]);', [label]);
  const configApplied = async () => (await readFile(join(s.codexHome, 'config.toml'), 'utf8').catch(() => '')).includes('"ostrel"');

  async function signIn() {
    await waitFor('the sign-in button', () => click('一键授权登录'), 30000);
    await waitFor('the signed-in view', () => hasButton('刷新'), 60000);
  }
  async function signOut() {
    // The tray's install ends with a dialog over the window.
    await click('稍后');
    await waitFor('the sign-out button', () => click('退出'), 30000);
    await waitFor('the signed-out view', () => hasButton('一键授权登录'), 30000);
  }

  async function round() {
    const failed = await wd.run(
      'const [commands, n, done] = arguments; (async () => {' +
        '  let failed = 0;' +
        '  for (let i = 0; i < n; i++) for (const [name, args] of commands)' +
        '    await window.__OSTREL__.invoke(name, args).catch(() => failed++);' +
        '  done(failed);' +
        '})();',
      [COMMANDS, counts.bridge],
    );
    if (failed > 0) throw new Error(`${failed} bridge calls failed`);
    for (let i = 0; i < counts.tray; i++) {
      await s.action('tray-pointer', 'enter');
      await sleep(120);
      await s.action('tray-pointer', 'leave');
      await sleep(60);
    }
    // The tray's install re-applies from the state that signing in saved, and its clear removes
    // that state: each apply / clear round sits inside a sign-in cycle.
    for (let i = 0; i < counts.sign; i++) {
      await signIn();
      if (i < counts.apply) {
        await s.action('tray-menu', 'install');
        await waitFor('the configuration re-applied', async () => (await click('稍后')) && configApplied(), 30000);
        await s.action('tray-menu', 'clear');
        await waitFor('the configuration cleared', async () => !(await configApplied()), 30000);
      }
      await signOut();
    }
    await s.action('tray-menu', 'show');
  }

  console.log(
    `soak: ${rounds} rounds of ${counts.bridge} × ${COMMANDS.length} bridge calls, ${counts.tray} panel refreshes, ` +
      `${counts.sign} sign-in/out cycles, ${counts.apply} apply/clear rounds`,
  );
  const curve = [];
  const started = Date.now();
  const fmt = (o) => Object.entries(o).map(([k, v]) => `${k} ${v}`).join(', ');
  const show = (label, at) =>
    console.log(
      `${label}: tree PSS ${(at.pss / 1024).toFixed(1)} MiB, private dirty ${(at.dirty / 1024).toFixed(1)} MiB ` +
        `(${Object.entries(at.dirtyBy).map(([k, v]) => `${k} ${(v / 1024).toFixed(1)}`).join(', ')}); fds ${fmt(at.fds)}; threads ${fmt(at.threads)}` +
        ` (${((Date.now() - started) / 1000).toFixed(0)} s)`,
    );
  // The level the app comes back to when left alone, after the first round and after the last:
  // what a machine carries between uses. The web process gives memory back at its memory-pressure
  // poll (every 30 s), so the rounds' own samples, 2 s after the work, can sit above it.
  const atRest = async () => {
    await sleep(REST_MS);
    return sample(root);
  };
  let restFirst;
  for (let i = 1; i <= rounds; i++) {
    await round();
    await sleep(2000); // let the page's timers and the web process settle
    const at = await sample(root);
    curve.push(at);
    show(`round ${String(i).padStart(2)}`, at);
    if (i === 1) {
      restFirst = await atRest();
      show(`round  1 + ${REST_MS / 1000} s at rest`, restFirst);
    }
  }
  const restLast = await atRest();
  show(`round ${rounds} + ${REST_MS / 1000} s at rest`, restLast);
  const first = curve[0];
  const last = curve.at(-1);
  const growth = (last.pss - first.pss) / 1024;
  const dirtyGrowth = (last.dirty - first.dirty) / 1024;
  const signed = (mib) => `${mib >= 0 ? '+' : ''}${mib.toFixed(1)} MiB`;
  // Threads and descriptors come and go with workers and connections, and the web process's heap
  // with its collector: a leak is a count that the last three rounds all keep above anything the
  // first three reached, and a level that keeps rising.
  const head = curve.slice(0, 3);
  const tail = curve.slice(-3);
  const grown = (key) =>
    Object.keys(last[key]).filter(
      (name) => Math.min(...tail.map((c) => c[key][name] ?? 0)) > Math.max(...head.map((c) => c[key][name] ?? 0)),
    );
  const verdict = (key) => (grown(key).length === 0 ? 'no growth' : `GREW in ${grown(key).join(', ')}`);
  const middle = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const level = (rows, key) => middle(rows.map((c) => c[key])) / 1024;
  console.log(
    `after the soak, over round 1: PSS ${signed(growth)}, private dirty ${signed(dirtyGrowth)}; ` +
      `fds ${verdict('fds')}; threads ${verdict('threads')}`,
  );
  console.log(
    `at rest after the soak, over at rest after round 1: PSS ${signed((restLast.pss - restFirst.pss) / 1024)} (goal <= 2 MiB), ` +
      `private dirty ${signed((restLast.dirty - restFirst.dirty) / 1024)}`,
  );
  console.log(
    `level of the last three rounds over the first three (medians): PSS ${signed(level(tail, 'pss') - level(head, 'pss'))}, ` +
      `private dirty ${signed(level(tail, 'dirty') - level(head, 'dirty'))}`,
  );
} finally {
  await wd?.close();
  await s.stop();
}
