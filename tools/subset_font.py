#!/usr/bin/env python3
"""Writes the UI's font: one face of a font collection, cut down to the
characters the game can show.

    subset_font.py COLLECTION FAMILY ASSETS_DIR OUT

COLLECTION  a .ttc (or a single .otf/.ttf) holding the face
FAMILY      the face's family name ("Noto Sans CJK SC": Simplified Chinese);
            looked up by name, since the face's index differs between collections
ASSETS_DIR  every character of the files under it is kept (so a new label in a
            data file never lacks its glyphs)
OUT         the .otf to write (the build puts it in its own assets/fonts/)

Kept besides: printable ASCII, Latin-1, general and CJK punctuation, full-width
forms, and every character of GB 2312 (the 6,763 common Simplified Chinese
characters), which covers what a player types into a text field.
Run by the build (tools/CMakeLists.txt); needs python3-fonttools.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont


def gb2312_chars():
    out = set()
    for hi in range(0xA1, 0xF8):
        for lo in range(0xA1, 0xFF):
            try:
                out.add(bytes([hi, lo]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    return out


def asset_chars(assets_dir):
    out = set()
    for root, _dirs, files in os.walk(assets_dir):
        for name in files:
            if not name.endswith((".json", ".txt")):
                continue
            try:
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    out.update(f.read())
            except (OSError, UnicodeDecodeError):
                pass
    return out


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    collection, family, assets_dir, out = argv[1:]
    if collection.lower().endswith((".ttc", ".otc")):
        faces = TTCollection(collection).fonts
    else:
        faces = [TTFont(collection)]
    font = next((f for f in faces if f["name"].getDebugName(1) == family), None)
    if font is None:
        names = ", ".join(str(f["name"].getDebugName(1)) for f in faces)
        sys.stderr.write(f"subset_font: no face \"{family}\" in {collection} (it has: {names})\n")
        return 1

    chars = set(chr(c) for c in range(0x20, 0x7F))
    chars |= set(chr(c) for c in range(0xA0, 0x100))
    chars |= set(chr(c) for c in range(0x2000, 0x2070))   # general punctuation
    chars |= set(chr(c) for c in range(0x3000, 0x3040))   # CJK symbols and punctuation
    chars |= set(chr(c) for c in range(0xFF00, 0xFFF0))   # full-width forms
    chars |= gb2312_chars()
    chars |= asset_chars(assets_dir)
    chars = {c for c in chars if c.isprintable() or c == "\u3000"}

    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.hinting = False
    options.desubroutinize = False
    sub = subset.Subsetter(options)
    sub.populate(unicodes=[ord(c) for c in chars])
    sub.subset(font)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".tmp"
    font.save(tmp)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
