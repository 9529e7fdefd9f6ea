#!/usr/bin/python3
"""The two tables of the key model in scripts/ohr.

tonart_cqt.bin: the frequency-domain constant-Q filter basis, 36 bins per
octave over 7 octaves from C1 (32.703196 Hz) at 22050 Hz, each octave at its
own decimated rate with a 1024-point transform. Entries that together carry
less than 1 % of a row's L1 norm are zeroed, so the script multiplies only
the rest.

The bytes must not depend on the machine: NumPy picks its exp, cos and power
loops by CPU and they differ in the last bits. So the filter lengths are
rounded to 0.001 before anything uses them, every basis value is rounded
to a multiple of 2^-24 (exact in float32; the basis peaks near 1), and the
cut-off is decided on those integers with ties in order of index. A
difference of a few ulps then changes a byte only where a value lies within
that much of a rounding midpoint.

tonart_modell.bin: the weights of the five key networks (written by
trainieren.py through schreibeModell).

Each table: 32-bit little-endian header length L, L bytes of compact JSON
header, then little-endian float32 values.

  tabellen.py            writes tonart_cqt.bin
  tabellen.py --pruefen  fails when the committed tonart_cqt.bin is stale
"""
import json
import os
import struct
import sys

import numpy as np

ZIEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'ohr')

SR = 22050
BPO = 36
NOKT = 7
NFFT = 1024
F_MIN = 32.703196
Q = (2 ** (2 / BPO) + 1) / (2 ** (2 / BPO) - 1)
RESTANTEIL = 100  # the zeroed entries carry less than 1/RESTANTEIL of the L1 norm
RASTER = 2 ** 24   # basis values are whole multiples of 1/RASTER

BAENDER = ['sal', 'salb', 'salm', 'sal_anf', 'sal_end', 'bass_anf', 'bass_end', 'wurzel', 'akk_dur', 'akk_moll',
           'akk_dur_anf', 'akk_moll_anf', 'akk_dur_end', 'akk_moll_end', 'f0', 'f0_anf', 'f0_end']
REIHENFOLGE = ['f_0_weight', 'f_0_bias', 'f_3_weight', 'f_3_bias', 'f_5_weight', 'f_5_bias', 'bias', 'mbias']
NETZE = 5
EIN = 24 * len(BAENDER) + 11
VERSTECKT = 256


def tabelle(kopf, werte):
    k = json.dumps(kopf, separators=(',', ':')).encode()
    return struct.pack('<I', len(k)) + k + np.asarray(werte, dtype='<f4').tobytes()


def laengen():
    f = F_MIN * 2.0 ** (np.arange(BPO * NOKT) / BPO)
    return np.array([round(float(x), 3) for x in Q * SR / f])


def duenn(zeile):
    """The row on the grid, its smallest entries that together stay under 1 % of
    the L1 norm zeroed; the sums are exact integers."""
    re = np.rint(zeile.real * RASTER).astype(np.int64)
    im = np.rint(zeile.imag * RASTER).astype(np.int64)
    b = np.rint(np.abs(zeile) * RASTER).astype(np.int64)
    ordnung = np.argsort(b, kind='stable')
    summe = np.cumsum(b[ordnung])
    weg = ordnung[summe * RESTANTEIL < summe[-1]]
    re[weg] = 0
    im[weg] = 0
    return (re + 1j * im) / RASTER


def cqtTabelle():
    lg = laengen()
    okt, werte = [], []
    for i in range(NOKT):
        div = 2 ** i
        rate = SR / div
        reihe = np.zeros((BPO, NFFT // 2 + 1), dtype=complex)
        for r in range(BPO):
            k = (NOKT - 1 - i) * BPO + r
            f = F_MIN * 2.0 ** (k / BPO)
            m = int(round(lg[k] / div))
            n = np.arange(m) - m // 2
            fenster = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(m) / m)
            filt = fenster * np.exp(2j * np.pi * f * n / rate)
            filt /= np.sum(np.abs(filt))
            rahmen = np.zeros(NFFT, dtype=complex)
            start = NFFT // 2 - m // 2
            rahmen[start:start + m] = filt
            reihe[r] = duenn(np.fft.fft(rahmen)[:NFFT // 2 + 1])
        okt.append({'div': div, 'n_fft': NFFT, 'hop': 2048 // div, 'rows': BPO, 'cols': NFFT // 2 + 1})
        werte.append(reihe.real.ravel())
        werte.append(reihe.imag.ravel())
    kopf = {'sr': SR, 'bpo': BPO, 'nokt': NOKT, 'hop': 2048, 'oct': okt, 'lengths': [float(x) for x in lg]}
    return tabelle(kopf, np.concatenate(werte))


def modellKopf():
    return {'baender': BAENDER, 'netze': NETZE, 'reihenfolge': REIHENFOLGE, 'in': EIN, 'hid': VERSTECKT}


def schreibeModell(netze, pfad=None):
    """netze: list of dicts with the parameters named in REIHENFOLGE (weights as rows x columns)."""
    werte = []
    for n in netze:
        for name in REIHENFOLGE:
            werte.append(np.asarray(n[name], dtype=np.float64).ravel())
    daten = tabelle(modellKopf(), np.concatenate(werte))
    with open(pfad or os.path.join(ZIEL, 'tonart_modell.bin'), 'wb') as f:
        f.write(daten)


def main():
    daten = cqtTabelle()
    p = os.path.join(ZIEL, 'tonart_cqt.bin')
    if '--pruefen' in sys.argv:
        with open(p, 'rb') as f:
            if f.read() != daten:
                sys.exit('tonart_cqt.bin is stale: run tools/tonart/tabellen.py')
        return
    with open(p, 'wb') as f:
        f.write(daten)


if __name__ == '__main__':
    main()
