#!/usr/bin/env bash
# The Debian package on this machine, and the release it comes from:
#  1. `make release` of the next patch version, signed with the dev service's throwaway
#     key (never a real one), its public key built in;
#  2. lintian finds no error in the .deb;
#  3. apt-get installs it: `ostrel --version`, the launcher entry (desktop-file-validate),
#     the manual page, start at login through the installed program, and the installed
#     app started once under Xvfb until its main window has loaded;
#  4. an older development build installs the release's executable through the dev
#     service from the release's own manifest and signature (release-check.mjs), and the
#     installed program, run by an ordinary user, refuses to replace itself;
#  5. apt-get removes it again and nothing of it is left.
# Needs root (or sudo without a password) to install; skips with a note otherwise.
#   OSTREL_BIN  the older development build (default build/dev/src/ostrel)
#   JOBS        build jobs
#   PACKAGE_TEST_DIR  where the release build and its output go (default build/package-test)
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=(sudo)
else
  echo "test-package: skipped: installing a package needs root or sudo without a password"
  exit 0
fi
fail() {
  echo "test-package: $*" >&2
  exit 1
}
if dpkg-query -W -f='${Status}' ostrel 2>/dev/null | grep -q 'ok installed'; then
  fail "an ostrel package is installed already; remove it first (this test installs and removes its own)"
fi
older=${OSTREL_BIN:-build/dev/src/ostrel}
[ -x "$older" ] || fail "no development build at $older (make build)"

project=$(sed -n 's/^  set(ostrel_version \([0-9.]*\))$/\1/p' CMakeLists.txt)
IFS=. read -r major minor patch <<<"$project"
version="$major.$minor.$((patch + 1))"
dir=${PACKAGE_TEST_DIR:-build/package-test}
out=$dir/$version
work=$(mktemp -d)
# The ordinary user of the update check below, with a home of its own: GIO's proxy settings
# (dconf) complain on stderr when the home cannot be written.
user_home=$(mktemp -d)
trap 'rm -rf "$work"; "${sudo[@]}" rm -rf "$user_home"' EXIT

echo "== release $version (dev key)"
python3 tools/testing/dev-minisign-key.py "$work/dev.key"
VERSION=$version MINISIGN_KEY=$work/dev.key OSTREL_UPDATE_PUBKEY=$(tr -d '\n' <tools/dev-service/keys/dev-update.pub.b64) \
  RELEASE_OUT=$out RELEASE_BUILD=$dir/release RELEASE_NOTES="Ostrel $version (package test)" \
  bash packaging/linux/release.sh
deb=$(realpath "$out"/ostrel_"$version"_*.deb)

echo "== lintian"
lintian --fail-on error --info "$deb"

echo "== install"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$deb" >/dev/null
removed=false
remove() {
  $removed && return
  removed=true
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq ostrel >/dev/null
}
trap 'remove; rm -rf "$work"' EXIT
files=$(dpkg -L ostrel)

[ "$(/usr/bin/ostrel --version)" = "ostrel $version" ] || fail "/usr/bin/ostrel --version: $(/usr/bin/ostrel --version)"
desktop-file-validate /usr/share/applications/com.ostrel.desktop.desktop
for size in 16 24 32 48 64 128 256 512; do
  [ -f /usr/share/icons/hicolor/${size}x${size}/apps/com.ostrel.desktop.png ] || fail "no ${size}x${size} icon"
done
# As lintian reads it: any warning of man's formatter fails.
if man --warnings -E UTF-8 -l -Tutf8 -Z /usr/share/man/man1/ostrel.1.gz 2>&1 >/dev/null | grep .; then
  fail "the manual page has warnings"
fi
# Start at login names the installed program, and off leaves nothing.
export XDG_CONFIG_HOME=$work/config
/usr/bin/ostrel autostart on
entry=$XDG_CONFIG_HOME/autostart/com.ostrel.desktop.desktop
desktop-file-validate "$entry"
grep -qx 'Exec=/usr/bin/ostrel' "$entry" || fail "the autostart entry does not start /usr/bin/ostrel"
/usr/bin/ostrel autostart off
[ ! -e "$entry" ] || fail "autostart off left $entry"
unset XDG_CONFIG_HOME

echo "== the installed app under Xvfb"
node tools/testing/installed-app.mjs /usr/bin/ostrel

echo "== the release through the updater"
node tools/testing/release-check.mjs "$out" "$older"

echo "== a package install leaves its update to the package manager"
# An ordinary user may not replace /usr/bin/ostrel: the offered version is named, nothing is
# downloaded. The dev service offers a newer version signed with the dev key.
coproc service { node tools/testing/dev-service.mjs --update-file /usr/bin/ostrel --update-version 9.9.9; }
read -r base <&"${service[0]}"
"${sudo[@]}" chown nobody:nogroup "$user_home"
refusal=$("${sudo[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$user_home" \
  /usr/bin/ostrel update install --api-base "$base" 2>&1) && fail "the package's program updated itself"
service_in=${service[1]}
exec {service_in}>&-
wait "$service_PID" || true
[ "$refusal" = "此版本由系统软件包安装，请使用软件包管理器更新到 9.9.9" ] || fail "the refusal said: $refusal"
echo "$refusal"

echo "== remove"
remove
while IFS= read -r path; do
  [ -z "$path" ] || [ -d "$path" ] && continue
  [ ! -e "$path" ] || fail "left after removal: $path"
done <<<"$files"
for gone in /usr/share/doc/ostrel; do
  [ ! -e "$gone" ] || fail "left after removal: $gone"
done
dpkg-query -W -f='${Status}' ostrel 2>/dev/null | grep -q 'ok installed' && fail "still installed"
echo "test-package: passed ($deb)"
