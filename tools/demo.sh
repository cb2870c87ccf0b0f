#!/usr/bin/env bash
# make demo: builds orvanta-server, orvanta-host and the two modules built for
# the demo's server, starts the server on loopback, runs a script's cycle
# against each build, writes one chart and stops the server again.
# Usage: demo.sh [CMake arguments...]; make demo passes the ports it was given
# (-DORVANTA_DEMO_HTTP_PORT=...) and unsets the others, so they take their
# defaults.
set -euo pipefail
cd "$(dirname "$0")/.."

settings=("$@")
# The demo builds in make's own tree, so after make only the demo modules'
# settings files are compiled; what it writes goes to a folder of its own.
build=build/make
out=build/demo
build_log=$out/build.log
mkdir -p "$out"
# The build's whole output goes to its log; ninja's progress lines show, and
# on a failure the log from the first failed step on, where the compiler's
# message is.
build_failed() {
  echo "The build failed; the end of $build_log:" >&2
  if grep -q '^FAILED: ' "$build_log"; then
    sed -n '/^FAILED: /,$p' "$build_log" | head -n 60 >&2
  else
    tail -n 40 "$build_log" >&2
  fi
  exit 1
}
echo "== Building the server, the host and both modules (into $build)"
cmake --preset linux -B "$build" -DORVANTA_TESTS=OFF -DORVANTA_DEMO=ON "${settings[@]}" >"$build_log" 2>&1 ||
  build_failed

setting() { cmake -N -L "$build" 2>/dev/null | sed -n "s/^$1:STRING=//p"; }
http_port=$(setting ORVANTA_DEMO_HTTP_PORT)
stream_port=$(setting ORVANTA_DEMO_STREAM_PORT)

# A port something on this machine already listens on. The suggested ones
# start 120 above, clear of the ports the tests use.
taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port_from() {
  local port=$1
  while taken "$port" || [ "$port" -eq "$http_port" ] || [ "$port" -eq "$stream_port" ]; do
    port=$((port + 1))
  done
  echo "$port"
}
# The command names every port it was given, so the others stay as asked.
check_ports() {
  local others=() taken_any=false what port variable
  for what in HTTP stream; do
    if [ "$what" = HTTP ]; then port=$http_port; else port=$stream_port; fi
    variable=DEMO_$(tr '[:lower:]' '[:upper:]' <<<"$what")_PORT
    if taken "$port"; then
      echo "Port $port ($what) is taken." >&2
      others+=("$variable=$(free_port_from $((port + 120)))")
      taken_any=true
    elif [[ " ${settings[*]} " == *" -DORVANTA_$variable="* ]]; then
      others+=("$variable=$port")
    fi
  done
  $taken_any || return 0
  echo "Pick another: make demo ${others[*]}" >&2
  return 1
}
check_ports || exit 1

cmake --build "$build" --target orvanta-server orvanta-host orvanta_request_demo \
  orvanta_streaming_demo -- -j2 2>&1 | tee -a "$build_log" | sed -un 's/^\[/   [/p' ||
  build_failed

server="$build/server/orvanta-server"
host="$build/host/orvanta-host"
request="$build/request/demo/orvanta.so"
streaming="$build/streaming/demo/orvanta.so"
log="$out/server.log"
chart="$out/chart.svg"
server_command=("$server" --http-port "$http_port" --stream-port "$stream_port" --calendar 24x7)
started=$(date +%s%N)

"${server_command[@]}" >"$log" 2>&1 &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid"
    wait "$server_pid" || true
  fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

for _ in $(seq 100); do
  grep -q listening "$log" && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q listening "$log"; then
  echo "orvanta-server did not start:" >&2
  cat "$log" >&2
  check_ports || true
  exit 1
fi
echo "== orvanta-server listens on 127.0.0.1, HTTP port $http_port, stream port $stream_port"
console="http://127.0.0.1:$http_port/console"
echo "== Its console: $console"
echo "   (open it in a browser to watch the demo's queries and ticks as they happen)"
# In a terminal there is time to open the console before the queries start,
# and to look at them after; elsewhere the demo runs straight through.
interactive=false
if [ -t 0 ] && [ -t 1 ]; then interactive=true; fi
if $interactive; then
  read -r -t 15 -p "   Press Enter to start (or wait 15 s) " || echo
fi

# Shows a command line that can be pasted in the tree's folder, quoting the
# arguments that hold spaces.
show() {
  printf '  '
  for argument in "$@"; do
    if [[ $argument == *" "* ]]; then printf ' "%s"' "$argument"; else printf ' %s' "$argument"; fi
  done
  echo
}

# Runs one query and prints what the script receives, its first lines when
# the answer is long.
query() {
  local title=$1
  shift
  echo
  echo "== $title"
  show "$host" query "$request" "$@"
  local answer
  answer=$("$host" query "$request" "$@")
  local count
  count=$(printf '%s\n' "$answer" | wc -l)
  printf '%s\n' "$answer" | sed -n '1,6s/^/   | /p'
  if [ "$count" -gt 6 ]; then echo "   | ... ($count lines in all)"; fi
}

query "Hourly bars of EURUSD for two days (kind letter V)" \
  --key DEMV0001 --symbol EURUSD --timeframe 60 \
  --customstart "2026.11.30 00:00:00" --customend "2026.12.02 00:00:00"
query "Four-hour bars of XAUUSD for a month, drawn as a chart" \
  --key DEMV0002 --symbol XAUUSD --timeframe 240 \
  --customstart "2026.11.01 00:00:00" --customend "2026.12.01 00:00:00" --chart "$chart"
query "Ticks of USDJPY for a minute (kind letter T)" \
  --key DEMT0003 --symbol USDJPY \
  --customstart "2026.12.01 09:59:00" --customend "2026.12.01 10:00:00"
query "A quote of XAUUSD (kind letter A)" \
  --key DEMA0004 --symbol XAUUSD --usertime "2026.12.01 10:00:00"
query "The account (kind letter B)" \
  --key DEMB0005 --company "Demo Broker" --account 1001

echo
echo "== Streamed ticks of EURUSD, XAUUSD and USDJPY for four seconds"
subscriptions=(--key EURTICK1 --instrument EURUSD --key XAUTICK1 --instrument XAUUSD
  --key JPYTICK1 --instrument USDJPY --seconds 4)
show "$host" stream "$streaming" "${subscriptions[@]}"
stream=("$host" stream "$streaming" "${subscriptions[@]}")
# On a terminal the host draws its live table; elsewhere it prints each line.
if [ -t 1 ]; then "${stream[@]}"; else "${stream[@]}" | sed 's/^/   | /'; fi

if $interactive; then
  echo
  read -r -t 60 -p "== The server stays up for the console: press Enter to stop it (or wait 60 s) " ||
    echo
fi
stop_server
trap - EXIT
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
echo
echo "== Done in $((elapsed_ms / 1000)).$((elapsed_ms % 1000 / 100)) s: the chart is $chart, the server's log $log"
echo "   ($(grep -c ' http .* -> ' "$log") requests and $(grep -c ' subscribe ' "$log") subscriptions logged)"

echo
echo "== Try it yourself, in $PWD: start the server"
show "${server_command[@]}"
echo "   open its console, $console, and, in another terminal, ask it for a day of"
echo "   hourly bars and draw them"
show "$host" query "$request" --key TRYV0001 --symbol EURUSD --timeframe 60 \
  --customstart "2026.12.01 00:00:00" --customend "2026.12.02 00:00:00" --chart "$out/mine.svg"
echo "   The chart is an SVG file: open $PWD/$chart (or $out/mine.svg) in a browser."
