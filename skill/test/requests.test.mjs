// The two request kinds against a local service: what is sent, what is saved, and how failing
// replies and a silent service end the script.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import {
  API_KEY,
  IMAGE_BYTES,
  imageReply,
  makeCodexHome,
  parseForm,
  replyJson,
  runScript,
  startServer,
  tempDir,
} from './helpers.mjs';

let server;
let answer;
let home;

before(async () => {
  server = await startServer((req, res, record) => answer(req, res, record));
  home = makeCodexHome({ baseUrl: server.baseUrl });
});
after(() => server.close());
beforeEach(() => {
  server.requests.length = 0;
  answer = (req, res) => replyJson(res, 200, imageReply);
});

function inputs() {
  const dir = tempDir('ostrel-inputs-');
  const write = (name, bytes) => {
    fs.writeFileSync(path.join(dir, name), bytes);
    return name;
  };
  return { dir, write };
}

describe('JSON generation', () => {
  test('posts the prompt with defaults and saves the decoded first image', async () => {
    const cwd = tempDir('ostrel-cwd-');
    const run = await runScript(['--prompt', '一盏陶瓷台灯', '--output', 'outputs/lamp.png'], { home, cwd });

    assert.equal(run.stderr, '');
    assert.equal(run.code, 0);
    const saved = path.join(fs.realpathSync(cwd), 'outputs', 'lamp.png');
    assert.equal(fs.realpathSync(run.stdout.trimEnd()), saved);
    assert.match(run.stdout, /^\/.*lamp\.png\n$/);
    assert.deepEqual(fs.readFileSync(saved), IMAGE_BYTES);

    assert.equal(server.requests.length, 1);
    const [request] = server.requests;
    assert.equal(request.method, 'POST');
    assert.equal(request.url, '/api/codex/v1/images/generations');
    assert.equal(request.headers.authorization, `Bearer ${API_KEY}`);
    assert.equal(request.headers['content-type'], 'application/json');
    // Member order is part of the request shape.
    assert.equal(
      request.body.toString(),
      JSON.stringify({ prompt: '一盏陶瓷台灯', size: '1024x1024', n: 1, response_format: 'b64_json' }),
    );
  });

  test('passes size and format through and the last value of a repeated option wins', async () => {
    const out = path.join(tempDir(), 'a.png');
    answer = (req, res, record) =>
      record.url === '/files/a.png'
        ? res.end(IMAGE_BYTES)
        : replyJson(res, 200, { data: [{ url: `${server.origin}/files/a.png` }] });
    const run = await runScript(
      ['--prompt', 'x', '--size', '1024x1024', '--size', 'auto', '--output', out, '--response-format', 'url', '--n', '3'],
      { home },
    );
    assert.equal(run.code, 0, run.stderr);
    const body = JSON.parse(server.requests[0].body);
    assert.deepEqual(body, { prompt: 'x', size: 'auto', n: 3, response_format: 'url' });
  });

  test('--n is clamped to 1-4', async (t) => {
    for (const [given, sent] of [
      ['9', 4],
      ['0', 1],
      ['-2', 1],
      ['4', 4],
      ['', 1],
    ]) {
      await t.test(`--n ${JSON.stringify(given)} asks for ${sent}`, async () => {
        server.requests.length = 0;
        const run = await runScript(['--prompt', 'x', '--output', path.join(tempDir(), 'o.png'), '--n', given], {
          home,
        });
        assert.equal(run.code, 0, run.stderr);
        assert.equal(JSON.parse(server.requests[0].body).n, sent);
      });
    }
  });

  test('reference images: URLs unchanged, local files as data addresses, at most five', async () => {
    const { dir, write } = inputs();
    const bytes = Buffer.from('jpeg bytes');
    write('photo.JPG', bytes);
    write('b.webp', 'w');
    write('c.GIF', 'g');
    write('d.bmp', 'b');
    const run = await runScript(
      [
        '--prompt', 'x', '--output', 'o.png',
        '--image', 'https://img.example.com/ref.png',
        '--image', ' photo.JPG ',
        '--image', 'DATA:image/png;base64,AAAA',
        '--image', 'b.webp',
        '--image', 'c.GIF',
        '--image', 'd.bmp',
        '--image', 'HTTP://seventh.example.com/x.png',
      ],
      { home, cwd: dir },
    );
    assert.equal(run.code, 0, run.stderr);
    assert.deepEqual(JSON.parse(server.requests[0].body).image, [
      'https://img.example.com/ref.png',
      `data:image/jpeg;base64,${bytes.toString('base64')}`,
      'DATA:image/png;base64,AAAA',
      `data:image/webp;base64,${Buffer.from('w').toString('base64')}`,
      `data:image/gif;base64,${Buffer.from('g').toString('base64')}`,
    ]);
  });

  test('an empty --image is dropped and no image member is sent', async () => {
    const run = await runScript(['--prompt', 'x', '--output', 'o.png', '--image', '  '], { home });
    assert.equal(run.code, 0, run.stderr);
    assert.equal('image' in JSON.parse(server.requests[0].body), false);
  });

  test('a missing local image fails before any request', async () => {
    const cwd = tempDir('ostrel-cwd-');
    const run = await runScript(['--prompt', 'x', '--output', 'o.png', '--image', 'nope.png'], { home, cwd });
    assert.equal(run.code, 1);
    assert.equal(run.stderr, `Image file not found: ${path.join(cwd, 'nope.png')}\n`);
    assert.equal(server.requests.length, 0);
  });
});

describe('multipart edit', () => {
  test('posts the fields and one file part per image, in order', async () => {
    const { dir, write } = inputs();
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 1, 2, 255]);
    const jpg = Buffer.from([0xff, 0xd8, 0xff, 0, 7]);
    write('input.png', png);
    fs.mkdirSync(path.join(dir, 'refs'));
    write('refs/Second Shot.JPEG', jpg);
    const run = await runScript(
      ['--edit', '--prompt', '去掉背景', '--output', 'outputs/clean.png', '--image', './input.png',
        '--image', 'refs/Second Shot.JPEG', '--n', '2', '--size', '1536x1024'],
      { home, cwd: dir },
    );
    assert.equal(run.code, 0, run.stderr);
    assert.deepEqual(fs.readFileSync(path.join(dir, 'outputs', 'clean.png')), IMAGE_BYTES);

    const [request] = server.requests;
    assert.equal(request.url, '/api/codex/v1/images/edits');
    assert.equal(request.headers.authorization, `Bearer ${API_KEY}`);
    assert.match(request.headers['content-type'], /^multipart\/form-data; boundary=/);
    const form = await parseForm(request);
    assert.deepEqual(
      [...form.keys()],
      ['prompt', 'size', 'n', 'response_format', 'image', 'image'],
    );
    assert.equal(form.get('prompt'), '去掉背景');
    assert.equal(form.get('size'), '1536x1024');
    assert.equal(form.get('n'), '2');
    assert.equal(form.get('response_format'), 'b64_json');
    const files = form.getAll('image');
    assert.deepEqual(
      files.map((f) => [f.name, f.type]),
      [
        ['input.png', 'image/png'],
        ['Second Shot.JPEG', 'image/jpeg'],
      ],
    );
    assert.deepEqual(Buffer.from(await files[0].arrayBuffer()), png);
    assert.deepEqual(Buffer.from(await files[1].arrayBuffer()), jpg);
  });

  test('refuses references it cannot upload, before any request', async (t) => {
    const local = 'Image file not found: ';
    const urlRefs =
      'With --edit, pass local image file paths (not HTTPS/data URLs). For URL refs, omit --edit.\n';
    for (const [name, images, expected] of [
      ['no image', [], '--edit requires at least one --image <local-file>\n'],
      ['an https image', ['https://img.example.com/a.png'], urlRefs],
      ['a data address after a local file', ['a.png', 'data:image/png;base64,AAAA'], urlRefs],
      ['a missing file', ['missing.png'], local],
      ['a directory', ['refs'], local],
    ]) {
      await t.test(name, async () => {
        server.requests.length = 0;
        const { dir, write } = inputs();
        write('a.png', 'a');
        fs.mkdirSync(path.join(dir, 'refs'));
        const run = await runScript(
          ['--edit', '--prompt', 'x', '--output', 'o.png', ...images.flatMap((i) => ['--image', i])],
          { home, cwd: dir },
        );
        assert.equal(run.code, 1);
        if (expected === local) {
          assert.equal(run.stderr, `${local}${path.join(dir, images.at(-1))}\n`);
        } else {
          assert.equal(run.stderr, expected);
        }
        assert.equal(server.requests.length, 0);
        assert.equal(fs.existsSync(path.join(dir, 'o.png')), false);
      });
    }
  });
});

describe('failing replies and the time limit', () => {
  test('error statuses and empty data end with the reply in the message', async (t) => {
    const { dir, write } = inputs();
    write('in.png', 'p');
    for (const [name, edit, status, body, expected] of [
      [
        'generation refused',
        false,
        402,
        { error: { message: 'quota exceeded' } },
        'Image API failed (402): {\n  "error": {\n    "message": "quota exceeded"\n  }\n}',
      ],
      ['generation with a text reply', false, 502, 'Bad Gateway', 'Image API failed (502): {\n  "raw": "Bad Gateway"\n}'],
      ['generation with an empty reply', false, 500, '', 'Image API failed (500): {}'],
      ['edit refused', true, 400, { error: 'bad image' }, 'Image edit API failed (400): {\n  "error": "bad image"\n}'],
      ['empty data', false, 200, { created: 1, data: [] }, 'Empty data in response: {\n  "created": 1,\n  "data": []\n}'],
      ['no data', true, 200, { ok: true }, 'Empty data in response: {\n  "ok": true\n}'],
      ['an empty success reply', false, 200, '', 'Empty data in response: {}'],
    ]) {
      await t.test(name, async () => {
        answer = (req, res) => replyJson(res, status, body);
        const args = ['--prompt', 'x', '--output', 'o.png'];
        if (edit) args.push('--edit', '--image', 'in.png');
        const run = await runScript(args, { home, cwd: dir });
        assert.equal(run.code, 1);
        assert.equal(run.stderr, `${expected}\n`);
        assert.equal(run.stdout, '');
        assert.equal(fs.existsSync(path.join(dir, 'o.png')), false);
      });
    }
  });

  test('a service that sends no reply headers in time is abandoned', async () => {
    answer = () => {}; // never answers
    const cwd = tempDir('ostrel-cwd-');
    const started = Date.now();
    const run = await runScript(['--prompt', 'x', '--output', 'o.png', '--timeout-ms', '300'], { home, cwd });
    assert.equal(run.code, 1);
    assert.match(run.stderr, /^Error: Request timed out after 300ms\n\s+at /);
    assert.ok(Date.now() - started < 10000);
    assert.equal(fs.existsSync(path.join(cwd, 'o.png')), false);
  });

  test('a slow reply body is not subject to the time limit', async () => {
    answer = (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.write('{"data":');
      setTimeout(() => res.end(`${JSON.stringify(imageReply.data)}}`), 600);
    };
    const run = await runScript(['--prompt', 'x', '--output', 'o.png', '--timeout-ms', '200'], { home });
    assert.equal(run.code, 0, run.stderr);
  });

  test('a limit beyond the range of a timer does not fire at once', async () => {
    answer = (req, res) => setTimeout(() => replyJson(res, 200, imageReply), 200);
    const run = await runScript(['--prompt', 'x', '--output', 'o.png', '--timeout-ms', '3000000000'], { home });
    assert.equal(run.code, 0, run.stderr);
  });
});

describe('saving the first image', () => {
  // The service answers generations with `item`, and serves /files/ok.png (and 404 elsewhere).
  function serve(item) {
    answer = (req, res, record) => {
      if (record.url === '/files/ok.png') res.end(IMAGE_BYTES);
      else if (record.url.startsWith('/files/')) replyJson(res, 404, { error: 'gone' });
      else replyJson(res, 200, { created: 1, data: [item, { b64_json: 'c2Vjb25k' }] });
    };
  }

  test('downloads the url without credentials, for the url format or an empty b64_json', async (t) => {
    for (const [name, format, item] of [
      ['url format', 'url', { url: ' /files/ok.png ' }],
      ['b64_json empty with a url', 'b64_json', { b64_json: '', url: '/files/ok.png' }],
      ['b64_json missing with a url', 'b64_json', { url: '/files/ok.png' }],
    ]) {
      await t.test(name, async () => {
        server.requests.length = 0;
        serve({ ...item, url: item.url.replace('/files', `${server.origin}/files`) });
        const dir = tempDir();
        const out = path.join(dir, 'deep', 'er', 'img.png');
        const run = await runScript(['--prompt', 'x', '--output', out, '--response-format', format], { home });
        assert.equal(run.code, 0, run.stderr);
        assert.equal(run.stdout, `${out}\n`);
        assert.deepEqual(fs.readFileSync(out), IMAGE_BYTES);
        const download = server.requests[1];
        assert.equal(download.method, 'GET');
        assert.equal(download.url, '/files/ok.png');
        assert.equal(download.headers.authorization, undefined);
      });
    }
  });

  test('replaces an existing output file with the bytes as received', async () => {
    serve({ b64_json: ` ${Buffer.from('GIF89a not really').toString('base64')}\n` });
    const out = path.join(tempDir(), 'o.png');
    fs.writeFileSync(out, 'an older and longer image file');
    const run = await runScript(['--prompt', 'x', '--output', out], { home });
    assert.equal(run.code, 0, run.stderr);
    assert.equal(fs.readFileSync(out, 'utf8'), 'GIF89a not really');
  });

  test('an item without the image fails and saves nothing', async (t) => {
    for (const [name, format, item, expected] of [
      ['url format without url', 'url', { b64_json: 'AAAA' }, 'Missing url in response: {"b64_json":"AAAA"}'],
      ['url format with a blank url', 'url', { url: '  ' }, 'Missing url in response: {"url":"  "}'],
      ['b64_json format with neither', 'b64_json', { b64_json: ' ', revised_prompt: 'p' }, 'Missing b64_json in response: {"b64_json":" ","revised_prompt":"p"}'],
      ['a download that fails', 'url', { url: '/files/missing.png' }, 'Failed to download image url (404): /files/missing.png'],
    ]) {
      await t.test(name, async () => {
        const withOrigin = (text) => text.replaceAll('/files', `${server.origin}/files`);
        serve(item.url ? { ...item, url: withOrigin(item.url) } : item);
        const dir = tempDir();
        const out = path.join(dir, 'sub', 'o.png');
        const run = await runScript(['--prompt', 'x', '--output', out, '--response-format', format], { home });
        assert.equal(run.code, 1);
        assert.equal(run.stderr, `${withOrigin(expected)}\n`);
        assert.equal(fs.existsSync(out), false);
      });
    }
  });
});
