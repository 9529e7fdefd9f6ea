#!/usr/bin/env python3
"""Single source of Pursel's 72 factory presets.

Each row: name, category, the (parameter id, value) pairs it sets, its line.
Parameters a row does not name keep their defaults; line steps it does not
give are 0.

The page's tables come from here too: the parameter rows (checked against
the engine's table), the ratio sets and three reference rows of the cycle
geometry, computed with the engine's formulas.

    pursel_daten.py            rewrite kern/pursel/PurselPresets.inc and web/pursel/daten.js
    pursel_daten.py --pruefe   exit 1 when either is out of date
"""
import json
import math
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cstr, roh_tafel  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "pursel", "PurselPresets.inc")
JS = os.path.join(WURZEL, "web", "pursel", "daten.js")
TAFELN = os.path.join(WURZEL, "kern", "pursel", "PurselTafeln.cpp")

IDS = ["voices", "set", "spread", "conv", "length", "rate", "curve", "side", "steps", "off", "vreg", "reg",
       "mode1", "mode2", "mode3", "mode4", "dens", "gate", "vel", "vtilt", "acc", "seed"]

# id, name, min, max, start, whole
PARAMS = [
    ("voices", "Voices", 1, 4, 3, True), ("set", "Ratios", 0, 15, 3, True), ("spread", "Spread", 0, 200, 100, False),
    ("conv", "Converge", -50, 150, 50, False), ("length", "Length", 1, 16, 4, True), ("rate", "Rate", 0, 5, 1, True),
    ("curve", "Curve", -100, 100, 0, False), ("side", "Window", 0, 2, 0, True), ("steps", "Steps", 2, 16, 8, True),
    ("off", "Offset", -12, 12, 0, True), ("vreg", "Voice Oct", -2, 2, 0, True), ("reg", "Register", -3, 3, 0, True),
    ("mode1", "Dir 1", 0, 3, 0, True), ("mode2", "Dir 2", 0, 3, 0, True), ("mode3", "Dir 3", 0, 3, 0, True),
    ("mode4", "Dir 4", 0, 3, 0, True), ("dens", "Density", 0, 100, 100, False), ("gate", "Gate", 5, 200, 80, False),
    ("vel", "Velocity", 1, 127, 90, True), ("vtilt", "Vel Tilt", 0, 100, 25, False), ("acc", "Accent", 0, 100, 60, False),
    ("seed", "Seed", 1, 999, 1, True),
]

_W2, _PHI, _PI2, _E2, _W3 = math.sqrt(2), (1 + math.sqrt(5)) / 2, math.pi / 2, math.e / 2, math.sqrt(3)
SETS = [
    ("1:2:4:8", [1, 2, 4, 8]), ("2:3:4:6", [2, 3, 4, 6]), ("3:4:6:8", [3, 4, 6, 8]), ("4:5:6:8", [4, 5, 6, 8]),
    ("5:6:7:8", [5, 6, 7, 8]), ("12:15:20:30", [12, 15, 20, 30]), ("6:7:8:9", [6, 7, 8, 9]),
    ("8:9:10:12", [8, 9, 10, 12]), ("3:5:8:13", [3, 5, 8, 13]), ("1:rt2", [1, _W2, 2, 2 * _W2]),
    ("1:phi", [1, _PHI, _PHI ** 2, _PHI ** 3]), ("2:pi", [1, _PI2, 2 * _PI2, 3 * _PI2]),
    ("2:e", [1, _E2, 2 * _E2, 4 * _E2]), ("1:rt3", [1, _W3, 3, 3 * _W3]), ("16:17:18:19", [16, 17, 18, 19]),
    ("24:25:26:27", [24, 25, 26, 27]),
]
RATEN = [1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 6, 1.0 / 8]
START_LINIE = [0, 1, 2, 4, 2, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0]

# Reference settings of the cycle geometry: set, voices, rate, length, curve, spread (4/4).
GEO = [(3, 3, 1, 4, 0, 100), (9, 4, 3, 8, 60, 100), (2, 2, 0, 2, -80, 150)]

PRESETS = [
    ('Slow Slip', 'Drift', [('voices', 2), ('set', 14), ('rate', 1), ('length', 8), ('conv', 50)], [0, 1, 2, 3, 4, 3, 2, 1]),
    ('Tight Pair', 'Drift', [('voices', 2), ('set', 15), ('rate', 1), ('length', 4), ('conv', 10)], [0, 2, 4, 7, 4, 2, 0, -3]),
    ('Four Close', 'Drift', [('voices', 4), ('set', 14), ('rate', 3), ('length', 8), ('conv', 50), ('steps', 12), ('vel', 80)], [0, 2, 4, 2, 5, 4, 2, 0, -1, 1, 3, 1]),
    ('Unison Melt', 'Drift', [('voices', 3), ('set', 1), ('spread', 12), ('length', 4), ('rate', 1), ('conv', 50)], [0, 2, 4, 7, 9, 7, 4, 2]),
    ('Breathing', 'Drift', [('voices', 3), ('set', 15), ('spread', 160), ('conv', 30), ('length', 8), ('rate', 0), ('steps', 3), ('gate', 150)], [0, 2, 1]),
    ('Phase Garden', 'Drift', [('voices', 3), ('set', 14), ('spread', 200), ('length', 16), ('conv', 60), ('rate', 3), ('steps', 16), ('dens', 70)], [0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1]),
    ('Soft Smear', 'Drift', [('voices', 2), ('set', 6), ('spread', 40), ('length', 2), ('rate', 3), ('gate', 60)], [0, 4, 2, 4, 7, 4, 2, 0]),
    ('Glass Slip', 'Drift', [('voices', 4), ('set', 14), ('spread', 120), ('rate', 1), ('reg', 1), ('gate', 110), ('vel', 70)], [-7, 0, 4, 7, 11, 7, 4, 0]),
    ('Three Four', 'Canon', [('voices', 2), ('set', 2), ('rate', 1), ('length', 4), ('conv', 50)], [0, 2, 4, 7, 4, 2, 0, -3]),
    ('Four Five Six', 'Canon', [('voices', 3), ('set', 3), ('rate', 1), ('length', 4), ('conv', 50)], [0, 1, 2, 3, 4, 3, 2, 1]),
    ('Twelve Fifteen', 'Canon', [('voices', 3), ('set', 5), ('rate', 0), ('length', 8), ('conv', 70)], [0, 2, 4, 7, 9, 7, 4, 2]),
    ('Octave Stack', 'Canon', [('voices', 4), ('set', 0), ('rate', 0), ('length', 4), ('conv', 50), ('acc', 80)], [0, 4, 2, 4, 7, 4, 2, 0]),
    ('Fifths Rule', 'Canon', [('voices', 3), ('set', 1), ('off', 4), ('rate', 1), ('length', 4), ('conv', 40)], [0, 0, 2, 0, 4, 2, 0, -1]),
    ('Parallel Trio', 'Canon', [('voices', 3), ('set', 4), ('off', 2), ('length', 2), ('rate', 3), ('conv', 50)], [0, 3, 1, 4, 2, 5, 3, 6]),
    ('Meet At Last', 'Canon', [('voices', 3), ('set', 3), ('conv', 100), ('length', 4), ('rate', 1), ('side', 1)], [7, 6, 5, 4, 3, 2, 1, 0]),
    ('Wide Count', 'Canon', [('voices', 4), ('set', 7), ('rate', 1), ('length', 8), ('conv', 50), ('steps', 12), ('off', 3)], [0, 2, 4, 2, 5, 4, 2, 0, -1, 1, 3, 1]),
    ('Crossing Pair', 'Cross', [('voices', 2), ('set', 1), ('curve', 60), ('conv', 50), ('length', 4), ('rate', 1)], [0, 1, 2, 3, 4, 3, 2, 1]),
    ('Brake And Rush', 'Cross', [('voices', 2), ('set', 14), ('curve', -80), ('conv', 50), ('length', 4), ('rate', 3)], [0, 2, 4, 7, 4, 2, 0, -3]),
    ('Falling Tempo', 'Cross', [('voices', 3), ('set', 3), ('curve', -100), ('conv', 70), ('length', 8), ('rate', 1)], [7, 6, 5, 4, 3, 2, 1, 0]),
    ('Rising Tempo', 'Cross', [('voices', 3), ('set', 3), ('curve', 100), ('conv', 0), ('length', 8), ('rate', 0), ('side', 2)], [0, 5, 1, 6, 2, 7, 3, 8]),
    ('Four Lanes', 'Cross', [('voices', 4), ('set', 6), ('curve', 70), ('conv', 50), ('length', 4), ('rate', 1)], [0, 3, 1, 4, 2, 5, 3, 6]),
    ('Slow Squeeze', 'Cross', [('voices', 3), ('set', 2), ('curve', 40), ('spread', 80), ('conv', 50), ('length', 8), ('rate', 1), ('gate', 120)], [0, 2, 4, 7, 9, 7, 4, 2]),
    ('Overtake', 'Cross', [('voices', 2), ('set', 9), ('curve', 90), ('conv', 40), ('length', 4), ('rate', 3), ('steps', 16)], [0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1]),
    ('Elastic Time', 'Cross', [('voices', 4), ('set', 10), ('curve', -60), ('conv', 60), ('length', 8), ('rate', 1), ('steps', 12)], [0, 2, 4, 2, 5, 4, 2, 0, -1, 1, 3, 1]),
    ('Run To One', 'Rush', [('voices', 3), ('set', 3), ('side', 1), ('conv', 100), ('length', 4), ('rate', 3), ('steps', 16), ('acc', 100)], [0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1]),
    ('Funnel', 'Rush', [('voices', 4), ('set', 0), ('side', 1), ('conv', 100), ('length', 4), ('rate', 1)], [7, 6, 5, 4, 3, 2, 1, 0]),
    ('Collapse', 'Rush', [('voices', 3), ('set', 14), ('side', 1), ('conv', 90), ('length', 8), ('spread', 200), ('rate', 3)], [0, 2, 4, 7, 4, 2, 0, -3]),
    ('Closing In', 'Rush', [('voices', 2), ('set', 2), ('side', 1), ('conv', 100), ('length', 2), ('rate', 3), ('gate', 50)], [0, 5, 1, 6, 2, 7, 3, 8]),
    ('Last Bar', 'Rush', [('voices', 3), ('set', 5), ('side', 1), ('conv', 100), ('length', 1), ('rate', 3)], [0, 4, 2, 4, 7, 4, 2, 0]),
    ('Tight Rope', 'Rush', [('voices', 4), ('set', 4), ('side', 1), ('conv', 100), ('length', 4), ('rate', 3), ('curve', 30)], [0, 3, 1, 4, 2, 5, 3, 6]),
    ('Spiral In', 'Rush', [('voices', 3), ('set', 10), ('side', 1), ('conv', 100), ('length', 8), ('curve', 50), ('rate', 1)], [0, 1, 2, 3, 4, 3, 2, 1]),
    ('Gather', 'Rush', [('voices', 4), ('set', 8), ('side', 1), ('conv', 100), ('length', 4), ('rate', 1), ('gate', 150)], [0, 0, 0, 4, 0, 0, 0, 2]),
    ('Burst', 'Scatter', [('voices', 4), ('set', 0), ('side', 2), ('conv', 0), ('length', 4), ('rate', 1), ('acc', 100)], [0, 4, 2, 4, 7, 4, 2, 0]),
    ('Fan Out', 'Scatter', [('voices', 3), ('set', 3), ('side', 2), ('conv', 0), ('length', 4), ('rate', 3)], [0, 1, 2, 3, 4, 3, 2, 1]),
    ('Release', 'Scatter', [('voices', 3), ('set', 1), ('side', 2), ('conv', 0), ('length', 8), ('curve', 60), ('rate', 1)], [-7, 0, 4, 7, 11, 7, 4, 0]),
    ('Sparkler', 'Scatter', [('voices', 4), ('set', 12), ('side', 2), ('conv', 0), ('length', 4), ('rate', 4), ('dens', 60)], [0, 4, 7, 4]),
    ('Rain Away', 'Scatter', [('voices', 4), ('set', 15), ('side', 2), ('conv', 0), ('length', 8), ('spread', 200), ('rate', 3), ('dens', 80)], [0, 1, 0, 2, 0, 3]),
    ('Long Tail', 'Scatter', [('voices', 3), ('set', 9), ('side', 2), ('conv', 0), ('length', 16), ('rate', 1), ('steps', 12), ('gate', 160)], [0, 2, 4, 2, 5, 4, 2, 0, -1, 1, 3, 1]),
    ('Outbound', 'Scatter', [('voices', 2), ('set', 13), ('side', 2), ('conv', 0), ('length', 4), ('rate', 1)], [0, 5, 1, 6, 2, 7, 3, 8]),
    ('Spray', 'Scatter', [('voices', 4), ('set', 11), ('side', 2), ('conv', 0), ('length', 2), ('rate', 3), ('dens', 55)], [0, 3, 1, 4, 2, 5, 3, 6]),
    ('Mirror Pair', 'Mirror', [('voices', 2), ('set', 1), ('mode2', 1), ('rate', 1), ('length', 4)], [0, 2, 4, 7, 4, 2, 0, -3]),
    ('Crab Walk', 'Mirror', [('voices', 2), ('set', 3), ('mode2', 2), ('rate', 1), ('length', 4)], [0, 1, 2, 3, 4, 3, 2, 1]),
    ('Upside Down', 'Mirror', [('voices', 3), ('set', 2), ('mode2', 1), ('mode3', 3), ('rate', 1)], [0, 0, 2, 0, 4, 2, 0, -1]),
    ('Palindrome', 'Mirror', [('voices', 3), ('set', 6), ('mode2', 2), ('mode3', 2), ('rate', 3), ('steps', 16), ('length', 8)], [0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1]),
    ('Reflect Four', 'Mirror', [('voices', 4), ('set', 7), ('mode2', 1), ('mode3', 2), ('mode4', 3), ('rate', 1), ('steps', 12), ('length', 8)], [0, 2, 4, 2, 5, 4, 2, 0, -1, 1, 3, 1]),
    ('Backward Fall', 'Mirror', [('voices', 3), ('set', 4), ('mode1', 2), ('mode2', 2), ('mode3', 2), ('rate', 1)], [7, 6, 5, 4, 3, 2, 1, 0]),
    ('Inverted Fifths', 'Mirror', [('voices', 3), ('set', 1), ('mode2', 1), ('off', 4), ('rate', 1)], [0, 2, 4, 7, 9, 7, 4, 2]),
    ('Crossing Mirrors', 'Mirror', [('voices', 2), ('set', 10), ('mode2', 3), ('curve', 60), ('rate', 3)], [0, 3, 1, 4, 2, 5, 3, 6]),
    ('Raindrops', 'Sparse', [('voices', 4), ('set', 8), ('dens', 35), ('rate', 3), ('reg', 1), ('gate', 40)], [-7, 0, 4, 7, 11, 7, 4, 0]),
    ('Dust', 'Sparse', [('voices', 3), ('set', 14), ('dens', 25), ('rate', 4), ('gate', 30)], [0, 1, 0, 2, 0, 3]),
    ('Scatter Shot', 'Sparse', [('voices', 4), ('set', 0), ('dens', 45), ('rate', 3), ('seed', 7)], [0, 5, 1, 6, 2, 7, 3, 8]),
    ('Bare Marrel', 'Sparse', [('voices', 2), ('set', 3), ('dens', 55), ('rate', 1)], [0, 0, 0, 4, 0, 0, 0, 2]),
    ('Few Notes', 'Sparse', [('voices', 3), ('set', 12), ('dens', 40), ('rate', 2), ('steps', 5)], [0, 2, 4, 6, 8]),
    ('Pause Pattern', 'Sparse', [('voices', 3), ('set', 2), ('rate', 1), ('gate', 50)], [0, 99, 2, 99, 4, 99, 2, 99]),
    ('Gaps', 'Sparse', [('voices', 4), ('set', 5), ('dens', 60), ('rate', 3), ('vel', 100), ('seed', 11)], [0, 99, 2, 99, 4, 99, 2, 99]),
    ('Distant', 'Sparse', [('voices', 3), ('set', 15), ('dens', 30), ('rate', 1), ('length', 16), ('reg', 1), ('steps', 12)], [0, 2, 4, 2, 5, 4, 2, 0, -1, 1, 3, 1]),
    ('Deep Canon', 'Wide', [('voices', 3), ('set', 1), ('reg', -2), ('vreg', 1), ('rate', 0), ('length', 8), ('gate', 140)], [0, 2, 4, 7, 9, 7, 4, 2]),
    ('Sky Stack', 'Wide', [('voices', 4), ('set', 3), ('vreg', 1), ('rate', 1)], [0, 2, 4, 7, 4, 2, 0, -3]),
    ('Down Under', 'Wide', [('voices', 3), ('set', 0), ('reg', -2), ('rate', 0), ('gate', 180)], [0, 0, 0, 4, 0, 0, 0, 2]),
    ('Octave Ladder', 'Wide', [('voices', 4), ('set', 4), ('vreg', 1), ('rate', 3), ('reg', -1)], [0, 1, 2, 3, 4, 3, 2, 1]),
    ('Bell Tower', 'Wide', [('voices', 4), ('set', 6), ('reg', 1), ('vreg', 1), ('rate', 0), ('length', 16), ('steps', 3), ('gate', 200), ('vel', 70)], [0, 2, 1]),
    ('Low Pulse', 'Wide', [('voices', 3), ('set', 13), ('reg', -2), ('rate', 0), ('vel', 110), ('gate', 60)], [0, 0, 0, 0, 2, 2, 4, 4]),
    ('High Drizzle', 'Wide', [('voices', 4), ('set', 10), ('reg', 2), ('rate', 4), ('dens', 50), ('gate', 50), ('vel', 65)], [-7, 0, 4, 7, 11, 7, 4, 0]),
    ('Split Register', 'Wide', [('voices', 3), ('set', 7), ('vreg', -1), ('off', 3), ('rate', 1)], [0, 0, 2, 0, 4, 2, 0, -1]),
    ('Hyper Pursel', 'Wild', [('voices', 4), ('set', 0), ('spread', 200), ('rate', 3), ('length', 4), ('curve', 80), ('vel', 85), ('dens', 70)], [0, 5, 1, 6, 2, 7, 3, 8]),
    ('Pi Race', 'Wild', [('voices', 4), ('set', 11), ('rate', 3), ('curve', -70), ('conv', 40), ('steps', 16)], [0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1]),
    ('Root Storm', 'Wild', [('voices', 4), ('set', 13), ('spread', 200), ('rate', 4), ('conv', 20), ('length', 8), ('dens', 65)], [0, 3, 1, 4, 2, 5, 3, 6]),
    ('Off The Map', 'Wild', [('voices', 3), ('set', 8), ('conv', 150), ('length', 2), ('rate', 3), ('steps', 12)], [0, 2, 4, 2, 5, 4, 2, 0, -1, 1, 3, 1]),
    ('Before The Fact', 'Wild', [('voices', 3), ('set', 3), ('conv', -50), ('length', 4), ('rate', 1)], [0, 4, 2, 4, 7, 4, 2, 0]),
    ('Late Meeting', 'Wild', [('voices', 4), ('set', 5), ('conv', 120), ('length', 4), ('rate', 3), ('curve', 50)], [7, 6, 5, 4, 3, 2, 1, 0]),
    ('Tempo Knot', 'Wild', [('voices', 4), ('set', 9), ('curve', 100), ('spread', 150), ('rate', 3), ('steps', 6), ('conv', 50)], [0, 1, 0, 2, 0, 3]),
    ('Runaway', 'Wild', [('voices', 3), ('set', 12), ('curve', -100), ('side', 2), ('conv', 0), ('length', 16), ('rate', 3), ('steps', 16), ('seed', 3)], [0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1]),
]


def pruefe_zeilen():
    namen = set()
    for name, kat, paare, linie in PRESETS:
        voll = kat + " \u00b7 " + name
        if voll in namen:
            raise SystemExit("preset named twice: " + voll)
        namen.add(voll)
        for pid, _ in paare:
            if pid not in IDS:
                raise SystemExit("%s: unknown parameter %s" % (voll, pid))
        if len(paare) != len({p for p, _ in paare}):
            raise SystemExit("%s: a parameter set twice" % voll)
        if not 1 <= len(linie) <= 16 or any(not (-24 <= v <= 24 or v == 99) for v in linie):
            raise SystemExit("%s: line out of range" % voll)
    if len(PRESETS) != 72:
        raise SystemExit("72 presets expected")


def pruefe_tafeln():
    """The parameter rows and ratio-set names must be those of the engine's table."""
    with open(TAFELN, encoding="utf-8") as f:
        text = f.read()
    zeilen = re.findall(r'\{ "(\w+)", "([^"]+)", (-?[\d.]+), (-?[\d.]+), (-?[\d.]+), [\d.]+, "[^"]*" \}', text)
    if [(a, b, float(c), float(d), float(e)) for a, b, c, d, e in zeilen] != \
            [(p[0], p[1], float(p[2]), float(p[3]), float(p[4])) for p in PARAMS]:
        raise SystemExit("parameter rows differ from kern/pursel/PurselTafeln.cpp")
    namen = re.search(r"kSatzNamen\[16\] = \{(.*?)\};", text, re.S).group(1)
    if re.findall(r'"([^"]+)"', namen) != [n for n, _ in SETS]:
        raise SystemExit("ratio set names differ from kern/pursel/PurselTafeln.cpp")


def geo_zeile(satz, stimmen, rate, laenge, kurve, spread):
    """The engine's cycle: steps per beat f, their change a, and the time of step 7."""
    S = laenge * 4.0
    d0 = RATEN[rate]
    q = SETS[satz][1]
    f, a, t7 = [], [], []
    for k in range(stimmen):
        r = max(0.05, 1.0 + spread / 100.0 * (q[k] / q[0] - 1.0))
        fk = r / d0
        gewicht = 1.0 - 2.0 * k / (stimmen - 1) if stimmen >= 2 else 0.0
        ak = gewicht * kurve / 100.0 * fk / (2.0 * S)
        d = fk * fk + 4.0 * ak * 7
        f.append(fk)
        a.append(ak)
        t7.append(2.0 * 7 / (fk + math.sqrt(d)) if d > 0 else None)
    return {"set": satz, "voices": stimmen, "rate": rate, "length": laenge, "curve": kurve, "spread": spread,
            "S": S, "f": f, "a": a, "t7": t7}


def werte_von(paare):
    w = [float(p[4]) for p in PARAMS]
    for pid, v in paare:
        w[IDS.index(pid)] = float(v)
    return [int(v) if v == int(v) else v for v in w]


def daten_js_text():
    d = {
        "namen": [kat + " \u00b7 " + name for name, kat, _, _ in PRESETS],
        "params": [{"id": p[0], "name": p[1], "min": p[2], "max": p[3], "start": p[4], "ganz": p[5]} for p in PARAMS],
        "sets": [{"n": n, "r": [x / r[0] for x in r]} for n, r in SETS],
        "presets": [{"name": kat + " \u00b7 " + name, "w": werte_von(paare), "l": (linie + [0] * 16)[:16]}
                    for name, kat, paare, linie in PRESETS],
        "start": START_LINIE,
        "raten": RATEN,
        "geo": [geo_zeile(*g) for g in GEO],
    }
    return ("// Written by tools/pursel/pursel_daten.py; edit the generator, not this file.\n"
            "window.QIV_PURSEL_DATEN = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")



def cpp():
    return roh_tafel(["// Written by tools/pursel/pursel_daten.py; edit the generator, not this file.",
                      "// Pursel's raw preset rows: name, category, (id, value) pairs, line."],
                     PRESETS, "const muster::RohZeile kRoh[kAnzahlRoh]")


def main():
    pruefe_zeilen()
    pruefe_tafeln()
    return schreibe_oder_pruefe([(INC, cpp()), (JS, daten_js_text())], "tools/pursel/pursel_daten.py")


if __name__ == "__main__":
    sys.exit(main())
