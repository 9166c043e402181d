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

for suite in scripts/test-*.sh; do
  [ -e "$suite" ] || continue
  echo "== $(basename "$suite" .sh)"
  bash "$suite"
done
