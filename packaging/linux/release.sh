#!/usr/bin/env bash
# A Linux release of Ostrel, everything the update feed and the download page serve,
# in one folder: build/release-out/VERSION/ (or $RELEASE_OUT)
#   ostrel_VERSION_amd64.deb   the Debian package (CPack, from the release build)
#   ostrel                     the bare executable the updater downloads
#   ostrel.minisig             its minisign signature, the trusted comment naming the
#                              file and the version as the updater requires
#   manifest.json              the feed's answer: version, notes, pub_date and
#                              platforms.linux-x86_64 {url, signature}
# Settings, from the environment or as make variables:
#   VERSION               the release's version, x.y.z
#   MINISIGN_KEY          the minisign secret key file (kept outside the repository)
#   OSTREL_UPDATE_PUBKEY  the public key that goes with it, as the build takes it (base64
#                         of the minisign public key file), or MINISIGN_PUBKEY: that file
#   RELEASE_NOTES         the notes shown in the update dialog (default "Ostrel VERSION")
#   RELEASE_BASE_URL      where the files will be served (default the service's
#                         https://ostrel.app/api/codex/desktop/update-files/VERSION)
#   RELEASE_BUILD         the build folder (default build/release-linux)
#   JOBS                  parallel build jobs (default: the processors)
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "release: $*" >&2
  exit 1
}

[[ "${VERSION:-}" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "set VERSION=x.y.z (got '${VERSION:-}')"
[ -n "${MINISIGN_KEY:-}" ] || fail "set MINISIGN_KEY to the minisign secret key file"
[ -r "$MINISIGN_KEY" ] || fail "cannot read MINISIGN_KEY file $MINISIGN_KEY"
command -v minisign >/dev/null || fail "minisign is missing (apt-get install minisign)"
command -v cpack >/dev/null || fail "cpack is missing (apt-get install cmake)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "${OSTREL_UPDATE_PUBKEY:-}" ]; then
  printf '%s' "$OSTREL_UPDATE_PUBKEY" | base64 -d >"$work/key.pub" || fail "OSTREL_UPDATE_PUBKEY is not base64"
elif [ -n "${MINISIGN_PUBKEY:-}" ]; then
  cp "$MINISIGN_PUBKEY" "$work/key.pub" || fail "cannot read MINISIGN_PUBKEY file $MINISIGN_PUBKEY"
else
  fail "set OSTREL_UPDATE_PUBKEY (base64 of the public key file) or MINISIGN_PUBKEY (the file)"
fi
pubkey_b64=$(base64 -w0 "$work/key.pub")

build=${RELEASE_BUILD:-build/release-linux}
out=${RELEASE_OUT:-build/release-out/$VERSION}
base_url=${RELEASE_BASE_URL:-https://ostrel.app/api/codex/desktop/update-files/$VERSION}
notes=${RELEASE_NOTES:-Ostrel $VERSION}

[ -d interface/node_modules ] || (cd interface && npm ci --no-audit --no-fund --loglevel=error)
cmake --preset release -B "$build" -DOSTREL_RELEASE_VERSION="$VERSION" \
  -DOSTREL_UPDATE_PUBKEY="$pubkey_b64" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
built=$("$build/src/ostrel" --version)
[ "$built" = "ostrel $VERSION" ] || fail "the build reports '$built', not 'ostrel $VERSION'"

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$(realpath "$out")/cpack" >/dev/null
mv "$out"/cpack/ostrel_"$VERSION"_*.deb "$out/"
rm -rf "$out/cpack"
# The feed's file is the program as the package installs it: stripped.
cp "$build/src/ostrel" "$out/ostrel"
strip --strip-unneeded "$out/ostrel"

minisign -S -s "$MINISIGN_KEY" -m "$out/ostrel" -x "$out/ostrel.minisig" \
  -t "timestamp:$(date +%s)	file:ostrel	version:$VERSION" </dev/null
minisign -V -q -p "$work/key.pub" -m "$out/ostrel" -x "$out/ostrel.minisig" ||
  fail "the signature does not verify with the public key built in"

node -e '
const [file, version, notes, url, signature] = process.argv.slice(1);
const manifest = {
  version,
  notes,
  pub_date: new Date().toISOString(),
  platforms: { "linux-x86_64": { url, signature } },
};
require("fs").writeFileSync(file, JSON.stringify(manifest, null, 2) + "\n");
' "$out/manifest.json" "$VERSION" "$notes" "$base_url/ostrel" "$(base64 -w0 "$out/ostrel.minisig")"
echo "release $VERSION in $out:"
ls -1 "$out"
