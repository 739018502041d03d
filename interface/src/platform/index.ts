// The one door to the native shell. The shell injects `window.__OSTREL__` before any page script
// runs; everything else in the interface goes through the functions below, so tests only need to
// replace that object.

import { COMMANDS, EVENTS, STORE } from './surface';

export { COMMANDS, EVENTS, STORE } from './surface';

export type Unlisten = () => void;

export interface OstrelBridge {
  label: string;
  apiBase: string;
  version: string;
  /** The document was loaded again (its web process died, or its view was rebuilt): no start of the app. */
  reloaded?: boolean;
  /** What the shell kept of this window's last view (see `KeptViewState`); null when it has none. */
  viewState?: unknown;
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __OSTREL__?: OstrelBridge;
  }
}

const MISSING_BRIDGE = '未连接到 Ostrel 桌面程序';

function bridge(): OstrelBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__OSTREL__;
}

/** The label of the window this document runs in ("main" or "tray-panel"). */
export function windowLabel(): string {
  return bridge()?.label ?? 'main';
}

/** The service base URL, without a trailing slash. */
export function apiBase(): string {
  return (bridge()?.apiBase ?? '').replace(/\/+$/, '');
}

/** Whether the shell loaded this document again: after its web process died, or into a rebuilt view. */
export function isReload(): boolean {
  return bridge()?.reloaded === true;
}

/** A usage sync as the shell keeps it: the record, when it was current, and the last attempt. */
export interface KeptUsage {
  record: unknown;
  /** When `record` was received (ms since the epoch); null before the first sync. */
  syncedAt: number | null;
  /** When the last sync ended, well or not: the latest of the window's and the shell's own wins. */
  checkedAt: number;
  /** Why the last sync failed; null when it succeeded. */
  failure: { reason: string; keyRefused: boolean } | null;
}

/** What the main window showed besides the usage. */
export interface KeptView {
  signedIn: boolean;
  statusText: string;
  /** The status line is the result of the user's action (see main/refreshRule.ts). */
  statusFromAction: boolean;
  codexApplied: boolean;
}

/**
 * What the shell keeps in memory of a window's last view, so that a document loaded again (into a
 * rebuilt view, or after its web process died) draws it at once. The key is not part of it.
 */
export interface KeptViewState {
  usage?: KeptUsage;
  view?: KeptView;
}

/**
 * What the shell kept of this window's last view, handed over before the document's scripts ran.
 * The shell keeps what a page of this interface reported, having checked the usage's shape.
 */
export function keptViewState(): KeptViewState | null {
  const kept = bridge()?.viewState;
  return typeof kept === 'object' && kept !== null ? (kept as KeptViewState) : null;
}

/** Hands the shell what this window shows now; outside the shell nobody keeps it. */
export function keepViewState(state: KeptViewState): void {
  invoke(COMMANDS.appKeepViewState, state as Record<string, unknown>).catch(() => undefined);
}

/**
 * Calls a native command; a rejection carries the shell's plain message text, or, for a failure
 * with a code, an error with that text as its message and the code (see `errorCode`).
 */
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(MISSING_BRIDGE);
  try {
    return b.invoke(name, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

/** Listens to an event emitted by the shell; resolves with the function that stops listening. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const b = bridge();
  if (!b) return Promise.reject(MISSING_BRIDGE);
  return b.listen(event, (payload) => handler(payload as T));
}

/**
 * Collects listeners for one view. Registering is asynchronous, so a registration that completes
 * after the view has gone is undone at once instead of leaking a handler.
 */
export class Listeners {
  private unlisteners: Unlisten[] = [];
  private closed = false;

  add<T>(event: string, handler: (payload: T) => void): void {
    listen<T>(event, (payload) => {
      if (!this.closed) handler(payload);
    }).then(
      (unlisten) => {
        if (this.closed) unlisten();
        else this.unlisteners.push(unlisten);
      },
      () => undefined,
    );
  }

  dispose(): void {
    this.closed = true;
    for (const unlisten of this.unlisteners.splice(0)) unlisten();
  }

  get disposed(): boolean {
    return this.closed;
  }
}

/** The key-value store file the interface keeps its state in (shared by both windows). */
const STORE_FILE = STORE.file;

let storeLoaded: Promise<unknown> | undefined;

// The native store is shared by both windows and auto-saves; loading it once per document is
// enough, and loading again must not race a pending save.
function loadStore(): Promise<unknown> {
  if (!storeLoaded) {
    storeLoaded = invoke(COMMANDS.storeLoad, { path: STORE_FILE }).catch((e: unknown) => {
      storeLoaded = undefined;
      throw e;
    });
  }
  return storeLoaded;
}

export const store = {
  async get<T = unknown>(key: string): Promise<T | null> {
    await loadStore();
    const value = await invoke<T | null>(COMMANDS.storeGet, { path: STORE_FILE, key });
    return value ?? null;
  },
  async set(key: string, value: unknown): Promise<void> {
    // A file that cannot be read is set aside by the shell on a change (it keeps the old file beside
    // the new one), so a failed load does not stop the write: signing in repairs the store.
    await loadStore().catch(() => undefined);
    await invoke(COMMANDS.storeSet, { path: STORE_FILE, key, value });
  },
  async delete(key: string): Promise<boolean> {
    await loadStore();
    return Boolean(await invoke(COMMANDS.storeDelete, { path: STORE_FILE, key }));
  },
};

/** The API key signing in stored, or null when signed out. Rejects when the store cannot be read. */
export async function storedKey(): Promise<string | null> {
  const stored = await store.get(STORE.apiKey);
  return typeof stored === 'string' && stored !== '' ? stored : null;
}

/** Opens an http or https address in the default browser; anything else is refused. */
export function openUrl(url: string): Promise<void> {
  let scheme = '';
  try {
    scheme = new URL(url).protocol;
  } catch {
    // not an absolute address: refused below
  }
  if (scheme !== 'http:' && scheme !== 'https:') {
    return Promise.reject('只能在浏览器中打开 http 或 https 地址');
  }
  return invoke<void>(COMMANDS.openUrl, { url });
}

export function hideWindow(): Promise<void> {
  return invoke<void>(COMMANDS.windowHide);
}

export function exitApp(code = 0): Promise<void> {
  return invoke<void>(COMMANDS.appExit, { code });
}

export function restartApp(): Promise<void> {
  return invoke<void>(COMMANDS.appRestart);
}

/** Tells the shell whether this document is busy (see ui/busy.ts). Outside the shell nobody is told. */
export function setBusy(busy: boolean): void {
  invoke(COMMANDS.appSetBusy, { busy }).catch(() => undefined);
}

export interface DownloadProgress {
  downloaded: number;
  total: number | null;
}

/** Downloads and installs the update named by `rid`, reporting progress while it downloads. */
export async function downloadAndInstall(
  rid: unknown,
  onProgress: (progress: DownloadProgress) => void,
): Promise<void> {
  const unlisten = await listen<Partial<DownloadProgress> | null>(EVENTS.updateProgress, (p) => {
    const total = p?.total;
    onProgress({
      downloaded: typeof p?.downloaded === 'number' ? p.downloaded : 0,
      total: typeof total === 'number' && total > 0 ? total : null,
    });
  }).catch(() => undefined);
  try {
    await invoke(COMMANDS.downloadAndInstallUpdate, { rid });
  } finally {
    unlisten?.();
  }
}

/** Events the shell sends to this window when it gains or loses focus. */
export const FOCUS_EVENT = EVENTS.focus;
