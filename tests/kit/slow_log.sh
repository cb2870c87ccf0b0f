#!/usr/bin/env bash
# orvanta-server's log never holds it up: with a log nobody reads, or whose
# reader went away, it goes on serving and stops promptly on SIGTERM.
source "$(dirname "$0")/kit.sh"

# answer_count N: asks N quotes over raw connections and prints how many were
# answered 200, stopping at the first that was not.
answer_count() {
  local count=0 line
  while [ "$count" -lt "$1" ]; do
    exec 3<>"/dev/tcp/127.0.0.1/$HTTP_PORT" || break
    printf 'GET /mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%%2010:00:00 HTTP/1.0\r\n\r\n' >&3
    line=""
    IFS= read -r -t 10 line <&3 || true
    exec 3<&-
    [[ $line == "HTTP/1.0 200 OK"* ]] || break
    count=$((count + 1))
  done
  echo "$count"
}

# serve_and_stop PID N: checks that the server of PID answers N requests,
# then ends with status 0 within ten seconds of SIGTERM.
serve_and_stop() {
  local pid=$1 _
  for _ in $(seq 200); do
    curl -s -o /dev/null "http://127.0.0.1:$HTTP_PORT/" && break
    sleep 0.05
  done
  expect_eq "$(answer_count "$2")" "$2" "requests answered"
  kill -TERM "$pid"
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "orvanta-server still runs ten seconds after SIGTERM"
  local status=0
  wait "$pid" || status=$?
  expect_eq "$status" 0 "exit status after SIGTERM"
}

# A log into a pipe that is open but never read: it fills after a few hundred
# lines.
mkfifo "$work/fifo"
exec 6<>"$work/fifo"
"$SERVER" --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" >"$work/fifo" 2>"$work/err" &
server_pids+=($!)
serve_and_stop $! 2000
exec 6<&-

# A log read by `head -1`, which leaves after the first line.
"$SERVER" --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" \
  > >(head -n 1 >"$work/head") 2>"$work/err" &
server_pids+=($!)
serve_and_stop $! 200
grep -q ' listening: ' "$work/head" || fail "first log line: $(cat "$work/head")"
echo "slow log: passed"
