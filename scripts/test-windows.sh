#!/usr/bin/env bash
# The Windows build, tested under Wine: cross-builds the tester and the
# scripted engine with mingw-w64, checks that they need no DLL beyond the
# system's, builds the Linux-side harness, and runs the end-to-end suite
# against the Windows programs in a fresh Wine prefix (made, the engine
# registered with regsvr32, and its wineserver stopped by the suite's CTest
# fixtures). Then packs the ZIP. Fails on any failure.
#
#   VOKT_MINGW_BUILD  the mingw-w64 build tree (default build/mingw)
#   VOKT_WINE_BUILD   the harness's build tree (default build/wine)
set -euo pipefail
cd "$(dirname "$0")/.."

started=$(date +%s)
# The windows group includes the locale sources from which the code page
# 936 cases build a zh_CN locale.
bash scripts/install-deps.sh core windows
jobs=$(nproc)
mingw=${VOKT_MINGW_BUILD:-build/mingw}
harness=${VOKT_WINE_BUILD:-build/wine}

echo "== mingw-w64: configure and build ($mingw)"
cmake --preset mingw -B "$mingw" >/dev/null
cmake --build "$mingw" -j "$jobs"
mingw=$(cd "$mingw" && pwd)

echo "== imports: system DLLs only"
for program in "$mingw/vokt-tester.exe" "$mingw/vokt-eval.exe" "$mingw/engines/scripted/scripted_engine.dll"; do
  # Read first, apart from the loop: a failing objdump, or a listing with no
  # import in it, would otherwise leave nothing to check and pass.
  headers=$(x86_64-w64-mingw32-objdump -p "$program") ||
    { echo "test-windows: x86_64-w64-mingw32-objdump cannot read $program" >&2; exit 1; }
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
  [ -n "$dlls" ] || { echo "test-windows: objdump lists no imported DLL for $program" >&2; exit 1; }
  for dll in $dlls; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | advapi32.dll | user32.dll) ;;
      *) echo "test-windows: $program imports $dll, which a bare Windows does not have" >&2; exit 1 ;;
    esac
  done
done

echo "== harness: configure and build ($harness)"
cmake -S tests/wine -B "$harness" -DVOKT_MINGW_BUILD_DIR="$mingw" >/dev/null
cmake --build "$harness" -j "$jobs"

echo "== the suite under Wine"
# Should the run be cut short, the suite's wineserver goes with it.
trap 'bash tests/wine/prefix.sh stop "$harness/wine/prefix"' EXIT
ctest --test-dir "$harness" --output-on-failure
trap - EXIT

echo "== package"
(cd "$mingw" && cpack -G ZIP >/dev/null)
package=$(ls -t "$mingw"/vokt-tester-*-win64.zip | head -n 1)
contents=$(cmake -E tar tf "$package")
for member in bin/vokt-tester.exe bin/vokt-eval.exe bin/scripted_engine.dll README.md LICENSE; do
  grep -qx "[^/]*/$member" <<<"$contents" || { echo "test-windows: $package lacks $member" >&2; exit 1; }
done
echo "$package"

echo "== test-windows: passed in $(( $(date +%s) - started )) s"
