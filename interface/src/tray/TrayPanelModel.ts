import { EVENTS, keepViewState, keptViewState, Listeners, setBusy, store } from '../platform';
import { fetchUsage, keyRefused, usageErrorText, type UsageRecord } from '../service/usage';
import { Model } from '../ui/model';

export interface TrayPanelState {
  usage: UsageRecord | null;
  /** When `usage` was received (ms since the epoch); with an `error` it is out of date. */
  syncedAt: number | null;
  signedIn: boolean;
  loading: boolean;
  /** The last refresh's failure; it stays while the next refresh runs, so the mark does not flicker. */
  error: string | null;
  /** The last failure says the key is refused: the main window's sign-in is the way out. */
  keyRefused: boolean;
}

/** What the shell kept of the last sync, shown until the panel's own first one has ended. */
function initialState(): TrayPanelState {
  const kept = keptViewState()?.usage;
  // A sync that never was (the main window signed out) leaves nothing to show.
  if (!kept || (kept.syncedAt === null && kept.failure === null)) return { usage: null, syncedAt: null, signedIn: false, loading: true, error: null, keyRefused: false };
  return {
    usage: kept.record as UsageRecord | null,
    syncedAt: kept.syncedAt,
    signedIn: true,
    loading: true,
    error: kept.failure?.reason ?? null,
    keyRefused: kept.failure?.keyRefused ?? false,
  };
}

/**
 * The hover panel's data: read the key, fetch the usage, again each time the panel is shown. Each
 * sync is handed to the shell, which keeps the last one for every window and the tray.
 */
export class TrayPanelModel extends Model<TrayPanelState> {
  private readonly events = new Listeners();
  private generation = 0;

  constructor() {
    super(initialState());
  }

  start(): void {
    // The panel only reads, so it is never busy; it says so once, as every document does (reportBusy).
    setBusy(false);
    this.events.add(EVENTS.trayUsageRefresh, () => void this.refresh());
    void this.refresh();
  }

  private keepUsage(): void {
    const { usage, syncedAt, error, keyRefused } = this.state;
    keepViewState({
      usage: { record: usage, syncedAt, checkedAt: Date.now(), failure: error === null ? null : { reason: error, keyRefused } },
    });
  }

  dispose(): void {
    this.events.dispose();
  }

  async refresh(): Promise<void> {
    // Showing the panel again quickly starts a second refresh; only the latest one may land.
    const generation = ++this.generation;
    const current = () => generation === this.generation;
    this.set({ loading: true });
    try {
      const stored = await store.get('apiKey');
      const key = typeof stored === 'string' && stored !== '' ? stored : null;
      if (!current()) return;
      if (!key) {
        this.set({ signedIn: false, usage: null, syncedAt: null, error: null, keyRefused: false });
      } else {
        this.set({ signedIn: true });
        const usage = await fetchUsage(key);
        if (current()) {
          this.set({ usage, syncedAt: Date.now(), error: null, keyRefused: false });
          this.keepUsage();
        }
      }
    } catch (e) {
      if (current()) {
        this.set({ error: usageErrorText(e), keyRefused: keyRefused(e) });
        if (this.state.signedIn) this.keepUsage();
      }
    } finally {
      if (current()) this.set({ loading: false });
    }
  }
}
