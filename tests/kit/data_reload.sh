#!/usr/bin/env bash
# orvanta-server serves --data files as they are now: a file changed, or one
# added, while it runs is served changed within a few seconds, and each
# reload is logged. Files it cannot serve, a file over the limit of one file
# and a dangling link, are warnings at start-up and at each reload, and hold
# neither back.
source "$(dirname "$0")/kit.sh"

mkdir "$work/data"
printf 'time,open,high,low,close\n2026.12.01 00:00:00,1,2,0.5,1.5\n' >"$work/data/EURUSD_60.csv"
# Sparse, so it takes no disk; its size alone leaves it out.
truncate -s 65M "$work/data/LARGE_60.csv"
ln -s "$work/data/missing.csv" "$work/data/GONE_60.csv"
start_server data --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --data "$work/data"
warnings=(
  "$work/data/LARGE_60.csv: 65 MiB, over the limit of 64 MiB a file: not served"
  "$work/data/GONE_60.csv: a link to $work/data/missing.csv, which is not there: not served"
)
for warning in "${warnings[@]}"; do
  expect_eq "$(grep -cxF "orvanta-server: warning: $warning" "$work/data.log")" 1 \
    "the start-up warning \"$warning\""
done
bars="http://127.0.0.1:$HTTP_PORT/mt5/orvantaostrel.php?timeframe=60&usertime=2026.12.02%2000:00:00"
expect_eq "$(curl -s "$bars&symbol=EURUSD" | tail -n1)" "2026.12.01 00:00:00,1,2,0.5,1.5" \
  "the row loaded at start-up"

# wait_for URL EXPECTED WHAT: polls until the answer's last line is EXPECTED.
wait_for() {
  local answer="" _
  for _ in $(seq 300); do
    answer=$(curl -s "$1" | tail -n1)
    [ "$answer" == "$2" ] && return 0
    sleep 0.1
  done
  fail "$3: expected [$2], got [$answer] after 30 s"
}

printf '2026-12-01T01:00:00,1.5,3,1,2.5\n' >>"$work/data/EURUSD_60.csv"
wait_for "$bars&symbol=EURUSD" "2026.12.01 01:00:00,1.5,3,1,2.5" "a row added to a file"
printf 'time,open,high,low,close\n2026.12.01 02:00:00,150,151,149,150.5\n' \
  >"$work/data/USDJPY_60.csv"
wait_for "$bars&symbol=USDJPY" "2026.12.01 02:00:00,150,151,149,150.5" "a file added"
grep -q ' reloaded .*: 2 files$' "$work/data.log" || fail "reload not logged: $(cat "$work/data.log")"
for warning in "${warnings[@]}"; do
  [ "$(grep -cxF "orvanta-server: warning: $warning" "$work/data.log")" -ge 2 ] ||
    fail "the warning \"$warning\" not at each reload: $(cat "$work/data.log")"
done
grep -q 'loaded USDJPY_60.csv: 1 row, ' "$work/data.log" || fail "reloaded file not reported"
stop_server data
echo "data reload: passed"
