import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { KEY, TICKET, newTicket, startService } from '../testing/fixture.mjs';

describe('sign-in tickets', () => {
  test('create, confirm on the device page, poll, claim once, use the key', async () => {
    const svc = await startService();
    const created = await svc.call('POST', TICKET, { json: { client: 'desktop' } });
    assert.equal(created.status, 200);
    const { ticketId, deviceUrl } = created.body.data;
    assert.match(ticketId, /^[0-9a-f]{32}$/);
    assert.equal(deviceUrl, `${svc.base}/device/${ticketId}`);

    const pending = await svc.call('GET', `${TICKET}/${ticketId}`);
    assert.equal(pending.body.data.status, 'pending');
    const early = await svc.call('POST', `${TICKET}/${ticketId}/claim`);
    assert.equal(early.status, 409, 'an unconfirmed ticket cannot be claimed');
    assert.equal(early.body.data.status, 'pending');

    const page = await fetch(deviceUrl).then((r) => r.text());
    assert.match(page, /<button[^>]*>授权<\/button>/);
    assert.match(page, /<button[^>]*>取消<\/button>/);
    const clicked = await fetch(`${deviceUrl}/confirm`, { method: 'POST', redirect: 'manual' });
    assert.equal(clicked.status, 303);
    assert.equal(clicked.headers.get('location'), `/device/${ticketId}`);
    const after = await fetch(deviceUrl).then((r) => r.text());
    assert.match(after, /data-status="confirmed"/);
    assert.doesNotMatch(after, /<button/, 'a decided ticket offers no buttons');

    assert.equal((await svc.call('GET', `${TICKET}/${ticketId}`)).body.data.status, 'confirmed');
    const claim = await svc.call('POST', `${TICKET}/${ticketId}/claim`);
    assert.equal(claim.body.data.status, 'confirmed');
    assert.match(claim.body.data.apiKey, /^sk-/);
    const again = await svc.call('POST', `${TICKET}/${ticketId}/claim`);
    assert.deepEqual(again.body.data, { status: 'consumed' });

    const usage = await svc.call('GET', '/api/codex/usage', { key: claim.body.data.apiKey });
    assert.equal(usage.status, 200, 'the issued key is accepted');
  });

  test('the device page cancel button cancels the ticket', async () => {
    const svc = await startService();
    const { ticketId, deviceUrl } = await newTicket(svc);
    await fetch(`${deviceUrl}/cancel`, { method: 'POST', redirect: 'manual' });
    assert.equal((await svc.call('GET', `${TICKET}/${ticketId}`)).body.data.status, 'cancelled');
    await fetch(`${deviceUrl}/confirm`, { method: 'POST', redirect: 'manual' });
    assert.equal((await svc.call('GET', `${TICKET}/${ticketId}`)).body.data.status, 'cancelled', 'a cancelled ticket stays cancelled');
  });

  test('--auto-confirm N confirms at the Nth poll', async () => {
    const svc = await startService(['--auto-confirm', '3']);
    const { ticketId } = await newTicket(svc);
    const statuses = [];
    for (let i = 0; i < 4; i += 1) statuses.push((await svc.call('GET', `${TICKET}/${ticketId}`)).body.data.status);
    assert.deepEqual(statuses, ['pending', 'pending', 'confirmed', 'confirmed']);
  });

  test('the desktop cancel endpoint cancels a pending ticket', async () => {
    const svc = await startService();
    const { ticketId } = await newTicket(svc);
    const res = await svc.call('POST', `${TICKET}/${ticketId}/cancel`);
    assert.equal(res.status, 200);
    assert.equal((await svc.call('GET', `${TICKET}/${ticketId}`)).body.data.status, 'cancelled');
    const claim = await svc.call('POST', `${TICKET}/${ticketId}/claim`);
    assert.equal(claim.status, 409);
    assert.equal(claim.body.data.status, 'cancelled');
  });

  test('a ticket expires after its lifetime, also when it was confirmed but not claimed', async () => {
    const svc = await startService(['--ticket-ttl-ms', '60000']);
    const a = await newTicket(svc);
    const b = await newTicket(svc);
    await svc.call('POST', `/__dev/tickets/${b.ticketId}/confirm`);
    svc.clock.advance(60000);
    assert.equal((await svc.call('GET', `${TICKET}/${a.ticketId}`)).body.data.status, 'expired');
    const claim = await svc.call('POST', `${TICKET}/${b.ticketId}/claim`);
    assert.equal(claim.status, 410);
    assert.equal(claim.body.error, '登录凭证已过期');
  });

  test('forced poll statuses and manual moves through the control endpoint', async () => {
    const svc = await startService(['--ticket-status', 'expired']);
    const first = await newTicket(svc);
    assert.equal((await svc.call('GET', `${TICKET}/${first.ticketId}`)).body.data.status, 'expired');

    await svc.scenario({ ticketStatus: null });
    const second = await newTicket(svc);
    const moved = await svc.call('POST', `/__dev/tickets/${second.ticketId}/cancel`);
    assert.equal(moved.body.data.status, 'cancelled');
    const listed = (await svc.call('GET', '/__dev/tickets')).body.data;
    assert.deepEqual(listed.map((t) => [t.ticketId, t.status, t.polls]), [
      [first.ticketId, 'expired', 1],
      [second.ticketId, 'cancelled', 0],
    ]);
  });

  test('claim scenarios: consumed, refused, confirmed without a key', async () => {
    const svc = await startService(['--auto-confirm', '1']);
    const cases = [
      ['consumed', 200, { data: { status: 'consumed' } }],
      ['refused', 403, { error: '领取凭证被拒绝' }],
      ['no-key', 200, { data: { status: 'confirmed' } }],
    ];
    for (const [claim, status, body] of cases) {
      await svc.scenario({ claim });
      const { ticketId } = await newTicket(svc);
      await svc.call('GET', `${TICKET}/${ticketId}`);
      const res = await svc.call('POST', `${TICKET}/${ticketId}/claim`);
      assert.equal(res.status, status, claim);
      assert.deepEqual(res.body, body, claim);
    }
  });

  test('unknown tickets and bad create bodies are refused with an error text', async () => {
    const svc = await startService();
    for (const [method, path] of [['GET', `${TICKET}/nope`], ['POST', `${TICKET}/nope/claim`], ['POST', `${TICKET}/nope/cancel`]]) {
      const res = await svc.call(method, path);
      assert.equal(res.status, 404, path);
      assert.equal(res.body.error, '登录凭证不存在或已失效');
      assert.equal(res.body.data, undefined);
    }
    for (const body of [{}, { client: 'web' }, 'desktop']) {
      const res = await svc.call('POST', TICKET, { json: body });
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.match(res.body.error, /client/);
    }
    const notJson = await svc.call('POST', TICKET, { body: '{', headers: { 'content-type': 'application/json' } });
    assert.equal(notJson.status, 400);
    assert.equal((await fetch(`${svc.base}/device/nope`)).status, 404);
  });

  test('the fixed key works without any ticket', async () => {
    const svc = await startService(['--api-key', 'sk-other']);
    assert.equal((await svc.call('GET', '/api/codex/usage', { key: 'sk-other' })).status, 200);
    assert.equal((await svc.call('GET', '/api/codex/usage', { key: KEY })).status, 401);
  });
});
