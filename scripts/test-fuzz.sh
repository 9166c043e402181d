#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in a tree of their own
# and runs each for a bounded time, starting from its committed seeds. A crash,
# a sanitizer report or a mismatch with a target's model fails the run; the
# input that caused it is kept under the tree's artifacts/ folder.
#
#   VOKT_FUZZ_SECONDS    time per target (default 60)
#   VOKT_FUZZ_BUILD_DIR  the build tree (default build/fuzz)
#   VOKT_FUZZ_TARGETS    which targets, by name (default all of them)
#   VOKT_FUZZ_JOBS       build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${VOKT_FUZZ_SECONDS:-60}
build=${VOKT_FUZZ_BUILD_DIR:-build/fuzz}
targets=${VOKT_FUZZ_TARGETS:-"record_time number_format candidate_list engine_string json_lines safetensors"}
jobs=${VOKT_FUZZ_JOBS:-$(nproc)}

bash scripts/install-deps.sh check
# The fuzz preset: clang, VOKT_FUZZ on.
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target vokt_fuzzers -j "$jobs"

fuzzers="$build/tests/fuzz"
artifacts="$build/artifacts"
mkdir -p "$artifacts"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
summary=()
for name in $targets; do
  seeds="tests/fuzz/corpus/$name"
  # New inputs go to the first folder, so the committed seeds stay as they are.
  corpus="$build/corpus/$name"
  log="$build/$name.log"
  mkdir -p "$corpus"
  echo "-- fuzz_$name: ${seconds}s"
  start=$(date +%s)
  status=0
  "$fuzzers/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  elapsed=$(( $(date +%s) - start ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary+=("$(printf '%-16s %12s executions in %4ss' "$name" "${runs:-?}" "$elapsed")")
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    echo "fuzz_$name failed (status $status); the end of $log:" >&2
    grep -E '^(MISMATCH|==[0-9]+==ERROR|SUMMARY)' "$log" >&2 || tail -n 30 "$log" >&2
    sed -n 's/.*Test unit written to \(.*\)$/the input is saved in \1/p' "$log" >&2
    echo "replay it with: $fuzzers/fuzz_$name <that file>" >&2
  fi
done

echo "-- fuzzing summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
