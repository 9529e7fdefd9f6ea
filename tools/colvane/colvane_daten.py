#!/usr/bin/env python3
"""Single source of the Colvane parameter and preset tables.

    colvane_daten.py            rewrite kern/colvane/ColvaneTabellen.inc
    colvane_daten.py --pruefe   exit 1 when the include is out of date

Each preset row starts from its category's base sound and names what makes it
that sound; rows 0-63 keep the defaults of the unison, LFO, envelope, chorus
and reverb parameters, the later rows bring their own.
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from cpp_text import cfloat, cstr  # noqa: E402
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "colvane", "ColvaneTabellen.inc")

# id, label, min, max, default, skew, unit, whole number
PARAM = [
    ("routing", "Routing", 0, 1, 0, 1, "", True),
    ("sh_bronze", "Bronze", 0, 100, 0, 1, "%", False),
    ("sh_comb", "Comb", 0, 100, 25, 1, "%", False),
    ("sh_ring", "Ring", 0, 100, 0, 1, "%", False),
    ("sh_fold", "Fold", 0, 100, 38, 1, "%", False),
    ("sh_vowel", "Vowel", 0, 100, 78, 1, "%", False),
    ("sh_chord", "Chord Halo", 0, 100, 20, 1, "%", False),
    ("color", "Color", 0, 100, 45, 1, "%", False),
    ("reso", "Resonance", 0, 100, 68, 1, "%", False),
    ("sub", "Sub", 0, 100, 80, 1, "%", False),
    ("drive", "Drive", 0, 100, 62, 1, "%", False),
    ("trip", "Loop Trip", 10, 95, 56, 1, "%", False),
    ("hold", "Loop Hold", 0, 100, 74, 1, "%", False),
    ("fury", "Loop Fury", 0, 100, 78, 1, "%", False),
    ("loop_poly", "Loop Scope", 0, 1, 0, 1, "", True),
    ("sc_drive", "Sidechain", 0, 100, 0, 1, "%", False),
    ("magnet", "Magnet", -100, 100, 90, 1, "%", False),
    ("key_snap", "Key Snap", 0, 1, 1, 1, "", True),
    ("cascade", "Cascade", 0, 100, 48, 1, "%", False),
    ("cas_sync", "Cascade Sync", 0, 5, 2, 1, "", True),
    ("attack", "Attack", 1, 1500, 3.5, 2.6, "ms", False),
    ("decay", "Decay", 40, 8000, 780, 2.2, "ms", False),
    ("sustain", "Sustain", 0, 100, 70, 1, "%", False),
    ("damp", "Damp", 0, 100, 28, 1, "%", False),
    ("mono", "Mono", 0, 1, 1, 1, "", True),
    ("width", "Width", 0, 100, 50, 1, "%", False),
    ("vol", "Volume", -24, 6, 0, 1, "dB", False),
    ("unison", "Unison", 1, 4, 1, 1, "", True),
    ("detune", "Detune", 0, 100, 18, 1.6, "ct", False),
    ("spread", "Spread", 0, 100, 70, 1, "%", False),
    ("lfo_rate", "LFO Rate", 0.02, 20, 0.5, 3, "Hz", False),
    ("lfo_sync", "LFO Sync", 0, 6, 0, 1, "", True),
    ("lfo_shape", "LFO Shape", 0, 4, 0, 1, "", True),
    ("lfo_color", "LFO > Color", -100, 100, 0, 1, "%", False),
    ("lfo_vowel", "LFO > Vowel", -100, 100, 0, 1, "%", False),
    ("lfo_damp", "LFO > Damp", -100, 100, 0, 1, "%", False),
    ("env_attack", "Env Attack", 1, 2000, 8, 2.6, "ms", False),
    ("env_decay", "Env Decay", 20, 8000, 700, 2.2, "ms", False),
    ("env_amount", "Env > Color", -100, 100, 0, 1, "%", False),
    ("cho_mix", "Chorus Mix", 0, 100, 0, 1, "%", False),
    ("cho_rate", "Chorus Rate", 0.05, 6, 0.7, 2, "Hz", False),
    ("cho_depth", "Chorus Depth", 0, 100, 50, 1, "%", False),
    ("rev_mix", "Reverb Mix", 0, 100, 0, 1, "%", False),
    ("rev_size", "Reverb Size", 0, 100, 55, 1, "%", False),
    ("rev_decay", "Reverb Decay", 0.2, 12, 2.5, 2, "s", False),
]
IDS = [p[0] for p in PARAM]
DEFAULT = [p[4] for p in PARAM]
ANZAHL = len(PARAM)


def voll(spalten):
    """45 values from the 45-entry column of a given row."""
    assert len(spalten) == ANZAHL
    return list(spalten)


# The six rows given in full (columns in parameter order).
GEGEBEN = {
    0: voll([0, 0, 22, 0, 42, 86, 20, 44, 76, 86, 65, 56, 74, 78, 0, 0, 94, 1, 45, 2, 3, 750, 72, 26, 1, 44,
             0, 1, 18, 70, 0.5, 0, 0, 0, 0, 0, 8, 700, 0, 0, 0.7, 50, 0, 55, 2.5]),
    15: voll([0, 35, 25, 42, 88, 72, 0, 64, 80, 82, 84, 50, 86, 100, 0, 0, 80, 1, 22, 1, 1.5, 380, 30, 32, 1, 54,
              0, 1, 18, 70, 0.5, 0, 0, 0, 0, 0, 8, 700, 0, 0, 0.7, 50, 0, 55, 2.5]),
    31: voll([1, 58, 55, 48, 62, 78, 64, 52, 76, 76, 64, 56, 78, 86, 1, 0, 92, 1, 60, 3, 6, 1200, 72, 22, 0, 66,
              0, 1, 18, 70, 0.5, 0, 0, 0, 0, 0, 8, 700, 0, 0, 0.7, 50, 0, 55, 2.5]),
    46: voll([0, 28, 30, 35, 78, 76, 0, 62, 76, 86, 82, 48, 84, 94, 0, 0, -94, 1, 34, 1, 2, 660, 66, 24, 1, 56,
              0, 1, 18, 70, 0.5, 0, 0, 0, 0, 0, 8, 700, 0, 0, 0.7, 50, 0, 55, 2.5]),
    64: voll([1, 30, 20, 0, 10, 60, 85, 45, 55, 45, 30, 60, 70, 60, 1, 0, 96, 1, 60, 0, 900, 4000, 85, 22, 0, 85,
              0, 4, 22, 85, 0.12, 0, 0, 35, 25, 0, 600, 3000, 30, 45, 0.35, 60, 35, 75, 6]),
    78: voll([0, 82, 20, 0, 16, 40, 30, 66, 70, 52, 38, 58, 72, 70, 1, 0, 96, 1, 40, 0, 1, 520, 8, 46, 0, 64,
              0, 2, 8, 55, 0.5, 0, 0, 0, 0, 0, 2, 420, 70, 16, 0.8, 40, 24, 55, 2.6]),
}


def mit(basis, **aenderung):
    w = list(basis)
    for k, v in aenderung.items():
        w[IDS.index(k)] = v
    return w


# Base sounds of the categories that have no given row to start from.
B_BASS = GEGEBEN[0]
B_HYSTER = GEGEBEN[15]
B_SHAPER = mit(GEGEBEN[31], routing=0)
B_CHORDS = mit(DEFAULT, sh_bronze=10, sh_comb=20, sh_fold=20, sh_vowel=50, sh_chord=70, color=50, reso=60, sub=40,
               drive=40, trip=60, hold=60, fury=60, loop_poly=1, magnet=90, cascade=55, cas_sync=2, attack=40,
               decay=2000, sustain=75, damp=30, mono=0, width=75)
B_TENSION = GEGEBEN[46]
B_METAL = mit(DEFAULT, sh_bronze=75, sh_comb=30, sh_ring=50, sh_fold=20, sh_vowel=30, sh_chord=20, color=70, reso=80,
              sub=30, drive=40, trip=60, hold=60, fury=70, loop_poly=1, magnet=85, cascade=30, cas_sync=0, attack=1,
              decay=2500, sustain=20, damp=20, mono=0, width=65)
B_PAD = GEGEBEN[64]
B_LEAD = mit(DEFAULT, sh_bronze=20, sh_comb=25, sh_fold=45, sh_vowel=70, sh_chord=0, color=60, reso=72, sub=40,
             drive=70, trip=52, hold=78, fury=85, magnet=88, cascade=35, cas_sync=1, attack=4, decay=1200, sustain=80,
             damp=24, mono=1, width=50, unison=2, detune=12, spread=40, lfo_rate=5.5, lfo_color=10, lfo_vowel=15,
             env_attack=20, env_decay=900, env_amount=20, cho_mix=12, cho_rate=0.9, cho_depth=35, rev_mix=18,
             rev_size=50, rev_decay=2.2)
B_PLUCK = GEGEBEN[78]
B_KEYS = mit(DEFAULT, sh_bronze=25, sh_comb=25, sh_fold=20, sh_vowel=45, sh_chord=15, color=55, reso=62, sub=45,
             drive=40, trip=62, hold=55, fury=55, loop_poly=1, magnet=92, cascade=25, cas_sync=0, attack=2, decay=1600,
             sustain=35, damp=34, mono=0, width=60, unison=2, detune=10, spread=60, lfo_rate=4.5, lfo_color=6,
             env_attack=3, env_decay=900, env_amount=40, cho_mix=25, cho_rate=0.6, cho_depth=45, rev_mix=20,
             rev_size=45, rev_decay=1.8)

# (name, category, trim dB, lattice preset, values)
ZEILEN = [
    ("Maestrel Sub Vowel", "BASS", -1.2, 0, GEGEBEN[0]),
    ("Hijaz Acid Throat", "BASS", -1.6, 1, mit(B_BASS, sh_vowel=92, reso=88, drive=78, color=58, cascade=30, decay=420, sustain=50)),
    ("Pelog Bronze Sub", "BASS", 1.2, 3, mit(B_BASS, sh_bronze=70, sh_vowel=40, sub=92, color=50, decay=900)),
    ("Phantom Chord Bass", "BASS", -0.8, 4, mit(B_BASS, sh_chord=78, sh_vowel=55, sub=80, color=40)),
    ("Dorian Comb Reese", "BASS", -1.2, 2, mit(B_BASS, sh_comb=82, sh_vowel=50, drive=72, width=62, decay=1400, sustain=80)),
    ("Talking Boom Anchor", "BASS", 0.6, 2, mit(B_BASS, sh_vowel=98, sub=96, reso=84, decay=1100, drive=58)),
    ("Phrygian Folded Sub", "BASS", 0.2, 1, mit(B_BASS, sh_fold=84, sub=90, drive=70, color=50)),
    ("Waterfall Scale Sub", "BASS", -1, 0, mit(B_BASS, cascade=92, cas_sync=4, sub=70, sh_vowel=40, sh_comb=50, color=62, decay=700, sustain=45)),
    ("Hollow Pipe Bass", "BASS", 1.4, 1, mit(B_BASS, sh_comb=90, sh_fold=10, sh_vowel=30, damp=40, color=30, drive=45)),
    ("Ring Sub Monster", "BASS", 0.2, 2, mit(B_BASS, sh_ring=85, sub=100, drive=88, fury=92, color=60)),
    ("Parallel Bass Twins", "BASS", -0.2, 0, mit(B_BASS, routing=1, sh_comb=45, sh_fold=55, width=70)),
    ("Sidechain Drum Bass", "BASS", -1.6, 0, mit(B_BASS, sc_drive=80, trip=46, decay=360, sustain=40)),
    ("7-EDO Rubber Bass", "BASS", -1.2, 0, mit(B_BASS, sh_fold=60, sh_vowel=64, attack=2, decay=520, sustain=55, reso=82)),
    ("Clean Scale Foundation", "BASS", 0.8, 2, mit(B_BASS, sh_comb=8, sh_fold=8, sh_vowel=30, sh_chord=0, drive=25, reso=40, fury=40)),
    ("Ghost Note Latch", "HYSTER", 1.2, 0, mit(B_HYSTER, trip=18, hold=92, fury=70, drive=60, sh_ring=20)),
    ("Rave Break Bite", "HYSTER", 0.4, 1, GEGEBEN[15]),
    ("Bistable Pluck", "HYSTER", 1.2, 3, mit(B_HYSTER, hold=100, sustain=6, decay=300, attack=1, mono=0, loop_poly=1)),
    ("Pause Resets Glass", "HYSTER", 0.8, 3, mit(B_HYSTER, hold=12, sh_bronze=60, sh_ring=20, color=78, decay=900, fury=70)),
    ("Rimshot Triggered", "HYSTER", -1.4, 0, mit(B_HYSTER, trip=82, attack=1, decay=180, sustain=10, sh_comb=60, fury=96)),
    ("Overblown Clarinet", "HYSTER", -1.2, 1, mit(B_HYSTER, sh_comb=70, sh_ring=0, sh_fold=50, sh_vowel=55, attack=25, sustain=85, decay=1500, trip=66)),
    ("Poly Hand Split", "HYSTER", -2.6, 0, mit(B_HYSTER, mono=0, loop_poly=1, trip=58, sh_chord=30, width=70)),
    ("Acid Latch Line", "HYSTER", 0.8, 0, mit(B_HYSTER, sh_vowel=90, reso=92, sh_ring=10, drive=78, decay=460)),
    ("Snap Crackle Riff", "HYSTER", 2.2, 1, mit(B_HYSTER, sh_fold=96, sh_ring=60, attack=1, decay=240, sustain=20, trip=44)),
    ("Aftertouch Fracture", "HYSTER", -3.2, 0, mit(B_HYSTER, trip=90, hold=70, sh_fold=70, sh_ring=55, sustain=75, decay=2000, attack=12)),
    ("Tight Funky Bark", "HYSTER", 1.2, 2, mit(B_HYSTER, sh_vowel=84, reso=86, decay=220, sustain=24, sh_ring=24, hold=60)),
    ("Wild Latch Lead", "HYSTER", -1.8, 0, mit(B_HYSTER, trip=36, hold=96, fury=100, drive=96, sustain=80, decay=1800, width=70)),
    ("Bronze Into Fold Into Vowel", "SHAPER", -1.2, 3, mit(B_SHAPER, sh_bronze=72, sh_comb=0, sh_ring=0, sh_fold=70, sh_vowel=80, sh_chord=0)),
    ("Same Three Parallel", "SHAPER", -1, 3, mit(B_SHAPER, routing=1, sh_bronze=72, sh_comb=0, sh_ring=0, sh_fold=70, sh_vowel=80, sh_chord=0)),
    ("Comb Into Wavefolder", "SHAPER", 0.4, 1, mit(B_SHAPER, sh_bronze=0, sh_comb=85, sh_ring=0, sh_fold=82, sh_vowel=30, sh_chord=0)),
    ("Ring Into Scale Vowel", "SHAPER", -1.6, 0, mit(B_SHAPER, sh_bronze=0, sh_comb=0, sh_ring=80, sh_fold=0, sh_vowel=90, sh_chord=0, magnet=100)),
    ("Six Stages Serial", "SHAPER", -3.2, 0, mit(GEGEBEN[31], routing=0)),
    ("Six Stages Parallel", "SHAPER", -1.8, 0, GEGEBEN[31]),
    ("Tube Choir Stack", "SHAPER", -2.6, 4, mit(B_SHAPER, sh_bronze=0, sh_comb=60, sh_ring=0, sh_fold=20, sh_vowel=92, sh_chord=70)),
    ("Folded Bell Halo", "SHAPER", 0.4, 3, mit(B_SHAPER, sh_bronze=80, sh_comb=0, sh_ring=30, sh_fold=75, sh_vowel=10, sh_chord=60, sustain=20, decay=2600)),
    ("Sidechain Talkbox", "SHAPER", -3.2, 0, mit(B_SHAPER, sc_drive=85, sh_bronze=0, sh_comb=0, sh_ring=0, sh_fold=30, sh_vowel=100, sh_chord=0, reso=90, mono=1)),
    ("Pinned Fifths Sculpt", "SHAPER", -2.8, 4, mit(B_SHAPER, sh_bronze=30, sh_comb=20, sh_ring=0, sh_fold=30, sh_vowel=50, sh_chord=88)),
    ("Crystal Cascade Pad", "CHORDS", -2.4, 4, mit(B_CHORDS, cascade=96, cas_sync=0, sh_bronze=45, color=70, attack=120, decay=4000, sustain=85)),
    ("Tritone Annealer", "CHORDS", -2.2, 3, mit(B_CHORDS, sh_ring=45, sh_chord=80, magnet=100, cascade=70, decay=3000)),
    ("7-EDO Glass Organ", "CHORDS", -2.4, 1, mit(B_CHORDS, sh_comb=55, sh_bronze=30, sh_vowel=20, sustain=100, attack=8, color=72)),
    ("Cluster Snap Keys", "CHORDS", -2.6, 0, mit(B_CHORDS, attack=2, decay=900, sustain=30, sh_chord=90, cascade=20, cas_sync=0)),
    ("Rhythmic 16th Cascade", "CHORDS", -2.6, 4, mit(B_CHORDS, cascade=80, cas_sync=4, decay=1400, sustain=60)),
    ("Bohlen-Pierce Harmonium", "CHORDS", -2.6, 1, mit(B_CHORDS, sh_comb=65, sh_vowel=60, sh_chord=40, sustain=95, attack=60, damp=44)),
    ("Warm Scale Tines", "CHORDS", -1.4, 2, mit(B_CHORDS, sh_bronze=40, sh_chord=45, attack=2, decay=1800, sustain=25, color=38, damp=48)),
    ("Vowel Morph Choir", "CHORDS", -3.4, 0, mit(B_CHORDS, sh_vowel=98, sh_chord=60, attack=180, sustain=90, reso=80)),
    ("Pelog Temple Pad", "CHORDS", -2, 3, mit(B_CHORDS, sh_bronze=60, sh_chord=75, attack=300, decay=5000, sustain=80, color=60)),
    ("Fast 32nd Shimmer", "CHORDS", -2.2, 4, mit(B_CHORDS, cascade=75, cas_sync=2, sh_bronze=35, sh_ring=30, color=92, width=92, attack=2, decay=700, sustain=50)),
    ("Bark Clash Growler", "TENSION", -0.8, 0, GEGEBEN[46]),
    ("Bristle Brass Stab", "TENSION", -2.4, 0, mit(B_TENSION, magnet=-80, sh_fold=60, sh_vowel=66, attack=6, decay=420, sustain=30, color=72)),
    ("Split Doublet Drone", "TENSION", -2.8, 1, mit(B_TENSION, magnet=-100, sh_ring=60, sustain=100, attack=200, decay=6000, mono=0)),
    ("Iron Swarm Triad", "TENSION", -1.8, 3, mit(B_TENSION, magnet=-86, sh_bronze=60, sh_chord=70, mono=0, loop_poly=1, width=80)),
    ("Roughness Seeker Bass", "TENSION", -0.6, 2, mit(B_TENSION, magnet=-98, sub=96, sh_fold=70, color=48)),
    ("Tense Major Chord", "TENSION", -2, 0, mit(B_TENSION, magnet=-72, sh_chord=90, mono=0, sh_fold=40, sustain=75)),
    ("Industrial Saw Rail", "TENSION", -0.4, 0, mit(B_TENSION, magnet=-90, sh_comb=70, sh_ring=50, drive=96, color=80)),
    ("Unstable Reed Horn", "TENSION", -2.4, 1, mit(B_TENSION, magnet=-78, sh_comb=62, sh_vowel=58, attack=30, sustain=80, trip=64)),
    ("Sidechain Grind Pad", "TENSION", -2.8, 0, mit(B_TENSION, magnet=-84, sc_drive=75, attack=400, decay=5000, sustain=90, mono=0)),
    ("Sacred Iron Bell", "METAL", -1.6, 3, mit(B_METAL, sh_bronze=90, sh_ring=40, decay=6000, sustain=10)),
    ("Gamelan Bonang Key", "METAL", -1.6, 3, mit(B_METAL, sh_bronze=84, sh_ring=62, decay=1800, sustain=5, color=76)),
    ("Glass Clav Keys", "METAL", -0.8, 1, mit(B_METAL, sh_bronze=40, sh_comb=70, sh_ring=20, decay=700, sustain=15, color=84)),
    ("Bowed Bronze Rail", "METAL", -2.4, 3, mit(B_METAL, sh_bronze=88, attack=220, sustain=85, decay=3000)),
    ("PinnedBell Harpsichord", "METAL", -1.4, 4, mit(B_METAL, sh_bronze=60, sh_comb=55, sh_chord=0, decay=1100, sustain=0, color=80)),
    ("Hollow Marimba Sub", "METAL", 1.4, 1, mit(B_METAL, sh_bronze=50, sh_comb=60, sh_ring=10, sub=70, decay=900, sustain=0, damp=40)),
    ("Frozen Partial Organ", "METAL", -2.2, 4, mit(B_METAL, sh_comb=40, sh_ring=25, sustain=100, attack=10, cascade=10, decay=2000)),
    ("Shattered Cymbal Key", "METAL", -2, 3, mit(B_METAL, sh_ring=92, sh_fold=60, color=95, decay=3500, sustain=6)),
    ("Deep Temple Gong Bass", "METAL", -0.8, 3, mit(B_METAL, sh_bronze=95, sh_ring=70, sub=90, decay=7500, sustain=30, mono=1)),
    ("Slow Tide", "PAD", 5.3, 0, GEGEBEN[64]),
    ("Glass Fog", "PAD", 7.1, 3, mit(B_PAD, sh_bronze=55, sh_chord=60, color=75, damp=10, lfo_rate=0.2, lfo_color=40, lfo_vowel=0, lfo_damp=-20, cho_mix=60, rev_mix=48, rev_size=85, rev_decay=8)),
    ("Choir Drift", "PAD", 0.1, 0, mit(B_PAD, sh_vowel=95, sh_chord=70, lfo_rate=0.08, lfo_shape=1, lfo_color=0, lfo_vowel=60, cho_mix=35, rev_mix=40)),
    ("Hollow Breath", "PAD", 2.9, 1, mit(B_PAD, sh_comb=75, sh_chord=40, sh_vowel=50, damp=40, lfo_rate=0.3, lfo_shape=2, lfo_damp=30, lfo_color=10, lfo_vowel=10, env_amount=-25, cho_mix=30, rev_mix=38)),
    ("Iron Lullaby", "PAD", 6.9, 2, mit(B_PAD, sh_bronze=70, sh_ring=30, lfo_rate=0.15, lfo_color=20, lfo_vowel=0, unison=3, cho_mix=40, rev_mix=45, rev_decay=7)),
    ("Frozen Cloud", "PAD", 8.6, 4, mit(B_PAD, sh_chord=95, attack=1500, sustain=100, lfo_rate=0.05, lfo_vowel=10, lfo_color=15, env_attack=1800, cho_mix=55, rev_mix=60, rev_size=95, rev_decay=12)),
    ("Folded Dawn", "PAD", 8.4, 0, mit(B_PAD, sh_fold=70, routing=0, color=55, lfo_rate=0.1, lfo_shape=3, lfo_color=30, lfo_vowel=0, env_attack=1200, env_amount=45, cho_mix=38, rev_mix=42)),
    ("Bronze Siren", "LEAD", -5.9, 3, mit(B_LEAD, sh_bronze=85, sh_vowel=40, lfo_rate=6.5, lfo_color=25, lfo_vowel=0, cascade=60)),
    ("Vowel Cry", "LEAD", -8.4, 0, mit(B_LEAD, sh_vowel=100, reso=88, lfo_rate=5, lfo_vowel=45, lfo_color=0, env_amount=35)),
    ("Fold Razor", "LEAD", -0.7, 1, mit(B_LEAD, sh_fold=95, drive=88, color=80, unison=3, detune=20, lfo_rate=0.8, lfo_color=12, lfo_vowel=0)),
    ("Ring Voice", "LEAD", -6.4, 2, mit(B_LEAD, sh_ring=75, sh_vowel=80, sh_fold=20, lfo_rate=4, lfo_damp=20)),
    ("Comb Reed", "LEAD", -7.4, 1, mit(B_LEAD, sh_comb=88, sh_fold=30, attack=20, lfo_rate=5.2, lfo_damp=15, lfo_vowel=0, cho_mix=20)),
    ("Glass Trumpet", "LEAD", -3.6, 3, mit(B_LEAD, sh_bronze=55, sh_vowel=65, attack=35, color=76, env_attack=60, env_amount=40, lfo_rate=5.8, lfo_color=8)),
    ("Solo Throat", "LEAD", -5.4, 0, mit(B_LEAD, sh_vowel=90, sub=60, drive=76, unison=1, lfo_rate=4.8, lfo_vowel=20, rev_mix=26)),
    ("Bell Drip", "PLUCK", 2.3, 3, GEGEBEN[78]),
    ("Comb Harp", "PLUCK", 1.4, 1, mit(B_PLUCK, sh_bronze=10, sh_comb=85, decay=900, sustain=4, lfo_rate=0.4, lfo_damp=10, env_amount=55, cho_mix=22, rev_mix=30)),
    ("Vowel Drop", "PLUCK", -3, 0, mit(B_PLUCK, sh_bronze=0, sh_vowel=95, reso=86, decay=380, lfo_rate=0.7, lfo_vowel=20, env_amount=-60, cho_mix=12, rev_mix=20)),
    ("Ring Marimba", "PLUCK", 0.9, 2, mit(B_PLUCK, sh_bronze=20, sh_ring=70, decay=640, sustain=0, lfo_rate=0.3, lfo_color=6, env_amount=50, cho_mix=10, rev_mix=22)),
    ("Folded Thumb", "PLUCK", -0.2, 1, mit(B_PLUCK, sh_bronze=0, sh_fold=80, damp=60, decay=300, sustain=2, lfo_rate=0.6, lfo_damp=12, env_decay=260, cho_mix=8, rev_mix=14)),
    ("Iron Chime", "PLUCK", 1.5, 3, mit(B_PLUCK, sh_bronze=95, sh_ring=40, decay=1500, sustain=0, color=80, lfo_rate=0.25, lfo_color=10, env_amount=80, cho_mix=20, rev_mix=36, rev_decay=4)),
    ("Rubber Glass", "PLUCK", -1.2, 0, mit(B_PLUCK, sh_bronze=40, sh_fold=55, sh_vowel=60, decay=450, lfo_rate=3, lfo_shape=1, lfo_vowel=25, env_amount=60, cho_mix=18, rev_mix=18)),
    ("Soft Tine", "KEYS", -3.8, 2, mit(B_KEYS, sh_bronze=40, sh_fold=5, color=35, damp=50, decay=2200)),
    ("Pipe Keys", "KEYS", -4.8, 1, mit(B_KEYS, sh_comb=80, sh_bronze=0, sustain=90, decay=1000, attack=6, env_amount=10, lfo_rate=5.5, lfo_damp=8)),
    ("Reed Keys", "KEYS", -4.3, 1, mit(B_KEYS, sh_comb=60, sh_vowel=60, sh_fold=35, sustain=55, lfo_rate=4, lfo_vowel=10, lfo_color=0)),
    ("Bronze Piano", "KEYS", -1.6, 3, mit(B_KEYS, sh_bronze=75, sustain=15, decay=3200, color=62, env_amount=50, cho_mix=12)),
    ("Wood Chords", "KEYS", -4.9, 0, mit(B_KEYS, sh_comb=45, sh_chord=55, damp=62, color=40, sustain=20, decay=800)),
    ("Dust Clav", "KEYS", -3.2, 1, mit(B_KEYS, sh_fold=60, sh_comb=50, decay=500, sustain=10, drive=60, lfo_shape=4, lfo_rate=8, lfo_color=12, env_amount=65)),
    ("Glass Harmonium", "KEYS", -4.7, 4, mit(B_KEYS, sh_bronze=45, sh_comb=55, sh_chord=40, attack=30, sustain=95, color=75, lfo_rate=0.5, lfo_color=15, env_amount=20, cho_mix=40, rev_mix=32)),
]

BLOECKE = [("BASS", 0, 13), ("HYSTER", 14, 25), ("SHAPER", 26, 35), ("CHORDS", 36, 45), ("TENSION", 46, 54),
           ("METAL", 55, 63), ("PAD", 64, 70), ("LEAD", 71, 77), ("PLUCK", 78, 84), ("KEYS", 85, 91)]


def pruefe_regeln():
    assert len(ZEILEN) == 92
    for i, (name, kat, trim, gitter, w) in enumerate(ZEILEN):
        assert len(w) == ANZAHL, name
        blk = [b for b in BLOECKE if b[1] <= i <= b[2]][0]
        assert kat == blk[0], (i, name)
        assert 0 <= gitter <= 4
        for k, p in enumerate(PARAM):
            assert p[2] <= w[k] <= p[3], (name, p[0], w[k])
            if p[7]:
                assert w[k] == int(w[k]), (name, p[0])
        assert w[IDS.index("vol")] == 0 and w[IDS.index("key_snap")] == 1, name
        m = w[IDS.index("magnet")]
        assert (-100 <= m <= -72) if kat == "TENSION" else m >= 0, name
        if i < 64:
            assert w[26:] == DEFAULT[26:], name
        else:
            assert w[26:] != DEFAULT[26:], name
    for i, w in GEGEBEN.items():
        assert ZEILEN[i][4] == w
    assert len({z[0] for z in ZEILEN}) == 92
    assert len({tuple(z[4]) for z in ZEILEN}) == 92


def include_text():
    pruefe_regeln()
    z = ["// Generated by tools/colvane/colvane_daten.py; do not edit.", ""]
    z.append("const qivtarn::ParamInfo kParamInfos[kAnzahlParam] = {")
    for (pid, label, lo, hi, start, skew, unit, _g) in PARAM:
        z.append("    {%s, %s, %s, %s, %s, %s, %s}," % (cstr(pid), cstr(label), cfloat(lo), cfloat(hi), cfloat(start),
                                                      cfloat(skew), cstr(unit)))
    z.append("};")
    z.append("")
    z.append("const PresetZeile kPresets[kAnzahlPresets] = {")
    for (name, kat, trim, gitter, w) in ZEILEN:
        z.append("    {%s, %s, {%s}, %s, %d}," % (cstr(name), cstr(kat), ", ".join(cfloat(x) for x in w), cfloat(trim), gitter))
    z.append("};")
    return "\n".join(z) + "\n"


def main(argv):
    return schreibe_oder_pruefe([(INC, include_text())], "tools/colvane/colvane_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
