#!/usr/bin/env python3
"""Single source of the Glazard parameter and preset tables.

Writes the engine's C++ table include and the page's data script from the
same rows, so that both always hold the same names and values.

    glazard_daten.py            rewrite kern/glazard/GlazardTabellen.inc and web/glazard/daten.js
    glazard_daten.py --pruefe   exit 1 when either file is out of date
"""
import json
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cfloat, cstr  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "glazard", "GlazardTabellen.inc")
JS = os.path.join(WURZEL, "web", "glazard", "daten.js")

# id, label, min, max, default, unit
PARAM = []
for s in range(1, 5):
    PARAM += [("s%d_typ" % s, "%d Type" % s, 0, 16, 1 if s == 1 else 0, ""),
              ("s%d_a" % s, "%d A" % s, 0, 100, 50, "%"),
              ("s%d_b" % s, "%d B" % s, 0, 100, 50, "%"),
              ("s%d_c" % s, "%d C" % s, 0, 100, 50, "%"),
              ("s%d_mix" % s, "%d Mix" % s, 0, 100, 100, "%")]
PARAM += [("groesse", "Size", 0, 2, 1, ""),
          ("tilt", "Tilt", -6, 6, 0, "dB/oct"),
          ("drive", "Drive", -24, 24, 0, "dB"),
          ("mix", "Mix", 0, 100, 100, "%"),
          ("ausgang", "Output", -24, 12, 0, "dB")]
for s in range(1, 5):
    PARAM += [("s%d_lfo_rate" % s, "%d LFO Rate" % s, 0, 8, 4, ""),
              ("s%d_lfo_tiefe" % s, "%d LFO Depth" % s, -100, 100, 0, "%")]
assert len(PARAM) == 33 and PARAM[32][0] == "s4_lfo_tiefe"
INDEX = {z[0]: k for k, z in enumerate(PARAM)}

TYPEN = ["Empty", "Smear", "Bin Delay", "Shift", "Scramble", "Snap", "Trace", "Phase", "Decay", "Crush",
         "Chord", "Spread", "Formant", "Dynamics", "Vocoder", "Reverse", "Filter"]
TYP = {n: k for k, n in enumerate(TYPEN)}
SAETZE = ["kStandard", "kEchoAuf", "kEchoAb", "kHallDunkel", "kHallHell", "kSchwelleHoch",
          "kFilterKamm", "kFilterBand", "kFilterVokalHall"]
GROESSE = {1024: 0, 2048: 1, 4096: 2}

# name, slots (type, A, B, C[, Mix]), globals, curve set
PRESETS = [
    ("Init", [("Smear", 50, 50, 50)], {"ausgang": 3}, "kStandard"),
    ("Frozen Pad", [("Smear", 100, 50, 25), ("Decay", 45, 40, 0, 50)], {"size": 4096, "tilt": -1, "ausgang": -2}, "kStandard"),
    ("Glass Bells", [("Shift", 70, 50, 0), ("Decay", 60, 30, 20, 60)], {"ausgang": -7}, "kHallHell"),
    ("Robot Choir", [("Phase", 100, 0, 0), ("Snap", 80, 20, 40)], {"ausgang": 6}, "kStandard"),
    ("Whisper Room", [("Phase", 0, 100, 0), ("Decay", 55, 70, 30, 50)], {"tilt": 1, "ausgang": -8}, "kStandard"),
    ("Scale Pad", [("Snap", 100, 40, 70), ("Smear", 80, 60, 20)], {"size": 4096, "tilt": -1, "ausgang": 10}, "kStandard"),
    ("Tuned Comb", [("Snap", 100, 10, 100)], {"size": 4096, "drive": 3}, "kStandard"),
    ("Rising Echo", [("Bin Delay", 40, 50, 20)], {"mix": 70, "ausgang": -2}, "kEchoAuf"),
    ("Falling Echo", [("Bin Delay", 55, 70, 10)], {"mix": 70, "ausgang": -3}, "kEchoAb"),
    ("Scatter Delay", [("Bin Delay", 50, 60, 85), ("Smear", 30, 40, 10)], {"mix": 80, "ausgang": -2}, "kEchoAuf"),
    ("Glitch Shuffle", [("Scramble", 40, 70, 60)], {"size": 1024, "ausgang": -1}, "kStandard"),
    ("Sorted Noise", [("Scramble", 20, 30, 100), ("Smear", 40, 50, 0)], {"ausgang": -1}, "kStandard"),
    ("Skeleton", [("Trace", 15, 50, 0)], {"size": 4096, "ausgang": 2}, "kSchwelleHoch"),
    ("Breath", [("Trace", 40, 40, 100), ("Smear", 55, 40, 30)], {"tilt": 2, "ausgang": 5}, "kStandard"),
    ("Cathedral", [("Decay", 90, 60, 0)], {"size": 4096, "tilt": -1, "mix": 60, "ausgang": -11}, "kHallDunkel"),
    ("Ducked Tail", [("Decay", 75, 50, 85)], {"mix": 60, "ausgang": -8}, "kHallHell"),
    ("Spectral Crush", [("Crush", 60, 40, 30)], {"size": 1024, "ausgang": -6}, "kStandard"),
    ("Stutter Frames", [("Crush", 20, 10, 70), ("Shift", 58, 50, 0)], {"size": 1024, "ausgang": -1}, "kStandard"),
    ("Mirror World", [("Shift", 50, 50, 50)], {}, "kStandard"),
    ("Stretch Up", [("Shift", 50, 75, 0), ("Smear", 25, 50, 0)], {}, "kStandard"),
    ("Underwater", [("Smear", 65, 70, 60), ("Phase", 30, 20, 0, 60)], {"size": 4096, "tilt": -3}, "kStandard"),
    ("Ghost Snap", [("Trace", 30, 50, 0), ("Snap", 90, 30, 60), ("Decay", 70, 50, 20, 70)], {"size": 4096}, "kHallDunkel"),
    ("Frozen Mirror", [("Smear", 100, 50, 10), ("Shift", 50, 50, 60)], {"size": 4096, "ausgang": -1}, "kStandard"),
    ("Chaos Chain", [("Scramble", 30, 60, 50, 80), ("Bin Delay", 45, 55, 40), ("Phase", 0, 60, 0, 70),
                     ("Decay", 65, 50, 30, 60)], {"ausgang": -9}, "kEchoAb"),
    ("Chord Choir", [("Chord", 30, 60, 70), ("Smear", 60, 50, 30, 40)], {"size": 4096, "ausgang": 1}, "kStandard"),
    ("Maestrel Pad", [("Chord", 95, 55, 80), ("Smear", 80, 60, 20)], {"size": 4096, "tilt": -1, "ausgang": 9}, "kStandard"),
    ("Big Voice", [("Formant", 12, 40, 30)], {"ausgang": -2}, "kStandard"),
    ("Tiny Voice", [("Formant", 90, 45, 0)], {}, "kStandard"),
    ("Wide Glass", [("Spread", 100, 35, 30), ("Decay", 60, 40, 20, 50)], {"ausgang": -7}, "kStandard"),
    ("Comb Zirkov", [("Spread", 90, 100, 60)], {}, "kStandard"),
    ("Spectral Squeeze", [("Dynamics", 80, 55, 40)], {"ausgang": -6}, "kStandard"),
    ("Bin Gate", [("Dynamics", 10, 45, 70), ("Spread", 60, 40, 0)], {}, "kStandard"),
    ("Backwards Echo", [("Reverse", 55, 45, 50)], {"mix": 70, "ausgang": 1}, "kStandard"),
    ("Rewind Hall", [("Reverse", 70, 60, 60), ("Decay", 70, 50, 10, 60)], {"size": 4096, "ausgang": -7}, "kHallDunkel"),
    ("Vocoder Choir", [("Vocoder", 0, 25, 50), ("Smear", 60, 50, 30, 40)], {}, "kStandard"),
    ("Talking Chord", [("Filter", 35, 50, 0), ("Vocoder", 0, 85, 50), ("Decay", 40, 40, 20, 35)], {"ausgang": -2},
     "kFilterVokalHall"),
    ("Frozen Chord", [("Vocoder", 25, 60, 50), ("Smear", 100, 50, 25)], {"size": 4096, "tilt": -1, "ausgang": 1}, "kStandard"),
    ("Chord Echo", [("Vocoder", 50, 50, 50), ("Bin Delay", 40, 50, 20, 60)], {"ausgang": -3}, "kEchoAuf"),
    ("Breathing Chord", [("Vocoder", 30, 60, 50), ("Decay", 55, 50, 20, 40)],
     {"ausgang": -4, "s1_lfo_rate": 3, "s1_lfo_tiefe": 60}, "kHallHell"),
    ("Reverse Chord", [("Vocoder", 10, 50, 75), ("Reverse", 50, 35, 60, 60)], {}, "kStandard"),
    ("Drum Harmonizer", [("Vocoder", 50, 40, 50)], {"ausgang": -4}, "kStandard"),
    ("Wandering EQ", [("Filter", 60, 50, 20)], {"ausgang": -12}, "kFilterKamm"),
    ("Pulse EQ", [("Filter", 50, 50, 0)], {"ausgang": -10, "s1_lfo_rate": 2, "s1_lfo_tiefe": 90}, "kFilterBand"),
    ("Wide Chord", [("Chord", 30, 70, 100), ("Spread", 70, 0, 30)], {"size": 4096, "ausgang": -2}, "kStandard"),
]
assert len(PRESETS) == 44


def werte(name, slots, glob):
    w = [float(z[4]) for z in PARAM]
    for s in range(4):
        w[INDEX["s%d_typ" % (s + 1)]] = 0.0
    for s, slot in enumerate(slots):
        typ, a, b, c = slot[:4]
        mix = slot[4] if len(slot) > 4 else 100
        w[s * 5:s * 5 + 5] = [float(TYP[typ]), float(a), float(b), float(c), float(mix)]
    for k, v in glob.items():
        if k == "size":
            w[INDEX["groesse"]] = float(GROESSE[v])
        else:
            w[INDEX[k]] = float(v)
    for k, z in enumerate(PARAM):
        if not (z[2] <= w[k] <= z[3]):
            raise SystemExit("Glazard preset %s: %s outside its range" % (name, z[0]))
    return w


def presets():
    aus = [(n, werte(n, s, g), SAETZE.index(k)) for n, s, g, k in PRESETS]
    assert len({p[0] for p in aus}) == 44, "two presets share a name"
    assert len({tuple(p[1]) + (p[2],) for p in aus}) == 44, "two presets are the same"
    return aus


def include_text():
    z = ["// Generated by tools/glazard/glazard_daten.py: edit that script, not this file.", ""]
    z.append("const qivtarn::ParamInfo kParamTabelle[kParam] = {")
    for (i, label, lo, hi, start, unit) in PARAM:
        z.append("    {%s, %s, %s, %s, %s, 1.0f, %s}," % (cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start),
                                                         cstr(unit)))
    z.append("};")
    z.append("")
    ps = presets()
    for k, (_, w, _) in enumerate(ps):
        z.append("const float kPW%d[kParam] = {%s};" % (k, ", ".join(cfloat(x) for x in w)))
    z.append("")
    z.append("// Name, values, and the curve set of each row.")
    z.append("const PresetZeile kPresetTabelle[kPresets] = {")
    for k, (name, _, satz) in enumerate(ps):
        z.append("    {{%s, \"\", nullptr, kPW%d, kParam}, %s}," % (cstr(name), k, SAETZE[satz]))
    z.append("};")
    return "\n".join(z) + "\n"


def daten_js_text():
    daten = {"namen": [p[0] for p in presets()]}
    return ("// Generated by tools/glazard/glazard_daten.py: edit that script, not this file.\n"
            "window.QIV_GLAZARD_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n")


def main(argv):
    return schreibe_oder_pruefe([(INC, include_text()), (JS, daten_js_text())], "tools/glazard/glazard_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
