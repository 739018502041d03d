// A private desktop session for the real app: an X display of its own (Xvfb on a free display
// number), a session bus of its own and a runtime folder, and on request the headless "opener":
// the system's handler for web addresses, which logs them instead of starting a browser (and
// keeps the environment of the last one it was given in <log>.env).
import { execFile } from 'node:child_process';
import { mkdir, open, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { firstLine, spawnOwned, stopOwned } from './processes.mjs';

const OPENER = 'ostrel-headless-opener.desktop';
const SCHEMES = ['http', 'https', 'mailto'];

/**
 * Starts the session, keeping its files in `dir`: runtime/ and, with the opener, data/ and
 * config/ (the app's XDG folders) and opened.log. With `reuse`, a display and a session bus the
 * caller already has are used instead of private ones (`make run` on a desktop).
 * Resolves with { env, headless, openedLog, stop }: `env` holds only what the session sets,
 * `headless` says the display is our Xvfb, and `openedLog` is set when the opener is installed,
 * which is only on our own display (on a real one the user's browser opens).
 */
export async function startDesktopSession({ dir, reuse = false, opener = false }) {
  const children = [];
  const stop = async () => {
    for (const child of children.splice(0).reverse()) await stopOwned(child);
  };
  try {
    const runtime = join(dir, 'runtime');
    await mkdir(runtime, { recursive: true, mode: 0o700 });
    const env = { XDG_RUNTIME_DIR: runtime };

    const headless = !(reuse && (process.env.DISPLAY || process.env.WAYLAND_DISPLAY));
    if (headless) {
      // Xvfb picks a free display and reports its number on fd 3; what it says goes to a log,
      // shown when the display does not answer.
      const log = join(dir, 'xvfb.log');
      const logFile = await open(log, 'w');
      const xvfb = spawnOwned('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
        stdio: ['ignore', logFile.fd, logFile.fd, 'pipe'],
      });
      await logFile.close();
      children.push(xvfb);
      env.DISPLAY = ':' + (await firstLine(xvfb, xvfb.stdio[3], 'Xvfb')).trim();
      await answering(env.DISPLAY, xvfb, log);
    }
    if (!(reuse && process.env.DBUS_SESSION_BUS_ADDRESS)) {
      const bus = spawnOwned('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
        stdio: ['ignore', 'pipe', 'ignore'],
      });
      children.push(bus);
      env.DBUS_SESSION_BUS_ADDRESS = (await firstLine(bus, bus.stdout, 'dbus-daemon')).trim();
    }

    let openedLog;
    if (opener && headless) {
      openedLog = join(dir, 'opened.log');
      Object.assign(env, await installOpener(join(dir, 'data'), join(dir, 'config'), openedLog));
    }
    return { env, headless, openedLog, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

// Resolves once a client can open `display`: a program started right after the number was
// reported must not be the first to find the server unready or gone.
async function answering(display, xvfb, log, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const ok = await new Promise((resolve) =>
      execFile('xdpyinfo', ['-display', display], (error) => resolve(!error)),
    );
    if (ok) return;
    if (xvfb.exitCode !== null || xvfb.signalCode !== null || Date.now() > end) {
      const said = await readFile(log, 'utf8').catch(() => '');
      throw new Error(`Xvfb on ${display} does not answer; it said:\n${said.slice(-2000)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Writes the opener's desktop entry and makes it the default for web addresses; returns the
// XDG folders the app must see for both to count.
async function installOpener(data, config, log) {
  // The path sits in double quotes inside the shell program of the Exec line; the characters
  // that would need escaping there (or in the entry itself) are refused rather than escaped.
  if (/["$`\\'%\n]/.test(log)) throw new Error(`the opener cannot log to ${log}: unusual characters in the path`);
  const apps = join(data, 'applications');
  await mkdir(apps, { recursive: true });
  await mkdir(config, { recursive: true });
  await writeFile(
    join(apps, OPENER),
    `[Desktop Entry]\nType=Application\nName=Ostrel headless opener\n` +
      `Exec=sh -c 'printf "%%s\\\\n" "$1" >> "${log}"; env > "${log}.env"' sh %u\n` +
      `MimeType=${SCHEMES.map((s) => `x-scheme-handler/${s};`).join('')}\nNoDisplay=true\n`,
  );
  await writeFile(
    join(config, 'mimeapps.list'),
    `[Default Applications]\n${SCHEMES.map((s) => `x-scheme-handler/${s}=${OPENER}\n`).join('')}`,
  );
  return { XDG_DATA_HOME: data, XDG_CONFIG_HOME: config };
}
