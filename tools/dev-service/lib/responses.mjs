// A minimal model API in the Responses wire format, enough for Codex to complete a turn: the
// responses endpoint answers every request with one short assistant message, streamed as
// server-sent events, and the model list answers Codex's reachability probe.
import crypto from 'node:crypto';
import { bearerProblem } from './auth.mjs';
import { HttpError, corsHeaders, readJson, sendJson } from './http.mjs';

const MAX_REQUEST_BYTES = 32 * 1024 * 1024;

// Codex expects OpenAI-style error objects from the model API.
function apiError(ctx, status, message, code) {
  sendJson(ctx.req, ctx.res, status, { error: { message, type: 'invalid_request_error', code } });
}

function textOf(content) {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content.map((part) => (typeof part?.text === 'string' ? part.text : '')).join('');
}

// The last user message, for the request log.
function lastUserText(input) {
  if (typeof input === 'string') return input;
  if (!Array.isArray(input)) return null;
  const messages = input.filter((item) => item?.role === 'user');
  return messages.length ? textOf(messages.at(-1).content) : null;
}

function knownSlugs(models) {
  return Array.isArray(models) ? models.map((m) => m?.slug).filter((s) => typeof s === 'string') : [];
}

function buildMessage(id, text) {
  return {
    type: 'message',
    id: `msg_${id}`,
    status: 'completed',
    role: 'assistant',
    content: [{ type: 'output_text', text, annotations: [] }],
  };
}

// The response object, in progress (no output yet) or completed with the message and its usage.
function buildResponse(id, model, message, createdAt) {
  const text = message?.content[0].text ?? '';
  const tokens = Math.max(1, Math.ceil(text.length / 4));
  return {
    id: `resp_${id}`,
    object: 'response',
    created_at: createdAt,
    status: message ? 'completed' : 'in_progress',
    model,
    output: message ? [message] : [],
    usage: message
      ? {
          input_tokens: 16,
          input_tokens_details: { cached_tokens: 0 },
          output_tokens: tokens,
          output_tokens_details: { reasoning_tokens: 0 },
          total_tokens: 16 + tokens,
        }
      : null,
  };
}

export async function responses(ctx) {
  const problem = bearerProblem(ctx);
  if (problem) return apiError(ctx, 401, problem, 'invalid_api_key');
  let body;
  try {
    body = await readJson(ctx.req, MAX_REQUEST_BYTES);
  } catch (err) {
    if (err instanceof HttpError) return apiError(ctx, err.status, err.message, 'invalid_request');
    throw err;
  }
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    return apiError(ctx, 400, '请求体须为 JSON 对象', 'invalid_request');
  }
  ctx.record.body = {
    model: body.model,
    stream: body.stream,
    inputItems: Array.isArray(body.input) ? body.input.length : null,
    lastUserText: lastUserText(body.input),
  };
  if (!knownSlugs(ctx.scenario.models).includes(body.model)) {
    return apiError(ctx, 400, `模型不可用: ${String(body.model)}`, 'model_not_found');
  }

  const id = crypto.randomBytes(12).toString('hex');
  const text = ctx.scenario.replyText;
  const message = buildMessage(id, text);
  const createdAt = Math.floor(ctx.now() / 1000);
  const done = buildResponse(id, body.model, message, createdAt);
  if (body.stream !== true) return sendJson(ctx.req, ctx.res, 200, done);

  const started = buildResponse(id, body.model, null, createdAt);
  const events = [
    { type: 'response.created', response: started },
    { type: 'response.in_progress', response: started },
    { type: 'response.output_item.added', output_index: 0, item: { ...message, status: 'in_progress', content: [] } },
    { type: 'response.content_part.added', item_id: message.id, output_index: 0, content_index: 0, part: { type: 'output_text', text: '', annotations: [] } },
    { type: 'response.output_text.delta', item_id: message.id, output_index: 0, content_index: 0, delta: text },
    { type: 'response.output_text.done', item_id: message.id, output_index: 0, content_index: 0, text },
    { type: 'response.content_part.done', item_id: message.id, output_index: 0, content_index: 0, part: message.content[0] },
    { type: 'response.output_item.done', output_index: 0, item: message },
    { type: 'response.completed', response: done },
  ];
  ctx.res.writeHead(200, {
    ...corsHeaders(ctx.req),
    'Content-Type': 'text/event-stream; charset=utf-8',
    'Cache-Control': 'no-cache',
    Connection: 'keep-alive',
  });
  events.forEach((event, sequence) => {
    ctx.res.write(`event: ${event.type}\ndata: ${JSON.stringify({ ...event, sequence_number: sequence })}\n\n`);
  });
  ctx.res.end();
}

// The OpenAI-style model list under the model API, with the bearer token.
export function modelList(ctx) {
  const problem = bearerProblem(ctx);
  if (problem) return apiError(ctx, 401, problem, 'invalid_api_key');
  const created = Math.floor(ctx.now() / 1000);
  const data = knownSlugs(ctx.scenario.models).map((id) => ({ id, object: 'model', created, owned_by: 'ostrel' }));
  return sendJson(ctx.req, ctx.res, 200, { object: 'list', data });
}
