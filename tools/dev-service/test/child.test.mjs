// The dev service as a child process (tools/testing/dev-service.mjs): how tests, benches and
// `make run` start it, and the promise that it never outlives whoever started it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startDevService } from '../../testing/dev-service.mjs';
import { firstLine } from '../../testing/processes.mjs';

const STARTER = fileURLToPath(new URL('../../testing/dev-service.mjs', import.meta.url));

// Resolves once nothing answers at `base` any more.
async function gone(base) {
  for (const end = Date.now() + 5000; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
    try {
      // Read to the end on a closed connection: a socket kept open would keep this test alive.
      await (await fetch(`${base}/__dev/requests`, { headers: { connection: 'close' } })).arrayBuffer();
    } catch {
      return;
    }
  }
  assert.fail(`the service at ${base} is still answering`);
}

describe('dev service as a child', { timeout: 30_000 }, () => {
  test('serves at the base it resolves with, and stop ends it', async () => {
    const service = await startDevService(['--no-plan']);
    assert.match(service.base, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.equal((await fetch(`${service.base}/__dev/requests`)).status, 200);
    await service.stop();
    await gone(service.base);
  });

  test('a service that cannot start is reported with its exit status, not waited on', async () => {
    await assert.rejects(startDevService(['--port', 'x'], { log: 'ignore' }), /ended \(exit 2\) before its first line/);
  });

  test('run directly, prints only the base and stops the service when its input ends', async () => {
    const child = spawn(process.execPath, [STARTER, '--no-plan'], { stdio: ['pipe', 'pipe', 'inherit'] });
    const base = await firstLine(child, child.stdout, 'the starter');
    assert.match(base, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.equal((await fetch(`${base}/__dev/requests`)).status, 200);
    child.stdin.end();
    assert.deepEqual(await once(child, 'exit'), [0, null]);
    await gone(base);
  });

  // The owner has no handler of its own: the children end whether it exits or dies of a signal.
  for (const [how, end] of [
    ['dies of SIGTERM', (owner) => owner.kill('SIGTERM')],
    ['exits', (owner) => owner.stdin.end()],
  ]) {
    test(`ends with its owner when the owner ${how}`, async () => {
      const script =
        `const { startDevService } = await import(${JSON.stringify(STARTER)});` +
        'console.log((await startDevService()).base);' +
        "process.stdin.once('end', () => process.exit(0)).resume();";
      const owner = spawn(process.execPath, ['--input-type=module', '-e', script], { stdio: ['pipe', 'pipe', 'inherit'] });
      const base = await firstLine(owner, owner.stdout, 'the owner');
      end(owner);
      await once(owner, 'exit');
      await gone(base);
    });
  }
});
