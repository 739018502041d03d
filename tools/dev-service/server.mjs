#!/usr/bin/env node
// Starts the dev service: `node tools/dev-service/server.mjs [flags]` (see --help and README.md).
// The first line on stdout is "listening http://HOST:PORT"; SIGTERM and SIGINT stop it (exit 0).
import { parseOptions, USAGE } from './lib/options.mjs';
import { createDevService } from './lib/service.mjs';

let options;
try {
  options = parseOptions(process.argv.slice(2));
} catch (err) {
  process.stderr.write(`${err.message}\n\n${USAGE}`);
  process.exit(2);
}
if (options.help) {
  process.stdout.write(USAGE);
  process.exit(0);
}

const service = createDevService(options);

// Handlers first: a caller may send SIGTERM as soon as it has read the address line.
let stopping = false;
for (const signal of ['SIGTERM', 'SIGINT']) {
  process.on(signal, () => {
    if (stopping) return;
    stopping = true;
    service.stop().then(() => process.exit(0));
  });
}

try {
  const url = await service.start();
  process.stdout.write(`listening ${url}\n`);
} catch (err) {
  process.stderr.write(`dev service: cannot listen on ${options.host}:${options.port}: ${err.message}\n`);
  process.exit(1);
}
