#!/usr/bin/env bash
# Builds the Debian package from the default build, checks it with lintian
# (any error fails), installs it with apt-get (which runs dpkg -i), fetches
# the engine's default model with the installed vokt-model, runs the
# installed tester with no environment at all on speech made now (with that
# model and with PocketSphinx's), removes the package, and checks that
# nothing it put on the machine is left: every file and every folder that it
# brought, no package state (a conffile kept after removal would show as
# config-files), and no engine registered. The model stays in the user's
# cache, where vokt-model put it and which no package owns.
#
# It changes the machine (/usr), so it runs on its own, never beside other
# tests, as root or with sudo. It refuses to touch a machine where the
# package, or any file it would bring, is already there, and it removes the
# package again however it ends. Without root or sudo it cannot install: it
# then exits 77 (skipped), or fails under CI=true, where a skip would let the
# run pass without the package ever being tried.
#
#   VOKT_PACKAGE_BUILD_DIR  the build tree (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build.sh
source scripts/lib/installed.sh

package=vokt-tester
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then
    sudo="sudo"
  elif [ "${CI:-}" = true ]; then
    echo "FAILED: test-package cannot install the package: it needs root or sudo without a password" >&2
    exit 1
  else
    echo "-- test-package: SKIPPED: it cannot install the package without root or sudo without a password" >&2
    exit 77
  fi
fi
state() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true; }
if [ -n "$(state "$package")" ] && [ "$(state "$package")" != not-installed ]; then
  echo "test-package: $package is already on this machine ($(state "$package")); not replacing it" >&2
  exit 1
fi

build=${VOKT_PACKAGE_BUILD_DIR:-build/default}
bash scripts/install-deps.sh core speech package
configure_build "$build"
cmake --build "$build" -j "$(nproc)" >/dev/null
build=$(cd "$build" && pwd)  # the checks run its tester from elsewhere
[ -f "$build/reference.registry" ] ||
  { echo "test-package: the reference engine was not built (scripts/install-deps.sh speech)" >&2; exit 1; }

work=$(mktemp -d /tmp/vokt-package.XXXXXX)
chmod 755 "$work"  # apt's download user reads the package from here
installed=no
cleanup() {
  if [ "$installed" = yes ] && [ "$(state "$package")" != not-installed ] && [ -n "$(state "$package")" ]; then
    echo "-- test-package: purging $package after a failure"
    $sudo dpkg --purge "$package" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

start=$(date +%s)
(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; echo "FAILED: cpack -G DEB" >&2; exit 1; }
deb=$(echo "$work"/cpack/${package}_*.deb)
[ -f "$deb" ] || { echo "FAILED: cpack made no ${package}_*.deb" >&2; exit 1; }
echo "-- test-package: $(basename "$deb"), $(stat -c %s "$deb") bytes, in $(( $(date +%s) - start ))s"
echo "-- Depends: $(dpkg-deb -f "$deb" Depends)"

# Debian's own checks: no error of any kind (manual pages, changelog,
# copyright, maintainer, files in /etc that are no conffiles, ...).
lintian --tag-display-limit 0 --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; echo "FAILED: lintian finds errors in $(basename "$deb")" >&2; exit 1; }
echo "-- lintian: no error, $(grep -c '^W: ' "$work/lintian.log" || true) warning(s)"

# What the package brings, and which of those paths the machine has already.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' -e '/^$/d' | sort >"$work/contents"
: >"$work/existed"
while IFS= read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      echo "$path" >>"$work/existed"
    else
      echo "test-package: $path is already on this machine; installing the package would replace it" >&2
      exit 1
    fi
  fi
done <"$work/contents"

# The engine's registration is a plain file of the package under /usr/lib:
# nothing in /etc, where every file is a conffile that dpkg keeps after a
# remove, and no conffile at all.
dropin=/usr/lib/comrt/registry.d/vokt-reference.registry
grep -qx "$dropin" "$work/contents" || { echo "FAILED: the package holds no $dropin" >&2; exit 1; }
if grep '^/etc/' "$work/contents" >&2; then
  echo "FAILED: the package puts files in /etc" >&2
  exit 1
fi
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './conffiles'; then
  echo "FAILED: the package has conffiles: $(dpkg-deb -I "$deb" conffiles)" >&2
  exit 1
fi
make_speech "$work"
take_transcripts "$build"
# The build's own tester reads the machine's folders, /usr/lib/comrt
# included, whatever prefix its runtime has: before the package comes, it
# must find no engine, or removal could not be told to unregister it.
registered_before=no
(check_unregistered "$work" env -i "$build/vokt-tester" 2>/dev/null) || registered_before=yes
[ "$registered_before" = no ] ||
  echo "-- note: this machine registers VOKT_COM.VOKT already; not checking that removal unregisters it"

installed=yes
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; echo "FAILED: apt-get install $deb" >&2; exit 1; }
dpkg-query -L "$package" | sort >"$work/listed"
if ! diff -u "$work/contents" <(grep -vx '/\.' "$work/listed") >"$work/listed.diff"; then
  cat "$work/listed.diff" >&2
  echo "FAILED: dpkg -L $package does not list what the package holds" >&2
  exit 1
fi

# With no environment: the tester on the default PATH, libcomrt.so through
# its RPATH, the engine through /usr/lib/comrt/registry.d, the page through
# man's default search path.
# The installed README, and every page it links, links and shows only
# files that the package holds.
check_doc_links "/usr/share/doc/$package" || { echo "FAILED: the package's documentation" >&2; exit 1; }
# The model, as a user of the package fetches it: with the package's
# vokt-model, the one on the default PATH.
model=$(env -i /bin/sh -c 'command -v vokt-model') || true
[ "$model" = /usr/bin/vokt-model ] && grep -qx /usr/bin/vokt-model "$work/contents" ||
  { echo "FAILED: the package's vokt-model is not the one on the default PATH ('${model:-none}')" >&2; exit 1; }
fetch_model "$model"
check_recog "$work" env -i "${no_env[@]}" /bin/sh -c 'exec vokt-tester "$@"' vokt-tester
check_assess "$work" env -i "${no_env[@]}" /bin/sh -c 'exec vokt-tester "$@"' vokt-tester
# PocketSphinx, which the package depends on, is one setting away.
check_recog "$work" env -i VOKT_REFERENCE_MODEL="$pocketsphinx_model" /bin/sh -c 'exec vokt-tester "$@"' vokt-tester
check_assess "$work" env -i VOKT_REFERENCE_MODEL="$pocketsphinx_model" /bin/sh -c 'exec vokt-tester "$@"' vokt-tester
# Any runtime reads the packages' folder, not only the package's own.
check_recog "$work" env -i "${no_env[@]}" "$build/vokt-tester"
for page in vokt-tester vokt-eval vokt-model; do
  grep -qx "/usr/share/man/man1/$page.1.gz" "$work/contents" ||
    { echo "FAILED: the package holds no $page(1)" >&2; exit 1; }
done
for page in $(grep '^/usr/share/man/man1/.*\.1\.gz$' "$work/contents"); do
  name=$(basename "$page" .1.gz)
  found=$(env -i man -w "$name")
  [ "$found" = "$page" ] || { echo "FAILED: man -w $name gives '$found'" >&2; exit 1; }
done
# The suites choose their engines through COMRT_REGISTRY, so the engine that
# the package registers for the whole machine must not reach the cases that
# expect no engine, or a broken one.
ctest --test-dir "$build" -R 'Fail|Activation|Regist' --no-tests=error -j "$(nproc)" >"$work/ctest.log" 2>&1 ||
  { cat "$work/ctest.log" >&2; echo "FAILED: the failure cases with the package installed" >&2; exit 1; }
check_eval "$work" env -i "${no_env[@]}" /bin/sh -c 'exec vokt-eval "$@"' vokt-eval

$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=120 "$package" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; echo "FAILED: apt-get remove $package" >&2; exit 1; }
if [ "$(state "$package")" != not-installed ] && [ -n "$(state "$package")" ]; then
  echo "FAILED: after apt-get remove, dpkg still knows $package as $(state "$package")" >&2
  exit 1
fi
left=$(while IFS= read -r path; do
  grep -qxF "$path" "$work/existed" && continue
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/contents")
if [ -n "$left" ]; then
  echo "FAILED: apt-get remove $package left behind:" >&2
  echo "$left" >&2
  exit 1
fi
if [ "$registered_before" = no ]; then
  check_unregistered "$work" env -i "$build/vokt-tester" ||
    { echo "FAILED: after apt-get remove $package, VOKT_COM.VOKT is still registered" >&2; exit 1; }
fi
installed=no
echo "-- test-package: installed, ran with no environment, removed without a trace in $(( $(date +%s) - start ))s"
