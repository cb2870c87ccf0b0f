#!/usr/bin/env bash
# Runs Windows test programs under Wine, one prefix per architecture.
# Usage: wine.sh win64|win32 start|stop
#        wine.sh win64|win32 <program.exe> [arguments...]
# The prefix is $WINEPREFIX. "start" makes it afresh and starts its server,
# "stop" ends the server and removes the prefix; a program run in between
# reports its output and exit status as its own.
#
# Wine's helper processes inherit the standard streams of whatever starts
# them and outlive it, so Wine never writes to a pipe here: the server and
# the prefix's set-up write to a log beside the prefix, and a program's output
# goes to a file that is shown once the program has ended.
set -euo pipefail

arch=$1
shift
case $arch in
  win64) loader=/usr/lib/wine/wine64 ;;
  win32) loader=/usr/lib/wine/wine ;;
  *) echo "wine.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
: "${WINEPREFIX:?wine.sh needs WINEPREFIX}"
export WINEPREFIX WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
# The 64-bit server serves 32-bit prefixes too, at native speed.
server=/usr/lib/wine/wineserver64
log=$WINEPREFIX.log

case ${1:-} in
  start)
    "$server" -k >/dev/null 2>&1 </dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    : >"$log"
    "$server" -p </dev/null >>"$log" 2>&1
    "$loader" wineboot --init </dev/null >>"$log" 2>&1
    echo "Wine prefix ready: $WINEPREFIX ($arch)"
    ;;
  stop)
    "$server" -k </dev/null >>"$log" 2>&1 || true
    rm -rf "$WINEPREFIX"
    echo "Wine prefix removed: $WINEPREFIX"
    ;;
  *)
    output=$(mktemp)
    status=0
    "$loader" "$@" </dev/null >"$output" 2>&1 || status=$?
    cat "$output"
    rm -f "$output"
    exit "$status"
    ;;
esac
