/** The status line as a background refresh finds it. */
export interface StatusBefore {
  text: string;
  /** The text is the result of the user's own action (a button, a tray item, a sign-in). */
  fromAction: boolean;
  /** The last usage sync failed. */
  failing: boolean;
}

/**
 * Whether a background refresh (the window gaining focus, a reload's start) that ended `failed`
 * may put its own text on the status line. It may over a line it wrote itself or an empty one; the
 * result of the user's action gives way only to news: a failure that is new, or a sync that ends
 * one. A failure that goes on says nothing new, however often it is met again.
 */
export function backgroundReplacesStatus(before: StatusBefore, failed: boolean): boolean {
  if (before.text === '' || !before.fromAction) return true;
  return failed !== before.failing;
}
