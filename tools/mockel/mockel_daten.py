#!/usr/bin/env python3
"""Single source of Mockel's 72 factory presets.

Each row: name, category and the parameters it sets (the others keep their
defaults). Every row sets phrase, jump and seed; the seed of row k is
(1 + 37 k) mod 997. Categories: Follow rarely jumps, Wander jumps often
after short runs, Leap jumps nearly always, Faithful wants long shared
contexts, Bass plays low in a narrow window, Arp runs fast and short, Sparse
rests a lot, Rhythm changes speed, grid and feel, Strange bends the window.

The page's data comes from here too: the preset names and categories and
the names of the 32 built-in phrases (checked against the engine's table).

    mockel_daten.py            rewrite kern/mockel/MockelPresets.inc and web/mockel/daten.js
    mockel_daten.py --pruefe   exit 1 when either is out of date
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
INC = os.path.join(WURZEL, "kern", "mockel", "MockelPresets.inc")
JS = os.path.join(WURZEL, "web", "mockel", "daten.js")
PHRASEN_CPP = os.path.join(WURZEL, "kern", "mockel", "Phrasen.cpp")

PHRASEN = ["Ladder", "Hinge", "Spiral", "Tumble", "Orbit", "Switchback", "Rivulet", "Kite", "Lantern", "Marble",
           "Hollow", "Fold", "Thread", "Quarry", "Gust", "Ember", "Paddle", "Cairn", "Weir", "Latch", "Drift",
           "Sprocket", "Cistern", "Bramble", "Lattice", "Tern", "Moss", "Anvil", "Skiff", "Plume", "Pairs", "Steps"]

# id: (min, max, default)
PARAMS = [
    ("phrase", 0, 31, 0), ("memory", 0, 5, 3), ("learn", 0, 2, 1), ("jump", 0, 100, 25), ("run", 1, 32, 4),
    ("ctx", 1, 16, 2), ("bias", -100, 100, 0), ("speed", 0, 4, 2), ("grid", 0, 4, 2), ("gate", 5, 200, 100),
    ("vel", 20, 127, 96), ("dyn", 0, 100, 60), ("oct", -2, 2, 0), ("range", 3, 36, 24), ("fold", 0, 2, 0),
    ("root", -12, 12, 0), ("rests", 0, 90, 0), ("seed", 0, 999, 1), ("human", 0, 50, 0), ("start", 0, 255, 0),
    ("thru", 0, 1, 0), ("out", 0, 1, 0),
]

KATEGORIEN = ["Follow", "Wander", "Leap", "Faithful", "Bass", "Arp", "Sparse", "Rhythm", "Strange"]

# Rows in order, eight per category; the seed is added by the rule.
ZEILEN = [
    # Follow: jump 0..10, some with runs of 8..12
    ("Straight", [("phrase", 0), ("jump", 0)]),
    ("Gentle Turn", [("phrase", 1), ("jump", 8), ("run", 8)]),
    ("Steady", [("phrase", 4), ("jump", 5), ("run", 12)]),
    ("Song", [("phrase", 10), ("jump", 10), ("run", 8), ("dyn", 80)]),
    ("Clockwork", [("phrase", 21), ("jump", 0), ("gate", 50), ("dyn", 20)]),
    ("Loop Of Four", [("phrase", 31), ("jump", 0), ("start", 0), ("gate", 90)]),
    ("Slow Reader", [("phrase", 8), ("jump", 6), ("run", 10), ("speed", 1)]),
    ("Half Time Walk", [("phrase", 18), ("jump", 4), ("speed", 0)]),
    # Wander: jump 25..50, runs 3..6, contexts 2..3
    ("Strolling", [("phrase", 3), ("jump", 25)]),
    ("Detour", [("phrase", 5), ("jump", 35), ("run", 4), ("ctx", 3)]),
    ("Side Streets", [("phrase", 9), ("jump", 30), ("run", 5), ("ctx", 2)]),
    ("Meander", [("phrase", 11), ("jump", 40), ("run", 6), ("ctx", 3), ("gate", 110)]),
    ("Branching", [("phrase", 24), ("jump", 45), ("run", 3), ("ctx", 2), ("bias", 30)]),
    ("Lazy River", [("phrase", 22), ("jump", 28), ("run", 6), ("ctx", 3), ("speed", 1), ("gate", 130)]),
    ("Wanderlust", [("phrase", 20), ("jump", 50), ("run", 3), ("ctx", 2), ("bias", -30)]),
    ("Footpath", [("phrase", 28), ("jump", 33), ("run", 4), ("ctx", 2), ("dyn", 40)]),
    # Leap: jump 65..100, runs and contexts 1 or 2, some with negative bias
    ("Short Memory", [("phrase", 6), ("jump", 70), ("run", 2), ("ctx", 1), ("memory", 0)]),
    ("Restless", [("phrase", 14), ("jump", 80), ("run", 1), ("ctx", 2)]),
    ("Scatter", [("phrase", 12), ("jump", 100), ("run", 1), ("ctx", 1), ("bias", -100)]),
    ("Hopscotch", [("phrase", 3), ("jump", 75), ("run", 2), ("ctx", 2), ("bias", -40)]),
    ("Jumpy Arp", [("phrase", 2), ("jump", 85), ("run", 1), ("ctx", 1), ("speed", 3), ("gate", 60)]),
    ("Glitch Walk", [("phrase", 23), ("jump", 95), ("run", 1), ("ctx", 1), ("grid", 1), ("human", 0)]),
    ("Shuffle", [("phrase", 9), ("jump", 65), ("run", 2), ("ctx", 1), ("bias", -60)]),
    ("Bounce House", [("phrase", 28), ("jump", 90), ("run", 1), ("ctx", 2), ("dyn", 80)]),
    # Faithful: contexts 4..8, bias 70..100
    ("Long Context", [("phrase", 13), ("jump", 40), ("run", 4), ("ctx", 6), ("bias", 100)]),
    ("Quote", [("phrase", 0), ("jump", 30), ("run", 6), ("ctx", 5), ("bias", 80)]),
    ("Exact Echo", [("phrase", 11), ("jump", 25), ("run", 8), ("ctx", 8), ("bias", 100)]),
    ("Deep Recall", [("phrase", 20), ("jump", 35), ("ctx", 7), ("bias", 90), ("memory", 5)]),
    ("Tight Variation", [("phrase", 4), ("jump", 45), ("run", 3), ("ctx", 4), ("bias", 70)]),
    ("Careful Remix", [("phrase", 24), ("jump", 50), ("run", 4), ("ctx", 5), ("bias", 75)]),
    ("Memory Lane", [("phrase", 10), ("jump", 30), ("ctx", 6), ("bias", 85), ("memory", 4)]),
    ("Almost Same", [("phrase", 2), ("jump", 20), ("run", 10), ("ctx", 8), ("bias", 100)]),
    # Bass: octave -1 or -2, range 8..16
    ("Floor Walk", [("phrase", 27), ("jump", 15), ("oct", -2), ("range", 12), ("gate", 70), ("vel", 104)]),
    ("Low Drift", [("phrase", 8), ("jump", 30), ("oct", -1), ("range", 14), ("gate", 120)]),
    ("Root Pump", [("phrase", 31), ("jump", 10), ("oct", -2), ("range", 8), ("gate", 60), ("vel", 110)]),
    ("Sub Wander", [("phrase", 3), ("jump", 35), ("oct", -2), ("range", 10), ("run", 4)]),
    ("Dark Hop", [("phrase", 14), ("jump", 60), ("oct", -1), ("range", 11), ("run", 2)]),
    ("Stalker", [("phrase", 13), ("jump", 20), ("oct", -1), ("range", 9), ("gate", 80), ("rests", 15)]),
    ("Heavy Tread", [("phrase", 17), ("jump", 12), ("oct", -2), ("range", 16), ("gate", 90), ("dyn", 30),
                     ("vel", 110)]),
    ("Cellar", [("phrase", 25), ("jump", 25), ("oct", -1), ("range", 8), ("fold", 1)]),
    # Arp: speed x3/2 or x2, mostly short gates
    ("Glass Run", [("phrase", 2), ("jump", 20), ("speed", 4), ("gate", 40)]),
    ("Sixteenths Up", [("phrase", 31), ("jump", 10), ("speed", 4), ("gate", 45)]),
    ("Spark Chain", [("phrase", 12), ("jump", 40), ("speed", 4), ("gate", 35), ("oct", 1), ("range", 24)]),
    ("Tumbling", [("phrase", 3), ("jump", 35), ("speed", 3), ("gate", 50)]),
    ("Fountain", [("phrase", 22), ("jump", 30), ("speed", 4), ("gate", 30), ("oct", 1)]),
    ("Rain Roof", [("phrase", 6), ("jump", 45), ("speed", 3), ("gate", 25), ("dyn", 80)]),
    ("Quick Quotes", [("phrase", 13), ("jump", 50), ("speed", 4), ("ctx", 3), ("gate", 60)]),
    ("Chime Run", [("phrase", 28), ("jump", 25), ("speed", 3), ("gate", 100), ("oct", 1)]),
    # Sparse: rests 40..85
    ("Few Notes", [("phrase", 0), ("jump", 20), ("rests", 50)]),
    ("Held Breath", [("phrase", 10), ("jump", 15), ("rests", 60), ("gate", 180)]),
    ("Drip", [("phrase", 6), ("jump", 30), ("rests", 70), ("gate", 30)]),
    ("Gaps", [("phrase", 18), ("jump", 25), ("rests", 40)]),
    ("Almost Silent", [("phrase", 19), ("jump", 20), ("rests", 85), ("gate", 90), ("vel", 80)]),
    ("Slow Bloom", [("phrase", 22), ("jump", 20), ("rests", 55), ("speed", 0), ("gate", 150)]),
    ("Pointillist", [("phrase", 12), ("jump", 45), ("rests", 75), ("gate", 20)]),
    ("Breathing Room", [("phrase", 27), ("jump", 18), ("rests", 45), ("speed", 1)]),
    # Rhythm: speed, grid and human
    ("Triplet Roll", [("phrase", 16), ("jump", 25), ("speed", 1), ("grid", 3)]),
    ("Swing Feel", [("phrase", 5), ("jump", 20), ("grid", 2), ("human", 20)]),
    ("Dotted Gait", [("phrase", 7), ("jump", 22), ("speed", 3), ("grid", 4)]),
    ("Quantised Free", [("phrase", 16), ("jump", 40), ("grid", 3), ("gate", 85)]),
    ("Pushed", [("phrase", 4), ("jump", 30), ("speed", 3), ("human", 15)]),
    ("Loose Hands", [("phrase", 23), ("jump", 28), ("human", 45), ("dyn", 90), ("gate", 100)]),
    ("Ghost Notes", [("phrase", 29), ("jump", 30), ("human", 25), ("dyn", 100), ("vel", 40)]),
    ("Tight Grid", [("phrase", 30), ("jump", 15), ("grid", 1), ("human", 0), ("gate", 70)]),
    # Strange: range, fold, octave, root and start
    ("Chord Pairs", [("phrase", 30), ("jump", 35), ("range", 18), ("root", 2)]),
    ("Wide Folds", [("phrase", 20), ("jump", 40), ("range", 7), ("fold", 0)]),
    ("Wrapped", [("phrase", 28), ("jump", 40), ("range", 6), ("fold", 1)]),
    ("Clipped", [("phrase", 7), ("jump", 40), ("range", 5), ("fold", 2)]),
    ("Two Octaves Down", [("phrase", 15), ("jump", 30), ("oct", -2), ("range", 30)]),
    ("Rooted Fifth", [("phrase", 26), ("jump", 30), ("root", 4), ("range", 12)]),
    ("High Shimmer", [("phrase", 2), ("jump", 35), ("oct", 2), ("range", 20), ("gate", 40), ("vel", 70)]),
    ("Odd Start", [("phrase", 17), ("jump", 38), ("start", 11), ("run", 3)]),
]


def presets():
    aus = []
    for k, (name, paare) in enumerate(ZEILEN):
        aus.append((name, KATEGORIEN[k // 8], paare + [("seed", (1 + 37 * k) % 997)]))
    return aus


def werte(paare):
    w = {p: d for p, _, _, d in PARAMS}
    w.update(dict(paare))
    return tuple(w[p] for p, _, _, _ in PARAMS)


def pruefe_zeilen(rows):
    bereich = {p: (lo, hi) for p, lo, hi, _ in PARAMS}
    if len(rows) != 72:
        raise SystemExit("mockel_daten: %d rows, not 72" % len(rows))
    gesehen = {}
    for k, (name, kat, paare) in enumerate(rows):
        ids = [p for p, _ in paare]
        for p, v in paare:
            if p not in bereich:
                raise SystemExit("mockel_daten: %s sets unknown %s" % (name, p))
            if not bereich[p][0] <= v <= bereich[p][1]:
                raise SystemExit("mockel_daten: %s sets %s out of range" % (name, p))
        if len(set(ids)) != len(ids):
            raise SystemExit("mockel_daten: %s sets a parameter twice" % name)
        for p in ("phrase", "jump", "seed"):
            if p not in ids:
                raise SystemExit("mockel_daten: %s does not set %s" % (name, p))
        w = dict(paare)
        regeln = {
            "Follow": w["jump"] <= 10,
            "Wander": 25 <= w["jump"] <= 50,
            "Leap": w["jump"] >= 65,
            "Faithful": 4 <= w.get("ctx", 2) <= 8 and w.get("bias", 0) >= 70,
            "Bass": w.get("oct", 0) in (-1, -2) and 8 <= w.get("range", 24) <= 16,
            "Arp": w.get("speed", 2) in (3, 4),
            "Sparse": 40 <= w.get("rests", 0) <= 85,
        }
        if not regeln.get(kat, True):
            raise SystemExit("mockel_daten: %s is not true to %s" % (name, kat))
        v = werte(paare)
        if v in gesehen:
            raise SystemExit("mockel_daten: %s equals %s" % (name, gesehen[v]))
        gesehen[v] = name


def pruefe_phrasen():
    with open(PHRASEN_CPP, encoding="utf-8") as f:
        m = re.search(r"kPhSpec\[32\] = \{(.*?)\n\};", f.read(), re.S)
    if not m or re.findall(r'\{"([^"]+)", "', m.group(1)) != PHRASEN:
        raise SystemExit("mockel_daten: phrase names differ from kern/mockel/Phrasen.cpp")


def daten_js_text(rows):
    d = {"namen": [name for name, _, _ in rows], "kat": [kat for _, kat, _ in rows], "phrasen": PHRASEN}
    return ("// Written by tools/mockel/mockel_daten.py; edit the generator, not this file.\n"
            "window.QIV_MOCKEL_DATEN = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")



def cpp(rows):
    return roh_tafel(["// Written by tools/mockel/mockel_daten.py; edit the generator, not this file.",
                      "// Mockel's raw preset rows: name, category, (id, value) pairs."],
                     [(name, kat, paare, None) for name, kat, paare in rows],
                     "const muster::RohZeile kRohZeilen[kAnzahlPresets]", "nach")


def main():
    rows = presets()
    pruefe_zeilen(rows)
    pruefe_phrasen()
    return schreibe_oder_pruefe([(INC, cpp(rows)), (JS, daten_js_text(rows))], "tools/mockel/mockel_daten.py")


if __name__ == "__main__":
    sys.exit(main())
