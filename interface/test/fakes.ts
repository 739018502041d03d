// Fakes for the two boundaries of the interface: the shell's bridge and the account service.
import { vi } from 'vitest';
import type { OstrelBridge } from '../src/platform';

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge extends OstrelBridge {
  calls: { name: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  storeData: Map<string, unknown>;
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  callsOf(name: string): Record<string, unknown>[];
}

/** A failure with a code, as the shell's bridge rejects with it. */
export function commandError(text: string, code: string, detail: string): Error {
  return Object.assign(new Error(text), { name: 'CommandError', code, detail });
}

export const RESTARTED = '已重启 ChatGPT/Codex，新配置已生效';

export function installFakeBridge(label = 'main'): FakeBridge {
  // Logic tests run in plain Node, where the page's global object is the global itself.
  (globalThis as { window?: unknown }).window ??= globalThis;
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const storeData = new Map<string, unknown>();
  const handlers: Record<string, Handler> = {
    'store|load': () => null,
    'store|get': (a) => storeData.get(a.key as string) ?? null,
    'store|set': (a) => void storeData.set(a.key as string, a.value),
    'store|delete': (a) => storeData.delete(a.key as string),
    'opener|open_url': () => null,
    'window|hide': () => null,
    'app|exit': () => null,
    'app|restart': () => null,
    'app|set_busy': () => null,
    'app|keep_view_state': () => null,
    'updater|download_and_install': () => null,
    codex_config_status: () => ({ applied: false, modelCount: 0 }),
    apply_codex_config: (a) => ({ applied: true, modelCount: (a.models as unknown[]).length }),
    clear_codex_config: () => ({ applied: false, modelCount: 0 }),
    restart_codex: () => ({ killed: true, started: true, message: RESTARTED }),
    check_desktop_update: () => null,
  };
  const bridge: FakeBridge = {
    label,
    apiBase: 'https://svc.test',
    version: '1.0.0',
    calls: [],
    handlers,
    storeData,
    async invoke(name, args = {}) {
      bridge.calls.push({ name, args });
      const handler = handlers[name];
      if (!handler) throw `unknown command: ${name}`;
      return handler(args);
    },
    async listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)!.delete(handler);
    },
    emit(event, payload = null) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
    callsOf(name) {
      return bridge.calls.filter((c) => c.name === name).map((c) => c.args);
    },
  };
  window.__OSTREL__ = bridge;
  return bridge;
}

export interface SentRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
}

/** An answer: a JSON body with a status, a raw text body, or a thrown network error. */
export type Answer = { status?: number; json?: unknown; text?: string } | Error;
type Route = (req: SentRequest) => Answer | Promise<Answer>;

export interface FakeService {
  requests: SentRequest[];
  routes: Map<string, Route>;
  on(methodAndPath: string, route: Route | Answer): void;
  count(methodAndPath: string): number;
}

/** Replaces `fetch` with a router over "METHOD /path" keys under https://svc.test. */
export function installFakeService(): FakeService {
  const service: FakeService = {
    requests: [],
    routes: new Map(),
    on(key, route) {
      service.routes.set(key, typeof route === 'function' ? route : () => route);
    },
    count(key) {
      return service.requests.filter((r) => `${r.method} ${r.path}` === key).length;
    },
  };
  vi.stubGlobal('fetch', async (input: string, init: RequestInit = {}) => {
    const url = new URL(input);
    const method = (init.method ?? 'GET').toUpperCase();
    const req: SentRequest = {
      method,
      path: url.pathname,
      headers: (init.headers ?? {}) as Record<string, string>,
      body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
    };
    service.requests.push(req);
    const route = service.routes.get(`${method} ${url.pathname}`);
    const answer: Answer = route ? await route(req) : { status: 404, json: { error: 'no route' } };
    if (answer instanceof Error) throw answer;
    const text = answer.text ?? JSON.stringify(answer.json ?? {});
    const status = answer.status ?? 200;
    // Only what the interface reads, settled through microtasks alone (fake timers stay in control).
    return { ok: status >= 200 && status < 300, status, json: async () => JSON.parse(text) };
  });
  return service;
}

/** Lets every pending promise callback run. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
