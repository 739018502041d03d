// The dev service (tools/dev-service/server.mjs) as a child process, for the whole-app and
// interface tests, the start-up bench and `make run`.
//
// Run directly, `node tools/testing/dev-service.mjs [server flags]` prints the service's base
// URL as its only line and stops the service when its standard input ends (its caller is gone)
// or on SIGTERM or SIGINT: a caller in another language starts it without parsing the
// service's own output and cannot leave it behind.
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { firstLine, spawnOwned, stopOwned } from './processes.mjs';

const SERVER = fileURLToPath(new URL('../dev-service/server.mjs', import.meta.url));

/**
 * Starts the service on a free port with `flags` (see server.mjs --help) and resolves once it has
 * said where it listens, with { base, stop }. `quiet` drops the request log; `log` is where the
 * service's stderr goes: 'inherit', 'ignore' or an open file descriptor.
 */
export async function startDevService(flags = [], { quiet = true, log = 'inherit' } = {}) {
  const args = [SERVER, '--port', '0', ...(quiet ? ['--quiet'] : []), ...flags];
  const child = spawnOwned(process.execPath, args, { stdio: ['ignore', 'pipe', log] });
  const stop = () => stopOwned(child);
  try {
    const line = await firstLine(child, child.stdout, 'the dev service');
    const match = /^listening (http:\/\/\S+)$/.exec(line);
    if (!match) throw new Error(`the dev service said "${line}" instead of where it listens`);
    return { base: match[1], stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

async function main(flags) {
  let service;
  try {
    service = await startDevService(flags);
  } catch (error) {
    process.stderr.write(`${error.message}\n`);
    process.exit(1);
  }
  process.stdout.write(`${service.base}\n`);
  const stop = () => service.stop().then(() => process.exit(0));
  process.once('SIGTERM', stop);
  process.once('SIGINT', stop);
  process.stdin.once('end', stop).resume();
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  await main(process.argv.slice(2));
}
