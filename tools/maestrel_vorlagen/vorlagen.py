#!/usr/bin/env python3
"""Writes web/maestrel/vorlagen.js, the Maestrel's song templates.

Each template is {g: group, n: name, c: comment, a: [[label, bars, scale, root], ...]}.
The chords follow the name: Roman numerals in the name are played as written,
a key in parentheses sets the root, tuning words and step counts pick the
scale rows that carry them. Run from the repository root:
    python3 tools/maestrel_vorlagen/vorlagen.py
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
GANZTON, CHROMATISCH, VERMINDERT = 43, 42, 45
DUR_MODI = [IONISCH, DORISCH, PHRYGISCH, LYDISCH, MIXO, AEOLISCH, LOKRISCH]
MOLL_MODI = [AEOLISCH, LOKRISCH, IONISCH, DORISCH, PHRYGISCH, LYDISCH, MIXO]
STUFEN = {'i': 0, 'ii': 1, 'iii': 2, 'iv': 3, 'v': 4, 'vi': 5, 'vii': 6}


def skalen():
    text = open(os.path.join(WURZEL, 'maestrel', 'SkalenDaten.cpp'), encoding='utf-8').read()
    zeilen = re.findall(r'^    \{"((?:[^"\\]|\\.)*)", (\d+), ([\d.]+)f', text, re.M)
    assert len(zeilen) == 409, len(zeilen)
    return [(n.replace('Ableton/', ''), int(s), float(p)) for n, s, p in zeilen]


SK = skalen()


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


ZIFFER = re.compile(r'^(b|#)?(vii|vi|iv|v|iii|ii|i|VII|VI|IV|V|III|II|I)(maj7|m7b5|7|6|\(maj7\)|°)?$')


def ziffern(name):
    ohne = re.sub(r'\([^)]*\)', '', name)
    for wort in ohne.split():
        teile = wort.split('-')
        if len(teile) >= 2 and all(ZIFFER.match(t) for t in teile):
            return [ZIFFER.match(t).groups() for t in teile]
    return None


KREUZ = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']


def etikett(root, moll, zusatz, kreuz=False):
    n = (KREUZ if kreuz else NAMEN)[root].replace('#', 's') + ('m' if moll else '')
    return n + ('_' + zusatz if zusatz else '')


def akkord(key, moll_tonart, z):
    vz, num, art = z
    moll = num.islower()
    stufe = STUFEN[num.lower()]
    basis = MOLL if moll_tonart else DUR
    # Accidentals count from the major scale, as numerals are usually written.
    root = (key + (DUR[stufe] + {'b': -1, '#': 1}[vz] if vz else basis[stufe])) % 12
    modi = MOLL_MODI if moll_tonart else DUR_MODI
    diatonisch = vz is None and ((modi[stufe] in (AEOLISCH, DORISCH, PHRYGISCH, LOKRISCH)) == moll)
    if art == '7' and not moll:
        skala = MIXO
    elif art == '(maj7)':
        skala = MMOLL
    elif art in ('7', '6') and moll:
        skala = DORISCH
    elif art == 'm7b5' or art == '°':
        skala = LOKRISCH
    elif diatonisch:
        skala = modi[stufe]
    else:
        skala = AEOLISCH if moll else IONISCH
    kreuz = (key in (7, 2, 9, 4, 11, 6)) != moll_tonart or key in (4, 11, 6) and not moll_tonart
    return etikett(root, moll, (vz or '') + num + (art or '').replace('(', '').replace(')', ''), kreuz), skala, root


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


def folge(text):
    return [ZIFFER.match(t).groups() for t in text.split('-')]


def modusworte(name, key, moll, nr):
    """Chords for names that say a colour rather than numerals."""
    w = name.lower()
    if 'whole tone' in w:
        return [[etikett(key, False, 'whole'), 4, GANZTON, key], [etikett((key + 2) % 12, False, 'whole'), 4, GANZTON, (key + 2) % 12]]
    if 'chromatic' in w:
        return [[etikett((key - i) % 12, moll, 'chrom'), 2, AEOLISCH if moll else IONISCH, (key - i) % 12] for i in range(4)]
    if 'diminished' in w:
        return [[etikett((key + 3 * i) % 12, True, 'dim'), 2, VERMINDERT, (key + 3 * i) % 12] for i in range(4)]
    if 'tritone' in w:
        return [[etikett(key, moll, 'i'), 4, AEOLISCH if moll else IONISCH, key], [etikett((key + 6) % 12, moll, 'tri'), 4, AEOLISCH if moll else IONISCH, (key + 6) % 12]]
    if 'minor third' in w:
        return [[etikett((key + 3 * i) % 12, moll, 'step'), 4, AEOLISCH if moll else IONISCH, (key + 3 * i) % 12] for i in range(3)]
    for wort, skala, moll_modus in (('phrygian', PHRYGISCH, True), ('dorian', DORISCH, True), ('lydian', LYDISCH, False),
                                    ('mixolydian', MIXO, False), ('locrian', LOKRISCH, True),
                                    ('melodic minor', MMOLL, True), ('harmonic', HMOLL, True)):
        if wort in w:
            zweiter = {PHRYGISCH: 1, DORISCH: 5, LYDISCH: 2, MIXO: 10, LOKRISCH: 1, MMOLL: 5, HMOLL: 7}[skala]
            return [[etikett(key, moll_modus, wort.split()[0][:4]), 4, skala, key],
                    [etikett((key + zweiter) % 12, False, 'turn'), 2 + nr % 3, skala, (key + zweiter) % 12],
                    [etikett(key, moll_modus, wort.split()[0][:4] + '2'), 4, skala, key]]
    return None


def tonal(gruppe, name, nr):
    keys = tonart(name) or [(0, False)]
    key, moll = keys[0]
    if 'minor' in name.lower() or re.search(r'\bi-', name):
        moll = moll or not ziffern(name) or ziffern(name)[0][1].islower()
    z = ziffern(name)
    if z is None:
        if re.search(r'\b(i|ii|iv|vi)\d?\b', name) is None:
            farbe = modusworte(name, key, moll, nr)
            if farbe and len(keys) < 2:
                return farbe
        folgen = MOLL_FOLGEN if moll else DUR_FOLGEN
        z = folge(folgen[nr % len(folgen)])
    takte = [2, 4, 2, 4] if nr % 3 == 0 else ([4, 4, 4, 4] if nr % 3 == 1 else [2, 2, 2, 2])
    abschnitte = []
    for k, (pc, km) in enumerate(keys if len(keys) > 1 else [(key, moll)]):
        for i, zi in enumerate(z):
            lab, skala, root = akkord(pc, km, zi)
            abschnitte.append([lab, takte[i % len(takte)], skala, root])
    if 'full' in name.lower() or 'form' in name.lower():
        # Verse, chorus and a return: the progression twice, the second time doubled.
        abschnitte = abschnitte + [[a[0], a[1] * 2, a[2], a[3]] for a in abschnitte]
    return abschnitte[:15]


SYNONYME = {
    'gamelan': ['pelog', 'slendro'], 'pelog': ['pelog'], 'slendro': ['slendro'], 'raga': ['raga'],
    'shruti': ['shruti', 'sruti', '22'], 'maqam': ['maqam', 'arab'], 'bayati': ['bayati', 'maqam'],
    'quarter-tone': ['quarter', '24'], 'tritave': ['tritave'], 'lanterns': ['tritave'], 'forty-three': ['43'],
    'non-octave': ['tritave', 'non-oct'], 'greek': ['greek', 'enharmonic', 'chromatic', 'diatonic'],
    'tetrachord': ['tetrachord', 'genus'], 'folk': ['folk', 'japan', 'gypsy'], 'marwa': ['marwa', 'purvi', 'raga'],
    'renaissance': ['meantone', 'renaissance'], 'meantone': ['meantone'], 'pure': ['just', 'pure'],
    'just': ['just'], 'beating': ['comma', 'beat'], 'baroque': ['werckmeister', 'kirnberger', 'vallotti', 'well'],
    'well-tempered': ['werckmeister', 'kirnberger', 'well'], 'circulating': ['vallotti', 'young', 'circul'],
    'wide-fifth': ['superpyth', 'wide'], 'septimal': ['septimal', '7-limit'], 'harmonic': ['harmonic'],
    'undertone': ['subharm', 'undertone', 'utonal'], 'otonal': ['otonal', 'harmonic'], 'utonal': ['utonal', 'subharm'],
    'hexany': ['hexany'], 'diamond': ['diamond'], 'eikosany': ['eikosany'], 'tritriadic': ['tritriad'],
    'genus': ['genus'], 'fifths': ['pythag', 'fifth'], 'porcupine': ['porcupine'], 'magic': ['magic'],
    'miracle': ['miracle'], 'mavila': ['mavila'], 'pajara': ['pajara'], 'sensi': ['sensi'], 'kleismic': ['kleism'],
    'spiral': ['orwell'], 'nineteen': ['19'], 'twenty-two': ['22'], 'thirty-one': ['31'], 'half-octave': ['pajara', 'diminish'],
    'edo': ['equal', 'edo', 'tet'], 'temperament': ['equal', 'meantone', 'tet'], 'gateway': ['major', 'miracle'],
    'prism': [], 'weave': [],
}


def treffer(woerter, anzahl=None, ohne=()):
    for i, (n, s, p) in enumerate(SK):
        nl = n.lower()
        if i in ohne:
            continue
        if anzahl is not None and s != anzahl:
            continue
        if not woerter or any(w in nl for w in woerter):
            return i
    return None


def mikro(gruppe, name, nr):
    keys = tonart(name)
    root = keys[0][0] if keys else [0, 7, 2, 9, 4][nr % 5]
    w = name.lower()
    suche = []
    for k, v in SYNONYME.items():
        if k in w:
            suche += v
    zahlen = [int(x) for x in re.findall(r'\b(\d{1,2})\b', name) if 2 < int(x) <= 72]
    if gruppe in ('Pattern Journeys',):
        zahlen = [int(re.match(r'(\d+)', name).group(1))] * 3
    m = re.search(r'(\d+)-(\d+)$', name)
    if gruppe == 'Afterhours' and m:
        zahlen = list(range(int(m.group(1)), int(m.group(2)) + 1))
    gewaehlt = []
    for z in zahlen:
        i = treffer([s for s in suche if not s.isdigit()], z, gewaehlt)
        if i is None:
            i = treffer([], z, gewaehlt)
        if i is not None:
            gewaehlt.append(i)
    if not zahlen:
        start = 0
        while len(gewaehlt) < 3:
            i = None
            for j in range(start, len(SK)):
                if j not in gewaehlt and any(s in SK[j][0].lower() for s in suche):
                    i = j
                    break
            if i is None:
                break
            gewaehlt.append(i)
            start = i + 1 + nr % 3
    if not gewaehlt:
        # No row names this tuning: walk microtonal rows in table order.
        gewaehlt = [j for j in range(60 + nr * 7, len(SK)) if SK[j][1] != 7][:3]
    takte = 4 if len(gewaehlt) < 5 else 2
    abschnitte = []
    for k, i in enumerate(gewaehlt):
        lab = re.sub(r'[^A-Za-z0-9]+', '_', SK[i][0])[:18].strip('_')
        abschnitte.append([lab, takte + (k % 2) * 2, i, (root + [0, 7, 5, 2][k % 4]) % 12])
    if len(abschnitte) == 1:
        i = abschnitte[0][2]
        abschnitte.append([abschnitte[0][0] + '_up', 4, i, (root + 7) % 12])
    if gruppe == 'Pattern Journeys':
        # Weave, mirror, spiral: the same steps from three roots.
        abschnitte = [[f'{z}_weave', 4, abschnitte[0][2], root], [f'{z}_mirror', 4, abschnitte[0][2], (root + 5) % 12],
                      [f'{z}_spiral', 8, abschnitte[0][2], (root + 7) % 12]] if (z := zahlen[0]) else abschnitte
    return einmalig(abschnitte)


FEST = {
    'Axis I-V-vi-IV (C)': [['C_I', 2, 0, 0], ['G_V', 2, 10, 7], ['Am_vi', 2, 1, 9], ['F_IV', 2, 9, 5]],
    '12-bar blues (C)': [['I_C7', 4, 10, 0], ['IV_F7', 2, 10, 5], ['I_C7_b', 2, 10, 0], ['V_G7', 1, 10, 7],
                         ['IV_F7_b', 1, 10, 5], ['I_C7_c', 1, 10, 0], ['V_G7_b', 1, 10, 7]],
    'Canon in D': [['D_I', 2, 0, 2], ['A_V', 2, 10, 9], ['Bm_vi', 2, 1, 11], ['Fsm_iii', 2, 8, 6],
                   ['G_IV', 2, 9, 7], ['D_I_b', 2, 0, 2], ['G_IV_b', 2, 9, 7], ['A_V_b', 2, 10, 9]],
    'Gymnopedie 1': [['G_IVmaj7', 4, 9, 7], ['D_Imaj7', 4, 0, 2]],
    'Prelude in C': [['C_I', 2, 0, 0], ['Dm_ii7', 2, 7, 2], ['G_V7', 2, 10, 7], ['C_I_b', 2, 0, 0],
                     ['Am_vi', 2, 1, 9], ['D_V_of_V', 2, 10, 2], ['G_V', 2, 10, 7], ['C_I_c', 2, 0, 0]],
    'La Folia (Dm)': [['Dm_i', 2, 1, 2], ['A_V', 2, 2, 9], ['Dm_i_b', 2, 1, 2], ['C_VII', 2, 10, 0],
                      ['F_III', 2, 0, 5], ['C_VII_b', 2, 10, 0], ['Dm_i_c', 2, 1, 2], ['A_V_b', 2, 2, 9]],
    'Romanesca (Am)': [['C_III', 2, 0, 0], ['G_VII', 2, 10, 7], ['Am_i', 2, 1, 9], ['E_V', 2, 2, 4]],
    'Passamezzo antico (Am)': [['Am_i', 2, 1, 9], ['G_VII', 2, 10, 7], ['Am_i_b', 2, 1, 9], ['E_V', 2, 2, 4],
                               ['C_III', 2, 0, 0], ['G_VII_b', 2, 10, 7], ['Am_i_c', 1, 1, 9], ['E_V_b', 1, 2, 4]],
    'Passamezzo moderno (C)': [['C_I', 2, 0, 0], ['F_IV', 2, 9, 5], ['C_I_b', 2, 0, 0], ['G_V', 2, 10, 7],
                               ['C_I_c', 2, 0, 0], ['F_IV_b', 2, 9, 5], ['C_I_d', 1, 0, 0], ['G_V_b', 1, 10, 7]],
}

MIKRO = {'Pattern Journeys', 'Microtonal Journeys', 'Temperament Drifts', 'World Tunings'}


def vorlagen():
    alle = []
    for gruppe, namen in GRUPPEN:
        for nr, name in enumerate(namen):
            if name in FEST:
                a = [list(x) for x in FEST[name]]
            elif gruppe in MIKRO or (gruppe == 'Afterhours' and 'Prism' in name):
                a = mikro(gruppe, name, nr)
            else:
                a = einmalig(tonal(gruppe, name, nr))
            while sum(x[1] for x in a) < 6:
                a = a + [[x[0] + '_r', x[1], x[2], x[3]] for x in a]
            while sum(x[1] for x in a) > 64:
                a = a[:-1]
            quelle = 'numerals and key from the name' if ziffern(name) else 'chords chosen to fit the name'
            alle.append({'g': gruppe, 'n': name, 'c': quelle, 'a': a})
    # Every template distinct: a repeated section list gets its last section lengthened.
    gesehen = set()
    for v in alle:
        while json.dumps(v['a']) in gesehen:
            v['a'][-1][1] += 1
        gesehen.add(json.dumps(v['a']))
    return alle


def main():
    alle = vorlagen()
    aus = os.path.join(WURZEL, 'web', 'maestrel', 'vorlagen.js')
    with open(aus, 'w', encoding='utf-8') as f:
        f.write('// Song templates: written by tools/maestrel_vorlagen/vorlagen.py, do not edit.\n')
        f.write('window.MAESTREL_VORLAGEN = ')
        f.write(json.dumps(alle, ensure_ascii=False, separators=(',', ':')))
        f.write(';\n')
    print(len(alle), 'templates')


if __name__ == '__main__':
    main()
