#!/usr/bin/env python3
"""Builds the scale table source maestrel/SkalenDaten.cpp from zeilen.py.

    skalen_gen.py            write the table
    skalen_gen.py --pruefe   fail when the committed table differs from a fresh build

Every row is checked: step count, ascending steps from 0 below the period,
MOS rows rebuilt from their generator show the L/s counts of their names,
display names unique. Python 3 standard library only.
"""
import math
import os
import re
import sys
from fractions import Fraction

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, '..', '..'))
ZIEL = os.path.join(WURZEL, 'maestrel', 'SkalenDaten.cpp')
ZIEL_HAZZ = os.path.join(WURZEL, 'kern', 'hazz', 'HazzSkalen.cpp')
sys.path.insert(0, HIER)
sys.dont_write_bytecode = True
from zeilen import ZEILEN  # noqa: E402
from namen_de import KATEGORIEN, NAMEN_DE, ROH  # noqa: E402

PYTH_KOMMA = 1200.0 * math.log2(Fraction(531441, 524288))
QUARTE = 1200.0 * math.log2(4 / 3)
QUINTE = 1200.0 * math.log2(3 / 2)


class Fehler(Exception):
    pass


def cents(r):
    r = Fraction(r)
    return 1200.0 * math.log2(r.numerator / r.denominator)


def oktav(r, periode=Fraction(2)):
    r = Fraction(r)
    while r >= periode:
        r /= periode
    while r < 1:
        r *= periode
    return r


def mod(x, p):
    v = math.fmod(x, p)
    return v + p if v < 0 else v


def stapel(g, p, n, modus):
    """Stack of n generators folded into the period, rotated by the mode."""
    r = ((modus % n) + n) % n
    w = mod(r * g, p)
    pos = []
    for k in range(n):
        v = mod(mod(k * g, p) - w, p)
        if p - v < 5e-4:
            v = 0.0
        pos.append(v)
    return sorted(pos)


def schritt_zaehlung(pos, p):
    n = len(pos)
    st = [(pos[i + 1] if i + 1 < n else p) - pos[i] for i in range(n)]
    ss = sorted(st)
    groessen = 1 + sum(1 for i in range(1, n) if ss[i] > ss[i - 1] + 0.001)
    gross, klein = max(st), min(st)
    if gross - klein <= 0.001:
        return n, 0, groessen
    nl = sum(1 for v in st if abs(v - gross) <= 0.001)
    ns = sum(1 for v in st if abs(v - klein) <= 0.001)
    return nl, ns, groessen


def mos_bau(g, periode, n, modus, teile):
    teil = periode / teile
    m = n // teile
    pos = stapel(g, teil, m, modus)
    return [v + t * teil for t in range(teile) for v in pos]


def mos_pruefe(name, g, periode, n, modus, teile):
    treffer = re.search(r'\((\d+)L (\d+)s\)', name)
    if not treffer:
        raise Fehler('MOS row without L/s counts: ' + name)
    L, s = int(treffer.group(1)), int(treffer.group(2))
    if L + s != n or n % teile:
        raise Fehler('%s: counts do not add up to %d' % (name, n))
    teil = periode / teile
    pos = stapel(g, teil, n // teile, modus)
    if any(pos[i] - pos[i - 1] < 0.001 for i in range(1, len(pos))) or teil - pos[-1] < 0.001:
        raise Fehler('%s: stacked positions collide' % name)
    nl, ns, groessen = schritt_zaehlung(pos, teil)
    if groessen > 2 or (nl * teile, ns * teile) != (L, s):
        raise Fehler('%s: rebuilt as %dL %ds' % (name, nl * teile, ns * teile))


def reihe(regel, stufen, periode, alle):
    art = regel[0]
    a = regel[1:]
    if art == 'semi':
        return [100.0 * v for v in a[0]]
    if art == 'cents':
        return [float(v) for v in a[0]]
    if art == 'schritte':
        if abs(sum(a[0]) - periode) > 0.01:
            raise Fehler('steps do not fill the period')
        out, acc = [], 0.0
        for v in a[0][:-1]:
            out.append(acc)
            acc += v
        return out + [acc]
    if art == 'ji':
        return [cents(r) for r in a[0]]
    if art == 'skaliert':
        return [cents(r) * periode / 1200.0 for r in a[0]]
    if art == 'edo':
        return [k * periode / a[0] for k in range(a[0])]
    if art == 'edo1':
        return [round(k * 1200.0 / a[0], 1) for k in range(a[0])]
    if art == 'ed3':
        return [k * cents(3) / a[0] for k in range(a[0])]
    if art == 'edoteil':
        n, teile = a
        if sum(teile) != n:
            raise Fehler('steps do not fill the division')
        out, acc = [], 0
        for v in teile:
            out.append(acc * 1200.0 / n)
            acc += v
        return out
    if art == 'gleich':
        return [k * a[0] for k in range(stufen)]
    if art in ('kette', 'mos'):
        if art == 'kette':
            g, n, modus = a
            teile = 1
        else:
            g, modus, teile = a
            n = stufen
        return mos_bau(g, periode, n, modus, teile)
    if art == 'wohl':
        folge = [5, 0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10]  # F C G D A E B F# C# G# D# A#
        hoehe = {5: 0.0}
        for i, anteil in enumerate(a[0]):
            hoehe[folge[i + 1]] = hoehe[folge[i]] + QUINTE + anteil * PYTH_KOMMA
        c = hoehe[0]
        return [mod(hoehe[k] - c, 1200.0) for k in range(12)]
    if art in ('harm', 'harmliste', 'sub', 'subliste'):
        if art == 'harm':
            verh = [Fraction(h, a[0]) for h in range(a[0], a[1])]
        elif art == 'harmliste':
            verh = [Fraction(h, a[0]) for h in a[1]]
        elif art == 'sub':
            verh = [Fraction(a[0], k) for k in range(a[0], a[1], -1)]
        else:
            verh = [Fraction(a[0], k) for k in a[1]]
        return [cents(v) for v in verh]
    if art == 'diamant':
        menge = {oktav(Fraction(x, y)) for x in a[0] for y in a[0]}
        for r in (a[1] if len(a) > 1 else []):
            menge.add(oktav(Fraction(r)))
        return sorted(cents(v) for v in menge)
    if art == 'cps':
        return sorted(cents(v) for v in cps(*a))
    if art == 'genus':
        prod = math.prod(a[0])
        teiler = {oktav(Fraction(d)) for d in range(1, prod + 1) if prod % d == 0}
        return sorted(cents(v) for v in teiler)
    if art == 'tetra':
        t = [Fraction(v) for v in a[0]]
        if t[0] * t[1] * t[2] != Fraction(4, 3):
            raise Fehler('tetrachord does not span 4/3')
        unten = [Fraction(1), t[0], t[0] * t[1]]
        return [cents(v) for v in unten + [Fraction(4, 3)] + [v * Fraction(3, 2) for v in unten]]
    if art == 'tetrateile':
        teil = QUARTE / 30.0
        x, y, _ = a[0]
        unten = [0.0, x * teil, (x + y) * teil]
        return unten + [QUARTE] + [QUINTE + v for v in unten]
    if art == 'tritriade':
        x, y, z = a
        ton = [Fraction(1), Fraction(y, x), Fraction(z, x)]
        dom = [v * Fraction(z, x) for v in ton]
        sub = [v * Fraction(x, z) for v in ton]
        return sorted(cents(v) for v in {oktav(v) for v in ton + dom + sub})
    if art == 'tritriadecents':
        t, f = a
        menge = {round(mod(v, 1200.0), 9) for v in (0, t, f, f, f + t, 2 * f, -f, t - f)}
        return sorted(menge)
    if art == 'fuell':
        toene = [float(v) for v in a[0]]
        while len(toene) < stufen:
            rand = toene + [periode]
            i = max(range(len(toene)), key=lambda k: (rand[k + 1] - rand[k], -k))
            toene.insert(i + 1, (rand[i] + rand[i + 1]) / 2.0)
        return toene
    if art == 'ersetze':
        werte = [100.0 * k for k in range(12)]
        for k, v in a[0].items():
            werte[k] = float(v)
        return werte
    if art == 'mittel':
        genau = alle.get('genau', False)
        x, y = zeile_werte(a[0], alle, genau), zeile_werte(a[1], alle, genau)
        return [(p + q) / 2.0 for p, q in zip(x, y)]
    if art == 'vereinigung':
        menge = set()
        for teil in a:
            menge |= cps(*teil[1:])
        return sorted(cents(v) for v in menge)
    if art == 'rotiere':
        basis = reihe(a[0], stufen, periode, alle)
        k = a[1]
        return sorted(mod(v - basis[k], periode) for v in basis)
    if art == 'naechste40':
        kand = [cents(Fraction(40, m)) for m in range(21, 41)]
        return [min(kand, key=lambda c: abs(c - 100.0 * k)) for k in range(12)]
    if art == 'muster':
        form, n = a
        if form == 'weave':
            w = [3.0 if k % 2 == 0 else 2.0 for k in range(n)]
        elif form == 'mirror':
            w = [1.0 + min(k, n - 1 - k) for k in range(n)]
        elif form == 'spiral':
            w = [2.0 ** (k / n) for k in range(n)]
        else:
            w = [float(k % 3 + 1) for k in range(n)]
        s = sum(w)
        out, acc = [], 0.0
        for v in w:
            out.append(acc * periode / s)
            acc += v
        return out
    if art == 'gegeben':
        werte = [float(v) for v in a[0]]
        nach_regel = reihe(a[1], stufen, periode, alle)
        if len(nach_regel) != len(werte) or any(abs(p - q) > 0.051 for p, q in zip(werte, nach_regel)):
            raise Fehler('listed cents disagree with their rule')
        return werte
    raise Fehler('unknown rule ' + art)


# Periods that the Maestrel rows keep rounded, as exact cents for the effect
# table: the tritave, 15/8 and the mavila octave.
GENAU = {1902.0: cents(3), 1088.3: cents(Fraction(15, 8)), 1206.5: 1206.548}


def periode_von(periode, genau):
    return GENAU.get(periode, periode) if genau else periode


def zeile_werte(idx, alle, genau=False):
    if idx not in alle:
        _i, _n, stufen, periode, regel, _q = ZEILEN[idx]
        alle[idx] = reihe(regel, stufen, periode_von(periode, genau), alle)
    return alle[idx]


def cps(faktoren, k, transposition='1/1'):
    from itertools import combinations
    produkte = [math.prod(c) for c in combinations(faktoren, k)]
    basis = produkte[0]
    t = Fraction(transposition)
    return {oktav(Fraction(p, basis) * t) for p in produkte}


def baue():
    if [z[0] for z in ZEILEN] != list(range(409)):
        raise Fehler('rows must be 0..408 in order')
    alle = {}
    mos_zeilen = []
    for idx, name, stufen, periode, regel, _quelle in ZEILEN:
        try:
            werte = reihe(regel, stufen, periode, alle)
        except Fehler as f:
            raise Fehler('row %d %s: %s' % (idx, name, f))
        werte = [round(v, 3) + 0.0 for v in werte]
        if len(werte) != stufen:
            raise Fehler('row %d %s: %d steps, expected %d' % (idx, name, len(werte), stufen))
        if werte[0] != 0.0:
            raise Fehler('row %d %s: first step not 0' % (idx, name))
        for i in range(1, stufen):
            if not werte[i] > werte[i - 1]:
                raise Fehler('row %d %s: steps not ascending at %d' % (idx, name, i))
        if not werte[-1] < periode:
            raise Fehler('row %d %s: last step not below the period' % (idx, name))
        kern = regel[2] if regel[0] == 'gegeben' else regel
        if kern[0] == 'mos':
            g, modus, teile = kern[1:]
            mos_pruefe(name, g, periode, stufen, modus, teile)
            mos_zeilen.append((idx, g, periode, teile, modus))
        elif name.startswith('MOS '):
            raise Fehler('row %d %s: MOS name without a MOS rule' % (idx, name))
        alle[idx] = werte
    pruefe_tabelle(alle)
    return alle, mos_zeilen


def anzeige(name):
    return name[len('Ableton/'):] if name.startswith('Ableton/') else name


def pruefe_tabelle(alle):
    from collections import Counter
    stufen = Counter(z[2] for z in ZEILEN)
    if stufen[7] != 102 or stufen[12] != 56 or max(stufen) != 72 or stufen[72] != 1 or min(stufen) != 3:
        raise Fehler('step-count profile changed')
    if sum(1 for z in ZEILEN if z[3] == 1200.0) != 372:
        raise Fehler('period profile changed')
    ableton = [z[0] for z in ZEILEN if z[1].startswith('Ableton/')]
    if ableton != list(range(64, 88)) + [114, 115]:
        raise Fehler('"Ableton/" rows moved')
    namen = Counter(anzeige(z[1]) for z in ZEILEN)
    doppelt = [n for n, c in namen.items() if c > 1]
    if doppelt:
        raise Fehler('display names not unique: %s' % doppelt)


def zahl(v):
    t = repr(float(v))
    return t + 'f'


def c_text(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def schreibe(alle, mos_zeilen):
    z = ['// Generated by tools/skalen/skalen_gen.py from tools/skalen/zeilen.py: do not edit.',
         '// Each row names its construction and source; the row order is part of saved states.',
         '#include "Skalen.h"',
         '',
         'namespace {',
         '']
    for idx, name, stufen, periode, regel, quelle in ZEILEN:
        z.append('// %d %s: %s' % (idx, name, quelle))
        werte = ', '.join(zahl(v) for v in alle[idx])
        z.append('const float c%d[%d] = {%s};' % (idx, stufen, werte))
    z += ['', '} // namespace', '', 'const Skala kSkalen[kAnzahlSkalen] = {']
    for idx, name, stufen, periode, _r, _q in ZEILEN:
        z.append('    {%s, %d, %s, c%d},' % (c_text(name), stufen, zahl(periode), idx))
    z += ['};', '', 'const SkalaMosBau kSkalenMosBau[] = {']
    for idx, g, periode, teile, modus in mos_zeilen:
        z.append('    {%d, %r, %r, %d, %d},' % (idx, float(g), float(periode), teile, modus))
    z += ['};', 'const int kAnzahlSkalenMosBau = %d;' % len(mos_zeilen), '']
    return '\n'.join(z), len(mos_zeilen)


def baue_hazz():
    """The effect's rows: the same scales and step counts, each row's steps
    above the root with the period last, exact to 0.001 cent; listed rows
    are rebuilt from their rule, the raw rows stay as they are."""
    if len(NAMEN_DE) != len(ZEILEN):
        raise Fehler('German names: %d rows, expected %d' % (len(NAMEN_DE), len(ZEILEN)))
    alle = {'genau': True}
    zeilen = []
    for idx, name, stufen, periode, regel, _quelle in ZEILEN:
        kat, de = NAMEN_DE[idx]
        if idx in ROH:
            werte = [float(v) for v in ROH[idx]]
        else:
            kern = regel[2] if regel[0] == 'gegeben' else regel
            p = periode_von(periode, True)
            roh = zeile_werte(idx, alle, True) if kern is regel else reihe(kern, stufen, p, alle)
            werte = [round(v, 3) + 0.0 for v in roh[1:]] + [round(p, 3) + 0.0]
            for i in range(1, stufen):
                if not werte[i] > werte[i - 1]:
                    raise Fehler('row %d %s: effect steps not ascending at %d' % (idx, name, i))
        if len(werte) != stufen:
            raise Fehler('row %d %s: %d effect steps, expected %d' % (idx, name, len(werte), stufen))
        if not 0 <= kat < len(KATEGORIEN):
            raise Fehler('row %d: category %d' % (idx, kat))
        zeilen.append((de if de is not None else anzeige(name), kat, werte))
    if sum(len(w) for _n, _k, w in zeilen) != 4946:
        raise Fehler('effect cent pool changed size')
    return zeilen


def zahl3(v):
    t = '%.3f' % v
    t = t.rstrip('0').rstrip('.')
    if '.' not in t:
        t += '.0'
    return t + 'f'


def schreibe_hazz(zeilen):
    z = ['// Generated by tools/skalen/skalen_gen.py from tools/skalen/zeilen.py and namen_de.py: do not edit.',
         '// The Maestrel\'s scales in its order: steps above the root, period last.',
         '#include "HazzSkalen.h"',
         '',
         'namespace qivtarn::hazz {',
         '',
         'const float kSkCent[kSkPool] = {']
    erster = 0
    kopf = []
    for i, (name, kat, werte) in enumerate(zeilen):
        z.append('    // %d' % i)
        for k in range(0, len(werte), 8):
            z.append('    ' + ', '.join(zahl3(v) for v in werte[k:k + 8]) + ',')
        kopf.append('    {%s, %d, %d, %d},' % (c_text(name), kat, erster, len(werte)))
        erster += len(werte)
    z += ['};', '', 'const SkalaZeile kSk[kSkAnzahl] = {'] + kopf + ['};', '', 'const char* const kSkKat[kSkKategorien] = {']
    z += ['    %s,' % c_text(k) for k in KATEGORIEN]
    z += ['};', '', '} // namespace qivtarn::hazz', '']
    return '\n'.join(z)


def vergleiche(pfad, text):
    try:
        with open(pfad, encoding='utf-8') as f:
            alt = f.read()
    except OSError:
        alt = ''
    if alt != text:
        print('skalen_gen: %s is not what the generator writes; run tools/skalen/skalen_gen.py' % pfad,
              file=sys.stderr)
        return False
    return True


def main():
    try:
        alle, mos_zeilen = baue()
    except Fehler as f:
        print('skalen_gen: %s' % f, file=sys.stderr)
        return 1
    text, anzahl_mos = schreibe(alle, mos_zeilen)
    try:
        text_hazz = schreibe_hazz(baue_hazz())
    except Fehler as f:
        print('skalen_gen: %s' % f, file=sys.stderr)
        return 1
    if '--pruefe' in sys.argv:
        ok = vergleiche(ZIEL, text)
        ok = vergleiche(ZIEL_HAZZ, text_hazz) and ok
        return 0 if ok else 1
    with open(ZIEL, 'w', encoding='utf-8') as f:
        f.write(text)
    with open(ZIEL_HAZZ, 'w', encoding='utf-8') as f:
        f.write(text_hazz)
    print('wrote %s (%d rows, %d MOS rows)' % (ZIEL, len(ZEILEN), anzahl_mos))
    return 0


if __name__ == '__main__':
    sys.exit(main())
