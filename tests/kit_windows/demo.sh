#!/usr/bin/env bash
# demo.cmd under Wine's cmd, as a Windows user runs it from the zip: in a
# folder whose name holds a space, beside win64\ with the server, the host and
# both DLLs (built for the kit's ports, which this demo.cmd was made for). It
# starts the server, shows five answers and streamed ticks, writes the chart
# and stops the server it started; with a server already answering on its
# ports it says so and starts none.
source "$(dirname "$0")/../kit/kit.sh"

export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' LC_ALL=C.UTF-8
: "${WINEPREFIX:?the prefix of the wine fixture}"
folder="$work/orvanta windows"
mkdir -p "$folder/win64/request" "$folder/win64/streaming"
cp "$SERVER_EXE" "$HOST_EXE" "$folder/win64/"
cp "$REQUEST_MODULE" "$folder/win64/request/orvanta.dll"
cp "$STREAMING_MODULE" "$folder/win64/streaming/orvanta.dll"
cp "$DEMO_CMD" "$folder/demo.cmd"
windows_folder="Z:${folder//\//\\}"

# run_demo: demo.cmd's output in $work/demo, its exit status in $status.
run_demo() {
  status=0
  /usr/lib/wine/wine64 cmd /c "$windows_folder\\demo.cmd" </dev/null >"$work/out" 2>&1 || status=$?
  tr -d '\r' <"$work/out" >"$work/demo"
}

run_demo
expect_eq "$status" 0 "demo.cmd's exit status ($(cat "$work/demo"))"
grep -q "^== orvanta-server listens on 127.0.0.1, HTTP port $HTTP_PORT, stream port $STREAM_PORT$" \
  "$work/demo" || fail "no server: $(cat "$work/demo")"
# Each answer's first line, as the script receives it.
for header in time,open,high,low,close,volume time,bid,ask symbol,time,bid,ask \
  company,account,balance,equity,margin,free_margin; do
  grep -q "^   | $header$" "$work/demo" || fail "no answer headed $header: $(cat "$work/demo")"
done
expect_eq "$(grep -c '^   | time,open,high,low,close,volume$' "$work/demo")" 2 "bar answers"
[ "$(grep -c '^EURTICK1,' "$work/demo")" -ge 2 ] || fail "streamed ticks: $(cat "$work/demo")"
grep -q '^<svg' "$folder/demo/chart.svg" || fail "no chart in $folder/demo"
grep -qF "== Done: the chart is $windows_folder\\demo\\chart.svg" "$work/demo" ||
  fail "the chart's place is not said: $(cat "$work/demo")"
grep -q ' server - process [0-9]*$' "$folder/demo/server.log" ||
  fail "the server's log names no process: $(cat "$folder/demo/server.log")"
! (exec 3<>"/dev/tcp/127.0.0.1/$HTTP_PORT") 2>/dev/null || fail "the demo left its server running"

# A server already on the demo's ports: demo.cmd leaves it alone.
printf '#!/usr/bin/env bash\nexec /usr/lib/wine/wine64 %q "$@" </dev/null\n' "$SERVER_EXE" \
  >"$work/server"
chmod +x "$work/server"
SERVER=$work/server
start_server other --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT"
run_demo
expect_eq "$status" 1 "demo.cmd's exit status beside a running server"
grep -q "^A data server already answers on port $HTTP_PORT" "$work/demo" ||
  fail "no word of the running server: $(cat "$work/demo")"
stop_server other INT
echo "demo.cmd under Wine: passed"
