#!/usr/bin/env bash
# orvanta-server reads only regular files inside its --data folder, says
# which file it left out and why, serves its text as UTF-8 with LF line ends
# and no NUL byte, keeps a file's rows when it turns unreadable, and names
# the real reason when --record cannot make its folder.
source "$(dirname "$0")/kit.sh"

# A folder beside files that are no data: links that leave it (a system file
# and a file that cannot be read through), a pipe, a folder, a dangling link,
# UTF-16 text.
mkdir "$work/data" "$work/data/FOLDER_60.csv"
printf 'time,open,high,low,close\n2026.12.01 00:00:00,1,2,0.5,1.5\n' >"$work/data/EURUSD_60.csv"
ln -s /etc/passwd "$work/data/PASSWD_60.csv"
ln -s /proc/self/mem "$work/data/MEMORY_60.csv"
mkfifo "$work/data/PIPE_60.csv"
ln -s "$work/data/missing.csv" "$work/data/GONE_60.csv"
printf '\xFF\xFEt\0i\0m\0e\0\r\0\n\0' >"$work/data/WIDE_60.csv"
# Texts served as UTF-8 with LF line ends and no NUL byte, whatever the file:
# SYMBOL|the file's text|the body (escapes of printf %b in both).
texts=(
  "NULS|time,open\n2026.12.01 00:00:00,1\0\n2026.12.01 01:00:00,2\n|time,open\n2026.12.01 01:00:00,2\n"
  "MARK|\xEF\xBB\xBFtime,open\r\n2026.12.01 00:00:00,1\r\n|time,open\n2026.12.01 00:00:00,1\n"
  "OLDMAC|time,open\r2026.12.01 00:00:00,1\r|time,open\n2026.12.01 00:00:00,1\n"
)
for text in "${texts[@]}"; do
  IFS='|' read -r symbol file _ <<<"$text"
  printf %b "$file" >"$work/data/${symbol}_60.csv"
done
start_server data --http-port "$HTTP_PORT" --stream-port "$STREAM_PORT" --data "$work/data"
cases=(
  "PASSWD_60.csv: a link to /etc/passwd, outside the folder: not served"
  "MEMORY_60.csv: a link to /proc/[0-9]*/mem, outside the folder: not served"
  "PIPE_60.csv: not a regular file: not served"
  "FOLDER_60.csv: not a regular file: not served"
  "$work/data/GONE_60.csv: a link to $work/data/missing.csv, which is not there: not served"
  "$work/data/WIDE_60.csv: UTF-16 text (save it as UTF-8): not served"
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
expect_eq "$(curl -s -o /dev/null -w '%{http_code}' "$bars&symbol=WIDE")" 404 "a UTF-16 file"
for text in "${texts[@]}"; do
  IFS='|' read -r symbol _ body <<<"$text"
  curl -s -o "$work/body" "$bars&symbol=$symbol"
  printf %b "$body" | cmp -s - "$work/body" || fail "the body of ${symbol}_60.csv: $(od -c "$work/body")"
done

# A served file that turns unreadable while the server runs: the warning
# names it and why, and its rows are still served. As root no mode stops a
# read, so the file becomes a dangling link; otherwise a mode does it too.
# wait_for_warning TEXT: waits for a reload's warning; the bound catches a
# hang only.
wait_for_warning() {
  local _
  for _ in $(seq 100); do
    grep -qxF "orvanta-server: warning: $1: its rows as loaded before are served" "$work/data.log" &&
      return 0
    sleep 0.1
  done
  fail "no warning for $1: $(cat "$work/data.log")"
}
mv "$work/data/EURUSD_60.csv" "$work/EURUSD_60.csv"
ln -s "$work/data/EURUSD_60.csv.new" "$work/data/EURUSD_60.csv"
wait_for_warning \
  "$work/data/EURUSD_60.csv: a link to $work/data/EURUSD_60.csv.new, which is not there"
expect_eq "$(curl -s "$bars&symbol=EURUSD" | tail -n1)" "$row" "a row of a file now a dangling link"
rm "$work/data/EURUSD_60.csv"
mv "$work/EURUSD_60.csv" "$work/data/EURUSD_60.csv"
if [ "$(id -u)" -ne 0 ]; then
  chmod 000 "$work/data/EURUSD_60.csv"
  wait_for_warning "$work/data/EURUSD_60.csv: unreadable (Permission denied)"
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
