#!/usr/bin/env python3
"""Single source of Latticor's 76 factory presets.

Each row: name, category, the parameters it sets (the others keep their
defaults) and its scaffold line of 2 to 16 integers, repeated over the 16
slots; the row's Length follows the line. Levels rows hold one zoom, Rise rows
climb once (Move "Rise"), Breathe rows cycle (Move "Triangle" or "Saw"),
Figures rows show one figure each, Aim rows how far the elaboration moves
toward the next tone, Scaffolds rows the line shapes, Layers rows the layer
switches, levels and octaves, Channels rows the three output modes, Smooth
rows the smooth widths, Wild rows the fast rates and the draws.

    latticor_daten.py            rewrite kern/latticor/LatticorPresets.inc and web/latticor/daten.js
    latticor_daten.py --pruefe   exit 1 when either is out of date or a row breaks a rule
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
INC = os.path.join(WURZEL, "kern", "latticor", "LatticorPresets.inc")
JS = os.path.join(WURZEL, "web", "latticor", "daten.js")

# id: (min, max, default)
PARAMS = [
    ("rate", 0, 5, 1), ("zoom", 0, 4, 2), ("zmode", 0, 1, 0), ("to", 0, 4, 4), ("move", 0, 3, 0),
    ("mbars", 0, 5, 2), ("len", 2, 16, 8), ("root", -12, 12, 0), ("fig", 0, 6, 1), ("reach", 0, 6, 2),
    ("aim", 0, 100, 70), ("rests", 0, 90, 0), ("midsplit", 0, 2, 0), ("on0", 0, 1, 1), ("on1", 0, 1, 1),
    ("on2", 0, 1, 1), ("lvl0", 0, 100, 100), ("lvl1", 0, 100, 80), ("lvl2", 0, 100, 70), ("oct0", -3, 3, -1),
    ("oct1", -3, 3, 0), ("oct2", -3, 3, 0), ("gate0", 5, 200, 90), ("gate1", 5, 200, 75), ("gate2", 5, 200, 60),
    ("accent", 0, 100, 40), ("seed", 0, 999, 1), ("vel", 20, 127, 96), ("jitter", 0, 50, 0), ("out", 0, 2, 0),
]
IDS = [p[0] for p in PARAMS]
# id: (label, whole number, unit), as the engine's parameter table has them.
ZEILEN = {
    "rate": ("Pulse", True, ""), "zoom": ("Zoom", False, ""), "zmode": ("Zoom Mode", True, ""),
    "to": ("Zoom To", False, ""), "move": ("Move", True, ""), "mbars": ("Move Bars", True, ""),
    "len": ("Length", True, "tones"), "root": ("Root", True, "st"), "fig": ("Figure", True, ""),
    "reach": ("Reach", True, "st"), "aim": ("Aim", False, "%"), "rests": ("Rests", False, "%"),
    "midsplit": ("Mid Split", True, ""), "on0": ("On Scaffold", True, ""), "on1": ("On Mid", True, ""),
    "on2": ("On Fast", True, ""), "lvl0": ("Level Scaffold", False, "%"), "lvl1": ("Level Mid", False, "%"),
    "lvl2": ("Level Fast", False, "%"), "oct0": ("Oct Scaffold", True, "oct"), "oct1": ("Oct Mid", True, "oct"),
    "oct2": ("Oct Fast", True, "oct"), "gate0": ("Gate Scaffold", False, "%"), "gate1": ("Gate Mid", False, "%"),
    "gate2": ("Gate Fast", False, "%"), "accent": ("Accent", False, "%"), "seed": ("Seed", True, ""),
    "vel": ("Velocity", True, ""), "jitter": ("Jitter", False, "%"), "out": ("Out", True, ""),
}

GRUND = "0 2 4 5 4 2 3 1"


def z(name, kat, linie, **paare):
    return (name, kat, [(k, v) for k, v in paare.items()], [int(x) for x in linie.split()])


PRESETS = [
    # Levels: one zoom held, from a scaffold alone to a full elaboration.
    z("Bare Frame", "Levels", GRUND, zoom=4, fig=0, reach=0, aim=100),
    z("Slow Lattice", "Levels", GRUND, rate=0, zoom=3, gate0=120),
    z("Half Time", "Levels", "0 4 2 5 4 2 3 1", rate=1, zoom=3, aim=75, gate0=110),
    z("Quarter Grid", "Levels", "0 2 4 2", rate=3, zoom=2, fig=0, aim=90),
    z("Even Weave", "Levels", "0 3 5 2 4 6 1 3", zoom=0, fig=0, reach=0, aim=100),
    z("Wide Garden", "Levels", "0 4 7 4 2 5", rate=3, zoom=4, reach=3),
    z("Lace Eights", "Levels", GRUND, rate=1, zoom=1, fig=3, reach=1, aim=60),
    z("Stone Steps", "Levels", "0 1 2 3 4 5 6 7", rate=3, zoom=3, fig=0, reach=0, aim=100),
    z("Dense Bloom", "Levels", GRUND, rate=3, zoom=4, fig=5, reach=3, accent=50),
    z("Glass Rungs", "Levels", "0 4 2 5", rate=3, zoom=3, aim=85, midsplit=1),
    # Rise: the zoom climbs once over the cycle and stays.
    z("Slow Unfold", "Rise", GRUND, rate=3, zoom=0, to=4, move=3, mbars=4),
    z("Thaw", "Rise", "0 2 4 2 5 4", rate=1, zoom=1, to=3, move=3, mbars=3),
    z("First Light", "Rise", "0 4 2 5 7 4 2 0", rate=3, zoom=0, to=2, move=3, mbars=2, fig=2, lvl0=90),
    z("Ladder Down", "Rise", "0 1 2 3 4 5 6 7", rate=3, zoom=4, zmode=1, to=2, move=3, mbars=1, fig=3, reach=1,
      aim=60),
    z("Gathering", "Rise", "0 2 4 5 7 5 4 2", rate=3, zoom=1, to=4, move=3, mbars=3, fig=4),
    z("Overgrown", "Rise", GRUND, rate=4, zoom=1, to=4, move=3, mbars=4, fig=5, reach=4, rests=10),
    z("Seed to Canopy", "Rise", "0 2 1 3 2 4 3 5 4 2 3 1", rate=3, zoom=4, zmode=1, to=0, move=3, mbars=5, fig=5,
      reach=3, aim=80),
    z("Quick Sprout", "Rise", "0 3 5 3", rate=3, zoom=0, to=4, move=3, mbars=0),
    # Breathe: the zoom cycles back and forth or climbs and drops.
    z("Tide Cycle", "Breathe", GRUND, rate=3, zoom=1, to=4, move=1, mbars=2),
    z("Slow Lung", "Breathe", "0 4 2 5", rate=1, zoom=1, to=3, move=1, mbars=3, gate0=120),
    z("Bellows", "Breathe", "0 2 4 5 4 2", rate=3, zoom=2, to=4, move=1, mbars=1, fig=3, reach=1),
    z("Heartbeat", "Breathe", "0 4 0 4 2 4 0 4", rate=3, zoom=4, to=2, move=1, mbars=0, fig=3, reach=1, aim=65),
    z("Sawtooth Rain", "Breathe", "0 1 2 3 0 2 4 6", rate=3, zoom=4, zmode=1, to=0, move=2, fig=4),
    z("Falling Stairs", "Breathe", "7 6 5 4 3 2 1 0", rate=3, zoom=4, to=1, move=2, fig=0, aim=100),
    z("Long Swell", "Breathe", GRUND, rate=3, zoom=0, zmode=1, to=4, move=1, mbars=5),
    z("Pocket Tide", "Breathe", "0 2 4", rate=4, zoom=2, to=3, move=1, mbars=0),
    # Figures: one figure each.
    z("Straight Run", "Figures", "0 4 2 6", rate=3, zoom=4, fig=0, reach=0, aim=100),
    z("Rainbow", "Figures", GRUND, rate=3, zoom=4, fig=1, reach=4, aim=50),
    z("Swing Door", "Figures", "0 3 0 4", rate=3, zoom=3, fig=2, aim=40),
    z("Stitch", "Figures", GRUND, rate=3, zoom=3, fig=3, reach=1),
    z("Triad Stairs", "Figures", "0 1 2 3 4 5 6 7", rate=3, zoom=4, fig=4, aim=50),
    z("Closing Spiral", "Figures", GRUND, rate=3, zoom=4, fig=5, reach=4, aim=80),
    z("Confetti", "Figures", "0 3 5 2 4 6 1 3", rate=3, zoom=4, fig=6, reach=3, seed=11),
    z("Fine Arcs", "Figures", GRUND, rate=3, zoom=3, fig=1, reach=1),
    z("Quick Pendulum", "Figures", "0 4 2 5", rate=4, zoom=2, fig=2),
    z("Wide Zigzag", "Figures", GRUND, rate=3, zoom=4, fig=3, reach=5, aim=60),
    # Aim: how far the elaboration travels toward the next scaffold tone.
    z("Dead Aim", "Aim", GRUND, rate=3, zoom=4, aim=100),
    z("Loose Aim", "Aim", GRUND, rate=3, zoom=4, aim=40),
    z("Wandering", "Aim", GRUND, rate=3, zoom=4, fig=6, reach=2, aim=15, seed=7),
    z("Orbiting", "Aim", "0 4 0 4 5 4 2 0", rate=3, zoom=4, fig=3, aim=0),
    z("Pull Home", "Aim", "5 0 4 0 2 0", rate=3, zoom=3, aim=90),
    z("Magnet", "Aim", GRUND, rate=3, zoom=4, fig=3, reach=2, aim=100),
    # Scaffolds: line shapes of 2 to 16 tones.
    z("Two Poles", "Scaffolds", "0 4", rate=3, zoom=4, aim=85),
    z("Three Posts", "Scaffolds", "0 4 7", rate=3, zoom=4, aim=80),
    z("Five Beams", "Scaffolds", "0 2 4 1 3", rate=3, zoom=3),
    z("Six Pillars", "Scaffolds", "0 5 3 7 4 1", rate=3, zoom=3, fig=2),
    z("Long Cradle", "Scaffolds", "0 2 4 5 7 9 7 5 4 2 0 -2 -3 -2 0 2", rate=3, zoom=3),
    z("Low Anchor", "Scaffolds", "-3 0 2 0 -1 2 4 2", rate=3, zoom=3, fig=3, aim=80, oct0=0, oct2=1),
    z("Sigh Frame", "Scaffolds", "5 4 2 1", rate=3, zoom=4, aim=90),
    z("Drone Frame", "Scaffolds", "0 0 0 4 0 0 0 3 0 0 0 5", rate=3, zoom=3, fig=3, reach=2),
    z("Snake Spine", "Scaffolds", "0 3 1 4 2 5 3 6 4 2 3 1", rate=3, zoom=3, fig=5),
    z("Ascending Hall", "Scaffolds", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", rate=3, zoom=2, fig=0, aim=100),
    # Layers: which layers sound, how loud, in which octave.
    z("Scaffold Only", "Layers", "0 4 2 5 7 4 2 0", rate=3, zoom=3, fig=0, aim=100, on1=0, on2=0, gate0=100),
    z("Mid Only", "Layers", GRUND, rate=3, zoom=4, on0=0, on2=0),
    z("Fast Only", "Layers", GRUND, rate=3, zoom=4, on0=0, on1=0, gate2=80),
    z("No Mid", "Layers", GRUND, rate=3, zoom=3, on1=0),
    z("Deep Frame", "Layers", GRUND, rate=3, zoom=4, oct0=-2, gate0=150),
    z("Bright Fringe", "Layers", GRUND, rate=3, zoom=4, fig=5, oct2=1, lvl2=60),
    z("Whisper Mesh", "Layers", GRUND, rate=3, zoom=4, lvl0=50, lvl1=40, lvl2=30, accent=10),
    z("Sparse Mesh", "Layers", GRUND, rate=3, zoom=4, fig=6, rests=55, seed=5),
    # Channels: the three output modes.
    z("Single Voice", "Channels", "0 4 2 5 7 4 2 0", rate=3, zoom=3, out=1),
    z("Three Tracks", "Channels", "0 4 2 5 7 4 2 0", rate=3, zoom=4, aim=80, out=2),
    z("Split Rack", "Channels", "0 4 2 5 7 4 2 0", rate=3, zoom=4, oct0=-2, oct2=1, out=0),
    # Smooth: widths between the powers of two.
    z("Third Grid", "Smooth", GRUND, rate=3, zmode=1, zoom=1.585),
    z("Odd Fives", "Smooth", "0 4 2 5 7 4 2 0", rate=3, zmode=1, zoom=2.32),
    z("Seven Wheel", "Smooth", "0 4 0 4 5 4 2 0", rate=3, zmode=1, zoom=2.81),
    z("Glide Climb", "Smooth", "0 1 2 3 4 5 6 7", rate=3, zmode=1, zoom=0, to=4, move=3, mbars=3),
    z("Drift Tide", "Smooth", GRUND, rate=3, zmode=1, zoom=1, to=3.5, move=1, mbars=2),
    # Wild: fast pulses, the draws and long travels.
    z("Thirtysecond Lace", "Wild", GRUND, rate=5, zoom=4, fig=5, reach=3),
    z("Swing Triplets", "Wild", "0 2 4 5 4 2", rate=4, zmode=1, zoom=1.585, fig=2),
    z("Crowded Room", "Wild", "0 3 5 2 4 6 1 3", rate=5, zoom=4, midsplit=1, fig=6, reach=4, jitter=20, seed=33),
    z("Bounce House", "Wild", "0 4 0 5 0 7", rate=3, zoom=2, to=4, move=2, mbars=0, fig=2, reach=4, accent=80),
    z("Rain on Tin", "Wild", "0 5 2 7 4 9 5 2", rate=5, fig=6, reach=5, aim=40, rests=25, seed=21, vel=80),
    z("Loose Thread", "Wild", "0 2 1 3 2 4 3 5 4 2 3 1", rate=3, zoom=4, fig=5, reach=5, aim=60, accent=60,
      jitter=25),
    z("Knottel", "Wild", "0 5 1 6 2 7", rate=3, zoom=3, fig=3, reach=3, rests=20, jitter=15, seed=42),
    z("Final Approach", "Wild", "7 5 4 2 0 2 4 5", rate=3, zoom=4, to=0, move=3, mbars=3, reach=3, aim=100,
      jitter=8),
]

KATEGORIEN = [("Levels", 10), ("Rise", 8), ("Breathe", 8), ("Figures", 10), ("Aim", 6), ("Scaffolds", 10),
              ("Layers", 8), ("Channels", 3), ("Smooth", 5), ("Wild", 8)]
LAENGEN = {2, 3, 4, 5, 6, 8, 12, 16}
FIGUREN = {"Straight Run": 0, "Rainbow": 1, "Swing Door": 2, "Stitch": 3, "Triad Stairs": 4, "Closing Spiral": 5,
           "Confetti": 6, "Fine Arcs": 1, "Quick Pendulum": 2, "Wide Zigzag": 3}


def werte(paare, linie):
    w = {p[0]: p[3] for p in PARAMS}
    for pid, v in paare:
        w[pid] = v
    w["len"] = len(linie)
    return w


def regel(name, kat, w, linie):
    """What the name and the category promise; None when kept."""
    if kat == "Levels" and w["move"] != 0:
        return "a Levels row holds its zoom"
    if kat == "Rise" and (w["move"] != 3 or w["to"] == w["zoom"]):
        return "a Rise row climbs with Move 3"
    if kat == "Breathe" and w["move"] not in (1, 2):
        return "a Breathe row moves with Move 1 or 2"
    if kat == "Figures" and w["fig"] != FIGUREN[name]:
        return "the figure does not match the name"
    if kat == "Smooth" and w["zmode"] != 1:
        return "a Smooth row uses zmode 1"
    if kat == "Channels" and w["out"] != {"Single Voice": 1, "Three Tracks": 2, "Split Rack": 0}[name]:
        return "the output mode does not match the name"
    if name == "Scaffold Only" and (w["on1"], w["on2"]) != (0, 0):
        return "only the scaffold sounds"
    if name == "Mid Only" and (w["on0"], w["on2"]) != (0, 0):
        return "only the mid layer sounds"
    if name == "Fast Only" and (w["on0"], w["on1"]) != (0, 0):
        return "only the fast layer sounds"
    if name == "No Mid" and w["on1"] != 0:
        return "the mid layer is off"
    if name in ("Two Poles", "Three Posts", "Five Beams", "Six Pillars"):
        if len(linie) != {"Two Poles": 2, "Three Posts": 3, "Five Beams": 5, "Six Pillars": 6}[name]:
            return "the line length does not match the name"
    if name in ("Long Cradle", "Ascending Hall") and len(linie) != 16:
        return "a long line of 16"
    if name == "Ascending Hall" and linie != sorted(linie):
        return "the line rises"
    if name in ("Falling Stairs", "Sigh Frame") and linie != sorted(linie, reverse=True):
        return "the line falls"
    if name == "Thirtysecond Lace" and w["rate"] != 5:
        return "pulses of 1/32"
    if name == "Swing Triplets" and w["rate"] not in (2, 4):
        return "triplet pulses"
    if name == "Dead Aim" and w["aim"] != 100:
        return "full aim"
    if name == "Orbiting" and w["aim"] != 0:
        return "no aim"
    if name == "Deep Frame" and w["oct0"] >= -1:
        return "the scaffold lies lower"
    if name == "Whisper Mesh" and max(w["lvl0"], w["lvl1"], w["lvl2"]) > 60:
        return "quiet layers"
    if name in ("Sparse Mesh", "Rain on Tin") and w["rests"] < 20:
        return "rests"
    return None


def pruefe_zeilen():
    if len(PRESETS) != 76:
        raise SystemExit("76 presets expected")
    kats = [k for _, k, _, _ in PRESETS]
    erwartet = [k for k, n in KATEGORIEN for _ in range(n)]
    if kats != erwartet:
        raise SystemExit("categories out of order or miscounted")
    gesehen, namen = set(), set()
    for name, kat, paare, linie in PRESETS:
        if name in namen:
            raise SystemExit("preset named twice: " + name)
        namen.add(name)
        if len({p for p, _ in paare}) != len(paare):
            raise SystemExit("%s: a parameter set twice" % name)
        for pid, v in paare:
            if pid not in IDS or pid == "len":
                raise SystemExit("%s: unknown or derived parameter %s" % (name, pid))
            _, lo, hi, _ = PARAMS[IDS.index(pid)]
            if not lo <= v <= hi:
                raise SystemExit("%s: %s out of range" % (name, pid))
        if len(linie) not in LAENGEN or any(not -24 <= x <= 24 for x in linie):
            raise SystemExit("%s: a line of 2, 3, 4, 5, 6, 8, 12 or 16 steps in -24..24" % name)
        w = werte(paare, linie)
        fehler = regel(name, kat, w, linie)
        if fehler:
            raise SystemExit("%s: %s" % (name, fehler))
        schluessel = (tuple(w[p] for p in IDS), tuple(linie[i % len(linie)] for i in range(16)))
        if schluessel in gesehen:
            raise SystemExit("%s: equals another preset" % name)
        gesehen.add(schluessel)



def cpp():
    return roh_tafel(["// Written by tools/latticor/latticor_daten.py; edit the generator, not this file.",
                      "// Latticor's preset rows: name, category, (id, value) overrides, line integers."],
                     PRESETS, "const Spec kSpecZeilen[kAnzahlPresets]", None)


def js_zahl(v):
    return int(v) if float(v).is_integer() else v


def daten_js_text():
    def klemme(pid, v):
        _, lo, hi, _ = PARAMS[IDS.index(pid)]
        return min(hi, max(lo, v))
    d = {
        "namen": [n for n, _, _, _ in PRESETS],
        "kat": [k for _, k, _, _ in PRESETS],
        "params": [[pid, ZEILEN[pid][0], lo, hi, std, ZEILEN[pid][1], ZEILEN[pid][2]] for pid, lo, hi, std in PARAMS],
        "werte": [[js_zahl(klemme(p, werte(paare, linie)[p])) for p in IDS] for _, _, paare, linie in PRESETS],
        "linien": [[linie[i % len(linie)] for i in range(16)] for _, _, _, linie in PRESETS],
    }
    return ("// Written by tools/latticor/latticor_daten.py; edit the generator, not this file.\n"
            "window.QIV_LATTICOR_DATEN = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")


def main():
    pruefe_zeilen()
    return schreibe_oder_pruefe([(INC, cpp()), (JS, daten_js_text())], "tools/latticor/latticor_daten.py")


if __name__ == "__main__":
    sys.exit(main())
