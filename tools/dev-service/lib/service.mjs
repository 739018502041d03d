// The dev service: an HTTP server standing in for the Ostrel account service on the loopback address.
import http from 'node:http';
import { createUpdateFeed } from '../update-feed.mjs';
import { createKeyring } from './auth.mjs';
import { browserBridge, models, openBridge, plansPage, usage } from './account.mjs';
import { control } from './control.mjs';
import { HttpError, answerPreflight, sendError, sendJson, sendText } from './http.mjs';
import { createImageStore, edits, generations, imageFile } from './images.mjs';
import { modelList, responses } from './responses.mjs';
import { createTicketStore, cancelTicket, claimTicket, createTicket, deviceAction, devicePage, pollTicket } from './tickets.mjs';

const TICKET = '/api/codex/auth/wechat/ticket';
const SEGMENT = '([^/]+)';

const table = [
  ['POST', TICKET, 'ticket.create', createTicket],
  ['GET', `${TICKET}/${SEGMENT}`, 'ticket.poll', pollTicket, ['id']],
  ['POST', `${TICKET}/${SEGMENT}/claim`, 'ticket.claim', claimTicket, ['id']],
  ['POST', `${TICKET}/${SEGMENT}/cancel`, 'ticket.cancel', cancelTicket, ['id']],
  ['GET', `/device/${SEGMENT}`, 'device', devicePage, ['id']],
  ['POST', `/device/${SEGMENT}/(confirm|cancel)`, 'device', deviceAction, ['id', 'action']],
  ['GET', '/api/codex/usage', 'usage', usage],
  ['GET', '/api/codex/desktop/models', 'models', models],
  ['POST', '/api/codex/auth/browser-bridge', 'bridge', browserBridge],
  ['GET', `/auth/bridge/${SEGMENT}`, 'bridge.open', openBridge, ['token']],
  ['GET', '/user/plans', 'plans', plansPage],
  ['POST', '/api/codex/v1/images/generations', 'images.generations', generations],
  ['POST', '/api/codex/v1/images/edits', 'images.edits', edits],
  ['GET', `/files/images/([0-9a-f]+)\\.png`, 'image.file', imageFile, ['id']],
  ['POST', '/api/codex/v1/responses', 'responses', responses],
  ['GET', '/api/codex/v1/models', 'models.api', modelList],
].map(([method, path, name, handler, names = []]) => ({ method, pattern: new RegExp(`^${path}$`), name, handler, names }));

function match(method, pathname) {
  let pathKnown = false;
  for (const route of table) {
    const m = route.pattern.exec(pathname);
    if (!m) continue;
    pathKnown = true;
    if (route.method !== method) continue;
    const params = Object.fromEntries(route.names.map((n, i) => [n, decodeURIComponent(m[i + 1])]));
    return { route, params };
  }
  return { pathKnown };
}

// Ticket ids, bridge tokens and image ids stand for credentials: the log shows only their start.
export function redactPath(pathname) {
  return pathname.replace(/[A-Za-z0-9_-]{16,}/g, (id) => `${id.slice(0, 6)}…`);
}

const KEPT_REQUESTS = 500;

export function createDevService(options) {
  const keys = createKeyring(options.apiKey);
  const tickets = createTicketStore();
  const images = createImageStore();
  const bridges = new Map();
  const sessions = new Set();
  const feed = createUpdateFeed(options);
  const log = options.log ?? (options.quiet ? () => {} : (line) => process.stderr.write(`${line}\n`));
  const now = options.now ?? (() => Date.now());
  const timers = new Set();
  let base = null;

  const state = {
    scenario: structuredClone(options.scenario),
    requests: [],
    reset() {
      state.scenario = structuredClone(options.scenario);
      state.requests.length = 0;
      tickets.clear();
      images.clear();
      bridges.clear();
      sessions.clear();
      keys.clear();
    },
  };

  const wait = (ms) => new Promise((resolve) => {
    const timer = setTimeout(() => { timers.delete(timer); resolve(); }, ms);
    timers.add(timer);
  });

  function sendFault(req, res, fault) {
    const status = fault.status ?? 500;
    if (fault.raw !== undefined) return sendText(req, res, status, fault.raw);
    if (fault.body !== undefined) return sendJson(req, res, status, fault.body);
    return sendJson(req, res, status, typeof fault.error === 'string' ? { error: fault.error } : {});
  }

  async function handle(req, res) {
    const started = Date.now();
    const url = new URL(req.url, base);
    res.on('finish', () => log(`${req.method} ${redactPath(url.pathname)} ${res.statusCode} ${Date.now() - started}ms`));

    if (await feed.handle(req, res, url)) return;
    if (req.method === 'OPTIONS') return answerPreflight(req, res);

    const ctx = {
      req, res, url, state, keys, tickets, images, bridges, sessions, now, base,
      get scenario() { return state.scenario; },
      record: {},
      sendJson: (status, body) => sendJson(req, res, status, body),
    };
    if (url.pathname.startsWith('/__dev/')) return control(ctx, url.pathname);

    const { route, params, pathKnown } = match(req.method, url.pathname);
    if (!route) {
      return pathKnown
        ? sendError(req, res, 405, `不支持的方法: ${req.method}`)
        : sendError(req, res, 404, `未找到: ${req.method} ${url.pathname}`);
    }
    ctx.params = params;
    ctx.record = {
      at: new Date(now()).toISOString(),
      method: req.method,
      path: url.pathname,
      route: route.name,
      origin: req.headers.origin ?? null,
      contentType: req.headers['content-type'] ?? null,
    };
    state.requests.push(ctx.record);
    if (state.requests.length > KEPT_REQUESTS) state.requests.shift();
    res.on('finish', () => { ctx.record.status = res.statusCode; });

    const { delay, fail } = state.scenario;
    const ms = delay[route.name] ?? delay['*'];
    if (ms) await wait(ms);
    const fault = fail[route.name] ?? fail['*'];
    if (fault) return sendFault(req, res, fault);
    return route.handler(ctx);
  }

  const server = http.createServer((req, res) => {
    handle(req, res).catch((err) => {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (err instanceof HttpError) return sendError(req, res, err.status, err.message);
      log(`internal error: ${err.stack || err}`);
      return sendError(req, res, 500, '开发服务内部错误');
    });
  });

  return {
    server,
    state,
    get url() { return base; },
    start() {
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(options.port ?? 0, options.host ?? '127.0.0.1', () => {
          server.off('error', reject);
          const { address, port } = server.address();
          const host = address === '0.0.0.0' || address === '::' ? '127.0.0.1' : address.includes(':') ? `[${address}]` : address;
          base = `http://${host}:${port}`;
          resolve(base);
        });
      });
    },
    stop() {
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
      return new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}
