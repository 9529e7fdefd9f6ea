#!/usr/bin/env python3
"""Single source of Pinnet's 72 factory presets.

Each row: name, category and the parameters it sets (the others keep their
defaults). Every row sets focus, spread and rate; Drift rows move the focus
(travel), Fold rows set the fold rule and window, Variants rows the series and
cell, Long rows the cycle, variation and start, Seeds rows differ by seed.

    pinnet_daten.py            rewrite kern/pinnet/PinnetPresets.inc and web/pinnet/daten.js
    pinnet_daten.py --pruefe   exit 1 when either is out of date
"""
import json
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cstr, roh_tafel  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "pinnet", "PinnetPresets.inc")
JS = os.path.join(WURZEL, "web", "pinnet", "daten.js")

# id: (min, max, default)
PARAMS = [
    ("rate", 0, 5, 1), ("series", 0, 3, 0), ("cell", 1, 5, 1), ("start", 0, 255, 0), ("cycle", 0, 6, 0),
    ("vary", 0, 2, 0), ("focus", 0, 4, 1), ("spread", 1, 6, 1.6),
    ("lvl0", 0, 100, 100), ("lvl1", 0, 100, 90), ("lvl2", 0, 100, 80), ("lvl3", 0, 100, 70), ("lvl4", 0, 100, 60),
    ("on0", 0, 1, 1), ("on1", 0, 1, 1), ("on2", 0, 1, 1), ("on3", 0, 1, 1), ("on4", 0, 1, 1),
    ("oct0", -3, 3, 0), ("oct1", -3, 3, 0), ("oct2", -3, 3, -1), ("oct3", -3, 3, -1), ("oct4", -3, 3, -2),
    ("range", 3, 36, 14), ("fold", 0, 2, 0), ("root", -12, 12, 0), ("gate", 5, 200, 80), ("tilt", -100, 100, 0),
    ("accent", 0, 100, 40), ("swing", 0, 66, 0), ("rests", 0, 90, 0), ("seed", 0, 999, 1), ("vel", 20, 127, 96),
    ("jitter", 0, 50, 0), ("travel", 0, 4, 0), ("tbars", 0, 5, 2), ("tshape", 0, 2, 0), ("out", 0, 1, 0),
]

ALLE100 = [("lvl0", 100), ("lvl1", 100), ("lvl2", 100), ("lvl3", 100), ("lvl4", 100)]


def z(name, kat, *paare):
    return (name, kat, list(paare))


PRESETS = [
    # Surface: where the focus sits and how wide it looks.
    z("Close Up", "Surface", ("focus", 0), ("spread", 1.2), ("rate", 3), ("range", 12)),
    z("Mid Distance", "Surface", ("focus", 2), ("spread", 1.3), ("rate", 3)),
    z("Far Field", "Surface", ("focus", 4), ("spread", 1.2), ("rate", 1), ("range", 16), ("gate", 120)),
    z("Even Blend", "Surface", ("focus", 2), ("spread", 5), ("rate", 3), ("lvl0", 80), ("lvl1", 80), ("lvl2", 80),
      ("lvl3", 80), ("lvl4", 80)),
    z("Fast Edge", "Surface", ("focus", 0), ("spread", 1), ("rate", 4), ("range", 10)),
    z("Slow Edge", "Surface", ("focus", 4), ("spread", 1.1), ("rate", 0), ("gate", 150)),
    z("Two Speeds", "Surface", ("focus", 1.2), ("spread", 2.5), ("rate", 3), ("on0", 1), ("on1", 0), ("on2", 0),
      ("on3", 1), ("on4", 0)),
    z("Wide Glass", "Surface", ("focus", 2), ("spread", 3), ("rate", 3), ("range", 24), ("accent", 20), ("vel", 84)),
    z("Tilted Plane", "Surface", ("focus", 1.5), ("spread", 2.5), ("rate", 3), ("tilt", 60), ("gate", 60)),
    # Drift: the focus travels.
    z("Slow Descent", "Drift", ("focus", 0), ("travel", 4), ("tbars", 3), ("tshape", 2), ("rate", 3), ("spread", 1.4)),
    z("Slow Ascent", "Drift", ("focus", 0), ("travel", 4), ("tbars", 3), ("tshape", 1), ("rate", 3), ("spread", 1.4)),
    z("Tide", "Drift", ("focus", 2), ("travel", 2), ("tbars", 2), ("tshape", 0), ("rate", 3), ("spread", 1.3)),
    z("Short Tide", "Drift", ("focus", 2), ("travel", 2), ("tbars", 0), ("tshape", 0), ("rate", 3), ("spread", 1.3)),
    z("Long Breath", "Drift", ("focus", 2), ("travel", 2), ("tbars", 5), ("tshape", 0), ("rate", 2), ("spread", 1.8),
      ("gate", 140)),
    z("Saw Fall", "Drift", ("focus", 2), ("travel", 2), ("tbars", 1), ("tshape", 2), ("rate", 3), ("spread", 1.2)),
    z("Saw Rise", "Drift", ("focus", 2), ("travel", 2), ("tbars", 1), ("tshape", 1), ("rate", 3), ("spread", 1.2)),
    z("Drifting Sparse", "Drift", ("focus", 2), ("travel", 2), ("tbars", 3), ("rate", 3), ("spread", 1.5),
      ("rests", 50)),
    z("Shallow Wave", "Drift", ("focus", 1.5), ("travel", 0.8), ("tbars", 2), ("rate", 3), ("spread", 2)),
    # Layers: which levels stack, in which registers.
    z("Stack Four", "Layers", ("focus", 1.5), ("spread", 4), ("rate", 3), ("on4", 0), ("lvl0", 90), ("lvl1", 90),
      ("lvl2", 90), ("lvl3", 90)),
    z("Stack Five", "Layers", ("focus", 2), ("spread", 6), ("rate", 3), ("lvl0", 90), ("lvl1", 90), ("lvl2", 90),
      ("lvl3", 90), ("lvl4", 90)),
    z("Bass Under", "Layers", ("focus", 0.5), ("spread", 5), ("rate", 3), ("lvl2", 0), ("lvl3", 0), ("lvl4", 100),
      ("oct4", -2)),
    z("Bell Over", "Layers", ("focus", 3.5), ("spread", 5), ("rate", 2), ("lvl0", 70), ("lvl1", 0), ("lvl2", 0),
      ("oct0", 2), ("oct3", -1), ("oct4", -1), ("gate", 150)),
    z("Pedal Tone", "Layers", ("focus", 4), ("spread", 1), ("rate", 2), *ALLE100, ("on0", 0), ("on1", 0), ("on2", 0),
      ("on3", 1), ("on4", 1), ("gate", 190), ("oct0", 0), ("oct1", 0), ("oct2", 0), ("oct3", -1), ("oct4", -2)),
    z("Skip Layer", "Layers", ("focus", 2), ("spread", 3), ("rate", 3), ("on1", 0), ("on3", 0)),
    z("Octave Ladder", "Layers", ("focus", 2), ("spread", 6), ("rate", 3), ("oct0", 2), ("oct1", 1), ("oct2", 0),
      ("oct3", -1), ("oct4", -2), ("range", 10)),
    z("Inverted Ladder", "Layers", ("focus", 2), ("spread", 6), ("rate", 3), ("oct0", -2), ("oct1", -1), ("oct2", 0),
      ("oct3", 1), ("oct4", 2), ("range", 10)),
    z("Deep Roots", "Layers", ("focus", 3), ("spread", 2), ("rate", 2), ("oct2", -1), ("oct3", -2), ("oct4", -3),
      ("root", -5), ("gate", 160)),
    # Sparse: rests and thin levels.
    z("Light Rain", "Sparse", ("focus", 1), ("spread", 1.5), ("rate", 3), ("rests", 50), ("gate", 40), ("vel", 80)),
    z("Single Drops", "Sparse", ("focus", 1), ("spread", 1), ("rate", 3), ("rests", 75), ("gate", 50), ("lvl0", 100),
      ("lvl1", 100), ("lvl2", 0), ("lvl3", 0), ("lvl4", 0)),
    z("Far Bells", "Sparse", ("focus", 3.5), ("spread", 1.2), ("rate", 2), ("rests", 40), ("gate", 190),
      ("oct3", 1), ("oct4", 1)),
    z("Half Silence", "Sparse", ("focus", 1), ("spread", 2), ("rate", 3), ("rests", 50)),
    z("Gaps and Runs", "Sparse", ("focus", 0.5), ("spread", 1.5), ("rate", 4), ("rests", 35), ("seed", 9),
      ("cycle", 2)),
    z("Quiet Steps", "Sparse", ("focus", 1), ("spread", 1.3), ("rate", 3), ("rests", 60), ("vel", 60),
      ("accent", 10)),
    z("Sparse Chord", "Sparse", ("focus", 2), ("spread", 6), ("rate", 1), ("rests", 55), *ALLE100, ("gate", 180)),
    # Fold: the fold rule and its window.
    z("Mirror Eight", "Fold", ("focus", 1), ("spread", 1.5), ("rate", 3), ("fold", 0), ("range", 8)),
    z("Mirror Wide", "Fold", ("focus", 1), ("spread", 1.5), ("rate", 3), ("fold", 0), ("range", 30)),
    z("Wrap Seven", "Fold", ("focus", 1), ("spread", 1.5), ("rate", 3), ("fold", 1), ("range", 7)),
    z("Wrap Wide", "Fold", ("focus", 1), ("spread", 1.5), ("rate", 3), ("range", 19), ("fold", 1), ("root", -3)),
    z("Clip Ceiling", "Fold", ("focus", 1), ("spread", 1.5), ("rate", 3), ("fold", 2), ("range", 9), ("root", 3)),
    z("Clip Floor", "Fold", ("focus", 1), ("spread", 1.5), ("rate", 3), ("fold", 2), ("range", 9), ("root", -6)),
    z("Small Room", "Fold", ("focus", 1), ("spread", 1.5), ("rate", 3), ("fold", 0), ("range", 3)),
    # Variants: the row's series and cell.
    z("Ternary Plain", "Variants", ("focus", 1), ("spread", 1.5), ("rate", 3), ("series", 1)),
    z("Ternary Wide", "Variants", ("focus", 1), ("spread", 1.5), ("rate", 3), ("series", 2), ("range", 20)),
    z("Quaternary Plain", "Variants", ("focus", 1), ("spread", 1.5), ("rate", 3), ("series", 3)),
    z("Quaternary Wide", "Variants", ("focus", 2), ("spread", 2), ("rate", 3), ("series", 3), ("cell", 2),
      ("range", 22)),
    z("Cell Two", "Variants", ("focus", 1), ("spread", 1.5), ("rate", 3), ("cell", 2), ("range", 20)),
    z("Cell Three", "Variants", ("focus", 1), ("spread", 1.5), ("rate", 3), ("cell", 3), ("range", 24)),
    z("Cell Five", "Variants", ("focus", 1), ("spread", 1.5), ("rate", 3), ("cell", 5), ("range", 30), ("fold", 1)),
    z("Ternary Cell Two", "Variants", ("focus", 1), ("spread", 1.5), ("rate", 3), ("series", 1), ("cell", 2),
      ("range", 20)),
    # Pulse: accents, swing and gates.
    z("Accent Frame", "Pulse", ("focus", 1), ("spread", 2), ("rate", 3), ("accent", 100), ("vel", 80)),
    z("Swung Eighths", "Pulse", ("focus", 1), ("spread", 1.5), ("rate", 1), ("swing", 33)),
    z("Hard Swing", "Pulse", ("focus", 1), ("spread", 1.5), ("rate", 3), ("swing", 66)),
    z("Triplet Run", "Pulse", ("focus", 0.5), ("spread", 1.5), ("rate", 4)),
    z("Staccato", "Pulse", ("focus", 1), ("spread", 1.5), ("rate", 3), ("gate", 15)),
    z("Legato", "Pulse", ("focus", 1), ("spread", 1.5), ("rate", 3), ("gate", 200), ("vel", 78)),
    z("Gate Slope Down", "Pulse", ("focus", 2), ("spread", 6), ("rate", 3), ("gate", 160), ("tilt", -60)),
    z("Gate Slope Up", "Pulse", ("focus", 2), ("spread", 6), ("rate", 3), ("gate", 40), ("tilt", 100), ("seed", 4),
      ("rests", 15), ("lvl0", 100), ("lvl1", 90), ("lvl2", 80), ("lvl3", 70), ("lvl4", 60)),
    z("Loose Hands", "Pulse", ("focus", 1), ("spread", 1.8), ("rate", 3), ("jitter", 40), ("swing", 12),
      ("seed", 17)),
    # Long: cycles, variation and start.
    z("Cycle Sixteen", "Long", ("focus", 1), ("spread", 1.5), ("rate", 3), ("cycle", 1)),
    z("Cycle Sixteen Flip", "Long", ("focus", 1), ("spread", 1.5), ("rate", 3), ("cycle", 1), ("vary", 1)),
    z("Cycle Thirty Two Climb", "Long", ("focus", 1), ("spread", 1.5), ("rate", 3), ("cycle", 2), ("vary", 2),
      ("range", 22)),
    z("Cycle Sixty Four Flip", "Long", ("focus", 1), ("spread", 1.5), ("rate", 3), ("cycle", 3), ("vary", 1)),
    z("Late Start", "Long", ("focus", 1), ("spread", 1.5), ("rate", 3), ("start", 64)),
    z("Deep Start", "Long", ("focus", 1), ("spread", 1.5), ("rate", 3), ("start", 201), ("series", 1)),
    z("Climbing Loop", "Long", ("focus", 1), ("spread", 1.5), ("rate", 3), ("cycle", 1), ("vary", 2), ("range", 24)),
    z("Long Memory", "Long", ("focus", 2), ("spread", 2), ("rate", 3), ("cycle", 6), ("start", 100)),
    # Seeds: the same texture from other chance draws.
    z("Seed Alpha", "Seeds", ("focus", 1.5), ("spread", 2.5), ("rate", 3), ("rests", 25), ("seed", 101)),
    z("Seed Beta", "Seeds", ("focus", 1.5), ("spread", 2.5), ("rate", 3), ("rests", 25), ("seed", 202)),
    z("Seed Gamma", "Seeds", ("focus", 1.5), ("spread", 2.5), ("rate", 3), ("rests", 25), ("seed", 303)),
    z("Seed Delta", "Seeds", ("focus", 1.5), ("spread", 2.5), ("rate", 3), ("rests", 25), ("seed", 404)),
    z("Seed Epsilon", "Seeds", ("focus", 1.5), ("spread", 2.5), ("rate", 3), ("rests", 25), ("seed", 505),
      ("jitter", 15), ("series", 3)),
    z("Dense Weave", "Seeds", ("focus", 2), ("spread", 6), ("rate", 4), ("seed", 606), *ALLE100),
]


def werte(paare):
    w = {p[0]: p[3] for p in PARAMS}
    for pid, v in paare:
        w[pid] = v
    return tuple(w[p[0]] for p in PARAMS)


def pruefe_zeilen():
    ids = {p[0]: p for p in PARAMS}
    if len(PRESETS) != 72:
        raise SystemExit("72 presets expected")
    gesehen = set()
    for name, kat, paare in PRESETS:
        for pid, v in paare:
            if pid not in ids:
                raise SystemExit("%s: unknown parameter %s" % (name, pid))
            if not ids[pid][1] <= v <= ids[pid][2]:
                raise SystemExit("%s: %s out of range" % (name, pid))
        if not {"focus", "spread", "rate"} <= {p for p, _ in paare}:
            raise SystemExit("%s: sets no focus, spread or rate" % name)
        w = werte(paare)
        if w in gesehen:
            raise SystemExit("%s: equals another preset" % name)
        gesehen.add(w)



def cpp():
    return roh_tafel(["// Written by tools/pinnet/pinnet_daten.py; edit the generator, not this file.",
                      "// Pinnet's raw preset rows: name, category, (id, value) pairs."],
                     [(name, kat, paare, None) for name, kat, paare in PRESETS],
                     "const muster::RohZeile kRohZeilen[kAnzahlPresets]", "nach")


def daten_js_text():
    kategorien = []
    for _, kat, _ in PRESETS:
        if kat not in kategorien:
            kategorien.append(kat)
    d = {"namen": [n for n, _, _ in PRESETS], "kat": [k for _, k, _ in PRESETS], "kategorien": kategorien}
    return ("// Written by tools/pinnet/pinnet_daten.py; edit the generator, not this file.\n"
            "window.QIV_PINNET_DATEN = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")


def main():
    pruefe_zeilen()
    return schreibe_oder_pruefe([(INC, cpp()), (JS, daten_js_text())], "tools/pinnet/pinnet_daten.py")


if __name__ == "__main__":
    sys.exit(main())
