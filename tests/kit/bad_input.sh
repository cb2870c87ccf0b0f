#!/usr/bin/env bash
# orvanta-server answers bad input clearly and keeps serving: raw requests on
# its HTTP side, curl, many clients at once, and garbage on its stream side.
source "$(dirname "$0")/kit.sh"

start_server server --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --tick-ms 100

# The status line the server answers to a raw request.
status_of() {
  exec 3<>"/dev/tcp/127.0.0.1/$HTTP_PORT"
  printf '%s' "$1" >&3
  local line=""
  IFS= read -r -t 10 line <&3 || true
  exec 3<&-
  printf '%s' "${line%$'\r'}"
}

long_header="X-Filler: $(head -c 9000 /dev/zero | tr '\0' 'x')"
cases=(
  $'GET /mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01 HTTP/1.0\r\n\r\n|HTTP/1.0 200 OK'
  $'GET /nowhere HTTP/1.0\r\nHost: x\r\n\r\n|HTTP/1.0 404 Not Found'
  $'GET /mt5/orvantaq.php?symbol=%zz HTTP/1.0\r\n\r\n|HTTP/1.0 400 Bad Request'
  $'HELLO\r\n\r\n|HTTP/1.0 400 Bad Request'
  $'GET /a HTTP/1.0\r\nno colon\r\n\r\n|HTTP/1.0 400 Bad Request'
  $'GET /a HTTP/9\r\n\r\n|HTTP/1.0 400 Bad Request'
  $'DELETE /a HTTP/1.0\r\n\r\n|HTTP/1.0 405 Method Not Allowed'
  $'GET /a HTTP/1.0\r\n'"$long_header"$'\r\n\r\n|HTTP/1.0 431 Request Header Fields Too Large'
)
for entry in "${cases[@]}"; do
  expect_eq "$(status_of "${entry%|*}")" "${entry##*|}" "answer to ${entry:0:40}"
done

# curl agrees with the framing: status, length and body.
url="http://127.0.0.1:$HTTP_PORT/mt5/orvantaq.php?symbol=XAUUSD&usertime=2026.12.01%2010:00:00"
expect_eq "$(curl -s -o "$work/body" -w '%{http_code} %{size_download}' "$url")" \
  "200 $(wc -c <"$work/body")" "curl's status and size"
expect_eq "$(head -n1 "$work/body")" "symbol,time,bid,ask" "curl's body"
expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$HTTP_PORT/x")" 404 \
  "curl on an unknown path"

# A client that connects and says nothing holds no one up; forty at once are
# all served.
exec 4<>"/dev/tcp/127.0.0.1/$HTTP_PORT"
curl_pids=()
for i in $(seq 40); do
  curl -s -o /dev/null -w '%{http_code}\n' "$url" >"$work/many.$i" &
  curl_pids+=($!)
done
for pid in "${curl_pids[@]}"; do wait "$pid"; done
expect_eq "$(cat "$work"/many.* | sort | uniq -c | tr -s ' ')" " 40 200" "forty clients at once"
exec 4<&-

# The stream side ignores and logs what is not a subscription and goes on
# serving the connection.
exec 5<>"/dev/tcp/127.0.0.1/$STREAM_PORT"
printf 'garbage\r\nTICKER:EURUSD:x:KITBAD01\r\n%s\nTICKER:EURUSD:0:KITTICK9\r\n' \
  "$(head -c 400 /dev/zero | tr '\0' 'y')" >&5
line=""
IFS= read -r -t 10 line <&5 || true
exec 5<&-
[[ $line == KITTICK9,* ]] || fail "stream line after bad input: [$line]"
grep -q 'ignored "garbage": not a subscription' "$work/server.log" || fail "garbage not logged"
grep -q 'ignored "TICKER:EURUSD:x:KITBAD01": not a subscription' "$work/server.log" ||
  fail "bad timeframe not logged"
grep -q 'ignored a line over 256 bytes' "$work/server.log" || fail "over-long line not logged"
grep -q 'subscribe TICKER:EURUSD:0:KITTICK9' "$work/server.log" || fail "subscription not logged"

# Still serving after all of it; Ctrl-C stops it cleanly.
expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "$url")" 200 "answer after bad input"
stop_server server INT

# With --data, a query's symbol only ever names one of the data files.
mkdir "$work/data"
printf 'time,open,high,low,close\n2026.12.01 00:00:00,1,2,0.5,1.5\n' >"$work/data/EURUSD_60.csv"
echo "not market data" >"$work/data/notes.csv"
start_server data --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --data "$work/data"
bars="http://127.0.0.1:$HTTP_PORT/mt5/orvantaostrel.php?timeframe=60&usertime=2026.12.02"
expect_eq "$(curl -s "$bars&symbol=EURUSD" | tail -n1)" "2026.12.01 00:00:00,1,2,0.5,1.5" \
  "a row of the user's file"
for symbol in notes notes.csv ..%2Fdata%2Fnotes %2Fetc%2Fpasswd; do
  expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "$bars&symbol=$symbol")" 404 \
    "answer for the symbol $symbol"
done
stop_server data
echo "bad input: passed"
