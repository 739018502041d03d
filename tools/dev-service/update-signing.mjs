// Minisign-compatible signing for the dev service's test release.
//
// A public key is passed around as the base64 text of a minisign public-key file (the
// form of the OSTREL_UPDATE_PUBKEY build setting), a signature as the base64 text of a
// minisign signature file (the form of the feed's "signature" member). The dev key in
// keys/ is a throwaway: it signs only test releases, and only development builds trust it.
//
//   node update-signing.mjs sign FILE [--version V] [--legacy]   print the signature (base64)
//   node update-signing.mjs keygen DIR                           make a new throwaway pair
import { createHash, createPrivateKey, createPublicKey, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const DEV_KEY_DIR = join(dirname(fileURLToPath(import.meta.url)), 'keys');
const PUBLIC_FILE = 'dev-update.pub.b64';
const SECRET_FILE = 'dev-update.secret.pem';

function keyIdHex(keyId) {
  // minisign prints the key id as the little-endian number it stores.
  return Buffer.from(keyId).reverse().toString('hex').toUpperCase();
}

function rawPublicKey(privateKey) {
  return Buffer.from(createPublicKey(privateKey).export({ format: 'jwk' }).x, 'base64url');
}

// The minisign public-key file text for a key id and a raw 32-byte Ed25519 key.
export function publicKeyFile(keyId, rawKey) {
  const payload = Buffer.concat([Buffer.from('Ed'), keyId, rawKey]).toString('base64');
  return `untrusted comment: minisign public key ${keyIdHex(keyId)}\n${payload}\n`;
}

// Reads a key pair written by `generateKeyPair`: { keyId, privateKey, publicKeyBase64 }.
export function loadSigningKey(dir = DEV_KEY_DIR) {
  const publicKeyBase64 = readFileSync(join(dir, PUBLIC_FILE), 'utf8').trim();
  const privateKey = createPrivateKey(readFileSync(join(dir, SECRET_FILE), 'utf8'));
  const lines = Buffer.from(publicKeyBase64, 'base64').toString('utf8').trim().split('\n');
  const raw = Buffer.from(lines[lines.length - 1], 'base64');
  if (raw.length !== 42 || raw.subarray(0, 2).toString() !== 'Ed') {
    throw new Error(`${join(dir, PUBLIC_FILE)}: not a minisign public key`);
  }
  if (!raw.subarray(10).equals(rawPublicKey(privateKey))) {
    throw new Error(`${dir}: the public and secret keys do not belong together`);
  }
  return { keyId: raw.subarray(2, 10), privateKey, publicKeyBase64 };
}

export function generateKeyPair(dir) {
  const { privateKey } = generateKeyPairSync('ed25519');
  const keyId = randomBytes(8);
  mkdirSync(dir, { recursive: true });
  const pub = Buffer.from(publicKeyFile(keyId, rawPublicKey(privateKey))).toString('base64');
  writeFileSync(join(dir, PUBLIC_FILE), pub + '\n');
  writeFileSync(join(dir, SECRET_FILE), privateKey.export({ format: 'pem', type: 'pkcs8' }), { mode: 0o600 });
}

// The minisign signature file text for `data`. Prehashed (Ed25519 over the BLAKE2b-512
// hash, minisign's default) unless `legacy`.
export function signatureFile(data, key, { trustedComment, legacy = false } = {}) {
  const comment = trustedComment ?? `timestamp:${Math.floor(Date.now() / 1000)}`;
  const message = legacy ? data : createHash('blake2b512').update(data).digest();
  const signature = sign(null, message, key.privateKey);
  const globalSignature = sign(null, Buffer.concat([signature, Buffer.from(comment)]), key.privateKey);
  const payload = Buffer.concat([Buffer.from(legacy ? 'Ed' : 'ED'), key.keyId, signature]);
  return (
    `untrusted comment: signature from ostrel dev service key\n${payload.toString('base64')}\n` +
    `trusted comment: ${comment}\n${globalSignature.toString('base64')}\n`
  );
}

// What the feed's "signature" member carries for `data` released as `version`.
export function releaseSignature(data, key, { version, fileName, legacy = false } = {}) {
  const fields = [`timestamp:${Math.floor(Date.now() / 1000)}`];
  if (fileName) fields.push(`file:${fileName}`);
  if (version) fields.push(`version:${version}`);
  return Buffer.from(signatureFile(data, key, { trustedComment: fields.join('\t'), legacy })).toString('base64');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [command, target, ...rest] = process.argv.slice(2);
  if (command === 'keygen' && target) {
    generateKeyPair(target);
  } else if (command === 'sign' && target) {
    const versionAt = rest.indexOf('--version');
    const version = versionAt >= 0 ? rest[versionAt + 1] : undefined;
    const key = loadSigningKey();
    process.stdout.write(
      releaseSignature(readFileSync(target), key, { version, fileName: basename(target), legacy: rest.includes('--legacy') }) + '\n',
    );
  } else {
    process.stderr.write('usage: update-signing.mjs sign FILE [--version V] [--legacy] | keygen DIR\n');
    process.exit(2);
  }
}
