#!/usr/bin/env bash
# The layering check finds what it is for: a lower folder including a higher
# one, and two units that include each other; and passes a tree without.
set -euo pipefail
check=$(dirname "$0")/layering.py
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/verdict/check" "$tree/src/verdict/outputs"
printf '#include "verdict/check/a.h"\n' > "$tree/src/verdict/check/b.h"
printf '#include "verdict/check/b.h"\n' > "$tree/src/verdict/check/a.h"
printf '#include "verdict/outputs/printer.h"\n' > "$tree/src/verdict/check/check.cpp"
printf '#include "verdict/check/a.h"\n' > "$tree/src/verdict/outputs/printer.h"

status=0
out=$(python3 "$check" "$tree") || status=$?
[ "$status" -eq 1 ] || { echo "expected status 1, got $status"; exit 1; }
grep -qx 'verdict/check/check.cpp includes verdict/outputs/printer.h, a folder above its own' <<<"$out" ||
  { echo "upward include not found in: $out"; exit 1; }
grep -qx 'verdict/check/a includes, through others, itself' <<<"$out" ||
  { echo "loop not found in: $out"; exit 1; }

rm "$tree/src/verdict/check/a.h" "$tree/src/verdict/check/check.cpp"
python3 "$check" "$tree" || { echo "a sound tree was refused"; exit 1; }
echo ok
