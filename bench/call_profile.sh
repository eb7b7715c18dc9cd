#!/usr/bin/env bash
# How much of the program one conversion walks through: the project's
# source files and functions that run (callgrind), and the frames on the
# stack at the first block written to the header (gdb): all of them, and
# the project's own.
# Build the program without optimisation or inlining first, for example:
#   cmake -S . -B build-prof -DCMAKE_BUILD_TYPE=Debug \
#     -DCMAKE_CXX_FLAGS="-O0 -fno-inline" -DBMP332_STATIC_RUNTIME=OFF
#   cmake --build build-prof --target bmp332
# Usage: bench/call_profile.sh PROGRAM SOURCE_DIR [OPTIONS...]
# OPTIONS are given to the program before its three arguments.
set -euo pipefail
exe=$1; src=$(cd "$2" && pwd); shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
in="$src/samples/sunset.bmp"
valgrind --tool=callgrind --callgrind-out-file="$work/cg" -q "$exe" -q "$@" "$in" "$work/out.h" sunset >/dev/null
counts=$(/usr/bin/python3 "$here/call_profile.py" "$work/cg" "$src")
gdb -q -batch -ex "set breakpoint pending on" -ex "break write" \
  -ex "run -q $* $in $work/out2.h sunset >/dev/null" -ex bt "$exe" >"$work/bt" 2>/dev/null || true
frames=$(grep -c -E "^#[0-9]+ " "$work/bt" || true)
own=$(grep -E "^#[0-9]+ " "$work/bt" | grep -c -F " at $src/" || true)
echo "$counts frames $frames own $own"
