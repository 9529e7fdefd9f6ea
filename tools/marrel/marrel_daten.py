#!/usr/bin/env python3
"""Single source of Marrel's 85 factory presets.

Each row: name, category and the parameters it sets (the others keep their
defaults); the table in the engine carries all 27 values of every row. Meters
rows use the meter their name counts, Morph rows set meter B and morph, Rise
rows the rise mode, bars and depth, Against rows the inversion, Odd rows the
jitter edge and its seed.

    marrel_daten.py            rewrite kern/marrel/MarrelPresets.inc and web/marrel/daten.js
    marrel_daten.py --pruefe   exit 1 when either is out of date
"""
import json
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cfloat, cstr  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "marrel", "MarrelPresets.inc")
JS = os.path.join(WURZEL, "web", "marrel", "daten.js")

# id: (min, max, default)
PARAMS = [
    ("meter", 0, 23, 2), ("meter_b", 0, 23, 3), ("morph", 0, 100, 0), ("rate", 0, 5, 1), ("shift", 0, 31, 0),
    ("against", 0, 100, 0), ("edge", 0, 100, 0), ("seed", 1, 999, 1), ("level", 0, 100, 60),
    ("low_role", 0, 5, 1), ("low_trim", -50, 50, 0), ("low_oct", -3, 3, -1),
    ("mid_role", 0, 5, 3), ("mid_trim", -50, 50, 0), ("mid_oct", -3, 3, 0),
    ("top_role", 0, 5, 4), ("top_trim", -50, 50, 0), ("top_oct", -3, 3, 1),
    ("pass", 0, 100, 0), ("swing", 0, 60, 0), ("gate", 10, 200, 80), ("len_rank", 0, 100, 0),
    ("vel", 20, 127, 90), ("vel_rank", 0, 100, 50),
    ("rise_mode", 0, 3, 0), ("rise_bars", 1, 16, 4), ("rise_depth", 0, 100, 0),
]
IDS = [p[0] for p in PARAMS]


def z(name, kat, **werte):
    return (name, kat, werte)


PRESETS = [
    # Skeleton: the bare bones of a meter
    z("Bare Triple", "Skeleton", level=0, mid_role=0, top_role=0),
    z("Bare Waltz", "Skeleton", meter=5, level=0, mid_role=0, top_role=0, vel=100),
    z("Two Anchors", "Skeleton", meter=0, level=15, mid_role=0, top_role=0),
    z("Pulse Spine", "Skeleton", rate=0, level=30, top_role=0),
    z("Root And Fifth", "Skeleton", level=20, top_role=0),
    z("Slow Keel", "Skeleton", rate=0, level=0, mid_role=0, top_role=0, gate=150),
    z("Rib Cage", "Skeleton", meter=1, rate=2, level=25),
    z("Hollow Marrel", "Skeleton", meter=22, rate=3, level=6, top_role=0, gate=50),
    # Meters: each names the meter it counts
    z("Three By Two", "Meters", meter=5, level=50),
    z("Two By Three", "Meters", meter=6, level=50),
    z("Twelve Wheel A", "Meters", rate=2, level=55),
    z("Twelve Wheel B", "Meters", meter=4, rate=2, level=55),
    z("Twelve Wheel C", "Meters", meter=3, rate=2, level=55),
    z("Nine Grid", "Meters", meter=7, rate=2, level=50),
    z("Ten Lean", "Meters", meter=8, rate=2, level=50),
    z("Ten Back", "Meters", meter=9, rate=2, level=50),
    z("Seven Stairs", "Meters", meter=10, rate=2, level=50, top_role=5),
    z("Fourteen Long", "Meters", meter=11, rate=2, level=45),
    z("Fourteen Inverse", "Meters", meter=12, rate=2, level=45),
    z("Five Steps", "Meters", meter=13, level=50),
    z("Fifteen Fan", "Meters", meter=16, rate=2, level=45),
    z("Eleven Lone", "Meters", meter=18, rate=2, level=50),
    z("Thirteen Lone", "Meters", meter=19, rate=2, level=50),
    z("Twenty Four", "Meters", meter=14, rate=3, level=45),
    z("Eighteen Turn", "Meters", meter=23, rate=2, level=45),
    # Layers: the three voices at different levels and registers
    z("Three Voices", "Layers", rate=2, level=50, low_trim=-20, top_trim=20),
    z("Top Floats", "Layers", meter=0, rate=2, level=50, low_trim=-45, mid_trim=-20, top_role=5, top_trim=40),
    z("Bass Leads", "Layers", rate=2, level=50, low_trim=40, mid_trim=-20, top_trim=-40),
    z("Staircase", "Layers", rate=2, level=45, low_trim=-30, top_trim=30, top_role=5),
    z("Mid Sandwich", "Layers", rate=2, level=45, low_trim=-30, mid_trim=40, top_trim=-30),
    z("Spread Chord", "Layers", level=55, low_oct=-2, top_oct=2),
    z("Two Hands", "Layers", rate=2, level=50, mid_role=0, top_trim=20),
    z("Open Fifths", "Layers", level=50, mid_role=3, top_role=3),
    # Against: the weights turned over
    z("Upside Down", "Against", rate=2, against=100, level=50),
    z("Half Inverted", "Against", rate=2, against=50, level=50),
    z("Offbeat Rain", "Against", rate=3, against=100, level=40, vel=70),
    z("Anti Waltz", "Against", meter=5, against=100, level=40),
    z("Quarter Turn", "Against", rate=2, against=25, level=55),
    z("Ghost Count", "Against", rate=2, against=75, level=45, vel=60),
    z("Pull Back", "Against", meter=1, rate=2, against=60, level=50),
    # Morph: a second meter blended in
    z("Three To Two", "Morph", meter=5, meter_b=6, morph=50, level=50),
    z("Four To Six", "Morph", meter=0, meter_b=5, morph=50, rate=2, level=50),
    z("Twelve To Ten", "Morph", meter_b=8, morph=50, rate=2, level=50),
    z("Seven Bends", "Morph", meter=10, meter_b=13, morph=40, rate=2, level=50),
    z("Blend Of Nine", "Morph", meter=7, meter_b=23, morph=50, rate=2, level=50),
    z("Fifteen Mix", "Morph", meter=16, meter_b=17, morph=50, rate=2, level=45),
    z("Slow Melt", "Morph", meter_b=4, morph=80, level=55),
    # Rise: the level ramps over bars
    z("Slow Fill", "Rise", rate=2, level=10, rise_mode=1, rise_bars=8, rise_depth=90),
    z("Drain", "Rise", rate=2, level=10, rise_mode=2, rise_bars=8, rise_depth=80),
    z("Breath", "Rise", meter=0, rate=2, level=15, rise_mode=3, rise_depth=85),
    z("Quick Swell", "Rise", rate=2, level=20, rise_mode=1, rise_bars=1, rise_depth=60),
    z("Long Tide", "Rise", rate=2, level=15, rise_mode=3, rise_bars=16, rise_depth=70),
    z("Wave Waltz", "Rise", meter=5, level=20, rise_mode=3, rise_bars=2, rise_depth=60),
    z("Collapse", "Rise", rate=2, level=0, rise_mode=2, rise_bars=2, rise_depth=100),
    z("Build Twelve", "Rise", rate=2, level=0, rise_mode=1, rise_bars=12, rise_depth=100),
    # Shape: swing, lengths, velocities and the cycle's place
    z("Swung Skeleton", "Shape", rate=2, level=35, swing=40),
    z("Long Swing", "Shape", rate=2, level=45, swing=60, gate=150),
    z("Rank Dynamics", "Shape", rate=2, level=70, vel=80, vel_rank=100),
    z("Rank Lengths", "Shape", rate=2, level=70, gate=120, len_rank=100),
    z("Soft Edges", "Shape", rate=2, level=55, vel=70, vel_rank=20, gate=100),
    z("Staccato Grid", "Shape", rate=2, level=80, gate=15),
    z("Legato Spine", "Shape", level=30, gate=190),
    z("Shifted Down", "Shape", meter=4, rate=2, shift=3, level=45),
    z("Shifted Up", "Shape", meter=4, rate=2, shift=7, level=45),
    z("Pickup", "Shape", meter=0, rate=2, shift=1, level=40),
    # Odd: seeded jitter of the weights
    z("Loose Edge", "Odd", rate=2, edge=30, seed=7, level=50),
    z("Drunk Grid", "Odd", meter=1, rate=2, edge=70, seed=5, level=55),
    z("Chance Rank", "Odd", meter=1, rate=3, edge=100, seed=23, level=50),
    z("Nudged Waltz", "Odd", meter=5, edge=40, seed=3, level=50),
    z("Triplet Drift", "Odd", rate=4, edge=25, seed=42, level=45),
    z("Sixteenth Triplets", "Odd", rate=5, edge=20, seed=9, level=45),
    z("Wandering Passing", "Odd", rate=2, edge=40, seed=11, level=55, **{"pass": 40}),
    z("Sculpted Slot", "Odd", meter=3, rate=2, edge=10, seed=13, level=40),
    # Scale: runs and passing tones
    z("Scale Climb", "Scale", meter=0, rate=2, level=65, mid_role=5, top_role=5),
    z("Run In Twelve", "Scale", rate=2, level=100, mid_role=0, top_role=5),
    z("Passing Tones", "Scale", rate=2, level=60, **{"pass": 50}),
    z("Chord Walk", "Scale", rate=2, level=65, low_role=4, mid_role=4),
    z("Fingers", "Scale", meter=1, rate=3, level=60, mid_role=4, top_role=5, gate=50),
    z("Bright Top", "Scale", meter=1, rate=3, low_role=0, mid_role=4, top_role=5, top_oct=2),
    # Dense: nearly every pulse
    z("Full Grid", "Dense", meter=1, rate=2, level=100),
    z("Full Waltz", "Dense", meter=5, rate=2, level=100),
    z("Full Thirty Two", "Dense", meter=22, rate=3, level=100, mid_role=5, top_role=5, gate=30),
    z("Busy Twelve", "Dense", rate=3, level=85),
    # Meters, two more
    z("Nineteen Skip", "Meters", meter=20, rate=2, level=95),
    z("Twenty Back", "Meters", meter=21, rate=2, against=100, level=50),
]


def werte(paare):
    return [float(paare.get(pid, std)) for pid, _, _, std in PARAMS]


def pruefe_zeilen():
    if len(PRESETS) != 85:
        sys.exit("marrel_daten: %d rows, not 85" % len(PRESETS))
    gesehen = set()
    for name, kat, paare in PRESETS:
        for pid, v in paare.items():
            if pid not in IDS:
                sys.exit("marrel_daten: %s sets unknown %s" % (name, pid))
            _, lo, hi, _ = PARAMS[IDS.index(pid)]
            if not lo <= v <= hi:
                sys.exit("marrel_daten: %s: %s = %s out of range" % (name, pid, v))
        w = tuple(werte(paare))
        if w in gesehen:
            sys.exit("marrel_daten: %s equals another row" % name)
        gesehen.add(w)


def cpp():
    z_ = ["// Written by tools/marrel/marrel_daten.py; edit the generator, not this file.",
          "// Marrel's presets: name, category and all 27 values in parameter order.", "",
          "const PresetZeile kPresets[kAnzahlPresets] = {"]
    for name, kat, paare in PRESETS:
        z_.append("    { %s, %s, { %s } }," % (cstr(name), cstr(kat), ", ".join(cfloat(v) for v in werte(paare))))
    z_.append("};")
    return "\n".join(z_) + "\n"


def js_zahl(v):
    return int(v) if float(v).is_integer() else v


def daten_js_text():
    d = {"namen": [n for n, _, _ in PRESETS], "kategorien": [k for _, k, _ in PRESETS],
         "werte": [[js_zahl(v) for v in werte(paare)] for _, _, paare in PRESETS]}
    return ("// Written by tools/marrel/marrel_daten.py; edit the generator, not this file.\n"
            "window.QIV_MARREL_DATEN = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")


def main():
    pruefe_zeilen()
    return schreibe_oder_pruefe([(INC, cpp()), (JS, daten_js_text())], "tools/marrel/marrel_daten.py")


if __name__ == "__main__":
    sys.exit(main())
