#!/usr/bin/env python3
"""Draws the program's icon, a ring of four bars, and writes it as MAINICON.ico (256 x 256 as PNG,
128, 64, 48, 32 and 16 as 32-bit bitmaps) and as icons/fourbars-<size>.png for the desktop.
Run it again after changing the picture; its output is kept in the repository."""

import pathlib
import struct
import zlib

SIZES = [256, 128, 64, 48, 32, 16]
HERE = pathlib.Path(__file__).resolve().parent
BLUE = (0, 0, 255, 255)
BLACK = (0, 0, 0, 255)
CLEAR = (0, 0, 0, 0)


def picture(size):
    """Rows of RGBA pixels: four bars, as a figure shows them closed into a ring."""
    u = size / 21.0  # the ring is 21 units across, each bar 6 units thick

    def bar(x, y, x0, y0, x1, y1):
        return x0 * u <= x < x1 * u and y0 * u <= y < y1 * u

    def border(x, y, x0, y0, x1, y1):
        edge = max(1.0, u * 0.6)
        return not (x0 * u + edge <= x < x1 * u - edge and y0 * u + edge <= y < y1 * u - edge)

    bars = [(0, 0, 6, 21), (0, 0, 21, 6), (15, 0, 21, 21), (0, 15, 21, 21)]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            pixel = CLEAR
            for b in bars:
                if bar(x + 0.5, y + 0.5, *b):
                    pixel = BLACK if border(x + 0.5, y + 0.5, *b) else BLUE
            row.append(pixel)
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib(rows):
    """A 32-bit BITMAPINFOHEADER image as icons hold it: bottom-up BGRA, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # all visible: the alpha channel decides
    return header + pixels + mask


def main():
    images = []
    (HERE / "icons").mkdir(exist_ok=True)
    for size in SIZES:
        rows = picture(size)
        encoded = png(rows)
        (HERE / "icons" / f"fourbars-{size}.png").write_bytes(encoded)
        images.append((size, encoded if size == 256 else dib(rows)))

    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    (HERE / "MAINICON.ico").write_bytes(directory + entries + data)


if __name__ == "__main__":
    main()
