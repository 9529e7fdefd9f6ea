#!/usr/bin/env python3
"""Single source of the Zirkov page's fixed data (web/zirkov/daten.js).

The host parameters are read from the engine's C++ table, the placeholder
pattern and sound names from the script, so the page starts with what the
device will send; the rest (zones, point and rhythm rows, algorithms, sound
blocks, spin steps, command words) is written here.

    zirkov_seite.py            rewrite web/zirkov/daten.js
    zirkov_seite.py --pruefe   exit 1 when it is out of date, or when a command
                               word names no function of the script
"""
import json
import os
import re
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
ZIEL = os.path.join(WURZEL, "web", "zirkov", "daten.js")
KERN = os.path.join(WURZEL, "kern", "zirkov", "Zirkov.cpp")
SKRIPTE = os.path.join(WURZEL, "scripts", "zirkov")

ZONEN = [["Kick", "#ff6040"], ["Clap", "#ffce54"], ["Snare", "#5ad2ff"], ["Hat", "#be82ff"]]

# [key, label, min, max, step]: the point fields the "Point" tab edits.
PUNKT = [
    ["vel", "Velocity", 0.05, 1, 0.01], ["dec", "Decay", 0.25, 4, 0.01], ["pan", "Pan", -1, 1, 0.01],
    ["off", "Offset", 0, 1, 0.01], ["zirkov", "Orbit", -180, 180, 1],
    ["pd", "Pitch wobble", 0, 1, 0.01], ["pb", "Wobble beats", 1, 32, 1],
    ["vd", "Level wobble", 0, 1, 0.01], ["vb", "Level beats", 1, 32, 1],
]
RHYTHMUS = [
    ["en", "Steps", 1, 16, 1], ["ek", "Hits", 1, 16, 1], ["er", "Rotate", 0, 15, 1],
    ["swg", "Swing", 0, 1, 0.01], ["ap", "Shape A", 0, 1, 0.01], ["aq", "Shape B", 0, 1, 0.01],
    ["as", "Seed", 0, 9999, 1],
]
ALGORITHMEN = ["Euclid", "Kepler", "Bounce", "Golden", "Cells", "Markov", "Ratchet"]
# Sound offsets by block, each [key, label]; offsets run -1 .. 1. The mute bit
# of a block silences that part of the sound.
KLANG = [
    ["Body", 1, [["sbl", "Level"], ["stn", "Tune"], ["ssw", "Sweep"], ["sst", "Sweep time"], ["sbd", "Decay"],
                 ["sfm", "FM"], ["srt", "Ratio"]]],
    ["Click", 2, [["scl", "Level"], ["sct", "Tone"]]],
    ["Noise", 4, [["snl", "Level"], ["snt", "Tone"], ["snd", "Decay"]]],
    ["Metal", 8, [["sml", "Level"], ["smd", "Decay"], ["sdr", "Drive"]]],
]
SPIN = [-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6]
KARTEN = ["Decay", "Velocity", "Reverb", "Pitch"]  # the script's map order
GLOB = {"raster": 0.3, "motion": 1, "char": 0, "brush": 0.2}
BEFEHLE = ["editorlebt", "editoroffen", "u_ab", "u_add", "u_arcm", "u_brush", "u_clear", "u_clk", "u_del", "u_fein",
           "u_freeze", "u_glob", "u_halt", "u_hoerer", "u_kexport", "u_kimport", "u_klang", "u_kopier", "u_einfueg",
           "u_krecall", "u_ksave", "u_move", "u_movem", "u_paint", "u_preset", "u_sclear", "u_sel", "u_set", "u_setm",
           "u_sopen", "u_spin", "u_strim", "u_wheel", "u_zone", "u_export", "u_import", "u_bgo", "u_bup", "u_bhome",
           "u_bprev", "u_bpick", "u_bstop", "u_bclose", "u_bfinder", "u_bfold", "u_spfad", "u_bdir"]


def lies(pfad):
    with open(pfad, encoding="utf-8") as f:
        return f.read()


def parameter():
    """[id, min, max, start] of every row of the engine's table, in order."""
    text = lies(KERN)
    block = text[text.index("kParam[kAnzahlParam] = {"):]
    block = block[:block.index("};")]
    zeilen = re.findall(r'\{"(\w+)",\s*"[^"]*",\s*(-?[\d.]+),\s*(-?[\d.]+),\s*(-?[\d.]+),', block)
    zahl = lambda t: int(float(t)) if float(t) == int(float(t)) else float(t)
    return [[i, zahl(a), zahl(b), zahl(s)] for i, a, b, s in zeilen]


def musterNamen():
    return re.findall(r'"name": "([^"]+)"', lies(os.path.join(SKRIPTE, "zirkov_muster.js")))


def klangNamen():
    text = lies(os.path.join(SKRIPTE, "zirkov_klang.js"))
    block = text[text.index("var KLANG_PRESETS = ["):]
    return re.findall(r'^\s*\["([^"]+)",', block, re.M)


def skriptFunktionen():
    namen = set()
    for d in os.listdir(SKRIPTE):
        if d.endswith(".js"):
            namen.update(re.findall(r"^function (\w+)\s*\(", lies(os.path.join(SKRIPTE, d)), re.M))
    return namen


def daten():
    p = parameter()
    if len(p) != 25:
        raise SystemExit("expected 25 parameter rows in " + KERN + ", found %d" % len(p))
    d = {
        "zonen": ZONEN, "punkt": PUNKT, "rhythmus": RHYTHMUS, "algorithmen": ALGORITHMEN, "klang": KLANG,
        "spin": SPIN, "karten": KARTEN, "params": p, "glob": GLOB, "befehle": BEFEHLE,
        "muster": musterNamen()[:12], "klangNamen": klangNamen()[:8],
    }
    return ("// Written by tools/zirkov/zirkov_seite.py; do not edit.\n"
            "window.ZIRKOV_D = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")


def main():
    fehlend = [b for b in BEFEHLE if b not in skriptFunktionen()]
    if fehlend:
        print("command words without a script function: " + " ".join(fehlend), file=sys.stderr)
        return 1
    return schreibe_oder_pruefe([(ZIEL, daten())], "tools/zirkov/zirkov_seite.py")


if __name__ == "__main__":
    sys.exit(main())
