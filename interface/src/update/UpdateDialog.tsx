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

/** The offer of a newer version of the shell. */
export function UpdateDialog({ offer }: { offer: UpdateOffer }) {
  const { open, updating, info, progress, error } = useModel(offer);
  if (!open || !info) return null;
  return (
    <Dialog
      layer="update"
      cover={info.forceUpdate}
      title={`发现新版本 ${info.version}`}
      body={
        <>
          <p class="update-notes">{info.notes || '有可用更新，建议立即安装。'}</p>
          {updating && progress && <Progress progress={progress} />}
        </>
      }
      error={error}
      onEscape={info.forceUpdate ? undefined : () => offer.later()}
    >
      {!info.forceUpdate && <Button label="稍后" disabled={updating} onClick={() => offer.later()} />}
      <Button label={updating ? '更新中…' : '更新'} accent disabled={updating} onClick={() => void offer.install()} />
    </Dialog>
  );
}
