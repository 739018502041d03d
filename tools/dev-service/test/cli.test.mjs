import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import { once } from 'node:events';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { parseOptions } from '../lib/options.mjs';
import { firstLine } from '../../testing/processes.mjs';

const SERVER = fileURLToPath(new URL('../server.mjs', import.meta.url));

function run(args) {
  const child = spawn(process.execPath, [SERVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = once(child, 'exit').then(([code, signal]) => ({ code, signal, stdout, stderr }));
  const line = firstLine(child, child.stdout, 'server.mjs');
  line.catch(() => {});
  return { child, exited, firstLine: line };
}

async function freePort() {
  const probe = net.createServer().listen(0, '127.0.0.1');
  await once(probe, 'listening');
  const { port } = probe.address();
  probe.close();
  await once(probe, 'close');
  return port;
}

describe('command line', () => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    test(`prints its address first, serves, and stops with exit 0 on ${signal}`, async () => {
      const { child, exited, firstLine } = run(['--auto-confirm', '1', '--no-plan']);
      const line = await firstLine;
      assert.match(line, /^listening http:\/\/127\.0\.0\.1:\d+$/);
      const base = line.slice('listening '.length);
      const ticket = await fetch(`${base}/api/codex/auth/wechat/ticket`, {
        method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"client":"desktop"}',
      }).then((r) => r.json());
      assert.equal(ticket.data.deviceUrl, `${base}/device/${ticket.data.ticketId}`);
      const usage = await fetch(`${base}/api/codex/usage`, { headers: { 'x-api-key': 'sk-dev-test' } }).then((r) => r.json());
      assert.equal('plan' in usage.data, false);
      // A slow reply in flight does not keep the service from stopping.
      await fetch(`${base}/__dev/scenario`, { method: 'POST', body: '{"delay":{"models":60000}}' });
      fetch(`${base}/api/codex/desktop/models`, { headers: { 'x-api-key': 'sk-dev-test' } }).catch(() => {});
      await new Promise((r) => setTimeout(r, 100));
      child.kill(signal);
      const { code, stderr } = await exited;
      assert.equal(code, 0);
      assert.match(stderr, /^GET \/api\/codex\/usage 200/m);
    });
  }

  test('--port picks the given port', async () => {
    const port = await freePort();
    const { child, exited, firstLine } = run(['--port', String(port), '--quiet']);
    assert.equal(await firstLine, `listening http://127.0.0.1:${port}`);
    child.kill('SIGTERM');
    assert.equal((await exited).code, 0);
  });

  test('--help prints the flags; a bad flag exits 2 with a message', async () => {
    const help = await run(['--help']).exited;
    assert.equal(help.code, 0);
    for (const flag of ['--port', '--host', '--api-key', '--auto-confirm', '--no-plan', '--fail', '--delay']) {
      assert.ok(help.stdout.includes(flag), flag);
    }
    for (const args of [['--bogus'], ['--port'], ['--port', 'x'], ['--claim', 'maybe'], ['--fail', 'nowhere=500'], ['stray']]) {
      const bad = await run(args).exited;
      assert.equal(bad.code, 2, args.join(' '));
      assert.notEqual(bad.stderr.split('\n')[0], '', args.join(' '));
    }
  });
});

describe('options', () => {
  test('update feed flags pass through camel-cased, with or without a value', () => {
    const options = parseOptions(['--update-version', '9.9.9', '--force-update', '--update-notes=修复问题', '--update-signed', '--quiet']);
    assert.equal(options.updateVersion, '9.9.9');
    assert.equal(options.forceUpdate, true);
    assert.equal(options.updateNotes, '修复问题');
    assert.equal(options.updateSigned, true);
    assert.equal(options.quiet, true);
  });

  test('flags set the starting scenario', () => {
    const { scenario, apiKey, host, port } = parseOptions([
      '--api-key', 'sk-x', '--host', '127.0.0.2', '--port', '8088', '--auto-confirm', '4', '--ticket-status', 'expired',
      '--claim', 'consumed', '--no-plan', '--usage-json', 'null', '--bridge', 'error', '--image-reply', 'url-fallback',
      '--reply-text', 'ok', '--fail', 'usage=401:无效', '--fail', 'models=500', '--delay', '*=20',
    ]);
    assert.deepEqual({ apiKey, host, port }, { apiKey: 'sk-x', host: '127.0.0.2', port: 8088 });
    assert.equal(scenario.autoConfirm, 4);
    assert.equal(scenario.ticketStatus, 'expired');
    assert.equal(scenario.claim, 'consumed');
    assert.equal(scenario.plan, false);
    assert.equal(scenario.usage, null);
    assert.equal(scenario.bridge, 'error');
    assert.equal(scenario.imageReply, 'url-fallback');
    assert.equal(scenario.replyText, 'ok');
    assert.deepEqual(scenario.fail, { usage: { status: 401, error: '无效' }, models: { status: 500 } });
    assert.deepEqual(scenario.delay, { '*': 20 });
  });
});
