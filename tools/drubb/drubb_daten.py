#!/usr/bin/env python3
"""Single source of the Drubb synthesiser's parameter and preset tables.

Writes the C++ table include of the engine, so that the table and the factory
sounds always come from one place.

    drubb_daten.py            rewrite kern/drubb/DrubbTabellen.inc, DrubbListe.inc,
                              scripts/drubb/presets_daten.js, web/drubb/muster_daten.js
                              and web/drubb/daten.js
    drubb_daten.py --pruefe   exit 1 when one of them is out of date
"""
import json
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HIER)
sys.path.insert(0, os.path.join(HIER, "..", "gemeinsam"))
from cpp_text import cfloat, cstr  # noqa: E402
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from drubb_presets import KATEGORIEN  # noqa: E402
import drubb_liste  # noqa: E402
import drubb_muster  # noqa: E402

WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "drubb", "DrubbTabellen.inc")
LISTE_INC = os.path.join(WURZEL, "kern", "drubb", "DrubbListe.inc")
DATEN_JS = os.path.join(WURZEL, "scripts", "drubb", "presets_daten.js")
MUSTER_JS = os.path.join(WURZEL, "web", "drubb", "muster_daten.js")
GRUPPEN_JS = os.path.join(WURZEL, "web", "drubb", "daten.js")

TEILUNGEN = ["8 bars", "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32", "1/2T", "1/4T",
             "1/8T", "1/16T", "1/2.", "1/4.", "1/8.", "16 bars", "32 bars", "64 bars", "128 bars"]
WELLEN = ["Sine", "Triangle", "Saw", "Square", "S&H", "Smooth Random", "Drift"]
ZIELE = ["Pitch", "Cutoff", "Resonance", "FM Amount", "FM Freq", "Shape", "Drive", "Console",
         "Noise Level", "Noise Filter", "Sub", "Output"]
LFO_ZIEL = [1, 0, 3, 5, 6, 11]


def _zeilen():
    z = []

    def f(i, label, lo, hi, start, skew, unit, pz, art, wahl=None):
        z.append(dict(id=i, label=label, lo=float(lo), hi=float(hi), start=float(start), skew=float(skew),
                      unit=unit, pz=pz, art=art, wahl=wahl))

    f("y_pitch", "Pitch", -24, 24, 0, 1, "st", 0, 0)
    f("y_keytrk", "Key Track", 0, 100, 100, 1, "%", 1, 0)
    f("y_bend", "Pitch Env", -24, 48, 0, 1, "st", 0, 0)
    f("y_bendt", "Pitch Env Time", 1, 1000, 40, 3, "ms", 0, 1)
    f("y_decay", "Amp Decay", 5, 5000, 600, 3, "ms", 0, 1)
    f("y_sustain", "Amp Sustain", 0, 100, 70, 1, "%", 1, 0)
    f("y_release", "Amp Release", 5, 5000, 80, 3, "ms", 0, 1)
    f("y_glide", "Glide", 0, 1000, 0, 2, "ms", 0, 1)
    f("y_shape", "Shape", 0, 100, 0, 1, "%", 1, 0)
    f("y_body", "Body", 0, 100, 80, 1, "%", 1, 0)
    f("y_sub", "Sub", 0, 100, 0, 1, "%", 1, 0)
    f("y_fmfreq", "FM Ratio", 0.25, 16, 2, 2, "", 0, 1)
    f("y_fmamt", "FM Amount", 0, 100, 0, 1, "%", 1, 0)
    f("y_fmfb", "FM Feedback", 0, 100, 0, 1, "%", 1, 0)
    f("y_fmatk", "FM Attack", 0, 1000, 1, 3, "ms", 0, 1)
    f("y_fmdec", "FM Decay", 5, 5000, 200, 3, "ms", 0, 1)
    f("y_nlvl", "Noise Level", 0, 100, 0, 1, "%", 1, 0)
    f("y_natk", "Noise Attack", 0, 1000, 1, 3, "ms", 0, 1)
    f("y_ndec", "Noise Decay", 5, 5000, 60, 3, "ms", 0, 1)
    f("y_nfilt", "Noise Filter", 20, 20000, 3000, 3, "Hz", 0, 1)
    f("y_nreso", "Noise Resonance", 0, 100, 20, 1, "%", 1, 0)
    f("y_nmode", "Noise Mode", 0, 2, 1, 1, "", 0, 2, "modus")
    f("y_clvl", "Click Level", 0, 100, 0, 1, "%", 1, 0)
    f("y_cllen", "Click Length", 0.1, 20, 2, 2, "ms", 0, 1)
    f("y_cut", "Cutoff", 20, 20000, 12000, 3, "Hz", 0, 1)
    f("y_res", "Resonance", 0, 100, 0, 1, "%", 1, 0)
    f("y_fenv", "Filter Env", -100, 100, 0, 1, "%", 1, 0)
    f("y_fdec", "Filter Decay", 5, 5000, 300, 3, "ms", 0, 1)
    f("y_drive", "Drive", 0, 100, 0, 1, "%", 1, 0)
    f("y_console", "Console", 0, 100, 0, 1, "%", 1, 0)
    f("y_out", "Output", -60, 6, 0, 1, "dB", 0, 1)
    for i, label, start in (("yv_bend", "Velocity > Pitch Env", 0), ("yv_decay", "Velocity > Decay", 0),
                            ("yv_shape", "Velocity > Shape", 0), ("yv_cut", "Velocity > Cutoff", 0),
                            ("yv_fmamt", "Velocity > FM Amount", 0), ("yv_nlvl", "Velocity > Noise", 0),
                            ("yv_clvl", "Velocity > Click", 0), ("yv_drive", "Velocity > Drive", 0),
                            ("yv_out", "Velocity > Output", 50)):
        f(i, label, -100, 100, start, 1, "%", 1, 0)
    for n in range(1, 7):
        f("l%d_rate" % n, "LFO %d Rate" % n, 0.002, 40, 1, 3, "Hz", 0, 1)
        f("l%d_sync" % n, "LFO %d Sync" % n, 0, 1, 0, 1, "", 0, 3, "aus_an")
        f("l%d_div" % n, "LFO %d Division" % n, 0, 19, 5, 1, "", 0, 2, "teilung")
        f("l%d_form" % n, "LFO %d Wave" % n, 0, 6, 0, 1, "", 0, 2, "welle")
        f("l%d_depth" % n, "LFO %d Depth" % n, -100, 100, 0, 1, "%", 1, 0)
        f("l%d_tgt" % n, "LFO %d Target" % n, 0, 11, LFO_ZIEL[n - 1], 1, "", 0, 2, "ziel")
        f("l%d_rtg" % n, "LFO %d Retrigger" % n, 0, 1, 0, 1, "", 0, 2, "retrig")
    f("y_fmkeytrk", "FM Key Track", 0, 1, 1, 1, "", 0, 3, "aus_an")
    f("y_slope", "Filter Slope", 0, 1, 0, 1, "", 0, 2, "flanke")
    f("y_width", "Stereo Width", 0, 100, 0, 1, "%", 1, 0)
    return z


PARAM = _zeilen()
assert len(PARAM) == 85
INDEX = {z["id"]: k for k, z in enumerate(PARAM)}
WAHL = {"modus": ["LP", "BP", "HP"], "aus_an": ["off", "on"], "teilung": TEILUNGEN, "welle": WELLEN,
        "ziel": ZIELE, "retrig": ["Free", "Note"], "flanke": ["12 dB", "24 dB"]}


def presets():
    """[(name, category, [(index, value), ...])] in table order, checked."""
    aus = []
    for kat, liste in KATEGORIEN:
        for name, paare in liste:
            ids = [i for i, _ in paare]
            if not 7 <= len(paare) <= 32:
                raise SystemExit("Drubb preset %s: %d values" % (name, len(paare)))
            if len(set(ids)) != len(ids):
                raise SystemExit("Drubb preset %s: a parameter twice" % name)
            zeile = []
            for i, v in paare:
                if i not in INDEX:
                    raise SystemExit("Drubb preset %s: unknown parameter %s" % (name, i))
                z = PARAM[INDEX[i]]
                if not z["lo"] <= v <= z["hi"]:
                    raise SystemExit("Drubb preset %s: %s = %r outside its range" % (name, i, v))
                zeile.append((INDEX[i], float(v)))
            aus.append((name, kat, zeile))
    namen = [p[0] for p in aus]
    assert len(set(namen)) == len(namen), "preset names repeat"
    assert len(aus) == 136, len(aus)
    return aus


def inc_text():
    o = ["// Generated by tools/drubb/drubb_daten.py; edit the generator, not this file.", ""]
    for name, liste in WAHL.items():
        if name in ("teilung", "welle", "ziel", "retrig", "aus_an"):
            continue
        o.append("const char* const kWahl_%s[] = {%s, nullptr};" % (name, ", ".join(cstr(x) for x in liste)))
    # Every LFO block keeps its own copy of its choice lists.
    for n in range(1, 7):
        for name in ("aus_an", "teilung", "welle", "ziel", "retrig"):
            o.append("const char* const kWahl_%s%d[] = {%s, nullptr};" %
                     (name, n, ", ".join(cstr(x) for x in WAHL[name])))
    o.append("const char* const kWahl_aus_an[] = {\"off\", \"on\", nullptr};")
    o.append("")
    o.append("const DrubbZeile kZeilen[kAnzahlParam] = {")
    for k, z in enumerate(PARAM):
        wahl = "nullptr"
        if z["wahl"]:
            wahl = "kWahl_" + z["wahl"]
            if z["id"].startswith("l") and z["id"][1].isdigit():
                wahl += z["id"][1]
        o.append("    {{%s, %s, %s, %s, %s, %s, %s}, %d, %d, %d, %s}," % (
            cstr(z["id"]), cstr(z["label"]), cfloat(z["lo"]), cfloat(z["hi"]), cfloat(z["start"]),
            cfloat(z["skew"]), cstr(z["unit"]), k, z["pz"], z["art"], wahl))
    o.append("};")
    o.append("")
    liste = presets()
    for n, (name, kat, zeile) in enumerate(liste):
        o.append("const DrubbPaar kPaare%d[] = {%s};" % (n, ", ".join("{%d, %s}" % (i, cfloat(v)) for i, v in zeile)))
    o.append("")
    o.append("const DrubbPreset kPresets[kAnzahlPresets] = {")
    for n, (name, kat, zeile) in enumerate(liste):
        o.append("    {%s, %s, kPaare%d, %d}," % (cstr(name), cstr(kat), n, len(zeile)))
    o.append("};")
    return "\n".join(o) + "\n"


def liste_text():
    o = ["// Generated by tools/drubb/drubb_daten.py; edit the generator, not this file.", ""]
    o.append("const MusterZeile kMuster[kAnzahlMuster] = {")
    for i, label, lo, hi, start in drubb_liste.muster():
        o.append("    {%s, %s, %s, %s, %s, 1.0f}," % (cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start)))
    o.append("};")
    o.append("")
    for n, (name, gew, paare) in enumerate(drubb_liste.G_SOUND):
        zeile = []
        for i, v in paare:
            z = PARAM[INDEX[i]]
            if not z["lo"] <= v <= z["hi"]:
                raise SystemExit("built-in sound %s: %s = %r outside its range" % (name, i, v))
            zeile.append("{%d, %s}" % (INDEX[i], cfloat(v)))
        o.append("const DrubbPaar kGPaare%d[] = {%s};" % (n, ", ".join(zeile)))
    o.append("")
    o.append("const GSound kGSound[kAnzahlGSound] = {")
    for n, (name, gew, paare) in enumerate(drubb_liste.G_SOUND):
        o.append("    {%s, %s, kGPaare%d, %d, {%s}}," % (cstr(name), cstr(drubb_liste.KATEGORIE), n, len(paare),
                                                       ", ".join(cfloat(w) for w in gew)))
    o.append("};")
    return "\n".join(o) + "\n"


def _js_zahl(v):
    v = float(v)
    return str(int(v)) if v == int(v) else repr(v)


def muster_std():
    return {i: d for i, _l, _lo, _hi, d in drubb_liste.muster() if i != "pat_an"}


def werk():
    bereich = {i: (lo, hi) for i, _l, lo, hi, _d in drubb_liste.muster()}
    return drubb_muster.presets(muster_std(), bereich)


def _w_text(w):
    return "{%s}" % ", ".join("%s: %s" % (json.dumps(k), _js_zahl(v)) for k, v in w.items())


def daten_js():
    """The figure script's preset data: pattern defaults by id, the pattern
    presets, the synthesiser's defaults and a sound bank made from the
    engine's presets."""
    std = ", ".join("%s: %s" % (json.dumps(i), _js_zahl(d)) for i, d in muster_std().items())
    ystd = ", ".join("%s: %s" % (json.dumps(z["id"]), _js_zahl(z["start"])) for z in PARAM)
    o = ["// Generated by tools/drubb/drubb_daten.py; edit the generator, not this file.",
         "var __PRESETS = {", "  std: {%s}," % std, "  ystd: {%s}," % ystd, "  werk: ["]
    for p in werk():
        o.append("    {g: %s, n: %s, w: %s, d: %s}," % (json.dumps(p["g"]), json.dumps(p["n"]), _w_text(p["w"]),
                                                         json.dumps(p["d"])))
    o.append("  ],")
    o.append("  klang: [")
    for name, kat, zeile in presets():
        w = ", ".join("%s: %s" % (json.dumps(PARAM[i]["id"]), _js_zahl(v)) for i, v in zeile)
        o.append("    {g: %s, n: %s, w: {%s}}," % (json.dumps(kat), json.dumps(name), w))
    o.append("  ]")
    o.append("};")
    return "\n".join(o) + "\n"


# How the page shows each pattern parameter: 0 a number, 2 a choice, 3 a switch.
MUSTER_WAHL = {"div": ["1/8", "1/16", "1/8T", "1/16T", "3/16"], "root_quelle": ["Auto", "Link", "Fixed"],
               "scale_mode": ["Major", "Minor", "Dorian", "Mixolydian", "Phrygian", "Blues"],
               "stufe": ["Rest", "Root", "2nd", "3rd", "4th", "5th", "6th", "7th", "Oct", "Oct+5", "App-", "App+",
                         "Learn"],
               "akz": ["Ghost", "Normal", "Accent"], "okt": ["-1", "0", "+1"]}


def muster_js():
    zeilen = []
    for i, label, lo, hi, d in drubb_liste.muster():
        kurz = i.split("_", 1)[1] if i.startswith("s") and i[1].isdigit() else i
        enum = MUSTER_WAHL.get(kurz)
        art = 2 if enum else (3 if (lo, hi) == (0, 1) else 0)
        zeilen.append('    {id: %s, name: %s, min: %s, max: %s, start: %s, exp: 1, art: %d, enum: %s},' % (
            json.dumps(i), json.dumps(label), _js_zahl(lo), _js_zahl(hi), _js_zahl(d), art,
            json.dumps(enum) if enum else "null"))
    std = ", ".join("%s: %s" % (json.dumps(i), _js_zahl(d)) for i, d in muster_std().items())
    o = ["// Generated by tools/drubb/drubb_daten.py; edit the generator, not this file.",
         "window.DRUBB_MUSTER = {", "  params: ["] + zeilen + ["  ],", "  std: {%s}," % std, "  presets: ["]
    for p in werk():
        o.append("    {g: %s, n: %s, w: %s, d: %s}," % (json.dumps(p["g"]), json.dumps(p["n"]), _w_text(p["w"]),
                                                         json.dumps(p["d"])))
    o += ["  ]", "};"]
    return "\n".join(o) + "\n"


def gruppen_js():
    paare = [(name, kat) for name, kat, _z in presets()]
    paare += [(name, drubb_liste.KATEGORIE) for name, _g, _p in drubb_liste.G_SOUND]
    o = ["// Generated by tools/drubb/drubb_daten.py; edit the generator, not this file.",
         "// Every sound of the device by name, to the group the browser files it under.",
         "window.DRUBB_GRUPPEN = {"]
    o += ["  %s: %s," % (json.dumps(n), json.dumps(k)) for n, k in paare]
    o.append("};")
    o.append("// The unit each parameter's value is shown in, as the device's rows give it.")
    o.append("window.DRUBB_EINHEITEN = {")
    o += ["  %s: %s," % (json.dumps(z["id"]), json.dumps(z["unit"])) for z in PARAM if z["unit"]]
    o.append("};")
    return "\n".join(o) + "\n"


def main(argv):
    ziele = ((INC, inc_text()), (LISTE_INC, liste_text()), (DATEN_JS, daten_js()), (MUSTER_JS, muster_js()),
             (GRUPPEN_JS, gruppen_js()))
    return schreibe_oder_pruefe(ziele, "tools/drubb/drubb_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
