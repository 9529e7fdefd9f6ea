#!/usr/bin/env python3
"""Single source of Tessaro's 76 factory presets.

Each row: name and the (parameter, value) pairs it sets, `tiling` first; the
engine fills the rest with the defaults. Categories: Clean, Hocket (weave
below 100), Gaps (pulled voices), Filler, Build, Augment, Maze, Wide (lifts
and registers), Drift (rotation, reflection, twist, swing, walk, roles).

The page's data file copies the tiling table and the parameter rows of the
engine (read from its sources, so the two cannot drift), the preset names,
their page-only categories and the 43 values of every preset.

    tessaro_daten.py            rewrite kern/tessaro/TessaroPresets.inc and web/tessaro/daten.js
    tessaro_daten.py --pruefe   exit 1 when either is out of date
"""
import json
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cfloat, cstr  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "tessaro", "TessaroPresets.inc")
JS = os.path.join(WURZEL, "web", "tessaro", "daten.js")
TILINGS = os.path.join(WURZEL, "kern", "tessaro", "TessaroTiling.cpp")
KERN = os.path.join(WURZEL, "kern", "tessaro", "TessaroKern.cpp")

# id: (min, max, default)
PARAMS = [
    ("tiling", 0, 99, 0), ("rate", 0, 6, 2), ("rot", 0, 71, 0), ("mirror", 0, 1, 0), ("twist", 0, 23, 0),
    ("weave", 0, 100, 100), ("length", 5, 100, 80), ("swing", 0, 60, 0), ("build", 0, 8, 0), ("fill", 0, 100, 0),
    ("fillreg", -2, 2, 1), ("seed", 0, 999, 1), ("human", 0, 100, 0), ("roles", 0, 4, 0), ("out", 0, 2, 0),
    ("oct", -2, 2, 0), ("vel", 20, 127, 96), ("accent", 0, 100, 50), ("walk", -3, 3, 0),
] + [("pull%d" % i, 0, 1, 0) for i in range(1, 9)] + [("lift%d" % i, 0, 100, 0) for i in range(1, 9)] \
  + [("reg%d" % i, -2, 2, 0) for i in range(1, 9)]
IDS = [p[0] for p in PARAMS]
STIMMEN = {0: 2, 2: 2, 5: 3, 6: 3, 8: 4, 9: 6, 15: 2, 18: 4, 22: 8, 26: 3, 27: 3, 29: 6, 30: 6, 37: 5, 51: 6,
           54: 8, 55: 8, 73: 6, 74: 3, 75: 5, 77: 5, 80: 5, 81: 8, 83: 6, 84: 6, 86: 5, 88: 8, 89: 8, 90: 8,
           96: 6, 97: 6, 98: 6, 99: 6}


def z(name, *paare):
    return (name, list(paare))


def pulls(*v):
    return tuple(("pull%d" % i, 1) for i in v)


PRESETS = [
    # Clean 0..11: plain tilings
    z("Round Three", ("tiling", 6), ("rate", 2), ("roles", 0)),
    z("Round Four", ("tiling", 8), ("rate", 2)),
    z("Plain Pair", ("tiling", 0), ("rate", 3)),
    z("Split Halves", ("tiling", 2), ("rate", 2)),
    z("Thirds Weave", ("tiling", 26), ("rate", 3)),
    z("Quad Weave", ("tiling", 18), ("rate", 3)),
    z("Six Lanes", ("tiling", 9), ("rate", 2)),
    z("Eight Lanes", ("tiling", 22), ("rate", 3)),
    z("Long Pair", ("tiling", 15), ("rate", 1)),
    z("Triple Eighteen", ("tiling", 27), ("rate", 3)),
    z("Quint Twenty", ("tiling", 37), ("rate", 3)),
    z("Staggered Six", ("tiling", 29), ("rate", 3), ("length", 70)),
    # Hocket 12..18: weave below 100, voices collide and leave holes
    z("Block Unison", ("tiling", 5), ("weave", 0), ("rate", 2), ("length", 60)),
    z("First Cracks", ("tiling", 5), ("weave", 85), ("rate", 2)),
    z("Half Shifted", ("tiling", 18), ("weave", 50), ("rate", 2), ("length", 55)),
    z("Almost Woven", ("tiling", 18), ("weave", 90), ("rate", 2)),
    z("Open Six", ("tiling", 9), ("weave", 70), ("rate", 2), ("length", 50)),
    z("Loose Eight", ("tiling", 22), ("weave", 60), ("rate", 3)),
    z("Wide Pair Gap", ("tiling", 2), ("weave", 30), ("rate", 2), ("length", 40)),
    # Gaps 19..26: pulled voices
    z("Pull Top", ("tiling", 6), *pulls(3), ("rate", 2)),
    z("Pull Middle", ("tiling", 6), *pulls(2), ("rate", 2)),
    z("Pull Bottom", ("tiling", 6), *pulls(1), ("rate", 2)),
    z("Two Left", ("tiling", 8), *pulls(1, 3), ("rate", 2)),
    z("One Thread", ("tiling", 51), *pulls(1, 2, 3, 4, 5), ("rate", 3), ("length", 90)),
    z("Hollow Eight", ("tiling", 22), *pulls(2, 4, 6, 8), ("rate", 3)),
    z("Missing Voice", ("tiling", 18), *pulls(3), ("rate", 3)),
    z("Pulled Pair", ("tiling", 0), *pulls(2), ("rate", 2)),
    # Filler 27..32
    z("Filled Top", ("tiling", 18), *pulls(4), ("fill", 60), ("fillreg", 2), ("rate", 2)),
    z("Filled Low", ("tiling", 18), *pulls(2), ("fill", 60), ("fillreg", -1), ("rate", 2), ("seed", 31)),
    z("Echo Holes", ("tiling", 5), ("weave", 50), ("fill", 50), ("rate", 2)),
    z("Soft Patch", ("tiling", 6), *pulls(2), ("fill", 25), ("rate", 2)),
    z("Loud Patch", ("tiling", 6), *pulls(2), ("fill", 100), ("rate", 2)),
    z("Sparse Fill", ("tiling", 22), *pulls(1, 3, 5, 7), ("fill", 40), ("rate", 3)),
    # Build 33..40: voices enter one after another
    z("Entering One By One", ("tiling", 5), ("build", 1), ("rate", 2)),
    z("Slow Entrances", ("tiling", 8), ("build", 2), ("rate", 2)),
    z("Eight Bar Rise", ("tiling", 22), ("build", 8), ("rate", 3)),
    z("Long Wait", ("tiling", 6), ("build", 4), ("rate", 2)),
    z("Build And Fill", ("tiling", 18), ("build", 1), ("fill", 50), ("rate", 2)),
    z("Stagger Pair", ("tiling", 0), ("build", 1), ("rate", 2)),
    z("Rising Registers", ("tiling", 18), ("build", 1), ("reg1", -1), ("reg3", 1), ("reg4", 2), ("rate", 2)),
    z("Quick Stack", ("tiling", 9), ("build", 1), ("rate", 3)),
    # Augment 41..51: voices at different speeds
    z("Two Speeds", ("tiling", 74), ("rate", 2), ("length", 75)),
    z("Six Speeds", ("tiling", 73), ("rate", 2)),
    z("Fifteen Five", ("tiling", 75), ("rate", 2)),
    z("Fifteen Spread", ("tiling", 77), ("reg1", -1), ("reg5", 1), ("rate", 2)),
    z("Eighteen Mix", ("tiling", 83), ("rate", 3)),
    z("Eighteen Slow", ("tiling", 84), ("rate", 1)),
    z("Twenty Five", ("tiling", 86), ("rate", 3)),
    z("Twenty Four A", ("tiling", 88), ("rate", 3)),
    z("Twenty Four B", ("tiling", 89), ("rate", 3)),
    z("Sixteen Eight", ("tiling", 81), ("rate", 3)),
    z("Augment Gap", ("tiling", 90), *pulls(2), ("rate", 3)),
    # Maze 52..57: the 72-pulse canons
    z("Seventy Two", ("tiling", 96), ("rate", 3), ("length", 60)),
    z("Seventy Two B", ("tiling", 97), ("rate", 3), ("length", 60)),
    z("Seventy Two C", ("tiling", 98), ("rate", 3), ("length", 60)),
    z("Seventy Two D", ("tiling", 99), ("rate", 3), ("length", 60)),
    z("Maze Slow", ("tiling", 96), ("rate", 1)),
    z("Maze Weave Open", ("tiling", 97), ("weave", 60), ("rate", 3)),
    # Wide 58..65: lifts, registers and levels
    z("Lifted Top", ("tiling", 6), ("lift3", 100), ("accent", 80), ("rate", 2)),
    z("Lifted Middle", ("tiling", 6), ("lift2", 100), ("accent", 80), ("rate", 2)),
    z("Octave Ladder", ("tiling", 51), ("reg1", 2), ("reg2", 1), ("reg3", 0), ("reg4", -1), ("reg5", -2), ("reg6", -2),
      ("rate", 3)),
    z("Low Heavy", ("tiling", 18), ("oct", -1), ("reg1", -2), ("lift1", 100), ("rate", 2)),
    z("Bright Spread", ("tiling", 18), ("oct", 1), ("reg3", 1), ("reg4", 2), ("rate", 3)),
    z("Accent Pairs", ("tiling", 54), ("roles", 4), ("lift1", 100), ("lift2", 100), ("accent", 100), ("rate", 3)),
    z("Quiet Weave", ("tiling", 5), ("vel", 60), ("accent", 20), ("rate", 2)),
    z("Even Hands", ("tiling", 0), ("roles", 4), ("vel", 80), ("accent", 0), ("rate", 3)),
    # Drift 66..75
    z("Turned Three", ("tiling", 6), ("rot", 1), ("rate", 2)),
    z("Mirrored Quad", ("tiling", 18), ("mirror", 1), ("rate", 2)),
    z("Twisted Six", ("tiling", 29), ("twist", 3), ("rate", 3)),
    z("Twisted Eight", ("tiling", 55), ("twist", 5), ("rot", 7), ("rate", 3), ("length", 50)),
    z("Swung Weave", ("tiling", 18), ("swing", 40), ("rate", 2)),
    z("Walking Chords", ("tiling", 5), ("walk", 1), ("rate", 2)),
    z("Falling Walk", ("tiling", 5), ("walk", -1), ("rate", 2)),
    z("Human Hands", ("tiling", 30), ("human", 70), ("swing", 15), ("rate", 3), ("seed", 222)),
    z("Shuffled Roles", ("tiling", 8), ("roles", 3), ("seed", 17), ("rate", 2)),
    z("Slow Fifteen", ("tiling", 80), ("rate", 0), ("length", 100), ("rot", 4), ("mirror", 1)),
]


def werte(paare):
    w = {pid: std for pid, _, _, std in PARAMS}
    w.update(dict(paare))
    return tuple(float(w[pid]) for pid in IDS)


def pruefe_zeilen():
    if len(PRESETS) != 76:
        sys.exit("tessaro_daten: %d rows, not 76" % len(PRESETS))
    gesehen = set()
    for name, paare in PRESETS:
        if not paare or paare[0][0] != "tiling":
            sys.exit("tessaro_daten: %s does not name tiling first" % name)
        nv = STIMMEN.get(paare[0][1])
        for pid, v in paare:
            if pid not in IDS:
                sys.exit("tessaro_daten: %s sets unknown %s" % (name, pid))
            _, lo, hi, _ = PARAMS[IDS.index(pid)]
            if not lo <= v <= hi or v != int(v):
                sys.exit("tessaro_daten: %s: %s = %s out of range" % (name, pid, v))
            if pid[:4] in ("pull", "lift") or pid[:3] == "reg":
                if nv is None or int(pid[-1]) > nv:
                    sys.exit("tessaro_daten: %s: %s beyond the tiling's voices" % (name, pid))
        w = werte(paare)
        if w in gesehen:
            sys.exit("tessaro_daten: %s equals another row" % name)
        gesehen.add(w)


def cpp():
    z_ = ["// Written by tools/tessaro/tessaro_daten.py; edit the generator, not this file.",
          "// Tessaro's raw preset rows: name, (id, value) pairs, tiling first.", ""]
    for i, (name, paare) in enumerate(PRESETS):
        z_.append("const RohPaar kPaare%d[] = { %s };" % (
            i, ", ".join("{ %s, %s }" % (cstr(p), cfloat(v)) for p, v in paare)))
    z_.append("")
    z_.append("const RohZeile kRoh[kAnzahlPresets] = {")
    for i, (name, paare) in enumerate(PRESETS):
        z_.append("    { %s, kPaare%d, %d }," % (cstr(name), i, len(paare)))
    z_.append("};")
    return "\n".join(z_) + "\n"


LABELS = ["Tiling", "Rate", "Rotate", "Mirror", "Twist", "Weave", "Length", "Swing", "Build", "Filler", "Filler Reg",
          "Seed", "Human", "Roles", "Output", "Octave", "Velocity", "Accent", "Walk"] \
    + ["Pull %d" % i for i in range(1, 9)] + ["Lift %d" % i for i in range(1, 9)] + ["Register %d" % i for i in range(1, 9)]

# The page's categories by preset index: name and first index.
KATEGORIEN = [("Clean", 0), ("Hocket", 12), ("Gaps", 19), ("Filler", 27), ("Build", 33), ("Augment", 41),
              ("Maze", 52), ("Wide", 58), ("Drift", 66)]


def kategorie(i):
    return [k for k, ab in KATEGORIEN if ab <= i][-1]


def zahlen(t):
    return [int(x) for x in t.replace(" ", "").split(",") if x]


def tilings():
    with open(TILINGS, encoding="utf-8") as f:
        text = f.read()
    zeile = re.compile(r'\{ "([^"]+)", (\d+), (\d+), (\d+), (\d+), \{([^}]*)\}, \{([^}]*)\}, \{([^}]*)\} \},')
    r = []
    for m in zeile.finditer(text):
        name, art, n, nv, na = m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5))
        A, k, b = zahlen(m.group(6)), zahlen(m.group(7)), zahlen(m.group(8))
        if len(A) != na or len(k) != nv or len(b) != nv:
            sys.exit("tessaro_daten: tiling %s is not whole" % name)
        r.append({"name": name, "art": art, "n": n, "nv": nv, "A": A, "k": k, "b": b})
    if len(r) != 100:
        sys.exit("tessaro_daten: %d tilings in %s, not 100" % (len(r), TILINGS))
    for i, t in enumerate(r):
        if i in STIMMEN and STIMMEN[i] != t["nv"]:
            sys.exit("tessaro_daten: tiling %d has %d voices, not %d" % (i, t["nv"], STIMMEN[i]))
    return r


def pruefe_kern():
    with open(KERN, encoding="utf-8") as f:
        text = f.read()
    zeilen = re.findall(r'\{ "([a-z0-9]+)", "([^"]+)", (-?\d+), (-?\d+), (-?\d+), 1, "%?" \}', text)
    soll = [(pid, lab, str(lo), str(hi), str(std)) for (pid, lo, hi, std), lab in zip(PARAMS, LABELS)]
    if zeilen != soll:
        sys.exit("tessaro_daten: parameter rows differ from kern/tessaro/TessaroKern.cpp")


def zahl(v):
    return int(v) if v == int(v) else v


def daten_js_text():
    d = {
        "tilings": tilings(),
        "presets": [n for n, _ in PRESETS],
        "kat": [kategorie(i) for i in range(len(PRESETS))],
        "params": [{"id": pid, "name": lab, "min": lo, "max": hi, "start": std}
                   for (pid, lo, hi, std), lab in zip(PARAMS, LABELS)],
        "preset_werte": [[zahl(v) for v in werte(paare)] for _, paare in PRESETS],
    }
    return ("// Written by tools/tessaro/tessaro_daten.py; edit the generator, not this file.\n"
            "window.QIV_TESSARO_DATEN = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")


def main():
    pruefe_zeilen()
    pruefe_kern()
    return schreibe_oder_pruefe([(INC, cpp()), (JS, daten_js_text())], "tools/tessaro/tessaro_daten.py")


if __name__ == "__main__":
    sys.exit(main())
