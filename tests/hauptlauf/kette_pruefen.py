"""The main job's racks as racks() deals them out: every device of the chain in
exactly one rack of at most 8, MIDI devices before instruments before effects,
instruments after every rack's MIDI devices and before its effects, and every
device that works on another in that device's rack; a chain that cannot be dealt
out so is refused with a reason."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'hauptlauf'))
from kette import ARTEN, KETTE, RACKS, ORDNUNG, optionen, racks  # noqa: E402

ids = [e[0] for e in KETTE]
assert sorted(e[0] for r in RACKS for e in r) == sorted(ids), 'a device is missing or twice'
# As few racks as hold the chain, but one for every device that takes the MIDI
# before it, besides the rack without the chord MIDI.
schluckend = sum('schluckt' in optionen(e) for e in KETTE)
assert schluckend > -(-len(KETTE) // 8)
assert len(RACKS) == max(-(-len(KETTE) // 8), schluckend + 1), len(RACKS)
for r in RACKS:
    arten = [ARTEN[e[0]] for e in r]
    assert 1 <= len(r) <= 8, r
    assert [ORDNUNG[a] for a in arten] == sorted(ORDNUNG[a] for a in arten), 'out of kind order: %s' % arten
    if 'midi' in arten or 'effekt' in arten:
        assert 'instrument' in arten, 'a rack with MIDI devices or effects but no instrument: %s' % r
    for e in r:
        bei = optionen(e).get('bei')
        assert bei is None or any(x[0] == bei for x in r), '%s is not beside %s' % (e[0], bei)
assert any(optionen(e).get('bei') for e in KETTE)

# A device that must not hear the chords gets a rack without the chord MIDI, and the other
# MIDI devices keep out of it while another rack has room.
from kette import ohne_akkorde  # noqa: E402
solo = [e[0] for e in KETTE if 'solo' in optionen(e)]
assert solo, 'no device plays without the chord MIDI'
for r in RACKS:
    if ohne_akkorde(r):
        andere = [e[0] for e in r if ARTEN[e[0]] == 'midi' and e[0] not in solo and not optionen(e).get('bei')]
        assert not andere, 'MIDI devices beside a solo one: %s' % andere
klein = [('kobrast', '', {'solo': 'x'}), ('mabrik', ''), ('gradel', ''), ('nimsel', ''), ('brontal', ''),
         ('ruckvel', ''), ('slabbe', ''), ('hallorn', ''), ('hazz', '')]
r = racks(klein)
assert [e[0] for e in r[0]] == ['kobrast', 'nimsel', 'ruckvel', 'hallorn'] and not ohne_akkorde(r[1]), r
# With no room left, another MIDI device may still join it.
voll = racks([('kobrast', '', {'solo': 'x'}), ('mabrik', ''), ('nimsel', '')])
assert [e[0] for e in voll[0]] == ['kobrast', 'mabrik', 'nimsel'], voll

# Devices that take the MIDI before them go to racks of their own while there are
# racks: a second one in a rack would take the first one's notes.
zwei = racks([('raskel', '', {'schluckt': 'x'}), ('marrel', '', {'schluckt': 'x'}), ('mabrik', ''),
              ('nimsel', ''), ('brontal', ''), ('ruckvel', ''), ('slabbe', ''), ('hallorn', ''), ('hazz', '')])
assert [sum('schluckt' in optionen(e) for e in r) for r in zwei] == [1, 1], zwei
assert all(sum('schluckt' in optionen(e) for e in r) <= 1 for r in RACKS), RACKS
assert not any(ohne_akkorde(r) and any('schluckt' in optionen(e) for e in r) for r in RACKS), RACKS
# More of them than the chain's length asks racks for: a rack for each.
drei = racks([('raskel', '', {'schluckt': 'x'}), ('marrel', '', {'schluckt': 'x'}), ('pursel', '', {'schluckt': 'x'}),
              ('nimsel', ''), ('brontal', ''), ('dulvar', '')])
assert [sum('schluckt' in optionen(e) for e in r) for r in drei] == [1, 1, 1], drei

# Chains racks() refuses, each with its reason.
zu_wenig = [e for e in KETTE if ARTEN[e[0]] != 'instrument'][:9] + [('nimsel', '')]
for kette, grund in [([('gibtsnicht', '')], 'not a device'), (zu_wenig, 'instruments'),
                     ([('zirkovnotes', '', {'bei': 'zirkov'}), ('nimsel', '')], 'not a device of its own'),
                     ([('nimsel', '', {'solo': 'x'})], 'only a MIDI device'),
                     ([('raskel', '', {'schluckt': 'x'}), ('marrel', '', {'schluckt': 'x'}), ('nimsel', '')],
                      'instruments')]:
    try:
        racks(kette)
    except ValueError as f:
        assert grund in str(f), f
    else:
        raise AssertionError('racks() took %s' % [e[0] for e in kette])
print('ok')
