#!/usr/bin/python3
"""The constant-Q generator gives the committed tonart_cqt.bin byte for byte
even when NumPy's FFT, exp and cos answer a few ulps off, as other CPUs'
loops do: each value moves by up to 4 ulps of itself plus up to 4 ulps of
the largest value of its array (the size of a transform's rounding error)."""
import os
import sys

import numpy as np

WURZEL = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
sys.path.insert(0, os.path.join(WURZEL, 'tools', 'tonart'))
import tabellen  # noqa: E402


def gestoert(f, zufall):
    def teil(x):
        k = zufall.integers(-4, 5, x.shape)
        j = zufall.integers(-4, 5, x.shape)
        return x + k * np.spacing(np.abs(x)) + j * np.spacing(np.max(np.abs(x)))

    def aufruf(*a, **k):
        y = np.asarray(f(*a, **k))
        if np.iscomplexobj(y):
            return teil(y.real) + 1j * teil(y.imag)
        return teil(y)
    return aufruf


def main():
    with open(os.path.join(tabellen.ZIEL, 'tonart_cqt.bin'), 'rb') as f:
        soll = f.read()
    echt = (np.fft.fft, np.exp, np.cos)
    fehler = 0
    for seed in (1, 2, 3):
        zufall = np.random.default_rng(seed)
        np.fft.fft, np.exp, np.cos = (gestoert(f, zufall) for f in echt)
        try:
            ist = tabellen.cqtTabelle()
        finally:
            np.fft.fft, np.exp, np.cos = echt
        if ist != soll:
            n = sum(a != b for a, b in zip(ist, soll)) + abs(len(ist) - len(soll))
            print('perturbation %d: %d bytes differ (%d against %d bytes)' % (seed, n, len(ist), len(soll)),
                  file=sys.stderr)
            fehler += 1
    sys.exit(1 if fehler else 0)


if __name__ == '__main__':
    main()
