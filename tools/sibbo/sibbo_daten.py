#!/usr/bin/env python3
"""Single source of Sibbo's 70 factory presets.

Each row: name, category, the parameters it sets away from their defaults,
and its line (8, 12 or 16 steps, as many as the row's steps; 99 is a rest).
The generator refuses a row outside its category's pattern.

    sibbo_daten.py            rewrite kern/sibbo/SibboPresets.inc
    sibbo_daten.py --pruefe   exit 1 when it is out of date or a row is wrong
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cstr, roh_tafel  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "sibbo", "SibboPresets.inc")

# id: (minimum, maximum, default, whole number)
PARAM = {
    "kind": (0, 1, 0, True), "steps": (2, 16, 8, True), "block": (1, 8, 2, True), "rate": (0, 3, 2, True),
    "dist": (0, 100, 50, False), "ret": (1, 8, 4, True), "reorder": (0, 100, 50, False),
    "repeat": (0, 100, 30, False), "split": (0, 100, 20, False), "dens": (0, 100, 100, False),
    "gate": (5, 200, 70, False), "vel": (1, 127, 90, True), "acc": (0, 100, 60, False),
    "reg": (-3, 3, 0, True), "src": (0, 1, 0, True), "seed": (1, 999, 1, True),
}
R = 99  # rest

TURN = {"reorder": 100, "repeat": 0, "split": 0}
ECHO = {"reorder": 0, "repeat": 100, "split": 0}
FOLD = {"reorder": 0, "repeat": 0, "split": 100}
KIT = {"kind": 1}


def s(**kw):
    return kw


ROWS = [
    ("Steady", [
        ("Soft Nudge", s(dist=20, ret=2), [0, 2, 4, 2, 5, 4, 2, 0]),
        ("Gentle Turn", s(dist=20, ret=3, reorder=80, repeat=10, split=10), [0, 2, 4, 5, 4, 2, 1, 0]),
        ("Low Tide", s(dist=15, ret=2, reg=-1, gate=90), [0, 2, 1, -1, 0, 2, 1, -2]),
        ("Home Base", s(dist=15, ret=2, acc=80), [0, 2, 0, 4, 0, 2, 0, 5]),
        ("Light Shift", s(dist=25, ret=3, vel=80), [0, 2, 3, 4, 3, 2, 4, 0]),
        ("Calm Echo", s(dist=25, ret=2, reorder=20, repeat=80, split=0), [0, 2, 4, 2, 0, 2, 4, 2]),
        ("Slow Loop", s(dist=20, ret=3, rate=1, gate=90), [0, 4, 2, 5, 4, 2, 1, 0]),
        ("Pillar", s(dist=25, ret=2, rate=1, reg=-1, gate=120), [0, R, 4, R, 2, R, 4, R]),
    ]),
    ("Turn", [
        ("Block Swap", s(dist=60, **TURN), [0, 2, 4, 5, 7, 5, 4, 2]),
        ("Rotor", s(dist=50, steps=12, block=3, **TURN), [0, 2, 4, 1, 3, 5, 2, 4, 6, 3, 5, 7]),
        ("Shuffle Deck", s(dist=80, rate=3, steps=16, block=4, **TURN),
         [0, 3, 1, 4, 2, 5, 3, 6, 4, 7, 5, 8, 6, 9, 7, 10]),
        ("Flip Pairs", s(dist=70, **TURN), [0, 4, 1, 5, 2, 6, 3, 7]),
        ("Scramble", s(dist=100, ret=8, block=1, **TURN), [0, 1, 2, 3, 4, 5, 6, 7]),
        ("Quarter Turn", s(dist=25, rate=3, steps=16, block=4, **TURN),
         [0, 2, 4, 2, 1, 3, 5, 3, 2, 4, 6, 4, 3, 5, 7, 5]),
        ("Round Robin", s(dist=40, steps=12, block=4, **TURN), [0, 2, 4, 2, 4, 5, 7, 5, 7, 5, 4, 2]),
        ("Twist", s(dist=80, ret=3, **TURN), [0, 5, 2, 7, 4, 9, 2, 5]),
    ]),
    ("Echo", [
        ("Stutter", s(dist=60, **ECHO), [0, 2, 4, 2, 5, 4, 2, 0]),
        ("Mirror Bar", s(dist=50, rate=3, steps=16, block=8, **ECHO),
         [0, 2, 4, 5, 7, 5, 4, 2, 0, -1, -3, -1, 0, 2, 4, 2]),
        ("Copy Paste", s(dist=50, block=4, **ECHO), [0, 4, 7, 4, 2, 5, 9, 5]),
        ("Loop Lock", s(dist=100, ret=8, **ECHO), [0, 2, 4, R, 5, 4, 2, R]),
        ("Hiccup", s(dist=30, block=1, **ECHO), [0, 1, 3, 1, 4, 3, 1, 0]),
        ("Double Take", s(dist=40, ret=2, **ECHO), [0, 3, 2, 5, 4, 7, 6, 4]),
        ("Drone Return", s(dist=60, ret=3, reg=-1, gate=150, **ECHO), [0, 0, 4, 0, 0, 5, 0, 0]),
        ("Tail Loop", s(dist=40, steps=12, block=3, **ECHO), [0, 2, 4, 5, 7, 5, 4, 2, 0, -1, 0, 2]),
    ]),
    ("Fold", [
        ("Half Step", s(dist=60, block=4, **FOLD), [0, 2, 4, 5, 7, 5, 4, 2]),
        ("Cut In", s(dist=50, **FOLD), [0, 4, 2, 6, 4, 7, 5, 2]),
        ("Fold Back", s(dist=70, block=8, **FOLD), [0, 2, 4, 7, 5, 3, 1, -1]),
        ("Split Seconds", s(dist=60, rate=3, steps=16, block=4, **FOLD),
         [0, 2, 1, 3, 2, 4, 3, 5, 4, 6, 5, 7, 6, 8, 7, 9]),
        ("Crease", s(dist=40, ret=3, block=4, **FOLD), [0, 3, 5, 7, 5, 3, 0, -2]),
        ("Hinge", s(dist=50, steps=12, block=6, **FOLD), [0, 2, 4, 5, 7, 9, 7, 5, 4, 2, 0, -1]),
        ("Pocket", s(dist=30, block=4, gate=50, **FOLD), [0, R, 2, 4, R, 5, 4, 2]),
        ("Seam", s(dist=50, steps=16, block=8, **FOLD), [0, 2, 4, 2, 0, 2, 4, 5, 7, 5, 4, 2, 4, 2, 1, 0]),
    ]),
    ("Mix", [
        ("Everything Nudge", s(dist=30, repeat=50, split=50), [0, 2, 4, 2, 5, 7, 5, 4]),
        ("Kaleido", s(dist=80, ret=6, reorder=40, repeat=40, split=70), [0, 4, 7, 9, 7, 4, 2, 5]),
        ("Wild Card", s(dist=100, ret=5, block=2, reorder=60, repeat=60, split=60, dens=90), [0, 3, 5, 2, 6, 4, 7, 1]),
        ("Slow Burn", s(dist=60, ret=8, rate=1, reorder=40, repeat=40, split=40, gate=100),
         [0, 2, 3, 5, 7, 5, 3, 2]),
        ("Knottel", s(dist=90, ret=7, steps=12, reorder=80, repeat=20, split=80),
         [0, 3, 1, 4, 2, 5, 3, 6, 1, 4, 2, 0]),
        ("Slide Show", s(dist=70, steps=12, block=4, reorder=70, split=30), [0, 2, 4, 2, 3, 5, 7, 5, 4, 6, 8, 6]),
        ("Noise Floor", s(dist=70, rate=3, steps=16, reorder=50, repeat=50, split=50, dens=75),
         [0, R, 2, R, 4, R, 2, R, 0, R, 2, R, 5, R, 4, R]),
        ("Patchwork", s(dist=80, steps=16, reorder=60, repeat=60, split=30),
         [0, 4, 2, 5, R, 3, 7, 4, 1, 5, R, 2, 6, 3, 0, 2]),
    ]),
    ("Wide", [
        ("Long Arc", s(dist=30, rate=1, steps=16, gate=110),
         [0, 2, 4, 5, 7, 9, 11, 12, 14, 12, 11, 9, 7, 5, 4, 2]),
        ("Slow Drift", s(dist=40, ret=6, rate=0, gate=130), [0, 1, 2, 1, 3, 2, 4, 3]),
        ("Tall Shelf", s(dist=35, rate=1, reg=1, gate=100), [7, 9, 11, 14, 11, 9, 7, 4]),
        ("Deep Room", s(dist=40, rate=1, reg=-2, gate=140, vel=75), [0, 2, 4, 2, 0, -1, 0, 2]),
        ("Open Field", s(dist=45, rate=1, gate=160, dens=85), [0, 4, R, 7, R, 4, 9, R]),
        ("Rolling", s(dist=40, rate=1, steps=12, block=3, gate=110), [0, 2, 4, 2, 4, 5, 4, 5, 7, 5, 4, 2]),
        ("Skyline", s(rate=1, reg=1, gate=120, acc=80), [0, 7, 4, 9, 5, 11, 7, 12]),
        ("Ground Swell", s(dist=30, rate=0, reg=-2, gate=180, vel=80), [0, 0, 2, 4, 2, 0, -3, -1]),
    ]),
    ("Quick", [
        ("Sparks", s(dist=60, rate=3, steps=16, gate=25, dens=70, acc=90),
         [0, 7, 4, 11, 2, 9, 5, 12, 0, 7, 4, 11, 2, 9, 5, 14]),
        ("Ripple", s(rate=3, steps=16, block=4, gate=40), [0, 1, 2, 3, 2, 1, 0, -1, 0, 1, 2, 3, 4, 3, 2, 1]),
        ("Flutter", s(dist=70, rate=3, block=1, gate=30), [0, 1, 0, 1, 2, 1, 2, 3]),
        ("Skitter", s(dist=90, rate=3, steps=16, block=1, gate=20, dens=80),
         [0, 2, R, 4, 1, R, 3, 5, 0, R, 2, 4, R, 1, 3, 0]),
        ("Pulse Run", s(dist=40, rate=3, steps=12, block=4, gate=50), [0, 0, 2, 0, 4, 0, 5, 0, 7, 0, 5, 0]),
        ("Tick Tock", s(dist=30, rate=3, gate=15, acc=90), [0, 7, 0, 7, 0, 7, 2, 9]),
        ("Zip", s(ret=2, rate=3, steps=16, block=8, gate=45), [0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2, 1, 0]),
        ("Rain", s(dist=75, ret=6, rate=3, steps=16, block=1, reorder=80, repeat=20, split=0, gate=35, vel=75),
         [0, 4, 2, 6, 3, 7, 4, 8, 5, 7, 3, 6, 2, 4, 0, 2]),
    ]),
    ("Kit", [
        ("Basic Break", s(kind=1, dist=40, block=2, reorder=40, repeat=40, split=20), [0, 2, 1, 2, 0, 2, 1, 2]),
        ("Half Time", s(kind=1, dist=30, steps=16, block=4), [0, R, 1, R, R, R, 1, R, 2, R, 1, R, R, 0, 1, R]),
        ("Four Floor", s(kind=1, dist=20, ret=2, rate=1), [0, 1, 0, 3, 0, 1, 0, 3]),
        ("Broken Beat", s(kind=1, dist=60, steps=16, reorder=60),
         [0, R, 2, 0, R, 1, 2, R, 0, 0, R, 2, 1, R, 2, 1]),
        ("Shuffle Hats", s(kind=1, rate=3, steps=16, block=1, **TURN),
         [0, 1, 1, 1, 2, 1, 1, 1, 0, 1, 1, 1, 2, 1, 1, 1]),
        ("Roll Out", s(kind=1, dist=70, steps=12, block=4, **ECHO), [0, 2, 2, 2, 0, 2, 2, 4, 4, 4, 4, 4]),
        ("Tom Walk", s(kind=1, dist=40), [0, 4, 4, 2, 0, 4, 3, 4]),
        ("Snare Fold", s(kind=1, dist=60, block=4, **FOLD), [0, R, 2, R, 0, 2, R, 2]),
        ("Kick Echo", s(kind=1, **ECHO), [0, 0, R, 0, 2, R, 0, R]),
        ("Side Stick", s(kind=1, dist=40, ret=3, gate=40), [0, 1, R, 1, 0, 1, 1, R]),
        ("Rim Run", s(kind=1, rate=3, steps=16, block=4), [1, 1, 1, 1, 0, 1, 1, 1, 2, 1, 1, 1, 0, 1, 1, 3]),
        ("Slow Grind", s(kind=1, dist=30, rate=1, gate=120, vel=80), [0, R, 2, R, 0, 0, 2, R]),
        ("Skip Beat", s(kind=1, dens=80), [0, R, 2, 0, R, 0, 2, 3]),
        ("Late Night", s(kind=1, dist=45, ret=6, rate=3, steps=16, block=4, reorder=40, repeat=50, split=20, dens=90),
         [0, 2, R, 2, 1, 2, R, 2, 0, 2, R, 0, 1, 2, R, 2]),
    ]),
]

# The rows whose settings and line are fixed word for word.
GEGEBEN = {
    "Steady \u00b7 Soft Nudge": ({"dist": 20, "ret": 2}, [0, 2, 4, 2, 5, 4, 2, 0]),
    "Steady \u00b7 Pillar": ({"dist": 25, "ret": 2, "rate": 1, "reg": -1, "gate": 120}, [0, R, 4, R, 2, R, 4, R]),
    "Turn \u00b7 Block Swap": ({"dist": 60, "reorder": 100, "repeat": 0, "split": 0}, [0, 2, 4, 5, 7, 5, 4, 2]),
    "Turn \u00b7 Shuffle Deck": ({"dist": 80, "rate": 3, "steps": 16, "block": 4, "reorder": 100, "repeat": 0,
                                  "split": 0}, [0, 3, 1, 4, 2, 5, 3, 6, 4, 7, 5, 8, 6, 9, 7, 10]),
    "Echo \u00b7 Stutter": ({"dist": 60, "reorder": 0, "repeat": 100, "split": 0}, [0, 2, 4, 2, 5, 4, 2, 0]),
    "Fold \u00b7 Half Step": ({"dist": 60, "reorder": 0, "repeat": 0, "split": 100, "block": 4},
                              [0, 2, 4, 5, 7, 5, 4, 2]),
    "Mix \u00b7 Wild Card": ({"dist": 100, "ret": 5, "block": 2, "reorder": 60, "repeat": 60, "split": 60,
                             "dens": 90}, [0, 3, 5, 2, 6, 4, 7, 1]),
    "Mix \u00b7 Noise Floor": ({"dist": 70, "rate": 3, "steps": 16, "reorder": 50, "repeat": 50, "split": 50,
                               "dens": 75}, [0, R, 2, R, 4, R, 2, R, 0, R, 2, R, 5, R, 4, R]),
    "Wide \u00b7 Deep Room": ({"dist": 40, "rate": 1, "reg": -2, "gate": 140, "vel": 75}, [0, 2, 4, 2, 0, -1, 0, 2]),
    "Quick \u00b7 Rain": ({"dist": 75, "ret": 6, "rate": 3, "steps": 16, "block": 1, "reorder": 80, "repeat": 20,
                          "split": 0, "gate": 35, "vel": 75}, [0, 4, 2, 6, 3, 7, 4, 8, 5, 7, 3, 6, 2, 4, 0, 2]),
    "Kit \u00b7 Basic Break": ({"kind": 1, "dist": 40, "block": 2, "reorder": 40, "repeat": 40, "split": 20},
                               [0, 2, 1, 2, 0, 2, 1, 2]),
    "Kit \u00b7 Late Night": ({"kind": 1, "dist": 45, "ret": 6, "rate": 3, "steps": 16, "block": 4, "reorder": 40,
                              "repeat": 50, "split": 20, "dens": 90}, [0, 2, R, 2, 1, 2, R, 2, 0, 2, R, 0, 1, 2, R, 2]),
}
ANZAHL = {"Steady": 8, "Turn": 8, "Echo": 8, "Fold": 8, "Mix": 8, "Wide": 8, "Quick": 8, "Kit": 14}


def wert(d, p):
    return d.get(p, PARAM[p][2])


def fehler(voll, text):
    raise SystemExit("%s: %s" % (voll, text))


def pruefe_kategorie(voll, kat, d):
    """What makes a row belong to its category."""
    w = {p: wert(d, p) for p in PARAM}
    bloecke = (w["steps"] + w["block"] - 1) // w["block"]
    if kat != "Kit" and w["kind"] != 0:
        fehler(voll, "only Kit rows play drums")
    if kat == "Steady" and not (w["dist"] <= 30 and w["ret"] <= 3):
        fehler(voll, "a steady row varies little and returns often")
    if kat == "Turn" and not (w["reorder"] == 100 and w["repeat"] == 0 and w["split"] == 0 and bloecke >= 2):
        fehler(voll, "a turn row only reorders, over two blocks or more")
    if kat == "Echo" and not (w["reorder"] == 0 and w["repeat"] == 100 and w["split"] == 0 and bloecke >= 2):
        fehler(voll, "an echo row only repeats, over two blocks or more")
    if kat == "Fold" and not (w["reorder"] == 0 and w["repeat"] == 0 and w["split"] == 100 and w["block"] >= 2):
        fehler(voll, "a fold row only splits blocks of two steps or more")
    if kat == "Mix" and not (w["reorder"] > 0 and w["repeat"] > 0 and w["split"] > 0 and w["dist"] > 0):
        fehler(voll, "a mix row uses all three operations")
    if kat == "Wide" and not (w["rate"] <= 1 and w["gate"] >= 100):
        fehler(voll, "a wide row has long steps and long notes")
    if kat == "Quick" and not (w["rate"] == 3 and w["gate"] <= 50):
        fehler(voll, "a quick row has the shortest steps and short notes")
    if kat == "Kit" and w["kind"] != 1:
        fehler(voll, "a Kit row plays drums")
    if w["dist"] > 0 and w["reorder"] + w["repeat"] + w["split"] == 0:
        fehler(voll, "varies with no operation")


def pruefe_zeilen():
    kats = [k for k, _ in ROWS]
    if kats != list(ANZAHL):
        raise SystemExit("categories out of order")
    gesehen, namen = set(), set()
    for kat, zeilen in ROWS:
        if len(zeilen) != ANZAHL[kat]:
            raise SystemExit("%s: %d rows expected" % (kat, ANZAHL[kat]))
        for name, d, linie in zeilen:
            voll = kat + " \u00b7 " + name
            if voll in namen:
                fehler(voll, "name repeated")
            namen.add(voll)
            for p, v in d.items():
                if p not in PARAM:
                    fehler(voll, "unknown parameter " + p)
                lo, hi, _, ganz = PARAM[p]
                if not lo <= v <= hi or (ganz and v != int(v)):
                    fehler(voll, "%s %s outside its range" % (p, v))
            if len(linie) not in (8, 12, 16) or len(linie) != wert(d, "steps"):
                fehler(voll, "the line must have 8, 12 or 16 steps, as many as the row's steps")
            erlaubt = range(0, 5) if kat == "Kit" else range(-24, 25)
            if any(v != R and v not in erlaubt for v in linie) or all(v == R for v in linie):
                fehler(voll, "a line step is out of range")
            pruefe_kategorie(voll, kat, d)
            if voll in GEGEBEN and GEGEBEN[voll] != (d, linie):
                fehler(voll, "differs from its given settings")
            schluessel = (tuple(sorted(d.items())), tuple(linie))
            if schluessel in gesehen:
                fehler(voll, "equals another row")
            gesehen.add(schluessel)
    if not set(GEGEBEN) <= namen:
        raise SystemExit("a given row is missing")
    if len(namen) != 70:
        raise SystemExit("70 presets expected")



def cpp():
    alle = [(name, kat, list(d.items()), linie) for kat, zeilen in ROWS for name, d, linie in zeilen]
    return roh_tafel(["// Written by tools/sibbo/sibbo_daten.py; edit the generator, not this file.",
                      "// Sibbo's raw preset rows: name, category, (id, value) pairs, line."],
                     alle, "const muster::RohZeile kRoh[kAnzahlRoh]")


def main():
    pruefe_zeilen()
    return schreibe_oder_pruefe([(INC, cpp())], "tools/sibbo/sibbo_daten.py")


if __name__ == "__main__":
    sys.exit(main())
