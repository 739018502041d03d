// Whole-app test harness: a private desktop session (tools/testing), the dev service, a
// temporary Codex home and data folder, and the real binary.
// Everything a session starts it also ends, by process id.
import { execFile } from 'node:child_process';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { createServer } from 'node:net';
import { startDesktopSession } from '../../tools/testing/desktop-session.mjs';
import { startDevService } from '../../tools/testing/dev-service.mjs';
import { spawnOwned, stopOwned } from '../../tools/testing/processes.mjs';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
export const repo = join(here, '..', '..');
export const bin = process.env.OSTREL_BIN;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, check, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

export class Session {
  constructor() {
    this.children = [];
    this.env = {};
  }

  // Starts a program that ends with this session.
  spawn(file, args, options) {
    const child = spawnOwned(file, args, options);
    this.children.push(child);
    return child;
  }

  async start({ devServiceFlags = [] } = {}) {
    this.dir = await mkdtemp(join(tmpdir(), 'ostrel-e2e-'));
    this.codexHome = join(this.dir, 'codex');
    await mkdir(this.codexHome, { mode: 0o700 });
    this.desktop = await startDesktopSession({ dir: this.dir, opener: true });
    this.dataDir = join(this.desktop.env.XDG_DATA_HOME, 'com.ostrel.desktop');
    this.openedLog = this.desktop.openedLog;
    this.service = await startDevService(devServiceFlags);
    this.apiBase = this.service.base;

    this.env = {
      PATH: process.env.PATH,
      HOME: this.dir,
      ...this.desktop.env,
      CODEX_HOME: this.codexHome,
      OSTREL_API_BASE: this.apiBase,
      // No Codex to find or start: the restart reports that and touches nothing.
      CODEX_BIN: join(this.dir, 'no-codex'),
      NO_AT_BRIDGE: '1',
      LANG: 'C.UTF-8',
    };
    // A dev build may be pointed at another interface document (an older one, to see a test fail).
    for (const k of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS', 'OSTREL_DEV_INTERFACE_DIR']) {
      if (process.env[k]) this.env[k] = process.env[k];
    }
    return this;
  }

  launch(extraEnv = {}) {
    return this.spawn(bin, [], { env: { ...this.env, ...extraEnv }, stdio: ['ignore', 'inherit', 'pipe'] });
  }

  // Runs a command against this session's display and bus.
  async sh(file, args) {
    const { stdout } = await run(file, args, { env: this.env });
    return stdout;
  }

  // Visible top-level windows with exactly this title.
  async visibleWindows(title) {
    try {
      const out = await this.sh('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]);
      return out.split('\n').filter(Boolean);
    } catch {
      return []; // xdotool exits 1 when nothing matches
    }
  }

  // Every notification call on the session bus, whichever interface GLib picks; nobody needs
  // to answer for the call to be seen. Resolves with a function giving what was seen so far.
  async watchNotifications() {
    let seen = '';
    const watcher = this.spawn('dbus-monitor', ['--session',
      "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
      "type='method_call',interface='org.gtk.Notifications',member='AddNotification'",
    ], { env: this.env, stdio: ['ignore', 'pipe', 'ignore'] });
    watcher.stdout.setEncoding('utf8');
    watcher.stdout.on('data', (d) => { seen += d; });
    await waitFor('the bus monitor', () => seen.includes('NameAcquired'));
    return () => seen;
  }

  async windowExists(title) {
    const tree = await this.sh('xwininfo', ['-root', '-tree']);
    return tree.includes(`"${title}"`);
  }

  // Activates an action of the running app on the session bus (dev builds).
  action(name, parameter) {
    return this.sh('gdbus', [
      'call', '--session', '--dest', 'com.ostrel.desktop', '--object-path', '/com/ostrel/desktop',
      '--method', 'org.gtk.Actions.Activate', name, `[<'${parameter}'>]`, '{}',
    ]);
  }

  async screenshot(name) {
    const out = join(repo, 'build', `e2e-${name}.png`);
    await this.sh('import', ['-window', 'root', out]).catch(() => {});
    return out;
  }

  async stop() {
    for (const child of this.children.splice(0).reverse()) await stopOwned(child);
    await this.service?.stop();
    await this.desktop?.stop();
    if (this.dir) await rm(this.dir, { recursive: true, force: true });
  }
}

// The processes under `root` as [pid, command name]: WebKit starts its processes as the app's
// children (through bubblewrap where it sandboxes them).
export async function processesUnder(root) {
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
  return rows.filter(([pid]) => under.has(pid) && pid !== String(root)).map(([pid, , comm]) => [Number(pid), comm]);
}

// A port nothing listens on right now.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A minimal W3C WebDriver client for WebKitWebDriver.
export class WebDriver {
  static async start(session) {
    const port = await freePort();
    const driver = session.spawn('WebKitWebDriver', [`--port=${port}`], {
      env: { ...session.env, OSTREL_AUTOMATION: '1' },
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    const wd = new WebDriver(`http://127.0.0.1:${port}`, driver);
    await waitFor('WebKitWebDriver', async () => (await fetch(`${wd.base}/status`)).ok);
    return wd;
  }

  constructor(base, child) {
    this.base = base;
    this.child = child;
  }

  async send(method, path, body) {
    const reply = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await reply.json();
    if (!reply.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  // Starts the app under automation; the driver owns that process.
  async open() {
    const value = await this.send('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: bin, args: [] } } },
    });
    this.id = value.sessionId;
  }

  // Runs an async function body in the page; `done(value)` is its last argument.
  run(script, args = []) {
    return this.send('POST', `/session/${this.id}/execute/async`, { script, args });
  }

  eval(script, args = []) {
    return this.send('POST', `/session/${this.id}/execute/sync`, { script, args });
  }

  async close() {
    if (this.id) await this.send('DELETE', `/session/${this.id}`).catch(() => {});
  }
}
