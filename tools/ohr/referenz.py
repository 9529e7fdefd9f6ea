#!/usr/bin/python3
"""Reference outputs of SciPy's resample_poly for the resampler of qiv_audio.js.

The filter is the one the analysis scripts use: 2 x 16 x max(up, down) + 1
taps, Kaiser beta 8.6, cutoff 0.95 / max(up, down) (of Nyquist), unit DC
gain before resample_poly scales it by up. The input is a fixed random signal
with an impulse; the numbers are written to tests/samplescan/resample_referenz.json
so that the test needs no Python. --pruefen fails when the file is stale:
the counts and parameters must match exactly, the values within 1e-12 (the
filter design's cos, sin and Bessel loops differ in the last bits between
CPUs; the resampler test allows 1e-9).
"""
import json
import os
import sys

import numpy as np
from scipy.signal import firwin, resample_poly

ZIEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'samplescan',
                    'resample_referenz.json')
FAELLE = [(1, 2), (147, 160), (160, 147)]


def inhalt():
    rng = np.random.default_rng(20261227)
    x = rng.uniform(-1.0, 1.0, 400)
    x[150] = 4.0
    faelle = []
    for up, down in FAELLE:
        m = max(up, down)
        h = firwin(2 * 16 * m + 1, 0.95 / m, window=('kaiser', 8.6))
        y = resample_poly(x, up, down, window=h)
        faelle.append({'up': up, 'down': down, 'y': [float(v) for v in y]})
    # The default filter of resample_poly: half length 10, beta 5, cutoff 1.
    faelle.append({'up': 2, 'down': 3, 'standard': True, 'y': [float(v) for v in resample_poly(x, 2, 3)]})
    return json.dumps({'x': [float(v) for v in x], 'faelle': faelle}, indent=0) + '\n'


TOLERANZ = 1e-12


def gleich(a, b):
    """Same structure and numbers within TOLERANZ."""
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(gleich(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(gleich(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and isinstance(b, float):
        return abs(a - b) <= TOLERANZ
    return type(a) is type(b) and a == b


def main():
    text = inhalt()
    if '--pruefen' in sys.argv:
        with open(ZIEL) as f:
            try:
                alt = json.load(f)
            except ValueError:
                alt = None
        if not gleich(json.loads(text), alt):
            sys.exit('resample_referenz.json is stale: run tools/ohr/referenz.py')
        return
    with open(ZIEL, 'w') as f:
        f.write(text)


if __name__ == '__main__':
    main()
