#!/usr/bin/env python3
"""The host parameters and preset names of the Zephal page's imitation
(web/zephal/nachbau.js), read from the kernel's C++ tables, so a page
previewed in a plain browser starts with what the device has. Only the block
between the two marker lines of that file is written.

    zephal_seite.py            rewrite the block
    zephal_seite.py --pruefe   exit 1 when it is out of date
"""
import json
import os
import re
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
ZIEL = os.path.join(WURZEL, "web", "zephal", "nachbau.js")
KERN = os.path.join(WURZEL, "src", "dev_zephal.cpp")
ANFANG = "  // -- written by tools/zephal/zephal_seite.py --\n"
ENDE = "  // -- end of the written block --\n"


def lies(pfad):
    with open(pfad, encoding="utf-8") as f:
        return f.read()


def zahl(t):
    f = float(t)
    return int(f) if f == int(f) else f


def tabellen():
    text = lies(KERN)
    block = text[text.index("kP[K_zephal::kAnzahl] = {"):]
    block = block[:block.index("};")]
    zeilen = [[i, zahl(a), zahl(b), zahl(s)] for i, a, b, s in
              re.findall(r'\{\s*"(\w+)",\s*"[^"]*",\s*(-?[\d.]+),\s*(-?[\d.]+),\s*(-?[\d.]+),', block)]
    block = text[text.index("kPresetNamen[K_zephal::kPresets] = {"):]
    block = block[:block.index("};")]
    namen = re.findall(r'"([^"]*)"', block)
    if len(zeilen) != 23 or len(namen) != 78:
        raise SystemExit("expected 23 parameters and 78 presets, found %d and %d" % (len(zeilen), len(namen)))
    return zeilen, namen


def text():
    alt = lies(ZIEL)
    a, e = alt.index(ANFANG), alt.index(ENDE)
    zeilen, namen = tabellen()
    block = ("  const ZEILEN = " + json.dumps(zeilen, separators=(",", ":")) + ";\n"
             "  const PRESETS = " + json.dumps(namen, ensure_ascii=False, separators=(",", ":")) + ";\n")
    return alt[:a + len(ANFANG)] + block + alt[e:]


if __name__ == "__main__":
    sys.exit(schreibe_oder_pruefe([(ZIEL, text())], "tools/zephal/zephal_seite.py"))
