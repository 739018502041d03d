// How a failure becomes the text of the status line.

/** The message of an error object, or `fallback` for anything else (such as a plain rejection). */
export function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error ? error.message : fallback;
}

/**
 * The error's text: an error object's message, or the plain text a shell command rejected with.
 * `fallback` covers anything else.
 */
export function errorText(error: unknown, fallback = '操作失败'): string {
  if (error instanceof Error) return error.message || fallback;
  if (typeof error === 'string') return error || fallback;
  return fallback;
}

/** A non-empty text member of a reply body, if there is one. */
export function textMember(body: unknown, key: string): string | undefined {
  if (body && typeof body === 'object') {
    const value = (body as Record<string, unknown>)[key];
    if (typeof value === 'string' && value !== '') return value;
  }
  return undefined;
}
