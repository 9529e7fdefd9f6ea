#!/usr/bin/env python3
"""Parameter rows and the 72 factory presets of the Slabbe plate effect.

    slabbe_daten.py                 write kern/slabbe/SlabbeTabellen.inc and web/slabbe/daten.js
    slabbe_daten.py --pruefe        exit 1 when either file is out of date

Preset values in parameter order: tune (Hz), shape, profile, bloom,
decay (ms), tone, spot, width, drive (dB), mix, vol (dB). "eco" is never
part of a preset.
"""

import json
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from cpp_text import cfloat, cstr  # noqa: E402
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
INC = os.path.join(HIER, "..", "..", "kern", "slabbe", "SlabbeTabellen.inc")
JS = os.path.join(HIER, "..", "..", "web", "slabbe", "daten.js")

# id, label, min, max, default, skew, unit, kernel input (-1: engine)
PARAM = [
    ("tune", "Tune", 40, 110, 70, 2, "Hz", 0),
    ("shape", "Shape", 0, 1, 0, 1, "%", 9),
    ("profile", "Profile", 0, 1, 0, 0.5, "%", 10),
    ("bloom", "Bloom", 0, 1, 0.6, 1, "%", 1),
    ("decay", "Decay", 300, 60000, 8000, 5, "ms", 3),
    ("tone", "Tone", 0, 1, 0.7, 1, "%", 4),
    ("spot", "Spot", 0, 1, 0.5, 1, "%", 15),
    ("width", "Width", 0, 1, 0.6, 1, "%", 6),
    ("drive", "Drive", -24, 24, 0, 1, "dB", -1),
    ("mix", "Mix", 0, 1, 1, 1, "%", -1),
    ("vol", "Volume", -36, 6, 0, 1, "dB", 8),
    ("eco", "Eco", 0, 1, 0, 1, "", -1),
]
PRESET_WERTE = 11

KATEGORIEN = [
    ("Rooms", [
        ("Steel Room", (72, 0, 0, 0.3, 2500, 0.7, 0.4, 0.8, 0, 0.35, 3.7),
         "Medium plate behind the signal: a short metallic room."),
        ("Dark Sheet", (64, 0, 0.2, 0.3, 3500, 0.3, 0.45, 0.7, 0, 0.35, 4.5),
         "A medium plate with the highs rolled off: a warm, shadowy room."),
        ("Bright Sheet", (84, 0, 0, 0.25, 2800, 0.95, 0.55, 0.8, 0, 0.35, 2.5),
         "A medium plate left bright and open: crisp metallic air."),
        ("Linear Plate", (80, 0, 0, 0, 3000, 0.8, 0.5, 0.6, 0, 0.4, 2.4),
         "Bloom off: a plain linear plate for comparison."),
    ]),
    ("Driven", [
        ("Driven Bloom", (62, 0, 0, 0.9, 7000, 0.65, 0.5, 0.8, 12, 0.45, -2),
         "The input pushed into the plate, so strong passages bloom into a bright roar."),
        ("Short Slap", (95, 0, 0, 0.4, 600, 0.75, 0.6, 0.5, 6, 0.3, 1.5),
         "A quick driven plate that slaps back and is gone."),
    ]),
    ("Plates", [
        ("Gong Drone", (48, 0, 0, 0.8, 40000, 0.55, 0.35, 0.8, 3, 0.6, 0),
         "A large plate driven near its centre that hums on like a gong."),
        ("Long Rim", (70, 0.8, 0.6, 0.5, 15000, 0.7, 0.95, 0.9, 0, 0.45, 2),
         "A long plate, thinner at the rim and driven at its edge: a glassy, lingering tail."),
    ]),
    ("Small Rooms", [
        ("Tin Booth", (104, 0, 0, 0.2, 700, 0.85, 0.5, 0.5, 0, 0.3, 3),
         "A tiny booth of thin tin: short, bright and tinny."),
        ("Metal Closet", (92, 0.2, 0, 0.25, 1000, 0.6, 0.45, 0.6, 0, 0.3, 3.5),
         "A small closed metal space with a short, boxy ring."),
        ("Steel Box", (88, 0.1, 0.3, 0.3, 1300, 0.65, 0.4, 0.55, 0, 0.35, 3.5),
         "A thick steel box: short, solid and a little hollow."),
        ("Locker Room", (80, 0.4, 0, 0.3, 1600, 0.7, 0.6, 0.7, 0, 0.3, 3),
         "Rows of sheet-metal lockers: a short, clattering reflection."),
        ("Tiny Plate", (110, 0, 0, 0.15, 900, 0.8, 0.5, 0.4, 0, 0.25, 2),
         "The smallest plate: a short bright sheen close to the source."),
        ("Dry Tank", (76, 0, 0.4, 0.2, 1200, 0.4, 0.5, 0.5, 0, 0.2, 4),
         "A small damped tank, mostly dry, with a dark metallic touch."),
        ("Wide Booth", (96, 0.3, 0, 0.25, 1100, 0.75, 0.5, 1, 0, 0.3, 3),
         "A short small room spread wide across the stereo field."),
        ("Close Rattle", (100, 0, 0, 0.6, 800, 0.8, 0.7, 0.6, 8, 0.3, 0.5),
         "A small plate driven hard enough to rattle right behind the signal."),
    ]),
    ("Big Halls", [
        ("Grand Plate", (58, 0, 0, 0.35, 9000, 0.7, 0.5, 0.85, 0, 0.4, 3),
         "A large classic plate with a long, smooth tail."),
        ("Cathedral Sheet", (50, 0.2, 0.3, 0.4, 22000, 0.6, 0.45, 0.95, 0, 0.45, 3),
         "Huge and slow: the tail hangs like stone vaults."),
        ("Endless Hall", (46, 0, 0, 0.3, 55000, 0.65, 0.5, 1, 0, 0.5, 2),
         "A tail of nearly a minute: sound piles up into a standing cloud."),
        ("Warm Hall", (54, 0, 0.5, 0.3, 12000, 0.35, 0.5, 0.8, 0, 0.4, 4),
         "A big hall with soft highs and a thick, rounded body."),
        ("Bright Hall", (66, 0, 0, 0.3, 11000, 0.95, 0.55, 0.9, 0, 0.4, 2.5),
         "A big hall that keeps its sparkle to the end."),
        ("Distant Plate", (60, 0.1, 0, 0.3, 14000, 0.5, 0.5, 0.7, -6, 0.8, 5),
         "Mostly wet with the input turned back: the source sits far away in the hall."),
        ("Hangar", (42, 0.5, 0, 0.45, 18000, 0.55, 0.4, 1, 0, 0.45, 3),
         "A vast sheet-metal hangar: a low, boomy, long roar."),
        ("Vast Shimmer", (70, 0, 0, 0.7, 30000, 0.9, 0.6, 1, 4, 0.5, 0),
         "A long bright tail whose highs bloom and shimmer as it builds."),
    ]),
    ("Mix Plates", [
        ("Vocal Plate", (74, 0, 0, 0.2, 2200, 0.75, 0.5, 0.7, 0, 0.25, 3),
         "A smooth short plate that sits behind a voice without crowding it."),
        ("Air Vocal", (86, 0, 0, 0.2, 3200, 1, 0.6, 0.85, 0, 0.25, 2.5),
         "A bright, airy plate that lifts the top of a vocal."),
        ("Piano Sheet", (62, 0, 0.2, 0.15, 4000, 0.6, 0.45, 0.8, 0, 0.3, 3.5),
         "A gentle, even plate that keeps a piano's chords clear."),
        ("Guitar Sheet", (78, 0.15, 0, 0.3, 2600, 0.65, 0.5, 0.75, 0, 0.3, 3),
         "A springy medium plate for clean and crunchy guitars."),
        ("Snare Plate", (98, 0, 0, 0.35, 1800, 0.8, 0.55, 0.7, 3, 0.3, 2.5),
         "The classic bright plate tail behind a snare."),
        ("Kick Space", (44, 0, 0, 0.2, 1400, 0.4, 0.35, 0.5, 0, 0.2, 4),
         "A low, short plate that adds weight behind a kick without washing it out."),
        ("Pad Glue", (64, 0, 0.3, 0.3, 7000, 0.55, 0.5, 0.9, 0, 0.3, 3),
         "A soft long plate that binds sustained parts into one bed."),
        ("Soft Halo", (72, 0, 0.2, 0.2, 6000, 0.6, 0.5, 1, -3, 0.35, 4),
         "A quiet, wide glow around the signal, felt more than heard."),
    ]),
    ("Dark", [
        ("Black Sheet", (56, 0, 0, 0.3, 8000, 0.05, 0.5, 0.8, 0, 0.4, 5),
         "Tone all the way down: a dark sheet with hardly any highs."),
        ("Subterranean", (40, 0.2, 0.3, 0.4, 20000, 0.15, 0.4, 0.9, 0, 0.45, 4.5),
         "The lowest, darkest plate: a long tail from deep underground."),
        ("Muddy Tank", (48, 0, 0.7, 0.5, 5000, 0.2, 0.45, 0.6, 4, 0.4, 3),
         "A thick, murky tank with a clouded low-mid body."),
        ("Low Rumble", (42, 0, 0, 0.6, 12000, 0.25, 0.3, 0.7, 6, 0.45, 1.5),
         "A low plate driven into a growling rumble."),
        ("Night Plate", (60, 0.1, 0, 0.25, 10000, 0.3, 0.5, 0.85, 0, 0.4, 4.5),
         "A long, dim plate for quiet late-night mixes."),
        ("Velvet Wall", (52, 0, 0.5, 0.2, 7500, 0.35, 0.5, 1, 0, 0.45, 4.5),
         "Soft and wide: the tail wraps the signal like heavy curtains."),
        ("Deep Well", (45, 0.3, 0, 0.35, 16000, 0.3, 0.6, 0.6, 0, 0.5, 4),
         "A narrow, deep shaft: low, hollow and slowly dying."),
        ("Coal Room", (58, 0.4, 0.4, 0.3, 3000, 0.2, 0.45, 0.6, 0, 0.35, 5),
         "A small sooty room: short, dark and dense."),
    ]),
    ("Bright", [
        ("Glass Sheet", (90, 0, 0, 0.2, 5000, 1, 0.55, 0.8, 0, 0.35, 2),
         "A clear, glassy plate with every high left in."),
        ("Silver Room", (82, 0.2, 0, 0.25, 2500, 0.9, 0.5, 0.75, 0, 0.35, 2.5),
         "A short, shining room with a silvery edge."),
        ("Spark Plate", (102, 0, 0, 0.5, 3500, 0.95, 0.65, 0.8, 5, 0.35, 1),
         "A small bright plate where transients throw sparks."),
        ("Crystal Hall", (76, 0, 0, 0.3, 16000, 1, 0.55, 1, 0, 0.45, 2),
         "A long hall of pure, bright tail."),
        ("Tinsel", (108, 0.1, 0, 0.4, 2000, 0.9, 0.7, 0.9, 2, 0.3, 1.5),
         "A thin glittering edge: high and short."),
        ("Cold Air", (88, 0, 0.2, 0.15, 7000, 0.85, 0.5, 1, -3, 0.4, 3.5),
         "Wide, chilly air of high, quiet reflections."),
        ("Chrome Plate", (84, 0, 0, 0.35, 4500, 0.85, 0.45, 0.7, 3, 0.35, 2),
         "A polished, hard-edged plate with a metallic gleam."),
        ("Halo Bloom", (68, 0, 0, 0.85, 12000, 0.9, 0.5, 0.9, 8, 0.45, -1),
         "Loud passages bloom into a bright halo that hangs behind them."),
    ]),
    ("Hot Drive", [
        ("Hot Sheet", (66, 0, 0, 0.8, 5000, 0.6, 0.5, 0.8, 14, 0.45, -3),
         "The input driven hot: the plate answers with a thick, saturated bloom."),
        ("Crunch Room", (86, 0.2, 0, 0.6, 1500, 0.7, 0.55, 0.7, 16, 0.35, -3),
         "A short room whose reflections crunch and crackle."),
        ("Blown Plate", (56, 0, 0, 1, 6000, 0.5, 0.5, 0.8, 21, 0.5, -5),
         "Pushed as hard as it goes: the plate sings and smears."),
        ("Pump Slap", (94, 0, 0, 0.7, 700, 0.7, 0.6, 0.6, 18, 0.35, -4),
         "A short, hard-driven slap that pumps with the beat."),
        ("Edge Bloom", (72, 0.3, 0.3, 0.9, 8000, 0.75, 0.95, 0.8, 12, 0.45, -2),
         "Driven at the rim, the plate flares up bright at its edges."),
        ("Heavy Sheet", (50, 0, 0.4, 0.85, 10000, 0.45, 0.4, 0.8, 15, 0.5, -3.5),
         "A big, thick plate pushed until it groans."),
        ("Gate Crash", (80, 0, 0, 0.8, 900, 0.7, 0.5, 0.9, 20, 0.4, -4.5),
         "A wall of driven noise that stops almost as soon as it starts."),
        ("Pressure", (60, 0, 0, 0.95, 14000, 0.55, 0.5, 0.7, 24, 0.45, -6),
         "Drive at its top: a dense, compressed, swelling roar."),
    ]),
    ("Textures", [
        ("Rod Room", (78, 1, 0, 0.4, 4000, 0.7, 0.5, 0.7, 0, 0.4, 3),
         "The longest outline: the plate rings like a struck rod."),
        ("Thin Rim Hall", (64, 0, 1, 0.4, 13000, 0.7, 0.8, 0.85, 0, 0.45, 3),
         "A plate thinned towards its rim: an uneven, gently detuned hall."),
        ("Twisted Metal", (74, 0.7, 0.8, 0.75, 6000, 0.65, 0.7, 0.8, 6, 0.45, 0),
         "Stretched outline and uneven thickness with bloom: knotted metallic overtones."),
        ("Bell Room", (96, 0.5, 0.6, 0.3, 5000, 0.8, 0.3, 0.7, 0, 0.4, 2.5),
         "A room whose tail rings with bell-like partials."),
        ("Skewed Plate", (70, 0.6, 0, 0.35, 5000, 0.7, 0.65, 0.75, 0, 0.4, 3),
         "A lopsided outline that spreads the plate's partials unevenly."),
        ("Rubber Sheet", (56, 0.3, 0.5, 0.1, 1000, 0.2, 0.5, 0.5, 0, 0.35, 5.5),
         "Dull, short and soft, as if the sheet were rubber."),
        ("Warped Hall", (52, 0.9, 0.7, 0.6, 20000, 0.6, 0.6, 0.9, 3, 0.5, 1.5),
         "A long hall in a bent, uneven plate: the tail wobbles and warps."),
        ("Shatter", (106, 0.4, 0.3, 1, 2500, 0.95, 0.8, 1, 16, 0.45, -4),
         "A small bright plate driven to full bloom: hits burst into shards."),
    ]),
    ("Plate Beds", [
        ("Drone Bed", (46, 0, 0, 0.5, 50000, 0.5, 0.45, 0.9, 0, 0.85, 2),
         "Mostly plate with a near-endless tail: any input becomes a droning bed."),
        ("Metal Cloud", (68, 0.2, 0.2, 0.7, 35000, 0.7, 0.55, 1, 3, 0.9, 0),
         "A wide, blooming cloud of metallic tail with little dry signal."),
        ("Singing Wall", (82, 0, 0, 0.6, 26000, 0.85, 0.6, 1, 0, 0.8, 1),
         "A bright plate that sings on long after the input stops."),
        ("Resonant Body", (58, 0, 0.3, 0.4, 9000, 0.6, 0.3, 0.6, 0, 0.7, 3),
         "The plate as a resonating body: a strong pitched ring at the tune."),
        ("Cavern Tone", (42, 0.4, 0.2, 0.45, 42000, 0.35, 0.4, 0.9, 0, 0.85, 3),
         "A deep, dark, endless cave tone under everything."),
        ("Bell Bed", (92, 0.3, 0.6, 0.5, 30000, 0.85, 0.35, 0.9, 0, 0.85, 1),
         "A bed of long, bell-like partials."),
        ("Rough Choir", (62, 0.2, 0.4, 0.9, 24000, 0.6, 0.55, 1, 10, 0.8, -3),
         "Driven bloom in a long tail: a rough choir of metal voices."),
        ("Whisper Plate", (80, 0, 0, 0, 28000, 0.6, 0.5, 1, -6, 1, 1.2),
         "Input turned down and plate fully wet: a faint, wide, very long breath."),
    ]),
]


def presets():
    aus = []
    for kategorie, zeilen in KATEGORIEN:
        for name, werte, text in zeilen:
            assert len(werte) == PRESET_WERTE, name
            for (pid, _l, lo, hi, *_r), v in zip(PARAM, werte):
                assert lo <= v <= hi, (name, pid, v)
            aus.append((name, kategorie, text, werte))
    assert len(aus) == 72
    assert len({p[0] for p in aus}) == 72, "duplicate preset name"
    assert len({tuple(p[3]) for p in aus}) == 72, "two presets with the same values"
    return aus


def include_text():
    z = ["// Generated by tools/slabbe/slabbe_daten.py: edit that script, not this file.", ""]
    z.append("const ParamInfo kSlabbeParam[kSlabbeAnzahlParam] = {")
    for (pid, label, lo, hi, start, skew, unit, _k) in PARAM:
        z.append("    {%s, %s, %s, %s, %s, %s, %s}," % (cstr(pid), cstr(label), cfloat(lo), cfloat(hi), cfloat(start),
                                                     cfloat(skew), cstr(unit)))
    z.append("};")
    z.append("")
    z.append("const int kSlabbeKern[kSlabbeAnzahlParam] = {%s};" % ", ".join(str(p[7]) for p in PARAM))
    z.append("")
    ps = presets()
    for k, p in enumerate(ps):
        z.append("extern const float kSlabbeW%d[%d] = {%s};" % (k, PRESET_WERTE, ", ".join(cfloat(x) for x in p[3])))
    z.append("")
    z.append("const PresetInfo kSlabbePresets[kSlabbeAnzahlPresets] = {")
    for k, p in enumerate(ps):
        z.append("    {%s, %s, %s, kSlabbeW%d, %d}," % (cstr(p[0]), cstr(p[1]), cstr(p[2]), k, PRESET_WERTE))
    z.append("};")
    return "\n".join(z) + "\n"


def daten_js_text():
    params = [list(p[:7]) for p in PARAM]
    daten = {"params": params, "presets": [[p[0], p[1], list(p[3])] for p in presets()]}
    return ("// Generated by tools/slabbe/slabbe_daten.py: edit that script, not this file.\n"
            "window.QIV_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n")


def main(argv):
    ziele = [(INC, include_text()), (JS, daten_js_text())]
    return schreibe_oder_pruefe(ziele, "tools/slabbe/slabbe_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
