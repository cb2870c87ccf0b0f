#!/usr/bin/env bash
# orvanta-host drives each build of the library, loaded from its file,
# against orvanta-server; then every exit status of the host.
source "$(dirname "$0")/kit.sh"

start_server server --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --tick-ms 100 --calendar 24x7

# The request build: two days of hourly bars, whole, and drawn.
"$HOST" query "$REQUEST_MODULE" --key KITV0001 --symbol EURUSD --timeframe 60 \
  --customstart "2026.11.30 00:00:00" --customend "2026.12.02 00:00:00" \
  --chart "$work/chart.svg" >"$work/bars"
expect_eq "$(wc -l <"$work/bars")" 49 "lines of two days of hourly bars"
expect_eq "$(sed -n 1p "$work/bars")" "time,open,high,low,close,volume" "header of the bars"
expect_eq "$(sed -n 2p "$work/bars" | cut -d, -f1)" "2026.11.30 00:00:00" "first bar"
expect_eq "$(sed -n 49p "$work/bars" | cut -d, -f1)" "2026.12.01 23:00:00" "last bar"
expect_eq "$(grep -c '<rect x=.*fill="#\(26a69a\|ef5350\)"' "$work/chart.svg")" 48 "candles drawn"

# A reader that closes standard output at once, with an answer of minute bars
# far larger than a pipe holds: the chart is still written, and the host ends
# normally rather than by SIGPIPE.
{
  status=0
  "$HOST" query "$REQUEST_MODULE" --key KITV0005 --symbol EURUSD --timeframe 1 \
    --customstart "2026.11.30 00:00:00" --customend "2026.12.03 00:00:00" \
    --chart "$work/piped.svg" 2>"$work/piped_err" || status=$?
  echo "$status" >"$work/piped_status"
} | head -c 1 >/dev/null
expect_eq "$(cat "$work/piped_status")" 0 "exit status of a query piped into head -c 1"
grep -q '</svg>' "$work/piped.svg" || fail "no whole chart from a query piped into head -c 1"

# A chart that cannot be written says why.
expect_exit 6 "$HOST" query "$REQUEST_MODULE" --key KITV0006 --symbol EURUSD --timeframe 60 \
  --customstart "2026.11.30 00:00:00" --customend "2026.12.02 00:00:00" \
  --chart "$work/no/such/x.svg"
expect_eq "$(cat "$work/err")" \
  "orvanta-host: cannot write $work/no/such/x.svg: No such file or directory" \
  "the reason a chart was not written"

# curl, a client nobody here wrote, gets the same answer for the query line
# the module sent (the log hides the account, 12345 by default).
target=$(grep -m1 -o 'GET /mt5/orvantaostrel.php?[^ ]*' "$work/server.log" | cut -c5-)
curl -sf "http://127.0.0.1:$HTTP_PORT${target/account=\*\*\*/account=12345}" >"$work/curl"
cmp -s "$work/bars" "$work/curl" || fail "curl's answer differs from the module's"

# The streaming build: two subscriptions, each line under its own key.
"$HOST" stream "$STREAMING_MODULE" --key KITTICK1 --instrument EURUSD --key KITTICK2 \
  --instrument XAUUSD --seconds 2 --lines >"$work/lines"
for key in KITTICK1 KITTICK2; do
  count=$(grep -c "^$key," "$work/lines" || true)
  [ "$count" -ge 3 ] || fail "only $count lines for $key: $(cat "$work/lines")"
done
expect_eq "$(grep -cv '^KITTICK[12],[0-9.: ]*,\(EURUSD\|XAUUSD\),[0-9.]*,[0-9.]*$' "$work/lines")" 0 \
  "lines not in the tick format"
grep -q 'subscribe TICKER:XAUUSD:0:KITTICK2' "$work/server.log" || fail "subscription not logged"

# A key longer than eight: the warning names what goes out and what the lines
# are picked up under, and lines do arrive, as it says.
"$HOST" stream "$STREAMING_MODULE" --key KITTICKLONG --instrument EURUSD --seconds 1 --lines \
  >"$work/long_lines" 2>"$work/long_warning"
grep -q 'carries its first 9, KITTICKLO,.*first eight, KITTICKL, so they match it' \
  "$work/long_warning" || fail "long key's warning: $(cat "$work/long_warning")"
grep -q 'subscribe TICKER:EURUSD:0:KITTICKLO$' "$work/server.log" ||
  fail "long key's subscription not as warned: $(grep subscribe "$work/server.log")"
grep -q '^KITTICKLO,' "$work/long_lines" || fail "no line for the long key"

# A server restart in the middle of a stream: the module subscribes the new
# server by itself, and lines flow again without a new subscription.
"$HOST" stream "$STREAMING_MODULE" --key KITTICK3 --instrument EURUSD --seconds 5 --lines \
  >"$work/restart_lines" &
host_pid=$!
sleep 1.5
stop_server server
start_server server --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --tick-ms 100 --calendar 24x7
restarted_at=$(date +%s%N)
for _ in $(seq 100); do
  grep -q 'subscribe TICKER:EURUSD:0:KITTICK3' "$work/server.log" && break
  sleep 0.05
done
grep -q 'subscribe TICKER:EURUSD:0:KITTICK3' "$work/server.log" ||
  fail "the restarted server got no subscription: $(cat "$work/server.log")"
echo "subscribed again $(( ($(date +%s%N) - restarted_at) / 1000000 )) ms after the restart"
lines_then=$(grep -c '^KITTICK3,' "$work/restart_lines" || true)
wait "$host_pid"
lines_now=$(grep -c '^KITTICK3,' "$work/restart_lines" || true)
[ "$lines_now" -gt "$lines_then" ] || fail "no line after the restart: $(cat "$work/restart_lines")"

# check: each build's steps against the server, every one done.
expect_exit 0 "$HOST" check "$REQUEST_MODULE"
grep -q '^answer  *status 200, [1-9][0-9]* bytes of body in ' "$work/out" ||
  fail "check's answer step: $(cat "$work/out")"
expect_exit 0 "$HOST" check "$STREAMING_MODULE" --key KITTICK4
grep -q '^subscribe  *TICKER:EURUSD:0:KITTICK4$' "$work/out" ||
  fail "check's subscription step: $(cat "$work/out")"
grep -q '^line  *KITTICK4,.*,EURUSD,' "$work/out" || fail "check's line step: $(cat "$work/out")"

# Every exit status, each failure told in one line.
echo "not a module" >"$work/text.so"
expect_exit 0 "$HOST" --help
expect_exit 2 "$HOST"
expect_exit 2 "$HOST" query
expect_exit 2 "$HOST" stream "$STREAMING_MODULE" --seconds soon
expect_exit 3 "$HOST" query "$work/missing.so"
expect_exit 3 "$HOST" query "$work/text.so"
expect_exit 4 "$HOST" stream "$REQUEST_MODULE" --seconds 1
expect_exit 4 "$HOST" query "$STREAMING_MODULE"
expect_exit 6 "$HOST" query "$REQUEST_MODULE" --key KITA0002 --chart "$work/quote.svg"
[ ! -e "$work/quote.svg" ] || fail "a chart was written for a quote"
expect_exit 3 "$HOST" info "$work/text.so"
expect_exit 7 "$HOST" info /bin/sh
expect_exit 3 "$HOST" check "$work/text.so"
expect_exit 3 "$HOST" check "$SERVER"
expect_exit 7 "$HOST" check /bin/sh
expect_exit 2 "$HOST" check "$REQUEST_MODULE" --key A --key B

# The server carries its facts as the modules do, and --version says the same.
expect_exit 0 "$HOST" info "$SERVER"
expect_eq "$(sed -n 3p "$work/out")" "build:     server" "info on orvanta-server"
servers=$(sed -n 's/^server: *//p' "$work/out")
expect_eq "$("$SERVER" --version | sed -n 2p)" "built for the data server $servers" \
  "orvanta-server --version"
# A server that takes connections and never answers: both commands time out.
kill -STOP "$server_pid"
expect_exit 1 "$HOST" query "$REQUEST_MODULE" --key KITV0003 --timeout 1
expect_exit 1 "$HOST" stream "$STREAMING_MODULE" --seconds 1
grep -q "127.0.0.1:$STREAM_PORT, which the module was built for (it accepts connections)" \
  "$work/err" || fail "stream's report of a silent server: $(cat "$work/err")"
expect_exit 11 "$HOST" check "$REQUEST_MODULE" --stall-ms 500
kill -CONT "$server_pid"
stop_server server

# No server at all: the request build files the no-data text, which the host
# prints as a script would receive it.
expect_exit 0 "$HOST" query "$REQUEST_MODULE" --key KITV0004
expect_eq "$(od -An -c "$work/out" | tr -s ' ')" " \n" "the no-data text"
grep -q "data server 127.0.0.1:$HTTP_PORT; next: orvanta-host check $REQUEST_MODULE\$" \
  "$work/err" || fail "query's note on the no-data text: $(cat "$work/err")"
expect_exit 1 "$HOST" stream "$STREAMING_MODULE" --seconds 1
grep -q "(the connection was refused: nothing listens there); next: orvanta-host check" \
  "$work/err" || fail "stream's report with no server: $(cat "$work/err")"
# check names the address and what to start there.
expect_exit 9 "$HOST" check "$REQUEST_MODULE"
grep -q "nothing listens at 127.0.0.1:$HTTP_PORT .*orvanta-server --http-port $HTTP_PORT\$" \
  "$work/err" || fail "check's refusal: $(cat "$work/err")"
expect_exit 9 "$HOST" check "$STREAMING_MODULE"
grep -q "nothing listens at 127.0.0.1:$STREAM_PORT .*orvanta-server --stream-port $STREAM_PORT\$" \
  "$work/err" || fail "check's refusal: $(cat "$work/err")"
echo "host e2e: passed"
