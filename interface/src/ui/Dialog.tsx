import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';

let nextId = 0;

/** The dialogs' layers from bottom to top; a later one is drawn over an earlier one. */
const LAYERS = ['install', 'update', 'quit'] as const;
type Layer = (typeof LAYERS)[number];

interface OpenDialog {
  layer: Layer;
  overlay: HTMLElement;
  card: HTMLElement;
  onEscape?: () => void;
  /** The control in the card that last had the focus. */
  lastFocused?: HTMLElement;
}

const openDialogs = new Set<OpenDialog>();
const ENABLED_BUTTON = 'button:not([disabled])';
/** A button the focus may be put on without the user's choice: enabled, and not destructive. */
export const SAFE_BUTTON = 'button:not([disabled]):not([data-destructive])';

// What had the focus last: a button that is disabled while its work runs has lost the focus by the
// time that work opens a dialog, and the focus goes back to it all the same.
let lastFocused: Element | null = null;
document.addEventListener('focusin', (event) => {
  if (event.target instanceof Element) lastFocused = event.target;
});

// Whether the keyboard is in use, for the focus rings: WebKit gives :focus-visible to a focus that
// script moves only when the focus it leaves had it, so the buttons that the Tab trap below (or a
// dialog opened by a click) focuses showed no ring in the app's web views.
document.addEventListener('keydown', () => document.documentElement.classList.add('keyboard-nav'), true);
document.addEventListener('pointerdown', () => document.documentElement.classList.remove('keyboard-nav'), true);

/** The dialog drawn on top: the only part of the window that takes input while any is open. */
function topDialog(): OpenDialog | undefined {
  let top: OpenDialog | undefined;
  for (const d of openDialogs) {
    if (!top || LAYERS.indexOf(d.layer) > LAYERS.indexOf(top.layer)) top = d;
  }
  return top;
}

/**
 * Shuts everything beside the top dialog out of input and of the accessibility tree. `inert` does
 * both where the engine has it; Safari 14 (macOS 11's WebKit) has not, and there the Tab trap
 * below keeps the keyboard inside, aria-hidden keeps screen readers out and the overlay takes the
 * pointer.
 */
function shutOut(root: Element): void {
  const top = topDialog();
  const covers = top?.overlay.classList.contains('overlay-cover') ?? false;
  for (const child of root.children) {
    const out = top !== undefined && child !== top.overlay;
    child.toggleAttribute('inert', out);
    if (out) child.setAttribute('aria-hidden', 'true');
    else child.removeAttribute('aria-hidden');
    // What lies under the overlay is blurred; the title bar only when the dialog covers it.
    child.classList.toggle('behind-dialog', out && (covers || !child.classList.contains('title-bar')));
  }
}

/** Tab and Shift+Tab cycle through the top dialog's buttons; Escape closes it if it may be put off. */
function onKeyDown(event: KeyboardEvent): void {
  const top = topDialog();
  if (!top) return;
  if (event.key === 'Escape') {
    if (!top.onEscape) return;
    event.preventDefault();
    top.onEscape();
    return;
  }
  if (event.key !== 'Tab') return;
  event.preventDefault();
  const buttons = [...top.card.querySelectorAll<HTMLElement>(ENABLED_BUTTON)];
  if (buttons.length === 0) {
    top.card.focus();
    return;
  }
  const at = buttons.indexOf(document.activeElement as HTMLElement);
  const step = event.shiftKey ? -1 : 1;
  const next = at === -1 ? (event.shiftKey ? buttons.length - 1 : 0) : (at + step + buttons.length) % buttons.length;
  buttons[next].focus();
}

/** Puts the focus on the dialog's first enabled button, or on the card when it has none. */
function focusInto(dialog: OpenDialog): void {
  (dialog.card.querySelector<HTMLElement>(ENABLED_BUTTON) ?? dialog.card).focus();
}

/**
 * Keeps the focus on a control of the top dialog: when a window that opened a dialog before it had
 * the focus gains it, and when the focused button was disabled while its work ran (it gets the
 * focus back once enabled again, as "重试" after a failed update).
 */
function keepFocusIn(dialog: OpenDialog | undefined): void {
  if (!dialog || dialog !== topDialog()) return;
  const active = document.activeElement;
  if (active !== dialog.card && dialog.card.contains(active)) return;
  const last = dialog.lastFocused;
  if (last?.isConnected && dialog.card.contains(last) && !(last as HTMLButtonElement).disabled) last.focus();
  else focusInto(dialog);
}

const onWindowFocus = () => keepFocusIn(topDialog());

function openDialog(dialog: OpenDialog): void {
  if (openDialogs.size === 0) {
    document.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('focus', onWindowFocus);
  }
  openDialogs.add(dialog);
  if (dialog.overlay.parentElement) shutOut(dialog.overlay.parentElement);
}

function closeDialog(dialog: OpenDialog, root: Element | null): void {
  openDialogs.delete(dialog);
  if (openDialogs.size === 0) {
    document.removeEventListener('keydown', onKeyDown, true);
    window.removeEventListener('focus', onWindowFocus);
  }
  if (root) shutOut(root);
}

/**
 * Gives focus back to what had it before the dialog opened, or, when that is gone, to the first
 * main action of the window (its `.actions` row), never to a destructive one.
 */
function restoreFocus(target: Element | null): void {
  const back = () => target instanceof HTMLElement && target !== document.body && target.isConnected && !(target as HTMLButtonElement).disabled;
  if (back()) (target as HTMLElement).focus();
  // The button that opened a dialog is often disabled until the work behind it has finished,
  // which settles right after the dialog closes.
  else setTimeout(() => (back() ? (target as HTMLElement) : document.querySelector<HTMLElement>(`.actions ${SAFE_BUTTON}`))?.focus());
}

/**
 * A modal card over the dimmed window. `cover` also covers the title bar (the window then offers
 * no way around the dialog). While it is open the rest of the window is shut out; `onEscape` is
 * given only to dialogs that may be put off. `error` is the failure of the dialog's last action,
 * shown above its buttons.
 */
export function Dialog(props: {
  title: string;
  body: ComponentChildren;
  cover?: boolean;
  layer: Layer;
  error?: string | null;
  /** Drawn after the error: what else the user can do about it. */
  after?: ComponentChildren;
  onEscape?: () => void;
  children: ComponentChildren;
}) {
  const id = useRef(`dialog-${++nextId}`).current;
  const overlay = useRef<HTMLDivElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const entry = useRef<OpenDialog | null>(null);
  // The handler closes over the latest state, so each drawing hands over its own.
  if (entry.current) entry.current.onEscape = props.onEscape;

  useLayoutEffect(() => {
    const returnTo = document.activeElement && document.activeElement !== document.body ? document.activeElement : lastFocused;
    const root = overlay.current?.parentElement ?? null;
    const dialog: OpenDialog = {
      layer: props.layer,
      overlay: overlay.current as HTMLElement,
      card: card.current as HTMLElement,
      onEscape: props.onEscape,
    };
    entry.current = dialog;
    const remember = (event: FocusEvent) => {
      if (event.target !== dialog.card) dialog.lastFocused = event.target as HTMLElement;
    };
    dialog.card.addEventListener('focusin', remember);
    openDialog(dialog);
    focusInto(dialog);
    return () => {
      dialog.card.removeEventListener('focusin', remember);
      closeDialog(dialog, root);
      restoreFocus(returnTo);
    };
  }, []);
  // Parts of the window drawn while the dialog is open are shut out as well.
  useEffect(() => {
    if (overlay.current?.parentElement) shutOut(overlay.current.parentElement);
    keepFocusIn(entry.current ?? undefined);
  });

  return (
    <div
      ref={overlay}
      class={`overlay overlay-${props.layer}${props.cover ? ' overlay-cover' : ''}`}
      data-ostrel-no-drag=""
    >
      <div
        class="dialog"
        ref={card}
        role="dialog"
        tabIndex={-1}
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        aria-describedby={`${id}-body`}
      >
        <h2 class="dialog-title" id={`${id}-title`}>
          {props.title}
        </h2>
        <div class="dialog-body" id={`${id}-body`}>
          {props.body}
        </div>
        {props.error && (
          <p class="dialog-error" role="alert">
            {props.error}
          </p>
        )}
        {props.after}
        <div class="dialog-actions">{props.children}</div>
      </div>
    </div>
  );
}

/** A button; a `destructive` one never receives the focus unless the user puts it there. */
export function Button(props: {
  label: string;
  accent?: boolean;
  destructive?: boolean;
  disabled?: boolean;
  onClick?: () => void;
}) {
  return (
    <button
      type="button"
      class={props.accent ? 'btn btn-accent' : 'btn'}
      data-destructive={props.destructive ? '' : undefined}
      data-ostrel-no-drag=""
      disabled={props.disabled}
      onClick={props.onClick}
    >
      {props.label}
    </button>
  );
}
