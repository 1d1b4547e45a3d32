#!/bin/bash
# Installs what is missing, builds the five driver builds, the simulated
# platform, the tools and the tests, and runs the whole suite.
#
#   scripts/test.sh             all five builds, every test
#   scripts/test.sh --sanitize  the Pentium3 build with ASan and UBSan, then
#                               the layout-free code as an x86-64 target with
#                               ASan and UBSan: its tests and a bounded fuzz
#                               run of the decoder and the adapter
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done

if [ "$sanitize" -eq 1 ]; then
  scripts/install-deps.sh --sanitize
else
  scripts/install-deps.sh
fi

jobs=$(nproc)
if [ "$sanitize" -eq 1 ]; then
  build=build-sanitize
  # AddressSanitizer needs i386 programs to run natively: under a user-mode
  # emulator its shadow-memory set-up never finishes.  There the build keeps
  # UndefinedBehaviorSanitizer alone.
  sanitizers=address,undefined
  probe=$(mktemp -d)
  echo 'int main() { int* p = new int[2]; p[1] = 1; int r = p[1]; delete[] p; return r - 1; }' > "$probe/a.cpp"
  if ! { g++ -m32 -fsanitize=address "$probe/a.cpp" -o "$probe/a" && timeout 30 "$probe/a"; } >/dev/null 2>&1; then
    echo "AddressSanitizer does not run on this machine's i386 emulation: building with UndefinedBehaviorSanitizer only"
    sanitizers=undefined
  fi
  rm -rf "$probe"
  cmake -S . -B "$build" -G Ninja -DKORVEX_SANITIZE=$sanitizers -DKORVEX_TARGETS=pentium3
else
  build=build
  cmake -S . -B "$build" -G Ninja
fi
cmake --build "$build" -j "$jobs"
rm -rf "$build/piglit"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
# The piglit tests pass when they do no worse than expected; the summary
# says which do better.
tests/piglit/summary.sh "$build"
[ "$status" -eq 0 ] || exit "$status"

if [ "$sanitize" -eq 1 ]; then
  # The i386 builds run under an emulator where AddressSanitizer cannot;
  # the code that does not depend on their layouts runs natively here.
  cmake -S tests/native -B build-native -G Ninja -DCMAKE_CXX_COMPILER=clang++
  cmake --build build-native -j "$jobs"
  ctest --test-dir build-native --output-on-failure -j "$jobs"
fi
