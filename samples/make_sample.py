#!/usr/bin/env python3
"""Writes samples/sunset.bmp, the sample picture the README converts: a
48 x 32 sky-to-sea gradient with a sun, as an uncompressed 24-bit BMP.
Given a width and a height, it writes the same scene at that size
(samples/sunset-100x60.bmp, which the AVR example embeds).

    samples/make_sample.py [path [width height]]"""
import struct
import sys

W, H = 48, 32


def colour(x, y):
    # y counts from the top of the picture; at 48 x 32 the sun is at
    # (30, 12) with radius 6 and the horizon at row 20.
    horizon = H * 20 // 32
    if (x - W * 30 // 48) ** 2 + (y - H * 12 // 32) ** 2 <= 36 * H * H // 1024:
        return (255, 220, 64)
    if y < horizon:
        t = y / (horizon - 1)
        return (int(40 + 215 * t), int(60 + 80 * t), int(160 - 60 * t))
    t = (y - horizon) / (H - 1 - horizon)
    return (int(20 * (1 - t)), int(90 - 50 * t), int(170 - 90 * t))


def main(path):
    stride = (W * 3 + 3) // 4 * 4
    rows = []
    for y in range(H - 1, -1, -1):  # bottom row first
        row = bytearray()
        for x in range(W):
            r, g, b = colour(x, y)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    offset = 14 + 40
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


if __name__ == "__main__":
    if len(sys.argv) > 3:
        W, H = int(sys.argv[2]), int(sys.argv[3])
    main(sys.argv[1] if len(sys.argv) > 1 else "samples/sunset.bmp")
