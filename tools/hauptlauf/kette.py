"""The main job's tarn512 chains: every device that is built, in the order the
chain plays them (MIDI devices first, then instruments, then effects).

To add a device, add one line at its place: its id as in the device table and
a few words for the report. An optional third item is a dict of:
  "zustand": a function that returns the device's own state bytes; without one
             the device starts from its defaults ("Follow" is on by default for
             every device that follows the bus);
  "bei":     the id of the device it works on, whose rack it joins;
  "still":   why it may stay silent from these settings (a user's file, ...),
             named in the report when the song did not hear it;
  "unstet":  why its output is not yet the same from run to run; the report names
             it, and the test of two runs compares the racks without such devices;
  "solo":    why the device must not hear the chord MIDI (it falls silent while a
             player plays, say): its rack gets none, only the transport, as a DAW
             track that does not hear the chord track, and holds no other MIDI device
             while another rack has room;
  "schluckt": why the device takes the MIDI before it as its own input and passes
             none of it on: it plays first among its rack's MIDI devices, so what
             the others send still reaches the instruments.

One tarn512 holds 8 devices. A longer list is played by several tarn512 side by
side on the Maestrel's MIDI, their outputs mixed (two instruments on one track):
racks() deals KETTE out so that every rack's MIDI devices have instruments after
them to play their notes and every effect has instruments before it.
"""

KETTE = [
    # MIDI devices
    ("qiv", "Family sequencer in MPE, its first preset, follow on"),
    ("gradel", "Endless staircase of three walkers, its first preset, follow on"),
    ("quasten", "Riff and stab grooves, its first pattern, follow on"),
    ("lorrim", "Drawn line in planed triads, defaults, follow on"),
    ("zibble", "Boogie left hand and stabs over twelve bars, defaults, follow on"),
    ("logrith", "Self-referential rule phrase, defaults, follow on"),
    ("ovelt", "Three walkers on an endless staircase, defaults, follow on"),
    ("mabrik", "Tone row in 3+3+2, defaults, follow on"),
    ("yendle", "Reharmoniser, no take yet: passes its input, defaults, follow on",
     {"still": "reharmonises a take the user records; none is recorded"}),
    ("kobrast", "Surprisal line from its start phrase, default curve, follow on, in a rack without the chord MIDI",
     {"solo": "falls silent while it hears playing, and the song's chords are held throughout"}),
    ("zirkovnotes", "Notes from the Zirkov hits of its rack, defaults, follow on",
     {"bei": "zirkov"}),
    ("zephal", "Circle sequencer (stand-in script): one held note, pole 1 bends the next instrument's cutoff"),
    ("amblet", "Chord partner, its start values, follow on"),
    ("mumbel", "Gesture looper, the tracks of its first preset, follow on", {"zustand": lambda: _mumbel()}),
    ("vrell", "Collatz phrases of 27 over seven phrases, defaults, follow on"),
    ("raskel", "Guitar strums of preset 0's pattern, Target Mode Auto (links only to a Brontal after it in its rack), follow on",
     {"schluckt": "strums the chord it hears"}),
    ("pinnet", "Self-similar row at five speeds, its first preset, follow on",
     {"schluckt": "plays its row in place of the notes it hears"}),
    ("marrel", "Heaviest pulses of a metric cycle, its first preset, follow on",
     {"schluckt": "takes the notes it hears as its chord"}),
    ("pursel", "Voices pursuing in tempo canon, its first preset, follow on",
     {"schluckt": "plays its canon in place of the notes it hears"}),
    ("tessaro", "Tiled canon of two voices, its first preset, follow on",
     {"schluckt": "plays its tiling in place of the notes it hears"}),
    ("terrin", "Ground line and figures landing on the bar, its first preset, follow on",
     {"schluckt": "takes the notes it hears into its figures"}),
    ("sibbo", "Motif in seeded variations, its first preset, follow on",
     {"schluckt": "takes the notes it hears for its motif"}),
    ("mockel", "Walk over its built-in phrase, its first preset, follow on",
     {"schluckt": "learns the notes it hears into its memory"}),
    ("knottel", "Chaotic walk in the key, its first preset, follow on",
     {"schluckt": "plays its walk in place of the notes it hears"}),
    ("twangel", "Plucked string read as notes, its first preset, follow on",
     {"schluckt": "twangs its string with the notes it hears"}),
    ("latticor", "Scaffold line in three layers, its first preset, follow on",
     {"schluckt": "plays its scaffold in place of the notes it hears"}),
    # instruments
    ("dulvar", "Struck plate, full kernel, bloom 0.6"),
    ("brontal", "String body, strike, four voices"),
    ("nimsel", "Follow on, default sound"),
    ("ombrel", "Drones and tones, follow on, default sound"),
    ("fidrin", "Stochastic breakpoints, four voices, defaults"),
    ("vosk", "Sung lyrics, one syllable per note, defaults"),
    ("quillon", "Walsh functions, its first preset"),
    ("harlume", "64 partials, its default table"),
    ("trisk", "Struck spring chains read as wavetables, defaults"),
    ("drubb", "Bass synthesiser and figure, defaults (the figure plays with the transport)"),
    ("mammet", "Built-in drone re-rendered in groups of partials, played as notes in the key",
     {"zustand": lambda: _mammet()}),
    ("scrivel", "Table resynthesis, its default factory sound"),
    ("zirkov", "Drum circle, its start pattern with the transport"),
    ("cantil", "Sung voices, defaults (sounds when factory or user sets are installed)",
     {"still": "needs a voice set installed by the user"}),
    ("clippet", "Sample player in single-zone mode, defaults (silent until a file is loaded)",
     {"still": "needs a sample file loaded by the user"}),
    ("colvane", "Partial lattice voice, its first preset, follow on"),
    ("hettle", "Resynthesised built-in source, defaults, follow on"),
    ("tamberl", "Percussion machine, its example pattern with the transport", {"zustand": lambda: _tamberl()}),
    ("gemmel", "Drawn-shape synthesiser, default outlines, follow on"),
    ("snarel", "Chord patterns on its rhythm mask with the transport, defaults, follow on"),
    ("sorvel", "Two aged layers per voice, swell and scrub with the transport, defaults, follow on"),
    ("surlow", "Program 0, the Maestrel's chords on layer A, key from the bus"),
    ("wexen", "Coupled oscillators, driven by the chain before it"),
    # effects
    ("slabbe", "Plate at its defaults, its fundamental on the key's root"),
    ("ruckvel", "Reverb at its defaults, key following on"),
    ("hallorn", "Resonator bank at its defaults, ringing in the key"),
    ("hazz", "Spectral freeze and snap at its defaults, snapping to the key"),
    ("stripel", "Vocoder at its defaults, its bands in the key, speaking with the voices of its rack, Vosk's among them",
     {"bei": "vosk"}),
    ("glazard", "Spectral slots at their defaults (Smear in slot 1), key and chord following on"),
    ("tinctor", "Reso voices on the bus chord at its defaults, follow on"),
    ("caromel", "Slices and echoes on the transport at its defaults, key and chord following on"),
]


def _mumbel():
    """Mumbel's device state: the four tracks of its first factory preset (a device
    without tracks stays silent)."""
    import json
    import os
    import struct
    pfad = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'mumbel_daten.js')
    text = open(pfad, encoding='utf-8').read()
    daten = json.loads(text[text.index('{'):text.rindex('}') + 1])
    spuren = ','.join(daten['presets']['werk'][0]['t'])
    z = json.dumps({'v': 1, 'presets': '', 'tracks': spuren}, separators=(',', ':'))
    xml = ('<QIVSEQ programm="0"><P v_folgen="1"/><Z>%s</Z></QIVSEQ>' % z).encode() + b'\0'
    return struct.pack('<II', 0x21324356, len(xml)) + xml


def _mammet():
    """Mammet's device state: follow on and the built-in drone (an empty sound path); a
    device from its defaults holds no sound and stays silent."""
    import struct
    def text(t):
        return t.encode() + b'\0'
    return (struct.pack('<ii', 0x51495656, 1) + text('mammet') + struct.pack('<ii', 0, 0)
            + struct.pack('<iii', 1, 1, 0) + text('') + struct.pack('<iii', 0, 0x55494752, 100))


def _tamberl():
    """Tamberl's device state with an empty kernel text: the kernel then takes its example
    pattern with the hits (a device from its defaults holds no hits and stays silent)."""
    import struct
    def text(t):
        return t.encode() + b'\0'
    return (struct.pack('<ii', 0x51495656, 1) + text('tamberl') + struct.pack('<iii', 0, 0, 0) + text('')
            + struct.pack('<ii', 0x55494752, 100))


def optionen(eintrag):
    return eintrag[2] if len(eintrag) > 2 else {}


def ohne_akkorde(rack):
    """Whether the rack gets no chord MIDI: it holds a device marked "solo"."""
    return any('solo' in optionen(e) for e in rack)


def _arten():
    """Each device id's kind as the device table declares its row: "midi", "instrument" or "effekt"."""
    import os
    import re
    pfad = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src', 'Geraete.cpp')
    text = open(pfad, encoding='utf-8').read()
    arten = {}
    for zeile in re.findall(r't\.push_back\((.*?)\);', text, re.S):
        m = re.search(r'kGeraeteId_(\w+)', zeile) or re.search(r'"(\w+)"', zeile)
        art = re.search(r'ModulArt::(\w+)', zeile)
        if m:
            arten[m.group(1)] = 'midi' if zeile.startswith('seqZeile') else (art.group(1) if art else None)
    return arten


ARTEN = _arten()
EFFEKTE = {i for i, a in ARTEN.items() if a == 'effekt'}
ORDNUNG = {'midi': 0, 'instrument': 1, 'effekt': 2}


def racks(kette=None, groesse=8):
    """KETTE dealt out to as few tarn512 chains of at most `groesse` devices as hold it, and
    at least one for every device marked "schluckt" (two in one rack would silence the first) besides
    the rack without the chord MIDI: the
    instruments first, evenly, then every device that works on another into that device's rack,
    then the MIDI devices and the effects, each to the rack with the fewest of its kind (the
    "solo" ones first, the other MIDI devices to racks without them while there is room). So
    every rack has instruments after its MIDI devices and before its effects. Each rack plays
    its MIDI devices (those marked "schluckt" first), then its instruments, then its effects,
    each group in KETTE's order."""
    kette = KETTE if kette is None else kette
    ids = [e[0] for e in kette]
    for e in kette:
        if ARTEN.get(e[0]) not in ORDNUNG:
            raise ValueError('%s: not a device of the device table' % e[0])
        bei = optionen(e).get('bei')
        if bei is not None and (bei not in ids or optionen(kette[ids.index(bei)]).get('bei')):
            raise ValueError('%s works on %s, which is not a device of its own in the chain' % (e[0], bei))
    instrumente = [e for e in kette if ARTEN[e[0]] == 'instrument']
    # Each device that takes the MIDI before it needs a rack of its own, and not the one
    # without the chord MIDI: the device playing before the solo one would silence it.
    schluckend = sum(1 for e in kette if 'schluckt' in optionen(e))
    solo = 1 if any('solo' in optionen(e) for e in kette) else 0
    n = max(1, -(-len(kette) // groesse), schluckend + solo if schluckend else 0)
    if len(instrumente) < n:
        raise ValueError('%d racks (%d devices, %d of them taking the MIDI before them) need at least %d '
                         'instruments, not %d' % (n, len(kette), schluckend, n, len(instrumente)))
    aus = [[] for _ in range(n)]

    def lege(e, wohin):
        if len(aus[wohin]) >= groesse:
            raise ValueError('the rack of %s is full' % e[0])
        aus[wohin].append(e)

    def wenigste(art, meiden=False, schluckend=False):
        frei = [i for i in range(n) if len(aus[i]) < groesse]
        if not frei:
            raise ValueError('the chain does not fit into %d racks' % n)
        if meiden and any(not ohne_akkorde(aus[i]) for i in frei):
            frei = [i for i in frei if not ohne_akkorde(aus[i])]
        # Two devices that take the MIDI before them in one rack: the second
        # would take the first one's notes and pass none of them on.
        return min(frei, key=lambda i: (sum(1 for x in aus[i] if 'schluckt' in optionen(x)) if schluckend else 0,
                                        sum(1 for x in aus[i] if ARTEN[x[0]] == art), len(aus[i]), i))

    for e in instrumente:
        if 'bei' not in optionen(e):
            lege(e, wenigste('instrument'))
    for e in kette:
        bei = optionen(e).get('bei')
        if bei is not None:
            lege(e, next(i for i, r in enumerate(aus) if any(x[0] == bei for x in r)))
    for e in kette:
        if 'solo' in optionen(e):
            if ARTEN[e[0]] != 'midi' or 'bei' in optionen(e):
                raise ValueError('%s: only a MIDI device of its own can play without the chord MIDI' % e[0])
            lege(e, wenigste('midi', meiden=True))
    for art in ('midi', 'effekt'):
        frei = [e for e in kette if ARTEN[e[0]] == art and 'bei' not in optionen(e) and 'solo' not in optionen(e)]
        for e in sorted(frei, key=lambda e: 'schluckt' not in optionen(e)):
            lege(e, wenigste(art, meiden=art == 'midi', schluckend='schluckt' in optionen(e)))
    for r in aus:
        if sum(1 for e in r if 'schluckt' in optionen(e)) > 1:
            raise ValueError('%s take the MIDI before them in one rack'
                             % ', '.join(e[0] for e in r if 'schluckt' in optionen(e)))
    return [sorted(r, key=lambda e: (ORDNUNG[ARTEN[e[0]]], 'schluckt' not in optionen(e), ids.index(e[0])))
            for r in aus if r]


RACKS = racks()
