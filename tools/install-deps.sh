#!/usr/bin/env bash
# Installs what a make target needs, when missing: Debian's packages, and for
# the Windows tests the i386 architecture, Wine for both architectures, QEMU
# from bookworm-backports and the registration that lets the kernel run 32-bit
# programs (32-bit Wine) through QEMU's user-mode emulation.
# Usage: install-deps.sh [group...]   (no group: all of them)
# Groups: build (make), demo, tests (the Linux tests), lint, dist, release,
#         windows (the Windows cross builds' tests under Wine), fuzz, bench, all.
# make test takes tests, lint, windows and fuzz; only bench (and all) has
# nginx, which is installed with its service kept from starting.
# Does nothing, and never asks for root, when the groups' needs are met. When
# root is needed it runs as root, or through sudo without a password, or
# through sudo asking the user's own password at a terminal; otherwise it
# says why not, prints the package manager's commands for root to run, and
# fails.
set -euo pipefail

build=(cmake ninja-build g++ make binutils uthash-dev libasio-dev nlohmann-json3-dev)
tests=(libgtest-dev curl chromium chromium-driver python3-selenium)
lint=(clang clang-format clang-tidy python3 g++-mingw-w64-x86-64-posix)
cross=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix)
wine=(libgtest-dev wine wine64 wine32:i386)
fuzz=(clang libclang-rt-14-dev)
bench=(libbenchmark-dev libcurl4-openssl-dev python3 nginx)
# Debian's nginx starts its service on port 80 as it is installed, and at
# every boot: the library's default server port, and the kit server's, would
# then answer nginx's 404 page. The benchmark runs an nginx of its own, so
# these are installed on their own, with a policy-rc.d that refuses every
# service start for the length of that install (one already there is kept
# aside and put back), and their services are disabled after when systemd
# runs.
services=(nginx)
# Debian 12's own QEMU takes minutes per 32-bit Wine program and crashes
# Wine's services; the backports one is needed.
backports_packages=(qemu-user-static)
qemu_least_version=1:9
qemu_i386=/usr/bin/qemu-i386
# The system's files are read and written under this root: the installer's
# test points it at a folder of its own.
system=${ORVANTA_INSTALL_ROOT:-}
apt_sources=$system/etc/apt
policy=$system/usr/sbin/policy-rc.d
systemd_running=$system/run/systemd/system
binfmt=$system/proc/sys/fs/binfmt_misc
# Debian's sudoers lets this group run everything, with the user's password.
sudo_group=sudo

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(all)
packages=()
windows=false
for group in "${groups[@]}"; do
  case $group in
    build | demo) packages+=("${build[@]}") ;;
    tests) packages+=("${build[@]}" "${tests[@]}") ;;
    lint) packages+=("${build[@]}" "${lint[@]}") ;;
    dist) packages+=("${build[@]}" "${cross[@]}") ;;
    release) packages+=("${build[@]}" "${cross[@]}" python3) ;;
    windows) packages+=("${build[@]}" "${cross[@]}" "${wine[@]}"); windows=true ;;
    fuzz) packages+=("${build[@]}" "${fuzz[@]}") ;;
    bench) packages+=("${build[@]}" "${bench[@]}") ;;
    all)
      packages+=("${build[@]}" "${tests[@]}" "${lint[@]}" "${cross[@]}" "${wine[@]}" "${fuzz[@]}"
                 "${bench[@]}")
      windows=true
      ;;
    *) echo "install-deps.sh: unknown group $group (build, demo, tests, lint, dist, release," \
            "windows, fuzz, bench, all)" >&2; exit 2 ;;
  esac
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

qemu_current() {
  installed qemu-user-static &&
    dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user-static)" ge \
      "$qemu_least_version"
}

# The smallest static i386 program: it exits with status 42 (mov eax, 1;
# mov ebx, 42; int 0x80). Running it shows whether this kernel runs 32-bit
# programs, by itself or through a registered handler, with no package and no
# root.
probe_bytes='\177ELF\001\001\001\000\000\000\000\000\000\000\000\000'\
'\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000\000\000\000\000'\
'\000\000\000\000\064\000\040\000\001\000\000\000\000\000\000\000'\
'\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010'\
'\140\000\000\000\140\000\000\000\005\000\000\000\000\020\000\000'\
'\270\001\000\000\000\273\052\000\000\000\315\200'

# Succeeds when a 32-bit program runs here. A folder mounted noexec would
# make any program fail, so the probe runs from the first folder where a
# copy of a native program runs; with none such, the registration's own
# state decides.
runs_32bit() {
  local folder dir status
  for folder in "${TMPDIR:-/tmp}" /var/tmp /dev/shm; do
    dir=$(mktemp -d "$folder/orvanta-probe.XXXXXX" 2>/dev/null) || continue
    cp /bin/true "$dir/native"
    if "$dir/native" 2>/dev/null; then
      # shellcheck disable=SC2059 # the bytes are the format, on purpose
      printf "$probe_bytes" >"$dir/probe"
      chmod +x "$dir/probe"
      status=0
      "$dir/probe" 2>/dev/null || status=$?
      rm -rf "$dir"
      [ "$status" -eq 42 ]
      return
    fi
    rm -rf "$dir"
  done
  grep -qx enabled "$binfmt/qemu-i386" 2>/dev/null && [ -x "$qemu_i386" ]
}

backports_listed() {
  grep -rqs 'bookworm-backports' "$apt_sources/sources.list" "$apt_sources/sources.list.d/"
}

# What is missing, found without root.
add_i386=false
add_backports=false
install_qemu=false
register=false
missing=()
missing_services=()
for package in "${packages[@]}"; do
  if installed "$package"; then
    continue
  elif [[ " ${services[*]} " == *" $package "* ]]; then
    missing_services+=("$package")
  else
    missing+=("$package")
  fi
done
if $windows; then
  dpkg --print-foreign-architectures | grep -qx i386 || add_i386=true
  if ! qemu_current; then
    install_qemu=true
    backports_listed || add_backports=true
  fi
  runs_32bit || register=true
fi

changes=()
[ ${#missing[@]} -eq 0 ] || changes+=("install ${missing[*]}")
[ ${#missing_services[@]} -eq 0 ] ||
  changes+=("install ${missing_services[*]} with its service kept from starting")
! $add_i386 || changes+=("add the i386 architecture")
! $add_backports || changes+=("add bookworm-backports as a package source")
! $install_qemu || changes+=("install ${backports_packages[*]} from bookworm-backports")
! $register || changes+=("register QEMU with the kernel for 32-bit programs")
[ ${#changes[@]} -gt 0 ] || exit 0

summary=$(printf '%s; ' "${changes[@]}")
summary=${summary%; }

# How root's work gets done, decided without prompting: "root", "sudo" (no
# password needed), "sudo-password" (the user's own password, asked at the
# terminal), or "none: <why>". A user without rights is never sent into
# sudo's prompt: sudo asks even that user for a password, three times, before
# it says no, and without a terminal it only says a password is required.
# When sudo's own non-interactive answers leave that open, membership of the
# group that Debian's sudoers grants everything decides.
privilege() {
  local user answer
  if [ "$(id -u)" -eq 0 ]; then
    echo root
    return
  fi
  user=$(id -un)
  if ! command -v sudo >/dev/null; then
    echo 'none: there is no sudo'
  elif sudo -n true 2>/dev/null; then
    echo sudo
  elif answer=$(sudo -n -l 2>&1 >/dev/null) ||
    { ! grep -qiE 'not in the sudoers|may not run|not allowed' <<<"$answer" &&
      id -Gn | tr ' ' '\n' | grep -qx "$sudo_group"; }; then
    if { : </dev/tty; } 2>/dev/null; then
      echo sudo-password
    else
      echo 'none: sudo would ask for a password and there is no terminal'
    fi
  else
    echo "none: $user may not use sudo"
  fi
}

run_as_root=()
printing=false
how=$(privilege)
case $how in
  root) ;;
  sudo) run_as_root=(sudo -n) ;;
  sudo-password) run_as_root=(sudo) ;;
  none:*)
    echo "install-deps.sh: root is needed to $summary, but ${how#none: }." >&2
    echo "Run these as root, then this command again:" >&2
    printing=true
    ;;
esac
$printing || echo "install-deps.sh (${groups[*]}): about to $summary"

# Each step below runs as root, or, where root is out of reach, is printed as
# the command for root to run: the same steps either way.
as_root() {
  if $printing; then
    printf '  %s\n' "$*" >&2
  else
    "${run_as_root[@]}" "$@"
  fi
}

# Writes a root-owned file, or prints the command that writes it, whole.
write_as_root() {
  local file=$1 contents=$2
  if $printing && [ "${contents%$'\n'}" = "${contents%%$'\n'*}" ]; then
    printf "  echo %s >%s\n" "'${contents%$'\n'}'" "$file" >&2
  elif $printing; then
    printf "  cat >%s <<'EOF'\n%sEOF\n" "$file" "$contents" >&2
  else
    printf '%s' "$contents" | "${run_as_root[@]}" tee "$file" >/dev/null
  fi
}

# Other programs may hold the package database for a while.
apt_get() {
  if $printing; then
    as_root apt-get "$@"
  else
    "${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=900 "$@"
  fi
}

# Adds bookworm-backports with the URIs and signing key of the machine's own
# bookworm source.
write_backports_source() {
  local file uris='' key=''
  for file in "$apt_sources"/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    uris=$(awk -v RS='' '/\nSuites:[^\n]*bookworm( |\n|$)/ && /Components:[^\n]*main/' "$file" |
           sed -n 's/^URIs: *//p' | head -n 1)
    key=$(awk -v RS='' '/\nSuites:[^\n]*bookworm( |\n|$)/ && /Components:[^\n]*main/' "$file" |
          sed -n 's/^Signed-By: *//p' | head -n 1)
    [ -n "$uris" ] && break
  done
  if [ -n "$uris" ]; then
    write_as_root "$apt_sources"/sources.list.d/bookworm-backports.sources \
      "$(printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\n%s' "$uris" \
           "${key:+Signed-By: $key}")
"
  else
    local line
    line=$(grep -hE '^deb (\[[^]]*\] )?[^ ]+ bookworm( |$)' "$apt_sources/sources.list" 2>/dev/null |
           head -n 1)
    [ -n "$line" ] || { echo "No bookworm source to take backports from" >&2; exit 1; }
    write_as_root "$apt_sources"/sources.list.d/bookworm-backports.list \
      "$(echo "$line" | sed 's/ bookworm / bookworm-backports /; s/ bookworm$/ bookworm-backports/')
"
  fi
}

! $add_i386 || as_root dpkg --add-architecture i386
! $add_backports || write_backports_source
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_services[@]} -gt 0 ] || $install_qemu; then
  apt_get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt_get install -y --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_services[@]} -gt 0 ]; then
  kept_policy=false
  if [ -e "$policy" ]; then
    as_root mv "$policy" "$policy.orvanta-kept"
    kept_policy=true
  fi
  write_as_root "$policy" $'#!/bin/sh\nexit 101\n'
  as_root chmod 755 "$policy"
  service_status=0
  apt_get install -y --no-install-recommends "${missing_services[@]}" || service_status=$?
  as_root rm -f "$policy"
  ! $kept_policy || as_root mv "$policy.orvanta-kept" "$policy"
  [ "$service_status" -eq 0 ] || exit "$service_status"
  $printing || echo "install-deps.sh: ${missing_services[*]} installed with its service not" \
    "started (the benchmark runs its own)"
  if [ -d "$systemd_running" ]; then
    as_root systemctl disable "${missing_services[@]}"
  fi
fi
if $install_qemu; then
  apt_get install -y --no-install-recommends -t bookworm-backports "${backports_packages[@]}"
fi

# A handler that already runs 32-bit programs stays as it is, whoever
# registered it; one that does not is replaced. The F flag opens QEMU once,
# at registration, so the programs run even where QEMU is out of reach.
if $register && ! runs_32bit; then
  if [ ! -e "$binfmt/register" ]; then
    as_root mount -t binfmt_misc binfmt_misc "$binfmt"
  fi
  if [ -e "$binfmt/qemu-i386" ]; then
    write_as_root "$binfmt/qemu-i386" $'-1\n'
  fi
  # The kernel reads the \x escapes itself.
  write_as_root "$binfmt/register" \
    ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu_i386"$':F\n'
  if ! $printing && ! runs_32bit; then
    echo "install-deps.sh: 32-bit programs still do not run after registering $qemu_i386" >&2
    exit 1
  fi
fi
! $printing || exit 1
