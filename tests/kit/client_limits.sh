#!/usr/bin/env bash
# orvanta-server's bounds on what a client may hold: a request head that
# trickles in is cut off, one address cannot take every slot of a side, and a
# subscriber that stops reading is closed.
source "$(dirname "$0")/kit.sh"

# wait_for_log PATTERN [SECONDS [NAME]]: waits until the log of server NAME
# (server unless given) has a line matching the extended regular expression
# PATTERN; the bound (30 s unless given) only catches a hang.
wait_for_log() {
  local _ log="$work/${3:-server}.log"
  for _ in $(seq $((${2:-30} * 10))); do
    grep -Eq "$1" "$log" && return 0
    sleep 0.1
  done
  fail "no line \"$1\" in the log: $(tail -n 5 "$log")"
}

start_server server --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --tick-ms 10 --calendar 24x7

# A subscriber from 127.0.0.3 that takes nothing it is sent, into a small
# receive buffer: its lines pile up, and it is closed once none has gone out
# for the limit. The synthetic market's few lines a second would take minutes
# to fill the kernel's buffers, so it subscribes to a replayed burst of 10 MB
# in 2 s. Left to run while the rest is checked.
mkdir "$work/burst"
python3 - "$work/burst/lines.rec" <<'PY'
import sys
subscription = "TICKER:EURUSD:0:KITUNR01"
with open(sys.argv[1], "w") as out:
    out.write("START\t%s\n" % subscription)
    for i in range(100000):
        out.write("LINE\t%d\t%s\tKITUNR01,%06d,%s\n" % (i // 50, subscription, i, "x" * 80))
PY
start_server burst --http-port "$UPSTREAM_HTTP_PORT" --stream-port "$UPSTREAM_STREAM_PORT" \
  --replay "$work/burst"
python3 - "$UPSTREAM_STREAM_PORT" >"$work/unread.out" 2>&1 <<'PY' &
import socket, sys, time
client = socket.socket()
client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
client.bind(("127.0.0.3", 0))
client.connect(("127.0.0.1", int(sys.argv[1])))
client.sendall(b"TICKER:EURUSD:0:KITUNR01\r\n")
time.sleep(60)
PY
server_pids+=($!)

# A client that sends its request head a byte at a time, each well within
# any pause a real client makes: it is closed once the head's time is up,
# long before a trickle of this length ends.
closed_after=$(python3 - "$HTTP_PORT" <<'PY'
import socket, sys, time
client = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
start = time.monotonic()
try:
    for byte in b"GET / HTTP/1.0\r\nX-Slow: " + b"x" * 200:
        client.send(bytes([byte]))
        client.settimeout(0.5)
        try:
            if client.recv(1) == b"":
                break
        except socket.timeout:
            pass
except OSError:
    pass
print("%.1f" % (time.monotonic() - start))
PY
)
wait_for_log 'http 127\.0\.0\.1:[0-9]+ closed: no whole request within 5 s$'
awk -v s="$closed_after" 'BEGIN { exit !(s >= 4.5 && s < 9) }' ||
  fail "a trickled head was closed after $closed_after s"

# 300 connections to each side from 127.0.0.2 that send nothing: that address
# gets its share of slots and no more, and a client from 127.0.0.1 is served
# on both sides meanwhile.
python3 - "$HTTP_PORT" "$STREAM_PORT" >"$work/hog.out" 2>&1 <<'PY' &
import socket, sys, time
held = []
for port in sys.argv[1:3]:
    for _ in range(300):
        client = socket.socket()
        client.bind(("127.0.0.2", 0))
        client.connect(("127.0.0.1", int(port)))
        held.append(client)
print("connected", flush=True)
time.sleep(60)
PY
hog_pid=$!
server_pids+=("$hog_pid")
for _ in $(seq 300); do
  grep -q connected "$work/hog.out" && break
  kill -0 "$hog_pid" 2>/dev/null || fail "the hogging client ended: $(cat "$work/hog.out")"
  sleep 0.1
done
url="http://127.0.0.1:$HTTP_PORT/mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%2010:00:00"
expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "$url")" 200 "a query beside the held slots"
exec 5<>"/dev/tcp/127.0.0.1/$STREAM_PORT"
printf 'TICKER:EURUSD:0:KITPEER1\n' >&5
line=""
IFS= read -r -t 10 line <&5 || true
exec 5<&-
[[ $line == KITPEER1,* ]] || fail "no line for a subscriber beside the held slots: [$line]"
wait_for_log 'stream 127\.0\.0\.2:[0-9]+ turned away: too many clients from 127\.0\.0\.2$'
wait_for_log 'http 127\.0\.0\.2:[0-9]+ turned away: too many clients from 127\.0\.0\.2 -> 503 '
kill "$hog_pid"

wait_for_log 'stream 127\.0\.0\.3:[0-9]+ closed: not reading \([0-9]+ bytes unsent for 10 s\)' 60 burst
stop_server burst
stop_server server
echo "client limits: passed"
