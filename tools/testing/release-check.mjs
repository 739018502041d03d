// Takes a release that `make release` wrote as the updater takes it: the dev service offers
// the folder's own manifest and file (--update-release), and an older Ostrel that trusts the
// same key installs it with `ostrel update install`, the update dialog's two commands (check,
// then download and install: the signature, the version in its trusted comment, the
// replacement of the program). The program then reports the release's version.
//   node tools/testing/release-check.mjs RELEASE_DIR OLDER_OSTREL
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmod, copyFile, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startDevService } from './dev-service.mjs';

const run = promisify(execFile);
const [release, older] = process.argv.slice(2);
if (!release || !older) {
  console.error('usage: release-check.mjs RELEASE_DIR OLDER_OSTREL');
  process.exit(2);
}

const manifest = JSON.parse(await readFile(join(release, 'manifest.json'), 'utf8'));
const dir = await mkdtemp(join(tmpdir(), 'ostrel-release-check-'));
const service = await startDevService(['--update-release', release]);
try {
  const program = join(dir, 'ostrel');
  await copyFile(older, program);
  await chmod(program, 0o755);
  const env = { PATH: process.env.PATH, HOME: dir, CODEX_HOME: join(dir, 'codex'), LANG: 'C.UTF-8' };
  const ostrel = async (...args) => (await run(program, args, { env })).stdout.trim();

  const before = await ostrel('--version');
  assert.notEqual(before, `ostrel ${manifest.version}`, 'the older program must be older than the release');
  assert.equal(await ostrel('update', 'install', '--api-base', service.base), `已安装新版本: ${manifest.version}`);
  assert.deepEqual(await readFile(program), await readFile(join(release, 'ostrel')));
  assert.equal(await ostrel('--version'), `ostrel ${manifest.version}`);
  // The feed has nothing newer for the release itself.
  assert.equal(await ostrel('update', 'check', '--api-base', service.base), '当前已是最新版本');
  console.log(`release ${manifest.version}: installed over ${before} through the dev service`);
} finally {
  await service.stop();
  await rm(dir, { recursive: true, force: true });
}
