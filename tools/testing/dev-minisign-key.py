#!/usr/bin/env python3
"""Writes the dev service's throwaway update key (tools/dev-service/keys) as an unencrypted
minisign secret key file, so that `minisign -S` signs test releases that development builds
and releases built with the dev public key accept. Never for a real key.

    python3 tools/testing/dev-minisign-key.py OUT_FILE
"""
import base64
import hashlib
import os
import sys

keys = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'dev-service', 'keys')


def main(out):
    # The public key: base64 of a minisign public key file, whose last line is
    # base64("Ed" + key id (8) + Ed25519 public key (32)).
    with open(os.path.join(keys, 'dev-update.pub.b64')) as f:
        pub_file = base64.b64decode(f.read().strip()).decode()
    raw = base64.b64decode(pub_file.strip().splitlines()[-1])
    assert len(raw) == 42 and raw[:2] == b'Ed', 'not a minisign public key'
    key_id, public = raw[2:10], raw[10:]
    # PKCS#8 of an Ed25519 key ends with the 32-byte seed.
    with open(os.path.join(keys, 'dev-update.secret.pem')) as f:
        der = base64.b64decode(''.join(l for l in f.read().splitlines() if not l.startswith('-----')))
    seed = der[-32:]
    secret = seed + public  # libsodium's secret key form
    checksum = hashlib.blake2b(b'Ed' + key_id + secret, digest_size=32).digest()
    # sig_alg, kdf_alg (none: not encrypted), chk_alg, salt, opslimit, memlimit, key id,
    # secret key, checksum.
    blob = b'Ed' + b'\0\0' + b'B2' + bytes(32) + bytes(8) + bytes(8) + key_id + secret + checksum
    with open(out, 'w') as f:
        f.write('untrusted comment: ostrel dev service throwaway key\n')
        f.write(base64.b64encode(blob).decode() + '\n')
    os.chmod(out, 0o600)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: dev-minisign-key.py OUT_FILE')
    main(sys.argv[1])
