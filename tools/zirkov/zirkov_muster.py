#!/usr/bin/env python3
"""Single source of the Zirkov factory patterns.

Writes the script's pattern table: 51 patterns with their category, a short
description and their points (zone positions and hits per quarter).

    zirkov_muster.py            rewrite scripts/zirkov/zirkov_muster.js and the
                                tests' expectation table
    zirkov_muster.py --pruefe   exit 1 when either is out of date
"""
import json
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
ZIEL = os.path.join(WURZEL, "scripts", "zirkov", "zirkov_muster.js")
ERWARTUNG = os.path.join(WURZEL, "tests", "zirkov", "ZirkovMusterErwartung.inc")
RASTER = [0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8]

KATEGORIEN = ["Basics", "Grooves", "Latin & Euclid", "Polyrhythm", "Minimal", "Fills & Singles",
              "Algorithmic", "Motion", "Sounds: Body", "Sounds: Tone", "Sounds: Grit"]

# The sound presets some rows use (same offsets as the script's table).
KLANG = {
    "Boom": {"stn": -0.2, "sbd": 0.8, "ssw": 0.2, "sst": 0.2, "snd": 0.2},
    "Deep": {"stn": -0.4, "sbd": 0.4, "snd": 0.3, "sct": -0.3, "snt": -0.4, "ssw": 0.3},
    "Woody": {"stn": 0.2, "sct": -0.3, "snt": -0.2, "sbd": -0.3, "snd": -0.4, "sml": -0.3, "scl": 0.1},
    "Bright": {"sct": 0.6, "snt": 0.6, "sml": 0.3, "sfm": 0.3, "stn": 0.1},
    "Glassy": {"sct": 0.5, "snt": 0.3, "sml": 0.6, "smd": 0.5, "sbd": 0.3, "srt": 0.3},
    "Dirty": {"sdr": 0.15, "sfm": 0.4, "snl": 0.1, "srt": 0.2, "sct": 0.1, "sml": -0.2},
    "Crunch": {"sdr": 0.35, "sfm": 0.25, "sct": 0.2, "sbd": -0.3, "snd": -0.2, "sbl": 0.2},
    "Metallic": {"sml": 0.8, "smd": 0.4, "srt": 0.5, "sfm": 0.5},
    "Tight": {"sbd": -0.6, "snd": -0.6, "smd": -0.5, "sst": -0.3, "scl": 0.2},
}


def radius(hpq):
    """The radius whose free rate 0.25 x 32^r is hpq hits per quarter."""
    return round(math.log(hpq / 0.25) / math.log(32), 6)


def P(z, hpq, vel=0.75, pan=0.0, klang=None, **kw):
    """A point in zone position z (0 Kick, 1 Clap, 2 Snare, 3 HiHat)."""
    p = {"th": round(math.pi / 2 + z * math.pi / 2, 6) % round(2 * math.pi, 6), "r": radius(hpq),
         "vel": vel, "pan": pan}
    p["th"] = round(p["th"], 6)
    if klang:
        p.update(KLANG[klang])
    p.update(kw)
    return p


K, C, S, H = 0, 1, 2, 3

MUSTER = [
    ("Base kit", "Basics", "A kick on every quarter, a snare on the off half, breathing hats and two wandering points "
     "between the zones.",
     [P(K, 1, 0.95, clk=1), P(S, 0.5, 0.8, 0.05, off=0.5), P(H, 2, 0.55, vd=0.6, vb=2),
      P(0.85, 1, 0.6, r=0.45, zirkov=30, pd=0.15, pb=8), P(1.05, 1, 0.5, r=0.33)]),
    ("Sparse", "Basics", "A kick every other beat and a lone clap: plenty of room.",
     [P(K, 0.5, 0.9, clk=1), P(C, 0.25, 0.6, 0.1, off=0.5)]),
    ("Four on the floor", "Basics", "The club pulse: kick on each quarter, hats on the eighths between.",
     [P(K, 1, 0.95, clk=1), P(H, 1, 0.5, 0.15, off=0.5), P(C, 0.5, 0.7, -0.05, off=0.5)]),
    ("Tresillo", "Basics", "Three of eight: the kick plays the 3-3-2 cell over two beats.",
     [P(K, 4, 0.9, en=8, ek=3, clk=1), P(H, 2, 0.45, 0.2)]),
    ("Clave", "Basics", "A son clave between snare and hat against a steady kick.",
     [P(2.6, 4, 0.75, en=16, mk="x..x..x...x.x...", alg=0), P(K, 1, 0.85, clk=1)]),
    ("7 against 8", "Basics", "Seven hits of the clap stretched across the eight of the hats.",
     [P(C, 1.75, 0.7, r=round(math.log(1.75 / 0.25) / math.log(32), 6)), P(H, 2, 0.5, 0.2), P(K, 1, 0.9, clk=1)]),
    ("Random", "Basics", "Four to eight points scattered anew each time it loads.", []),
    ("Init", "Basics", "One kick on every quarter: a blank circle to build on.", [P(K, 1, 0.95, clk=1)]),
    ("Backbeat", "Grooves", "Kick on one and three, snare on two and four, straight eighth hats.",
     [P(K, 0.5, 0.95, clk=1), P(S, 0.5, 0.85, 0.05, off=0.5), P(H, 2, 0.5, 0.2)]),
    ("Half time", "Grooves", "The snare lands once a bar over a slow kick and quarter hats.",
     [P(K, 0.5, 0.9, clk=1), P(S, 0.25, 0.85, off=0.5), P(H, 1, 0.45, -0.2)]),
    ("Breakbeat", "Grooves", "A broken kick over sixteen steps with a hard snare and busy hats.",
     [P(K, 4, 0.9, en=16, mk="x.........x.....", clk=1), P(S, 4, 0.85, en=16, mk="....x.......x..x"),
      P(H, 2, 0.5, 0.25)]),
    ("Swung hats", "Grooves", "Sixteenth hats with heavy swing over a plain kick and snare.",
     [P(K, 1, 0.9, clk=1), P(S, 0.5, 0.8, off=0.5), P(H, 4, 0.5, 0.2, en=2, ek=2, swg=0.6)]),
    ("Triplet shuffle", "Grooves", "Hats in triplets, kick and snare keep the shuffle.",
     [P(K, 1, 0.9, clk=1), P(H, 3, 0.5, 0.15, en=3, ek=2, er=0), P(S, 0.5, 0.75, off=0.5)]),
    ("Bossa grid", "Latin & Euclid", "A bossa kick and rim pattern on a sixteen-step grid.",
     [P(K, 4, 0.85, en=16, mk="x..x..x.x..x..x.", clk=1), P(2.6, 4, 0.7, en=16, ek=5, er=2), P(H, 2, 0.4, 0.3)]),
    ("Samba drive", "Latin & Euclid", "Fast surdo kicks and a running shaker drive the samba.",
     [P(K, 2, 0.9, en=4, ek=3, clk=1), P(3.6, 4, 0.5, 0.2), P(S, 4, 0.6, en=16, ek=6)]),
    ("Seven of sixteen", "Latin & Euclid", "Euclid spreads seven snare hits evenly over sixteen steps.",
     [P(S, 4, 0.8, en=16, ek=7), P(K, 1, 0.9, clk=1)]),
    ("Nine of sixteen", "Latin & Euclid", "Nine hats out of sixteen, rotated by two, over a half-note kick.",
     [P(H, 4, 0.6, en=16, ek=9, er=2), P(K, 0.5, 0.9, clk=1)]),
    ("Three against four", "Polyrhythm", "Clap in threes against a kick in fours.",
     [P(K, 1, 0.9, clk=1), P(C, 0.75, 0.7, r=round(math.log(3.0) / math.log(32), 6)), P(H, 2, 0.4)]),
    ("Five against four", "Polyrhythm", "A quintuplet snare laid over a four-beat kick.",
     [P(K, 1, 0.9, clk=1), P(S, 1.25, 0.7, r=round(math.log(5.0) / math.log(32), 6))]),
    ("Slow polyrhythm", "Polyrhythm", "Long free rates that meet again only every few bars.",
     [P(K, 0.5, 0.9, clk=1), P(C, 0.6, 0.6, r=0.25), P(H, 1.2, 0.45, r=0.45)]),
    ("Sparse pulse", "Minimal", "One soft kick per bar and a distant hat.",
     [P(K, 0.25, 0.8, clk=1), P(H, 0.5, 0.35, 0.3, off=0.5)]),
    ("Single heartbeat", "Minimal", "A double kick once a bar, like a heartbeat.",
     [P(K, 0.25, 0.9, clk=1), P(0.1, 0.25, 0.6, off=0.25)]),
    ("Hat only", "Minimal", "Nothing but hats: eighths and breathing sixteenths.",
     [P(H, 2, 0.55, 0.1), P(H, 4, 0.35, -0.2, vd=0.5, vb=4)]),
    ("Kick and clap", "Minimal", "Just the two: kick on the beat, clap on the back.",
     [P(K, 1, 0.9, clk=1), P(C, 0.5, 0.8, off=0.5)]),
    ("Snare roll", "Fills & Singles", "A snare roll that swells and fades with the bar.",
     [P(S, 8, 0.6, vd=0.8, vb=1), P(K, 0.25, 0.9, clk=1)]),
    ("Tom walk", "Sounds: Body", "Toms walk down the zone between kick and clap.",
     [P(0.5, 1, 0.8, klang="Woody", clk=1), P(0.6, 1, 0.7, off=0.33, klang="Woody"),
      P(0.7, 1, 0.6, off=0.66, klang="Woody")]),
    ("Rim ticks", "Sounds: Tone", "Bright rim ticks between snare and hat over a quiet kick.",
     [P(2.6, 2, 0.6, klang="Bright"), P(2.7, 4, 0.4, 0.2, en=4, ek=3, klang="Bright"), P(K, 0.5, 0.7, clk=1)]),
    ("Clap stack", "Fills & Singles", "Three claps close together make one wide clap.",
     [P(0.95, 0.5, 0.8, -0.3, off=0.5), P(C, 0.5, 0.8, off=0.5), P(1.05, 0.5, 0.8, 0.3, off=0.5),
      P(K, 1, 0.85, clk=1)]),
    ("Machine gun hats", "Sounds: Grit", "Gritty hats at full rate with ratchets on top.",
     [P(H, 8, 0.45, klang="Dirty"), P(H, 2, 0.6, alg=6, ap=0.7, aq=0.5, klang="Dirty"), P(K, 1, 0.9, clk=1)]),
    ("Rolling kicks", "Sounds: Body", "Deep kicks rolling in sixteenths with a breathing level.",
     [P(K, 4, 0.7, vd=0.5, vb=2, klang="Deep", clk=1), P(S, 0.5, 0.7, off=0.5)]),
    ("Dub step", "Sounds: Body", "A booming kick, a late half-time snare and sparse hats.",
     [P(K, 0.5, 0.95, klang="Boom", clk=1), P(S, 0.25, 0.85, off=0.5), P(H, 1, 0.4, en=4, ek=3)]),
    ("Four on the floor plus", "Grooves", "The club pulse with a clap on the back and a rim shuffle.",
     [P(K, 1, 0.95, clk=1), P(H, 1, 0.5, off=0.5), P(C, 0.5, 0.75, off=0.5), P(2.6, 4, 0.4, en=16, ek=5)]),
    ("Offbeat hats", "Grooves", "Hats only between the beats, kick on them.",
     [P(K, 1, 0.9, clk=1), P(H, 1, 0.6, 0.2, off=0.5)]),
    ("Kepler bend", "Algorithmic", "Kepler stretches the eight hat steps like an orbit.",
     [P(H, 4, 0.55, en=8, ek=8, alg=1, ap=0.8), P(K, 1, 0.9, clk=1)]),
    ("Bounce ball", "Algorithmic", "Snare hits close in like a dropped ball.",
     [P(S, 4, 0.7, en=16, alg=2, ap=0.5), P(K, 0.5, 0.9, clk=1)]),
    ("Golden steps", "Algorithmic", "Golden-ratio steps on the clap never quite repeat.",
     [P(C, 2, 0.7, alg=3, ap=0.5), P(K, 1, 0.9, clk=1), P(H, 2, 0.4)]),
    ("Cell grid", "Algorithmic", "A cellular automaton rewrites the hat line every bar.",
     [P(H, 4, 0.55, en=16, alg=4, ap=0.3, **{"as": 17}), P(K, 1, 0.9, clk=1)]),
    ("Markov drift", "Algorithmic", "Snare hits follow each other by chance and drift.",
     [P(S, 4, 0.65, en=16, alg=5, ap=0.4, aq=0.7, **{"as": 42}), P(K, 1, 0.9, clk=1)]),
    ("Ratchet burst", "Algorithmic", "Most kick steps burst into quick repeats.",
     [P(K, 1, 0.85, alg=6, ap=1, aq=0.9, clk=1), P(C, 0.5, 0.7, off=0.5)]),
    ("Zirkoving hats", "Motion", "Hats circle through the zones and change colour as they go.",
     [P(H, 2, 0.5, zirkov=90), P(2.5, 1, 0.45, zirkov=-60), P(K, 1, 0.9, clk=1)]),
    ("Breathing pulse", "Motion", "Radius and level breathe, so the pulse speeds up and calms.",
     [P(K, 1, 0.85, pd=0.2, pb=8, vd=0.4, vb=8, clk=1), P(H, 2, 0.45, pd=0.15, pb=4)]),
    ("Drifting tempo", "Motion", "Free rates between the grid drift slowly apart.",
     [P(K, 1, 0.9, clk=1), P(C, 1.1, 0.6, r=0.53), P(H, 2.2, 0.4, r=0.73)]),
    ("Slow carousel", "Motion", "Every point turns slowly around the circle.",
     [P(K, 1, 0.85, zirkov=10, clk=1), P(C, 0.5, 0.7, zirkov=10), P(S, 1, 0.6, zirkov=10), P(H, 2, 0.5, zirkov=10)]),
    ("Swirl", "Motion", "Fast circling points sweep through all four sounds.",
     [P(0.3, 2, 0.6, zirkov=180), P(1.3, 2, 0.55, zirkov=180, off=0.5), P(2.3, 4, 0.5, zirkov=-240),
      P(K, 1, 0.85, clk=1)]),
    ("Wide field", "Motion", "Points spread wide in pan and move inside their sectors.",
     [P(0.3, 1, 0.7, -0.9, zirkov=40, aw=60), P(1.7, 1, 0.7, 0.9, zirkov=40, aw=60), P(2.5, 2, 0.5, -0.6),
      P(3.4, 2, 0.5, 0.6), P(K, 1, 0.85, clk=1)]),
    ("Dense grid", "Polyrhythm", "Sixteen points on every grid rate at once.",
     [P(K, 1, 0.9, clk=1), P(K, 0.5, 0.7, off=0.5), P(0.5, 2, 0.5), P(C, 0.5, 0.75, off=0.5), P(C, 1.5, 0.5),
      P(1.5, 3, 0.4), P(S, 1, 0.6, off=0.5), P(S, 4, 0.35, en=16, ek=5), P(2.5, 6, 0.3), P(H, 2, 0.45),
      P(H, 4, 0.35), P(H, 8, 0.25), P(3.5, 3, 0.35), P(0.25, 0.25, 0.6), P(1.25, 6, 0.3), P(2.75, 8, 0.25)]),
    ("Minimal two", "Minimal", "Two points only: kick and hat answering each other.",
     [P(K, 0.5, 0.9, clk=1), P(H, 0.5, 0.6, off=0.5)]),
    ("Late snare", "Fills & Singles", "The snare comes an eighth late in every bar.",
     [P(K, 1, 0.9, clk=1), P(S, 0.25, 0.85, off=0.625), P(H, 2, 0.45)]),
    ("Hat triplets over four", "Sounds: Tone", "Glassy triplet hats float over four kicks.",
     [P(H, 3, 0.5, klang="Glassy"), P(K, 1, 0.9, clk=1)]),
    ("Electro bounce", "Sounds: Grit", "Crunchy electro kick and clap with a bouncing rim.",
     [P(K, 2, 0.9, en=4, ek=3, klang="Crunch", clk=1), P(C, 0.5, 0.8, off=0.5, klang="Crunch"),
      P(2.6, 4, 0.5, en=16, alg=2, ap=0.7)]),
    ("Metal clang pattern", "Sounds: Grit", "Metallic hits between snare and hat in a broken line.",
     [P(2.5, 4, 0.6, en=16, ek=6, er=1, klang="Metallic"), P(3.2, 2, 0.5, klang="Metallic"), P(K, 1, 0.85, clk=1)]),
]


# Rows whose rates lie between the grid values play with raster 0.
FREI = ["7 against 8", "Three against four", "Five against four", "Slow polyrhythm", "Drifting tempo"]


def text():
    zeilen = []
    for name, kat, info, pts in MUSTER:
        zeile = {"name": name, "kat": KATEGORIEN.index(kat), "info": info, "pts": pts,
                 "S": {"raster": 0 if name in FREI else 1}}
        if name == "Random":
            zeile["zufall"] = 1
        zeilen.append("    " + json.dumps(zeile, sort_keys=True, ensure_ascii=True))
    return ("// Written by tools/zirkov/zirkov_muster.py: do not edit.\n"
            "var MUSTER_KATEGORIEN = " + json.dumps(KATEGORIEN) + ";\n"
            "var MUSTER = [\n" + ",\n".join(zeilen) + "\n];\n")


def _zone(th):
    a = ((th - math.pi / 2) % (2 * math.pi)) / (2 * math.pi) * 4
    return int(math.floor(a + 0.5)) % 4


def _treffer(name, p):
    """Expected hits per bar of a point, or -1 where the rhythm is not a
    plain count (free rates, breathing radius, chance-driven algorithms)."""
    if name in FREI or p.get("pd", 0) or p.get("alg", 0) not in (0, 1, 6):
        return -1
    frei = 0.25 * 32 ** p["r"]
    raster = min(RASTER, key=lambda g: abs(math.log(g) - math.log(frei)))
    en, ek, mk = p.get("en", 1), p.get("ek", 1), p.get("mk", "")
    an = mk.count("x") if mk else min(ek, en)
    return raster * 4 * an / en


def erwartung():
    zeilen = []
    for name, _kat, _info, pts in MUSTER:
        teile = ["%d:%s:%d" % (_zone(p["th"]), repr(round(_treffer(name, p), 6)), p.get("alg", 0)) for p in pts]
        zeilen.append("    {%s, %s}," % (json.dumps(name), json.dumps(" ".join(teile))))
    return ("// Written by tools/zirkov/zirkov_muster.py: do not edit.\n"
            "// Per factory pattern and point: zone, hits per bar (-1: not a plain count), algorithm.\n"
            + "\n".join(zeilen) + "\n")


def main():
    return schreibe_oder_pruefe([(ZIEL, text()), (ERWARTUNG, erwartung())], "tools/zirkov/zirkov_muster.py")


if __name__ == "__main__":
    sys.exit(main())
