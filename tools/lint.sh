#!/usr/bin/env bash
# make lint: checks every C and C++ source against .clang-format, then runs
# clang-tidy (.clang-tidy) over the library, orvanta-host and orvanta-server,
# as the Linux build and as the 64-bit Windows build compile them. Prints each
# finding with its file and line, and a count per folder; fails on any. First,
# tools/check_rooms.py holds every room of the tree to the includes its row of
# docs/architecture.md allows, and tools/check_architecture.py holds that
# document's names to the tree.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
clang_tidy=${CLANG_TIDY:-clang-tidy}
# The machine this runs on has two cores.
jobs=${LINT_JOBS:-2}
logs=build/lint/logs
tidy_folders='^(common|request|streaming|platform|host|server)/'

# What git tracks, and new files it does not ignore; the files on disk
# outside a git tree. build/ never holds sources.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list_sources() { git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.cc' '*.h' '*.hpp'; }
else
  list_sources() {
    find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.cc' -o -name '*.h' \
      -o -name '*.hpp' \) -print | sed 's|^\./||'
  }
fi
rooms_status=0
python3 tools/check_rooms.py || rooms_status=$?
architecture_status=0
python3 tools/check_architecture.py || architecture_status=$?

sources=()
while IFS= read -r file; do
  [ -f "$file" ] && sources+=("$file")
done < <(list_sources | grep -v '^build/' | sort -u)

finding='^[^ ]+:[0-9]+:[0-9]+: (warning|error): '
rm -rf "$logs"
mkdir -p "$logs"

echo "== clang-format: ${#sources[@]} files"
format_status=0
"$clang_format" --dry-run -Werror "${sources[@]}" >"$logs/format.log" 2>&1 || format_status=$?
grep -E "$finding" "$logs/format.log" >build/lint/format-findings.txt || true
format_findings=$(wc -l <build/lint/format-findings.txt)
if [ "$format_status" -ne 0 ] && [ "$format_findings" -eq 0 ]; then
  cat "$logs/format.log" >&2
  echo "clang-format failed" >&2
  exit 1
fi
cat build/lint/format-findings.txt

# The compile databases, written at configure time; nothing is built. A file
# compiled into several modules has several entries, and clang-tidy would
# check it once per entry: each database keeps a file's first.
cmake --preset lint >/dev/null
cmake --preset lint-win64 >/dev/null
for preset in lint lint-win64; do
  mkdir -p "build/$preset/once"
  python3 - "build/$preset/compile_commands.json" "build/$preset/once/compile_commands.json" <<'EOF'
import json, sys
seen, kept = set(), []
for entry in json.load(open(sys.argv[1])):
    if entry["file"] not in seen:
        seen.add(entry["file"])
        kept.append(entry)
json.dump(kept, open(sys.argv[2], "w"), indent=1)
EOF
done
in_database() {
  grep -qF "\"file\": \"$PWD/$2\"" "build/$1/once/compile_commands.json"
}

# Each file goes through the Linux build when it has it, else the Windows
# one. orvanta-server's network files pull in Asio and take the longest: they
# start first, so the processes end together.
tidy_sources=$(printf '%s\n' "${sources[@]}" | grep -E "$tidy_folders" | grep -E '\.(cpp|cc)$' || true)
work=()
skipped=()
while IFS= read -r file; do
  if in_database lint "$file"; then
    work+=("build/lint/once $file")
  elif in_database lint-win64 "$file"; then
    work+=("build/lint-win64/once $file")
  else
    skipped+=("$file")
  fi
done < <(grep '^server/net/' <<<"$tidy_sources"; grep -v '^server/net/' <<<"$tidy_sources")
echo "== clang-tidy: ${#work[@]} files, $jobs at a time"
[ ${#skipped[@]} -eq 0 ] || echo "in neither build, not checked: ${skipped[*]}"

tidy_status=0
# Each file's output goes to a log of its own, so the two never mix. The
# quoted script is sh's, which expands it once per file.
# shellcheck disable=SC2016
printf '%s\n' "${work[@]}" |
  xargs -r -P "$jobs" -L 1 sh -c \
    'log="$1/tidy-$(echo "$3" | tr / _).log"
     "$0" --quiet -p "$2" "$3" >"$log" 2>&1 || echo "clang-tidy failed on $3 (exit $?)" >>"$log"' \
    "$clang_tidy" "$logs" || tidy_status=$?
# A finding in a header shows once per file that includes it.
cat "$logs"/tidy-*.log 2>/dev/null | grep -E "$finding" | sed "s|^$PWD/||" | sort -u \
  >build/lint/tidy-findings.txt || true
cat build/lint/tidy-findings.txt
failures=$(cat "$logs"/tidy-*.log 2>/dev/null | grep '^clang-tidy failed' || true)
[ -z "$failures" ] || echo "$failures"

tidy_findings=$(wc -l <build/lint/tidy-findings.txt)
echo "== findings: clang-format $format_findings, clang-tidy $tidy_findings" \
  "(with their notes in $logs/)"
cat build/lint/format-findings.txt build/lint/tidy-findings.txt |
  sed -E 's|^(platform/[^/:]+/).*|\1|; t; s|^([^/:]+/).*|\1|; t; s|:.*||' | sort | uniq -c
if [ "$format_findings" -ne 0 ] || [ "$tidy_findings" -ne 0 ] || [ -n "$failures" ] ||
   [ "$tidy_status" -ne 0 ] || [ "$rooms_status" -ne 0 ] || [ "$architecture_status" -ne 0 ]; then
  exit 1
fi
