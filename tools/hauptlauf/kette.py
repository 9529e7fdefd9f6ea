"""The main job's tarn512 chains: every device that is built, in the order the
chain plays them (MIDI devices first, then instruments, then effects).

To add a device, add one line at its place: its id as in the device table and
a few words for the report. An optional third item is a function that returns
the device's own state bytes; without one the device starts from its defaults
("Follow" is on by default for every device that follows the bus).

One tarn512 holds 8 devices. A longer list is played by several tarn512 side by
side on the Maestrel's MIDI, their outputs mixed (two instruments on one track):
KETTE is cut into RACKS of up to 8, and each rack's effects take the audio of
the instruments in the same rack, so every rack keeps at least one instrument
or MIDI device before its effects.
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
    ("yendle", "Reharmoniser, no take yet: passes its input, defaults, follow on"),
    ("kobrast", "Surprisal line from its start phrase, default curve, follow on"),
    ("zirkovnotes", "Notes from the Zirkov hits of its rack, defaults, follow on"),
    ("zephal", "Circle sequencer (stand-in script): one held note, pole 1 bends the next instrument's cutoff"),
    ("amblet", "Chord partner, its start values, follow on"),
    ("mumbel", "Gesture looper, the tracks of its first preset, follow on", lambda: _mumbel()),
    ("vrell", "Collatz phrases of 27 over seven phrases, defaults, follow on"),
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
    ("mammet", "Built-in drone re-rendered in groups of partials, played as notes in the key", lambda: _mammet()),
    ("scrivel", "Table resynthesis, its default factory sound"),
    ("zirkov", "Drum circle, its start pattern with the transport"),
    ("cantil", "Sung voices, defaults (sounds when factory or user sets are installed)"),
    ("clippet", "Sample player in single-zone mode, defaults (silent until a file is loaded)"),
    ("wexen", "Coupled oscillators, driven by the chain before it"),
    # effects
    ("slabbe", "Plate at its defaults, its fundamental on the key's root"),
    ("ruckvel", "Reverb at its defaults, key following on"),
    ("hallorn", "Resonator bank at its defaults, ringing in the key"),
    ("hazz", "Spectral freeze and snap at its defaults, snapping to the key"),
    ("stripel", "Vocoder at its defaults, its bands in the key"),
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


def _effekte():
    """The effect ids, as the device table declares each row's kind."""
    import os
    import re
    pfad = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src', 'Geraete.cpp')
    text = open(pfad, encoding='utf-8').read()
    return set(re.findall(r'kGeraeteId_(\w+)\s*,[^;]*ModulArt::effekt', text))


EFFEKTE = _effekte()


def racks(kette=None, groesse=8):
    """KETTE cut into tarn512 chains of at most `groesse` devices: the sources (MIDI devices and
    instruments) are dealt out in order, then the effects, each to the rack with the fewest."""
    kette = KETTE if kette is None else kette
    quellen = [e for e in kette if e[0] not in EFFEKTE]
    effekte = [e for e in kette if e[0] in EFFEKTE]
    n = max(1, -(-len(kette) // groesse))
    aus = [[] for _ in range(n)]
    for i, e in enumerate(quellen):
        aus[i * n // max(1, len(quellen))].append(e)
    for e in effekte:
        min(aus, key=len).append(e)
    return [r for r in aus if r]


RACKS = racks()
