#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small input in the target's own layout (see the comment at
the top of each *_fuzz.cpp). Run it again after changing a layout; files
it does not write are left alone (inputs the fuzzers found and were kept).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def crlf(lines):
    return b"".join(l.encode("latin-1") + b"\r\n" for l in lines)


# --- telnet_fuzz: offer flag, cut count - 1, cuts, peer bytes ---
IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
tn = {
    "plain": b"hello, door\r\n",
    "iac-iac": bytes([IAC, IAC, 65, IAC, IAC]),
    "negotiation": bytes([IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3, IAC, WILL, 0, IAC, DO, 24]),
    "refusals": bytes([IAC, DONT, 1, IAC, WONT, 3, IAC, DO, 99, IAC, WILL, 99]),
    "subneg": bytes([IAC, SB, 24, 0]) + b"ANSI" + bytes([IAC, IAC, IAC, SE]) + b"after",
    "cr-forms": b"a\r\0b\r\nc\rd\r",
    "commands": bytes([IAC, 241, IAC, 243, IAC, 244, IAC, 249, 66]),
    "endless-sub": bytes([IAC, SB, 31]) + b"x" * 200,
}
for i, (name, body) in enumerate(tn.items()):
    put("telnet_fuzz", name, bytes([i & 1, 2, 1, 5, 17]) + body)

# --- line_charset_fuzz: cut count, cuts, bytes (a caller's UTF-8, and
# the door's CP437 the other way) ---
cs = {
    "letters": "caf\u00e9 \u00bfqu\u00e9? \u2554\u2550\u2557 \u20ac".encode("utf-8"),
    "malformed": b"\xc3A\xa9\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xfe\xff",
    "door-output": b"\x1b[0;1;37;41m \xc9\xcd\xbb\x0c\x1b[2J\x01\x7f\x16\x01\x0f\x1b\xb0\r\n",
    "cp437-typed": b"UT\x82b \x84\x94\x81\xe1\r\xe2\x95\xc3\xc3\xa9",
}
for name, body in cs.items():
    put("line_charset_fuzz", name, bytes([3, 1, 2, 7]) + body)

# --- console_keys_fuzz: cut count - 1, cuts, terminal bytes ---
keys = {
    "letters": b"abcXYZ 123\r\t",
    "arrows": b"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1b[H\x1b[F",
    "function": b"\x1bOP\x1bOQ\x1b[15~\x1b[20~\x1b[24~\x1b[11~",
    "modified": b"\x1b[1;5C\x1b[1;3A\x1b[3;2~\x1b[5~\x1b[6~",
    "alt": b"\x1bh\x1bc\x1bJ\x1b\x1b",
    "utf8": "é€ñ☺".encode() + b"\xc3",
    "controls": bytes(range(0, 32)) + b"\x7f",
    "esc-alone": b"\x1b",
    "bad-csi": b"\x1b[999999999999A\x1b[;;;;;~\x1b[?1049h",
}
for i, (name, body) in enumerate(keys.items()):
    put("console_keys_fuzz", name, bytes([i & 3, 1, 3, 7, 2]) + body)

# --- emulator_fuzz: fill_area x1 y1 x2 y2 ch, then file bytes ---
emu = {
    "ansi-art": b"\x1b[2J\x1b[1;33;44mHello\x1b[0m\r\n\x1b[5;10H\x1b[7mX\x1b[K\x1b[s\x1b[10A\x1b[u",
    "ansi-odd": b"\x1b[;H\x1b[999;999H\x1b[1;2;3;4;5;6;7;8;9;10;11m\x1b[1234m\x1bX\x1b[2J",
    "avatar": b"\x16\x01\x1f\x16\x02Hi\x16\x03\x16\x04\x16\x05\x16\x06\x16\x07\x16\x08\x05\x0a*",
    "avatar-areas": b"\x16\x0a\x03\x02\x02\x14\x50\x16\x0b\x05\x01\x01\x19\x50"
                    b"\x16\x0c\x1e\x05\x10\x16\x0d\x2f\x41\x7f\x7f",
    "avatar-insert": b"abc\x16\x08\x01\x01\x16\x09XYZ\x16\x0e\x16\x0e\x0c",
    "repeat": b"\x19=\x50\x16\x19\x03ab\x00\x05\x16\x19\x7f" + b"p" * 130 + b"\x02",
    "substitutions": b"".join(bytes([6, c]) for c in b"0123456789:;ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
    "system-codes": b"".join(bytes([11, c]) for c in b"ABMNQRVZ") + b"\x0bX",
    "wrap-scroll": b"x" * 200 + b"\n" * 30 + b"\x08\x07\r",
}
fills = [b"\x01\x01\x50\x17\xb0", b"\x00\x00\xff\xff\x41", b"\x50\x17\x01\x01\x20",
         b"\x7f\x80\x81\xfe\x00"]
for i, (name, body) in enumerate(emu.items()):
    put("emulator_fuzz", name, fills[i % len(fills)] + body)

# --- drop_files_fuzz: format | exitinfo bit, node, [split lo hi], file ---
dorinfo = ["THE SPRINGFIELD BBS", "JOHN", "SYSOPSON", "COM2", "2400 BAUD,N,8,1", " 0",
           "HOMER", "SIMPSON", "SPRINGFIELD, USA", "1", "100", "45"]
chain = ["17", "THE HANDLE", "BART SIMPSON", "EL BARTO", "c5", "M", "c7", "03/04/26", "80",
         "24", "30", "0", "1", "1", "1", "    1799.00", "c17", "c18", "c19", "38400", "2",
         "c22", "PASSWORD", "c24", "c25", "c26", "c27", "c28", "c29", "c30"]
sfdoors = ["5", "LISA SIMPSON", "SAX", "c4", "19200", "1", "60", "c8", "c9", "TRUE", "20",
           "3", "4", "c14", "c15", "c16", "FALSE", "c18", "c19", "c20", "TRUE", "c22", "c23",
           "c24", "c25", "c26", "c27", "100", "200", "300", "555-1234", "SPRINGFIELD"]
doorsys = ["COM2:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "MARGE SIMPSON",
           "SPRINGFIELD, USA", "555-123-4567", "555-765-4321", "SECRET", "65535", "12",
           "12/01/26", "3600", "60", "GR", "24", "N", "1", "1", "12/31/99", "7", "3", "4", "0"]
doorsys_short = ["MARGE SIMPSON", "2", "19200", "30", "GR"]
callinfo = ["NED FLANDERS", "i2", "SPRINGFIELD", "40", "33", "MONO", "DIDDLY", "i8", "i9",
            "i10", "i11", "i12", "i13", "i14", "i15", "i16", "555-0000", "i18", "i19", "i20",
            "i21", "i22", "25", "i24", "i25", "i26", "i27", "i28", "COM3", "i30", "14400"]
door32 = ["2", "-1", "38400", "Mystic BBS", "12", "NED FLANDERS", "NEDDY", "50", "90", "1",
          "3"]


def exitinfo(size):
    b = bytearray((i * 37 + 11) & 0xFF for i in range(max(size, 1493)))
    strings = [(6, 35), (170, 8), (241, 35), (277, 25), (303, 15), (319, 12), (332, 12),
               (345, 5), (351, 8), (400, 5), (409, 8), (420, 5), (426, 8), (453, 5), (459, 15),
               (476 + 453, 35), (476 + 489, 80), (476 + 570, 8), (476 + 604, 8),
               (476 + 613, 8)]
    strings += [(476 + 2 + 9 * k, 8) for k in range(50)]
    strings += [(476 + 709 + 41 * k, 40) for k in range(5)]
    for at, mx in strings:
        b[at] = mx // 2 + 1
        for c in range(1, mx + 1):
            b[at + c] = ord("a") + (at + c) % 26
    b[0], b[1] = 0x60, 0x09
    return bytes(b[:size])


put("drop_files_fuzz", "dorinfo1", bytes([0, 1]) + crlf(dorinfo))
put("drop_files_fuzz", "dorinfo3-lf", bytes([0, 3]) + b"\n".join(l.encode() for l in dorinfo))
put("drop_files_fuzz", "chain", bytes([1, 0]) + crlf(chain))
put("drop_files_fuzz", "sfdoors", bytes([2, 0]) + crlf(sfdoors))
put("drop_files_fuzz", "doorsys", bytes([3, 0]) + crlf(doorsys))
put("drop_files_fuzz", "doorsys-short", bytes([3, 0]) + crlf(doorsys_short))
put("drop_files_fuzz", "callinfo", bytes([4, 0]) + crlf(callinfo))
put("drop_files_fuzz", "door32", bytes([5, 0]) + crlf(door32))
put("drop_files_fuzz", "exitinfo-basic", bytes([6, 1, 0, 0]) + exitinfo(476))
put("drop_files_fuzz", "exitinfo-ext", bytes([6, 1, 0, 0]) + exitinfo(1493))
t = crlf(chain)
put("drop_files_fuzz", "chain-exitinfo",
    bytes([9, 0]) + struct.pack("<H", len(t)) + t + exitinfo(1493))
put("drop_files_fuzz", "short-doorsys", bytes([3, 0]) + crlf(doorsys[:10]))
put("drop_files_fuzz", "long-line", bytes([1, 0]) + crlf(["1", "x" * 300] + chain[2:]))
put("drop_files_fuzz", "ctrl-z", bytes([2, 0]) + crlf(sfdoors[:8]) + b"\x1a" + crlf(sfdoors))

# --- poll_fuzz: question number | ANSI bit, poll file ---
POLL_SIZE = 39204


def poll(questions, users=(), votes=(), size=POLL_SIZE):
    b = bytearray(POLL_SIZE)
    struct.pack_into("<h", b, 0, len(questions))
    for q, (title, text, answers) in enumerate(questions):
        b[2 + 60 * q:2 + 60 * q + len(title)] = title.encode()
        by = b"Some Author"
        b[1202 + 36 * q:1202 + 36 * q + len(by)] = by
        b[1922 + 60 * q:1922 + 60 * q + len(text)] = text.encode()
        struct.pack_into("<h", b, 3122 + 2 * q, len(answers))
        for a, ans in enumerate(answers):
            at = 3162 + (q * 20 + a) * 60
            b[at:at + len(ans)] = ans.encode()
    struct.pack_into("<h", b, 28002, len(users))
    for u, name in enumerate(users):
        b[28004 + 36 * u:28004 + 36 * u + len(name)] = name.encode()
    for u, q, a in votes:
        b[35204 + 20 * u + q] = 1
        struct.pack_into("<h", b, 27162 + 2 * q, struct.unpack_from("<h", b, 27162 + 2 * q)[0] + 1)
        at = 27202 + 2 * (q * 20 + a)
        struct.pack_into("<h", b, at, struct.unpack_from("<h", b, at)[0] + 1)
    b = bytes(b)
    return b[:size] if size <= POLL_SIZE else b + bytes(range(256)) * ((size - POLL_SIZE) // 256)


three = [("Best editor", "Which one?", ["vi", "emacs"]), ("Pizza", "Topping?", ["cheese"]),
         ("Modem", "Speed?", ["2400", "14400", "28800"])]
put("poll_fuzz", "absent-empty", bytes([0x81]))
put("poll_fuzz", "three", bytes([0x81]) + poll(three, ["Other Voter"], [(0, 0, 1)]))
put("poll_fuzz", "three-plain-q3", bytes([0x03]) + poll(three, ["Sysop Name"], [(0, 2, 0)]))
put("poll_fuzz", "short-file", bytes([0x82]) + poll(three)[:5000])
put("poll_fuzz", "tail-kept", bytes([0x81]) + poll(three, size=POLL_SIZE + 512))
full = [("Q%d" % q, "Text %d" % q, ["A%d" % a for a in range(20)]) for q in range(20)]
put("poll_fuzz", "twenty-full", bytes([0x94]) + poll(full, ["Voter %d" % u for u in range(3)]))
put("poll_fuzz", "roster-full", bytes([0x81]) + poll(three, ["Voter %d" % u for u in range(200)]))
bad = bytearray(poll(three))
struct.pack_into("<h", bad, 0, 30000)
struct.pack_into("<h", bad, 28002, -5)
struct.pack_into("<h", bad, 3122, 99)
struct.pack_into("<h", bad, 27162, -32768)
bad[2:62] = b"T" * 60
put("poll_fuzz", "damaged-counts", bytes([0x81]) + bytes(bad))

# --- session_fuzz: setup, minutes, then (delay, kind, ...) events ---


def caller(delay, text):
    out = b""
    for i in range(0, len(text), 32):
        chunk = text[i:i + 32]
        out += bytes([delay if i == 0 else 0, ((len(chunk) - 1) << 3) | 0]) + chunk
    return out


def sysop_key(delay, index):
    return bytes([delay, 4, index])


def sysop_char(delay, ch):
    return bytes([delay, 6, ord(ch)])


def drop(delay):
    return bytes([delay, 7])


put("session_fuzz", "vote-and-leave",
    bytes([0, 60]) + b"".join(caller(10, k) for k in [b" ", b"V", b"1\r", b"1\r", b" ", b"\r", b"X"]))
put("session_fuzz", "plain-results",
    bytes([1, 30]) + b"".join(caller(10, k) for k in [b" ", b"C", b"1\r", b" ", b"\r", b"X"]))
put("session_fuzz", "local-add",
    bytes([2 | 16, 60]) + b"".join(sysop_char(10, c) for c in " A") +
    b"".join(sysop_char(2, c) for c in "Topic\rQuestion\rYes\rNo\r\rY") + sysop_char(10, "X"))
put("session_fuzz", "avatar-welcome",
    bytes([3 | 8, 60]) + caller(10, b" ") + caller(10, b"V") + caller(10, b"2\r") +
    caller(10, b"O") + caller(10, b"\r") + caller(10, b"Mine\r") + caller(10, b" "))
put("session_fuzz", "sysop-deletes",
    bytes([4, 60]) + b"".join(caller(10, k) for k in [b" ", b"D", b"1\r", b"Y", b"X"]))
put("session_fuzz", "chat",
    bytes([0, 60]) + caller(10, b" ") + sysop_key(10, 0) + caller(5, b"hello sysop\r") +
    b"".join(sysop_char(1, c) for c in "hi there, caller\r") + sysop_key(5, 11) + caller(10, b"X"))
put("session_fuzz", "page",
    bytes([0, 60]) + caller(10, b" ") + caller(10, b"P") + caller(10, b"Let me in\r") +
    sysop_key(60, 0) + sysop_key(20, 11))
# --- key_sequences_fuzz: steps (kind in the low two bits, an argument
# byte each), or 0xFF and bytes typed as they are. The keys' indices are
# those of kit/terminal_keys_test.h, read from it. ---
def terminal_keys():
    with open(os.path.join(HERE, "..", "kit", "terminal_keys_test.h")) as f:
        return [tuple(line.split('"')[1:4:2]) for line in f if line.strip().startswith('{"')]


tk = terminal_keys()


def key(terminal, name):
    return bytes([0, tk.index((terminal, name))])


def letters(text):
    return b"".join(bytes([1, ord(c) - 0x20]) for c in text)


put("key_sequences_fuzz", "every-key",
    b"".join(bytes([0, i]) + letters(chr(0x41 + i % 26)) for i in range(len(tk))))
put("key_sequences_fuzz", "linux-f1-to-f5",
    letters("ab") + key("Linux console", "F1") + letters("cd") + key("Linux console", "F2") +
    key("Linux console", "F3") + key("Linux console", "F4") + key("Linux console", "F5") +
    letters("e"))
put("key_sequences_fuzz", "urxvt-shifted",
    letters("ab") + key("urxvt", "Shift+Delete") + letters("x") + key("urxvt", "Shift+Home") +
    bytes([3, 2]) + letters("y") + key("urxvt", "Ctrl+Shift+Delete") + letters("z"))
put("key_sequences_fuzz", "meta",
    letters("a") + key("xterm", "Alt+x") + letters("b") + key("PuTTY", "Alt+Up") + letters("c") +
    key("xterm", "Alt+Backspace") + letters("d"))
put("key_sequences_fuzz", "esc-alone", letters("a") + bytes([2, 0]) + letters("b") + bytes([2, 15]))
put("key_sequences_fuzz", "raw",
    b"\xff" + b"ab\x1b[[Acd\x1b[3$x\x1bx\x1b[1;\x1b\x1b\x1b[9999999999999;;;?$~\x1bO2Pz\x08\x7f")

put("session_fuzz", "hot-keys",
    bytes([0, 60]) + caller(10, b" ") + sysop_key(10, 6) + sysop_key(10, 7) + sysop_key(10, 9) +
    sysop_key(10, 10) + sysop_key(10, 8) + caller(10, b"V") + sysop_key(10, 8) + sysop_key(10, 3) +
    sysop_key(10, 4) + sysop_key(10, 1))
put("session_fuzz", "drop-carrier", bytes([1, 60]) + caller(10, b" ") + caller(10, b"A") + drop(20))
put("session_fuzz", "time-up", bytes([0, 1]) + caller(10, b" ") + caller(200, b"V"))
put("session_fuzz", "lockout", bytes([0, 60]) + caller(10, b" ") + sysop_key(10, 5))
put("session_fuzz", "drop-to-bbs", bytes([1, 60]) + caller(10, b" ") + sysop_key(10, 2))
put("session_fuzz", "flood",
    bytes([0, 60]) + caller(10, b" ") + caller(1, bytes(range(256)) * 2) + caller(10, b"X"))
put("session_fuzz", "inactivity", bytes([0, 60]) + caller(10, b" "))
welcome = b"\x1b[2J" + b"line\r\n" * 30 + b"\x16\x01\x1e\x0bQ\x06W\r\n"
put("session_fuzz", "long-welcome",
    bytes([0 | 32, 60, len(welcome)]) + welcome + caller(10, b"Y") + caller(10, b"=") +
    caller(10, b" ") + caller(10, b"X"))
put("session_fuzz", "welcome-stop",
    bytes([1 | 32, 60, len(welcome)]) + welcome + caller(10, b"n") + caller(10, b" ") +
    caller(10, b"X"))

# --- check_fuzz and export_fuzz: a poll file ---
for target in ("check_fuzz", "export_fuzz"):
    put(target, "empty", b"")
    put(target, "three", poll(three, ["Other Voter", "Sysop Name"], [(0, 0, 1), (1, 2, 0)]))
    put(target, "short-file", poll(three)[:5000])
    put(target, "tail", poll(three, size=POLL_SIZE + 512))
    put(target, "twenty-full", poll(full, ["Voter %d" % u for u in range(200)],
                                    [(u, q, u % 20) for u in range(200) for q in range(20)]))
    put(target, "damaged-counts", bytes(bad))
    hostile = [("<script>alert(1)</script>", "a & b \"c\" \x1b[2J", ["</span>\x07", "\xff\x80"])]
    put(target, "hostile", poll([(t, x, a) for t, x, a in hostile], ["A", "A"], [(0, 0, 0), (1, 0, 1)]))
