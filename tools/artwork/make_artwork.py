#!/usr/bin/env python3
"""Generate the PNG artwork shipped by the Zephlo X loadable bundles.

Everything is drawn from simple geometric shapes (circles, rounded
rectangles, arcs, capsule lines) by a tiny supersampling rasteriser and
written as 8-bit RGBA PNG files with nothing but the Python standard
library (zlib + struct). No fonts, no external images, no randomness:
every run produces byte-identical files.

Files written (paths relative to the repository root):

  addon/ZephloSettings/resources/
    OrvessaLogo{,@2x,@3x}.png  100x30 pt  three overlapping discs, navy
    twitter{,@2x,@3x}.png      29x29 pt   "follow person" glyph, mid blue
    tavrinIcon.png             58x58 px   gradient disc with a geometric "T"
    icon{,@2x,@3x}.png         29x29 pt   navy rounded square, white arcs glyph
  addon/ZephloCC/resources/
    ccIcon{,@2x,@3x}.png       24x24 pt   white arcs glyph (template style)
  addon/ZephloSwitch/resources/
    glyph{,@2x,@3x}.png        29x29 pt   black arcs glyph (on state)
    glyph-off{,@2x,@3x}.png    29x29 pt   same glyph with a diagonal strike (off)

Rerun from anywhere with:

  python3 tools/artwork/make_artwork.py            # writes into the repository
  python3 tools/artwork/make_artwork.py --root DIR # writes below DIR instead
"""

import argparse
import math
import os
import struct
import zlib

SUPERSAMPLE = 4  # SUPERSAMPLE x SUPERSAMPLE samples per pixel

NAVY = (0.05, 0.13, 0.28)
MID_BLUE = (0.16, 0.47, 0.86)
WHITE = (1.0, 1.0, 1.0)
BLACK = (0.0, 0.0, 0.0)


# --------------------------------------------------------------------------
# Shapes. Each shape works in point coordinates and provides
#   bbox()           -> (x0, y0, x1, y1) conservative bounds in points
#   contains(x, y)   -> bool
# --------------------------------------------------------------------------

class Circle:
    def __init__(self, cx, cy, r):
        self.cx, self.cy, self.r = cx, cy, r

    def bbox(self):
        return (self.cx - self.r, self.cy - self.r, self.cx + self.r, self.cy + self.r)

    def contains(self, x, y):
        dx, dy = x - self.cx, y - self.cy
        return dx * dx + dy * dy <= self.r * self.r


class RoundRect:
    def __init__(self, x0, y0, x1, y1, radius):
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1
        self.r = min(radius, (x1 - x0) / 2.0, (y1 - y0) / 2.0)

    def bbox(self):
        return (self.x0, self.y0, self.x1, self.y1)

    def contains(self, x, y):
        if x < self.x0 or x > self.x1 or y < self.y0 or y > self.y1:
            return False
        r = self.r
        cx = min(max(x, self.x0 + r), self.x1 - r)
        cy = min(max(y, self.y0 + r), self.y1 - r)
        dx, dy = x - cx, y - cy
        return dx * dx + dy * dy <= r * r


class Capsule:
    """A straight stroke from (ax, ay) to (bx, by) with round caps."""

    def __init__(self, ax, ay, bx, by, width):
        self.ax, self.ay, self.bx, self.by = ax, ay, bx, by
        self.h = width / 2.0

    def bbox(self):
        h = self.h
        return (min(self.ax, self.bx) - h, min(self.ay, self.by) - h,
                max(self.ax, self.bx) + h, max(self.ay, self.by) + h)

    def contains(self, x, y):
        vx, vy = self.bx - self.ax, self.by - self.ay
        wx, wy = x - self.ax, y - self.ay
        length2 = vx * vx + vy * vy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, (wx * vx + wy * vy) / length2))
        dx, dy = wx - t * vx, wy - t * vy
        return dx * dx + dy * dy <= self.h * self.h


class Arc:
    """A circular stroke with round caps.

    Angles are in degrees, measured from "straight up" and clockwise, so an
    arc from -45 to 45 is the upper quarter of the circle.
    """

    def __init__(self, cx, cy, radius, start_deg, end_deg, width):
        self.cx, self.cy, self.R = cx, cy, radius
        self.a0, self.a1 = math.radians(start_deg), math.radians(end_deg)
        self.h = width / 2.0
        self.ends = [(cx + radius * math.sin(a), cy - radius * math.cos(a))
                     for a in (self.a0, self.a1)]

    def bbox(self):
        e = self.R + self.h
        return (self.cx - e, self.cy - e, self.cx + e, self.cy + e)

    def contains(self, x, y):
        dx, dy = x - self.cx, y - self.cy
        angle = math.atan2(dx, -dy)  # 0 = up, positive = clockwise
        if self.a0 <= angle <= self.a1:
            return abs(math.hypot(dx, dy) - self.R) <= self.h
        h2 = self.h * self.h
        for ex, ey in self.ends:
            if (x - ex) ** 2 + (y - ey) ** 2 <= h2:
                return True
        return False


class Union:
    def __init__(self, *shapes):
        self.shapes = shapes

    def bbox(self):
        boxes = [s.bbox() for s in self.shapes]
        return (min(b[0] for b in boxes), min(b[1] for b in boxes),
                max(b[2] for b in boxes), max(b[3] for b in boxes))

    def contains(self, x, y):
        return any(s.contains(x, y) for s in self.shapes)


class Intersection:
    def __init__(self, *shapes):
        self.shapes = shapes

    def bbox(self):
        boxes = [s.bbox() for s in self.shapes]
        return (max(b[0] for b in boxes), max(b[1] for b in boxes),
                min(b[2] for b in boxes), min(b[3] for b in boxes))

    def contains(self, x, y):
        return all(s.contains(x, y) for s in self.shapes)


# --------------------------------------------------------------------------
# Canvas: premultiplied float RGBA, drawn in points, stored in pixels.
# --------------------------------------------------------------------------

class Canvas:
    def __init__(self, width_pt, height_pt, scale):
        self.scale = scale
        self.w = int(round(width_pt * scale))
        self.h = int(round(height_pt * scale))
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.w * self.h)]

    def _coverage(self, shape):
        """Yield (pixel_index, x_pt, y_pt, coverage) for pixels touched by shape."""
        s = self.scale
        x0, y0, x1, y1 = shape.bbox()
        px0, py0 = max(0, int(math.floor(x0 * s))), max(0, int(math.floor(y0 * s)))
        px1, py1 = min(self.w, int(math.ceil(x1 * s))), min(self.h, int(math.ceil(y1 * s)))
        n = SUPERSAMPLE
        offsets = [(i + 0.5) / n for i in range(n)]
        total = float(n * n)
        for py in range(py0, py1):
            for px in range(px0, px1):
                hits = 0
                for oy in offsets:
                    y = (py + oy) / s
                    for ox in offsets:
                        if shape.contains((px + ox) / s, y):
                            hits += 1
                if hits:
                    yield py * self.w + px, (px + 0.5) / s, (py + 0.5) / s, hits / total

    def fill(self, shape, color, alpha=1.0):
        """Composite shape 'over' the canvas. color is an RGB tuple or a
        function (x_pt, y_pt) -> RGB tuple (for gradients)."""
        for idx, x, y, cov in self._coverage(shape):
            r, g, b = color(x, y) if callable(color) else color
            a = alpha * cov
            p = self.px[idx]
            k = 1.0 - a
            p[0] = r * a + p[0] * k
            p[1] = g * a + p[1] * k
            p[2] = b * a + p[2] * k
            p[3] = a + p[3] * k

    def erase(self, shape):
        """Cut shape out of the canvas (destination-out)."""
        for idx, _x, _y, cov in self._coverage(shape):
            p = self.px[idx]
            k = 1.0 - cov
            p[0] *= k
            p[1] *= k
            p[2] *= k
            p[3] *= k

    def rgba_rows(self):
        rows = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a <= 0.0:
                    row += b"\0\0\0\0"
                    continue
                row += bytes(max(0, min(255, int(round(c / a * 255.0))))
                             for c in (r, g, b))
                row.append(max(0, min(255, int(round(a * 255.0)))))
            rows.append(bytes(row))
        return rows


# --------------------------------------------------------------------------
# PNG encoder (RGBA, 8 bit, per-row adaptive filter, no ancillary chunks).
# --------------------------------------------------------------------------

def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_row(row, prev, bpp=4):
    candidates = []
    n = len(row)

    def left(i):
        return row[i - bpp] if i >= bpp else 0

    def upleft(i):
        return prev[i - bpp] if i >= bpp else 0
    candidates.append((0, row))
    candidates.append((1, bytes((row[i] - left(i)) & 255 for i in range(n))))
    candidates.append((2, bytes((row[i] - prev[i]) & 255 for i in range(n))))
    candidates.append((3, bytes((row[i] - ((left(i) + prev[i]) >> 1)) & 255 for i in range(n))))
    candidates.append((4, bytes((row[i] - _paeth(left(i), prev[i], upleft(i))) & 255
                                for i in range(n))))

    # Classic heuristic: smallest sum of absolute (signed) values.
    def score(data):
        return sum(v if v < 128 else 256 - v for v in data)
    ftype, data = min(candidates, key=lambda c: score(c[1]))
    return bytes([ftype]) + data


def write_png(path, width, height, rows):
    raw = bytearray()
    prev = bytes(width * 4)
    for row in rows:
        raw += _filter_row(row, prev)
        prev = row

    def chunk(tag, data):
        body = tag + data
        crc = zlib.crc32(body) & 0xFFFFFFFF
        return struct.pack(">I", len(data)) + body + struct.pack(">I", crc)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# --------------------------------------------------------------------------
# Artwork
# --------------------------------------------------------------------------

def draw_arcs_glyph(c, x0, y0, size, color, alpha=1.0):
    """Dot plus three concentric upper arcs, fitted into a size x size box."""
    def u(v):
        return v * size
    cx, cy = x0 + u(0.5), y0 + u(0.79)
    stroke = u(0.095)
    c.fill(Circle(cx, cy, u(0.085)), color, alpha)
    for radius in (0.24, 0.42, 0.60):
        c.fill(Arc(cx, cy, u(radius), -45, 45, stroke), color, alpha)


def logo(scale):
    c = Canvas(100, 30, scale)
    # Three overlapping discs rising in size towards the middle; translucent
    # navy so the overlaps read as darker lenses.
    for cx, r, a in ((33.0, 9.5, 0.55), (67.0, 9.5, 0.55), (50.0, 13.0, 0.80)):
        c.fill(Circle(cx, 15.0, r), NAVY, a)
    # A thin white ring separates the central disc from its neighbours.
    c.erase(Intersection(Union(Circle(33.0, 15.0, 9.5), Circle(67.0, 15.0, 9.5)),
                         _Ring(50.0, 15.0, 13.0, 14.2)))
    return c


class _Ring:
    def __init__(self, cx, cy, r_in, r_out):
        self.cx, self.cy, self.r_in, self.r_out = cx, cy, r_in, r_out

    def bbox(self):
        e = self.r_out
        return (self.cx - e, self.cy - e, self.cx + e, self.cy + e)

    def contains(self, x, y):
        d2 = (x - self.cx) ** 2 + (y - self.cy) ** 2
        return self.r_in * self.r_in <= d2 <= self.r_out * self.r_out


def follow_glyph(scale):
    """Generic 'follow a profile' glyph: a person silhouette and a plus sign."""
    c = Canvas(29, 29, scale)
    head = Circle(11.5, 10.0, 4.6)
    shoulders = Intersection(RoundRect(2.5, 16.0, 20.5, 30.0, 8.5),
                             RoundRect(0.0, 0.0, 29.0, 24.5, 0.0))
    c.fill(head, MID_BLUE)
    c.fill(shoulders, MID_BLUE)
    c.fill(Capsule(23.5, 8.0, 23.5, 16.0, 2.4), MID_BLUE)
    c.fill(Capsule(19.5, 12.0, 27.5, 12.0, 2.4), MID_BLUE)
    return c


def tavrin_icon():
    c = Canvas(58, 58, 1)
    top, bottom = (0.20, 0.62, 0.78), (0.10, 0.28, 0.58)

    def gradient(x, y):
        t = max(0.0, min(1.0, (x + y) / 116.0))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))

    c.fill(Circle(29.0, 29.0, 28.0), gradient)
    # Stylised "T": a bar and a stem, both rounded rectangles.
    c.fill(RoundRect(16.0, 16.0, 42.0, 23.0, 2.5), WHITE)
    c.fill(RoundRect(25.5, 16.0, 32.5, 43.0, 2.5), WHITE)
    return c


def app_icon(scale):
    c = Canvas(29, 29, scale)
    c.fill(RoundRect(0.0, 0.0, 29.0, 29.0, 29.0 * 0.22), NAVY)
    draw_arcs_glyph(c, 5.5, 5.0, 18.0, WHITE)
    return c


def cc_icon(scale):
    c = Canvas(24, 24, scale)
    draw_arcs_glyph(c, 1.5, 1.5, 21.0, WHITE)
    return c


def switch_glyph(scale, off):
    c = Canvas(29, 29, scale)
    draw_arcs_glyph(c, 3.0, 3.0, 23.0, BLACK)
    if off:
        ax, ay, bx, by = 5.0, 4.5, 24.0, 23.5
        c.erase(Capsule(ax, ay, bx, by, 5.0))   # clear a gap around the strike
        c.fill(Capsule(ax, ay, bx, by, 2.2), BLACK)
    return c


def suffix(scale):
    return "" if scale == 1 else "@%dx" % scale


def jobs():
    settings, cc, switch = ("addon/ZephloSettings/resources/", "addon/ZephloCC/resources/",
                            "addon/ZephloSwitch/resources/")
    for s in (1, 2, 3):
        yield settings + "OrvessaLogo%s.png" % suffix(s), lambda s=s: logo(s)
        yield settings + "twitter%s.png" % suffix(s), lambda s=s: follow_glyph(s)
        yield settings + "icon%s.png" % suffix(s), lambda s=s: app_icon(s)
        yield cc + "ccIcon%s.png" % suffix(s), lambda s=s: cc_icon(s)
        yield switch + "glyph%s.png" % suffix(s), lambda s=s: switch_glyph(s, False)
        yield switch + "glyph-off%s.png" % suffix(s), lambda s=s: switch_glyph(s, True)
    yield settings + "tavrinIcon.png", tavrin_icon


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")),
                        help="repository root to write into (default: this checkout)")
    args = parser.parse_args()
    for rel, draw in jobs():
        path = os.path.join(args.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        canvas = draw()
        write_png(path, canvas.w, canvas.h, canvas.rgba_rows())
        print("%-45s %4dx%-4d %6d bytes" % (rel, canvas.w, canvas.h, os.path.getsize(path)))


if __name__ == "__main__":
    main()
