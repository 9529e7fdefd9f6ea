#!/usr/bin/env python3
"""Writes the stand-in key-model tables of scripts/ohr until the real ones land.

Each table has the layout of the real ones: a 32-bit little-endian header
length, the JSON header, then little-endian float32 values.
"""
import json
import os
import struct
import sys

ZIEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'ohr')


def tabelle(kopf, werte):
    k = json.dumps(kopf, separators=(',', ':')).encode()
    return struct.pack('<I', len(k)) + k + struct.pack('<%df' % len(werte), *werte)


TABELLEN = {
    'tonart_cqt.bin': tabelle({'platzhalter': 'cqt', 'sr': 22050, 'bpo': 36, 'nokt': 7}, [0.0, 1.0, 2.0, 3.0]),
    'tonart_modell.bin': tabelle({'platzhalter': 'modell', 'netze': 0}, [0.5, -0.5]),
}


def main():
    pruefen = '--pruefen' in sys.argv
    alt = False
    for name, daten in TABELLEN.items():
        p = os.path.join(ZIEL, name)
        if pruefen:
            with open(p, 'rb') as f:
                if f.read() != daten:
                    print(f'{name} is stale: run tools/ohr/platzhalter.py')
                    alt = True
        else:
            with open(p, 'wb') as f:
                f.write(daten)
    sys.exit(1 if alt else 0)


if __name__ == '__main__':
    main()
