#!/bin/bash
# Lists what still stands in for a subsystem not yet built: every
# KX_STAND_IN marker in the code ("owner  file:line  declaration") and every
# entry of the folders' proc lists that still says stand-in ("owner
# file:line  name  slot or signature"), then a count per owner.
set -euo pipefail
cd "$(dirname "$0")/.."
list=$({
  git grep -n -E '^\s*KX_STAND_IN\(' -- '*.cpp' '*.h' ':!include/stand_in.h' |
    sed -E 's/^([^:]+):([0-9]+):\s*KX_STAND_IN\(([^)]*)\)\s*(.*)$/\3\t\1:\2\t\4/'
  git grep -n -E '^KX_(PROC|SERVICE)_STAND_IN\(' -- '*/procs.def' |
    sed -E 's#^(([^/:]+)/[^:]+):([0-9]+):KX_(PROC|SERVICE)_STAND_IN\(([^,]+), (.*)\)$#\2\t\1:\3\t\5\t\6#'
} | sort -s -k1,1)
[ -n "$list" ] && printf '%s\n' "$list"
printf '%s\n' "$list" | awk -F'\t' 'NF {n[$1]++} END {for (o in n) printf "%s: %d standing in\n", o, n[o]}' | sort
