#!/usr/bin/env python3
"""Draws the puzzle's picture (a house under a sun by a lake) into picture.bmp: 128 x 128
pixels, 4 bits per pixel with eight colours, so it leaves room in a 16-colour palette."""
import struct
import sys

W = H = 128
COLOURS = [  # (r, g, b)
    (0, 0, 0),        # 0 black
    (255, 255, 255),  # 1 white
    (120, 180, 255),  # 2 sky
    (255, 220, 0),    # 3 sun
    (40, 160, 40),    # 4 grass
    (0, 90, 0),       # 5 tree
    (180, 40, 30),    # 6 roof and door
    (30, 60, 200),    # 7 lake
]


def colour_at(x, y):
    if (x - 100) ** 2 + (y - 24) ** 2 <= 14 ** 2:
        return 3
    if 40 <= x <= 92 and 62 <= y <= 100:  # the house front
        if 60 <= x <= 72 and y >= 80:
            return 6
        if (46 <= x <= 56 or 76 <= x <= 86) and 70 <= y <= 78:
            return 7 if (x + y) % 7 else 1
        if x in (40, 92) or y in (62, 100):
            return 0
        return 1
    if 36 <= x <= 96 and 38 <= y < 62 and abs(x - 66) <= (y - 38) * 30 // 24:  # the roof
        return 6
    if (x - 18) ** 2 + (y - 70) ** 2 <= 13 ** 2:  # a tree crown
        return 5
    if 16 <= x <= 20 and 70 <= y <= 100:  # its trunk
        return 0
    if y >= 112 and (x - 64) ** 2 // 6 + (y - 124) ** 2 <= 12 ** 2:  # the lake
        return 7
    if y > 96 - (x // 16) % 2 * 2:
        return 4
    if 10 <= y <= 16 and 20 <= x <= 60 and (x + y) % 3 != 0:  # a cloud
        return 1
    return 2


def main(path):
    row_bytes = (W * 4 + 31) // 32 * 4
    pixels = bytearray()
    for y in range(H - 1, -1, -1):  # bottom row first
        row = bytearray(row_bytes)
        for x in range(W):
            row[x // 2] |= colour_at(x, y) << (4 if x % 2 == 0 else 0)
        pixels += row
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in COLOURS)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, len(pixels), 2835, 2835,
                       len(COLOURS), len(COLOURS))
    with open(path, "wb") as f:
        f.write(header + info + palette + pixels)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "picture.bmp")
