#!/usr/bin/env bash
# Builds Ostrel.app for release on a Mac, packs it as the updater installs it
# (Ostrel.app.tar.gz, the bundle at the archive's top) and signs the archive with
# minisign, the trusted comment naming the version as the updater requires.
#   OSTREL_UPDATE_PUBKEY  the updater's public key: base64 of minisign.pub (base64 -i minisign.pub)
#   MINISIGN_KEY          the secret key file that goes with it
# Writes build/release-macos/Ostrel.app.tar.gz, .minisig beside it, and .minisig.b64
# (one line: the feed's "signature" member).
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(uname -s)" != Darwin ]; then
  echo "release-macos: builds on macOS only" >&2
  exit 1
fi
: "${OSTREL_UPDATE_PUBKEY:?set OSTREL_UPDATE_PUBKEY to the base64 of the minisign public key}"
: "${MINISIGN_KEY:?set MINISIGN_KEY to the minisign secret key file}"
command -v minisign >/dev/null || { echo "release-macos: minisign is missing (brew install minisign)" >&2; exit 1; }

[ -d interface/node_modules ] || (cd interface && npm ci --no-audit --no-fund --loglevel=error)
build=build/release-macos
cmake --preset release -B "$build" -DOSTREL_UPDATE_PUBKEY="$OSTREL_UPDATE_PUBKEY" >/dev/null
cmake --build "$build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
codesign --verify --strict "$build/src/Ostrel.app"

archive="$build/Ostrel.app.tar.gz"
rm -f "$archive" "$archive.minisig" "$archive.minisig.b64"
# No AppleDouble files for extended attributes: the archive holds the bundle only.
COPYFILE_DISABLE=1 tar -czf "$archive" -C "$build/src" Ostrel.app
minisign -S -s "$MINISIGN_KEY" -m "$archive" -t "file:Ostrel.app.tar.gz	version:$version"
base64 -i "$archive.minisig" | tr -d '\n' >"$archive.minisig.b64"
echo "$archive (version $version), signed: $archive.minisig"
