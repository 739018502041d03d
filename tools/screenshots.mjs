// `make screenshots`: the pictures at the top of the README, taken from the real app. Starts the
// dev build under Xvfb against the dev service, signed in with the service's fixed key, waits for
// the usage and the Codex configuration, grabs the main window, shows the tray panel through the
// dev build's controls on the session bus and grabs it too. Then it clears the Codex configuration
// from the tray, stops the service, lets the hidden window's view go and shows it again: the
// rebuilt window with the last usage it could not renew. Writes docs/screenshots/main.png,
// docs/screenshots/tray-panel.png and docs/screenshots/rebuilt-stale.png, each cropped to its window.
import { spawnSync } from 'node:child_process';
import { access, chmod, constants, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDesktopSession } from './testing/desktop-session.mjs';
import { startDevService } from './testing/dev-service.mjs';
import { spawnOwned, stopOwned } from './testing/processes.mjs';

const repo = fileURLToPath(new URL('..', import.meta.url));
const bin = process.env.OSTREL_BIN || join(repo, 'build/dev/src/ostrel');
const out = join(repo, 'docs/screenshots');
const DEV_KEY = 'sk-dev-test';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(what, check, timeoutMs = 30_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

try {
  await access(bin, constants.X_OK);
} catch {
  console.error(`missing ${bin}: run 'make build' first`);
  process.exit(1);
}

const work = await mkdtemp(join(tmpdir(), 'ostrel-screenshots-'));
let session;
let service;
let app;
let failed = false;
try {
  session = await startDesktopSession({ dir: work, opener: true });
  service = await startDevService();
  const env = {
    PATH: `${join(work, 'bin')}:${process.env.PATH}`,
    HOME: work,
    ...session.env,
    CODEX_HOME: join(work, 'codex'),
    OSTREL_API_BASE: service.base,
    CODEX_BIN: join(work, 'no-codex'),
    NO_AT_BRIDGE: '1',
    LANG: 'C.UTF-8',
    // The views go soon after the window is hidden, and the quota check runs often enough to find
    // the service gone before the window is shown again.
    OSTREL_DEV_TRACE_LOAD: '1',
    OSTREL_DEV_RELEASE_AFTER_MS: '3000',
    OSTREL_DEV_QUOTA_CHECK_MS: '1500',
  };
  // Signed in: the store the page reads its key from.
  const data = join(session.env.XDG_DATA_HOME, 'com.ostrel.desktop');
  await mkdir(data, { recursive: true });
  await writeFile(join(data, 'ostrel.json'), JSON.stringify({ apiKey: DEV_KEY }), { mode: 0o600 });
  await mkdir(env.CODEX_HOME, { recursive: true, mode: 0o700 });
  // Restarting Codex looks for running Codex processes of the whole machine and ends them; these
  // stand-ins find none, so the pictures never touch anything outside this session.
  await mkdir(join(work, 'bin'));
  for (const name of ['pgrep', 'pkill']) {
    await writeFile(join(work, 'bin', name), '#!/bin/sh\nexit 1\n');
    await chmod(join(work, 'bin', name), 0o755);
  }

  const sh = (file, args) => spawnSync(file, args, { env, encoding: 'utf8' });
  const visible = (title) => sh('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).stdout.split('\n').filter(Boolean);
  const grab = (window, name) => {
    const file = join(out, name);
    const { status, stderr } = sh('import', ['-window', window, '-strip', file]);
    if (status !== 0) throw new Error(`import ${name}: ${stderr}`);
    console.log(`wrote ${relative(repo, file)}`);
  };
  const usageAsked = async () => {
    const log = await (await fetch(`${service.base}/__dev/requests`)).json();
    return (log.data ?? []).filter((r) => r.route === 'usage').length;
  };

  app = spawnOwned(bin, [], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const output = [];
  app.stdout.setEncoding('utf8');
  app.stdout.on('data', (chunk) => output.push(...chunk.split('\n').filter(Boolean)));
  const [main] = await waitFor('the main window', () => visible('Ostrel').length === 1 && visible('Ostrel'));
  await waitFor('the usage', async () => (await usageAsked()) > 0);
  // The subscribed key is written into the Codex configuration, then the status line settles.
  await waitFor('the Codex configuration', () => access(join(env.CODEX_HOME, 'config.toml')).then(() => true, () => false));
  await sleep(1500);
  await mkdir(out, { recursive: true });
  grab(main, 'main.png');

  const before = await usageAsked();
  const control = (action, parameter) => {
    const called = sh('gdbus', [
      'call', '--session', '--dest', 'com.ostrel.desktop', '--object-path', '/com/ostrel/desktop',
      '--method', 'org.gtk.Actions.Activate', action, `[<'${parameter}'>]`, '{}',
    ]);
    if (called.status !== 0) throw new Error(`the ${action} control: ${called.stderr}`);
  };
  control('tray-pointer', 'enter');
  const [panel] = await waitFor('the tray panel', () => visible('Ostrel Usage').length === 1 && visible('Ostrel Usage'));
  await waitFor('the panel usage', async () => (await usageAsked()) > before);
  await sleep(1000);
  grab(panel, 'tray-panel.png');

  control('tray-pointer', 'leave');
  control('tray-menu', 'clear');
  await sleep(1500);
  await service.stop();
  service = undefined;
  control('close-window', 'main');
  await waitFor('the views released', () => output.includes('released main'));
  await sleep(3000); // the quota check finds the service gone
  control('tray-menu', 'show');
  const [rebuilt] = await waitFor('the rebuilt window', () => visible('Ostrel').length === 1 && visible('Ostrel'));
  await sleep(1500);
  grab(rebuilt, 'rebuilt-stale.png');
} catch (error) {
  console.error(error.message);
  failed = true;
} finally {
  if (app) await stopOwned(app);
  await service?.stop();
  await session?.stop();
  await rm(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
