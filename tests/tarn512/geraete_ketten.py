"""Writes the chains the allocation and worst-block tests play, as saved tarn512
states: one per row of the device table, set up so that the device plays (a MIDI
device before Nimsel, which sounds its notes; an effect after Nimsel, which gives
it a signal; a device that works on another with that one; the main job's own
device states where it has one), and the main job's racks.

    geraete_ketten.py <dir>    writes <dir>/geraet_<id>.bin and <dir>/haupt_<i>.bin
"""
import os
import sys

WURZEL = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
sys.path.insert(0, os.path.join(WURZEL, 'tools', 'hauptlauf'))
from hauptlauf import GERAETE_ARTEN, KETTE, RACKS, kette_zustand, optionen  # noqa: E402


# Instruments that sound from the chain's audio before them.
VON_EINGANG = {'wexen'}


def ketten():
    eintraege = {e[0]: e for e in KETTE}
    aus = {}
    for gid, art in sorted(GERAETE_ARTEN.items()):
        e = eintraege.get(gid, (gid, ''))
        bei = optionen(e).get('bei')
        partner = eintraege.get(bei, (bei, '')) if bei else None
        quelle = ('nimsel', '')
        if art == 'midi':
            kette = [e, partner if partner else quelle]
        elif art == 'effekt':
            kette = [partner if partner else quelle, e]
        else:
            kette = [quelle, e] if gid in VON_EINGANG else [e]
        aus['geraet_%s' % gid] = kette
    for i, rack in enumerate(RACKS):
        aus['haupt_%d' % (i + 1)] = rack
    return aus


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, kette in ketten().items():
        with open(os.path.join(sys.argv[1], name + '.bin'), 'wb') as f:
            f.write(kette_zustand(kette))


if __name__ == '__main__':
    main()
