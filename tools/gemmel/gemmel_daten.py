#!/usr/bin/env python3
"""Single source of the Gemmel parameter rows and factory presets.

Each preset is a list of (parameter id, value) pairs over the defaults plus
its two outlines of 16 radii, built from ramps, cosines, square steps or
irregular radii.

    gemmel_daten.py            rewrite kern/gemmel/GemmelTabellen.inc and web/gemmel/daten.js
    gemmel_daten.py --pruefe   exit 1 when either is out of date
"""
import json
import math
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cfloat, cstr  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "gemmel", "GemmelTabellen.inc")
DATEN_JS = os.path.join(WURZEL, "web", "gemmel", "daten.js")

# id, label, min, max, default, skew, unit
PARAM = [
    ("morph", "Morph", 0, 100, 0, 1, "%"),
    ("twist", "Twist", -100, 100, 0, 1, "%"),
    ("gemmels", "Gemmels", 2, 16, 5, 1, ""),
    ("pull", "Pull", 0, 100, 0, 1, "%"),
    ("round", "Round", 0, 100, 30, 1, "%"),
    ("edge", "Edge", 0, 100, 70, 1, "%"),
    ("stereo", "Stereo", 0, 100, 30, 1, "%"),
    ("voices", "Voices", 1, 4, 1, 1, ""),
    ("step1", "Step 1", -12, 12, 0, 1, ""),
    ("step2", "Step 2", -12, 12, 2, 1, ""),
    ("step3", "Step 3", -12, 12, 4, 1, ""),
    ("step4", "Step 4", -12, 12, 7, 1, ""),
    ("spread", "Spread", 0, 100, 50, 1, "%"),
    ("drive", "Drive", 0, 100, 0, 1, "%"),
    ("cutoff", "Cutoff", 100, 20000, 12000, 3, "Hz"),
    ("reso", "Reso", 0, 100, 10, 1, "%"),
    ("eamt", "Edge Env", -100, 100, 0, 1, "%"),
    ("edec", "Edge Decay", 20, 4000, 400, 3, "ms"),
    ("atk", "Attack", 1.5, 4000, 4, 3, "ms"),
    ("dec", "Decay", 5, 4000, 400, 3, "ms"),
    ("sus", "Sustain", 0, 100, 80, 1, "%"),
    ("rel", "Release", 3, 6000, 300, 3, "ms"),
    ("vel", "Velocity", 0, 100, 50, 1, "%"),
    ("spin", "Spin", -8, 8, 0, 1, "Hz"),
    ("level", "Level", -24, 6, 0, 1, "dB"),
]
assert len(PARAM) == 25
INDEX = {z[0]: k for k, z in enumerate(PARAM)}
GANZ = {"voices", "step1", "step2", "step3", "step4"}


# Outline builders: 16 radii at equal angles, index 0 starts the period.
def rampe(von, bis):
    return [von + (bis - von) * i / 15.0 for i in range(16)]


def kosinus(mitte, hub, lappen, phase=0.0):
    return [mitte + hub * math.cos(2 * math.pi * (lappen * i / 16.0 + phase)) for i in range(16)]


def stufen(werte):
    """Square steps: the levels repeated evenly around the turn."""
    assert 16 % len(werte) == 0
    n = 16 // len(werte)
    return [werte[i // n] for i in range(16)]


def wiederhole(werte):
    assert 16 % len(werte) == 0
    return [werte[i % len(werte)] for i in range(16)]


def trapez(tief, hoch):
    """Flat top and bottom joined by ramps."""
    u, o = (2 * tief + hoch) / 3, (tief + 2 * hoch) / 3
    return [tief, tief, tief, u, o, hoch, hoch, hoch, hoch, hoch, hoch, o, u, tief, tief, tief]


def dreieck(tief, hoch):
    """A rhomb's radius: rising to the far vertex at half a turn and back."""
    return [tief + (hoch - tief) * (1 - abs(i - 8) / 8.0) for i in range(16)]


VORGABE_A = [0.1 + 0.06 * i for i in range(16)]

# name, pairs, outline A, outline B.  Bank order is the order the device lists.
PRESETS = [
    ("Cut Glass",
     [("morph", 40), ("edge", 85), ("stereo", 40), ("voices", 3), ("step1", 0), ("step2", 4), ("step3", 7),
      ("spread", 60), ("cutoff", 9000), ("atk", 8), ("dec", 600), ("sus", 70), ("rel", 700), ("level", -8.7)],
     VORGABE_A, kosinus(0.5, 0.4, 2)),
    ("Glazard Hall",
     [("morph", 30), ("edge", 40), ("stereo", 70), ("voices", 2), ("step1", 0), ("step2", 4), ("spread", 80),
      ("cutoff", 6000), ("atk", 350), ("dec", 1500), ("sus", 75), ("rel", 2500), ("level", -8)],
     kosinus(0.5, 0.3, 1), kosinus(0.5, 0.3, 3)),
    ("Quartz Choir",
     [("morph", 60), ("twist", 30), ("edge", 45), ("stereo", 75), ("voices", 3), ("step1", 0), ("step2", 2),
      ("step3", 4), ("spread", 85), ("cutoff", 6500), ("atk", 400), ("rel", 2200), ("spin", 0.3),
      ("level", -8.5)],
     kosinus(0.55, 0.4, 2, 0.0625), kosinus(0.55, 0.2, 4, 0.125)),
    ("Tessera",
     [("gemmels", 4), ("pull", 60), ("round", 15), ("edge", 75), ("cutoff", 8000), ("atk", 3), ("dec", 500),
      ("sus", 60), ("rel", 400), ("level", -7.5)],
     stufen([0.9, 0.3, 0.7, 0.1]), stufen([0.8, 0.2])),
    ("Rhomb Pad",
     [("morph", 50), ("gemmels", 4), ("pull", 40), ("round", 50), ("voices", 2), ("step1", 0), ("step2", 4),
      ("stereo", 70), ("cutoff", 4500), ("atk", 600), ("dec", 2000), ("sus", 80), ("rel", 3000), ("level", -8)],
     dreieck(0.2, 0.9), kosinus(0.5, 0.3, 2, 0.25)),
    ("Splinter Pluck",
     [("edge", 90), ("eamt", 60), ("edec", 150), ("cutoff", 9000), ("atk", 1.5), ("dec", 250), ("sus", 0),
      ("rel", 200), ("vel", 70), ("level", -6.5)],
     [0.9, 0.2, 0.75, 0.1, 0.6, 0.95, 0.3, 0.05, 0.8, 0.4, 0.15, 0.7, 0.25, 0.85, 0.35, 0.5],
     [0.6, 0.95, 0.1, 0.45, 0.8, 0.2, 0.7, 0.3, 0.9, 0.05, 0.55, 0.4, 1.0, 0.15, 0.65, 0.35]),
    ("Cleave Bass",
     [("step1", -7), ("edge", 80), ("drive", 35), ("cutoff", 2200), ("reso", 25), ("atk", 2), ("dec", 350),
      ("sus", 60), ("rel", 120), ("morph", 20), ("level", -6)],
     rampe(0.05, 0.95), stufen([0.9, 0.1])),
    ("Gemstone Bell",
     [("voices", 2), ("step1", 0), ("step2", 7), ("edge", 75), ("eamt", 40), ("edec", 600), ("cutoff", 11000),
      ("atk", 1.5), ("dec", 2500), ("sus", 0), ("rel", 2500), ("morph", 35), ("level", -9)],
     kosinus(0.5, 0.4, 3, 0.25), kosinus(0.55, 0.35, 4)),
    ("Lattice",
     [("gemmels", 8), ("pull", 70), ("round", 10), ("voices", 2), ("step1", 0), ("step2", 4), ("edge", 70),
      ("twist", 40), ("spin", 0.4), ("atk", 20), ("rel", 600), ("level", -8)],
     wiederhole([0.8, 0.2]), kosinus(0.5, 0.4, 4)),
    ("Obsidian Bass",
     [("step1", -7), ("cutoff", 1200), ("reso", 35), ("drive", 50), ("edge", 55), ("atk", 3), ("dec", 600),
      ("sus", 70), ("rel", 150), ("level", -5.5)],
     kosinus(0.5, 0.42, 1, 0.25), [0.95, 0.85, 0.7, 0.6, 0.5, 0.45, 0.35, 0.3, 0.2, 0.15, 0.1, 0.2, 0.4, 0.6, 0.75, 0.9]),
    ("Kite",
     [("morph", 25), ("gemmels", 4), ("pull", 35), ("round", 20), ("edge", 65), ("stereo", 50), ("atk", 10),
      ("dec", 800), ("sus", 55), ("rel", 500), ("cutoff", 10000), ("level", -7.8)],
     stufen([1.0, 0.55, 0.3, 0.55]), [1.0, 0.85, 0.7, 0.55, 0.5, 0.45, 0.35, 0.3, 0.3, 0.35, 0.45, 0.5, 0.55, 0.7,
                                      0.85, 0.95]),
    ("Pavilion",
     [("morph", 70), ("gemmels", 8), ("pull", 25), ("round", 60), ("voices", 3), ("step1", 0), ("step2", 4),
      ("step3", 9), ("atk", 250), ("rel", 1800), ("cutoff", 7500), ("level", -8.2)],
     rampe(0.95, 0.15), kosinus(0.5, 0.3, 2, 0.0625)),
    ("Shard Lead",
     [("voices", 2), ("step1", 0), ("step2", 7), ("edge", 90), ("drive", 25), ("cutoff", 14000), ("reso", 20),
      ("atk", 3), ("dec", 300), ("sus", 85), ("rel", 180), ("vel", 30), ("twist", 20), ("spin", 2),
      ("level", -6)],
     rampe(0.0, 1.0), [1.0, 0.1, 0.9, 0.2, 0.8, 0.05, 0.7, 0.3, 0.95, 0.15, 0.6, 0.25, 0.85, 0.0, 0.65, 0.4]),
    ("Mosaic",
     [("morph", 50), ("voices", 3), ("step1", 0), ("step2", 2), ("step3", 4), ("edge", 70), ("spread", 70),
      ("atk", 5), ("dec", 700), ("sus", 50), ("rel", 400), ("cutoff", 9500), ("level", -8)],
     stufen([0.9, 0.5, 0.2, 0.6, 0.8, 0.3, 0.1, 0.7]), stufen([0.2, 0.8, 0.4, 1.0])),
    ("Hexa Drift",
     [("morph", 0), ("gemmels", 6), ("pull", 100), ("round", 25), ("edge", 60), ("voices", 3), ("step1", 0),
      ("step2", 4), ("step3", 7), ("spin", 0.7), ("twist", 70), ("atk", 200), ("rel", 1200), ("stereo", 60),
      ("cutoff", 7000), ("level", -7.3)],
     kosinus(0.5, 0.25, 1), kosinus(0.5, 0.25, 1)),
    ("Table Cut",
     [("morph", 35), ("gemmels", 8), ("pull", 20), ("edge", 60), ("atk", 6), ("dec", 900), ("sus", 65),
      ("rel", 500), ("cutoff", 8500), ("level", -7.6)],
     trapez(0.2, 0.8), [min(0.8, r) for r in kosinus(0.5, 0.45, 1)]),
    ("Brilliant",
     [("morph", 20), ("edge", 100), ("cutoff", 20000), ("voices", 3), ("step1", 0), ("step2", 4), ("step3", 7),
      ("eamt", 30), ("edec", 300), ("atk", 2), ("dec", 1200), ("sus", 45), ("rel", 900), ("stereo", 60),
      ("level", -9.5)],
     kosinus(0.5, 0.45, 4), [1.0, 0.3, 0.8, 0.1, 0.9, 0.4, 0.7, 0.0, 1.0, 0.35, 0.75, 0.05, 0.95, 0.45, 0.65, 0.2]),
    ("Girdle",
     [("morph", 45), ("stereo", 100), ("spread", 100), ("voices", 2), ("step1", 0), ("step2", 7), ("twist", 25),
      ("spin", 0.5), ("atk", 40), ("dec", 1000), ("sus", 70), ("rel", 800), ("cutoff", 9000), ("level", -7)],
     kosinus(0.5, 0.45, 2, 0.25), kosinus(0.5, 0.2, 3)),
    ("Culet Sub",
     [("step1", -7), ("cutoff", 600), ("edge", 30), ("drive", 20), ("atk", 4.5), ("dec", 500), ("sus", 90),
      ("rel", 200), ("stereo", 0), ("level", -4.8)],
     kosinus(0.5, 0.4, 1), kosinus(0.55, 0.4, 1)),
    ("Crown Glow",
     [("morph", 55), ("edge", 40), ("voices", 3), ("step1", 0), ("step2", 2), ("step3", 7), ("stereo", 60),
      ("cutoff", 3500), ("reso", 20), ("atk", 800), ("dec", 2500), ("sus", 85), ("rel", 3000), ("level", -8.8)],
     kosinus(0.6, 0.3, 1, 0.5), rampe(0.3, 0.9)),
    ("Flint Stab",
     [("voices", 3), ("step1", 0), ("step2", 2), ("step3", 4), ("edge", 95), ("eamt", 50), ("edec", 120),
      ("drive", 30), ("cutoff", 10000), ("atk", 1.5), ("dec", 180), ("sus", 20), ("rel", 150), ("level", -6.8)],
     stufen([1.0, 0.0]), rampe(1.0, 0.0)),
    ("Sapphire Keys",
     [("morph", 30), ("edge", 70), ("eamt", 35), ("edec", 500), ("vel", 80), ("cutoff", 8000), ("atk", 2),
      ("dec", 1400), ("sus", 35), ("rel", 450), ("level", -7.2)],
     kosinus(0.45, 0.35, 2, 0.125), rampe(0.15, 0.85)),
    ("Trapezoid Bass",
     [("step1", -7), ("morph", 30), ("edge", 75), ("cutoff", 2800), ("reso", 20), ("drive", 25), ("atk", 2),
      ("dec", 450), ("sus", 65), ("rel", 140), ("level", -5.8)],
     trapez(0.1, 0.9), trapez(0.3, 0.7)[4:] + trapez(0.3, 0.7)[:4]),
    ("Octant Choir",
     [("morph", 50), ("gemmels", 8), ("pull", 30), ("round", 30), ("edge", 35), ("voices", 4), ("step1", -7),
      ("step2", 0), ("step3", 4), ("step4", 7), ("spread", 95), ("atk", 600), ("rel", 3500), ("cutoff", 5500),
      ("stereo", 85), ("spin", 0.2), ("level", -7)],
     kosinus(0.5, 0.35, 2), wiederhole([0.7023, 0.3531, 0.2977, 0.6469])),
]
NAMEN = ["Cut Glass", "Glazard Hall", "Quartz Choir", "Tessera", "Rhomb Pad", "Splinter Pluck", "Cleave Bass",
         "Gemstone Bell", "Lattice", "Obsidian Bass", "Kite", "Pavilion", "Shard Lead", "Mosaic", "Hexa Drift",
         "Table Cut", "Brilliant", "Girdle", "Culet Sub", "Crown Glow", "Flint Stab", "Sapphire Keys",
         "Trapezoid Bass", "Octant Choir"]


def fehler(text):
    raise SystemExit("Gemmel preset " + text)


def werte_von(name, paare):
    w = [float(z[4]) for z in PARAM]
    gesehen = set()
    for k, x in paare:
        if k not in INDEX or k in gesehen:
            fehler("%s: parameter %s unknown or set twice" % (name, k))
        gesehen.add(k)
        z = PARAM[INDEX[k]]
        if not (z[2] <= x <= z[3]):
            fehler("%s: %s = %r outside %r .. %r" % (name, k, x, z[2], z[3]))
        if k in GANZ and x != int(x):
            fehler("%s: %s = %r is not a whole number" % (name, k, x))
        w[INDEX[k]] = float(x)
    return w


def pruefe_charakter(name, w):
    """Each row sounds like its name says."""
    def v(k):
        return w[INDEX[k]]
    if "Bass" in name or "Sub" in name:
        ok = v("step1") <= -7 and v("cutoff") <= 3000 and v("atk") <= 5 and v("rel") <= 250 and v("voices") == 1
    elif "Bell" in name:
        ok = v("sus") == 0 and v("dec") >= 1500 and v("atk") <= 2
    elif "Lead" in name:
        ok = v("voices") <= 2 and v("atk") <= 5 and v("sus") >= 70 and v("edge") >= 80
    elif "Pluck" in name or "Stab" in name:
        ok = v("sus") <= 20 and v("dec") <= 400 and v("atk") <= 2
    elif "Keys" in name:
        ok = v("atk") <= 5 and v("vel") >= 60 and v("sus") < 50
    elif any(s in name for s in ("Pad", "Choir", "Hall", "Glow")):
        ok = v("atk") >= 200 and v("rel") >= 1000
    elif "Hexa" in name or "Octant" in name or "Lattice" in name or "Tessera" in name or "Kite" in name:
        seiten = {"Hexa": 6, "Octant": 8, "Lattice": 8, "Tessera": 4, "Kite": 4}
        ok = v("pull") > 0 and any(s in name and v("gemmels") == n for s, n in seiten.items())
    else:
        ok = True
    if not ok:
        fehler("%s is not true to its name" % name)


def presets():
    if [p[0] for p in PRESETS] != NAMEN:
        fehler("names are not the bank's names in order")
    aus = []
    for name, paare, a, b in PRESETS:
        if not (10 <= len(paare) <= 17):
            fehler("%s sets %d parameters" % (name, len(paare)))
        w = werte_von(name, paare)
        if not (-10 <= w[INDEX["level"]] <= -4.6):
            fehler("%s: level outside -10 .. -4.6 dB" % name)
        pruefe_charakter(name, w)
        for r in (a, b):
            if len(r) != 16 or not all(0.0 <= x <= 1.0 for x in r):
                fehler("%s: an outline needs 16 radii in 0 .. 1" % name)
        # Six places keep the bytes the same whatever libm computed the cosines.
        aus.append((name, paare, w, [round(float(x), 6) for x in a], [round(float(x), 6) for x in b]))
    for feld in ((lambda p: tuple(p[2])), (lambda p: tuple(p[3] + p[4]))):
        f = [feld(p) for p in aus]
        if len(set(f)) != len(f):
            fehler("rows are not distinct")
    # No outline is borrowed from another preset, nor its rotation.
    wo = {}
    for k, p in enumerate(aus):
        for r in (p[3], p[4]):
            for d in range(16):
                gedreht = tuple(r[d:] + r[:d])
                if wo.setdefault(gedreht, k) != k:
                    fehler("%s shares an outline with %s" % (p[0], aus[wo[gedreht]][0]))
    return aus


def include_text():
    z = ["// Generated by tools/gemmel/gemmel_daten.py: edit that script, not this file.", "",
         "const qivtarn::ParamInfo kParam[kAnzahlParam] = {"]
    for (i, label, lo, hi, start, skew, unit) in PARAM:
        z.append("    {%s, %s, %s, %s, %s, %s, %s}," % (cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start),
                                                     cfloat(skew), cstr(unit)))
    z.append("};")
    z.append("")
    ps = presets()
    for k, (_, paare, _, _, _) in enumerate(ps):
        z.append("static const Paar kPaare%d[] = {%s};" % (
            k, ", ".join("{%s, %s}" % (cstr(i), cfloat(x)) for i, x in paare)))
    z.append("")
    z.append("const PresetQuelle kQuellen[kAnzahlPresets] = {")
    for k, (name, paare, _, a, b) in enumerate(ps):
        z.append("    {%s, kPaare%d, %d," % (cstr(name), k, len(paare)))
        z.append("     {%s}," % ", ".join(cfloat(x) for x in a))
        z.append("     {%s}}," % ", ".join(cfloat(x) for x in b))
    z.append("};")
    return "\n".join(z) + "\n"


def js_zahl(x):
    return int(x) if float(x).is_integer() else float(x)


# The page's data: the preset names (used when the device reports none) and,
# for the stand-in natives of a plain browser, the rows and preset values.
def daten_js_text():
    ps = presets()
    params = [{"id": i, "name": label, "min": js_zahl(lo), "max": js_zahl(hi), "start": js_zahl(start),
               "exp": js_zahl(skew), "unit": unit} for (i, label, lo, hi, start, skew, unit) in PARAM]
    werte = []
    for (_, paare, _, a, b) in ps:
        w = {i: start for (i, _, _, _, start, _, _) in PARAM}
        for i, x in paare:
            if i in w:
                w[i] = x
        werte.append({"w": [js_zahl(w[p[0]]) for p in PARAM], "k": [[round(x, 6) for x in a], [round(x, 6) for x in b]]})
    d = {"namen": [p[0] for p in ps], "params": params, "presets": werte}
    return ("// Generated by tools/gemmel/gemmel_daten.py: edit that script, not this file.\n"
            "window.QIV_GEMMEL_DATEN = " + json.dumps(d, ensure_ascii=True) + ";\n")


def main(argv):
    return schreibe_oder_pruefe([(INC, include_text()), (DATEN_JS, daten_js_text())],
                                "tools/gemmel/gemmel_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
