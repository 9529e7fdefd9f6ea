#!/usr/bin/env python3
"""Writes Tilvane's preset table, scripts/ovelt_presets.js.

    ovelt_presets.py            write the table
    ovelt_presets.py --pruefe   exit 1 when the table is out of date

92 presets in 11 categories. Each is a set of parameter values over the
defaults and a full 32-step table. Every row is checked here against the
parameter ranges, against what its category promises (night presets use
day/night mode, Shelvor presets put walkers on separate channels, live input
presets use an input mode, Zeno presets use horizon, ...) and no two rows are
alike.
"""
import json
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

RANGES = {
    'o_stair': (-7, 7), 'o_dir': (0, 1), 'o_fold': (0, 1), 'o_voices': (1, 5), 'o_lo': (0, 127), 'o_hi': (0, 127),
    'o_vel': (0, 200), 'o_rate': (0, 10), 'o_swing': (0, 75), 'o_len': (2, 32), 'o_restart': (0, 2),
    'o_phrase': (1, 16), 'o_hor': (0, 100), 'o_morph': (0, 100), 'o_mmode': (0, 3), 'o_mchain': (1, 4),
    'o_mret': (0, 16), 'o_seed': (0, 999), 'o_dn': (0, 1), 'o_night': (0, 100), 'o_ninv': (0, 1),
    'o_glint': (0, 100), 'o_gint': (0, 3), 'o_in': (0, 4), 'n_skala': (0, 23), 'o_pedal': (0, 100),
}
for _w in ('wa_', 'wb_', 'wg_'):
    RANGES.update({_w + 'on': (0, 1), _w + 'path': (0, 4), _w + 'jump': (1, 7), _w + 'div': (1, 8),
                   _w + 'poly': (1, 8), _w + 'off': (0, 31), _w + 'tr': (0, 3), _w + 'oct': (-3, 3),
                   _w + 'vel': (0, 200), _w + 'gate': (10, 200), _w + 'ch': (1, 16), _w + 'tp': (-24, 24)})
DEFAULTS = {'wa_on': 1, 'wb_on': 0, 'wg_on': 0, 'wa_div': 1, 'wb_div': 3, 'wg_div': 1, 'wa_poly': 1, 'wb_poly': 4,
            'wg_poly': 4, 'wa_ch': 1, 'wb_ch': 1, 'wg_ch': 1, 'o_dn': 1, 'o_in': 0, 'o_hor': 0, 'o_morph': 0,
            'o_voices': 3, 'o_hi': 84, 'wa_oct': 0, 'wb_oct': 0, 'wg_oct': -2}
LIMITS = {'on': (0, 1), 'deg': (-24, 24), 'vel': (1, 127), 'gate': (5, 100), 'tie': (0, 1), 'prob': (0, 100),
          'rat': (1, 4), 'mic': (-50, 50)}
FIELDS = ['on', 'deg', 'vel', 'gate', 'tie', 'prob', 'rat', 'mic']

# Beta and Gamma playing their own steps need day/night mode off.
TRIO = {'wb_on': 1, 'wg_on': 1, 'o_dn': 0}
DUO = {'wb_on': 1, 'o_dn': 0}


def tab(deg, on=(1,), vel=(100,), gate=(80,), tie=(0,), prob=(100,), rat=(1,), mic=(0,)):
    """A 32-step table from patterns, each repeated over the 32 steps."""
    src = {'on': on, 'deg': deg, 'vel': vel, 'gate': gate, 'tie': tie, 'prob': prob, 'rat': rat, 'mic': mic}
    return {f: [src[f][i % len(src[f])] for i in range(32)] for f in FIELDS}


def stair(n=16, step=1):
    return [(i * step) % (n * abs(step) or 1) if step > 0 else -((i * -step) % (n * -step)) for i in range(n)]


def wave(n, amp, turns=1.0, phase=0.0):
    return [int(round(amp * math.sin(2 * math.pi * turns * i / n + phase))) for i in range(n)]


def walk(seed, n, spread=3):
    x, r, out = 0, seed * 2654435761 % 4294967296, []
    for _ in range(n):
        r = (r * 1103515245 + 12345) % 2147483648
        x = max(-12, min(12, x + (r >> 16) % (2 * spread + 1) - spread))
        out.append(x)
    return out


TRIAD = [0, 2, 4, 7, 4, 2]
CLASSIC_ON = [1, 1, 0, 1, 1, 0, 1, 0]

P = []


def add(cat, name, params, table):
    P.append({'n': name, 'c': cat, 'p': params, 'st': table})


# ---- Endless: Shepard stairs that never arrive ----
add('Endless', 'Tilvane Climb', {'o_stair': 1, 'o_voices': 3, 'o_rate': 5, 'wa_on': 1, 'o_glint': 0},
    tab(list(range(16)), vel=(100, 80, 90, 80), gate=(90,)))
add('Endless', 'Infinite Ascent', {'o_stair': 2, 'o_voices': 5, 'o_rate': 5, 'o_seed': 11},
    tab(list(range(8)), vel=(110, 90, 100, 85), gate=(85,)))
add('Endless', 'Descent Spiral', {'o_stair': 1, 'o_dir': 1, 'o_voices': 4, 'o_rate': 4, 'o_seed': 12},
    tab([-i for i in range(12)], vel=(100, 84), gate=(80,)))
add('Endless', 'Shepard Glass', {'o_stair': 1, 'o_voices': 5, 'o_rate': 6, 'n_skala': 13, 'o_lo': 40, 'o_hi': 96,
                                  'o_glint': 40, 'o_seed': 13}, tab(list(range(12)), vel=(90,), gate=(95,)))
add('Endless', 'Mirror Stair', {'o_stair': 2, 'o_fold': 1, 'o_voices': 1, 'o_rate': 5, 'o_seed': 14},
    tab(list(range(8)), on=CLASSIC_ON, vel=(100, 80)))
add('Endless', 'Cathedral Climb', {'o_stair': 1, 'o_voices': 4, 'o_rate': 8, 'o_pedal': 50, 'n_skala': 2,
                                    'o_seed': 15}, tab([0, 2, 4, 5, 7, 9, 11, 12], vel=(96,), gate=(100,), tie=(0, 0, 0, 1)))
add('Endless', 'Quick Staircase', {'o_stair': 1, 'o_voices': 3, 'o_rate': 2, 'o_len': 8, 'o_seed': 16},
    tab(list(range(8)), vel=(110, 70, 90, 70), gate=(60,)))
add('Endless', 'Falling Stars', {'o_stair': 3, 'o_dir': 1, 'o_voices': 3, 'o_rate': 3, 'o_lo': 60, 'o_hi': 108,
                                  'o_seed': 17}, tab([7, 5, 4, 2, 0, -1, -3], vel=(120, 60, 90), gate=(40,), prob=(100, 80)))
add('Endless', 'Moebius Walk', {'o_stair': 1, 'o_voices': 3, 'o_rate': 5, 'wa_tr': 1, 'o_mret': 2, 'o_seed': 18},
    tab(walk(18, 16, 2), vel=(100, 90)))
add('Endless', 'Golden Spiral', {'o_stair': 5, 'o_voices': 4, 'o_rate': 5, 'o_len': 13, 'o_seed': 19},
    tab([0, 1, 2, 3, 5, 8, 13, 8, 5, 3, 2, 1, 0], vel=(100, 86, 92)))

# ---- Canon: the same table read by several walkers, offset ----
add('Canon', 'Round Table', dict(TRIO, wb_path=0, wb_div=1, wb_poly=1, wb_off=4, wg_poly=1, wg_off=8, wg_oct=-1,
                                 o_voices=1, o_seed=21), tab(list(range(16)), on=CLASSIC_ON))
add('Canon', 'Canon In Thirds', dict(DUO, wb_path=0, wb_div=1, wb_poly=1, wb_off=2, wb_tp=4, o_voices=1, o_seed=22),
    tab(TRIAD + [9, 7], vel=(100, 80)))
add('Canon', 'Echo Pair', dict(DUO, wb_path=0, wb_div=1, wb_poly=1, wb_off=1, wb_vel=60, o_voices=1, o_seed=23),
    tab(walk(23, 16), on=(1, 0)))
add('Canon', 'Triple Canon', dict(TRIO, wb_path=0, wb_div=1, wb_poly=1, wb_off=5, wb_oct=1, wg_poly=1, wg_off=10,
                                  wg_oct=-1, o_voices=1, o_seed=24), tab(wave(16, 5, 1), on=(1, 1, 1, 0)))
add('Canon', 'Fugue Entry', dict(TRIO, wb_path=0, wb_div=1, wb_poly=1, wb_off=8, wb_tp=7, wg_poly=1, wg_off=16,
                                 o_len=24, o_voices=1, o_seed=25), tab(walk(25, 24, 2), on=(1, 1, 0, 1)))
add('Canon', 'Mirror Canon', dict(DUO, wb_path=0, wb_div=1, wb_poly=1, wb_tr=2, o_voices=1, o_seed=26),
    tab(wave(16, 6, 1), vel=(100, 75)))
add('Canon', 'Crab Canon', dict(DUO, wb_path=1, wb_div=1, wb_poly=1, wb_tr=0, o_voices=1, o_seed=27),
    tab(walk(27, 16, 3), on=CLASSIC_ON))
add('Canon', 'Stretto', dict(TRIO, wb_path=0, wb_div=1, wb_poly=1, wb_off=1, wg_poly=1, wg_off=2, o_voices=1,
                             o_rate=5, o_seed=28), tab([0, 2, 4, 5, 7, 5, 4, 2], vel=(100, 70, 85)))

# ---- Polymeter: walkers on different clocks ----
add('Polymeter', 'Three Against Four', dict(DUO, wb_path=0, wb_div=3, wb_poly=4, o_voices=1, o_seed=31),
    tab(list(range(12)), on=(1, 1, 1, 0)))
add('Polymeter', 'Five Four Drift', dict(DUO, wb_path=0, wb_div=5, wb_poly=4, o_len=10, o_voices=1, o_seed=32),
    tab(wave(10, 5, 1), vel=(100, 80)))
add('Polymeter', 'Seven Eight Wheel', dict(DUO, wb_path=0, wb_div=7, wb_poly=8, o_len=14, o_voices=1, o_seed=33),
    tab(list(range(7)) * 2, on=(1, 1, 0, 1, 1, 1, 0)))
add('Polymeter', 'Clockwork', dict(TRIO, wb_div=2, wb_poly=1, wb_path=0, wg_div=1, wg_poly=2, o_voices=1,
                                   o_rate=2, o_seed=34), tab([0, 4, 2, 6, 1, 5, 3, 7], gate=(40,)))
add('Polymeter', 'Phase Garden', dict(DUO, wb_path=0, wb_div=8, wb_poly=7, o_voices=2, o_seed=35),
    tab(TRIAD, vel=(90, 70)))
add('Polymeter', 'Eight Over Seven', dict(DUO, wb_path=0, wb_div=8, wb_poly=7, o_len=8, o_voices=1, o_seed=36),
    tab(list(range(8)), on=(1, 0, 1, 1)))
add('Polymeter', 'Brass Gears', dict(TRIO, wb_div=3, wb_poly=2, wb_path=2, wg_div=2, wg_poly=3, o_voices=1,
                                     o_rate=5, o_seed=37), tab([0, 4, 7, 4, 2, 5], vel=(120, 90)))
add('Polymeter', 'Slow Orbit', dict(DUO, wb_path=0, wb_div=1, wb_poly=3, o_rate=8, o_voices=3, o_seed=38),
    tab(wave(16, 4, 0.5), gate=(100,), tie=(0, 1)))
add('Polymeter', 'Triplet Cross', dict(DUO, wb_path=0, wb_div=3, wb_poly=2, o_rate=5, o_voices=1, o_seed=39),
    tab([0, 2, 4, 2, 4, 6], vel=(100, 70, 80)))

# ---- Bass: low, single voice ----
BASS = {'o_voices': 1, 'o_lo': 28, 'o_hi': 52}
add('Bass', 'Sub Stair', dict(BASS, o_stair=1, o_rate=5, o_seed=41), tab(list(range(8)), vel=(110, 90)))
add('Bass', 'Walking Low', dict(BASS, o_stair=0, o_rate=8, o_seed=42), tab(walk(42, 16, 2), vel=(100, 90, 95, 90)))
add('Bass', 'Pulse Root', dict(BASS, o_stair=0, o_rate=5, o_seed=43), tab([0, 0, 0, 7], vel=(120, 80), gate=(50,)))
add('Bass', 'Gamma Floor', dict(BASS, wa_on=0, wg_on=1, wg_poly=2, wg_oct=0, o_stair=0, o_seed=44),
    tab([0, 4, 0, 3], vel=(110,)))
add('Bass', 'Pedal Drone', dict(BASS, o_pedal=80, o_stair=1, o_rate=8, o_seed=45), tab([0, 2, 4, 2], on=(1, 0)))
add('Bass', 'Moving Bass', dict(BASS, o_stair=2, o_rate=5, o_seed=46), tab([0, 2, 4, 5, 4, 2], vel=(100, 85)))
add('Bass', 'Dub Root', dict(BASS, o_stair=0, o_rate=5, o_swing=30, o_seed=47),
    tab([0, 0, 7, 0], on=(1, 0, 0, 1, 0, 1, 0, 0), gate=(95,)))
add('Bass', 'Octave Bounce', dict(BASS, o_stair=0, o_rate=2, o_lo=28, o_hi=64, o_seed=48),
    tab([0, 7, 0, 7], vel=(110, 80)))
add('Bass', 'Rolling Minor', dict(BASS, n_skala=1, o_stair=1, o_rate=3, o_seed=49), tab([0, 2, 4, 2, 0, -1]))

# ---- Arp: broken chords, one voice ----
ARP = {'o_voices': 1, 'o_lo': 48, 'o_hi': 96}
add('Arp', 'Open Arp', dict(ARP, o_rate=2, o_stair=0, o_seed=51), tab([0, 4, 7, 11, 14, 11, 7, 4]))
add('Arp', 'Broken Triad', dict(ARP, o_rate=2, o_stair=1, o_seed=52), tab(TRIAD, vel=(110, 80, 90)))
add('Arp', 'Pendulum Arp', dict(ARP, wa_path=2, o_rate=2, o_len=8, o_seed=53), tab([0, 2, 4, 7, 9, 11, 14, 16]))
add('Arp', 'Jumper Arp', dict(ARP, wa_path=4, wa_jump=3, o_rate=2, o_seed=54), tab([0, 2, 4, 7, 9, 11, 14, 16]))
add('Arp', 'Fast Cascade', dict(ARP, o_rate=0, o_dir=1, o_stair=1, o_seed=55), tab([14, 11, 9, 7, 4, 2, 0, -3]))
add('Arp', 'Rain Arp', dict(ARP, wa_path=3, o_rate=1, o_seed=56), tab(list(range(0, 16, 2)), prob=(90, 70, 100)))
add('Arp', 'Minor Fan', dict(ARP, n_skala=1, o_rate=2, o_seed=57), tab([0, 2, 4, 6, 4, 2]))
add('Arp', 'Gate Arp', dict(ARP, o_rate=2, o_seed=58), tab(TRIAD, gate=(20, 90, 40, 70)))
add('Arp', 'Chromatic Run', dict(ARP, n_skala=13, o_rate=0, o_stair=1, o_seed=59), tab(list(range(16))))
add('Arp', 'Phrygian Wave', dict(ARP, n_skala=3, o_rate=3, o_seed=60), tab(wave(16, 7, 1)))

# ---- Ambient: slow, wide and long ----
AMB = {'o_voices': 5, 'o_rate': 8}
add('Ambient', 'Slow Drift', dict(AMB, o_stair=1, o_seed=61), tab(wave(16, 3, 0.5), gate=(100,), tie=(1, 0)))
add('Ambient', 'Glass Hall', dict(AMB, n_skala=9, o_glint=80, o_seed=62), tab([0, 2, 4, 3, 1], gate=(100,), vel=(70,)))
add('Ambient', 'Float', dict(AMB, o_rate=9, wa_gate=150, o_seed=63), tab([0, 4, 2, 5], gate=(100,), tie=(1,)))
add('Ambient', 'Long Fold', dict(AMB, o_fold=1, o_stair=3, o_rate=10, o_seed=64), tab(list(range(6)), gate=(100,)))
add('Ambient', 'Aurora', dict(AMB, n_skala=4, o_stair=2, o_seed=65), tab(wave(16, 6, 1.5), vel=(60, 80), gate=(95,)))
add('Ambient', 'Still Water', dict(AMB, o_stair=0, o_rate=10, o_seed=66), tab([0, 4], on=(1, 0, 0, 0), gate=(100,), tie=(1,)))
add('Ambient', 'Cloud Chords', dict(AMB, wb_on=1, o_dn=0, wb_path=0, wb_div=1, wb_poly=1, wb_off=2, o_seed=67),
    tab([0, 2, 4, 7], gate=(100,), vel=(70,)))
add('Ambient', 'Deep Space', dict(AMB, o_lo=24, o_hi=72, o_pedal=40, o_rate=10, o_seed=68),
    tab(walk(68, 8, 2), gate=(100,), tie=(1, 0, 0)))

# ---- Night: Beta plays where Alpha rests ----
NIGHT = {'o_dn': 1, 'wb_on': 1, 'o_voices': 1}
add('Night', 'Moonlit Rests', dict(NIGHT, o_night=80, o_seed=71), tab(list(range(16)), on=CLASSIC_ON))
add('Night', 'Nocturne', dict(NIGHT, n_skala=1, o_night=60, o_rate=5, o_seed=72), tab(walk(72, 16), on=(1, 0, 1, 0, 0)))
add('Night', 'Inverted Sky', dict(NIGHT, o_ninv=1, o_night=50, o_seed=73), tab(wave(16, 5, 1), on=(1, 1, 0)))
add('Night', 'Dusk Pairs', dict(NIGHT, o_night=100, wb_div=1, wb_poly=1, o_seed=74), tab(TRIAD, on=(1, 0)))
add('Night', 'Lantern Walk', dict(NIGHT, o_night=70, wb_path=4, o_seed=75), tab(list(range(8)), on=(1, 1, 0, 0)))
add('Night', 'Owl Call', dict(NIGHT, o_night=40, o_rate=8, wb_oct=1, o_seed=76), tab([0, 4, 0, 7], on=(1, 0, 0, 1)))
add('Night', 'Starlit Room', dict(NIGHT, o_night=90, o_voices=3, o_seed=77), tab([0, 2, 4, 6, 8], on=(1, 0, 1)))
add('Night', 'After Hours', dict(NIGHT, n_skala=11, o_night=65, o_swing=40, o_seed=78), tab(walk(78, 12), on=(1, 0, 1, 1, 0)))

# ---- Metamorphosis: the steps permute round by round ----
add('Metamorphosis', 'Slow Morph', {'o_morph': 30, 'o_mmode': 0, 'o_voices': 1, 'o_seed': 81}, tab(list(range(16))))
add('Metamorphosis', 'Mirror Flip', {'o_morph': 70, 'o_mmode': 2, 'o_voices': 1, 'o_seed': 82}, tab(wave(16, 6, 1)))
add('Metamorphosis', 'Swap Garden', {'o_morph': 60, 'o_mmode': 3, 'o_mchain': 2, 'o_voices': 1, 'o_seed': 83},
    tab(TRIAD + [9, 11]))
add('Metamorphosis', 'Return Trip', {'o_morph': 80, 'o_mret': 4, 'o_voices': 1, 'o_seed': 84}, tab(list(range(8))))
add('Metamorphosis', 'Tide Change', {'o_morph': 50, 'o_mmode': 1, 'o_voices': 3, 'o_seed': 85}, tab(wave(16, 4, 2)))
add('Metamorphosis', 'Shuffle Machine', {'o_morph': 100, 'o_mmode': 0, 'o_mchain': 4, 'o_voices': 1, 'o_rate': 2,
                                         'o_seed': 86}, tab(list(range(16)), gate=(50,)))
add('Metamorphosis', 'Slow Rotation', {'o_morph': 100, 'o_mmode': 1, 'o_voices': 1, 'o_rate': 8, 'o_seed': 87},
    tab([0, 2, 4, 5, 7, 9, 11, 12]))
add('Metamorphosis', 'Twin Faces', dict(DUO, wb_path=0, wb_div=1, wb_poly=1, o_morph=60, o_mmode=2, o_mret=2,
                                        o_voices=1, o_seed=88), tab(walk(88, 16)))

# ---- Zeno: ratchets multiply towards the phrase end ----
add('Zeno', 'Zeno Fall', {'o_hor': 60, 'o_dir': 1, 'o_voices': 1, 'o_seed': 91}, tab([-i for i in range(8)]))
add('Zeno', 'Zeno Roll', {'o_hor': 80, 'o_phrase': 2, 'o_voices': 1, 'o_seed': 92}, tab([0, 0, 2, 0], gate=(60,)))
add('Zeno', 'Closing Door', {'o_hor': 100, 'o_phrase': 4, 'o_voices': 1, 'o_seed': 93}, tab([0, 4, 7, 4]))
add('Zeno', 'Horizon Run', {'o_hor': 50, 'o_rate': 2, 'o_voices': 1, 'o_seed': 94}, tab(list(range(16))))
add('Zeno', 'Zeno Spiral', {'o_hor': 70, 'o_stair': 1, 'o_voices': 3, 'o_seed': 95}, tab(list(range(8))))
add('Zeno', 'Final Approach', {'o_hor': 90, 'o_phrase': 8, 'o_voices': 1, 'o_seed': 96}, tab([7, 6, 5, 4, 3, 2, 1, 0]))
add('Zeno', 'Ratchet Rise', {'o_hor': 40, 'o_stair': 2, 'o_voices': 1, 'o_seed': 97}, tab(list(range(8)), rat=(1, 2)))

# ---- Shelvor: walkers on separate MIDI channels ----
SH = dict(TRIO, wb_ch=2, wg_ch=3, o_voices=1)
add('Shelvor', 'Shelvor Split Channels', dict(SH, wb_path=0, wb_div=1, wb_poly=1, wb_off=4, o_seed=101),
    tab(list(range(16)), on=CLASSIC_ON))
add('Shelvor', 'Shelvor Octaves', dict(SH, wb_path=0, wb_div=1, wb_poly=1, wb_oct=1, wg_oct=-1, wg_poly=1,
                                       o_seed=102), tab(TRIAD))
add('Shelvor', 'Shelvor Trio', dict(SH, wb_div=3, wb_poly=2, o_seed=103), tab(walk(103, 16)))
add('Shelvor', 'Shelvor Bass Lead', {'wg_on': 1, 'wg_ch': 2, 'wg_oct': -2, 'wg_poly': 2, 'o_voices': 1, 'o_seed': 104},
    tab([0, 4, 7, 9, 7, 4]))
add('Shelvor', 'Shelvor Pad Pluck', dict(SH, wb_on=0, wg_poly=8, wg_gate=200, o_seed=105), tab([0, 2, 4, 7], gate=(30,)))
add('Shelvor', 'Shelvor Four Voices', dict(SH, wg_ch=4, o_voices=4, o_seed=106), tab(list(range(8))))
add('Shelvor', 'Shelvor Drums Of Gradel', dict(SH, wa_ch=10, wb_ch=11, wg_ch=12, n_skala=13, o_stair=0, o_rate=2,
                                               o_lo=36, o_hi=48, o_seed=107),
    tab([0, 2, 6, 2, 0, 10, 6, 2], on=(1, 0, 1, 1), gate=(20,)))

# ---- Live Input: what the player holds steers the walkers ----
add('Live Input', 'Play Root', {'o_in': 1, 'o_voices': 1, 'o_seed': 111}, tab(list(range(8))))
add('Live Input', 'Latch Climb', {'o_in': 2, 'o_stair': 1, 'o_voices': 3, 'o_seed': 112}, tab(list(range(16))))
add('Live Input', 'Hold To Run', {'o_in': 3, 'o_voices': 1, 'o_rate': 2, 'o_seed': 113}, tab(TRIAD))
add('Live Input', 'Thru Shadow', {'o_in': 4, 'o_voices': 1, 'wa_vel': 60, 'o_seed': 114}, tab(walk(114, 16)))
add('Live Input', 'Play Pedal Bass', {'o_in': 1, 'o_pedal': 70, 'o_voices': 1, 'o_seed': 115}, tab([0, 4, 7, 4]))
add('Live Input', 'Latch Cloud', {'o_in': 2, 'o_voices': 5, 'o_rate': 8, 'o_seed': 116}, tab([0, 2, 4, 7], gate=(100,)))
add('Live Input', 'Gate Chatter', {'o_in': 3, 'o_rate': 0, 'o_voices': 1, 'o_seed': 117}, tab([0, 0, 4, 0], gate=(30,)))
add('Live Input', 'Thru Halo', {'o_in': 4, 'o_voices': 4, 'o_glint': 70, 'o_seed': 118}, tab([0, 4, 7, 11], gate=(95,)))


def wert(p, k):
    return p.get(k, DEFAULTS.get(k))


def pruefe(rows):
    assert len(rows) == 92, len(rows)
    namen = set()
    gesehen = set()
    for r in rows:
        n, c, p, st = r['n'], r['c'], r['p'], r['st']
        assert n not in namen, n
        namen.add(n)
        for k, v in p.items():
            lo, hi = RANGES[k]
            assert lo <= v <= hi and v == int(v), (n, k, v)
        for f in FIELDS:
            assert len(st[f]) == 32, (n, f)
            assert all(LIMITS[f][0] <= x <= LIMITS[f][1] for x in st[f]), (n, f)
        assert any(st['on']), n
        an = [w for w in ('wa_', 'wb_', 'wg_') if wert(p, w + 'on') == 1]
        assert an, n
        if c == 'Night':
            assert wert(p, 'o_dn') == 1 and wert(p, 'wb_on') == 1 and wert(p, 'wa_on') == 1, n
        if c == 'Shelvor':
            kan = [wert(p, w + 'ch') for w in an]
            assert len(an) >= 2 and len(set(kan)) == len(kan), n
        if c == 'Live Input':
            assert wert(p, 'o_in') > 0, n
        else:
            assert wert(p, 'o_in') == 0, n
        if c == 'Zeno':
            assert wert(p, 'o_hor') > 0, n
        if c == 'Metamorphosis':
            assert wert(p, 'o_morph') > 0, n
        if c == 'Canon':
            assert len(an) >= 2 and wert(p, 'o_dn') == 0, n
        if c == 'Polymeter':
            takte = {(wert(p, w + 'poly'), wert(p, w + 'div')) for w in an}
            assert len(takte) >= 2, n
        if c == 'Bass':
            assert wert(p, 'o_hi') <= 64 or wert(p, 'wg_oct') <= -1, n
        if c == 'Endless':
            assert wert(p, 'o_stair') != 0, n
        key = json.dumps([p, st], sort_keys=True)
        assert key not in gesehen, n
        gesehen.add(key)
    t = rows[0]
    assert t['n'] == 'Tilvane Climb' and t['st']['deg'][:16] == list(range(16)) and all(t['st']['on'][:16])
    assert t['st']['vel'][:4] == [100, 80, 90, 80] and t['st']['gate'][0] == 90


def erzeuge():
    pruefe(P)
    z = ['// Generated by tools/ovelt/ovelt_presets.py; do not edit.',
         '// {n: name, c: category, p: values over the defaults, st: the 32-step table}',
         'var PRESETS = [']
    for r in P:
        z.append('    ' + json.dumps(r, separators=(',', ':')) + ',')
    z[-1] = z[-1].rstrip(',')
    z.append('];')
    return '\n'.join(z) + '\n'


def main(argv):
    ziel = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'ovelt_presets.js')
    return schreibe_oder_pruefe([(ziel, erzeuge())], 'tools/ovelt/ovelt_presets.py', argv)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
