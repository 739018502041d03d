#!/usr/bin/env bash
# libsodium as a static library for Apple silicon and macOS 11 or later, so that Ostrel.app
# loads no library but the system's. Used by the macOS workflow (Apple's clang) and by the
# cross-build on Linux (tools/check-macos.sh: clang and lld 16 with MACOS_SDK).
#
#   libsodium.sh SOURCE_DIR PREFIX     (PREFIX/lib/libsodium.a, PREFIX/include, pkg-config file)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR PREFIX" >&2; exit 2; }
src=$(cd "$1" && pwd) prefix=$2
target=arm64-apple-macos11.0

if [ -n "${MACOS_SDK:-}" ]; then
  cc="clang-16 -target $target -isysroot $MACOS_SDK"
  tools=(AR=llvm-ar-16 RANLIB=llvm-ranlib-16 NM=llvm-nm-16 LDFLAGS=-fuse-ld=lld)
else
  cc="clang -target $target"
  tools=()
fi
# Debian's source package, unlike the release tarball, comes without the generated script.
[ -x "$src/configure" ] || (cd "$src" && autoreconf -fi >/dev/null 2>&1)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cd "$build"
"$src/configure" --quiet --host=aarch64-apple-darwin20 --prefix="$prefix" \
  --disable-shared --enable-static --disable-dependency-tracking \
  CC="$cc" CFLAGS="-O2 -mmacosx-version-min=11.0" "${tools[@]}" >/dev/null
make -s -j "${JOBS:-2}" >/dev/null 2>&1 || make -j 1 >&2
make -s install >/dev/null
