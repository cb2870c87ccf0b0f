#!/usr/bin/env bash
# tools/wine.sh stop leaves nothing of its prefix's Wine server in /tmp: the
# folder the server made there for its socket and lock goes, while a folder
# of the same kind that another prefix uses stays. A prefix with only its
# server started (no wineboot), so this takes about a second.
# Usage: wine_server_folder.sh <wine.sh> win64|win32
set -euo pipefail
wine_script=$1 arch=$2
work=$(mktemp -d)
other=$(mktemp -d /tmp/wine-XXXXXX)
trap 'WINEPREFIX=$work/prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 </dev/null || true; rm -rf "$work" "$other"' EXIT
mkdir -p "$work/prefix" "$other/server-0-0"

WINEPREFIX=$work/prefix /usr/lib/wine/wineserver64 -p </dev/null >"$work/server.log" 2>&1
name=$(cat "$work/prefix/wineserver" 2>/dev/null) ||
  { echo "FAIL: the Wine server named no folder in its prefix: $(cat "$work/server.log")"; exit 1; }
[ -d "/tmp/$name" ] || { echo "FAIL: no /tmp/$name while the server runs"; exit 1; }
WINEPREFIX=$work/prefix "$wine_script" "$arch" stop >/dev/null
[ ! -e "/tmp/$name" ] || { echo "FAIL: /tmp/$name is left after stop: $(ls -la "/tmp/$name")"; exit 1; }
[ -d "$other/server-0-0" ] || { echo "FAIL: another prefix's folder $other went too"; exit 1; }
echo "wine.sh stop: the Wine server's folder is gone"
