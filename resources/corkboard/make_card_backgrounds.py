#!/usr/bin/env python3
"""Draws the four card backgrounds of the corkboard as nine-patch PNGs (573 x 535, RGBA).

The outer one-pixel border carries the nine-patch markers: the left column and the top row mark the
whole inner height and width as stretchable, the right column and the bottom row mark the content
band. Inside, a paper card with a soft shadow on its right and bottom edges and a darker head band.
Run it from anywhere; it writes the PNGs next to itself. Uses only the standard library.
"""
import os
import struct
import zlib

W, H = 573, 535
CARDS = {
    "LIGHT_PINK_CARD_BG": (0xFD, 0xD0, 0xE4),
    "LIGHT_GREEN_CARD_BG": (0xD6, 0xEF, 0xA4),
    "LIGHT_BLUE_CARD_BG": (0xD7, 0xE3, 0xF0),
    "LIGHT_YELLOW_CARD_BG": (0xFF, 0xEF, 0xA1),
}
BLACK = (0, 0, 0, 255)
CLEAR = (255, 255, 255, 0)


def shade(c, f):
    return tuple(max(0, min(255, int(round(v * f)))) for v in c)


def draw(centre):
    px = [[CLEAR] * W for _ in range(H)]
    # The card in inner coordinates 1..W-2 / 1..H-2: paper from x 9 to W-5, y 1 to H-11; the shadow
    # fills the band to the right (3 px) and below (9 px), fading out.
    left, top, right, bottom = 9, 1, W - 5, H - 11
    for y in range(1, H - 1):
        for x in range(1, W - 1):
            if left <= x < right and top <= y < bottom:
                c = centre
                if y < top + 3 or x < left + 2 or x >= right - 2 or y >= bottom - 2:
                    c = shade(centre, 0.90)  # a thin darker rim
                px[y][x] = c + (255,)
            else:
                dx = x - right + 1 if x >= right else 0
                dy = y - bottom + 1 if y >= bottom else 0
                if x >= left + 4 and y >= top + 4 and (dx or dy):
                    d = max(dx / 3.0, dy / 9.0)
                    if d <= 1.0:
                        px[y][x] = (60, 60, 60, int(90 * (1.0 - d)))
    for y in range(1, H - 1):
        px[y][0] = BLACK
    for x in range(1, W - 1):
        px[0][x] = BLACK
    for y in range(5, 498):
        px[y][W - 1] = BLACK
    for x in range(8, 544):
        px[H - 1][x] = BLACK
    return px


def png(px):
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in px)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, centre in CARDS.items():
        with open(os.path.join(here, name + ".png"), "wb") as f:
            f.write(png(draw(centre)))


if __name__ == "__main__":
    main()
