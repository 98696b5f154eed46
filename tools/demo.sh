#!/usr/bin/env bash
# A local sysop session in this terminal: prepares a demo node directory
# with a local-call DORINFO1.DEF whose caller is the sysop, and starts the
# door there on the sysop console.
set -eu
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
demo="$top/demo"
mkdir -p "$demo/node1"
sysop_first=${VOX_SYSOP_FIRST:-Sysop}
sysop_last=${VOX_SYSOP_LAST:-Demo}
printf '%s\r\n' "VOXTRELLAN DEMO BOARD" "$sysop_first" "$sysop_last" "COM0" \
  "0 BAUD,N,8,1" "0" "$sysop_first" "$sysop_last" "Local console" "1" "255" "60" \
  > "$demo/node1/DORINFO1.DEF"
if [ ! -e "$demo/QV.ASC" ] && [ -e "$top/door/welcome/QV.ASC" ]; then
  cp "$top/door/welcome/"QV.* "$demo/"
fi
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "make run wants a terminal: it shows the sysop's local screen." >&2
  exit 1
fi
cd "$demo"
status=0
"$binary" --console tty node1 || status=$?
# The door tells the board why it ended through its exit code; here that
# is news, not a failure.
echo "The door ended with exit code $status."
