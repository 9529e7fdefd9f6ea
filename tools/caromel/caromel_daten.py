#!/usr/bin/env python3
"""Single source of the Caromel parameter and preset tables.

Writes the engine's C++ table include from these rows (the parameter rows,
the factory presets' values and the lane edits that the engine applies over
the default curves when it builds its preset bank) and the page's data
script with the preset names.

    caromel_daten.py            rewrite kern/caromel/CaromelTabellen.inc and web/caromel/daten.js
    caromel_daten.py --pruefe   exit 1 when either file is out of date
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
INC = os.path.join(WURZEL, "kern", "caromel", "CaromelTabellen.inc")
JS = os.path.join(WURZEL, "web", "caromel", "daten.js")

# id, label, min, max, default, unit, whole
PARAM = [
    ("route", "Route", 0, 2, 0, "", True),
    ("mix", "Mix", 0, 100, 100, "%", False),
    ("output", "Output", -24, 12, -4, "dB", False),
    ("smooth", "Smooth", 2, 10, 4, "ms", False),
    ("swing", "Swing", 0, 75, 0, "%", False),
    ("length", "Length", 0, 2, 0, "", True),
    ("grid", "Grid", 0, 5, 1, "", True),
    ("chance", "Chance", 0, 100, 0, "%", False),
    ("slice_mix", "Slice Mix", 0, 100, 100, "%", False),
    ("hold", "Hold", 0, 1, 0, "", True),
    ("time", "Time", 0, 11, 5, "", True),
    ("feedback", "Feedback", 0, 95, 30, "%", False),
    ("spread", "Spread", 0, 100, 50, "%", False),
    ("drive", "Drive", 0, 100, 0, "%", False),
    ("wow", "Wow", 0, 100, 0, "%", False),
    ("rev", "Rev", 0, 100, 0, "%", False),
    ("duck", "Duck", 0, 100, 0, "%", False),
    ("freeze", "Freeze", 0, 1, 0, "", True),
    ("taps", "Taps", 1, 8, 4, "", True),
    ("echo_mix", "Echo Mix", 0, 100, 50, "%", False),
    ("step_mode", "Step Mode", 0, 1, 0, "", True),
    ("snap", "Snap", 0, 100, 0, "%", False),
    ("decay", "Decay", 0, 60, 12, "%", False),
    ("fall", "Fall", 0, 12, 0, "st", False),
    ("reach", "Reach", 0, 2, 0, "", True),
]
assert len(PARAM) == 25
INDEX = {z[0]: k for k, z in enumerate(PARAM)}

# Lanes: Repeat, Reverse, Pitch, Gate, Send, Step, Level, Tone, Bounce, Chord,
# Split, Foreshadow.
REP, REV, PIT, GAT, SND, STP, LEV, TON, BNC, CHD, SPL, FSH = range(12)

# Lane edits: a span of beats [a, b), the eight tap points of an echo lane, a
# pattern by grid step, or a pattern over groups of points.
SPANNE, TAPS, RASTER, GRUPPE = range(4)


def S(spur, a, b, w):
    return (SPANNE, spur, a, b, [w])


def T(spur, w):
    assert len(w) == 8 and spur in (STP, LEV, TON)
    return (TAPS, spur, 0, 0, w)


def R(spur, w):
    assert len(w) in (3, 4, 8)
    return (RASTER, spur, 0, 0, w)


def G(spur, punkte, w):
    return (GRUPPE, spur, punkte, 0, w)


ENDE = 16.0  # "to the end": any span end past the last point
ROLL_TONE = [0.9, 0.8, 0.7, 0.6, 0.55, 0.5, 0.45, 0.4]

# name, values (route .. reach, Decay 12 before the later settings), lane
# edits, parameters set after the edits
PRESETS = [
    ("Init", [0, 100, -4, 4, 0, 0, 1, 0, 100, 0, 5, 30, 50, 0, 0, 0, 0, 0, 4, 50, 0, 0, 12, 0, 0], [], {}),
    ("Stutter Roll", [0, 100, -3, 4, 0, 0, 1, 0, 100, 0, 5, 25, 40, 0, 0, 0, 0, 0, 3, 25, 0, 0, 12, 0, 0],
     [S(REP, 2, 2.5, 0.47), S(REP, 2.5, 3, 0.62), S(REP, 3, 4, 0.95)], {}),
    ("Tape Stop Fill", [0, 100, -3, 4, 0, 0, 1, 0, 100, 0, 8, 25, 40, 0, 15, 0, 0, 0, 2, 25, 0, 0, 12, 0, 0],
     [S(REP, 2, 4, 0.47), S(PIT, 3, 3.1, 0.51), S(PIT, 3.1, ENDE, 0)], {}),
    ("Reverse Snare Echo", [0, 100, -4, 4, 0, 0, 0, 0, 100, 0, 7, 45, 70, 0, 10, 40, 0, 0, 5, 35, 0, 0, 12, 0, 0],
     [S(REV, 0.5, 1, 1), S(REV, 2.5, 3, 1), S(REP, 3.5, 4, 0.47), T(TON, ROLL_TONE)], {}),
    ("Scale Arp Echo", [0, 100, -4, 4, 0, 0, 1, 0, 100, 0, 4, 35, 60, 0, 0, 0, 0, 0, 6, 55, 0, 0, 12, 0, 0],
     [T(STP, [0.65, 0.79, 1, 0.65, 0.79, 1, 0.65, 0.79]), T(LEV, [0.8, 0.8, 0.8, 0.6, 0.6, 0.6, 0.4, 0.4])], {}),
    ("Falling Steps", [0, 100, -4, 4, 0, 0, 1, 0, 100, 0, 5, 40, 50, 0, 0, 0, 0, 0, 7, 50, 0, 0, 12, 0, 0],
     [T(STP, [0.44, 0.37, 0.3, 0.23, 0.16, 0.09, 0.02, 0.02]), T(TON, [1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.45, 0.4])], {}),
    ("Dub Throw", [0, 100, -6, 4, 0, 0, 1, 0, 100, 0, 10, 70, 60, 20, 30, 0, 0, 0, 3, 60, 0, 0, 12, 0, 0],
     [S(SND, 0, ENDE, 0), S(SND, 3, 3.5, 1), T(TON, [0.5, 0.4, 0.35, 0.3, 0.3, 0.3, 0.3, 0.3])], {}),
    ("Trance Gate Echo", [0, 100, -3, 4, 0, 0, 1, 0, 100, 0, 5, 40, 60, 0, 0, 0, 0, 0, 4, 45, 0, 0, 12, 0, 0],
     [G(GAT, 4, [1, 0])], {}),
    ("Glitch Chop", [0, 100, -4, 3, 0, 0, 2, 35, 100, 0, 3, 25, 70, 10, 0, 0, 0, 0, 3, 30, 0, 0, 12, 0, 0],
     [R(REP, [0.62, 0.77, 0.62, 0, 0.77, 0.62, 0.77, 0.62]), R(REV, [0, 0, 1, 0, 0, 1, 0, 0]),
      R(PIT, [0.51, 0.65, 0.51, 0.3])], {}),
    ("Half Time Fill", [0, 100, -3, 4, 0, 0, 0, 0, 100, 0, 8, 30, 40, 0, 10, 0, 0, 0, 2, 30, 0, 0, 12, 0, 0],
     [S(REP, 2, 4, 0.17), S(PIT, 2, 4, 0.16)], {}),
    ("Ping Pong Fifths", [0, 100, -5, 4, 0, 0, 1, 0, 100, 0, 7, 50, 100, 0, 0, 0, 0, 0, 6, 50, 0, 0, 12, 0, 0],
     [T(STP, [1, 0.51] * 4), T(LEV, [0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2])], {}),
    ("Frozen Bar", [0, 100, -3, 4, 0, 0, 0, 0, 100, 0, 8, 30, 50, 0, 10, 0, 0, 0, 3, 30, 0, 0, 12, 0, 0],
     [S(REP, 0, 3.75, 0.17)], {}),
    ("Granular Roll", [0, 100, -4, 3, 0, 0, 2, 30, 100, 0, 3, 25, 60, 0, 40, 0, 0, 0, 3, 25, 0, 0, 12, 0, 0],
     [S(REP, 0, 4, 0.77), R(PIT, [0.51, 0.65, 0.37, 0.79, 0.51, 0.23, 0.65, 0.37])], {}),
    ("Swing Stutter", [0, 100, -4, 4, 60, 0, 0, 0, 100, 0, 3, 30, 50, 0, 0, 0, 0, 0, 3, 30, 0, 0, 12, 0, 0],
     [R(REP, [0.62, 0, 0.62, 0.47])], {}),
    ("Pump Echo", [0, 100, -4, 4, 0, 0, 1, 0, 100, 0, 5, 55, 60, 0, 0, 0, 80, 0, 5, 55, 0, 0, 12, 0, 0], [], {}),
    ("Backwards Tails", [0, 100, -5, 4, 0, 0, 1, 0, 100, 0, 7, 55, 70, 0, 20, 100, 0, 0, 4, 50, 0, 0, 12, 0, 0],
     [T(TON, ROLL_TONE)], {}),
    ("Rising Steps", [0, 100, -4, 4, 0, 0, 1, 0, 100, 0, 4, 35, 50, 0, 0, 0, 0, 0, 7, 50, 0, 0, 12, 0, 0],
     [T(STP, [0.58, 0.65, 0.72, 0.79, 0.86, 0.93, 1, 1])], {}),
    ("Slap Drive", [1, 100, -6, 4, 0, 0, 1, 0, 100, 0, 4, 20, 30, 60, 20, 0, 0, 0, 2, 45, 0, 0, 12, 0, 0],
     [S(REP, 3, 4, 0.32)], {}),
    ("Gate Stairs", [0, 100, -4, 4, 0, 0, 1, 0, 100, 0, 5, 35, 50, 0, 0, 0, 0, 0, 4, 40, 0, 0, 12, 0, 0],
     [G(GAT, 4, [1, 0.7, 0.45, 0.2]), S(REP, 0, 4, 0.47)], {}),
    ("Tape Wobble", [0, 100, -5, 4, 0, 0, 1, 0, 100, 0, 5, 55, 60, 30, 80, 0, 0, 0, 4, 50, 0, 0, 12, 0, 0],
     [T(TON, [0.6, 0.5, 0.45, 0.4, 0.35, 0.3, 0.3, 0.3])], {}),
    ("Stutter Reverse Mix", [0, 100, -4, 4, 0, 0, 1, 0, 100, 0, 5, 30, 50, 0, 0, 0, 0, 0, 3, 30, 0, 0, 12, 0, 0],
     [S(REP, 0, 4, 0.32), ("BEAT_HALF", REV)], {}),
    ("Drop Fill", [0, 100, -3, 4, 0, 1, 1, 0, 100, 0, 5, 30, 50, 0, 0, 0, 0, 0, 3, 30, 0, 0, 12, 0, 0],
     [S(REP, 5, 6, 0.47), S(REP, 6, 7, 0.62), S(REP, 7, 8, 0.95)], {}),
    ("Triplet Skip", [0, 100, -4, 4, 0, 0, 3, 0, 100, 0, 3, 40, 60, 0, 0, 0, 0, 0, 5, 40, 0, 0, 12, 0, 0],
     [R(REP, [0.62, 0, 0.77]), R(GAT, [1, 1, 0.6])], {}),
    ("Pitch Staircase", [0, 100, -3, 4, 0, 0, 1, 0, 100, 0, 5, 30, 50, 0, 0, 0, 0, 0, 3, 30, 0, 0, 12, 0, 0],
     [S(REP, 2, 4, 0.47), S(PIT, 2, 2.5, 0.51), S(PIT, 2.5, 3, 0.65), S(PIT, 3, 3.5, 0.79), S(PIT, 3.5, 4, 1)], {}),
    ("Ghost Taps", [0, 100, -4, 4, 0, 0, 1, 0, 100, 0, 4, 60, 100, 0, 20, 0, 0, 0, 8, 40, 0, 0, 12, 0, 0],
     [T(LEV, [0.5, 0.4, 0.4, 0.3, 0.3, 0.25, 0.2, 0.2]), T(TON, [0.5, 0.45, 0.4, 0.4, 0.35, 0.35, 0.3, 0.3])], {}),
    ("Parallel Chop Echo", [2, 100, -5, 4, 0, 0, 1, 20, 100, 0, 7, 45, 70, 0, 10, 0, 0, 0, 5, 50, 0, 0, 12, 0, 0],
     [T(STP, [0.51, 0.86, 0.51, 1, 0.51, 0.86, 0.51, 1]), R(REP, [0.62, 0.77, 0, 0.62, 0.77, 0.62, 0, 0.77])], {}),
    ("Bounce Fill", [0, 100, -3, 4, 0, 1, 1, 0, 100, 0, 5, 25, 40, 0, 0, 0, 0, 0, 3, 25, 0, 0, 12, 0, 0],
     [S(BNC, 3, 4, 1), S(BNC, 6, 8, 1)], {"decay": 15}),
    ("Falling Ball", [0, 100, -3, 4, 0, 1, 1, 0, 100, 0, 5, 25, 40, 0, 0, 0, 0, 0, 3, 25, 0, 0, 12, 0, 0],
     [S(BNC, 3, 4, 1), S(BNC, 5, 8, 1)], {"decay": 28, "fall": 2}),
    ("Chord Roll", [0, 100, -3, 4, 0, 1, 1, 0, 100, 0, 5, 25, 40, 0, 0, 0, 0, 0, 3, 25, 0, 0, 12, 0, 0],
     [S(CHD, 3, 4, 1), S(CHD, 6, 8, 1)], {}),
    ("Three Band Split", [0, 100, -4, 4, 0, 1, 1, 0, 100, 0, 5, 25, 40, 0, 0, 0, 0, 0, 3, 25, 0, 0, 12, 0, 0],
     [S(SPL, 3, 4, 0.5), S(SPL, 6, 8, 0.5)], {}),
    ("Foreshadow Bar", [0, 100, -4, 4, 0, 1, 1, 0, 100, 0, 5, 25, 40, 0, 0, 0, 0, 0, 3, 25, 0, 0, 12, 0, 0],
     [S(FSH, 3.5, 4, 1), S(FSH, 7.5, 8, 1)], {}),
    ("Snap Roll", [0, 100, -3, 4, 0, 1, 1, 0, 100, 0, 5, 25, 40, 0, 0, 0, 0, 0, 3, 25, 0, 0, 12, 0, 0],
     [S(REP, 3, 4, 0.47), S(REP, 6, 7, 0.32), S(REP, 7, 7.5, 0.47), S(REP, 7.5, 8, 0.62)], {"snap": 60}),
    ("Ball Chord Mix", [0, 100, -4, 4, 0, 1, 1, 0, 100, 0, 5, 30, 50, 0, 0, 0, 0, 0, 4, 30, 0, 0, 12, 0, 0],
     [S(BNC, 6, 8, 1), S(CHD, 6, 8, 1), S(CHD, 3, 4, 1), S(REP, 3, 4, 0.47)], {"decay": 18, "fall": 1, "snap": 40}),
    ("Split Ahead", [0, 100, -4, 4, 0, 1, 1, 0, 100, 0, 5, 25, 40, 0, 0, 0, 0, 0, 3, 25, 0, 0, 12, 0, 0],
     [S(SPL, 3, 4, 0.7), S(REP, 6, 7, 0.47), S(SPL, 6, 7, 0.5), S(FSH, 7.5, 8, 1)], {"reach": 1}),
]


def fehler(text):
    raise SystemExit("Caromel preset " + text)


# A roll plays its first eighth live and then halves from a sixteenth down
# to a 64th: a Repeat span above 0.85 shorter than a beat never gets there.
ROLL_BEATS = 1.0


def pruefe_rollen(name, edits):
    for e in edits:
        if e[0] == SPANNE and e[1] == REP and e[4][0] > 0.85 and e[3] - e[2] < ROLL_BEATS:
            fehler("%s: a roll over %g beats ends before it halves" % (name, e[3] - e[2]))


def edits_von(name, edits):
    aus = []
    for e in edits:
        if e[0] == "BEAT_HALF":
            # 0 on the first half and 1 on the second half of every beat
            aus.append(("HALB", e[1]))
            continue
        aus.append(e)
    return aus


def presets():
    aus = []
    for name, werte, edits, nachher in PRESETS:
        if len(werte) != 25:
            fehler("%s: %d values" % (name, len(werte)))
        w = [float(x) for x in werte]
        w[INDEX["decay"]] = 12.0
        for k, x in nachher.items():
            w[INDEX[k]] = float(x)
        for k, (pid, _, lo, hi, _, _, ganz) in enumerate(PARAM):
            if not lo <= w[k] <= hi or (ganz and w[k] != int(w[k])):
                fehler("%s: %s = %r" % (name, pid, w[k]))
        pruefe_rollen(name, edits)
        aus.append((name, w, edits_von(name, edits)))
    assert len(aus) == 34
    namen = [p[0] for p in aus]
    assert len(set(namen)) == len(namen), "two presets share a name"
    return aus


def edit_text(e, ppunkte):
    if e[0] == "HALB":
        # a group of half a beat's points, alternating 0 and 1
        return "{%d, %d, %s, 0.0, 2, {0.0f, 1.0f}}" % (GRUPPE, e[1], repr(float(ppunkte // 2)))
    art, spur, a, b, w = e
    werte = ", ".join(cfloat(x) for x in w)
    return "{%d, %d, %s, %s, %d, {%s}}" % (art, spur, repr(float(a)), repr(float(b)), len(w), werte)


def include_text():
    z = ["// Generated by tools/caromel/caromel_daten.py: edit that script, not this file.", ""]
    z.append("const qivtarn::ParamInfo kParams[kAnzahlParam] = {")
    for (i, label, lo, hi, start, unit, _) in PARAM:
        z.append("    {%s, %s, %s, %s, %s, 1.0f, %s}," % (cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start), cstr(unit)))
    z.append("};")
    z.append("")
    z.append("const bool kGanz[kAnzahlParam] = {%s};" % ", ".join("true" if p[6] else "false" for p in PARAM))
    z.append("")
    ps = presets()
    for k, (name, w, edits) in enumerate(ps):
        if edits:
            ppunkte = 16 >> int(w[INDEX["length"]])
            z.append("static const KurvenEdit kEdits%d[] = {" % k)
            for e in edits:
                z.append("    " + edit_text(e, ppunkte) + ",")
            z.append("};")
    z.append("")
    z.append("const PresetZeile kPresetZeilen[kAnzahlPresets] = {")
    for k, (name, w, edits) in enumerate(ps):
        z.append("    {%s, {%s}, %s, %d}," % (cstr(name), ", ".join(cfloat(x) for x in w),
                                            ("kEdits%d" % k) if edits else "nullptr", len(edits)))
    z.append("};")
    return "\n".join(z) + "\n"


def daten_js_text():
    daten = {"namen": [p[0] for p in presets()]}
    return ("// Generated by tools/caromel/caromel_daten.py: edit that script, not this file.\n"
            "window.QIV_CAROMEL_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n")


def main(argv):
    return schreibe_oder_pruefe([(INC, include_text()), (JS, daten_js_text())], "tools/caromel/caromel_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
