#!/usr/bin/python3
"""Builds the brand's own icon font "CustomIcons" (brand/assets/fonts/custom-icons.ttf): three glyphs
drawn from rectangles and polygons.

  U+E815  signature field (PAdES): a field box with a signing line and a cross
  U+E816  enveloped document (CAdES): a page with a seal
  U+E817  XML document (XAdES): a page with angle brackets

Run through tools/brand_art/render-brand-images (needs the Debian package python3-fonttools).
"""
import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000


def poly(pen, points):
    """A closed polygon; clockwise (y up) fills, counter-clockwise cuts a hole."""
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def rect(pen, x0, y0, x1, y1, hole=False):
    pts = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    poly(pen, list(reversed(pts)) if hole else pts)


def frame(pen, x0, y0, x1, y1, t):
    rect(pen, x0, y0, x1, y1)
    rect(pen, x0 + t, y0 + t, x1 - t, y1 - t, hole=True)


def circle(pen, cx, cy, r, hole=False, steps=32):
    pts = [(round(cx + r * math.cos(-2 * math.pi * i / steps)), round(cy + r * math.sin(-2 * math.pi * i / steps)))
           for i in range(steps)]
    poly(pen, list(reversed(pts)) if hole else pts)


def stroke(pen, x0, y0, x1, y1, w):
    """A straight bar of width w from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * w / 2, dx / length * w / 2
    pts = [(round(x0 + nx), round(y0 + ny)), (round(x1 + nx), round(y1 + ny)),
           (round(x1 - nx), round(y1 - ny)), (round(x0 - nx), round(y0 - ny))]
    # keep clockwise orientation
    area = sum(pts[i][0] * pts[(i + 1) % 4][1] - pts[(i + 1) % 4][0] * pts[i][1] for i in range(4))
    poly(pen, pts if area < 0 else list(reversed(pts)))


def page(pen, t=70):
    """A page outline with a folded top-right corner."""
    outer = [(150, 20), (150, 900), (620, 900), (850, 670), (850, 20)]
    inner = [(150 + t, 20 + t), (150 + t, 900 - t), (590, 900 - t), (850 - t, 640), (850 - t, 20 + t)]
    poly(pen, list(reversed(outer)) if _area(outer) > 0 else outer)
    poly(pen, inner if _area(inner) > 0 else list(reversed(inner)))


def _area(pts):
    return sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
               for i in range(len(pts)))


def glyph_field():
    pen = TTGlyphPen(None)
    frame(pen, 40, 180, 960, 780, 70)
    stroke(pen, 200, 330, 800, 330, 60)      # signing line
    stroke(pen, 210, 420, 330, 560, 55)      # cross
    stroke(pen, 210, 560, 330, 420, 55)
    return pen.glyph()


def glyph_cades():
    pen = TTGlyphPen(None)
    page(pen)
    circle(pen, 500, 380, 170)
    circle(pen, 500, 380, 100, hole=True)
    stroke(pen, 430, 230, 390, 90, 55)       # ribbon
    stroke(pen, 570, 230, 610, 90, 55)
    return pen.glyph()


def glyph_xades():
    pen = TTGlyphPen(None)
    page(pen)
    stroke(pen, 420, 600, 300, 450, 60)      # <
    stroke(pen, 300, 450, 420, 300, 60)
    stroke(pen, 580, 600, 700, 450, 60)      # >
    stroke(pen, 700, 450, 580, 300, 60)
    return pen.glyph()


def main(out):
    names = [".notdef", "space", "fieldPades", "fieldCades", "fieldXades"]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x20: "space", 0xE815: "fieldPades", 0xE816: "fieldCades", 0xE817: "fieldXades"})
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({".notdef": empty, "space": empty, "fieldPades": glyph_field(), "fieldCades": glyph_cades(),
                  "fieldXades": glyph_xades()})
    fb.setupHorizontalMetrics({n: (EM, 0) for n in names})
    fb.setupHorizontalHeader(ascent=900, descent=-100)
    fb.setupNameTable({"familyName": "CustomIcons", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=900, sTypoDescender=-100, usWinAscent=900, usWinDescent=100)
    fb.setupPost()
    fb.save(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "custom-icons.ttf")
