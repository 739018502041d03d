const pad = (n: number) => String(n).padStart(2, '0');

/**
 * The meta line of a usage record that the last refresh could not bring up to date: when it was
 * current, with the date when that was not today.
 */
export function staleUsageText(syncedAt: number, now = Date.now()): string {
  const at = new Date(syncedAt);
  const day = at.toDateString() === new Date(now).toDateString() ? '' : `${at.getMonth() + 1}-${at.getDate()} `;
  return `上次同步 ${day}${pad(at.getHours())}:${pad(at.getMinutes())} · 同步失败`;
}
