import { setBusy } from '../platform';

/**
 * Reports to the shell whether the document is busy, from the state of its models: the shell lets
 * the view of a window hidden for a while go only while its document is idle. The first value is
 * sent whatever it is, since the shell may still hold the value of the document this one replaces
 * (one whose web process died while it was busy); after that, only changes. Returns the function
 * that stops reporting.
 */
export function reportBusy(models: { subscribe(notify: () => void): () => void }[], busy: () => boolean): () => void {
  let last: boolean | undefined;
  const report = () => {
    const now = busy();
    if (now === last) return;
    last = now;
    setBusy(now);
  };
  report();
  const stops = models.map((model) => model.subscribe(report));
  return () => stops.forEach((stop) => stop());
}
