#!/usr/bin/env bash
# orvanta-server reads only regular files inside its --data folder, says
# which file it left out and why, keeps the data it had when a file turns
# unreadable, and names the real reason when --record cannot make its folder.
source "$(dirname "$0")/kit.sh"

# A folder beside files that are no data: links that leave it (a system file
# and a file that cannot be read through), a pipe, a folder, a dangling link.
mkdir "$work/data" "$work/data/FOLDER_60.csv"
printf 'time,open,high,low,close\n2026.12.01 00:00:00,1,2,0.5,1.5\n' >"$work/data/EURUSD_60.csv"
ln -s /etc/passwd "$work/data/PASSWD_60.csv"
ln -s /proc/self/mem "$work/data/MEMORY_60.csv"
mkfifo "$work/data/PIPE_60.csv"
ln -s "$work/data/missing.csv" "$work/data/GONE_60.csv"
start_server data --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --data "$work/data"
cases=(
  "PASSWD_60.csv: a link to /etc/passwd, outside the folder: not served"
  "MEMORY_60.csv: a link to /proc/[0-9]*/mem, outside the folder: not served"
  "PIPE_60.csv: not a regular file: not served"
  "FOLDER_60.csv: not a regular file: not served"
  "cannot read $work/data/GONE_60.csv: No such file or directory; started without it"
)
for warning in "${cases[@]}"; do
  grep -q "^orvanta-server: warning: .*$warning\$" "$work/data.log" ||
    fail "no warning \"$warning\": $(cat "$work/data.log")"
done
grep -q "$(head -n 2 /etc/passwd | tail -n 1 | cut -d, -f1 | cut -c1-20)" "$work/data.log" &&
  fail "a system file's line in the log: $(cat "$work/data.log")"
bars="http://127.0.0.1:$HTTP_PORT/mt5/orvantaostrel.php?timeframe=60&usertime=2026.12.02%2000:00:00"
row="2026.12.01 00:00:00,1,2,0.5,1.5"
expect_eq "$(curl -s "$bars&symbol=EURUSD" | tail -n1)" "$row" "a row served beside them"
expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "$bars&symbol=PASSWD")" 404 "a link outside"

# A served file that turns unreadable while the server runs: the warning
# names it and why, and its rows are still served. As root no mode stops a
# read, so the file becomes a dangling link; otherwise a mode does it too.
# wait_for_warning TEXT: waits for a reload's warning; the bound catches a
# hang only.
wait_for_warning() {
  local _
  for _ in $(seq 100); do
    grep -qF "warning: kept the data loaded before: cannot read $1" "$work/data.log" && return 0
    sleep 0.1
  done
  fail "no warning for $1: $(cat "$work/data.log")"
}
mv "$work/data/EURUSD_60.csv" "$work/EURUSD_60.csv"
ln -s "$work/data/EURUSD_60.csv.new" "$work/data/EURUSD_60.csv"
wait_for_warning "$work/data/EURUSD_60.csv: No such file or directory"
expect_eq "$(curl -s "$bars&symbol=EURUSD" | tail -n1)" "$row" "a row of a file now a dangling link"
rm "$work/data/EURUSD_60.csv"
mv "$work/EURUSD_60.csv" "$work/data/EURUSD_60.csv"
if [ "$(id -u)" -ne 0 ]; then
  chmod 000 "$work/data/EURUSD_60.csv"
  wait_for_warning "$work/data/EURUSD_60.csv: Permission denied"
  expect_eq "$(curl -s "$bars&symbol=EURUSD" | tail -n1)" "$row" "a row of a file made unreadable"
else
  echo "data files: run as root, so a file's mode cannot make it unreadable; that case is skipped"
fi
stop_server data

# --record's folder under a file, and, when a mode can stop the server,
# under a folder it may not write: the reason is the system's.
touch "$work/plain"
for entry in "$work/plain|Not a directory" "$work/plain/sub|Not a directory"; do
  status=0
  "$SERVER" --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --record "${entry%|*}" \
    --upstream "127.0.0.1:$UPSTREAM_HTTP_PORT" >/dev/null 2>"$work/err" || status=$?
  expect_eq "$status" 1 "exit status with --record ${entry%|*}"
  expect_eq "$(cat "$work/err")" "orvanta-server: cannot make the directory ${entry%|*}: ${entry##*|}" \
    "the reason with --record ${entry%|*}"
done
if [ "$(id -u)" -ne 0 ]; then
  mkdir -m 555 "$work/closed"
  "$SERVER" --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --record "$work/closed/sub" \
    --upstream "127.0.0.1:$UPSTREAM_HTTP_PORT" >/dev/null 2>"$work/err" || true
  expect_eq "$(cat "$work/err")" \
    "orvanta-server: cannot make the directory $work/closed/sub: Permission denied" \
    "the reason under a folder that cannot be written"
else
  echo "data files: run as root, so a folder's mode cannot stop --record; that case is skipped"
fi
echo "data files: passed"
