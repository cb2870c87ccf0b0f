#!/usr/bin/env bash
# GET /api/events against the running server: a reader sees the entry of a
# query made after it opened, a reconnect with Last-Event-ID gets what it
# missed, a reader that never reads is closed, as the log says, and the
# server's stop ends a stream.
source "$(dirname "$0")/kit.sh"

base="http://127.0.0.1:$HTTP_PORT"
log="$work/events.log"
start_server events --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT"

# wait_for FILE PATTERN COUNT: waits, a bounded time, until COUNT lines of
# FILE match PATTERN.
wait_for() {
  local _
  for _ in $(seq 400); do
    [ "$(grep -c -- "$2" "$1" 2>/dev/null || true)" -ge "$3" ] && return 0
    sleep 0.05
  done
  fail "fewer than $3 lines [$2] in $1: $(tail -5 "$1")"
}

# A reader opened before the query sees its entry, the account masked.
curl -s -N --max-time 60 "$base/api/events?kind=http" >"$work/first" &
reader=$!
wait_for "$log" "event stream after id 0" 1
curl -s -o /dev/null "$base/mt5/orvantaj.php?company=Demo&account=4321"
wait_for "$work/first" '^event: entry$' 1
kill "$reader"
wait "$reader" || true
grep -q '^id: 1$' "$work/first" || fail "no id 1 in: $(cat "$work/first")"
grep -q '^data: {"id":1,"kind":"http",.*"path":"/mt5/orvantaj.php",.*"body_head":"company,account,' \
  "$work/first" || fail "no entry of the query in: $(cat "$work/first")"
! grep -q 4321 "$work/first" || fail "the account is shown in: $(cat "$work/first")"

# Two queries while no reader is open: a reconnect after id 1 gets both.
curl -s -o /dev/null "$base/mt5/orvantaq.php?symbol=EURUSD"
curl -s -o /dev/null "$base/mt5/orvantaq.php?symbol=GBPUSD"
curl -s -N --max-time 60 -H "Last-Event-ID: 1" "$base/api/events" >"$work/resumed" &
reader=$!
wait_for "$work/resumed" '^event: entry$' 2
kill "$reader"
wait "$reader" || true
expect_eq "$(grep '^id: ' "$work/resumed" | tr '\n' ' ')" "id: 2 id: 3 " "ids after a reconnect from 1"

# A reader that never reads, while many entries are made, is closed; its
# bytes are far more than the stream's bound and the connection's buffers.
exec 3<>"/dev/tcp/127.0.0.1/$HTTP_PORT"
printf 'GET /api/events HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n\r\n' "$HTTP_PORT" >&3
wait_for "$log" "event stream after id" 3
curl -s -o /dev/null "$base/mt5/orvantaq.php?symbol=EURUSD&n=[1-5000]"
wait_for "$log" "event stream lagging: more than 1048576 bytes not taken" 1
wait_for "$log" "event stream closed: it fell behind" 1
exec 3>&-
expect_eq "$(grep -c 'event stream lagging' "$log")" 1 "streams closed for falling behind"

# The server's stop ends an open stream: curl sees the end, not its time-out.
curl -s -N --max-time 60 "$base/api/events" >/dev/null &
reader=$!
wait_for "$log" "event stream after id" 4
stop_server events
status=0
wait "$reader" || status=$?
expect_eq "$status" 0 "curl's exit status when the server stops"
echo "events: a reader, a reconnect, a reader that never reads and a stop as expected"
