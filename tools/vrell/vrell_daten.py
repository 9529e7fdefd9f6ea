#!/usr/bin/env python3
"""Writes Vrell's data, scripts/vrell_daten.js: the number order and the presets.

    vrell_daten.py            write the file
    vrell_daten.py --pruefe   exit 1 when the file is out of date

The number order lists 1..999 by the length of their Collatz sequence (start
value and final 1 counted), ties by the smaller number, so that neighbouring
positions have similar contours; saved positions keep their number because
the order is stored, not computed at run time. The presets store numbers.
Each preset is checked here against its name and category before writing.
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

MIN, MAJ, DOR, MPENT, JPENT, CHROM = range(6)


def collatz(n):
    s = [n]
    while n != 1 and len(s) <= 5000:
        n = n // 2 if n % 2 == 0 else 3 * n + 1
        s.append(n)
    return s


def prim(n):
    return n > 1 and all(n % d for d in range(2, int(n ** 0.5) + 1))


ORDNUNG = sorted(range(1, 1000), key=lambda n: (len(collatz(n)), n))

# name, category, number, hits, rotate, range, tension, walk, length, swing, scale
P = [
    ("SLOW CLIMB", "CLIMBS", 27, 7, 0, 2, 35, 0, 1, 0, MIN),
    ("RISING TENSION", "CLIMBS", 31, 8, 0, 2, 80, 0, 1, 0, MIN),
    ("ELEVEN STEPS", "MODES", 41, 11, 0, 2, 45, 0, 1, 0, MAJ),
    ("DORIAN DRIFT", "MODES", 54, 6, 0, 2, 40, 0, 1, 0, DOR),
    ("SHORT FALL", "EDGE", 16, 5, 0, 3, 70, 0, 0, 0, MIN),
    ("PRIME STING", "EDGE", 83, 6, 0, 3, 95, 0, 1, 0, CHROM),
    ("WIDE LEAP", "EDGE", 703, 7, 0, 4, 65, 0, 1, 0, MIN),
    ("SPARSE GRADEL", "CLIMBS", 63, 3, 0, 2, 30, 0, 1, 0, MIN),
    ("BUSY CLIMB", "CLIMBS", 73, 13, 0, 2, 50, 0, 1, 0, MIN),
    ("SWUNG WALK", "GROOVE", 25, 7, 0, 2, 40, 1, 1, 50, MIN),
    ("CHROMATIC ITCH", "EDGE", 91, 9, 0, 2, 85, 0, 1, 0, CHROM),
    ("BRIGHT LOOP", "GROOVE", 33, 7, 2, 2, 30, 0, 0, 0, MAJ),
    ("OFFBEAT DRIFT", "GROOVE", 57, 8, 1, 2, 40, 1, 1, 0, MIN),
    ("ROOT PULSE", "GROOVE", 1, 8, 2, 1, 20, 0, 0, 20, MIN),
    ("DENSE CASCADE", "CLIMBS", 97, 14, 0, 3, 55, 0, 1, 0, MIN),
    ("LONG BREATH", "MODES", 871, 5, 0, 2, 25, 0, 1, 0, DOR),
    ("GENTLE RAMP", "CLIMBS", 7, 6, 0, 1, 20, 0, 1, 0, MAJ),
    ("HIGH CLIMB", "CLIMBS", 55, 8, 0, 4, 40, 0, 1, 0, MIN),
    ("LONG ASCENT", "CLIMBS", 937, 7, 0, 3, 45, 0, 1, 0, MIN),
    ("QUICK SCALE", "CLIMBS", 6, 12, 0, 1, 15, 0, 0, 0, MAJ),
    ("TWO OCTAVES", "CLIMBS", 39, 8, 0, 2, 35, 0, 1, 0, DOR),
    ("HAIL STORM", "CLIMBS", 255, 16, 0, 3, 70, 0, 1, 0, MIN),
    ("STAIRWAY", "CLIMBS", 3, 8, 0, 2, 30, 0, 1, 0, MAJ),
    ("MOUNTAIN PATH", "CLIMBS", 121, 9, 0, 3, 45, 0, 1, 0, MIN),
    ("FIRST LIGHT", "CLIMBS", 9, 5, 0, 2, 20, 0, 1, 0, MAJ),
    ("SLOW SUMMIT", "CLIMBS", 47, 4, 0, 2, 35, 0, 1, 0, MIN),
    ("DAWN RUN", "CLIMBS", 19, 10, 0, 2, 30, 0, 1, 0, MAJ),
    ("MINOR MIST", "MODES", 35, 5, 0, 2, 30, 0, 1, 0, MIN),
    ("BRIGHT DAWN", "MODES", 15, 6, 0, 2, 25, 0, 1, 0, MAJ),
    ("PENTA GARDEN", "MODES", 45, 7, 0, 2, 30, 0, 1, 0, MPENT),
    ("PENTA SKY", "MODES", 59, 6, 0, 3, 30, 0, 1, 0, JPENT),
    ("DORIAN WALK", "MODES", 43, 7, 0, 2, 40, 2, 1, 0, DOR),
    ("DORIAN NIGHT", "MODES", 95, 5, 0, 2, 40, 0, 1, 0, DOR),
    ("DEEP MINOR", "MODES", 11, 6, 0, 1, 50, 0, 1, 0, MIN),
    ("GLASS MAJOR", "MODES", 65, 9, 0, 3, 10, 0, 1, 0, MAJ),
    ("SLOW PENTA", "MODES", 49, 3, 0, 2, 25, 0, 1, 0, MPENT),
    ("COLD DORIAN", "MODES", 81, 7, 0, 2, 65, 0, 1, 0, DOR),
    ("WARM HAZE", "MODES", 21, 6, 0, 2, 25, 0, 1, 10, MAJ),
    ("GLASS SHARDS", "EDGE", 101, 9, 3, 4, 90, 0, 1, 0, CHROM),
    ("RAZOR WIRE", "EDGE", 127, 11, 0, 3, 100, 0, 1, 0, CHROM),
    ("TRITONE TWIST", "EDGE", 119, 7, 5, 3, 80, 0, 1, 0, CHROM),
    ("NERVE ENDS", "EDGE", 77, 15, 0, 3, 75, 0, 1, 0, MIN),
    ("SKY JUMP", "EDGE", 447, 6, 0, 4, 60, 0, 1, 0, MAJ),
    ("STACCATO SPIKE", "EDGE", 61, 10, 1, 3, 85, 0, 1, 0, MIN),
    ("DARK SPIRAL", "EDGE", 327, 8, 0, 3, 90, 0, 1, 0, MIN),
    ("HIGH STRUNG", "EDGE", 113, 12, 0, 4, 95, 0, 1, 0, MIN),
    ("STATIC BURST", "EDGE", 233, 16, 0, 2, 100, 0, 1, 0, CHROM),
    ("FOUR ON FLOOR", "GROOVE", 51, 4, 4, 2, 30, 0, 1, 0, MIN),
    ("SHUFFLE", "GROOVE", 37, 8, 0, 2, 35, 0, 1, 60, MIN),
    ("TRIPLET FEEL", "GROOVE", 29, 6, 0, 2, 35, 0, 1, 33, DOR),
    ("LAZY SWING", "GROOVE", 23, 5, 0, 2, 20, 0, 1, 45, MAJ),
    ("SYNCOPATED", "GROOVE", 53, 7, 3, 2, 40, 0, 1, 0, MIN),
    ("OFF GRID", "GROOVE", 67, 9, 1, 2, 45, 0, 1, 25, MIN),
    ("TRESILLO", "GROOVE", 75, 6, 2, 2, 35, 0, 1, 0, MIN),
    ("CLAVE", "GROOVE", 85, 5, 3, 2, 35, 0, 1, 0, MIN),
    ("CASCARA", "GROOVE", 87, 9, 1, 2, 40, 0, 1, 0, DOR),
    ("HALF TIME", "GROOVE", 99, 2, 4, 2, 30, 0, 1, 0, MIN),
    ("DRIVING 8TH", "GROOVE", 105, 8, 1, 2, 45, 0, 1, 0, MIN),
    ("PUSH AND PULL", "GROOVE", 111, 7, 1, 2, 40, 0, 1, 30, MIN),
    ("PRIME CHORDS", "PRIMES", 97, 6, 0, 2, 100, 0, 1, 0, MIN),
    ("TWIN PRIMES", "PRIMES", 71, 7, 0, 2, 80, 0, 1, 0, MIN),
    ("PRIME WALL", "PRIMES", 251, 12, 0, 2, 90, 0, 1, 0, MIN),
    ("PRIME DUST", "PRIMES", 769, 3, 0, 2, 70, 0, 1, 0, MIN),
    ("PRIME OCTAVES", "PRIMES", 509, 8, 0, 4, 75, 0, 1, 0, MIN),
    ("PRIME HOLLOW", "PRIMES", 131, 4, 0, 2, 60, 0, 1, 0, MPENT),
    ("PRIME RUSH", "PRIMES", 647, 14, 0, 3, 85, 0, 1, 0, MIN),
    ("COUNT UP", "WALKERS", 10, 7, 0, 2, 30, 1, 1, 0, MIN),
    ("COUNT DOWN", "WALKERS", 200, 7, 0, 2, 30, -1, 1, 0, MIN),
    ("FAST WALK", "WALKERS", 30, 8, 0, 2, 35, 7, 1, 0, MIN),
    ("BACKWARDS", "WALKERS", 500, 7, 0, 2, 35, -3, 1, 0, MIN),
    ("LONG TRAVEL", "WALKERS", 600, 6, 0, 2, 40, 16, 1, 0, DOR),
    ("WANDERER", "WALKERS", 333, 7, 0, 2, 35, 5, 1, 15, MAJ),
]
FELDER = ["name", "category", "number", "hits", "rotate", "range", "tension", "walk", "length", "swing", "scale"]


def pruefen():
    assert len(P) == 72 and len({p[0] for p in P}) == 72
    for row in P:
        r = dict(zip(FELDER, row))
        n, k = r["name"], r["category"]
        assert 1 <= r["number"] <= 999 and 0 <= r["hits"] <= 16 and 0 <= r["rotate"] <= 15, n
        assert 1 <= r["range"] <= 4 and 0 <= r["tension"] <= 100 and -16 <= r["walk"] <= 16, n
        assert r["length"] in (0, 1) and 0 <= r["swing"] <= 60 and 0 <= r["scale"] <= 5, n
        if "PRIME" in n:
            assert prim(r["number"]), n
        if k == "WALKERS" or "WALK" in n:
            assert r["walk"] != 0, n
        if k == "GROOVE":
            assert r["swing"] > 0 or r["rotate"] > 0, n
        if k == "EDGE":
            assert r["tension"] >= 60 or r["range"] >= 3, n
        if k == "CLIMBS":
            assert r["walk"] == 0, n
        for wort, skala in (("DORIAN", DOR), ("MINOR", MIN), ("MAJOR", MAJ), ("CHROMATIC", CHROM),
                            ("PENTA", None), ("BRIGHT", MAJ)):
            if wort in n:
                assert (r["scale"] in (MPENT, JPENT)) if skala is None else r["scale"] == skala, n
        if n in ("COUNT UP", "COUNT DOWN", "BACKWARDS"):
            assert (r["walk"] > 0) == (n == "COUNT UP"), n
        if n.startswith("LONG"):
            assert len(collatz(r["number"])) > 100 or abs(r["walk"]) >= 10, n
        if "SPARSE" in n or "DUST" in n:
            assert r["hits"] <= 4, n
        if "BUSY" in n or "DENSE" in n or "RUSH" in n or "BURST" in n:
            assert r["hits"] >= 12, n
        if n == "ELEVEN STEPS":
            assert r["hits"] == 11
        if n == "FOUR ON FLOOR":
            hits = [i for i in range(16) if ((i - r["rotate"]) % 16 * 4) % 16 < 4]
            assert hits == [0, 4, 8, 12], hits
        if n == "TWIN PRIMES":
            assert prim(r["number"] + 2) or prim(r["number"] - 2)
        if "HIGH" in n or "SKY" in n or "WIDE" in n or n == "PRIME OCTAVES":
            assert r["range"] >= 3, n
        if n == "TWO OCTAVES":
            assert r["range"] == 2
    s, c = dict(zip(FELDER, P[0])), dict(zip(FELDER, P[67]))
    assert (s["number"], s["hits"], s["tension"]) == (27, 7, 35) and (c["number"], c["walk"]) == (200, -1)


def js(x):
    return "'" + x + "'" if isinstance(x, str) else str(x)


def text():
    pruefen()
    z = ["// Generated by tools/vrell/vrell_daten.py; do not edit.",
         "// The numbers 1..999 by Collatz length, ties by the smaller number.",
         "var VRELL_ORDER = ["]
    for i in range(0, 999, 20):
        z.append("    " + ", ".join(str(n) for n in ORDNUNG[i:i + 20]) + ",")
    z.append("];")
    z.append("var VRELL_PRESETS = [")
    for row in P:
        r = dict(zip(FELDER, row))
        z.append("    {" + ", ".join(f + ": " + js(r[f]) for f in FELDER) + "},")
    z.append("];")
    return "\n".join(z) + "\n"


def main():
    ziel = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "vrell_daten.js")
    return schreibe_oder_pruefe([(ziel, text())], "tools/vrell/vrell_daten.py")


if __name__ == "__main__":
    sys.exit(main())
