// Browser tests: the built page in Debian's Chromium, with a fake shell bridge driven from the test
// and the dev service standing in for the account service.
import { mkdirSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startDevService as startService } from '../../tools/testing/dev-service.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../..');
const distDir = resolve(here, '../dist');
export const screenshotDir = join(repoRoot, 'build', 'screenshots');

export const MAIN_SIZE = { width: 320, height: 268 };
export const TRAY_SIZE = { width: 260, height: 118 };
export const DEV_KEY = 'sk-dev-test';
export const RESTARTED = '已重启 ChatGPT/Codex，新配置已生效';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

/** Serves the built page on the loopback address (the shell serves it from its own scheme). */
export async function serveDist() {
  if (!existsSync(join(distDir, 'index.html'))) throw new Error('dist/ is missing: run `vite build` first');
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^[/\\]+/, '');
    const file = join(distDir, path === '' ? 'index.html' : path);
    if (!file.startsWith(distDir) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}/index.html`, close: () => server.close() };
}

/** Starts tools/dev-service with the given flags, with its test controls; resolves once it has said where it listens. */
export async function startDevService(flags = []) {
  const { base, stop } = await startService(flags);
  const control = async (path, body) => {
    const res = await fetch(base + path, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`${path}: ${res.status} ${await res.text()}`);
    return res.json();
  };
  return {
    base,
    scenario: (patch) => control('/__dev/scenario', patch),
    reset: () => control('/__dev/reset', {}),
    requests: async () => (await control('/__dev/requests')).data ?? [],
    stop,
  };
}

export async function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    // Playwright gives every launch a fresh profile directory of its own.
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-dev-shm-usage',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-quic',
      '--no-first-run',
      '--lang=zh-CN',
    ],
  });
}

/**
 * The native side as the page sees it: commands answered by `handlers` (in this process), a store
 * shared by every page opened on it (like the shell's one store for both windows), and events sent
 * to the pages.
 */
export class FakeShell {
  constructor(apiBase) {
    this.apiBase = apiBase;
    this.store = new Map();
    this.calls = [];
    this.pages = new Set();
    this.contexts = [];
    this.handlers = {
      'store|load': () => null,
      'store|get': ({ key }) => (this.store.has(key) ? this.store.get(key) : null),
      'store|set': ({ key, value }) => void this.store.set(key, value),
      'store|delete': ({ key }) => this.store.delete(key),
      'store|has': ({ key }) => this.store.has(key),
      'opener|open_url': () => null,
      'window|hide': () => null,
      'app|exit': () => null,
      'app|restart': () => null,
      'updater|download_and_install': () => null,
      codex_config_status: () => ({ applied: this.applied ?? false, modelCount: 0 }),
      apply_codex_config: ({ models }) => {
        this.applied = true;
        return { applied: true, codexHome: '/home/u/.codex', modelCount: (models ?? []).length };
      },
      install_codex_config: () => ({ applied: (this.applied = true) }),
      clear_codex_config: () => ({ applied: (this.applied = false), modelCount: 0 }),
      restart_codex: () => ({ killed: true, started: true, message: RESTARTED }),
      check_desktop_update: () => null,
    };
  }

  callsOf(name) {
    return this.calls.filter((c) => c.name === name).map((c) => c.args);
  }

  /** Opens the page in a window of the given label. */
  async open(browser, label = 'main', { reducedMotion = 'no-preference' } = {}) {
    const context = await browser.newContext({
      viewport: label === 'tray-panel' ? TRAY_SIZE : MAIN_SIZE,
      deviceScaleFactor: 2,
      locale: 'zh-CN',
      reducedMotion,
    });
    this.contexts.push(context);
    const page = await context.newPage();
    page.on('pageerror', (e) => console.error(`[${label}] page error:`, e.message));
    await page.exposeFunction('__fakeShellInvoke', async (name, args) => {
      this.calls.push({ label, name, args });
      const handler = this.handlers[name];
      try {
        if (!handler) throw `未知命令：${name}`;
        return { ok: true, value: (await handler(args, label)) ?? null };
      } catch (e) {
        if (typeof e?.code === 'string') return { ok: false, error: e.error, code: e.code, detail: e.detail };
        return { ok: false, error: typeof e === 'string' ? e : String(e?.message ?? e) };
      }
    });
    await page.addInitScript(
      ({ label, apiBase }) => {
        const listeners = {};
        window.__fakeShellEmit = (event, payload) => {
          for (const handler of [...(listeners[event] ?? [])]) handler(payload);
        };
        window.__OSTREL__ = {
          label,
          apiBase,
          version: '0.1.0',
          invoke: (name, args) =>
            window.__fakeShellInvoke(name, args ?? {}).then((r) => {
              if (r.ok) return r.value;
              // As the shell's bridge rejects a failure with a code.
              if (r.code) throw Object.assign(new Error(r.error), { name: 'CommandError', code: r.code, detail: r.detail });
              throw r.error;
            }),
          listen: async (event, handler) => {
            (listeners[event] ??= new Set()).add(handler);
            return () => listeners[event].delete(handler);
          },
        };
      },
      { label, apiBase: this.apiBase },
    );
    this.pages.add(page);
    page.on('close', () => this.pages.delete(page));
    return page;
  }

  /** Closes every window opened on this shell (their animations would keep the CPU busy). */
  async close() {
    await Promise.all(this.contexts.splice(0).map((c) => c.close().catch(() => undefined)));
  }

  /** Sends an event to every open page (or one, for window-local events). */
  async emit(event, payload = null, page) {
    for (const p of page ? [page] : this.pages) await p.evaluate(([e, d]) => window.__fakeShellEmit(e, d), [event, payload]);
  }
}

/** Saves a screenshot under build/screenshots/ (animations cancelled, so it is stable). */
export async function screenshot(page, name) {
  mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: join(screenshotDir, `${name}.png`), animations: 'disabled' });
}

/** Waits until `predicate` holds, polling. */
export async function until(predicate, what, timeoutMs = 10_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await predicate()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
