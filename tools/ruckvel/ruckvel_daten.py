#!/usr/bin/env python3
"""Single source of the Ruckvel parameter and preset tables.

Writes the engine's C++ table include and the page's data script from the
same rows, so that both always hold the same texts and values.

    ruckvel_daten.py            rewrite kern/ruckvel/RuckvelTabellen.inc and web/ruckvel/daten.js
    ruckvel_daten.py --pruefe   exit 1 when either file is out of date
"""
import json
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
from ruckvel_presets import KATEGORIEN  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cfloat, cstr  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "ruckvel", "RuckvelTabellen.inc")
JS = os.path.join(WURZEL, "web", "ruckvel", "daten.js")

STETIG, WAHL, SCHALTER = 1, 2, 3

MODI = ["Off", "Sat", "Ring", "Rect", "Shift"]
AUS_AN = ["Off", "On"]
ENUMS = {
    "mode": MODI,
    "mode2": MODI,
    "matrix": ["Hadamard", "Householder"],
    "freeze": AUS_AN,
    "limit": AUS_AN,
    "lines": ["4", "8", "16"],
    "lfo_target": ["Size", "Tone", "Shift"],
    "follow": AUS_AN,
    "shim_st": ["+12", "+7", "-12", "+19"],
}

# id, label, min, max, default, skew, unit, kernel slot, kind
PARAM = [
    ("mode", "Nonlinearity", 0, 4, 0, 1, "", 0, WAHL),
    ("amount", "Nonlinearity Amount", 0, 100, 50, 1, "%", 1, STETIG),
    ("mode2", "Second Nonlinearity", 0, 4, 0, 1, "", 2, WAHL),
    ("amount2", "Second Nonlinearity Amount", 0, 100, 50, 1, "%", 3, STETIG),
    ("ring_hz", "Ring Frequency", 20, 2000, 220, 1, "Hz", 4, STETIG),
    ("ring_hz2", "Second Ring Frequency", 20, 2000, 220, 1, "Hz", 5, STETIG),
    ("shape", "Rectifier Shape", 0, 100, 50, 1, "%", 6, STETIG),
    ("shift", "Shift Semitones", -12, 12, 12, 1, "st", 7, STETIG),
    ("matrix", "Feedback Matrix", 0, 1, 0, 1, "", 8, WAHL),
    ("wet", "Dry/Wet", 0, 100, 40, 1, "%", 9, STETIG),
    ("size", "Room Size", 5, 100, 60, 1, "%", 10, STETIG),
    ("decay", "Decay", 0, 100, 50, 1, "%", 11, STETIG),
    ("tone", "Damping Tone", 0, 100, 60, 1, "%", 12, STETIG),
    ("predelay", "Pre-Delay", 0, 500, 10, 1, "ms", 13, STETIG),
    ("width", "Stereo Width", 0, 200, 100, 1, "%", 14, STETIG),
    ("moddepth", "Modulation Depth", 0, 100, 20, 1, "%", 15, STETIG),
    ("freeze", "Freeze", 0, 1, 0, 1, "", 16, SCHALTER),
    ("gain", "Output Gain", -24, 24, 0, 1, "dB", 17, STETIG),
    ("limit", "Output Limiter", 0, 1, 0, 1, "", 18, SCHALTER),
    ("lines", "Delay Lines", 0, 2, 1, 1, "", 20, WAHL),
    ("lfo_rate", "LFO Rate", 0, 100, 40, 1, "%", 21, STETIG),
    ("lfo_depth", "LFO Depth", 0, 100, 0, 1, "%", 22, STETIG),
    ("lfo_target", "LFO Target", 0, 2, 1, 1, "", 23, WAHL),
    ("follow", "Follow Key", 0, 1, 0, 1, "", -1, SCHALTER),
    ("shimmer", "Shimmer Amount", 0, 100, 0, 1, "%", 24, STETIG),
    ("shim_st", "Shimmer Interval", 0, 3, 0, 1, "", 25, WAHL),
    ("duck", "Ducking Depth", 0, 100, 0, 1, "%", 26, STETIG),
    ("duck_rel", "Ducking Release", 20, 2000, 300, 3, "ms", 27, STETIG),
    ("diffusion", "Input Diffusion", 0, 100, 0, 1, "%", 28, STETIG),
    ("lowcut", "Reverb Low Cut", 20, 1000, 20, 3, "Hz", 29, STETIG),
    ("highcut", "Reverb High Cut", 1000, 20000, 20000, 3, "Hz", 30, STETIG),
]
assert len(PARAM) == 31
INDEX = {z[0]: k for k, z in enumerate(PARAM)}
OHNE = ("limit", "follow")  # presets never change these
PAARE = [k for k, z in enumerate(PARAM) if z[0] not in OHNE]
assert len(PAARE) == 29


def fehler(text):
    raise SystemExit("Ruckvel preset " + text)


def pruefe_kategorie(name, kategorie, w):
    """Each row is true to its category."""
    m1, m2 = w[INDEX["mode"]], w[INDEX["mode2"]]
    regeln = {
        "Clean": m1 == 0 and m2 == 0 and w[INDEX["duck"]] == 0 and w[INDEX["shimmer"]] == 0,
        "Shimmer": w[INDEX["shimmer"]] > 0 or 4 in (m1, m2),
        "Ducked": w[INDEX["duck"]] > 0,
        "Diffuse": w[INDEX["diffusion"]] >= 75,
        "Dark": w[INDEX["tone"]] <= 30 and w[INDEX["highcut"]] <= 6000,
        "Ring": 2 in (m1, m2),
        "Rectify": m1 == 3,
        "Drive": m1 == 1,
        "Motion": w[INDEX["lfo_depth"]] > 0,
        "Wild": True,
        "Duo": m1 != 0 and m2 != 0,
    }
    if not regeln[kategorie]:
        fehler("%s is not true to its category %s" % (name, kategorie))


def presets():
    aus = []
    for kategorie, zeilen in KATEGORIEN:
        for name, aend in zeilen:
            w = [float(z[4]) for z in PARAM]
            for k, v in aend.items():
                if k not in INDEX or k in OHNE:
                    fehler("%s: parameter %s cannot be set" % (name, k))
                z = PARAM[INDEX[k]]
                if not (z[2] <= v <= z[3]):
                    fehler("%s: %s = %r outside %r .. %r" % (name, k, v, z[2], z[3]))
                if z[8] != STETIG and v != int(v):
                    fehler("%s: %s = %r is not a choice" % (name, k, v))
                w[INDEX[k]] = float(v)
            if not (7.1 <= w[INDEX["gain"]] <= 22.6):
                fehler("%s: gain %r outside 7.1 .. 22.6 dB" % (name, w[INDEX["gain"]]))
            pruefe_kategorie(name, kategorie, w)
            aus.append((name, kategorie, w))
    assert len(aus) == 75, len(aus)
    namen = [p[0] for p in aus]
    assert len(set(namen)) == len(namen), "duplicate preset name"
    folgen = [tuple(p[2]) for p in aus]
    assert len(set(folgen)) == len(folgen), "two presets with the same values"
    return aus


def zahl(x):
    """A value for the page: whole numbers without a fraction."""
    x = float(x)
    return int(x) if x == int(x) else x


def include_text():
    z = ["// Generated by tools/ruckvel/ruckvel_daten.py: edit that script, not this file.", ""]
    for key, namen in ENUMS.items():
        z.append("static const char* const enum_%s[] = {%s, nullptr};" % (key, ", ".join(cstr(n) for n in namen)))
    z.append("")
    z.append("const RuckvelParam kParam[kAnzahlParam] = {")
    for (i, label, lo, hi, start, skew, unit, slot, art) in PARAM:
        z.append("    {{%s, %s, %s, %s, %s, %s, %s}, %d, %d, %s}," % (
            cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start), cfloat(skew), cstr(unit), slot, art,
            ("enum_" + i) if art != STETIG else "nullptr"))
    z.append("};")
    z.append("")
    ps = presets()
    for k, (_, _, w) in enumerate(ps):
        z.append("static const RuckvelPaar kW%d[kPaare] = {%s};" % (
            k, ", ".join("{%d, %s}" % (i, cfloat(w[i])) for i in PAARE)))
    z.append("")
    z.append("const RuckvelPreset kPresets[kAnzahlPresets] = {")
    for k, (name, kat, _) in enumerate(ps):
        z.append("    {%s, %s, kW%d, kPaare, 0}," % (cstr(name), cstr(kat), k))
    z.append("};")
    return "\n".join(z) + "\n"


def daten_js_text():
    ps = presets()
    params = [[i, label, zahl(lo), zahl(hi), zahl(start), zahl(skew), unit]
              for (i, label, lo, hi, start, skew, unit, _, _) in PARAM]
    zeilen = []
    for name, kat, w in ps:
        zeilen.append([name, kat, [None if PARAM[k][0] in OHNE else zahl(x) for k, x in enumerate(w)]])
    daten = {"params": params, "presets": zeilen, "enums": ENUMS}
    return ("// Generated by tools/ruckvel/ruckvel_daten.py: edit that script, not this file.\n"
            "window.QIV_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n")


def main(argv):
    ziele = [(INC, include_text()), (JS, daten_js_text())]
    return schreibe_oder_pruefe(ziele, "tools/ruckvel/ruckvel_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
