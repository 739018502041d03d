// Which keys the dev service accepts: the fixed test key and every key a claim has issued.
import crypto from 'node:crypto';
import { HttpError } from './http.mjs';

export function createKeyring(fixedKey) {
  const issued = new Set();
  return {
    issue() {
      const key = `sk-ostrel-dev-${crypto.randomBytes(12).toString('hex')}`;
      issued.add(key);
      return key;
    },
    accepts: (key) => key === fixedKey || issued.has(key),
    clear: () => issued.clear(),
  };
}

// The interface sends the key in "x-api-key".
export function requireApiKey(ctx) {
  const key = String(ctx.req.headers['x-api-key'] || '').trim();
  ctx.record.auth = key ? (ctx.keys.accepts(key) ? 'valid' : 'invalid') : 'missing';
  if (!key) throw new HttpError(401, '缺少 API Key，请重新授权登录');
  if (!ctx.keys.accepts(key)) throw new HttpError(401, 'API Key 无效或已过期，请重新授权登录');
  return key;
}

// The image script and Codex send the key as a bearer token. Returns the failure text, or null.
export function bearerProblem(ctx) {
  const header = String(ctx.req.headers.authorization || '');
  const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
  if (!match) {
    ctx.record.auth = header ? 'malformed' : 'missing';
    return '缺少 Authorization: Bearer 令牌';
  }
  const ok = ctx.keys.accepts(match[1]);
  ctx.record.auth = ok ? 'valid' : 'invalid';
  return ok ? null : 'Bearer 令牌无效或已过期';
}
