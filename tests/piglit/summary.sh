#!/bin/bash
# Prints what the piglit tests of the last ctest run gave against
# expected.txt: how many pass, and each test whose result changed.
#
#   summary.sh BUILD_DIR
set -u
build=${1:?build directory}
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
results=("$build"/piglit/*.result)
[ ${#results[@]} -gt 0 ] || exit 0
total=$(grep -c '^[^#].*|' "$here/expected.txt")
pass=0
changed=()
for f in "${results[@]}"; do
  IFS='|' read -r name expected result <"$f"
  [ "$result" = pass ] && pass=$((pass + 1))
  [ "$result" = "$expected" ] || changed+=("  $name: $result (expected $expected)")
done
echo "piglit: $pass of $total tests pass (${#results[@]} run)"
if [ ${#changed[@]} -gt 0 ]; then
  echo "piglit results that differ from tests/piglit/expected.txt:"
  printf '%s\n' "${changed[@]}"
fi
