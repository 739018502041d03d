// The quota warning in the running app: signed in with the week's remaining below 20%, the native
// quota watch asks the platform for one notification, which goes out on the session bus
// (GNotification), and its action brings up the main window. Once shown, it stays quiet for the
// rest of the week, at its later checks and after a restart.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, readFile, writeFile, mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { Session, waitFor, sleep } from './harness.mjs';

const TITLE = '本周额度剩余不足 20%';
const BODY = '本周剩余 150K（15%）';
// The watch checks this often instead of every 30 minutes (dev builds).
const CHECK_ENV = { OSTREL_DEV_QUOTA_CHECK_MS: '500' };

describe('quota warning', () => {
  const s = new Session();
  let monitor = () => '';
  let app;
  const notices = () => monitor().split(TITLE).length - 1;
  // The watch's usage queries: native ones carry no page origin.
  const checks = async () => (await (await fetch(`${s.apiBase}/__dev/requests`)).json()).data
    .filter((r) => r.route === 'usage' && r.origin === null).length;

  before(async () => {
    await s.start({ devServiceFlags: ['--usage-json', '{"balance":150000,"periodUsed":850000,"periodQuota":1000000}'] });
    // Signed in as the page leaves it after a sign-in: the key in the store.
    await mkdir(s.dataDir, { recursive: true });
    const store = join(s.dataDir, 'ostrel.json');
    await writeFile(store, JSON.stringify({ apiKey: 'sk-dev-test' }));
    await chmod(store, 0o600);
    monitor = await s.watchNotifications();
    app = s.launch(CHECK_ENV);
  });
  after(() => s.stop());

  test('below 20% the running app sends one notification with the remaining amount', async () => {
    await waitFor('the notification on the session bus', () => notices() === 1, 30000);
    assert.ok(monitor().includes(BODY), monitor());
    const saved = await waitFor('the shown thresholds in the store', async () => {
      const store = JSON.parse(await readFile(join(s.dataDir, 'ostrel.json'), 'utf8'));
      return store.quotaWarnings;
    });
    assert.match(saved.week, /^\d{4}-W\d{2}$/);
    assert.deepEqual(saved.shown, [20]);
    // Later checks of the same week find the record.
    const seen = await checks();
    await waitFor('two more checks', async () => (await checks()) >= seen + 2);
    await sleep(1000);
    assert.equal(notices(), 1);
  });

  test('its action brings up the main window', async () => {
    await s.action('close-window', 'main');
    await waitFor('the main window to hide', async () => (await s.visibleWindows('Ostrel')).length === 0);
    await s.sh('gdbus', ['call', '--session', '--dest', 'com.ostrel.desktop', '--object-path',
      '/com/ostrel/desktop', '--method', 'org.gtk.Actions.Activate', 'show-main', '[]', '{}']);
    await waitFor('the main window', async () => (await s.visibleWindows('Ostrel')).length === 1);
  });

  test('after a restart in the same week it stays quiet', async () => {
    await s.action('tray-menu', 'quit');
    assert.equal((await app.exited).code, 0);
    const before = await checks();
    app = s.launch(CHECK_ENV);
    // A check starts only once the one before it is done, notice included.
    await waitFor('two checks of the new process', async () => (await checks()) >= before + 2);
    await sleep(1000);
    assert.equal(notices(), 1);
  });
});
