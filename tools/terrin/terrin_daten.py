#!/usr/bin/env python3
"""Single source of Terrin's 64 factory presets.

Each row: name, category, the (parameter id, value) pairs it sets, its line.
Parameters a row does not name keep their defaults; line steps it does not
give are 0. The generator refuses a row outside its category's pattern.

The page's tables come from here too: the parameter rows and the phrase
lengths, both checked against the engine's tables.

    terrin_daten.py            rewrite kern/terrin/TerrinPresets.inc and web/terrin/daten.js
    terrin_daten.py --pruefe   exit 1 when either is out of date
"""
import json
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cstr, roh_tafel  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "terrin", "TerrinPresets.inc")
JS = os.path.join(WURZEL, "web", "terrin", "daten.js")
TAFELN = os.path.join(WURZEL, "kern", "terrin", "TerrinTafeln.cpp")
KERN = os.path.join(WURZEL, "kern", "terrin", "Terrin.cpp")

IDS = ["terrin", "every", "phrase", "gap", "steps", "dens", "vel", "build", "rise", "reg", "hold", "chord",
       "gate", "acc", "seed", "ground", "rate", "src"]

# id, name, min, max, start, whole
PARAMS = [
    ("terrin", "Terrin in", 1, 8, 4, True), ("every", "Every", 0, 16, 8, True), ("phrase", "Phrase", 0, 7, 0, True),
    ("gap", "Gap", 0, 200, 50, False), ("steps", "Steps", 2, 16, 5, True), ("dens", "Density", 0, 100, 100, False),
    ("vel", "Velocity", 1, 127, 90, True), ("build", "Build", 0, 100, 40, False), ("rise", "Rise", -7, 7, 0, True),
    ("reg", "Register", -3, 3, 0, True), ("hold", "Hold", 0, 16, 0, True), ("chord", "Chord", 0, 3, 0, True),
    ("gate", "Gate", 5, 200, 70, False), ("acc", "Accent", 0, 100, 70, False), ("seed", "Seed", 1, 999, 1, True),
    ("ground", "Ground", 0, 100, 60, False), ("rate", "Rate", 0, 3, 2, True), ("src", "Source", 0, 1, 0, True),
]
# Phrase length in beats per `phrase` value; 0 = from the gap.
PHRASEN = [0.0, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0]

FORMEN = [
    [0, 2, 4, 2, 0], [0, 4, 7, 4, 0], [0, 2, 4, 7, 9, 7, 4, 2], [0, 1, 2, 3, 4, 5], [0, 2, 4, 7, 4, 2], [0, 2, 1],
    [0, 4, 9, 4, 12, 9, 4, 0], [0, 0, 4, 0, 7], [0, 1, 0, -1, 0, 2, 1, 0], [0, 3, 1, 4, 2], [0, 2, 4, 5, 4, 2],
    [7, 5, 4, 2, 0, 2], [0, 0, 2, 0, 4, 2, 0], [0, 1, 2, 3, 4, 5, 6, 7], [0, 1, 0, 2, 0, 3], [0, 4, 2, 6, 4, 8],
]


def F(i):
    return FORMEN[i]


def zeilen():
    z = []
    # Classic: terrin 4, every 8, automatic phrase; vel one more per row.
    for k, (name, gap, steps, ground, rate, form) in enumerate([
            ("Home Run", 15, 5, 55, 2, 0), ("Three Times", 25, 3, 50, 2, 5), ("Open Door", 40, 5, 45, 1, 1),
            ("Last Step", 20, 6, 60, 3, 3), ("Soft Terrining", 35, 6, 40, 1, 10), ("Straight In", 10, 4, 65, 2, 9),
            ("Long Reach", 30, 8, 50, 2, 2), ("Clear Cut", 12, 5, 58, 3, 7)]):
        z.append((name, "Classic", [("terrin", 4), ("every", 8), ("phrase", 0), ("gap", gap), ("steps", steps),
                                    ("vel", 88 + k), ("ground", ground), ("rate", rate)], F(form)))
    # Quick: every 4, automatic phrase, vel 95.
    for name, terrin, gap, steps, build, ground, rate, form in [
            ("Tick Fill", 1, 40, 3, 60, 70, 2, 5), ("Snap Back", 2, 30, 4, 50, 60, 3, 9),
            ("Fast Three", 1, 25, 3, 70, 55, 3, 0), ("Short Roll", 2, 50, 6, 40, 65, 3, 3),
            ("Hand Clap", 1, 60, 4, 80, 50, 2, 12), ("Quick Turn", 2, 35, 5, 55, 62, 2, 1),
            ("Flick", 1, 45, 3, 65, 52, 3, 14), ("Bar End", 2, 28, 6, 75, 68, 2, 10)]:
        z.append((name, "Quick", [("terrin", terrin), ("every", 4), ("phrase", 0), ("gap", gap), ("steps", steps),
                                  ("vel", 95), ("ground", ground), ("rate", rate), ("build", build)], F(form)))
    # Long: terrin 8, every 16, build 50; vel one more per row.
    for k, (name, gap, steps, ground, rate, hold, form) in enumerate([
            ("Slow Tide", 20, 8, 50, 1, 4, 6), ("Far Shore", 15, 7, 45, 1, 6, 2), ("Wide Arc", 25, 8, 55, 2, 0, 13),
            ("Big Return", 10, 6, 60, 1, 8, 4), ("Deep Breath", 22, 6, 40, 1, 6, 15),
            ("Horizon", 18, 8, 48, 2, 4, 8), ("Long Fall", 12, 6, 52, 3, 0, 11), ("Sweep Home", 24, 7, 58, 2, 8, 12)]):
        z.append((name, "Long", [("terrin", 8), ("every", 16), ("phrase", 0), ("gap", gap), ("steps", steps),
                                 ("vel", 80 + k), ("ground", ground), ("rate", rate), ("build", 50), ("hold", hold)],
                  F(form)))
    # Rise: the transposition per phrase tells them apart.
    for name, te, steps, rise, form in [
            ("Stair Climb", 4, 4, 1, 3), ("Rise Three", 4, 5, 2, 0), ("Lift Off", 2, 3, 3, 5), ("Step Up", 2, 6, 1, 14),
            ("Rooftop", 4, 8, 4, 2), ("Drop Down", 4, 6, -1, 11), ("Falling Stair", 2, 6, -2, 15),
            ("High Wire", 4, 8, 3, 13)]:
        z.append((name, "Rise", [("terrin", te), ("every", 2 * te), ("phrase", 0), ("gap", 30), ("steps", steps),
                                 ("rise", rise), ("build", 70), ("ground", 55), ("rate", 2), ("vel", 90)], F(form)))
    # Chord: the arrival note carries added degrees and is held.
    for name, te, steps, chord, hold, ground, form in [
            ("Triad Terrin", 4, 5, 2, 4, 45, 0), ("Wide Chord", 4, 6, 3, 3, 40, 1), ("Held Open", 2, 4, 1, 6, 55, 9),
            ("Octave Terrin", 4, 5, 3, 2, 50, 7), ("Stack Up", 2, 3, 2, 2, 48, 5), ("Long Hold", 4, 8, 2, 8, 42, 6),
            ("Bell End", 4, 6, 1, 5, 52, 10), ("Last Chord", 2, 7, 3, 4, 44, 12)]:
        z.append((name, "Chord", [("terrin", te), ("every", 2 * te), ("phrase", 0), ("gap", 25), ("steps", steps),
                                  ("chord", chord), ("hold", hold), ("acc", 90), ("ground", ground), ("rate", 2)],
                  F(form)))
    # Sparse: inner notes thinned, a quiet ground.
    for name, te, steps, dens, ground, rate, form in [
            ("Thin Air", 4, 8, 80, 35, 2, 6), ("Few Words", 4, 6, 70, 30, 2, 4), ("Dust", 2, 8, 75, 25, 3, 13),
            ("Half Light", 4, 6, 85, 40, 2, 10), ("Sparks", 2, 6, 72, 28, 3, 3), ("Drizzle", 2, 8, 78, 32, 3, 8),
            ("Gaps", 4, 8, 70, 26, 3, 2), ("Hush Fill", 4, 6, 82, 38, 2, 14)]:
        z.append((name, "Sparse", [("terrin", te), ("every", 2 * te), ("phrase", 0), ("gap", 20), ("steps", steps),
                                   ("dens", dens), ("ground", ground), ("rate", rate), ("vel", 75), ("build", 60)],
                  F(form)))
    # Dense: long phrases at the fastest ground.
    for name, te, gap, ground, build, form in [
            ("Run Home", 4, 15, 70, 50, 13), ("Rapid Three", 2, 20, 65, 40, 0), ("Wall Of Notes", 4, 10, 80, 60, 2),
            ("Crash In", 2, 35, 60, 70, 1), ("Tumble", 4, 25, 72, 35, 11), ("Cascade", 4, 30, 68, 55, 15),
            ("Stutter", 4, 10, 75, 30, 8), ("Rush Hour", 2, 12, 78, 65, 3)]:
        z.append((name, "Dense", [("terrin", te), ("every", 2 * te), ("phrase", 0), ("gap", gap),
                                  ("steps", 14 if name == "Stutter" else 12), ("ground", ground), ("rate", 3),
                                  ("vel", 92), ("build", build)], F(form)))
    # Fixed: phrase lengths from the table instead of from the gap.
    for name, te, ev, phrase, steps, form in [
            ("Half Beat", 1, 4, 1, 3, 5), ("Beat Sized", 2, 4, 3, 5, 0), ("Bar Phrase", 4, 8, 6, 4, 9),
            ("Dotted", 2, 4, 4, 3, 1), ("Two Beats", 4, 8, 5, 5, 10), ("Fast Quarter", 1, 4, 2, 3, 14),
            ("Triplet Feel", 2, 4, 3, 4, 3), ("One Bar Three", 4, 8, 6, 6, 2)]:
        z.append((name, "Fixed", [("terrin", te), ("every", ev), ("phrase", phrase), ("steps", steps),
                                  ("ground", 60), ("rate", 2), ("vel", 90), ("build", 50), ("gap", 30)], F(form)))
    return z


PRESETS = zeilen()

# category: (fixed values, allowed values or ranges of the others)
MUSTER = {
    "Classic": ({"terrin": 4, "every": 8, "phrase": 0},
                {"vel": (88, 95), "gap": (10, 40), "steps": (3, 8), "ground": (40, 65), "rate": (1, 3)}),
    "Quick": ({"every": 4, "phrase": 0, "vel": 95},
              {"terrin": [1, 2], "gap": (25, 60), "steps": (3, 6), "build": (40, 80), "ground": (50, 70),
               "rate": [2, 3]}),
    "Long": ({"terrin": 8, "every": 16, "phrase": 0, "build": 50},
             {"vel": (80, 87), "hold": [0, 4, 6, 8], "gap": (10, 25), "steps": (6, 8), "ground": (40, 60),
              "rate": (1, 3)}),
    "Rise": ({"phrase": 0, "gap": 30, "build": 70, "ground": 55, "rate": 2, "vel": 90},
             {"rise": (-2, 4), "steps": (3, 8), "terrin": [2, 4], "every": [4, 8]}),
    "Chord": ({"phrase": 0, "gap": 25, "acc": 90, "rate": 2},
              {"chord": (1, 3), "hold": (2, 8), "steps": (3, 8), "ground": (40, 55), "terrin": [2, 4],
               "every": [4, 8]}),
    "Sparse": ({"phrase": 0, "gap": 20, "vel": 75, "build": 60},
               {"dens": (70, 85), "ground": (25, 40), "steps": [6, 8], "rate": [2, 3], "terrin": [2, 4],
                "every": [4, 8]}),
    "Dense": ({"phrase": 0, "rate": 3, "vel": 92},
              {"steps": [12, 14], "ground": (60, 80), "build": (30, 70), "gap": (10, 35), "terrin": [2, 4],
               "every": [4, 8]}),
    "Fixed": ({"gap": 30, "build": 50, "vel": 90, "ground": 60, "rate": 2},
              {"phrase": (1, 6), "steps": (3, 6), "terrin": [1, 2, 4], "every": [4, 8]}),
}
PAARE_TE = {"Rise": {(2, 4), (4, 8)}, "Chord": {(2, 4), (4, 8)}, "Sparse": {(2, 4), (4, 8)},
            "Dense": {(2, 4), (4, 8)}, "Fixed": {(1, 4), (2, 4), (4, 8)}}
KATEGORIEN = ["Classic", "Quick", "Long", "Rise", "Chord", "Sparse", "Dense", "Fixed"]


def pruefe_zeilen():
    if len(PRESETS) != 64:
        raise SystemExit("64 presets expected")
    gesehen = set()
    for n, (name, kat, paare, linie) in enumerate(PRESETS):
        voll = kat + " \u00b7 " + name
        if kat != KATEGORIEN[n // 8]:
            raise SystemExit("%s: out of category order" % voll)
        d = dict(paare)
        if len(d) != len(paare) or any(p not in IDS for p in d):
            raise SystemExit("%s: unknown or repeated parameter" % voll)
        pflicht = ["terrin", "every", "phrase", "gap", "steps", "ground", "rate"] + ([] if kat == "Chord" else ["vel"])
        if any(p not in d for p in pflicht):
            raise SystemExit("%s: a required parameter is missing" % voll)
        fest, frei = MUSTER[kat]
        for p, v in fest.items():
            if d.get(p) != v:
                raise SystemExit("%s: %s must be %s" % (voll, p, v))
        for p, v in d.items():
            if p in fest:
                continue
            if p not in frei:
                raise SystemExit("%s: %s is not varied in %s" % (voll, p, kat))
            erlaubt = frei[p]
            ok = erlaubt[0] <= v <= erlaubt[1] if isinstance(erlaubt, tuple) else v in erlaubt
            if not ok:
                raise SystemExit("%s: %s %s outside its range" % (voll, p, v))
        if kat in PAARE_TE and (d["terrin"], d["every"]) not in PAARE_TE[kat]:
            raise SystemExit("%s: terrin/every pair not allowed" % voll)
        if kat in ("Classic", "Long"):
            erster = 88 if kat == "Classic" else 80
            if d["vel"] != erster + n % 8:
                raise SystemExit("%s: vel must rise by one per row" % voll)
        if kat == "Dense" and d["steps"] != (14 if name == "Stutter" else 12):
            raise SystemExit("%s: steps 12, 14 in Stutter" % voll)
        if linie not in FORMEN:
            raise SystemExit("%s: line is not one of the shapes" % voll)
        schluessel = (tuple(sorted(d.items())), tuple(linie))
        if schluessel in gesehen or voll in {k + " \u00b7 " + m for m, k, _, _ in PRESETS[:n]}:
            raise SystemExit("%s: equals another row" % voll)
        gesehen.add(schluessel)


def pruefe_tafeln():
    """The parameter rows and phrase lengths must be those of the engine."""
    with open(TAFELN, encoding="utf-8") as f:
        text = f.read()
    zeilen = re.findall(r'\{ "(\w+)", "([^"]+)", (-?[\d.]+), (-?[\d.]+), (-?[\d.]+), [\d.]+, "[^"]*" \}', text)
    if [(a, b, float(c), float(d), float(e)) for a, b, c, d, e in zeilen] != \
            [(p[0], p[1], float(p[2]), float(p[3]), float(p[4])) for p in PARAMS]:
        raise SystemExit("parameter rows differ from kern/terrin/TerrinTafeln.cpp")
    if [p[0] for p in PARAMS] != IDS:
        raise SystemExit("parameter rows differ from the preset ids")
    with open(KERN, encoding="utf-8") as f:
        m = re.search(r"kPhrase\[8\] = \{([^}]*)\}", f.read())
    if not m or [float(x) for x in m.group(1).split(",")] != PHRASEN:
        raise SystemExit("phrase lengths differ from kern/terrin/Terrin.cpp")


def werte_von(paare):
    w = [float(p[4]) for p in PARAMS]
    for pid, v in paare:
        w[IDS.index(pid)] = float(v)
    return [int(v) if v == int(v) else v for v in w]


def daten_js_text():
    d = {
        "namen": [kat + " \u00b7 " + name for name, kat, _, _ in PRESETS],
        "params": [{"id": p[0], "name": p[1], "min": p[2], "max": p[3], "start": p[4], "ganz": p[5]} for p in PARAMS],
        "presets": [{"name": kat + " \u00b7 " + name, "w": werte_von(paare), "l": (list(linie) + [0] * 16)[:16]}
                    for name, kat, paare, linie in PRESETS],
        "phrasen": PHRASEN,
    }
    return ("// Written by tools/terrin/terrin_daten.py; edit the generator, not this file.\n"
            "window.QIV_TERRIN_DATEN = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")



def cpp():
    return roh_tafel(["// Written by tools/terrin/terrin_daten.py; edit the generator, not this file.",
                      "// Terrin's raw preset rows: name, category, (id, value) pairs, line."],
                     PRESETS, "const muster::RohZeile kRoh[kAnzahlRoh]")


def main():
    pruefe_zeilen()
    pruefe_tafeln()
    return schreibe_oder_pruefe([(INC, cpp()), (JS, daten_js_text())], "tools/terrin/terrin_daten.py")


if __name__ == "__main__":
    sys.exit(main())
