#!/usr/bin/env python3
"""Single source of the Ombrel parameter and preset tables.

Writes the C++ table include of the engine: the 237 rows with their choice
lists and descriptions, the 14 categories, the 151 presets and the order in
which the engine copies rows into the kernel.

    ombrel_daten.py             rewrite kern/ombrel/OmbrelTabellen.inc and web/ombrel/daten.js
    ombrel_daten.py --pruefe    exit 1 when either is out of date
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
from ombrel_presets import KATEGORIEN, PRESETS  # noqa: E402
from ombrel_texte import TEXTE  # noqa: E402

WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "ombrel", "OmbrelTabellen.inc")
DATEN_JS = os.path.join(WURZEL, "web", "ombrel", "daten.js")

STETIG, GANZ, WAHL = 0, 1, 2

BANK = ["Glimmer", "Ascend", "Nebula", "Slide", "Mirror", "Chime", "Afterglow", "Shiver", "Wobble",
        "Flutter", "Waver", "Choir", "Mouth", "Window", "Cleft", "Whirl", "Sweep", "Hollow",
        "Undertow", "Doubler", "Intervals", "Cavern", "Grime", "Tunnel", "Alloy", "Clang", "Scatter",
        "Murmur", "Thump", "Squelch", "Grit", "Stagger", "Dust", "Sparks", "Incline", "Vowel",
        "Backlong", "Backshort", "Backloop"]

ENUMS = {
    "quelle": ["Off", "Light", "LFO 1", "LFO 2", "Random 1", "Random 2", "Stick X", "Stick Y", "Steps",
               "Buzz 1 Mod", "Buzz 2 Mod", "Env", "Press", "Wheel", "Tone 1", "Tone 2", "Swarm 1 Env",
               "Swarm 2 Env", "Swarm 3 Env", "Swarm 4 Env", "Buzz 1 Env", "Buzz 2 Env", "Tone 2 Env",
               "Pulser", "Step Gate", "Ext Env", "Ext Gate"],
    "aus_an": ["Off", "On"],
    "bereich": ["Slow", "Fast"],
    "lage": ["Lo", "Hi"],
    "tonwelle": ["Tri", "Saw", "Pulse", "Saw Morph", "Sine Morph", "Sine"],
    "fmart": ["Lin", "Exp"],
    "tastmodus": ["Single", "Twin", "Split"],
    "filter": ["LP", "BP"],
    "programm": ["Bypass", "Halo", "Vault", "Echo", "Rewind", "Swirl", "Throb", "Phase", "Jet", "Bell",
                 "Octave", "Crush", "Strings"] + BANK,
    "takt": ["Steps", "LFO 1", "LFO 2", "Buzz 1 Mod", "Buzz 2 Mod", "Pulser", "Ext Gate"],
    "stufen": ["3", "4", "5"],
    "schrittrate": ["4/1", "2/1", "1/1", "1/2", "1/2T", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T",
                    "1/32", "Pulser", "LFO 1", "LFO 2", "Buzz 1 Mod", "Buzz 2 Mod", "Ext Gate"],
    "lauf": ["Off", "On", "Transport"],
    "ausloeser": ["Off", "Swarm 1", "Swarm 2", "Swarm 3", "Swarm 4", "Buzz 1", "Buzz 2", "All Swarms"],
    "ziel": ["Tone 1 Pitch", "Tone 2 Pitch", "Tone 1 Shape", "Tone 2 Shape", "Filter L", "Filter R", "Reso",
             "FX P1", "FX P2", "FX P3", "Buzz 1 Pitch", "Buzz 2 Pitch", "Buzz Rate", "Swarm Sag", "Drive",
             "Level", "Open Swarm 1", "Open Swarm 2", "Open Swarm 3", "Open Swarm 4", "Open Buzz 1",
             "Open Buzz 2"],
    "schwarmwelle": ["Saw", "Square", "Triangle", "Sine"],
    "buzzwelle": ["Pulse", "Saw", "Triangle", "Sine"],
    "kmodus": ["Keys", "Arp", "Seq"],
    "kuhr": ["Live", "Internal"],
    "krate": ["4/1", "2/1", "1/1", "1/2", "1/2T", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32"],
    "richtung": ["Up", "Down", "Ping Pong", "Random"],
    "variation": ["Off", "x1", "x2", "x3"],
    "seqlauf": ["Stop", "Free", "Key"],
    "druck": ["Pressure", "ASR", "AD", "Loop", "Random"],
    "skala": ["Semitones", "Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Aeolian", "Locrian",
              "Blues Major", "Blues Minor", "Penta Major", "Penta Minor", "Folk", "Japanese", "Gamelan",
              "Gypsy", "Arabian", "Flamenco", "Whole Tone"],
    "grundton": ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"],
}


def _zeilen():
    z = []

    def f(i, label, lo, hi, start, skew=1.0, unit="", art=STETIG, wahl=None):
        if wahl is not None:
            art = WAHL
            assert lo == 0 and hi == len(ENUMS[wahl]) - 1, i
        z.append((i, label, float(lo), float(hi), float(start), float(skew), unit, art, wahl))

    def pz(i, label, start):  # a "%" row
        f(i, label, 0, 1, start, unit="%")

    tunes = [(16, 150), (20, 196), (40, 494), (60, 1047), (60, 2349)]
    tdef = [[37.9, 42.6, 53, 74.4, 75.8], [41.2, 61.8, 82.7, 124.3, 125.4], [66.6, 97.1, 133.3, 199.9, 201.2],
            [35.6, 71.3, 142, 213.5, 284.7]]
    for s in range(1, 5):
        for t in range(1, 6):
            lo, hi = tunes[t - 1]
            f("s%dt%d" % (s, t), "Swarm %d Tune %d" % (s, t), lo, hi, tdef[s - 1][t - 1], skew=3, unit="Hz")
        f("s%dmu" % s, "Swarm %d Mute" % s, 0, 31, 0, art=GANZ)
        f("s%dmo" % s, "Swarm %d Mod" % s, 0, 31, 31, art=GANZ)
        pz("s%dsag" % s, "Swarm %d Sag" % s, 0)
        f("s%dms" % s, "Swarm %d Mod Src" % s, 0, 26, 0, wahl="quelle")
        f("s%dma" % s, "Swarm %d Mod Amt" % s, -1, 1, 0)
        f("s%drel" % s, "Swarm %d Release" % s, 5, 30000, 2500, skew=4, unit="ms")
        f("s%dhold" % s, "Swarm %d Hold" % s, 0, 1, 1 if s == 1 else 0, wahl="aus_an")
        pz("s%dlev" % s, "Swarm %d Level" % s, 0.7)
        f("s%dpan" % s, "Swarm %d Pan" % s, -1, 1, [-0.6, 0.6, -0.2, 0.2][s - 1])
    f("sattk", "Swarm Attack", 5, 30000, 1800, skew=4, unit="ms")
    f("drift", "Swarm Drift", 0, 1, 0.12, skew=1.5, unit="%")
    for b in (1, 2):
        f("b%drate" % b, "Buzz %d Rate" % b, 0, 1, [0.35, 0.5][b - 1])
        f("b%drr" % b, "Buzz %d Rate Range" % b, 0, 1, 0, wahl="bereich")
        f("b%dpit" % b, "Buzz %d Pitch" % b, 0, 48, [12, 19][b - 1], unit="st")
        f("b%dpr" % b, "Buzz %d Pitch Range" % b, 0, 1, 0, wahl="lage")
        f("b%dfm" % b, "Buzz %d FM" % b, 0, 1, 0, wahl="aus_an")
        f("b%dam" % b, "Buzz %d AM" % b, 0, 1, 1, wahl="aus_an")
        f("b%dhold" % b, "Buzz %d Hold" % b, 0, 1, 0, wahl="aus_an")
        pz("b%dlev" % b, "Buzz %d Level" % b, 0.5)
    pz("bnoi", "Buzz Noise", 0)
    pz("bpan", "Buzz Spread", 0.3)
    pz("tsub", "Tone Sub", 0)
    f("batk", "Buzz Attack", 1, 30000, 40, skew=4, unit="ms")
    f("brel", "Buzz Release", 5, 30000, 600, skew=4, unit="ms")
    for t in (1, 2):
        f("t%dwave" % t, "Tone %d Wave" % t, 0, 5, 1, wahl="tonwelle")
        pz("t%dshape" % t, "Tone %d Shape" % t, 0.5)
        f("t%doct" % t, "Tone %d Octave" % t, -4, 3, 0, art=GANZ)
        f("t%dtune" % t, "Tone %d Tune" % t, -6, 6, 0, unit="st")
        pz("t%dfm" % t, "Tone %d FM" % t, 0)
        f("t%dhold" % t, "Tone %d Hold" % t, 0, 1, 0, wahl="aus_an")
        pz("t%dlev" % t, "Tone %d Level" % t, 0.6)
        f("t%dpan" % t, "Tone %d Pan" % t, -1, 1, [-0.25, 0.25][t - 1])
    f("tfmsrc", "Tone FM Source", 0, 26, 2, wahl="quelle")
    f("tfmmode", "Tone FM Mode", 0, 1, 1, wahl="fmart")
    f("tsync", "Tone Sync", 0, 1, 0, wahl="aus_an")
    pz("txmod", "Tone X-Mod", 0)
    f("tatt", "Tone Attack", 1, 20000, 8, skew=4, unit="ms")
    f("tdec", "Tone Decay", 1, 20000, 600, skew=4, unit="ms")
    pz("tsus", "Tone Sustain", 0.7)
    f("trel", "Tone Release", 1, 20000, 400, skew=4, unit="ms")
    f("tloop", "Tone Loop", 0, 1, 0, wahl="aus_an")
    f("tkey", "Key Mode", 0, 2, 0, wahl="tastmodus")
    f("tsplit", "Split Point", 0, 127, 60, art=GANZ)
    pz("tglide", "Glide", 0)
    pz("tvel", "Velocity", 0.5)
    f("flf", "Filter Left Freq", 20, 20000, 450, skew=3, unit="Hz")
    pz("flr", "Filter Left Reso", 0.25)
    f("flm", "Filter Left Mode", 0, 1, 0, wahl="filter")
    f("frf", "Filter Right Freq", 20, 20000, 520, skew=3, unit="Hz")
    pz("frr", "Filter Right Reso", 0.25)
    f("frm", "Filter Right Mode", 0, 1, 0, wahl="filter")
    f("flink", "Filter Link", 0, 1, 0, wahl="aus_an")
    pz("drgain", "Drive Gain", 0)
    pz("drdirt", "Drive Dirt", 0.5)
    f("fxl", "FX Left Program", 0, 51, 0, wahl="programm")
    f("fxr", "FX Right Program", 0, 51, 0, wahl="programm")
    for n in (1, 2, 3):
        pz("fxp%d" % n, "FX P%d" % n, 0.5)
    pz("fxmix", "FX Mix", 0.3)
    pz("fxlev", "FX Level", 1)
    pz("light", "Light", 0)
    f("l1rate", "LFO 1 Rate", 0.005, 10, 0.12, skew=3, unit="Hz")
    pz("l1shape", "LFO 1 Shape", 1)
    f("l2rate", "LFO 2 Rate", 0.1, 200, 4, skew=3, unit="Hz")
    pz("l2shape", "LFO 2 Shape", 1)
    f("r1clk", "Random 1 Clock", 0, 6, 0, wahl="takt")
    f("r2clk", "Random 2 Clock", 0, 6, 2, wahl="takt")
    f("stkx", "Stick X", -1, 1, 0)
    f("stky", "Stick Y", -1, 1, 0)
    for n, v in enumerate([0.2, 0.55, 0.35, 0.8, 0.5], 1):
        pz("sv%d" % n, "Step %d Value" % n, v)
    f("sgate", "Steps Gates", 0, 31, 31, art=GANZ)
    f("sstages", "Steps Stages", 0, 2, 2, wahl="stufen")
    f("srate", "Steps Rate", 0, 17, 5, wahl="schrittrate")
    f("srun", "Steps Run", 0, 2, 0, wahl="lauf")
    f("strig", "Steps Trigger", 0, 7, 0, wahl="ausloeser")
    for m in range(1, 7):
        f("m%dsrc" % m, "Matrix %d Source" % m, 0, 26, 0, wahl="quelle")
        f("m%ddst" % m, "Matrix %d Dest" % m, 0, 21, 0, wahl="ziel")
        f("m%damt" % m, "Matrix %d Amount" % m, -1, 1, 0)
    f("gain", "Master Gain", -36, 12, -10, unit="dB")
    f("bfmd", "Buzz FM Depth", 0, 12, 5.9, unit="st")
    pz("b2noi", "Buzz 2 Noise", 0)
    f("b2atk", "Buzz 2 Attack", 1, 30000, 40, skew=4, unit="ms")
    f("b2rel", "Buzz 2 Release", 5, 30000, 600, skew=4, unit="ms")
    f("b2fmd", "Buzz 2 FM Depth", 0, 12, 5.9, unit="st")
    f("b1pan", "Buzz 1 Pan", -1, 1, 0)
    f("b2pan", "Buzz 2 Pan", -1, 1, 0)
    f("t2att", "Tone 2 Attack", 1, 20000, 8, skew=4, unit="ms")
    f("t2dec", "Tone 2 Decay", 1, 20000, 600, skew=4, unit="ms")
    pz("t2sus", "Tone 2 Sustain", 0.7)
    f("t2rel", "Tone 2 Release", 1, 20000, 400, skew=4, unit="ms")
    f("stkxo", "Stick X Offset", -1, 1, 0)
    f("stkyo", "Stick Y Offset", -1, 1, 0)
    f("pulse", "Pulser Rate", 0.05, 80, 2, skew=3, unit="Hz")
    pz("xlev", "Ext Level", 0)
    f("xpan", "Ext Balance", -1, 1, 0)
    pz("plev", "Preamp Level", 0)
    f("ppan", "Preamp Pan", -1, 1, 0)
    f("pgain", "Preamp Gain", 0, 40, 12, unit="dB")
    f("fatk", "Follower Attack", 0.5, 500, 5, skew=3, unit="ms")
    f("frel", "Follower Release", 5, 3000, 200, skew=3, unit="ms")
    pz("pthr", "Gate Threshold", 0.2)
    # keys
    f("kmode", "Keys Mode", 0, 2, 0, wahl="kmodus")
    f("kkeep", "Keys Latch", 0, 1, 0, wahl="aus_an")
    f("kclk", "Keys Clock", 0, 1, 0, wahl="kuhr")
    f("kbpm", "Keys Tempo", 10, 300, 120)
    f("kdiv", "Keys Rate", 0, 11, 7, wahl="krate")
    f("kdir", "Keys Direction", 0, 3, 0, wahl="richtung")
    f("kvar", "Arp Variation", 0, 3, 0, wahl="variation")
    f("kint", "Arp Interval", 1, 12, 12, unit="st", art=GANZ)
    f("krl", "Rhythm Length", 1, 8, 1, art=GANZ)
    f("krm", "Rhythm Pattern", 0, 255, 255, art=GANZ)
    f("ksl", "Seq Length", 2, 16, 16, art=GANZ)
    f("ksr", "Seq Run", 0, 2, 2, wahl="seqlauf")
    f("kleg", "Legato", 0, 1, 0, wahl="aus_an")
    f("kvs", "Vibrato Speed", 0.1, 15, 5, skew=2, unit="Hz")
    f("kvd", "Vibrato Depth", 0, 2, 0, unit="st")
    f("kvl", "Vibrato Delay", 0, 3000, 0, skew=2, unit="ms")
    f("kvp", "Vibrato Press", 0, 2, 0, unit="st")
    f("kpm", "Press Mode", 0, 4, 0, wahl="druck")
    f("kpr", "Press Rise", 1, 10000, 100, skew=4, unit="ms")
    f("kpf", "Press Fall", 1, 10000, 400, skew=4, unit="ms")
    f("kscl", "Keys Scale", 0, 18, 0, wahl="skala")
    f("kroo", "Keys Root", 0, 11, 0, wahl="grundton")
    for s in range(1, 5):
        f("s%dwave" % s, "Swarm %d Wave" % s, 0, 3, 0, wahl="schwarmwelle")
        f("s%doct" % s, "Swarm %d Octave" % s, -2, 2, 0, art=GANZ)
    for b in (1, 2):
        f("b%dwave" % b, "Buzz %d Wave" % b, 0, 3, 0, wahl="buzzwelle")
        f("b%doct" % b, "Buzz %d Octave" % b, -2, 2, 0, art=GANZ)
    f("tkeys", "Keys to Drones", 0, 1, 0, wahl="aus_an")
    f("follow", "Follow Maestrel", 0, 1, 1, wahl="aus_an")
    for n, v in enumerate([48, 48, 60, 48, 51, 48, 55, 58, 48, 48, 60, 48, 63, 55, 53, 51], 1):
        f("kn%d" % n, "Seq Note %d" % n, 0, 127, v, art=GANZ)
    f("kng", "Seq Gates", 0, 65535, 65535, art=GANZ)
    return z


PARAM = _zeilen()
assert len(PARAM) == 237
assert len(ENUMS) == 26
INDEX = {z[0]: k for k, z in enumerate(PARAM)}
assert INDEX["gain"] == 161 and INDEX["kmode"] == 184 and INDEX["s1wave"] == 206 and INDEX["tkeys"] == 218
PRESET_WERTE = 218


def kern_reihen():
    """Rows the engine copies into the kernel, in the kernel's member order."""
    r = list(range(0, 108)) + [INDEX["tkeys"]] + list(range(108, 162)) + [INDEX["follow"]]
    r += list(range(162, 184)) + list(range(197, 204)) + list(range(206, 218))
    assert len(r) == 205
    return r


def werte(aenderungen, name):
    w = [z[4] for z in PARAM[:PRESET_WERTE]]
    for k, v in aenderungen.items():
        if k not in INDEX or INDEX[k] >= PRESET_WERTE:
            raise SystemExit("Ombrel preset %s: no preset row %s" % (name, k))
        if isinstance(v, str):  # a choice by its name
            wahl = PARAM[INDEX[k]][8]
            if wahl is None or v not in ENUMS[wahl]:
                raise SystemExit("Ombrel preset %s: %s has no choice %r" % (name, k, v))
            v = ENUMS[wahl].index(v)
        w[INDEX[k]] = float(v)
    for k, x in enumerate(w):
        z = PARAM[k]
        if not (z[2] <= x <= z[3]):
            raise SystemExit("Ombrel preset %s: %s = %r outside %r .. %r" % (name, z[0], x, z[2], z[3]))
        if z[7] != STETIG and x != int(x):
            raise SystemExit("Ombrel preset %s: %s = %r is not a step" % (name, z[0], x))
    return w


def presets():
    aus = []
    for kategorie in KATEGORIEN:
        for name, text, aend in PRESETS[kategorie]:
            aus.append((name, kategorie, text, werte(aend, name)))
    namen = [p[0] for p in aus]
    assert len(set(namen)) == len(namen), "duplicate preset name"
    assert len(aus) == 151
    return aus


def include_text():
    zeilen = ["// Generated by tools/ombrel/ombrel_daten.py: edit that script, not this file.", ""]
    for key, namen in ENUMS.items():
        zeilen.append("static const char* const kWahl_%s[] = {%s, nullptr};" % (key, ", ".join(cstr(n) for n in namen)))
    zeilen.append("")
    zeilen.append("const Zeile kParam[kAnzahlParam] = {")
    arten = {STETIG: "gen::Stetig", GANZ: "gen::Ganzzahl", WAHL: "gen::Auswahl"}
    for (i, label, lo, hi, start, skew, unit, art, wahl) in PARAM:
        zeilen.append("    {{%s, %s, %s, %s, %s, %s, %s}, %s, %s,\n     %s}," % (
            cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start), cfloat(skew), cstr(unit), arten[art],
            ("kWahl_" + wahl) if wahl else "nullptr", cstr(TEXTE.get(i, ""))))
    zeilen.append("};")
    zeilen.append("")
    zeilen.append("const char* const kKategorien[%d] = {%s, nullptr};" % (
        len(KATEGORIEN) + 1, ", ".join(cstr(k) for k in KATEGORIEN)))
    zeilen.append("")
    ps = presets()
    for k, p in enumerate(ps):
        zeilen.append("static const float kWerte%d[%d] = {%s};" % (k, PRESET_WERTE, ", ".join(cfloat(x) for x in p[3])))
    zeilen.append("")
    zeilen.append("// Also the records preset(i) hands out: constant, so a pointer stays valid on any thread.")
    zeilen.append("const gen::PresetZeile kPresets[kAnzahlPresets] = {")
    for k, p in enumerate(ps):
        zeilen.append("    {%s, %s, %s, kWerte%d, %d}," % (cstr(p[0]), cstr(p[1]), cstr(p[2]), k, PRESET_WERTE))
    zeilen.append("};")
    zeilen.append("")
    zeilen.append("const KernGlied kKernGlieder[kAnzahlKern] = {")
    for r in kern_reihen():
        zeilen.append("    {%d, &obgen::Kern::%s}," % (r, PARAM[r][0]))
    zeilen.append("};")
    return "\n".join(zeilen) + "\n"


def _zahl(x):
    return int(x) if float(x).is_integer() else x


def daten_js_text():
    """The page's data script: rows by id, the choice lists, the presets."""
    listen = list(ENUMS)
    params = {}
    for (i, label, lo, hi, start, skew, unit, art, wahl) in PARAM:
        params[i] = [label, unit, art, listen.index(wahl) if wahl else -1, _zahl(lo), _zahl(hi), _zahl(start),
                     _zahl(skew)]
    daten = {"params": params, "enums": [ENUMS[k] for k in listen],
             "presets": [[p[0], p[1], p[2]] for p in presets()]}
    return ("// Generated by tools/ombrel/ombrel_daten.py from the engine tables: edit that script.\n"
            "window.QIV_DATEN = " + json.dumps(daten, ensure_ascii=False, separators=(",", ":")) + ";\n")


def main(argv):
    ziele = [(INC, include_text()), (DATEN_JS, daten_js_text())]
    return schreibe_oder_pruefe(ziele, "tools/ombrel/ombrel_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
