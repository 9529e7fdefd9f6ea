#!/usr/bin/env python3
"""Single source of the Hallorn parameter, body-type and preset tables.

Writes the engine's C++ table include and the page's data file from the same
rows.

    hallorn_daten.py            rewrite kern/hallorn/HallornTabellen.inc and web/hallorn/daten.js
    hallorn_daten.py --pruefe   exit 1 when either file is out of date
"""
import json
import math
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
from hallorn_presets import PRESETS  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cfloat, cstr  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "hallorn", "HallornTabellen.inc")
JS = os.path.join(WURZEL, "web", "hallorn", "daten.js")

GANZ, STETIG, WAHL = 0, 1, 2
TYPEN = ["Skin", "Plate", "Bar", "String", "Oak", "Ceramic", "Bronze", "Glass", "Marimba", "Vibraphone", "Tube",
         "Frame"]


def _string(n):
    return n * math.sqrt((1 + 0.0004 * n * n) / 1.0004)


RATIOS = [
    [1, 1.594, 2.136, 2.296, 2.653, 2.918, 3.156, 3.501, 3.6, 3.652, 4.06, 4.154, 4.23, 4.601, 4.832, 4.934],
    [1, 2.09, 3.41, 3.89, 5, 5.95, 6.82, 8.28, 8.72, 9.6, 10.9, 11.7, 12.5, 13.9, 14.8, 16],
    [1, 2.756, 5.404, 8.933, 13.34, 18.64, 24.82, 31.89, 39.84, 48.69, 58.42, 69.04, 80.55, 92.95, 106.2, 120.4],
    [_string(n) for n in range(1, 17)],
    [1, 2.41, 4.17, 6.29, 8.73, 11.51, 14.61, 18.04, 21.79, 25.88, 30.29, 35.03, 40.11, 45.51, 51.25, 57.32],
    [1, 1.47, 2.17, 2.86, 3.94, 5.08, 6.41, 7.96, 9.68, 11.59, 13.72, 16.06, 18.61, 21.39, 24.39, 27.61],
    [1, 2, 2.38, 3, 4.07, 5.19, 5.93, 7.24, 8.21, 9.49, 10.78, 12.16, 13.67, 15.29, 17.02, 18.87],
    [1, 2.32, 4.25, 6.63, 9.38, 12.22, 15.57, 19.19, 23.13, 27.37, 31.94, 36.83, 42.03, 47.55, 53.38, 59.53],
    [1, 4, 10, 17.9, 27.8, 39.8, 53.8, 69.8, 87.8, 107.8, 129.8, 153.8, 179.8, 207.8, 237.8, 269.8],
    [1, 4, 9.8, 16.1, 23.4, 31.7, 41, 51.3, 62.6, 74.9, 88.2, 102.5, 117.8, 134.1, 151.4, 169.7],
    [1, 2.01, 3.02, 4.04, 5.07, 6.11, 7.16, 8.22, 9.29, 10.37, 11.46, 12.56, 13.67, 14.79, 15.92, 17.06],
    [1, 1.502, 2.001, 2.506, 3.009, 3.515, 4.025, 4.541, 5.063, 5.591, 6.127, 6.67, 7.221, 7.781, 8.35, 8.929],
]
CHARAKTER = [[0, 1], [-0.35, 0.4], [0, 1], [0.8, 1.6], [0.45, 2.8], [0.15, 1.35], [-0.1, 0.55], [-0.2, 0.75],
             [0.65, 2.1], [0.3, 0.65], [0.65, 1.1], [0.25, 1.8]]

ENUMS = {
    "va_type": TYPEN, "vb_type": TYPEN, "vc_type": TYPEN, "vd_type": TYPEN,
    "va_on": ["Off", "On"], "vb_on": ["Off", "On"], "vc_on": ["Off", "On"], "vd_on": ["Off", "On"],
    "acc_mode": ["Wrap", "Bounce", "Reset"],
    "acc_trig": ["Off", "Hit", "Grid"],
    "acc_rate": ["1/16", "1/8", "1/4", "1/2", "1 Bar"],
}


def _zeilen():
    z = []
    start = {"a": (0, 1, 1), "b": (1, 3, 0.8), "c": (3, 5, 0.7), "d": (6, 8, 0.6)}
    for c in "abcd":
        typ, step, lvl = start[c]
        C = c.upper()
        z += [("v%s_type" % c, "%s Type" % C, 0, 11, typ, "", WAHL),
              ("v%s_step" % c, "%s Step" % C, 1, 16, step, "", GANZ),
              ("v%s_oct" % c, "%s Oct" % C, -2, 2, 0, "", GANZ),
              ("v%s_level" % c, "%s Level" % C, 0, 1, lvl, "", STETIG),
              ("v%s_on" % c, "%s On" % C, 0, 1, 1, "", WAHL)]
    z += [("decay", "Decay", 30, 4000, 600, "ms", STETIG), ("damp", "Damp", 0, 1, 0.35, "", STETIG),
          ("tone", "Tone", 0, 1, 0.5, "", STETIG), ("point", "Point", 0, 1, 0.3, "", STETIG),
          ("pull", "Pull", 0, 1, 0.3, "", STETIG), ("body", "Body", 0, 1, 0.3, "", STETIG),
          ("spread", "Spread", 0, 1, 0.5, "", STETIG), ("beef", "Beef", 0, 100, 0, "%", STETIG),
          ("xmod", "XMod", 0, 100, 0, "%", STETIG)]
    for c in "abcd":
        z.append(("v%s_acc" % c, "%s Acc Step" % c.upper(), -7, 7, 0, "", GANZ))
    z += [("acc_range", "Acc Range", 1, 16, 4, "", GANZ), ("acc_mode", "Acc Mode", 0, 2, 0, "", WAHL),
          ("acc_trig", "Acc Trigger", 0, 2, 0, "", WAHL), ("acc_rate", "Acc Rate", 0, 4, 2, "", WAHL),
          ("acc_sens", "Acc Sens", 0, 100, 50, "%", STETIG), ("acc_glide", "Acc Glide", 0, 500, 5, "ms", STETIG),
          ("gong_bend", "Gong Bend", 0, 100, 0, "%", STETIG), ("gong_shim", "Gong Shimmer", 0, 100, 0, "%", STETIG),
          ("mix", "Mix", 0, 100, 50, "%", STETIG), ("gain", "Gain", -24, 24, 0, "dB", STETIG)]
    return z


PARAM = _zeilen()
assert len(PARAM) == 43
INDEX = {z[0]: k for k, z in enumerate(PARAM)}
WERTE = 41

# Row 0, "Skin Circle": the pattern most rows follow.
ZEILE0 = [0, 1, 0, 1, 1, 0, 3, 0, 0.85, 1, 0, 5, 0, 0.7, 1, 0, 8, 0, 0.6, 1,
          420, 0.45, 0.45, 0.35, 0.25, 0.45, 0.6, 0, 0, 0, 0, 0, 0, 4, 0, 0, 2, 50, 5, 0, 0]
assert len(ZEILE0) == WERTE
STIMMTEILE = {"typ": "type", "step": "step", "okt": "oct", "pegel": "level", "an": "on", "acc": "acc"}


def fehler(text):
    raise SystemExit("Hallorn preset " + text)


def presets():
    aus = []
    for name, kat, aend in PRESETS:
        w = [float(x) for x in ZEILE0]
        for k, v in aend.items():
            if k in STIMMTEILE:
                if len(v) != 4:
                    fehler("%s: %s needs four values" % (name, k))
                for i, c in enumerate("abcd"):
                    w[INDEX["v%s_%s" % (c, STIMMTEILE[k])]] = float(v[i])
            elif k in INDEX and INDEX[k] < WERTE:
                w[INDEX[k]] = float(v)
            else:
                fehler("%s: parameter %s cannot be set" % (name, k))
        for i, x in enumerate(w):
            z = PARAM[i]
            if not (z[2] <= x <= z[3]):
                fehler("%s: %s = %r outside %r .. %r" % (name, z[0], x, z[2], z[3]))
            if z[6] != STETIG and x != int(x):
                fehler("%s: %s = %r is not whole" % (name, z[0], x))
        accs = [w[INDEX["v%s_acc" % c]] for c in "abcd"]
        if kat == "Accum" and not (w[INDEX["acc_trig"]] > 0 and any(accs)):
            fehler("%s: an Accum row uses the accumulator" % name)
        if kat == "Cross Mod" and not w[INDEX["xmod"]] > 0:
            fehler("%s: a Cross Mod row uses xmod" % name)
        if kat == "Gong" and not (w[INDEX["gong_bend"]] > 0 or w[INDEX["gong_shim"]] > 0):
            fehler("%s: a Gong row bends or shimmers" % name)
        aus.append((name, kat, w))
    assert len(aus) == 72, len(aus)
    assert len({p[0] for p in aus}) == 72, "duplicate preset name"
    assert len({tuple(p[2]) for p in aus}) == 72, "two presets with the same values"
    return aus


def cdouble(x):
    t = repr(float(x))
    if "e" not in t and "." not in t:
        t += ".0"
    return t


def zahl(x):
    x = float(x)
    return int(x) if x == int(x) else x


def include_text():
    z = ["// Generated by tools/hallorn/hallorn_daten.py: edit that script, not this file.", ""]
    for key, namen in ENUMS.items():
        z.append("static const char* const enum_%s[] = {%s, nullptr};" % (key, ", ".join(cstr(n) for n in namen)))
    z.append("")
    z.append("const HallornParam kParam[kAnzahlParam] = {")
    for (i, label, lo, hi, start, unit, art) in PARAM:
        z.append("    {{%s, %s, %s, %s, %s, 1.0f, %s}, %d, %s}," % (
            cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start), cstr(unit), art,
            ("enum_" + i) if i in ENUMS else "nullptr"))
    z.append("};")
    z.append("")
    z.append("const double kRatios[kTypen][16] = {")
    for r in RATIOS:
        z.append("    {%s}," % ", ".join(cdouble(x) for x in r))
    z.append("};")
    z.append("const double kCharakter[kTypen][2] = {%s};" % ", ".join(
        "{%s, %s}" % (cdouble(a), cdouble(b)) for a, b in CHARAKTER))
    z.append("")
    ps = presets()
    for k, (_, _, w) in enumerate(ps):
        z.append("static const float kPW%d[kPresetWerte] = {%s};" % (k, ", ".join(cfloat(x) for x in w)))
    z.append("")
    z.append("// Also the records preset(i) hands out: constant, so a pointer stays valid on any thread.")
    z.append("const PresetInfo kPresets[kAnzahlPresets] = {")
    for k, (name, kat, _) in enumerate(ps):
        z.append("    {%s, %s, nullptr, kPW%d, kPresetWerte}," % (cstr(name), cstr(kat), k))
    z.append("};")
    return "\n".join(z) + "\n"


def daten_js_text():
    ps = presets()
    daten = {
        "params": [[i, label, zahl(lo), zahl(hi), zahl(start), 1, unit, art] for (i, label, lo, hi, start, unit, art)
                   in PARAM],
        "enums": ENUMS,
        "typen": TYPEN,
        "presets": [[name, kat, [zahl(x) for x in w]] for name, kat, w in ps],
        "info": ["" for _ in ps],
    }
    return ("// Generated by tools/hallorn/hallorn_daten.py: edit that script, not this file.\n"
            "window.QIV_HALLORN_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n")


def main(argv):
    ziele = [(INC, include_text()), (JS, daten_js_text())]
    return schreibe_oder_pruefe(ziele, "tools/hallorn/hallorn_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
