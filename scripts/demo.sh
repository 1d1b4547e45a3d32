#!/bin/bash
# Builds what is needed and shows the command stream of a small scene (a
# quad drawn in immediate mode and a triangle drawn from a vertex array) as
# the adapter's decoder reads it from a command trace file, then the
# simulated platform: the display driver's X extensions and a screen brought
# up by the driver under the host library.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build >/dev/null
build/bin/korvex-decode tools/samples/quad_and_triangle.trace

# The simulated platform: an X client sees the display driver's extensions.
echo
echo "X extensions served by the simulated display driver:"
build/bin/korvex-run --quiet -- xdpyinfo | grep -E 'KORVEX23DRI|XFree86-DRI'
# A GL program brings up a screen through the host library and the driver.
LIBGL_DEBUG=1 build/bin/korvex-run --quiet -- glxinfo -B 2>&1 | grep -E '^libGL' || true
