// The injected bridge script, run against a fake message handler.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const source = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../src/shell/bridge.js'), 'utf8');
const settings = { label: 'tray-panel', apiBase: 'https://ostrel.app', version: '0.1.5' };

// A window whose message handler answers with `answer(message)` (a string, as native sends it).
function load(answer) {
  const posted = [];
  const deferred = [];
  const window = {
    addEventListener() {},
    webkit: {
      messageHandlers: {
        ostrel: {
          postMessage(message) {
            posted.push(message);
            return Promise.resolve(answer(message));
          },
        },
      },
    },
  };
  const context = vm.createContext({ window, Element: class {}, setTimeout: (fn) => deferred.push(fn), Promise, JSON, Map, Set, Array, Object, String });
  vm.runInContext(source.replace(/__OSTREL_SETTINGS__(?![\s\S]*__OSTREL_SETTINGS__)/, JSON.stringify(settings)), context);
  return { api: window.__OSTREL__, emit: window.__OSTREL_EMIT__, posted, deferred };
}

test('defines the window settings and a frozen object', () => {
  const { api } = load(() => '');
  assert.equal(api.label, 'tray-panel');
  assert.equal(api.apiBase, 'https://ostrel.app');
  assert.equal(api.version, '0.1.5');
  assert.ok(Object.isFrozen(api));
});

test('invoke posts {cmd, args} and settles with the value or the bare text', async () => {
  const { api, posted } = load((m) =>
    m.cmd === 'ok' ? JSON.stringify({ ok: true, value: { applied: false } }) : JSON.stringify({ ok: false, error: '没有状态' }),
  );
  assert.deepEqual(await api.invoke('ok'), { applied: false });
  await assert.rejects(api.invoke('bad', { a: 1 }), (e) => e === '没有状态');
  assert.deepEqual(JSON.parse(JSON.stringify(posted)), [
    { cmd: 'ok', args: {} },
    { cmd: 'bad', args: { a: 1 } },
  ]);
});

test('invoke rejects with a string when the handler fails or args cannot be sent', async () => {
  const { api } = load(() => {
    throw new Error('unused');
  });
  const cyclic = {};
  cyclic.self = cyclic;
  await assert.rejects(api.invoke('x', cyclic), (e) => typeof e === 'string');
});

test('listen delivers parsed payloads until unlistened; a throwing handler does not stop the others', async () => {
  const { api, emit, deferred } = load(() => '');
  const seen = [];
  const stop = await api.listen('codex-config-error', (p) => seen.push(['a', p]));
  await api.listen('codex-config-error', () => {
    throw new Error('handler fault');
  });
  await api.listen('codex-config-error', (p) => seen.push(['c', p]));
  emit('codex-config-error', '失败');
  stop();
  emit('codex-config-error', 'again');
  emit('other', null);
  assert.deepEqual(seen, [
    ['a', '失败'],
    ['c', '失败'],
    ['c', 'again'],
  ]);
  // The fault is rethrown later, outside the delivery loop, so it still reaches the console.
  assert.equal(deferred.length, 2); // one per delivery to the faulty handler
  assert.throws(deferred[0], /handler fault/);
});
