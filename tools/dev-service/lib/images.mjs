// The image endpoints the image skill's script calls: JSON generations and multipart edits,
// answered with small real PNGs as base64 or as an address this service serves.
import crypto from 'node:crypto';
import { bearerProblem } from './auth.mjs';
import { HttpError, corsHeaders, readBody, readJson, sendJson } from './http.mjs';
import { parseMultipart } from './multipart.mjs';
import { makePng } from './png.mjs';

const SIZES = ['1024x1024', '1024x1536', '1536x1024', 'auto'];
const FORMATS = ['b64_json', 'url'];
const MAX_JSON_BYTES = 64 * 1024 * 1024;
const MAX_FORM_BYTES = 64 * 1024 * 1024;
const KEPT_IMAGES = 64;

export function createImageStore() {
  const images = new Map();
  return {
    put(png) {
      const id = crypto.randomBytes(12).toString('hex');
      images.set(id, png);
      if (images.size > KEPT_IMAGES) images.delete(images.keys().next().value);
      return id;
    },
    get: (id) => images.get(id),
    clear: () => images.clear(),
  };
}

function requireBearer(ctx) {
  const problem = bearerProblem(ctx);
  if (problem) throw new HttpError(401, problem);
}

// The common members of both requests, checked the way a strict service would.
function readParams({ prompt, size, n, response_format: format }) {
  if (typeof prompt !== 'string' || prompt.trim() === '') throw new HttpError(400, 'prompt 不能为空');
  const params = { prompt, size: size ?? '1024x1024', n: n ?? 1, format: format ?? 'b64_json' };
  if (!SIZES.includes(params.size)) throw new HttpError(400, `size 无效: ${params.size}`);
  if (!Number.isInteger(params.n) || params.n < 1 || params.n > 4) throw new HttpError(400, 'n 须为 1-4 的整数');
  if (!FORMATS.includes(params.format)) throw new HttpError(400, `response_format 无效: ${params.format}`);
  return params;
}

function reply(ctx, { n, format }) {
  const item = (k) => {
    const png = makePng(k + 1);
    const url = () => `${ctx.base}/files/images/${ctx.images.put(png)}.png`;
    switch (ctx.scenario.imageReply) {
      case 'url-fallback': return { b64_json: '', url: url() };
      case 'no-image': return { revised_prompt: 'nothing' };
      default: return format === 'url' ? { url: url() } : { b64_json: png.toString('base64') };
    }
  };
  const data = ctx.scenario.imageReply === 'empty' ? [] : Array.from({ length: n }, (_, k) => item(k));
  sendJson(ctx.req, ctx.res, 200, { created: Math.floor(ctx.now() / 1000), data });
}

// What the request log keeps of an image reference: addresses as sent, data addresses by type and size.
function describeRef(ref) {
  if (typeof ref !== 'string') return ref;
  const data = /^data:([^;,]*)[^,]*,/i.exec(ref);
  return data ? { dataUrl: data[1], length: ref.length } : ref;
}

export async function generations(ctx) {
  requireBearer(ctx);
  if (!/^application\/json\b/i.test(String(ctx.req.headers['content-type'] || ''))) {
    throw new HttpError(415, 'Content-Type 须为 application/json');
  }
  const body = await readJson(ctx.req, MAX_JSON_BYTES);
  if (body === null || typeof body !== 'object' || Array.isArray(body)) throw new HttpError(400, '请求体须为 JSON 对象');
  ctx.record.body = { ...body, ...(Array.isArray(body.image) ? { image: body.image.map(describeRef) } : {}) };
  if (body.image !== undefined && !(Array.isArray(body.image) && body.image.every((r) => typeof r === 'string'))) {
    throw new HttpError(400, 'image 须为字符串数组');
  }
  reply(ctx, readParams(body));
}

export async function edits(ctx) {
  requireBearer(ctx);
  const raw = await readBody(ctx.req, MAX_FORM_BYTES);
  let form;
  try {
    form = parseMultipart(ctx.req.headers['content-type'], raw);
  } catch (err) {
    throw new HttpError(400, err.message);
  }
  const images = form.files.filter((f) => f.field === 'image' || f.field === 'image[]');
  ctx.record.body = {
    fields: form.fields,
    files: form.files.map(({ field, filename, contentType, data }) => ({ field, filename, contentType, size: data.length })),
  };
  if (images.length === 0) throw new HttpError(400, '至少需要一个 image 文件');
  const { n } = form.fields;
  const count = n === undefined ? undefined : /^\d+$/.test(n) ? Number(n) : NaN;
  reply(ctx, readParams({ ...form.fields, n: count }));
}

export function imageFile(ctx) {
  const png = ctx.images.get(ctx.params.id);
  if (!png) throw new HttpError(404, '图片不存在');
  ctx.res.writeHead(200, { ...corsHeaders(ctx.req), 'Content-Type': 'image/png', 'Content-Length': png.length });
  ctx.res.end(png);
}
