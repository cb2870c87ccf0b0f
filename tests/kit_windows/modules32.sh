#!/usr/bin/env bash
# The 32-bit modules, through the 32-bit orvanta-host.exe under 32-bit Wine,
# get their answers from orvanta-server.exe, the 64-bit build's, under 64-bit
# Wine in a prefix of this test's own: bars through the request build, tick
# lines through the streaming build.
source "$(dirname "$0")/../kit/kit.sh"

if [ ! -f "$SERVER_EXE" ]; then
  echo "skipped: $SERVER_EXE is not built (the win64 preset builds it, and make test builds that first)"
  exit 77
fi
: "${WINEPREFIX:?the prefix of the wine fixture}"
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' LC_ALL=C.UTF-8
# Its Wine server ends, and wine.sh removes the prefix with what that server
# left in /tmp, before the kit's clean-up removes the rest.
prefix64=$work/prefix64
mkdir "$prefix64"
server64() { WINEPREFIX=$prefix64 WINEARCH=win64 "$@"; }
trap 'server64 "$WINE_SCRIPT" win64 stop >/dev/null 2>&1; cleanup' EXIT
server64 /usr/lib/wine/wine64 wineboot --init </dev/null >"$work/prefix64.log" 2>&1 ||
  fail "no 64-bit Wine prefix: $(cat "$work/prefix64.log")"
printf '#!/usr/bin/env bash\nexport WINEPREFIX=%q WINEARCH=win64\nexec /usr/lib/wine/wine64 %q "$@" </dev/null\n' \
  "$prefix64" "$SERVER_EXE" >"$work/server"
chmod +x "$work/server"
SERVER=$work/server
start_server server --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --calendar 24x7

"$WINE_SCRIPT" win32 "$HOST_EXE" query "$REQUEST_MODULE" --key W32V0001 --symbol EURUSD \
  --timeframe 60 --customstart "2026.11.30 00:00:00" --customend "2026.12.01 00:00:00" \
  >"$work/bars" || fail "orvanta-host.exe query: $(cat "$work/bars")"
tr -d '\r' <"$work/bars" >"$work/bar_lines"
expect_eq "$(head -n1 "$work/bar_lines")" time,open,high,low,close,volume "the bars' header"
expect_eq "$(grep -c '^2026\.11\.30 [0-9:]*,[0-9.,]*$' "$work/bar_lines")" 24 "hourly bars of a day"
"$WINE_SCRIPT" win32 "$HOST_EXE" stream "$STREAMING_MODULE" --key W32TICK1 --instrument EURUSD \
  --seconds 4 --lines >"$work/ticks" || fail "orvanta-host.exe stream: $(cat "$work/ticks")"
[ "$(grep -c '^W32TICK1,[0-9.]* [0-9:.]*,EURUSD,[0-9.]*,[0-9.]*.$' "$work/ticks")" -ge 2 ] ||
  fail "tick lines: $(cat "$work/ticks")"
stop_server server INT
echo "32-bit modules against orvanta-server.exe: passed"
