import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import zlib from 'node:zlib';
import { KEY, startService } from '../testing/fixture.mjs';

const PATH = '/api/codex/v1/responses';
const request = (extra = {}) => ({
  model: 'vindle-code',
  instructions: 'You are Codex.',
  input: [
    { type: 'message', role: 'developer', content: [{ type: 'input_text', text: 'rules' }] },
    { type: 'message', role: 'user', content: [{ type: 'input_text', text: 'Say hi' }] },
  ],
  stream: true,
  ...extra,
});

function parseEvents(text) {
  return text.split('\n\n').filter((block) => block.trim()).map((block) => {
    const event = /^event: (.*)$/m.exec(block)[1];
    const data = JSON.parse(/^data: (.*)$/m.exec(block)[1]);
    assert.equal(data.type, event, 'the event name repeats the data type');
    return data;
  });
}

describe('model API', () => {
  test('a streamed turn: created, the message as delta and item, completed with usage', async () => {
    const svc = await startService(['--reply-text', '你好，来自开发服务']);
    const res = await svc.call('POST', PATH, { headers: { authorization: `Bearer ${KEY}` }, json: request() });
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /^text\/event-stream/);
    const events = parseEvents(res.text);
    assert.deepEqual(events.map((e) => e.type), [
      'response.created', 'response.in_progress', 'response.output_item.added', 'response.content_part.added',
      'response.output_text.delta', 'response.output_text.done', 'response.content_part.done',
      'response.output_item.done', 'response.completed',
    ]);
    assert.deepEqual(events.map((e) => e.sequence_number), events.map((_, i) => i));
    const item = events.find((e) => e.type === 'response.output_item.done').item;
    assert.deepEqual({ type: item.type, role: item.role, content: item.content }, {
      type: 'message', role: 'assistant', content: [{ type: 'output_text', text: '你好，来自开发服务', annotations: [] }],
    });
    assert.equal(events[4].delta, '你好，来自开发服务');
    const done = events.at(-1).response;
    assert.equal(done.id, events[0].response.id);
    assert.equal(done.status, 'completed');
    assert.equal(done.usage.total_tokens, done.usage.input_tokens + done.usage.output_tokens);
    const [recorded] = await svc.requests();
    assert.deepEqual(recorded.body, { model: 'vindle-code', stream: true, inputItems: 2, lastUserText: 'Say hi' });
  });

  test('a request that is not streamed gets the whole response object', async () => {
    const svc = await startService();
    const res = await svc.call('POST', PATH, { headers: { authorization: `Bearer ${KEY}` }, json: request({ stream: false }) });
    assert.equal(res.body.status, 'completed');
    assert.equal(res.body.output[0].content[0].text, 'Hello from the Ostrel dev service.');
  });

  test('a compressed request body is read', async () => {
    const svc = await startService();
    const body = zlib.gzipSync(JSON.stringify(request()));
    const res = await svc.call('POST', PATH, {
      headers: { authorization: `Bearer ${KEY}`, 'content-type': 'application/json', 'content-encoding': 'gzip' },
      body,
    });
    assert.equal(res.status, 200);
    assert.equal(parseEvents(res.text).at(-1).type, 'response.completed');
  });

  test('refusals use the error object Codex reads', async () => {
    const svc = await startService();
    const cases = [
      [{}, request(), 401, 'invalid_api_key'],
      [{ authorization: 'Bearer sk-wrong' }, request(), 401, 'invalid_api_key'],
      [{ 'x-api-key': KEY }, request(), 401, 'invalid_api_key'],
      [{ authorization: `Bearer ${KEY}` }, request({ model: 'gpt-unknown' }), 400, 'model_not_found'],
      [{ authorization: `Bearer ${KEY}` }, [], 400, 'invalid_request'],
    ];
    for (const [headers, json, status, code] of cases) {
      const res = await svc.call('POST', PATH, { headers, json });
      assert.equal(res.status, status, JSON.stringify(headers));
      assert.equal(res.body.error.code, code);
      assert.equal(typeof res.body.error.message, 'string');
    }
  });

  test('the model list names the current models and needs the bearer token', async () => {
    const svc = await startService(['--models-json', '[{"slug":"m1"},{"slug":"m2"},{"displayName":"x"}]']);
    const res = await svc.call('GET', '/api/codex/v1/models', { headers: { authorization: `Bearer ${KEY}` } });
    assert.deepEqual(res.body.data.map((m) => m.id), ['m1', 'm2']);
    assert.equal((await svc.call('GET', '/api/codex/v1/models')).status, 401);
  });
});
