#!/usr/bin/env bash
# orvanta-server answers bad input clearly and keeps serving: raw requests on
# its HTTP side, curl, many clients at once, and garbage on its stream side.
source "$(dirname "$0")/kit.sh"

start_server server --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --tick-ms 100 --calendar 24x7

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
  $'GET /mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%2000:00:00 HTTP/1.0\r\n\r\n|HTTP/1.0 200 OK'
  $'GET / HTTP/1.0\r\n\r\n|HTTP/1.0 200 OK'
  $'GET /nowhere HTTP/1.0\r\nHost: x\r\n\r\n|HTTP/1.0 404 Not Found'
  $'GET /mt5/orvantaq.php?symbol=%zz HTTP/1.0\r\n\r\n|HTTP/1.0 400 Bad Request'
  $'GET /mt5/orvantaq.php?symbol=EUR%00USD HTTP/1.0\r\n\r\n|HTTP/1.0 400 Bad Request'
  $'GET /mt5/orvantacalvetor.php?symbol=EUR%0AUSD HTTP/1.0\r\n\r\n|HTTP/1.0 400 Bad Request'
  $'GET /mt5/orvantatesk.php?a%7F=1 HTTP/1.0\r\n\r\n|HTTP/1.0 400 Bad Request'
  $'HELLO\r\n\r\n|HTTP/1.0 400 Bad Request'
  $'GET /a HTTP/1.0\r\nno colon\r\n\r\n|HTTP/1.0 400 Bad Request'
  $'GET /a HTTP/9\r\n\r\n|HTTP/1.0 400 Bad Request'
  $'DELETE /a HTTP/1.0\r\n\r\n|HTTP/1.0 405 Method Not Allowed'
  $'GET /a HTTP/1.0\r\n'"$long_header"$'\r\n\r\n|HTTP/1.0 431 Request Header Fields Too Large'
  # Bare line feeds, an empty line before the request line and an absolute
  # URI, as other clients send them.
  $'GET / HTTP/1.0\n\n|HTTP/1.0 200 OK'
  $'\r\nGET / HTTP/1.0\r\n\r\n|HTTP/1.0 200 OK'
  "GET http://127.0.0.1:$HTTP_PORT/mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%2000:00:00 HTTP/1.0"$'\r\n\r\n|HTTP/1.0 200 OK'
)
for entry in "${cases[@]}"; do
  expect_eq "$(status_of "${entry%|*}")" "${entry##*|}" "answer to ${entry:0:40}"
done

# curl agrees with the framing: status, length and body.
url="http://127.0.0.1:$HTTP_PORT/mt5/orvantaq.php?symbol=XAUUSD&usertime=2026.12.01%2010:00:00"
expect_eq "$(curl -s -o "$work/body" -w '%{http_code} %{size_download}' "$url")" \
  "200 $(wc -c <"$work/body")" "curl's status and size"
expect_eq "$(head -n1 "$work/body")" "symbol,time,bid,ask" "curl's body"
expect_eq "$(curl -s "http://127.0.0.1:$HTTP_PORT/mt5/orvantafostrum.php?x=1&symbol=a%0Ab")" \
  "bad query: control character in symbol" "body for a line feed in a field"
expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$HTTP_PORT/x")" 404 \
  "curl on an unknown path"
curl -s "http://127.0.0.1:$HTTP_PORT/" | grep -q '^A  /mt5/orvantaq.php  quote' ||
  fail "the index page lists no quote path"
grep -q 'GET / -> 200 ([0-9]* bytes)$' "$work/server.log" || fail "index page not logged"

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
# Dates as common exports write them are read, and a row that is not data is
# reported at start-up.
printf 'time,open,high,low,close\n2026-12-01T00:00:00,150,151,149,150.5\n01/12/2026,1,1,1,1\n' \
  >"$work/data/USDJPY_60.csv"
start_server data --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --data "$work/data"
bars="http://127.0.0.1:$HTTP_PORT/mt5/orvantaostrel.php?timeframe=60&usertime=2026.12.02%2000:00:00"
expect_eq "$(curl -s "$bars&symbol=EURUSD" | tail -n1)" "2026.12.01 00:00:00,1,2,0.5,1.5" \
  "a row of the user's file"
for entry in notes:404 notes.csv:404 ..%2Fdata%2Fnotes:404 %2Fetc%2Fpasswd:404 EUR%00USD:400; do
  expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "$bars&symbol=${entry%:*}")" "${entry##*:}" \
    "answer for the symbol ${entry%:*}"
done
expect_eq "$(curl -s "$bars&symbol=USDJPY" | tail -n1)" "2026.12.01 00:00:00,150,151,149,150.5" \
  "a row of an ISO-dated file, in the query form"
grep -q 'loaded USDJPY_60.csv: 1 row, 2026.12.01 00:00:00 to 2026.12.01 00:00:00, 1 skipped (first: line 3: "01/12/2026" is not a time)$' \
  "$work/data.log" || fail "start-up report of USDJPY_60.csv: $(cat "$work/data.log")"
stop_server data

# A data folder without a usable file is a warning, and the server still starts.
mkdir "$work/empty"
start_server empty --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --data "$work/empty"
grep -q '^orvanta-server: warning: no usable data file in ' "$work/empty.log" ||
  fail "no warning for an empty data folder"
stop_server empty
echo "bad input: passed"
