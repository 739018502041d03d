// Fixtures for the image script's tests: a Codex home laid out as the desktop writes it, a local
// stand-in for the service's image endpoints, and a runner that starts the script as `node` would.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const SCRIPT = fileURLToPath(new URL('../scripts/image2-generate.mjs', import.meta.url));
export const API_KEY = 'sk-ostrel-test-0123';
// The first bytes of a PNG file and a little more; the script never looks inside.
export const IMAGE_BYTES = Buffer.from('89504e470d0a1a0a0000000d4948445200000001', 'hex');

export function tempDir(prefix = 'ostrel-skill-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export function configToml(baseUrl, home) {
  return `model_provider = "ostrel"
model_catalog_json = "${path.join(home, 'ostrel.models.json')}"
model = "vindle-code"
preferred_auth_method = "apikey"

[model_providers]

[model_providers.ostrel]
name = "ostrel"
base_url = "${baseUrl}"
wire_api = "responses"
experimental_bearer_token = "${API_KEY}"
requires_openai_auth = false
supports_websockets = false

[features]
skills = true
`;
}

export function authJson(apiKey = API_KEY) {
  return `${JSON.stringify({ OPENAI_API_KEY: apiKey, auth_mode: 'apikey' }, null, 2)}\n`;
}

export function stateJson(baseUrl, apiKey = API_KEY) {
  const state = {
    version: 2,
    applied: true,
    apiKey,
    baseUrl,
    previousModelProvider: null,
    authBackup: null,
    configBackup: null,
    models: [
      {
        slug: 'vindle-code',
        displayName: 'Vindle Code',
        description: null,
        modality: 'multimodal',
        sortOrder: 1,
      },
    ],
  };
  return JSON.stringify(state, null, 2);
}

// Writes the files of an applied desktop install. `config`, `auth` and `state` replace the text
// of that file; null leaves the file out.
export function makeCodexHome({ baseUrl, config, auth, state } = {}) {
  const home = tempDir('ostrel-codex-home-');
  const files = {
    'config.toml': config !== undefined ? config : configToml(baseUrl, home),
    'auth.json': auth !== undefined ? auth : authJson(),
    'ostrel-state.json': state !== undefined ? state : stateJson(baseUrl),
  };
  for (const [name, text] of Object.entries(files)) {
    if (text !== null) fs.writeFileSync(path.join(home, name), text, { mode: 0o600 });
  }
  return home;
}

// A local service. `handler(req, res, body)` answers each request; every request is recorded
// with its method, path, headers and raw body.
export async function startServer(handler) {
  const requests = [];
  const server = http.createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const record = { method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(chunks) };
    requests.push(record);
    await handler(req, res, record);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    baseUrl: `${origin}/api/codex/v1`,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

export function replyJson(res, status, value) {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(typeof value === 'string' ? value : JSON.stringify(value));
}

export const imageReply = { created: 1760000000, data: [{ b64_json: IMAGE_BYTES.toString('base64') }] };

// The multipart body as the service would read it.
export function parseForm(record) {
  return new Response(record.body, { headers: { 'Content-Type': record.headers['content-type'] } }).formData();
}

// Runs the script with `node` and collects its exit status and output. The environment holds only
// PATH, a fresh HOME and what the test gives, so that neither the developer's own Codex home nor
// their variables can leak in.
export function runScript(args, { home, cwd, env = {}, script = SCRIPT } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [script, ...args], {
      cwd: cwd ?? tempDir('ostrel-cwd-'),
      env: {
        PATH: process.env.PATH,
        HOME: tempDir('ostrel-home-'),
        // Node 18 warns on stderr that fetch is experimental; the tests compare stderr exactly.
        NODE_NO_WARNINGS: '1',
        ...(home ? { CODEX_HOME: home } : {}),
        ...env,
      },
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    child.on('error', reject);
    child.on('close', (code) => resolve({ code, stdout, stderr }));
  });
}
