// Starts the dev service in this process for a test, with flags as on the command line.
import { after } from 'node:test';
import { parseOptions } from '../lib/options.mjs';
import { createDevService } from '../lib/service.mjs';

export const KEY = 'sk-dev-test';
export const ORIGIN = 'ostrel://localhost';

// `clock` lets a test move time forward: service.clock.advance(ms).
export async function startService(args = [], extra = {}) {
  const clock = { t: Date.parse('2026-03-01T08:00:00Z'), advance(ms) { this.t += ms; } };
  const lines = [];
  const service = createDevService({ ...parseOptions(args), log: (l) => lines.push(l), now: () => clock.t, ...extra });
  const base = await service.start();
  after(() => service.stop());
  const call = async (method, path, { headers = {}, json, body, key } = {}) => {
    const init = { method, headers: { ...headers }, redirect: 'manual' };
    if (key) init.headers['x-api-key'] = key;
    if (json !== undefined) {
      init.headers['content-type'] = 'application/json';
      init.body = JSON.stringify(json);
    } else if (body !== undefined) {
      init.body = body;
    }
    const res = await fetch(base + path, init);
    const text = await res.text();
    let parsed;
    try { parsed = JSON.parse(text); } catch { parsed = undefined; }
    return { status: res.status, headers: res.headers, text, body: parsed };
  };
  return {
    service, base, clock, lines, call,
    scenario: (patch) => call('POST', '/__dev/scenario', { json: patch }),
    requests: async () => (await call('GET', '/__dev/requests')).body.data,
  };
}

export const TICKET = '/api/codex/auth/wechat/ticket';

export async function newTicket(svc) {
  const res = await svc.call('POST', TICKET, { json: { client: 'desktop' } });
  return res.body.data;
}
