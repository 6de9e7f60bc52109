#!/usr/bin/env python3
"""Draws the program's own pictures: the 32 x 32 application icon (PNG and ICO), the hand cursor
HAND-M.CUR and the drag pointer drag.ico. Run once; the outputs are committed beside this script."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "beside")
N = 32


def blank():
    return [[(0, 0, 0, 0) for _ in range(N)] for _ in range(N)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(N, y1)):
        for x in range(max(0, x0), min(N, x1)):
            img[y][x] = colour


def app_icon():
    img = blank()
    paper, fold, ink, red = (250, 250, 246, 255), (200, 200, 196, 255), (70, 90, 120, 255), (196, 40, 40, 255)
    rect(img, 5, 2, 24, 30, (60, 60, 60, 255))          # page outline
    rect(img, 6, 3, 23, 29, paper)
    for y in range(3, 9):                                # folded corner
        for x in range(23 - (9 - y), 23):
            img[y][x] = fold
    for y in (8, 11, 14, 17):                            # text lines
        rect(img, 8, y, 20, y + 1, ink)
    rect(img, 12, 20, 30, 30, red)                       # the PDF badge
    rect(img, 14, 22, 28, 23, (255, 255, 255, 255))
    rect(img, 14, 25, 24, 26, (255, 255, 255, 255))
    rect(img, 14, 27, 26, 28, (255, 255, 255, 255))
    return img


def hand_cursor():
    img = blank()
    black, white = (0, 0, 0, 255), (255, 255, 255, 255)
    rect(img, 7, 0, 11, 16, black)                       # index finger
    rect(img, 8, 1, 10, 16, white)
    rect(img, 11, 8, 23, 26, black)                      # palm and other fingers
    rect(img, 12, 9, 22, 25, white)
    for x in (14, 17, 20):
        rect(img, x, 9, x + 1, 14, black)
    rect(img, 3, 14, 11, 18, black)                      # thumb
    rect(img, 4, 15, 11, 17, white)
    rect(img, 7, 16, 12, 26, black)
    rect(img, 8, 16, 12, 25, white)
    return img


def drag_icon():
    img = blank()
    black, blue = (0, 0, 0, 255), (40, 90, 200, 255)
    rect(img, 15, 4, 17, 28, black)                      # vertical shaft
    for i in range(6):                                   # arrow heads up and down
        rect(img, 16 - i - 1, 4 + i, 16 + i + 1, 5 + i, blue)
        rect(img, 16 - i - 1, 27 - i, 16 + i + 1, 28 - i, blue)
    rect(img, 8, 14, 24, 18, (255, 255, 255, 255))       # the entry being moved
    rect(img, 9, 15, 23, 17, blue)
    return img


def dib(img):
    """A 32-bit DIB with its AND mask, as ICO and CUR files hold it."""
    header = struct.pack("<IiiHHIIiiII", 40, N, N * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(struct.pack("BBBB", b, g, r, a) for row in reversed(img) for (r, g, b, a) in row)
    mask_rows = []
    for row in reversed(img):
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (31 - x)
        mask_rows.append(struct.pack(">I", bits))
    return header + pixels + b"".join(mask_rows)


def icon_file(img, kind, hotspot=(0, 0)):
    data = dib(img)
    a, b = (1, 32) if kind == 1 else hotspot
    entry = struct.pack("<BBBBHHII", N, N, 0, 0, a, b, len(data), 6 + 16)
    return struct.pack("<HHH", 0, kind, 1) + entry + data


def png(img):
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in img)

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "velmorin.png"), "wb") as f:
        f.write(png(app_icon()))
    with open(os.path.join(HERE, "velmorin.ico"), "wb") as f:
        f.write(icon_file(app_icon(), 1))
    with open(os.path.join(OUT, "HAND-M.CUR"), "wb") as f:
        f.write(icon_file(hand_cursor(), 2, hotspot=(8, 0)))
    with open(os.path.join(OUT, "drag.ico"), "wb") as f:
        f.write(icon_file(drag_icon(), 1))


if __name__ == "__main__":
    main()
