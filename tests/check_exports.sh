#!/usr/bin/env bash
# Checks that a module exports exactly the given names.
# Usage: check_exports.sh <module> <name>...
set -euo pipefail
module=$1
shift
actual=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TtWwDdBbRrVviu]$/ {print $3}' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" != "$expected" ]; then
  echo "exports of $module:"
  echo "$actual"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "$module exports exactly: $*"
