#!/usr/bin/env bash
# Copies the sources to WORK/source (everything but build/, dist/, release/,
# .git and the build folder), builds the given targets there, tests off, and
# compares each target's file with this build's, byte for byte.
# Usage: rebuild_and_compare.sh SOURCE BINARY WORK <target>=<file>... -- <cmake argument>...
# A file's twin lies at the same path below the second build folder as the
# file below BINARY. WORK is kept when a file differs.
set -euo pipefail
source=$1 binary=$2 work=$3
shift 3
targets=() files=()
while [ "$1" != -- ]; do
  targets+=("${1%%=*}")
  files+=("${1#*=}")
  shift
done
shift

copy=$work/source
again=$work/build
rm -rf "$work"
mkdir -p "$copy"
excluded=(--exclude=./.git --exclude=./build --exclude=./dist --exclude=./release)
case $binary in
  "$source"/*) excluded+=("--exclude=./${binary#"$source"/}") ;;
esac
tar -C "$source" "${excluded[@]}" -cf - . | tar -C "$copy" -xf -

cmake -S "$copy" -B "$again" -DORVANTA_TESTS=OFF "$@" >/dev/null
cmake --build "$again" --target "${targets[@]}" >/dev/null

status=0
for file in "${files[@]}"; do
  path=${file#"$binary"/}
  if cmp "$file" "$again/$path"; then
    echo "same bytes: $path"
  else
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "The second build is kept in $work."
  echo "A build folder keeps the linker flags it was first configured with: if they are"
  echo "not the toolchain file's, configure it afresh (cmake --fresh)."
  exit 1
fi
rm -rf "$work"
