#!/usr/bin/env bash
# tools/units.sh finds each kind of fault in a small tree that has one of
# each (tools/units_fixture), and none in the tree itself when run there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# a call the includes do not show: platform/hidden_call.cpp calls the kit
mkdir -p "$work/CMakeFiles/vox_platform.dir/platform" "$work/CMakeFiles/vox_kit.dir/kit"
c++ -c -I "$here/units_fixture" -o "$work/CMakeFiles/vox_platform.dir/platform/hidden_call.cpp.o" \
  "$here/units_fixture/platform/hidden_call.cpp"
c++ -c -I "$here/units_fixture" -o "$work/CMakeFiles/vox_kit.dir/kit/kit.cpp.o" \
  "$here/units_fixture/kit/kit.cpp"

status=0
out=$(bash "$here/units.sh" "$here/units_fixture" "$work") && status=0 || status=$?
echo "$out"
expect() {
  if ! grep -qF -- "$1" <<<"$out"; then
    echo "units_test: expected: $1"
    exit 1
  fi
}
[ "$status" -eq 1 ] || { echo "units_test: the faults were not refused (exit $status)"; exit 1; }
expect "units: platform may not use kit: platform/upward.h -> kit/kit.h (include)"
expect "units: platform may not use kit: platform/hidden_call.cpp -> kit/kit.cpp (call:_Z12kit_functionv)"
expect "units: platform/newroom/ has no place among the units"
expect "units: these subjects use each other in a circle:"
expect "units: these headers use each other in a circle:"
for f in door/store.h door/screens.h kit/kit.h kit/other.h; do expect "  $f"; done

# Uses: lines that name each other in a circle are refused too
cp -r "$here/units_fixture" "$work/circle"
printf 'Uses: kit\n' >"$work/circle/platform/README.md"
out=$(bash "$here/units.sh" "$work/circle") && status=0 || status=$?
[ "$status" -eq 1 ] || { echo "units_test: a circle of Uses: lines was not refused"; exit 1; }
expect "units: these units use each other in a circle:"
echo "units_test: every fault found"
