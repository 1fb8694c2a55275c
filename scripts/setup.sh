#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when some are
# missing: compilers (native, clang for the fuzzers, MinGW for Windows), CMake,
# Ninja, GoogleTest's sources, Wine (with the i386 architecture for wine32),
# Xvfb and the tools the end-to-end tests use. As root it runs apt-get itself,
# otherwise through sudo. With everything there it does nothing and prints
# nothing. scripts/demo.sh, scripts/test.sh and .ci/run call it first.
set -euo pipefail

packages=(cmake ninja-build g++ googletest clang libclang-rt-14-dev
          g++-mingw-w64-i686-posix binutils-mingw-w64-i686
          g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          wine wine64 wine32:i386 file xvfb xauth xdotool imagemagick python3-dbfread)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
need_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1
((${#missing[@]} || need_i386)) || exit 0

if ((EUID == 0)); then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: run this script as root (or install sudo) to install them" >&2
  exit 1
fi

if ((need_i386)); then
  echo "== setup: adding the i386 architecture (for wine32)"
  "${as_root[@]}" dpkg --add-architecture i386
  installed wine32:i386 || [[ " ${missing[*]} " == *" wine32:i386 "* ]] || missing+=(wine32:i386)
fi
echo "== setup: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
echo "== setup: done"
