#!/usr/bin/env python3
"""DrawBezelPictures.py - draws the agent's bezel pictures (PNG, 200 x 200, translucent) with the standard library only.

Run from this folder: python3 DrawBezelPictures.py. Each picture is a dark translucent rounded square
with one symbol, drawn half transparent so that the white command name written across it stays
readable. Shapes are anti-aliased by 4 x 4 supersampling."""

import math
import struct
import zlib

SIZE = 200
SAMPLES = 4


def png(path, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(row) for row in pixels)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        out.write(chunk(b"IEND", b""))


# Shapes: functions (x, y) -> bool, in picture coordinates (0..200, y downwards).
def rounded_square(margin, radius):
    lo, hi = margin, SIZE - margin

    def inside(x, y):
        cx = min(max(x, lo + radius), hi - radius)
        cy = min(max(y, lo + radius), hi - radius)
        return lo <= x <= hi and lo <= y <= hi and (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2

    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: (r - width / 2) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= (r + width / 2) ** 2


def stroke(points, width):
    """A polyline with round joins and caps."""
    segments = list(zip(points, points[1:]))

    def inside(x, y):
        for (ax, ay), (bx, by) in segments:
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            px, py = ax + t * dx, ay + t * dy
            if (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2:
                return True
        return False

    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return inside


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def draw(path, layers):
    """layers: (shape, (r, g, b, a)) from bottom to top, composited with 'over'."""
    pixels = []
    step = 1.0 / SAMPLES
    offsets = [(i + 0.5) * step for i in range(SAMPLES)]
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            r = g = b = a = 0.0
            for shape, (sr, sg, sb, sa) in layers:
                hits = sum(1 for oy in offsets for ox in offsets if shape(px + ox, py + oy))
                if not hits:
                    continue
                coverage = sa * hits / (SAMPLES * SAMPLES)
                out_a = coverage + a * (1 - coverage)
                if out_a > 0:
                    r = (sr * coverage + r * a * (1 - coverage)) / out_a
                    g = (sg * coverage + g * a * (1 - coverage)) / out_a
                    b = (sb * coverage + b * a * (1 - coverage)) / out_a
                a = out_a
            row += [round(r * 255), round(g * 255), round(b * 255), round(a * 255)]
        pixels.append(row)
    png(path, pixels)


BACKGROUND = (rounded_square(4, 28), (0.08, 0.09, 0.11, 0.72))


def star(cx, cy, outer, inner, points=5):
    vertices = []
    for i in range(points * 2):
        angle = -math.pi / 2 + i * math.pi / points
        radius = outer if i % 2 == 0 else inner
        vertices.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return polygon(vertices)


def box(left, top, right, bottom, radius):
    """A rounded rectangle."""

    def inside(x, y):
        cx = min(max(x, left + radius), right - radius)
        cy = min(max(y, top + radius), bottom - radius)
        return left <= x <= right and top <= y <= bottom and (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2

    return inside


def keycap():
    """A key cap seen from above: the sloped skirt and the lighter top face."""
    return [(box(50, 50, 150, 150, 18), (0.85, 0.88, 0.95, 0.50)), (box(64, 58, 136, 128, 12), (1.0, 1.0, 1.0, 0.35))]


PICTURES = {
    "Bezel Images/Keyvane.png": keycap(),
    "Bezel Images/Check.png": [
        (disc(100, 100, 62), (0.20, 0.70, 0.35, 0.45)),
        (stroke([(70, 102), (92, 124), (134, 78)], 16), (1.0, 1.0, 1.0, 0.55)),
    ],
    "Bezel Images/Lightning.png": [
        (polygon([(112, 36), (62, 110), (96, 110), (84, 166), (140, 84), (104, 84)]), (1.0, 0.80, 0.15, 0.55)),
    ],
    "Bezel Images/Star.png": [
        (star(100, 102, 70, 30), (0.55, 0.75, 1.0, 0.50)),
    ],
    "Error Bezels/CannotFind.png": [
        (ring(88, 86, 38, 12), (1.0, 0.75, 0.25, 0.60)),
        (stroke([(116, 114), (150, 148)], 18), (1.0, 0.75, 0.25, 0.60)),
        (stroke([(76, 74), (100, 98)], 8), (1.0, 1.0, 1.0, 0.45)),
        (stroke([(100, 74), (76, 98)], 8), (1.0, 1.0, 1.0, 0.45)),
    ],
    "Error Bezels/CannotLoad.png": [
        # A plug whose cord is cut.
        (box(70, 58, 130, 104, 10), (0.95, 0.55, 0.20, 0.60)),
        (stroke([(84, 58), (84, 34)], 10), (0.95, 0.55, 0.20, 0.60)),
        (stroke([(116, 58), (116, 34)], 10), (0.95, 0.55, 0.20, 0.60)),
        (stroke([(100, 104), (100, 124)], 10), (0.95, 0.55, 0.20, 0.60)),
        (stroke([(100, 146), (100, 170)], 10), (0.95, 0.55, 0.20, 0.60)),
        (stroke([(80, 140), (120, 130)], 6), (1.0, 1.0, 1.0, 0.55)),
    ],
    "Error Bezels/PluginError.png": [
        (disc(100, 100, 64), (0.85, 0.15, 0.15, 0.55)),
        (stroke([(74, 74), (126, 126)], 16), (1.0, 1.0, 1.0, 0.60)),
        (stroke([(126, 74), (74, 126)], 16), (1.0, 1.0, 1.0, 0.60)),
    ],
    "Error Bezels/NotActive.png": [
        (ring(100, 100, 58, 14), (0.70, 0.72, 0.76, 0.60)),
        (stroke([(59, 141), (141, 59)], 14), (0.70, 0.72, 0.76, 0.60)),
    ],
}

if __name__ == "__main__":
    for name, symbol in PICTURES.items():
        draw(name, [BACKGROUND] + symbol)
        print("drew", name)
