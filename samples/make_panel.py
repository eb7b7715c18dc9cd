#!/usr/bin/env python3
"""Writes samples/panel-320x240.bmp, the picture of the size of the most
common small TFT panel that the firmware example embeds: eight colour bars
in eight shades, as an 8-bit run-length-encoded (RLE8) BMP."""
import struct
import sys

W, H = 320, 240
BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
        (255, 0, 255), (255, 0, 0), (0, 0, 255), (40, 40, 40)]


def main(path):
    palette = bytearray()
    for shade in range(8):
        for r, g, b in BARS:
            k = (shade + 1) / 8
            palette += bytes((int(b * k), int(g * k), int(r * k), 0))
    palette += bytes(256 * 4 - len(palette))
    data = bytearray()
    for y in range(H - 1, -1, -1):  # bottom row first
        shade = 7 - y * 8 // H  # brightest at the top
        for bar in range(8):
            data += bytes((W // 8, shade * 8 + bar))
        data += b"\x00\x00"  # end of line
    data += b"\x00\x01"  # end of bitmap
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 1, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + bytes(palette) + bytes(data))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "samples/panel-320x240.bmp")
