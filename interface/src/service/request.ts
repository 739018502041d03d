import { apiBase } from '../platform';
import { errorText } from './errors';

const NETWORK_FAILED = '无法连接到服务，请检查网络：';
const NOT_JSON = '服务返回了无法识别的内容：';

/** A service reply: the HTTP outcome and the parsed JSON envelope. */
export interface Reply {
  ok: boolean;
  status: number;
  body: Envelope;
}

/** The service's JSON envelope: `data` holds the payload, `error` a message on failure. */
export interface Envelope {
  data?: unknown;
  error?: unknown;
  [key: string]: unknown;
}

/**
 * Sends a request to a path under the service base URL and reads the reply as JSON. Network
 * failures and bodies that are not JSON reject with the runtime's own message (in English, and it
 * differs by engine) after a short Chinese lead-in that says which of the two went wrong.
 */
export async function request(path: string, init: RequestInit = {}): Promise<Reply> {
  let response: Response;
  try {
    response = await fetch(apiBase() + path, init);
  } catch (e) {
    throw new Error(NETWORK_FAILED + errorText(e));
  }
  let body: unknown;
  try {
    body = await response.json();
  } catch (e) {
    throw new Error(NOT_JSON + errorText(e));
  }
  const envelope: Envelope = body && typeof body === 'object' ? (body as Envelope) : {};
  return { ok: response.ok, status: response.status, body: envelope };
}

export function withKey(key: string, headers: Record<string, string> = {}): Record<string, string> {
  return { ...headers, 'x-api-key': key };
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
