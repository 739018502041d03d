import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { UsageSummary } from '../meter/UsageSummary';
import type { UsageRecord } from '../service/usage';
import { Button, Dialog, SAFE_BUTTON } from '../ui/Dialog';
import { useModel } from '../ui/model';
import { UpdateDialog } from '../update/UpdateDialog';
import { MainController, shownSignedIn, type MainState } from './MainController';
import { formatPlanDate, planPeriodLabel } from './plan';

/**
 * Whether Codex uses the service: a badge that keeps its width while the plan's name gives way. A
 * configuration whose key the service refuses is in place but does not work.
 */
function CodexBadge({ applied, keyRefused }: { applied: boolean; keyRefused: boolean }) {
  if (applied && keyRefused) return <span class="codex-badge codex-refused">Codex 授权失效</span>;
  return (
    <span class={applied ? 'codex-badge codex-applied' : 'codex-badge'}>{applied ? 'Codex 已接入' : 'Codex 未接入'}</span>
  );
}

function PlanLine({ usage, state }: { usage: UsageRecord; state: Readonly<MainState> }) {
  const { plan } = usage;
  const badge = <CodexBadge applied={state.codexApplied} keyRefused={state.usageFailure?.keyRefused === true} />;
  if (!plan) {
    return (
      <div class="plan-line">
        <span class="plan-info plan-none">暂无订阅</span>
        {badge}
      </div>
    );
  }
  const endsAt = formatPlanDate(plan.endsAt);
  return (
    <div class="plan-line">
      <span class="plan-info">
        <span class="plan-name" title={plan.name ?? undefined}>
          {plan.name}
        </span>
        {plan.period != null && plan.period !== '' && <span class="plan-period">{planPeriodLabel(plan.period)}</span>}
        {endsAt && <span class="plan-end">至 {endsAt}</span>}
      </span>
      {badge}
    </div>
  );
}

function UsageBlock({ state }: { state: Readonly<MainState> }) {
  const signedIn = shownSignedIn(state);
  if (signedIn === null) {
    // Neither signed in nor out yet: nothing that a moment later turns out wrong.
    return (
      <section class="usage-block">
        <div class="usage-number usage-placeholder">…</div>
        <div class="usage-sub">正在读取登录信息…</div>
      </section>
    );
  }
  if (!signedIn) {
    return (
      <section class="usage-block">
        <div class="usage-number usage-placeholder">未登录</div>
        <div class="usage-sub">授权后自动写入本机 Codex 配置</div>
      </section>
    );
  }
  if (!state.usage && state.usageFailure) {
    return (
      <section class="usage-block">
        <div class="usage-number usage-placeholder usage-failed">用量获取失败</div>
        <div class="usage-sub usage-failure-reason">{state.usageFailure.reason}</div>
      </section>
    );
  }
  if (!state.usage) {
    return (
      <section class="usage-block">
        <div class="usage-number usage-placeholder">…</div>
        <div class="usage-sub">同步用量中…</div>
      </section>
    );
  }
  return (
    <section class="usage-block">
      <PlanLine usage={state.usage} state={state} />
      <UsageSummary usage={state.usage} staleSince={state.usageFailure ? state.syncedAt : null} />
    </section>
  );
}

/**
 * Keeps the keyboard focus among the buttons when the focused one is disabled or replaced (the
 * sign-in button turning into "等待授权…" and "取消", and back): the first enabled button takes it,
 * never a destructive one, where one more key press would act at once.
 */
function useFocusKept(row: { current: HTMLElement | null }): void {
  const last = useRef<HTMLElement | null>(null);
  useEffect(() => {
    const el = row.current;
    const remember = (event: FocusEvent) => (last.current = event.target as HTMLElement);
    el?.addEventListener('focusin', remember);
    return () => el?.removeEventListener('focusin', remember);
  }, [row]);
  useLayoutEffect(() => {
    const was = last.current;
    if (!was || (document.activeElement && document.activeElement !== document.body)) return;
    if (was.isConnected && !(was as HTMLButtonElement).disabled) return;
    row.current?.querySelector<HTMLElement>(SAFE_BUTTON)?.focus();
  });
}

function Actions({ c, state }: { c: MainController; state: Readonly<MainState> }) {
  const row = useRef<HTMLDivElement>(null);
  useFocusKept(row);
  const blocked = state.busy || state.installConfirmOpen;
  const signedIn = shownSignedIn(state);
  let rows;
  // Every button is keyed by its action: one that takes another's place is another element, so
  // the focus never stays on a slot whose button changed under it.
  // A sign-in may run while a refused key is still stored: it replaces that key.
  if (state.authorizing) {
    rows = (
      <div class="action-row">
        <Button key="waiting" label="等待授权…" disabled />
        <Button key="cancel" label="取消" accent onClick={() => void c.cancelSignIn()} />
      </div>
    );
  } else if (signedIn) {
    rows = (
      <>
        <div class="action-row">
          <Button key="refresh" label="刷新" disabled={blocked} onClick={() => void c.refresh()} />
          {state.usageFailure?.keyRefused ? (
            <Button key="sign-in" label="一键授权登录" accent disabled={blocked} onClick={() => void c.startSignIn()} />
          ) : (
            <Button key="buy" label="购买" accent disabled={blocked} onClick={() => void c.openBuyPage()} />
          )}
          <Button key="sign-out" label="退出" destructive disabled={blocked} onClick={() => void c.signOut()} />
        </div>
        <div class="action-row">
          <Button key="install" label="安装" disabled={blocked} onClick={() => void c.installConfig()} />
          <Button key="clear" label="清除配置" destructive disabled={blocked} onClick={() => void c.clearConfig()} />
        </div>
      </>
    );
  } else if (signedIn === false) {
    rows = (
      <div class="action-row">
        <Button key="sign-in" label="一键授权登录" accent disabled={blocked} onClick={() => void c.startSignIn()} />
        {(state.codexApplied || state.busy) && (
          <Button key="clear" label="清除配置" destructive disabled={blocked} onClick={() => void c.clearConfig()} />
        )}
      </div>
    );
  }
  return (
    <div class="actions" ref={row}>
      {rows}
    </div>
  );
}

/**
 * The status line: a two-line box. A text cut off there ends in "… 更多", and a click, Enter or
 * Space then shows it whole in a card over the window, which Escape or a click outside closes.
 * The text can be selected and copied (a click that ends a selection does not toggle), so it is
 * no drag region.
 */
function StatusLine({ text }: { text: string }) {
  const [expanded, setExpanded] = useState(false);
  const [cut, setCut] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => setExpanded(false), [text]);
  // Measured once drawn: a layout forced while the first render runs may come before the style
  // sheet applies, measure the box unstyled, and start the buttons' colour transitions from the
  // engine's grey.
  useEffect(() => {
    const el = box.current as HTMLElement;
    setCut(el.scrollHeight > el.clientHeight + 1);
  }, [text]);
  const toggle = () => {
    if (window.getSelection()?.isCollapsed !== false) setExpanded(!expanded);
  };
  return (
    <>
      <div class="status-slot" role="status" data-ostrel-no-drag="">
        <div
          ref={box}
          class={cut ? 'status status-cut' : 'status'}
          role={cut ? 'button' : undefined}
          tabIndex={cut ? 0 : undefined}
          aria-expanded={cut ? expanded : undefined}
          title={text}
          onClick={cut ? toggle : undefined}
          onKeyDown={(event) => {
            if (!cut) return;
            if (event.key === 'Enter' || event.key === ' ') setExpanded(!expanded);
            else if (event.key === 'Escape' && expanded) setExpanded(false);
            else return;
            event.preventDefault();
          }}
        >
          {text}
        </div>
      </div>
      {/* Laid out like the dialogs' overlay: a box that grows upwards from its bottom edge was
          left partly unpainted when the window was mapped again (views drawn without compositing).
          The card covers the box and its focus ring whole, so no copy of the text peeks out. */}
      {expanded && (
        <div class="status-overlay" data-ostrel-no-drag="" onClick={(event) => event.target === event.currentTarget && setExpanded(false)}>
          <div class="status-full" onClick={toggle}>
            {text}
          </div>
        </div>
      )}
    </>
  );
}

// Tab past the last control goes round to the first (and Shift+Tab back from the first to the
// last): the focus would otherwise leave the page for the web view itself, a stop that shows
// nothing. A dialog keeps its own round, and has handled the key by then.
document.addEventListener('keydown', (event) => {
  if (event.key !== 'Tab' || event.defaultPrevented) return;
  const stops = document.querySelectorAll<HTMLElement>('button:not([disabled]),[tabindex="0"]');
  const [from, to] = event.shiftKey ? [0, stops.length - 1] : [stops.length - 1, 0];
  if (stops.length === 0 || document.activeElement !== stops[from]) return;
  event.preventDefault();
  stops[to].focus();
});

/**
 * The main window: account, usage, actions and the status line. The window has no native title
 * bar: `-webkit-app-region` marks what drags for web views that honour it, and for the others the
 * shell starts a window move on a primary-button press whose target's closest element carrying
 * `data-ostrel-drag-region` or `data-ostrel-no-drag` is a drag region.
 */
export function MainView() {
  const [c] = useState(() => new MainController());
  const state = useModel(c);
  useEffect(() => {
    void c.start();
    return () => c.dispose();
  }, [c]);

  return (
    <div class="main-view" data-ostrel-drag-region="">
      <header class="title-bar" data-ostrel-drag-region="">
        <span class="brand">Ostrel</span>
        <div class="drag-stretch" data-ostrel-drag-region="" />
        <button type="button" class="win-btn" data-ostrel-no-drag="" aria-label="最小化" onClick={() => c.hide()}>
          −
        </button>
        <button type="button" class="win-btn win-close" data-ostrel-no-drag="" aria-label="关闭" onClick={() => c.openQuitDialog()}>
          ×
        </button>
      </header>

      <UsageBlock state={state} />
      <Actions c={c} state={state} />
      <StatusLine text={state.statusText} />

      {state.installConfirmOpen && (
        <Dialog
          layer="install"
          title="安装成功"
          body={<p>Codex 需重启后才能使新配置生效。是否现在重启？</p>}
          onEscape={() => void c.answerRestart(false)}
        >
          <Button label="稍后" disabled={state.restarting} onClick={() => void c.answerRestart(false)} />
          <Button
            label={state.restarting ? '重启中…' : '重启'}
            accent
            disabled={state.restarting}
            onClick={() => void c.answerRestart(true)}
          />
        </Dialog>
      )}
      <UpdateDialog offer={c.updateOffer} />
      {state.quitOpen && (
        <Dialog
          layer="quit"
          title="退出应用"
          body={<p>确定要退出 Ostrel 吗？退出后托盘 / 菜单栏图标也会关闭。</p>}
          onEscape={() => c.closeQuitDialog()}
        >
          <Button label="取消" disabled={state.quitting} onClick={() => c.closeQuitDialog()} />
          <Button label={state.quitting ? '退出中…' : '退出'} accent disabled={state.quitting} onClick={() => void c.quit()} />
        </Dialog>
      )}
    </div>
  );
}
