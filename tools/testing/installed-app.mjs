// Starts an installed Ostrel once in a private desktop session (Xvfb, its own bus) and
// waits until its main window reports its document loaded (OSTREL_DEV_TRACE_LOAD), then
// ends it. The package test runs it on /usr/bin/ostrel.
//   node tools/testing/installed-app.mjs PROGRAM
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { startDesktopSession } from './desktop-session.mjs';
import { spawnOwned, stopOwned } from './processes.mjs';

const program = process.argv[2];
if (!program) {
  console.error('usage: installed-app.mjs PROGRAM');
  process.exit(2);
}

const dir = await mkdtemp(join(tmpdir(), 'ostrel-installed-'));
const desktop = await startDesktopSession({ dir });
let app;
try {
  const home = join(dir, 'home');
  await mkdir(join(home, '.codex'), { recursive: true, mode: 0o700 });
  app = spawnOwned(program, [], {
    env: {
      PATH: process.env.PATH,
      HOME: home,
      ...desktop.env,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      CODEX_HOME: join(home, '.codex'),
      OSTREL_DEV_TRACE_LOAD: '1',
      NO_AT_BRIDGE: '1',
      LANG: 'C.UTF-8',
    },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const loaded = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), 60000);
    createInterface({ input: app.stdout }).on('line', (line) => {
      if (line === 'loaded main') {
        clearTimeout(timer);
        resolve(true);
      }
    });
    app.exited.then(() => {
      clearTimeout(timer);
      resolve(false);
    });
  });
  if (!loaded) throw new Error(`${program}: the main window did not report "loaded main" within 60 s`);
  console.log(`${program}: main window loaded`);
} finally {
  if (app) await stopOwned(app);
  await desktop.stop();
  await rm(dir, { recursive: true, force: true });
}
