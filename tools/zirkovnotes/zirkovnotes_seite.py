#!/usr/bin/env python3
"""Single source of the Zirkov Notes editor's fixed data (web/zirkovnotes/daten.js).

The 20 host parameters are read from the kernel's C++ table and the 14 own
scales with their cents from the note script, so the page shows what the
device holds; kinds, menu entries, places and help texts are written here.

    zirkovnotes_seite.py            rewrite web/zirkovnotes/daten.js
    zirkovnotes_seite.py --pruefe   exit 1 when it is out of date
"""
import json
import os
import re
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
ZIEL = os.path.join(WURZEL, "web", "zirkovnotes", "daten.js")
KERN = os.path.join(WURZEL, "src", "dev_zirkovnotes.cpp")
NOTEN = os.path.join(WURZEL, "scripts", "zirkovnotes", "zirkovnotes_noten.js")

# Kind per parameter: "i" whole number, "p" percent, "ms" milliseconds,
# "m" menu, "t" toggle, "n" MIDI note.
ARTEN = {
    "range": "m", "okt": "i", "veltiefe": "p", "gate": "ms", "quelle": "m", "g_folgen": "t", "skala": "m",
    "root": "n", "g_stumm": "t", "walk": "p", "leap": "i", "richtung": "p", "gravity": "p", "motiv": "m",
    "vary": "p", "pause": "p", "seed": "i", "radius": "p", "angle": "p", "zone": "t",
}

# The two rows of controls under the drawing, left to right; "neu" is the NEW button.
REIHEN = [
    ["skala", "root", "range", "okt", "g_folgen", "g_stumm", "quelle", "zone", "gate", "veltiefe"],
    ["walk", "leap", "richtung", "gravity", "motiv", "vary", "pause", "seed", "neu", "radius", "angle"],
]
OBEN, REIHE_H, RAND = 169, 50, 4

HILFE = {
    "range": "How many octaves of the scale one turn of the circle spans.",
    "okt": "Shifts every note by whole octaves.",
    "veltiefe": "How much the hit's strength shapes the note's velocity; at 0 every note plays at velocity 100.",
    "gate": "How long each note sounds, in milliseconds.",
    "quelle": "Which point of the drum circle plays notes; All lets every point play.",
    "g_folgen": "Takes root and scale from the Maestrel while it announces a key.",
    "skala": "The own scale used while not following the Maestrel.",
    "root": "The own root note used while not following the Maestrel.",
    "g_stumm": "Silences the notes; hits are still shown.",
    "walk": "Chance that a hit steps on from the last note instead of taking the note of its angle.",
    "leap": "The widest step a walking melody takes, in scale steps.",
    "richtung": "Leans the walk upwards (positive) or downwards (negative).",
    "gravity": "Pulls walking notes back towards the chord tones.",
    "motiv": "Length of a motif that repeats; Off plays every hit fresh.",
    "vary": "Chance that a repeated motif changes one of its notes.",
    "pause": "Chance that a hit rests; soft hits rest more often.",
    "seed": "Start value of the random choices; the same seed plays the same melody.",
    "radius": "Raises the notes of points far out and lowers those near the centre; negative turns it round.",
    "angle": "How strongly a hit's angle on the circle picks its note.",
    "zone": "Gives the circle's quarters roles: hits in the first play the root, hits in the third always land on a chord tone.",
    "neu": "NEW: a fresh random seed, so a new melody.",
}


def lies(pfad):
    with open(pfad, encoding="utf-8") as f:
        return f.read()


def zahl(t):
    f = float(t)
    return int(f) if f == int(f) else f


def parameter():
    """[id, label, min, max, default] of the kernel's 20 rows, in order."""
    text = lies(KERN)
    block = text[text.index("kP[20] = {"):]
    block = block[:block.index("};")]
    zeilen = re.findall(r'\{\s*"(\w+)",\s*"([^"]*)",\s*(-?[\d.]+),\s*(-?[\d.]+),\s*(-?[\d.]+),', block)
    return [[i, l, zahl(a), zahl(b), zahl(s)] for i, l, a, b, s in zeilen]


def skalen():
    text = lies(NOTEN)
    block = text[text.index("var SKALEN = ["):]
    block = block[:block.index("];\n")]
    return [[n, [int(c) for c in z.split(",")]] for n, z in re.findall(r'\["([^"]+)",\s*\[([\d,\s]+)\]\]', block)]


def motivLaengen():
    text = lies(NOTEN)
    return [int(x) for x in re.search(r"var MOTIVLAENGEN = \[([\d,\s]+)\]", text).group(1).split(",")]


def eintraege(pid, sk):
    if pid == "skala":
        return [n for n, _ in sk]
    if pid == "range":
        return ["1 octave", "2 octaves", "3 octaves"]
    if pid == "quelle":
        return ["All points"] + ["Point %d" % i for i in range(1, 17)]
    if pid == "motiv":
        return ["Off" if n == 0 else "%d notes" % n for n in motivLaengen()]
    return None


def daten():
    p = parameter()
    sk = skalen()
    if len(p) != 20 or len(sk) != 14:
        raise SystemExit("expected 20 parameters and 14 scales, found %d and %d" % (len(p), len(sk)))
    ids = [z[0] for z in p]
    if sorted(ids) != sorted(ARTEN) or sorted(sum(REIHEN, [])) != sorted(ids + ["neu"]):
        raise SystemExit("the kinds or rows do not name the kernel's parameters")
    orte = {}
    for r, reihe in enumerate(REIHEN):
        b = 1062 / len(reihe)
        for k, pid in enumerate(reihe):
            orte[pid] = [round(k * b + RAND), OBEN + RAND + r * REIHE_H, round(b - 2 * RAND), REIHE_H - 2 * RAND]
    params = []
    for pid, label, lo, hi, std in p:
        e = {"id": pid, "label": label, "min": lo, "max": hi, "std": std, "art": ARTEN[pid], "ort": orte[pid]}
        m = eintraege(pid, sk)
        if m is not None:
            if len(m) != hi - lo + 1:
                raise SystemExit("menu %s has %d entries for %d values" % (pid, len(m), hi - lo + 1))
            e["menue"] = m
        params.append(e)
    d = {"breite": 1062, "hoehe": OBEN + len(REIHEN) * REIHE_H + RAND, "mini": 169, "params": params,
         "neu": orte["neu"], "skalen": sk, "hilfe": HILFE}
    return ("// Written by tools/zirkovnotes/zirkovnotes_seite.py; do not edit.\n"
            "window.ZIRKOVNOTES_D = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")


if __name__ == "__main__":
    sys.exit(schreibe_oder_pruefe([(ZIEL, daten())], "tools/zirkovnotes/zirkovnotes_seite.py"))
