"""Chord forms of the Amblet chord tables: a name and the cents above the
chord root, starting with 0. Twelve-tone forms come first, then just,
septimal and higher-limit forms, then forms of other equal divisions."""

import math


def _j(*r):
    return [round(1200 * math.log2(x), 3) for x in r]


def _e(n, *k):
    return [round(1200.0 * s / n, 3) for s in k]


def _s(*k):
    return [100.0 * x for x in k]


FORMEN = [
    # twelve-tone triads
    ("Major", _s(0, 4, 7)),
    ("Minor", _s(0, 3, 7)),
    ("Diminished", _s(0, 3, 6)),
    ("Augmented", _s(0, 4, 8)),
    ("Sus2", _s(0, 2, 7)),
    ("Sus4", _s(0, 5, 7)),
    ("Flat-five major", _s(0, 4, 6)),
    ("Power fifth", _s(0, 7)),
    ("Power fifth with octave", _s(0, 7, 12)),
    # sevenths and sixths
    ("Major seventh", _s(0, 4, 7, 11)),
    ("Dominant seventh", _s(0, 4, 7, 10)),
    ("Minor seventh", _s(0, 3, 7, 10)),
    ("Minor-major seventh", _s(0, 3, 7, 11)),
    ("Half-diminished seventh", _s(0, 3, 6, 10)),
    ("Diminished seventh", _s(0, 3, 6, 9)),
    ("Augmented major seventh", _s(0, 4, 8, 11)),
    ("Augmented seventh", _s(0, 4, 8, 10)),
    ("Dominant seventh sus4", _s(0, 5, 7, 10)),
    ("Dominant seventh flat five", _s(0, 4, 6, 10)),
    ("Major sixth", _s(0, 4, 7, 9)),
    ("Minor sixth", _s(0, 3, 7, 9)),
    ("Add nine", _s(0, 4, 7, 14)),
    ("Minor add nine", _s(0, 3, 7, 14)),
    # extended
    ("Major ninth", _s(0, 4, 7, 11, 14)),
    ("Dominant ninth", _s(0, 4, 7, 10, 14)),
    ("Minor ninth", _s(0, 3, 7, 10, 14)),
    ("Dominant flat nine", _s(0, 4, 7, 10, 13)),
    ("Dominant sharp nine", _s(0, 4, 7, 10, 15)),
    ("Six-nine", _s(0, 4, 7, 9, 14)),
    ("Minor eleventh", _s(0, 3, 7, 10, 14, 17)),
    ("Major seventh sharp eleven", _s(0, 4, 7, 11, 18)),
    ("Dominant thirteenth", _s(0, 4, 7, 10, 14, 21)),
    # quartal and quintal
    ("Quartal three", _s(0, 5, 10)),
    ("Quartal four", _s(0, 5, 10, 15)),
    ("Quartal five", _s(0, 5, 10, 15, 20)),
    ("So-what voicing", _s(0, 5, 10, 15, 19)),
    ("Quintal three", _s(0, 7, 14)),
    ("Quintal four", _s(0, 7, 14, 21)),
    ("Mixed fourth and tritone", _s(0, 6, 11)),
    # clusters
    ("Whole-tone cluster", _s(0, 2, 4)),
    ("Semitone cluster", _s(0, 1, 2)),
    ("Mu major", _s(0, 2, 4, 7)),
    # just intonation
    ("Just major 4:5:6", _j(1, 5 / 4, 3 / 2)),
    ("Just minor 10:12:15", _j(1, 6 / 5, 3 / 2)),
    ("Just major seventh 8:10:12:15", _j(1, 5 / 4, 3 / 2, 15 / 8)),
    ("Just minor seventh 10:12:15:18", _j(1, 6 / 5, 3 / 2, 9 / 5)),
    ("Just sixth 12:15:18:20", _j(1, 5 / 4, 3 / 2, 5 / 3)),
    ("Just sus4 6:8:9", _j(1, 4 / 3, 3 / 2)),
    ("Just sus2 8:9:12", _j(1, 9 / 8, 3 / 2)),
    ("Just diminished 25:30:36", _j(1, 6 / 5, 36 / 25)),
    ("Just ninth 8:10:12:15:18", _j(1, 5 / 4, 3 / 2, 15 / 8, 9 / 4)),
    ("Pythagorean major 64:81:96", _j(1, 81 / 64, 3 / 2)),
    ("Pythagorean minor 54:64:81", _j(1, 32 / 27, 3 / 2)),
    ("Pure fourths 9:12:16", _j(1, 4 / 3, 16 / 9)),
    # septimal and higher limits
    ("Harmonic seventh 4:5:6:7", _j(1, 5 / 4, 3 / 2, 7 / 4)),
    ("Subminor 6:7:9", _j(1, 7 / 6, 3 / 2)),
    ("Supermajor 14:18:21", _j(1, 9 / 7, 3 / 2)),
    ("Septimal diminished 5:6:7", _j(1, 6 / 5, 7 / 5)),
    ("Subminor seventh 6:7:9:11", _j(1, 7 / 6, 3 / 2, 11 / 6)),
    ("Utonal minor seventh 1/(4:5:6:7)", _j(1, 7 / 6, 7 / 5, 7 / 4)),
    ("Otonal 4:5:6:7:9", _j(1, 5 / 4, 3 / 2, 7 / 4, 9 / 4)),
    ("Otonal 8:10:12:14:11", _j(1, 5 / 4, 11 / 8, 3 / 2, 7 / 4)),
    ("Undecimal neutral 18:22:27", _j(1, 11 / 9, 3 / 2)),
    ("Tridecimal 8:10:13", _j(1, 5 / 4, 13 / 8)),
    ("Harmonics 8:9:10:11:12", _j(1, 9 / 8, 5 / 4, 11 / 8, 3 / 2)),
    ("Harmonics 6:7:8", _j(1, 7 / 6, 4 / 3)),
    ("Septimal whole-tone 7:8:9", _j(1, 8 / 7, 9 / 7)),
    ("Bohlen-Pierce major 3:5:7", _j(1, 5 / 3, 7 / 3)),
    ("Bohlen-Pierce minor 5:7:9", _j(1, 7 / 5, 9 / 5)),
    ("Tritave triad 3:5:9", _j(1, 5 / 3, 3)),
    # other equal divisions
    ("Neutral triad (24-EDO)", _e(24, 0, 7, 14)),
    ("Neutral seventh (24-EDO)", _e(24, 0, 7, 14, 21)),
    ("Quarter-tone cluster (24-EDO)", _e(24, 0, 1, 2)),
    ("Neutral sus (24-EDO)", _e(24, 0, 3, 14)),
    ("Major (19-EDO)", _e(19, 0, 6, 11)),
    ("Minor (19-EDO)", _e(19, 0, 5, 11)),
    ("Subminor (19-EDO)", _e(19, 0, 4, 11)),
    ("Major (31-EDO)", _e(31, 0, 10, 18)),
    ("Minor (31-EDO)", _e(31, 0, 8, 18)),
    ("Harmonic seventh (31-EDO)", _e(31, 0, 10, 18, 25)),
    ("Neutral triad (31-EDO)", _e(31, 0, 9, 18)),
    ("Major (22-EDO)", _e(22, 0, 7, 13)),
    ("Subminor (22-EDO)", _e(22, 0, 5, 13)),
    ("Harmonic seventh (22-EDO)", _e(22, 0, 7, 13, 18)),
    ("Major (17-EDO)", _e(17, 0, 6, 10)),
    ("Neutral (17-EDO)", _e(17, 0, 5, 10)),
    ("Major (53-EDO)", _e(53, 0, 17, 31)),
    ("Minor (53-EDO)", _e(53, 0, 14, 31)),
    ("Triad (5-EDO)", _e(5, 0, 2, 3)),
    ("Wide triad (5-EDO)", _e(5, 0, 2, 4)),
    ("Triad (7-EDO)", _e(7, 0, 2, 4)),
    ("Quartal (7-EDO)", _e(7, 0, 3, 6)),
    ("Triad (10-EDO)", _e(10, 0, 3, 6)),
    ("Triad (13-EDO)", _e(13, 0, 4, 8)),
    ("Bohlen-Pierce triad (13 of the tritave)", [0.0, round(1902.0 * 6 / 13, 3), round(1902.0 * 10 / 13, 3)]),
    ("Triad (15-EDO)", _e(15, 0, 5, 9)),
    ("Triad (16-EDO)", _e(16, 0, 5, 9)),
    ("Triad (41-EDO)", _e(41, 0, 13, 24)),
    ("Triad (72-EDO)", _e(72, 0, 23, 42)),
]
