import { Bolt } from './Bolt';
import type { UsageMeterModel } from './compute';

/** The CSS width of the fill: a week with anything left always shows at least a 6 px sliver. */
export function meterFillWidth(meter: UsageMeterModel): string {
  return meter.state === 'none' || meter.state === 'empty' ? '0' : `max(${meter.fillPercent.toFixed(3)}%, 6px)`;
}

/** The thin week bar, coloured and decorated by the meter's state. */
export function UsageMeter({ meter }: { meter: UsageMeterModel }) {
  const { state } = meter;
  const width = meterFillWidth(meter);
  return (
    <div
      class={`usage-meter state-${state}`}
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={meter.percent}
      aria-label={`本周剩余 ${meter.displayPercent}`}
    >
      <div class="usage-meter-track">
        <div class="usage-meter-fill" style={{ width }}>
          {state === 'ample' && (
            <>
              <span class="usage-meter-sheen" aria-hidden="true" />
              <Bolt class="usage-meter-bolt" />
            </>
          )}
        </div>
        {state === 'critical' && <span class="usage-meter-spark" aria-hidden="true" />}
        {state === 'empty' && (
          <>
            <span class="usage-meter-empty-flash" aria-hidden="true" />
            <Bolt class="usage-meter-empty-bolt" />
          </>
        )}
      </div>
    </div>
  );
}
