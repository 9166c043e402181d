#!/usr/bin/env bash
# The Wine side of the suite.
#   prefix.sh start PREFIX ENGINE_DLL LOCALES  a fresh prefix, its wineserver
#                                              kept running, the engine
#                                              registered, the zh_CN locale
#   prefix.sh stop PREFIX                      the wineserver and everything
#                                              it runs, ended
# Wine's helper processes outlive the commands that start them and inherit
# their descriptors, so every Wine command here writes to files, never to the
# pipes that ctest reads.
set -euo pipefail

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

case "${1:-}" in
  start)
    prefix=$2 engine=$3 locales=$4
    export WINEPREFIX=$prefix
    logs=$(dirname "$prefix")/logs
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix" "$logs"
    mkdir -p "$prefix" "$logs"
    wineserver -p </dev/null >"$logs/wineserver.log" 2>&1
    wine wineboot -i </dev/null >"$logs/wineboot.log" 2>&1
    # Dll to Windows path: Wine maps the root of this machine to drive Z:.
    dll="Z:${engine//\//\\}"
    if ! wine regsvr32 /s "$dll" </dev/null >"$logs/regsvr32.log" 2>&1; then
      echo "prefix.sh: regsvr32 $dll failed" >&2
      cat "$logs/regsvr32.log" >&2
      exit 1
    fi
    # One Windows process that lives as long as the suite, so that Wine's
    # services stay up between the runs instead of stopping after each and
    # starting again for the next. It waits on a FIFO that nobody writes.
    keepalive=$(dirname "$prefix")/keepalive
    rm -f "$keepalive"
    mkfifo "$keepalive"
    wine cmd <>"$keepalive" >"$logs/keepalive.log" 2>&1 &
    # A Chinese locale for the code page 936 cases, built into the build
    # tree so that the machine's own locales stay untouched.
    if [ ! -e "$locales/zh_CN.UTF-8/LC_CTYPE" ]; then
      mkdir -p "$locales"
      localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8" >"$logs/localedef.log" 2>&1 || {
        echo "prefix.sh: localedef zh_CN.UTF-8 failed" >&2
        cat "$logs/localedef.log" >&2
        exit 1
      }
    fi
    echo "prefix ready: $prefix"
    ;;
  stop)
    export WINEPREFIX=$2
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: prefix.sh start PREFIX ENGINE_DLL LOCALES | stop PREFIX" >&2
    exit 2
    ;;
esac
