"""Trisk tables: the 31 parameter rows and the 72 factory presets.

Writes kern/trisk/TriskTabellen.inc and the page's data script
web/trisk/daten.js; --pruefe only compares the committed files with what this
script writes and fails when one is stale.

A preset sets the first 17 parameters (speed .. pend decay); the pendulum
stays at rest in every factory preset (target Speed, rate 0.5 Hz, amount 0,
decay 4 s). Path 0 is the ring, 1 the string.
"""

import json
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "trisk", "TriskTabellen.inc")
DATEN_JS = os.path.join(WURZEL, "web", "trisk", "daten.js")

STETIG, GANZ, WAHL = 0, 1, 2

# id, label, min, max, default, skew, unit, kind, choices
PARAM = [
    ("speed", "Speed", 0.05, 80, 2, 3.5, "Hz", STETIG, None),
    ("flow", "Flow", 0, 1, 0.7, 1, "", STETIG, None),
    ("damp", "Damp", 0.1, 30, 4, 3, "s", STETIG, None),
    ("tone", "Tone", 0, 1, 0.6, 1, "", STETIG, None),
    ("tilt", "Tilt", -1, 1, 0, 1, "", STETIG, None),
    ("path", "Path", 0, 1, 0, 1, "", WAHL, ["Ring", "String"]),
    ("pos", "Position", 0, 1, 0.3, 1, "", STETIG, None),
    ("width", "Width", 0.5, 8, 3, 1, "", STETIG, None),
    ("drive", "Drive", 0, 1, 0, 1, "", STETIG, None),
    ("keep", "Keep", 0, 1, 0, 1, "", STETIG, None),
    ("att", "Attack", 0.5, 2000, 3, 5, "ms", STETIG, None),
    ("rel", "Release", 1, 8000, 400, 4, "ms", STETIG, None),
    ("spread", "Spread", 0, 1, 0.3, 1, "", STETIG, None),
    ("pziel", "Pend Target", 0, 4, 0, 1, "", WAHL, ["Speed", "Tilt", "Position", "Tone", "Flow"]),
    ("prate", "Pend Rate", 0.05, 10, 0.5, 3, "Hz", STETIG, None),
    ("pmenge", "Pend Amount", 0, 100, 0, 1, "%", STETIG, None),
    ("pdecay", "Pend Decay", 0.2, 30, 4, 3, "s", STETIG, None),
    ("vol", "Volume", 0, 1, 0.7, 1, "", STETIG, None),
    ("g_folgen", "Follow", 0, 1, 1, 1, "", WAHL, ["Off", "On"]),
    ("key", "Key", 0, 1, 0.6, 1, "", STETIG, None),
    ("nudge", "Nudge", 0, 1, 0.5, 1, "", STETIG, None),
    ("snap", "Snap", 0, 1, 0, 1, "", WAHL, ["Off", "On"]),
    ("mts", "MTS", 0, 1, 1, 1, "", WAHL, ["Off", "On"]),
    ("glen", "Loop Length", 0, 4, 2, 1, "", WAHL, ["1/4 Bar", "1/2 Bar", "1 Bar", "2 Bars", "4 Bars"]),
    ("gamt", "Gest Amount", 0, 100, 100, 1, "%", STETIG, None),
    ("grec", "Record", 0, 1, 0, 1, "", WAHL, ["Off", "On"]),
    ("pinmodus", "Pin Mode", 0, 1, 0, 1, "", WAHL, ["Hold", "Spring"]),
    ("pullon", "Pull", 0, 2, 0, 1, "", GANZ, None),
    ("pullpos", "Pull Position", 0, 1, 0.5, 1, "", STETIG, None),
    ("pullamt", "Pull Amount", -1.5, 1.5, 0, 1, "", STETIG, None),
    ("gclear", "Clear Gesture", 0, 1000000, 0, 1, "", GANZ, None),
]
PRESET_WERTE = 17
PENDEL = (0, 0.5, 0, 4)  # every factory preset: target, rate, amount, decay

R, S = 0, 1  # ring, string

# name, description, then speed, flow, damp, tone, tilt, path, pos, width,
# drive, keep, attack, release, spread
PRESETS = [
    ("Glass Ring", "Slow chain, long damping, narrow strike: the waveform turns slowly after each note, like a glass that keeps ringing.",
     0.4, 0.8, 8, 0.7, 0, R, 0.3, 1.5, 0, 0, 3, 1200, 0.5),
    ("Soft Pluck", "A wide, soft strike on a string that dies away in about a second, round and gentle.",
     1.5, 0.75, 1.2, 0.3, 0, S, 0.35, 5, 0, 0, 2, 300, 0.3),
    ("Plucked Wire", "A narrow strike close to the end of a stiff, bright string: a twangy wire.",
     4, 0.85, 2.5, 0.9, 0.2, S, 0.12, 0.8, 0, 0, 0.5, 500, 0.35),
    ("Bowed String", "A string bowed by steady noise while Keep holds its energy, rising gently like a bow stroke.",
     3, 0.9, 4, 0.6, 0.8, S, 0.3, 1, 0.3, 0.7, 150, 900, 0.3),
    ("Frozen Shape", "The slowest, loosest chain that holds its struck form: the timbre barely moves while the note sounds.",
     0.05, 0.1, 30, 0.5, 0, R, 0.4, 2.5, 0, 0.3, 20, 1500, 0.4),
    ("Drifting Organ", "A ring held at full energy with a breath of drive, its slow drift turning a steady organ tone.",
     0.3, 0.6, 12, 0.5, 0.2, R, 0.5, 4, 0.05, 1, 40, 600, 0.6),
    ("Tilted Bell", "A bright ring whose springs stiffen strongly along the chain, for an uneven, bell-like ring.",
     1.2, 0.9, 6, 0.8, -0.9, R, 0.2, 1.2, 0, 0, 1, 2500, 0.5),
    ("Dark Bass", "A wide strike on a heavily smoothed string: a dark, round bass with a little held energy.",
     1, 0.95, 3, 0.1, 0.3, S, 0.12, 7, 0, 0.3, 4, 250, 0.1),
    ("Restless Lead", "A quick, driven string whose shape never settles, for a lead that keeps moving.",
     12, 0.7, 5, 0.7, 0.4, S, 0.25, 2, 0.35, 0.8, 10, 300, 0.2),
    ("Fast Blur", "The chain runs at a high Speed, so the waveform smears into a shimmering blur.",
     60, 0.5, 3, 0.4, 0, R, 0.3, 3, 0.2, 0.6, 30, 800, 0.7),
    ("Breathing Pad", "A slowly swelling pad kept alive by soft drive noise, breathing as the chain drifts.",
     0.8, 0.75, 10, 0.45, 0, R, 0.6, 4.5, 0.25, 0.8, 900, 2500, 0.8),
    ("Hollow Keys", "A ring struck across the middle: a hollow, woody key tone with a short decay.",
     2.5, 0.85, 2.5, 0.55, -0.2, R, 0.5, 2, 0, 0, 1.5, 450, 0.4),
    ("Crystal Pluck", "A very narrow strike on a bright ring that glitters briefly and fades.",
     6, 0.9, 1.8, 0.95, -0.5, R, 0.1, 0.6, 0, 0, 0.5, 700, 0.5),
    ("Felt Pluck", "A wide, dull strike that dies quickly, like a felt hammer on a muted string.",
     1.8, 0.8, 0.8, 0.15, 0, S, 0.5, 6.5, 0, 0, 3, 250, 0.3),
    ("Harp String", "A clear string plucked near its end that rings for a few seconds, like a harp.",
     2.2, 0.88, 3.5, 0.7, 0.1, S, 0.2, 1.8, 0, 0, 0.8, 900, 0.45),
    ("Nylon Pluck", "A warmer, softer string pluck, like a nylon-strung guitar.",
     1.6, 0.85, 2.2, 0.45, 0.05, S, 0.3, 3, 0, 0, 1.2, 500, 0.35),
    ("Kalimba Ring", "A short, bright ring with a stiffened side, like a thumb-piano tine.",
     3.5, 0.9, 1.4, 0.65, -0.4, R, 0.15, 1.4, 0, 0, 0.6, 600, 0.4),
    ("Pizzicato", "A string plucked and stopped at once: a short pizzicato note.",
     2.8, 0.9, 0.6, 0.6, 0.2, S, 0.25, 2.2, 0, 0, 0.5, 180, 0.3),
    ("Marimba Wood", "A soft, wide strike in the middle of a well-damped string: a woody marimba knock.",
     2, 0.95, 1, 0.3, -0.3, S, 0.5, 3.5, 0, 0, 0.7, 350, 0.35),
    ("Music Box", "A tiny, bright ring struck at its edge that chimes for a while, like a music-box comb.",
     5, 0.92, 2.8, 0.9, -0.7, R, 0.08, 0.7, 0, 0, 0.5, 1400, 0.5),
    ("Glass Harmonica", "A slow ring rubbed by soft drive and held by Keep, singing like a wet glass rim.",
     0.6, 0.85, 9, 0.8, 0, R, 0.3, 1.6, 0.15, 0.9, 250, 1800, 0.5),
    ("Cold Bell", "A bright, narrow strike on a tilted ring with a long decay: a cold, clear bell.",
     0.9, 0.9, 14, 0.85, -0.6, R, 0.12, 1.6, 0, 0, 0.8, 4000, 0.6),
    ("Warm Bell", "A softer, wider bell strike on a smoothed ring with a long, warm tail.",
     0.7, 0.9, 10, 0.4, 0.3, R, 0.3, 2.2, 0, 0, 1.5, 3500, 0.55),
    ("Tubular", "A long, tilted string struck at its very end, ringing like a tubular chime.",
     1.1, 0.95, 12, 0.7, 0.5, S, 0.05, 1.3, 0, 0, 1, 3000, 0.4),
    ("Gamelan Plate", "A strongly tilted ring struck off-centre: an uneven, gong-like metal plate.",
     2.4, 0.8, 12, 0.5, 0.9, R, 0.7, 2.5, 0, 0, 0.6, 4000, 0.6),
    ("Soft Chime", "A gentle, slowly turning ring with a soft attack and a long fade.",
     0.5, 0.9, 8, 0.6, -0.2, R, 0.2, 2.8, 0, 0, 8, 2000, 0.7),
    ("Bowed Cello", "A low-tilted string bowed with strong Drive and held by Keep: a dark, sustained cello.",
     1.5, 0.92, 5, 0.45, 0.6, S, 0.22, 1.6, 0.45, 0.85, 220, 700, 0.25),
    ("Bowed Violin", "A brighter, faster string bowed close to its end with Drive and Keep: a singing violin.",
     4.5, 0.9, 4, 0.75, 0.7, S, 0.15, 0.9, 0.4, 0.8, 120, 500, 0.3),
    ("Reed Organ", "A ring held at full energy with a reedy buzz of drive and a quick start.",
     1.3, 0.6, 6, 0.65, 0.4, R, 0.35, 2, 0.12, 1, 25, 250, 0.35),
    ("Choir Pad", "A wide, slowly moving ring breathed on by drive, for a soft choir of voices.",
     0.45, 0.7, 15, 0.4, 0.1, R, 0.45, 4, 0.3, 0.9, 700, 3000, 0.9),
    ("Glass Pad", "A bright, slow ring that fades in and glows, glassy and still.",
     0.3, 0.85, 20, 0.85, -0.3, R, 0.2, 2.2, 0.1, 0.9, 1200, 3500, 0.85),
    ("Deep Pad", "A wide strike on a dark string held by Keep, rising slowly into a deep bed.",
     0.25, 0.9, 18, 0.1, 0.4, S, 0.1, 6, 0.08, 1, 1500, 4000, 0.8),
    ("Shimmer Pad", "A quick, bright ring under soft drive whose shape shimmers above a slow swell.",
     7, 0.6, 12, 0.9, -0.5, R, 0.15, 1.8, 0.18, 0.85, 1000, 3500, 1),
    ("Wind Pad", "Mostly drive noise blowing across a loose ring: a breathy, windy pad.",
     2, 0.5, 6, 0.35, 0, R, 0.6, 5, 0.6, 0.4, 1600, 3000, 0.9),
    ("Slow Strings", "Bowed strings that take their time: a slow attack over a driven, held string.",
     2, 0.9, 8, 0.55, 0.5, S, 0.25, 1.5, 0.35, 0.85, 1400, 2200, 0.75),
    ("Tape Pad", "A dull, gently wavering ring with soft drive, like a pad from worn tape.",
     1, 0.65, 14, 0.3, -0.1, R, 0.4, 3.5, 0.2, 0.7, 900, 2800, 0.6),
    ("Sub Bass", "The widest strike on a fully coupled, fully smoothed ring: an almost pure low tone.",
     0.8, 1, 2.5, 0.05, 0, R, 0.5, 8, 0, 0.5, 6, 200, 0),
    ("Rubber Bass", "A quick, tilted string with a soft strike that bounces and dies like a rubber band bass.",
     4, 0.9, 1.5, 0.3, 0.5, S, 0.4, 4, 0, 0, 2, 150, 0.05),
    ("Growl Bass", "A fast, driven string bass whose shape churns into a growl.",
     18, 0.8, 3, 0.5, 0.6, S, 0.3, 2.5, 0.5, 0.7, 5, 200, 0.1),
    ("Wire Bass", "A bright, narrow strike near the end of a string: a twangy wire bass.",
     3, 0.95, 4, 0.8, 0.2, S, 0.1, 1.2, 0, 0.2, 1, 300, 0.1),
    ("Pulse Bass", "A narrow bump on a loose ring held by Keep: a thin, pulse-like bass.",
     2.5, 0.4, 2, 0.7, 0, R, 0.5, 0.8, 0, 0.6, 1, 120, 0),
    ("Mono Lead", "A centred string lead held at full energy with a touch of drive.",
     3.5, 0.85, 6, 0.65, 0.3, S, 0.3, 1.8, 0.2, 1, 8, 250, 0),
    ("Saw Lead", "The narrowest strike at the very end of a bright string, a saw-like edge held by Keep.",
     2, 0.95, 8, 0.95, 0, S, 0.02, 0.5, 0.1, 1, 4, 300, 0.1),
    ("Whistle Lead", "The widest strike on a tightly coupled, smoothed ring: a pure, whistling tone.",
     0.6, 0.98, 10, 0.2, 0, R, 0.5, 8, 0.1, 1, 60, 350, 0.15),
    ("Duck Lead", "A strongly tilted, driven string whose shape quacks as it moves.",
     6, 0.75, 3, 0.6, -0.8, S, 0.4, 2, 0.25, 0.6, 15, 200, 0.2),
    ("Hollow Lead", "A ring lead held by Keep with a little drive, hollow and reedy.",
     1.8, 0.8, 7, 0.5, 0, R, 0.25, 3, 0.15, 0.9, 30, 400, 0.2),
    ("Slow Morph", "A very slow, loose ring held by Keep: the timbre morphs over many seconds.",
     0.15, 0.5, 25, 0.6, 0.2, R, 0.35, 2, 0, 0.9, 400, 2500, 0.6),
    ("Fast Grain", "The fastest chain, loosely coupled and driven, breaking the tone into grain.",
     80, 0.3, 2, 0.8, 0.3, R, 0.25, 2.2, 0.18, 0.4, 2, 500, 0.7),
    ("Metal Rattle", "A stiff, fast, tilted string struck hard at its end that rattles like loose metal.",
     35, 0.95, 1.5, 1, 0.9, S, 0.07, 0.5, 0.3, 0, 0.5, 400, 0.6),
    ("Tin Whisper", "Bright drive noise on a fast, loose ring: a thin, whispering tin.",
     30, 0.5, 1, 1, -0.4, R, 0.8, 0.6, 0.8, 0.2, 300, 1200, 0.7),
    ("Stuck Note", "An almost uncoupled string whose struck shape Keep holds: the note stays as it started.",
     0.1, 0.05, 30, 0.5, 0, S, 0.3, 2.5, 0, 1, 3, 6000, 0.3),
    ("Frozen Glass", "A bright ring that hardly moves and fades in slowly: glass frozen in place.",
     0.06, 0.3, 30, 0.95, -0.5, R, 0.1, 0.9, 0, 0.6, 150, 5000, 0.6),
    ("Dark Drone", "A wide, dark string held by Keep and drive, rising into a low drone.",
     0.4, 0.95, 20, 0.05, 0.5, S, 0.5, 6, 0.25, 1, 2000, 6000, 0.5),
    ("Breath Drone", "Strong drive noise over a slow ring: a drone that breathes.",
     1.5, 0.6, 15, 0.3, 0, R, 0.7, 5, 0.7, 0.6, 1800, 5000, 0.8),
    ("Twin Strings", "Bowed strings spread fully left and right, so every second voice answers from the other side.",
     3, 0.9, 6, 0.6, 0.5, S, 0.2, 2, 0.3, 0.8, 80, 900, 1),
    ("Mono Pluck", "A plain string pluck with every voice in the centre.",
     2, 0.9, 1.6, 0.6, 0.2, S, 0.28, 2, 0, 0, 0.5, 300, 0),
    ("Reverse Swell", "A two-second swell that stops the moment the key is released, like a note played backwards.",
     1.2, 0.8, 10, 0.6, 0.1, R, 0.3, 2.5, 0.1, 0.5, 2000, 60, 0.5),
    ("Short Stab", "A bright string that is gone almost at once: a short stab.",
     5, 0.85, 0.4, 0.75, 0.3, S, 0.2, 1.5, 0, 0, 0.5, 90, 0.4),
    ("Heavy Stab", "A wide, driven string hit that stops short: a heavy stab.",
     8, 0.9, 0.9, 0.5, 0.6, S, 0.3, 3, 0.5, 0.3, 1, 160, 0.5),
    ("Late Bloom", "A ring that fades in over half a second and blooms as Keep holds it.",
     0.7, 0.75, 9, 0.55, -0.2, R, 0.45, 3, 0.12, 0.9, 600, 1500, 0.6),
    ("Dusty Keys", "A soft string key with a faint grain of drive noise, like an old electric piano.",
     2, 0.8, 2, 0.35, 0.1, S, 0.3, 2.5, 0.08, 0, 2, 400, 0.4),
    ("Toy Piano", "A bright, short strike on a tilted string: a small, tinny toy piano.",
     4, 0.9, 1.2, 0.85, -0.6, S, 0.1, 1, 0, 0, 0.5, 350, 0.4),
    ("Clav Edge", "The sharpest strike at the end of an unsmoothed string, short and biting like a clavinet.",
     3.2, 0.95, 0.9, 1, 0.4, S, 0.04, 0.5, 0, 0, 0.5, 120, 0.25),
    ("Slow Mallet", "A wide, soft mallet on a ring with a gentle attack and a long tail.",
     0.8, 0.92, 4, 0.3, -0.3, R, 0.5, 5, 0, 0, 40, 1500, 0.5),
    ("Singing Ring", "A ring kept singing by Keep and a little drive, even and clear.",
     1, 0.85, 10, 0.7, 0, R, 0.3, 2.6, 0.2, 0.9, 60, 1500, 0.5),
    ("Ghost Notes", "A faint, wide, quickly fading touch with a soft onset and a long release.",
     1.5, 0.7, 0.7, 0.25, 0, R, 0.6, 6, 0, 0, 20, 900, 0.8),
    ("Anvil Hit", "A fast, fully tilted, unsmoothed ring struck at a point: a hard metallic clang.",
     15, 0.95, 2.5, 0.95, 1, R, 0.05, 0.5, 0, 0, 0.5, 1800, 0.4),
    ("Rubber Band", "A loosely coupled, tilted string plucked in the middle that wobbles as it dies.",
     3, 0.35, 1.8, 0.5, -0.7, S, 0.5, 3, 0, 0, 1, 300, 0.3),
    ("Spinning Coin", "A fast, bright ring that whirls and slowly settles, like a coin spinning down.",
     20, 0.9, 6, 0.85, -0.2, R, 0.2, 0.8, 0, 0, 0.5, 2000, 0.7),
    ("Wire Bell", "A bright, strongly tilted string struck at its end with a long ring: a bell of wire.",
     1.6, 0.95, 11, 0.9, -0.8, S, 0.06, 0.7, 0, 0, 0.5, 3200, 0.45),
    ("Wide Choir", "A driven, held ring with every voice spread fully apart: a wide choir.",
     0.55, 0.72, 14, 0.45, 0.15, R, 0.4, 3.8, 0.35, 0.9, 800, 3000, 1),
    ("Rough Brass", "A bright, tilted string driven hard and held by Keep: a rough, brassy blare.",
     5, 0.9, 5, 0.8, 0.8, S, 0.12, 1.6, 0.45, 0.9, 60, 300, 0.2),
]

NAMEN = [
    "Glass Ring", "Soft Pluck", "Plucked Wire", "Bowed String", "Frozen Shape", "Drifting Organ", "Tilted Bell",
    "Dark Bass", "Restless Lead", "Fast Blur", "Breathing Pad", "Hollow Keys", "Crystal Pluck", "Felt Pluck",
    "Harp String", "Nylon Pluck", "Kalimba Ring", "Pizzicato", "Marimba Wood", "Music Box", "Glass Harmonica",
    "Cold Bell", "Warm Bell", "Tubular", "Gamelan Plate", "Soft Chime", "Bowed Cello", "Bowed Violin",
    "Reed Organ", "Choir Pad", "Glass Pad", "Deep Pad", "Shimmer Pad", "Wind Pad", "Slow Strings", "Tape Pad",
    "Sub Bass", "Rubber Bass", "Growl Bass", "Wire Bass", "Pulse Bass", "Mono Lead", "Saw Lead", "Whistle Lead",
    "Duck Lead", "Hollow Lead", "Slow Morph", "Fast Grain", "Metal Rattle", "Tin Whisper", "Stuck Note",
    "Frozen Glass", "Dark Drone", "Breath Drone", "Twin Strings", "Mono Pluck", "Reverse Swell", "Short Stab",
    "Heavy Stab", "Late Bloom", "Dusty Keys", "Toy Piano", "Clav Edge", "Slow Mallet", "Singing Ring",
    "Ghost Notes", "Anvil Hit", "Rubber Band", "Spinning Coin", "Wire Bell", "Wide Choir", "Rough Brass",
]


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def cfloat(x):
    t = repr(float(x))
    if "e" not in t and "." not in t:
        t += ".0"
    return t + "f"


def presets():
    aus = []
    for zeile in PRESETS:
        name, text, werte = zeile[0], zeile[1], list(zeile[2:])
        assert len(werte) == 13, name
        w = [float(x) for x in werte] + [float(x) for x in PENDEL]
        for k, x in enumerate(w):
            z = PARAM[k]
            if not (z[2] <= x <= z[3]):
                raise SystemExit("Trisk preset %s: %s = %r outside %r .. %r" % (name, z[0], x, z[2], z[3]))
            if z[7] != STETIG and x != int(x):
                raise SystemExit("Trisk preset %s: %s = %r is not a step" % (name, z[0], x))
        assert text.endswith("."), name
        aus.append((name, "", text, w))
    assert [p[0] for p in aus] == NAMEN, "names out of order"
    assert len({tuple(p[3]) for p in aus}) == len(aus), "two presets with the same values"
    assert len({p[2] for p in aus}) == len(aus), "two presets with the same description"
    return aus


def include_text():
    z = ["// Generated by tools/trisk/trisk_daten.py: edit that script, not this file.", ""]
    for (i, _, _, _, _, _, _, art, wahl) in PARAM:
        if wahl:
            z.append("static const char* const kWahl_%s[] = {%s, nullptr};" % (i, ", ".join(cstr(n) for n in wahl)))
    z.append("")
    z.append("const gen::ParamZeile kParam[kAnzahlParam] = {")
    arten = {STETIG: "gen::Stetig", GANZ: "gen::Ganzzahl", WAHL: "gen::Auswahl"}
    for (i, label, lo, hi, start, skew, unit, art, wahl) in PARAM:
        z.append("    {{%s, %s, %s, %s, %s, %s, %s}, %s, %s}," % (
            cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start), cfloat(skew), cstr(unit), arten[art],
            ("kWahl_" + i) if wahl else "nullptr"))
    z.append("};")
    z.append("")
    ps = presets()
    for k, p in enumerate(ps):
        z.append("static const float kWerte%d[%d] = {%s};" % (k, PRESET_WERTE, ", ".join(cfloat(x) for x in p[3])))
    z.append("")
    z.append("const int kAnzahlPresets = %d;" % len(ps))
    z.append("// Also the records preset(i) hands out: constant, so a pointer stays valid on any thread.")
    z.append("const gen::PresetZeile kPresets[%d] = {" % len(ps))
    for k, p in enumerate(ps):
        z.append("    {%s, %s, %s, kWerte%d, %d}," % (cstr(p[0]), cstr(p[1]), cstr(p[2]), k, PRESET_WERTE))
    z.append("};")
    return "\n".join(z) + "\n"


def daten_js_text():
    params = [{"id": i, "name": label, "min": lo, "max": hi, "start": start, "exp": skew, "unit": unit, "art": art,
               "enum": wahl or []} for (i, label, lo, hi, start, skew, unit, art, wahl) in PARAM]
    daten = {"params": params, "presets": [{"n": p[0], "k": p[1], "w": p[3]} for p in presets()]}
    return "// Generated by tools/trisk/trisk_daten.py.\nwindow.QIV_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n"


def main(argv):
    dateien = [(INC, include_text()), (DATEN_JS, daten_js_text())]
    return schreibe_oder_pruefe(dateien, "tools/trisk/trisk_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
