import { useModel } from '../ui/model';
import { Button, Dialog } from '../ui/Dialog';
import type { UpdateOffer } from './UpdateOffer';
import type { DownloadProgress } from '../platform';

function megabytes(bytes: number): string {
  return (bytes / 1_048_576).toFixed(1) + ' MB';
}

function Progress({ progress }: { progress: DownloadProgress }) {
  const { downloaded, total } = progress;
  const percent = total ? Math.min(100, Math.round((downloaded / total) * 100)) : undefined;
  return (
    <div class="update-progress">
      <div
        class={percent === undefined ? 'update-progress-track indeterminate' : 'update-progress-track'}
        role="progressbar"
        aria-label="下载进度"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <div class="update-progress-fill" style={percent === undefined ? undefined : { width: `${percent}%` }} />
      </div>
      <span class="update-progress-text">
        {total ? `${megabytes(downloaded)} / ${megabytes(total)}` : megabytes(downloaded)}
      </span>
    </div>
  );
}

/**
 * The offer of a newer version of the shell. After a failed attempt the install button retries,
 * the new version can be downloaded by hand, and a forced update, which cannot be put off, offers
 * to quit instead.
 */
export function UpdateDialog({ offer }: { offer: UpdateOffer }) {
  const { open, updating, info, progress, error } = useModel(offer);
  if (!open || !info) return null;
  const failed = error !== null && !updating;
  return (
    <Dialog
      layer="update"
      cover={info.forceUpdate}
      title={`发现新版本 ${info.version}`}
      body={
        <>
          {info.forceUpdate && (
            <p class="update-required">
              这是必需的更新：服务已不再支持当前版本{info.currentVersion && ` ${info.currentVersion}`}，更新后才能继续使用。
            </p>
          )}
          <p class="update-notes">{info.notes || '有可用更新，建议立即安装。'}</p>
          {updating && progress && <Progress progress={progress} />}
        </>
      }
      error={error}
      after={
        failed && (
          <button type="button" class="link-btn" data-ostrel-no-drag="" onClick={() => offer.downloadByHand()}>
            手动下载新版本
          </button>
        )
      }
      onEscape={info.forceUpdate ? undefined : () => offer.later()}
    >
      {!info.forceUpdate && <Button label="稍后" disabled={updating} onClick={() => offer.later()} />}
      {info.forceUpdate && failed && <Button label="退出应用" onClick={() => offer.quit()} />}
      <Button
        label={updating ? '更新中…' : failed ? '重试' : '更新'}
        accent
        disabled={updating}
        onClick={() => void offer.install()}
      />
    </Dialog>
  );
}
