#!/usr/bin/env python3
"""Writes scripts/qiv/qiv_daten.json, the QIVS data file: the scale library
(from the project's one scale table, tools/skalen/), the parameter defaults
(from the parameter table in src/QivParam.cpp), the factory presets
(qiv_presets.py) and their groups.

    python3 tools/qiv/qiv_daten.py           # rewrite the file
    python3 tools/qiv/qiv_daten.py --pruefe  # what CTest runs: fails when stale
"""
import json
import os
import re
import sys

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, '..', '..'))
ZIEL = os.path.join(WURZEL, 'scripts', 'qiv', 'qiv_daten.json')
sys.path.insert(0, os.path.join(WURZEL, 'tools', 'skalen'))
sys.path.insert(0, HIER)
sys.path.insert(0, os.path.join(WURZEL, 'tools', 'gemeinsam'))

import skalen_gen  # noqa: E402
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from zeilen import ZEILEN  # noqa: E402


class Fehler(Exception):
    pass


# ---- parameter table ----

def _vorlagen(text, name):
    m = re.search(r'const Vorlage ' + name + r'\[\] = \{(.*?)\n\};', text, re.S)
    if not m:
        raise Fehler('parameter block %s not found' % name)
    aus = []
    for z in re.finditer(r'\{"([^"]*)",\s*"((?:[^"\\]|\\.)*)",\s*(-?[\d.]+),\s*(-?[\d.]+),\s*(-?[\d.]+),\s*(\d)\}',
                         m.group(1)):
        aus.append((z.group(1), float(z.group(3)), float(z.group(4)), float(z.group(5)), int(z.group(6))))
    return aus


def parameter():
    """The rows of src/QivParam.cpp in table order: (id, min, max, default, art)."""
    text = open(os.path.join(WURZEL, 'src', 'QivParam.cpp'), encoding='utf-8').read()
    kopf = _vorlagen(text, 'kKopf')
    vor = _vorlagen(text, 'kSpurVor')
    stufe = _vorlagen(text, 'kStufe')
    nach = _vorlagen(text, 'kSpurNach')
    lane = _vorlagen(text, 'kLane')
    glob = _vorlagen(text, 'kGlobal')
    folge = _vorlagen(text, 'kFolge')
    z = list(kopf)
    for t in (1, 2):
        z += [('t%d_%s' % (t, v[0]),) + v[1:] for v in vor]
        for s in range(1, 9):
            z += [('t%ds%d_%s' % (t, s, v[0]),) + v[1:] for v in stufe]
        z += [('t%d_%s' % (t, v[0]),) + v[1:] for v in nach]
    z += lane
    z += [('m1s%d' % s, -100.0, 100.0, 0.0, 1) for s in range(1, 9)]
    z += glob
    for k in range(1, 9):
        z += [('f%d_%s' % (k, v[0]),) + v[1:] for v in folge]
    z.append(('qiv_device_octave', -3.0, 3.0, 0.0, 1))
    if len(z) != 276:
        raise Fehler('parameter table has %d rows, expected 276' % len(z))
    return z


def zahl(v):
    return int(v) if float(v) == int(v) else v


# ---- scales ----

KATEGORIEN = [
    ("12-tone modes", "Scales of the twelve equal semitones: church modes, jazz and world modes on the piano keys."),
    ("Pentatonic & blues", "Five- and six-note scales and the blues, on the twelve equal semitones."),
    ("Symmetric", "Scales that repeat inside the octave: whole tone, diminished, augmented and Messiaen's modes."),
    ("World", "Tunings and scales of world traditions: gamelan, raga, maqam, bagpipes, xylophones."),
    ("Historical temperaments", "Pythagorean, meantone and well temperaments of European keyboards."),
    ("Just intonation", "Scales of whole-number frequency ratios: just, tritriadic and tetrachordal tunings."),
    ("Equal divisions", "The octave (or another period) cut into equal steps other than twelve."),
    ("Harmonic series", "Overtone and undertone rows and the harmonic tunings built on them."),
    ("Combination products", "Hexanies, dekanies, eikosanies, tonality diamonds and Euler genera."),
    ("Non-octave", "Scales whose period is not the octave: Bohlen-Pierce, Carlos Alpha, Beta and Gamma."),
    ("Constructed", "Moments-of-symmetry scales, chord sets and pattern scales built by rule."),
]


def kategorie(i, name, periode, werte):
    n = name.lower()
    if abs(periode - 1200.0) > 1.0 and not name.startswith('Ableton/') and not n.startswith('slendro') \
            and not n.startswith('meantone-fifths') and not n.startswith('mavila'):
        return 9
    if 'overtone' in n or 'undertone' in n or n.startswith('harm') or n.startswith('sub') \
            or 'harmonics' in n:
        return 7
    if any(w in n for w in ('hexany', 'dekany', 'eikosany', 'diamond', 'genus', 'cps ', 'pentadekany')):
        return 8
    if n.startswith('mos ') or n.startswith('pattern') or 347 <= i <= 360:
        return 10
    if 'edo' in n or 'tet)' in n or n.startswith('temp') or '(19-edo)' in n or '(31-edo)' in n \
            or 'equal' in n or n.startswith('cet') or n.startswith('phi') or n.startswith('miracle'):
        return 6
    if i < 64:
        zwoelf = all(abs(c - 100 * round(c / 100)) < 0.01 for c in werte)
        if not zwoelf:
            return 5
        if len(werte) <= 6 or 'blues' in n:
            return 1
        if any(w in n for w in ('whole tone', 'diminished', 'augmented', 'messiaen', 'tritone')):
            return 2
        return 0
    if 64 <= i <= 102 or 'raga' in n or 'maqam' in n or 'pelog' in n or 'slendro' in n \
            or 'purvi' in n or 'marwa' in n or 'kora' in n or 'bayati' in n:
        return 3
    if any(w in n for w in ('just', 'tritriad', 'tetrachord', 'ji_', 'duodene', 'ptolemy', 'archytas',
                            'didymus', 'aristoxenus', 'limit', 'centaur', 'xenharmonic')):
        return 5
    return 4


def fremdheit(werte, periode):
    """0 for a subset of the piano keys, rising with the steps' distance from
    the 12-tone grid, their count and a period other than the octave."""
    abw = max(abs(c - 100 * round(c / 100)) for c in werte + [periode])
    w = min(60.0, abw * 1.2) + min(25.0, max(0, len(werte) - 12) * 0.6)
    if abs(periode - 1200.0) > 1.0:
        w += 15
    return int(round(min(100.0, w)))


def beschreibung(i, name, stufen, periode, quelle):
    per = 'octave' if abs(periode - 1200.0) < 0.05 else '%g-cent period' % round(periode, 1)
    return '%d steps per %s. %s.' % (stufen, per, quelle[0].upper() + quelle[1:])


def skalen():
    alle, _mos = skalen_gen.baue()
    namen, katVon, wVon = [], [], []
    aus = {}
    for i, name, stufen, periode, _regel, quelle in ZEILEN:
        w = alle[i]
        namen.append(name)
        katVon.append(kategorie(i, name, periode, w))
        wVon.append(fremdheit(w, periode))
        c = [zahl(round(v, 3)) for v in w[1:]] + [zahl(round(periode, 3))]
        aus[str(i)] = {"n": name, "b": beschreibung(i, name, stufen, periode, quelle), "c": c}
    d = {"namen": namen, "kat": [k[0] for k in KATEGORIEN], "katInfo": [k[1] for k in KATEGORIEN],
         "katVon": katVon, "wVon": wVon}
    d.update(aus)
    return d, alle


# ---- presets ----

AUSSER = ["g_lock_ton", "g_lock_folge", "schloss_verbund", "g_lock_t1n", "g_lock_t1r", "g_lock_t1s",
          "g_lock_t2n", "g_lock_t2r", "g_lock_t2s", "g_lock_mod", "g_tuning", "g_bend", "g_kanal",
          "g_open_t2", "g_open_mod", "g_open_seq", "g_open_setup", "g_level", "g_level_set", "g_qsseen",
          "g_erststart", "g_hoeren", "g_einsp", "g_keytr", "g_mitton", "g_uebergang", "g_folgen"]

TON = ["g_skala", "g_root", "g_okt", "g_fremd", "f_an", "f_len"] + \
    ['f%d_%s' % (k, s) for k in range(1, 9) for s in ('skala', 'root', 'takte')]


def presetnamen():
    text = open(os.path.join(WURZEL, 'src', 'QivPresets.cpp'), encoding='utf-8').read()
    return re.findall(r'^\s+"((?:[^"\\]|\\.)*)",$', text, re.M)


def baue():
    import qiv_presets
    params = parameter()
    std = {p[0]: zahl(p[3]) for p in params if p[0] != 'qiv_device_octave'}
    init = {p[0]: zahl(p[3]) for p in params}
    grenzen = {p[0]: (p[1], p[2]) for p in params}
    sk, cents = skalen()
    namen = presetnamen()
    if len(namen) != 337:
        raise Fehler('%d preset names, expected 337' % len(namen))
    werk = qiv_presets.werk(namen, sk["namen"], std)
    gesehen = {}
    beschrieben = {}
    for i, p in enumerate(werk):
        if p["n"] != namen[i]:
            raise Fehler('preset %d is %r, expected %r' % (i, p["n"], namen[i]))
        for k, v in p["w"].items():
            if k not in std:
                raise Fehler('preset %s sets unknown %s' % (p["n"], k))
            if k in AUSSER:
                raise Fehler('preset %s sets %s, which presets never change' % (p["n"], k))
            lo, hi = grenzen[k]
            if not (lo <= v <= hi):
                raise Fehler('preset %s: %s = %r outside %g..%g' % (p["n"], k, v, lo, hi))
            if v == std[k]:
                raise Fehler('preset %s repeats the default of %s' % (p["n"], k))
        schluessel = json.dumps(p["w"], sort_keys=True)
        if schluessel in gesehen:
            raise Fehler('presets %s and %s are alike' % (gesehen[schluessel], p["n"]))
        gesehen[schluessel] = p["n"]
        if not p["b"]:
            raise Fehler('preset %s has no description' % p["n"])
        if p["b"] in beschrieben:
            raise Fehler('presets %s and %s have one description' % (beschrieben[p["b"]], p["n"]))
        beschrieben[p["b"]] = p["n"]
    # A description says what is particular: no phrase of it stands in a
    # third of all of them.
    saetze = {}
    for p in werk:
        for t in set(p["b"].split(': ', 1)[-1].rstrip('.').split('; ')):
            saetze[t] = saetze.get(t, 0) + 1
    for t, k in saetze.items():
        if k * 3 > len(werk):
            raise Fehler('%d of %d descriptions say "%s"' % (k, len(werk), t))
    gruppen = qiv_presets.gruppen(namen)
    return {
        "skalen": sk,
        "presets": {"std": std, "ausser": AUSSER, "ton": TON, "werk": werk, "gruppen": gruppen},
        "init": init,
    }


def text():
    return json.dumps(baue(), ensure_ascii=False, separators=(',', ':')) + '\n'


def main():
    try:
        t = text()
    except Fehler as f:
        print('qiv_daten: %s' % f, file=sys.stderr)
        return 1
    os.makedirs(os.path.dirname(ZIEL), exist_ok=True)
    return schreibe_oder_pruefe([(ZIEL, t)], 'tools/qiv/qiv_daten.py')


if __name__ == '__main__':
    sys.exit(main())
