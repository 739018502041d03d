import { apiBase, COMMANDS, downloadAndInstall, invoke, restartApp, type DownloadProgress } from '../platform';
import { errorText } from '../service/errors';
import { Model } from '../ui/model';
import { isForcedUpdate } from './forced';

export interface UpdateInfo {
  version: string;
  notes: string;
  forceUpdate: boolean;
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
      notes: typeof r.body === 'string' ? r.body.trim() : '',
      forceUpdate: isForcedUpdate(r.rawJson),
    },
  };
}

/** The offer of a newer version, made once per start of the main view. */
export class UpdateOffer extends Model<UpdateState> {
  private handle: UpdateHandle | null = null;
  private gone = false;

  constructor(private readonly setStatus: (text: string) => void) {
    super({ open: false, updating: false, info: null, progress: null, error: null });
  }

  async start(): Promise<void> {
    const found = await checkForUpdate();
    if (!found || this.gone) return;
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
    try {
      await downloadAndInstall(handle.rid, (progress) => this.set({ progress }));
      this.setStatus('更新完成，正在重启…');
      await restartApp();
    } catch (e) {
      // The bar goes with the attempt: what it had counted says nothing about the next one.
      const error = '更新失败：' + errorText(e);
      this.set({ updating: false, progress: null, error });
      this.setStatus(error);
    }
  }

  dispose(): void {
    this.gone = true;
  }
}
