#!/usr/bin/env bash
# Makes the README's pictures of the bulletins from a sample poll:
# docs/bulletin-ansi.png (the ANSI bulletin through ansilove) and
# docs/bulletin-html.png (the web page in headless chromium, a phone's
# width). Needs a built door (make build), python3, ansilove, chromium.
#   tools/pictures.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
root=$PWD
door=$root/${1:-build}/voxtrellan
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/kelvo.dat" <<'PY'
import struct, sys
SIZE = 39204
b = bytearray(SIZE)
questions = [
    ("Best editor", "Which editor do you write your messages in?", "Sysop Name",
     [("vi", 7), ("emacs", 4), ("QEdit", 2), ("the board's own line editor", 1)]),
    ("Modem", "What speed does your modem connect at?", "Alice Smith",
     [("2400", 1), ("14400", 3), ("28800", 5), ("telnet, no modem at all", 9)]),
    ("<script>alert(1)</script>", "Does this topic stay text?", "Mallory",
     [("Yes", 2), ("No", 0)]),
]
voters = 18
struct.pack_into("<h", b, 0, len(questions))
struct.pack_into("<h", b, 28002, voters)
for u in range(voters):
    name = b"Caller %d" % (u + 1)
    b[28004 + 36 * u:28004 + 36 * u + len(name)] = name
for q, (topic, text, by, answers) in enumerate(questions):
    for at, s in ((2 + 60 * q, topic), (1922 + 60 * q, text), (1202 + 36 * q, by)):
        b[at:at + len(s)] = s.encode("cp437")
    struct.pack_into("<h", b, 3122 + 2 * q, len(answers))
    u = 0
    for a, (answer, n) in enumerate(answers):
        at = 3162 + (20 * q + a) * 60
        b[at:at + len(answer)] = answer.encode("cp437")
        struct.pack_into("<h", b, 27202 + 2 * (20 * q + a), n)
        for _ in range(n):
            b[35204 + 20 * u + q] = 1
            u += 1
    struct.pack_into("<h", b, 27162 + 2 * q, u)
open(sys.argv[1], "wb").write(bytes(b))
PY

mkdir -p docs
(cd "$work" && "$door" bulletin --ansi >bulletin.ans && "$door" bulletin --html >bulletin.html)
ansilove -q -o "$root/docs/bulletin-ansi.png" "$work/bulletin.ans"
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
timeout 60 chromium "${sandbox[@]}" --headless --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --window-size=420,900 \
  --screenshot="$root/docs/bulletin-html.png" "file://$work/bulletin.html" 2>/dev/null
ls -l docs/bulletin-ansi.png docs/bulletin-html.png
