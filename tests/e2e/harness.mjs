// Whole-app test harness: a private X display (Xvfb), a private session bus, the
// dev service, a temporary Codex home and data folder, and the real binary.
// Everything a session starts it also ends, by process id.
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, mkdir, writeFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { createInterface } from 'node:readline';
import { createServer } from 'node:net';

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

// Reads the first line a child prints on a stream.
function firstLine(stream) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: stream });
    lines.once('line', (line) => resolve(line));
    stream.once('error', reject);
    stream.once('end', () => reject(new Error('stream ended before a line')));
  });
}

export class Session {
  constructor() {
    this.children = [];
    this.env = {};
  }

  track(child) {
    this.children.push(child);
    child.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    return child;
  }

  async start({ devServiceFlags = [] } = {}) {
    this.dir = await mkdtemp(join(tmpdir(), 'ostrel-e2e-'));
    const codexHome = join(this.dir, 'codex');
    const data = join(this.dir, 'data');
    const config = join(this.dir, 'config');
    const runtime = join(this.dir, 'runtime');
    for (const d of [codexHome, data, config, runtime]) await mkdir(d, { recursive: true, mode: 0o700 });
    this.codexHome = codexHome;
    this.dataDir = join(data, 'com.ostrel.desktop');
    this.openedLog = join(this.dir, 'opened.txt');
    await this.installOpener(data, config);

    // Xvfb picks a free display and reports its number on fd 3.
    const xvfb = this.track(
      spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
        stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
      }),
    );
    const display = ':' + (await firstLine(xvfb.stdio[3])).trim();

    const bus = this.track(
      spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] }),
    );
    const busAddress = (await firstLine(bus.stdout)).trim();

    const service = this.track(
      spawn('node', [join(repo, 'tools/dev-service/server.mjs'), '--port', '0', '--quiet', ...devServiceFlags], {
        stdio: ['ignore', 'pipe', 'inherit'],
      }),
    );
    const listening = await firstLine(service.stdout);
    this.apiBase = listening.replace(/^listening /, '').trim();

    this.env = {
      PATH: process.env.PATH,
      HOME: this.dir,
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: busAddress,
      CODEX_HOME: codexHome,
      XDG_DATA_HOME: data,
      XDG_CONFIG_HOME: config,
      XDG_RUNTIME_DIR: runtime,
      OSTREL_API_BASE: this.apiBase,
      // No Codex to find or start: the restart reports that and touches nothing.
      CODEX_BIN: join(this.dir, 'no-codex'),
      NO_AT_BRIDGE: '1',
      LANG: 'C.UTF-8',
    };
    for (const k of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS']) {
      if (process.env[k]) this.env[k] = process.env[k];
    }
    return this;
  }

  // The system's handler for web addresses records them instead of opening a browser.
  async installOpener(data, config) {
    const apps = join(data, 'applications');
    await mkdir(apps, { recursive: true });
    await writeFile(
      join(apps, 'ostrel-test-opener.desktop'),
      `[Desktop Entry]\nType=Application\nName=opener\nExec=sh -c 'printf "%%s\\\\n" "$1" >> ${this.openedLog}' sh %u\n` +
        'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\nNoDisplay=true\n',
    );
    await writeFile(
      join(config, 'mimeapps.list'),
      '[Default Applications]\nx-scheme-handler/http=ostrel-test-opener.desktop\n' +
        'x-scheme-handler/https=ostrel-test-opener.desktop\nx-scheme-handler/mailto=ostrel-test-opener.desktop\n',
    );
  }

  launch(extraEnv = {}) {
    return this.track(
      spawn(bin, [], { env: { ...this.env, ...extraEnv }, stdio: ['ignore', 'inherit', 'pipe'] }),
    );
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
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const done = await Promise.race([child.exited, sleep(3000).then(() => null)]);
        if (!done) child.kill('SIGKILL');
      }
    }
    if (this.dir) await rm(this.dir, { recursive: true, force: true });
  }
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
    const driver = session.track(
      spawn('WebKitWebDriver', [`--port=${port}`], {
        env: { ...session.env, OSTREL_AUTOMATION: '1' },
        stdio: ['ignore', 'ignore', 'inherit'],
      }),
    );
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
