#!/bin/bash
# Installs what a fresh Debian machine lacks to build and test the driver:
# the i386 toolchain and libraries, OSMesa as the reference GL of the state
# tests, the X server used by the simulated platform, the dynamic user-mode
# emulator that the instruction-counting benchmarks load their plugin into,
# Debian's piglit as an external GL test suite, and, where the kernel cannot
# run 32-bit programs itself, a user-mode emulator registered for them.
#
#   scripts/install-deps.sh             what the five builds and the suite need
#   scripts/install-deps.sh --sanitize  also clang with its sanitizer and fuzzer
#                                       runtimes and the x86-64 GoogleTest, for
#                                       the x86-64 sanitizer build (tests/native)
set -euo pipefail

# Packages of the machine's own architecture are named with it: a
# multi-arch package installed for i386 as well is ambiguous to dpkg -s
# without one, and would be installed again on every run.
native=$(dpkg --print-architecture)
packages=(g++-multilib cmake ninja-build pkg-config file binutils
          libdrm-dev:i386 libx11-dev:i386 libxext-dev:i386
          libgtest-dev:i386 libbenchmark-dev:i386 "libgl-dev:$native"
          xvfb x11-utils mesa-utils:i386 libosmesa6-dev:i386 qemu-user-static qemu-user
          libwaffle-1-0:i386 libxkbcommon0:i386 libwayland-client0:i386 libegl1:i386)
for arg in "$@"; do
  case "$arg" in
    --sanitize) packages+=(clang libclang-rt-dev "libgtest-dev:$native") ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

# Can this machine run an i386 program?
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main(void) { return 0; }' > "$probe/p.c"
gcc -m32 "$probe/p.c" -o "$probe/p"
if ! "$probe/p" 2>/dev/null; then
  echo "the kernel does not run i386 programs: registering the user-mode emulator"
  mountpoint -q /proc/sys/fs/binfmt_misc || $sudo mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      | $sudo tee /proc/sys/fs/binfmt_misc/register >/dev/null
  fi
  "$probe/p" || { echo "i386 programs still cannot run here" >&2; exit 1; }
fi

# Piglit: the package cannot be installed on this distribution (its Python
# side), and the tests need only its programs, their libraries (found
# through the library path, the programs' run path being the package's own
# place) and the quick_gl test list; those are unpacked where
# tests/piglit/CMakeLists.txt looks for them.
piglit=${KORVEX_PIGLIT_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvex23_dri/piglit}
if [ ! -s "$piglit/tests/quick_gl.xml.gz" ]; then
  echo "unpacking piglit's programs into $piglit"
  deb=$(mktemp -d)
  download() { (cd "$deb" && apt-get download -q piglit:i386); }
  download || { $sudo apt-get update -q && download; }
  rm -rf "$piglit.new"
  mkdir -p "$piglit.new"
  dpkg-deb --fsys-tarfile "$deb"/piglit_*_i386.deb |
    tar -x -C "$piglit.new" --strip-components=5 --wildcards \
      './usr/lib/i386-linux-gnu/piglit/bin/*' './usr/lib/i386-linux-gnu/piglit/lib/*' \
      ./usr/lib/i386-linux-gnu/piglit/tests/quick_gl.xml.gz
  rm -rf "$deb" "$piglit"
  mv "$piglit.new" "$piglit"
fi
