import { useEffect, useState } from 'preact/hooks';
import { computeUsageMeter, meterStateHints, rawQuota } from '../meter/compute';
import { formatTokenCount } from '../meter/format';
import { staleUsageText } from '../meter/stale';
import { UsageMeter } from '../meter/UsageMeter';
import type { UsageRecord } from '../service/usage';
import { useModel } from '../ui/model';
import { TrayPanelModel } from './TrayPanelModel';

function Message({ title, body, more }: { title: string; body: string; more?: string }) {
  return (
    <>
      <div class="tray-head">
        <span class="tray-title">{title}</span>
      </div>
      <div class="tray-body">{body}</div>
      {more && <div class="tray-meta">{more}</div>}
    </>
  );
}

/** The record, its bar and its meta line; `staleSince` marks a record the last refresh could not renew. */
function UsageData({ usage, staleSince }: { usage: UsageRecord; staleSince: number | null }) {
  const meter = computeUsageMeter(usage);
  const stateClass = `state-${meter.state}`;
  const hint = meterStateHints[meter.state];
  const title = usage.plan ? (usage.plan.name ?? '暂无订阅') : '暂无订阅';
  return (
    <>
      <div class="tray-head">
        <span class="tray-title">{title}</span>
        <span class={`usage-pct ${stateClass}`}>{meter.displayPercent}</span>
      </div>
      <div class={meter.state === 'empty' ? 'tray-panel-balance usage-empty' : 'tray-panel-balance'}>
        <span class="usage-label">剩余</span>
        <span class="tray-balance-number">{formatTokenCount(usage.balance)}</span>
      </div>
      <UsageMeter meter={meter} />
      <div class="tray-meta">
        {staleSince !== null ? (
          staleUsageText(staleSince)
        ) : hint ? (
          <span class={`meta-hint ${stateClass}`}>{hint}</span>
        ) : (
          `已用 ${formatTokenCount(meter.used)} / ${formatTokenCount(rawQuota(usage))}`
        )}
      </div>
    </>
  );
}

/** The panel shown under the tray icon: plan, tokens left and the meter. It only reads. */
export function TrayPanelView() {
  const [model] = useState(() => new TrayPanelModel());
  const { usage, syncedAt, signedIn, loading, error, keyRefused } = useModel(model);
  useEffect(() => {
    model.start();
    return () => model.dispose();
  }, [model]);

  let content;
  if (!signedIn) content = <Message title="Ostrel" body="未登录 · 打开主窗口授权" />;
  else if (loading && !usage) content = <Message title="本周用量" body="同步中…" />;
  // The panel only reads: a refused key is renewed through the main window's sign-in.
  else if (error && !usage) content = <Message title="用量获取失败" body={error} more={keyRefused ? '打开主窗口授权' : undefined} />;
  else if (!usage) content = <Message title="本周用量" body="暂无数据" />;
  else content = <UsageData usage={usage} staleSince={error ? syncedAt : null} />;
  return <div class={usage && error ? 'tray-panel usage-stale' : 'tray-panel'}>{content}</div>;
}
