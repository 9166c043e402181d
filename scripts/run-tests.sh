#!/usr/bin/env bash
# Every test of the project, from a fresh clone: installs what is missing,
# builds and runs the suites in the default and the sanitizer presets, then
# the further suites that have a script of their own.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

for preset in default asan; do
  echo "== $preset: build and test"
  # Configure's own words end in the list of test suites it built and any
  # it left out, and why (under CI=true a missing one stops the run here).
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# A suite that cannot run here (no root to install the package, say) exits
# 77 and is reported as skipped; under CI=true it fails instead, by itself.
skipped=()
for suite in scripts/test-*.sh; do
  [ -e "$suite" ] || continue
  name=$(basename "$suite" .sh)
  echo "== $name"
  status=0
  bash "$suite" || status=$?
  if [ "$status" -eq 77 ]; then
    skipped+=("$name")
  elif [ "$status" -ne 0 ]; then
    echo "== $name failed (exit status $status)" >&2
    exit "$status"
  fi
done
[ ${#skipped[@]} -eq 0 ] || echo "== skipped: ${skipped[*]}"
