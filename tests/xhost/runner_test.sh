#!/bin/bash
# korvex-run end to end: a display with both extensions, the program's exit
# status passed back, knobs passed on, and a GL program reaching the driver.
set -u
build=${1:?build directory}
run="$build/bin/korvex-run"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

out=$("$run" --quiet -- xdpyinfo 2>&1)
grep -qx '    KORVEX23DRI' <<<"$out" || fail "xdpyinfo does not list KORVEX23DRI"
grep -qx '    XFree86-DRI' <<<"$out" || fail "xdpyinfo does not list XFree86-DRI"

"$run" --quiet -- sh -c 'exit 7'
[ $? -eq 7 ] || fail "the program's exit status is not passed back"

out=$("$run" --quiet --ext-version none -- xdpyinfo 2>&1)
grep -q 'KORVEX23DRI' <<<"$out" && fail "--ext-version none still lists KORVEX23DRI"

# Environment the driver reads passes through; DISPLAY and the library path
# point at the platform.
out=$(_OGL_DL_STRIPIFY=3 LIBGL_DEBUG=1 "$run" --quiet --target pentium4 -- \
      sh -c 'echo "$_OGL_DL_STRIPIFY $LIBGL_DEBUG $DISPLAY $LIBGL_DRIVERS_PATH $LD_LIBRARY_PATH $QEMU_CPU"')
read -r strip debug display drivers libpath cpu <<<"$out"
[ "$strip" = 3 ] && [ "$debug" = 1 ] || fail "_OGL_ and LIBGL_DEBUG do not pass through: $out"
[[ "$display" == :* ]] || fail "DISPLAY not set: $out"
[ "$drivers" = "$build/dri/pentium4" ] || fail "--target does not choose the build: $out"
[[ "$libpath" == "$build/lib"* ]] || fail "the host library is not first in the library path: $out"
# The run's emulated processor is the build's class unless --cpu names one.
[ "$cpu" = "pentium3,+sse2" ] || fail "--target pentium4 does not run on an SSE2 processor: $out"
out=$(QEMU_CPU=max "$run" --quiet --target pentium -- sh -c 'echo "$QEMU_CPU"')
[ "$out" = pentium2 ] || fail "--target pentium does not run on the lowest class: $out"
out=$("$run" --quiet --target athlon --cpu max -- sh -c 'echo "$QEMU_CPU"')
[ "$out" = max ] || fail "--cpu does not choose the processor: $out"

# A real GL program reaches the driver and the driver brings the screen up.
out=$(LIBGL_DEBUG=1 "$run" --quiet -- glxinfo -B 2>&1)
grep -q 'libGL: screen 0: direct rendering through korvex23_dri.so' <<<"$out" ||
  fail "glxinfo did not bring up the screen through the driver: $out"

# A knob given to the runner reaches the display driver, and the driver
# refuses what it must.
out=$("$run" --quiet --devpriv-size 80 -- glxinfo -B 2>&1)
grep -q 'ERROR: DDX driver parameter mismatch: got 80 bytes, but expected 84 bytes.' <<<"$out" ||
  fail "the device-record size knob did not reach the driver: $out"

# The preload reaches the i386 programs a 64-bit program starts, and ld.so
# says nothing in the 64-bit ones (the shell, the X client).
err=$("$run" --quiet -- sh -c 'xdpyinfo >/dev/null && glxinfo -B' 2>&1 >"$tmp/out")
grep -q 'direct rendering: Yes' "$tmp/out" || fail "glxinfo started by a shell did not render directly: $(cat "$tmp/out")"
[ -z "$err" ] || fail "a run through a 64-bit shell wrote to stderr: $err"

# A program that ends by a signal, by the runner's time-out or by a signal
# the runner passes on still gets the adapter's report, made from the device.
# (What glxgears has drawn by then depends on the machine's load; the
# report's packets, written from its context's creation on, do not.)
report_of() { sed -n "s/^  $1  *\([0-9][0-9]*\)\$/\1/p" "$tmp/err"; }
"$run" --report json "$tmp/killed.json" -- sh -c 'glxinfo -B >/dev/null; kill -KILL $$' 2>"$tmp/err"
status=$?
[ "$status" -eq 137 ] || fail "a program killed by SIGKILL ends the run with $status, not 137"
[ "$(report_of packets)" -gt 0 ] 2>/dev/null || fail "no report after SIGKILL: $(cat "$tmp/err")"
grep -q '"packets": [1-9]' "$tmp/killed.json" || fail "no JSON report after SIGKILL: $(cat "$tmp/killed.json")"

# The program has drawn once it has made the ready file; on a machine too
# loaded to get there within the time-out only the stop itself is checked.
"$run" --timeout 8 -- sh -c "glxinfo -B >/dev/null && touch '$tmp/ready' && exec sleep 600" >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 124 ] || fail "a program stopped by --timeout ends the run with $status, not 124"
grep -q 'stopping sh after 8 seconds' "$tmp/err" || fail "no time-out line: $(cat "$tmp/err")"
if [ -e "$tmp/ready" ]; then
  [ "$(report_of packets)" -gt 0 ] 2>/dev/null || fail "no report of the program's packets after --timeout: $(cat "$tmp/err")"
fi

# SIGTERM and SIGINT to the runner reach the program, which they end (with
# SIGINT restored to its default, which a shell's background start ignores).
# (The runner starts as from a terminal: a shell's background start would
# have it ignore SIGINT.)
for sig in TERM INT; do
  (trap - INT; exec "$run" -- glxgears) >/dev/null 2>"$tmp/err" &
  runner=$!
  for _ in $(seq 1 300); do
    pgrep -f -P "$runner" glxgears >/dev/null && break
    sleep 0.1
  done
  sleep 3  # and has drawn
  kill -s "$sig" "$runner"
  wait "$runner"
  status=$?
  want=$((128 + $(kill -l "$sig")))
  [ "$status" -eq "$want" ] || fail "SIG$sig to the runner ends the run with $status, not $want"
  [ "$(report_of packets)" -gt 0 ] 2>/dev/null || fail "no report of glxgears' packets after SIG$sig: $(cat "$tmp/err")"
done

if [ "$failures" -eq 0 ]; then echo "runner: all checks passed"; fi
exit "$failures"
