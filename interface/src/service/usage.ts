import { errorMessage, textMember } from './errors';
import { isObject, request, withKey } from './request';

/** The subscription part of a usage record. */
export interface UsagePlan {
  name?: string | null;
  period?: string | null;
  endsAt?: string | null;
  tokenQuota?: unknown;
}

/** The `data` of the service's usage reply; every field may be absent or null. */
export interface UsageRecord {
  balance?: unknown;
  periodUsed?: unknown;
  totalUsed?: unknown;
  periodQuota?: unknown;
  totalGranted?: unknown;
  plan?: UsagePlan | null;
}

const USAGE_FAILED = '用量查询失败';

/** A usage reply with a failure status; the message is the service's text or the fixed one. */
export class UsageReplyError extends Error {
  readonly status: number;

  constructor(message: string, status: number) {
    super(message);
    this.status = status;
  }
}

/** Fetches the week's usage for a key; resolves with null when the service sends no record. */
export async function fetchUsage(key: string): Promise<UsageRecord | null> {
  const reply = await request('/api/codex/usage', { headers: withKey(key) });
  if (!reply.ok) throw new UsageReplyError(textMember(reply.body, 'error') ?? USAGE_FAILED, reply.status);
  return isObject(reply.body.data) ? (reply.body.data as UsageRecord) : null;
}

/** Whether a failed usage fetch says the key itself is refused, so only a new sign-in helps. */
export function keyRefused(error: unknown): boolean {
  return error instanceof UsageReplyError && (error.status === 401 || error.status === 403);
}

/** The status-line text of a failed usage fetch. */
export function usageErrorText(error: unknown): string {
  return errorMessage(error, USAGE_FAILED);
}

export function isSubscribed(usage: UsageRecord | null | undefined): boolean {
  return usage != null && usage.plan != null;
}
