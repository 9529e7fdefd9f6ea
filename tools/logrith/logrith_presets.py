#!/usr/bin/env python3
"""Writes Logrith's stored systems, scripts/logrith_presets.js.

    logrith_presets.py            write the table
    logrith_presets.py --pruefe   exit 1 when the table is out of date

70 systems, each 16 rules (operation, reference a, reference b), 16 degrees
and 16 velocities, with its category and a one-line description. Every
system is checked here: it keeps what its category promises, it can always
be solved without broken rules (for every previous phrase its echo rules can
see), it plays within its first eight phrases at the default settings, and
no two systems are alike.
"""
import json
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

ON, OFF, COPY, NOT, XOR, AND, OR, ECHO, OPEN = range(9)
N = 16
ALLE = (1 << 65536) - 1

# Bit set over all 65536 masks: bit m of BIT[j] is set when step j plays in m.
BIT = []
for _j in range(N):
    _blk = ((1 << (1 << _j)) - 1) << (1 << _j)   # one period: 2^j zeros, 2^j ones
    _per = 1 << (_j + 1)
    _rep = _blk
    _len = _per
    while _len < 65536:
        _rep |= _rep << _len
        _len *= 2
    BIT.append(_rep & ALLE)


def pc(x):
    return bin(x).count('1')


def erfuellt(ops, a, b, prev):
    """Bit set of the masks that break no rule."""
    s = ALLE
    for i in range(N):
        o = ops[i]
        if o == OPEN:
            continue
        if o == ON:
            w = ALLE
        elif o == OFF:
            w = 0
        elif o == COPY:
            w = BIT[a[i]]
        elif o == NOT:
            w = ALLE ^ BIT[a[i]]
        elif o == XOR:
            w = BIT[a[i]] ^ BIT[b[i]]
        elif o == AND:
            w = BIT[a[i]] & BIT[b[i]]
        elif o == OR:
            w = BIT[a[i]] | BIT[b[i]]
        else:
            w = ALLE if (prev >> a[i]) & 1 else 0
        s &= ALLE ^ (BIT[i] ^ w)
    return s


def h32(x):
    x &= 0xffffffff
    x ^= x >> 16
    x = (x * 0x7feb352d) & 0xffffffff
    x ^= x >> 15
    x = (x * 0x846ca68b) & 0xffffffff
    x ^= x >> 16
    return x


def waehle(menge, prev, cycle, density=8, memory=55, drift=23, world=31):
    """The default settings' choice among masks without broken rules."""
    seed = h32((world + 1) * 104729 + (cycle * drift // 25) * 7919)
    best, bs = None, None
    for m, c in enumerate(bin(menge)[:1:-1]):
        if c == '1':
            s = abs(pc(m) - density) * 2.1 + pc(m ^ prev) * memory / 100 * 0.32 + h32(m ^ seed) / 4294967296
            if bs is None or s < bs:
                best, bs = m, s
    return best


def std_a(i):
    return (i + 8) % N


def std_b(i):
    return (i + 5) % N


def baue(ops, a=None, b=None):
    return (list(ops), [std_a(i) if a is None or a[i] is None else a[i] % N for i in range(N)],
            [std_b(i) if b is None or b[i] is None else b[i] % N for i in range(N)])


def takt(treffer, sonst=OFF, offen=()):
    ops = [ON if i in treffer else (OPEN if i in offen else sonst) for i in range(N)]
    return baue(ops)


def kanon(d, fuehrung, op=COPY):
    """The first d steps lead, every later step answers step i - d."""
    ops = [fuehrung[i] if i < d else op for i in range(N)]
    return baue(ops, [None if i < d else i - d for i in range(N)])


def echo(d, frei):
    """Every step echoes step i - d of the previous phrase, except the free ones."""
    ops = [frei.get(i, ECHO) for i in range(N)]
    return baue(ops, [None if i in frei else i - d for i in range(N)])


def logik(ops, da, db, fest=None):
    fest = fest or {}
    o = [fest.get(i, ops[i % len(ops)]) for i in range(N)]
    return baue(o, [None if i in fest else i - da for i in range(N)], [None if i in fest else i - db for i in range(N)])


# Degree lines and velocity shapes the systems draw on.
ARP = [0, 2, 4, 7, 4, 2, 0, 2, 4, 7, 9, 7, 4, 2, 0, -3]
BASS = [0, 0, 4, 0, 3, 0, 4, 5, 0, 0, 4, 0, 3, 2, 1, -1]
LEITER = list(range(16))
FALL = [15 - i for i in range(16)]
WELLE = [0, 2, 4, 6, 7, 6, 4, 2, 0, -2, -3, -2, 0, 2, 4, 6]


def akzent(stark=112, schwach=80):
    return [stark if i % 4 == 0 else (schwach + 8 if i % 2 == 0 else schwach) for i in range(N)]


def gleich(v):
    return [v] * N


# name, description, (ops, a, b), degrees, velocities
SYSTEME = [
    ("FOUR ON FLOOR", "A kick on every beat, nothing between",
     takt({0, 4, 8, 12}), [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], gleich(112)),
    ("OFFBEAT PULSE", "Only the off-beats, the beats rest",
     takt({2, 6, 10, 14}), [4, 0, 4, 0, 4, 0, 5, 0, 4, 0, 4, 0, 3, 0, 2, 0], gleich(100)),
    ("TRESILLO", "Three plus three plus two, twice",
     takt({0, 3, 6, 8, 11, 14}), [0, 0, 0, 2, 0, 0, 4, 0, 0, 0, 0, 2, 0, 0, 3, 0], akzent(110, 90)),
    ("SON CLAVE", "The three-two clave",
     takt({0, 3, 6, 10, 12}), [0, 0, 0, 4, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 0, 0], gleich(104)),
    ("SHUFFLE GRID", "Long-short pairs on every beat",
     takt({0, 3, 4, 7, 8, 11, 12, 15}), [0, 0, 0, 2, 4, 0, 0, 2, 0, 0, 0, 4, 3, 0, 0, 2],
     [110, 70, 70, 78, 104, 70, 70, 78, 108, 70, 70, 78, 102, 70, 70, 80]),
    ("SYNCOPATION", "Hits just ahead of the beats",
     takt({1, 3, 6, 9, 11, 14}), [0, 2, 0, 4, 0, 0, 5, 0, 0, 4, 0, 2, 0, 0, 7, 0], gleich(98)),
    ("GALLOP", "One-and-a, one-and-a: the galloping figure",
     takt({0, 2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15}), [0, 0, 2, 0, 0, 0, 2, 4, 0, 0, 2, 0, 3, 0, 2, 1],
     [112, 60, 84, 76, 108, 60, 84, 76, 110, 60, 84, 76, 104, 60, 84, 76]),
    ("TRIPLET FEEL", "Every fifth step: a slow triplet across the bar",
     (list("0111101111011110"), [int(c, 16) for c in "89abcdef01234567"], [int(c, 16) for c in "56789abcdef01234"]),
     [0, 2, 4, 6, 8, 10, 12, 0, 2, 4, 6, 8, 10, 12, 0, 2], gleich(96)),
    ("HALF TIME", "The backbeat moved to the middle of the bar",
     takt({0, 8, 11}), [0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 3, 0, 0, 0, 0], [116] + [80] * 7 + [110, 80, 80, 88] + [80] * 4),
    ("DOUBLE TIME", "Every other step plays: twice the pulse",
     takt(set(range(0, 16, 2))), [0, 0, 2, 0, 4, 0, 2, 0, 0, 0, 2, 0, 4, 0, 5, 0], akzent(108, 84)),
    ("BROKEN BEAT", "Scattered hits with one step left free",
     takt({0, 3, 7, 10, 13}, offen={5}), [0, 0, 0, 3, 0, 5, 0, 2, 0, 0, 4, 0, 0, 1, 0, 0], gleich(100)),
    ("OPEN PULSE", "A pulse on the beats, everything between left to the solver",
     takt({0, 4, 8, 12}, sonst=OPEN), [0, 2, 4, 2, 0, 4, 7, 4, 0, 2, 4, 2, 0, 4, 9, 7], akzent(110, 76)),
    ("CANON EIGHT", "The first half leads, the second answers it eight steps later",
     kanon(8, [ON, OPEN, OFF, ON, OPEN, OFF, ON, OPEN]), [0, 2, 4, 5, 4, 2, 7, 4, 7, 9, 11, 12, 11, 9, 14, 11],
     [110, 90, 90, 96, 90, 90, 100, 90, 100, 80, 80, 86, 80, 80, 90, 80]),
    ("CANON FOUR", "A four-step leader copied through the bar",
     kanon(4, [ON, OPEN, OFF, OPEN]), [0, 2, 0, 4, 2, 4, 2, 5, 4, 5, 4, 7, 5, 7, 5, 9], akzent(108, 86)),
    ("CANON TWO", "Two steps set the figure, every later step copies two back",
     kanon(2, [ON, OPEN]), [0, 4, 1, 5, 2, 6, 3, 7, 4, 8, 5, 9, 6, 10, 7, 11], akzent(104, 88)),
    ("CANON THREE", "A three-step cell copied against the beat",
     kanon(3, [ON, OFF, OPEN]), [0, 0, 4, 2, 2, 5, 4, 4, 7, 5, 5, 9, 7, 7, 11, 9], gleich(100)),
    ("CANON FIVE", "A five-step leader answered five steps on",
     kanon(5, [ON, OPEN, OFF, OPEN, OFF]), [0, 3, 1, 4, 2, 5, 8, 6, 9, 7, 10, 13, 11, 14, 12, 15], gleich(98)),
    ("CANON SIX", "A six-step leader answered six steps on",
     kanon(6, [ON, OFF, OPEN, ON, OFF, OPEN]), [0, 0, 2, 4, 0, 5, 7, 7, 9, 11, 7, 12, 14, 14, 16, 18], akzent(106, 84)),
    ("NEGATIVE CANON", "The second half plays where the first half rests",
     kanon(8, [ON, OPEN, OFF, OPEN, ON, OFF, OPEN, OFF], op=NOT), [0, 2, 4, 2, 0, 4, 5, 4, 7, 9, 11, 9, 7, 11, 12, 11],
     [110, 92, 92, 92, 104, 92, 92, 92, 84, 84, 84, 84, 84, 84, 84, 84]),
    ("CANON TWELVE", "The last four steps echo the first four",
     kanon(12, [ON, OPEN, OFF, ON, OFF, OPEN, OFF, ON, OPEN, OFF, ON, OFF]),
     [0, 2, 4, 7, 0, 5, 0, 4, 2, 0, 9, 0, 12, 14, 16, 19], gleich(100)),
    ("MIRROR HALVES", "The second half is the first half played backwards",
     baue([ON, OPEN, OFF, OPEN, ON, OPEN, OFF, OPEN] + [COPY] * 8, [None] * 8 + [15 - i for i in range(8, 16)]),
     [0, 2, 4, 5, 7, 5, 4, 2, 2, 4, 5, 7, 5, 4, 2, 0], gleich(100)),
    ("INVERTED MIRROR", "The second half plays backwards where the first half rests",
     baue([ON, OPEN, OFF, OPEN, OFF, OPEN, ON, OPEN] + [NOT] * 8, [None] * 8 + [15 - i for i in range(8, 16)]),
     [0, 2, 4, 5, 7, 5, 4, 2, 9, 7, 5, 4, 5, 7, 9, 12], akzent(108, 88)),
    ("TWIN NOTES", "Pairs of neighbouring hits",
     takt({0, 1, 6, 7, 10, 11}), [0, 2, 0, 0, 0, 0, 4, 5, 0, 0, 7, 9, 0, 0, 0, 0], [110, 84] * 8),
    ("ALTERNATOR", "Play, rest, play, rest: each step the opposite of the one before",
     logik([NOT], 1, 2, {0: ON}), [0, 0, 2, 0, 4, 0, 5, 0, 7, 0, 5, 0, 4, 0, 2, 0], akzent(110, 90)),
    ("SIX CYCLE", "A six-step logic cycle wrapping across the bar",
     logik([COPY], 6, 3, {0: ON, 1: OFF, 2: OPEN, 3: NOT, 4: OPEN, 5: OFF}), [0, 0, 2, 3, 4, 0, 5, 0, 7, 9, 7, 0, 9, 0, 11, 12],
     gleich(98)),
    ("DOUBLE ALTERNATE", "Two on, two off: each step the opposite of two before",
     logik([NOT], 2, 3, {0: ON, 1: ON}), [0, 2, 0, 0, 4, 5, 0, 0, 7, 9, 0, 0, 4, 5, 0, 0], akzent(108, 92)),
    ("XOR PARITY", "Each step plays when exactly one of the two before it played",
     logik([XOR], 1, 2, {0: ON, 1: OPEN}), [0, 2, 4, 2, 0, 4, 7, 4, 2, 0, 4, 7, 9, 7, 4, 2], gleich(100)),
    ("XOR DIFFERENCE", "Plays where steps four and three back disagree",
     logik([XOR], 4, 3, {0: ON, 1: OPEN, 2: OFF, 3: OPEN}), [0, 3, 5, 7, 3, 5, 7, 10, 5, 7, 10, 12, 7, 10, 12, 15],
     akzent(106, 88)),
    ("AND GATES", "A step plays only when both its sources played",
     logik([AND], 4, 1, {0: ON, 1: ON, 2: OPEN, 3: ON}), [0, 2, 4, 0, 0, 2, 4, 7, 0, 2, 4, 7, 9, 2, 4, 7],
     [112, 96, 96, 104] * 4),
    ("OR UNION", "A step plays when either of its sources played",
     logik([OR], 3, 5, {0: ON, 1: OFF, 2: OFF, 3: OPEN, 4: OFF}), [0, 0, 0, 2, 0, 4, 2, 5, 4, 7, 5, 9, 7, 11, 9, 12],
     [104, 82] * 8),
    ("RARE AND", "Far-apart pairs must both play: sparse, held back",
     logik([AND], 7, 11, {0: ON, 1: OPEN, 2: OFF, 3: OPEN, 4: ON, 5: OFF, 6: OPEN}),
     [0, 4, 0, 7, 2, 0, 9, 4, 7, 11, 4, 9, 12, 7, 11, 14], gleich(108)),
    ("WIDE OR", "Either of two distant steps lets a step play",
     logik([OR], 6, 10, {0: ON, 1: OFF, 2: OFF, 3: OFF, 4: OPEN, 5: OFF}), [0, 0, 0, 0, 4, 0, 2, 5, 7, 4, 9, 5, 7, 11, 9, 12],
     [110, 70, 70, 70, 96, 70, 84, 84, 84, 84, 84, 84, 84, 84, 84, 84]),
    ("XOR RIPPLE", "Differences of the step before and three before ripple on",
     logik([XOR], 1, 3, {0: ON, 1: OFF, 2: OPEN}), [0, 1, 2, 4, 2, 4, 5, 7, 5, 7, 9, 11, 9, 11, 12, 14], akzent(104, 86)),
    ("MIXED LOGIC", "Copies, negations, differences and unions side by side",
     baue([ON, COPY, NOT, XOR, AND, OR, COPY, NOT, ON, XOR, OR, AND, COPY, NOT, XOR, OPEN],
          [None, 0, 1, 0, 1, 2, 4, 5, None, 0, 3, 8, 8, 12, 8, None],
          [None, None, None, 2, 3, 4, None, None, None, 5, 7, 9, None, None, 13, None]),
     [0, 2, 4, 5, 7, 4, 2, 0, 7, 9, 11, 12, 9, 7, 5, 4], akzent(110, 86)),
    ("SHIFT REGISTER", "The last phrase moved one step on, a fresh bit at the front",
     echo(1, {0: OPEN}), LEITER[:8] + [7, 6, 5, 4, 3, 2, 1, 0], gleich(100)),
    ("DELAY TWO", "Each step plays what the step two before played last phrase",
     echo(2, {0: ON, 1: OPEN}), [0, 2, 4, 2, 4, 5, 4, 5, 7, 5, 7, 9, 7, 9, 11, 9], akzent(106, 88)),
    ("DELAY FOUR", "Last phrase again, one beat later",
     echo(4, {0: ON, 6: OPEN}), [0, 0, 2, 0, 4, 0, 5, 0, 7, 0, 5, 0, 4, 0, 2, 0], akzent(110, 84)),
    ("DELAY SEVEN", "Last phrase again, seven steps later",
     echo(7, {0: ON, 3: OPEN}), [0, 3, 5, 7, 10, 7, 5, 3, 0, 3, 5, 7, 10, 12, 10, 7], gleich(98)),
    ("RIPPLE BACK", "The last phrase drifts one step earlier each time",
     echo(-1, {15: ON, 9: OPEN}), FALL, akzent(100, 86)),
    ("MEMORY HOLD", "Every step keeps what it did last phrase; two steps may change",
     echo(0, {0: ON, 5: OPEN, 11: OPEN}), [0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2, 0, -1], gleich(96)),
    ("ROTATE EIGHT", "The halves of the last phrase swap places",
     echo(8, {0: ON, 4: OPEN, 13: OPEN}), [0, 4, 7, 4, 0, 4, 7, 11, 12, 11, 7, 4, 0, 4, 7, 4], akzent(108, 86)),
    ("DRIFTING DOTS", "Dots set free at the front and carried along, one step a phrase",
     echo(1, {0: OPEN, 8: OPEN}), [0, 2, 4, 7, 9, 7, 4, 2, 0, 2, 4, 7, 9, 12, 9, 7], gleich(92)),
    ("PULSE AND SHADOW", "Two fixed hits and their shadows from the last phrase",
     baue([ON, OFF, ECHO, OFF, OFF, OPEN, OFF, OFF, ON, OFF, ECHO, OFF, OFF, OPEN, OFF, OFF],
          [None, None, 0, None, None, None, None, None, None, None, 8, None, None, None, None, None]),
     [0, 0, 7, 0, 0, 4, 0, 0, 0, 0, 9, 0, 0, 5, 0, 0], [116, 60, 72, 60, 60, 90, 60, 60, 112, 60, 72, 60, 60, 90, 60, 60]),
    ("SELF AND NOT", "Every step either repeats or denies its neighbour",
     baue([ON] + [COPY if i % 2 else NOT for i in range(1, 16)], [None] + [i - 1 for i in range(1, 16)]),
     [0, 4, 2, 5, 4, 7, 5, 9, 7, 11, 9, 12, 11, 14, 12, 16], akzent(104, 90)),
    ("OPEN ARPEGGIO", "Free steps over a rising and falling arpeggio",
     takt({0, 8}, sonst=OPEN), ARP, akzent(108, 84)),
    ("OPEN LEAPS", "Free steps leaping by octaves and more",
     takt({0}, sonst=OPEN), [0, 7, -3, 9, 2, 14, -5, 11, 4, 16, -1, 12, 7, 18, 0, 21], gleich(100)),
    ("OPEN LOW", "Free steps deep in the register",
     takt({0, 12}, sonst=OPEN), [-7, -5, -7, -4, -7, -3, -5, -7, -14, -10, -7, -5, -7, -9, -10, -12], gleich(110)),
    ("OPEN SPARKLE", "Free steps high and light",
     takt({4}, sonst=OPEN), [14, 16, 18, 21, 18, 16, 14, 21, 16, 18, 21, 18, 14, 16, 21, 18], gleich(72)),
    ("OPEN FIFTHS", "Free steps on roots and fifths",
     takt({0, 8}, sonst=OPEN), [0, 4, 7, 4, 0, 4, 7, 11, 0, 4, 7, 4, 0, -3, 0, 4], akzent(106, 90)),
    ("OPEN CLIMB", "Free steps on a line that climbs the whole bar",
     takt({0}, sonst=OPEN), LEITER, [70 + 3 * i for i in range(16)]),
    ("OPEN FALL", "Free steps on a line that falls the whole bar",
     takt({0}, sonst=OPEN), FALL, [118 - 3 * i for i in range(16)]),
    ("OPEN CHROMATIC", "Free steps on neighbouring degrees, turning back",
     takt({0, 8}, sonst=OPEN), [0, 1, 2, 1, 0, -1, 0, 1, 2, 3, 2, 1, 2, 3, 4, 3], gleich(94)),
    ("OPEN WAVE", "Free steps on a slow wave",
     takt({0, 8}, sonst=OPEN), WELLE, [80, 86, 92, 98, 104, 98, 92, 86, 80, 74, 70, 74, 80, 86, 92, 98]),
    ("OPEN GALLERY", "Free steps, each on its own figure",
     takt({0, 6, 11}, sonst=OPEN), [0, 5, 2, 9, 4, 11, 7, 3, 10, 6, 1, 8, 12, 4, 13, 5], gleich(98)),
    ("TWO DROPS", "Every step plays but two",
     takt(set(range(16)) - {5, 13}), BASS, akzent(112, 84)),
    ("DENSE RUN", "A full run with a breath at the end",
     takt(set(range(14))), LEITER[:14] + [0, 0], [100 + (i % 4 == 0) * 14 - (i % 2) * 8 for i in range(16)]),
    ("OFF SYNC", "Every odd step, none of the even ones",
     takt(set(range(1, 16, 2))), [0, 2, 0, 4, 0, 2, 0, 5, 0, 4, 0, 2, 0, 7, 0, 4], gleich(96)),
    ("FRONT BURST", "A burst at the start, then silence",
     takt({0, 1, 2, 3, 4, 5}), [0, 2, 4, 5, 7, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], [120, 108, 100, 94, 88, 82] + [60] * 10),
    ("BACK BURST", "Silence, then a burst into the next bar",
     takt({10, 11, 12, 13, 14, 15}), [0] * 10 + [7, 5, 4, 2, 1, 0], [60] * 10 + [80, 88, 96, 104, 112, 120]),
    ("BOOKENDS", "Two hits at each end of the bar",
     takt({0, 1, 14, 15}), [0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 7], [116, 96] + [60] * 12 + [96, 108]),
    ("TWIN HITS", "Doubled hits on the first and third beat",
     takt({0, 1, 8, 9}), [0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0], [118, 100, 60, 60, 60, 60, 60, 60, 112, 96] + [60] * 6),
    ("ACCELERANDO", "Gaps that shrink towards the bar line",
     takt({0, 6, 10, 13, 15}), [0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 5, 0, 7], [96] * 6 + [100] * 4 + [108] * 3 + [116] * 3),
    ("SLOWING DOWN", "Gaps that grow through the bar",
     takt({0, 1, 3, 6, 10}), [7, 5, 0, 4, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0], [116, 108, 100, 100, 92, 92, 86] + [78] * 9),
    ("DELAY FIVE", "Last phrase again, five steps later",
     echo(5, {0: ON, 2: OPEN}), [0, 2, 4, 7, 4, 2, 0, 4, 7, 9, 7, 4, 2, 4, 7, 11], akzent(104, 88)),
    ("OR FOUR", "A step plays when the beat before or the step before it played",
     logik([OR], 4, 1, {0: ON, 1: OFF, 2: OFF, 3: OFF, 6: OFF}), [0, 0, 0, 0, 2, 4, 0, 5, 4, 7, 5, 9, 7, 9, 11, 12],
     akzent(108, 80)),
    ("XOR FAR", "Differences of steps seven and nine back, far across the bar",
     logik([XOR], 7, 9, {0: ON, 1: OPEN, 2: OFF, 3: ON, 4: OFF, 5: OPEN, 6: OFF}),
     [0, 7, 2, 9, 4, 11, 5, 12, 0, 7, 2, 9, 4, 11, 5, 14], gleich(100)),
    ("XOR EIGHTS", "The second half plays where two neighbours of the first half differ",
     baue([ON, OPEN, OFF, OPEN, ON, OFF, OPEN, OFF] + [XOR] * 8, [None] * 8 + [i - 8 for i in range(8, 16)],
          [None] * 8 + [i - 7 for i in range(8, 16)]),
     [0, 4, 2, 5, 0, 4, 7, 5, 7, 11, 9, 12, 7, 11, 14, 12], akzent(108, 90)),
    ("CANON SEVEN", "A seven-step leader echoed seven steps later",
     kanon(7, [ON, OPEN, OFF, OPEN, ON, OFF, OPEN]), [0, 2, 4, 5, 7, 4, 2, 7, 9, 11, 12, 14, 11, 9, 14, 16], gleich(100)),
    ("OPEN HEAVY", "Free steps, low and loud",
     takt({0, 4, 8, 12}, sonst=OPEN), [-7, -7, 0, -7, -5, -7, 0, -3, -7, -7, 0, -7, -5, -3, -2, 0], gleich(124)),
    ("OPEN SPIRAL", "Free steps on a line that widens as it turns",
     takt({0}, sonst=OPEN), [0, 1, -1, 2, -2, 4, -3, 5, -4, 7, -5, 9, -7, 11, -9, 14], [80 + 3 * i for i in range(16)]),
]

NAMEN = [
    "FOUR ON FLOOR", "OFFBEAT PULSE", "TRESILLO", "SON CLAVE", "SHUFFLE GRID", "SYNCOPATION", "GALLOP",
    "TRIPLET FEEL", "HALF TIME", "DOUBLE TIME", "BROKEN BEAT", "OPEN PULSE", "CANON EIGHT", "CANON FOUR",
    "CANON TWO", "CANON THREE", "CANON FIVE", "CANON SIX", "NEGATIVE CANON", "CANON TWELVE", "MIRROR HALVES",
    "INVERTED MIRROR", "TWIN NOTES", "ALTERNATOR", "SIX CYCLE", "DOUBLE ALTERNATE", "XOR PARITY",
    "XOR DIFFERENCE", "AND GATES", "OR UNION", "RARE AND", "WIDE OR", "XOR RIPPLE", "MIXED LOGIC",
    "SHIFT REGISTER", "DELAY TWO", "DELAY FOUR", "DELAY SEVEN", "RIPPLE BACK", "MEMORY HOLD", "ROTATE EIGHT",
    "DRIFTING DOTS", "PULSE AND SHADOW", "SELF AND NOT", "OPEN ARPEGGIO", "OPEN LEAPS", "OPEN LOW",
    "OPEN SPARKLE", "OPEN FIFTHS", "OPEN CLIMB", "OPEN FALL", "OPEN CHROMATIC", "OPEN WAVE", "OPEN GALLERY",
    "TWO DROPS", "DENSE RUN", "OFF SYNC", "FRONT BURST", "BACK BURST", "BOOKENDS", "TWIN HITS", "ACCELERANDO",
    "SLOWING DOWN", "DELAY FIVE", "OR FOUR", "XOR FAR", "XOR EIGHTS", "CANON SEVEN", "OPEN HEAVY", "OPEN SPIRAL",
]

TRIPLET = ("0111101111011110", "89abcdef01234567", "56789abcdef01234",
           [0, 2, 4, 6, 8, 10, 12, 0, 2, 4, 6, 8, 10, 12, 0, 2], [96] * 16)

MEMORY_WORTE = {"DELAY", "MEMORY", "SHIFT", "ROTATE", "DRIFTING", "SHADOW", "RIPPLE BACK"}
LOGIC_WORTE = {"XOR", "AND", "OR", "MIRROR", "ALTERNATOR", "ALTERNATE", "PARITY", "LOGIC", "CYCLE", "NOT"}


def kategorie(name):
    """The catalogue category, read from the name."""
    w = set(name.split())
    if "CANON" in w:
        return "CANON"
    if any(x in name if " " in x else x in w for x in MEMORY_WORTE):
        return "MEMORY"
    if name.startswith("OPEN "):
        return "OPEN"
    if w & LOGIC_WORTE:
        return "LOGIC"
    return "RHYTHM"


def texte(s):
    ops, a, b = s[2]
    return ("".join(str(int(o)) for o in ops), "".join("%x" % x for x in a), "".join("%x" % x for x in b))


def prevs(ops, a):
    """Previous phrases worth checking: every combination of the steps the echo rules read."""
    gelesen = sorted({a[i] for i in range(N) if ops[i] == ECHO})
    if len(gelesen) <= 8:
        for k in range(1 << len(gelesen)):
            yield sum(1 << g for j, g in enumerate(gelesen) if (k >> j) & 1)
    else:
        x = 12345
        yield 0
        yield 0xffff
        for _ in range(96):
            x = (x * 1103515245 + 12345) & 0x7fffffff
            yield x & 0xffff


def pruefe():
    if [s[0] for s in SYSTEME] != NAMEN:
        raise ValueError('names or order differ from the catalogue')
    if len({texte(s) + (tuple(s[3]), tuple(s[4])) for s in SYSTEME}) != 70:
        raise ValueError('two systems are alike')
    if len({s[1] for s in SYSTEME}) != 70:
        raise ValueError('two descriptions are alike')
    for s in SYSTEME:
        name, _, regeln, deg, vel = s
        ops, a, b = [int(o) for o in regeln[0]], regeln[1], regeln[2]
        if len(ops) != N or len(a) != N or len(b) != N or len(deg) != N or len(vel) != N:
            raise ValueError(f'{name}: not 16 steps')
        if not all(0 <= o <= 8 for o in ops) or not all(0 <= x < N for x in a + b):
            raise ValueError(f'{name}: rule out of range')
        if not all(-14 <= d <= 21 for d in deg) or not all(1 <= v <= 127 for v in vel):
            raise ValueError(f'{name}: degree or velocity out of range')
        if name == "TRIPLET FEEL" and (texte(s), deg, vel) != (TRIPLET[:3], TRIPLET[3], TRIPLET[4]):
            raise ValueError('TRIPLET FEEL differs from its given values')
        k = kategorie(name)
        zahl = {o: ops.count(o) for o in range(9)}
        bezug = [i for i in range(N) if ops[i] in (COPY, NOT, ECHO)]
        versatz = {(i - a[i]) % N for i in bezug}
        if k == "RHYTHM" and zahl[ON] + zahl[OFF] < 12:
            raise ValueError(f'{name}: a rhythm is mostly fixed steps')
        if k == "CANON" and (len(bezug) < 4 or len(versatz) != 1):
            raise ValueError(f'{name}: a canon answers by one fixed distance')
        if k == "LOGIC" and zahl[COPY] + zahl[NOT] + zahl[XOR] + zahl[AND] + zahl[OR] < 8:
            raise ValueError(f'{name}: logic relates steps to steps')
        if k == "MEMORY" and zahl[ECHO] < 2:
            raise ValueError(f'{name}: memory echoes the last phrase')
        if k == "OPEN" and zahl[OPEN] < 10:
            raise ValueError(f'{name}: an open system leaves most steps free')
        for w in ("SEVEN", "FIVE", "FOUR", "EIGHT", "TWO", "THREE", "SIX", "TWELVE"):
            d = {"TWO": 2, "THREE": 3, "FOUR": 4, "FIVE": 5, "SIX": 6, "SEVEN": 7, "EIGHT": 8, "TWELVE": 12}[w]
            if w in name.split() and k in ("CANON", "MEMORY") and versatz != {d % N}:
                raise ValueError(f'{name}: does not answer by {d}')
        if "XOR" in name.split() and zahl[XOR] < 6:
            raise ValueError(f'{name}: too little XOR')
        if name == "XOR FAR" and any(min((i - a[i]) % N, (a[i] - i) % N) < 6 for i in range(N) if ops[i] == XOR):
            raise ValueError('XOR FAR: near references')
        for prev in prevs(ops, a):
            if erfuellt(ops, a, b, prev) == 0:
                raise ValueError(f'{name}: no mask keeps every rule after {prev:04x}')
        prev, gespielt = 0, 0
        for cycle in range(8):
            m = waehle(erfuellt(ops, a, b, prev), prev, cycle)
            gespielt += pc(m)
            prev = m
        if gespielt == 0:
            raise ValueError(f'{name}: silent at the default settings')


def erzeuge():
    pruefe()
    z = ['// Generated by tools/logrith/logrith_presets.py; do not edit.',
         '// [name, category, description, operations, references a, references b, degrees, velocities]',
         'var LOGRITH_SYSTEMS = [']
    for s in SYSTEME:
        o, a, b = texte(s)
        z.append("    [%s, '%s', %s, '%s', '%s', '%s', [%s], [%s]]," % (
            json.dumps(s[0]), kategorie(s[0]), json.dumps(s[1]), o, a, b, ', '.join(str(d) for d in s[3]),
            ', '.join(str(v) for v in s[4])))
    z[-1] = z[-1].rstrip(',')
    z.append('];')
    return '\n'.join(z) + '\n'


def main(argv):
    ziel = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'logrith_presets.js')
    return schreibe_oder_pruefe([(ziel, erzeuge())], 'tools/logrith/logrith_presets.py', argv)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
