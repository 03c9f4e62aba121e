#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12. Idempotent: when
# everything is present it returns at once without touching apt.
set -euo pipefail

packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32 wine64 cmake ninja-build make
          googletest clang libclang-rt-14-dev zip llvm lld doxygen libxml2-utils clang-format)

missing=()
have_i386=0
dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 && have_i386=1
for p in "${packages[@]}"; do
  if [ "$p" = wine32 ]; then q="wine32:i386"; else q="$p"; fi
  dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q 'install ok installed' || missing+=("$q")
done

if [ "$have_i386" = 1 ] && [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

commands=()
[ "$have_i386" = 1 ] || commands+=("dpkg --add-architecture i386")
commands+=("apt-get update")
commands+=("DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}")

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]:-(i386 architecture)}" >&2
  echo "install-deps: run these as root, then try again:" >&2
  for c in "${commands[@]}"; do echo "    $c" >&2; done
  exit 1
fi

echo "install-deps: installing ${missing[*]:-(i386 architecture)}"
for c in "${commands[@]}"; do
  echo "+ $c"
  eval "$c"
done
