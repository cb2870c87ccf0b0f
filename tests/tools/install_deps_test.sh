#!/usr/bin/env bash
# tools/install-deps.sh decides how root's work gets done, and either does it
# or prints it for root. Here every program it asks about the user, sudo and
# the packages is a fake that records its calls, so nothing is installed, no
# root is needed and the real sudo is never called. The PATH holds only the
# fakes and the plain tools the script uses, so "no sudo" means none.
# shellcheck disable=SC2016 # the fakes' bodies expand when they run, not here
set -euo pipefail

installer=$(cd "$(dirname "$0")/../../tools" && pwd)/install-deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin
root=$work/root
log=$work/calls
mkdir -p "$bin" "$root/etc/apt/sources.list.d" "$root/proc/sys/fs/binfmt_misc" "$root/usr/sbin" \
  "$root/run/systemd/system"
for tool in bash env sort grep cp chmod rm mv awk sed head tr tee cat; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done

# The fakes read the case from FAKE_UID, FAKE_GROUPS and FAKE_SUDO_SAYS (what
# sudo -n answers when a password would be needed; empty: no password needed).
fake() {
  printf '#!/bin/bash\n%s\n' "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
fake id 'case $1 in -u) echo "$FAKE_UID" ;; -un) echo bob ;; -Gn) echo "$FAKE_GROUPS" ;; esac'
fake sudo 'echo "sudo $*" >>"$FAKE_LOG"
if [ "$1" = -n ] && [ -n "$FAKE_SUDO_SAYS" ]; then echo "sudo: $FAKE_SUDO_SAYS" >&2; exit 1; fi
[ "$1" != -n ] || shift
case $1 in true | -l) exit 0 ;; esac
exec "$@"'
# An install of nginx, whose package starts its service, logs what the
# system's policy-rc.d answers to that start.
fake apt-get 'echo "apt-get $*" >>"$FAKE_LOG"
policy=$ORVANTA_INSTALL_ROOT/usr/sbin/policy-rc.d
if [[ " $* " == *" nginx "* ]] && [ -x "$policy" ]; then
  answer=0
  "$policy" nginx start || answer=$?
  echo "  policy-rc.d answers $answer" >>"$FAKE_LOG"
fi'
fake systemctl 'echo "systemctl $*" >>"$FAKE_LOG"'
fake dpkg-query 'exit 1'
fake dpkg 'exit 0'
# No probe folder: whether 32-bit programs run is the registration's to say.
fake mktemp 'exit 1'
printf 'disabled\n' >"$root/proc/sys/fs/binfmt_misc/qemu-i386"
printf 'Types: deb\nURIs: http://deb.example/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
  >"$root/etc/apt/sources.list.d/debian.sources"

failures=0
fail() {
  echo "FAIL $name: $*"
  failures=$((failures + 1))
}

# Runs the installer for one case, at a terminal when asked, and keeps its
# exit status, its output (both streams) and the fakes' calls.
run_case() {
  local terminal=$1 uid=$2 groups=$3 says=$4
  shift 4
  : >"$log"
  local command=(env -i PATH="$bin" FAKE_LOG="$log" FAKE_UID="$uid" FAKE_GROUPS="$groups"
                 FAKE_SUDO_SAYS="$says" ORVANTA_INSTALL_ROOT="$root" bash "$installer" "$@")
  status=0
  if [ "$terminal" = yes ]; then
    script -qec "$(printf '%q ' "${command[@]}")" /dev/null </dev/null >"$work/out" 2>&1 || status=$?
  else
    setsid -w "${command[@]}" </dev/null >"$work/out" 2>&1 || status=$?
  fi
  sed -i 's/\r$//' "$work/out"
}

has() {
  grep -qxF -- "$2" "$1" || fail "no line '$2' in $1:$(printf '\n%s' "$(cat "$1")")"
}

required='a password is required'
apt_options='-q -o DPkg::Lock::Timeout=900'
build_packages='binutils cmake g++ libasio-dev make ninja-build nlohmann-json3-dev uthash-dev'

# Cases where the work is done: how the install commands are called.
#   name | terminal | uid | groups | sudo -n says | the install's call
while IFS='|' read -r name terminal uid groups says call; do
  run_case "$terminal" "$uid" "$groups" "$says" build
  [ "$status" -eq 0 ] || fail "exit $status"
  has "$work/out" "install-deps.sh (build): about to install $build_packages"
  has "$log" "${call}apt-get $apt_options install -y --no-install-recommends $build_packages"
done <<CASES
root|no|0|root||
sudo without a password|no|1000|bob||sudo -n env DEBIAN_FRONTEND=noninteractive 
sudo with a password, at a terminal|yes|1000|bob sudo|$required|sudo env DEBIAN_FRONTEND=noninteractive 
CASES

# Cases where root's commands are printed: the one line that says why, and
# never a sudo call that could prompt.
#   name | terminal | uid | groups | sudo -n says | why
while IFS='|' read -r name terminal uid groups says why; do
  run_case "$terminal" "$uid" "$groups" "$says" build
  [ "$status" -eq 1 ] || fail "exit $status"
  has "$work/out" "install-deps.sh: root is needed to install $build_packages, but $why."
  has "$work/out" "  apt-get update"
  has "$work/out" "  apt-get install -y --no-install-recommends $build_packages"
  ! grep -v '^sudo -n ' "$log" | grep -q . || fail "called $(cat "$log")"
  ! grep -qi 'run as root:' "$work/out" || fail "names a script for root to run"
done <<CASES
a password needed and no terminal|no|1000|bob sudo|$required|sudo would ask for a password and there is no terminal
no rights, which sudo does not say|yes|1000|bob users|$required|bob may not use sudo
no rights, which sudo says|yes|1000|bob sudo|Sorry, user bob may not run sudo on here.|bob may not use sudo
CASES

name='no sudo'
rm "$bin/sudo"
run_case no 1000 bob '' build
[ "$status" -eq 1 ] || fail "exit $status"
has "$work/out" "install-deps.sh: root is needed to install $build_packages, but there is no sudo."

# The Windows group's steps, each its own command, in the order they run.
name='the Windows steps for root'
run_case no 1000 bob '' windows
[ "$status" -eq 1 ] || fail "exit $status"
binfmt=$root/proc/sys/fs/binfmt_misc
sed -n '/^Run these as root/,$p' "$work/out" >"$work/steps"
cat >"$work/expected" <<EXPECTED
Run these as root, then this command again:
  dpkg --add-architecture i386
  cat >$root/etc/apt/sources.list.d/bookworm-backports.sources <<'EOF'
Types: deb
URIs: http://deb.example/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get update
  apt-get install -y --no-install-recommends binutils cmake g++ g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libasio-dev libgtest-dev make ninja-build nlohmann-json3-dev uthash-dev wine wine32:i386 wine64
  apt-get install -y --no-install-recommends -t bookworm-backports qemu-user-static
  mount -t binfmt_misc binfmt_misc $binfmt
  echo '-1' >$binfmt/qemu-i386
  echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' >$binfmt/register
EXPECTED
diff "$work/expected" "$work/steps" || fail "the steps differ"

# make test installs no nginx, whose service would take port 80.
name="make test's groups"
makefile=$(dirname "$installer")/../Makefile
test_groups=$(sed -n '/^test:/,/^$/s/^\t@tools\/install-deps\.sh //p' "$makefile")
[ -n "$test_groups" ] || fail "no install-deps.sh line under make test in $makefile"
# shellcheck disable=SC2086 # the groups are words
run_case no 1000 bob '' $test_groups
[ "$status" -eq 1 ] || fail "exit $status"
grep -q 'apt-get install' "$work/out" || fail "no install printed: $(cat "$work/out")"
! grep -q nginx "$work/out" || fail "installs nginx: $(grep nginx "$work/out")"

# The benchmark's nginx, as root: its own install, during which policy-rc.d
# refuses every service start, then its service disabled; a policy-rc.d of
# the machine's own is put back as it was.
#   name | the machine's policy-rc.d (empty: none)
bench_packages='binutils cmake g++ libasio-dev libbenchmark-dev libcurl4-openssl-dev make ninja-build nlohmann-json3-dev python3 uthash-dev'
while IFS='|' read -r name own_policy; do
  rm -f "$root/usr/sbin/policy-rc.d"
  if [ -n "$own_policy" ]; then
    printf '%s\n' '#!/bin/sh' "$own_policy" >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
  fi
  run_case no 0 root '' bench
  [ "$status" -eq 0 ] || fail "exit $status: $(cat "$work/out")"
  cat >"$work/expected" <<EXPECTED
apt-get $apt_options update
apt-get $apt_options install -y --no-install-recommends $bench_packages
apt-get $apt_options install -y --no-install-recommends nginx
  policy-rc.d answers 101
systemctl disable nginx
EXPECTED
  diff "$work/expected" "$log" || fail "the calls differ"
  if [ -n "$own_policy" ]; then
    expect_policy=$(printf '%s\n' '#!/bin/sh' "$own_policy")
    [ "$(cat "$root/usr/sbin/policy-rc.d" 2>/dev/null)" = "$expect_policy" ] ||
      fail "the machine's policy-rc.d is not put back"
  else
    [ ! -e "$root/usr/sbin/policy-rc.d" ] || fail "policy-rc.d is left behind"
  fi
done <<CASES
no policy of the machine's|
the machine's own policy-rc.d|exit 0
CASES
rm -f "$root/usr/sbin/policy-rc.d"

[ "$failures" -eq 0 ] || exit 1
echo "install-deps.sh: every case passed"
