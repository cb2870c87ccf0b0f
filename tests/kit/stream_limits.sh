#!/usr/bin/env bash
# orvanta-server's stream side against clients and upstream servers that
# misbehave: its buffers stay bounded, a repeated subscription goes upstream
# once, and idle connections cannot lock later clients out.
source "$(dirname "$0")/kit.sh"

# start_python NAME ARGUMENTS... <PROGRAM: runs a python3 program in the
# background, stopped with the servers, sets NAME_pid and waits for its first
# output line.
start_python() {
  local name=$1 program
  shift
  program=$(cat)
  python3 -c "$program" "$@" >"$work/$name.log" 2>&1 &
  server_pids+=($!)
  printf -v "${name}_pid" '%s' "$!"
  local _
  for _ in $(seq 100); do
    [ -s "$work/$name.log" ] && return 0
    sleep 0.1
  done
  fail "$name did not start"
}

# The peak memory of a server so far, in kB.
peak_kb() {
  awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"
}

# flood COUNT LINE...: one client sends COUNT lines, taking the given lines in
# turn, as fast as the server reads them, and then closes; it stops early when
# the server closes the connection.
flood() {
  python3 - "$STREAM_PORT" "$@" <<'EOF'
import socket, sys
port, count, lines = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
data = "".join(lines[i % len(lines)] + "\r\n" for i in range(count)).encode()
client = socket.create_connection(("127.0.0.1", port))
try:
    client.sendall(data)
except OSError:
    pass
client.close()
EOF
}

# An upstream server that accepts stream connections and never reads them;
# its small receive buffer leaves what it does not take to the data server.
start_python upstream "$UPSTREAM_STREAM_PORT" <<'EOF'
import socket, sys
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
listener.bind(("127.0.0.1", int(sys.argv[1])))
listener.listen(16)
print("listening", flush=True)
held = []
while True:
    held.append(listener.accept()[0])
EOF
start_server recorder --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" \
  --record "$work/recording" --upstream "127.0.0.1:$UPSTREAM_HTTP_PORT" \
  --upstream-stream-port "$UPSTREAM_STREAM_PORT"
# Each case's lines are 16 MB, far more than the server may hold for them:
# a bound on its peak memory's growth catches a buffer that keeps them by a
# wide margin. Under the sanitizers, whose allocators keep freed blocks in
# quarantine, memory says nothing and is not checked.
start_kb=$(peak_kb "$recorder_pid")
expect_bounded_memory() {
  local peak
  [ "$SANITIZED" == OFF ] || return 0
  peak=$(peak_kb "$recorder_pid")
  [ $((peak - start_kb)) -lt 8192 ] || fail "memory grew from $start_kb kB to $peak kB"
}

# A script that subscribes on every tick: its subscription goes upstream, is
# logged and is recorded once, and its repeats are counted when it closes.
repeat=TICKER:EURUSD:0:KITREP01
flood 640000 "$repeat"
wait_for_log recorder ' disconnected'
expect_eq "$(grep -c "subscribe $repeat\$" "$work/recorder.log")" 1 "subscribe lines logged"
grep -q ' disconnected (639999 repeated subscriptions ignored)$' "$work/recorder.log" ||
  fail "repeats not counted: $(grep ' disconnected' "$work/recorder.log")"
expect_eq "$(grep -c "^START	$repeat\$" "$work/recording/lines.rec")" 1 "STARTs recorded"
expect_bounded_memory

# Subscriptions that replace each other all go upstream: once the upstream
# server falls too far behind, the client and its upstream connection are
# closed, and the log says why.
flood 640000 TICKER:EURUSD:0:KITALT01 TICKER:USDJPY:0:KITALT01
wait_for_log recorder ' closed: '
grep -q ' closed: the upstream server is not reading' "$work/recorder.log" ||
  fail "no upstream close logged: $(grep ' closed: ' "$work/recorder.log")"
expect_bounded_memory

# An upstream server that sends far more than a client that waits before it
# reads can take: the client misses whole lines, never parts of one.
kill "$upstream_pid"
wait "$upstream_pid" 2>/dev/null || true
start_python flooding "$UPSTREAM_STREAM_PORT" <<'EOF'
import socket, sys, time
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", int(sys.argv[1])))
listener.listen(1)
print("listening", flush=True)
upstream = listener.accept()[0]
upstream.recv(256)
sent = 0
def send(count):
    global sent
    lines = (b"KITSLOW1,%06d,%s\r\n" % (sent + i, b"x" * 80) for i in range(count))
    upstream.sendall(b"".join(lines))
    sent += count
send(100000)
for _ in range(30):
    time.sleep(0.1)
    send(100)
upstream.close()
EOF
# The client reads nothing until the upstream server has closed, however
# slowly a busy machine runs the three: the lines it could not hold by then
# were dropped whole.
lines=$(python3 - "$STREAM_PORT" "$work/recorder.log" <<'EOF'
import re, socket, sys, time
client = socket.socket()
client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
client.settimeout(30)
client.connect(("127.0.0.1", int(sys.argv[1])))
client.sendall(b"TICKER:EURUSD:0:KITSLOW1\r\n")
for _ in range(300):
    with open(sys.argv[2], errors="replace") as log:
        if " upstream closed" in log.read():
            break
    time.sleep(0.1)
data = bytearray()
while chunk := client.recv(65536):
    data += chunk
lines = bytes(data).split(b"\n")[:-1]
torn = [line for line in lines if not re.fullmatch(rb"KITSLOW1,\d{6},x{80}\r", line)]
print(len(torn), "torn lines of", len(lines), torn[:1])
EOF
)
[[ $lines == "0 torn lines of "[1-9]* ]] || fail "relayed to a slow client: $lines"
grep -q ' upstream closed ([0-9]* lines dropped: client too slow with [0-9]* bytes queued)$' \
  "$work/recorder.log" ||
  fail "no lines dropped for the slow client: $(tail -n 1 "$work/recorder.log")"
stop_server recorder

# One connection's 64 subscriptions are served and the 65th key is ignored
# and logged.
start_server server --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --tick-ms 100 --calendar 24x7
exec 5<>"/dev/tcp/127.0.0.1/$STREAM_PORT"
printf 'TICKER:EURUSD:0:KITS%04d\r\n' $(seq 65) >&5
wait_for_log server 'ignored "TICKER:EURUSD:0:KITS0065": over 64 subscriptions$'
exec 5<&-
expect_eq "$(grep -c ' subscribe TICKER:EURUSD:0:KITS' "$work/server.log")" 64 "subscriptions served"

# A full house of clients that never subscribe, all from one loopback
# address, as a local script's are: the next client is turned away and
# logged, and once the idle ones have been closed a client is served.
start_python idle "$STREAM_PORT" <<'EOF'
import socket, sys, time
held = [socket.create_connection(("127.0.0.1", int(sys.argv[1])), source_address=("127.0.0.2", 0))
        for _ in range(256)]
print("connected", flush=True)
time.sleep(120)
EOF
exec 6<>"/dev/tcp/127.0.0.1/$STREAM_PORT"
wait_for_log server 'turned away: too many clients$'
exec 6<&-
wait_for_log server 'closed: no subscription within 10 s$' 256
exec 5<>"/dev/tcp/127.0.0.1/$STREAM_PORT"
printf 'TICKER:EURUSD:0:KITLATE1\n' >&5
line=""
IFS= read -r -t 10 line <&5 || true
exec 5<&-
[[ $line == KITLATE1,* ]] || fail "no line for a client after the idle ones: [$line]"
stop_server server
echo "stream limits: passed"
