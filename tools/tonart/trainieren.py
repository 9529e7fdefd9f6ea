#!/usr/bin/python3
"""Trains the five key networks on generated audio and checks them.

  trainieren.py merkmale   generate the training set and cache its descriptors
  trainieren.py netze      train the five networks, write scripts/ohr/tonart_modell.bin
  trainieren.py bewerten   generate the held-out set (other seeds, plus a timbre
                           family never trained on) and run the whole analysis
  trainieren.py alles      the three in order

The descriptors come from the real key-model script in an analysis context
(build/tools/tonart/tonart_merkmale), so training sees the run-time inputs.
Everything is seeded: a rerun with the defaults reproduces the committed
table byte for byte. After "netze" rebuild tonart_merkmale so that
"bewerten" embeds the new table ("alles" does that itself).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from multiprocessing import Pool

import numpy as np

HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HIER)
import daten  # noqa: E402
import tabellen  # noqa: E402

WURZEL = os.path.normpath(os.path.join(HIER, '..', '..'))
SEED_TRAINING = 3901
SEED_PRUEFUNG = 3977
TYPEN = ['bass', 'keys', 'loop', 'oneshot', 'pad', 'vocal']
NETZ_SEEDS = [11, 23, 37, 53, 71]


def stueckeArbeiten(auftrag):
    werkzeug, art, satzSeed, nummern, familien = auftrag
    ordner = tempfile.mkdtemp(prefix='tonart_')
    try:
        infos = [daten.datei(ordner, satzSeed, n, familien) for n in nummern]
        eingabe = ''.join(i['pfad'] + '\n' for i in infos)
        aus = subprocess.run([werkzeug, art], input=eingabe, capture_output=True, text=True, check=True).stdout
        zeilen = [json.loads(z) for z in aus.splitlines() if z.strip()]
        nachPfad = {z['p']: z for z in zeilen}
        erg = []
        for i in infos:
            z = nachPfad.get(i['pfad'], {'f': 'keine Ausgabe'})
            z = dict(z)
            z.update({k: v for k, v in i.items() if k != 'pfad'})
            z['name'] = os.path.basename(i['pfad'])
            z.pop('p', None)
            erg.append(z)
        return erg
    finally:
        shutil.rmtree(ordner, ignore_errors=True)


def erzeuge(werkzeug, art, satzSeed, anzahl, familien, jobs, ziel):
    stuecke = 8
    auftraege = [(werkzeug, art, satzSeed, list(range(a, min(anzahl, a + stuecke))), familien)
                 for a in range(0, anzahl, stuecke)]
    alle = []
    with Pool(jobs) as pool:
        for teil in pool.imap(stueckeArbeiten, auftraege):
            alle.extend(teil)
            print('\r%d/%d' % (len(alle), anzahl), end='', file=sys.stderr, flush=True)
    print(file=sys.stderr)
    with open(ziel, 'w') as f:
        for z in alle:
            f.write(json.dumps(z) + '\n')
    return alle


# ---------------------------------------------------------------- networks

def eingaben(d, typ):
    """The 12 rotated inputs of one descriptor set, as the script builds them."""
    B = tabellen.BAENDER
    M = np.array([d[b] for b in B], dtype=np.float64)  # 17 x 12
    skal = list(d['z'][:5]) + [1.0 if t == typ else 0.0 for t in TYPEN]
    X = np.zeros((12, tabellen.EIN))
    for k in range(12):
        v = np.roll(M, -k, axis=1).ravel()
        X[k] = np.concatenate([v, np.sqrt(v + 1e-6), skal])
    return X


def ladeSatz(pfad):
    X, y = [], []
    with open(pfad) as f:
        for z in f:
            z = json.loads(z)
            if z.get('d') is None:
                continue
            X.append(eingaben(z['d'], z.get('t')))
            y.append(z['schluessel'])
    return np.array(X, dtype=np.float32), np.array(y)


def vorwaerts(p, X):
    """X: (B, 12, in) -> logits (B, 24) and the intermediate values."""
    Bn = X.shape[0]
    x = X.reshape(Bn * 12, -1)
    a1 = x @ p['f_0_weight'].T + p['f_0_bias']
    h1 = np.maximum(a1, 0)
    a2 = h1 @ p['f_3_weight'].T + p['f_3_bias']
    h2 = np.maximum(a2, 0)
    o = h2 @ p['f_5_weight'].T + p['f_5_bias']  # (B*12, 2)
    o = o.reshape(Bn, 12, 2)
    logit = np.concatenate([o[:, :, 0], o[:, :, 1]], axis=1) + p['bias'] + np.repeat(p['mbias'], 12)
    return logit, (x, h1, h2)


def softmax(l):
    l = l - l.max(axis=1, keepdims=True)
    e = np.exp(l)
    return e / e.sum(axis=1, keepdims=True)


def trainiereNetz(X, y, seed, epochen, log):
    rng = np.random.default_rng(seed)
    ni, nh = tabellen.EIN, tabellen.VERSTECKT
    f32 = np.float32
    p = {
        'f_0_weight': rng.normal(0, np.sqrt(2 / ni), (nh, ni)), 'f_0_bias': np.zeros(nh),
        'f_3_weight': rng.normal(0, np.sqrt(2 / nh), (nh, nh)), 'f_3_bias': np.zeros(nh),
        'f_5_weight': rng.normal(0, np.sqrt(1 / nh), (2, nh)), 'f_5_bias': np.zeros(2),
        'bias': np.zeros(24), 'mbias': np.zeros(2),
    }
    p = {k: v.astype(f32) for k, v in p.items()}
    m = {k: np.zeros_like(v) for k, v in p.items()}
    v2 = {k: np.zeros_like(v) for k, v in p.items()}
    schritt, b1, b2, lr0, zerfall = 0, 0.9, 0.999, 1e-3, 1e-4
    n = len(y)
    batch = 64
    for ep in range(epochen):
        lr = lr0 * 0.5 * (1 + np.cos(np.pi * ep / epochen))
        ordnung = rng.permutation(n)
        verlust = 0.0
        for a in range(0, n, batch):
            idx = ordnung[a:a + batch]
            xb, yb = X[idx], y[idx]
            logit, (x, h1, h2) = vorwaerts(p, xb)
            pr = softmax(logit)
            verlust += -np.log(pr[np.arange(len(yb)), yb] + 1e-12).sum()
            g = pr
            g[np.arange(len(yb)), yb] -= 1
            g = (g / len(yb)).astype(np.float32)
            gr = {'bias': g.sum(0), 'mbias': np.array([g[:, :12].sum(), g[:, 12:].sum()])}
            go = np.stack([g[:, :12], g[:, 12:]], axis=2).reshape(-1, 2)  # (B*12, 2)
            gr['f_5_weight'] = go.T @ h2
            gr['f_5_bias'] = go.sum(0)
            gh2 = (go @ p['f_5_weight']) * (h2 > 0)
            gr['f_3_weight'] = gh2.T @ h1
            gr['f_3_bias'] = gh2.sum(0)
            gh1 = (gh2 @ p['f_3_weight']) * (h1 > 0)
            gr['f_0_weight'] = gh1.T @ x
            gr['f_0_bias'] = gh1.sum(0)
            schritt += 1
            for k in p:
                gk = gr[k] + (zerfall * p[k] if k.endswith('weight') else 0)
                m[k] = b1 * m[k] + (1 - b1) * gk
                v2[k] = b2 * v2[k] + (1 - b2) * gk * gk
                mh = m[k] / (1 - b1 ** schritt)
                vh = v2[k] / (1 - b2 ** schritt)
                p[k] = p[k] - lr * mh / (np.sqrt(vh) + 1e-8)
        if log:
            print('  net %d epoch %d loss %.4f' % (seed, ep, verlust / n), file=sys.stderr, flush=True)
    return p


def trainiereAuftrag(auftrag):
    pfad, seed, epochen = auftrag
    X, y = ladeSatz(pfad)
    return trainiereNetz(X, y, seed, epochen, True)


# ---------------------------------------------------------------- evaluation

def relativ(k):
    return (k % 12 + 9) % 12 + 12 if k < 12 else (k % 12 + 3) % 12


def bewerte(zeilen):
    tonal = [z for z in zeilen if 'f' not in z and z['klasse'] != 0]
    genau = rel = quint = parallel = 0
    fehl = []
    for z in tonal:
        k = z['schluessel']
        got = (z['ton'] % 12) + 12 * (z['tmodus'] - 1) if z['ton'] != 255 else -1
        if got == k:
            genau += 1
        elif got >= 0 and got == relativ(k):
            rel += 1
        elif got >= 0 and got // 12 == k // 12 and ((got - k) % 12 in (5, 7)):
            quint += 1
        elif got >= 0 and got % 12 == k % 12:
            parallel += 1
        else:
            fehl.append(z)
    n = max(1, len(tonal))
    return {'dateien': len(zeilen), 'tonal': len(tonal), 'genau': genau / n, 'genau_oder_relativ': (genau + rel) / n,
            'relativ': rel / n, 'quinte': quint / n, 'parallel': parallel / n, 'andere': len(fehl) / n,
            'fehler': sum(1 for z in zeilen if 'f' in z)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('schritt', choices=['merkmale', 'netze', 'bewerten', 'alles'])
    ap.add_argument('--werkzeug', default=os.path.join(WURZEL, 'build', 'tools', 'tonart', 'tonart_merkmale'))
    ap.add_argument('--cache', default=os.path.join(WURZEL, 'build', 'tonart'))
    ap.add_argument('--anzahl', type=int, default=4800)
    ap.add_argument('--pruefanzahl', type=int, default=480)
    ap.add_argument('--epochen', type=int, default=30)
    ap.add_argument('--jobs', type=int, default=6)
    ap.add_argument('--ziel', default=None, help='model table to write (default scripts/ohr/tonart_modell.bin)')
    a = ap.parse_args()
    os.makedirs(a.cache, exist_ok=True)
    training = os.path.join(a.cache, 'training.jsonl')
    if a.schritt in ('merkmale', 'alles'):
        t = time.time()
        erzeuge(a.werkzeug, 'desk', SEED_TRAINING, a.anzahl, daten.FAMILIEN_TRAINING, a.jobs, training)
        print('descriptors: %.0f s' % (time.time() - t), file=sys.stderr)
    if a.schritt in ('netze', 'alles'):
        print('training on %d files' % len(ladeSatz(training)[1]), file=sys.stderr)
        t = time.time()
        # One process per network; each is seeded on its own, so the result
        # does not depend on the scheduling.
        with Pool(min(a.jobs, len(NETZ_SEEDS))) as pool:
            netze = pool.map(trainiereAuftrag, [(training, s, a.epochen) for s in NETZ_SEEDS])
        print('training: %.0f s' % (time.time() - t), file=sys.stderr)
        tabellen.schreibeModell(netze, a.ziel)
    if a.schritt in ('bewerten', 'alles'):
        if a.schritt == 'alles':
            subprocess.run(['cmake', '--build', os.path.join(WURZEL, 'build'), '--target', 'tonart_merkmale'], check=True)
        ziel = os.path.join(a.cache, 'pruefung.jsonl')
        zeilen = erzeuge(a.werkzeug, 'satz', SEED_PRUEFUNG, a.pruefanzahl,
                         daten.FAMILIEN_TRAINING + [daten.FAMILIE_NEU], a.jobs, ziel)
        gesamt = bewerte(zeilen)
        print(json.dumps(gesamt, indent=1))
        neu = bewerte([z for z in zeilen if z['familie'] == daten.FAMILIE_NEU])
        print('unseen family:', json.dumps(neu))
        for art in daten.ARTEN:
            print(art, json.dumps(bewerte([z for z in zeilen if z['art'] == art])))


if __name__ == '__main__':
    main()
