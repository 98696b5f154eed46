#!/usr/bin/env bash
# Checks that the units of the tree use each other one way only, by what
# their files include and by the functions their objects call:
#
#   tools/units.sh SOURCE_DIR [BUILD_DIR]
#
# A unit is a folder. Each may use only the units its README.md names on
# its "Uses:" line (and itself); a folder of product code without one is
# refused until it is given its place. In the flat folders, platform/ and door/, each header is a subject
# of its own: there a unit is a header with the .cpp files that include it
# first (their own header), and these must not use each other in a circle
# either. Across the whole product no header includes itself round a
# circle of headers. The calls are read from the objects of BUILD_DIR
# (nm); without it only the includes are checked. Tests, fuzz targets and
# fixtures are not product code and are not looked at.
#
# Prints each fault and exits 1; prints nothing and exits 0 when all holds.
set -euo pipefail

src=${1:?usage: units.sh SOURCE_DIR [BUILD_DIR]}
build=${2:-}
cd "$src"

# Each unit says in its README.md what it is for and, on a line of its
# own, "Uses: UNIT ..." (or "Uses: nothing"): the units it may use.
units=$(for u in platform attach kit door; do [ -d "$u" ] && echo "$u"; done)
allowed=$(find $units -name README.md | sort | while read -r r; do
  uses=$(sed -n 's/^Uses: *//p' "$r" | head -n 1)
  [ "$uses" = nothing ] && uses=
  echo "$(dirname "$r"): $uses"
done)
flat='platform door'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find $units \( -name '*.cpp' -o -name '*.h' \) |
  grep -Ev '_(test|fuzz|bench)\.(cpp|h)$|_fixtures\.h$' | sort >"$work/files" || true

# "FROM TO include" for every include of a product file by a product file,
# and each .cpp file's own header: the include it starts with, when that is
# one of ours (main.cpp starts with the system's and is a subject alone)
xargs awk -v list="$work/files" -v own="$work/own" '
  BEGIN { while ((getline f < list) > 0) ours[f] = 1 }
  FNR == 1 { first = 1 }
  /^#include / {
    if (match($0, /^#include "[^"]*"/)) {
      t = substr($0, 11, RLENGTH - 11)
      if (t in ours) {
        print FILENAME, t, "include"
        if (first && FILENAME ~ /\.cpp$/) print FILENAME, t > own
      }
    }
    first = 0
  }' <"$work/files" >"$work/edges"
touch "$work/own"

# the calls: an object's undefined symbol that another product object defines
if [ -n "$build" ] && [ -d "$build/CMakeFiles" ]; then
  find "$build/CMakeFiles" -name '*.o' \( -path '*/vox_platform.dir/*' -o -path '*/vox_attach.dir/*' \
    -o -path '*/vox_kit.dir/*' -o -path '*/vox_door.dir/*' -o -path '*/voxtrellan.dir/*' \) |
    while read -r o; do
      s=${o#*.dir/}
      s=${s%.o}
      grep -qxF "$s" "$work/files" || continue # an object of a file since moved
      nm -g --defined-only "$o" | awk -v s="$s" 'NF == 3 && $2 ~ /^[TDBR]$/ { print "D", $3, s }'
      nm -g -u "$o" | awk -v s="$s" '{ print "U", $NF, s }'
    done >"$work/symbols"
  awk 'FNR == NR { if ($1 == "D") at[$2] = $3; next }
       $1 == "U" && ($2 in at) && at[$2] != $3 { print $3, at[$2], "call:" $2 }' \
    "$work/symbols" "$work/symbols" >>"$work/edges"
fi

status=0

# 1. Units use only the units below them.
awk -v allowed="$allowed" -v list="$work/files" '
  function unit(f) { sub(/\/[^\/]*$/, "", f); return f }
  BEGIN {
    n = split(allowed, rows, "\n")
    for (i = 1; i <= n; i++) {
      if (rows[i] == "") continue
      split(rows[i], kv, ":")
      known[kv[1]] = 1
      m = split(kv[2], uses, " ")
      for (j = 1; j <= m; j++) may[kv[1], uses[j]] = 1
    }
    while ((getline f < list) > 0)
      if (!(unit(f) in known) && !(unit(f) in told)) {
        print "units: " unit(f) "/ has no place among the units: no README.md with a Uses: line"; told[unit(f)] = 1; bad = 1
      }
  }
  {
    a = unit($1); b = unit($2)
    if (a != b && !((a, b) in may) && !(($1, $2) in shown)) {
      print "units: " a " may not use " b ": " $1 " -> " $2 " (" $3 ")"; shown[$1, $2] = 1; bad = 1
    }
  }
  END { exit bad }' "$work/edges" || status=1

# 2. In the flat folders, no circle of subjects; 3. no circle of headers.
awk -v flat="$flat" '
  function unit(f) { sub(/\/[^\/]*$/, "", f); return f }
  function subject(f) { return (f in own) ? own[f] : f }
  BEGIN { n = split(flat, fl, " "); for (i = 1; i <= n; i++) isflat[fl[i]] = 1 }
  FILENAME ~ /own$/ { own[$1] = $2; next }
  {
    a = subject($1); b = subject($2)
    if (a != b && unit(a) == unit(b) && (unit(a) in isflat)) print a, b
  }' "$work/own" "$work/edges" >"$work/subjects"
awk '$3 == "include" && $1 ~ /\.h$/ { print $1, $2 }' "$work/edges" >"$work/headers"

# 4. The units' own Uses: lines name no circle of units.
echo "$allowed" | awk -F: 'NF == 2 { n = split($2, u, " "); for (i = 1; i <= n; i++) print $1, u[i] }' \
  >"$work/units"

for graph in units subjects headers; do
  if ! tsort "$work/$graph" >/dev/null 2>"$work/loop"; then
    echo "units: these $graph use each other in a circle:"
    sed -n 's/^tsort: //p' "$work/loop" | grep -v 'input contains a loop' | sed 's/^/  /'
    status=1
  fi
done

exit $status
