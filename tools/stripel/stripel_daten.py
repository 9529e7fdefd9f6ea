#!/usr/bin/env python3
"""Single source of the Stripel parameter and preset tables.

Writes the engine's C++ table include and the page's data script from the
same rows, so that both always hold the same texts and values.

    stripel_daten.py            rewrite kern/stripel/StripelTabellen.inc and web/stripel/daten.js
    stripel_daten.py --pruefe   exit 1 when either file is out of date
"""
import json
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
from stripel_presets import KATEGORIEN  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cfloat, cstr  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "stripel", "StripelTabellen.inc")
JS = os.path.join(WURZEL, "web", "stripel", "daten.js")

STETIG, GANZ, WAHL = 0, 1, 2
AUS_AN = ["Off", "On"]
ENUMS = {
    "vmode": ["Filter bank", "Vocoder"],
    "hiss": ["Buzz", "Hiss"],
    "hld": AUS_AN,
    "cwave": ["Saw", "Pulse"],
    "csrc": ["Osc", "Self"],
    "vcam": ["On", "EG"],
    "ptrig": AUS_AN,
    "scal": ["Fixed", "Scale"],
    "skind": ["Major", "Minor", "Dorian", "Pentatonic", "Minor Pent.", "Whole Tone", "Blues", "Chromatic"],
    "chord": ["Off", "Triad", "Seventh"],
    "root": ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"],
    "ext": AUS_AN,
    "g_folgen": AUS_AN,
}

# id, label, min, max, default, skew, unit, kind
PARAM = [
    ("vmode", "Mode", 0, 1, 1, 1, "", WAHL),
    ("hiss", "Bands 9 & 10", 0, 1, 1, 1, "", WAHL),
    ("pgain", "Program Gain", -24, 36, 0, 1, "dB", STETIG),
    ("hld", "Hold", 0, 1, 0, 1, "", WAHL),
] + [("lv%d" % b, "Band %d Level" % b, -60, 0, 0, 1, "dB", STETIG) for b in range(1, 11)] + [
    ("shft", "Spectral Shift", -36, 36, 0, 1, "st", STETIG),
    ("lforate", "Shift LFO Rate", 0.05, 500, 1, 3, "Hz", STETIG),
    ("lfoamt", "Shift LFO Amount", 0, 36, 0, 1, "st", STETIG),
    ("reso", "Resonance", 0, 1, 0.25, 1, "", STETIG),
    ("cwave", "Carrier Wave", 0, 1, 0, 1, "", WAHL),
    ("cpw", "Pulse Width", 0.01, 0.5, 0.5, 1, "", STETIG),
    ("cfreq", "Carrier Pitch", 0.5, 2000, 110, 3, "Hz", STETIG),
    ("cmix", "Carrier Mix", 0, 1, 0, 1, "", STETIG),
    ("csrc", "Carrier Source", 0, 1, 0, 1, "", WAHL),
    ("vcam", "VCA", 0, 1, 0, 1, "", WAHL),
    ("vdec", "Decay", 1, 6000, 400, 3, "ms", STETIG),
    ("ptrig", "Prog Trig", 0, 1, 0, 1, "", WAHL),
    ("vol", "Volume", -60, 12, -9, 1, "dB", STETIG),
    ("resp", "Response", 2, 200, 25, 3, "ms", STETIG),
    ("scal", "Pitch Mode", 0, 1, 0, 1, "", WAHL),
    ("skind", "Scale", 0, 7, 0, 1, "", WAHL),
    ("sstep", "Scale Step", -12, 12, 0, 1, "", GANZ),
    ("chord", "Chord", 0, 2, 0, 1, "", WAHL),
    ("unv", "Unvoiced", 0, 1, 0.5, 1, "", STETIG),
    ("spread", "Stereo Width", 0, 1, 0.5, 1, "", STETIG),
    ("drywet", "Dry/Wet", 0, 1, 1, 1, "", STETIG),
    ("root", "Root", 0, 11, 0, 1, "", WAHL),
    ("ext", "External Carrier", 0, 1, 0, 1, "", WAHL),
    ("g_folgen", "Follow Maestrel", 0, 1, 1, 1, "", WAHL),
]
assert len(PARAM) == 38
INDEX = {z[0]: k for k, z in enumerate(PARAM)}
NWERTE = 34  # presets set "vmode" .. "spread"
assert PARAM[NWERTE - 1][0] == "spread"


def fehler(text):
    raise SystemExit("Stripel preset " + text)


def pruefe_kategorie(name, kategorie, w):
    """Each row is true to its category."""
    def v(k):
        return w[INDEX[k]]
    regeln = {
        # The plain vocoder: no scale, nothing moving on its own.
        "Voices": v("vmode") == 1 and v("scal") == 0 and v("lfoamt") == 0 and v("ptrig") == 0,
        # Something moves: the LFO on the bands or the program firing the envelope.
        "Motion": v("scal") == 0 and (v("lfoamt") > 0 or (v("ptrig") == 1 and v("vcam") == 1)),
        "Filter Bank": v("vmode") == 0 and v("scal") == 0,
        "Scale": v("scal") == 1,
    }
    if not regeln[kategorie]:
        fehler("%s is not true to its category %s" % (name, kategorie))


def presets():
    aus = []
    for kategorie, zeilen in KATEGORIEN:
        for name, info, aend in zeilen:
            w = [float(z[4]) for z in PARAM[:NWERTE]]
            for k, wert in aend.items():
                if k == "lv":
                    if len(wert) != 10:
                        fehler("%s: lv needs 10 levels" % name)
                    for b, x in enumerate(wert):
                        aend_eins(name, w, "lv%d" % (b + 1), x)
                else:
                    aend_eins(name, w, k, wert)
            pruefe_kategorie(name, kategorie, w)
            if not info or not info.endswith(".") or info[0].lower() == info[0]:
                fehler("%s: the description must be one sentence" % name)
            aus.append((name, kategorie, info, w))
    assert len(aus) == 72, len(aus)
    for i in (0, 1, 2, 3):
        feld = [p[i] if i < 3 else tuple(p[3]) for p in aus]
        if i != 1:
            assert len(set(feld)) == len(feld), "two presets share a %s" % ("name", "", "description", "value row")[i]
    return aus


def aend_eins(name, w, k, wert):
    if k not in INDEX or INDEX[k] >= NWERTE:
        fehler("%s: parameter %s cannot be set" % (name, k))
    z = PARAM[INDEX[k]]
    if not (z[2] <= wert <= z[3]):
        fehler("%s: %s = %r outside %r .. %r" % (name, k, wert, z[2], z[3]))
    if z[7] != STETIG and wert != int(wert):
        fehler("%s: %s = %r is not a whole number" % (name, k, wert))
    w[INDEX[k]] = float(wert)


def zahl(x):
    """A value for the page: whole numbers without a fraction."""
    x = float(x)
    return int(x) if x == int(x) else x


def include_text():
    z = ["// Generated by tools/stripel/stripel_daten.py: edit that script, not this file.", ""]
    for key, namen in ENUMS.items():
        z.append("static const char* const enum_%s[] = {%s, nullptr};" % (key, ", ".join(cstr(n) for n in namen)))
    z.append("")
    z.append("const gen::ParamZeile kParam[kAnzahlParam] = {")
    for (i, label, lo, hi, start, skew, unit, art) in PARAM:
        z.append("    {{%s, %s, %s, %s, %s, %s, %s}, %d, %s}," % (
            cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start), cfloat(skew), cstr(unit), art,
            ("enum_" + i) if art == WAHL else "nullptr"))
    z.append("};")
    z.append("")
    ps = presets()
    for k, (_, _, _, w) in enumerate(ps):
        z.append("static const float kPW%d[kPresetWerte] = {%s};" % (k, ", ".join(cfloat(x) for x in w)))
    z.append("")
    z.append("const StripelPreset kPresets[kAnzahlPresets] = {")
    for k, (name, kat, info, _) in enumerate(ps):
        z.append("    {%s, %s, %s, kPW%d}," % (cstr(name), cstr(kat), cstr(info), k))
    z.append("};")
    return "\n".join(z) + "\n"


def daten_js_text():
    ps = presets()
    daten = {
        "namen": [p[0] for p in ps],
        "kat": [p[1] for p in ps],
        "info": [p[2] for p in ps],
        "werte": [[zahl(x) for x in p[3]] for p in ps],
    }
    return ("// Generated by tools/stripel/stripel_daten.py: edit that script, not this file.\n"
            "window.QIV_STRIPEL_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n")


def main(argv):
    ziele = [(INC, include_text()), (JS, daten_js_text())]
    return schreibe_oder_pruefe(ziele, "tools/stripel/stripel_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
