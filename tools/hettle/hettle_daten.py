#!/usr/bin/env python3
"""Single source of the Hettle parameter rows, factory presets and partial
harmonic numbers.

    hettle_daten.py             rewrite kern/hettle/HettleTabellen.inc
    hettle_daten.py --pruefe    exit 1 when the include is out of date

Four presets are fixed in full (rows 0, 26, 41, 58); every other row is a set
of changes from one of them, chosen to fit its name.
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from cpp_text import cfloat, cstr  # noqa: E402
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "hettle", "HettleTabellen.inc")

# id, label, min, max, default, skew, unit, integer
PARAM = [
    ("source", "Source", 0, 6, 0, 1, "", True),
    ("osc_wave", "Wave", 0, 2, 0, 1, "", True),
    ("osc_shape", "Shape", 0, 1, 0.22, 1, "%", False),
    ("resynth", "Harmonics", 0, 1, 0.68, 1, "%", False),
    ("scan", "Position", 0, 1, 0.36, 1, "%", False),
    ("motion", "Motion", -1, 1, 0.24, 1, "%", False),
    ("tilt", "Tilt", -1, 1, 0, 1, "%", False),
    ("stretch", "Stretch", -1, 1, 0.25, 1, "%", False),
    ("unison", "Unison", 1, 7, 1, 1, "", True),
    ("detune", "Detune", 0, 1, 0.22, 1, "%", False),
    ("halo", "Halo", 0, 1, 0, 1, "%", False),
    ("sub", "Sub", 0, 1, 0.86, 1, "%", False),
    ("flt_mode", "Filter", 0, 7, 1, 1, "", True),
    ("flt_cut", "Cutoff", 20, 20000, 6500, 3.2, "Hz", False),
    ("flt_reso", "Resonance", 0, 1, 0.24, 1, "%", False),
    ("flt_env", "Filter Env", -1, 1, 0.32, 1, "%", False),
    ("shift", "Throat", -24, 24, 0, 1, "st", False),
    ("formant", "Character", 0, 1, 0.72, 1, "%", False),
    ("drive", "Drive", 0, 1, 0.56, 1, "%", False),
    ("attack", "Attack", 1, 2000, 2.5, 2.5, "ms", False),
    ("decay", "Decay", 20, 5000, 850, 2.2, "ms", False),
    ("sustain", "Sustain", 0, 1, 0.74, 1, "%", False),
    ("release", "Release", 10, 3500, 160, 2.2, "ms", False),
    ("focus_mix", "Focus Mix", 0, 1, 0.75, 1, "%", False),
    ("focus_amt", "Focus", 0, 1, 0.5, 1, "%", False),
    ("sweep_depth", "Sweep", 0, 1, 0.36, 1, "%", False),
    ("sweep_speed", "Sweep Rate", -1, 1, 0.24, 1, "%", False),
    ("tame_amt", "Tame", 0, 1, 0.48, 1, "%", False),
    ("tame_mode", "Tame Mode", 0, 2, 0, 1, "", True),
    ("sparkle", "Sparkle", 0, 1, 0.58, 1, "%", False),
    ("width", "Width", 0, 1, 0.54, 1, "%", False),
    ("volume", "Volume", -24, 6, 0, 1, "dB", False),
    ("snap", "Punch", 0, 1, 0.52, 1, "%", False),
    ("noise", "Grit", 0, 1, 0.08, 1, "%", False),
    ("pinch", "Sub Punch", 0, 1, 0.42, 1, "%", False),
    ("flt_move", "Filter Mod", -1, 1, 0, 1, "%", False),
    ("focus_tune", "Focus Tune", -12, 12, 0, 1, "st", False),
    ("focus_wide", "Focus Wide", 0, 1, 0.18, 1, "%", False),
    ("sweep_bands", "Bands", 0, 1, 0.42, 1, "%", False),
    ("sweep_phase", "Comb Pos", 0, 1, 0.25, 1, "%", False),
    ("sweep_scale", "Hz / Oct", 0, 1, 0.76, 1, "%", False),
    ("sweep_blur", "Smear", 0, 1, 0, 1, "%", False),
    ("hold", "Hold", 0, 1, 0, 1, "", True),
    ("glitch", "Glitch", 0, 1, 0.32, 1, "%", False),
    ("freq_shift", "Freq Shift", -500, 500, 0, 1, "Hz", False),
    ("tame_hold", "Freeze", 0, 1, 0, 1, "", True),
    ("tame_low", "Low Cut", 20, 8000, 180, 3, "Hz", False),
    ("tame_high", "High Cut", 500, 20000, 18000, 2.2, "Hz", False),
    ("tame_gate", "Gate", 0, 1, 0.14, 1, "%", False),
    ("tame_atk", "Response", 0.5, 50, 5, 1.8, "ms", False),
    ("tame_rel", "Release Ms", 2, 150, 26, 1.8, "ms", False),
    ("focus_wave", "Ref Wave", 0, 1, 0, 1, "", True),
    ("focus_win", "Focus Win", 0, 3, 0, 1, "", True),
    ("tame_win", "Tame Win", 0, 2, 0, 1, "", True),
    ("pocket", "Pocket", 0, 1, 1, 1, "", True),
    ("mono", "Voicing", 0, 1, 1, 1, "", True),
]
IDS = [p[0] for p in PARAM]

# Harmonic number of each of the 64 partial slots.
HARM = list(range(2, 43)) + [44, 46, 48, 50, 53, 56, 59, 62, 66, 70, 74, 78, 83, 88, 94, 100,
                             107, 114, 122, 130, 140, 150, 162]

# Sources 0..5: OIL DRUM, DJENT, THROAT, AMEN, IRON, PLASMA; 6 the user sample.
# Waves 0 saw, 1 pulse, 2 triangle. Filters 0 off, 1 LP 24, 2 LP 12, 3 band,
# 4 HP 12, 5 notch, 6 vowel, 7 comb. Tame modes 0 tame, 1 isolate, 2 lift highs.
# The stage A window is 1024 << focus_win, the stage B window 512 << tame_win.
FEST = {
    0: [0, 0, 0.3, 0.68, 0.34, 0.22, 0.18, 0.15, 1, 0.12, 0, 0.9, 1, 8500, 0.22, 0.28, -2, 0.78, 0.68, 1.5,
        840, 0.78, 130, 1, 0.5, 0, 0, 0.28, 0, 0.66, 0.48, 0, 0.66, 0.1, 0.46, 0, 0, 0.18, 0.36, 0.2, 0.78,
        0, 0, 0.25, 0, 0, 220, 18000, 0.14, 5, 24, 0, 0, 0, 1, 1],
    26: [0, 0, 0.22, 0.74, 0.36, 0.2, 0.14, 0.12, 1, 0.1, 0, 0.9, 0, 16000, 0.15, 0, -2, 0.8, 0.66, 1.5,
         860, 0.78, 135, 1, 0.5, 0, 0, 0, 0, 0.64, 0.48, 0, 0.64, 0.08, 0.46, 0, 0, 0.16, 0.36, 0.2, 0.78,
         0, 0, 0.25, 0, 0, 220, 18000, 0.14, 5, 24, 0, 0, 0, 1, 1],
    41: [5, 0, 0.4, 0.62, 0.48, 0.36, 0.22, 0.34, 3, 0.32, 0.14, 0.92, 5, 1600, 0.44, 0.38, 1, 0.8, 0.76, 1.8,
         1200, 0.8, 175, 0.82, 0.56, 0.64, 0.34, 0.58, 0, 0.74, 0.64, 0, 0.62, 0.28, 0.46, -0.35, 0, 0.32, 0.48,
         0.32, 0.8, 0.1, 0, 0.76, 145, 0, 240, 18000, 0.12, 4, 24, 0, 1, 1, 1, 1],
    58: [2, 0, 0.26, 0.76, 0.62, 0.38, 0.28, 0.14, 5, 0.4, 0.94, 0, 6, 1100, 0.42, 0.34, 7, 0.88, 0.42, 85,
         2800, 0.86, 940, 0.46, 0.42, 0.54, 0.16, 0.88, 1, 0.94, 0.92, 2.2, 0.08, 0.18, 0, 0.26, 12, 0.64, 0.46,
         0.4, 0.9, 0.38, 0, 0.2, 0, 0, 220, 19500, 0.16, 10, 60, 0, 2, 2, 0, 0],
}

# (name, category, base row, changes)
AUTOR = {
    1: ("Sub-Zero Roller", "BASS", 0, dict(osc_wave=2, osc_shape=0.05, resynth=0.3, sub=1.0, flt_cut=900, flt_reso=0.1,
                                             flt_env=0.12, drive=0.3, decay=1400, sustain=0.9, pinch=0.7, snap=0.4, sparkle=0.2)),
    2: ("Sync Fang Tear", "BASS", 0, dict(osc_shape=0.86, flt_mode=2, flt_cut=5200, flt_reso=0.46, flt_env=0.52, drive=0.84,
                                            tame_amt=0.52, noise=0.16, glitch=0.4, sweep_depth=0.2)),
    3: ("Iron Piston Pluck", "BASS", 0, dict(source=4, osc_wave=1, osc_shape=0.35, flt_cut=2400, flt_env=0.7, decay=260,
                                               sustain=0.12, release=90, snap=0.9, pinch=0.66, drive=0.6)),
    4: ("Halftime Brontal", "BASS", 0, dict(source=1, resynth=0.78, scan=0.5, motion=0.12, flt_cut=3200, flt_reso=0.34,
                                              drive=0.82, decay=1600, release=260, sub=0.95, noise=0.14, sweep_depth=0.3,
                                              sweep_speed=0.12)),
    5: ("Crunch Spine 172", "BASS", 0, dict(source=1, osc_wave=1, osc_shape=0.62, drive=0.92, noise=0.3, flt_mode=3,
                                              flt_cut=1800, flt_reso=0.5, tame_amt=0.62, glitch=0.54, snap=0.72)),
    6: ("Oil Drum Impact", "BASS", 0, dict(source=0, resynth=0.92, osc_shape=0.1, flt_cut=4200, flt_env=0.6, decay=420,
                                             sustain=0.2, release=220, snap=1.0, pinch=0.9, drive=0.62, sub=0.8)),
    7: ("Acid Ladder Bite", "BASS", 0, dict(flt_mode=1, flt_cut=700, flt_reso=0.86, flt_env=0.84, decay=320, sustain=0.3,
                                              drive=0.74, resynth=0.38, sub=0.5, osc_shape=0.12)),
    8: ("West-Coast Fold Sub", "BASS", 0, dict(osc_wave=2, osc_shape=0.78, resynth=0.44, flt_mode=2, flt_cut=2600,
                                                 flt_reso=0.2, sub=0.96, drive=0.48, tilt=0.42)),
    9: ("Deep Throat Growl", "BASS", 0, dict(source=2, resynth=0.86, shift=-9, formant=0.94, flt_mode=6, flt_cut=1200,
                                               flt_reso=0.52, motion=0.48, drive=0.72, flt_move=0.3)),
    10: ("Dual Notch Reese", "REESE", 0, dict(unison=3, detune=0.42, flt_mode=5, flt_cut=900, flt_reso=0.58, flt_env=0.1,
                                                flt_move=0.46, sustain=0.92, decay=2200, release=240)),
    11: ("Infinite Oct Reese", "REESE", 0, dict(unison=4, detune=0.36, stretch=0.6, shift=12, flt_cut=5400, sub=0.7,
                                                  sweep_depth=0.44, sweep_speed=0.06, sustain=0.94, decay=2600)),
    12: ("Wide Detune Terror", "REESE", 0, dict(unison=7, detune=0.78, width=0.96, drive=0.8, flt_cut=4800, flt_reso=0.3,
                                                  sustain=0.9, noise=0.18, tame_amt=0.56)),
    13: ("Shadow Filter Reese", "REESE", 0, dict(unison=3, detune=0.3, flt_cut=480, flt_reso=0.44, flt_env=0.2,
                                                   flt_move=-0.52, tilt=-0.4, sustain=0.88, decay=2000, sparkle=0.28)),
    14: ("Vowel Talk Reese", "REESE", 0, dict(unison=2, detune=0.34, flt_mode=6, flt_cut=1400, flt_reso=0.62,
                                                flt_move=0.64, formant=0.9, motion=0.56, sustain=0.86)),
    15: ("Liquid Smear Reese", "REESE", 0, dict(unison=3, detune=0.26, sweep_depth=0.56, sweep_blur=0.7, sweep_speed=-0.18,
                                                  flt_mode=2, flt_cut=3600, drive=0.4, sustain=0.9, release=420)),
    16: ("Warm Tape Pulse Reese", "REESE", 0, dict(osc_wave=1, osc_shape=0.44, unison=2, detune=0.24, flt_mode=2,
                                                     flt_cut=2200, drive=0.5, tilt=-0.3, noise=0.12, sustain=0.9)),
    17: ("Dark Phrygian Reese", "REESE", 0, dict(unison=3, detune=0.46, shift=1, flt_cut=1300, flt_reso=0.36, tilt=-0.56,
                                                   sparkle=0.24, sustain=0.92, decay=2400, focus_tune=1)),
    18: ("Talking Vowel Morph", "FILTER", 0, dict(source=2, flt_mode=6, flt_cut=900, flt_reso=0.7, flt_move=0.82,
                                                    motion=0.7, formant=0.96, resynth=0.74)),
    19: ("Metallic Comb Pluck", "FILTER", 0, dict(source=4, flt_mode=7, flt_cut=3000, flt_reso=0.8, decay=380, sustain=0.1,
                                                    release=180, snap=0.84, stretch=0.52)),
    20: ("Erosion Band Ripper", "FILTER", 0, dict(flt_mode=3, flt_cut=1900, flt_reso=0.66, flt_env=0.62, noise=0.34,
                                                    drive=0.9, glitch=0.48, flt_move=0.4)),
    21: ("Screaming Ladder 24", "FILTER", 0, dict(flt_mode=1, flt_cut=2800, flt_reso=0.94, flt_env=0.6, drive=0.86,
                                                    decay=1100, sustain=0.7)),
    22: ("Hollow Pipe Comb", "FILTER", 0, dict(osc_wave=2, osc_shape=0.2, flt_mode=7, flt_cut=1600, flt_reso=0.68,
                                                 resynth=0.5, sustain=0.86, noise=0.2, sub=0.6)),
    23: ("Stereo Notch Carve", "FILTER", 0, dict(flt_mode=5, flt_cut=900, flt_reso=0.85, flt_move=0.8, width=0.9,
                                                   unison=2, detune=0.2)),
    24: ("Snappy Funk Envelope", "FILTER", 0, dict(flt_mode=2, flt_cut=600, flt_reso=0.56, flt_env=0.96, decay=210,
                                                     sustain=0.18, snap=0.86, release=110)),
    25: ("Highpass Tension", "FILTER", 0, dict(flt_mode=4, flt_cut=1500, flt_reso=0.48, flt_env=-0.4, sub=0.2,
                                                 pinch=0.1, sustain=0.88, flt_move=0.36)),
    27: ("Dispersion Sweep 8192", "FOCUS", 26, dict(focus_win=3, focus_amt=0.72, sweep_depth=0.66, sweep_speed=0.3,
                                                       stretch=0.5, focus_wide=0.4)),
    28: ("Pulse Bin Slicer", "FOCUS", 26, dict(osc_wave=1, osc_shape=0.5, focus_wave=1, focus_amt=0.8, glitch=0.5,
                                                  focus_win=1, tame_amt=0.3)),
    29: ("Foggy Phase Blur", "FOCUS", 26, dict(focus_win=2, focus_amt=0.62, focus_mix=0.86, sweep_blur=0.8,
                                                  sweep_depth=0.3, tilt=-0.3, release=380)),
    30: ("Fifth Phase Clash", "FOCUS", 26, dict(focus_tune=7, focus_amt=0.7, focus_wide=0.36, unison=2, detune=0.16,
                                                   drive=0.72)),
    31: ("Wide Stereo Phase Wall", "FOCUS", 26, dict(focus_wide=0.96, width=1.0, unison=5, detune=0.38, focus_amt=0.66,
                                                        focus_win=1)),
    32: ("Sci-Fi Linear Comb", "SWEEP", 0, dict(sweep_depth=0.9, sweep_speed=0.62, sweep_scale=0.1, sweep_bands=0.7,
                                                  sweep_phase=0.5, flt_cut=12000)),
    33: ("Focus Into Sweep", "SWEEP", 26, dict(sweep_depth=0.74, sweep_speed=0.34, focus_amt=0.6, sweep_bands=0.56,
                                                 focus_mix=0.7, focus_win=1)),
    34: ("Pure Crystal Drops", "CRYSTAL", 0, dict(source=5, osc_wave=2, osc_shape=0.3, resynth=0.84, tame_amt=0.72,
                                                    tame_mode=2, sparkle=0.86, decay=520, sustain=0.3, halo=0.4, sub=0.4,
                                                    drive=0.2)),
    35: ("Crystal Over Sub", "CRYSTAL", 0, dict(source=5, tame_amt=0.64, tame_mode=2, sparkle=0.8, sub=1.0, pinch=0.6,
                                                  halo=0.3, drive=0.3, resynth=0.8)),
    36: ("Frozen Throat Mold", "CRYSTAL", 0, dict(source=2, tame_hold=1, tame_amt=0.8, tame_mode=1, shift=-5,
                                                    formant=0.9, resynth=0.82, tame_win=1, sustain=0.9)),
    37: ("Silk Tamed Tearout", "CRYSTAL", 0, dict(source=1, tame_amt=0.9, tame_atk=2, tame_rel=60, drive=0.88,
                                                    flt_cut=7000, tame_win=1, noise=0.14)),
    38: ("High Whistle Isolator", "CRYSTAL", 0, dict(source=5, tame_mode=1, tame_amt=0.86, tame_low=2400, tame_high=16000,
                                                       tame_gate=0.3, sparkle=0.9, sub=0.3)),
    39: ("Glossy Metal Growl", "CRYSTAL", 0, dict(source=4, tame_amt=0.6, tame_mode=2, drive=0.8, motion=0.5,
                                                    flt_mode=6, flt_cut=2000, flt_reso=0.4, sparkle=0.74)),
    40: ("Water Bell Sub", "CRYSTAL", 0, dict(source=5, osc_wave=2, halo=0.6, stretch=0.42, decay=1800, sustain=0.4,
                                                release=600, sub=0.94, tame_mode=2, tame_amt=0.5, drive=0.18)),
    42: ("Dark Shift -95 Bell", "GLITCH", 41, dict(freq_shift=-95, source=4, flt_mode=1, flt_cut=2200, flt_reso=0.3,
                                                      decay=1600, sustain=0.36, release=600, tilt=-0.4, glitch=0.3,
                                                      halo=0.36)),
    43: ("Glitch Stem Machine", "GLITCH", 41, dict(freq_shift=0, source=3, glitch=1.0, snap=0.82, decay=300, sustain=0.42,
                                                      sweep_depth=0.4, noise=0.3)),
    44: ("Warm Ladder Maj9", "CHORDS", 58, dict(source=0, flt_mode=1, flt_cut=2600, flt_reso=0.3, attack=12, decay=1800,
                                                  sustain=0.8, release=700, shift=0, unison=2, halo=0.3, tame_mode=0,
                                                  tame_amt=0.4, focus_tune=0, volume=-2, drive=0.3)),
    45: ("Supersaw Glazard", "CHORDS", 58, dict(source=0, unison=7, detune=0.62, flt_mode=2, flt_cut=9000, halo=0.2,
                                                  attack=8, release=500, shift=0, width=1.0, tame_mode=0, tame_amt=0.36,
                                                  focus_tune=0, volume=-4)),
    46: ("Velvet Poly Brass", "CHORDS", 58, dict(source=3, flt_mode=1, flt_cut=1800, flt_env=0.56, attack=40, decay=900,
                                                   sustain=0.72, release=380, shift=0, unison=3, detune=0.2, halo=0.1,
                                                   focus_tune=0, tame_mode=0, tame_amt=0.3)),
    47: ("Colours In Sound", "CHORDS", 58, dict(source=5, flt_mode=3, flt_cut=2400, flt_move=0.5, motion=0.6, halo=0.5,
                                                  attack=30, release=800, shift=0, sweep_depth=0.6, sweep_speed=0.2)),
    48: ("Sub & Halo Bed", "CHORDS", 58, dict(sub=0.9, pinch=0.3, halo=1.0, flt_mode=2, flt_cut=3000, attack=60,
                                               release=1200, shift=0, unison=3, focus_tune=0)),
    49: ("Lush Pulse Voicing", "CHORDS", 58, dict(source=0, osc_wave=1, osc_shape=0.3, flt_mode=2, flt_cut=4200, unison=4,
                                                    detune=0.34, attack=20, release=650, shift=0, halo=0.4, focus_tune=0)),
    50: ("Glassy Maj7 Stack", "CHORDS", 58, dict(source=5, osc_wave=2, tame_mode=2, tame_amt=0.66, sparkle=1.0,
                                                   flt_mode=0, attack=6, decay=1400, sustain=0.6, release=900, shift=0,
                                                   halo=0.66)),
    51: ("Cinema Brass Swell", "CHORDS", 58, dict(source=3, flt_mode=1, flt_cut=1400, flt_env=0.7, attack=420,
                                                    decay=2400, sustain=0.84, release=1400, shift=0, unison=4, detune=0.26,
                                                    drive=0.5, halo=0.2, focus_tune=0, volume=0)),
    52: ("Diamond Pluck Keys", "KEYS", 58, dict(source=5, osc_wave=2, attack=1.5, decay=420, sustain=0.12, release=320,
                                                  shift=0, unison=1, tame_mode=2, tame_amt=0.7, snap=0.7, halo=0.5,
                                                  flt_mode=0, focus_tune=0)),
    53: ("Plucked Comb Harp", "KEYS", 58, dict(source=4, flt_mode=7, flt_cut=2600, flt_reso=0.74, attack=1.2, decay=900,
                                                 sustain=0.05, release=600, shift=0, unison=1, snap=0.6, halo=0.2)),
    54: ("Vowel Shimmer Arp", "KEYS", 58, dict(source=2, flt_mode=6, flt_cut=1800, flt_reso=0.5, flt_move=0.7, attack=2,
                                                 decay=300, sustain=0.3, release=260, shift=0, unison=2, halo=0.7,
                                                 sparkle=0.9)),
    55: ("Crystal Kalimba", "KEYS", 58, dict(source=4, osc_wave=2, osc_shape=0.1, stretch=0.36, attack=1, decay=700,
                                               sustain=0.0, release=420, shift=0, unison=1, halo=0.24, tame_mode=2,
                                               tame_amt=0.6, flt_mode=0, snap=0.8)),
    56: ("Sync Bell Keys", "KEYS", 58, dict(source=0, osc_shape=0.8, attack=1.5, decay=1200, sustain=0.2, release=700,
                                              shift=0, unison=2, halo=0.44, freq_shift=0, flt_mode=2, flt_cut=6500,
                                              stretch=0.3)),
    57: ("Crisp Garage Stab", "KEYS", 58, dict(source=3, osc_wave=1, osc_shape=0.24, flt_mode=2, flt_cut=3400,
                                                 flt_env=0.7, attack=1, decay=180, sustain=0.0, release=140, shift=0,
                                                 unison=3, detune=0.28, snap=0.9, halo=0.1, drive=0.6)),
    59: ("Frozen Halo Pad", "PADS", 58, dict(tame_hold=1, tame_mode=0, tame_amt=0.7, halo=1.0, attack=600, release=2200,
                                               shift=0, source=5, flt_cut=2400, focus_tune=0)),
    60: ("Deep 8192 Phase Cloud", "PADS", 58, dict(focus_win=3, focus_amt=0.7, focus_mix=0.8, focus_wide=0.9, source=0,
                                                     flt_mode=1, flt_cut=1600, attack=900, release=2600, shift=-12,
                                                     tilt=-0.3, sweep_blur=0.6)),
    61: ("Cathedral Shimmer", "PADS", 58, dict(shift=12, halo=0.9, sparkle=1.0, tame_mode=2, tame_amt=0.7, attack=700,
                                                 release=3200, width=1.0, flt_mode=0, unison=6, source=5)),
    62: ("Breathy Silk Veil", "PADS", 58, dict(noise=0.46, source=2, flt_mode=3, flt_cut=2200, flt_reso=0.3, attack=500,
                                                 release=1800, shift=0, halo=0.4, tame_amt=0.5, tilt=-0.2)),
    63: ("Harmonic Glass Horizon", "PADS", 58, dict(source=5, resynth=1.0, stretch=0.2, halo=0.8, osc_wave=2,
                                                      tame_mode=2, tame_amt=0.6, attack=1200, release=3000, shift=0,
                                                      sweep_depth=0.3, sweep_speed=0.08)),
}
NAMEN_FEST = {0: ("Laser Saw Bass", "BASS"), 26: ("Pure Saw Focus 1024", "FOCUS"),
              41: ("Freq Shift +145 Tear", "GLITCH"), 58: ("Pure Crystal Choir", "PADS")}


def presets():
    zeilen = []
    for r in range(64):
        if r in FEST:
            name, kat = NAMEN_FEST[r]
            werte = list(FEST[r])
        else:
            name, kat, basis, aend = AUTOR[r]
            werte = list(FEST[basis])
            for k, v in aend.items():
                werte[IDS.index(k)] = v
            werte[IDS.index("mono")] = 1 if r <= 43 else 0
            werte[IDS.index("hold")] = 0
            werte[IDS.index("tame_hold")] = 1 if r in (36, 59) else 0
        for i, p in enumerate(PARAM):
            assert p[2] <= werte[i] <= p[3], (r, p[0], werte[i])
            assert not p[7] or float(werte[i]).is_integer(), (r, p[0])
        assert len(werte) == 56
        zeilen.append((name, kat, werte))
    assert len({tuple(z[2]) for z in zeilen}) == 64, "two presets alike"
    assert len({z[0] for z in zeilen}) == 64
    return zeilen


def include_text():
    z = ["// Generated by tools/hettle/hettle_daten.py; do not edit.", ""]
    z.append("const qivtarn::ParamInfo kParamInfos[kAnzahlParam] = {")
    for (i, label, lo, hi, start, skew, unit, _ganz) in PARAM:
        z.append("    {%s, %s, %s, %s, %s, %s, %s}," % (cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start),
                                                    cfloat(skew), cstr(unit)))
    z.append("};")
    z.append("")
    z.append("const bool kGanz[kAnzahlParam] = {")
    z.append("    " + ", ".join("true" if p[7] else "false" for p in PARAM) + ",")
    z.append("};")
    z.append("")
    z.append("const int32_t kHarmTable[64] = {")
    z.append("    " + ", ".join(str(h) for h in HARM) + ",")
    z.append("};")
    z.append("")
    z.append("const HettlePreset kPresets[kAnzahlPresets] = {")
    for name, kat, werte in presets():
        z.append("    {%s, %s, {%s}}," % (cstr(name), cstr(kat), ", ".join(cfloat(v) for v in werte)))
    z.append("};")
    return "\n".join(z) + "\n"


def main(argv):
    assert len(PARAM) == 56 and len(HARM) == 64
    return schreibe_oder_pruefe([(INC, include_text())], "tools/hettle/hettle_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
