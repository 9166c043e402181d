#!/usr/bin/env bash
# Installs the default build with `cmake --install` into a scratch prefix,
# moves that tree elsewhere, hides the build tree, fetches the engine's
# default model with the installed vokt-model, and runs the installed tester
# with no environment at all against the installed reference engine on
# speech made now, with its default model and with PocketSphinx's: the
# programs must find libcomrt.so through their RPATH and the engine through
# the drop-in file of their own prefix (lib/comrt/registry.d).
#
#   VOKT_INSTALL_BUILD_DIR  the build tree (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build.sh
source scripts/lib/installed.sh

build=${VOKT_INSTALL_BUILD_DIR:-build/default}
bash scripts/install-deps.sh core speech
configure_build "$build"
cmake --build "$build" -j "$(nproc)" >/dev/null
build=$(cd "$build" && pwd)
if [ ! -f "$build/reference.registry" ]; then
  echo "test-install: the reference engine was not built (scripts/install-deps.sh speech)" >&2
  exit 1
fi

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")/vokt/runtime
work=$(mktemp -d /tmp/vokt-install.XXXXXX)
hidden="$build.hidden-$$"
cleanup() {
  [ -d "$hidden" ] && mv "$hidden" "$build"
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/installed" >"$work/install.log"
# Nothing may point at the prefix it was installed to either.
mv "$work/installed" "$work/moved"
prefix=$work/moved
tester=$prefix/bin/vokt-tester
model=$prefix/bin/vokt-model
dropin=$prefix/lib/comrt/registry.d/vokt-reference.registry
for file in "$tester" "$model" "$prefix/$libdir/libcomrt.so" "$dropin" \
            "$prefix"/share/man/man1/vokt-{tester,eval,model}.1.gz; do
  [ -f "$file" ] || { echo "FAILED: cmake --install did not install ${file#"$prefix"/}" >&2; exit 1; }
done

# No installed file may name the build or the source tree, apart from the
# debugging information in the ELF files, whose RUNPATHs are checked instead.
source_tree=$(pwd)
while IFS= read -r -d '' file; do
  # The magic as hex: a gzipped page holds a NUL in its first bytes, which
  # a command substitution drops.
  if [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
    if readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -Fq -e "$build" -e "$source_tree"; then
      echo "FAILED: ${file#"$prefix"/} has an RPATH into the build or source tree" >&2
      exit 1
    fi
  elif grep -Fq -e "$build" -e "$source_tree" "$file"; then
    echo "FAILED: ${file#"$prefix"/} names the build or source tree" >&2
    exit 1
  fi
done < <(find "$prefix" -type f -print0)

make_speech "$work"
take_transcripts "$build"
mv "$build" "$hidden"
# The model, as a user of the installed tree fetches it.
fetch_model "$model"

# The runtime that the tester loads is the prefix's, whatever else the
# machine has installed.
loaded=$(env -i ldd "$tester" | awk '$1 == "libcomrt.so" { print $3 }')
if [ -z "$loaded" ] || [ "$(realpath "$loaded")" != "$(realpath "$prefix/$libdir/libcomrt.so")" ]; then
  echo "FAILED: the installed tester loads libcomrt.so from '${loaded:-nowhere}', not from its prefix" >&2
  exit 1
fi

# The drop-in names the engine relative to itself, so it still holds after
# the move; COMRT_REGISTRY, when set, is the only file read. The engine
# listens with its default model, then with PocketSphinx's.
check_recog "$work" env -i "${no_env[@]}" COMRT_REGISTRY="$dropin" "$tester"
check_assess "$work" env -i "${no_env[@]}" COMRT_REGISTRY="$dropin" "$tester"
check_recog "$work" env -i COMRT_REGISTRY="$dropin" VOKT_REFERENCE_MODEL="$pocketsphinx_model" "$tester"
check_assess "$work" env -i COMRT_REGISTRY="$dropin" VOKT_REFERENCE_MODEL="$pocketsphinx_model" "$tester"

# No environment: the runtime reads its own prefix's drop-in folder.
check_recog "$work" env -i "${no_env[@]}" "$tester"
if [ -e /etc/comrt/registry ] || compgen -G '/etc/comrt/registry.d/*.registry' >/dev/null ||
   compgen -G '/usr/lib/comrt/registry.d/*.registry' >/dev/null; then
  echo "-- note: this machine registers engines in /etc/comrt or /usr/lib/comrt; not checking that the prefix's drop-in alone found the engine"
else
  mv "$dropin" "$work/dropin.away"
  check_unregistered "$work" env -i "$tester"
  mv "$work/dropin.away" "$dropin"
fi

[ -x "$prefix/bin/vokt-eval" ] || { echo "FAILED: cmake --install did not install bin/vokt-eval" >&2; exit 1; }
check_eval "$work" env -i "${no_env[@]}" "$prefix/bin/vokt-eval"

# The README and the pages it links, each link and image of theirs installed.
check_doc_links "$prefix/share/doc/vokt-tester" || { echo "FAILED: the installed documentation" >&2; exit 1; }

for page in "$prefix"/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  found=$(env -i MANPATH="$prefix/share/man" man -w "$name")
  [ "$found" = "$page" ] || { echo "FAILED: man -w $name gives '$found'" >&2; exit 1; }
done

echo "-- test-install: the tree installed with cmake --install runs from $prefix with no environment"
