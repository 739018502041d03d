// `make run`: starts the dev build of Ostrel against the local dev service, with a throwaway
// Codex home and data folder under build/run/. Without a display it runs under Xvfb (signing in
// then confirms by itself, and web addresses are logged instead of opened) and writes a
// screenshot to build/run/screenshot.png. Ctrl-C stops everything this script started.
import { spawnSync } from 'node:child_process';
import { accessSync, closeSync, constants, mkdirSync, openSync, rmSync } from 'node:fs';
import { constants as os } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDesktopSession } from './testing/desktop-session.mjs';
import { startDevService } from './testing/dev-service.mjs';
import { spawnOwned, stopOwned } from './testing/processes.mjs';

const repo = fileURLToPath(new URL('..', import.meta.url));
const bin = process.env.OSTREL_BIN || join(repo, 'build/dev/src/ostrel');
const state = join(repo, 'build/run');
const shown = (path) => relative(repo, path);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

try {
  accessSync(bin, constants.X_OK);
} catch {
  console.error(`missing ${bin}: run 'make build' first`);
  process.exit(1);
}
rmSync(state, { recursive: true, force: true });
const codexHome = join(state, 'codex');
const dataHome = join(state, 'data');
mkdirSync(codexHome, { recursive: true });
mkdirSync(dataHome, { recursive: true });

let session;
let service;
let app;
let stopping;
function stopAll() {
  stopping ??= (async () => {
    if (app) await stopOwned(app);
    await service?.stop();
    await session?.stop();
  })();
  return stopping;
}
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => stopAll().then(() => process.exit(130)));

// Runs a step of the dev build to its end; a failing step ends the run with its status.
async function step(args, env) {
  const { status, error } = spawnSync(bin, args, { stdio: 'inherit', env: { ...process.env, ...session.env, ...env } });
  if (status === 0) return;
  if (error) console.error(`${bin}: ${error.message}`);
  await stopAll();
  process.exit(status ?? 1);
}

try {
  session = await startDesktopSession({ dir: state, reuse: true, opener: true });
  const log = openSync(join(state, 'dev-service.log'), 'w');
  try {
    service = await startDevService(session.headless ? ['--auto-confirm', '3'] : [], { quiet: false, log });
  } finally {
    closeSync(log);
  }
} catch (error) {
  console.error(error.message);
  await stopAll();
  process.exit(1);
}
const display = session.env.DISPLAY ?? process.env.DISPLAY ?? process.env.WAYLAND_DISPLAY;

console.log(`dev service:  ${service.base} (log: ${shown(join(state, 'dev-service.log'))})`);
console.log(`Codex home:   ${shown(codexHome)}`);
console.log(`data folder:  ${shown(join(dataHome, 'com.ostrel.desktop'))}`);
console.log(`display:      ${display}${session.headless ? ' (Xvfb)' : ''}`);
if (session.openedLog) console.log(`opened pages: ${shown(session.openedLog)}`);

await step(['--version']);
await step(['config', 'status'], { CODEX_HOME: codexHome });

const env = {
  ...process.env,
  ...session.env,
  CODEX_HOME: codexHome,
  XDG_DATA_HOME: dataHome,
  OSTREL_API_BASE: service.base,
};
app = spawnOwned(bin, [], { stdio: 'inherit', env });

if (session.headless) {
  const visible = () =>
    spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Ostrel$'], { env, stdio: 'ignore' }).status === 0;
  for (let n = 0; n < 100 && !visible(); n++) await sleep(100);
  await sleep(2000); // let the page draw
  const screenshot = join(state, 'screenshot.png');
  if (spawnSync('import', ['-window', 'root', screenshot], { env, stdio: 'inherit' }).status === 0) {
    console.log(`screenshot:   ${shown(screenshot)}`);
  }
}
console.log('Ostrel is running; Ctrl-C stops it.');
const { code, signal } = await app.exited;
await stopAll();
process.exit(code ?? 128 + os.signals[signal]);
