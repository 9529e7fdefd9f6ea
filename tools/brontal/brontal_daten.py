#!/usr/bin/env python3
"""Single source of the Brontal tables: parameter rows, presets, the Bessel
zeros and the bell partials.

Writes the engine's table include and the page's data script from the same
rows, so that the two cannot drift apart.

    brontal_daten.py             rewrite kern/brontal/BrontalTabellen.inc and web/brontal/daten.js
    brontal_daten.py --pruefe    exit 1 when either file is out of date
"""
import json
import math
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
from brontal_presets import BASIS, FELDER, KATEGORIEN  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from cpp_text import cfloat, cstr  # noqa: E402
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "brontal", "BrontalTabellen.inc")
JS = os.path.join(WURZEL, "web", "brontal", "daten.js")

STETIG, GANZ, WAHL = 0, 1, 2

ENUMS = {
    "body": ["String", "Membrane", "Plate", "Bell"],
    "exc": ["Strike", "Pluck", "Bow", "Brush"],
    "aus_an": ["Off", "On"],
    "cab": ["Off", "Wood", "Clean", "Amp"],
}

# id, label, min, max, default, skew, unit, kind, choices
PARAM = [
    ("body", "Body", 0, 3, 0, 1, "", WAHL, "body"),
    ("material", "Material", 0, 1, 0.6, 1, "%", STETIG, None),
    ("decay", "Decay", 50, 12000, 1500, 3, "ms", STETIG, None),
    ("stiff", "Stiffness", 0, 1, 0.2, 1, "%", STETIG, None),
    ("tone", "Tone", 0, 1, 0.6, 1, "%", STETIG, None),
    ("exc", "Exciter", 0, 3, 0, 1, "", WAHL, "exc"),
    ("hard", "Hardness", 0, 1, 0.5, 1, "%", STETIG, None),
    ("pos", "Position", 0, 1, 0.3, 1, "%", STETIG, None),
    ("pick", "Pickup", 0, 1, 0.5, 1, "%", STETIG, None),
    ("press", "Pressure", 0, 1, 0.6, 1, "%", STETIG, None),
    ("dist", "Distance", 0, 1, 0, 1, "%", STETIG, None),
    ("bed", "Noise Bed", 0, 1, 0.5, 1, "%", STETIG, None),
    ("voices", "Voices", 1, 6, 4, 1, "", GANZ, None),
    ("width", "Width", 0, 1, 0.5, 1, "%", STETIG, None),
    ("vol", "Volume", -36, 6, 0, 1, "dB", STETIG, None),
    ("tune", "Tune", -24, 24, 0, 1, "st", STETIG, None),
    ("g_eco", "Eco", 0, 1, 0, 1, "", WAHL, "aus_an"),
    ("damp", "Damp", 0, 1, 0, 1, "%", STETIG, None),
    ("snap", "Snap", 0, 1, 0, 1, "%", STETIG, None),
    ("drive", "Drive", 0, 1, 0, 1, "%", STETIG, None),
    ("cab", "Cabinet", 0, 3, 0, 1, "", WAHL, "cab"),
]

BELL = [(0.5, 1), (1, 0.9), (1.2, 0.85), (1.5, 0.55), (2, 1), (2.5, 0.42), (3, 0.38), (4, 0.3), (5, 0.24),
        (6, 0.18), (8, 0.14), (10, 0.1), (13, 0.07), (16, 0.05), (20, 0.04), (26, 0.03)]

# Loudness of the body and exciter pairs, 4 * body + exciter.
KAL = [0.998, 0.997, 1.006, 3.415,
       0.96, 0.961, 1.327, 2.277,
       0.977, 0.977, 1.349, 2.37,
       0.71, 0.711, 0.712, 1.369]


def bessel_j(m, x, n=400):
    """J_m(x) by the trapezoid rule on the periodic Bessel integral (exact far beyond six decimals here)."""
    s = 0.0
    for i in range(n):
        t = math.pi * (i + 0.5) / n
        s += math.cos(m * t - x * math.sin(t))
    return s / n


def bessel_nullstellen(m, anzahl=12):
    """The first positive zeros of J_m: sign changes on a fine grid, then bisection."""
    aus = []
    x, schritt = max(0.5, m * 0.9), 0.05
    fa = bessel_j(m, x)
    while len(aus) < anzahl:
        xb = x + schritt
        fb = bessel_j(m, xb)
        if fa == 0 or fa * fb < 0:
            lo, hi, flo = x, xb, fa
            for _ in range(60):
                mid = 0.5 * (lo + hi)
                fm = bessel_j(m, mid)
                if (fm < 0) == (flo < 0):
                    lo, flo = mid, fm
                else:
                    hi = mid
            aus.append(round(0.5 * (lo + hi), 6))
        x, fa = xb, fb
    return aus


def bessel0():
    return [bessel_nullstellen(m) for m in range(21)]


def presets():
    aus = []
    for kategorie, zeilen in KATEGORIEN:
        for name, text, aend in zeilen:
            w = dict(BASIS)
            w.update(aend)
            werte = [float(w[k]) for k in FELDER]
            for k, x in enumerate(werte):
                p = PARAM[k]
                if not (p[2] <= x <= p[3]):
                    raise SystemExit("Brontal preset %s: %s = %r outside %r .. %r" % (name, p[0], x, p[2], p[3]))
                if p[7] != STETIG and x != int(x):
                    raise SystemExit("Brontal preset %s: %s = %r is not a step" % (name, p[0], x))
            assert werte[FELDER.index("voices")] == 4 and werte[FELDER.index("bed")] == 0.5, name
            aus.append((name, kategorie, text, werte))
    assert len(aus) == 74, len(aus)
    namen = [p[0] for p in aus]
    assert len(set(namen)) == len(namen), "duplicate preset name"
    folgen = [tuple(p[3]) for p in aus]
    assert len(set(folgen)) == len(folgen), "two presets with the same values"
    return aus


def include_text(nullstellen):
    z = ["// Generated by tools/brontal/brontal_daten.py: edit that script, not this file.", ""]
    for key, namen in ENUMS.items():
        z.append("static const char* const kWahl_%s[] = {%s, nullptr};" % (key, ", ".join(cstr(n) for n in namen)))
    z.append("")
    arten = {STETIG: "gen::Stetig", GANZ: "gen::Ganzzahl", WAHL: "gen::Auswahl"}
    z.append("const gen::ParamZeile kParamPlus[kAnzahlParam] = {")
    for (i, label, lo, hi, start, skew, unit, art, wahl) in PARAM:
        z.append("    {{%s, %s, %s, %s, %s, %s, %s}, %s, %s}," % (
            cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start), cfloat(skew), cstr(unit), arten[art],
            ("kWahl_" + wahl) if wahl else "nullptr"))
    z.append("};")
    z.append("")
    ps = presets()
    for k, p in enumerate(ps):
        z.append("static const float kWerte%d[kPresetWerte] = {%s};" % (k, ", ".join(cfloat(x) for x in p[3])))
    z.append("")
    z.append("// Also the records preset(i) hands out: constant, so a pointer stays valid on any thread.")
    z.append("const gen::PresetZeile kPresets[kAnzahlPresets] = {")
    for k, p in enumerate(ps):
        z.append("    {%s, %s, %s, kWerte%d, kPresetWerte}," % (cstr(p[0]), cstr(p[1]), cstr(p[2]), k))
    z.append("};")
    z.append("")
    z.append("const double BESSEL0[21][12] = {")
    for row in nullstellen:
        z.append("    {%s}," % ", ".join("%.6f" % v for v in row))
    z.append("};")
    z.append("")
    z.append("const double BELL[16][2] = {%s};" % ", ".join("{%r, %r}" % (float(r), float(a)) for r, a in BELL))
    z.append("")
    z.append("const double KAL[16] = {%s};" % ", ".join(repr(float(k)) for k in KAL))
    return "\n".join(z) + "\n"


def daten_js_text(nullstellen):
    ps = presets()
    kat, start = [], 0
    for kategorie, zeilen in KATEGORIEN:
        kat.append([start, kategorie])
        start += len(zeilen)
    daten = {"namen": [p[0] for p in ps], "werte": [p[3] for p in ps], "kategorien": kat,
             "bessel": nullstellen, "glocke": [[float(r), float(a)] for r, a in BELL]}
    return "// Generated by tools/brontal/brontal_daten.py.\nconst BRONTAL_DATEN = " + \
        json.dumps(daten, ensure_ascii=False) + ";\n"


def main(argv):
    nullstellen = bessel0()
    ziele = [(INC, include_text(nullstellen)), (JS, daten_js_text(nullstellen))]
    return schreibe_oder_pruefe(ziele, "tools/brontal/brontal_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
