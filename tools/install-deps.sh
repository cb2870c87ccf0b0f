#!/usr/bin/env bash
# Installs what the build and the tests need, when missing: Debian's packages
# (the MinGW-w64 cross compilers and Wine for both architectures among them),
# QEMU from bookworm-backports, and the registration that lets the kernel run
# 32-bit programs (32-bit Wine) through QEMU's user-mode emulation.
set -euo pipefail

packages=(cmake ninja-build g++ make uthash-dev libgtest-dev libasio-dev binutils clang libclang-rt-14-dev curl
          g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 wine32:i386
          libbenchmark-dev libcurl4-openssl-dev python3 clang-format clang-tidy)
# Debian 12's own QEMU takes minutes per 32-bit Wine program and crashes
# Wine's services; the backports one is needed.
backports_packages=(qemu-user-static)
qemu_least_version=1:9
qemu_i386=/usr/bin/qemu-i386
binfmt=/proc/sys/fs/binfmt_misc

run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  run_as_root=(sudo)
fi
# Other programs may hold the package database for a while.
apt_get=("${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q
         -o DPkg::Lock::Timeout=900)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Adds bookworm-backports with the URIs and signing key of the machine's own
# bookworm source.
add_backports() {
  grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 1
  local file uris='' key=''
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    uris=$(awk -v RS='' '/\nSuites:[^\n]*bookworm( |\n|$)/ && /Components:[^\n]*main/' "$file" |
           sed -n 's/^URIs: *//p' | head -n 1)
    key=$(awk -v RS='' '/\nSuites:[^\n]*bookworm( |\n|$)/ && /Components:[^\n]*main/' "$file" |
          sed -n 's/^Signed-By: *//p' | head -n 1)
    [ -n "$uris" ] && break
  done
  if [ -n "$uris" ]; then
    printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\n%s' "$uris" \
      "${key:+Signed-By: $key
}" | "${run_as_root[@]}" tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
  else
    local line
    line=$(grep -hE '^deb (\[[^]]*\] )?[^ ]+ bookworm( |$)' /etc/apt/sources.list 2>/dev/null |
           head -n 1)
    [ -n "$line" ] || { echo "No bookworm source to take backports from" >&2; exit 1; }
    echo "$line" | sed 's/ bookworm / bookworm-backports /; s/ bookworm$/ bookworm-backports/' |
      "${run_as_root[@]}" tee /etc/apt/sources.list.d/bookworm-backports.list >/dev/null
  fi
  return 0
}

qemu_current() {
  installed qemu-user-static &&
    dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user-static)" ge \
      "$qemu_least_version"
}

need_update=false
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${run_as_root[@]}" dpkg --add-architecture i386
  need_update=true
fi
if add_backports; then
  need_update=true
fi

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
qemu_installed_now=false
if [ ${#missing[@]} -gt 0 ] || ! qemu_current; then
  [ ${#missing[@]} -gt 0 ] && echo "Installing: ${missing[*]}"
  "${apt_get[@]}" update
  need_update=false
  if [ ${#missing[@]} -gt 0 ]; then
    "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"
  fi
  if ! qemu_current; then
    echo "Installing from bookworm-backports: ${backports_packages[*]}"
    "${apt_get[@]}" install -y --no-install-recommends -t bookworm-backports \
      "${backports_packages[@]}"
    qemu_installed_now=true
  fi
fi
if $need_update; then
  "${apt_get[@]}" update
fi

# i386 programs run through QEMU. The F flag opens the interpreter once, at
# registration, so a registration older than the installed QEMU is renewed.
if [ ! -e "$binfmt/register" ]; then
  "${run_as_root[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
fi
entry=$binfmt/qemu-i386
if [ -e "$entry" ] && { $qemu_installed_now || ! grep -qx 'enabled' "$entry" ||
                        ! grep -qx "interpreter $qemu_i386" "$entry" ||
                        ! grep -q '^flags:.*F' "$entry"; }; then
  echo -1 | "${run_as_root[@]}" tee "$entry" >/dev/null
fi
if [ ! -e "$entry" ]; then
  echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu_i386"':F' |
    "${run_as_root[@]}" tee "$binfmt/register" >/dev/null
fi
