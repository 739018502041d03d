import { apiBase } from '../platform';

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
 * failures and bodies that are not JSON reject with the runtime's error object.
 */
export async function request(path: string, init: RequestInit = {}): Promise<Reply> {
  const response = await fetch(apiBase() + path, init);
  const body: unknown = await response.json();
  const envelope: Envelope = body && typeof body === 'object' ? (body as Envelope) : {};
  return { ok: response.ok, status: response.status, body: envelope };
}

export function withKey(key: string, headers: Record<string, string> = {}): Record<string, string> {
  return { ...headers, 'x-api-key': key };
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
