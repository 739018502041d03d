// The switchable behaviour of the dev service. Flags set the starting scenario;
// POST /__dev/scenario changes it at run time; POST /__dev/reset returns to the start.

export const ROUTES = [
  'ticket.create', 'ticket.poll', 'ticket.claim', 'ticket.cancel', 'device',
  'usage', 'models', 'bridge', 'bridge.open', 'plans',
  'images.generations', 'images.edits', 'image.file', 'responses', 'models.api',
];

export const CLAIM_MODES = ['normal', 'consumed', 'refused', 'no-key'];
export const BRIDGE_MODES = ['normal', 'error'];
export const IMAGE_REPLIES = ['normal', 'url-fallback', 'empty', 'no-image'];

export const DEFAULT_MODELS = [
  { slug: 'vindle-code', displayName: 'Vindle Code', description: '编程主力模型', modality: 'text', sortOrder: 0 },
  { slug: 'vindle-code-mini', displayName: 'Vindle Code Mini', description: '轻快的日常模型', modality: 'text', sortOrder: 1 },
  { slug: 'vindle-vision', displayName: 'Vindle Vision', description: '支持图片输入', modality: 'multimodal', sortOrder: 2 },
];

export const DEFAULT_REPLY_TEXT = 'Hello from the Ostrel dev service.';

export function defaultScenario() {
  return {
    autoConfirm: 0,
    ticketStatus: null,
    ticketTtlMs: 10 * 60 * 1000,
    claim: 'normal',
    plan: true,
    usage: undefined,
    models: structuredClone(DEFAULT_MODELS),
    bridge: 'normal',
    imageReply: 'normal',
    replyText: DEFAULT_REPLY_TEXT,
    fail: {},
    delay: {},
  };
}

const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isCount = (v) => Number.isInteger(v) && v >= 0;

function checkRoute(route) {
  if (route !== '*' && !ROUTES.includes(route)) {
    throw new Error(`unknown route "${route}" (known: ${ROUTES.join(', ')}, *)`);
  }
}

function checkFault(route, fault) {
  if (!isPlainObject(fault)) throw new Error(`fail.${route} must be an object`);
  for (const key of Object.keys(fault)) {
    if (!['status', 'error', 'body', 'raw'].includes(key)) throw new Error(`fail.${route}: unknown key "${key}"`);
  }
  if (fault.status !== undefined && !(Number.isInteger(fault.status) && fault.status >= 200 && fault.status <= 599)) {
    throw new Error(`fail.${route}.status must be an HTTP status`);
  }
  if (fault.error !== undefined && fault.error !== null && typeof fault.error !== 'string') {
    throw new Error(`fail.${route}.error must be a string or null`);
  }
  if (fault.raw !== undefined && typeof fault.raw !== 'string') throw new Error(`fail.${route}.raw must be a string`);
}

// Per-route maps merge: a route set to null is removed.
function mergeRouteMap(current, patch, name, check) {
  if (!isPlainObject(patch)) throw new Error(`${name} must be an object`);
  const next = { ...current };
  for (const [route, value] of Object.entries(patch)) {
    checkRoute(route);
    if (value === null) {
      delete next[route];
    } else {
      check(route, value);
      next[route] = value;
    }
  }
  return next;
}

const fields = {
  autoConfirm: (v) => { if (!isCount(v)) throw new Error('autoConfirm must be a whole number of polls'); return v; },
  ticketStatus: (v) => { if (v !== null && (typeof v !== 'string' || v === '')) throw new Error('ticketStatus must be a status text or null'); return v; },
  ticketTtlMs: (v) => { if (!isCount(v) || v === 0) throw new Error('ticketTtlMs must be a positive number of milliseconds'); return v; },
  claim: (v) => { if (!CLAIM_MODES.includes(v)) throw new Error(`claim must be one of ${CLAIM_MODES.join(', ')}`); return v; },
  plan: (v) => { if (typeof v !== 'boolean') throw new Error('plan must be true or false'); return v; },
  usage: (v) => { if (v !== null && !isPlainObject(v)) throw new Error('usage must be an object (merged over the record) or null (data null)'); return v; },
  models: (v) => v,
  bridge: (v) => { if (!BRIDGE_MODES.includes(v)) throw new Error(`bridge must be one of ${BRIDGE_MODES.join(', ')}`); return v; },
  imageReply: (v) => { if (!IMAGE_REPLIES.includes(v)) throw new Error(`imageReply must be one of ${IMAGE_REPLIES.join(', ')}`); return v; },
  replyText: (v) => { if (typeof v !== 'string' || v === '') throw new Error('replyText must be a non-empty string'); return v; },
};

// Applies a patch to a scenario and returns the new one; throws with a readable message on a bad patch.
// `usage: null` means "answer data null"; leave it out (or send {"usage": {}}) for the normal record.
export function applyScenarioPatch(current, patch) {
  if (!isPlainObject(patch)) throw new Error('the scenario must be a JSON object');
  const next = { ...current };
  for (const [key, value] of Object.entries(patch)) {
    if (key === 'fail') {
      next.fail = mergeRouteMap(current.fail, value, 'fail', checkFault);
    } else if (key === 'delay') {
      next.delay = mergeRouteMap(current.delay, value, 'delay', (route, ms) => {
        if (!isCount(ms)) throw new Error(`delay.${route} must be a whole number of milliseconds`);
      });
    } else if (key in fields) {
      next[key] = fields[key](value);
    } else {
      throw new Error(`unknown scenario key "${key}"`);
    }
  }
  if (isPlainObject(next.usage) && Object.keys(next.usage).length === 0) next.usage = undefined;
  return next;
}
