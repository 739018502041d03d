// Small HTTP helpers shared by the routes: CORS, JSON replies, request bodies.
import zlib from 'node:zlib';

export const ALLOWED_HEADERS = 'x-api-key, content-type';
export const ALLOWED_METHODS = 'GET, POST, OPTIONS';

// Every reply carries CORS headers: the page runs on a custom scheme origin (ostrel://localhost)
// and calls the service with fetch. The dev service serves any origin.
export function corsHeaders(req) {
  const origin = req.headers.origin;
  return origin
    ? { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' }
    : { 'Access-Control-Allow-Origin': '*' };
}

export function answerPreflight(req, res) {
  res.writeHead(204, {
    ...corsHeaders(req),
    'Access-Control-Allow-Headers': ALLOWED_HEADERS,
    'Access-Control-Allow-Methods': ALLOWED_METHODS,
    'Access-Control-Max-Age': '600',
  });
  res.end();
}

export function sendJson(req, res, status, body, extraHeaders = {}) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    ...corsHeaders(req),
    'Content-Type': 'application/json; charset=utf-8',
    'Cache-Control': 'no-store',
    ...extraHeaders,
  });
  res.end(text);
}

export const sendData = (req, res, data, status = 200) => sendJson(req, res, status, { data });
export const sendError = (req, res, status, error) => sendJson(req, res, status, { error });

export function sendText(req, res, status, text, contentType = 'text/plain; charset=utf-8') {
  res.writeHead(status, { ...corsHeaders(req), 'Content-Type': contentType, 'Cache-Control': 'no-store' });
  res.end(text);
}

export class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const decoders = {
  gzip: zlib.gunzipSync,
  'x-gzip': zlib.gunzipSync,
  deflate: zlib.inflateSync,
  br: zlib.brotliDecompressSync,
};
if (typeof zlib.zstdDecompressSync === 'function') decoders.zstd = zlib.zstdDecompressSync;

// Reads the whole body, refusing more than `limit` bytes, and undoes a Content-Encoding.
export async function readBody(req, limit) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > limit) throw new HttpError(413, '请求体过大');
    chunks.push(chunk);
  }
  const raw = Buffer.concat(chunks);
  const encoding = String(req.headers['content-encoding'] || 'identity').trim().toLowerCase();
  if (encoding === 'identity' || encoding === '') return raw;
  const decode = decoders[encoding];
  if (!decode) throw new HttpError(415, `不支持的 Content-Encoding: ${encoding}`);
  try {
    return decode(raw, { maxOutputLength: limit });
  } catch {
    throw new HttpError(400, `无法解码 ${encoding} 请求体`);
  }
}

export async function readJson(req, limit) {
  const text = (await readBody(req, limit)).toString('utf8');
  if (text.trim() === '') return {};
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, '请求体不是有效的 JSON');
  }
}

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}
