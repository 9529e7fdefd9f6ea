#!/usr/bin/env python3
"""Single source of the Quillon parameter and preset tables.

    quillon_daten.py             rewrite kern/quillon/QuillonTabellen.inc
    quillon_daten.py --pruefe    exit 1 when the include or the page's daten.js is out of date

Both the engine's table include and the page's data script web/quillon/daten.js
are written on every run.
"""
import json
import math
import os
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quillon_presets import KATEGORIEN, werte_aus  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from cpp_text import cstr  # noqa: E402
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "quillon", "QuillonTabellen.inc")
DATEN_JS = os.path.join(WURZEL, "web", "quillon", "daten.js")

STETIG, GANZ, WAHL = 0, 1, 2
PRESET_WERTE = 869

ENUMS = {
    "loop": ["Off", "Loop 1", "Loop 2"],
    "morph": ["Off", "On"],
    "mloop": ["Off", "On"],
    "dmode": ["Env", "LFO"],
    "dshape": ["Tri", "Saw", "Rnd"],
    "engine": ["Clean", "Raw"],
    "ftype": ["Off", "LP", "HP"],
    "order": ["Walsh", "Paley", "Hadamard"],
    "follow": ["Off", "On"],
    "tuning": ["Bend", "MTS synth"],
    "orbit": ["Off", "On"],
}


def f32(x):
    return struct.unpack("f", struct.pack("f", float(x)))[0]


FAMILIEN = [
    ("Soft", -1, 1, "", lambda k: math.exp(-(k - 1) / 6) / k),
    ("Loud", -1, 1, "", lambda k: 1 / k),
    ("P1", -1, 1, "", lambda k: math.exp(-(k - 1) / 3) / k),
    ("P2", -1, 1, "", lambda k: math.exp(-(k - 1) / 11) / k),
    ("P3", -1, 1, "", lambda k: math.exp(-(k - 1) / 19) / k),
    ("P4", -1, 1, "", lambda k: math.exp(-(k - 1) / 27) / k),
    ("Atk T", 0, 20000, "ms", lambda k: 10),
    ("Atk L", 0, 1, "", lambda k: 1),
    ("D1 T", 0, 20000, "ms", lambda k: 200),
    ("D1 L", 0, 1, "", lambda k: 0.8),
    ("D2 T", 0, 20000, "ms", lambda k: 800),
    ("D2 L", 0, 1, "", lambda k: 0.6),
    ("Rel T", 0, 20000, "ms", lambda k: 300),
]


def _zeilen():
    z = []

    def f(i, label, lo, hi, start, unit="", art=STETIG, wahl=None):
        z.append((i, label, float(lo), float(hi), f32(start), unit, art, wahl))

    f("velsens", "Vel Sens", 0, 1, 0.7)
    f("velcurve", "Vel Curve", 0.25, 4, 1)
    f("loop", "Env Loop", 0, 2, 0, art=WAHL, wahl="loop")
    f("envspeed", "Env Time", 0.25, 4, 1)
    f("morph", "Morph", 0, 1, 0, art=WAHL, wahl="morph")
    f("mt1", "Morph T1", 1, 10000, 800, "ms")
    f("mt2", "Morph T2", 1, 10000, 1200, "ms")
    f("mt3", "Morph T3", 1, 10000, 600, "ms")
    f("mloop", "Morph Loop", 0, 1, 1, art=WAHL, wahl="mloop")
    f("center", "Center", 1, 63, 16)
    f("width", "Width", 0.5, 64, 64)
    f("tilt", "Tilt", -12, 12, 0, "dB")
    f("calsal", "Cal/Sal", -1, 1, 0)
    f("dyad", "Dyad Shift", 0, 64, 0)
    f("dmode", "Shift Mod", 0, 1, 0, art=WAHL, wahl="dmode")
    f("ddepth", "Shift Depth", -64, 64, 0)
    f("datk", "Shift Atk", 1, 10000, 10, "ms")
    f("ddec", "Shift Dec", 1, 10000, 400, "ms")
    f("dsus", "Shift Sus", 0, 1, 0.5)
    f("drel", "Shift Rel", 1, 10000, 400, "ms")
    f("drate", "Shift Rate", 0.01, 20, 0.5, "Hz")
    f("dshape", "Shift Shape", 0, 2, 0, art=WAHL, wahl="dshape")
    f("spread", "Spread", 0, 32, 0)
    f("engine", "Engine", 0, 1, 0, art=WAHL, wahl="engine")
    f("ftype", "Filter", 0, 2, 0, art=WAHL, wahl="ftype")
    f("cutoff", "Cutoff", 20, 20000, 8000, "Hz")
    f("reso", "Resonance", 0, 1, 0)
    f("aatk", "Attack", 1, 10000, 5, "ms")
    f("adec", "Decay", 1, 10000, 300, "ms")
    f("asus", "Sustain", 0, 1, 1)
    f("arel", "Release", 1, 20000, 300, "ms")
    f("glide", "Glide", 0, 2000, 0, "ms")
    f("gain", "Gain", -36, 12, 0, "dB")
    f("voices", "Voices", 1, 8, 8, art=GANZ)
    f("octave", "Octave", -2, 2, 0, art=GANZ)
    f("bend", "Bend Range", 0, 24, 2, art=GANZ)
    f("order", "Order", 0, 2, 0, art=WAHL, wahl="order")
    for fam, (wort, lo, hi, unit, formel) in enumerate(FAMILIEN):
        for k in range(64):
            start = 0.0 if (fam < 6 and k == 0) else formel(k)
            f("tb%d" % (fam * 64 + k), "%s %d" % (wort, k), lo, hi, start, unit)
    f("follow", "Follow", 0, 1, 1, art=WAHL, wahl="follow")
    f("tuning", "Tuning", 0, 1, 0, art=WAHL, wahl="tuning")
    f("xyx", "Morph Pad X", 0, 1, 0.5)
    f("xyy", "Morph Pad Y", 0, 1, 0.5)
    f("mbright", "Macro Bright", 0, 1, 0.55)
    f("mmorph", "Macro Morph", 0, 1, 0.3)
    f("mmove", "Macro Move", 0, 1, 0.25)
    f("mwidth", "Macro Width", 0, 1, 0.35)
    f("orbit", "Pad Orbit", 0, 1, 0, art=WAHL, wahl="orbit")
    f("orbrate", "Orbit Rate", 0, 1, 0.35)
    f("dicamt", "Dice Amount", 0, 1, 0.3)
    assert len(z) == 880
    return z


PARAM = _zeilen()
INDEX = {z[0]: k for k, z in enumerate(PARAM)}


def presets():
    aus = []
    for kategorie, zeilen in KATEGORIEN:
        for name, text, rezept in zeilen:
            w = [f32(x) for x in werte_aus(rezept, PARAM, INDEX, name)]
            assert len(w) == PRESET_WERTE
            for k, x in enumerate(w):
                z = PARAM[k]
                if not (z[2] <= x <= z[3]):
                    raise SystemExit("Quillon preset %s: %s = %r outside %r .. %r" % (name, z[0], x, z[2], z[3]))
                if z[6] != STETIG and x != int(x):
                    raise SystemExit("Quillon preset %s: %s = %r is not a step" % (name, z[0], x))
            aus.append((name, kategorie, text, w))
    namen = [p[0] for p in aus]
    assert len(set(namen)) == len(namen), "duplicate preset name"
    assert len(set(tuple(p[3]) for p in aus)) == len(aus), "two presets with the same values"
    assert len(aus) == 122, len(aus)
    return aus


def cfloat(x):
    t = "%.9g" % x
    if "e" not in t and "." not in t:
        t += ".0"
    return t + "f"


def include_text():
    zeilen = ["// Generated by tools/quillon/quillon_daten.py: edit that script, not this file.", ""]
    for key, namen in ENUMS.items():
        zeilen.append("const char* const enum_%s[] = {%s, nullptr};" % (key, ", ".join(cstr(n) for n in namen)))
    zeilen.append("")
    zeilen.append("const gen::ParamZeile kParam[kAnzahlParam] = {")
    arten = {STETIG: "gen::Stetig", GANZ: "gen::Ganzzahl", WAHL: "gen::Auswahl"}
    for (i, label, lo, hi, start, unit, art, wahl) in PARAM:
        zeilen.append("    {{%s, %s, %s, %s, %s, 1.0f, %s}, %s, %s}," % (
            cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start), cstr(unit), arten[art],
            ("enum_" + wahl) if wahl else "nullptr"))
    zeilen.append("};")
    zeilen.append("")
    ps = presets()
    for k, p in enumerate(ps):
        zeilen.append("static const float kPW%d[%d] = {%s};" % (k, PRESET_WERTE, ", ".join(cfloat(x) for x in p[3])))
    zeilen.append("")
    zeilen.append("const gen::PresetZeile kPresets[kAnzahlPresets] = {")
    for k, p in enumerate(ps):
        zeilen.append("    {%s, %s, %s, kPW%d, %d}," % (cstr(p[0]), cstr(p[1]), cstr(p[2]), k, PRESET_WERTE))
    zeilen.append("};")
    return "\n".join(zeilen) + "\n"


def daten_js_text():
    """The page's rows: the 48 rows the host sees (not the tb slot rows) and
    the presets' names, categories and first 60 values."""
    params = []
    for (i, label, lo, hi, start, unit, art, wahl) in PARAM:
        if i.startswith("tb") and i[2:].isdigit():
            continue
        z = {"id": i, "name": label, "min": lo, "max": hi, "start": start, "exp": 1.0, "unit": unit, "art": art}
        if art == WAHL:
            z["enum"] = ENUMS[wahl]
        params.append(z)
    assert len(params) == 48
    liste = [{"n": p[0], "k": p[1], "w": p[3][:60]} for p in presets()]
    daten = {"params": params, "presets": liste}
    return ("// Generated by tools/quillon/quillon_daten.py: edit that script, not this file.\n"
            "var QIV_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n")


def main(argv):
    ziele = [(INC, include_text()), (DATEN_JS, daten_js_text())]
    return schreibe_oder_pruefe(ziele, "tools/quillon/quillon_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
