#!/usr/bin/env python3
"""Single source of Twangel's 63 factory presets, nine categories of seven.

Each row: name, category, the (parameter id, value) pairs it sets, in the order
they are stored. Parameters a row does not name keep their defaults.

The page data web/twangel/daten.js carries the same tables and the string
model's reference cases from referenz.json, which the twangel_referenz tool
(referenz.cpp, on the engine's own string code) prints.

    twangel_daten.py            rewrite kern/twangel/TwangelPresets.inc and web/twangel/daten.js
    twangel_daten.py --pruefe   exit 1 when either is out of date or a row or a reference case breaks a rule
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
INC = os.path.join(WURZEL, "kern", "twangel", "TwangelPresets.inc")
JS = os.path.join(WURZEL, "web", "twangel", "daten.js")
REFERENZ = os.path.join(HIER, "referenz.json")

# id, min, max, default, whole number
PARAMS = [("every", 0, 16, 2, True), ("pos", 0, 100, 30, False), ("str", 0, 100, 80, False),
          ("shape", 0, 5, 0, True), ("width", 1, 100, 40, False), ("tension", 5, 400, 100, False),
          ("damp", 0, 100, 25, False), ("smooth", 0, 100, 30, False), ("pick", 0, 100, 20, False),
          ("voices", 1, 4, 1, True), ("spread", 0, 100, 50, False), ("cells", 4, 32, 16, True),
          ("rate", 0, 5, 1, True), ("range", 1, 24, 7, True), ("rest", -12, 12, 0, True),
          ("reg", -3, 3, 0, True), ("snap", 0, 100, 100, False), ("thin", 0, 100, 100, False),
          ("floor", 0, 50, 4, False), ("repeat", 0, 2, 0, True), ("gate", 5, 200, 80, False),
          ("vel", 1, 127, 90, True), ("acc", 0, 100, 50, False), ("vary", 0, 100, 0, False),
          ("seed", 1, 999, 1, True), ("vreg", -2, 2, 0, True), ("in", 0, 1, 1, True)]
IDS = [p[0] for p in PARAMS]
NAMEN_PARAM = ["Twangel Every", "Twangel Pos", "Strength", "Shape", "Width", "Tension", "Damping", "Smoothing",
               "Pickup", "Voices", "Spread", "Cells", "Rate", "Range", "Rest", "Register", "Snap", "Thin", "Floor",
               "Repeat", "Gate", "Velocity", "Accent", "Vary", "Seed", "Voice Oct", "Note Twangel"]

# The reference cases as the string model's description gives them: shape,
# cells, position and width in cells, seed, speed, loss, smoothing, the first
# cells of the shape (4 decimals) and the energy after seven steps (7 decimals).
REF_SOLL = [
    (0, 16, 4.8, 3.2, 0, 1.0, 0.01, 0.02, [-0.2698, -0.2698, -0.1005, 0.3228, 0.7460, 1.0], 0.0883365),
    (3, 12, 2.0, 5.0, 0, 2.5, 0.0, 0.05, [-0.1768, 0.4972, 1.0, 0.4972, -0.1768, -0.2344], 0.1280441),
    (5, 32, 9.7, 6.0, 0, 4.0, 0.02, 0.1, [], 0.1173336),
    (4, 20, 0.0, 3.0, 4242, 0.4, 0.003, 0.0, [], 0.2204430),
]

# What a row of each category must set to be true to it (any one of the ids).
KATEGORIEN = [
    ("Twangel", [("pos", "str", "shape", "width")]),
    ("Decay", [("damp",), ("smooth",)]),
    ("Tension", [("tension",)]),
    ("Pickup", [("voices", "spread", "pick")]),
    ("Shape", [("shape",), ("width",)]),
    ("Rhythm", [("rate", "repeat", "gate")]),
    ("Pitch", [("range", "snap", "reg")]),
    ("Cycle", [("every", "vary")]),
    ("Play", [("in",)]),
]

# The rows whose values are fixed as they are, pairs in this order.
FEST = {
    "Twangel \u00b7 Classic": [],
    "Twangel \u00b7 Needle": [("shape", 1), ("width", 4), ("str", 100), ("tension", 140), ("damp", 30), ("range", 10)],
    "Decay \u00b7 Long Ring": [("every", 8), ("damp", 4), ("smooth", 12), ("thin", 30), ("floor", 3), ("range", 9)],
    "Tension \u00b7 Fast Orbit": [("tension", 380), ("cells", 12), ("range", 7), ("damp", 20), ("rate", 2),
                                 ("smooth", 15)],
    "Pickup \u00b7 Four Chord": [("voices", 4), ("spread", 100), ("pick", 5), ("range", 5), ("tension", 70),
                                ("rate", 2)],
    "Shape \u00b7 Seeded Chaos": [("shape", 4), ("range", 12), ("seed", 321), ("smooth", 8), ("damp", 20),
                                 ("every", 3), ("tension", 160)],
    "Rhythm \u00b7 Tied Waves": [("rate", 3), ("every", 2), ("repeat", 2), ("range", 5), ("tension", 50),
                                ("smooth", 60), ("gate", 95), ("damp", 12)],
    "Pitch \u00b7 Free Glide": [("snap", 0), ("range", 9), ("smooth", 65), ("tension", 50), ("damp", 10),
                               ("every", 4), ("rate", 3)],
    "Cycle \u00b7 Drifting": [("every", 3), ("vary", 80), ("shape", 4), ("seed", 12), ("smooth", 30), ("damp", 20),
                             ("voices", 2), ("spread", 60), ("range", 8)],
    "Play \u00b7 Held Chord": [("every", 4), ("in", 1), ("voices", 4), ("spread", 100), ("range", 5), ("damp", 15),
                              ("tension", 70), ("rate", 2)],
}

PRESETS = [
    # Twangel: where and how hard the string is twanged.
    ("Classic", "Twangel", FEST["Twangel \u00b7 Classic"]),
    ("Soft Touch", "Twangel", [("str", 45), ("vel", 72), ("acc", 25), ("smooth", 40)]),
    ("Hard Snap", "Twangel", [("str", 100), ("width", 15), ("acc", 85), ("smooth", 10)]),
    ("Low Pull", "Twangel", [("pos", 12), ("reg", -1), ("rest", -3)]),
    ("High Pull", "Twangel", [("pos", 70), ("reg", 1), ("rest", 3)]),
    ("Wide Hammer", "Twangel", [("shape", 3), ("width", 90), ("str", 90)]),
    ("Needle", "Twangel", FEST["Twangel \u00b7 Needle"]),
    # Decay: how fast the ring dies and loses its sharp detail.
    ("Long Ring", "Decay", FEST["Decay \u00b7 Long Ring"]),
    ("Quick Fade", "Decay", [("damp", 70), ("smooth", 35), ("every", 1)]),
    ("Smooth Out", "Decay", [("damp", 15), ("smooth", 85)]),
    ("Thin Out", "Decay", [("damp", 35), ("smooth", 25), ("thin", 100)]),
    ("Rest Drift", "Decay", [("damp", 45), ("smooth", 20), ("rest", -4), ("range", 10)]),
    ("Last Breath", "Decay", [("damp", 10), ("smooth", 50), ("floor", 1), ("thin", 80), ("every", 8)]),
    ("Slow Melt", "Decay", [("damp", 6), ("smooth", 60), ("every", 6), ("tension", 60)]),
    # Tension: how fast the waves run round the ring.
    ("Tight Wire", "Tension", [("tension", 250), ("damp", 30)]),
    ("Loose Rope", "Tension", [("tension", 30), ("smooth", 40)]),
    ("Fast Orbit", "Tension", FEST["Tension \u00b7 Fast Orbit"]),
    ("Slow Orbit", "Tension", [("tension", 20), ("cells", 24), ("damp", 10)]),
    ("Racing", "Tension", [("tension", 400), ("rate", 3), ("damp", 35)]),
    ("Crawl", "Tension", [("tension", 8), ("every", 4), ("damp", 8)]),
    ("Sagging", "Tension", [("tension", 55), ("rest", -5), ("damp", 18)]),
    # Pickup: where the string is read, and by how many.
    ("Near End", "Pickup", [("pick", 2)]),
    ("Middle", "Pickup", [("pick", 50)]),
    ("Off Centre", "Pickup", [("pick", 37)]),
    ("Two Pickups", "Pickup", [("voices", 2), ("spread", 50)]),
    ("Three Pickups", "Pickup", [("voices", 3), ("spread", 66)]),
    ("Four Chord", "Pickup", FEST["Pickup \u00b7 Four Chord"]),
    ("Spread Wide", "Pickup", [("voices", 2), ("spread", 100), ("pick", 10), ("vreg", -1)]),
    # Shape: the string's form the moment it is twanged.
    ("Pulse Train", "Shape", [("shape", 1), ("width", 20)]),
    ("Ramp Climb", "Shape", [("shape", 2), ("width", 60)]),
    ("Hammer Roll", "Shape", [("shape", 3), ("width", 50), ("every", 1)]),
    ("Random Walk", "Shape", [("shape", 4), ("width", 50), ("seed", 77)]),
    ("Dipole Swing", "Shape", [("shape", 5), ("width", 35)]),
    ("Seeded Chaos", "Shape", FEST["Shape \u00b7 Seeded Chaos"]),
    ("Sharp Saw", "Shape", [("shape", 2), ("width", 8), ("smooth", 5)]),
    # Rhythm: the grid, repeated degrees and note length.
    ("Sixteenths", "Rhythm", [("rate", 3), ("gate", 60)]),
    ("Triplet Run", "Rhythm", [("rate", 2), ("gate", 75)]),
    ("Eighth Walk", "Rhythm", [("rate", 1), ("repeat", 1), ("gate", 90)]),
    ("Sparse Sustain", "Rhythm", [("rate", 0), ("gate", 180), ("every", 4), ("damp", 55)]),
    ("Tied Waves", "Rhythm", FEST["Rhythm \u00b7 Tied Waves"]),
    ("Skip Repeats", "Rhythm", [("rate", 3), ("repeat", 1)]),
    ("Slow Quarter", "Rhythm", [("rate", 0), ("gate", 100)]),
    # Pitch: degrees per displacement, pull to whole degrees, register.
    ("Narrow Range", "Pitch", [("range", 3)]),
    ("Wide Leap", "Pitch", [("range", 22)]),
    ("Octave Reach", "Pitch", [("range", 14)]),
    ("Low Register", "Pitch", [("reg", -2), ("range", 6)]),
    ("High Register", "Pitch", [("reg", 2), ("range", 8)]),
    ("Micro Snap", "Pitch", [("snap", 70), ("range", 9)]),
    ("Free Glide", "Pitch", FEST["Pitch \u00b7 Free Glide"]),
    # Cycle: how often the string is twanged by itself, and how alike.
    ("Every Bar", "Cycle", [("every", 1)]),
    ("Every Four", "Cycle", [("every", 4)]),
    ("Every Eight", "Cycle", [("every", 8), ("damp", 10)]),
    ("Every Sixteen", "Cycle", [("every", 16), ("damp", 4)]),
    ("Vary Position", "Cycle", [("vary", 50), ("pos", 50)]),
    ("Vary Strength", "Cycle", [("vary", 35), ("every", 1), ("str", 90)]),
    ("Drifting", "Cycle", FEST["Cycle \u00b7 Drifting"]),
    # Play: played notes twang the string.
    ("Note Trigger", "Play", [("in", 1), ("every", 0)]),
    ("Keys Twangel", "Play", [("in", 1), ("every", 0), ("str", 100), ("voices", 2)]),
    ("Held Chord", "Play", FEST["Play \u00b7 Held Chord"]),
    ("Soft Keys", "Play", [("in", 1), ("every", 0), ("str", 50), ("vel", 70)]),
    ("Pad Strings", "Play", [("in", 1), ("every", 8), ("damp", 5), ("smooth", 40), ("gate", 150), ("rate", 0)]),
    ("Pulse Bells", "Play", [("in", 1), ("shape", 1), ("width", 10), ("reg", 1), ("damp", 15)]),
    ("Dark Bow", "Play", [("in", 1), ("reg", -2), ("smooth", 70), ("tension", 40)]),
]

NAMEN = {
    "Twangel": ["Classic", "Soft Touch", "Hard Snap", "Low Pull", "High Pull", "Wide Hammer", "Needle"],
    "Decay": ["Long Ring", "Quick Fade", "Smooth Out", "Thin Out", "Rest Drift", "Last Breath", "Slow Melt"],
    "Tension": ["Tight Wire", "Loose Rope", "Fast Orbit", "Slow Orbit", "Racing", "Crawl", "Sagging"],
    "Pickup": ["Near End", "Middle", "Off Centre", "Two Pickups", "Three Pickups", "Four Chord", "Spread Wide"],
    "Shape": ["Pulse Train", "Ramp Climb", "Hammer Roll", "Random Walk", "Dipole Swing", "Seeded Chaos", "Sharp Saw"],
    "Rhythm": ["Sixteenths", "Triplet Run", "Eighth Walk", "Sparse Sustain", "Tied Waves", "Skip Repeats",
               "Slow Quarter"],
    "Pitch": ["Narrow Range", "Wide Leap", "Octave Reach", "Low Register", "High Register", "Micro Snap",
              "Free Glide"],
    "Cycle": ["Every Bar", "Every Four", "Every Eight", "Every Sixteen", "Vary Position", "Vary Strength",
              "Drifting"],
    "Play": ["Note Trigger", "Keys Twangel", "Held Chord", "Soft Keys", "Pad Strings", "Pulse Bells", "Dark Bow"],
}


def fehler(text):
    raise SystemExit("twangel_daten.py: " + text)


def pruefe_zeilen():
    erwartet = [(n, k) for k, _ in KATEGORIEN for n in NAMEN[k]]
    if [(n, k) for n, k, _ in PRESETS] != erwartet:
        fehler("the 63 presets are not the named ones in their order")
    regeln = dict(KATEGORIEN)
    werte = {}
    for name, kat, paare in PRESETS:
        voll = kat + " \u00b7 " + name
        d = dict(paare)
        if len(d) != len(paare):
            fehler("%s: a parameter set twice" % voll)
        for pid, v in paare:
            if pid not in IDS:
                fehler("%s: unknown parameter %s" % (voll, pid))
            _, lo, hi, _, ganz = PARAMS[IDS.index(pid)]
            if not lo <= v <= hi:
                fehler("%s: %s out of range" % (voll, pid))
            if ganz and v != int(v):
                fehler("%s: %s is a whole number" % (voll, pid))
        if voll in FEST:
            if paare != FEST[voll]:
                fehler("%s: not its fixed row" % voll)
        else:
            for ids in regeln[kat]:
                if not any(i in d for i in ids):
                    fehler("%s: a %s row sets none of %s" % (voll, kat, ", ".join(ids)))
            if kat == "Play" and d.get("in") != 1:
                fehler("%s: a Play row twangs with played notes" % voll)
        w = tuple(d.get(p[0], p[3]) for p in PARAMS)
        if w in werte:
            fehler("%s: the same values as %s" % (voll, werte[w]))
        werte[w] = voll



def cpp():
    return roh_tafel(["// Written by tools/twangel/twangel_daten.py; edit the generator, not this file.",
                      "// Twangel's raw preset rows: name, category, (id, value) pairs."],
                     [(name, kat, paare, None) for name, kat, paare in PRESETS],
                     "const muster::RohZeile kRoh[kAnzahlRoh]")


def referenz():
    with open(REFERENZ, encoding="utf-8") as f:
        faelle = json.load(f)
    if len(faelle) != len(REF_SOLL):
        fehler("referenz.json holds %d cases, not %d" % (len(faelle), len(REF_SOLL)))
    for r, (form, n, pos, w, seed, c, vl, gl, anfang, e7) in zip(faelle, REF_SOLL):
        if [r["form"], r["N"], r["pos"], r["w"], r["seed"], r["c"], r["vl"], r["gl"]] != [form, n, pos, w, seed, c, vl, gl]:
            fehler("reference case of shape %d is not the described one" % form)
        if len(r["f"]) != n or len(r["u7"]) != n:
            fehler("reference case of shape %d: not %d cells" % (form, n))
        if any(abs(a - b) > 0.00005 for a, b in zip(r["f"], anfang)):
            fehler("reference case of shape %d: the shape is not the described one" % form)
        if abs(sum(r["f"])) > 1e-9 or abs(max(abs(x) for x in r["f"]) - 1.0) > 1e-12:
            fehler("reference case of shape %d: the shape has no zero mean and peak 1" % form)
        if round(r["E7"], 7) != e7:
            fehler("reference case of shape %d: energy %.9f after seven steps, not %.7f" % (form, r["E7"], e7))
    return faelle


def js_zahl(v):
    return int(v) if float(v).is_integer() else v


def daten_js_text():
    d = {
        "namen": [k + " \u00b7 " + n for n, k, _ in PRESETS],
        "params": [{"id": p[0], "name": NAMEN_PARAM[i], "min": p[1], "max": p[2], "start": p[3], "ganz": p[4]}
                   for i, p in enumerate(PARAMS)],
        "presets": [{"name": n, "w": [js_zahl(dict(paare).get(p[0], p[3])) for p in PARAMS]}
                    for n, _, paare in PRESETS],
        "ref": [{k: r[k] for k in ("form", "N", "pos", "w", "seed", "c", "vl", "gl", "f", "u7", "E7")}
                for r in referenz()],
    }
    return ("// Written by tools/twangel/twangel_daten.py; edit the generator, not this file.\n"
            "window.QIV_TWANGEL_DATEN = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")


def main():
    pruefe_zeilen()
    return schreibe_oder_pruefe([(INC, cpp()), (JS, daten_js_text())], "tools/twangel/twangel_daten.py")


if __name__ == "__main__":
    sys.exit(main())
