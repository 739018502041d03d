// The account's usage record, its model list, the purchase bridge and the purchase page.
import crypto from 'node:crypto';
import { requireApiKey } from './auth.mjs';
import { HttpError, escapeHtml, readJson, sendData, sendText } from './http.mjs';
import { page } from './tickets.mjs';

export const PLAN = {
  name: 'Pro 月付套餐',
  period: 'MONTHLY',
  endsAt: '2027-01-09T00:00:00.000Z',
  tokenQuota: 5_000_000,
};

// A week a third used, on a plan; without a plan, a small trial grant and no weekly quota.
export function usageRecord(scenario) {
  const base = scenario.plan
    ? { balance: 3_200_000, periodUsed: 1_800_000, totalUsed: 12_345_678, periodQuota: 5_000_000, totalGranted: 20_000_000, plan: { ...PLAN } }
    : { balance: 200_000, periodUsed: 0, totalUsed: 0, periodQuota: null, totalGranted: 200_000 };
  if (scenario.usage === null) return null;
  return { ...base, ...(scenario.usage ?? {}) };
}

export function usage(ctx) {
  requireApiKey(ctx);
  sendData(ctx.req, ctx.res, usageRecord(ctx.scenario));
}

export function models(ctx) {
  requireApiKey(ctx);
  sendData(ctx.req, ctx.res, ctx.scenario.models);
}

const BRIDGE_LIFETIME_MS = 5 * 60 * 1000;

// Only a path on this site may follow the bridge, so the link cannot send the browser elsewhere.
function isLocalPath(next) {
  return typeof next === 'string' && next.startsWith('/') && !next.startsWith('//') && !/[\\\s]/.test(next);
}

export async function browserBridge(ctx) {
  requireApiKey(ctx);
  const body = await readJson(ctx.req, 64 * 1024);
  ctx.record.body = body;
  if (ctx.scenario.bridge === 'error') throw new HttpError(502, '创建购买链接失败（开发服务模拟）');
  if (body === null || typeof body !== 'object' || !isLocalPath(body.next)) {
    throw new HttpError(400, '参数错误：next 须为本站路径');
  }
  const token = crypto.randomBytes(18).toString('base64url');
  ctx.bridges.set(token, { next: body.next, expiresAt: ctx.now() + BRIDGE_LIFETIME_MS });
  sendData(ctx.req, ctx.res, { url: `${ctx.base}/auth/bridge/${token}` });
}

const SESSION_COOKIE = 'ostrel_dev_session';

// A bridge link works once: it signs the browser in with a session cookie and goes on to `next`.
export function openBridge(ctx) {
  const entry = ctx.bridges.get(ctx.params.token);
  ctx.bridges.delete(ctx.params.token);
  if (!entry || entry.expiresAt <= ctx.now()) {
    return sendText(ctx.req, ctx.res, 410, page('链接已失效', '<p>购买链接已失效，请在桌面端重新点「购买」。</p>'), 'text/html; charset=utf-8');
  }
  const session = crypto.randomBytes(18).toString('base64url');
  ctx.sessions.add(session);
  ctx.res.writeHead(302, {
    Location: entry.next,
    'Set-Cookie': `${SESSION_COOKIE}=${session}; Path=/; HttpOnly; SameSite=Lax`,
  });
  ctx.res.end();
}

function sessionOf(req) {
  for (const part of String(req.headers.cookie || '').split(';')) {
    const [name, ...rest] = part.trim().split('=');
    if (name === SESSION_COOKIE) return rest.join('=');
  }
  return null;
}

export function plansPage(ctx) {
  const signedIn = ctx.sessions.has(sessionOf(ctx.req));
  const state = signedIn
    ? '<p id="account" data-signed-in="true">已登录 · 开发账号</p>'
    : '<p id="account" data-signed-in="false">未登录 · 请登录后购买</p>';
  const plan = `<p><strong>${escapeHtml(PLAN.name)}</strong> · 每周 5M tokens</p><button class="accent" type="button">购买</button>`;
  sendText(ctx.req, ctx.res, 200, page('购买套餐', state + plan), 'text/html; charset=utf-8');
}
