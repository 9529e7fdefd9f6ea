#!/usr/bin/env python3
"""Writes Zibble's preset table, scripts/zibble_presets.js.

    zibble_presets.py            write the table
    zibble_presets.py --pruefe   exit 1 when the table is out of date

72 presets in six categories of twelve. Each category has a home: its forms,
left patterns and right styles, and ranges of heat, crush, choir and lay back
(church: gospel forms and a loud choir; club: slow blues, walking and stride;
road: quick boogie and pump; parlor: stride and habanera, a light choir;
garden: vamps and one chord, soft and laid back; docks: the minor forms,
heavy and crushed). Within it each preset takes its own combination, and its
answer steps, stop bars, left toggles and extra call steps, so that no two
presets play alike. "SUNDAY RISE" keeps its given values.
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

KATEGORIEN = [
    ("CHURCH", ["SUNDAY RISE", "BACK PEW", "CORNER PEW", "HALLWAY LIGHT", "RED CARPET", "TAMBOURINE HUSH",
                "BALCONY CHOIR", "STAINED GLASS", "CANDLE ROW", "GOOD MORNING ROOM", "OFFERING PLATE",
                "HYMNAL STEPS"],
     dict(forms=[2, 8, 7], lefts=[4, 2, 9], rights=[0, 4, 6], heat=(30, 60), crush=(15, 40), choir=(60, 95),
          layback=(15, 40))),
    ("CLUB", ["BASEMENT LAMP", "SMOKE RING", "LATE SET", "VELVET ROPE", "SMALL HOURS", "COAT CHECK", "BRASS DOOR",
              "BACK BOOTH", "NEON HUM", "SPOTLIGHT DUST", "CARDBOARD MOON", "ENCORE HAZE"],
     dict(forms=[11, 0, 10], lefts=[1, 5, 9], rights=[5, 8, 3], heat=(25, 55), crush=(30, 60), choir=(0, 30),
          layback=(30, 70))),
    ("ROAD", ["NIGHT BUS", "TOUR VAN", "GAS STATION", "DUST HIGHWAY", "MOTEL NEON", "LONG HAUL", "REST STOP",
              "TAIL LIGHTS", "RAIN ON TIN", "DAWN SHIFT", "MILE MARKER", "FLAT TIRE"],
     dict(forms=[1, 0, 7], lefts=[0, 2, 3], rights=[1, 9, 7], heat=(50, 90), crush=(40, 80), choir=(10, 40),
          layback=(0, 25))),
    ("PARLOR", ["LINEN LANTERN", "CEDAR STEP", "BRASS THIMBLE", "INK WELL HALL", "COPPER LATCH", "MAPLE CELLAR",
                "QUIET FERRY", "SALT CHAPEL", "VELVET GRAVEL", "CHALK WINDOW", "PINE LANTERN", "SOFT ANVIL"],
     dict(forms=[8, 10, 5], lefts=[5, 6, 1], rights=[8, 3, 2], heat=(15, 45), crush=(10, 40), choir=(20, 50),
          layback=(20, 50))),
    ("GARDEN", ["MORNING DEW", "BEE HUM", "WICKER CHAIR", "SPRINKLER TICK", "TRELLIS CLIMB", "PEACH TREE",
                "GRAVEL PATH", "LEMON WIND", "BIRDBATH", "KITE STRING", "PORCH SWING", "CLOVER FIELD"],
     dict(forms=[5, 6, 7], lefts=[7, 9, 3], rights=[6, 2, 5], heat=(5, 35), crush=(0, 30), choir=(30, 70),
          layback=(40, 80))),
    ("DOCKS", ["CRANE SHADOW", "TIDE TABLE", "ROPE BURN", "FOG HORN", "RUST BUCKET", "CARGO NET", "SALT LAMP",
               "NIGHT FERRY", "ANCHOR CHAIN", "WET PLANKS", "LAST WHISTLE", "PIER LIGHTS"],
     dict(forms=[3, 4, 9], lefts=[0, 3, 7], rights=[1, 9, 4], heat=(55, 95), crush=(50, 95), choir=(0, 35),
          layback=(5, 35))),
]

FORM_BARS = [12, 12, 8, 12, 8, 8, 8, 8, 8, 8, 16, 12]
LEFT_MASKS = ["111111111111", "100100100100", "101101101101", "100100100100", "101100101100", "100100100100",
              "100100101100", "100000000000", "100100100111", "100000100000"]
RIGHT_MASKS = ["100101100102", "100100100101", "100000100000", "100001100100", "100000100001", "001001001001",
               "100000100100", "100100100111", "100101100100", "100100100100"]


def spanne(r, i):
    a, b = r
    return a + (b - a) * ((i * 7) % 12) // 11


def reihen():
    aus = []
    for kat, namen, h in KATEGORIEN:
        if len(namen) != 12:
            raise ValueError(kat)
        for i, name in enumerate(namen):
            if name == "SUNDAY RISE":
                aus.append((name, kat, 2, 4, 0, 0, 45, 25, 70, 30, [5, 11], [7], [], []))
                continue
            form = h['forms'][i % 3]
            left = h['lefts'][(i // 3) % 3]
            right = h['rights'][(i + i // 3) % 3]
            feel = 1 if i % 4 == 3 else 0
            bars = FORM_BARS[form]
            answers = [s for s in (2, 5, 8, 11) if (i >> (s % 3)) & 1 and RIGHT_MASKS[right][s] == '0'][:2]
            stops = [(bars - 1 - i % 3)] if i % 5 == 1 else []
            ltog = [s for s in (1, 4, 7, 10) if i % 4 == s % 4] if i % 2 else []
            calls = [(i * 5) % 12] if i % 3 == 2 and RIGHT_MASKS[right][(i * 5) % 12] == '0' else []
            aus.append((name, kat, form, left, right, feel, spanne(h['heat'], i), spanne(h['crush'], i + 3),
                        spanne(h['choir'], i + 5), spanne(h['layback'], i + 1), answers, stops, ltog, calls))
    if len(aus) != 72 or len({a[0] for a in aus}) != 72:
        raise ValueError('names')
    if len({repr(a[2:]) for a in aus}) != 72:
        raise ValueError('two presets are alike')
    for a in aus:
        if not (0 <= a[2] <= 11 and 0 <= a[3] <= 9 and 0 <= a[4] <= 9):
            raise ValueError(a[0])
        if any(s >= FORM_BARS[a[2]] for s in a[11]):
            raise ValueError(a[0] + ': stop bar past the form')
    return aus


def js(a):
    def liste(x):
        return '[' + ', '.join(str(v) for v in x) + ']'
    return ("    {name: '%s', category: '%s', form: %d, left: %d, right: %d, feel: %d, heat: %d, crush: %d, "
            "choir: %d, layback: %d, answers: %s, stops: %s, lefts: %s, calls: %s}"
            % (a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], liste(a[10]), liste(a[11]),
               liste(a[12]), liste(a[13])))


def erzeuge():
    z = ['// Generated by tools/zibble/zibble_presets.py; do not edit.', 'var ZIBBLE_PRESETS = [']
    z.append(',\n'.join(js(a) for a in reihen()))
    z.append('];')
    return '\n'.join(z) + '\n'


def main(argv):
    ziel = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'zibble_presets.js')
    return schreibe_oder_pruefe([(ziel, erzeuge())], 'tools/zibble/zibble_presets.py', argv)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
