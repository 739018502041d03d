#!/usr/bin/env node
// Generates or edits an image through the Ostrel account service and saves the first result.
//
// Credentials come only from what the Ostrel desktop installed in the Codex home (CODEX_HOME, else
// ~/.codex): the key from auth.json (OPENAI_API_KEY), the service address from config.toml
// ([model_providers.ostrel].base_url) or, failing that, from ostrel-state.json (baseUrl).
// Endpoints: POST {baseUrl}/images/generations (JSON) and POST {baseUrl}/images/edits (multipart),
// where {baseUrl} ends with /api/codex/v1.
//
// Failures meant for the user are thrown as plain strings so that they print without a stack
// trace; anything else is a fault and prints its stack.

import { Buffer } from 'node:buffer';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const DEFAULT_TIMEOUT_MS = 180000;
export const MAX_IMAGES = 5;
export const MIN_NODE_MAJOR = 18;

// Timers fire at once for delays above 2^31 - 1 ms, so longer limits are held at that.
const MAX_TIMER_MS = 2147483647;
const BASE_URL_SUFFIX = '/api/codex/v1';
const REAUTHORIZE = 'Re-authorize Ostrel desktop (one-click install) first.';

export function assertNodeRuntime(version = process.versions.node, runtime = globalThis) {
  const major = Number(String(version).split('.')[0]);
  if (!Number.isInteger(major) || major < MIN_NODE_MAJOR) {
    throw (
      `Node.js ${MIN_NODE_MAJOR}+ required (found ${version}). ` +
      `Install Node.js ${MIN_NODE_MAJOR} or later from https://nodejs.org/ and retry.`
    );
  }
  if (typeof runtime.fetch !== 'function' || typeof runtime.FormData !== 'function') {
    throw `This Node build is missing fetch/FormData. Use Node.js ${MIN_NODE_MAJOR}+ on macOS or Windows.`;
  }
}

export function printHelp() {
  process.stdout.write(`Usage: node image2-generate.mjs --prompt "<text>" --output ./out.png [options]

Options:
  --prompt <text>           generation or edit instruction (required)
  --output <path>           where the image is saved (required)
  --size <size>             1024x1024 | 1024x1536 | 1536x1024 | auto (default: 1024x1024)
  --n <1-4>                 images to ask for; only the first is saved (default: 1)
  --image <url|path>        reference image; repeat for more, at most ${MAX_IMAGES} are used
  --edit                    use the multipart edits endpoint (local --image files only)
  --response-format <fmt>   b64_json | url (default: b64_json)
  --timeout-ms <ms>         request time limit in milliseconds (default: ${DEFAULT_TIMEOUT_MS})
  -h, --help                show this help

Credentials come only from the Ostrel desktop install, in CODEX_HOME or ~/.codex (macOS and Windows):
  auth.json          -> OPENAI_API_KEY
  config.toml        -> [model_providers.ostrel].base_url (preferred)
  ostrel-state.json  -> baseUrl (fallback)
Requests go to {baseUrl}/images/generations or {baseUrl}/images/edits, where {baseUrl} ends
with ${BASE_URL_SUFFIX}. OPENAI_BASE_URL, GPT_IMAGE_* and any other image host are ignored.

Example (one line; works in bash, zsh, PowerShell and cmd):
  node scripts/image2-generate.mjs --prompt "a ceramic desk lamp on an oak desk" --output outputs/lamp.png
`);
}

export function exitWithError(message) {
  process.exitCode = 1;
  // Exit only once the text is out: writes to a pipe may still be pending on macOS.
  process.stderr.write(`${message}\n`, () => process.exit(1));
}

export function parseArgs(argv) {
  const args = { help: false, edit: false, images: [], options: new Map(), rest: [] };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--help' || arg === '-h') {
      args.help = true;
    } else if (!arg.startsWith('--')) {
      args.rest.push(arg);
    } else if (arg === '--edit') {
      args.edit = true;
    } else {
      const name = arg.slice(2);
      const value = argv[i + 1];
      if (value === undefined || value.startsWith('--')) throw `Missing value for --${name}`;
      i += 1;
      if (name === 'image') args.images.push(value);
      else args.options.set(name, value);
    }
  }
  return args;
}

export function codexHome() {
  const fromEnv = (process.env.CODEX_HOME ?? '').trim();
  return fromEnv !== '' ? fromEnv : path.join(os.homedir(), '.codex');
}

export function readJson(file) {
  if (!fs.existsSync(file)) throw `Missing file: ${file}\n${REAUTHORIZE}`;
  const text = fs.readFileSync(file, 'utf8');
  try {
    return JSON.parse(text);
  } catch (error) {
    throw `Failed to parse ${file}: ${error.message}`;
  }
}

// A text match on the form the desktop writes, not a TOML parser.
export function readOstrelBaseUrlFromConfig(home) {
  const file = path.join(home, 'config.toml');
  if (!fs.existsSync(file)) return null;
  const text = fs.readFileSync(file, 'utf8');
  const header = '[model_providers.ostrel]';
  const start = text.indexOf(header);
  if (start < 0) return null;
  const body = text.slice(start + header.length);
  const end = body.indexOf('\n[');
  const section = end < 0 ? body : body.slice(0, end);
  const match = /^[^\S\n]*base_url[^\S\n]*=[^\S\n]*(?:"([^"\n]+)"|'([^'\n]+)')[^\S\n]*$/m.exec(section);
  if (!match) return null;
  const value = (match[1] ?? match[2]).trim();
  return value !== '' ? value : null;
}

export function normalizeOstrelBaseUrl(value) {
  if (value === null || value === undefined) return null;
  const text = String(value).trim().replace(/\/+$/, '');
  if (text === '') return null;
  if (text.endsWith(BASE_URL_SUFFIX)) return text;
  if (text.endsWith('/api/codex')) return `${text}/v1`;
  return null;
}

export function resolveCredentials(home = codexHome()) {
  const authPath = path.join(home, 'auth.json');
  const auth = readJson(authPath);
  const apiKey = String(auth?.OPENAI_API_KEY ?? '').trim();
  if (apiKey === '') throw `OPENAI_API_KEY empty in ${authPath}. Re-authorize Ostrel desktop.`;

  const configured = readOstrelBaseUrlFromConfig(home);
  let saved = null;
  try {
    const state = JSON.parse(fs.readFileSync(path.join(home, 'ostrel-state.json'), 'utf8'));
    const text = String(state?.baseUrl ?? '').trim();
    if (text !== '') saved = text;
  } catch {
    // The state file is only a fallback: any problem with it means no saved address.
  }

  const baseUrl = normalizeOstrelBaseUrl(configured) ?? normalizeOstrelBaseUrl(saved);
  if (baseUrl === null) {
    throw [
      'Ostrel baseUrl not found or invalid.',
      `Expected [model_providers.ostrel].base_url ending with ${BASE_URL_SUFFIX} under ${home}.`,
      `Saw config=${configured ?? '(missing)'}, state=${saved ?? '(missing)'}.`,
      'Re-run Ostrel desktop one-click authorize/install.',
      'Do not point this skill at OpenAI or other upstream image hosts.',
    ].join('\n');
  }
  return { apiKey, baseUrl };
}

export function isHttpUrl(value) {
  return /^https?:\/\//i.test(value);
}

export function isDataUrl(value) {
  return /^data:/i.test(value);
}

export function guessMime(file) {
  const ext = path.extname(file).toLowerCase();
  if (ext === '.jpg' || ext === '.jpeg') return 'image/jpeg';
  if (ext === '.webp') return 'image/webp';
  if (ext === '.gif') return 'image/gif';
  return 'image/png';
}

// Resolves a local image path and reads it, refusing anything that is not a regular file.
function readImageFile(value) {
  const file = path.resolve(value);
  if (!fs.statSync(file, { throwIfNoEntry: false })?.isFile()) throw `Image file not found: ${file}`;
  return { file, bytes: fs.readFileSync(file) };
}

export function fileToDataUrl(value) {
  const { file, bytes } = readImageFile(value);
  return `data:${guessMime(file)};base64,${bytes.toString('base64')}`;
}

export function normalizeImageRef(value) {
  const ref = String(value).trim();
  if (ref === '') return null;
  if (isHttpUrl(ref) || isDataUrl(ref)) return ref;
  return fileToDataUrl(ref);
}

export async function fetchWithTimeout(url, init, timeoutMs) {
  const controller = new AbortController();
  const timeout = new Error(`Request timed out after ${timeoutMs}ms`);
  const timer = setTimeout(() => controller.abort(timeout), Math.min(timeoutMs, MAX_TIMER_MS));
  try {
    // Settles once the reply headers are in; the body is read afterwards without a limit.
    return await fetch(url, { ...init, signal: controller.signal });
  } catch (error) {
    throw controller.signal.aborted ? timeout : error;
  } finally {
    clearTimeout(timer);
  }
}

async function readReply(response) {
  const text = await response.text();
  if (text.trim() === '') return {};
  try {
    return JSON.parse(text);
  } catch {
    return { raw: text };
  }
}

export async function saveFirstImage(item, responseFormat, output) {
  const url = String(item?.url ?? '').trim();
  let bytes = null;
  if (responseFormat === 'b64_json') {
    const b64 = String(item?.b64_json ?? '').trim();
    if (b64 !== '') bytes = Buffer.from(b64, 'base64');
    else if (url === '') throw `Missing b64_json in response: ${JSON.stringify(item)}`;
  } else if (url === '') {
    throw `Missing url in response: ${JSON.stringify(item)}`;
  }
  const file = path.resolve(output);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  if (bytes === null) {
    // The image host gets no credentials.
    const response = await fetch(url);
    if (!response.ok) throw `Failed to download image url (${response.status}): ${url}`;
    bytes = Buffer.from(await response.arrayBuffer());
  }
  fs.writeFileSync(file, bytes);
  return file;
}

export async function generateJson({ apiKey, baseUrl }, request, timeoutMs) {
  const body = {
    prompt: request.prompt,
    size: request.size,
    n: request.n,
    response_format: request.responseFormat,
  };
  const images = request.images.map(normalizeImageRef).filter((ref) => ref !== null);
  if (images.length > 0) body.image = images;
  const response = await fetchWithTimeout(
    `${baseUrl}/images/generations`,
    {
      method: 'POST',
      headers: { Authorization: `Bearer ${apiKey}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    },
    timeoutMs,
  );
  const reply = await readReply(response);
  if (!response.ok) throw `Image API failed (${response.status}): ${JSON.stringify(reply, null, 2)}`;
  return reply;
}

export async function editMultipart({ apiKey, baseUrl }, request, timeoutMs) {
  const form = new FormData();
  form.append('prompt', request.prompt);
  form.append('size', request.size);
  form.append('n', String(request.n));
  form.append('response_format', request.responseFormat);
  let files = 0;
  for (const value of request.images) {
    const ref = String(value).trim();
    if (ref === '') continue;
    if (isHttpUrl(ref) || isDataUrl(ref)) {
      throw 'With --edit, pass local image file paths (not HTTPS/data URLs). For URL refs, omit --edit.';
    }
    const { file, bytes } = readImageFile(ref);
    form.append('image', new Blob([bytes], { type: guessMime(file) }), path.basename(file));
    files += 1;
  }
  if (files === 0) throw '--edit requires at least one --image <local-file>';
  const response = await fetchWithTimeout(
    `${baseUrl}/images/edits`,
    { method: 'POST', headers: { Authorization: `Bearer ${apiKey}` }, body: form },
    timeoutMs,
  );
  const reply = await readReply(response);
  if (!response.ok) throw `Image edit API failed (${response.status}): ${JSON.stringify(reply, null, 2)}`;
  return reply;
}

export async function main(argv = process.argv.slice(2)) {
  assertNodeRuntime();
  const args = parseArgs(argv);
  if (args.help) {
    printHelp();
    return;
  }
  const prompt = args.options.get('prompt') ?? '';
  const output = args.options.get('output') ?? '';
  if (prompt === '' || output === '') {
    printHelp();
    throw 'Both --prompt and --output are required.';
  }
  const size = args.options.get('size') || '1024x1024';

  const nText = args.options.get('n') || '1';
  const n = Math.min(4, Math.max(1, Number(nText)));
  if (!Number.isInteger(n)) throw '--n must be an integer 1-4';

  const responseFormat = args.options.get('response-format') || 'b64_json';
  if (responseFormat !== 'b64_json' && responseFormat !== 'url') {
    throw '--response-format must be b64_json or url';
  }

  const timeoutMs = Number(args.options.get('timeout-ms') || DEFAULT_TIMEOUT_MS);
  if (!Number.isInteger(timeoutMs) || timeoutMs < 1) throw '--timeout-ms must be a positive integer';

  const images = args.images.slice(0, MAX_IMAGES);
  const credentials = resolveCredentials();
  const request = { prompt, size, n, responseFormat, images };

  let reply;
  if (args.edit) {
    if (images.length === 0) throw '--edit requires at least one --image <local-file>';
    reply = await editMultipart(credentials, request, timeoutMs);
  } else {
    reply = await generateJson(credentials, request, timeoutMs);
  }

  if (!Array.isArray(reply?.data) || reply.data.length === 0) {
    throw `Empty data in response: ${JSON.stringify(reply, null, 2)}`;
  }
  const saved = await saveFirstImage(reply.data[0], responseFormat, output);
  process.stdout.write(`${saved}\n`);
}

// True when this file is the program being run, also when it was started through a symlink.
export function isMainModule() {
  const entry = process.argv[1];
  if (!entry) return false;
  try {
    const self = import.meta.url;
    return (
      self === pathToFileURL(fs.realpathSync(entry)).href || self === pathToFileURL(path.resolve(entry)).href
    );
  } catch {
    const a = path.resolve(entry);
    const b = fileURLToPath(import.meta.url);
    return process.platform === 'win32' ? a.toLowerCase() === b.toLowerCase() : a === b;
  }
}

if (isMainModule()) {
  main().catch((error) => exitWithError(error?.stack ?? String(error)));
}
