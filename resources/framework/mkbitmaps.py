"""Draws the two bitmaps of the shared-table dialogs (32 x 32, 24 bits):
BMP_STOP, a red octagon with a white bar, and BMP_BOMBA, a black bomb with a
lit fuse. Run from the repository root: python3 resources/framework/mkbitmaps.py"""
import math
import struct

W = H = 32
FACE = (0xF0, 0xF0, 0xF0)


def save(path, pixel):
    rows = []
    for y in range(H - 1, -1, -1):  # bottom-up
        row = b"".join(bytes((b, g, r)) for (r, g, b) in (pixel(x, y) for x in range(W)))
        rows.append(row)
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def stop(x, y):
    cx, cy = x - 15.5, y - 15.5
    if max(abs(cx), abs(cy)) <= 14 and abs(cx) + abs(cy) <= 20:
        if abs(cy) <= 3 and abs(cx) <= 10:
            return (255, 255, 255)
        return (200, 0, 0)
    return FACE


def bomb(x, y):
    cx, cy = x - 14, y - 18
    if math.hypot(cx, cy) <= 11:
        if math.hypot(cx + 4, cy + 4) <= 3:
            return (120, 120, 120)
        return (20, 20, 20)
    if 19 <= x <= 22 and 5 <= y <= 9:
        return (90, 60, 20)
    if math.hypot(x - 24, y - 4) <= 2.5:
        return (255, 180, 0)
    return FACE


save("resources/framework/bmp_stop.bmp", stop)
save("resources/framework/bmp_bomba.bmp", bomb)
