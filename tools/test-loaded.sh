#!/usr/bin/env bash
# Runs the tests that bound a time or count slow events with two busy loops
# per core beside them, as on a contributor's machine that is building
# something else: each must still pass. Usage: tools/test-loaded.sh PRESET
# REGEX (the Makefile's test-loaded target gives both).
set -euo pipefail
preset=${1:?preset}
regex=${2:?test regex}
loops=$(( 2 * $(nproc) ))
pids=()
stop_loops() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_loops EXIT
for _ in $(seq "$loops"); do
  sh -c 'while :; do :; done' &
  pids+=("$!")
done
echo "== $preset with $loops busy loops beside it"
ctest --preset "$preset" -R "$regex" --output-on-failure
