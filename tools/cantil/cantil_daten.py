#!/usr/bin/env python3
"""Single source of the Cantil tables: parameters, presets and the factory
voice-set catalogue.

    cantil_daten.py             rewrite kern/cantil/CantilTabellen.inc,
                                kern/cantil/CantilWerk.inc and web/cantil/daten.js
    cantil_daten.py --pruefe    exit 1 when one of them is out of date
"""
import json
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HIER)
sys.path.insert(0, os.path.join(HIER, "..", "gemeinsam"))
from cantil_presets import KATEGORIEN  # noqa: E402
from cantil_werk import saetze  # noqa: E402
from cpp_text import cfloat, cstr  # noqa: E402

WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
TABELLEN = os.path.join(WURZEL, "kern", "cantil", "CantilTabellen.inc")
WERK = os.path.join(WURZEL, "kern", "cantil", "CantilWerk.inc")
DATEN_JS = os.path.join(WURZEL, "web", "cantil", "daten.js")

STETIG, GANZ, WAHL = 0, 1, 2
SATZWAHL = ["VocalSet", "User", "Female", "Male", "VocalSet (old)", "Breathy", "Belt", "Vibrato", "Textures",
            "World", "User 2", "User 3", "User 4"]
ENUMS = {
    "mode": ["Cycle", "Random"],
    "ftype": ["LP", "BP", "HP"],
    "satz": SATZWAHL,
    "smode": ["Key", "Each Hit"],
    "walk": ["Off", "Order", "Random"],
    "jmode": ["Octave", "Fifth", "Both"],
    "ausan": ["Off", "On"],
    "lsync": ["Free", "1/32", "1/16", "1/8", "1/4", "1/2", "1 Bar", "2 Bars", "4 Bars"],
    "lshape": ["Sine", "Tri", "Saw", "S&H", "Smooth"],
    "lretrig": ["Off", "Note On", "On + Off"],
    "spsrc": ["Ads", "AI", "Ads+AI", "User", "Cons"],
    "spsync": ["Free", "1/32", "1/16", "1/8", "1/4", "1/2", "1 Bar", "Per Note"],
    "spcons": ["Mix", "Hard", "Hiss", "Soft", "Breath"],
}


def _p(i, label, lo, hi, start, skew=1, unit="", art=STETIG, wahl=None):
    return (i, label, float(lo), float(hi), float(start), float(skew), unit, art, wahl)


PARAM = [
    _p("attack", "Attack", 0, 5000, 0, 3, "ms"), _p("decay", "Decay", 10, 10000, 800, 3, "ms"),
    _p("sustain", "Sustain", 0, 100, 85, 1, "%"), _p("release", "Release", 10, 15000, 900, 3, "ms"),
    _p("mode", "Mode", 0, 1, 0, art=WAHL, wahl="mode"), _p("ftype", "Filter Type", 0, 2, 0, art=WAHL, wahl="ftype"),
    _p("cutoff", "Cutoff", 20, 20000, 12000, 3, "Hz"), _p("reso", "Resonance", 0, 100, 10, 1, "%"),
    _p("envamt", "Env Amount", -100, 100, 0, 1, "%"), _p("size", "Size", 0, 100, 50, 1, "%"),
    _p("damp", "Damping", 0, 100, 40, 1, "%"), _p("predelay", "Predelay", 0, 250, 20, 1, "ms"),
    _p("mix", "Mix", 0, 100, 25, 1, "%"), _p("vol", "Volume", -36, 6, 0, 1, "dB"),
    _p("vowel", "Vowel", 0, 5, 0), _p("choir", "Choir", 1, 4, 1, art=GANZ),
    _p("satz", "Sample Set", 0, 12, 0, art=WAHL, wahl="satz"), _p("scatter", "Singer Scatter", 0, 100, 0, 1, "%"),
    _p("seed", "Seed", 1, 999, 1, art=GANZ), _p("smode", "Scatter Mode", 0, 1, 0, art=WAHL, wahl="smode"),
    _p("walk", "Vowel Walk", 0, 2, 0, art=WAHL, wahl="walk"), _p("sloppy", "Sloppy", 0, 100, 0, 1, "%"),
    _p("setb", "Sample Set B", 0, 12, 0, art=WAHL, wahl="satz"), _p("blend", "Blend", 0, 100, 0, 1, "%"),
    _p("span", "Pan Scatter", 0, 100, 0, 1, "%"), _p("jump", "Jump", 0, 100, 0, 1, "%"),
    _p("jmode", "Jump Interval", 0, 2, 0, art=WAHL, wahl="jmode"), _p("sstart", "Start Scatter", 0, 100, 0, 1, "%"),
    _p("rev", "Reverse", 0, 100, 0, 1, "%"), _p("drop", "Drop", 0, 100, 0, 1, "%"),
    _p("lvl", "Level Scatter", 0, 100, 0, 1, "%"), _p("lock", "Seed Lock", 0, 1, 1, art=WAHL, wahl="ausan"),
    _p("reroll", "Reroll", 0, 1, 0, art=WAHL, wahl="ausan"), _p("lrate", "LFO Rate", 0.05, 20, 1, 3, "Hz"),
    _p("lsync", "LFO Sync", 0, 8, 0, art=WAHL, wahl="lsync"), _p("ldepth", "LFO Depth", 0, 100, 0, 1, "%"),
    _p("lshape", "LFO Shape", 0, 4, 0, art=WAHL, wahl="lshape"), _p("lspread", "LFO Spread", 0, 100, 0, 1, "%"),
    _p("lretrig", "LFO Retrigger", 0, 2, 0, art=WAHL, wahl="lretrig"),
    _p("lglide", "Vowel Glide", 10, 200, 50, 2, "ms"),
    _p("spsrc", "Speech Source", 0, 4, 2, art=WAHL, wahl="spsrc"), _p("spmix", "Speech Mix", 0, 100, 0, 1, "%"),
    _p("sprate", "Speech Rate", 0, 16, 4, 2, "Hz"), _p("spsync", "Speech Sync", 0, 7, 0, art=WAHL, wahl="spsync"),
    _p("spfilt", "Speech Filter", 0, 1, 1, art=WAHL, wahl="ausan"),
    _p("spdecay", "Speech Decay", 10, 10000, 10000, 3, "ms"),
    _p("sprelease", "Speech Release", 10, 15000, 60, 3, "ms"),
    _p("spcons", "Cons Group", 0, 4, 0, art=WAHL, wahl="spcons"),
]
assert len(PARAM) == 48
INDEX = {z[0]: k for k, z in enumerate(PARAM)}


def werte(k, aend, name):
    w = [z[4] for z in PARAM]
    for key, v in aend.items():
        if key not in INDEX or key in ("seed", "reroll"):
            raise SystemExit("Cantil preset %s: parameter %s" % (name, key))
        w[INDEX[key]] = float(v)
    w[INDEX["seed"]] = float(k + 1)
    w[INDEX["reroll"]] = 0.0
    for i, x in enumerate(w):
        z = PARAM[i]
        if not (z[2] <= x <= z[3]):
            raise SystemExit("Cantil preset %s: %s = %r outside its range" % (name, z[0], x))
        if z[7] != STETIG and x != int(x):
            raise SystemExit("Cantil preset %s: %s = %r is not a step" % (name, z[0], x))
        if z[0] == "satz" or z[0] == "setb":
            assert int(x) not in (1, 10, 11, 12), "a factory preset names no user slot"
    return w


def presets():
    aus = []
    for kategorie, zeilen in KATEGORIEN:
        assert len(zeilen) == 10, kategorie
        for name, text, aend in zeilen:
            aus.append((name, kategorie, text, werte(len(aus), aend, name), aend))
    assert len(aus) == 70
    namen = [p[0] for p in aus]
    assert len(set(namen)) == len(namen), "duplicate preset name"
    ohne_saat = [tuple(x for i, x in enumerate(p[3]) if i != INDEX["seed"]) for p in aus]
    assert len(set(ohne_saat)) == len(ohne_saat), "two presets with the same sound"
    return aus


def tabellen_text():
    z = ["// Generated by tools/cantil/cantil_daten.py: edit that script, not this file.", ""]
    for key, namen in ENUMS.items():
        z.append("static const char* const kWahl_%s[] = {%s, nullptr};" % (key, ", ".join(cstr(n) for n in namen)))
    z.append("")
    z.append("const CantilParamZeile kParam[kCantilParams] = {")
    for (i, label, lo, hi, start, skew, unit, art, wahl) in PARAM:
        z.append("    {{%s, %s, %s, %s, %s, %s, %s}, %d, %s}," % (
            cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start), cfloat(skew), cstr(unit), art,
            ("kWahl_" + wahl) if wahl else "nullptr"))
    z.append("};")
    z.append("")
    z.append("const char* const kKategorien[kCantilKategorien] = {%s};" % ", ".join(cstr(k) for k, _ in KATEGORIEN))
    z.append("")
    ps = presets()
    for k, p in enumerate(ps):
        z.append("static const float kWerte%d[kCantilParams] = {%s};" % (k, ", ".join(cfloat(x) for x in p[3])))
    z.append("")
    z.append("const CantilPresetZeile kPresets[kCantilPresets] = {")
    for k, p in enumerate(ps):
        z.append("    {%s, %s, %s, kWerte%d}," % (cstr(p[0]), cstr(p[1]), cstr(p[2]), k))
    z.append("};")
    return "\n".join(z) + "\n"


def _zahl(x):
    return repr(float(x)) if isinstance(x, float) else str(x)


def werk_text():
    z = ["// Generated by tools/cantil/cantil_daten.py: edit that script, not this file.",
         "// Take tables, key maps and singers of the nine factory sets.", ""]
    alle = saetze()
    for n, d in enumerate(alle):
        z.append("static const CtTon ctT%d[%d] = {" % (n, len(d["toene"])))
        for (k, a, l, h, v, s, p) in d["toene"]:
            z.append("    {%d, %d, %d, %d, %d, %d, %s}," % (k, a, l, h, v, s, _zahl(p)))
        z.append("};")
        z.append("static const CtNote ctN%d[%d] = {%s};" % (
            n, len(d["karte"]), ", ".join("{%d, %d, %d}" % e for e in d["karte"])))
        z.append("static const char* const ctM%d[%d] = {%s};" % (
            n, len(d["saenger"]), ", ".join(cstr(x) for x in d["saenger"])))
        if d["teile"]:
            for t, (name, sg, pegel) in enumerate(d["teile"]):
                z.append("static const int16_t ctS%d_%d[%d] = {%s};" % (n, t, len(sg), ", ".join(str(x) for x in sg)))
            z.append("static const CtTeil ctP%d[%d] = {%s};" % (n, len(d["teile"]), ", ".join(
                "{%s, %d, ctS%d_%d, %s}" % (cstr(name), len(sg), n, t, repr(pegel))
                for t, (name, sg, pegel) in enumerate(d["teile"]))))
        z.append("")
    z.append("const CtSatz kCtSaetze[kCtWerkSaetze] = {")
    for n, d in enumerate(alle):
        teile = ("%d, ctP%d" % (len(d["teile"]), n)) if d["teile"] else "0, nullptr"
        z.append("    {%s, %d, 48000, %d, ctT%d, %d, ctN%d, %d, %s, %s, ctM%d}," % (
            cstr(d["name"]), d["frames"], len(d["toene"]), n, len(d["karte"]), n, len(d["saenger"]),
            repr(d["pegel"]), teile, n))
    z.append("};")
    return "\n".join(z) + "\n"


def daten_js_text():
    ps = presets()
    params = []
    for p in PARAM:
        z = {"id": p[0], "n": p[1], "min": p[2], "max": p[3], "start": p[4], "exp": p[5], "u": p[6], "art": p[7]}
        if p[7] == 2:
            z["en"] = ENUMS[p[8]]
        params.append(z)
    satz = [[d["name"], d["frames"], len(d["toene"]), d["karte"][0][0], d["karte"][-1][0], d["saenger"]]
            for d in saetze()]
    daten = {"params": params, "presets": [{"n": p[0], "k": p[1], "w": p[3]} for p in ps],
             "kat": [name for name, _ in KATEGORIEN], "saetze": satz}
    return "// Generated by tools/cantil/cantil_daten.py.\nconst CANTIL_DATEN = " + json.dumps(
        daten, ensure_ascii=False) + ";\n"


def main(argv):
    ziele = [(TABELLEN, tabellen_text()), (WERK, werk_text()), (DATEN_JS, daten_js_text())]
    if "--pruefe" in argv:
        alt = []
        for pfad, text in ziele:
            try:
                with open(pfad, encoding="utf-8") as f:
                    if f.read() != text:
                        alt.append(pfad)
            except OSError:
                alt.append(pfad)
        for pfad in alt:
            print("out of date: %s (run tools/cantil/cantil_daten.py)" % os.path.relpath(pfad, WURZEL))
        return 1 if alt else 0
    for pfad, text in ziele:
        os.makedirs(os.path.dirname(pfad), exist_ok=True)
        with open(pfad, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
