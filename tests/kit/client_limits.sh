#!/usr/bin/env bash
# orvanta-server's bounds on what a client may hold: a request head that
# trickles in is cut off, a side serves its clients up to its whole cap, and
# a subscriber that stops reading is closed with its queue bounded.
source "$(dirname "$0")/kit.sh"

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
wait_for_log server 'http 127\.0\.0\.1:[0-9]+ closed: no whole request within 5 s$'
awk -v s="$closed_after" 'BEGIN { exit !(s >= 4.5 && s < 9) }' ||
  fail "a trickled head was closed after $closed_after s"

# A script's own clients all come from 127.0.0.1, as the library's do: far
# more than a quarter of the slots from it are served on both sides, and the
# whole cap still holds. Of 300 HTTP clients that send nothing, 256 are held
# until their head's time is up and the rest are turned away at once, with an
# empty body (so the library files its no-data text, never the server's
# words) and the cap named in the reason phrase. (The cap on one foreign
# address is held by the unit tests, as every test client is on loopback.)
local_clients=$(python3 - "$HTTP_PORT" "$STREAM_PORT" <<'PY'
import collections, socket, sys
http, stream = int(sys.argv[1]), int(sys.argv[2])
idle = [socket.create_connection(("127.0.0.1", stream)) for _ in range(100)]
subscriber = socket.create_connection(("127.0.0.1", stream))
subscriber.settimeout(10)
subscriber.sendall(b"TICKER:EURUSD:0:KITLOCAL\n")
try:
    line = subscriber.recv(9)
except OSError:
    line = b""
held = [socket.create_connection(("127.0.0.1", http)) for _ in range(300)]
answers = collections.Counter()
for client in held:
    client.settimeout(30)
    answer = b""
    try:
        while chunk := client.recv(4096):
            answer += chunk
    except OSError:
        pass
    answers[answer] += 1
print(line, sorted(answers.items()))
PY
)
turned_away="HTTP/1.0 503 Too many clients\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
expect_eq "$local_clients" "b'KITLOCAL,' [(b'', 256), (b'$turned_away', 44)]" \
  "a subscriber beside 100 local ones, and the answers to 300 local queries that send nothing"
expect_eq "$(grep -Ec 'http 127\.0\.0\.1:[0-9]+ turned away -> 503 \(0 bytes\)$' "$work/server.log")" \
  44 "HTTP clients turned away"

# Lines are dropped once 1 MiB is queued for it: the queue held, when the
# first of its 98-byte lines was dropped, less than one line short of that.
wait_for_log burst 'stream 127\.0\.0\.3:[0-9]+ closed: not reading \([0-9]+ bytes unsent for 10 s\)'
queued=$(sed -En 's/.* closed: not reading .* lines dropped: client too slow with ([0-9]+) bytes queued\)$/\1/p' \
  "$work/burst.log")
[[ -n $queued ]] && ((queued <= 1048576 && queued > 1048576 - 98)) ||
  fail "queued for a client that does not read: [$queued] bytes: $(grep ' closed: ' "$work/burst.log")"
stop_server burst
stop_server server
echo "client limits: passed"
