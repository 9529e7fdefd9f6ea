#!/usr/bin/env python3
"""Checks the committed Amblet data file against the rules its readers rely
on: parameter rows, the standard preset values, the preset lists and groups,
the scale rows and the packed chord tables."""

import json
import os
import re
import sys

WURZEL = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
sys.path.insert(0, os.path.join(WURZEL, 'tools', 'skalen'))
from zeilen import ZEILEN  # noqa: E402

fehler = []


def pruefe(bed, text):
    if not bed:
        fehler.append(text)


d = json.load(open(os.path.join(WURZEL, 'scripts', 'amblet', 'amblet_daten.json'), encoding='utf-8'))
p = d['params']
ids = [z['id'] for z in p]
pruefe(len(p) == 407 and len(set(ids)) == 407, 'params: 407 distinct rows')
for z in p:
    pruefe(z['min'] <= z['start'] <= z['max'], 'start outside range: ' + z['id'])
    pruefe(z['typ'] in (0, 1, 2) and z['exp'] == 1.0, 'typ/exp: ' + z['id'])
    if z['typ'] == 2:
        pruefe(len(z['enum']) == z['max'] - z['min'] + 1, 'choices: ' + z['id'])
bend = p[ids.index('g_bend')]
pruefe((bend['min'], bend['max'], bend['start']) == (0, 3, 2) and '|'.join(bend['enum']) == '12 st|24 st|48 st|96 st',
       'g_bend')

skript = open(os.path.join(WURZEL, 'scripts', 'amblet', 'amblet.js'), encoding='utf-8').read()
konfig = re.search(r'params:\s*\[(.*?)\]', skript, re.S).group(1)
pruefe(re.findall(r'"(\w+)"', konfig) == ids, 'KONFIG.params differs from the data rows')

pr = d['presets']
for i, z in zip(ids, pr['std']):
    soll = 1 if re.fullmatch(r's\d+_gate', i) else 0 if i == 'g_leiterwahl' else p[ids.index(i)]['start']
    pruefe(z == soll, 'std: ' + i)
pruefe(len(pr['std']) == 407, 'std length')
pruefe(len(pr['ausser']) == 17 and set(pr['ausser']) <= set(ids), 'ausser')
pruefe(len(pr['ton']) == 30 and set(pr['ton']) <= set(ids), 'ton')
pruefe(len(pr['werk']) == 147 and len({w['n'] for w in pr['werk']}) == 147, '147 distinct preset names')
pruefe(pr['werk'][0]['n'] == 'Init' and pr['werk'][0]['w']['s2_stufe'] == 3, 'Init')
rang = {z['id']: (z['min'], z['max']) for z in p}
std = dict(zip(ids, pr['std']))
for w in pr['werk']:
    pruefe(set(w['w']) <= set(ids), 'preset ids: ' + w['n'])
    pruefe(not set(w['w']) & set(pr['ausser']), 'preset sets no "ausser" id: ' + w['n'])
    pruefe(all(rang[k][0] <= v <= rang[k][1] and v != std[k] for k, v in w['w'].items()),
           'preset values in range and unlike std: ' + w['n'])
pruefe(all(w['b'] for w in pr['werk']) and len({w['b'] for w in pr['werk']}) == 147, '147 distinct descriptions')
pruefe(len({json.dumps(w['w'], sort_keys=True) for w in pr['werk']}) == 147, '147 distinct value sets')
byn = {w['n']: w['w'] for w in pr['werk']}
pruefe(byn['Raga Yaman Evening']['g_skala'] == 75 and byn['31 Tone Shimmer']['g_skala'] == 123, 'catalogue picks')
pruefe(byn['Poly Septimal 4:5:6:7']['s1_gate'] == 4 and byn['Poly Septimal 4:5:6:7']['s1_kc3'] == 969, 'septimal poly')
pruefe(all(byn[pr['werk'][i]['n']].get('f_an') == 1 for i in range(125, 133)), 'scale sequence group')
g = pr['gruppen']
pruefe(len(g) == 16 and g[0]['i'] == [0, 15, 40, 41, 77, 85, 88, 101, 125, 29, 92, 136], 'groups')
pruefe(g[1].get('alle') == 1 and g[15].get('eigene') == 1, 'All and Own')
pruefe(sorted(sum((x.get('i', []) for x in g[2:15]), [])) == list(range(147)), 'groups 3..15 cover every preset once')

sk = d['skalen']
pruefe(len(sk['skalen']) == 409 and [s['n'] for s in sk['skalen']] == [z[1] for z in ZEILEN], 'scale names')
pruefe(len(sk['kategorien']) == 11 and len(sk['katinfo']) == 11, '11 categories')
pruefe(sk['skalen'][0]['c'] == [200, 400, 500, 700, 900, 1100, 1200], 'scale 0')
pruefe(len({s['b'] for s in sk['skalen']}) == 409, 'distinct scale descriptions')

t = d['tonleiter']
pruefe((t['nsk'], t['nak'], t['gesamt'], t['sichtbar']) == (8, 9, 409, 407), 'tonleiter counts')
formen = [f for i in range(9) for f in t['ak%d' % i].split('¦')]
cents = []
for f in formen:
    n, c = f.split('|')
    c = [float(x) for x in c.split()]
    pruefe(c[0] == 0, 'chord form at 0: ' + n)
    cents.append(c)
pruefe(60 <= len(formen) <= 120, 'chord form count')
eintraege = [e for i in range(8) for e in t['sk%d' % i].split('¦')]
pruefe(len(eintraege) == 407, '407 packed scales')
for e in eintraege:
    f = e.split('|')
    pruefe(len(f) == 8, 'eight fields: ' + e[:40])
    if len(f) != 8:
        continue
    steps = [float(x) for x in f[5].split()]
    per = float(f[2])
    toene = [0.0] + steps[:-1]
    alle = [x + k * per for x in toene for k in range(-1, 6)]
    if sk['skalen'][int(f[0])]['k'] == 0:
        pruefe(int(f[6]) < 40, 'classical row unfamiliar: ' + f[3])
    for paar in filter(None, f[7].split(',')):
        a, grad = map(int, paar.split(':'))
        for x in cents[a]:
            z = toene[grad] + x
            pruefe(min(abs(z - y) for y in alle) <= 15.0 + 1e-9, 'snap %s %s' % (f[3], paar))

if fehler:
    print('\n'.join(fehler[:30]))
    sys.exit(1)
