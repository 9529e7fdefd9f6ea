#!/usr/bin/env python3
"""Writes Gradel's recipe table, scripts/gradel_rezepte.js.

    gradel_rezepte.py            write the table
    gradel_rezepte.py --pruefe   exit 1 when the table is out of date

Presets 3..101 in twelve categories. Each category has a home (corner rules,
voice periods, roles); each row names its degree rule or note list, its node
activity and velocities, and a line that says what it plays. The rows are
checked here against their names (Euclid counts, endless rows, chord stacks,
bass roles) before anything is written.
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

CHROM, DOR, MIN, PENT, WHOLE = 4, 0, 1, 2, 3
FULL, BASS, ORN = 0, 1, 2


def v(rate, okt, mute=0, rolle=FULL, div=0):
    return [rate, okt, mute, rolle, div]


STD = [v(0, 0), v(1, 1), v(2, 2)]


def akkord(toene, folge):
    """A 24-node list whose every degree is a tone of one chord (in scale steps)."""
    return [toene[folge[i % len(folge)] % len(toene)] + 7 * (folge[i % len(folge)] // len(toene) % 2)
            for i in range(24)]


def tr(a, i):
    return a[i % len(a)]


KATEGORIEN = [
    ("NUMBER PATTERNS", dict(fold=60, rise=2, corners="RMP", voices=STD), [
        ("FIBONACCI RINGS", "Fibonacci numbers mod 7 ring the path; rises at the first corner.", dict(deg="fibonacci")),
        ("LUCAS LANTERNS", "Lucas numbers mod 7, lit by a portal corner.", dict(deg="lucas", corners="RJP")),
        ("THUE MORSE", "The Thue-Morse word as root and fifth, mirrored at one corner.", dict(deg="thue", corners="MPP", fold=50)),
        ("GRAY LANTERN", "Gray code degrees change one bit at a time.", dict(deg="gray", scale=PENT)),
        ("BIT REVERSAL", "Five-bit reversed node numbers mod 7 scatter the line.", dict(deg="reverse", scale=MIN)),
        ("PRIME FOOTSTEPS", "The primes mod 7, on prime-numbered nodes only.", dict(deg="prime", on=dict(hits=[2, 3, 5, 7, 11, 13, 17, 19, 23]))),
        ("SQUARE RESIDUES", "Squares mod 7 less three dip below the root.", dict(deg="square", root=7)),
        ("PASCAL BLOOM", "Row 23 of Pascal's triangle mod 7 blooms from the root.", dict(deg="pascal", fold=80, rise=1)),
    ]),
    ("RHYTHM STUDIES", dict(fold=40, rise=1, corners="RPP", voices=STD), [
        ("EUCLID FIVE", "Five active nodes spread evenly over the path.", dict(deg="sine", on=dict(pulses=5))),
        ("EUCLID SEVEN", "Seven even pulses on a triangle line.", dict(deg="triangle", on=dict(pulses=7))),
        ("EUCLID NINE", "Nine even pulses, rotated by two nodes.", dict(deg="gray", on=dict(pulses=9, rot=2), scale=MIN)),
        ("EUCLID ELEVEN", "Eleven even pulses in pentatonic.", dict(deg="lucas", on=dict(pulses=11), scale=PENT)),
        ("THREE THREE TWO", "The 3+3+2 grouping on every eight nodes.", dict(deg=[0, 2, 4, 1, 3, 5, 2, 4], on=dict(hits=[0, 3, 6, 8, 11, 14, 16, 19, 22]))),
        ("THREE THEN TWO", "Groups of three then two nodes.", dict(deg=[0, 4, 2, 5, 3], on=dict(hits=[0, 3, 5, 8, 10, 13, 15, 18, 20, 23]))),
        ("FIVE SEVEN TWELVE", "Accents after five, seven and twelve nodes.", dict(deg="prime", on=dict(hits=[0, 5, 12, 13, 17, 19]), vel=dict(accents=[0, 5, 12]))),
        ("SIX AGAINST SEVEN", "Two voices at six and seven ticks against each other.", dict(deg=[0, 2, 4, 6, 4, 2], voices=[v(1, 1), v(2, 2), v(4, 0, 1)])),
    ]),
    ("MIRRORS & PORTALS", dict(fold=85, rise=2, corners="MJM", voices=STD), [
        ("PALINDROME", "A line that reads the same backwards.", dict(deg="palindrome", corners="MMM", fold=100)),
        ("CONTRARY MOTION", "Mirrors turn the walkers against each other.", dict(deg=[0, 1, 2, 3, 4, 5, 6, 7], corners="MMP")),
        ("CRAB WALK", "Walks backwards at every second corner.", dict(deg=[0, 2, 1, 3, 2, 4, 3, 5], corners="MPM")),
        ("OCTAVE GRADEL", "Three voices an octave apart on one rate.", dict(deg="triangle", voices=[v(0, 0), v(0, 1), v(0, 2)], corners="RPR")),
        ("PORTAL CANON", "Portals at every corner make a jumping canon.", dict(deg=[0, 2, 4, 6, 7, 6, 4, 2], corners="JJJ")),
        ("MIRROR MAZE", "Mirror, portal and mirror at full fold.", dict(deg="gray", corners="MJM", fold=100, scale=MIN)),
        ("MOBIUS STUDY", "Mirrors invert the line, a portal folds it over.", dict(deg="sine", corners="MJP", fold=70)),
        ("WHOLETONE MIRROR", "Whole-tone steps mirrored at two corners.", dict(deg=[0, 1, 2, 3, 2, 1], scale=WHOLE, corners="MMP")),
    ]),
    ("HARMONIC MOTION", dict(fold=55, rise=2, corners="RPM", voices=STD), [
        ("DORIAN SIXTH", "Dorian lines that lean on the raised sixth.", dict(deg=[0, 5, 4, 5, 2, 5, 0, 3], scale=DOR)),
        ("MINOR NINTH", "Minor arpeggios reaching to the ninth.", dict(deg=[0, 2, 4, 6, 8, 6, 4, 2], scale=MIN, root=9)),
        ("OPEN FIFTHS", "Root and fifth, stacked and open.", dict(deg=[0, 4, 7, 4, 0, 4, 7, 11])),
        ("SUSPENDED AIR", "Fourths and seconds that never resolve.", dict(deg=[0, 3, 1, 3, 0, 4, 1, 3], gate=90)),
        ("PENTA CANON", "A pentatonic line in canon on one rate.", dict(deg=[0, 1, 2, 3, 4, 3, 2, 1], scale=PENT, voices=[v(1, 0), v(1, 1), v(1, 2)])),
        ("WHOLETONE GLASS", "Bright whole-tone glass, short gates.", dict(deg="gray", scale=WHOLE, gate=30, voices=[v(0, 1), v(1, 2), v(2, 3)])),
        ("FALLING THIRDS", "A chain of thirds falling down the scale.", dict(deg=[12, 10, 8, 6, 4, 2, 0, -2], corners="RPP")),
        ("ROOT RETURNS", "Every second node comes home to the root.", dict(deg=[0, 4, 0, 2, 0, 5, 0, 3], root=0)),
    ]),
    ("SPARSE WORLDS", dict(fold=40, rise=1, corners="PRP", voices=[v(3, 0), v(4, 1), v(4, 2)], gate=90), [
        ("SLOW ORBIT", "Four nodes on slow walkers, long gates.", dict(deg="sine", on=dict(pulses=4))),
        ("DISTANT BELLS", "Three bells high above.", dict(deg=[0, 4, 7], on=dict(pulses=3), voices=[v(3, 2), v(4, 3), v(4, 4)])),
        ("TIDAL FIELD", "Six soft nodes that rise and sink.", dict(deg="triangle", on=dict(pulses=6, rot=1), vel=[60, 52, 66, 48])),
        ("HOLLOW LIGHT", "Open fifths on five nodes, quiet.", dict(deg=[0, 4], on=dict(pulses=5, rot=3), vel=[58, 50])),
        ("NIGHT WINDOWS", "A few lit windows in minor.", dict(deg="prime", scale=MIN, on=dict(hits=[1, 6, 14, 19]))),
        ("FLOATING ARCS", "Arcs of a pentatonic line over long gaps.", dict(deg=[0, 2, 4, 3, 1], scale=PENT, on=dict(pulses=6))),
        ("FOUR QUIET STEPS", "Four quiet nodes, one per corner and one between.", dict(deg=[0, 1, 2, 3], on=dict(hits=[0, 8, 12, 16]), vel=[55])),
        ("RETURNING SHORE", "Waves of five nodes that return to the root.", dict(deg=[0, 2, 0, 4, 0], on=dict(pulses=5, rot=2))),
    ]),
    ("BASS & PULSE", dict(fold=45, rise=1, corners="RPP", voices=[v(1, 1, 0, BASS), v(0, 2), v(2, 3, 0, ORN)]), [
        ("SUBTRACTION", "The bass takes nodes away as the line falls.", dict(deg=[7, 6, 5, 4, 3, 2, 1, 0])),
        ("EUCLID BASS", "A Euclidean bass of nine pulses.", dict(deg=[0, 0, 4, 0, 3], on=dict(pulses=9))),
        ("RUBBER STAIR", "A bouncing bass stair with a portal.", dict(deg=[0, 2, 1, 3, 2, 4], corners="JRP")),
        ("BROKEN FIFTH", "Root and fifth broken over the bass.", dict(deg=[0, 4, 0, 4, 7, 4])),
        ("SIXTEENTH MOTOR", "A fast motor bass, every node on.", dict(deg=[0, 0, 7, 0, 5, 0, 3, 0], voices=[v(0, 1, 0, BASS), v(0, 2), v(0, 3, 1)], gate=45)),
        ("DUB WINDOWS", "A dub bass with open windows.", dict(deg=[0, 0, 3, 5], on=dict(hits=[0, 2, 6, 8, 12, 14, 18, 20]), gate=85)),
        ("ACID STAIR", "An acid bass climbing by portals, short notes.", dict(deg="gray", corners="JJR", gate=25, fold=90)),
        ("COUNTERWEIGHT", "A bass that moves against the upper line.", dict(deg=[0, -1, -2, -3, -4, -3, -2, -1], corners="MPM")),
    ]),
    ("CHORD GRADEL", dict(fold=0, rise=2, corners="PPP", voices=[v(1, 0), v(1, 1), v(1, 2)], gate=90), [
        ("TRIAD CLIMB", "Three voices on one triad, climbing at every corner.", dict(deg=akkord([0, 2, 4], [0, 1, 2, 1]), corners="RRR", fold=100, rise=2)),
        ("SEVENTH STACK", "A seventh chord stacked over the three voices.", dict(deg=akkord([0, 2, 4, 6], [0, 1, 2, 3, 2, 1]))),
        ("OPEN SIXTHS", "Root and sixth, voiced wide.", dict(deg=akkord([0, 5], [0, 1, 2, 1]), voices=[v(2, 0), v(2, 1), v(2, 2)])),
        ("QUARTAL LADDER", "Chords in fourths.", dict(deg=akkord([0, 3, 6], [0, 1, 2, 3, 2, 1]), scale=PENT)),
        ("SHELL TONES", "Root, third and seventh only.", dict(deg=akkord([0, 2, 6], [0, 1, 2]), voices=[v(3, 0), v(3, 1), v(3, 2)])),
        ("ROLLING NINTHS", "Ninth chords rolled along the path.", dict(deg=akkord([0, 2, 4, 6, 8], [0, 1, 2, 3, 4, 3, 2, 1]), scale=MIN)),
        ("CLUSTER BLOOM", "Seconds clustered into one bloom.", dict(deg=akkord([0, 1, 2], [0, 1, 2, 1]), scale=WHOLE)),
        ("FALLING TRIAD", "A triad that steps down at every corner.", dict(deg=akkord([0, 2, 4], [2, 1, 0, 1]), corners="RRR", fold=100, rise=5)),
    ]),
    ("CLOCK GAMES", dict(fold=50, rise=1, corners="RPR", voices=STD), [
        ("FOUR AGAINST SEVEN", "Periods of four and seven ticks.", dict(deg="sine", voices=[v(0, 1), v(2, 2), v(4, 0, 1)])),
        ("SIX SEVEN EIGHT", "Three walkers at six, seven and eight ticks.", dict(deg="triangle", voices=[v(1, 0), v(2, 1), v(3, 2)])),
        ("TWIN PULSE", "Two voices in one pulse, the third silent.", dict(deg=[0, 2, 4, 2], voices=[v(1, 1), v(1, 2), v(1, 0, 1)])),
        ("WIDE SWEEP", "A fast and a very slow walker.", dict(deg="palindrome", voices=[v(0, 1, 0, FULL, 1), v(0, 2, 0, FULL, 6), v(2, 0, 1)])),
        ("GROUP OF FIVE", "Five nodes in a row, then rest.", dict(deg=[0, 1, 2, 3, 4], on=dict(hits=[0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20]))),
        ("SYNCOPE LAB", "Only the offbeat nodes play.", dict(deg="gray", on=dict(hits=list(range(1, 24, 2))), vel=dict(accents=[3, 11, 19]))),
        ("HALF TIME DRIFT", "Divisions at half time drift apart.", dict(deg="lucas", voices=[v(0, 1, 0, FULL, 4), v(0, 2, 0, FULL, 5), v(0, 0, 0, FULL, 3)])),
        ("LOOSE BEADS", "Beads of notes scattered loosely.", dict(deg="reverse", on=dict(hits=[0, 3, 4, 9, 13, 14, 20]))),
    ]),
    ("LEAPS & DROPS", dict(fold=60, rise=3, corners="RMP", voices=STD), [
        ("STEP DOWN", "A line stepping down one degree at a time.", dict(deg=[7, 6, 5, 4, 3, 2, 1, 0])),
        ("LONG LEAP", "Leaps of an octave and back.", dict(deg=[0, 7, 0, 9, 0, 11, 0, 14])),
        ("ZIGZAG", "Up a fifth, down a third, again.", dict(deg=[0, 4, 2, 6, 4, 8, 6, 10])),
        ("DROP AND CLIMB", "A drop of an octave and a slow climb back.", dict(deg=[7, 0, 1, 2, 3, 4, 5, 6])),
        ("TWO LEVELS", "Two floors an octave apart.", dict(deg=[0, 7, 0, 7, 1, 8, 1, 8])),
        ("WOBBLE", "A wobble around the root.", dict(deg=[0, 1, 0, -1])),
        ("BOUNCING STEPS", "Steps that bounce up and back.", dict(deg=[0, 2, 1, 3, 2, 4, 3, 5, 4, 6])),
        ("SPIRAL IN", "Wide leaps closing in on the root.", dict(deg=[14, -7, 12, -5, 10, -3, 8, -1, 6, 0, 4, 0])),
    ]),
    ("ENDLESS GRADEL", dict(fold=30, rise=1, corners="RPP", voices=STD, endless=80, climb=1), [
        ("CHROMATIC LADDER UP", "Chromatic Shepard ladder that rises forever.", dict(deg=[0], scale=CHROM, endless=100, fold=0)),
        ("CHROMATIC LADDER DOWN", "Chromatic Shepard ladder that falls forever.", dict(deg=[0], scale=CHROM, endless=100, climb=-1, fold=0)),
        ("DORIAN ENDLESS RISE", "A Dorian line that rises without end.", dict(deg="triangle", climb=2)),
        ("PENTATONIC CLIMB", "Pentatonic steps climbing forever.", dict(deg=[0, 1, 2, 1], scale=PENT, climb=1)),
        ("PENTATONIC FALL", "Pentatonic steps falling forever.", dict(deg=[2, 1, 0, 1], scale=PENT, climb=-1)),
        ("WHOLETONE ENDLESS", "Whole tones with no top and no bottom.", dict(deg=[0, 1, 2, 3, 4, 5], scale=WHOLE, endless=60)),
        ("BASS PEDAL STAIRCASE", "An endless staircase over a bass pedal.", dict(deg=[0, 2, 4, 2], voices=[v(3, 1, 0, BASS), v(0, 1), v(1, 2)])),
        ("SPARKLE ABOVE THE PAD", "Short sparkles over an endless pad.", dict(deg="gray", voices=[v(4, 1), v(0, 3, 0, ORN), v(1, 3, 0, ORN)], gate=90)),
        ("SLOW HORIZON", "A slow endless rise on long notes.", dict(deg=[0, 1], voices=[v(4, 1), v(4, 2), v(3, 1)], gate=95, endless=100)),
    ]),
    ("TILVANE CANONS", dict(fold=50, rise=2, corners="RPM", voices=STD), [
        ("THREE TEMPI CANON", "One line at three tempi.", dict(deg=[0, 2, 4, 5, 4, 2, 1, 0])),
        ("PENTATONIC CANON", "A pentatonic canon at three tempi.", dict(deg=[0, 1, 2, 3, 4, 3], scale=PENT)),
        ("MINOR CANON", "A minor canon at three tempi.", dict(deg=[0, 2, 3, 4, 2, 0], scale=MIN, root=9)),
        ("WHOLETONE CANON", "A whole-tone canon.", dict(deg=[0, 1, 2, 3, 2, 1], scale=WHOLE)),
        ("CHROMATIC SPIRAL CANON", "A chromatic canon that climbs each round.", dict(deg=[0, 1, 2, 3, 4, 5], scale=CHROM, climb=1)),
        ("SLOW CANON", "A canon on the slow periods.", dict(deg=[0, 2, 4, 2], voices=[v(3, 0), v(4, 1), v(4, 2, 0, FULL, 5)])),
        ("STAIRCASE WITH SHORTCUTS", "A rising staircase with portals as shortcuts.", dict(deg=[0, 1, 2, 3, 4, 5, 6, 7], corners="JJJ", fold=70, climb=1)),
        ("PORTAL SPIRAL", "Portals and a climb spiral upwards.", dict(deg="sine", corners="JRJ", climb=2)),
        ("GOLDEN CANON", "Fibonacci degrees on periods near the golden ratio.", dict(deg="fibonacci", voices=[v(2, 1), v(4, 2), v(0, 0, 1)])),
    ]),
    ("ASCENDING & DESCENDING", dict(fold=50, rise=2, corners="RMP", voices=STD), [
        ("UP AND DOWN CHROMATIC", "Chromatic steps up and down.", dict(deg="triangle", scale=CHROM)),
        ("UP AND DOWN DORIAN", "Dorian steps up and down.", dict(deg="triangle", scale=DOR)),
        ("CONTRARY LADDERS", "Ladders that mirror into contrary motion.", dict(deg=[0, 1, 2, 3, 4, 5], corners="MMM", fold=100)),
        ("FALLING STAIRCASE IN MINOR", "A minor staircase that falls every round.", dict(deg=[5, 4, 3, 2, 1, 0], scale=MIN, climb=-2)),
        ("MIRROR LADDERS", "A rising ladder turned over at mirrors.", dict(deg=[0, 1, 2, 3, 4, 5, 6, 7], corners="MPM", fold=80)),
        ("TWO FLOORS", "The same ladder on two floors.", dict(deg="triangle", voices=[v(1, 0), v(1, 2), v(2, 1, 1)])),
        ("UP AND DOWN WITH BASS", "Up and down over a bass voice.", dict(deg="triangle", voices=[v(1, 1, 0, BASS), v(0, 2), v(2, 2)])),
        ("UP AND DOWN WITH SPARKLE", "Up and down with an ornament above.", dict(deg="triangle", voices=[v(1, 1), v(0, 3, 0, ORN), v(2, 2)])),
        ("SLOW TIDES", "A slow sine tide in and out.", dict(deg="sine", voices=[v(3, 0), v(4, 1), v(4, 2)], gate=90)),
    ]),
]

ORIGINALE = [
    "Dorian walkers mirroring, jumping and rising at the three corners.",
    "A pentatonic line that rises at every corner and folds back after 13.",
    "Minor steps with portals and a mirror, every fifth node resting.",
]


def pulse_an(on, i):
    if on is None:
        return True
    if "hits" in on:
        return i in on["hits"]
    k, r = on["pulses"], on.get("rot", 0)
    return ((i - r) % 24) * k % 24 < k


def reihen():
    aus = []
    for kat, heim, zeilen in KATEGORIEN:
        for name, text, eigen in zeilen:
            r = dict(heim)
            r.update(eigen)
            r["name"], r["category"], r["text"] = name, kat, text
            aus.append(r)
    return aus


def pruefen(rs):
    assert len(rs) == 99, len(rs)
    assert len({r["name"] for r in rs}) == 99
    for r in rs:
        n, an = r["name"], [pulse_an(r.get("on"), i) for i in range(24)]
        assert any(an), n
        zahl = {"FIVE": 5, "SEVEN": 7, "NINE": 9, "ELEVEN": 11}.get(n.split()[-1])
        if n.startswith("EUCLID ") and zahl:
            assert sum(an) == zahl, n
        if r["category"] == "ENDLESS GRADEL":
            assert r.get("endless", 0) > 0, n
        if r["category"] == "CHORD GRADEL":
            assert len({s[0] for s in r["voices"]}) == 1 and r["fold"] in (0, 100), n
        if "BASS" in n:
            assert any(s[3] == BASS for s in r["voices"]), n
        if "SPARKLE" in n:
            assert any(s[3] == ORN for s in r["voices"]), n
        if "CHROMATIC" in n:
            assert r.get("scale") == CHROM, n
        if n.startswith("PENTA"):
            assert r.get("scale") == PENT, n
        if "WHOLETONE" in n:
            assert r.get("scale") == WHOLE, n
        if "MIRROR" in n or n in ("PALINDROME", "CONTRARY MOTION", "CRAB WALK", "CONTRARY LADDERS"):
            assert "M" in r["corners"], n
        if "PORTAL" in n or "SHORTCUTS" in n:
            assert "J" in r["corners"], n
        if "CANON" in n:
            assert len({(s[0], s[4]) for s in r["voices"] if not s[2]}) >= 2 or n == "PENTA CANON", n
        if isinstance(r["deg"], list):
            assert all(-7 <= d <= 14 for d in r["deg"]), n


def js(x):
    if isinstance(x, str):
        return "'" + x.replace("\\", "\\\\").replace("'", "\\'") + "'"
    if isinstance(x, bool):
        return "true" if x else "false"
    if isinstance(x, (int, float)):
        return str(x)
    if isinstance(x, list):
        return "[" + ", ".join(js(e) for e in x) + "]"
    return "{" + ", ".join(k + ": " + js(x[k]) for k in x) + "}"


SCHLUESSEL = ["name", "category", "text", "root", "scale", "fold", "rise", "gate", "endless", "climb", "corners",
              "voices", "deg", "on", "vel"]


def text():
    rs = reihen()
    pruefen(rs)
    z = ["// Generated by tools/gradel/gradel_rezepte.py; do not edit.",
         "var GRADEL_ORIGINAL_TEXTS = " + js(ORIGINALE) + ";",
         "var GRADEL_RECIPES = ["]
    for r in rs:
        z.append("    " + js({k: r[k] for k in SCHLUESSEL if k in r}) + ",")
    z.append("];")
    return "\n".join(z) + "\n"


def main():
    ziel = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "gradel_rezepte.js")
    return schreibe_oder_pruefe([(ziel, text())], "tools/gradel/gradel_rezepte.py")


if __name__ == "__main__":
    sys.exit(main())
