#!/usr/bin/env python3
"""Builds the 72 Hazz factory presets: kern/hazz/HazzPresets.inc for the
engine and web/hazz/daten.js (QIV_HAZZ_DATEN) for the page.

    hazz_presets.py            write both files
    hazz_presets.py --pruefe   fail when a committed file differs from a fresh build

Each row: name, category, changes from the defaults. A "Scales" row names its
table scale by its German name; the description is derived from the values.
Python 3 standard library only.
"""
import json
import os
import sys

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, '..', '..'))
ZIEL_CPP = os.path.join(WURZEL, 'kern', 'hazz', 'HazzPresets.inc')
ZIEL_JS = os.path.join(WURZEL, 'web', 'hazz', 'daten.js')
sys.path.insert(0, os.path.join(WURZEL, 'tools', 'skalen'))
sys.dont_write_bytecode = True
from namen_de import NAMEN_DE  # noqa: E402

# id, min, max, default of "frost" .. "skala"
PARAM = [
    ('frost', 0, 100, 70), ('raster', 0, 100, 60), ('glide', 0, 2000, 300), ('nebel', 0, 100, 0),
    ('dichte', 5, 100, 100), ('pegel', -24, 6, 0), ('mix', 0, 100, 100), ('lock', 0, 1, 1),
    ('hold', 0, 1, 0), ('grundton', 0, 11, 0), ('skala', 0, 408, 0),
]
KATEGORIEN = ('Cloud', 'Drift', 'Snap', 'Held', 'Scales')

# (name, category, changes); skala given as a German scale name.
ZEILEN = [
    ("Default: cloud on major", "Cloud", {}),
    ("Soft cloud", "Cloud", dict(frost=60, raster=40, glide=500, nebel=25, mix=70, pegel=-2)),
    ("Ice sheet", "Drift", dict(frost=95, raster=30, glide=1200, nebel=40, dichte=80)),
    ("Freeze only, no grid", "Cloud", dict(frost=80, raster=0, glide=0)),
    ("Grid only, no freeze", "Snap", dict(frost=0, raster=100, glide=150)),
    ("Pentatonic hazz", "Scales", dict(frost=75, raster=80, glide=500, nebel=20, skala="Dur-Pentatonik")),
    ("Minor dusk", "Scales", dict(frost=80, raster=75, glide=600, nebel=10, pegel=-2, skala="Moll natürlich (Äolisch)")),
    ("Dorian expanse", "Scales", dict(frost=85, raster=70, glide=800, nebel=30, grundton=2, skala="Dorisch")),
    ("Lydian light", "Scales", dict(frost=65, raster=80, glide=400, nebel=15, pegel=1, grundton=5, skala="Lydisch")),
    ("Hirajoshi garden", "Scales", dict(frost=70, raster=85, glide=450, nebel=10, dichte=70, skala="Hirajoshi (Japan)")),
    ("Hijaz caravan", "Scales", dict(frost=75, raster=85, glide=350, grundton=2, skala="Ableton/Maqam Hijaz")),
    ("Whole-tone drift", "Scales", dict(frost=80, raster=70, glide=900, nebel=35, skala="Ganzton (Messiaen 1)")),
    ("Phrygian depth", "Scales", dict(frost=95, raster=60, glide=1000, pegel=-3, grundton=4, skala="Phrygisch")),
    ("Sparse lines", "Cloud", dict(frost=65, raster=50, glide=400, dichte=20)),
    ("Dense veil", "Drift", dict(frost=90, raster=35, glide=900, nebel=60, pegel=-3)),
    ("Slow pull", "Snap", dict(frost=70, raster=90, glide=1800)),
    ("Quick snap", "Snap", dict(frost=50, raster=100, glide=40)),
    ("Hint of cloud", "Cloud", dict(frost=55, raster=45, glide=300, mix=30)),
    ("Free phase", "Cloud", dict(frost=75, raster=55, glide=600, mix=90, lock=0)),
    ("Freeze holds", "Held", dict(frost=100, raster=60, glide=500, hold=1)),
    ("Mixolydian haze", "Scales", dict(frost=75, raster=70, glide=500, nebel=25, grundton=7, skala="Mixolydisch")),
    ("Locrian shadow", "Scales", dict(frost=85, raster=75, glide=700, nebel=10, pegel=-3, grundton=11, skala="Lokrisch")),
    ("Harmonic minor glow", "Scales", dict(frost=75, raster=80, glide=450, nebel=15, grundton=9, skala="Moll harmonisch")),
    ("Melodic minor rise", "Scales", dict(frost=60, raster=80, glide=250, skala="Moll melodisch")),
    ("Open hexatonic", "Scales", dict(frost=70, raster=75, glide=400, nebel=20, grundton=7, skala="Dur-Hexatonik (ohne Septime)")),
    ("Hollow hexatonic", "Scales", dict(frost=80, raster=75, glide=600, dichte=60, grundton=9, skala="Moll-Hexatonik (ohne Sexte)")),
    ("Desert pentatonic", "Scales", dict(frost=75, raster=85, glide=500, nebel=20, grundton=2, skala="Ägyptisch (Sus-Pentatonik)")),
    ("Blues cloud", "Scales", dict(frost=70, raster=70, glide=350, nebel=15, grundton=4, skala="Blues (Moll-Blues)")),
    ("Shrine pentatonic", "Scales", dict(frost=85, raster=85, glide=700, nebel=10, skala="In-Sen (Japan)")),
    ("Iwato stone", "Scales", dict(frost=90, raster=90, glide=300, dichte=60, pegel=-2, skala="Iwato (Japan)")),
    ("Yo breeze", "Scales", dict(frost=55, raster=80, glide=400, nebel=30, grundton=2, skala="Yo (Japan)")),
    ("Augmented halo", "Scales", dict(frost=80, raster=85, glide=600, nebel=40, skala="Übermässig (Augmented)")),
    ("Diminished lattice", "Scales", dict(frost=70, raster=90, glide=200, dichte=75, skala="Vermindert GT-HT")),
    ("Tritone fork", "Scales", dict(frost=85, raster=95, glide=500, dichte=40, skala="Tritonus")),
    ("Double harmonic bazaar", "Scales", dict(frost=75, raster=85, glide=400, nebel=10, grundton=4, skala="Doppelt harmonisch (Byzantinisch, Arabisch)")),
    ("Neapolitan dusk", "Scales", dict(frost=85, raster=75, glide=800, pegel=-2, grundton=1, skala="Neapolitanisch Moll")),
    ("Persian lamp", "Scales", dict(frost=75, raster=80, glide=550, nebel=20, grundton=3, skala="Persisch")),
    ("Bronze slendro", "Scales", dict(frost=80, raster=90, glide=300, nebel=25, skala="Ableton/Indonesian Slendro")),
    ("Pelog garden", "Scales", dict(frost=75, raster=90, glide=350, nebel=15, dichte=80, skala="Ableton/Indonesian Pelog")),
    ("Evening raga", "Scales", dict(frost=85, raster=75, glide=900, nebel=20, pegel=-2, grundton=2, skala="Ableton/Indian Raga Yaman")),
    ("Dawn raga", "Scales", dict(frost=80, raster=75, glide=800, nebel=10, grundton=4, skala="Ableton/Indian Raga Bhairavi")),
    ("Rast ascent", "Scales", dict(frost=65, raster=85, glide=350, skala="Ableton/Maqam Rast")),
    ("Saba sigh", "Scales", dict(frost=85, raster=80, glide=1100, nebel=15, pegel=-3, grundton=2, skala="Ableton/Maqam Saba")),
    ("Thumb piano grid", "Scales", dict(frost=60, raster=95, glide=100, dichte=50, skala="Ableton/Zimbabwe Mbira")),
    ("Ranat shimmer", "Scales", dict(frost=70, raster=90, glide=150, nebel=45, skala="Ableton/Thai Ranat")),
    ("Chromatic snap", "Scales", dict(frost=50, raster=100, glide=60, skala="Chromatisch")),
    ("Bebop dominant haze", "Scales", dict(frost=70, raster=75, glide=400, nebel=20, grundton=7, skala="Bebop dominant")),
    ("Altered veil", "Scales", dict(frost=80, raster=70, glide=600, nebel=35, grundton=7, skala="Alteriert (Superlokrisch)")),
    ("Enigmatic ladder", "Scales", dict(frost=70, raster=90, glide=700, skala="Enigmatisch")),
    ("Prometheus gleam", "Scales", dict(frost=65, raster=85, glide=350, nebel=25, pegel=1, skala="Prometheus")),
    ("Ukrainian dorian expanse", "Scales", dict(frost=85, raster=75, glide=900, nebel=30, grundton=2, skala="Dorisch #4 (Ukrainisch-Dorisch)")),
    ("Lydian dominant spark", "Scales", dict(frost=55, raster=90, glide=120, pegel=1, grundton=5, skala="Lydisch b7 (Lydisch dominant)")),
    ("Hungarian minor night", "Scales", dict(frost=90, raster=80, glide=800, nebel=10, pegel=-3, grundton=9, skala="Zigeuner-Moll (Ungarisch-Moll)")),
    ("Faint trace", "Cloud", dict(frost=60, raster=50, glide=400, pegel=-6, mix=20)),
    ("Endless drone", "Held", dict(frost=100, raster=40, glide=2000, nebel=10, pegel=-2, hold=1, grundton=7)),
    ("Frozen bell", "Snap", dict(frost=95, raster=100, glide=200, dichte=30)),
    ("Sparse sparkle", "Snap", dict(frost=60, raster=100, glide=80, dichte=8, pegel=2)),
    ("Wide spread", "Drift", dict(frost=75, raster=40, glide=700, nebel=100)),
    ("Narrow beam", "Snap", dict(frost=70, raster=95, glide=250, dichte=15)),
    ("Slow tide", "Scales", dict(frost=90, raster=70, glide=2000, nebel=20, skala="Dur-Pentatonik", grundton=9)),
    ("Instant lock", "Snap", dict(frost=60, raster=100, glide=0)),
    ("Parallel layer", "Snap", dict(frost=50, raster=90, glide=200, mix=50)),
    ("Gentle tuner", "Snap", dict(frost=30, raster=80, glide=800, mix=60)),
    ("Dark pad", "Scales", dict(frost=90, raster=70, glide=1200, nebel=30, pegel=-4, grundton=2, skala="Moll natürlich (Äolisch)")),
    ("Bright halo", "Scales", dict(frost=75, raster=80, glide=500, nebel=35, pegel=2, skala="Lydisch #5 (Lydisch augmentiert)")),
    ("Loose drift", "Drift", dict(frost=80, raster=20, glide=1500, nebel=25, lock=0)),
    ("Half grid", "Drift", dict(frost=75, raster=50, glide=1000, nebel=15)),
    ("Held chord", "Held", dict(frost=100, raster=70, glide=400, hold=1, dichte=60)),
    ("Moonlit pentatonic", "Scales", dict(frost=85, raster=80, glide=900, nebel=25, pegel=-3, grundton=9, skala="Moll-Pentatonik")),
    ("Free-flow pad", "Drift", dict(frost=85, raster=25, glide=1600, nebel=50, lock=0)),
    ("Quiet backdrop", "Cloud", dict(frost=100, raster=60, glide=800, nebel=15, pegel=-8)),
    ("Major halo in F", "Snap", dict(frost=80, raster=100, glide=500, dichte=55, mix=90, grundton=5)),
]


class Fehler(Exception):
    pass


def skala_index(name):
    treffer = [i for i, (_k, n) in enumerate(NAMEN_DE) if n == name]
    if len(treffer) != 1:
        raise Fehler('no single table scale named %r' % name)
    return treffer[0]


def zahl(v):
    return ('%d' % v) if float(v) == int(v) else ('%g' % v)


def beschreibung(w):
    t = 'Freeze %s - Grid %s - Glide %s ms - Mix %s %%' % (zahl(w[0]), zahl(w[1]), zahl(w[2]), zahl(w[6]))
    if w[7] < 0.5:
        t += ' - Lock off'
    if w[8] >= 0.5:
        t += ' - Hold on'
    return t


def baue():
    if len(ZEILEN) != 72:
        raise Fehler('%d rows, expected 72' % len(ZEILEN))
    ids = [p[0] for p in PARAM]
    rows = []
    for name, kat, aend in ZEILEN:
        if kat not in KATEGORIEN:
            raise Fehler('%s: category %s' % (name, kat))
        w = [float(p[3]) for p in PARAM]
        for k, v in aend.items():
            if k not in ids:
                raise Fehler('%s: unknown parameter %s' % (name, k))
            w[ids.index(k)] = float(skala_index(v) if k == 'skala' else v)
        for (pid, lo, hi, _d), v in zip(PARAM, w):
            if not lo <= v <= hi:
                raise Fehler('%s: %s = %g out of range' % (name, pid, v))
        if kat == 'Scales' and 'skala' not in aend and name != 'Default: cloud on major':
            raise Fehler('%s: a scales row names its scale' % name)
        if kat == 'Held' and not (w[8] >= 0.5 or w[0] >= 100):
            raise Fehler('%s: a held row holds' % name)
        if kat == 'Snap' and w[1] < 80:
            raise Fehler('%s: a snap row has a high grid' % name)
        if w[6] <= 0:
            raise Fehler('%s: silent' % name)
        rows.append((name, kat, beschreibung(w), w))
    if len({r[0] for r in rows}) != 72 or len({tuple(r[3]) for r in rows}) != 72:
        raise Fehler('names or values repeat')
    return rows


def c_text(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def schreibe_cpp(rows):
    z = ['// Generated by tools/hazz/hazz_presets.py: do not edit.',
         '// {name, category, description, frost .. skala}']
    for name, kat, info, w in rows:
        z.append('    {%s, %s, %s, {%s}},' % (c_text(name), c_text(kat), c_text(info),
                                             ', '.join(zahl(v) + '.0f' if '.' not in zahl(v) else zahl(v) + 'f' for v in w)))
    return '\n'.join(z) + '\n'


def schreibe_js(rows):
    daten = {
        'namen': [r[0] for r in rows],
        'kat': [r[1] for r in rows],
        'info': [r[2] for r in rows],
        'werte': [[int(v) if v == int(v) else v for v in r[3]] for r in rows],
    }
    return ('// Generated by tools/hazz/hazz_presets.py: do not edit.\n'
            'const QIV_HAZZ_DATEN = ' + json.dumps(daten, ensure_ascii=False) + ';\n')


def main():
    try:
        rows = baue()
    except Fehler as f:
        print('hazz_presets: %s' % f, file=sys.stderr)
        return 1
    ziele = [(ZIEL_CPP, schreibe_cpp(rows)), (ZIEL_JS, schreibe_js(rows))]
    if '--pruefe' in sys.argv:
        ok = True
        for pfad, text in ziele:
            try:
                with open(pfad, encoding='utf-8') as f:
                    alt = f.read()
            except OSError:
                alt = ''
            if alt != text:
                print('hazz_presets: %s is not what the generator writes; run tools/hazz/hazz_presets.py' % pfad,
                      file=sys.stderr)
                ok = False
        return 0 if ok else 1
    for pfad, text in ziele:
        with open(pfad, 'w', encoding='utf-8') as f:
            f.write(text)
    print('wrote %d presets' % len(rows))
    return 0


if __name__ == '__main__':
    sys.exit(main())
