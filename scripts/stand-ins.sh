#!/bin/bash
# Lists the functions that still stand in for a subsystem not yet built:
# one line per KX_STAND_IN marker, "owner  file:line  declaration".
set -euo pipefail
cd "$(dirname "$0")/.."
git grep -n -E '^\s*KX_STAND_IN\(' -- '*.cpp' '*.h' ':!include/stand_in.h' |
  sed -E 's/^([^:]+):([0-9]+):\s*KX_STAND_IN\(([^)]*)\)\s*(.*)$/\3\t\1:\2\t\4/' |
  sort
