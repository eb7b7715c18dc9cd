#!/usr/bin/python3
"""The tests' reference decoder of PNG files: Python's pure png module
(pypng, Debian's python3-png), which shares no code with libpng, reads the
samples as stored; this script turns them into 8-bit red, green, blue and
alpha by the format's rules (bits repeated below 8, the high byte of 16,
the palette and tRNS) and writes them as a top-down 32-bit BMP, for the
program's BMP reader to convert as the reference of the PNG's header.

    png_reference.py <in.png> <out.bmp>
"""
import struct
import sys

import png


def to8(v, depth):
    if depth == 16:
        return v >> 8
    out, bits = 0, 0
    while bits < 8:
        out = (out << depth) | v
        bits += depth
    return out


def main(src, dst):
    width, height, rows, info = png.Reader(filename=src).read()
    depth = info["bitdepth"]
    planes = info["planes"]
    palette = info.get("palette")
    key = info.get("transparent")
    if isinstance(key, int):
        key = (key,)
    data = bytearray()
    for row in rows:
        row = list(row)
        for x in range(width):
            s = row[x * planes:(x + 1) * planes]
            if palette is not None:
                entry = palette[s[0]]
                r, g, b = entry[:3]
                a = entry[3] if len(entry) > 3 else 255
            else:
                colour = [to8(v, depth) for v in s]
                if info["greyscale"]:
                    r = g = b = colour[0]
                else:
                    r, g, b = colour[:3]
                if info["alpha"]:
                    a = colour[-1]
                else:
                    a = 0 if key is not None and tuple(s) == tuple(key) else 255
            data += bytes((b, g, r, a))
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, -height, 1, 32, 0, len(data), 0, 0, 0, 0)
    with open(dst, "wb") as out:
        out.write(header + data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
