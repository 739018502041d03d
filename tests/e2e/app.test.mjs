// The real binary under Xvfb against the dev service: windows and their
// lifecycle, the bridge, the tray menu, navigation rules, and the sign-in journey.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFile, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { spawn } from 'node:child_process';
import { Session, WebDriver, waitFor, sleep } from './harness.mjs';

const MISSING_STATE = '尚无 Ostrel 备份状态，请先完成一键授权登录';

describe('lifecycle', () => {
  const s = new Session();
  let app;
  let stderr = '';
  before(async () => {
    await s.start();
    app = s.launch();
    app.stderr.setEncoding('utf8');
    app.stderr.on('data', (text) => (stderr += text));
  });
  after(() => s.stop());

  test('only the main window is visible at start; the panel is built when first shown', async () => {
    await waitFor('the main window', async () => (await s.visibleWindows('Ostrel')).length === 1);
    assert.equal(await s.windowExists('Ostrel Usage'), false);
    await s.screenshot('start');
  });

  test('a close request hides the main window and the app keeps running', async () => {
    await s.action('close-window', 'main');
    await waitFor('the main window to hide', async () => (await s.visibleWindows('Ostrel')).length === 0);
    await sleep(300);
    assert.equal(app.exitCode, null);
  });

  test('a second launch exits 0 and brings the main window back', async () => {
    const second = s.launch();
    const { code } = await second.exited;
    assert.equal(code, 0);
    await waitFor('the main window to return', async () => (await s.visibleWindows('Ostrel')).length === 1);
    assert.equal(app.exitCode, null);
  });

  test('the pointer on the tray icon shows the panel; leaving hides it', async () => {
    await s.action('tray-pointer', 'enter');
    await waitFor('the panel', async () => (await s.visibleWindows('Ostrel Usage')).length === 1);
    await sleep(500);
    await s.screenshot('tray-panel');
    await s.action('tray-pointer', 'leave');
    await waitFor('the panel to hide', async () => (await s.visibleWindows('Ostrel Usage')).length === 0);
    assert.ok(await s.windowExists('Ostrel Usage')); // hidden, kept for the next time
  });

  test('building without a display fails with the build message and status 1', async () => {
    const { DISPLAY, ...env } = s.env;
    const child = spawn(process.env.OSTREL_BIN, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const code = await new Promise((r) => child.once('exit', r));
    assert.equal(code, 1);
    assert.match(stderr, /^error while building Ostrel: /m);
    assert.equal(app.exitCode, null); // the running instance is untouched
  });

  test('the tray item "开机启动" writes the autostart entry of this program, and again removes it', async () => {
    const entry = join(s.env.XDG_CONFIG_HOME, 'autostart', 'com.ostrel.desktop.desktop');
    await s.action('tray-menu', 'autostart');
    const text = await waitFor('the autostart entry', () => readFile(entry, 'utf8'));
    assert.ok(text.includes(`\nExec=${process.env.OSTREL_BIN}\n`), text);
    await s.action('tray-menu', 'autostart');
    await waitFor('the entry to go', () => stat(entry).then(() => false, () => true));
  });

  test('the tray menu quit exits 0, and GLib has nothing to complain about on the way', async () => {
    await s.action('tray-menu', 'quit');
    const { code } = await app.exited;
    assert.equal(code, 0);
    assert.doesNotMatch(stderr, /CRITICAL|WARNING/);
  });
});

describe('bridge and page', () => {
  const s = new Session();
  let wd;
  before(async () => {
    await s.start({ devServiceFlags: ['--auto-confirm', '1'] });
    wd = await WebDriver.start(s);
    await wd.open();
    await waitFor('the bridge', () => wd.eval('return !!(window.__OSTREL__ && document.readyState === "complete")'));
  });
  after(async () => {
    await wd.close();
    await s.stop();
  });

  const invoke = (name, args) =>
    wd.run(
      'const done = arguments[2]; window.__OSTREL__.invoke(arguments[0], arguments[1])' +
        '.then((v) => done({ ok: v }), (e) => done({ error: e.message, code: e.code }));',
      [name, args ?? {}],
    );

  test('the page runs in the main window with the service base URL', async () => {
    const info = await wd.eval('const o = window.__OSTREL__; return [o.label, o.apiBase, o.version, location.href];');
    assert.deepEqual(info, ['main', s.apiBase, '0.1.5', 'ostrel://localhost/index.html']);
  });

  test('codex_config_status answers through the real bridge', async () => {
    const answer = await invoke('codex_config_status');
    assert.equal(answer.ok.applied, false);
    assert.equal(answer.ok.codexHome, s.codexHome);
    assert.equal(answer.ok.hasBackup, false);
  });

  test('only the bridge world reaches native code: not the page world, not a subframe', async () => {
    assert.equal(await wd.eval('return typeof (window.webkit && window.webkit.messageHandlers.ostrel);'), 'undefined');
    const taken = await wd.eval(
      'const f = document.createElement("iframe"); document.body.append(f);' +
        'const call = { id: 1, message: JSON.stringify({ cmd: "codex_config_status", args: {} }) };' +
        'const e = new f.contentWindow.CustomEvent("ostrel:call", { detail: JSON.stringify(call), cancelable: true });' +
        'const free = f.contentDocument.dispatchEvent(e); f.remove(); return !free;',
    );
    assert.equal(taken, false);
  });

  test('unknown commands are rejected by name', async () => {
    // The page is handed the text as it always was, and the code beside it.
    for (const name of ['no_such_command', 'Codex_Config_Status']) {
      assert.deepEqual(await invoke(name), {
        error: `command ${name} not found`,
        code: 'commands.unknown_command',
      });
    }
  });

  test('the tray install without saved state reports the error to the page', async () => {
    await wd.eval(
      'window.__seen = []; window.__OSTREL__.listen("codex-config-error", (p) => window.__seen.push(p));',
    );
    await s.action('close-window', 'main');
    await waitFor('the main window to hide', async () => (await s.visibleWindows('Ostrel')).length === 0);
    await s.action('tray-menu', 'install');
    const seen = await waitFor('the event', async () => {
      const list = await wd.eval('return window.__seen;');
      return list.length > 0 && list;
    });
    assert.deepEqual(seen, [MISSING_STATE]);
    await waitFor('the main window', async () => (await s.visibleWindows('Ostrel')).length === 1);
  });

  test('navigation to another origin is refused', async () => {
    await wd.eval('location.href = arguments[0] + "/user/plans";', [s.apiBase]);
    await sleep(1000);
    assert.equal(await wd.eval('return location.href;'), 'ostrel://localhost/index.html');
    assert.equal(await wd.eval('return typeof window.__seen;'), 'object'); // same document
  });

  test('signing in writes the key to the store and configures Codex', async () => {
    await wd.eval(
      'const b = [...document.querySelectorAll("button")].find((x) => x.textContent.includes("一键授权登录"));' +
        'b.click();',
    );
    const config = await waitFor(
      'config.toml',
      async () => {
        const text = await readFile(join(s.codexHome, 'config.toml'), 'utf8');
        return text.includes(s.apiBase) && text;
      },
      60000,
    );
    assert.match(config, /model_provider\s*=\s*"ostrel"/);
    const store = join(s.dataDir, 'ostrel.json');
    const saved = await waitFor('the store file', async () => JSON.parse(await readFile(store, 'utf8')));
    assert.match(saved.apiKey, /^sk-/);
    assert.equal((await stat(store)).mode & 0o777, 0o600);
    const opened = await readFile(s.openedLog, 'utf8');
    assert.match(opened, /\/device\//);
    // The browser gets the user's environment, not what the app set for its own drawing.
    const browserEnv = await readFile(`${s.openedLog}.env`, 'utf8');
    assert.match(browserEnv, /^DISPLAY=/m);
    assert.doesNotMatch(browserEnv, /^(GDK_GL|WEBKIT_DISABLE_DMABUF_RENDERER|WEBKIT_WEB_RENDER_DEVICE_FILE)=/m);
    // The signed-in view, with the outcome of the restart in its status line.
    const status = await waitFor(
      'the signed-in view',
      () =>
        wd.eval(
          'const b = [...document.querySelectorAll("button")].some((x) => x.textContent.trim() === "刷新");' +
            'const s = document.querySelector(".status");' +
            'return b && (s ? s.textContent : "-");',
        ),
      60000,
    );
    assert.ok(status.length > 0);
  });

  test('a signed-in start over a home Codex edited since, then clear, keeps the edit', async () => {
    const config = join(s.codexHome, 'config.toml');
    const state = join(s.codexHome, 'ostrel-state.json');
    const trust = '[projects."/home/u/e2e"]\ntrust_level = "trusted"\n';
    await appendFile(config, '\n' + trust);
    // A new start with the stored key applies again, over the edited file.
    await wd.close();
    wd = await WebDriver.start(s);
    await wd.open();
    await waitFor(
      'the start-up apply',
      async () => JSON.parse(await readFile(state, 'utf8')).configWrittenTexts.some((t) => t.includes('/home/u/e2e')),
      60000,
    );
    const cleared = await invoke('clear_codex_config');
    assert.ok(cleared.ok, JSON.stringify(cleared));
    // The home had no config.toml before the sign-in: what is left is Codex's edit alone.
    assert.equal(await readFile(config, 'utf8'), trust);
  });
});

describe('links and restart on a test page', () => {
  const s = new Session();
  let app;
  // The main window is centred on the 1280 x 800 screen: its page starts at (480, 266).
  const row = (n) => ['mousemove', '640', String(266 + 20 + 40 * n), 'click', '1'];
  before(async () => {
    await s.start();
    s.env.OSTREL_DEV_INTERFACE_DIR = join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, 'page');
    app = s.launch();
    await waitFor('the main window', async () => (await s.visibleWindows('Ostrel')).length === 1);
    await waitFor('the test page', () => stat(join(s.dataDir, 'page.json')).then(() => true), 30000);
    await sleep(300);
  });
  after(() => s.stop());

  const opened = () => readFile(s.openedLog, 'utf8').catch(() => '');

  test('target=_blank web and mail links open outside; file links and same-window links do not', async () => {
    for (const n of [0, 1, 2, 3]) {
      await s.sh('xdotool', row(n));
      await sleep(300);
    }
    await waitFor('the opener', async () => (await opened()).includes('mailto:'));
    await sleep(1000);
    const lines = (await opened()).split('\n').filter(Boolean).sort();
    assert.deepEqual(lines, ['https://example.com/path?q=1', 'mailto:help@ostrel.app']);
    assert.equal((await s.visibleWindows('Ostrel')).length, 1);
  });

  test('restart replaces the process and the new one is the running instance', async () => {
    await s.sh('xdotool', row(4));
    await sleep(1000);
    await waitFor('the main window after restart', async () => (await s.visibleWindows('Ostrel')).length === 1);
    assert.equal(app.exitCode, null); // exec keeps the process id
    await s.action('close-window', 'main');
    await waitFor('the main window to hide', async () => (await s.visibleWindows('Ostrel')).length === 0);
    const second = s.launch();
    assert.equal((await second.exited).code, 0);
    await waitFor('the main window to return', async () => (await s.visibleWindows('Ostrel')).length === 1);
  });
});
