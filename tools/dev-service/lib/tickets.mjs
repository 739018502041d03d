// Sign-in tickets: created by the desktop, confirmed by a person on the device page (or
// automatically after N polls), polled, and claimed once for an API key.
import crypto from 'node:crypto';
import { HttpError, escapeHtml, readJson, sendData, sendText } from './http.mjs';

const OPEN = new Set(['pending', 'confirmed']);

export function createTicketStore() {
  const tickets = new Map();
  return {
    create(client, now) {
      const ticket = {
        ticketId: crypto.randomBytes(16).toString('hex'),
        client,
        status: 'pending',
        polls: 0,
        claimed: false,
        createdAt: now,
      };
      tickets.set(ticket.ticketId, ticket);
      return ticket;
    },
    get: (id) => tickets.get(id),
    list: () => [...tickets.values()],
    clear: () => tickets.clear(),
  };
}

// A ticket not claimed within its lifetime expires, whatever it was waiting for.
function refresh(ticket, scenario, now) {
  if (OPEN.has(ticket.status) && !ticket.claimed && now - ticket.createdAt >= scenario.ticketTtlMs) {
    ticket.status = 'expired';
  }
  return ticket;
}

export function ticketView(ticket, scenario) {
  return {
    ticketId: ticket.ticketId,
    status: ticket.status,
    polls: ticket.polls,
    claimed: ticket.claimed,
    createdAt: new Date(ticket.createdAt).toISOString(),
    expiresAt: new Date(ticket.createdAt + scenario.ticketTtlMs).toISOString(),
  };
}

function findTicket(ctx, id) {
  const ticket = ctx.tickets.get(id);
  if (!ticket) throw new HttpError(404, '登录凭证不存在或已失效');
  return refresh(ticket, ctx.scenario, ctx.now());
}

// Moves a ticket by hand (device page and control endpoint): only a pending ticket can be
// confirmed, and only an open, unclaimed one can be cancelled or expired.
export function setTicketStatus(ctx, id, status) {
  const ticket = findTicket(ctx, id);
  if (ticket.claimed || !OPEN.has(ticket.status)) return ticket;
  if (status === 'confirmed' && ticket.status !== 'pending') return ticket;
  ticket.status = status;
  return ticket;
}

export async function createTicket(ctx) {
  const body = await readJson(ctx.req, 64 * 1024);
  ctx.record.body = body;
  if (body === null || typeof body !== 'object' || body.client !== 'desktop') {
    throw new HttpError(400, '参数错误：client 须为 "desktop"');
  }
  const ticket = ctx.tickets.create(body.client, ctx.now());
  sendData(ctx.req, ctx.res, {
    ticketId: ticket.ticketId,
    deviceUrl: `${ctx.base}/device/${ticket.ticketId}`,
    expiresAt: ticketView(ticket, ctx.scenario).expiresAt,
  });
}

export function pollTicket(ctx) {
  const ticket = findTicket(ctx, ctx.params.id);
  ticket.polls += 1;
  const { ticketStatus, autoConfirm } = ctx.scenario;
  if (ticket.status === 'pending' && ticketStatus) ticket.status = ticketStatus;
  if (ticket.status === 'pending' && autoConfirm > 0 && ticket.polls >= autoConfirm) ticket.status = 'confirmed';
  sendData(ctx.req, ctx.res, { ticketId: ticket.ticketId, status: ticket.status });
}

export function claimTicket(ctx) {
  const ticket = findTicket(ctx, ctx.params.id);
  const { req, res } = ctx;
  switch (ctx.scenario.claim) {
    case 'consumed': return sendData(req, res, { status: 'consumed' });
    case 'refused': throw new HttpError(403, '领取凭证被拒绝');
    case 'no-key': return sendData(req, res, { status: 'confirmed' });
    default: break;
  }
  if (ticket.claimed) return sendData(req, res, { status: 'consumed' });
  if (ticket.status === 'expired') throw new HttpError(410, '登录凭证已过期');
  if (ticket.status !== 'confirmed') {
    return ctx.sendJson(409, { data: { status: ticket.status }, error: '尚未完成授权' });
  }
  ticket.claimed = true;
  return sendData(req, res, { status: 'confirmed', apiKey: ctx.keys.issue() });
}

export function cancelTicket(ctx) {
  const ticket = setTicketStatus(ctx, ctx.params.id, 'cancelled');
  sendData(ctx.req, ctx.res, { ticketId: ticket.ticketId, status: ticket.status });
}

const PAGE_STYLE = `body{font:15px system-ui,"PingFang SC","Microsoft YaHei",sans-serif;background:#f3f1ec;color:#1c1a17;
display:flex;min-height:90vh;align-items:center;justify-content:center}main{background:#fffaf0;border:1px solid #d9d2c8;
border-radius:12px;padding:24px 28px;min-width:280px;text-align:center}form{display:inline}button{font:inherit;
padding:8px 22px;margin:6px;border-radius:8px;border:1px solid #d9d2c8;cursor:pointer}
button.accent{background:#0f6e56;color:#fff}p.muted{color:#6b6560;font-size:13px}`;

export function page(title, body) {
  return `<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>` +
    `<style>${PAGE_STYLE}</style></head><body><main><h1>${escapeHtml(title)}</h1>${body}</main></body></html>`;
}

const STATUS_TEXT = {
  pending: '桌面端 Ostrel 请求登录你的账号。',
  confirmed: '已授权，请返回 Ostrel 桌面端。',
  cancelled: '已取消授权。',
  expired: '登录凭证已过期，请在桌面端重新登录。',
};

// The page a person opens from the desktop: "授权" confirms the ticket, "取消" cancels it.
export function devicePage(ctx) {
  const ticket = ctx.tickets.get(ctx.params.id);
  if (!ticket) {
    return sendText(ctx.req, ctx.res, 404, page('Ostrel 登录授权', '<p>登录凭证不存在或已失效。</p>'), 'text/html; charset=utf-8');
  }
  refresh(ticket, ctx.scenario, ctx.now());
  const id = escapeHtml(ticket.ticketId);
  let body = `<p id="status" data-status="${escapeHtml(ticket.status)}">${escapeHtml(STATUS_TEXT[ticket.status] ?? ticket.status)}</p>`;
  if (ticket.status === 'pending' && !ticket.claimed) {
    body += `<form method="post" action="/device/${id}/confirm"><button class="accent" type="submit">授权</button></form>` +
      `<form method="post" action="/device/${id}/cancel"><button type="submit">取消</button></form>`;
  }
  body += '<p class="muted">Ostrel 开发服务 · 模拟登录页</p>';
  sendText(ctx.req, ctx.res, 200, page('Ostrel 登录授权', body), 'text/html; charset=utf-8');
}

export function deviceAction(ctx) {
  const ticket = ctx.tickets.get(ctx.params.id);
  if (ticket) setTicketStatus(ctx, ticket.ticketId, ctx.params.action === 'confirm' ? 'confirmed' : 'cancelled');
  ctx.res.writeHead(303, { Location: `/device/${encodeURIComponent(ctx.params.id)}` });
  ctx.res.end();
}
