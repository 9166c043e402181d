#!/usr/bin/env bash
# Runs the end-to-end cases with every tester run under valgrind's memcheck,
# against the default build: the usage text, unknown names, each dialogue,
# each failure and the bad inputs. Any memory error or definite or indirect
# leak, in the tester, the runtime or the engine it loads, fails the run;
# the folder with valgrind's logs is printed.
#
#   VOKT_MEMCHECK_BUILD_DIR  the build tree (default build/default, the
#                            default preset's)
#   VOKT_MEMCHECK_JOBS       tests run at once (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build.sh

build=${VOKT_MEMCHECK_BUILD_DIR:-build/default}
jobs=${VOKT_MEMCHECK_JOBS:-$(nproc)}

bash scripts/install-deps.sh check
configure_build "$build"
cmake --build "$build" --target vokt-tester scripted_engine vokt_tester_e2e_tests -j "$jobs"

logs="$(cd "$build" && pwd)/memcheck"
rm -rf "$logs"
mkdir -p "$logs"

# The suites of tests/e2e, less the cases that stream hundreds of megabytes
# through the tester (BadInputStreams): under memcheck they would take many
# minutes and find nothing that the small listings do not. They load the
# scripted engine, not the reference engine, whose default neural model
# would take far too long under valgrind (a recording of a few seconds is
# billions of multiply-adds); the reference engine's own memory is checked
# by the sanitizer preset's run of its suites.
selected='^tester\.(Transcripts|Failures|BadInput)\.'
left_out='^tester\.BadInputStreams\.'

start=$(date +%s)
status=0
VOKT_E2E_LAUNCHER="valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
--show-leak-kinds=definite,indirect --num-callers=40 --log-file=$logs/%p.log" \
VOKT_E2E_TIMEOUT_MS=300000 \
  ctest --test-dir "$build" -R "$selected" -E "$left_out" -j "$jobs" --timeout 1800 --output-on-failure || status=$?
elapsed=$(( $(date +%s) - start ))

runs=$(find "$logs" -name '*.log' | wc -l)
errors=$(find "$logs" -name '*.log' -exec cat {} + | sed -n 's/.*ERROR SUMMARY: \([0-9][0-9]*\) errors.*/\1/p' |
  awk '{ n += $1 } END { print n + 0 }')
leaky=$( (grep -lE '(definitely|indirectly) lost: [1-9]' "$logs"/*.log 2>/dev/null || true) | wc -l)
echo "-- memcheck: $runs tester runs in ${elapsed}s, $errors errors, $leaky runs with definite or indirect leaks"

if [ "$runs" -eq 0 ]; then
  echo "memcheck: no tester run was checked" >&2
  exit 1
fi
if [ "$errors" -ne 0 ] || [ "$leaky" -ne 0 ]; then
  echo "memcheck found problems; valgrind's logs are in $logs:" >&2
  grep -lE 'ERROR SUMMARY: [1-9]|(definitely|indirectly) lost: [1-9]' "$logs"/*.log >&2 || true
  exit 1
fi
exit "$status"
