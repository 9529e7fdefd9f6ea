"""The main job's tarn512 chain: every device that is built, in the order the
chain plays them (MIDI devices first, then instruments, then effects).

To add a device, add one line at its place: its id as in the device table and
a few words for the report. An optional third item is a function that returns
the device's own state bytes; without one the device starts from its defaults
("Follow" is on by default for every device that follows the bus).
"""

KETTE = [
    # MIDI devices
    # instruments
    ("dulvar", "Struck plate, full kernel, bloom 0.6"),
    ("brontal", "String body, strike, four voices"),
    ("nimsel", "Follow on, default sound"),
    ("fidrin", "Stochastic breakpoints, four voices, defaults"),
    ("quillon", "Walsh functions, its first preset"),
    ("trisk", "Struck spring chains read as wavetables, defaults"),
    ("wexen", "Coupled oscillators, driven by the chain before it"),
    # effects
    ("ruckvel", "Reverb at its defaults, key following on"),
    ("hallorn", "Resonator bank at its defaults, ringing in the key"),
]
