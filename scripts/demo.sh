#!/bin/bash
# Builds what is needed and shows the command stream of a small scene: a
# quad drawn in immediate mode and a triangle drawn from a vertex array, as
# the adapter's decoder reads them from a command trace file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target korvex-decode >/dev/null
build/bin/korvex-decode tools/samples/quad_and_triangle.trace
