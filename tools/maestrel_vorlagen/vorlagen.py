#!/usr/bin/env python3
"""Writes web/maestrel/vorlagen.js, the Maestrel's song templates.

Each template is {g: group, n: name, c: comment, a: [[label, bars, scale, root], ...]}.
The chords follow the name: Roman numerals in the name are played as written,
progressions known by name follow their numerals, a key in parentheses sets
the key. A section's chord is its scale's degree-0 triad, so each chord gets
the row that makes it at degree 0 while keeping the key's notes (bent only by
the chord's own), which is what the following devices then play in. Tuning
templates take the rows their names name. Run from the repository root:
    python3 tools/maestrel_vorlagen/vorlagen.py            # rewrite the file
    python3 tools/maestrel_vorlagen/vorlagen.py --pruefe   # what CTest runs
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
from namen import GRUPPEN  # noqa: E402

WURZEL = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
NOTEN = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}
NAMEN = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B']
DUR = [0, 2, 4, 5, 7, 9, 11]
MOLL = [0, 2, 3, 5, 7, 8, 10]
# Scale rows of the diatonic modes.
IONISCH, AEOLISCH, HMOLL, MMOLL, DORISCH, PHRYGISCH, LYDISCH, MIXO, LOKRISCH = 0, 1, 2, 3, 7, 8, 9, 10, 11
GANZTON, VERMINDERT = 43, 45
STUFEN = {'i': 0, 'ii': 1, 'iii': 2, 'iv': 3, 'v': 4, 'vi': 5, 'vii': 6}


def skalen():
    text = open(os.path.join(WURZEL, 'maestrel', 'SkalenDaten.cpp'), encoding='utf-8').read()
    zeilen = re.findall(r'^    \{"((?:[^"\\]|\\.)*)", (\d+), ([\d.]+)f, c(\d+)\}', text, re.M)
    assert len(zeilen) == 409, len(zeilen)
    cents = {int(i): [float(x.rstrip('f')) for x in w.split(',')]
             for i, w in re.findall(r'^const float c(\d+)\[\d+\] = \{([^}]*)\};', text, re.M)}
    return [(n.replace('Ableton/', ''), int(st), float(p), cents[int(i)]) for n, st, p, i in zeilen]


SK = skalen()


def halbtoene(i):
    """Semitones of a row on the 12-tone grid, or None."""
    n, st, p, c = SK[i]
    if abs(p - 1200.0) > 0.01 or any(abs(x - 100 * round(x / 100)) > 0.01 for x in c):
        return None
    return [int(round(x / 100)) % 12 for x in c]


# Scales a chord may take: the grid rows of seven notes, church modes first.
KANDIDATEN = [IONISCH, AEOLISCH, DORISCH, PHRYGISCH, LYDISCH, MIXO, LOKRISCH, HMOLL, MMOLL, 4] + \
    [i for i in range(26, 64) if halbtoene(i) and len(halbtoene(i)) == 7]

# Key modes by the word that names them; numerals count from the minor scale
# in the minor-like ones.
MODUS = {'major': IONISCH, 'minor': AEOLISCH, 'dorian': DORISCH, 'phrygian': PHRYGISCH, 'lydian': LYDISCH,
         'mixolydian': MIXO, 'locrian': LOKRISCH, 'melodic minor': MMOLL, 'harmonic minor': HMOLL}
MOLLARTIG = {AEOLISCH, DORISCH, PHRYGISCH, LOKRISCH, MMOLL, HMOLL}


def tonart(name):
    """Keys named in the name's parentheses: [(pitch class, minor)]."""
    m = re.findall(r'\(([^)]*)\)', name)
    if not m:
        return []
    keys = []
    for teil in re.split(r'[-,]', m[-1].replace('pedal ', '')):
        k = re.match(r'\s*([A-G])(#|b)?(m(?!aj))?', teil)
        if k:
            pc = (NOTEN[k.group(1)] + {'#': 1, 'b': -1}.get(k.group(2), 0)) % 12
            keys.append((pc, bool(k.group(3))))
    return keys


def modus_aus_name(name, moll):
    w = name.lower()
    for wort in ('melodic minor', 'mixolydian', 'phrygian', 'dorian', 'lydian', 'locrian'):
        if wort in w:
            return MODUS[wort]
    if 'harmonic' in w:
        return HMOLL
    return AEOLISCH if moll else IONISCH


def tonvorrat(tonika, modus):
    return {(tonika + x) % 12 for x in halbtoene(modus)}


ZIFFER = re.compile(r'^(b|#)?(vii|vi|iv|v|iii|ii|i|VII|VI|IV|V|III|II|I)(maj7|m7b5|7|6|\(maj7\)|°|\+)?$')


def ziffern(name):
    # Only the key in parentheses at the end goes; "i(maj7)" is a numeral.
    ohne = re.sub(r'\s*\([^)]*\)\s*$', '', name)
    for wort in ohne.split():
        teile = wort.split('-')
        if len(teile) >= 2 and all(ZIFFER.match(t) for t in teile):
            return [ZIFFER.match(t).groups() for t in teile]
    return None


KREUZ = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']
DREIKLANG = {'': (4, 7), 'm': (3, 7), 'dim': (3, 6), 'aug': (4, 8)}
SEPTIME = {'7': 10, 'maj7': 11, 'm7': 10, 'm7b5': 10, 'mmaj7': 11, 'dim7': 9}


def akkordname(root, art, zusatz, kreuz):
    """Chord name as the page reads it: sharps written 's', then the quality."""
    return (KREUZ if kreuz else NAMEN)[root].replace('#', 's') + art + zusatz


def akkord_aus_ziffer(key, modus, z):
    """(root, triad quality, seventh or sixth suffix) of one numeral in a key."""
    vz, num, art = z
    moll = num.islower()
    stufe = STUFEN[num.lower()]
    basis = MOLL if modus in MOLLARTIG else DUR
    # Accidentals count from the major scale, as numerals are usually written.
    root = (key + (DUR[stufe] + {'b': -1, '#': 1}[vz] if vz else basis[stufe])) % 12
    if art in ('°', 'm7b5'):
        qual = 'dim'
    elif art == '+':
        qual = 'aug'
    else:
        qual = 'm' if moll else ''
    zusatz = {'7': '7', 'maj7': 'maj7', 'm7b5': '7b5', '(maj7)': 'maj7', '6': '6'}.get(art, '')
    return root, qual, zusatz


def akkordtoene(root, qual, zusatz):
    t = {0, DREIKLANG[qual][0], DREIKLANG[qual][1]}
    if zusatz == '6':
        t.add(9)
    elif zusatz:
        t.add(SEPTIME[('m' if qual in ('m', 'dim') else '') + zusatz])
    return {(root + x) % 12 for x in t}


def passt(reihe, qual, zusatz):
    h = halbtoene(reihe)
    if (h[2], h[4]) != DREIKLANG[qual]:
        return False
    if zusatz == '6':
        return 9 in h
    if zusatz:
        return h[6] == SEPTIME[('m' if qual in ('m', 'dim') else '') + zusatz]
    return True


def skala_fuer(root, qual, zusatz, vorraete):
    """The row that makes the chord at degree 0 and keeps closest to the key:
    its notes are the key's, apart from the chord's own. A chord foreign to
    the key and its parallel mode takes the row with the fewest foreign notes."""
    ton = akkordtoene(root, qual, zusatz)
    best = None
    for v, vorrat in enumerate(vorraete):
        for rang, r in enumerate(KANDIDATEN):
            if not passt(r, qual, zusatz):
                continue
            fremd = {(root + x) % 12 for x in halbtoene(r)} - vorrat - ton
            schluessel = (len(fremd), v, rang)
            if best is None or schluessel < best[0]:
                best = (schluessel, r)
    assert best is not None, (root, qual, zusatz)
    return best[1]


def parallel(modus):
    return AEOLISCH if modus not in MOLLARTIG else IONISCH


def abschnitt(key, modus, z, takte):
    root, qual, zusatz = akkord_aus_ziffer(key, modus, z)
    vorraete = [tonvorrat(key, modus), tonvorrat(key, parallel(modus))]
    skala = skala_fuer(root, qual, zusatz, vorraete)
    kreuz = key in (7, 2, 9, 4, 11, 6) and modus not in MOLLARTIG or key in (4, 11, 6, 1, 8) and modus in MOLLARTIG
    vz, num, art = z
    return [akkordname(root, qual, zusatz, kreuz) + '_' + (vz or '') + num + (art or '').replace('(', '').replace(')', ''),
            takte, skala, root]


def einmalig(abschnitte):
    gesehen = {}
    for a in abschnitte:
        n = gesehen.get(a[0], 0)
        gesehen[a[0]] = n + 1
        if n:
            a[0] = a[0] + '_' + 'bcdefghijklmno'[n - 1]
    return abschnitte


# Songs named by a key start on its tonic.
DUR_FOLGEN = ['I-V-vi-IV', 'I-IV-V-I', 'I-vi-IV-V', 'I-IV-I-V', 'I-iii-IV-V', 'I-bVII-IV-I', 'I-V-IV-vi',
              'I-IV-vi-V', 'I-ii-V-vi', 'I-V-IV-V', 'I-ii-IV-V', 'I-vi-ii-V', 'I-IV-ii-V', 'I-bVI-bVII-I']
MOLL_FOLGEN = ['i-VI-III-VII', 'i-iv-v-i', 'i-VII-VI-V', 'i-iv-VII-III', 'i-VI-VII-i', 'i-v-iv-i', 'i-III-VII-iv',
               'i-iv-VI-V', 'i-VII-iv-i', 'i-VI-iv-V', 'i-III-iv-VI', 'i-bII-VII-i', 'i-iv-i-V', 'i-VII-III-VI']
# The characteristic chord of each mode, between two tonics.
MODUS_WECHSEL = {PHRYGISCH: 'i-bII-i', DORISCH: 'i-IV-i', LYDISCH: 'I-II-I', MIXO: 'I-bVII-I',
                 LOKRISCH: 'i°-bII-i°', MMOLL: 'i-IV-i', HMOLL: 'i-V-i'}


def folge(text):
    return [ZIFFER.match(t).groups() for t in text.split('-')]


def modusworte(name, key, moll, nr):
    """Chords for names that say a colour rather than numerals."""
    w = name.lower()
    modus = AEOLISCH if moll else IONISCH
    if 'whole tone' in w:
        # The whole-tone scale's own triad is augmented.
        return [[akkordname(key, 'aug', '', False) + '_whole', 4, GANZTON, key],
                [akkordname((key + 2) % 12, 'aug', '', False) + '_whole', 4, GANZTON, (key + 2) % 12]]
    if 'diminished' in w:
        return [[akkordname((key + 3 * i) % 12, 'dim', '', False) + '_hw', 2, VERMINDERT, (key + 3 * i) % 12] for i in range(4)]
    if 'chromatic' in w:
        # A line falling by semitones: in minor the cliche inside the tonic chord,
        # in major roots a semitone apart, each chord's scale bent as little as it needs.
        return [abschnitt(key, modus, z, 2) for z in folge('i-i(maj7)-i7-i6' if moll else 'I-VII-bVII-VI')]
    if 'tritone' in w:
        # The diminished triad holds the key's tritone.
        return [abschnitt(key, modus, z, 4) for z in folge('i-ii°-V-i' if moll else 'I-IV-vii°-I')]
    if 'minor third' in w:
        # Up a minor third to the borrowed mediant, down one to the relative.
        return [abschnitt(key, modus, z, 4) for z in folge('i-III-i-VI' if moll else 'I-bIII-I-vi')]
    m = modus_aus_name(name, moll)
    if m in MODUS_WECHSEL and m not in (IONISCH, AEOLISCH):
        zs = folge(MODUS_WECHSEL[m])
        return [abschnitt(key, m, zs[0], 4), abschnitt(key, m, zs[1], 2 + nr % 3), abschnitt(key, m, zs[2], 4)]
    return None


def tonal(gruppe, name, nr):
    keys = tonart(name) or [(0, False)]
    key, moll = keys[0]
    if ('minor' in name.lower() and 'minor third' not in name.lower()) or re.search(r'\bi-', name):
        moll = moll or not ziffern(name) or ziffern(name)[0][1].islower()
    z = ziffern(name)
    modus = modus_aus_name(name, moll)
    if z is None:
        if re.search(r'\b(i|ii|iv|vi)\d?\b', name) is None:
            farbe = modusworte(name, key, moll, nr)
            if farbe and len(keys) < 2:
                return farbe
        folgen = MOLL_FOLGEN if modus in MOLLARTIG else DUR_FOLGEN
        z = folge(folgen[nr % len(folgen)])
    takte = [2, 4, 2, 4] if nr % 3 == 0 else ([4, 4, 4, 4] if nr % 3 == 1 else [2, 2, 2, 2])
    abschnitte = []
    for k, (pc, km) in enumerate(keys if len(keys) > 1 else [(key, moll)]):
        m = modus if len(keys) == 1 else (AEOLISCH if km else IONISCH)
        for i, zi in enumerate(z):
            abschnitte.append(abschnitt(pc, m, zi, takte[i % len(takte)]))
    if 'full' in name.lower() or 'form' in name.lower():
        # Verse, chorus and a return: the progression twice, the second time doubled.
        abschnitte = abschnitte + [[a[0], a[1] * 2, a[2], a[3]] for a in abschnitte]
    return abschnitte[:15]


# Progressions known by name: key, mode, numerals and bars per chord.
BENANNT = {
    'Canon in D': (2, IONISCH, 'I-V-vi-iii-IV-I-IV-V', [2] * 8),
    'Gymnopedie 1': (2, IONISCH, 'IVmaj7-Imaj7', [4, 4]),
    'Prelude in C': (0, IONISCH, 'I-ii7-V7-I-vi-II7-V-I', [2] * 8),
    # The folia: i-V-i-VII-III-VII-i-V.
    'La Folia (Dm)': (2, AEOLISCH, 'i-V-i-VII-III-VII-i-V', [2] * 8),
    'Romanesca (Am)': (9, AEOLISCH, 'III-VII-i-V', [2] * 4),
    'Passamezzo antico (Am)': (9, AEOLISCH, 'i-VII-i-V-III-VII-i-V', [2] * 6 + [1, 1]),
    'Passamezzo moderno (C)': (0, IONISCH, 'I-IV-I-V-I-IV-I-V', [2] * 6 + [1, 1]),
    # Roots falling by fifths through the key, back home.
    'Circle of fifths (C)': (0, IONISCH, 'I-IV-vii°-iii-vi-ii-V-I', [2] * 8),
    # The descending tetrachord D-C-Bb-A, landing on the dominant.
    'Lament bass (Dm)': (2, AEOLISCH, 'i-VII-VI-V', [2, 2, 2, 2]),
    'Lament Grandioso (Dm)': (2, AEOLISCH, 'i-VII-VI-V-i-VII-VI-V-i', [2, 2, 2, 2, 4, 4, 4, 4, 8]),
    # A section: I-vi-ii-V twice, then I-I7-IV-iv and the turnaround home.
    'Rhythm changes A (C)': (0, IONISCH, 'I-vi-ii-V-I-vi-ii-V-I-I7-IV-iv-I-V-I', [1] * 15),
    'Doo-Wop Grand (A)': (9, IONISCH, 'I-vi-IV-V-I-vi-IV-V', [2, 2, 2, 2, 4, 4, 4, 4]),
    'Neapolitan Farewell (C)': (0, IONISCH, 'I-IV-bII-V-I', [2, 2, 2, 2, 4]),
    'Plagal Farewell (Am)': (9, AEOLISCH, 'i-iv-i-iv-i', [2, 2, 2, 2, 4]),
    'Plagal Slide Chain': (0, IONISCH, 'I-IV-I-bVII-IV-I', [2] * 6),
    'Flat Seven Fanfare (A)': (9, IONISCH, 'I-bVII-IV-I', [2, 2, 2, 4]),
    'Borrowed Third Riff (D)': (2, IONISCH, 'I-bIII-IV-I', [2, 2, 2, 2]),
    'Mediant Drift (C)': (0, IONISCH, 'I-iii-vi-IV-I', [2, 2, 2, 2, 4]),
    # Boogie and Chicago blues: the twelve bars on dominant sevenths.
    'Piano Boogie (Eb)': (3, MIXO, 'I7-IV7-I7-V7-IV7-I7-V7', [4, 2, 2, 1, 1, 1, 1]),
    'Chicago Seventh (Bb)': (10, MIXO, 'I7-IV7-I7-V7-IV7-I7-V7', [4, 2, 2, 1, 1, 1, 1]),
    'Gospel Shuffle (Eb)': (3, IONISCH, 'I-IV-I-V-IV-I', [2, 2, 2, 1, 1, 2]),
    'Filter House Loop (Am7-D7)': (9, AEOLISCH, 'i7-IV7', [4, 4]),
    'Neapolitan Drift (pedal E)': (4, IONISCH, 'I-bII-V-I', [4, 4, 2, 4]),
    # Names that say how many chords, which colour or where home is.
    'One Chord Groove (Em)': (4, AEOLISCH, 'i-i', [4, 4]),
    'Filter Arc Four Chords (Cm)': (0, AEOLISCH, 'i-VI-III-VII', [2, 2, 2, 2]),
    'Acid Two Notes (Gm)': (7, AEOLISCH, 'i-VII-i-VII', [2, 2, 2, 2]),
    'Acid Dominant Vamp (A)': (9, MIXO, 'I7-bVII-I7-IV', [2, 2, 2, 2]),
    'Boogie Form (F)': (5, MIXO, 'I7-IV7-I7-V7-IV7-I7-V7', [4, 2, 2, 1, 1, 1, 1]),
    'Planing Majors (pedal D)': (2, IONISCH, 'I-bVII-bVI-bVII', [2, 2, 2, 2]),
    'Withheld Home (pedal D)': (2, IONISCH, 'IV-V-vi-IV-V', [2, 2, 2, 2, 4]),
    'Orbit Without Home (pedal E)': (4, IONISCH, 'vi-IV-ii-V', [2, 2, 2, 2]),
    # Phrases of odd and uneven lengths.
    'Odd Phrase Circuit': (0, IONISCH, 'I-bVI-bVII-I', [3, 5, 3, 5]),
    'Irregular Chorus (A)': (9, IONISCH, 'I-ii-V-vi', [3, 2, 3, 5]),
    'Five Bar Halo (pedal G)': (7, IONISCH, 'I-ii-V-vi', [5, 5, 5, 5]),
}


def _muster(n):
    return [361 + 3 * (n - 12) + k for k in range(3)]


# Each tuning template's scale rows, in the order the name gives them.
STIMMUNG = {
    **{f'{n} Notes - Weave Mirror Spiral': _muster(n) for n in range(12, 21)},
    'Prism Steps 12-14': [388, 389, 390], 'Prism Steps 15-17': [391, 392, 393], 'Prism Steps 18-20': [394, 395, 396],
    'Prism Crosslight': [388, 392, 396, 390],
    'Porcupine Ladder 7-8-15-22': [304, 305, 306, 404],
    'Magic Ladder 10-16-19-22': [312, 313, 314, 405],
    'Miracle Climb 10-11-21-31': [309, 310, 311, 398],
    'Spiral 9-13-22': [307, 308, 397],
    'Mavila Mirror 7-9-16': [322, 323, 399],
    'Pajara Split 10-11-17-22': [407, 318, 319, 408],
    'Wide-Fifth Stack 7-12-22': [301, 302, 403],
    'Sensi Crossing': [328, 329, 401],
    'Meantone Growth 7-19-31': [296, 297, 402],
    'Temperament Parade': [296, 304, 312, 309, 328, 322],
    'EDO Grand Tour': [164, 166, 154, 338, 113, 160, 123, 342, 343, 165],
    'Odd EDO Tour 13-14-16-18-23': [335, 336, 337, 339, 340],
    'Zoom In 5-12-24-53-72': [164, 154, 341, 343, 165],
    'Round Numbers 10-15-20-21': [153, 156, 158, 159],
    'Gateway Major to Miracle': [0, 206, 309, 311],
    'Nineteen Ways': [113, 109, 297, 314, 401],
    'Twenty-Two Ways': [160, 145, 76, 404, 408],
    'Thirty-One Ways': [123, 402, 398, 179],
    'Half-Octave Worlds': [318, 320, 319, 321],
    'Porcupine Night Form': [304, 306, 404],
    'Miracle Daylight Form': [206, 309, 398],
    # Kleismic temperament is also known as hanson.
    'Kleismic Wave Form': [315, 316, 400],
    'Meantone Home': [296, 118, 297],
    'Meantone Fractions': [126, 118, 125, 124],
    'Fifths to Pure': [118, 125, 124, 103],
    'Beating Pad A-B': [154, 192, 154, 192],
    'Baroque Rooms': [114, 110, 116],
    'Well-Tempered Family': [114, 115, 131, 122],
    'Circulating Rooms': [116, 122, 131],
    'Wide-Fifth Bright': [301, 403],
    'Blues Gets Septimal': [148, 149, 130, 142],
    'Harmonic Series Bloom': [214, 216, 218, 183],
    'Undertone Shadows': [221, 224, 225, 228],
    'Otonal Utonal Mirror': [217, 224, 218, 225],
    'Hexany Orbit': [242, 243, 244, 248],
    'Diamond Rooms': [231, 232, 233, 175],
    'Eikosany Lights': [177, 260, 261],
    'Tritriadic Triads': [268, 270, 271, 196],
    'Genus Garden': [263, 264, 265, 267],
    'Pure-Fifth Chain': [104, 103, 145, 180],
    'Gamelan Garden': [77, 78, 90, 91],
    'Slendro Variants': [91, 93, 95, 97, 100],
    'Pelog Shadows': [90, 77],
    'Raga Day Cycle': [72, 74, 75, 71],
    'Shruti Dawn': [76, 160],
    'Maqam Walk': [83, 81, 82, 84],
    'Bayati Nights': [88, 83, 84],
    'Quarter-Tone Garden': [341, 88, 134],
    'Tritave Journey': [108, 146, 169, 334],
    'Tritave Lanterns': [108, 147, 171, 211],
    'Forty-Three Orbit': [193, 176],
    'Non-Octave Orbit': [150, 151, 152, 344, 345],
    'Greek Genera Walk': [64, 66, 65, 67, 68],
    'Tetrachord Rooms': [282, 283, 284, 285, 287],
    'Folk Tunings Atlas': [17, 85, 69, 89, 86],
    'Marwa Purvi Evening': [289, 290, 291, 293],
    'Renaissance Rooms': [118, 126, 109],
}


def mikro(gruppe, name, nr):
    if name == 'Just Circle of Fifths':
        # Just major triads (4:5:6) on roots a pure fifth apart.
        return [[akkordname(r, '', '', True) + '_just', 2, 268, r] for r in (0, 7, 2, 9, 4, 11)]
    reihen = STIMMUNG[name]
    keys = tonart(name)
    root = keys[0][0] if keys else [0, 7, 2, 9, 4][nr % 5]
    takte = 4 if len(reihen) < 5 else 2
    abschnitte = []
    for k, i in enumerate(reihen):
        lab = re.sub(r'[^A-Za-z0-9]+', '_', SK[i][0])[:18].strip('_')
        abschnitte.append([lab, takte + (k % 2) * 2, i, (root + [0, 7, 5, 2][k % 4]) % 12])
    return einmalig(abschnitte)


FEST = {
    'Axis I-V-vi-IV (C)': [['C_I', 2, 0, 0], ['G_V', 2, 10, 7], ['Am_vi', 2, 1, 9], ['F_IV', 2, 9, 5]],
    '12-bar blues (C)': [['I_C7', 4, 10, 0], ['IV_F7', 2, 10, 5], ['I_C7_b', 2, 10, 0], ['V_G7', 1, 10, 7],
                         ['IV_F7_b', 1, 10, 5], ['I_C7_c', 1, 10, 0], ['V_G7_b', 1, 10, 7]],
}

MIKRO = {'Pattern Journeys', 'Microtonal Journeys', 'Temperament Drifts', 'World Tunings'}


def akkordfolge(a):
    return tuple((x[2], x[3]) for x in a)


def vorlagen():
    alle = []
    akkorde = {g: set() for g, _ in GRUPPEN}
    for gruppe, namen in GRUPPEN:
        for nr, name in enumerate(namen):
            if name in FEST:
                a = [list(x) for x in FEST[name]]
            elif name in BENANNT:
                key, modus, text, takte = BENANNT[name]
                a = einmalig([abschnitt(key, modus, z, t) for z, t in zip(folge(text), takte)])
            elif gruppe in MIKRO or (gruppe == 'Afterhours' and 'Prism' in name):
                a = mikro(gruppe, name, nr)
            else:
                # Within a group no two songs play the same chords: a repeat takes the next progression.
                versuch = 0
                a = einmalig(tonal(gruppe, name, nr))
                while akkordfolge(a) in akkorde[gruppe] and versuch < 14:
                    versuch += 1
                    a = einmalig(tonal(gruppe, name, nr + 3 * versuch))
            akkorde[gruppe].add(akkordfolge(a))
            while sum(x[1] for x in a) < 6:
                a = a + [[x[0] + '_r', x[1], x[2], x[3]] for x in a]
            while sum(x[1] for x in a) > 64:
                a = a[:-1]
            if name in STIMMUNG or name == 'Just Circle of Fifths':
                quelle = 'the scale rows the name names'
            elif name in BENANNT or name in FEST:
                quelle = 'the progression the name is known for'
            else:
                quelle = 'numerals and key from the name' if ziffern(name) else 'chords chosen to fit the name'
            alle.append({'g': gruppe, 'n': name, 'c': quelle, 'a': a})
    # Every template distinct: a repeated section list gets its last section lengthened.
    gesehen = set()
    for v in alle:
        while json.dumps(v['a']) in gesehen:
            v['a'][-1][1] += 1
        gesehen.add(json.dumps(v['a']))
    return alle


def text():
    return ('// Song templates: written by tools/maestrel_vorlagen/vorlagen.py, do not edit.\n'
            'window.MAESTREL_VORLAGEN = ' + json.dumps(vorlagen(), ensure_ascii=False, separators=(',', ':')) + ';\n')


def main():
    aus = os.path.join(WURZEL, 'web', 'maestrel', 'vorlagen.js')
    neu = text()
    if '--pruefe' in sys.argv:
        # The committed file must be what the generator writes now.
        alt = open(aus, encoding='utf-8').read()
        if alt != neu:
            print('web/maestrel/vorlagen.js is stale: run tools/maestrel_vorlagen/vorlagen.py', file=sys.stderr)
            sys.exit(1)
        print('vorlagen.js up to date')
        return
    with open(aus, 'w', encoding='utf-8') as f:
        f.write(neu)
    print('310 templates' if neu.count('"g":') == 310 else 'templates written')


if __name__ == '__main__':
    main()
