#!/usr/bin/env python3
"""Writes Yendle's genre tables, scripts/yendle_tabellen.js.

    yendle_tabellen.py            write the tables
    yendle_tabellen.py --pruefe   exit 1 when the written tables are out of date

Five genres, each with a major and a minor chord table and a table of
typical moves. A chord row is [degree above the key root, quality, weight for
style 1, 2, 3, strangeness]; a move row is [from degree, from kind, to degree,
to kind ("*" any), factor for style 1, 2, 3]. Kinds: "P" plain, "m" minor,
"D" dominant, "o" diminished. Chord ids are row indices: rows are only ever
appended, never reordered.

Genre 0 (Church, Yendle, Brasko) is the house colour and the largest: church
triads and sixths, the Yendle style's added tones and borrowed chords, the
Brasko style's brass dominants and blue sevenths. Classical keeps to triads,
dominant sevenths and diminished chords with dominant-tonic moves (Baroque
plain, Vienna with secondary dominants, Romantic with borrowed and altered
chords). Rock leans on bVII, IV and bIII with blues sevenths. Jazz is rich in
sevenths, ninths and altered dominants with ii-V moves. Pop uses triads, add9,
sus and the vi-IV loop; its Lorrim style is the dreamy one with planing and
maj7 colours.
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
ZIEL = os.path.join(HIER, '..', '..', 'scripts', 'yendle_tabellen.js')

QUALITAETEN = ['maj', 'add9', '6', '6/9', 'maj7', 'maj9', '7', '9', '13', '7b9', '7#9', '7sus', '9sus',
               'm', 'm6', 'm7', 'm9', 'm11', 'm7b5', 'dim7']


def zeilen(text):
    """Rows from lines "degree quality w1 w2 w3 strangeness"."""
    aus = []
    for z in text.strip().splitlines():
        f = z.split()
        aus.append([int(f[0]), f[1], float(f[2]), float(f[3]), float(f[4]), float(f[5])])
    return aus


def zuege(text):
    aus = []
    for z in text.strip().splitlines():
        f = z.split()
        aus.append([int(f[0]), f[1], int(f[2]), f[3], float(f[4]), float(f[5]), float(f[6])])
    return aus


YENDLE_DUR = zeilen("""
0 maj 1 0.7 0.5 0
0 6 0.9 0.9 0.8 0
0 7 0.6 0.3 1 0.2
2 m7 0.5 0.8 0.2 0
2 m 0.8 0.6 0.3 0
4 m 0.7 0.6 0.2 0
4 m7 0.4 0.7 0.3 0.05
5 maj 1 0.8 0.7 0
5 6 0.7 0.8 0.6 0.05
5 maj7 0.3 0.8 0.3 0.1
7 maj 1 0.7 0.6 0
7 7 0.8 0.7 1 0
7 7sus 0.5 0.7 0.5 0.1
9 m 0.9 0.7 0.4 0
9 m7 0.5 0.8 0.4 0.05
11 dim7 0.3 0.3 0.5 0.3
0 add9 0.3 0.9 0.3 0.05
0 maj7 0.2 0.8 0.3 0.1
0 6/9 0.2 0.8 0.4 0.15
0 maj9 0.1 0.7 0.2 0.2
2 m9 0.1 0.7 0.3 0.2
2 m11 0.1 0.6 0.2 0.3
2 7 0.4 0.5 0.8 0.25
2 9 0.1 0.5 0.7 0.35
4 7 0.3 0.3 0.7 0.35
4 7b9 0.1 0.2 0.6 0.5
5 add9 0.2 0.8 0.3 0.1
5 m 0.4 0.6 0.3 0.35
5 m6 0.3 0.6 0.4 0.4
5 6/9 0.1 0.7 0.3 0.2
7 9 0.2 0.5 0.9 0.1
7 13 0.1 0.4 0.9 0.2
7 9sus 0.2 0.7 0.4 0.2
7 7#9 0.05 0.2 0.8 0.45
7 7b9 0.1 0.3 0.7 0.35
9 m9 0.1 0.7 0.3 0.2
9 7 0.3 0.4 0.7 0.3
10 maj 0.6 0.6 0.7 0.35
10 7 0.2 0.3 0.8 0.45
10 maj7 0.1 0.6 0.2 0.4
8 maj 0.4 0.5 0.5 0.45
8 7 0.1 0.3 0.7 0.55
8 maj7 0.1 0.5 0.2 0.5
3 maj 0.3 0.4 0.6 0.5
3 maj7 0.05 0.4 0.2 0.55
1 maj7 0.05 0.3 0.2 0.7
1 7 0.05 0.2 0.6 0.6
6 m7b5 0.2 0.3 0.4 0.45
6 dim7 0.3 0.3 0.4 0.4
1 dim7 0.3 0.2 0.3 0.45
11 m7b5 0.3 0.4 0.4 0.35
0 m 0.3 0.3 0.2 0.5
0 m7 0.1 0.3 0.3 0.55
0 9 0.1 0.3 0.8 0.3
5 9 0.1 0.3 0.8 0.4
0 7sus 0.2 0.4 0.5 0.3
2 7sus 0.2 0.5 0.3 0.35
9 m11 0.05 0.6 0.2 0.3
5 7 0.2 0.2 0.9 0.3
4 maj 0.2 0.3 0.5 0.5
""")

YENDLE_DUR_ZUEGE = zuege("""
0 P 5 P 1.3 1.2 0.6
5 P 0 P 1.6 1.3 0.6
7 D 0 * 1 0.8 1.2
7 P 0 * 1.2 0.8 0.8
2 m 7 D 0.6 1 0.8
2 m 7 * 0.5 0.8 0.6
9 m 5 P 0.7 1 0.7
9 m 2 m 0.5 0.9 0.5
4 m 9 m 0.6 0.7 0.4
5 P 7 * 0.9 0.8 0.7
10 P 5 P 0.4 0.7 1
10 P 0 P 0.4 0.6 1
8 P 10 P 0.3 0.6 0.9
2 D 7 D 0.3 0.5 1.1
4 D 9 m 0.3 0.4 1
9 D 2 m 0.3 0.4 1
0 D 5 * 0.6 0.4 1.1
11 o 0 * 0.8 0.6 0.7
5 m 0 P 0.9 0.9 0.5
""")

YENDLE_MOLL = zeilen("""
0 m 1 0.8 0.6 0
0 m7 0.4 0.8 0.5 0.05
0 m6 0.5 0.7 0.4 0.1
0 m9 0.1 0.7 0.3 0.2
2 m7b5 0.5 0.7 0.5 0.1
2 dim7 0.3 0.3 0.4 0.3
3 maj 0.9 0.7 0.6 0
3 maj7 0.3 0.8 0.3 0.1
3 6 0.4 0.6 0.4 0.1
5 m 0.9 0.7 0.5 0
5 m7 0.4 0.8 0.4 0.05
5 m9 0.1 0.6 0.3 0.2
7 7 0.9 0.6 1 0
7 m 0.5 0.7 0.4 0.1
7 7b9 0.2 0.4 0.8 0.25
7 7sus 0.4 0.6 0.4 0.15
7 m7 0.2 0.6 0.3 0.15
8 maj 0.9 0.7 0.7 0
8 maj7 0.3 0.8 0.4 0.1
8 7 0.1 0.3 0.7 0.35
10 maj 0.8 0.7 0.8 0
10 7 0.4 0.5 0.8 0.1
11 dim7 0.4 0.3 0.5 0.2
0 m11 0.05 0.6 0.3 0.25
5 m6 0.3 0.5 0.4 0.25
1 maj 0.2 0.3 0.5 0.45
1 maj7 0.05 0.4 0.3 0.5
0 7 0.2 0.2 0.7 0.4
7 7#9 0.05 0.2 0.8 0.4
3 add9 0.2 0.7 0.3 0.1
8 6/9 0.1 0.6 0.2 0.25
10 9sus 0.1 0.6 0.3 0.25
0 maj 0.3 0.3 0.3 0.45
5 7 0.2 0.2 0.7 0.4
3 9 0.05 0.3 0.6 0.4
10 13 0.05 0.3 0.6 0.35
8 maj9 0.05 0.5 0.2 0.3
0 add9 0.05 0.4 0.2 0.5
""")

YENDLE_MOLL_ZUEGE = zuege("""
0 m 5 m 1.2 1 0.6
5 m 7 D 1 0.9 0.9
7 D 0 m 1.4 1 1.2
8 P 7 D 0.9 0.9 0.8
2 * 7 D 1 1 0.8
3 P 8 P 0.6 0.9 0.6
10 P 3 P 0.6 0.8 0.8
8 P 10 P 0.5 0.7 1
10 P 0 m 0.5 0.6 1
11 o 0 * 0.8 0.6 0.7
1 P 0 * 0.3 0.5 0.9
0 D 5 m 0.5 0.4 1
""")

CLASSICAL_DUR = zeilen("""
0 maj 1 1 0.9 0
2 m 0.8 0.7 0.6 0
4 m 0.5 0.4 0.4 0.05
5 maj 1 0.9 0.8 0
7 maj 1 0.9 0.8 0
7 7 0.8 1 0.9 0
9 m 0.8 0.7 0.6 0
11 dim7 0.5 0.6 0.7 0.1
11 m7b5 0.5 0.4 0.5 0.15
2 7 0.2 0.7 0.6 0.2
4 7 0.1 0.5 0.6 0.25
9 7 0.1 0.5 0.6 0.25
5 m 0.1 0.3 0.7 0.35
8 maj 0.05 0.2 0.7 0.4
6 dim7 0.3 0.6 0.6 0.2
1 maj 0.05 0.2 0.6 0.45
2 m7 0.4 0.3 0.4 0.1
5 maj7 0.2 0.1 0.4 0.15
0 7 0.1 0.4 0.5 0.25
7 7sus 0.3 0.4 0.2 0.15
1 dim7 0.1 0.4 0.5 0.3
5 m6 0.05 0.3 0.6 0.35
0 maj7 0.1 0.05 0.4 0.25
7 9 0.05 0.1 0.4 0.3
""")

CLASSICAL_DUR_ZUEGE = zuege("""
7 D 0 P 1.6 1.8 1.3
7 P 0 P 1.3 1.4 1
5 P 7 * 1.1 1.2 0.9
2 m 7 * 1.2 1.1 0.9
9 m 2 m 1 0.9 0.7
0 P 5 P 0.9 0.8 0.7
11 o 0 P 1.1 1 1
2 D 7 * 0.4 1.1 0.9
9 D 2 m 0.3 0.9 0.8
4 D 9 m 0.3 0.8 0.8
6 o 7 * 0.4 0.9 0.9
5 m 0 P 0.1 0.4 1
8 P 7 D 0.1 0.3 1
1 P 7 D 0.05 0.3 0.9
""")

CLASSICAL_MOLL = zeilen("""
0 m 1 1 0.9 0
2 m7b5 0.6 0.7 0.7 0.05
2 dim7 0.4 0.5 0.5 0.1
3 maj 0.7 0.6 0.6 0
5 m 0.9 0.9 0.8 0
7 maj 0.9 0.8 0.7 0
7 7 0.9 1 1 0
8 maj 0.8 0.8 0.8 0
10 maj 0.6 0.5 0.5 0.05
11 dim7 0.6 0.7 0.8 0.05
1 maj 0.1 0.4 0.7 0.3
0 7 0.1 0.4 0.6 0.25
5 m6 0.2 0.3 0.5 0.2
7 7b9 0.05 0.3 0.6 0.3
3 7 0.1 0.3 0.5 0.25
0 maj 0.3 0.3 0.4 0.3
6 dim7 0.2 0.5 0.6 0.2
""")

CLASSICAL_MOLL_ZUEGE = zuege("""
7 D 0 m 1.6 1.8 1.3
5 m 7 * 1.2 1.2 1
2 * 7 D 1.2 1.2 1
8 P 7 * 0.9 1 1
11 o 0 m 1.1 1.1 1
3 P 8 P 0.9 0.7 0.6
10 P 3 P 1 0.7 0.6
1 P 7 D 0.1 0.7 1.1
0 D 5 m 0.3 0.8 0.9
""")

ROCK_DUR = zeilen("""
0 maj 1 1 1 0
0 7 1 0.4 0.5 0
5 maj 0.7 1 1 0
5 7 1 0.4 0.4 0
7 maj 0.5 0.9 0.8 0
7 7 1 0.5 0.4 0
10 maj 0.3 0.9 1 0
3 maj 0.3 0.5 0.9 0.05
9 m 0.2 0.8 0.5 0
2 m 0.1 0.6 0.3 0.05
8 maj 0.1 0.4 0.8 0.1
0 7#9 0.5 0.1 0.4 0.15
7 9 0.5 0.2 0.1 0.1
2 maj 0.1 0.5 0.4 0.15
4 m 0.05 0.5 0.3 0.1
0 7sus 0.1 0.4 0.6 0.1
0 9 0.5 0.1 0.1 0.1
5 9 0.5 0.1 0.1 0.1
0 add9 0.05 0.5 0.2 0.15
4 maj 0.1 0.4 0.3 0.3
""")

ROCK_DUR_ZUEGE = zuege("""
0 * 5 * 1.4 1.2 1
5 * 0 * 1.4 1.2 1
10 P 5 P 0.4 1.3 1.4
10 P 0 P 0.4 1.2 1.4
7 * 5 * 1.2 1 0.8
3 P 10 P 0.2 0.8 1.3
8 P 10 P 0.2 0.7 1.2
7 D 0 * 1.3 0.8 0.5
9 m 5 P 0.3 1.1 0.6
2 P 5 P 0.2 0.8 0.6
""")

ROCK_MOLL = zeilen("""
0 m 1 1 1 0
0 m7 0.9 0.5 0.3 0
3 maj 0.6 0.9 1 0
5 m 0.6 0.7 0.7 0
5 7 0.5 0.3 0.3 0.1
7 m 0.5 0.6 0.6 0
7 7 0.6 0.5 0.3 0.05
8 maj 0.3 0.9 1 0
10 maj 0.4 1 1 0
0 7#9 0.4 0.1 0.5 0.15
5 m7 0.6 0.3 0.2 0.05
2 maj 0.05 0.4 0.5 0.2
0 m9 0.3 0.2 0.05 0.15
7 7sus 0.1 0.4 0.5 0.1
""")

ROCK_MOLL_ZUEGE = zuege("""
0 m 10 P 0.5 1.2 1.4
10 P 8 P 0.4 1.2 1.3
8 P 10 P 0.4 1.1 1.3
0 m 5 m 1.2 0.9 0.8
3 P 10 P 0.3 1 1.2
7 * 0 m 1 0.8 0.7
5 * 0 m 1.1 0.8 0.7
""")

JAZZ_DUR = zeilen("""
0 maj7 0.8 0.8 0.7 0
0 6 0.9 0.6 0.3 0
0 6/9 0.6 0.6 0.8 0
0 maj9 0.4 0.7 0.9 0
2 m7 1 1 0.8 0
2 m9 0.6 0.8 0.9 0
7 7 1 0.9 0.4 0
7 9 0.7 0.8 0.6 0
7 13 0.7 0.8 0.5 0
7 7b9 0.4 0.8 0.3 0.1
7 7#9 0.2 0.6 0.2 0.15
7 9sus 0.3 0.4 1 0.05
7 7sus 0.3 0.4 0.8 0.05
9 m7 0.8 0.8 0.6 0
4 m7 0.6 0.7 0.5 0
5 maj7 0.6 0.7 0.8 0
5 7 0.4 0.5 0.3 0.1
6 m7b5 0.3 0.6 0.2 0.1
11 m7b5 0.4 0.6 0.3 0.1
2 7 0.6 0.7 0.3 0.1
9 7 0.5 0.7 0.2 0.1
4 7 0.4 0.6 0.2 0.15
1 7 0.1 0.7 0.1 0.2
1 dim7 0.5 0.4 0.1 0.15
8 7 0.2 0.5 0.2 0.2
10 7 0.3 0.5 0.3 0.2
2 m11 0.2 0.4 1 0.05
9 m11 0.1 0.3 0.9 0.1
5 m6 0.3 0.5 0.2 0.2
3 maj7 0.05 0.3 0.6 0.3
""")

JAZZ_DUR_ZUEGE = zuege("""
2 m 7 D 1.6 1.6 0.6
7 D 0 P 1.5 1.4 0.6
6 m 11 D 0.8 1.1 0.3
9 D 2 m 1 1.2 0.3
9 m 2 m 1 1 0.4
2 D 7 D 1 1.2 0.3
4 m 9 D 0.8 1 0.3
4 D 9 m 0.8 1.1 0.3
1 D 0 P 0.3 1.3 0.2
8 D 7 D 0.3 1 0.2
11 m 4 D 0.7 0.9 0.3
1 o 2 m 1 0.8 0.2
5 m 0 P 0.6 0.7 0.2
2 m 2 m 0.1 0.2 1.2
""")

JAZZ_MOLL = zeilen("""
0 m7 0.8 0.8 0.8 0
0 m6 0.8 0.6 0.3 0
0 m9 0.4 0.7 0.9 0
0 m11 0.2 0.4 1 0
2 m7b5 1 1 0.4 0
7 7b9 0.9 0.9 0.3 0
7 7#9 0.5 0.7 0.2 0.05
7 7 0.6 0.5 0.3 0
5 m7 0.7 0.7 0.7 0
5 m9 0.3 0.5 0.8 0
8 maj7 0.6 0.7 0.6 0
8 7 0.4 0.6 0.2 0.1
10 7 0.5 0.6 0.3 0.05
10 13 0.3 0.5 0.4 0.1
3 maj7 0.6 0.6 0.6 0
1 7 0.1 0.7 0.1 0.2
1 maj7 0.05 0.3 0.6 0.25
10 9sus 0.1 0.3 1 0.05
3 6/9 0.2 0.4 0.6 0.1
11 dim7 0.4 0.4 0.1 0.15
""")

JAZZ_MOLL_ZUEGE = zuege("""
2 m 7 D 1.6 1.6 0.5
7 D 0 m 1.5 1.4 0.5
5 m 10 D 1 1.1 0.3
10 D 3 P 1 1.1 0.3
8 P 2 m 0.7 0.9 0.3
1 D 0 m 0.3 1.2 0.2
0 m 0 m 0.1 0.2 1.2
""")

POP_DUR = zeilen("""
0 maj 1 1 0.7 0
5 maj 1 1 0.7 0
7 maj 1 1 0.6 0
9 m 0.8 1 0.6 0
2 m 0.7 0.6 0.5 0
4 m 0.4 0.5 0.4 0.05
0 add9 0.2 0.7 0.9 0
5 add9 0.2 0.6 0.9 0
7 7sus 0.5 0.5 0.5 0.05
7 7 0.7 0.4 0.2 0.05
10 maj 0.5 0.4 0.4 0.15
5 m 0.2 0.4 0.5 0.25
0 maj7 0.1 0.3 0.9 0.1
5 maj7 0.1 0.3 0.9 0.1
2 m7 0.2 0.4 0.7 0.05
9 m7 0.2 0.4 0.7 0.05
4 7 0.2 0.3 0.2 0.25
2 7 0.4 0.3 0.2 0.2
8 maj 0.05 0.3 0.6 0.3
0 6 0.3 0.2 0.4 0.1
2 m9 0.02 0.1 0.8 0.2
""")

POP_DUR_ZUEGE = zuege("""
9 m 5 P 1 1.5 0.9
5 P 0 P 1.2 1.3 0.8
0 P 7 P 1.1 1.3 0.7
7 P 9 m 0.8 1.3 0.7
5 P 7 * 1.2 1.1 0.7
7 D 0 * 1.2 0.9 0.4
2 m 5 P 0.7 0.8 0.7
0 P 10 P 0.4 0.4 0.5
0 P 2 P 0.2 0.3 1
2 m 4 m 0.2 0.3 1
""")

POP_MOLL = zeilen("""
0 m 1 1 0.7 0
8 maj 0.9 1 0.7 0
3 maj 0.9 1 0.6 0
10 maj 0.9 1 0.6 0
5 m 0.8 0.6 0.5 0
7 m 0.5 0.4 0.4 0.05
7 7 0.5 0.4 0.2 0.05
0 m7 0.2 0.4 0.8 0.05
8 maj7 0.1 0.4 0.9 0.1
3 add9 0.1 0.5 0.8 0.05
10 7sus 0.3 0.4 0.4 0.1
5 m9 0.02 0.2 0.8 0.2
0 m9 0.02 0.2 0.8 0.15
""")

POP_MOLL_ZUEGE = zuege("""
0 m 8 P 1 1.4 0.8
8 P 3 P 1 1.3 0.8
3 P 10 P 1 1.3 0.8
10 P 0 m 1 1.2 0.8
5 m 0 m 0.9 0.8 0.6
7 * 0 m 1.1 0.8 0.5
""")

GENRES = [
    ("Yendle", YENDLE_DUR, YENDLE_DUR_ZUEGE, YENDLE_MOLL, YENDLE_MOLL_ZUEGE),
    ("Classical", CLASSICAL_DUR, CLASSICAL_DUR_ZUEGE, CLASSICAL_MOLL, CLASSICAL_MOLL_ZUEGE),
    ("Rock", ROCK_DUR, ROCK_DUR_ZUEGE, ROCK_MOLL, ROCK_MOLL_ZUEGE),
    ("Jazz", JAZZ_DUR, JAZZ_DUR_ZUEGE, JAZZ_MOLL, JAZZ_MOLL_ZUEGE),
    ("Pop", POP_DUR, POP_DUR_ZUEGE, POP_MOLL, POP_MOLL_ZUEGE),
]


def pruefe_daten():
    for name, dur, dz, moll, mz in GENRES:
        for tab in (dur, moll):
            paare = set()
            for r in tab:
                assert r[1] in QUALITAETEN, (name, r)
                assert 0 <= r[0] <= 11 and 0 <= r[5] <= 1, (name, r)
                assert max(r[2:5]) >= 0.1, (name, r)
                assert (r[0], r[1]) not in paare, (name, r)
                paare.add((r[0], r[1]))
        for z in dz + mz:
            assert z[1] in ('P', 'm', 'D', 'o', '*') and z[3] in ('P', 'm', 'D', 'o', '*'), (name, z)
    assert len(GENRES[0][1]) == 60
    assert set(r[1] for r in GENRES[0][1]) == set(QUALITAETEN)
    for g in GENRES[1:]:
        assert len(g[1]) < 60 and len(g[3]) <= len(GENRES[0][3])


def zahl(x):
    return ('%g' % x) if isinstance(x, float) else str(x)


def feld(r):
    return '[' + ', '.join("'%s'" % x if isinstance(x, str) else zahl(x) for x in r) + ']'


def text():
    pruefe_daten()
    z = ['// Written by tools/yendle/yendle_tabellen.py; edit the generator, not this file.',
         '// Per genre: major and minor chords [degree, quality, style weights 1..3, strangeness]',
         '// and moves [from degree, from kind, to degree, to kind, factors 1..3]. Chord ids are row indices.',
         'var YENDLE_TABELLEN = [']
    for i, (name, dur, dz, moll, mz) in enumerate(GENRES):
        z.append("  { name: '%s'," % name)
        for key, ak, zu in (('dur', dur, dz), ('moll', moll, mz)):
            z.append('    %s: {' % key)
            z.append('      akkorde: [')
            z.extend('        ' + feld(r) + ',' for r in ak)
            z.append('      ],')
            z.append('      zuege: [')
            z.extend('        ' + feld(r) + ',' for r in zu)
            z.append('      ]')
            z.append('    },')
        z.append('  },')
    z.append('];')
    return '\n'.join(z) + '\n'


def main():
    return schreibe_oder_pruefe([(ZIEL, text())], 'tools/yendle/yendle_tabellen.py')


if __name__ == '__main__':
    sys.exit(main())
