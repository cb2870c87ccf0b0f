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
  --tick-ms 100 --calendar 24x7
start_server recorder --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" \
  --record "$work/recording" --upstream "127.0.0.1:$UPSTREAM_HTTP_PORT" \
  --upstream-stream-port "$UPSTREAM_STREAM_PORT"
queries recorded
"$HOST" stream "$STREAMING_MODULE" --key KITTICK1 --instrument EURUSD --seconds 2 --lines \
  >"$work/recorded.lines"
stop_server recorder
# A port another server holds (the upstream one's) is refused in one line:
# the port, and what to do about it, for each of the two.
taken=(
  "$UPSTREAM_HTTP_PORT|$STREAM_PORT|--http-port|HTTP_PORT"
  "$HTTP_PORT|$UPSTREAM_STREAM_PORT|--stream-port|STREAM_PORT"
)
for entry in "${taken[@]}"; do
  IFS='|' read -r http stream option setting <<<"$entry"
  port=$([ "$option" == --http-port ] && echo "$http" || echo "$stream")
  status=0
  "$SERVER" --http-port "$http" --stream-port "$stream" >"$work/out" 2>"$work/err" || status=$?
  expect_eq "$status" 1 "exit status with $option $port taken"
  expect_eq "$(cat "$work/err")" "orvanta-server: cannot listen on 127.0.0.1:$port: Address already in use: port $port is taken or reserved; choose another with $option, and build the modules for that port (make dist $setting=<port>)" \
    "message with $option $port taken"
done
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
# The path ticks a few times a second at its quietest hours.
[ "$recorded" -ge 3 ] || fail "only $recorded lines recorded"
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
# A folder --record cannot write is refused at start-up, with the reason.
touch "$work/file"
mkdir -p "$work/taken/answers.rec" "$work/readonly"
chmod 555 "$work/readonly"
refusals=(
  "$work/file/sub|cannot make the directory $work/file/sub: Not a directory"
  "$work/taken|cannot write $work/taken/answers.rec: Is a directory"
  "$work/readonly|cannot write $work/readonly/answers.rec: Permission denied"
)
for entry in "${refusals[@]}"; do
  dir=${entry%%|*}
  if [ "$dir" == "$work/readonly" ] && [ "$(id -u)" -eq 0 ]; then
    echo "note: running as root, who may write a read-only folder: that case is skipped"
    continue
  fi
  status=0
  "$SERVER" --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --record "$dir" \
    --upstream "127.0.0.1:$UPSTREAM_HTTP_PORT" >"$work/out" 2>"$work/err" || status=$?
  expect_eq "$status" 1 "exit status of --record $dir"
  expect_eq "$(cat "$work/err")" "orvanta-server: ${entry#*|}" "reason for --record $dir"
done

# A recorder whose writes fail part-way, as on a full disk (here a file size
# limit), keeps the entries before them whole, says so once, and records again
# once a write succeeds; a replay keeps the whole entries of a cut-off file.
printf '#!/usr/bin/env bash\nulimit -f 64\nexec %q "$@"\n' "$SERVER" >"$work/limited"
chmod +x "$work/limited"
start_server upstream --http-port "$UPSTREAM_HTTP_PORT" --stream-port "$UPSTREAM_STREAM_PORT"
SERVER="$work/limited" start_server full --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" \
  --record "$work/full" --upstream "127.0.0.1:$UPSTREAM_HTTP_PORT" \
  --upstream-stream-port "$UPSTREAM_STREAM_PORT"
base="http://127.0.0.1:$HTTP_PORT/mt5"
small="$base/orvantaq.php?usertime=2026.12.01%2010:00:00&symbol="
large="$base/orvantaostrel.php?timeframe=1&customstart=2026.11.20%2000:00:00&customend=2026.11.25%2000:00:00&symbol="
# relay_all NAME QUERY...: each query relayed by the recorder NAME with 200,
# then the recorder and its upstream server stopped.
relay_all() {
  local name=$1 query
  shift
  for query in "$@"; do
    expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "$query")" 200 "relayed answer to $query"
  done
  stop_server "$name"
  stop_server upstream
}
queries=("${small}EURUSD" "${large}EURUSD" "${large}GBPUSD" "${small}GBPUSD")
relay_all full "${queries[@]}"
expect_eq "$(grep -c 'cannot write' "$work/full.log")" 1 "warnings of failed writes"
grep -q "^orvanta-server: warning: cannot write $work/full/answers.rec: File too large; answers are no longer recorded until a write succeeds$" \
  "$work/full.log" || fail "failed write not told: $(cat "$work/full.log")"
grep -q "warning: $work/full/answers.rec is written again" "$work/full.log" ||
  fail "recovered write not told"
printf 'ANSWER 100 /x\nabc' >>"$work/full/answers.rec"
start_server replay --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --replay "$work/full"
grep -q "warning: $work/full/answers.rec ends in an entry cut off while it was written: its last 17 bytes are ignored" \
  "$work/replay.log" || fail "cut-off entry not told: $(cat "$work/replay.log")"
# A control character makes no 400 here: the line is looked up as it came.
queries+=("${small}EUR%0AUSD")
for entry in 0:200 1:404 2:404 3:200 4:404; do
  expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "${queries[${entry%:*}]}")" "${entry#*:}" \
    "replayed answer to ${queries[${entry%:*}]}"
done
stop_server replay

# A damaged entry is told with its place, and the entries before it are
# replayed; sparse files make the size limit of a recording file cost no disk.
gib=$((1024 * 1024 * 1024))
limit="the limit of a recording file, $gib bytes (1 GiB)"
entry() { printf 'ANSWER %d %s\n%s\n' "${#2}" "$1" "$2"; }
mkdir "$work/damaged"
{
  entry /mt5/orvantaq.php?symbol=EURUSD $'HTTP/1.0 200 OK\r\n\r\nkept\n'
  printf 'ANSWER many /x\n'
  entry /mt5/orvantaq.php?symbol=GBPUSD $'HTTP/1.0 200 OK\r\n\r\nlost\n'
} >"$work/damaged/answers.rec"
offset=$(head -n 5 "$work/damaged/answers.rec" | wc -c)
start_server damaged --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --replay "$work/damaged"
grep -qF "warning: $work/damaged/answers.rec is damaged at byte $offset, in entry 2: its byte count is not a number; the entry before it is replayed, the rest is not" \
  "$work/damaged.log" || fail "damage not placed: $(cat "$work/damaged.log")"
for entry in EURUSD:200 GBPUSD:404; do
  expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "$base/orvantaq.php?symbol=${entry%:*}")" \
    "${entry#*:}" "replayed answer for ${entry%:*} after damage"
done
stop_server damaged
mkdir "$work/huge"
truncate -s $((gib + 1)) "$work/huge/lines.rec"
status=0
"$SERVER" --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --replay "$work/huge" \
  >"$work/out" 2>"$work/err" || status=$?
expect_eq "$status" 1 "exit status of --replay with a file over the limit"
expect_eq "$(cat "$work/err")" \
  "orvanta-server: $work/huge/lines.rec is $((gib + 1)) bytes, over $limit" \
  "message of --replay with a file over the limit"
# A recording that has reached the limit stops recording that file, says so
# once, and relays as before.
mkdir "$work/limit"
truncate -s $((gib - 1)) "$work/limit/answers.rec"
start_server upstream --http-port "$UPSTREAM_HTTP_PORT" --stream-port "$UPSTREAM_STREAM_PORT"
start_server limit --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" \
  --record "$work/limit" --upstream "127.0.0.1:$UPSTREAM_HTTP_PORT" \
  --upstream-stream-port "$UPSTREAM_STREAM_PORT"
relay_all limit "${small}EURUSD" "${small}GBPUSD"
expect_eq "$(grep -c 'warning: ' "$work/limit.log")" 1 "warnings at the limit"
grep -qF "warning: $work/limit/answers.rec has reached $limit: answers are no longer recorded; the relay goes on" \
  "$work/limit.log" || fail "limit not told: $(cat "$work/limit.log")"
expect_eq "$(stat -c %s "$work/limit/answers.rec")" $((gib - 1)) "size of a file at the limit"
expect_eq "$(grep -c ' -> relayed, not recorded, 200 ' "$work/limit.log")" 2 \
  "answers told as not recorded at the limit"
echo "record and replay: passed"
