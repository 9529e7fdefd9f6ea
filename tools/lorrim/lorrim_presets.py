#!/usr/bin/env python3
"""Writes Lorrim's preset table, scripts/lorrim_presets.js.

    lorrim_presets.py            write the table
    lorrim_presets.py --pruefe   exit 1 when the table is out of date

42 presets, each the 15 values that a preset sets. Each row is checked here
against its ranges and against the word its name leans on, and no two rows
are alike.
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

KEYS = ['color', 'octave', 'rate', 'planing', 'pedal', 'gamelan', 'cycle', 'breath', 'haze', 'clouds', 'tide',
        'reflets', 'seed', 'arp', 'notes']
RANGES = [7, 7, 4, 5, 8, 100, 2, 100, 100, 100, 100, 100, 999, 3, 3]

# colour 0 whole-tone, 1 penta, 2 octa, 3 acoustic, 4 lydian, 5 dorian, 6 aeolian, 7 mixolydian
# rate 0 1/4, 1 1/8, 2 1/16, 3 1/8T, 4 1/16T; arp 0 chord, 1 up, 2 wave, 3 moonlight
PRESETS = [
    # name              col oct rate plan ped gam cyc brt haze cld tide ref seed arp notes
    ("Default Lorrim",     0, 3, 1, 3, 2, 25, 1, 40, 50, 70, 30, 20, 7, 0, 1),
    ("Still Water",        4, 3, 1, 0, 0, 0, 1, 30, 60, 55, 10, 0, 11, 0, 1),
    ("Glass Rain",         1, 5, 2, 0, 0, 40, 0, 20, 20, 60, 10, 30, 23, 1, 2),
    ("Floating Line",      4, 4, 1, 0, 4, 10, 1, 60, 55, 90, 20, 10, 31, 0, 1),
    ("Moon Garden",        3, 3, 1, 3, 4, 20, 1, 45, 60, 75, 25, 15, 42, 3, 1),
    ("Open Moonlight",     6, 2, 1, 3, 2, 0, 1, 35, 50, 100, 0, 0, 57, 3, 3),
    ("Falling Pairs",      5, 4, 2, 1, 0, 15, 0, 25, 30, 85, 15, 25, 64, 0, 1),
    ("Small Answer",       7, 4, 1, 2, 0, 10, 1, 30, 40, 80, 20, 40, 77, 0, 1),
    ("Long Arc",           4, 3, 0, 3, 4, 0, 1, 50, 70, 95, 40, 10, 88, 0, 1),
    ("Pagoda Bells",       1, 4, 1, 1, 2, 70, 0, 30, 35, 65, 20, 15, 101, 0, 1),
    ("Gamelan Night",      2, 3, 2, 0, 4, 90, 1, 20, 30, 50, 20, 10, 113, 0, 1),
    ("Slendro Drift",      1, 3, 1, 2, 2, 60, 1, 55, 55, 60, 35, 20, 127, 0, 1),
    ("Nine Ripples",       1, 4, 2, 0, 0, 75, 2, 30, 25, 55, 15, 20, 139, 1, 1),
    ("Seven Steps",        3, 4, 1, 1, 0, 65, 1, 25, 30, 60, 10, 15, 151, 0, 1),
    ("Whole Tone Mist",    0, 4, 1, 3, 2, 15, 1, 60, 90, 65, 30, 25, 163, 0, 1),
    ("Floating Fifths",    4, 3, 1, 2, 2, 10, 1, 50, 55, 70, 25, 15, 177, 0, 1),
    ("Deep Pedal",         6, 3, 1, 3, 1, 0, 1, 35, 50, 60, 20, 10, 181, 0, 1),
    ("Cathedral Tide",     7, 3, 0, 4, 8, 10, 2, 45, 80, 80, 80, 20, 199, 0, 1),
    ("Slow Tide",          5, 3, 1, 3, 4, 10, 1, 40, 60, 70, 60, 10, 211, 0, 1),
    ("Rising Tide",        3, 3, 2, 3, 2, 20, 0, 30, 40, 75, 100, 15, 223, 0, 1),
    ("Octatonic Mirror",   2, 4, 1, 3, 2, 20, 1, 35, 45, 70, 20, 80, 239, 0, 1),
    ("Ninth Haze",         4, 3, 1, 5, 4, 10, 1, 50, 95, 65, 30, 15, 241, 0, 1),
    ("Seventh Dusk",       6, 3, 1, 4, 4, 10, 1, 45, 65, 60, 25, 10, 257, 0, 1),
    ("Triad Clouds",       5, 4, 1, 3, 2, 15, 1, 40, 50, 40, 20, 15, 263, 0, 1),
    ("Sparse Clouds",      4, 4, 1, 3, 4, 10, 1, 40, 60, 20, 20, 10, 271, 0, 1),
    ("Dense Clouds",       0, 4, 2, 3, 2, 20, 1, 30, 40, 100, 0, 20, 283, 0, 1),
    ("Wide Breath",        7, 4, 1, 2, 2, 15, 1, 100, 55, 75, 25, 15, 293, 0, 1),
    ("Rubato Lake",        4, 3, 0, 3, 4, 10, 2, 90, 70, 80, 30, 15, 307, 0, 1),
    ("Tight Pulse",        5, 4, 2, 1, 0, 20, 0, 0, 10, 100, 0, 10, 317, 1, 0),
    ("Dry Mallets",        1, 4, 2, 0, 0, 55, 0, 10, 0, 70, 10, 10, 331, 0, 1),
    ("Triplet Dew",        3, 4, 3, 2, 2, 30, 1, 35, 35, 70, 20, 20, 347, 1, 1),
    ("Sixteenth Triplets", 7, 4, 4, 0, 0, 25, 0, 20, 20, 80, 15, 15, 353, 2, 2),
    ("Echo Reflets",       5, 4, 1, 2, 2, 15, 1, 40, 50, 70, 20, 90, 367, 0, 1),
    ("Mirror Sky",         4, 5, 1, 1, 0, 20, 2, 45, 60, 75, 35, 70, 373, 0, 1),
    ("Low Mixolydian",     7, 2, 1, 3, 2, 15, 1, 40, 45, 70, 25, 15, 389, 0, 1),
    ("Night Aeolian",      6, 3, 1, 3, 4, 20, 1, 45, 60, 60, 30, 20, 397, 2, 2),
    ("Bright Lydian",      4, 5, 2, 3, 0, 25, 0, 30, 30, 75, 20, 20, 409, 1, 2),
    ("High Shimmer",       0, 6, 4, 0, 0, 35, 2, 20, 40, 70, 20, 30, 419, 2, 3),
    ("Sub Drone",          6, 1, 0, 2, 8, 0, 1, 40, 70, 60, 20, 10, 431, 0, 1),
    ("Waves of Six",       3, 3, 1, 4, 2, 10, 1, 40, 50, 80, 25, 10, 443, 2, 3),
    ("Quiet Arabesque",    4, 4, 1, 0, 0, 5, 1, 50, 60, 35, 15, 5, 457, 0, 1),
    ("Lorrim Seed 999",    0, 3, 1, 3, 2, 25, 1, 40, 50, 70, 30, 20, 999, 0, 1),
]

GIVEN = {
    "Default Lorrim": (0, 3, 1, 3, 2, 25, 1, 40, 50, 70, 30, 20, 7, 0, 1),
    "Still Water": (4, 3, 1, 0, 0, 0, 1, 30, 60, 55, 10, 0, 11, 0, 1),
}


def v(row, key):
    return row[1 + KEYS.index(key)]


# What a word in a name promises of its values.
PROMISES = [
    ("Gamelan", lambda r: v(r, 'gamelan') >= 60), ("Bells", lambda r: v(r, 'gamelan') >= 60),
    ("Ripples", lambda r: v(r, 'cycle') == 2 and v(r, 'gamelan') >= 50),
    ("Seven Steps", lambda r: v(r, 'cycle') == 1 and v(r, 'gamelan') >= 50),
    ("Slendro", lambda r: v(r, 'color') == 1), ("Whole Tone", lambda r: v(r, 'color') == 0),
    ("Octatonic", lambda r: v(r, 'color') == 2), ("Lydian", lambda r: v(r, 'color') == 4),
    ("Mixolydian", lambda r: v(r, 'color') == 7), ("Aeolian", lambda r: v(r, 'color') == 6),
    ("Fifths", lambda r: v(r, 'planing') == 2), ("Ninth", lambda r: v(r, 'planing') == 5),
    ("Seventh", lambda r: v(r, 'planing') == 4), ("Triad", lambda r: v(r, 'planing') == 3),
    ("Pedal", lambda r: v(r, 'pedal') == 1), ("Drone", lambda r: v(r, 'pedal') == 8 and v(r, 'octave') <= 1),
    ("Tide", lambda r: v(r, 'tide') >= 60), ("Mist", lambda r: v(r, 'haze') >= 80),
    ("Haze", lambda r: v(r, 'haze') >= 80),
    ("Sparse", lambda r: v(r, 'clouds') <= 25), ("Dense", lambda r: v(r, 'clouds') == 100),
    ("Breath", lambda r: v(r, 'breath') >= 90), ("Rubato", lambda r: v(r, 'breath') >= 80),
    ("Tight", lambda r: v(r, 'breath') == 0 and v(r, 'rate') == 2), ("Dry", lambda r: v(r, 'haze') == 0),
    ("Triplet", lambda r: v(r, 'rate') in (3, 4)), ("Reflets", lambda r: v(r, 'reflets') >= 80),
    ("Mirror", lambda r: v(r, 'reflets') >= 70), ("Moonlight", lambda r: v(r, 'arp') == 3),
    ("Moon", lambda r: v(r, 'arp') == 3), ("Waves of Six", lambda r: v(r, 'arp') == 2 and v(r, 'notes') == 3),
    ("High", lambda r: v(r, 'octave') >= 6), ("Low", lambda r: v(r, 'octave') <= 2),
    ("Sub", lambda r: v(r, 'octave') <= 1), ("Quiet", lambda r: v(r, 'clouds') <= 40),
    ("Seed 999", lambda r: v(r, 'seed') == 999),
]


def pruefe(rows):
    if len(rows) != 42:
        raise ValueError(f'{len(rows)} presets')
    if len({r[0] for r in rows}) != 42 or len({r[1:] for r in rows}) != 42:
        raise ValueError('presets are not distinct')
    for r in rows:
        if len(r) != 16:
            raise ValueError(f'{r[0]}: {len(r) - 1} values')
        for x, hoch in zip(r[1:], RANGES):
            if not 0 <= x <= hoch:
                raise ValueError(f'{r[0]}: value {x} out of range')
        if r[0] in GIVEN and r[1:] != GIVEN[r[0]]:
            raise ValueError(f'{r[0]} differs from its given values')
        for wort, ok in PROMISES:
            if wort in r[0] and not ok(r):
                raise ValueError(f'{r[0]} does not keep what "{wort}" promises')


def erzeuge():
    pruefe(PRESETS)
    z = ['// Generated by tools/lorrim/lorrim_presets.py; do not edit.',
         '// [name, [' + ', '.join(KEYS) + ']]',
         'var LORRIM_PRESET_KEYS = [' + ', '.join("'" + k + "'" for k in KEYS) + '];',
         'var LORRIM_PRESETS = [']
    for r in PRESETS:
        z.append("    ['" + r[0] + "', [" + ', '.join(str(x) for x in r[1:]) + ']],')
    z[-1] = z[-1].rstrip(',')
    z.append('];')
    return '\n'.join(z) + '\n'


def main(argv):
    ziel = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'lorrim_presets.js')
    return schreibe_oder_pruefe([(ziel, erzeuge())], 'tools/lorrim/lorrim_presets.py', argv)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
