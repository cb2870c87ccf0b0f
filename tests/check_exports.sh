#!/usr/bin/env bash
# Checks that a module exports exactly the given names.
# Usage: check_exports.sh <module> <name>@<argument bytes>...
# A Windows module (read with $OBJDUMP, default objdump) must also import only
# the system's own libraries, with the exports undecorated; a 32-bit one must
# return from each export with "ret <argument bytes>", removing its arguments
# from the stack as __stdcall callers expect.
set -euo pipefail
module=$1
shift
objdump=${OBJDUMP:-objdump}
expected_imports=$'KERNEL32.dll\nWS2_32.dll\nmsvcrt.dll'

fail() {
  echo "$module: $*"
  exit 1
}

compare() {  # what, actual, expected
  if [ "$2" != "$3" ]; then
    printf '%s of %s:\n%s\nexpected:\n%s\n' "$1" "$module" "$2" "$3"
    exit 1
  fi
}

names=$(printf '%s\n' "$@" | sed 's/@.*//' | sort)

if [ "$(head -c 2 "$module")" != "MZ" ]; then
  actual=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TtWwDdBbRrVviu]$/ {print $3}' | sort)
  compare exports "$actual" "$names"
  echo "$module exports exactly: $names" | tr '\n' ' '
  echo
  exit 0
fi

headers=$("$objdump" -p "$module")
# The export table's name list: "[   0] Name" lines after its heading.
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {listing = 1; next}
               listing && /^[ \t]*\[ *[0-9]+\]/ {print $NF; next}
               listing {listing = 0}' <<<"$headers" | sort)
compare exports "$exports" "$names"
imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | sort)
compare imports "$imports" "$(sort <<<"$expected_imports")"

if grep -q '^Magic.*10b' <<<"$headers"; then
  # 32-bit: find each export's address, then read its returns in the
  # disassembly from there up to the next function.
  image_base=$(awk '/^ImageBase/ {print $2}' <<<"$headers")
  for export in "$@"; do
    name=${export%@*}
    bytes=${export#*@}
    rva=$(awk -v name="$name" '
        /^Export Address Table --/ {table = 1; next}
        /^\[Ordinal\/Name Pointer\] Table/ {table = 0; names = 1; next}
        /^[ \t]*$/ {table = 0; names = 0}
        (table || names) {gsub(/[][]/, " ")}
        table && $2 == "+base" {rva[$1] = $4}
        names && $2 == name {print rva[$1]}' <<<"$headers")
    [ -n "$rva" ] || fail "no address for $name"
    start=$((0x$image_base + 0x$rva))
    code=$("$objdump" -d --no-show-raw-insn --start-address=$start \
             --stop-address=$((start + 4096)) "$module")
    # Without symbols (a stripped module) the function's end is unknown: its
    # first return is read.
    returns=$(awk '/^[0-9a-f]+ <.*>:$/ {if (seen++) exit; stripped = /<\.text\+/}
                   /\tret/ {print $NF; if (stripped) exit}' <<<"$code" | sort -u)
    wanted=$(printf '$0x%x' "$bytes")
    compare "returns of $name" "$returns" "$wanted"
  done
fi
echo "$module exports exactly: $names" | tr '\n' ' '
echo "and imports: $(tr '\n' ' ' <<<"$imports")"
