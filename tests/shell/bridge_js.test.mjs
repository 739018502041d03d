// The injected bridge script, run against a fake message handler.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const folder = join(dirname(fileURLToPath(import.meta.url)), '../../src/shell');
const source = readFileSync(join(folder, 'bridge.js'), 'utf8');
const channelSource = readFileSync(join(folder, 'bridge_channel.js'), 'utf8');
const settings = { label: 'tray-panel', apiBase: 'https://ostrel.app', version: '0.1.5' };

// A window as the shell builds it: the page's bridge in one script world and the channel in
// another, sharing only the document. The channel's handler answers with `answer(message)` (a
// string, as native sends it) for the parsed message text it was given. Without `answer` there is
// no channel, as in a browser outside the shell.
function load(answer, { href = 'ostrel://localhost/index.html', top } = {}) {
  const posted = [];
  const deferred = [];
  const document = new EventTarget();
  const common = { document, CustomEvent, Promise, JSON, Map, Set, Array, Object, String };
  const window = { addEventListener() {} };
  const page = vm.createContext({ ...common, window, Element: class {}, setTimeout: (fn) => deferred.push(fn) });
  vm.runInContext(source.replace(/__OSTREL_SETTINGS__(?![\s\S]*__OSTREL_SETTINGS__)/, JSON.stringify(settings)), page);
  if (answer) {
    const handler = {
      postMessage(text) {
        posted.push(JSON.parse(text));
        try {
          return Promise.resolve(answer(JSON.parse(text)));
        } catch (e) {
          return Promise.reject(e);
        }
      },
    };
    const channelWindow = { webkit: { messageHandlers: { ostrel: handler } } };
    channelWindow.top = top ?? channelWindow;
    const channel = vm.createContext({ ...common, window: channelWindow, location: { href } });
    vm.runInContext(channelSource.replace(/__OSTREL_PAGE_ORIGIN__(?![\s\S]*__OSTREL_PAGE_ORIGIN__)/, '"ostrel://localhost"'), channel);
  }
  return { api: window.__OSTREL__, emit: window.__OSTREL_EMIT__, posted, deferred, document };
}

test('defines the window settings and a frozen object', () => {
  const { api } = load(() => '');
  assert.equal(api.label, 'tray-panel');
  assert.equal(api.apiBase, 'https://ostrel.app');
  assert.equal(api.version, '0.1.5');
  assert.equal(api.reloaded, false);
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

test('a failure with a code rejects with an error carrying its text, code and detail', async () => {
  const { api } = load(() =>
    JSON.stringify({ ok: false, error: '更新签名无效: 文件签名校验失败', code: 'update.signature_invalid', detail: '文件签名校验失败' }),
  );
  await assert.rejects(api.invoke('updater|download_and_install', { rid: 1 }), (e) => {
    assert.equal(e.name, 'CommandError');
    assert.equal(e.message, '更新签名无效: 文件签名校验失败');
    assert.equal(e.code, 'update.signature_invalid');
    assert.equal(e.detail, '文件签名校验失败');
    return true;
  });
});

test('invoke rejects with a string when the handler fails, args cannot be sent or there is no channel', async () => {
  const { api, posted } = load(() => {
    throw new Error('not allowed');
  });
  await assert.rejects(api.invoke('x'), (e) => e === 'not allowed');
  const cyclic = {};
  cyclic.self = cyclic;
  await assert.rejects(api.invoke('x', cyclic), (e) => typeof e === 'string');
  await assert.rejects(api.invoke('x', () => 1), (e) => typeof e === 'string');
  assert.equal(posted.length, 1);

  await assert.rejects(load().api.invoke('x'), (e) => e === 'bridge unavailable');
});

test('concurrent calls get their own answers, whatever order they come back in', async () => {
  const held = [];
  const { api } = load((m) => new Promise((resolve) => held.push(() => resolve(JSON.stringify({ ok: true, value: m.args.n })))));
  const calls = [1, 2, 3].map((n) => api.invoke('x', { n }));
  await new Promise((r) => setImmediate(r));
  for (const release of held.reverse()) release();
  assert.deepEqual(await Promise.all(calls), [1, 2, 3]);
});

test('the channel posts only for the top frame of one of our pages', async () => {
  for (const where of [
    { href: 'https://ostrel.app/index.html' },
    { href: 'ostrel://localhost.evil/index.html' },
    { href: 'ostrel://localhost/index.html', top: {} },
  ]) {
    const { api, posted } = load(() => JSON.stringify({ ok: true, value: 1 }), where);
    await assert.rejects(api.invoke('x'), (e) => e === 'bridge unavailable', JSON.stringify(where));
    assert.equal(posted.length, 0);
  }
});

test('the channel ignores events that are not calls, and the page answers that match no call', async () => {
  const { api, document, posted } = load(() => JSON.stringify({ ok: true, value: 1 }));
  assert.equal(document.dispatchEvent(new CustomEvent('ostrel:call', { detail: '{', cancelable: true })), true);
  assert.equal(document.dispatchEvent(new CustomEvent('ostrel:call', { detail: '{"id":1}', cancelable: true })), true);
  document.dispatchEvent(new CustomEvent('ostrel:answer', { detail: JSON.stringify({ id: 99, answer: 'x' }) }));
  assert.equal(posted.length, 0);
  assert.equal(await api.invoke('x'), 1);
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

test('a kept event with no listener waits for the first listener; a live one is dropped', async () => {
  const { api, emit, deferred } = load(() => '');
  const seen = [];
  emit('codex-config-error', '第一次', true);
  emit('codex-config-error', '第二次', true); // only the last one of a name waits
  emit('codex-config-cleared', null); // live: nobody hears it
  await api.listen('codex-config-error', (p) => seen.push(['first', p]));
  await api.listen('codex-config-error', (p) => seen.push(['second', p]));
  await api.listen('codex-config-cleared', (p) => seen.push(['cleared', p]));
  // Delivered after the listener was registered, not during the call that registers it.
  assert.deepEqual(seen, []);
  assert.equal(deferred.length, 1);
  deferred.shift()();
  assert.deepEqual(seen, [['first', '第二次']]);

  // Heard once: a later listener gets nothing more, and a kept event with listeners goes at once.
  await api.listen('codex-config-error', (p) => seen.push(['third', p]));
  assert.equal(deferred.length, 0);
  emit('codex-config-error', '第三次', true);
  assert.deepEqual(seen, [
    ['first', '第二次'],
    ['first', '第三次'],
    ['second', '第三次'],
    ['third', '第三次'],
  ]);
  assert.equal(deferred.length, 0);
});

test('a kept event waits again once the listeners of its name are gone', async () => {
  const { api, emit, deferred } = load(() => '');
  const seen = [];
  const stop = await api.listen('tray-usage-refresh', () => seen.push('gone'));
  stop();
  emit('tray-usage-refresh', null, true);
  await api.listen('tray-usage-refresh', (p) => seen.push(['back', p]));
  deferred.shift()();
  assert.deepEqual(seen, [['back', null]]);
});
