# Thin wrapper over CMake presets, npm and the test runners.
#   make run   start the app against the local dev service (installs what is missing)
#   make test  install what is missing, build, and run every test suite
#   make release VERSION=x.y.z MINISIGN_KEY=file  a Linux release (see packaging/linux/release.sh)
#   make test-package  the Debian package installed, started and removed (root or sudo)
#   make check-macos  the macOS app cross-built against a macOS SDK and checked (skips without one)
#   make release-macos  (on a Mac) Ostrel.app.tar.gz and its minisign signature
SHELL := /bin/bash
.DEFAULT_GOAL := help
JOBS ?= $(shell nproc)

.PHONY: help deps npm-deps codex-cli build build-asan run test test-cpp test-asan test-node test-interface \
        test-fuzz test-package check-macos fuzz bench format format-check clean release release-macos

help:
	@echo "make run    start Ostrel against the local dev service"
	@echo "make test   build and run every test suite"

deps:
	@bash tools/install-deps.sh

# npm packages of the interface (pinned by its package-lock.json).
npm-deps: deps
	@if [ -f interface/package-lock.json ]; then \
	  if [ ! -d interface/node_modules ] || [ interface/package-lock.json -nt interface/node_modules/.package-lock.json ]; then \
	    (cd interface && npm ci --no-audit --no-fund --loglevel=error); fi; fi

build: npm-deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)

build-asan: npm-deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

run: build
	@node tools/run-dev.mjs

# The README's pictures from the real app under Xvfb: docs/screenshots/ (tools/screenshots.mjs).
.PHONY: screenshots
screenshots: build
	@node tools/screenshots.mjs

test: test-cpp test-asan test-node test-interface test-fuzz test-package check-macos

# The pinned Codex CLI first: ostrel doctor's test checks it as a user's Codex.
test-cpp: build codex-cli
	@ctest --preset dev -j $(JOBS)

test-asan: build-asan codex-cli
	@ctest --preset asan -j $(JOBS)

# The Codex CLI, pinned by tools/codex-cli/package-lock.json: the peer of the compatibility tests.
codex-cli: deps
	@if [ ! -d tools/codex-cli/node_modules ] || [ tools/codex-cli/package-lock.json -nt tools/codex-cli/node_modules/.package-lock.json ]; then \
	  (cd tools/codex-cli && npm ci --no-audit --no-fund --loglevel=error); fi

# Node's own test runner: the image skill's script and the dev service, whose Codex compatibility
# test runs `ostrel config apply` of the development build (there after test-cpp).
test-node: deps codex-cli
	@if [ -z "$$OSTREL_BIN" ] && [ -x build/dev/src/ostrel ]; then export OSTREL_BIN="$(CURDIR)/build/dev/src/ostrel"; fi; \
	for d in skill/test tools/dev-service/test; do \
	  if [ -d $$d ]; then node --test $$d/ || exit 1; fi; done

test-interface: npm-deps
	@if [ -f interface/package.json ]; then (cd interface && npm test --silent); fi

# A short, bounded fuzzing run under ASan + UBSan; `make fuzz` runs longer.
FUZZ_SECONDS ?= 30
test-fuzz: deps
	@if [ -f fuzz/toml/CMakeLists.txt ]; then \
	  cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $(JOBS) && \
	  tools/run-fuzz.sh $(FUZZ_SECONDS); fi

fuzz:
	@$(MAKE) --no-print-directory test-fuzz FUZZ_SECONDS=600

bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@for b in build/bench/bench/*/ostrel_bench_*; do [ -x "$$b" ] && "$$b"; done

# The release build, its Debian package, lintian, the package installed with apt-get, started
# under Xvfb and removed, and the release taken by an older development build through the dev
# service (tools/testing/package-test.sh). Installing needs root or sudo: else it skips.
test-package: build
	@JOBS=$(JOBS) OSTREL_BIN="$(CURDIR)/build/dev/src/ostrel" bash tools/testing/package-test.sh

# The Apple build compiled and linked here for arm64 against a macOS SDK (MACOS_SDK, else
# ~/.cache/ostrel/macos-sdk/root), Ostrel.app laid out and checked (tools/check-macos.sh), its
# imports against a macOS 11 SDK's stubs (MACOS_SDK_11, else ~/.cache/ostrel/macos-sdk-11/root).
# Without an SDK it says "skipped: ..." and passes.
check-macos: npm-deps
	@JOBS=$(JOBS) bash tools/check-macos.sh

# make release VERSION=x.y.z MINISIGN_KEY=secret.key OSTREL_UPDATE_PUBKEY=<base64 of the public
# key file> (or MINISIGN_PUBKEY=public.key): build/release-out/x.y.z/ with the .deb, the executable,
# its .minisig and the feed's manifest.json.
release: npm-deps
	@VERSION="$(VERSION)" MINISIGN_KEY="$(MINISIGN_KEY)" OSTREL_UPDATE_PUBKEY="$(OSTREL_UPDATE_PUBKEY)" \
	  MINISIGN_PUBKEY="$(MINISIGN_PUBKEY)" RELEASE_NOTES="$(RELEASE_NOTES)" JOBS=$(JOBS) \
	  bash packaging/linux/release.sh

# Needs OSTREL_UPDATE_PUBKEY and MINISIGN_KEY; see packaging/macos/release.sh.
release-macos:
	@bash packaging/macos/release.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
