#!/usr/bin/env python3
"""Single source of the Sorvel parameter rows and factory presets.

Writes the engine's C++ table include and the page's data file. The presets are kept as
(id, value) pairs over the defaults; the engine builds the full value rows
from them at first use.

    sorvel_daten.py            rewrite kern/sorvel/SorvelTabellen.inc and web/sorvel/daten.js
    sorvel_daten.py --pruefe   exit 1 when it is out of date
"""
import json
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cfloat, cstr  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "sorvel", "SorvelTabellen.inc")
JS = os.path.join(WURZEL, "web", "sorvel", "daten.js")

# id, label, min, max, default, skew, unit, whole
PARAM = [
    ("wave", "Wave", 0, 100, 50, 1, "%", False),
    ("pw", "Pulse Width", 5, 95, 50, 1, "%", False),
    ("osc2", "Osc 2", 0, 100, 50, 1, "%", False),
    ("osc2_wave", "Osc 2 Wave", 0, 100, 60, 1, "%", False),
    ("osc2_tune", "Osc 2 Tune", -24, 24, 0, 1, "st", True),
    ("detune", "Detune", 0, 100, 35, 1, "%", False),
    ("sub", "Sub", 0, 100, 0, 1, "%", False),
    ("noise", "Noise", 0, 100, 0, 1, "%", False),
    ("cutoff", "Cutoff", 0, 100, 55, 1, "%", False),
    ("reso", "Reso", 0, 100, 12, 1, "%", False),
    ("keytrack", "Key Track", 0, 100, 60, 1, "%", False),
    ("env_amt", "Env Amount", -100, 100, 18, 1, "%", False),
    ("f_attack", "Env Attack", 1, 4000, 2, 3, "ms", False),
    ("f_decay", "Env Decay", 5, 8000, 450, 3, "ms", False),
    ("f_sustain", "Env Sustain", 0, 100, 20, 1, "%", False),
    ("f_release", "Env Release", 5, 8000, 400, 3, "ms", False),
    ("vel_filter", "Vel Filter", 0, 100, 35, 1, "%", False),
    ("pmod", "Filter FM", 0, 100, 0, 1, "%", False),
    ("a_attack", "Attack", 0, 4000, 0, 3, "ms", False),
    ("a_decay", "Decay", 5, 8000, 2100, 3, "ms", False),
    ("a_sustain", "Sustain", 0, 100, 70, 1, "%", False),
    ("a_release", "Release", 5, 8000, 350, 3, "ms", False),
    ("vel_amp", "Vel Amp", 0, 100, 50, 1, "%", False),
    ("voices", "Voices", 1, 8, 5, 1, "", True),
    ("age", "Age", 0, 100, 30, 1, "%", False),
    ("width", "Width", 0, 100, 100, 1, "%", False),
    ("glide", "Glide", 0, 100, 0, 1, "%", False),
    ("tine", "Tine", 0, 100, 0, 1, "%", False),
    ("tine_decay", "Tine Decay", 20, 2000, 250, 3, "ms", False),
    ("swell", "Swell", 0, 100, 0, 1, "%", False),
    ("swell_rate", "Swell Rate", 0, 3, 2, 1, "", True),
    ("swell_shape", "Swell Shape", 0, 2, 0, 1, "", True),
    ("dirt", "Dirt", 0, 100, 15, 1, "%", False),
    ("comp", "Comp", 0, 100, 25, 1, "%", False),
    ("tone", "Tone", -100, 100, 0, 1, "%", False),
    ("scrub", "Scrub", 0, 100, 0, 1, "%", False),
    ("scrub_size", "Scrub Size", 0, 4, 2, 1, "", True),
    ("scrub_chance", "Scrub Chance", 0, 100, 50, 1, "%", False),
    ("scrub_reverse", "Scrub Reverse", 0, 100, 30, 1, "%", False),
    ("scrub_stutter", "Scrub Stutter", 0, 100, 30, 1, "%", False),
    ("scrub_freeze", "Scrub Freeze", 0, 1, 0, 1, "", True),
    ("scrub_seed", "Scrub Seed", 0, 999, 1, 1, "", True),
    ("space", "Space", 0, 100, 12, 1, "%", False),
    ("space_size", "Space Size", 0, 100, 50, 1, "%", False),
    ("level", "Level", -24, 6, -6, 1, "dB", False),
]
assert len(PARAM) == 45
INDEX = {z[0]: k for k, z in enumerate(PARAM)}

# name, pairs over the defaults
PRESETS = [
    ("Twin Keys", [("level", -8.4)]),
    ("Wide Double", [("detune", 55), ("age", 45), ("cutoff", 52), ("osc2", 60), ("space", 16), ("level", -8.5)]),
    ("Close Double", [("detune", 12), ("age", 15), ("width", 70), ("cutoff", 57), ("comp", 35), ("level", -8.1)]),
    ("Worn Double", [("detune", 48), ("age", 85), ("dirt", 38), ("cutoff", 50), ("tone", -20), ("comp", 40), ("level", -10.1)]),
    ("Plain Keys", [("width", 0), ("detune", 0), ("age", 10), ("osc2", 0), ("space", 0), ("dirt", 5), ("comp", 10), ("level", -8)]),
    ("Soft Pulse", [("wave", 100), ("pw", 42), ("osc2", 0), ("width", 0), ("cutoff", 50), ("env_amt", 10), ("space", 0), ("dirt", 8), ("level", -8.5)]),
    ("Round Saw", [("wave", 0), ("osc2", 35), ("osc2_wave", 0), ("width", 25), ("cutoff", 48), ("reso", 5), ("space", 5), ("level", -8.3)]),
    ("Mono Line", [("voices", 1), ("glide", 35), ("width", 40), ("osc2", 70), ("osc2_tune", -12), ("cutoff", 58), ("env_amt", 30), ("a_release", 180), ("level", -3)]),
    ("Tine Keys", [("tine", 55), ("tine_decay", 320), ("cutoff", 50), ("vel_filter", 55), ("a_decay", 2600), ("level", -8.6)]),
    ("Glass Tine", [("tine", 85), ("tine_decay", 700), ("wave", 20), ("cutoff", 42), ("osc2", 30), ("space", 22), ("space_size", 65), ("level", -9.2)]),
    ("Low Tine", [("tine", 40), ("tine_decay", 180), ("sub", 35), ("cutoff", 46), ("keytrack", 75), ("dirt", 25), ("level", -8.9)]),
    ("Bell Top", [("tine", 100), ("tine_decay", 1100), ("osc2", 0), ("wave", 80), ("cutoff", 38), ("a_sustain", 40), ("a_decay", 1600), ("space", 28), ("level", -8.7)]),
    ("Bar Swell", [("swell", 85), ("swell_rate", 2), ("swell_shape", 0), ("a_release", 900), ("space", 18), ("level", -4.8)]),
    ("Half Breather", [("swell", 65), ("swell_rate", 1), ("swell_shape", 1), ("cutoff", 52), ("comp", 40), ("level", -4.8)]),
    ("Note Bloom", [("swell", 100), ("swell_rate", 1), ("swell_shape", 2), ("a_release", 1200), ("f_attack", 600), ("env_amt", 35), ("space", 25), ("level", -0.4)]),
    ("Slow Tide", [("swell", 75), ("swell_rate", 3), ("swell_shape", 1), ("detune", 50), ("age", 50), ("a_release", 1500), ("space", 30), ("space_size", 75), ("level", -6.5)]),
    ("Cut Tape", [("scrub", 100), ("scrub_size", 2), ("scrub_chance", 60), ("scrub_reverse", 25), ("scrub_stutter", 25), ("scrub_seed", 7), ("level", -8.1)]),
    ("Backwards", [("scrub", 100), ("scrub_size", 3), ("scrub_chance", 80), ("scrub_reverse", 100), ("scrub_stutter", 0), ("scrub_seed", 21), ("a_release", 600), ("space", 20), ("level", -8.6)]),
    ("Stutter Bed", [("scrub", 90), ("scrub_size", 1), ("scrub_chance", 70), ("scrub_reverse", 10), ("scrub_stutter", 85), ("scrub_seed", 113), ("dirt", 25), ("level", -8.4)]),
    ("Shuffled Halves", [("scrub", 100), ("scrub_size", 4), ("scrub_chance", 85), ("scrub_reverse", 50), ("scrub_stutter", 40), ("scrub_seed", 404), ("swell", 60), ("swell_rate", 2), ("space", 40), ("level", -7.1)]),
    ("Bright Lid", [("cutoff", 72), ("reso", 18), ("env_amt", 28), ("f_decay", 700), ("tone", 15), ("level", -7.7)]),
    ("Dark Lid", [("cutoff", 38), ("reso", 8), ("env_amt", 8), ("keytrack", 75), ("tone", -25), ("dirt", 22), ("level", -9.3)]),
    ("Narrow Pulse", [("wave", 100), ("pw", 18), ("osc2_wave", 100), ("osc2", 45), ("cutoff", 54), ("reso", 22), ("level", -7.9)]),
    ("Growl Mod", [("pmod", 55), ("osc2", 25), ("osc2_tune", 12), ("cutoff", 48), ("reso", 30), ("dirt", 30), ("level", -8.9)]),
    ("Sub Floor", [("sub", 70), ("cutoff", 44), ("wave", 30), ("osc2_tune", -12), ("osc2", 40), ("comp", 45), ("space", 8), ("level", -7.2)]),
]
assert len(PRESETS) == 25


def pruefe():
    """The rows are what the engine can use as written: known ids, values in
    range, whole numbers where the row is whole, distinct names and rows."""
    namen = set()
    zeilen = set()
    for name, paare in PRESETS:
        if name in namen:
            raise SystemExit("Sorvel preset name twice: " + name)
        namen.add(name)
        gesehen = set()
        for k, v in paare:
            if k not in INDEX or k in gesehen:
                raise SystemExit("Sorvel preset %s: %s unknown or twice" % (name, k))
            gesehen.add(k)
            z = PARAM[INDEX[k]]
            if not (z[2] <= v <= z[3]) or (z[7] and v != int(v)):
                raise SystemExit("Sorvel preset %s: %s = %r does not fit its row" % (name, k, v))
        zeile = tuple(sorted((k, float(v)) for k, v in paare))
        if zeile in zeilen:
            raise SystemExit("Sorvel preset %s repeats another" % name)
        zeilen.add(zeile)


def include_text():
    pruefe()
    z = ["// Generated by tools/sorvel/sorvel_daten.py: edit that script, not this file.", ""]
    z.append("const qivtarn::ParamInfo kInfo[kAnzahlParam] = {")
    for p in PARAM:
        z.append("    {%s, %s, %s, %s, %s, %s, %s}," % (
            cstr(p[0]), cstr(p[1]), cfloat(p[2]), cfloat(p[3]), cfloat(p[4]), cfloat(p[5]), cstr(p[6])))
    z.append("};")
    z.append("")
    z.append("const bool kGanz[kAnzahlParam] = {%s};" % ", ".join("true" if p[7] else "false" for p in PARAM))
    z.append("")
    for k, (_, paare) in enumerate(PRESETS):
        z.append("static const PresetPaar kPaare%d[] = {%s};" % (
            k, ", ".join("{%s, %s}" % (cstr(i), cfloat(v)) for i, v in paare)))
    z.append("")
    z.append("const PresetQuelle kPresetQuellen[kAnzahlPresets] = {")
    for k, (name, paare) in enumerate(PRESETS):
        z.append("    {%s, kPaare%d, %d}," % (cstr(name), k, len(paare)))
    z.append("};")
    return "\n".join(z) + "\n"


def zahl(x):
    x = float(x)
    return int(x) if x == int(x) else x


def daten_js_text():
    """The preset names for the page, and the rows for its stand-in natives."""
    pruefe()
    werte = []
    for _, paare in PRESETS:
        w = [zahl(p[4]) for p in PARAM]
        for k, v in paare:
            w[INDEX[k]] = zahl(v)
        werte.append(w)
    daten = {
        "namen": [p[0] for p in PRESETS],
        "params": [{"id": p[0], "name": p[1], "min": zahl(p[2]), "max": zahl(p[3]), "start": zahl(p[4]),
                    "exp": zahl(p[5]), "unit": p[6], "ganz": bool(p[7])} for p in PARAM],
        "werte": werte,
    }
    return ("// Generated by tools/sorvel/sorvel_daten.py: edit that script, not this file.\n"
            "window.QIV_SORVEL_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n")


def main(argv):
    ziele = [(INC, include_text()), (JS, daten_js_text())]
    return schreibe_oder_pruefe(ziele, "tools/sorvel/sorvel_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
