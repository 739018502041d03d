import { openUrl } from '../platform';
import { errorMessage, textMember } from '../service/errors';
import { isObject, request } from '../service/request';

export const POLL_INTERVAL_MS = 2_000;
export const MAX_POLLS = 90;

const TICKET_PATH = '/api/codex/auth/wechat/ticket';

/** What the sign-in flow needs from the main view. */
export interface SignInHost {
  setStatus(text: string): void;
  setAuthorizing(authorizing: boolean): void;
  /** Stores the key and configures Codex; rejects only when the key could not be stored. */
  completeSignIn(key: string): Promise<void>;
}

/** One press of the sign-in button. A cancel marks it aborted; a newer run supersedes it. */
interface Run {
  ticketId: string | null;
  aborted: boolean;
}

function ticketPath(ticketId: string): string {
  // The id is the service's, but it still must not be able to reach another path.
  return `${TICKET_PATH}/${encodeURIComponent(ticketId)}`;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The browser sign-in: create a ticket, open its page, poll it until it is confirmed, claim the
 * key. Each press of the button is its own run; a run that has been superseded by a newer one
 * never touches the view again, so a cancel followed at once by a new sign-in is safe.
 */
export class SignInFlow {
  /** The run that may still be cancelled. */
  private current: Run | null = null;
  /** The most recent run; only it may change the view. */
  private latest: Run | null = null;

  constructor(private readonly host: SignInHost) {}

  async start(): Promise<void> {
    if (this.current) return;
    const run: Run = { ticketId: null, aborted: false };
    this.current = run;
    this.latest = run;
    const status = (text: string) => {
      if (this.latest === run) this.host.setStatus(text);
    };

    this.host.setAuthorizing(true);
    this.host.setStatus('打开浏览器授权…');
    try {
      const created = await request(TICKET_PATH, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ client: 'desktop' }),
      });
      const data = created.body.data;
      const ticketId = isObject(data) ? data.ticketId : undefined;
      if ((typeof ticketId !== 'string' && typeof ticketId !== 'number') || ticketId === '') {
        throw new Error(textMember(created.body, 'error') ?? '创建登录凭证失败');
      }
      run.ticketId = String(ticketId);
      if (run.aborted) {
        // Cancelled while the ticket was being created: give it back at once.
        await this.cancelAtService(run.ticketId);
        return;
      }
      await openUrl(String((data as Record<string, unknown>).deviceUrl ?? ''));
      status('请在浏览器完成登录并授权…');
      await this.poll(run, status);
    } catch (e) {
      status(errorMessage(e, '登录失败'));
    } finally {
      if (this.latest === run) {
        this.current = null;
        this.host.setAuthorizing(false);
      }
    }
  }

  private async poll(run: Run, status: (text: string) => void): Promise<void> {
    const path = ticketPath(run.ticketId as string);
    for (let polls = 0; polls < MAX_POLLS; polls++) {
      await sleep(POLL_INTERVAL_MS);
      if (run.aborted) return;

      const reply = await request(path);
      const ticket = reply.body.data;
      if (!reply.ok || !isObject(ticket)) {
        status(textMember(reply.body, 'error') ?? '登录凭证已失效，请重新点「一键授权登录」');
        return;
      }
      if (ticket.status === 'cancelled') {
        status('授权已取消，可重新登录');
        return;
      }
      if (ticket.status === 'expired') {
        status('登录凭证已过期，请重新点「一键授权登录」');
        return;
      }
      if (ticket.status !== 'confirmed') continue;

      const claim = await request(`${path}/claim`, { method: 'POST' });
      const claimed = claim.body.data;
      if (isObject(claimed) && claimed.status === 'confirmed' && typeof claimed.apiKey === 'string' && claimed.apiKey) {
        await this.host.completeSignIn(claimed.apiKey);
        return;
      }
      if (isObject(claimed) && claimed.status === 'consumed') {
        status('凭证已被领取，请重新点「一键授权登录」');
        return;
      }
      status(textMember(claim.body, 'error') ?? '领取凭证失败');
      return;
    }
    status('登录超时，请重试');
  }

  /** The "取消" button: tell the service, then return to idle. The waiting run notices at its next poll. */
  async cancel(): Promise<void> {
    const run = this.current;
    if (!run) return;
    run.aborted = true;
    this.current = null;
    if (run.ticketId !== null) await this.cancelAtService(run.ticketId);
    if (this.latest === run) {
      this.host.setStatus('已取消授权，可重新登录');
      this.host.setAuthorizing(false);
    }
  }

  private async cancelAtService(ticketId: string): Promise<void> {
    try {
      await request(`${ticketPath(ticketId)}/cancel`, { method: 'POST' });
    } catch {
      // The service forgets unclaimed tickets on its own; nothing to tell the user.
    }
  }
}
