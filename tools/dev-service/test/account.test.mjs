import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { DEFAULT_MODELS } from '../lib/scenario.mjs';
import { KEY, startService } from '../testing/fixture.mjs';

describe('usage, models and the purchase bridge', () => {
  test('usage of an account with a plan carries every member the interface reads', async () => {
    const svc = await startService();
    const res = await svc.call('GET', '/api/codex/usage', { key: KEY });
    assert.equal(res.status, 200);
    const { data } = res.body;
    for (const field of ['balance', 'periodUsed', 'totalUsed', 'periodQuota', 'totalGranted']) {
      assert.equal(typeof data[field], 'number', field);
    }
    assert.deepEqual(Object.keys(data.plan).sort(), ['endsAt', 'name', 'period', 'tokenQuota']);
    assert.equal(data.plan.period, 'MONTHLY');
    assert.ok(!Number.isNaN(Date.parse(data.plan.endsAt)));
  });

  test('--no-plan gives a record without a plan; usage overrides merge over it; null answers data null', async () => {
    const svc = await startService(['--no-plan', '--usage-json', '{"balance":-12345}']);
    const plain = (await svc.call('GET', '/api/codex/usage', { key: KEY })).body;
    assert.equal('plan' in plain.data, false);
    assert.equal(plain.data.balance, -12345);

    await svc.scenario({ usage: null });
    const nulled = await svc.call('GET', '/api/codex/usage', { key: KEY });
    assert.equal(nulled.status, 200);
    assert.deepEqual(nulled.body, { data: null });

    await svc.scenario({ plan: true, usage: { periodQuota: 0 } });
    const withPlan = (await svc.call('GET', '/api/codex/usage', { key: KEY })).body.data;
    assert.equal(withPlan.periodQuota, 0);
    assert.equal(withPlan.plan.tokenQuota, 5_000_000);
  });

  test('a missing or unknown key gets 401 with an error text and no data', async () => {
    const svc = await startService();
    for (const path of ['/api/codex/usage', '/api/codex/desktop/models']) {
      for (const key of [undefined, 'sk-wrong']) {
        const res = await svc.call('GET', path, { key });
        assert.equal(res.status, 401, `${path} ${key}`);
        assert.equal(typeof res.body.error, 'string');
        assert.notEqual(res.body.error, '');
        assert.equal(res.body.data, undefined);
      }
    }
  });

  test('the model list, default and replaced', async () => {
    const svc = await startService();
    const res = await svc.call('GET', '/api/codex/desktop/models', { key: KEY });
    assert.deepEqual(res.body.data, DEFAULT_MODELS);
    for (const model of res.body.data) {
      assert.deepEqual(Object.keys(model), ['slug', 'displayName', 'description', 'modality', 'sortOrder']);
    }
    const odd = [{ slug: ' a ' }, { slug: 'a', sortOrder: 1.5 }, { displayName: 'no slug' }];
    await svc.scenario({ models: odd });
    assert.deepEqual((await svc.call('GET', '/api/codex/desktop/models', { key: KEY })).body.data, odd);
  });

  test('the browser bridge link signs the browser in once and lands on /user/plans', async () => {
    const svc = await startService();
    const anonymous = await svc.call('GET', '/user/plans');
    assert.equal(anonymous.status, 200);
    assert.match(anonymous.text, /data-signed-in="false"/);

    const res = await svc.call('POST', '/api/codex/auth/browser-bridge', { key: KEY, json: { next: '/user/plans', client: 'desktop-buy' } });
    assert.equal(res.status, 200);
    const { url } = res.body.data;
    assert.ok(url.startsWith(`${svc.base}/auth/bridge/`));
    const open = await fetch(url, { redirect: 'manual' });
    assert.equal(open.status, 302);
    assert.equal(open.headers.get('location'), '/user/plans');
    const cookie = open.headers.get('set-cookie').split(';')[0];
    const plans = await svc.call('GET', '/user/plans', { headers: { cookie } });
    assert.match(plans.text, /data-signed-in="true"/);
    assert.equal((await fetch(url, { redirect: 'manual' })).status, 410, 'a bridge link works once');

    const recorded = (await svc.requests()).find((r) => r.route === 'bridge');
    assert.deepEqual(recorded.body, { next: '/user/plans', client: 'desktop-buy' });
  });

  test('the bridge refuses a next that leaves the site, a bad key, and fails on demand', async () => {
    const svc = await startService();
    for (const next of ['https://elsewhere.example/', '//elsewhere.example/x', 'user/plans', '/\\elsewhere', 42]) {
      const res = await svc.call('POST', '/api/codex/auth/browser-bridge', { key: KEY, json: { next, client: 'desktop-buy' } });
      assert.equal(res.status, 400, String(next));
      assert.equal(res.body.data, undefined);
    }
    const noKey = await svc.call('POST', '/api/codex/auth/browser-bridge', { json: { next: '/user/plans' } });
    assert.equal(noKey.status, 401);
    await svc.scenario({ bridge: 'error' });
    const failed = await svc.call('POST', '/api/codex/auth/browser-bridge', { key: KEY, json: { next: '/user/plans' } });
    assert.equal(failed.status, 502);
    assert.equal(failed.body.error, '创建购买链接失败（开发服务模拟）');
  });
});
