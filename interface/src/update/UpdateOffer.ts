import { apiBase, COMMANDS, downloadAndInstall, exitApp, invoke, openUrl, restartApp, type DownloadProgress } from '../platform';
import { errorText } from '../service/errors';
import { isObject } from '../service/request';
import { Model } from '../ui/model';
import { updateFailureText, type UpdateStep } from './failure';
import { isForcedUpdate } from './forced';

export interface UpdateInfo {
  version: string;
  /** The running version, to say which one a forced update replaces. */
  currentVersion: string;
  notes: string;
  forceUpdate: boolean;
  /** Where the new version can be downloaded by hand when installing it fails. */
  downloadUrl: string;
}

/** The shell's handle of an offered update: `rid` names its update object. */
export interface UpdateHandle {
  rid: unknown;
}

export interface UpdateState {
  open: boolean;
  updating: boolean;
  info: UpdateInfo | null;
  progress: DownloadProgress | null;
  /** The last attempt's failure, shown in the dialog as on the status line; null once retried. */
  error: string | null;
}

/** Asks the shell for a newer version; every failure counts as no update. */
export async function checkForUpdate(): Promise<{ handle: UpdateHandle; info: UpdateInfo } | null> {
  let record: unknown;
  try {
    record = await invoke(COMMANDS.checkDesktopUpdate, { apiBase: apiBase() });
  } catch {
    return null;
  }
  if (typeof record !== 'object' || record === null) return null;
  const r = record as Record<string, unknown>;
  return {
    handle: { rid: r.rid },
    info: {
      version: typeof r.version === 'string' ? r.version : '',
      currentVersion: typeof r.currentVersion === 'string' ? r.currentVersion : '',
      notes: typeof r.body === 'string' ? r.body.trim() : '',
      forceUpdate: isForcedUpdate(r.rawJson),
      downloadUrl: manualDownloadUrl(r.rawJson),
    },
  };
}

/**
 * The file the feed offers for this machine (the feed answers per platform, so its manifest names
 * one); the service's site when the manifest names none or several.
 */
function manualDownloadUrl(manifest: unknown): string {
  const platforms = isObject(manifest) && isObject(manifest.platforms) ? Object.values(manifest.platforms) : [];
  const only = platforms.length === 1 ? platforms[0] : undefined;
  if (isObject(only) && typeof only.url === 'string' && /^https?:\/\//.test(only.url)) return only.url;
  return apiBase() + '/';
}

/**
 * The offer of a newer version, made once per start of the app. A reload's document (the web
 * process died, or the view was rebuilt) offers only a forced update: a plain one was offered when
 * the app started, and "稍后" put it off for the rest of the run.
 */
export class UpdateOffer extends Model<UpdateState> {
  private handle: UpdateHandle | null = null;
  private gone = false;

  constructor(private readonly setStatus: (text: string) => void) {
    super({ open: false, updating: false, info: null, progress: null, error: null });
  }

  async start(forcedOnly = false): Promise<void> {
    const found = await checkForUpdate();
    if (!found || this.gone || (forcedOnly && !found.info.forceUpdate)) return;
    this.handle = found.handle;
    this.set({ info: found.info, open: true });
  }

  /** "稍后": forget the offer for the rest of this run. A forced update cannot be put off. */
  later(): void {
    if (this.state.updating || this.state.info?.forceUpdate) return;
    this.handle = null;
    this.set({ open: false, info: null });
  }

  /** "更新": download and install, then restart into the new version. */
  async install(): Promise<void> {
    if (this.state.updating) return;
    const handle = this.handle;
    if (!handle) {
      this.set({ open: false });
      return;
    }
    this.set({ updating: true, progress: null, error: null });
    this.setStatus('正在下载更新…');
    let step: UpdateStep = 'install';
    try {
      await downloadAndInstall(handle.rid, (progress) => this.set({ progress }));
      step = 'restart';
      this.setStatus('更新完成，正在重启…');
      await restartApp();
    } catch (e) {
      // The bar goes with the attempt: what it had counted says nothing about the next one.
      const error = updateFailureText(e, step);
      this.set({ updating: false, progress: null, error });
      this.setStatus(error);
    }
  }

  /** After a failed install: the new version from the browser, to install by hand. */
  downloadByHand(): void {
    const url = this.state.info?.downloadUrl;
    if (url) openUrl(url).catch(() => undefined);
  }

  /** A forced update that cannot be installed leaves the user no other way than to quit. */
  quit(): void {
    exitApp(0).catch((e: unknown) => this.set({ error: errorText(e, '退出失败') }));
  }

  dispose(): void {
    this.gone = true;
  }
}
