#!/usr/bin/env bash
# orvanta-server.exe under 64-bit Wine, checked from the Linux side with curl
# and bash's /dev/tcp, as a Windows user's scripts would reach it: the index
# page, every kind, both kinds of subscription, orvanta-host.exe with the
# Windows modules (check among its commands), --data, --record and --replay in
# folders whose names hold a space and a non-ASCII letter, a fault of each
# side, a taken port, and the stop. Every Wine start costs time, so one server
# serves most checks. Ctrl-C is SIGINT here: Wine hands it to the console
# handlers of the program, as Windows hands them Ctrl-C; SIGTERM would end
# the process at once, with no handler run.
source "$(dirname "$0")/../kit/kit.sh"

export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' LC_ALL=C.UTF-8
: "${WINEPREFIX:?the prefix of the wine fixture}"
# start_server and stop_server run $SERVER and signal the process it became.
printf '#!/usr/bin/env bash\nexec /usr/lib/wine/wine64 %q "$@" </dev/null\n' "$SERVER_EXE" \
  >"$work/server"
chmod +x "$work/server"
SERVER=$work/server

data="$work/data dir é"
recording="$work/recorded ü"
mkdir -p "$data"
printf 'time,open,high,low,close,volume\n2026-11-30T00:00,1.10000,1.20000,1.00000,1.15000,10\n2026-11-30T01:00,1.15000,1.30000,1.10000,1.20000,12\n' \
  >"$data/EURUSD_60.csv"
printf 'time,open,high,low,close,volume\n2026.11.30,1.10000,1.30000,1.00000,1.20000,22\n' \
  >"$data/EURUSD_1440.csv"
printf 'time,bid,ask\n2026.11.30 00:00:01,1.10000,1.10010\n2026.11.30 00:00:02,1.10005,1.10015\n' \
  >"$data/EURUSD_ticks.csv"

# subscribe PORT SECONDS LINES... : the stream's lines for that long, in
# $work/lines, without their carriage returns.
subscribe() {
  local port=$1 seconds=$2
  shift 2
  exec 5<>"/dev/tcp/127.0.0.1/$port"
  printf '%s\n' "$@" >&5
  timeout "$seconds" cat <&5 2>/dev/null | tr -d '\r' >"$work/lines" || true
  exec 5<&-
}

# expect_count FILE PATTERN AT_LEAST WHAT
expect_count() {
  local count
  count=$(grep -c -- "$2" "$1" || true)
  [ "$count" -ge "$3" ] || fail "$4: $count lines: $(cat "$1")"
}

start_server main --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --tick-ms 100 \
  --calendar 24x7 --data "$data"
grep -q "listening: .*, the CSV files of $data$" "$work/main.log" ||
  fail "listening line: $(cat "$work/main.log")"
expect_eq "$(grep -c ' loaded EURUSD_' "$work/main.log")" 3 "files loaded from $data"

url="http://127.0.0.1:$HTTP_PORT"
curl -sf "$url/" >"$work/index" || fail "no index page"
expect_eq "$(grep -c '^[A-Z]  /mt5/' "$work/index")" 11 "paths on the index page"

# Every kind, one query each: the first two lines, as the Linux build answers
# them under --calendar 24x7 (bars, daily bars and ticks from the files of
# --data).
query="symbol=EURUSD&timeframe=60&usertime=2026.12.01%2010:00:00&days=2&customstart=2026.11.30%2000:00:00&customend=2026.12.01%2000:00:00&company=Two%20Words&account=7"
kinds=(
  "orvantaostrel|time,open,high,low,close,volume|2026.11.30 00:00:00,1.10000,1.20000,1.00000,1.15000,10"
  "orvantabramin|time,open,high,low,close,volume|2026.11.30 00:00:00,1.10000,1.30000,1.00000,1.20000,22"
  "orvantawendrol|time,bid,ask|2026.11.30 00:00:01,1.10000,1.10010"
  "orvantaq|symbol,time,bid,ask|EURUSD,2026.12.01 10:00:00,0.97364,0.97379"
  "orvantacalvetor|symbol,digits,point,spread|EURUSD,5,0.00001,0.00015"
  "orvantapilgorn|symbol,from,to,open,high,low,close,change_percent|EURUSD,2026.11.29 10:00:00,2026.12.01 10:00:00,0.96343,0.97886,0.96283,0.97364,1.06"
  "orvantaj|company,account,balance,equity,margin,free_margin|Two Words,7,96753.00,100913.38,3870.12,97043.26"
  "orvantaks|ticket,symbol,type,volume,open_time,open_price,current_price|619303,EURUSD,buy,0.10,2026.11.27 02:00:00,0.95006,0.97364"
  "orvantalurm|time,ticket,symbol,type,volume,price|2026.11.29 18:00:00,4151405,EURUSD,buy,0.60,0.96302"
  "orvantafostrum|name,value|account,7"
  "orvantatesk|name,value|account,7"
)
for entry in "${kinds[@]}"; do
  IFS='|' read -r path header row <<<"$entry"
  curl -sf "$url/mt5/$path.php?$query" >"$work/answer" || fail "no answer from $path"
  expect_eq "$(head -n2 "$work/answer")" "$header"$'\n'"$row" "answer of $path"
done

# A tick and a bar subscription on one connection. Tick lines come at the
# market's ticks, under two a second at its quietest hours; a bar's line comes
# at once, and again only when a tick changes the bar, which in a quiet hour
# may take longer than the two seconds.
subscribe "$STREAM_PORT" 2 TICKER:EURUSD:0:WINTICK1 TICKER:EURUSD:60:WINBAR01
expect_count "$work/lines" '^WINTICK1,[0-9.]* [0-9:.]*,EURUSD,[0-9.]*,[0-9.]*$' 3 "tick lines"
expect_count "$work/lines" '^WINBAR01,[0-9.]* [0-9:]*,EURUSD,60,[0-9.]*,[0-9.]*,[0-9.]*,[0-9.]*$' \
  1 "bar lines"

# The API: the source, and the tick subscription journaled with its lines.
curl -sf "$url/api/status" >"$work/status" || fail "no API status"
grep -q '"kind": "data"' "$work/status" || fail "source in the API status: $(cat "$work/status")"
curl -sf "$url/api/journal?kind=stream&key=WINTICK1" >"$work/journal" || fail "no API journal"
grep -q '"event": "subscribe"' "$work/journal" || fail "subscription journaled: $(cat "$work/journal")"
grep -q '"lines_sent": [1-9]' "$work/journal" || fail "lines journaled: $(cat "$work/journal")"

# The console as its page uses it: the event stream from the first entry, a
# chart of the --data bars, the HTTP fault aimed at kind V and cleared while
# the server runs, and an outage of the stream side that refuses connects
# and ends.
curl -s -N --max-time 3 "$url/api/events?since=0" >"$work/events" || true
grep -q '^data: {"id":[0-9]*,"kind":"http",.*"path":"/mt5/orvantaq.php"' "$work/events" ||
  fail "no event of the quote: $(head -c 2000 "$work/events")"
curl -sf "$url/api/chart.svg?symbol=EURUSD&count=2" >"$work/chart.svg" || fail "no chart"
grep -q '^<svg' "$work/chart.svg" || fail "the chart is no SVG: $(head -c 300 "$work/chart.svg")"
change() { curl -s -o /dev/null -w '%{http_code}' -X "$1" -H 'Content-Type: application/json' \
  ${2:+-d "$2"} "$url/api/$3"; }
bars_status() { curl -s -o /dev/null -w '%{http_code}' "$url/mt5/orvantaostrel.php?$query"; }
expect_eq "$(change PUT '{"http": "status:503", "kind": "V"}' faults)" 200 "PUT /api/faults"
expect_eq "$(bars_status)" 503 "bars under a fault aimed at V"
expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "$url/mt5/orvantaq.php?$query")" 200 \
  "a quote beside a fault aimed at V"
expect_eq "$(change DELETE '' faults)" 200 "DELETE /api/faults"
expect_eq "$(bars_status)" 200 "bars once the fault is cleared"
expect_eq "$(change POST '{"seconds": 3, "sides": ["stream"]}' outage)" 200 "POST /api/outage"
wait_for_log main 'outage: stream closed for 3 s'
# The listener closes on the stream side's thread just after the log line.
refused=false
for _ in $(seq 40); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$STREAM_PORT") 2>/dev/null; then
    refused=true
    break
  fi
  sleep 0.05
done
$refused || fail "no connect refused during the outage"
wait_for_log main 'outage over: stream listens on'
subscribe "$STREAM_PORT" 2 TICKER:EURUSD:0:WINTICK3
expect_count "$work/lines" '^WINTICK3,' 1 "tick lines after the outage"

# orvanta-host.exe with the Windows modules built for this server: the bars
# of --data, and tick lines.
"$WINE_SCRIPT" win64 "$HOST_EXE" query "$REQUEST_MODULE" --key WINV0001 --symbol EURUSD \
  --timeframe 60 --customstart "2026.11.30 00:00:00" --customend "2026.12.01 00:00:00" \
  >"$work/host_bars" || fail "orvanta-host.exe query: $(cat "$work/host_bars")"
expect_eq "$(tr -d '\r' <"$work/host_bars")" "$(curl -s "$url/mt5/orvantaostrel.php?$query")" \
  "bars through orvanta-host.exe"
"$WINE_SCRIPT" win64 "$HOST_EXE" stream "$STREAMING_MODULE" --key WINTICK2 --instrument EURUSD \
  --seconds 3 --lines >"$work/host_lines" || fail "orvanta-host.exe stream: $(cat "$work/host_lines")"
expect_count "$work/host_lines" '^WINTICK2,[0-9.]* [0-9:.]*,EURUSD,[0-9.]*,[0-9.]*.$' 3 \
  "tick lines through orvanta-host.exe"

# check, as a script author on Windows runs it: each build's steps, every one
# done against this server.
for module in "$REQUEST_MODULE" "$STREAMING_MODULE"; do
  "$WINE_SCRIPT" win64 "$HOST_EXE" check "$module" >"$work/check" 2>&1 ||
    fail "check of $module: $(cat "$work/check")"
  tr -d '\r' <"$work/check" | grep -q '^check  *done' || fail "check's steps: $(cat "$work/check")"
done

# A port the server holds: one line that names it and says what to do.
status=0
"$SERVER" --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" >"$work/out" 2>"$work/err" ||
  status=$?
expect_eq "$status" 1 "exit status with a taken port"
tr -d '\r' <"$work/err" >"$work/taken"
expect_eq "$(wc -l <"$work/taken")" 1 "lines of the taken port's message"
grep -q "^orvanta-server: cannot listen on 127.0.0.1:$HTTP_PORT: .*: port $HTTP_PORT is taken or reserved; choose another with --http-port, and build the modules for that port (make dist HTTP_PORT=<port>)$" \
  "$work/taken" || fail "taken port's message: $(cat "$work/taken")"

# Recorded through a second server, stopped by Ctrl-C while lines still
# arrive: the recording ends with a whole entry.
start_server recorder --http-port "$UPSTREAM_HTTP_PORT" --stream-port "$UPSTREAM_STREAM_PORT" \
  --record "$recording" --upstream "127.0.0.1:$HTTP_PORT" --upstream-stream-port "$STREAM_PORT"
recorded_queries=("orvantaostrel.php?$query" "orvantaq.php?$query")
for at in "${!recorded_queries[@]}"; do
  curl -si "http://127.0.0.1:$UPSTREAM_HTTP_PORT/mt5/${recorded_queries[$at]}" >"$work/recorded.$at"
done
exec 6<>"/dev/tcp/127.0.0.1/$UPSTREAM_STREAM_PORT"
printf 'TICKER:EURUSD:0:WINREC01\n' >&6
sleep 2.5
stop_server recorder INT
exec 6<&-
tab=$'\t'
expect_eq "$(tail -c1 "$recording/lines.rec" | od -An -c | tr -d ' ')" '\n' "end of lines.rec"
expect_eq "$(grep -Evc "^(START|LINE$tab[0-9]+)${tab}TICKER:EURUSD:0:WINREC01($tab|$)" \
  "$recording/lines.rec")" 0 "entries of lines.rec that are not WINREC01's"
expect_count "$recording/lines.rec" "^LINE$tab" 3 "recorded lines"
stop_server main INT

# With nothing on the port, check names the refusal and what to start there.
status=0
"$WINE_SCRIPT" win64 "$HOST_EXE" check "$REQUEST_MODULE" >"$work/check" 2>&1 || status=$?
expect_eq "$status" 9 "check's exit status with the server stopped"
tr -d '\r' <"$work/check" | grep -q "nothing listens at 127.0.0.1:$HTTP_PORT .*orvanta-server --http-port $HTTP_PORT" ||
  fail "check's refusal: $(cat "$work/check")"

# Offline: the replay answers byte for byte, and its lines are the recorded
# ones in their order.
start_server replay --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --replay "$recording"
! grep -q 'cut off' "$work/replay.log" || fail "a cut-off entry: $(cat "$work/replay.log")"
for at in "${!recorded_queries[@]}"; do
  curl -si "$url/mt5/${recorded_queries[$at]}" >"$work/replayed"
  [ -s "$work/recorded.$at" ] || fail "nothing recorded for ${recorded_queries[$at]}"
  cmp -s "$work/recorded.$at" "$work/replayed" || fail "replayed ${recorded_queries[$at]} differs"
done
subscribe "$STREAM_PORT" 2 TICKER:EURUSD:0:WINREC01
cut -f4- "$recording/lines.rec" | grep '^WINREC01,' | head -n "$(wc -l <"$work/lines")" \
  >"$work/recorded.lines"
expect_count "$work/lines" '^WINREC01,' 2 "replayed lines"
cmp -s "$work/recorded.lines" "$work/lines" || fail "replayed lines differ from the recorded ones"
stop_server replay INT

# One fault of each side on one server: a status for every query, and a reset
# of every stream connection after a second.
start_server faults --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --tick-ms 100 \
  --calendar 24x7 --http-fault status:503 --stream-fault reset:1
expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "$url/mt5/orvantaq.php?$query")" 503 \
  "status under --http-fault status:503"
grep -q 'GET /mt5/orvantaq.php?.* -> fault: status 503$' "$work/faults.log" ||
  fail "no log line of the HTTP fault: $(cat "$work/faults.log")"
started=$(date +%s%N)
subscribe "$STREAM_PORT" 5 TICKER:EURUSD:0:WINTICK1
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ "$elapsed_ms" -lt 4000 ] || fail "the stream was not reset ($elapsed_ms ms of lines)"
expect_count "$work/lines" '^WINTICK1,' 1 "lines before the reset"
grep -q 'fault: reset' "$work/faults.log" || fail "no log line of the reset: $(cat "$work/faults.log")"
stop_server faults INT
echo "orvanta-server.exe under Wine: passed"
