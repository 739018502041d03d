#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build (the `fuzz` preset: ASan +
# UBSan) for a bounded time each, one after the other.
# Usage: tools/run-fuzz.sh [SECONDS] [BUILD_DIR]   (defaults: 30, build/fuzz)
#
# A target built from fuzz/<dir>/ starts from the committed corpus
# fuzz/<dir>/corpus/ (read only: libFuzzer writes new inputs to the first
# folder only, the work corpus BUILD_DIR/run/<target>/corpus), uses the
# dictionary fuzz/<dir>/<target>.dict or else fuzz/<dir>/<dir>.dict when there
# is one, and the TOML targets also start from the conformance suite's
# documents. Exits non-zero when a target crashes or a sanitizer reports; the
# failing input is left in BUILD_DIR/artifacts/<target>/.
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$root/build/fuzz}" 2>/dev/null && pwd) || {
  echo "run-fuzz: no build folder ${2:-build/fuzz}; build it with: cmake --preset fuzz && cmake --build --preset fuzz" >&2
  exit 2
}
suite=${OSTREL_TOML_TEST_DIR:-$root/tests/toml/toml-test}

mapfile -t fuzzers < <(find "$build/fuzz" -type f -name 'ostrel_fuzz_*' -perm -u+x 2>/dev/null | sort)
if ((${#fuzzers[@]} == 0)); then
  echo "run-fuzz: no ostrel_fuzz_* target in $build/fuzz; build them with: cmake --build --preset fuzz" >&2
  exit 2
fi

# The TOML seeds: every TOML file of the suite's 1.0 list, flattened into one folder.
toml_seeds() {
  local seeds=$build/run/toml-seeds
  rm -rf "$seeds"
  mkdir -p "$seeds"
  while IFS= read -r f; do
    [[ $f == *.toml ]] && cp "$suite/$f" "$seeds/${f//\//_}"
  done <"$suite/files-toml-1.0.0"
  echo "$seeds"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
failed=0
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  dir=$(dirname "${fuzzer#"$build/fuzz/"}")
  source=$root/fuzz/$dir
  work=$build/run/$name
  artifacts=$build/artifacts/$name
  mkdir -p "$work/corpus" "$artifacts"

  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384
    -artifact_prefix="$artifacts/" -print_final_stats=1)
  for dict in "$source/$name.dict" "$source/$(basename "$dir").dict"; do
    if [[ -f $dict ]]; then
      args+=(-dict="$dict")
      break
    fi
  done
  inputs=("$work/corpus")
  [[ -d $source/corpus ]] && inputs+=("$source/corpus")
  if [[ $dir == toml || $dir == line_merge ]]; then
    if [[ -f $suite/files-toml-1.0.0 ]]; then
      inputs+=("$(toml_seeds)")
    else
      echo "run-fuzz: toml-test suite not found at $suite; fuzzing without its seeds" >&2
    fi
  fi

  echo "run-fuzz: ${seconds}s of $name"
  if "$fuzzer" "${args[@]}" "${inputs[@]}" 2>"$work/log"; then
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    coverage=$(grep -E '^#[0-9]+' "$work/log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[^ ]+' || true)
    echo "run-fuzz: $name: ${executions:-?} executions, ${coverage:-no coverage line}, no crash"
  else
    status=$?
    tail -n 60 "$work/log" >&2
    echo "run-fuzz: $name failed (exit $status); inputs in $artifacts/" >&2
    failed=1
  fi
done
exit "$failed"
