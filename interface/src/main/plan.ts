export const planPeriodLabels: Record<string, string> = {
  MONTHLY: '月付',
  YEARLY: '年付',
  ONCE: '一次性',
};

/** The label of a plan period code; an unknown code is shown as it is. */
export function planPeriodLabel(period: string): string {
  return Object.prototype.hasOwnProperty.call(planPeriodLabels, period) ? planPeriodLabels[period] : period;
}

/** A date text as YYYY-MM-DD in local time, or null when there is none or it does not parse. */
export function formatPlanDate(value: string | null | undefined): string | null {
  if (typeof value !== 'string' || value === '') return null;
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return null;
  const pad = (n: number, width: number) => String(n).padStart(width, '0');
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}
