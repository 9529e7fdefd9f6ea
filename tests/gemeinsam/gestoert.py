#!/usr/bin/python3
"""gestoert.py GENERATOR ARGS...: runs a Python generator with NumPy's math
loops and FFT answering up to 4 ulps off (seeded by STOER_SEED), as another
CPU's loops may. Preloaded with libmstoer, libm (and so Python's math and
float powers) is off too."""
import os
import runpy
import sys

import numpy as np

zufall = np.random.default_rng(int(os.environ.get('STOER_SEED', '1')))


def feld(y):
    if isinstance(y, tuple):
        return tuple(feld(t) for t in y)
    a = np.asarray(y)
    if a.dtype.kind == 'c':
        return feld(a.real) + 1j * feld(a.imag)
    if a.dtype.kind != 'f':
        return y
    r = a + zufall.integers(-4, 5, a.shape) * np.spacing(np.abs(a))
    return r if a.ndim else r.dtype.type(r)


def gestoert(f):
    return lambda *a, **k: feld(f(*a, **k))


for name in ['sin', 'cos', 'tan', 'arcsin', 'arccos', 'arctan', 'arctan2', 'sinh', 'cosh', 'tanh', 'exp', 'exp2',
             'expm1', 'log', 'log2', 'log10', 'log1p', 'power', 'float_power', 'hypot', 'cbrt', 'i0', 'sinc']:
    setattr(np, name, gestoert(getattr(np, name)))
for name in ['fft', 'ifft', 'rfft', 'irfft']:
    setattr(np.fft, name, gestoert(getattr(np.fft, name)))

skript = os.path.abspath(sys.argv[1])
sys.argv = sys.argv[1:]
sys.path.insert(0, os.path.dirname(skript))
runpy.run_path(skript, run_name='__main__')
