#!/usr/bin/env python3
"""Single source of Knottel's 69 factory presets.

Each row: name, category, the (parameter id, value) pairs it sets. Parameters
a row does not name keep their defaults.

The page's data comes from here too: the parameter rows, presets, rate and
beat labels (checked against the engine's tables) and the bifurcation rows
the page draws, one per r from 2.50 to 4.00 in steps of 0.01: the map
x <- r x (1 - x) iterated from a fixed start until settled, then the values
it visits, rounded to three decimals, sorted and without repeats.

    knottel_daten.py            rewrite kern/knottel/KnottelPresets.inc and web/knottel/daten.js
    knottel_daten.py --pruefe   exit 1 when either is out of date
"""
import json
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cstr, roh_tafel  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "knottel", "KnottelPresets.inc")
JS = os.path.join(WURZEL, "web", "knottel", "daten.js")
TAFELN = os.path.join(WURZEL, "kern", "knottel", "KnottelTafeln.cpp")

# id, min, max, default
PARAMS = [("rate", 0, 7, 4), ("sync", 0, 1, 0), ("free", 0.5, 32, 4), ("beat", 0, 12, 0), ("chaos", 2.5, 4, 3.2),
          ("seed", 1, 999, 1), ("taps", 0, 255, 0), ("steps", 3, 16, 8), ("off", -12, 12, 0), ("octs", 0, 3, 1),
          ("reg", -3, 3, 0), ("span", 1, 16, 4), ("renew", 0, 8, 1), ("thr", 10, 90, 50), ("lock", 0, 1, 0),
          ("loop", 2, 32, 8), ("dens", 0, 100, 100), ("gate", 5, 200, 80), ("vel", 1, 127, 90), ("acc", 0, 100, 60)]
IDS = [p[0] for p in PARAMS]
NAMEN = ["Rate", "Clock", "Free Rate", "Beat", "Chaos", "Seed", "Taps", "Steps", "Offset", "Octaves", "Register",
         "Span", "Renew", "Split", "Lock", "Loop", "Density", "Gate", "Velocity", "Accent"]
EINHEITEN = ["", "", "Hz", "", "", "", "", "", "deg", "", "oct", "bars", "", "%", "", "steps", "%", "%", "", "%"]
GANZ = {"rate", "sync", "beat", "seed", "taps", "steps", "off", "octs", "reg", "span", "renew", "thr", "lock", "loop",
        "vel"}
RATEN = ["1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T"]
BEATS = ["Off", "1:2", "2:3", "3:4", "1:1", "5:4", "4:3", "3:2", "5:3", "2:1", "5:2", "3:1", "4:1"]

# The bifurcation rows: start, iterations to settle, iterations recorded.
BIF_START, BIF_WARM, BIF_ZAHL = 0.31, 3000, 200

# Loop rows sit in the map's periodic windows (below 3 one value, 3..3.449 two,
# 3.449..3.544 four, the windows near 3.63, 3.74 and 3.83); Edge rows just
# beside a bifurcation; Wander rows in open chaos.
PRESETS = [
    ("Init", "Loop", []),
    ("One Note", "Loop", [("chaos", 2.8), ("steps", 6), ("seed", 3)]),
    ("Ping Pong", "Loop", [("chaos", 3.2), ("steps", 7), ("seed", 5), ("rate", 2)]),
    ("Four Square", "Loop", [("chaos", 3.5), ("steps", 8), ("seed", 7), ("rate", 4)]),
    ("Bounce 8th", "Loop", [("chaos", 3.3), ("steps", 8), ("seed", 11), ("rate", 2), ("gate", 60)]),
    ("Quad Bass", "Loop", [("chaos", 3.52), ("steps", 6), ("seed", 13), ("rate", 2), ("reg", -2), ("octs", 0)]),
    ("Tick Tock", "Loop", [("chaos", 3.1), ("steps", 5), ("seed", 17), ("rate", 4), ("gate", 30), ("acc", 80)]),
    ("Pendulum", "Loop", [("chaos", 3.4), ("steps", 10), ("seed", 19), ("rate", 1), ("gate", 120)]),
    ("Wide Pair", "Loop", [("chaos", 3.25), ("steps", 14), ("seed", 23), ("rate", 2), ("octs", 2)]),
    ("Bifurcate", "Edge", [("chaos", 3.55), ("steps", 8), ("seed", 2), ("rate", 4)]),
    ("Eight Way", "Edge", [("chaos", 3.562), ("steps", 8), ("seed", 29), ("rate", 6)]),
    ("Sixteen", "Edge", [("chaos", 3.5675), ("steps", 16), ("seed", 31), ("rate", 4)]),
    ("Brink", "Edge", [("chaos", 3.5699), ("steps", 9), ("seed", 37), ("rate", 4), ("octs", 2)]),
    ("Window", "Edge", [("chaos", 3.6286), ("steps", 10), ("seed", 41), ("rate", 4)]),
    ("Three Cycle", "Edge", [("chaos", 3.835), ("steps", 9), ("seed", 43), ("rate", 4), ("octs", 2)]),
    ("Fragile", "Edge", [("chaos", 3.4495), ("steps", 7), ("seed", 47), ("rate", 4), ("dens", 90)]),
    ("Hairline", "Edge", [("chaos", 3.8284), ("steps", 12), ("seed", 53), ("rate", 6), ("gate", 50)]),
    ("Free Fall", "Wander", [("chaos", 3.99), ("steps", 12), ("seed", 59), ("sync", 1), ("free", 6)]),
    ("Drift Walk", "Wander", [("chaos", 3.75), ("steps", 8), ("seed", 61), ("rate", 2)]),
    ("Open Field", "Wander", [("chaos", 3.9), ("steps", 16), ("seed", 67), ("rate", 4), ("octs", 2)]),
    ("Slow Roam", "Wander", [("chaos", 3.85), ("steps", 6), ("seed", 71), ("rate", 0), ("span", 8)]),
    ("Dark Roam", "Wander", [("chaos", 3.8), ("steps", 7), ("seed", 73), ("rate", 2), ("reg", -1), ("vel", 75)]),
    ("Sky Roam", "Wander", [("chaos", 3.88), ("steps", 9), ("seed", 79), ("rate", 2), ("reg", 2), ("gate", 110)]),
    ("Restless", "Wander", [("chaos", 3.97), ("steps", 10), ("seed", 83), ("rate", 6), ("renew", 0)]),
    ("Long Memory", "Wander", [("chaos", 3.7), ("steps", 8), ("seed", 89), ("rate", 4), ("span", 16), ("renew", 0)]),
    ("Fold Back", "Shift", [("chaos", 3.6), ("taps", 129), ("steps", 8), ("seed", 97), ("rate", 4), ("octs", 2)]),
    ("Echo Bits", "Shift", [("chaos", 3.3), ("taps", 16), ("steps", 8), ("seed", 101), ("rate", 4), ("octs", 3)]),
    ("Long Cycle", "Shift", [("chaos", 3.5), ("taps", 184), ("steps", 9), ("seed", 103), ("rate", 4), ("octs", 2),
                             ("span", 8)]),
    ("Tap Dance", "Shift", [("chaos", 3.7), ("taps", 85), ("steps", 8), ("seed", 107), ("rate", 6), ("acc", 90)]),
    ("Spiral", "Shift", [("chaos", 3.45), ("taps", 6), ("steps", 12), ("seed", 109), ("rate", 4), ("octs", 3)]),
    ("Twist", "Shift", [("chaos", 3.8), ("taps", 170), ("steps", 7), ("seed", 113), ("rate", 4), ("thr", 35)]),
    ("Thin Ice", "Shift", [("chaos", 3.57), ("taps", 66), ("steps", 10), ("seed", 127), ("rate", 4), ("thr", 70),
                           ("gate", 40)]),
    ("Full Loop", "Shift", [("chaos", 3.2), ("taps", 255), ("steps", 11), ("seed", 131), ("rate", 4), ("octs", 3)]),
    ("Two Clocks", "Beat", [("chaos", 3.5), ("beat", 1), ("steps", 8), ("seed", 137), ("rate", 4), ("octs", 2)]),
    ("Three Against Two", "Beat", [("chaos", 3.2), ("beat", 9), ("steps", 8), ("seed", 139), ("rate", 4), ("octs", 2)]),
    ("Polymeter", "Beat", [("chaos", 3.83), ("beat", 3), ("steps", 9), ("seed", 149), ("rate", 4), ("octs", 2)]),
    ("Slow Gears", "Beat", [("chaos", 3.3), ("beat", 2), ("steps", 7), ("seed", 151), ("rate", 2), ("octs", 2),
                            ("gate", 110)]),
    ("Fifths", "Beat", [("chaos", 3.55), ("beat", 7), ("steps", 5), ("seed", 157), ("rate", 4), ("off", 4),
                        ("octs", 2)]),
    ("Gear Train", "Beat", [("chaos", 3.74), ("beat", 10), ("steps", 10), ("seed", 163), ("rate", 6), ("octs", 2)]),
    ("Quarter Pulse", "Beat", [("chaos", 3.1), ("beat", 4), ("steps", 6), ("seed", 167), ("rate", 4), ("octs", 1),
                               ("acc", 80)]),
    ("Odd Meter", "Beat", [("chaos", 3.63), ("beat", 5), ("steps", 8), ("seed", 173), ("rate", 4), ("octs", 2)]),
    ("Sub Loop", "Bass", [("chaos", 3.2), ("steps", 5), ("seed", 179), ("rate", 2), ("reg", -2), ("octs", 0)]),
    ("Rubber", "Bass", [("chaos", 3.5), ("steps", 6), ("seed", 181), ("rate", 4), ("reg", -2), ("octs", 1),
                        ("gate", 45)]),
    ("Stalker", "Bass", [("chaos", 3.83), ("steps", 5), ("seed", 191), ("rate", 4), ("reg", -2), ("octs", 0),
                         ("dens", 70)]),
    ("Low Knottel", "Bass", [("chaos", 3.9), ("steps", 7), ("seed", 193), ("rate", 4), ("reg", -2), ("octs", 2),
                             ("taps", 3), ("gate", 55)]),
    ("Chug", "Bass", [("chaos", 2.9), ("steps", 4), ("seed", 197), ("rate", 4), ("reg", -2), ("octs", 1),
                      ("gate", 35), ("acc", 90)]),
    ("Heavy Cycle", "Bass", [("chaos", 3.835), ("steps", 6), ("seed", 199), ("rate", 2), ("reg", -3), ("octs", 1)]),
    ("Rolling Root", "Bass", [("chaos", 3.45), ("steps", 3), ("seed", 211), ("rate", 4), ("reg", -2), ("octs", 1),
                              ("taps", 17)]),
    ("Gutter", "Bass", [("chaos", 3.96), ("steps", 8), ("seed", 223), ("rate", 4), ("reg", -3), ("octs", 1),
                        ("gate", 60), ("vel", 100)]),
    ("Glass Line", "Lead", [("chaos", 3.74), ("steps", 9), ("seed", 227), ("rate", 4), ("reg", 1), ("gate", 70)]),
    ("Spark", "Lead", [("chaos", 3.95), ("steps", 12), ("seed", 229), ("rate", 6), ("reg", 1), ("gate", 25),
                       ("acc", 90)]),
    ("Bright Walk", "Lead", [("chaos", 3.6), ("steps", 8), ("seed", 233), ("rate", 2), ("reg", 1), ("octs", 2)]),
    ("Bell Cycle", "Lead", [("chaos", 3.5), ("steps", 10), ("seed", 239), ("rate", 2), ("reg", 2), ("gate", 140)]),
    ("Wire", "Lead", [("chaos", 3.86), ("steps", 14), ("seed", 241), ("rate", 6), ("reg", 1), ("gate", 50)]),
    ("Falling Stars", "Lead", [("chaos", 3.92), ("steps", 16), ("seed", 251), ("rate", 4), ("reg", 2),
                               ("octs", 0), ("dens", 60), ("gate", 90)]),
    ("Tin Whistle", "Lead", [("chaos", 3.3), ("steps", 7), ("seed", 257), ("rate", 4), ("reg", 2), ("gate", 60)]),
    ("Held Tone", "Lead", [("chaos", 3.2), ("steps", 9), ("seed", 263), ("rate", 0), ("reg", 1), ("octs", 2),
                           ("gate", 150)]),
    ("Few Drops", "Sparse", [("chaos", 3.9), ("steps", 12), ("seed", 269), ("rate", 4), ("dens", 25), ("reg", 1),
                             ("octs", 2)]),
    ("Rain", "Sparse", [("chaos", 3.97), ("steps", 16), ("seed", 271), ("rate", 6), ("dens", 35), ("reg", 1),
                        ("gate", 40)]),
    ("Dust", "Sparse", [("chaos", 3.99), ("steps", 14), ("seed", 277), ("rate", 6), ("dens", 20), ("reg", 1),
                        ("octs", 3), ("gate", 30)]),
    ("Half Time", "Sparse", [("chaos", 3.7), ("steps", 8), ("seed", 281), ("rate", 2), ("dens", 50),
                             ("gate", 120)]),
    ("Breath", "Sparse", [("chaos", 3.63), ("steps", 6), ("seed", 283), ("rate", 0), ("dens", 40), ("gate", 180),
                          ("vel", 70)]),
    ("Stutter Gaps", "Sparse", [("chaos", 3.8), ("steps", 8), ("seed", 293), ("rate", 7), ("dens", 45),
                                ("gate", 50)]),
    ("Frozen Walk", "Locked", [("chaos", 3.9), ("steps", 8), ("seed", 307), ("rate", 4), ("lock", 1), ("loop", 8)]),
    ("Sixteen Frozen", "Locked", [("chaos", 3.8), ("steps", 10), ("seed", 311), ("rate", 4), ("lock", 1),
                                  ("loop", 16), ("octs", 2)]),
    ("Short Hold", "Locked", [("chaos", 3.95), ("steps", 7), ("seed", 313), ("rate", 4), ("lock", 1), ("loop", 4)]),
    ("Odd Loop", "Locked", [("chaos", 3.7), ("steps", 9), ("seed", 317), ("rate", 4), ("lock", 1), ("loop", 7)]),
    ("Slow Freeze", "Locked", [("chaos", 3.85), ("steps", 8), ("seed", 331), ("rate", 1), ("lock", 1),
                               ("loop", 12), ("gate", 130)]),
    ("Taped Drift", "Locked", [("chaos", 3.95), ("steps", 11), ("seed", 337), ("rate", 4), ("lock", 1), ("loop", 24),
                               ("taps", 3), ("octs", 2)]),
]


def pruefe_zeilen():
    if len(PRESETS) != 69:
        raise SystemExit("69 presets expected")
    namen, seeds, werte = set(), set(), set()
    for name, kat, paare in PRESETS:
        voll = kat + " \u00b7 " + name
        if voll in namen:
            raise SystemExit("preset named twice: " + voll)
        namen.add(voll)
        d = dict(paare)
        if len(d) != len(paare):
            raise SystemExit("%s: a parameter set twice" % voll)
        for pid, v in paare:
            if pid not in IDS:
                raise SystemExit("%s: unknown parameter %s" % (voll, pid))
            _, lo, hi, _ = PARAMS[IDS.index(pid)]
            if not lo <= v <= hi:
                raise SystemExit("%s: %s out of range" % (voll, pid))
        if name != "Init":
            for pid in ("chaos", "steps", "seed"):
                if pid not in d:
                    raise SystemExit("%s: sets no %s" % (voll, pid))
        s = d.get("seed", 1)
        if s in seeds:
            raise SystemExit("%s: seed %d used twice" % (voll, s))
        seeds.add(s)
        w = tuple(d.get(p[0], p[3]) for p in PARAMS)
        if w in werte:
            raise SystemExit("%s: same values as another row" % voll)
        werte.add(w)


def pruefe_tafeln():
    """Parameter rows and labels must be the engine's."""
    with open(TAFELN, encoding="utf-8") as f:
        text = f.read()
    zeilen = re.findall(r'\{ "(\w+)", "([^"]+)", (-?[\d.]+)f?, (-?[\d.]+)f?, (-?[\d.]+)f?, [\d.]+, "([^"]*)" \}', text)
    soll = [(p[0], NAMEN[i], float(p[1]), float(p[2]), float(p[3]), EINHEITEN[i]) for i, p in enumerate(PARAMS)]
    if [(a, b, float(c), float(d), float(e), u) for a, b, c, d, e, u in zeilen] != soll:
        raise SystemExit("parameter rows differ from kern/knottel/KnottelTafeln.cpp")
    for name, werte in (("kRatenNamen", RATEN), ("kBeatNamen", BEATS)):
        m = re.search(name + r"\[\d+\] = \{([^}]*)\}", text)
        if not m or re.findall(r'"([^"]*)"', m.group(1)) != werte:
            raise SystemExit(name + " differs from kern/knottel/KnottelTafeln.cpp")


def bif_zeilen():
    zeilen = []
    for i in range(151):
        r = (250 + i) / 100
        x = BIF_START
        for _ in range(BIF_WARM):
            x = r * x * (1 - x)
        werte = set()
        for _ in range(BIF_ZAHL):
            x = r * x * (1 - x)
            werte.add(round(x, 3))
        zeilen.append([r] + sorted(werte))
    return zeilen


def pruefe_bif(zeilen):
    if len(zeilen) != 151 or zeilen[0][0] != 2.5 or zeilen[-1][0] != 4.0:
        raise SystemExit("151 bifurcation rows from 2.50 to 4.00 expected")
    # Below 3 the map settles on 1 - 1/r; up to 3.449 it swings between two values.
    if zeilen[30][1:] != [round(1 - 1 / 2.8, 3)] or len(zeilen[70]) != 3 or len(zeilen[140]) < 40:
        raise SystemExit("bifurcation rows do not show the map's periods")
    for z in zeilen:
        if any(not 0 <= v <= 1 for v in z[1:]) or z[1:] != sorted(set(z[1:])):
            raise SystemExit("bifurcation row %.2f out of order" % z[0])


def werte_von(paare):
    w = [float(p[3]) for p in PARAMS]
    for pid, v in paare:
        w[IDS.index(pid)] = float(v)
    return [int(v) if v == int(v) else v for v in w]


def daten_js_text():
    bif = bif_zeilen()
    pruefe_bif(bif)
    d = {
        "namen": [kat + " \u00b7 " + name for name, kat, _ in PRESETS],
        "params": [{"id": p[0], "name": NAMEN[i], "min": p[1], "max": p[2], "start": p[3], "ganz": p[0] in GANZ,
                    "einheit": EINHEITEN[i]} for i, p in enumerate(PARAMS)],
        "presets": [{"name": kat + " \u00b7 " + name, "w": werte_von(paare)} for name, kat, paare in PRESETS],
        "rate": RATEN,
        "beat": BEATS,
        "bif": bif,
    }
    return ("// Written by tools/knottel/knottel_daten.py; edit the generator, not this file.\n"
            "window.QIV_KNOTTEL_DATEN = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")



def cpp():
    return roh_tafel(["// Written by tools/knottel/knottel_daten.py; edit the generator, not this file.",
                      "// Knottel's raw preset rows: name, category, (id, value) pairs."],
                     [(name, kat, paare, None) for name, kat, paare in PRESETS],
                     "const muster::RohZeile kRoh[kAnzahlRoh]")


def main():
    pruefe_zeilen()
    pruefe_tafeln()
    return schreibe_oder_pruefe([(INC, cpp()), (JS, daten_js_text())], "tools/knottel/knottel_daten.py")


if __name__ == "__main__":
    sys.exit(main())
