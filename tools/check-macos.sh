#!/usr/bin/env bash
# make check-macos: the macOS app cross-built here for Apple silicon against a macOS SDK (clang
# and lld 16), with -Werror and Apple's availability checks, and the bundle checked: it loads
# system libraries only, runs from macOS 11, is signed ad hoc and says what it is.
#
# MACOS_SDK names the SDK's root (where usr/include and System/Library are); without it the SDK
# laid out in the cache folder, ~/.cache/ostrel/macos-sdk/root (README, macOS); without either
# the check is skipped with one line. MACOS_SDK_11 names a macOS 11 SDK's root (else
# ~/.cache/ostrel/macos-sdk-11/root), whose link stubs every import of the executable must be
# in; without one that row is skipped with a note.
set -euo pipefail
cd "$(dirname "$0")/.."
cache=${XDG_CACHE_HOME:-$HOME/.cache}/ostrel
sdk=${MACOS_SDK:-$cache/macos-sdk/root}
if [ ! -f "$sdk/usr/include/c++/v1/__config" ] || [ ! -d "$sdk/System/Library/Frameworks/AppKit.framework" ]; then
  echo "skipped: no macOS SDK at $sdk (set MACOS_SDK or lay one out there; README, macOS)"
  exit 0
fi
for tool in clang++-16 ld64.lld-16 llvm-objdump-16 autoreconf dpkg-source; do
  command -v "$tool" >/dev/null || { echo "check-macos: $tool is missing (make deps installs it)" >&2; exit 1; }
done

# Apple's libc++ of the SDK lags the language (SDK 13.3's is LLVM 15, without <expected>); that of
# Xcode 15, which the release is built with, is LLVM 16 based. Debian's libc++ 16 headers stand
# in for it, with Apple's availability markings switched on (Debian's build turns them off), and
# the program links the SDK's libc++, the one every Mac has.
libcxx=$cache/macos-libcxx-16/c++/v1
if [ ! -f "$libcxx/__config_site" ]; then
  [ -f /usr/lib/llvm-16/include/c++/v1/__config ] || { echo "check-macos: libc++-16-dev is missing (make deps)" >&2; exit 1; }
  rm -rf "$cache/macos-libcxx-16" && mkdir -p "$libcxx"
  for entry in /usr/lib/llvm-16/include/c++/v1/*; do
    [ "$(basename "$entry")" = __config_site ] || ln -s "$entry" "$libcxx/"
  done
  grep -v '_LIBCPP_HAS_NO_VENDOR_AVAILABILITY_ANNOTATIONS' /usr/lib/llvm-16/include/c++/v1/__config_site \
    > "$libcxx/__config_site"
fi

# libsodium for the deployment target, from Debian's source package of the version Linux links,
# built once into the cache folder.
version=$(dpkg-query -W -f='${Version}' libsodium-dev)
sodium=$cache/macos-libsodium-$version
if [ ! -f "$sodium/lib/libsodium.a" ]; then
  echo "check-macos: building libsodium $version for macOS 11 arm64 once, into $sodium (a few minutes)"
  src=$cache/libsodium-source-$version
  if [ ! -d "$src" ]; then
    if ! apt-get source --print-uris "libsodium=$version" >/dev/null 2>&1; then
      # Source lines for the binary lines Debian has, as root only.
      [ "$(id -u)" -eq 0 ] && [ -f /etc/apt/sources.list.d/debian.sources ] || {
        echo "check-macos: failed: apt has no source lines for libsodium (add deb-src, or run as root)" >&2; exit 1; }
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        > /etc/apt/sources.list.d/debian-src.sources
      apt-get update -qq
    fi
    fetched=$(mktemp -d)
    (cd "$fetched" && apt-get source -qq "libsodium=$version" >/dev/null 2>&1) || {
      rm -rf "$fetched"; echo "check-macos: failed: apt-get source libsodium=$version" >&2; exit 1; }
    mkdir -p "$cache" && mv "$fetched"/libsodium-*/ "$src" && rm -rf "$fetched"
  fi
  MACOS_SDK=$sdk bash packaging/macos/libsodium.sh "$src" "$sodium.part" ||
    { echo "check-macos: failed: libsodium did not build for macOS" >&2; exit 1; }
  # Installed under the temporary name: its pkg-config file must name the final one.
  sed -i "s|^prefix=.*|prefix=$sodium|" "$sodium.part/lib/pkgconfig/libsodium.pc"
  mv "$sodium.part" "$sodium"
fi

export MACOS_SDK=$sdk OSTREL_MACOS_SODIUM=$sodium OSTREL_MACOS_LIBCXX=$libcxx
cmake --preset macos-cross >/dev/null
log=build/macos-cross/check-macos.log
if ! cmake --build --preset macos-cross -j "${JOBS:-2}" >"$log" 2>&1; then
  grep -E 'error|warning' "$log" | head -40 >&2
  echo "check-macos: failed: the macOS build (whole output: $log)" >&2
  exit 1
fi
warnings=$(grep -c 'warning:' "$log" || true)

app=build/macos-cross/src/Ostrel.app
exe=$app/Contents/MacOS/Ostrel
failed=0
fail() { echo "check-macos: failed: $*" >&2; failed=1; }
headers=$(llvm-objdump-16 --macho --private-headers "$exe")
dylibs=$(llvm-objdump-16 --macho --dylibs-used "$exe" | tail -n +2 | sed -E 's/^[[:space:]]+//; s/ \(.*$//')
llvm-objdump-16 --macho --private-header "$exe" | grep -q 'ARM64' || fail "$exe is not arm64"
while read -r lib; do
  case "$lib" in /usr/lib/* | /System/Library/*) ;; *) fail "loads $lib, which is not the system's" ;; esac
done <<<"$dylibs"
minos=$(awk '/cmd LC_BUILD_VERSION/ {b=1} b && $1 == "minos" {print $2; exit}' <<<"$headers")
[ "$minos" = 11.0 ] || fail "minimum system $minos, not 11.0"
python3 tools/macho_signature.py "$exe" || fail "the executable carries no ad-hoc signature"
plist=$app/Contents/Info.plist
python3 tools/macos_bundle_check.py plist "$plist" >&2 || fail "Info.plist lacks keys the app needs"
[ -f "$app/Contents/Resources/icon.icns" ] || fail "the bundle has no icon"
[ "$warnings" -eq 0 ] || fail "$warnings warnings"

# The libc++ headers are LLVM 16's and the link stubs SDK 13.3's: a symbol that macOS 11 lacks
# and the availability markings miss would link here and fail at launch on a Mac.
sdk11=${MACOS_SDK_11:-$cache/macos-sdk-11/root}
imports_note="skipped: no macOS 11 SDK at $sdk11 (set MACOS_SDK_11; README, macOS)"
if [ -f "$sdk11/usr/lib/libSystem.tbd" ]; then
  if imports=$(python3 tools/macos_bundle_check.py imports "$exe" "$sdk11"); then
    unchecked=$(sed -n 's/^unchecked: //p' <<<"$imports" | paste -sd, -)
    imports_note="every import is in macOS 11's link stubs${unchecked:+ (no stubs in that SDK, unchecked: $unchecked)}"
  else
    echo "$imports" >&2
    fail "imports missing from macOS 11"
  fi
fi

# The checks themselves, each on a fixture it must refuse: a plist without the Apple events
# text, and (with the macOS 11 SDK) a program importing what macOS 11 lacks.
rows=build/macos-cross/check-rows
rm -rf "$rows" && mkdir -p "$rows"
python3 -c 'import plistlib, sys
info = plistlib.load(open(sys.argv[1], "rb")); info.pop("NSAppleEventsUsageDescription", None)
plistlib.dump(info, open(sys.argv[2], "wb"))' "$plist" "$rows/Info.plist"
refused=$(python3 tools/macos_bundle_check.py plist "$rows/Info.plist" || true)
grep -q NSAppleEventsUsageDescription <<<"$refused" ||
  fail "the plist check passes a bundle without NSAppleEventsUsageDescription"
if [ -f "$sdk11/usr/lib/libSystem.tbd" ]; then
  if clang++-16 -target arm64-apple-macos11.0 -isysroot "$sdk" -nostdinc++ -fuse-ld=lld \
      -Wno-unused-command-line-argument tools/testing/macos_newer_import.cpp -o "$rows/newer-import" \
      >"$rows/newer-import.log" 2>&1; then
    refused=$(python3 tools/macos_bundle_check.py imports "$rows/newer-import" "$sdk11" || true)
    grep -q __libcpp_verbose_abort <<<"$refused" ||
      fail "the import check passes a program importing what macOS 11 lacks"
  else
    fail "the import check's fixture did not link ($rows/newer-import.log)"
  fi
fi
[ "$failed" -eq 0 ] || exit 1

suites=$(find build/macos-cross/tests -name 'ostrel_*_tests' -type f | wc -l)
echo "check-macos: Ostrel.app for arm64 macOS $minos linked, 0 errors, 0 warnings, $suites suites built"
echo "check-macos: ad-hoc signed; Info.plist: com.ostrel.desktop, LSUIElement, NSAppleEventsUsageDescription"
echo "check-macos: $imports_note; the checks refuse their fixtures"
echo "check-macos: loads only:"
sed 's/^/  /' <<<"$dylibs"
