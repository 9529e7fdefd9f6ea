#!/usr/bin/env python3
"""Single source of the Snarel parameter rows and factory presets.

Writes the engine's C++ table include and the page's data script from the
same rows. The presets are kept as (id, value) pairs over the defaults plus a
16-digit rhythm mask; the engine builds the full value rows from them at
first use.

    snarel_daten.py            rewrite kern/snarel/SnarelTabellen.inc and web/snarel/daten.js
    snarel_daten.py --pruefe   exit 1 when either is out of date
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
INC = os.path.join(WURZEL, "kern", "snarel", "SnarelTabellen.inc")
JS = os.path.join(WURZEL, "web", "snarel", "daten.js")

# id, label, min, max, default, skew, unit, whole, names of the values 0, 1, ...
PARAM = [
    ("rate", "Rate", 0, 6, 3, 1, "", True, ['1/4', '1/8', '1/8T', '1/16', '1/16T', '1/32', '1/32T']),
    ("mode", "Mode", 0, 5, 0, 1, "", True, ['Chord', 'Up', 'Down', 'Up/Dn', 'Random', 'Ping']),
    ("gate", "Gate", 5, 100, 50, 1, "%", False, None),
    ("swing", "Swing", 0, 100, 0, 1, "%", False, None),
    ("octaves", "Octaves", 1, 4, 1, 1, "", True, None),
    ("length", "Length", 1, 16, 16, 1, "", True, None),
    ("source", "Source", 0, 1, 0, 1, "", True, ['Bus', 'MIDI']),
    ("color", "Color", 0, 2, 0, 1, "", True, ['Triad', '7th', '9th']),
    ("l_chord", "Chord", 0, 1, 1, 1, "", True, None),
    ("l_bass", "Bass", 0, 1, 0, 1, "", True, None),
    ("l_top", "Top", 0, 1, 0, 1, "", True, None),
    ("l_oct", "Oct Up", 0, 1, 0, 1, "", True, None),
    ("l_accent", "Accent", 0, 1, 1, 1, "", True, None),
    ("l_fx", "FX", 0, 1, 1, 1, "", True, None),
    ("o2_shape", "Osc2 Shape", 0, 100, 0, 1, "%", False, None),
    ("o2_semi", "Osc2 Semi", -24, 24, 0, 1, "st", True, None),
    ("o2_mix", "Osc2 Mix", 0, 100, 40, 1, "%", False, None),
    ("unison", "Unison", 1, 7, 3, 1, "", True, None),
    ("detune", "Detune", 0, 100, 25, 1, "%", False, None),
    ("width", "Width", 0, 100, 70, 1, "%", False, None),
    ("sub", "Sub", 0, 100, 0, 1, "%", False, None),
    ("noise", "Noise", 0, 100, 0, 1, "%", False, None),
    ("f_type", "Filter", 0, 3, 0, 1, "", True, ['Ladder', 'LP', 'BP', 'HP']),
    ("cutoff", "Cutoff", 40, 18000, 3000, 3, "Hz", False, None),
    ("reso", "Reso", 0, 100, 20, 1, "%", False, None),
    ("drive", "Drive", 0, 100, 15, 1, "%", False, None),
    ("keytrack", "Key Track", 0, 100, 40, 1, "%", False, None),
    ("f_amt", "Env Amount", -100, 100, 30, 1, "%", False, None),
    ("f_atk", "Env Attack", 1, 2000, 1, 3, "ms", False, None),
    ("f_dec", "Env Decay", 5, 4000, 200, 3, "ms", False, None),
    ("lfo_rate", "LFO Rate", 0.1, 20, 5, 2, "Hz", False, None),
    ("lfo_amt", "LFO Amount", 0, 100, 0, 1, "%", False, None),
    ("atk", "Attack", 1, 4000, 5, 3, "ms", False, None),
    ("dec", "Decay", 5, 4000, 400, 3, "ms", False, None),
    ("sus", "Sustain", 0, 100, 100, 1, "%", False, None),
    ("rel", "Release", 3, 6000, 30, 3, "ms", False, None),
    ("accent", "Accent Amount", 0, 100, 50, 1, "%", False, None),
    ("level", "Level", -24, 6, -6, 1, "dB", False, None),
    ("dly_time", "Delay Time", 0, 3, 1, 1, "", True, ['1/8', '3/16', '1/4', '1/8T']),
    ("dly_fb", "Delay Feedback", 0, 90, 40, 1, "%", False, None),
    ("dly_mix", "Delay Mix", 0, 100, 25, 1, "%", False, None),
    ("rev_size", "Reverb Size", 0, 100, 50, 1, "%", False, None),
    ("rev_mix", "Reverb Mix", 0, 100, 20, 1, "%", False, None),
    ("chorus", "Chorus", 0, 100, 15, 1, "%", False, None),
    ("shift", "Octave Shift", -2, 2, 0, 1, "", True, None),
    ("seed", "Seed", 0, 999, 0, 1, "", True, None),
    ("chance", "Chance", 0, 100, 100, 1, "%", False, None),
    ("ratchet", "Ratchet", 0, 100, 0, 1, "%", False, None),
    ("fill", "Fill", 0, 2, 0, 1, "", True, ['Off', '4 bars', '8 bars']),
    ("pump", "Pump", 0, 100, 0, 1, "%", False, None),
    ("glide", "Glide", 0, 100, 0, 1, "%", False, None),
    ("rise", "Rise", 0, 100, 0, 1, "%", False, None),
]
assert len(PARAM) == 52
INDEX = {z[0]: k for k, z in enumerate(PARAM)}

# name, rhythm mask (digit d sounds at d / 9, 0 is a rest), pairs over the defaults
PRESETS = [
    ("Space Flutter", "9555955595559555", [("level", -6.8)]),
    ("Trance Pluck", "9555755597557555", [("level", -0.6), ("gate", 30), ("atk", 1), ("dec", 180), ("sus", 0), ("rel", 60), ("cutoff", 2200), ("f_amt", 55), ("f_dec", 160), ("reso", 30), ("unison", 5), ("detune", 35), ("dly_mix", 30)]),
    ("Supersaw Lead", "9999999999999999", [("level", -8.7), ("mode", 1), ("rate", 1), ("gate", 90), ("unison", 7), ("detune", 55), ("o2_mix", 60), ("cutoff", 6500), ("f_amt", 10), ("l_top", 1), ("rev_mix", 25), ("dly_mix", 18), ("width", 90)]),
    ("Offbeat Stab", "0909090909090909", [("level", -0.6), ("rate", 1), ("gate", 35), ("atk", 1), ("dec", 150), ("sus", 0), ("rel", 50), ("cutoff", 1800), ("f_amt", 60), ("f_dec", 120), ("l_bass", 1), ("unison", 4)]),
    ("Gated Pad", "9999999999999999", [("level", -11.1), ("gate", 85), ("atk", 120), ("rel", 250), ("cutoff", 2600), ("f_amt", 15), ("unison", 7), ("detune", 40), ("rev_size", 75), ("rev_mix", 40), ("dly_mix", 15), ("chorus", 40), ("l_oct", 1)]),
    ("Acid Line", "9559555995595559", [("level", -0.7), ("mode", 1), ("gate", 55), ("octaves", 2), ("unison", 1), ("detune", 0), ("f_type", 0), ("cutoff", 500), ("reso", 75), ("drive", 45), ("f_amt", 70), ("f_dec", 140), ("keytrack", 60), ("o2_mix", 0), ("sub", 40), ("dly_mix", 20), ("rev_mix", 8)]),
    ("Rolling Bass Arp", "9555955595559555", [("level", -8.1), ("mode", 3), ("gate", 45), ("octaves", 2), ("unison", 2), ("detune", 12), ("cutoff", 900), ("reso", 35), ("f_amt", 50), ("sub", 60), ("shift", -1), ("l_bass", 1), ("dly_mix", 12)]),
    ("Glass Cascade", "9555555595555555", [("level", -5.2), ("mode", 1), ("rate", 5), ("gate", 40), ("octaves", 3), ("unison", 3), ("detune", 20), ("cutoff", 8000), ("f_type", 1), ("reso", 15), ("f_amt", 0), ("dly_time", 0), ("dly_mix", 35), ("dly_fb", 55), ("rev_mix", 30), ("shift", 1)]),
    ("Night Drive", "9055905590559055", [("level", -7.7), ("mode", 3), ("rate", 1), ("gate", 60), ("unison", 5), ("detune", 30), ("cutoff", 1500), ("f_amt", 35), ("reso", 25), ("l_bass", 1), ("dly_time", 2), ("dly_mix", 35), ("rev_mix", 25)]),
    ("Hollow Pulse", "9595959595959595", [("level", -2.8), ("gate", 50), ("o2_shape", 100), ("o2_mix", 80), ("unison", 2), ("detune", 10), ("f_type", 2), ("cutoff", 1400), ("reso", 40), ("f_amt", 25), ("width", 50)]),
    ("Octave Bounce", "9555955595559555", [("level", -2.8), ("mode", 5), ("gate", 45), ("octaves", 2), ("unison", 3), ("cutoff", 3500), ("f_amt", 30), ("l_oct", 1), ("dly_mix", 22)]),
    ("Slow Bloom", "9999999999999999", [("level", -10.9), ("rate", 1), ("gate", 95), ("atk", 350), ("dec", 600), ("rel", 600), ("cutoff", 1200), ("f_atk", 600), ("f_amt", 60), ("f_dec", 1500), ("unison", 7), ("detune", 45), ("rev_size", 85), ("rev_mix", 45), ("chorus", 35)]),
    ("Neon Steps", "9555755595557555", [("level", -0.3), ("mode", 4), ("rate", 3), ("gate", 35), ("octaves", 3), ("unison", 3), ("cutoff", 3800), ("f_amt", 45), ("f_dec", 100), ("dly_mix", 30), ("rev_mix", 15)]),
    ("Wide Open", "9555955595559555", [("level", -9.3), ("unison", 7), ("detune", 70), ("width", 100), ("o2_mix", 70), ("cutoff", 9000), ("f_amt", 0), ("gate", 70), ("chorus", 30), ("rev_mix", 25), ("l_top", 1)]),
    ("Tight Sixteenths", "9755975597559755", [("level", -0.9), ("gate", 22), ("atk", 1), ("dec", 90), ("sus", 0), ("rel", 20), ("cutoff", 2600), ("f_amt", 40), ("f_dec", 70), ("unison", 3), ("dly_mix", 10), ("rev_mix", 8)]),
    ("Dub Chord", "9000900090009000", [("level", -2.6), ("rate", 1), ("gate", 40), ("dec", 300), ("sus", 20), ("cutoff", 1300), ("reso", 30), ("unison", 3), ("dly_time", 2), ("dly_fb", 70), ("dly_mix", 55), ("rev_size", 70), ("rev_mix", 30), ("l_bass", 1)]),
    ("Rising Tide", "9555955595559555", [("level", -8.6), ("gate", 70), ("atk", 40), ("cutoff", 900), ("f_amt", 80), ("f_atk", 900), ("f_dec", 1500), ("reso", 35), ("unison", 5), ("detune", 40), ("rev_mix", 30), ("dly_mix", 25), ("l_oct", 1)]),
    ("Square Dance", "9999999999999999", [("level", -6.8), ("mode", 1), ("rate", 1), ("gate", 55), ("o2_shape", 100), ("o2_mix", 100), ("o2_semi", 12), ("unison", 2), ("cutoff", 3000), ("f_amt", 30), ("dly_mix", 22)]),
    ("Sub Anchor", "9555955595559555", [("level", -9.3), ("mode", 2), ("gate", 60), ("octaves", 2), ("unison", 1), ("detune", 0), ("o2_mix", 20), ("sub", 80), ("cutoff", 700), ("reso", 20), ("f_amt", 30), ("shift", -1), ("l_bass", 1), ("dly_mix", 8), ("rev_mix", 5)]),
    ("Silk Sweep", "9999999999999999", [("level", -10.9), ("mode", 3), ("rate", 1), ("gate", 80), ("atk", 25), ("cutoff", 1600), ("f_type", 1), ("reso", 45), ("f_amt", 50), ("f_dec", 500), ("lfo_amt", 35), ("lfo_rate", 0.4), ("unison", 5), ("rev_size", 70), ("rev_mix", 35), ("chorus", 30)]),
    ("Staccato Rain", "9555555595555555", [("level", 4), ("mode", 4), ("rate", 5), ("gate", 18), ("octaves", 4), ("unison", 2), ("cutoff", 5000), ("f_amt", 20), ("dec", 70), ("sus", 0), ("rel", 25), ("dly_time", 0), ("dly_mix", 40), ("dly_fb", 50), ("rev_mix", 35)]),
    ("Deep Fifth", "9955995599559955", [("level", -8), ("mode", 5), ("rate", 1), ("gate", 70), ("unison", 4), ("detune", 25), ("cutoff", 1100), ("f_type", 0), ("reso", 30), ("drive", 35), ("f_amt", 35), ("o2_semi", 7), ("o2_mix", 50), ("sub", 35), ("shift", -1), ("l_bass", 1)]),
    ("Triplet Drift", "9555955595559555", [("level", -3.1), ("rate", 2), ("mode", 1), ("gate", 55), ("octaves", 2), ("unison", 4), ("detune", 30), ("cutoff", 3200), ("f_amt", 35), ("dly_time", 3), ("dly_mix", 40), ("dly_fb", 55), ("rev_mix", 25)]),
    ("Morning Haze", "9999999999999999", [("level", -17.6), ("rate", 1), ("gate", 90), ("atk", 200), ("rel", 400), ("cutoff", 2000), ("f_type", 1), ("f_amt", 10), ("unison", 6), ("detune", 35), ("width", 95), ("chorus", 55), ("rev_size", 90), ("rev_mix", 50), ("dly_mix", 25), ("dly_time", 2), ("l_top", 1)]),
    ("Gate Pump", "9555955595559555", [("level", -0.6), ("gate", 55), ("atk", 1), ("dec", 200), ("sus", 30), ("rel", 80), ("cutoff", 3200), ("f_amt", 35), ("f_dec", 140), ("reso", 25), ("unison", 5), ("detune", 35), ("pump", 75), ("dly_mix", 25), ("rev_mix", 12)]),
    ("Turnaround", "9755975597559755", [("level", 4.9), ("mode", 1), ("gate", 40), ("atk", 1), ("dec", 120), ("sus", 0), ("rel", 40), ("cutoff", 2400), ("f_amt", 45), ("f_dec", 110), ("unison", 4), ("detune", 30), ("octaves", 2), ("ratchet", 55), ("fill", 1), ("pump", 35), ("dly_mix", 28), ("rev_mix", 12)]),
    ("Build Lift", "9555955595559555", [("level", -4.3), ("gate", 60), ("atk", 1), ("dec", 160), ("sus", 20), ("rel", 60), ("cutoff", 1100), ("f_amt", 40), ("reso", 30), ("unison", 6), ("detune", 40), ("rise", 40), ("pump", 30), ("l_oct", 1), ("dly_mix", 25), ("rev_mix", 20)]),
    ("Acid Glide", "9559555995595559", [("level", -1.8), ("mode", 1), ("gate", 65), ("octaves", 2), ("unison", 1), ("detune", 0), ("f_type", 0), ("cutoff", 520), ("reso", 72), ("drive", 40), ("f_amt", 65), ("f_dec", 150), ("keytrack", 55), ("o2_mix", 0), ("sub", 35), ("glide", 60), ("dly_mix", 18), ("rev_mix", 8)]),
    ("Chance Flutter", "9555755595557555", [("level", 0.4), ("mode", 4), ("rate", 3), ("gate", 35), ("octaves", 3), ("unison", 3), ("detune", 25), ("cutoff", 3600), ("f_amt", 40), ("f_dec", 100), ("seed", 7), ("chance", 72), ("ratchet", 40), ("dly_mix", 32), ("rev_mix", 18)]),
    ("Pumped Pad", "9999999999999999", [("level", -11.5), ("rate", 1), ("gate", 92), ("atk", 60), ("rel", 250), ("cutoff", 2600), ("f_amt", 15), ("unison", 7), ("detune", 45), ("width", 95), ("pump", 85), ("rev_size", 75), ("rev_mix", 35), ("chorus", 35), ("l_top", 1)]),
    ("Trance Lift", "9755955597559555", [("level", -2.1), ("gate", 35), ("atk", 1), ("dec", 110), ("sus", 0), ("rel", 40), ("cutoff", 1800), ("f_amt", 50), ("f_dec", 100), ("reso", 30), ("unison", 5), ("detune", 35), ("ratchet", 35), ("fill", 2), ("pump", 55), ("rise", 20), ("l_bass", 1), ("l_oct", 1), ("dly_mix", 30), ("rev_mix", 15)]),
    ("Dice Snarel", "9555755595557555", [("level", 1.7), ("mode", 4), ("rate", 3), ("gate", 32), ("octaves", 2), ("unison", 4), ("detune", 32), ("cutoff", 2800), ("f_amt", 45), ("f_dec", 90), ("seed", 42), ("chance", 88), ("pump", 40), ("fill", 1), ("dly_mix", 28), ("rev_mix", 14)]),
]
assert len(PRESETS) == 32


def pruefe():
    """The rows are what the engine can use as written: known ids, values in
    range, whole numbers where the row is whole, distinct names and rows."""
    namen = set()
    zeilen = set()
    for name, maske, paare in PRESETS:
        if name in namen:
            raise SystemExit("Snarel preset name twice: " + name)
        namen.add(name)
        if len(maske) != 16 or not maske.isdigit():
            raise SystemExit("Snarel preset %s: the mask needs 16 digits" % name)
        gesehen = set()
        for k, v in paare:
            if k not in INDEX or k in gesehen:
                raise SystemExit("Snarel preset %s: %s unknown or twice" % (name, k))
            gesehen.add(k)
            z = PARAM[INDEX[k]]
            if not (z[2] <= v <= z[3]) or (z[7] and v != int(v)):
                raise SystemExit("Snarel preset %s: %s = %r does not fit its row" % (name, k, v))
        zeile = (maske, tuple(sorted(paare)))
        if zeile in zeilen:
            raise SystemExit("Snarel preset %s repeats another" % name)
        zeilen.add(zeile)


def art(z):
    if z[8]:
        return "gen::Auswahl"
    return "gen::Ganzzahl" if z[7] else "gen::Stetig"


def include_text():
    pruefe()
    z = ["// Generated by tools/snarel/snarel_daten.py: edit that script, not this file.", ""]
    for p in PARAM:
        if p[8]:
            z.append("static const char* const enum_%s[] = {%s, nullptr};" % (p[0], ", ".join(cstr(n) for n in p[8])))
    z.append("")
    z.append("const gen::ParamZeile kParam[kAnzahlParam] = {")
    for p in PARAM:
        z.append("    {{%s, %s, %s, %s, %s, %s, %s}, %s, %s}," % (
            cstr(p[0]), cstr(p[1]), cfloat(p[2]), cfloat(p[3]), cfloat(p[4]), cfloat(p[5]), cstr(p[6]), art(p),
            ("enum_" + p[0]) if p[8] else "nullptr"))
    z.append("};")
    z.append("")
    for k, (_, _, paare) in enumerate(PRESETS):
        z.append("static const PresetPaar kPaare%d[] = {%s};" % (
            k, ", ".join("{%s, %s}" % (cstr(i), cfloat(v)) for i, v in paare)))
    z.append("")
    z.append("const PresetQuelle kPresetQuellen[kAnzahlPresets] = {")
    for k, (name, maske, paare) in enumerate(PRESETS):
        z.append("    {%s, %s, kPaare%d, %d}," % (cstr(name), cstr(maske), k, len(paare)))
    z.append("};")
    return "\n".join(z) + "\n"


def zahl(x):
    """A value for the page: whole numbers without a fraction."""
    x = float(x)
    return int(x) if x == int(x) else x


def daten_js_text():
    pruefe()
    daten = {
        "namen": [p[0] for p in PRESETS],
        "params": [{"id": p[0], "name": p[1], "min": zahl(p[2]), "max": zahl(p[3]), "start": zahl(p[4]),
                    "exp": zahl(p[5]), "unit": p[6], "ganz": bool(p[7]), "enum": p[8] or []} for p in PARAM],
    }
    return ("// Generated by tools/snarel/snarel_daten.py: edit that script, not this file.\n"
            "window.QIV_SNAREL_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n")


def main(argv):
    ziele = [(INC, include_text()), (JS, daten_js_text())]
    return schreibe_oder_pruefe(ziele, "tools/snarel/snarel_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
