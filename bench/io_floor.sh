#!/bin/sh
# The I/O floor of one conversion: read the input to /dev/null and write a
# file of the output's size.  io_floor.sh <input> <output-size> <file>
cat "$1" > /dev/null
head -c "$2" /dev/zero > "$3"
