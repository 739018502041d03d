#!/usr/bin/env python3
"""Exits 0 when the Mach-O executable (thin, 64-bit) carries an ad-hoc code signature.

The signature is the blob LC_CODE_SIGNATURE points at: a SuperBlob whose CodeDirectory has the
ad-hoc flag (what lld and `codesign --sign -` write)."""
import struct
import sys

LC_CODE_SIGNATURE = 0x1D
CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CS_ADHOC = 0x2

data = open(sys.argv[1], "rb").read()
magic, _, _, _, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", data, 0)
if magic != 0xFEEDFACF:
    sys.exit("not a thin 64-bit Mach-O file")
offset = 32
for _ in range(ncmds):
    cmd, size = struct.unpack_from("<II", data, offset)
    if cmd == LC_CODE_SIGNATURE:
        dataoff, _ = struct.unpack_from("<II", data, offset + 8)
        sb_magic, _, count = struct.unpack_from(">III", data, dataoff)
        if sb_magic != CSMAGIC_EMBEDDED_SIGNATURE:
            sys.exit("the signature is no SuperBlob")
        for i in range(count):
            _, blob = struct.unpack_from(">II", data, dataoff + 12 + 8 * i)
            cd_magic, _, _, flags = struct.unpack_from(">IIII", data, dataoff + blob)
            if cd_magic == CSMAGIC_CODEDIRECTORY and flags & CS_ADHOC:
                sys.exit(0)
        sys.exit("no ad-hoc CodeDirectory")
    offset += size
sys.exit("no LC_CODE_SIGNATURE")
