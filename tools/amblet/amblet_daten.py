#!/usr/bin/env python3
"""Writes scripts/amblet/amblet_daten.json, the Amblet device's data file:
its parameter rows, its scale catalogue (the rows of the shared scale table,
so indices and names agree with the key the device follows), its preset
frame and its packed chord tables. --pruefe compares the committed file with
what this script writes and fails when they differ.

Unfamiliarity of a scale, 0..100: 10, plus 1.2 x the mean distance in cents
of its tones from the nearest twelve-tone key (0..50), plus 2 per tone more
or fewer than seven, plus 25 when the period is not the octave, rounded and
limited to 100. Twelve-tone classical rows therefore stay below 40.

Chord lists: a chord form fits a scale degree when every note of the form,
laid on that degree's pitch, lies within 15 cents of a tone of the scale (in
any period); the list holds every fitting (form, degree) pair, by degree and
then by form.

Two rows of the shared table are left out of the page's scale list: rows 73
and 203 are measured tunings whose tones are not strictly ascending above
the root (row 73 repeats three tones, row 203 starts below its root); both
stay reachable through the "Scale" control.
"""

import bisect
import json
import os
import sys

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, '..', '..'))
sys.path.insert(0, HIER)
sys.path.insert(0, os.path.join(WURZEL, 'tools', 'skalen'))

from amblet_akkorde import FORMEN  # noqa: E402
from amblet_params import params  # noqa: E402
from namen_de import NAMEN_DE  # noqa: E402
from skalen_gen import baue_hazz  # noqa: E402
from zeilen import ZEILEN  # noqa: E402

ZIEL = os.path.join(WURZEL, 'scripts', 'amblet', 'amblet_daten.json')
FANG = 15.0
VERBORGEN = (73, 203)

KATEGORIEN = [
    ("Classical (12 tones · exact)",
     "Major, minor, church modes and the familiar twelve-tone scales of common practice, jazz and pop, in equal temperament."),
    ("World (gamelan · raga · maqam …)",
     "Scales of other traditions: gamelan pelog and slendro, Indian ragas with their shrutis, Arabic and Turkish maqamat and more."),
    ("Antiquity (Greek genera)",
     "Tetrachords of the Greek theorists: diatonic, chromatic and enharmonic genera after Archytas, Didymus, Ptolemy and Aristoxenus."),
    ("Historical (meantone · well-tempered · Pythagorean)",
     "Tunings of European keyboards before equal temperament: meantones, well temperaments and chains of pure fifths."),
    ("Equal (n-EDO and subsets)",
     "The octave or another period cut into equal steps, and selections from such divisions."),
    ("Just (harmonics · just intonation)",
     "Pure whole-number ratios: harmonic and undertone series, just scales, tonality diamonds and combination-product sets."),
    ("Modern (regular temperaments · MOS · hobbits)",
     "Scales of regular temperaments and moments of symmetry: one generator stacked within the period."),
    ("Other",
     "Tunings that fit no other family."),
    ("Strange sound (harmonics 7·11·13 · Bohlen-Pierce)",
     "Higher primes and the tritave: septimal, undecimal and tridecimal intervals and the Bohlen-Pierce scales."),
    ("Constructions (computed from formulas)",
     "Scales computed from a rule: growing, alternating, palindromic or weighted steps."),
    ("Scale Kosmel (scale families)",
     "Families of scales built from one pattern, shown side by side."),
]

PRESETNAMEN = [
    "Init", "Cadence Wide", "Dorian Circle", "Quartal Stack", "Pentatonic Pulse", "Blues Wander", "Strange and Back",
    "Whole-Tone Float", "Octave Hops", "Diminished Shuffle", "Scale Sequence Tour", "Hirajoshi Quiet", "Phrygian Drive",
    "Rhythm from Chord", "Blank", "Four Chords", "Axis Reversed", "Doo-Wop Fifties", "Epic Minor", "Royal Road",
    "Mixolydian Rock", "Power Chords", "Ground Bass Canon", "Singer-Songwriter Strum", "Sad Piano Ballad",
    "Minor Pop Cycle", "Eight-Bar Blues", "Sixties Cadence", "Anthem Build", "ii V I Major", "Turnaround",
    "Minor ii V i", "Autumn Cycle", "Quartal Vamp", "Neo-Soul Ninths", "Bossa Comp", "Gospel Walk", "Bebop Passing",
    "Smooth Jazz Pad", "Altered Dominant", "Deep House Stabs", "Trance Pluck Arp", "Techno Rave Stab", "Dub Chords",
    "Lo-Fi Beats Keys", "Synthwave Night Drive", "Liquid DnB Pads", "UK Garage Skip", "Trap Dark Hits",
    "Future Bass Wash", "Progressive House Chords", "Acid Slides", "Ambient Drift", "Berlin School Sequence",
    "Alberti Bass", "Pentatonic Up", "Pentatonic Down", "Broken Triad", "Octave Pulse", "Cascade", "Minimal Phase",
    "Fanned Chord Roll", "Tresillo", "Son Clave 3-2", "Rumba Clave", "Habanera", "Charleston", "Reggae Skank",
    "One Drop", "Shuffle Triplets", "Five Four Swing", "Balkan Seven", "Nine Eight Karsilama",
    "Eleven Eight Kopanitsa", "Ratchet Rolls", "Stutter Gate", "Waltz", "Poly Major 4:5:6", "Poly Minor 10:12:15",
    "Poly Hemiola 3:2", "Poly Septimal 4:5:6:7", "Poly Sus4 3:4:2", "Poly Whole Tone 8:9:10", "Poly Octaves 1:2:3",
    "Poly Mixed Chords", "Raga Yaman Evening", "Raga Bhairavi Morning", "Raga Todi Tension", "Maqam Hijaz",
    "Maqam Rast", "Maqam Saba", "Gamelan Pelog", "Gamelan Slendro", "Koto Hirajoshi", "In-Sen Shakuhachi",
    "Mbira Cycle", "Flamenco Phrygian", "Klezmer Freylekh", "Hungarian Minor", "Persian Dastgah", "Scottish Drone",
    "31 Tone Shimmer", "19 Tone Dawn", "Quarter Tone Clusters", "22 Shruti Ladder", "Bohlen-Pierce Waves",
    "Carlos Alpha Bells", "Wilson Hexany", "Harmonic Series 4 to 8", "Undertone Mirror",
    "Kirnberger II Well-Tempered", "Quarter-Comma Meantone", "Pythagorean Fifths", "Phi Scale", "Fremd Slider",
    "Dorian Vamp", "Lydian Float", "Phrygian Dread", "Circle of Fifths", "Baroque Sequence", "Harmonic Minor Drama",
    "Melodic Minor Jazz", "Lydian Dominant Cinema", "Limited Modes Colors", "Whole Tone Impression", "Key Change Up",
    "Relative Switch", "Parallel Light Dark", "Modal Staircase", "Circle of Keys", "Tritone Jump",
    "Major Third Cycle", "Blues Changes", "Wide Open Voicing", "Cluster Close", "Detuned Choir", "Harp Strum",
    "Wandering Inversions", "Spread Drone Chords", "Random Walk Pentatonic", "Shuffled Deck", "Chance Garden",
    "Drifting Accumulator", "Total Chaos", "Octave Jumps Lane", "Velocity Waves", "Spread Breathing",
]

GRUPPEN = [
    ("Start Here", [0, 15, 40, 41, 77, 85, 88, 101, 125, 29, 92, 136]),
    ("All", "alle"),
    ("Showcase", range(0, 15)),
    ("Pop & Rock", range(15, 29)),
    ("Jazz & Soul", range(29, 40)),
    ("Electronic", range(40, 54)),
    ("Arpeggios", range(54, 62)),
    ("Rhythms", range(62, 77)),
    ("Poly Rhythms", range(77, 85)),
    ("World", range(85, 101)),
    ("Microtonal", range(101, 115)),
    ("Classical & Modal", range(115, 125)),
    ("Scale Sequence", range(125, 133)),
    ("MPE & Voicings", range(133, 139)),
    ("Generative", range(139, 147)),
    ("Own", "eigene"),
]

AUSSER = ["g_bend", "g_lock_ton", "g_lock_verbund", "g_uebergang", "g_vleiter", "g_schraeg", "g_stumm", "g_folgen",
          "g_tuning", "g_qsseen", "g_level", "g_lock_folge", "g_lock_toene", "g_lock_rhythmus", "g_lock_anschlag",
          "g_lock_akkord", "g_lock_mod"]
TON = ["g_skala", "g_root", "g_okt", "g_fremd", "f_an", "f_len"] + [
    "f%d_%s" % (n, t) for n in range(1, 9) for t in ("skala", "root", "takte")]

INIT = {"s1_stufe": 0, "s2_stufe": 3, "s3_stufe": 4, "s4_stufe": 0, "s1_vel": 110, "s2_vel": 90, "s3_vel": 96,
        "s4_vel": 100, "s1_gate": 2, "s2_gate": 2, "s3_gate": 2, "s4_gate": 2, "g_skala": 0, "g_leiterwahl": 0}


from amblet_presets import WERK  # noqa: E402


def zahl(v):
    v = round(float(v), 3)
    return int(v) if v == int(v) else v


def fremdheit(c, periode):
    toene = [0.0] + list(c[:-1])
    abw = sum(min(t % 100.0, 100.0 - t % 100.0) for t in toene) / len(toene)
    u = 10 + 1.2 * abw + 2 * abs(len(toene) - 7) + (25 if abs(periode - 1200.0) > 0.5 else 0)
    return int(min(100, round(u)))


def akkordliste(c, periode):
    toene = [0.0] + list(c[:-1])
    alle = sorted(t + k * periode for t in toene for k in range(-1, 6))

    def nah(z):
        i = bisect.bisect_left(alle, z)
        return min(abs(z - alle[j]) for j in (i - 1, i) if 0 <= j < len(alle)) <= FANG

    return [(f, d) for d, r in enumerate(toene) for f, (_n, form) in enumerate(FORMEN)
            if all(nah(r + x) for x in form)]


def skalen():
    zeilen = baue_hazz()
    aus = []
    for (idx, name, stufen, periode, _regel, quelle), (_de, kat, werte) in zip(ZEILEN, zeilen):
        if kat != NAMEN_DE[idx][0]:
            raise SystemExit('row %d: category mismatch' % idx)
        c = [zahl(v) for v in werte]
        per = c[-1]
        b = "%s: %d tones in a period of %s cents. Built from %s." % (name, stufen, zahl(per), quelle.rstrip('.'))
        aus.append({"n": name, "k": kat, "c": c, "b": b})
    return aus


def packe(liste, teile):
    n = len(liste)
    return [liste[i * n // teile:(i + 1) * n // teile] for i in range(teile)]


def presets_werk(p, std):
    """The factory presets: names checked against the list, values only where they differ from std."""
    if [n for n, _w, _b in WERK] != PRESETNAMEN:
        raise SystemExit("factory preset names out of order")
    zeile = {z["id"]: z for z in p}
    werk, gesehen, texte = [], {}, set()
    for n, w, b in WERK:
        if not b or b in texte:
            raise SystemExit("preset %s: description empty or repeated" % n)
        texte.add(b)
        eigen = {}
        for k, v in w.items():
            if k not in zeile or k in AUSSER:
                raise SystemExit("preset %s: id %s is not settable" % (n, k))
            if not zeile[k]["min"] <= v <= zeile[k]["max"]:
                raise SystemExit("preset %s: %s = %s out of range" % (n, k, v))
            if v != std[k]:
                eigen[k] = v
        schluessel = json.dumps(eigen, sort_keys=True)
        if schluessel in gesehen:
            raise SystemExit("presets %s and %s have the same values" % (gesehen[schluessel], n))
        gesehen[schluessel] = n
        werk.append({"n": n, "b": b, "w": eigen})
    if werk[0]["w"] != {k: v for k, v in INIT.items() if v != std[k]}:
        raise SystemExit("Init differs from its row")
    return werk


def daten():
    p = params()
    ids = [z["id"] for z in p]
    sk = skalen()
    std = {z["id"]: z["start"] for z in p}
    for n in range(1, 17):
        std["s%d_gate" % n] = 1
    std["g_leiterwahl"] = 0
    werk = presets_werk(p, std)
    gruppen = []
    for n, g in GRUPPEN:
        if g == "alle":
            gruppen.append({"n": n, "alle": 1})
        elif g == "eigene":
            gruppen.append({"n": n, "eigene": 1})
        else:
            gruppen.append({"n": n, "i": list(g)})
    eintraege = []
    for i, s in enumerate(sk):
        if i in VERBORGEN:
            continue
        per = s["c"][-1]
        paare = akkordliste(s["c"], per)
        formen = sorted({f for f, _d in paare})
        feld = [str(i), str(s["k"]), str(zahl(per)), s["n"], ",".join(map(str, formen)),
                " ".join(str(v) for v in s["c"]), str(fremdheit(s["c"], per)),
                ",".join("%d:%d" % fd for fd in paare)]
        if s["k"] == 0 and fremdheit(s["c"], per) >= 40:
            raise SystemExit('row %d: classical row not below 40' % i)
        for f in feld:
            if "|" in f or "¦" in f:
                raise SystemExit('row %d: separator inside a field' % i)
        eintraege.append("|".join(feld))
    formen = ["%s|%s" % (n, " ".join(str(zahl(x)) for x in c)) for n, c in FORMEN]
    ton = {"kat": "¦".join(k for k, _ in KATEGORIEN), "katinfo": "¦".join(b for _, b in KATEGORIEN),
           "nsk": 8, "nak": 9, "gesamt": len(sk), "sichtbar": len(eintraege)}
    for i, t in enumerate(packe(eintraege, 8)):
        ton["sk%d" % i] = "¦".join(t)
    for i, t in enumerate(packe(formen, 9)):
        ton["ak%d" % i] = "¦".join(t)
    return {
        "params": p,
        "skalen": {"skalen": sk, "kategorien": [k for k, _ in KATEGORIEN], "katinfo": [b for _, b in KATEGORIEN]},
        "presets": {"std": [std[i] for i in ids], "ausser": AUSSER, "ton": TON, "werk": werk, "gruppen": gruppen},
        "tonleiter": ton,
    }


def text():
    return json.dumps(daten(), ensure_ascii=False, separators=(",", ":")) + "\n"


def main():
    t = text()
    if "--pruefe" in sys.argv:
        try:
            alt = open(ZIEL, encoding="utf-8").read()
        except OSError:
            alt = None
        if alt != t:
            print("stale: %s (run tools/amblet/amblet_daten.py)" % ZIEL)
            return 1
        return 0
    os.makedirs(os.path.dirname(ZIEL), exist_ok=True)
    with open(ZIEL, "w", encoding="utf-8") as f:
        f.write(t)
    return 0


if __name__ == "__main__":
    sys.exit(main())
