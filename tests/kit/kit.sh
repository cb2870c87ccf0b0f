# What the kit's test scripts share: orvanta-server started and stopped on
# loopback, checks that stop at the first failure, and a clean-up that leaves
# no process behind. The CMake test passes the programs' paths and the ports.
set -euo pipefail

work=$(mktemp -d)
server_pids=()

cleanup() {
  local pid
  for pid in "${server_pids[@]}"; do
    kill -CONT "$pid" 2>/dev/null || true
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

expect_eq() {
  [ "$1" == "$2" ] || fail "$3: expected [$2], got [$1]"
}

# start_server NAME ARGUMENTS...: starts orvanta-server with its log in
# $work/NAME.log, sets NAME_pid and waits until it listens.
start_server() {
  local name=$1
  shift
  "$SERVER" "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  server_pids+=("$pid")
  printf -v "${name}_pid" '%s' "$pid"
  local _
  for _ in $(seq 200); do
    grep -q listening "$work/$name.log" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "orvanta-server $name did not start: $(cat "$work/$name.log")"
}

# wait_for_log NAME PATTERN [COUNT]: waits up to 60 s for COUNT lines (1
# unless told) matching the extended regular expression PATTERN in the log of
# NAME; the bound only catches a hang.
wait_for_log() {
  local _
  for _ in $(seq 1200); do
    [ "$(grep -Ec -- "$2" "$work/$1.log" || true)" -ge "${3:-1}" ] && return 0
    sleep 0.05
  done
  fail "not ${3:-1} lines \"$2\" in the log of $1: $(tail -n 20 "$work/$1.log")"
}

# stop_server NAME [SIGNAL]: stops it and checks that it stopped cleanly.
stop_server() {
  local name=$1 signal=${2:-TERM}
  local pid_name="${name}_pid"
  local pid=${!pid_name}
  kill "-$signal" "$pid"
  local status=0
  wait "$pid" || status=$?
  expect_eq "$status" 0 "exit status of orvanta-server $name after SIG$signal"
  grep -q ' stopping$' "$work/$name.log" || fail "orvanta-server $name did not log its stop"
}

# expect_exit STATUS COMMAND...: runs the command and checks its exit status;
# a failure must be told in exactly one line beginning "orvanta-host: ".
expect_exit() {
  local expected=$1
  shift
  local status=0
  "$@" >"$work/out" 2>"$work/err" || status=$?
  expect_eq "$status" "$expected" "exit status of $*"
  if [ "$expected" -ne 0 ]; then
    expect_eq "$(wc -l <"$work/err")" 1 "lines on standard error of $*"
    grep -q '^orvanta-host: ' "$work/err" || fail "message of $*: $(cat "$work/err")"
  fi
}
