#!/usr/bin/env python3
"""Writes Mumbel's data text, scripts/mumbel_daten.js (`__MUMBEL`).

    mumbel_daten.py            write the data text
    mumbel_daten.py --pruefe   exit 1 when the committed text is out of date

The scale library is the project's one scale table (tools/skalen, the rows
of kSkalen) with a category and a description per row. The 72 factory
presets are built here as gestures: each track is a list of harp points
(time in ticks, degree, pressure, pressed, legato) written as a track text.
Every preset is checked against what its group promises, and no two are alike.
"""
import json
import os
import sys

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, '..', '..'))
ZIEL = os.path.join(WURZEL, 'scripts', 'mumbel_daten.js')
sys.path.insert(0, os.path.join(WURZEL, 'tools', 'skalen'))
sys.dont_write_bytecode = True
import skalen_gen  # noqa: E402
from zeilen import ZEILEN  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

B64 = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.'
TAKT = 768  # ticks of a 4/4 bar

# ---- scales ----------------------------------------------------------------

KAT = ['Twelve-tone', 'Just intonation', 'Equal divisions', 'MOS and chains', 'Historical temperaments',
       'Patterns and sets', 'Ableton']
KAT_VON_REGEL = {
    'semi': 0, 'ji': 1, 'harm': 1, 'harmliste': 1, 'sub': 1, 'subliste': 1, 'diamant': 1, 'cps': 1, 'genus': 1,
    'tetra': 1, 'tetrateile': 1, 'tritriade': 1, 'tritriadecents': 1, 'naechste40': 1, 'skaliert': 1,
    'edo': 2, 'edo1': 2, 'edoteil': 2, 'gleich': 2, 'ed3': 2,
    'mos': 3, 'kette': 3, 'wohl': 4,
    'muster': 5, 'cents': 5, 'schritte': 5, 'ersetze': 5, 'mittel': 5, 'vereinigung': 5, 'rotiere': 5, 'fuell': 5,
}


def zahl(v):
    v = round(v, 3)
    return int(v) if v == int(v) else v


def skalen():
    alle, _mos = skalen_gen.baue()
    namen, kat, cents, text = [], [], [], []
    for idx, name, stufen, periode, regel, quelle in ZEILEN:
        kern = regel[2] if regel[0] == 'gegeben' else regel
        k = 6 if name.startswith('Ableton/') else KAT_VON_REGEL[kern[0]]
        namen.append(name)
        kat.append(k)
        cents.append([zahl(c) for c in alle[idx]] + [zahl(periode)])
        text.append('%d steps in a period of %s cents. %s.' % (stufen, zahl(periode), quelle[0].upper() + quelle[1:]))
    return {'namen': namen, 'kat': KAT, 'katVon': kat, 'cents': cents, 'beschreibung': text}


def skala(name):
    for z in ZEILEN:
        if z[1] == name:
            return z[0]
    raise SystemExit('no scale named ' + name)

# ---- track texts -----------------------------------------------------------


def b64(v, n):
    s = ''
    for _ in range(n):
        s = B64[v & 63] + s
        v >>= 6
    return s


def spur_text(takte, punkte):
    laenge = takte * TAKT
    s = 'M1' + b64(laenge // 48, 2) + b64(len(punkte), 2)
    for t, x, d, an, leg in punkte:
        if not 0 <= t < laenge:
            raise SystemExit('point outside the loop: %d' % t)
        s += (b64(t, 3) + b64(max(0, min(4095, round((x + 16) * 16))), 2) + b64(max(0, min(63, round(d * 63))), 1)
              + b64((1 if an else 0) + (2 if leg else 0), 1))
    return s


def noten(folge, takte=2, druck=0.7):
    """Separate notes: (start in sixteenths, length in sixteenths, degree[, pressure])."""
    p = []
    for n in folge:
        s, l, g = round(n[0] * 48), round(n[1] * 48), n[2]
        d = n[3] if len(n) > 3 else druck
        p.append((s, g, d, True, False))
        if l > 96:  # a long note swells once
            p.append((s + l // 2, g, min(1.0, d + 0.15), True, False))
        p.append((min(s + l, takte * TAKT - 1), g, 0.0, False, False))
    return spur_text(takte, p)


def gleiten(zuege, takte=2, druck=0.65):
    """Legato lines: each (start, length in sixteenths, [degrees passed]) is one held note."""
    p = []
    for s16, l16, grade in zuege:
        s, l = s16 * 48, l16 * 48
        p.append((s, grade[0], druck, True, False))
        stuecke = len(grade) - 1
        schritte = max(1, l // 24 - 1)
        for i in range(1, schritte + 1):
            f = i / schritte * stuecke
            a = min(int(f), stuecke - 1)
            x = grade[a] + (grade[a + 1] - grade[a]) * (f - a)
            p.append((s + i * 24, x, druck + 0.2 * (i / schritte), True, True))
        p.append((min(s + l, takte * TAKT - 1), grade[-1], 0.0, False, False))
    return spur_text(takte, p)


def reihe(grade, laenge=2, abstand=2, start=0, druecke=None, takte=2):
    folge = []
    for i, g in enumerate(grade):
        d = druecke[i % len(druecke)] if druecke else 0.7
        folge.append((start + i * abstand, laenge, g, d))
    return noten(folge, takte)


def arpeggio(akkorde, muster, takte=2, schritt=1):
    """Chord tones in turn: each chord lasts a bar, its tones by the pattern."""
    folge, t = [], 0
    for akk in akkorde:
        for i in range(16 // schritt):
            folge.append((t, schritt, akk[muster[i % len(muster)]], 0.55 + 0.25 * (i % 4 == 0)))
            t += schritt
    return noten(folge, takte)

# ---- presets ---------------------------------------------------------------


P = []


def preset(ge, g, ne, n, spuren, **werte):
    w = {}
    for k, v in werte.items():
        w['v_' + k] = v
    w.setdefault('v_laenge', 1)
    while len(spuren) < 4:
        spuren.append('M10000')  # an empty track
    P.append({'g': g, 'ge': ge, 'n': n, 'ne': ne, 'p': w, 't': spuren})


def melodien():
    G, D = 'Melodies', 'Melodien'
    preset(G, D, 'Climb', 'Aufstieg', [reihe(range(0, 16)), reihe([0, 4, 7, 11, 14], 6, 6, 2)])
    preset(G, D, 'Question and answer', 'Frage und Antwort',
           [noten([(0, 2, 0), (2, 2, 2), (4, 2, 4), (6, 6, 5), (16, 2, 4), (18, 2, 2), (20, 2, 1), (22, 8, 0)]),
            noten([(12, 4, 7, 0.5), (28, 4, 4, 0.5)])])
    preset(G, D, 'Minor song', 'Moll-Lied',
           [noten([(0, 3, 0), (3, 1, 2), (4, 4, 3), (8, 2, 4), (10, 2, 3), (12, 4, 2), (16, 3, 4), (19, 1, 3),
                   (20, 4, 2), (24, 8, 0)]), reihe([-7, -5, -3, -4], 8, 8)], skala=1)
    preset(G, D, 'Lullaby', 'Wiegenlied',
           [noten([(0, 6, 4, 0.45), (6, 2, 3, 0.4), (8, 8, 2, 0.45), (16, 6, 3, 0.4), (22, 2, 2, 0.35),
                   (24, 8, 0, 0.4)]), reihe([-7, -3], 16, 16, druecke=[0.3])], skala=12)
    preset(G, D, 'Falling stars', 'Sternschnuppen',
           [reihe([14, 12, 11, 9, 7, 5, 4, 2], 2, 4), reihe([21, 18, 16, 14], 3, 8, 2, druecke=[0.5])])
    preset(G, D, 'Folk tune', 'Volksweise',
           [noten([(0, 2, 0), (2, 2, 0), (4, 2, 1), (6, 2, 2), (8, 4, 4), (12, 4, 2), (16, 2, 3), (18, 2, 2),
                   (20, 2, 1), (22, 2, 0), (24, 8, 1)]), reihe([-7, -3, -4, -7], 8, 8, druecke=[0.5])])
    preset(G, D, 'Wide leaps', 'Weite Sprünge',
           [reihe([0, 7, 2, 9, 4, 11, 7, 14], 3, 4), reihe([14, 7], 16, 16, druecke=[0.4])])
    preset(G, D, 'Pentatonic walk', 'Pentatonischer Gang',
           [reihe([0, 1, 2, 3, 4, 3, 2, 1, 2, 3, 4, 5, 6, 5, 4, 3]), reihe([5, 7, 6, 4], 6, 8, 2)], skala=12)
    preset(G, D, 'Sigh', 'Seufzer',
           [noten([(0, 3, 5, 0.9), (3, 5, 4, 0.4), (8, 3, 7, 0.9), (11, 5, 6, 0.4), (16, 3, 4, 0.9),
                   (19, 5, 3, 0.4), (24, 3, 2, 0.9), (27, 5, 1, 0.4)])], skala=1)
    preset(G, D, 'Call of the hills', 'Ruf der Hügel',
           [noten([(0, 4, 7), (4, 2, 9), (6, 10, 7), (16, 4, 4), (20, 2, 5), (22, 10, 4)]),
            noten([(8, 8, 0, 0.4), (24, 8, 2, 0.4)])], skala=17)
    preset(G, D, 'Long phrase', 'Lange Phrase',
           [noten([(0, 4, 0), (4, 4, 2), (8, 4, 4), (12, 4, 5), (16, 4, 7), (20, 4, 5), (24, 4, 4), (28, 4, 2),
                   (32, 4, 0), (36, 4, 1), (40, 4, 2), (44, 4, 4), (48, 4, 3), (52, 4, 2), (56, 8, 0)], takte=4),
            noten([(0, 16, -7, 0.4), (16, 16, -5, 0.4), (32, 16, -3, 0.4), (48, 16, -7, 0.4)], takte=4)],
           laenge=2)


def arpeggien():
    G, D = 'Arpeggios', 'Arpeggien'
    C, F, Gd, Am = [0, 2, 4, 7], [3, 5, 7, 10], [4, 6, 8, 11], [5, 7, 9, 12]
    preset(G, D, 'Up the chord', 'Akkord hinauf', [arpeggio([C, F], [0, 1, 2, 3]), reihe([-7, -4], 16, 16)])
    preset(G, D, 'Down the chord', 'Akkord hinab', [arpeggio([Gd, C], [3, 2, 1, 0]), reihe([-3, -7], 16, 16)])
    preset(G, D, 'Up and down', 'Auf und ab', [arpeggio([C, Am], [0, 1, 2, 3, 2, 1]), reihe([-7, -2], 16, 16)])
    preset(G, D, 'Broken triads', 'Gebrochene Dreiklänge',
           [arpeggio([C, F], [0, 2, 1, 3]), arpeggio([[7, 9, 11, 14], [10, 12, 14, 17]], [3, 2, 1, 0], schritt=2)])
    preset(G, D, 'Minor cascade', 'Moll-Kaskade', [arpeggio([Am, F], [3, 2, 1, 0, 1, 2]), reihe([-2, -4], 16, 16)],
           skala=1)
    preset(G, D, 'Alberti', 'Alberti-Bass', [arpeggio([C, Gd], [0, 2, 1, 2]), reihe([7, 8], 16, 16, druecke=[0.5])])
    preset(G, D, 'Eighth arpeggio', 'Achtel-Arpeggio', [arpeggio([C, Am], [0, 1, 2, 3], schritt=2)], raster=2)
    preset(G, D, 'Wide arpeggio', 'Weites Arpeggio',
           [arpeggio([[0, 4, 7, 11], [2, 5, 9, 12]], [0, 1, 2, 3, 2, 1]), reihe([-7, -5], 16, 16)], weite=2)
    preset(G, D, 'Harp glissando', 'Harfenglissando',
           [arpeggio([list(range(0, 8)), list(range(7, -1, -1))], list(range(8)), schritt=1)], skala=12)
    preset(G, D, 'Triplet arpeggio', 'Triolen-Arpeggio', [arpeggio([C, F], [0, 1, 2]), reihe([-7], 32, 32)],
           raster=4)
    preset(G, D, 'Sus arpeggio', 'Sus-Arpeggio', [arpeggio([[0, 3, 4, 7], [1, 4, 5, 8]], [0, 1, 2, 3]),
                                                  reihe([-7, -6], 16, 16)], skala=14)


def gleitende():
    G, D = 'Glides', 'Gleiten'
    preset(G, D, 'Slow rise', 'Langsames Steigen', [gleiten([(0, 32, [0, 7])])])
    preset(G, D, 'Siren', 'Sirene', [gleiten([(0, 8, [0, 4]), (8, 8, [4, 0]), (16, 8, [0, 4]), (24, 8, [4, 0])])])
    preset(G, D, 'Portamento melody', 'Portamento-Melodie',
           [gleiten([(0, 6, [0, 2]), (8, 6, [2, 4]), (16, 6, [4, 3]), (24, 7, [3, 0])]),
            noten([(0, 16, -7, 0.4), (16, 16, -5, 0.4)])])
    preset(G, D, 'Wave', 'Welle', [gleiten([(0, 32, [0, 3, 0, 3, 0])]), reihe([7, 9], 16, 16, druecke=[0.4])])
    preset(G, D, 'Dive', 'Sturzflug', [gleiten([(0, 4, [9, 0]), (8, 4, [9, 0]), (16, 4, [7, -2]), (24, 4, [7, -2])])])
    preset(G, D, 'Bent blues', 'Gebogener Blues',
           [gleiten([(0, 4, [2, 3]), (6, 2, [3, 3]), (8, 8, [4, 2]), (16, 4, [0, 1]), (20, 10, [1, 0])])], skala=22)
    preset(G, D, 'Slide guitar', 'Slide-Gitarre',
           [gleiten([(0, 12, [0, 4, 4]), (12, 4, [4, 5]), (16, 12, [5, 2]), (28, 3, [2, 0])])], skala=10)
    preset(G, D, 'Theremin', 'Theremin', [gleiten([(0, 32, [7, 9, 6, 10, 5, 8, 7])], druck=0.5)], glaetten=40)
    preset(G, D, 'Two glides', 'Zwei Gleiter',
           [gleiten([(0, 16, [0, 4]), (16, 16, [4, 0])]), gleiten([(0, 16, [7, 4]), (16, 16, [4, 7])], druck=0.45)])
    preset(G, D, 'Microtonal drift', 'Mikrotonales Treiben', [gleiten([(0, 32, [0, 5, 2, 6, 1])])],
           skala=skala('MOS Porcupine 7 (1L 6s)'))


def rhythmen():
    G, D = 'Rhythm', 'Rhythmus'
    akzent = [0.95, 0.35, 0.55, 0.35]
    preset(G, D, 'Sixteenth pulse', 'Sechzehntel-Puls', [reihe([0] * 32, 1, 1, druecke=akzent)], raster=3)
    preset(G, D, 'Offbeats', 'Offbeats', [reihe([4] * 8, 2, 4, 2)], raster=3)
    preset(G, D, 'Tresillo', 'Tresillo',
           [noten([(s, 2, g) for s, g in [(0, 0), (3, 0), (6, 2), (8, 0), (11, 0), (14, 2),
                                           (16, 0), (19, 0), (22, 4), (24, 0), (27, 0), (30, 2)]])], raster=3)
    preset(G, D, 'Gallop', 'Galopp', [noten([(s + o, 1, 2 if o else 0, 0.9 if o == 0 else 0.5)
                                              for s in range(0, 32, 4) for o in (0, 1, 2)])], raster=3)
    preset(G, D, 'Stutter', 'Stottern', [reihe([5, 5, 5, 5, 7, 7, 7, 7] * 2, 1, 2)], raster=3)
    preset(G, D, 'Clave', 'Clave', [noten([(s, 1, 7) for s in (0, 3, 6, 10, 12, 16, 19, 22, 26, 28)])], raster=3)
    preset(G, D, 'Triplet drive', 'Triolen-Antrieb',
           [noten([(s * 4 / 3, 1, g) for s, g in zip(range(24), [0, 2, 4] * 8)])], raster=4)
    preset(G, D, 'Syncopes', 'Synkopen',
           [noten([(s, 3, g) for s, g in [(0, 0), (3, 2), (6, 4), (10, 2), (13, 0), (16, 3), (19, 5), (22, 3),
                                           (26, 2), (29, 0)]])], raster=3)
    preset(G, D, 'Morse', 'Morse', [noten([(s, l, 9) for s, l in [(0, 1), (2, 1), (4, 3), (8, 3), (12, 1), (16, 3),
                                                                   (20, 1), (22, 1), (24, 1), (28, 3)]])], raster=3)
    preset(G, D, 'Shuffle', 'Shuffle', [noten([(s + o, 1 if o else 2, g, 0.85 if o == 0 else 0.45)
                                                for s, g in zip(range(0, 32, 4), [0, 2, 4, 2, 0, 2, 4, 5])
                                                for o in (0, 3)])], raster=4)


def bass_flaechen():
    G, D = 'Bass and pads', 'Bass und Flächen'
    preset(G, D, 'Walking bass', 'Walking Bass', [reihe([0, 2, 4, 5, 7, 5, 4, 2, 3, 5, 7, 8, 9, 7, 5, 4], 4, 4,
                                                        takte=4)], okt=-2, laenge=2)
    preset(G, D, 'Root and fifth', 'Grundton und Quinte', [reihe([0, 4] * 8, 2, 4, takte=4)], okt=-2, laenge=2)
    preset(G, D, 'Octave bass', 'Oktavbass', [reihe([0, 7, 0, 7, 3, 10, 3, 10, 4, 11, 4, 11, 0, 7, 0, 7], 2, 2)],
           okt=-2)
    preset(G, D, 'Drone', 'Bordun', [noten([(0, 31, 0, 0.5)]), noten([(0, 31, 4, 0.35)])], okt=-1)
    preset(G, D, 'Slow pad', 'Langsame Fläche',
           [noten([(0, 15, 0, 0.4), (16, 15, 3, 0.4)]), noten([(0, 15, 2, 0.35), (16, 15, 5, 0.35)]),
            noten([(0, 15, 4, 0.3), (16, 15, 7, 0.3)])], okt=-1)
    preset(G, D, 'Minor pad', 'Moll-Fläche',
           [noten([(0, 31, 0, 0.4)]), noten([(0, 31, 2, 0.35)]), noten([(0, 31, 4, 0.3)]),
            noten([(8, 8, 6, 0.3), (24, 8, 7, 0.3)])], okt=-1, skala=1)
    preset(G, D, 'Pulsing bass', 'Pulsierender Bass', [reihe([0] * 16, 1, 2, druecke=[0.9, 0.5])], okt=-2, raster=2)
    preset(G, D, 'Sub swell', 'Anschwellender Sub', [noten([(0, 31, 0, 0.3)]), noten([(16, 15, -3, 0.5)])], okt=-3)
    preset(G, D, 'Fifths pad', 'Quintenfläche',
           [noten([(0, 31, 0, 0.4)]), noten([(0, 31, 4, 0.35)]), noten([(0, 31, 8, 0.3)])], okt=-1, skala=9)
    preset(G, D, 'Bass riff', 'Bass-Riff', [noten([(0, 3, 0), (3, 1, 0), (4, 2, 2), (6, 2, 3), (8, 3, 4), (12, 2, 3),
                                                   (14, 2, 2), (16, 3, 0), (20, 4, -1), (24, 6, 0)])], okt=-2,
           skala=13)


def bearbeitet():
    G, D = 'Edited', 'Bearbeitet'
    grund = reihe([0, 2, 4, 5, 7, 5, 4, 2, 0, 3, 5, 7, 9, 7, 5, 3])
    preset(G, D, 'Mirrored', 'Gespiegelt', [grund], spiegel=1)
    preset(G, D, 'Backwards', 'Rückwärts', [reihe([0, 1, 2, 4, 7, 9, 11, 14], 2, 4)], richtung=1)
    preset(G, D, 'Ping pong', 'Pingpong', [reihe([0, 2, 4, 6, 8, 10, 12, 14], 2, 4)], richtung=2)
    preset(G, D, 'Half speed', 'Halbes Tempo', [grund], dehnen=2)
    preset(G, D, 'Double speed', 'Doppeltes Tempo', [grund], dehnen=0)
    preset(G, D, 'Scattered', 'Verstreut', [grund, reihe([7, 9, 11], 2, 8, 4)], streuen=70)
    preset(G, D, 'Smoothed', 'Geglättet', [reihe([0, 9, 1, 8, 2, 7, 3, 6, 4, 5], 3, 3)], glaetten=80)
    preset(G, D, 'Loop window', 'Schleifenfenster', [grund], fa=25, fb=50)
    preset(G, D, 'Quantized eighths', 'Achtel quantisiert',
           [noten([(s + (s % 3) * 0.3, 1.5, g) for s, g in zip(range(0, 32, 2), [0, 4, 2, 5, 4, 7, 5, 9] * 2)])],
           raster=2)
    preset(G, D, 'Wide steps', 'Weite Schritte', [reihe([0, 1, 2, 3, 2, 1, 0, -1], 3, 4)], weite=3, versatz=-2)


def modal():
    G, D = 'Modal colors', 'Modale Farben'
    linie = reihe([0, 1, 2, 3, 4, 3, 2, 4, 5, 4, 3, 2, 1, 2, 1, 0])
    for en, de, name in [('Dorian', 'Dorisch', 'Dorian'), ('Phrygian', 'Phrygisch', 'Phrygian'),
                         ('Lydian', 'Lydisch', 'Lydian'), ('Mixolydian', 'Mixolydisch', 'Mixolydian'),
                         ('Locrian', 'Lokrisch', 'Locrian'), ('Hijaz', 'Hidschas', 'Phrygian dominant (Hijaz · Gypsy major)'),
                         ('Hirajoshi', 'Hirajoshi', 'Hirajoshi (Japan)'),
                         ('Slendro', 'Slendro', 'slendro_madu'),
                         ('Just diatonic', 'Reine Diatonik', '7-step tuning, series a (Pythagorean diatonic)'),
                         ('Porcupine', 'Stachelschwein', 'MOS Porcupine 8 (7L 1s)')]:
        k = skala(name)
        zweite = reihe([-7 + k % 3, -3], 16, 16, druecke=[0.4])
        preset(G, D, en, de, [linie, zweite], skala=k, grundton=(k * 5) % 12)


def presets():
    P.clear()
    melodien()
    arpeggien()
    gleitende()
    rhythmen()
    bass_flaechen()
    bearbeitet()
    modal()
    return P

# ---- checks ----------------------------------------------------------------


def punkte_von(text):
    if text == 'M10000':
        return []
    n = 0
    for c in text[4:6]:
        n = n * 64 + B64.index(c)
    r = []
    for i in range(n):
        a = 6 + 7 * i
        w = [0, 0, 0, 0]
        for j, (o, l) in enumerate([(0, 3), (3, 2), (5, 1), (6, 1)]):
            for c in text[a + o:a + o + l]:
                w[j] = w[j] * 64 + B64.index(c)
        r.append((w[0], w[1] / 16 - 16, w[2] / 63, bool(w[3] & 1), bool(w[3] & 2)))
    return r


def pruefe(ps):
    if len(ps) != 72:
        raise SystemExit('%d presets, expected 72' % len(ps))
    gruppen = []
    for x in ps:
        if x['ge'] not in gruppen:
            gruppen.append(x['ge'])
    if gruppen != ['Melodies', 'Arpeggios', 'Glides', 'Rhythm', 'Bass and pads', 'Edited', 'Modal colors']:
        raise SystemExit('groups out of order: %s' % gruppen)
    gesehen = set()
    for x in ps:
        name = x['ge'] + ' · ' + x['ne']
        schluessel = json.dumps([x['p'], x['t']], sort_keys=True)
        if schluessel in gesehen:
            raise SystemExit('two presets alike: ' + name)
        gesehen.add(schluessel)
        pk = [q for t in x['t'] for q in punkte_von(t)]
        if not any(q[3] for q in pk):
            raise SystemExit(name + ': nothing pressed')
        erste = punkte_von(x['t'][0])
        gedrueckt = [round(q[1]) for q in erste if q[3] and not q[4]]
        if x['ge'] == 'Glides' and not any(q[4] for q in pk):
            raise SystemExit(name + ': a glide without legato points')
        if x['ge'] == 'Arpeggios':
            sprung = sum(1 for a, b in zip(gedrueckt, gedrueckt[1:]) if abs(a - b) >= 1)
            if sprung < len(gedrueckt) // 2 or len(set(gedrueckt)) < 3:
                raise SystemExit(name + ': no arpeggio')
        if x['ge'] == 'Rhythm' and len([q for q in erste if q[3] and not q[4]]) < 8:
            raise SystemExit(name + ': too few hits for a rhythm')
        if x['ge'] == 'Bass and pads' and x['p'].get('v_okt', 0) >= 0:
            raise SystemExit(name + ': not low')
        if x['ge'] == 'Edited' and not any(k in x['p'] for k in ('v_spiegel', 'v_richtung', 'v_dehnen', 'v_streuen',
                                                                 'v_glaetten', 'v_fa', 'v_raster', 'v_weite')):
            raise SystemExit(name + ': nothing edited')
        if x['ge'] == 'Modal colors' and x['p'].get('v_skala', 0) == 0:
            raise SystemExit(name + ': no own colour')


def text():
    ps = presets()
    pruefe(ps)
    daten = {'skalen': skalen(), 'presets': {'werk': ps}}
    return ('// Generated by tools/mumbel/mumbel_daten.py: do not edit.\n'
            '// The scale library (the rows of the project\'s scale table, each with its period\n'
            '// as the last cents value) and the factory presets with their four track texts.\n'
            'var __MUMBEL = ' + json.dumps(daten, ensure_ascii=False, separators=(',', ':')) + ';\n')


def main():
    return schreibe_oder_pruefe([(ZIEL, text())], 'tools/mumbel/mumbel_daten.py')


if __name__ == '__main__':
    sys.exit(main())
