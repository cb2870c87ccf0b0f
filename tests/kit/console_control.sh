#!/usr/bin/env bash
# The console's changes to a running orvanta-server, each seen as a client
# sees it: faults set and cleared while it runs, on open stream connections
# at once; an outage of both listeners; the drop of the stream connections.
source "$(dirname "$0")/kit.sh"

api="http://127.0.0.1:$HTTP_PORT/api"
bars="http://127.0.0.1:$HTTP_PORT/mt5/orvantaostrel.php?symbol=EURUSD&timeframe=60&usertime=2026.12.02%2000:00:00"
quote="http://127.0.0.1:$HTTP_PORT/mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%2010:00:00"

# change METHOD PATH BODY: the API's answer to a change, its status last.
change() {
  curl -s -X "$1" -H 'Content-Type: application/json' -d "$3" -w '\n%{http_code}' "$api$2"
}

# wait_log PATTERN [COUNT]: the server's log, as wait_for_log reads it.
wait_log() { wait_for_log server "$@"; }

status_of() { curl -s -o /dev/null -w '%{http_code}' "$1"; }

start_server server --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --tick-ms 100 \
  --calendar 24x7

# An HTTP fault for one kind: the bars get it, a quote does not; each is
# journaled with what it got. Cleared, the bars are served again.
expect_eq "$(change PUT /faults '{"http": "status:503", "kind": "V"}' | tr -d ' \n')" \
  '{"http":"status:503","kind":"V"}200' "the answer to PUT /api/faults"
wait_log 'console - faults: http status:503 for kind V, stream none$'
expect_eq "$(status_of "$bars") $(status_of "$quote")" "503 200" "bars and a quote with the fault"
journal=$(curl -s "$api/journal?kind=http" | tr -d ' \n')
[[ $journal == *'"kind_letter":"V",'*'"status":503,'*'"fault":"status503"'* ]] ||
  fail "the bars' entry: $journal"
[[ $journal == *'"kind_letter":"A",'*'"status":200,'*'"fault":"",'* ]] ||
  fail "the quote's entry: $journal"
expect_eq "$(change DELETE /faults '' | tr -d ' \n')" '{}200' "the answer to DELETE /api/faults"
expect_eq "$(status_of "$bars")" 200 "the bars once the fault is cleared"

# A stream fault set while a client is connected reaches its connection.
"$HOST" stream "$STREAMING_MODULE" --key KITTCT01 --instrument EURUSD --seconds 6 --lines \
  >"$work/fault_lines" &
host_pid=$!
wait_log 'subscribe TICKER:EURUSD:0:KITTCT01$'
change PUT /faults '{"stream": "reset:1"}' >/dev/null
wait_log 'fault: reset after 1 s$'
change DELETE /faults '' >/dev/null
wait "$host_pid"

# An outage of both sides: connects are refused while it runs, the stream
# client is dropped, and once it is over both ports serve and the client's
# module has connected again and gets lines.
"$HOST" stream "$STREAMING_MODULE" --key KITTCT02 --instrument EURUSD --seconds 14 --lines \
  >"$work/outage_lines" &
host_pid=$!
wait_log 'subscribe TICKER:EURUSD:0:KITTCT02$'
# Long enough for the two refusals below on a busy machine.
outage=$(change POST /outage '{"seconds": 4}' | tr -d ' \n')
[[ $outage == '{"seconds":4,"sides":["http","stream"],"until":"'*'Z"}200' ]] ||
  fail "the answer to POST /api/outage: $outage"
wait_log 'closed: outage$'
refused=0
curl -s -o /dev/null "$quote" || refused=$?
expect_eq "$refused" 7 "curl's exit status during the outage"
(exec 3<>"/dev/tcp/127.0.0.1/$STREAM_PORT") 2>/dev/null && fail "the stream port took a connect"
wait_log 'outage over: http listens on'
wait_log 'outage over: stream listens on'
expect_eq "$(status_of "$quote")" 200 "a quote after the outage"
wait_log 'subscribe TICKER:EURUSD:0:KITTCT02$' 2
lines_then=$(grep -c '^KITTCT02,' "$work/outage_lines" || true)
wait "$host_pid"
lines_now=$(grep -c '^KITTCT02,' "$work/outage_lines" || true)
[ "$lines_now" -gt "$lines_then" ] || fail "no line after the outage: $(cat "$work/outage_lines")"
[[ $(curl -s "$api/journal?kind=stream" | tr -d '\n') == *'"reason": "closed: outage"'* ]] ||
  fail "no disconnect entry of the outage"

# The drop resets the connected client.
"$HOST" stream "$STREAMING_MODULE" --key KITTCT03 --instrument EURUSD --seconds 3 --lines \
  >/dev/null &
host_pid=$!
wait_log 'subscribe TICKER:EURUSD:0:KITTCT03$'
expect_eq "$(change POST /streams/drop '{}' | tr -d ' \n')" '{"dropped":1}200' "the drop's answer"
wait_log 'dropped by the console$'
wait "$host_pid"

# No change from another origin.
for entry in "PUT /faults {}" "DELETE /faults" "POST /outage {\"seconds\":1}" "POST /streams/drop {}"; do
  read -r method path body <<<"$entry"
  got=$(curl -s -o /dev/null -w '%{http_code}' -X "$method" -H "Origin: http://rebound.example" \
    -H 'Content-Type: application/json' ${body:+-d "$body"} "$api$path")
  expect_eq "$got" 403 "$method $path from another origin"
done
grep -q 'outage: .* closed for 1 s' "$work/server.log" && fail "an outage from another origin"
stop_server server
echo "console_control: faults, outage and drop as the console asks"
