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

/**
 * The code of a native command's failure ("update.signature_invalid"): the shell's bridge rejects
 * with an error carrying it (and the text without its heading, `detail`) when the failure has one.
 * Empty for anything else.
 */
export function errorCode(error: unknown): string {
  return textMember(error, 'code') ?? '';
}

/** A coded failure's text without its heading; the whole text for anything else. */
export function errorDetail(error: unknown): string {
  return errorCode(error) ? (textMember(error, 'detail') ?? '') : errorText(error, '');
}

/** A non-empty text member of a reply body, if there is one. */
export function textMember(body: unknown, key: string): string | undefined {
  if (body && typeof body === 'object') {
    const value = (body as Record<string, unknown>)[key];
    if (typeof value === 'string' && value !== '') return value;
  }
  return undefined;
}
