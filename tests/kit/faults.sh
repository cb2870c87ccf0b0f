#!/usr/bin/env bash
# orvanta-server's faults on demand, each seen as a script sees it: through
# orvanta-host driving the real modules, and in the server's log.
source "$(dirname "$0")/kit.sh"

ports=(--http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --tick-ms 100 --calendar 24x7)
quote_url="http://127.0.0.1:$HTTP_PORT/mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%2010:00:00"

# query MODULE: one quote query; its answer, as the script receives it, in
# $work/out.
query() {
  expect_exit 0 "$HOST" query "$1" --key KITA0001 --timeout 20
}

# expect_log NAME PATTERN: waits up to 10 s for the pattern in NAME's log.
expect_log() {
  local _
  for _ in $(seq 200); do
    grep -q -- "$2" "$work/$1.log" && return 0
    sleep 0.05
  done
  fail "no \"$2\" in the log: $(cat "$work/$1.log")"
}

no_data=" \n"

# HTTP faults: what the request build files, and the log line.
cases=(
  "empty|$no_data|-> fault: empty$"
  "reset|$no_data|-> fault: reset$"
  "status:503|fault: status 503\n|-> fault: status 503$"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r fault seen logged <<<"$entry"
  start_server http --http-fault "$fault" "${ports[@]}"
  query "$REQUEST_MODULE"
  expect_eq "$(od -An -c "$work/out" | tr -s ' ')" "$(printf %b "$seen" | od -An -c | tr -s ' ')" \
    "what the script got with --http-fault $fault"
  grep -q "GET /mt5/orvantaq.php?.* $logged" "$work/http.log" ||
    fail "no log line for $fault: $(cat "$work/http.log")"
  stop_server http
done

# The reset is a reset, not an orderly close: curl says "connection reset".
start_server http --http-fault reset "${ports[@]}"
status=0
curl -s -o /dev/null "$quote_url" || status=$?
expect_eq "$status" 56 "curl's exit status on a reset"
stop_server http

# late: the answer itself, after the delay the log names.
start_server http --http-fault late:1500:100 "${ports[@]}"
query "$REQUEST_MODULE"
expect_eq "$(head -n1 "$work/out")" "symbol,time,bid,ask" "the late answer"
delay=$(sed -n 's/.* -> fault: late \([0-9]*\) ms$/\1/p' "$work/http.log")
[[ $delay -ge 1400 && $delay -le 1600 ]] || fail "late delay [$delay]"
seconds=$(curl -s -o /dev/null -w '%{time_total}' "$quote_url")
awk -v s="$seconds" 'BEGIN { exit !(s >= 1.4) }' || fail "curl got the late answer in $seconds s"
stop_server http

# silent: the module with the short stall limit (3 s) gives up and files the
# no-data text; the server closes the connection when the silence ends.
start_server http --http-fault silent:5 "${ports[@]}"
query "$STALL_REQUEST_MODULE"
expect_eq "$(od -An -c "$work/out" | tr -s ' ')" "$(printf %b "$no_data" | od -An -c | tr -s ' ')" \
  "what the script got from a silent server"
grep -q -- "-> fault: silent 5 s$" "$work/http.log" || fail "silent not logged"
expect_log http " timed out$"
stop_server http

# --fault-every 2: every second query from the second, the index page aside.
start_server http --http-fault status:500 --fault-every 2 "${ports[@]}"
codes=""
index_url="http://127.0.0.1:$HTTP_PORT/"
for url in "$quote_url" "$index_url" "$quote_url" "$quote_url" "$quote_url" "$index_url"; do
  codes+="$(curl -s -o /dev/null -w '%{http_code}' "$url") "
done
expect_eq "$codes" "200 200 500 200 500 200 " "statuses with --fault-every 2"
stop_server http

# tick_seconds FILE: each tick line's time as seconds of the day.
tick_seconds() {
  awk -F, '{ split($2, t, /[ :]/); print t[2] * 3600 + t[3] * 60 + t[4] }' "$1"
}

# Stream faults, through the streaming build.
stream() {
  "$HOST" stream "$STREAMING_MODULE" --key KITTICK1 --instrument EURUSD --seconds "$1" --lines \
    >"$work/lines"
}
tick_line='^KITTICK1,[0-9.: ]*,EURUSD,[0-9.]*,[0-9.]*$'

# reset:2: the module reconnects and subscribes again, and lines go on.
start_server stream --stream-fault reset:2 "${ports[@]}"
stream 7
[ "$(grep -c 'fault: reset after 2 s$' "$work/stream.log")" -ge 2 ] ||
  fail "resets logged: $(cat "$work/stream.log")"
[ "$(grep -c 'subscribe TICKER:EURUSD:0:KITTICK1$' "$work/stream.log")" -ge 3 ] ||
  fail "the module did not subscribe again: $(cat "$work/stream.log")"
tick_seconds "$work/lines" |
  awk 'NR == 1 { first = $1 } { last = $1 } END { exit !(last - first >= 4) }' ||
  fail "lines did not go on after the resets: $(cat "$work/lines")"
stop_server stream

# stall:2: two seconds of lines, two of none, and so on; the line a script
# holds grows old, then lines resume on the same connection.
start_server stream --stream-fault stall:2 "${ports[@]}"
stream 8
grep -q 'fault: stall 2 s$' "$work/stream.log" || fail "stall not logged"
expect_eq "$(grep -c ' connected$' "$work/stream.log")" 1 "connections during stalls"
tick_seconds "$work/lines" |
  awk 'NR > 1 && !gap && $1 - last >= 1.8 { gap = NR } { last = $1 } END { exit !(gap && NR > gap) }' ||
  fail "no quiet time followed by lines: $(cat "$work/lines")"
stop_server stream

# garbage:1: the script sees only its own lines; the raw stream has the
# garbage line, beginning with a byte outside ASCII and ended by CR LF.
start_server stream --stream-fault garbage:1 "${ports[@]}"
stream 3
expect_eq "$(grep -cv "$tick_line" "$work/lines")" 0 "lines other than ticks"
# The path ticks a few times a second at its quietest hours.
[ "$(grep -c "$tick_line" "$work/lines")" -ge 4 ] || fail "too few lines: $(cat "$work/lines")"
grep -q 'fault: garbage line$' "$work/stream.log" || fail "garbage not logged"
exec 5<>"/dev/tcp/127.0.0.1/$STREAM_PORT"
printf 'TICKER:EURUSD:0:KITRAW01\n' >&5
timeout 1.5 cat <&5 >"$work/raw" || true
exec 5<&-
[ "$(LC_ALL=C grep -c $'^[\x80-\xff].*\r$' "$work/raw")" -ge 1 ] ||
  fail "no garbage line in the raw stream"
stop_server stream

# long:1: the library files the first 9999 bytes under the key and drops the
# rest of the line, so the script sees them and its ticks, nothing else.
start_server stream --stream-fault long:1 "${ports[@]}"
stream 3
grep -q 'fault: long line (20000 bytes)$' "$work/stream.log" || fail "long line not logged"
grep -v "$tick_line" "$work/lines" | awk '{ print length($0) }' | sort -u >"$work/lengths"
expect_eq "$(cat "$work/lengths")" 9999 "lengths of the lines other than ticks"
grep -q '^KITTICK1,0123456789' "$work/lines" || fail "the long line lost its beginning"
stop_server stream
echo "faults: passed"
