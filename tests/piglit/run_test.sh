#!/bin/bash
# Runs one of piglit's tests through korvex-run and compares its result with
# the one expected.txt gives it.
#
#   run_test.sh BUILD_DIR PIGLIT_DIR TARGET 'TEST NAME'
#
# The command line is the one of piglit's quick_gl list, with -auto (and
# -fbo for a test the list runs concurrently), as piglit's own runner gives
# it.  Results rank pass, warn, fail, skip, timeout, crash: a result worse
# than expected fails, a better one passes and says so.  The result is also
# kept in BUILD_DIR/piglit/ for summary.sh.
set -u
build=${1:?build directory}
piglit=${2:?piglit directory}
target=${3:?driver build}
name=${4:?test name}
here=$(cd "$(dirname "$0")" && pwd)
# Seconds a test may run (under emulation) before the runner stops it.
limit=${KORVEX_PIGLIT_TIMEOUT:-120}

rank() {
  case "$1" in
    pass) echo 0 ;; warn) echo 1 ;; fail) echo 2 ;; skip) echo 3 ;; timeout) echo 4 ;; crash) echo 5 ;;
    *) echo 9 ;;
  esac
}

# The expected line: name | result | issue | reason.
line=$(awk -F' *[|] *' -v n="$name" '!/^#/ && $1 == n { print; exit }' "$here/expected.txt")
[ -n "$line" ] || { echo "$name is not in expected.txt"; exit 1; }
expected=$(awk -F' *[|] *' '{ print $2 }' <<<"$line")
# A test expected to time out shows that in less time.
[ "$expected" = timeout ] && [ -z "${KORVEX_PIGLIT_TIMEOUT:-}" ] && limit=30

# The test's entry in the quick_gl list: its command as a Python list and
# whether piglit runs it concurrently.
entry=$(zcat "$piglit/tests/quick_gl.xml.gz" | sed 's/<Test /\n<Test /g' | grep -F "<Test type=\"gl\" name=\"$name\">")
[ -n "$entry" ] || { echo "$name is not in piglit's quick_gl list"; exit 1; }
list=$(sed -n 's/.*<option name="command" value="\[\([^]]*\)\]".*/\1/p' <<<"$entry")
command=()
IFS=',' read -r -a words <<<"$list"
for w in "${words[@]}"; do
  w=${w# }
  w=${w#\'}
  command+=("${w%\'}")
done
command[0]="$piglit/bin/${command[0]}"
command+=(-auto)
grep -q '<option name="run_concurrent" value="True"' <<<"$entry" && command+=(-fbo)

echo "korvex-run --target $target --timeout $limit -- ${command[*]}"
out=$(LD_LIBRARY_PATH="$piglit/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
      "$build/bin/korvex-run" --target "$target" --timeout "$limit" -- "${command[@]}" 2>&1 </dev/null)
status=$?
echo "$out"

result=$(sed -n 's/^PIGLIT: {"result": "\([a-z]*\)".*/\1/p' <<<"$out" | tail -n 1)
if [ "$status" -eq 124 ]; then
  result=timeout
elif [ "$status" -gt 128 ]; then
  result=crash
elif [ -z "$result" ]; then
  result=fail
elif [ "$status" -eq 3 ] && [ "$result" = pass ]; then
  result=fail  # passed, but the adapter recorded protocol errors
fi

mkdir -p "$build/piglit"
echo "$name|$expected|$result" > "$build/piglit/$(tr -c 'A-Za-z0-9.-' '_' <<<"$name").result"
echo "result: $result (expected $expected)"
if [ "$(rank "$result")" -gt "$(rank "$expected")" ]; then
  echo "WORSE than expected: $name gives $result, expected.txt says $expected"
  exit 1
fi
if [ "$(rank "$result")" -lt "$(rank "$expected")" ]; then
  echo "BETTER than expected: $name now gives $result; update its line in tests/piglit/expected.txt"
fi
exit 0
