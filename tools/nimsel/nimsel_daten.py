#!/usr/bin/env python3
"""Single source of the Nimsel parameter and preset tables.

Writes the C++ table include of the engine and, on request, the page's data
script, so that both always hold the same rows.

    nimsel_daten.py                 rewrite kern/nimsel/NimselTabellen.inc
    nimsel_daten.py --pruefe        exit 1 when the include is out of date
    nimsel_daten.py --daten-js F    also write the page data script to F
"""
import json
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
from nimsel_presets import KATEGORIEN  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from cpp_text import cfloat, cstr  # noqa: E402
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "nimsel", "NimselTabellen.inc")

STETIG, GANZ, WAHL = 0, 1, 2

ENUMS = {
    "aus_an": ["Off", "On"],
    "welle": ["Square", "Saw", "Shark", "Triangle", "Sine"],
    "sub": ["Sine", "Square"],
    "filter": ["LP24", "BP36"],
    "bereich": ["Slow", "Fast"],
    "lfo": ["Sine", "Saw", "Ramp", "Square", "Wander"],
    "modus": ["RR Forward", "RR Reverse", "RR Random", "Uni Staccato", "Uni Legato", "Uni Mono"],
    "prio": ["Last", "Lowest"],
    "stimmung": ["Bend", "MTS synth"],
}


def _zeilen():
    z = []

    def f(i, label, lo, hi, start, skew=1.0, unit="", art=STETIG, wahl=None):
        z.append((i, label, float(lo), float(hi), float(start), float(skew), unit, art, wahl))

    for n in range(1, 6):
        f("v%don" % n, "Voice %d On" % n, 0, 1, 1, art=WAHL, wahl="aus_an")
    for n in range(1, 6):
        f("v%dlev" % n, "Voice %d Level" % n, 0, 1, 1, unit="%")
    for n in range(1, 6):
        f("v%doct" % n, "Voice %d Octave" % n, -2, 2, 0, art=GANZ)
    for n in range(1, 6):
        f("v%dwave" % n, "Voice %d Wave" % n, 0, 4, 1, art=WAHL, wahl="welle")
    f("osclev", "Osc Level", 0, 1, 0.5, unit="%")
    f("sublev", "Sub Level", 0, 1, 0, unit="%")
    f("suboct", "Sub Octave", -3, -1, -1, art=GANZ)
    f("subshape", "Sub Shape", 0, 1, 0, art=WAHL, wahl="sub")
    f("pnoise", "Pink Noise", 0, 1, 0, unit="%")
    f("color", "Tilt Color", -1, 1, 0)
    f("cutoff", "Filter Cutoff", 20, 20000, 3000, skew=4, unit="Hz")
    f("reso", "Filter Resonance", 0, 1, 0.2, unit="%")
    f("ftrack", "Filter Keytrack", -1, 1, 0)
    f("ftype", "Filter Type", 0, 1, 0, art=WAHL, wahl="filter")
    f("wfold", "Fold", 0, 1, 0, unit="%")
    f("pd", "Phase Distortion", -1, 1, 0)
    f("aatt", "Amp Attack", 0.5, 20000, 5, skew=5, unit="ms")
    f("adec", "Amp Decay", 1, 60000, 300, skew=5, unit="ms")
    f("asus", "Amp Sustain", 0, 1, 0.8, unit="%")
    f("arel", "Amp Release", 1, 3600000, 300, skew=6, unit="ms")
    f("aloop", "Amp Loop", 0, 1, 0, art=WAHL, wahl="aus_an")
    f("aktrk", "Amp Keytrack", -1, 1, 0)
    f("eclk", "Envelope Clock", 0, 1, 0, art=WAHL, wahl="aus_an")
    f("matt", "Mod Attack", 0.5, 20000, 50, skew=5, unit="ms")
    f("mdec", "Mod Decay", 1, 60000, 500, skew=5, unit="ms")
    f("msus", "Mod Sustain", 0, 1, 0, unit="%")
    f("mrel", "Mod Release", 1, 3600000, 500, skew=6, unit="ms")
    f("mloop", "Mod Loop", 0, 1, 0, art=WAHL, wahl="aus_an")
    f("mktrk", "Mod Keytrack", -1, 1, 0)
    f("mpd", "Env to Phase Dist", -1, 1, 0)
    f("mcut", "Env to Cutoff", -1, 1, 0)
    f("mlfo", "Env to LFO Rate", -1, 1, 0)
    f("mspr", "Env to Spread", -1, 1, 0)
    f("mfold", "Env to Fold", -1, 1, 0)
    f("lrate", "LFO Rate", 0, 1, 0.5)
    f("lrange", "LFO Range", 0, 1, 0, art=WAHL, wahl="bereich")
    f("lktrk", "LFO Keytrack", -1, 1, 0)
    f("lshape", "LFO Shape", 0, 4, 0, art=WAHL, wahl="lfo")
    f("lclk", "LFO Clock", 0, 1, 0, art=WAHL, wahl="aus_an")
    f("lpd", "LFO to Phase Dist", -1, 1, 0)
    f("lcut", "LFO to Cutoff", -1, 1, 0)
    f("lrvmix", "LFO to Reverb Mix", -1, 1, 0)
    f("ldrmix", "LFO to Drive Mix", -1, 1, 0)
    f("lfxamt", "LFO to FX Amount", -1, 1, 0)
    f("lfxcol", "LFO to FX Color", -1, 1, 0)
    f("lspr", "LFO to Spread", -1, 1, 0)
    f("lfold", "LFO to Fold", -1, 1, 0)
    f("rvamt", "Reverb Amount", 0, 1, 0.4, unit="%")
    f("rvmix", "Reverb Mix", 0, 1, 0.15, unit="%")
    f("dramt", "Drive Amount", 0, 1, 0.2, unit="%")
    f("drmix", "Drive Mix", 0, 1, 0, unit="%")
    f("fxcol", "Effects Color", 0, 1, 0.5, unit="%")
    f("spread", "Spread", 0, 1, 0.5, unit="%")
    for i, label in (("drift", "Drift"), ("wow", "Wow"), ("flutter", "Flutter"), ("spark", "Spark"),
                     ("ash", "Ash"), ("scatter", "Scatter")):
        f(i, label, 0, 1, 0, unit="%")
    f("pmode", "Play Mode", 0, 5, 0, art=WAHL, wahl="modus")
    f("mprio", "Mono Priority", 0, 1, 0, art=WAHL, wahl="prio")
    f("glide", "Glide", 0, 1, 0, unit="%")
    f("atpitch", "Aftertouch Pitch", -1, 1, 0)
    f("atcut", "Aftertouch Cutoff", -1, 1, 0)
    f("atlfo", "Aftertouch LFO", -1, 1, 0)
    f("gain", "Master Gain", -36, 12, -12, unit="dB")
    f("octave", "Octave", -2, 2, 0, art=GANZ)
    for n in range(1, 6):
        f("v%dfifth" % n, "Voice %d Fifth" % n, 0, 1, 0, art=WAHL, wahl="aus_an")
    f("follow", "Follow Maestrel", 0, 1, 1, art=WAHL, wahl="aus_an")
    f("tuning", "Tuning", 0, 1, 0, art=WAHL, wahl="stimmung")
    return z


PARAM = _zeilen()
assert len(PARAM) == 90
PRESET_WERTE = 88
INDEX = {z[0]: k for k, z in enumerate(PARAM)}
FAMILIEN = {"on": "v%don", "lev": "v%dlev", "oct": "v%doct", "wave": "v%dwave", "fifth": "v%dfifth"}


def werte(aenderungen, name):
    """The 88 preset values: defaults with the given changes; a family key
    (on, lev, oct, wave, fifth) takes one value for all five voices or a list."""
    w = [z[4] for z in PARAM[:PRESET_WERTE]]
    for k, v in aenderungen.items():
        if k in FAMILIEN:
            liste = v if isinstance(v, (list, tuple)) else [v] * 5
            assert len(liste) == 5, (name, k)
            for n, x in enumerate(liste, 1):
                w[INDEX[FAMILIEN[k] % n]] = float(x)
            continue
        if k not in INDEX or INDEX[k] >= PRESET_WERTE:
            raise SystemExit("Nimsel-Preset %s: Parameter %s fehlt" % (name, k))
        w[INDEX[k]] = float(v)
    for k, x in enumerate(w):
        z = PARAM[k]
        if not (z[2] <= x <= z[3]):
            raise SystemExit("Nimsel-Preset %s: %s = %r outside %r .. %r" % (name, z[0], x, z[2], z[3]))
        if z[7] != STETIG and x != int(x):
            raise SystemExit("Nimsel-Preset %s: %s = %r is not a step" % (name, z[0], x))
    return w


def presets():
    aus = []
    for kategorie, zeilen in KATEGORIEN:
        for name, text, aend in zeilen:
            aus.append((name, kategorie, text, werte(aend, name)))
    namen = [p[0] for p in aus]
    assert len(set(namen)) == len(namen), "duplicate preset name"
    folgen = [tuple(p[3]) for p in aus]
    assert len(set(folgen)) == len(folgen), "two presets with the same values"
    return aus


def include_text():
    zeilen = ["// Generated by tools/nimsel/nimsel_daten.py: edit that script, not this file.", ""]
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
    ps = presets()
    params = [[i, label, lo, hi, start, skew, unit, art, wahl] for (i, label, lo, hi, start, skew, unit, art, wahl) in PARAM]
    kat, start = [], 0
    for kategorie, zeilen in KATEGORIEN:
        kat.append([start, kategorie])
        start += len(zeilen)
    daten = {"params": params, "enums": ENUMS, "presets": [[p[0], p[1], p[2], p[3]] for p in ps], "kategorien": kat}
    return "// Generated by tools/nimsel/nimsel_daten.py.\nconst NIMSEL_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n"


def main(argv):
    rc = schreibe_oder_pruefe([(INC, include_text())], "tools/nimsel/nimsel_daten.py", argv)
    if rc == 0 and "--daten-js" in argv and "--pruefe" not in argv:
        pfad = argv[argv.index("--daten-js") + 1]
        with open(pfad, "w", encoding="utf-8") as f:
            f.write(daten_js_text())
    return rc


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
