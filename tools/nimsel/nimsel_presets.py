"""The 129 Nimsel factory presets, grouped by category, in table order.

Each row: name, description, changes from the parameter defaults. Family keys
(on, lev, oct, wave, fifth) take one value for all five voices or a list of
five. Waves: 0 Square, 1 Saw, 2 Shark, 3 Triangle, 4 Sine. Play modes:
0 RR Forward, 1 RR Reverse, 2 RR Random, 3 Uni Staccato, 4 Uni Legato, 5 Uni Mono.
LFO shapes: 0 Sine, 1 Saw, 2 Ramp, 3 Square, 4 Wander.
"""

PADS = [
    ("Slow Tide", "Five detuned saws behind a soft lowpass, wide plate reverb.",
     dict(v2wave=0, v3wave=3, v4wave=0, v5wave=3, osclev=0.45, cutoff=1800, reso=0.15, aatt=900, adec=1500,
          arel=2500, rvamt=0.7, rvmix=0.3, spread=0.9, drift=0.35, pmode=4, gain=-10.7)),
]

BASS = [
    ("Mono Sub", "A pure sine sub with a square sub-octave underneath, gliding in mono.",
     dict(wave=4, sublev=0.5, subshape=1, cutoff=700, reso=0.1, aatt=2, asus=0.9, arel=150, rvmix=0,
          pmode=5, glide=0.25, gain=-20.7)),
]

KATEGORIEN = [
    ("Pads", PADS),
    ("Bass", BASS),
]
