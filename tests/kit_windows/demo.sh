#!/usr/bin/env bash
# demo.cmd under Wine's cmd, as a Windows user runs it from the zip: in a
# folder whose name holds a space, beside win64\ with the server, the host,
# both DLLs users install (built for a server whose HTTP port a web server
# here holds, as one holds port 80) and both kit\ DLLs (built for the kit's
# ports, which this demo.cmd was made for). It starts the server, shows five
# answers and streamed ticks through the kit DLLs, never touching the web
# server, writes the chart and stops the server it started; with a server
# already answering on its ports it says so and starts none. Alone in a
# folder, as Explorer runs it from inside the zip, it says to extract the
# whole zip.
source "$(dirname "$0")/../kit/kit.sh"

export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' LC_ALL=C.UTF-8
: "${WINEPREFIX:?the prefix of the wine fixture}"
folder="$work/orvanta windows"
mkdir -p "$folder/win64/request" "$folder/win64/streaming" "$folder/win64/kit/request" \
  "$folder/win64/kit/streaming"
cp "$SERVER_EXE" "$HOST_EXE" "$folder/win64/"
cp "$TAKEN_REQUEST_MODULE" "$folder/win64/request/orvanta.dll"
cp "$TAKEN_STREAMING_MODULE" "$folder/win64/streaming/orvanta.dll"
cp "$REQUEST_MODULE" "$folder/win64/kit/request/orvanta.dll"
cp "$STREAMING_MODULE" "$folder/win64/kit/streaming/orvanta.dll"
cp "$DEMO_CMD" "$folder/demo.cmd"

# The web server: a 404 page for every request, each one logged.
python3 - "$TAKEN_HTTP_PORT" >"$work/web.log" 2>&1 <<'PY' &
import socket, sys
listener = socket.create_server(("127.0.0.1", int(sys.argv[1])))
print("listening", flush=True)
while True:
    client, _ = listener.accept()
    print("request", flush=True)
    client.recv(65536)
    client.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found")
    client.close()
PY
server_pids+=($!)
for _ in $(seq 100); do
  ! grep -q listening "$work/web.log" || break
  sleep 0.05
done
grep -q listening "$work/web.log" || fail "no web server on port $TAKEN_HTTP_PORT: $(cat "$work/web.log")"

# run_demo [FOLDER]: demo.cmd's output in $work/demo, its exit status in
# $status.
run_demo() {
  local windows_path="Z:${1:-$folder}"
  status=0
  /usr/lib/wine/wine64 cmd /c "${windows_path//\//\\}\\demo.cmd" </dev/null >"$work/out" 2>&1 ||
    status=$?
  tr -d '\r' <"$work/out" >"$work/demo"
}
windows_folder="Z:${folder//\//\\}"

run_demo
expect_eq "$status" 0 "demo.cmd's exit status ($(cat "$work/demo"))"
grep -q "^== orvanta-server listens on 127.0.0.1, HTTP port $HTTP_PORT, stream port $STREAM_PORT$" \
  "$work/demo" || fail "no server: $(cat "$work/demo")"
grep -q "^== Its console: http://127.0.0.1:$HTTP_PORT/console$" "$work/demo" ||
  fail "the console's address is not said: $(cat "$work/demo")"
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
expect_eq "$(grep -c '^request$' "$work/web.log")" 0 "requests the demo sent to the web server"

# Alone in a folder: it names what is missing and says to extract the zip.
mkdir "$work/alone"
cp "$DEMO_CMD" "$work/alone/demo.cmd"
run_demo "$work/alone"
expect_eq "$status" 1 "demo.cmd's exit status alone in a folder"
grep -q "^Extract the whole zip first" "$work/demo" ||
  fail "no word of extracting the zip: $(cat "$work/demo")"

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
