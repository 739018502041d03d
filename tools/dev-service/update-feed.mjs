// The update feed of the dev service: GET /api/codex/desktop/update/{target}/{arch}/{version}.
// `createUpdateFeed(options)` returns `{ handle(req, res, url) }`, which answers the request and
// resolves true when the path is the feed's, else resolves false and leaves the response alone.
//
// Scenarios, from the service's --update-* flags (camel-cased in `options`):
//   (none)                       no update: the feed answers 204
//   --update-file PATH           offer PATH as the new version, signed at start with the throwaway
//                                dev key (keys/), which development builds trust
//   --update-version V           the offered version (default 0.1.6)
//   --update-notes TEXT          the release notes
//   --force-update               the manifest marks the update as forced ("forceUpdate": true)
//   --update-none                no update even with a file
//   --update-tamper              the download differs from what was signed (a failed install)
//   --update-chunk-delay MS      the download comes in 8 parts, MS apart (progress to watch)
//   --update-release DIR         offer the release `make release` wrote to DIR: the version, notes
//                                and signature of its manifest.json, and the file its url names
//                                (served here; the signature is the release's own)
// A program already at the offered version or newer gets 204, so the updated program finds no update.
import { readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { loadSigningKey, releaseSignature } from './update-signing.mjs';

const FEED_PREFIX = '/api/codex/desktop/update/';
const FILES_PREFIX = '/api/codex/desktop/update-files/';

// Orders "1.2.3" style versions by their numbers (an optional leading "v" and any
// pre-release or build suffix are ignored: enough for test releases).
function versionNumbers(text) {
  const core = String(text).replace(/^v/, '').split(/[-+]/)[0];
  return core.split('.').map((n) => Number.parseInt(n, 10) || 0);
}

function isNewer(offered, running) {
  const a = versionNumbers(offered);
  const b = versionNumbers(running);
  for (let i = 0; i < 3; i++) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) > (b[i] ?? 0);
  }
  return false;
}

// A release folder of `make release`: manifest.json beside the file it offers.
function loadReleaseFolder(dir) {
  let manifest;
  try {
    manifest = JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8'));
  } catch (err) {
    throw new Error(`--update-release ${dir}: ${err.message}`);
  }
  const platform = Object.values(manifest.platforms ?? {})[0];
  if (!platform?.url || !platform.signature) {
    throw new Error(`--update-release ${dir}: manifest.json has no platform with url and signature`);
  }
  const fileName = basename(new URL(platform.url).pathname);
  return {
    version: manifest.version,
    fileName,
    signature: platform.signature,
    data: readFileSync(join(dir, fileName)),
    notes: manifest.notes,
  };
}

function loadRelease(options) {
  if (typeof options.updateRelease === 'string') {
    const release = loadReleaseFolder(options.updateRelease);
    return { ...release, served: release.data, force: options.forceUpdate === true };
  }
  if (!options.updateFile || options.updateFile === true) return null;
  const version = typeof options.updateVersion === 'string' ? options.updateVersion : '0.1.6';
  let data;
  try {
    data = readFileSync(options.updateFile);
  } catch (err) {
    throw new Error(`--update-file ${options.updateFile}: ${err.message}`);
  }
  const fileName = basename(options.updateFile);
  const signature = releaseSignature(data, loadSigningKey(), { version, fileName });
  let served = data;
  if (options.updateTamper) {
    served = Buffer.from(data);
    served[served.length - 1] ^= 0xff;
  }
  return {
    version,
    fileName,
    signature,
    served,
    notes: typeof options.updateNotes === 'string' ? options.updateNotes : `测试版本 ${version}：修复了一些问题。`,
    force: options.forceUpdate === true,
  };
}

async function sendInParts(res, data, delayMs) {
  const parts = 8;
  const size = Math.ceil(data.length / parts);
  for (let at = 0; at < data.length && !res.destroyed; at += size) {
    res.write(data.subarray(at, at + size));
    await new Promise((resolve) => setTimeout(resolve, delayMs));
  }
  res.end();
}

export function createUpdateFeed(options = {}) {
  const release = options.updateNone ? null : loadRelease(options);
  const chunkDelay = Number.parseInt(options.updateChunkDelay, 10) || 0;
  const pubDate = new Date().toISOString();

  const noUpdate = (res) => {
    res.writeHead(204, { 'Access-Control-Allow-Origin': '*' });
    res.end();
  };

  return {
    async handle(req, res, url) {
      const path = url.pathname;
      if (!path.startsWith(FEED_PREFIX) && !path.startsWith(FILES_PREFIX)) return false;
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        res.writeHead(405, { Allow: 'GET, HEAD' });
        res.end();
        return true;
      }

      if (path.startsWith(FILES_PREFIX)) {
        const wanted = `${FILES_PREFIX}${release?.version}/${release?.fileName}`;
        if (!release || path !== wanted) {
          res.writeHead(404, { 'Content-Type': 'text/plain' });
          res.end('not found');
          return true;
        }
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': release.served.length });
        if (req.method === 'HEAD') {
          res.end();
        } else if (chunkDelay > 0) {
          await sendInParts(res, release.served, chunkDelay);
        } else {
          res.end(release.served);
        }
        return true;
      }

      // {target}/{arch}/{current_version}
      const parts = path.slice(FEED_PREFIX.length).split('/').map(decodeURIComponent);
      if (parts.length !== 3 || parts.some((p) => p === '')) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('not found');
        return true;
      }
      const [target, arch, current] = parts;
      if (!release || !isNewer(release.version, current)) {
        noUpdate(res);
        return true;
      }
      const origin = `http://${req.headers.host}`;
      const manifest = {
        version: release.version,
        notes: release.notes,
        pub_date: pubDate,
        platforms: {
          [`${target}-${arch}`]: {
            url: `${origin}${FILES_PREFIX}${release.version}/${release.fileName}`,
            signature: release.signature,
          },
        },
      };
      if (release.force) manifest.forceUpdate = true;
      const body = JSON.stringify(manifest);
      res.writeHead(200, {
        'Content-Type': 'application/json',
        'Content-Length': Buffer.byteLength(body),
        'Access-Control-Allow-Origin': '*',
      });
      res.end(req.method === 'HEAD' ? undefined : body);
      return true;
    },
  };
}
