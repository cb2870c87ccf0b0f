#!/usr/bin/env bash
# The README's commands run as written. A fenced block after a
# "<!-- readme-test: server -->" line starts orvanta-server, one after
# "<!-- readme-test: commands -->" holds commands to run against it; in the
# latter, a line "$ COMMAND" is followed by what the command prints. The paths
# and ports the README names are those of make's own tree and the demo's
# server: each is mapped to the file and port this test build made. A block
# that names dist/ must say which make target makes it, the server's must
# say how to follow the demo's ports when they are moved, no block may call
# the programs by a bare name, which no PATH holds, and none may write into
# the repository's top (the commands run in a folder that stands for it, with
# build/demo/ made).
source "$(dirname "$0")/kit.sh"

readme="$(dirname "$0")/../../README.md"
# The README's name for each file and port, then this build's.
mapping=(
  build/make/server/orvanta-server "$SERVER"
  build/make/host/orvanta-host "$HOST"
  build/make/request/demo/orvanta.so "$REQUEST_MODULE"
  build/make/streaming/demo/orvanta.so "$STREAMING_MODULE"
  build/make/request/orvanta.so "$DEFAULT_REQUEST_MODULE"
  build/make/streaming/orvanta.so "$DEFAULT_STREAMING_MODULE"
  26180 "$HTTP_PORT"
  26152 "$STREAM_PORT"
)
# The README's streams last up to 30 s; one second shows the same lines.
stream_seconds=1

# Splits the README into its fenced blocks: block N's lines in $work/N, its
# marker (or "none") in $work/N.kind, and the paragraph before it, which must
# name the make target of a dist/ path, in $work/N.context.
awk -v dir="$work" '
  /^```/ && !inside { inside = 1; n++; block = dir "/" n
    printf "" >block; print (kind == "" ? "none" : kind) >(block ".kind")
    print (context == "" ? paragraph : context) >(block ".context")
    kind = ""; context = ""; paragraph = ""; next }
  /^```/ && inside { inside = 0; next }
  inside { print >block; next }
  /^<!-- readme-test: [a-z]+ -->$/ { kind = $3; next }
  /^$/ { if (context != "") paragraph = context; context = ""; next }
  { context = context " " $0 }
' "$readme"

# map TEXT: the text with the README's files and ports turned into this
# build's, each path quoted for eval.
map() {
  local text=$1 i
  for ((i = 0; i < ${#mapping[@]}; i += 2)); do
    text=${text//"${mapping[i]}"/$(printf '%q' "${mapping[i + 1]}")}
  done
  printf '%s' "$text"
}

# unmap TEXT: what a command printed, with this build's paths turned back into
# the README's, to compare with the README's sample.
unmap() {
  local text=$1 i
  for ((i = 0; i < ${#mapping[@]}; i += 2)); do
    [[ ${mapping[i]} != */* ]] || text=${text//"${mapping[i + 1]}"/"${mapping[i]}"}
  done
  printf '%s' "$text"
}

# run_command COMMAND EXPECTED: runs one README command in $work/run and, when
# the README shows its output, compares the two.
run_command() {
  local command=$1 expected=$2
  local mapped
  mapped=$(map "$command")
  [[ $mapped != *build/make/* ]] || fail "the README names a file this test does not map: $command"
  if [[ $command == *" stream "* ]]; then
    mapped=$(sed -E 's/--seconds[ =][0-9]+//' <<<"$mapped")
    mapped+=" --seconds $stream_seconds"
  fi
  local status=0
  (cd "$work/run" && eval "$mapped") >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status of the README's $command: $(cat "$work/err")"
  [ -z "$expected" ] || expect_eq "$(unmap "$(cat "$work/out")")" "$expected" "output of $command"
  commands_run=$((commands_run + 1))
}

mkdir -p "$work/run/build/demo"
commands_run=0
servers_started=0
for ((n = 1; ; n++)); do
  block=$work/$n
  [ -f "$block" ] || break
  kind=$(cat "$block.kind")
  # Lines ending in a backslash go on.
  text=$(sed -e ':more' -e '/\\$/{N;s/\\\n */ /;b more' -e '}' "$block")
  if grep -q 'dist[/\\]' "$block"; then
    grep -q 'make \(dist\|release\)' "$block.context" ||
      fail "a README block names dist/ but not the make target that makes it: $(cat "$block")"
  fi
  ! grep -qE '^(\$ )?orvanta-(host|server)( |$)' <<<"$text" ||
    fail "a README block calls a program by a bare name, which no PATH holds: $(cat "$block")"
  case $kind in
    server)
      [[ $text == build/make/server/orvanta-server* ]] ||
        fail "a server block does not start orvanta-server: $text"
      grep -q 'DEMO_HTTP_PORT' "$block.context" ||
        fail "the paragraph before the server block does not say how to follow moved demo ports"
      eval "start_server readme $(map "${text#build/make/server/orvanta-server}")"
      servers_started=$((servers_started + 1))
      ;;
    commands)
      command="" expected=""
      while IFS= read -r line; do
        if [[ $line == '$ '* ]]; then
          [ -z "$command" ] || run_command "$command" "$expected"
          command=${line#\$ } expected=""
        elif [[ $text == '$ '* ]]; then
          expected+="${expected:+$'\n'}$line"
        else
          run_command "$line" ""
        fi
      done <<<"$text"
      [ -z "$command" ] || run_command "$command" "$expected"
      ;;
    none) ;;
    *) fail "a README block has an unknown test marker: $kind" ;;
  esac
done

# A marker renamed or lost would leave nothing to run.
[ "$servers_started" -ge 1 ] || fail "no README block starts the server"
[ "$commands_run" -ge 4 ] || fail "only $commands_run README commands found"
[ "$servers_started" -eq 0 ] || stop_server readme
top=$(ls -A "$work/run")
expect_eq "$top" build "what the README's commands left at the repository's top"
