import {
  applyCodexConfig,
  clearCodexConfig,
  codexConfigStatus,
  injectedModelsSuffix,
  restartCodex,
  type CodexConfigStatus,
} from '../codex/commands';
import {
  apiBase,
  EVENTS,
  exitApp,
  FOCUS_EVENT,
  hideWindow,
  isReload,
  keepViewState,
  keptViewState,
  Listeners,
  openUrl,
  STORE,
  store,
  storedKey,
  type KeptViewState,
} from '../platform';
import { errorText } from '../service/errors';
import { fetchModelList } from '../service/models';
import { isObject, request, withKey } from '../service/request';
import { fetchUsage, isSubscribed, keyRefused, usageErrorText, type UsageRecord } from '../service/usage';
import { reportBusy } from '../ui/busy';
import { Model } from '../ui/model';
import { UpdateOffer } from '../update/UpdateOffer';
import { isBusy } from './busy';
import { backgroundReplacesStatus } from './refreshRule';
import { SignInFlow } from './signIn';

/** Why the last usage fetch failed; `keyRefused` when only signing in again can help. */
export interface UsageFailure {
  reason: string;
  keyRefused: boolean;
}

export interface MainState {
  /** False until the store has been read: the view shows what the shell kept, or nothing. */
  keyRead: boolean;
  key: string | null;
  /** Whether the window was signed in when the shell last heard of it; null when it never did. */
  keptSignedIn: boolean | null;
  usage: UsageRecord | null;
  /** When `usage` was received (ms since the epoch); with a `usageFailure` it is out of date. */
  syncedAt: number | null;
  /** When the last sync ended, well or not; null before the first. */
  checkedAt: number | null;
  usageFailure: UsageFailure | null;
  statusText: string;
  /** The status line is the result of the user's action, which background refreshes leave alone. */
  statusFromAction: boolean;
  busy: boolean;
  authorizing: boolean;
  codexApplied: boolean;
  installConfirmOpen: boolean;
  restarting: boolean;
  quitOpen: boolean;
  quitting: boolean;
}

const INITIAL: MainState = {
  keyRead: false,
  key: null,
  keptSignedIn: null,
  usage: null,
  syncedAt: null,
  checkedAt: null,
  usageFailure: null,
  statusText: '',
  statusFromAction: false,
  busy: false,
  authorizing: false,
  codexApplied: false,
  installConfirmOpen: false,
  restarting: false,
  quitOpen: false,
  quitting: false,
};

export const INSTALLED_LATER = '已安装 Codex 配置 · 请手动重启 Codex 使配置生效';
export const CLEARED = '已清除 Codex 配置（已还原备份）';
const SIGNED_OUT = '已退出桌面会话（Codex 配置仍保留，可用「清除配置」移除）';

/** The window as the shell kept it (its view released, or its web process gone): drawn at once. */
function initialState(): MainState {
  const kept = keptViewState();
  if (!kept) return INITIAL;
  const { usage, view } = kept;
  return {
    ...INITIAL,
    keptSignedIn: view?.signedIn ?? (usage ? true : null),
    usage: (usage?.record as UsageRecord | null | undefined) ?? null,
    syncedAt: usage?.syncedAt ?? null,
    checkedAt: usage?.checkedAt ?? null,
    usageFailure: usage?.failure ?? null,
    statusText: view?.statusText ?? '',
    statusFromAction: view?.statusFromAction ?? false,
    codexApplied: view?.codexApplied ?? false,
  };
}

/** Whether the view shows the signed-in window: from the store once read, until then as kept. */
export function shownSignedIn(state: Readonly<MainState>): boolean | null {
  return state.keyRead ? state.key !== null : state.keptSignedIn;
}

/** What the shell keeps of the window: nothing before the store has been read. */
function viewStateOf(state: Readonly<MainState>): KeptViewState | null {
  if (!state.keyRead) return null;
  const kept: KeptViewState = {
    view: {
      signedIn: state.key !== null,
      statusText: state.statusText,
      statusFromAction: state.statusFromAction,
      codexApplied: state.codexApplied,
    },
  };
  if (state.checkedAt !== null) {
    kept.usage = { record: state.usage, syncedAt: state.syncedAt, checkedAt: state.checkedAt, failure: state.usageFailure };
  }
  return kept;
}

/** The open install-success question; every caller that asks while it is open shares its answer. */
interface RestartQuestion {
  answer: Promise<string>;
  resolve(text: string): void;
}

/** Everything the main window does; `MainView` only draws its state and forwards clicks. */
export class MainController extends Model<MainState> {
  readonly updateOffer = new UpdateOffer((text) => this.setStatus(text));
  private readonly signIn = new SignInFlow({
    setStatus: (text) => this.setStatus(text),
    setAuthorizing: (flag) => this.set({ authorizing: flag, busy: flag }),
    completeSignIn: (key) => this.completeSignIn(key),
  });
  private readonly events = new Listeners();
  private restartQuestion: RestartQuestion | null = null;
  private stopBusyReport: (() => void) | undefined;
  private stopViewReport: (() => void) | undefined;

  constructor() {
    super(initialState());
  }

  /** Puts the result of the user's action on the status line. */
  setStatus(statusText: string): void {
    this.set({ statusText, statusFromAction: true });
  }

  /** Start-up: offer updates, listen to the shell, then configure Codex for a subscribed key. */
  async start(): Promise<void> {
    this.stopBusyReport = reportBusy([this, this.updateOffer], () => isBusy(this.state, this.updateOffer.state));
    this.stopViewReport = this.reportView();
    void this.updateOffer.start(isReload());
    this.events.add(EVENTS.configInstalled, () => void this.onTrayInstalled());
    this.events.add(EVENTS.configCleared, () => {
      void this.refreshStatus();
      this.setStatus(CLEARED);
    });
    // Codex's files changed behind the window's back: the badge follows.
    this.events.add(EVENTS.configChanged, () => void this.refreshStatus());
    this.events.add<unknown>(EVENTS.configError, (payload) => this.setStatus(errorText(payload)));
    this.events.add(FOCUS_EVENT, () => {
      const { key } = this.state;
      if (!key) return;
      void this.refreshUsage(key, { background: true });
      void this.refreshStatus();
    });

    let key: string | null;
    try {
      key = await storedKey();
    } catch (e) {
      // Signed out either way; the shell's text names the file and what is wrong with it.
      if (!this.events.disposed) this.set({ keyRead: true, statusText: '无法读取登录信息：' + errorText(e) });
      return;
    }
    if (this.events.disposed) return;
    this.set({ key, keyRead: true });
    await this.refreshStatus();
    if (!key) return;

    // A reload (after the web process died, or into a rebuilt view) is no start of the app: Codex
    // keeps running as it is, and usage and status are refreshed as on focus, so what an event
    // kept for the new document said on the status line stays.
    const usage = await this.refreshUsage(key, { background: isReload() });
    if (isReload() || !isSubscribed(usage)) return;
    try {
      const status = await this.applyWithModels(key);
      this.set({ codexApplied: status.applied === true });
      this.setStatus(status.applied ? await this.restartCodexMessage() : '订阅有效，但 Codex 配置未生效');
    } catch (e) {
      this.setStatus('订阅有效，写入 Codex 失败：' + errorText(e));
    }
  }

  /**
   * Hands the shell what the window shows at each change of its state (the shell takes only what
   * differs from what it has); returns the function that stops.
   */
  private reportView(): () => void {
    return this.subscribe(() => {
      const kept = viewStateOf(this.state);
      if (kept) keepViewState(kept);
    });
  }

  dispose(): void {
    this.stopBusyReport?.();
    this.stopViewReport?.();
    this.events.dispose();
    this.updateOffer.dispose();
  }

  private async onTrayInstalled(): Promise<void> {
    await this.refreshStatus();
    this.setStatus(await this.askRestart());
  }

  async refreshStatus(): Promise<CodexConfigStatus | undefined> {
    try {
      const status = await codexConfigStatus();
      this.set({ codexApplied: status?.applied === true });
      return status;
    } catch {
      this.set({ codexApplied: false });
      return undefined;
    }
  }

  /** The "刷新" button. */
  refresh(): Promise<unknown> {
    const { key } = this.state;
    return key ? this.refreshUsage(key) : Promise.resolve();
  }

  /**
   * Fetches the usage. A `background` refresh (the window gaining focus, a reload's start) says
   * what it found on the status line only as `backgroundReplacesStatus` allows.
   */
  async refreshUsage(key: string, { background = false } = {}): Promise<UsageRecord | null | undefined> {
    let usage: UsageRecord | null | undefined;
    let failure: UsageFailure | null = null;
    try {
      usage = await fetchUsage(key);
    } catch (e) {
      failure = { reason: usageErrorText(e), keyRefused: keyRefused(e) };
    }
    const before = { text: this.state.statusText, fromAction: this.state.statusFromAction, failing: this.state.usageFailure !== null };
    // A reply that arrives after a sign-out belongs to nobody on screen.
    if (this.state.key === key) {
      const now = Date.now();
      this.set(failure ? { usageFailure: failure, checkedAt: now } : { usage, syncedAt: now, usageFailure: null, checkedAt: now });
    }
    if (!background || backgroundReplacesStatus(before, failure !== null)) {
      // What a sync says is never worth keeping over what the next one finds.
      this.set({ statusText: failure ? failure.reason : '已同步用量', statusFromAction: false });
    }
    return failure ? undefined : usage;
  }

  async applyWithModels(key: string): Promise<CodexConfigStatus> {
    const models = await fetchModelList(key);
    return applyCodexConfig(key, models);
  }

  async restartCodexMessage(): Promise<string> {
    try {
      const outcome = await restartCodex();
      return typeof outcome?.message === 'string' ? outcome.message : '';
    } catch (e) {
      return errorText(e);
    }
  }

  /** Opens the install-success dialog and resolves with the text of the user's answer. */
  askRestart(): Promise<string> {
    if (this.restartQuestion) return this.restartQuestion.answer;
    let resolve!: (text: string) => void;
    const answer = new Promise<string>((r) => (resolve = r));
    this.restartQuestion = { answer, resolve };
    this.set({ installConfirmOpen: true, restarting: false });
    return answer;
  }

  /** The dialog's "稍后" (false) or "重启" (true). */
  async answerRestart(restart: boolean): Promise<void> {
    const question = this.restartQuestion;
    if (!question || this.state.restarting) return;
    let text = INSTALLED_LATER;
    if (restart) {
      this.set({ restarting: true });
      text = await this.restartCodexMessage();
    }
    this.restartQuestion = null;
    this.set({ installConfirmOpen: false, restarting: false });
    question.resolve(text);
  }

  // Sign-in (the flow itself lives in SignInFlow).

  startSignIn(): Promise<void> {
    return this.signIn.start();
  }

  cancelSignIn(): Promise<void> {
    return this.signIn.cancel();
  }

  /** Stores a freshly claimed key and configures Codex for it. Fails only when storing fails. */
  async completeSignIn(key: string): Promise<void> {
    await store.set(STORE.apiKey, key);
    this.set({ key, usage: null, syncedAt: null, checkedAt: null, usageFailure: null });
    try {
      const usage = await this.refreshUsage(key);
      if (isSubscribed(usage)) {
        this.setStatus(await this.applyAndRestart(key));
        await this.refreshStatus();
        return;
      }
      const status = await this.applyWithModels(key);
      this.set({ codexApplied: status.applied === true });
      this.setStatus(status.applied ? await this.askRestart() : '登录成功，但 Codex 配置未生效');
    } catch (e) {
      this.setStatus('登录成功，写入 Codex 失败：' + errorText(e));
    }
  }

  async applyAndRestart(key: string): Promise<string> {
    const status = await this.applyWithModels(key);
    if (!status.applied) return '订阅有效，但 Codex 配置未生效';
    return (await this.restartCodexMessage()) + injectedModelsSuffix(status);
  }

  // Buttons.

  async installConfig(): Promise<void> {
    const { key } = this.state;
    if (!key) return;
    this.set({ busy: true });
    try {
      const status = await this.applyWithModels(key);
      this.set({ codexApplied: status.applied === true });
      if (status.applied) {
        this.setStatus((await this.askRestart()) + injectedModelsSuffix(status));
      } else {
        this.setStatus('安装未生效，请重试或重新授权登录');
      }
    } catch (e) {
      this.setStatus(errorText(e));
    } finally {
      this.set({ busy: false });
    }
  }

  async clearConfig(): Promise<void> {
    this.set({ busy: true });
    try {
      const status = await clearCodexConfig();
      this.set({ codexApplied: status?.applied === true });
      this.setStatus(CLEARED);
    } catch (e) {
      this.setStatus(errorText(e));
    } finally {
      this.set({ busy: false });
    }
  }

  async signOut(): Promise<void> {
    this.set({ busy: true });
    try {
      await store.delete(STORE.apiKey);
    } catch {
      this.set({ busy: false });
      return;
    }
    this.set({ key: null, usage: null, syncedAt: null, checkedAt: Date.now(), usageFailure: null });
    await this.refreshStatus();
    this.setStatus(SIGNED_OUT);
    this.set({ busy: false });
  }

  async openBuyPage(): Promise<void> {
    const { key } = this.state;
    if (!key) return;
    this.set({ busy: true });
    this.setStatus('打开购买页…');
    try {
      if (await this.openSignedInBuyPage(key)) {
        this.setStatus('已打开浏览器购买页');
        return;
      }
      // Without a signed-in link the plain page still works: the user signs in on the web, and
      // that is what the status line says rather than why the link could not be made.
      await openUrl(apiBase() + '/user/plans');
      this.setStatus('已打开购买页（需网页登录）');
    } catch {
      // Nothing could be opened; the status line keeps saying what was tried.
    } finally {
      this.set({ busy: false });
    }
  }

  /** Opens the purchase page through a link that signs the browser in; false when there is none. */
  private async openSignedInBuyPage(key: string): Promise<boolean> {
    try {
      const reply = await request('/api/codex/auth/browser-bridge', {
        method: 'POST',
        headers: withKey(key, { 'Content-Type': 'application/json' }),
        body: JSON.stringify({ next: '/user/plans', client: 'desktop-buy' }),
      });
      const data = reply.body.data;
      const url = isObject(data) && typeof data.url === 'string' ? data.url : '';
      if (!url) return false;
      await openUrl(url);
      return true;
    } catch {
      return false;
    }
  }

  hide(): void {
    hideWindow().catch(() => undefined);
  }

  openQuitDialog(): void {
    this.set({ quitOpen: true });
  }

  closeQuitDialog(): void {
    if (!this.state.quitting) this.set({ quitOpen: false });
  }

  async quit(): Promise<void> {
    if (this.state.quitting) return;
    this.set({ quitting: true });
    try {
      await exitApp(0);
    } catch (e) {
      this.set({ quitting: false, quitOpen: false });
      this.setStatus(errorText(e, '退出失败'));
    }
  }
}
