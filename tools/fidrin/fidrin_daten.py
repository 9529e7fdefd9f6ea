#!/usr/bin/env python3
"""Single source of the Fidrin parameter and preset tables.

    fidrin_daten.py                 rewrite kern/fidrin/FidrinTabellen.inc and web/fidrin/daten.js
    fidrin_daten.py --pruefe        exit 1 when either is out of date

The page's data script holds the same rows as the engine's include, so the
two cannot drift apart.
"""
import json
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
from fidrin_presets import KATEGORIEN  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from cpp_text import cfloat, cstr  # noqa: E402
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "fidrin", "FidrinTabellen.inc")
DATEN_JS = os.path.join(WURZEL, "web", "fidrin", "daten.js")

STETIG, GANZ, WAHL = 0, 1, 2

ENUMS = {
    "aus_an": ["Off", "On"],
    "verteilung": ["Uniform", "Cauchy", "Logistic", "HyperCos", "Arcsine", "Exponential"],
    "neusaat": ["Off", "1/16", "1/8", "1/4", "1/2", "1 bar", "2 bars", "4 bars", "Free"],
    "hubrate": ["1/4", "1/2", "1 bar", "2 bars", "4 bars"],
    "hubform": ["Sine", "Tri", "Ramp", "Pulse"],
    "filter": ["OFF", "LP", "BP", "HP"],
    "stimmung": ["Bend", "MTS synth"],
    "qualitaet": ["Eco", "High"],
}

ANKER = [0.38354, 0.191428, -0.665847, 0.790521, -0.499964, -0.0532052, 0.578428, -0.799824, 0.601102,
         -0.0866444, -0.473325, 0.784674, -0.683864, 0.223845, 0.353751, -0.745535, 0.745717, -0.354202,
         -0.223362, 0.683602, -0.784772, 0.47373, 0.0861439, -0.60077]


def _zeilen():
    z = []

    def f(i, label, lo, hi, start, skew=1.0, unit="", art=STETIG, wahl=None):
        z.append((i, label, float(lo), float(hi), float(start), float(skew), unit, art, wahl))

    f("points", "Points", 3, 24, 12, art=GANZ)
    f("astep", "Amp Step", 0, 0.5, 0.12)
    f("dstep", "Dur Step", 0, 0.3, 0.06)
    f("abar", "Amp Barrier", 0.1, 1, 0.9)
    f("dbar", "Dur Barrier", 0, 1, 0.4)
    f("dist", "Distribution", 0, 5, 1, art=WAHL, wahl="verteilung")
    f("swalk", "Step Walk", 0, 100, 0, unit="%")
    f("interp", "Interpolation", 0, 100, 50, unit="%")
    f("lock", "Pitch Lock", 0, 100, 100, unit="%")
    f("drift", "Drift", 0, 100, 6)
    f("drate", "Drift Rate", 0.05, 8, 0.5, skew=2, unit="Hz")
    f("snap", "Scale Snap", 0, 1, 0, art=WAHL, wahl="aus_an")
    f("rsmode", "Reseed", 0, 8, 0, art=WAHL, wahl="neusaat")
    f("rsfree", "Reseed Beats", 0.25, 16, 4)
    f("seed", "Seed", 1, 256, 1, art=GANZ)
    f("hub", "Hub Depth", 0, 100, 0, unit="%")
    f("hubrate", "Hub Rate", 0, 4, 2, art=WAHL, wahl="hubrate")
    f("hubshape", "Hub Shape", 0, 3, 0, art=WAHL, wahl="hubform")
    f("layers", "Layers", 1, 3, 2, art=GANZ)
    f("spread", "Spread", 0, 50, 8)
    f("smooth", "Smooth", 0, 100, 30, unit="%")
    f("sat", "Saturation", 0, 24, 0, unit="dB")
    f("ftype", "Filter Type", 0, 3, 1, art=WAHL, wahl="filter")
    f("cutoff", "Cutoff", 20, 20000, 6000, skew=3, unit="Hz")
    f("reso", "Resonance", 0, 100, 20, unit="%")
    f("keytrk", "Key Track", 0, 100, 50, unit="%")
    f("attack", "Attack", 1, 4000, 10, skew=2, unit="ms")
    f("decay", "Decay", 5, 8000, 400, skew=2, unit="ms")
    f("sustain", "Sustain", 0, 100, 100, unit="%")
    f("release", "Release", 5, 8000, 300, skew=2, unit="ms")
    f("width", "Width", 0, 100, 50, unit="%")
    f("glide", "Glide", 0, 1000, 40, unit="ms")
    f("gain", "Gain", -36, 12, 0, unit="dB")
    f("voices", "Voices", 1, 4, 4, art=GANZ)
    f("octave", "Octave", -2, 2, 0, art=GANZ)
    f("velchaos", "Vel > Chaos", 0, 100, 30, unit="%")
    f("atchaos", "AT > Chaos", 0, 100, 40, unit="%")
    f("whchaos", "Wheel > Chaos", 0, 100, 40, unit="%")
    f("pull", "Anchor Pull", 0, 100, 0, unit="%")
    f("follow", "Follow", 0, 1, 1, art=WAHL, wahl="aus_an")
    f("tuning", "Tuning", 0, 1, 0, art=WAHL, wahl="stimmung")
    f("quality", "Quality", 0, 1, 1, art=WAHL, wahl="qualitaet")
    f("chaos", "Macro Chaos", 0, 100, 50, unit="%")
    f("tone", "Macro Tone", 0, 100, 50, unit="%")
    f("motion", "Macro Motion", 0, 100, 50, unit="%")
    f("space", "Macro Space", 0, 100, 50, unit="%")
    f("xyx", "Morph X", 0, 100, 50, unit="%")
    f("xyy", "Morph Y", 0, 100, 50, unit="%")
    f("orate", "Orbit Rate", 0, 100, 30, unit="%")
    f("orbit", "Orbit", 0, 1, 0, art=WAHL, wahl="aus_an")
    f("damount", "Dice Amount", 0, 100, 35, unit="%")
    for k in range(24):
        f("ga%d" % k, "Anchor Amp %d" % (k + 1), -1, 1, ANKER[k])
    for k in range(24):
        f("gd%d" % k, "Anchor Dur %d" % (k + 1), 0, 1, 0.5)
    return z


PARAM = _zeilen()
assert len(PARAM) == 99
PRESET_WERTE = 39
INDEX = {z[0]: k for k, z in enumerate(PARAM)}


def werte(row, name):
    """The 39 preset values: a full list, or the defaults with the given changes."""
    if isinstance(row, (list, tuple)):
        if len(row) != PRESET_WERTE:
            raise SystemExit("Fidrin preset %s: %d values" % (name, len(row)))
        w = [float(x) for x in row]
    else:
        w = [z[4] for z in PARAM[:PRESET_WERTE]]
        for k, v in row.items():
            if k not in INDEX or INDEX[k] >= PRESET_WERTE:
                raise SystemExit("Fidrin preset %s: no parameter %s" % (name, k))
            w[INDEX[k]] = float(v)
    for k, x in enumerate(w):
        z = PARAM[k]
        if not (z[2] <= x <= z[3]):
            raise SystemExit("Fidrin preset %s: %s = %r outside %r .. %r" % (name, z[0], x, z[2], z[3]))
        if z[7] != STETIG and x != int(x):
            raise SystemExit("Fidrin preset %s: %s = %r is not a step" % (name, z[0], x))
    return w


def presets():
    aus = []
    for kategorie, zeilen in KATEGORIEN:
        for name, text, row in zeilen:
            aus.append((name, kategorie, text, werte(row, name)))
    namen = [p[0] for p in aus]
    assert len(set(namen)) == len(namen), "duplicate preset name"
    folgen = [tuple(p[3]) for p in aus]
    assert len(set(folgen)) == len(folgen), "two presets with the same values"
    assert len(aus) == 74, len(aus)
    return aus


def include_text():
    zeilen = ["// Generated by tools/fidrin/fidrin_daten.py: edit that script, not this file.", ""]
    for key, namen in ENUMS.items():
        zeilen.append("static const char* const kWahl_%s[] = {%s, nullptr};" % (key, ", ".join(cstr(n) for n in namen)))
    zeilen.append("")
    zeilen.append("const gen::ParamZeile kParam[kAnzahlParam] = {")
    arten = {STETIG: "gen::Stetig", GANZ: "gen::Ganzzahl", WAHL: "gen::Auswahl"}
    for (i, label, lo, hi, start, skew, unit, art, wahl) in PARAM:
        zeilen.append("    {{%s, %s, %s, %s, %s, %s, %s}, %s, %s}," % (
            cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start), cfloat(skew), cstr(unit), arten[art],
            ("kWahl_" + wahl) if wahl else "nullptr"))
    zeilen.append("};")
    zeilen.append("")
    ps = presets()
    for k, p in enumerate(ps):
        zeilen.append("static const float kWerte%d[%d] = {%s};" % (k, PRESET_WERTE, ", ".join(cfloat(x) for x in p[3])))
    zeilen.append("")
    zeilen.append("const int kAnzahlPresets = %d;" % len(ps))
    zeilen.append("// Also the records preset(i) hands out: constant, so a pointer stays valid on any thread.")
    zeilen.append("const gen::PresetZeile kPresets[%d] = {" % len(ps))
    for k, p in enumerate(ps):
        zeilen.append("    {%s, %s, %s, kWerte%d, %d}," % (cstr(p[0]), cstr(p[1]), cstr(p[2]), k, PRESET_WERTE))
    zeilen.append("};")
    return "\n".join(zeilen) + "\n"


def daten_js_text():
    """QIV_DATEN for the page: params by id as [label, unit, kind, choice list or -1,
    min, max, default, skew] in table order, the choice lists, and the presets as
    [name, category, description]."""
    namen = list(ENUMS.keys())
    params = {}
    for (i, label, lo, hi, start, skew, unit, art, wahl) in PARAM:
        params[i] = [label, unit, art, namen.index(wahl) if wahl else -1, lo, hi, start, skew]
    daten = {
        "params": params,
        "enums": [ENUMS[k] for k in namen],
        "presets": [[p[0], p[1], p[2]] for p in presets()],
    }
    return ("// Generated by tools/fidrin/fidrin_daten.py: edit that script, not this file.\n"
            "var QIV_DATEN = " + json.dumps(daten, ensure_ascii=False, separators=(",", ":")) + ";\n")


def main(argv):
    ziele = [(INC, include_text()), (DATEN_JS, daten_js_text())]
    return schreibe_oder_pruefe(ziele, "tools/fidrin/fidrin_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
