#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that the build, the demo and the
# tests need, skipping those already present. Groups: core (build and unit
# tests), speech (the reference engine and its tests), windows (the mingw-w64
# build, Wine, and the locale sources for the code page 936 cases), check (fuzzers, memcheck and the format check), package (the
# Debian package: dpkg-shlibdeps, which needs file, man for its pages, and lintian), bench (the benchmarks' voices, sox and
# plotting; run by hand, so only when named), report (headless Chromium, which renders vokt-eval's HTML report in its
# test, and poppler's tools, which read back the page it prints; large, but a test of the page needs a browser), cluster
# (GNU parallel, and Slurm with munge for a one-node cluster, whose test finds free ports with ss: the README's
# commands for many machines, run by their test). No group given: all but bench.
set -euo pipefail

declare -A groups=(
  [core]="cmake g++ make pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev"
  [speech]="libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us pocketsphinx libsndfile1-dev libsamplerate0-dev libasound2-dev libespeak-ng-dev espeak-ng sox python3 libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libtorch-dev libopenblas0-pthread"
  [windows]="mingw-w64 wine wine64 locales"
  [check]="clang clang-format libclang-rt-14-dev valgrind"
  [package]="dpkg-dev file man-db groff-base lintian"
  [bench]="espeak-ng flite sox python3 python3-numpy python3-matplotlib"
  [report]="chromium python3 poppler-utils"
  [cluster]="parallel slurm-wlm munge iproute2"
)

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(core speech windows check package report cluster)

packages=()
for group in "${wanted[@]}"; do
  [ -n "${groups[$group]+x}" ] || { echo "install-deps: unknown group '$group'" >&2; exit 2; }
  for p in ${groups[$group]}; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || packages+=("$p")
  done
done

[ ${#packages[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
