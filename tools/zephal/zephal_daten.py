"""Zephal's data part: the 78 factory presets and the table of instruments it
recognises after itself in the chain.

    zephal_daten.py            write scripts/zephal/zephal_daten.js
    zephal_daten.py --pruefe   exit 1 when it is out of date

Labels of the instruments the suite has come from etiketten.json, the output
of the zephal_etiketten tool (their kernels' parameter tables as the chain
model reports them); the rows of instruments the suite does not have carry
fingerprints built from their own names.

A preset point: "a" the place on the circle in quarter turns (pole k at k),
"h" hits per beat or "r" a radius, "vel", "off", "en", "ek", "er", "pan", and
optionally "oct", "chord", "swg", "zirkov" (circling), "pd"/"pb" (radius
swing and its bars), "vd"/"vb" (velocity swing and its bars), "dec", "alg",
"ap", "aq". "mel" holds the melody values that differ from the start values;
a preset without "mel" leaves the melody as it is.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
ZIEL = os.path.join(WURZEL, "scripts", "zephal", "zephal_daten.js")

GRID = [0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8]
MEL_START = dict(n_range=2, n_okt=0, n_gate=80, n_legato=0, n_walk=0, n_gravity=30, n_motiv=0, n_vary=25,
                 n_pause=0, n_tail=0, n_tzeit=2)

# ---- instruments ---------------------------------------------------------------

# key, standard targets of poles 1..4, parameter count, exponents above 1
ZEILEN = [
    ("dulvar", ["Tone", "Decay", "Bloom", "Hardness"], 16, {"Decay": 5}),
    ("trisk", ["Tone", "Damping Time", "Drive", "Scan Speed"], 27,
     {"Damping Time": 3, "Scan Speed": 3.5, "Attack": 5, "Release": 4}),
    ("xktr", ["Filter Cutoff", "Filter Resonance", "Glide", "Pulse Breakpoint"], 36, {}),
    ("vertel", ["Shape Morph", "Fold Drive", "Teeth", "Glide"], 40, {}),
    ("vosk", ["Tilt", "Breath", "Tract Size", "Glide"], 21, {}),
    ("ondrel", ["Cutoff", "Resonance", "Glide", "Vowel"], 29, {"Cutoff": 3, "Grain Length": 2, "Filter Decay": 2}),
    ("vocaliafm", ["Vowel", "Formant Shift", "Bandwidth", "Glide"], 41, {"Bandwidth": 2, "Vowel Rate": 2}),
    ("harlume", ["Cutoff", "Resonance", "Glide", "Even/Odd"], 40, {}),
    ("scrivel", ["Cutoff", "Resonance", "Glide", "Blend A-B"], 29, {}),
    ("fidrin", ["Cutoff", "Resonance", "Glide", "Macro Chaos"], 51, {"Cutoff": 3}),
    ("quillon", ["Cutoff", "Resonance", "Glide", "Macro Morph"], 48, {}),
    ("nimsel", ["Filter Cutoff", "Filter Resonance", "Glide", "Fold"], 90, {"Filter Cutoff": 4}),
    ("ombrel", ["Filter Left Freq", "Filter Left Reso", "Glide", "Drive Dirt"], 177,
     {"Filter Left Freq": 3, "Filter Right Freq": 3, "Swarm Drift": 1.5}),
    ("kinetra", ["Cutoff", "Resonance", "Drive", "Osc Shape"], 79, {"Cutoff": 3}),
    ("drubb", ["Cutoff", "Resonance", "Glide", "Shape"], 272, {"Cutoff": 3, "Glide": 2, "Amp Decay": 3}),
    ("batterel", ["D1 Filter", "D1 Resonance", "D1 Decay", "D1 Hardness"], 136, {}),
    ("clippet", ["Glide", "Decay", "A Grain Size", "A Density"], 431, {}),
    ("zirkov", ["Character", "Motion", "Morph", "Reverb"], 25, {}),
]

ANZEIGE = {"vocaliafm": "VocaliaFM"}

# Targets under the label the instrument itself reports.
ERSATZ = {"trisk": {"Damping Time": "Damp", "Scan Speed": "Speed"},
          "clippet": {"A Grain Size": "Zone A Grain size", "A Density": "Zone A Density"}}

# Rows without a device in the suite: twelve more labels made from the name.
FREMD_WORTE = ["Level", "Pan", "Attack", "Decay", "Sustain", "Release", "Tune", "Fine", "Spread", "Color",
               "Width", "Output"]


def etiketten():
    with open(os.path.join(HIER, "etiketten.json"), encoding="utf-8") as f:
        return json.load(f)


def kurz(name):
    """The short form a host shows in narrow places: words cut to four letters."""
    w = [x[:4] if len(x) > 4 and not any(c.isdigit() for c in x) else x for x in name.split(" ")]
    return " ".join(w)[:12]


def zeilen_bauen():
    live = etiketten()
    alle_namen = {k: set(p[0] for p in v) for k, v in live.items()}
    aus = []
    for key, std, alle, expo in ZEILEN:
        er = ERSATZ.get(key, {})
        std = [er.get(n, n) for n in std]
        expo = {er.get(n, n): e for n, e in expo.items()}
        anzeige = "Qiv " + ANZEIGE.get(key, key[0].upper() + key[1:])
        if key in live:
            tafel = live[key]
            namen = [p[0] for p in tafel]
            andere = set()
            for k2, s in alle_namen.items():
                if k2 != key:
                    andere |= s
            eigen = [n for n in namen if n not in andere and n not in std]
            gemein = [n for n in namen if n in andere and n not in std]
            fp = [n for n in std if n in namen]
            # Labels no other instrument has first, spread over the table.
            groesse = min(16, len(namen))
            for quelle in (eigen, gemein):
                rest = groesse - len(fp)
                if rest <= 0:
                    break
                if len(quelle) > rest:
                    quelle = [quelle[int(i * len(quelle) / rest)] for i in range(rest)]
                fp += quelle[:rest]
            assert len(fp) == groesse and len(set(fp)) == groesse, key
            alle = len(namen)
            bereich = {p[0]: p for p in tafel}
        else:
            fp = list(std) + [key[0].upper() + key[1:] + " " + w for w in FREMD_WORTE]
            bereich = {}
        wichtig = list(std) + [n for n in expo if n not in std]
        for n in fp:
            if len(wichtig) >= 8:
                break
            if n not in wichtig:
                wichtig.append(n)
        par = {}
        for n in wichtig:
            q = bereich.get(n, [n, 0, 1, 1])
            e = expo.get(n, 1)
            par[n] = [0, q[1], q[2], e]
        kn = {n: kurz(n) for n in fp if kurz(n) != n}
        aus.append(dict(key=key, name=anzeige, kurz=ANZEIGE.get(key, key[0].upper() + key[1:]), fp=fp, std=std,
                        wichtig=wichtig, alle=alle, kn=kn, par=par))
    return aus


def erkennen(zeilen, namen):
    """The script's row choice, so the generator can check every fingerprint."""
    da = set(namen)
    best = None
    for z in zeilen:
        n = sum(1 for f in z["fp"] if f in da or (f in z["kn"] and z["kn"][f] in da))
        anteil = n / len(z["fp"])
        if anteil < 0.8:
            continue
        schluessel = (anteil, -abs(z["alle"] - len(namen)))
        if best is None or schluessel > best[0]:
            best = (schluessel, z["key"])
    return best[1] if best else None


# ---- presets -------------------------------------------------------------------

def P(a, h, vel, off=0, en=1, ek=1, er=0, pan=0, **x):
    d = dict(a=a, h=h, vel=vel, off=off, en=en, ek=ek, er=er, pan=pan)
    d.update(x)
    return d


def R(a, r, vel, **x):
    d = dict(a=a, r=r, vel=vel, off=0, en=1, ek=1, er=0, pan=0)
    d.update(x)
    return d


def arp(schritte, h, vel=0.8, **x):
    """A rising line: each step one beat-cycle later and one place higher."""
    return [P(0.2 + i * 3.4 / max(1, schritte - 1), h, vel, off=i / schritte, en=1, ek=1, er=0,
              pan=round(-0.3 + 0.6 * i / max(1, schritte - 1), 3), **x) for i in range(schritte)]


PRESETS = [
    ("Slow zirkov", [P(0, 1, 0.95), P(2, 0.5, 0.8, off=0.5, pan=0.05), P(3, 2, 0.55, vd=0.6, vb=2),
                     R(0.85, 0.45, 0.6, zirkov=30, pd=0.15, pb=8), R(1.05, 0.33, 0.5)], None),
    ("Sparse line", [P(0.4, 0.5, 0.7, en=4, ek=3), P(2.6, 0.25, 0.6, off=0.5)], dict(n_walk=20)),
    ("Arpeggio", arp(4, 1), dict(n_gate=60)),
    ("Call and answer", [P(0.5, 1, 0.85, en=8, ek=3), P(2.5, 1, 0.65, en=8, ek=3, er=4, pan=0.3)],
     dict(n_motiv=3)),
    ("Bass walk", [P(0.3, 1, 0.9, pan=-0.1)], dict(n_okt=-2, n_walk=60, n_gate=90)),
    ("Rising steps", arp(3, 0.5), dict(n_walk=10, n_gravity=10)),
    ("Random line", None, "zufall"),
    ("Init", [P(0, 1, 0.95)], {}),
    # Rhythms
    ("Quarter Offbeat", [P(0, 1, 0.85, off=0.5)], {}),
    ("Eighth Stepper", [P(1, 2, 0.75)], dict(n_walk=40, n_gate=50)),
    ("Triplet Roll", [P(1.5, 3, 0.7)], dict(n_gate=40)),
    ("Sixteenth Drive", [P(0.5, 4, 0.65, pan=-0.1), P(2.5, 4, 0.45, en=4, ek=1, er=2, pan=0.1)], dict(n_gate=35)),
    ("Half Time Bell", [P(3, 0.5, 0.9)], dict(n_tail=2, n_gate=120)),
    ("Dotted Pulse", [P(1, 1.5, 0.8)], dict(n_gate=60)),
    ("Slow Two Voices", [P(0.5, 0.5, 0.8, pan=-0.3), P(2.5, 0.25, 0.7, off=0.5, pan=0.3)], dict(n_gate=150)),
    # Arpeggios
    ("Arp Up Four", arp(4, 2), dict(n_gate=50)),
    ("Arp Down Four", [P(3.6 - i * 1.1, 2, 0.8, off=i / 4) for i in range(4)], dict(n_gate=50)),
    ("Arp Five Wide", arp(5, 2), dict(n_range=3, n_gate=50)),
    ("Arp Six Triplet", arp(6, 3, 0.7), dict(n_gate=40)),
    ("Arp Eight Fast", arp(8, 4, 0.65), dict(n_gate=30)),
    ("Arp Three Slow", arp(3, 1), dict(n_gate=90)),
    ("Arp Octave Jump", [P(0.5, 2, 0.8), P(0.5, 2, 0.7, off=0.5, oct=1)], dict(n_gate=50)),
    ("Arp Chord Stab", [P(1.2, 1, 0.85, chord=1), P(2.8, 2, 0.6, off=0.5)], dict(n_gate=40)),
    ("Euclid 3 of 8", [P(0, 2, 0.95, 0, 8, 3, 0, 0), P(2, 2, 0.6, 0, 8, 3, 5, 0), P(3.2, 4, 0.4, 0, 16, 5, 2, 0)],
     dict(n_range=2, n_gate=60, n_walk=30, n_gravity=50)),
    ("Euclid 5 of 8", [P(0.4, 2, 0.85, en=8, ek=5), P(2.4, 1, 0.6, en=8, ek=3, er=2)], dict(n_gate=55)),
    ("Euclid 7 of 16", [P(0.8, 4, 0.8, en=16, ek=7), P(2.8, 2, 0.55, en=8, ek=2, er=1)], dict(n_gate=45)),
    ("Euclid 9 of 16", [P(1.2, 4, 0.75, en=16, ek=9), P(3.2, 1, 0.6, en=4, ek=1)], dict(n_gate=40)),
    ("Euclid Rotating", [P(0.6, 2, 0.8, en=8, ek=3, zirkov=20), P(2.6, 2, 0.6, en=8, ek=5, er=3, zirkov=-20)],
     dict(n_walk=25)),
    # Polyrhythm and feel
    ("Poly 3 Over 4", [P(0.5, 1, 0.8), P(2.5, 3, 0.65, en=12, ek=3, pan=0.2)], dict(n_gate=50)),
    ("Poly 5 Over 4", [P(0.5, 1, 0.8), P(2.0, 4, 0.6, en=16, ek=5, pan=0.2)], dict(n_gate=45)),
    ("Swing Shuffle", [P(1, 2, 0.8, swg=0.6), P(3, 1, 0.6, off=0.5)], dict(n_gate=60)),
    ("Backbeat Stabs", [P(2, 0.5, 0.85, off=0.5, chord=1)], dict(n_gate=30)),
    # Bass
    ("Bass Pedal", [P(0, 1, 0.9)], dict(n_okt=-2, n_range=1, n_gravity=100, n_gate=90)),
    ("Bass Eighth Walk", [P(0.3, 2, 0.85)], dict(n_okt=-2, n_walk=70, n_gate=70)),
    ("Bass Syncopated", [P(0.6, 2, 0.85, en=8, ek=5, er=1)], dict(n_okt=-2, n_gate=50)),
    ("Bass Octave Pump", [P(0.2, 2, 0.85), P(0.2, 2, 0.7, off=0.5, oct=1)], dict(n_okt=-2, n_gate=40)),
    ("Bass Slide Line", [P(0.8, 1, 0.8)], dict(n_okt=-2, n_legato=1, n_walk=50, n_gate=120)),
    ("Bass Heartbeat", [P(0, 1, 0.95, en=4, ek=2), P(0.1, 1, 0.6, off=0.25, en=4, ek=1)], dict(n_okt=-2)),
    # Lead
    ("Lead Singing Line", [P(2.2, 1, 0.8, vd=0.3, vb=4)], dict(n_okt=1, n_legato=1, n_walk=50, n_gate=110)),
    ("Lead Call Answer", [P(2.0, 2, 0.8, en=16, ek=5), P(3.4, 2, 0.6, en=16, ek=5, er=8)],
     dict(n_okt=1, n_motiv=4)),
    ("Lead High Sparkle", [P(3.4, 4, 0.5, en=16, ek=6)], dict(n_okt=2, n_gate=25)),
    ("Lead Wide Leaps", [P(0.4, 1, 0.8), P(3.6, 1, 0.75, off=0.5)], dict(n_okt=1, n_range=3, n_gravity=0)),
    ("Lead Slow Climb", arp(4, 0.5, 0.75), dict(n_okt=1, n_legato=1, n_gate=150)),
    ("Lead Hook Loop", [P(2.6, 2, 0.8, en=8, ek=5)], dict(n_okt=1, n_motiv=5, n_vary=10)),
    # Motifs
    ("Motif Two Notes", [P(1, 1, 0.8)], dict(n_motiv=1, n_vary=0)),
    ("Motif Three Turn", [P(1.4, 1.5, 0.8)], dict(n_motiv=2, n_vary=10)),
    ("Motif Four Loop", [P(1.8, 2, 0.8)], dict(n_motiv=3, n_vary=5)),
    ("Motif Six Drifting", [P(2.2, 2, 0.75, zirkov=15)], dict(n_motiv=4, n_vary=40)),
    ("Motif Eight Evolve", [P(2.6, 2, 0.75)], dict(n_motiv=5, n_vary=60)),
    ("Motif Twelve Long", [P(3.0, 3, 0.7)], dict(n_motiv=6, n_vary=20)),
    # Drones and pads
    ("Drone Single", [P(0, 0.25, 0.7)], dict(n_legato=1, n_gate=200, n_range=1)),
    ("Drone Fifth", [P(0, 0.25, 0.7), P(0.9, 0.25, 0.6, off=0.5)], dict(n_legato=1, n_gate=200)),
    ("Drone Shimmer", [P(0, 0.25, 0.6), P(3.5, 4, 0.25, en=16, ek=3, oct=1)], dict(n_gate=200, n_tail=3)),
    ("Pad Chord Bloom", [P(1, 0.25, 0.7, chord=2)], dict(n_gate=200, n_legato=1)),
    # Ambient
    ("Ambient Drops", [P(0.7, 0.5, 0.5, en=4, ek=1), P(2.9, 0.5, 0.4, en=3, ek=1, er=1)],
     dict(n_tail=4, n_tzeit=3, n_gate=60)),
    ("Ambient Mist", [R(1.3, 0.2, 0.35, zirkov=10, pd=0.2, pb=16), R(3.1, 0.25, 0.3, zirkov=-10)],
     dict(n_gate=200, n_tail=2)),
    ("Ambient Sparse", [P(2.0, 0.25, 0.5, en=3, ek=1)], dict(n_pause=40, n_tail=2)),
    # Echo
    ("Echo Short Tail", [P(1, 1, 0.9)], dict(n_tail=2, n_tzeit=1, n_gate=40)),
    ("Echo Long Tail", [P(1.5, 0.5, 0.95)], dict(n_tail=8, n_tzeit=4, n_gate=40)),
    ("Echo Triplet Drops", [P(2, 0.5, 0.9)], dict(n_tail=4, n_tzeit=1, n_gate=30)),
    ("Echo Dense Fall", [P(2.5, 2, 0.85)], dict(n_tail=5, n_tzeit=0, n_gate=25)),
    ("Echo Quarter Steps", [P(3, 0.5, 0.9)], dict(n_tail=3, n_tzeit=2, n_gate=40)),
    # Scatter and sparks
    ("Scatter Eight", [P(0.25 + i * 0.5, GRID[2 + i % 4], 0.4 + 0.05 * i, off=i / 8, en=4, ek=1 + i % 3,
                         pan=round(-0.35 + 0.1 * i, 2)) for i in range(8)], dict(n_gate=30)),
    ("Scatter Dense", [P(0.3 + i * 0.33, GRID[4 + i % 3], 0.35 + 0.04 * i, off=i / 12, en=8, ek=2 + i % 4,
                         pan=round(-0.3 + 0.05 * i, 2)) for i in range(12)], dict(n_gate=25)),
    ("Sparse Single Hits", [P(1.7, 0.25, 0.8, en=2, ek=1)], dict(n_gate=50)),
    ("Sparse Odd Pairs", [P(0.9, 0.25, 0.75, en=3, ek=1), P(1.0, 0.25, 0.6, off=0.25, en=3, ek=1)], {}),
    ("Falling Sparks", [P(3.8 - i * 0.9, 4, 0.5, off=i / 5, en=16, ek=3, oct=1) for i in range(4)],
     dict(n_gate=20, n_tail=1)),
    ("Rising Sparks", [P(0.2 + i * 0.9, 4, 0.5, off=i / 5, en=16, ek=3, oct=1) for i in range(4)],
     dict(n_gate=20, n_tail=1)),
    # Grooves and meters
    ("Four On Floor Lead", [P(0, 1, 0.95), P(2.4, 2, 0.55, off=0.5)], dict(n_okt=1)),
    ("Offbeat Chords", [P(1.6, 1, 0.75, off=0.5, chord=1)], dict(n_gate=35)),
    ("Gallop Bass", [P(0.4, 4, 0.85, en=4, ek=3)], dict(n_okt=-2, n_gate=40)),
    ("Waltz Three", [P(0, 1, 0.95, en=3, ek=1), P(1.8, 1, 0.6, en=3, ek=2, er=1)], dict(n_gate=60)),
    ("March Two", [P(0, 1, 0.95, en=2, ek=1), P(2.2, 1, 0.65, en=2, ek=1, er=1)], dict(n_gate=45)),
    # Mallets and bells
    ("Pendulum", [R(1, 0.4, 0.75, aw=120, zirkov=60)], dict(n_gate=50)),
    ("Mallet Ladder", arp(6, 2, 0.7, dec=0.6), dict(n_gate=30, n_tail=1)),
    ("Pluck Cascade", [P(3.7 - i * 0.6, 4, 0.7 - 0.05 * i, off=i / 6, en=8, ek=3) for i in range(6)],
     dict(n_gate=20, n_tail=2, n_tzeit=0)),
    ("Music Box", [P(2.8, 2, 0.6, en=8, ek=6, oct=1), P(1.2, 1, 0.45, off=0.5, oct=1)],
     dict(n_okt=1, n_motiv=5, n_vary=0, n_gate=40)),
    ("Bell Peal", [P(0.4 + i * 0.8, 1, 0.85 - 0.1 * i, off=i / 4) for i in range(4)],
     dict(n_tail=3, n_tzeit=3, n_gate=100)),
]


def preset_objekte():
    aus = []
    for name, pts, mel in PRESETS:
        if mel == "zufall":
            aus.append(dict(n=name, zufall=1))
            continue
        o = dict(n=name, pts=pts)
        if mel is not None:
            o["mel"] = dict(MEL_START, **mel)
        aus.append(o)
    return aus


def pruefen(zeilen, presets):
    live = etiketten()
    for key, tafel in live.items():
        namen = [p[0] for p in tafel]
        assert erkennen(zeilen, namen) == key, key
    for z in zeilen:
        if z["key"] not in live:
            assert erkennen(zeilen, z["fp"]) == z["key"], z["key"]
    assert len(presets) == 78
    texte = set()
    for p in presets:
        t = json.dumps({k: v for k, v in p.items() if k != "n"}, sort_keys=True)
        assert t not in texte, p["n"]
        texte.add(t)
        for q in p.get("pts", []):
            assert 0 <= q["a"] <= 4 and 0 < q["vel"] <= 1 and 1 <= q["ek"] <= q["en"] and 0 <= q["er"] < q["en"], p["n"]
            assert "r" in q or 0.25 <= q["h"] <= 8, p["n"]
        assert len(p.get("pts", [None])) <= 16


def zahl(x):
    if isinstance(x, float):
        r = round(x, 6)
        return int(r) if r == int(r) else r
    return x


def rund(o):
    if isinstance(o, dict):
        return {k: rund(v) for k, v in o.items()}
    if isinstance(o, list):
        return [rund(v) for v in o]
    return zahl(o)


def text():
    zeilen = zeilen_bauen()
    presets = rund(preset_objekte())
    pruefen(zeilen, presets)
    z = ",\n".join("    " + json.dumps(rund(r), ensure_ascii=True, separators=(", ", ": ")) for r in zeilen)
    p = ",\n".join("    " + json.dumps(r, ensure_ascii=True, separators=(", ", ": ")) for r in presets)
    return ("// Written by tools/zephal/zephal_daten.py: do not edit.\n"
            "// The instruments recognised after Zephal and the factory presets.\n\n"
            "var ZIELE = [\n" + z + "\n];\n\n"
            "var PRESETS = [\n" + p + "\n];\n")


def main():
    return schreibe_oder_pruefe([(ZIEL, text())], "tools/zephal/zephal_daten.py")


if __name__ == "__main__":
    sys.exit(main())
