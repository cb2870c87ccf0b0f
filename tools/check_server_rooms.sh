#!/usr/bin/env bash
# make lint (through tools/lint.sh): holds orvanta-server's rooms to the
# includes each may use, so the line between the pure parts and the I/O is
# kept by a check and not only by server/CMakeLists.txt:
#   server/market/    the standard library alone ("server/market/...");
#   server/protocol/  the standard library, "server/protocol/...",
#                     "common/server_interface.h" and the kit's integer
#                     reader, "kit/int_text.h";
#   server/system/    the system's headers and "server/system/...", but
#                     never Asio: the one place, with net/, of system calls;
#   server/sources/   the standard library, the market, the protocol, the
#                     system room, kit/: no system header, no sockets;
#   server/net/       anything: the only room where Asio may be included;
#   server/           at most five files (main.cpp, options, log), the
#                     standard library and the rooms; none but main.cpp
#                     includes the network or a system header.
# A standard header is one in angle brackets without a dot or a slash.
# Prints each breach as file:line: what; fails on any.
set -euo pipefail
cd "$(dirname "$0")/.."

# The most source files at server/'s top.
top_file_limit=5
breaches=0
breach() {
  echo "$1: $2"
  breaches=$((breaches + 1))
}

# Whether the include written as "name" (quoted) or <name> (angle) is one
# that room may use.
allowed() {
  local room=$1 form=$2 name=$3
  if [ "$form" = angle ]; then
    case $room in
      market | protocol | sources | top) [[ $name != *.* && $name != */* ]] ;;
      system) [[ $name != asio* ]] ;;
      net) true ;;
    esac
    return
  fi
  case $room in
    market) [[ $name == server/market/* ]] ;;
    protocol)
      [[ $name == server/protocol/* || $name == common/server_interface.h ||
        $name == kit/int_text.h ]]
      ;;
    system) [[ $name == server/system/* ]] ;;
    sources)
      [[ $name == server/market/* || $name == server/protocol/* || $name == server/sources/* ||
        $name == server/system/* || $name == kit/* || $name == common/server_interface.h ]]
      ;;
    top) [[ $name != server/net/* ]] ;;
    net) true ;;
  esac
}

top_files=0
while IFS= read -r file; do
  case $file in
    server/market/*) room=market ;;
    server/protocol/*) room=protocol ;;
    server/sources/*) room=sources ;;
    server/system/*) room=system ;;
    server/net/*) room=net ;;
    server/main.cpp) room=net top_files=$((top_files + 1)) ;;
    server/*/*)
      breach "$file" "in no room of server/ (market, protocol, system, sources, net)"
      continue
      ;;
    *) room=top top_files=$((top_files + 1)) ;;
  esac
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      allowed "$room" angle "${BASH_REMATCH[1]}" ||
        breach "$file:$line" "server/$room may not include <${BASH_REMATCH[1]}>"
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      allowed "$room" quoted "${BASH_REMATCH[1]}" ||
        breach "$file:$line" "server/$room may not include \"${BASH_REMATCH[1]}\""
    fi
  done < <(grep -n '#[[:space:]]*include' "$file" || true)
done < <(git ls-files --cached --others --exclude-standard -- 'server/*.c' 'server/*.cpp' 'server/*.h' |
  while IFS= read -r f; do [ -f "$f" ] && echo "$f"; done)

if [ "$top_files" -gt "$top_file_limit" ]; then
  breach server/ "$top_files source files at the top, more than $top_file_limit"
fi
echo "== server rooms: $breaches breaches"
[ "$breaches" -eq 0 ]
