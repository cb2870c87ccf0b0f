#!/usr/bin/env bash
# The API section's commands in docs/server.md run as written. The fenced
# block after "<!-- api-test: server -->" starts orvanta-server; the one after
# "<!-- api-test: commands -->" holds lines "$ COMMAND", each followed by what
# it prints, where "..." stands for lines left out. Each shown line must come
# in the command's output as a whole line, in order. The section's ports are
# mapped to the kit's.
source "$(dirname "$0")/kit.sh"

document="$(dirname "$0")/../../docs/server.md"

# block MARKER: the lines of the fenced block after the marker.
block() {
  awk -v marker="<!-- api-test: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ && !inside { inside = 1; next }
    inside && /^```/ { exit }
    inside { print }
  ' "$document"
}

server_line=$(block server)
[ -n "$server_line" ] || fail "docs/server.md has no api-test server block"
commands=$(block commands)
[ -n "$commands" ] || fail "docs/server.md has no api-test commands block"
doc_http_port=$(sed -n 's/.*--http-port \([0-9]*\).*/\1/p' <<<"$server_line")
doc_stream_port=$(sed -n 's/.*--stream-port \([0-9]*\).*/\1/p' <<<"$server_line")
map() {
  local text=${1//$doc_http_port/$HTTP_PORT}
  printf '%s' "${text//$doc_stream_port/$STREAM_PORT}"
}

read -r -a server_words <<<"$(map "${server_line#orvanta-server }")"
start_server api "${server_words[@]}"

# check COMMAND EXPECTED: runs the command and finds the expected lines in
# its output in order, "..." skipping any lines.
check() {
  local command=$1 expected=$2 output status=0
  output=$(eval "$(map "$command")" | tr -d '\r') || status=$?
  # An event stream's example ends at curl's --max-time, which curl says so.
  [ "$status" -eq 0 ] || [ "$status" -eq 28 ] || fail "$command: exit status $status"
  awk -v command="$command" '
    NR == FNR { want[++wanted] = $0; next }
    { got[++gotten] = $0 }
    END {
      at = 1; skipping = 0
      for (i = 1; i <= wanted; i++) {
        if (want[i] == "...") { skipping = 1; continue }
        while (at <= gotten && got[at] != want[i] && skipping) at++
        if (at > gotten || got[at] != want[i]) {
          printf "FAIL: %s: expected line [%s] not found in:\n", command, want[i] >"/dev/stderr"
          for (j = 1; j <= gotten; j++) print "  " got[j] >"/dev/stderr"
          exit 1
        }
        at++; skipping = 0
      }
      if (!skipping && at <= gotten) {
        printf "FAIL: %s: more lines than shown, from [%s]\n", command, got[at] >"/dev/stderr"
        exit 1
      }
    }
  ' <(map "$expected") <(printf '%s\n' "$output")
}

ran=0
command=""
expected=""
while IFS= read -r line; do
  if [[ $line == '$ '* ]]; then
    if [ -n "$command" ]; then check "$command" "$expected"; ran=$((ran + 1)); fi
    command=${line#'$ '}
    expected=""
  else
    expected+="$line"$'\n'
  fi
done <<<"$commands"
check "$command" "$expected"
ran=$((ran + 1))
[ "$ran" -ge 5 ] || fail "only $ran commands in the API section"
stop_server api
echo "api_commands: $ran commands answered as docs/server.md shows"
