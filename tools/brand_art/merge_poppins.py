#!/usr/bin/python3
"""Builds the Poppins text fonts the program loads (brand/assets/fonts/poppins-<weight>-normal.woff) from the
Latin and Latin Extended subsets of the npm package @fontsource/poppins, committed beside them unchanged.

Two reasons for one merged file per weight:
- Qt takes a missing character from another family only, never from a second file of the same family, so with
  the subsets loaded side by side "Ž", "ř" or "Ł" would fall back to another font.
- The subsets name each weight as a family of its own ("Poppins Light", "Poppins SemiBold"); the merged
  files all carry the family "Poppins" with the weight in the OS/2 table and the style name, so that one
  family serves every weight the screens ask for.

Run through tools/brand_art/render-brand-images (needs the Debian package python3-fonttools).
"""
import os
import sys
import tempfile

from fontTools.merge import Merger
from fontTools.ttLib import TTFont

WEIGHTS = {300: "Light", 400: "Regular", 500: "Medium", 600: "SemiBold"}
SUBSETS = ("latin", "latin-ext")


def merge(fonts_dir, weight, style):
    with tempfile.TemporaryDirectory() as work:
        # The merger reads plain TrueType files. The same inputs give the same bytes: no file here takes
        # the time of its writing.
        parts, created, modified = [], [], []
        for subset in SUBSETS:
            font = TTFont(os.path.join(fonts_dir, f"poppins-{subset}-{weight}-normal.woff"))
            font.flavor = None
            font.recalcTimestamp = False
            created.append(font["head"].created)
            modified.append(font["head"].modified)
            part = os.path.join(work, f"{subset}.ttf")
            font.save(part)
            parts.append(part)
        merged = Merger().merge(parts)
    merged["head"].created = min(created)
    merged["head"].modified = max(modified)
    names = merged["name"]
    for record in list(names.names):
        if record.nameID in (1, 2, 16, 17):
            names.removeNames(nameID=record.nameID)
    names.setName("Poppins", 1, 3, 1, 0x409)
    names.setName("Regular" if weight == 400 else style, 2, 3, 1, 0x409)
    names.setName("Poppins", 16, 3, 1, 0x409)
    names.setName(style, 17, 3, 1, 0x409)
    if merged["OS/2"].usWeightClass != weight:
        raise SystemExit(f"weight {weight}: the subset says {merged['OS/2'].usWeightClass}")
    merged.flavor = "woff"
    merged.recalcTimestamp = False
    out = os.path.join(fonts_dir, f"poppins-{weight}-normal.woff")
    merged.save(out)
    return out


def main(fonts_dir):
    for weight, style in WEIGHTS.items():
        print(merge(fonts_dir, weight, style))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "brand/assets/fonts")
