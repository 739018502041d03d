// The self-update journey with the real binary under Xvfb: the dev service offers 0.1.6,
// the page shows the offer, "更新" downloads with progress, the installed program is
// replaced and the app restarts into it.
//
// The app runs from a copy in a temporary folder (the build's binary is never replaced).
// The offered "0.1.6" is a small script standing in for the next build: it reports its
// version on --version and, when the app restarts into it, writes a line to a file.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmod, copyFile, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { Session, WebDriver, bin, waitFor } from './harness.mjs';

const run = promisify(execFile);

function nextVersionProgram() {
  // The padding after `exit` makes the download big enough to watch its progress.
  return (
    '#!/bin/sh\n' +
    'if [ "$1" = "--version" ]; then echo "ostrel 0.1.6"; exit 0; fi\n' +
    'echo "ostrel 0.1.6 started" > "$OSTREL_E2E_RESTART_MARK"\n' +
    'exit 0\n' +
    `# ${'x'.repeat(1 << 21)}\n`
  );
}

describe('self-update', () => {
  const s = new Session();
  let work;
  let installed;
  let next;
  let wd;

  before(async () => {
    work = await mkdtemp(join(tmpdir(), 'ostrel-update-e2e-'));
    installed = join(work, 'ostrel');
    await copyFile(bin, installed);
    await chmod(installed, 0o755);
    next = join(work, 'ostrel-0.1.6');
    await writeFile(next, nextVersionProgram(), { mode: 0o755 });

    await s.start({
      devServiceFlags: ['--update-file', next, '--update-version', '0.1.6', '--update-chunk-delay', '400'],
    });
    s.env.OSTREL_E2E_RESTART_MARK = join(work, 'restarted.txt');
    wd = await WebDriver.start(s);
    const session = await wd.send('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: installed, args: [] } } },
    });
    wd.id = session.sessionId;
  });
  after(async () => {
    await wd?.close();
    await s.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('the offer is installed with progress and the app restarts as 0.1.6', async () => {
    const title = await waitFor(
      'the update dialog',
      () => wd.eval('return document.body.innerText.includes("发现新版本 0.1.6") && document.body.innerText;'),
      30000,
    );
    assert.match(title, /测试版本 0\.1\.6：修复了一些问题。/);
    assert.equal((await run(installed, ['--version'])).stdout.trim(), 'ostrel 0.1.5');

    await wd.eval(
      'window.__progress = [];' +
        'window.__OSTREL__.listen("updater://progress", (p) => window.__progress.push(p));' +
        '[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "更新").click();',
    );
    // Part way through the download: the dialog shows the progress it was sent.
    const partWay = await waitFor('progress part way', () =>
      wd.eval(
        'const bar = document.querySelector("[role=progressbar]");' +
          'const last = window.__progress[window.__progress.length - 1];' +
          'return bar && last && last.downloaded < last.total && ' +
          '{ shown: bar.getAttribute("aria-valuenow"), last, button: document.body.innerText.includes("更新中…") };',
      ),
    );
    const size = (await readFile(next)).length;
    assert.equal(partWay.last.total, size);
    assert.ok(Number(partWay.shown) < 100);
    assert.ok(partWay.button);

    // The app restarts into the installed program, which reports the new version.
    const mark = await waitFor('the restarted program', () => readFile(s.env.OSTREL_E2E_RESTART_MARK, 'utf8'), 60000);
    assert.equal(mark.trim(), 'ostrel 0.1.6 started');
    assert.deepEqual(await readFile(installed), await readFile(next));
    assert.equal((await run(installed, ['--version'])).stdout.trim(), 'ostrel 0.1.6');
  });
});
