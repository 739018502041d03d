import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

let nextId = 0;

/**
 * A modal card over the dimmed window. `cover` also covers the title bar (the window then offers
 * no way around the dialog).
 */
export function Dialog(props: {
  title: string;
  body: ComponentChildren;
  cover?: boolean;
  layer: 'install' | 'update' | 'quit';
  children: ComponentChildren;
}) {
  const id = useRef(`dialog-${++nextId}`).current;
  const card = useRef<HTMLDivElement>(null);
  useEffect(() => {
    card.current?.querySelector<HTMLButtonElement>('button:not([disabled])')?.focus();
  }, []);
  return (
    <div class={`overlay overlay-${props.layer}${props.cover ? ' overlay-cover' : ''}`} data-ostrel-no-drag="">
      <div
        class="dialog"
        ref={card}
        role="dialog"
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
        <div class="dialog-actions">{props.children}</div>
      </div>
    </div>
  );
}

export function Button(props: {
  label: string;
  accent?: boolean;
  disabled?: boolean;
  onClick?: () => void;
}) {
  return (
    <button
      type="button"
      class={props.accent ? 'btn btn-accent' : 'btn'}
      data-ostrel-no-drag=""
      disabled={props.disabled}
      onClick={props.onClick}
    >
      {props.label}
    </button>
  );
}
