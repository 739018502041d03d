import type { UsageRecord } from '../service/usage';
import { computeUsageMeter, meterStateHints, rawQuota } from './compute';
import { formatTokenCount } from './format';
import { staleUsageText } from './stale';
import { UsageMeter } from './UsageMeter';

/**
 * The main window's usage block: tokens left, the bar, and what was used of the quota. `staleSince`
 * marks a record that the last refresh could not renew: the bar is dimmed and the meta line says
 * when it was current.
 */
export function UsageSummary({ usage, staleSince = null }: { usage: UsageRecord; staleSince?: number | null }) {
  const meter = computeUsageMeter(usage);
  const stateClass = `state-${meter.state}`;
  const hint = meterStateHints[meter.state];
  return (
    <div class={staleSince === null ? 'usage-summary' : 'usage-summary usage-stale'}>
      <div class="usage-head">
        <div class={meter.state === 'empty' ? 'usage usage-empty' : 'usage'}>
          <span class="usage-label">本周剩余</span>
          <span class="usage-number">{formatTokenCount(usage.balance)}</span>
        </div>
        <span class={`usage-pct ${stateClass}`} title={hint}>
          {meter.displayPercent}
        </span>
      </div>
      <UsageMeter meter={meter} />
      <div class="meta">
        {hint && (
          <>
            <span class={`meta-hint ${stateClass}`}>{hint}</span>
            {' · '}
          </>
        )}
        {staleSince === null
          ? `本周已用 ${formatTokenCount(meter.used)} / 周额度 ${formatTokenCount(rawQuota(usage))}`
          : staleUsageText(staleSince)}
      </div>
    </div>
  );
}
