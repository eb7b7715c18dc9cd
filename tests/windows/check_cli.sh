#!/usr/bin/env bash
# The Windows programs under wine, as a user on Windows runs them, against
# the same program built for this machine:
#   tests/windows/check_cli.sh <bmp332.exe> <bmp332-preview.exe> <native bmp332> [<BMP Suite folder>]
# Checks names beyond ASCII, replacing a file, a read-only target, "-" for
# both streams, failing writes that keep the old file and leave no
# temporary file, the pair's refusals (one file in two spellings, another
# drive) and a definition another program holds open, Ctrl+C during a
# large conversion, and the output of every BMP Suite file byte for byte.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
exe=$(realpath "$1") preview=$(realpath "$2") native=$(realpath "$3") suite=${4:+$(realpath "$4")}
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# wine maps the shared user data at a fixed address (0x7ffe0000) as it
# starts. With the address space laid out at random, now and then
# something is mapped there first, and wine exits with status 1 before the
# program runs, saying only "failed to map the shared user data" on its err
# channel, which WINEDEBUG=-all silences. That was about one start in
# 4,000 (6 in some 24,000 starts of a small program, 8 at a time), and this
# check starts wine over a hundred times: the read-only check, which
# expects status 1, then got no message at all. The programs therefore run
# with the layout fixed (setarch -R), where the system allows it: no start
# failed in 19,200.
fixed=(setarch "$(uname -m)" -R)
if ! "${fixed[@]}" true 2>/dev/null; then
  echo "note: setarch -R is refused here; wine starts with the address space laid out at random"
  fixed=()
fi
win() { "${fixed[@]}" wine "$@"; }

# A small picture, converted by the native program for the expected bytes.
python3 - <<'PY'
import struct
w, h = 5, 3
stride = (w * 3 + 3) // 4 * 4
rows = b"".join(bytes(v for x in range(w) for v in (x * 50, y * 80, 255 - x * 40)) + bytes(stride - w * 3) for y in range(h))
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0)
open("in.bmp", "wb").write(b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) + info + rows)
PY
"$native" -q in.bmp expected.h img

# Names beyond ASCII, in a folder and a file.
mkdir -p "Jürgen"
cp in.bmp "Jürgen/bild-ä.bmp"
out=$(win "$exe" "Jürgen/bild-ä.bmp" "Jürgen/ausgabe-ä.h" img) || fail "a path beyond ASCII: status $?"
[[ $out == "Read bm Jürgen/bild-ä.bmp width 5 height 3 bm 24"* ]] || fail "the report line names the path as given: $out"
cmp -s "Jürgen/ausgabe-ä.h" expected.h || fail "the header under a name beyond ASCII"
[[ $(ls "Jürgen") == $'ausgabe-ä.h\nbild-ä.bmp' ]] || fail "the folder holds: $(ls "Jürgen")"

# Replacing a file.
printf 'old header\n' > out.h
win "$exe" -q in.bmp out.h img || fail "replacing a file: status $?"
cmp -s out.h expected.h || fail "the replaced file holds the new header"

# A read-only target is refused and kept; no temporary file is left.
printf 'old header\n' > ro.h
chmod 444 ro.h
if err=$(win "$exe" -q in.bmp ro.h img 2>&1); then fail "a read-only target was replaced"; else
  [[ $? == 1 ]] || fail "a read-only target: status not 1"
fi
[[ $err == "bmp332: ro.h: cannot create output: Permission denied"* ]] || fail "a read-only target's message: $err"
[[ $(cat ro.h) == "old header" ]] || fail "the read-only file changed"
chmod 644 ro.h

# Standard input and standard output, in binary: the bytes of a file.
win "$exe" -q - - img < in.bmp > stdout.h || fail "- for both streams: status $?"
cmp -s stdout.h expected.h || fail "the header on standard output differs from the file's ($(wc -c < stdout.h) bytes)"
# Standard input read in binary: a picture whose bytes hold CR LF and
# 0x1A (text mode would turn the one into LF and end at the other).
python3 - <<'PY'
import struct
w, h = 4, 2
row = bytes([0x0D, 0x0A, 0xFF, 0x1A, 0xFF, 0xFF, 0xFF, 0x0D, 0x0A, 0xFF, 0x1A, 0xC0])
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, 2 * len(row), 0, 0, 0, 0)
open("crlf.bmp", "wb").write(b"BM" + struct.pack("<IHHI", 54 + 2 * len(row), 0, 0, 54) + info + row + row)
PY
"$native" -q crlf.bmp crlf-expected.h img
err=$(win "$exe" -q - crlf.h img < crlf.bmp 2>&1) || fail "a picture of CR LF and 0x1A bytes on standard input: status $?"
[[ -z $err ]] || fail "the CR LF picture on standard input: $err"
cmp -s crlf.h crlf-expected.h || fail "standard input is not read in binary: the CR LF picture's header differs"

# A folder as <outheader>: the message says so, as on POSIX.
mkdir -p afolder
if err=$(win "$exe" -q in.bmp afolder img 2>&1); then fail "a folder as <outheader> was written"; fi
[[ $err == "bmp332: afolder: cannot create output: Is a directory"* ]] || fail "a folder as <outheader>: $err"

# A write that fails keeps the old file and leaves nothing else.
if win "$exe" -q in.bmp missing/out.h img 2>err.txt; then fail "a missing folder"; fi
grep -q "missing/out.h: cannot create output: No such file or directory" err.txt || fail "a missing folder's message: $(cat err.txt)"
[[ ! -e missing ]] || fail "a missing folder was created"
stray=$(find . -name '.bmp332-*' | head -1)
[[ -z $stray ]] || fail "a temporary file was left: $stray"

# The pair: one file under two spellings, and a declaration on another
# drive than the definition, are refused (status 2) and write nothing.
set +e
err=$(win "$exe" -q --declaration=Logo.h in.bmp logo.H img 2>&1); st=$?
set -e
[[ $st == 2 ]] || fail "Logo.h and logo.H: status $st: $err"
[[ $err == *"names the same file as <outheader>"* ]] || fail "Logo.h and logo.H: $err"
[[ ! -e Logo.h && ! -e logo.H ]] || fail "Logo.h and logo.H: a file was written"
set +e
err=$(win "$exe" -q '--declaration=C:\bmp332-other-drive.h' in.bmp pair.c img 2>&1); st=$?
set -e
[[ $st == 2 ]] || fail "a declaration on another drive: status $st: $err"
[[ $err == *"no #include"* ]] || fail "a declaration on another drive: $err"
[[ ! -e pair.c ]] || fail "a declaration on another drive: the definition was written"

# A pair whose definition another program holds open (sharing it for
# reading only, as an editor does): the run fails before either file is
# replaced, and both stay as they were.
x86_64-w64-mingw32-gcc -municode -O2 -o hold_open.exe "$here/hold_open.c"
win "$exe" -q --declaration=held.h in.bmp held.c img || fail "the pair to hold: status $?"
cp held.h held.h.before; cp held.c held.c.before
python3 - <<'PY'
import struct
w, h = 7, 2
stride = (w * 3 + 3) // 4 * 4
rows = bytes(stride * h)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0)
open("in-other.bmp", "wb").write(b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) + info + rows)
PY
rm -f hold.ready hold.stop
win hold_open.exe held.c hold.ready hold.stop & holder=$!
for _ in $(seq 100); do [[ -e hold.ready ]] && break; sleep 0.1; done
set +e
err=$(win "$exe" -q --declaration=held.h in-other.bmp held.c img 2>&1); st=$?
set -e
touch hold.stop; wait $holder || true
[[ $st == 1 ]] || fail "a held definition: status $st: $err"
[[ $err == *"held.c: cannot write output: Permission denied"* ]] || fail "a held definition's message: $err"
cmp -s held.h held.h.before || fail "a held definition: the declaration was replaced"
cmp -s held.c held.c.before || fail "a held definition: the definition changed"
rm -f held.* hold.* hold_open.exe in-other.bmp

# Ctrl+C (wine turns SIGINT into the console's Ctrl+C) during a large
# conversion: the console handler removes the temporary file, which must
# be open so that it can be deleted, and no header is left.
python3 - <<'PY'
import struct
w = h = 4096
rows = bytes(w * 3 * h)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0)
open("large.bmp", "wb").write(b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) + info + rows)
PY
for attempt in 1 2 3; do
  # setarch becomes wine, so $! is the process that gets the signal.
  "${fixed[@]}" wine "$exe" -q large.bmp large.h img 2>/dev/null & runner=$!
  for _ in $(seq 500); do compgen -G '.bmp332-*' >/dev/null && break; sleep 0.01; done
  kill -INT "$runner" 2>/dev/null || true
  wait "$runner" || true
  sleep 0.5
  stray=$(find . -name '.bmp332-*' | head -1)
  [[ -z $stray ]] || fail "Ctrl+C left a temporary file: $stray"
  rm -f .bmp332-* large.h
done
rm -f large.bmp

# The preview reads the header and writes a BMP with a name beyond ASCII.
win "$preview" "Jürgen/ausgabe-ä.h" "Jürgen/vorschau-ä.bmp" || fail "the preview: status $?"
[[ -s "Jürgen/vorschau-ä.bmp" ]] || fail "the preview's BMP"

# Every BMP Suite file: the same status, report line and header as the
# native program's.
if [[ -n $suite ]]; then
  n=0
  for f in "$suite"/*/*.bmp; do
    n=$((n + 1))
    rm -f native.h windows.h
    set +e
    "$native" "$f" native.h img > native.out 2> /dev/null; ns=$?
    win "$exe" "$f" windows.h img > windows.out 2> windows.err; ws=$?
    set -e
    [[ $ns == "$ws" ]] || fail "$f: status $ws, natively $ns: $(cat windows.err)"
    cmp -s native.out windows.out || fail "$f: the report line differs"
    if [[ -e native.h || -e windows.h ]]; then
      cmp -s native.h windows.h || fail "$f: the header differs"
    fi
  done
  echo "BMP Suite: $n files compared"
fi

if [[ $failures != 0 ]]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all Windows checks passed"
