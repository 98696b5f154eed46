#!/usr/bin/env bash
# Removes what one `make install` wrote: every file in its manifest, then
# the program's own directories (share/voxtrellan, share/doc/voxtrellan
# and the like) once they are empty. Shared directories such as bin/ or
# share/man/man1/ stay, even when this leaves them empty, unless the
# install went into a staging tree (DESTDIR): every directory there was
# made by installs, and an empty one is removed up to DESTDIR itself.
#   dist/uninstall.sh MANIFEST PREFIX [DESTDIR]
# The manifest lists installed paths under PREFIX (CMake leaves DESTDIR
# out); one naming a file outside PREFIX is refused whole, so a list from
# another install never removes anything.
set -eu
manifest=$1
prefix=${2%/}
destdir=${3:-}
destdir=${destdir%/}
if [ ! -f "$manifest" ]; then
  echo "uninstall: no install into $destdir$prefix is recorded in this build ($manifest)" >&2
  exit 1
fi
paths=()
while IFS= read -r path || [ -n "$path" ]; do
  [ -z "$path" ] && continue
  case "/${path#"$prefix"/}/" in
    */../*|*/./*|//*) echo "uninstall: $manifest names $path, not a file under $prefix; nothing removed" >&2
                      exit 1 ;;
  esac
  case "$path" in
    "$prefix"/*) paths+=("$path") ;;
    *) echo "uninstall: $manifest names $path, outside $prefix; nothing removed" >&2
       exit 1 ;;
  esac
done < "$manifest"

for path in "${paths[@]}"; do
  file=$destdir$path
  if [ -L "$file" ] || [ -f "$file" ]; then
    rm -f -- "$file"
    echo "-- Removed: $file"
  fi
  # Up from the file, the empty directories that are the program's own
  # (or any, in a staging tree).
  dir=${path%/*}
  while [ -n "$dir" ] && { [ -n "$destdir" ] ||
        { [ "$dir" != "$prefix" ] && [[ "/${dir#"$prefix"/}/" == */voxtrellan*/* ]]; }; }; do
    rmdir -- "$destdir$dir" 2>/dev/null || break
    echo "-- Removed: $destdir$dir/"
    dir=${dir%/*}
  done
done
rm -f -- "$manifest"
