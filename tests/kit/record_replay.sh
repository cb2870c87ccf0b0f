#!/usr/bin/env bash
# A session recorded through orvanta-server from an upstream server (another
# orvanta-server), then replayed offline: the same answers and the same lines.
source "$(dirname "$0")/kit.sh"

queries() {
  "$HOST" query "$REQUEST_MODULE" --key KITV0001 --symbol EURUSD --timeframe 60 \
    --customstart "2026.11.30 00:00:00" --customend "2026.12.01 00:00:00" >"$work/$1.bars"
  "$HOST" query "$REQUEST_MODULE" --key KITT0002 --symbol USDJPY \
    --customstart "2026.12.01 09:55:00" --customend "2026.12.01 10:00:00" >"$work/$1.ticks"
  "$HOST" query "$REQUEST_MODULE" --key KITB0003 --company "Two Words" --account 7 \
    >"$work/$1.account"
}

start_server upstream --http-port "$UPSTREAM_HTTP_PORT" --stream-port "$UPSTREAM_STREAM_PORT" \
  --tick-ms 100
start_server recorder --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" \
  --record "$work/recording" --upstream "127.0.0.1:$UPSTREAM_HTTP_PORT" \
  --upstream-stream-port "$UPSTREAM_STREAM_PORT"
queries recorded
"$HOST" stream "$STREAMING_MODULE" --key KITTICK1 --instrument EURUSD --seconds 2 --lines \
  >"$work/recorded.lines"
stop_server recorder
stop_server upstream
expect_eq "$(grep -c ' -> recorded 200 ' "$work/recorder.log")" 3 "answers recorded"
grep -q '&account=\*\*\*' "$work/recording/answers.rec" || fail "no masked account in the recording"
! grep -q 'account=7' "$work/recording/answers.rec" || fail "an account value recorded in clear"

# Offline now: nothing listens upstream.
start_server replayer --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" \
  --replay "$work/recording"
queries replayed
for kind in bars ticks account; do
  [ -s "$work/recorded.$kind" ] || fail "nothing recorded for the $kind query"
  cmp -s "$work/recorded.$kind" "$work/replayed.$kind" || fail "the replayed $kind differ"
done
expect_exit 0 "$HOST" query "$REQUEST_MODULE" --key KITV0004 --symbol GBPUSD
expect_eq "$(cat "$work/out")" "not recorded" "answer to a query never recorded"

# The replayed lines are the recorded ones, in their order, at their pace: a
# script that polls as fast sees most of them.
"$HOST" stream "$STREAMING_MODULE" --key KITTICK1 --instrument EURUSD --seconds 3 --lines \
  >"$work/replayed.lines"
cut -f4- "$work/recording/lines.rec" | grep '^KITTICK1,' >"$work/recorded.all"
recorded=$(wc -l <"$work/recorded.all")
replayed=$(wc -l <"$work/replayed.lines")
[ "$recorded" -ge 10 ] || fail "only $recorded lines recorded"
[ "$replayed" -ge $((recorded / 2)) ] || fail "only $replayed of $recorded lines replayed"
# Each replayed line is the next recorded one, or one after lines the polling missed.
awk 'NR == FNR { recorded[++n] = $0; next }
     { while (at < n && recorded[++at] != $0) {} if (recorded[at] != $0) exit 1 }' \
  "$work/recorded.all" "$work/replayed.lines" || fail "replayed lines out of order or unknown"
stop_server replayer

# A recorder whose upstream server is gone answers 502 and records nothing.
start_server lost --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" \
  --record "$work/lost" --upstream "127.0.0.1:$UPSTREAM_HTTP_PORT" \
  --upstream-stream-port "$UPSTREAM_STREAM_PORT"
expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$HTTP_PORT/mt5/orvantaq.php")" \
  502 "answer without an upstream server"
stop_server lost
[ ! -s "$work/lost/answers.rec" ] || fail "a failed exchange was recorded"
echo "record and replay: passed"
