// Command-line flags of the dev service. Flags that start with --update- (and --force-update) belong
// to the update feed: they are accepted here and passed on in the options object, camel-cased
// (--update-version 1.2.3 -> options.updateVersion = "1.2.3"; a bare flag gives true).
import { applyScenarioPatch, defaultScenario } from './scenario.mjs';

export const DEFAULT_API_KEY = 'sk-dev-test';

export const USAGE = `usage: node tools/dev-service/server.mjs [flags]

  --port N              port to listen on (default 0: a free port)
  --host ADDR           address to listen on (default 127.0.0.1)
  --api-key KEY         fixed key accepted besides the keys issued by claims (default ${DEFAULT_API_KEY})
  --auto-confirm N      confirm a ticket at its Nth poll (default 0: only the device page confirms)
  --ticket-status S     every poll reports status S (expired, cancelled, confirmed, ...)
  --ticket-ttl-ms MS    a ticket expires MS after its creation (default 600000)
  --claim MODE          normal | consumed | refused | no-key
  --no-plan             the account has no plan
  --usage-json JSON     merged over the usage record; "null" answers data null
  --models-json JSON    the model list, a JSON array (any shape, for odd-reply tests)
  --bridge MODE         normal | error
  --image-reply MODE    normal | url-fallback | empty | no-image
  --reply-text TEXT     the assistant message of /api/codex/v1/responses
  --fail ROUTE=STATUS[:ERROR]  answer ROUTE with STATUS (and the error text); repeatable
  --delay ROUTE=MS      hold ROUTE's reply for MS milliseconds; repeatable
  --quiet               no request log on stderr
  --help                this text
`;

const camel = (name) => name.replace(/-([a-z0-9])/g, (_, c) => c.toUpperCase());

function parseJsonFlag(name, text) {
  try {
    return JSON.parse(text);
  } catch (err) {
    throw new Error(`--${name}: not valid JSON (${err.message})`);
  }
}

function parseCount(name, text) {
  if (!/^\d+$/.test(text)) throw new Error(`--${name} needs a whole number, got "${text}"`);
  return Number(text);
}

function parseRoutePair(name, text) {
  const eq = text.indexOf('=');
  if (eq <= 0) throw new Error(`--${name} needs ROUTE=VALUE, got "${text}"`);
  return [text.slice(0, eq), text.slice(eq + 1)];
}

// Returns the options object, or throws an Error whose message is meant for the user.
export function parseOptions(argv) {
  const options = { port: 0, host: '127.0.0.1', apiKey: DEFAULT_API_KEY, quiet: false, help: false };
  const patch = { fail: {}, delay: {} };
  const args = [...argv];
  while (args.length > 0) {
    const arg = args.shift();
    if (!arg.startsWith('--')) throw new Error(`unexpected argument "${arg}"`);
    let name = arg.slice(2);
    let inline;
    const eq = name.indexOf('=');
    if (eq >= 0) {
      inline = name.slice(eq + 1);
      name = name.slice(0, eq);
    }
    const bare = ['no-plan', 'quiet', 'help'];
    if (bare.includes(name)) {
      if (inline !== undefined) throw new Error(`--${name} takes no value`);
      if (name === 'no-plan') patch.plan = false;
      else options[name] = true;
      continue;
    }
    const isUpdateFlag = name.startsWith('update-') || name === 'force-update';
    const takeValue = () => {
      if (inline !== undefined) return inline;
      if (args.length === 0 || args[0].startsWith('--')) throw new Error(`--${name} needs a value`);
      return args.shift();
    };
    if (isUpdateFlag) {
      const hasValue = inline !== undefined || (args.length > 0 && !args[0].startsWith('--'));
      options[camel(name)] = hasValue ? takeValue() : true;
      continue;
    }
    const value = takeValue();
    switch (name) {
      case 'port': {
        const port = parseCount(name, value);
        if (port > 65535) throw new Error('--port must be 0-65535');
        options.port = port;
        break;
      }
      case 'host': options.host = value; break;
      case 'api-key':
        if (value.trim() === '') throw new Error('--api-key must not be empty');
        options.apiKey = value;
        break;
      case 'auto-confirm': patch.autoConfirm = parseCount(name, value); break;
      case 'ticket-status': patch.ticketStatus = value; break;
      case 'ticket-ttl-ms': patch.ticketTtlMs = parseCount(name, value); break;
      case 'claim': patch.claim = value; break;
      case 'usage-json': patch.usage = parseJsonFlag(name, value); break;
      case 'models-json': patch.models = parseJsonFlag(name, value); break;
      case 'bridge': patch.bridge = value; break;
      case 'image-reply': patch.imageReply = value; break;
      case 'reply-text': patch.replyText = value; break;
      case 'fail': {
        const [route, failure] = parseRoutePair(name, value);
        const colon = failure.indexOf(':');
        const statusText = colon < 0 ? failure : failure.slice(0, colon);
        const fault = { status: parseCount(name, statusText) };
        if (colon >= 0) fault.error = failure.slice(colon + 1);
        patch.fail[route] = fault;
        break;
      }
      case 'delay': {
        const [route, ms] = parseRoutePair(name, value);
        patch.delay[route] = parseCount(name, ms);
        break;
      }
      default:
        throw new Error(`unknown flag --${name}`);
    }
  }
  try {
    options.scenario = applyScenarioPatch(defaultScenario(), patch);
  } catch (err) {
    throw new Error(`bad flag: ${err.message}`);
  }
  return options;
}
