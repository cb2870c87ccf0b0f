#!/usr/bin/env bash
# orvanta-server's log never holds it up: with a log nobody reads, or whose
# reader went away, it goes on serving and stops promptly on SIGTERM.
source "$(dirname "$0")/kit.sh"

# A field that makes each request's log line a kilobyte long, so the log's
# buffer fills after about a thousand requests.
padding=$(head -c 1000 /dev/zero | tr '\0' 'x')

# answer_count N: asks N quotes over raw connections and prints how many were
# answered 200, stopping at the first that was not.
answer_count() {
  local count=0 line
  while [ "$count" -lt "$1" ]; do
    exec 3<>"/dev/tcp/127.0.0.1/$HTTP_PORT" || break
    printf 'GET /mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%%2010:00:00&pad=%s HTTP/1.0\r\n\r\n' \
      "$padding" >&3
    line=""
    IFS= read -r -t 10 line <&3 || true
    exec 3<&-
    [[ $line == "HTTP/1.0 200 OK"* ]] || break
    count=$((count + 1))
  done
  echo "$count"
}

wait_for_server() {
  local _
  for _ in $(seq 200); do
    curl -s -o /dev/null "http://127.0.0.1:$HTTP_PORT/" && return 0
    sleep 0.05
  done
  fail "orvanta-server did not start: $(cat "$work/err")"
}

# stop_within PID: SIGTERM ends the server of PID with status 0 within ten
# seconds.
stop_within() {
  local pid=$1 _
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

# A log into a pipe that is open but not read: the pipe fills after a few
# dozen lines and the log's buffer after a thousand more, yet every request
# is answered. Once a reader comes, it learns how many lines were dropped,
# and gets the lines logged up to the stop.
mkfifo "$work/fifo"
exec 6<>"$work/fifo"
"$SERVER" --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" >"$work/fifo" 2>"$work/err" &
pid=$!
server_pids+=("$pid")
wait_for_server
expect_eq "$(answer_count 2000)" 2000 "requests answered while the log is not read"
cat "$work/fifo" >"$work/read" 6<&- &
reader=$!
# The first lines after the buffer has room again carry the count.
for _ in $(seq 100); do
  expect_eq "$(answer_count 1)" 1 "request answered once the log is read"
  grep -q 'log lines dropped' "$work/read" && break
  sleep 0.05
done
stop_within "$pid"
# The reader sees the end of the pipe once the test's own end is closed.
exec 6<&-
wait "$reader"
grep -Eq ' server - [0-9]+ log lines dropped: the log.s reader fell behind$' "$work/read" ||
  fail "no count of dropped lines"
[[ $(tail -n 1 "$work/read") == *" server - stopping" ]] || fail "the stop was not logged"

# A log read by `head -1`, which leaves after the first line.
"$SERVER" --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" \
  > >(head -n 1 >"$work/head") 2>"$work/err" &
pid=$!
server_pids+=("$pid")
wait_for_server
expect_eq "$(answer_count 200)" 200 "requests answered after the log's reader left"
stop_within "$pid"
grep -q ' listening: ' "$work/head" || fail "first log line: $(cat "$work/head")"
echo "slow log: passed"
