#!/bin/bash
# Installs what is missing, builds the five driver builds, the simulated
# platform, the tools and the tests, and runs the whole suite.
#
#   scripts/test.sh             all five builds, every test
#   scripts/test.sh --sanitize  the Pentium3 build with ASan and UBSan
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh

jobs=$(nproc)
if [ "$sanitize" -eq 1 ]; then
  build=build-sanitize
  cmake -S . -B "$build" -G Ninja -DKORVEX_SANITIZE=ON -DKORVEX_TARGETS=pentium3
else
  build=build
  cmake -S . -B "$build" -G Ninja
fi
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
