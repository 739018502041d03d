import { EVENTS, Listeners, setBusy, storedKey } from '../platform';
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

/** The hover panel's data: read the key, fetch the usage, again each time the panel is shown. */
export class TrayPanelModel extends Model<TrayPanelState> {
  private readonly events = new Listeners();
  private generation = 0;

  constructor() {
    super({ usage: null, syncedAt: null, signedIn: false, loading: true, error: null, keyRefused: false });
  }

  start(): void {
    // The panel only reads, so it is never busy; it says so once, as every document does (reportBusy).
    setBusy(false);
    this.events.add(EVENTS.trayUsageRefresh, () => void this.refresh());
    void this.refresh();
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
      const key = await storedKey();
      if (!current()) return;
      if (!key) {
        this.set({ signedIn: false, usage: null, syncedAt: null, error: null, keyRefused: false });
      } else {
        this.set({ signedIn: true });
        const usage = await fetchUsage(key);
        if (current()) this.set({ usage, syncedAt: Date.now(), error: null, keyRefused: false });
      }
    } catch (e) {
      if (current()) this.set({ error: usageErrorText(e), keyRefused: keyRefused(e) });
    } finally {
      if (current()) this.set({ loading: false });
    }
  }
}
