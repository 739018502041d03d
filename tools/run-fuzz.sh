#!/usr/bin/env bash
# Runs the TOML parser's libFuzzer target (built by the `fuzz` preset, ASan +
# UBSan) for a bounded time, seeded with the toml-test suite's documents.
# Usage: tools/run-fuzz.sh SECONDS. Exits non-zero on a crash or a sanitizer
# report; the failing input is left in build/fuzz/artifacts/.
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
fuzzer=$root/build/fuzz/fuzz/toml/ostrel_fuzz_toml
suite=${OSTREL_TOML_TEST_DIR:-$root/../shared/toml-test}
work=$root/build/fuzz/run
if [[ ! -x $fuzzer ]]; then
  echo "run-fuzz: $fuzzer is missing; build it with: cmake --preset fuzz && cmake --build --preset fuzz" >&2
  exit 2
fi

# The seeds: every TOML file of the suite's 1.0 list, flattened into one folder.
mkdir -p "$work/seeds" "$work/corpus" "$root/build/fuzz/artifacts"
if [[ -f $suite/files-toml-1.0.0 ]]; then
  while IFS= read -r f; do
    [[ $f == *.toml ]] && cp "$suite/$f" "$work/seeds/${f//\//_}"
  done < "$suite/files-toml-1.0.0"
else
  echo "run-fuzz: toml-test suite not found at $suite; fuzzing without seeds" >&2
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
echo "run-fuzz: ${seconds}s of ostrel_fuzz_toml"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -dict="$root/fuzz/toml/toml.dict" -artifact_prefix="$root/build/fuzz/artifacts/" \
  -print_final_stats=1 "$work/corpus" "$work/seeds" 2>"$work/log" || {
  status=$?
  tail -n 60 "$work/log" >&2
  echo "run-fuzz: the fuzzer failed (exit $status)" >&2
  exit 1
}
grep -E '^(Done|stat::number_of_executed_units|#[0-9]+ *DONE)' "$work/log" || tail -n 3 "$work/log"
echo "run-fuzz: no crash"
