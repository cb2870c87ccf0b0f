#!/usr/bin/env bash
# Runs Windows test programs under Wine, one prefix per architecture.
# Usage: wine.sh win64|win32 start|stop
#        wine.sh win64|win32 <program.exe> [arguments...]
# The prefix is $WINEPREFIX. "start" makes it afresh and starts its server,
# "stop" ends the server and removes the prefix and the server's folder; a
# program run in between reports its output and exit status as its own.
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

# The Wine server keeps its socket and lock in a folder it makes under /tmp
# (wine-XXXXXX) and names in the prefix's file "wineserver"; the folder
# outlives the server. Once the server has ended, this removes this prefix's
# part of it (server-<device>-<inode> of the prefix, in hexadecimal) and the
# folder if that leaves it empty: never a folder another user owns or another
# prefix still uses.
remove_server_folder() {
  local name folder device inode
  name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 0
  [[ $name =~ ^wine-[A-Za-z0-9]+$ ]] || return 0
  folder=/tmp/$name
  { [ -d "$folder" ] && [ -O "$folder" ]; } || return 0
  read -r device inode < <(stat -c '%d %i' "$WINEPREFIX")
  rm -rf "${folder:?}/$(printf 'server-%x-%x' "$device" "$inode")"
  rmdir "$folder" 2>/dev/null || true
}

case ${1:-} in
  start)
    "$server" -k >/dev/null 2>&1 </dev/null || true
    "$server" -w >/dev/null 2>&1 </dev/null || true
    remove_server_folder
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    : >"$log"
    "$server" -p </dev/null >>"$log" 2>&1
    "$loader" wineboot --init </dev/null >>"$log" 2>&1
    echo "Wine prefix ready: $WINEPREFIX ($arch)"
    ;;
  stop)
    "$server" -k </dev/null >>"$log" 2>&1 || true
    "$server" -w </dev/null >>"$log" 2>&1 || true
    remove_server_folder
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
