import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import zlib from 'node:zlib';
import { KEY, startService } from '../testing/fixture.mjs';

const GEN = '/api/codex/v1/images/generations';
const EDIT = '/api/codex/v1/images/edits';
const bearer = (key = KEY) => ({ authorization: `Bearer ${key}` });

// A PNG is well formed when its signature, chunk CRCs and image data agree with its header.
function assertPng(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks = [];
  for (let pos = 8; pos < bytes.length;) {
    const length = bytes.readUInt32BE(pos);
    const type = bytes.subarray(pos + 4, pos + 8).toString('ascii');
    const data = bytes.subarray(pos + 8, pos + 8 + length);
    if (typeof zlib.crc32 === 'function') {
      assert.equal(bytes.readUInt32BE(pos + 8 + length), zlib.crc32(bytes.subarray(pos + 4, pos + 8 + length)), `${type} CRC`);
    }
    chunks.push({ type, data });
    pos += 12 + length;
  }
  assert.deepEqual(chunks.map((c) => c.type), ['IHDR', 'IDAT', 'IEND']);
  const width = chunks[0].data.readUInt32BE(0);
  const height = chunks[0].data.readUInt32BE(4);
  assert.equal(zlib.inflateSync(chunks[1].data).length, height * (1 + 3 * width));
}

function form(fields, files) {
  const fd = new FormData();
  for (const [k, v] of Object.entries(fields)) fd.append(k, v);
  for (const [name, bytes, type] of files) fd.append('image', new Blob([bytes], { type }), name);
  return fd;
}

describe('image endpoints', () => {
  test('a JSON generation answers n real PNGs as base64, and records what was asked', async () => {
    const svc = await startService();
    const png = 'data:image/jpeg;base64,' + Buffer.alloc(30).toString('base64');
    const res = await svc.call('POST', GEN, {
      headers: bearer(),
      json: { prompt: 'a lamp', size: '1536x1024', n: 3, response_format: 'b64_json', image: ['https://example.com/a.png', png] },
    });
    assert.equal(res.status, 200);
    assert.equal(res.body.data.length, 3);
    const images = res.body.data.map((item) => Buffer.from(item.b64_json, 'base64'));
    images.forEach(assertPng);
    assert.notDeepEqual(images[0], images[1], 'each image of a reply differs');
    const [recorded] = await svc.requests();
    assert.equal(recorded.auth, 'valid');
    assert.deepEqual(recorded.body, {
      prompt: 'a lamp', size: '1536x1024', n: 3, response_format: 'b64_json',
      image: ['https://example.com/a.png', { dataUrl: 'image/jpeg', length: png.length }],
    });
  });

  test('the url format answers an address served without credentials', async () => {
    const svc = await startService();
    const res = await svc.call('POST', GEN, { headers: bearer(), json: { prompt: 'x', response_format: 'url' } });
    const { url } = res.body.data[0];
    assert.ok(url.startsWith(`${svc.base}/files/images/`));
    const image = await fetch(url);
    assert.equal(image.status, 200);
    assert.equal(image.headers.get('content-type'), 'image/png');
    assertPng(Buffer.from(await image.arrayBuffer()));
    assert.equal((await fetch(`${svc.base}/files/images/00.png`)).status, 404);
  });

  test('a multipart edit with local files', async () => {
    const svc = await startService();
    const body = form({ prompt: 'make it blue', size: '1024x1024', n: '2', response_format: 'b64_json' },
      [['a.png', Buffer.from('first'), 'image/png'], ['b.JPG', Buffer.from('second!'), 'image/jpeg']]);
    const res = await svc.call('POST', EDIT, { headers: bearer(), body });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.body.data.length, 2);
    assertPng(Buffer.from(res.body.data[0].b64_json, 'base64'));
    const [recorded] = await svc.requests();
    assert.deepEqual(recorded.body, {
      fields: { prompt: 'make it blue', size: '1024x1024', n: '2', response_format: 'b64_json' },
      files: [
        { field: 'image', filename: 'a.png', contentType: 'image/png', size: 5 },
        { field: 'image', filename: 'b.JPG', contentType: 'image/jpeg', size: 7 },
      ],
    });
  });

  test('requests without a valid bearer token are refused on both endpoints', async () => {
    const svc = await startService();
    const variants = [{}, { authorization: KEY }, bearer('sk-wrong'), { 'x-api-key': KEY }];
    for (const headers of variants) {
      const gen = await svc.call('POST', GEN, { headers, json: { prompt: 'x' } });
      assert.equal(gen.status, 401, JSON.stringify(headers));
      assert.equal(typeof gen.body.error, 'string');
      const edit = await svc.call('POST', EDIT, { headers, body: form({ prompt: 'x' }, [['a.png', Buffer.from('1'), 'image/png']]) });
      assert.equal(edit.status, 401, JSON.stringify(headers));
    }
  });

  test('bad parameters get 400 with an error text', async () => {
    const svc = await startService();
    const cases = [
      {},
      { prompt: '' },
      { prompt: 'x', n: 5 },
      { prompt: 'x', n: 2.5 },
      { prompt: 'x', size: '10x10' },
      { prompt: 'x', response_format: 'png' },
      { prompt: 'x', image: 'https://example.com/a.png' },
    ];
    for (const json of cases) {
      const res = await svc.call('POST', GEN, { headers: bearer(), json });
      assert.equal(res.status, 400, JSON.stringify(json));
      assert.equal(typeof res.body.error, 'string');
    }
    const wrongType = await svc.call('POST', GEN, { headers: { ...bearer(), 'content-type': 'text/plain' }, body: '{"prompt":"x"}' });
    assert.equal(wrongType.status, 415);
    const noImage = await svc.call('POST', EDIT, { headers: bearer(), body: form({ prompt: 'x' }, []) });
    assert.equal(noImage.status, 400);
    const notForm = await svc.call('POST', EDIT, { headers: bearer(), json: { prompt: 'x' } });
    assert.equal(notForm.status, 400);
  });

  test('reply scenarios: url fallback, empty data, an item without image', async () => {
    const svc = await startService(['--image-reply', 'url-fallback']);
    const fallback = (await svc.call('POST', GEN, { headers: bearer(), json: { prompt: 'x' } })).body.data[0];
    assert.equal(fallback.b64_json, '');
    assert.equal((await fetch(fallback.url)).status, 200);
    await svc.scenario({ imageReply: 'empty' });
    assert.deepEqual((await svc.call('POST', GEN, { headers: bearer(), json: { prompt: 'x' } })).body.data, []);
    await svc.scenario({ imageReply: 'no-image' });
    const [item] = (await svc.call('POST', GEN, { headers: bearer(), json: { prompt: 'x' } })).body.data;
    assert.equal(item.b64_json, undefined);
    assert.equal(item.url, undefined);
  });
});
