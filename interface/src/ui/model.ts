import { useEffect, useReducer } from 'preact/hooks';

/**
 * A small observable state holder. The views' logic lives in plain classes built on it, so it can
 * be driven and checked without a DOM; the views subscribe with `useModel`.
 */
export class Model<S extends object> {
  private current: S;
  private readonly subscribers = new Set<() => void>();

  constructor(initial: S) {
    this.current = initial;
  }

  get state(): Readonly<S> {
    return this.current;
  }

  protected set(patch: Partial<S>): void {
    this.current = { ...this.current, ...patch };
    for (const notify of [...this.subscribers]) notify();
  }

  subscribe(notify: () => void): () => void {
    this.subscribers.add(notify);
    return () => this.subscribers.delete(notify);
  }
}

/** Renders the calling view again whenever the model changes; returns the current state. */
export function useModel<S extends object>(model: Model<S>): Readonly<S> {
  const [, bump] = useReducer((n: number) => n + 1, 0);
  useEffect(() => model.subscribe(() => bump(0)), [model]);
  return model.state;
}
