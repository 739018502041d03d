import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { redactPath } from '../lib/service.mjs';
import { KEY, ORIGIN, TICKET, newTicket, startService } from '../testing/fixture.mjs';

describe('CORS', () => {
  test('preflights answer the page origin with the headers and methods it needs', async () => {
    const svc = await startService();
    for (const path of ['/api/codex/usage', '/api/codex/desktop/models', '/api/codex/auth/browser-bridge', TICKET]) {
      const res = await svc.call('OPTIONS', path, {
        headers: { origin: ORIGIN, 'access-control-request-method': 'GET', 'access-control-request-headers': 'x-api-key' },
      });
      assert.equal(res.status, 204, path);
      assert.equal(res.headers.get('access-control-allow-origin'), ORIGIN);
      assert.equal(res.headers.get('access-control-allow-headers'), 'x-api-key, content-type');
      assert.match(res.headers.get('access-control-allow-methods'), /\bGET\b.*\bPOST\b/);
    }
  });

  test('replies carry the allowed origin, also errors and scenario failures', async () => {
    const svc = await startService(['--fail', 'models=500']);
    const headers = { origin: ORIGIN };
    const replies = [
      await svc.call('GET', '/api/codex/usage', { headers, key: KEY }),
      await svc.call('GET', '/api/codex/usage', { headers }),
      await svc.call('GET', '/api/codex/desktop/models', { headers, key: KEY }),
      await svc.call('GET', '/nowhere', { headers }),
    ];
    assert.deepEqual(replies.map((r) => r.status), [200, 401, 500, 404]);
    for (const res of replies) assert.equal(res.headers.get('access-control-allow-origin'), ORIGIN);
    const noOrigin = await svc.call('GET', '/api/codex/usage', { key: KEY });
    assert.equal(noOrigin.headers.get('access-control-allow-origin'), '*');
  });
});

describe('scenarios', () => {
  test('failures: a status alone, with an error text, with a body, with text that is not JSON', async () => {
    const svc = await startService(['--fail', 'usage=500', '--fail', `ticket.create=200:创建失败（测试）`]);
    const usage = await svc.call('GET', '/api/codex/usage', { key: KEY });
    assert.equal(usage.status, 500);
    assert.deepEqual(usage.body, {});
    const ticket = await svc.call('POST', TICKET, { json: { client: 'desktop' } });
    assert.equal(ticket.status, 200);
    assert.deepEqual(ticket.body, { error: '创建失败（测试）' });

    await svc.scenario({ fail: { usage: null, 'ticket.create': null, 'ticket.poll': { status: 404, body: {} }, models: { status: 200, raw: '<html>' } } });
    assert.equal((await svc.call('GET', '/api/codex/usage', { key: KEY })).status, 200, 'a failure set to null is removed');
    const { ticketId } = await newTicket(svc);
    const poll = await svc.call('GET', `${TICKET}/${ticketId}`);
    assert.equal(poll.status, 404);
    assert.deepEqual(poll.body, {});
    const models = await svc.call('GET', '/api/codex/desktop/models', { key: KEY });
    assert.equal(models.text, '<html>');

    await svc.scenario({ fail: { '*': { status: 503, error: '维护中' } } });
    assert.equal((await svc.call('GET', '/api/codex/usage', { key: KEY })).body.error, '维护中');
    assert.equal((await svc.call('GET', '/__dev/scenario')).status, 200, 'control endpoints are never failed');
  });

  test('a delayed route holds its reply while others answer at once', async () => {
    const svc = await startService(['--delay', 'usage=5000']);
    const slow = fetch(`${svc.base}/api/codex/usage`, { headers: { 'x-api-key': KEY }, signal: AbortSignal.timeout(300) });
    assert.equal((await svc.call('GET', '/api/codex/desktop/models', { key: KEY })).status, 200);
    await assert.rejects(slow, { name: 'TimeoutError' });
    await svc.scenario({ delay: { usage: 0 } });
    assert.equal((await svc.call('GET', '/api/codex/usage', { key: KEY })).status, 200);
  });

  test('bad scenario patches are refused and change nothing', async () => {
    const svc = await startService();
    const before = (await svc.call('GET', '/__dev/scenario')).body.data;
    const bad = [
      { nope: 1 }, { claim: 'maybe' }, { autoConfirm: -1 }, { plan: 'no' }, { usage: [1] },
      { fail: { nowhere: { status: 500 } } }, { fail: { usage: { status: 99 } } }, { delay: { usage: 'slow' } },
      { imageReply: 'x' }, [],
    ];
    for (const patch of bad) {
      const res = await svc.scenario(patch);
      assert.equal(res.status, 400, JSON.stringify(patch));
      assert.equal(typeof res.body.error, 'string');
    }
    assert.deepEqual((await svc.call('GET', '/__dev/scenario')).body.data, before);
  });

  test('reset returns to the starting flags and forgets tickets, issued keys and requests', async () => {
    const svc = await startService(['--no-plan', '--auto-confirm', '1']);
    await svc.scenario({ plan: true, claim: 'consumed' });
    const { ticketId } = await newTicket(svc);
    await svc.call('GET', `${TICKET}/${ticketId}`);
    await svc.scenario({ claim: 'normal' });
    const { apiKey } = (await svc.call('POST', `${TICKET}/${ticketId}/claim`)).body.data;
    assert.equal((await svc.call('GET', '/api/codex/usage', { key: apiKey })).status, 200);

    const reset = await svc.call('POST', '/__dev/reset');
    assert.equal(reset.body.data.plan, false);
    assert.equal(reset.body.data.autoConfirm, 1);
    assert.deepEqual((await svc.call('GET', '/__dev/tickets')).body.data, []);
    assert.equal((await svc.call('GET', '/api/codex/usage', { key: apiKey })).status, 401);
    assert.equal((await svc.requests()).length, 1);
  });
});

describe('service', () => {
  test('the update feed answers its own path first', async () => {
    const svc = await startService();
    const res = await svc.call('GET', '/api/codex/desktop/update/linux/x86_64/0.1.0');
    assert.equal(res.status, 204);
    assert.deepEqual(await svc.requests(), [], 'the feed request is not in the account request log');
  });

  test('a release folder is offered with its own manifest and file', async (t) => {
    const dir = await mkdtemp(join(tmpdir(), 'ostrel-release-'));
    t.after(() => rm(dir, { recursive: true, force: true }));
    await writeFile(join(dir, 'ostrel'), 'release program');
    const manifest = {
      version: '0.2.0',
      notes: 'notes',
      pub_date: '2026-01-01T00:00:00Z',
      platforms: { 'linux-x86_64': { url: 'https://ostrel.app/downloads/0.2.0/ostrel', signature: 'c2ln' } },
    };
    await writeFile(join(dir, 'manifest.json'), JSON.stringify(manifest));
    const svc = await startService(['--update-release', dir]);
    const offer = await svc.call('GET', '/api/codex/desktop/update/linux/x86_64/0.1.5');
    assert.equal(offer.status, 200);
    const { url, signature } = offer.body.platforms['linux-x86_64'];
    assert.equal(signature, 'c2ln');
    assert.deepEqual([offer.body.version, offer.body.notes], ['0.2.0', 'notes']);
    assert.equal(url, `${svc.base}/api/codex/desktop/update-files/0.2.0/ostrel`);
    assert.equal((await svc.call('GET', new URL(url).pathname)).text, 'release program');
    assert.equal((await svc.call('GET', '/api/codex/desktop/update/linux/x86_64/0.2.0')).status, 204);
  });

  test('unknown paths get 404 and known paths with another method 405, both in the envelope', async () => {
    const svc = await startService();
    const missing = await svc.call('GET', '/api/codex/nothing');
    assert.equal(missing.status, 404);
    assert.equal(typeof missing.body.error, 'string');
    const wrong = await svc.call('POST', '/api/codex/usage', { key: KEY });
    assert.equal(wrong.status, 405);
    assert.equal((await svc.call('GET', '/__dev/nothing')).status, 404);
  });

  test('the log names each request without keys, tokens or full ticket ids', async () => {
    const svc = await startService(['--auto-confirm', '1']);
    const { ticketId } = await newTicket(svc);
    await svc.call('GET', `${TICKET}/${ticketId}?token=secret-query`);
    const { apiKey } = (await svc.call('POST', `${TICKET}/${ticketId}/claim`)).body.data;
    await svc.call('GET', '/api/codex/usage', { key: apiKey });
    await svc.call('POST', '/api/codex/v1/images/generations', { headers: { authorization: `Bearer ${apiKey}` }, json: { prompt: 'x' } });
    const bridge = await svc.call('POST', '/api/codex/auth/browser-bridge', { key: KEY, json: { next: '/user/plans' } });
    await fetch(bridge.body.data.url, { redirect: 'manual' });
    const log = svc.lines.join('\n');
    assert.match(log, /^GET \/api\/codex\/usage 200 \d+ms$/m);
    assert.match(log, new RegExp(`^GET /api/codex/auth/wechat/ticket/${ticketId.slice(0, 6)}… 200`, 'm'));
    for (const secret of [apiKey, KEY, ticketId, 'secret-query', bridge.body.data.url.split('/').at(-1)]) {
      assert.equal(log.includes(secret), false, `log leaks ${secret}`);
    }
    assert.equal(redactPath('/files/images/0123456789abcdef0123.png'), '/files/images/012345….png');
  });
});
