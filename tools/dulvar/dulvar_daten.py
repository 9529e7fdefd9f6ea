#!/usr/bin/env python3
"""Parameter rows and the 72 factory presets of the Dulvar struck plate.

    dulvar_daten.py                 write kern/dulvar/DulvarTabellen.inc and web/dulvar/daten.js
    dulvar_daten.py --pruefe        exit 1 when either is out of date

Preset values in parameter order: tune (Hz), bloom, hard, decay (ms), tone,
spot, width, mute, vol (dB), shape, profile, roll, rub, vary. "eco" is never
part of a preset. "vol" matches each preset's loudness (the loudest 50 ms of
one note 60 at velocity 100, held for "Played" and "Rolls") to the others.
"""

import json
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from cpp_text import cfloat, cstr  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.join(HIER, "..", "..")
INC = os.path.join(WURZEL, "kern", "dulvar", "DulvarTabellen.inc")
JS = os.path.join(WURZEL, "web", "dulvar", "daten.js")

# id, label, min, max, default, skew, unit, kernel input (-1: engine)
PARAM = [
    ("tune", "Tune", 40, 110, 70, 2, "Hz", 0),
    ("bloom", "Bloom", 0, 1, 0.6, 1, "%", 1),
    ("hard", "Hardness", 0, 1, 0.5, 1, "%", 2),
    ("decay", "Decay", 300, 60000, 8000, 5, "ms", 3),
    ("tone", "Tone", 0, 1, 0.7, 1, "%", 4),
    ("spot", "Spot", 0, 1, 0.5, 1, "%", -1),
    ("width", "Width", 0, 1, 0.6, 1, "%", 6),
    ("mute", "Mute", 0, 1, 0, 1, "%", 7),
    ("vol", "Volume", -36, 6, 0, 1, "dB", 8),
    ("shape", "Shape", 0, 1, 0, 1, "%", 9),
    ("profile", "Profile", 0, 1, 0, 0.5, "%", 10),
    ("roll", "Roll", 0, 1, 0, 1, "%", 11),
    ("rub", "Rub", 0, 1, 0, 1, "%", 12),
    ("vary", "Variation", 0, 1, 0, 1, "%", -1),
    ("eco", "Eco", 0, 1, 0, 1, "", -1),
]
PRESET_WERTE = 14

#  name, (tune, bloom, hard, decay, tone, spot, width, mute, vol, shape, profile, roll, rub, vary), description
KATEGORIEN = [
    ("Gongs", [
        ("Temple Gong", (55, 0.75, 0.35, 20000, 0.65, 0.5, 0.7, 0, 0.7, 0, 0, 0, 0, 0),
         "Large, slow plate. Strike hard and the highs bloom after about a second."),
        ("Deep Tam", (45, 0.65, 0.3, 25000, 0.55, 0.45, 0.75, 0, 3.5, 0, 0.2, 0, 0, 0),
         "A deep tam-tam: a dark roar that swells and hangs for a long time."),
        ("Dark Swell", (50, 0.85, 0.25, 30000, 0.4, 0.5, 0.8, 0, 2.4, 0, 0, 0, 0, 0),
         "A dark gong whose bloom rises slowly out of a soft strike."),
        ("Soft Mallet", (60, 0.5, 0.1, 15000, 0.6, 0.45, 0.7, 0, 0.9, 0, 0, 0, 0, 0),
         "A felt mallet on a gong: round, warm and slow to open."),
    ]),
    ("Plates", [
        ("Crash Plate", (85, 0.9, 0.85, 6000, 0.85, 0.6, 0.8, 0, -8.1, 0, 0, 0, 0, 0),
         "A hard hit on a thin plate: an instant bright crash that washes out."),
        ("Thin Sheet", (95, 0.6, 0.6, 5000, 0.8, 0.55, 0.7, 0, -4.1, 0.2, 0, 0, 0, 0),
         "A light, thin sheet that shivers bright and fades fairly soon."),
        ("Wide Shimmer", (75, 0.7, 0.5, 12000, 0.8, 0.5, 1, 0, -4.5, 0, 0, 0, 0, 0),
         "Pickups spread wide: the plate's shimmer fills the stereo field."),
        ("Linear Bell", (80, 0, 0.7, 9000, 0.9, 0.6, 0.6, 0, -8.8, 0, 0, 0, 0, 0),
         "Bloom off: a plain linear plate for comparison."),
    ]),
    ("Short", [
        ("Short Hit", (90, 0.4, 0.8, 900, 0.75, 0.5, 0.6, 0.6, -3.9, 0, 0, 0, 0, 0),
         "A quick metallic hit that is gone in under a second."),
    ]),
    ("Shapes", [
        ("Long Plate", (70, 0.6, 0.5, 10000, 0.7, 0.5, 0.7, 0, -4.5, 1, 0, 0, 0, 0),
         "The longest outline: the partials spread out like a struck rod."),
        ("Thin Rim", (70, 0.6, 0.5, 10000, 0.7, 0.6, 0.7, 0, -5, 0, 1, 0, 0, 0),
         "Thinner towards the rim: a softer, slightly detuned plate."),
        ("Uneven Sheet", (66, 0.65, 0.45, 11000, 0.65, 0.5, 0.7, 0, -2.8, 0.5, 0.5, 0, 0, 0),
         "Half stretched and half thinned: an irregular, clangorous sheet."),
        ("Narrow Swell", (62, 0.85, 0.35, 16000, 0.6, 0.5, 0.6, 0, -0.8, 0.8, 0.2, 0, 0, 0),
         "A narrow plate whose highs bloom late and slowly."),
    ]),
    ("Played", [
        ("Mallet Roll", (50, 0.7, 0.25, 16000, 0.6, 0.5, 0.7, 0, 1.1, 0, 0, 0.6, 0, 0),
         "Hold a key: a soft mallet keeps striking a large plate, about 12 strokes per second. Let go and it rings out."),
        ("Fast Roll", (72, 0.6, 0.4, 12000, 0.7, 0.5, 0.7, 0, -5.6, 0, 0, 1, 0, 0),
         "Hold a key: a fast roll of about 24 strokes per second builds a steady shimmer."),
        ("Rubbed Plate", (58, 0.8, 0.4, 18000, 0.6, 0.5, 0.7, 0, 1.1, 0, 0, 0, 1, 0),
         "Hold a key: the plate is rubbed instead of struck and keeps sounding until you let go. Velocity sets the pressure."),
    ]),
    ("Bells", [
        ("Glass Bell", (105, 0.15, 0.8, 7000, 0.95, 0.7, 0.5, 0, -7.1, 0.3, 0.6, 0, 0, 0),
         "A small, clear, glassy bell."),
        ("Small Chime", (110, 0.1, 0.9, 4000, 0.9, 0.8, 0.4, 0, -7, 0.2, 0.4, 0, 0, 0),
         "A tiny chime, bright and short."),
        ("Temple Bell", (60, 0.35, 0.55, 25000, 0.7, 0.4, 0.6, 0, -2.8, 0.1, 0.7, 0, 0, 0),
         "A large bronze bell that hums on for a long time."),
        ("Tower Bell", (48, 0.4, 0.7, 35000, 0.65, 0.35, 0.7, 0, -1.9, 0, 0.9, 0, 0, 0),
         "A heavy tower bell, struck hard, with a long low hum."),
        ("Pocket Bell", (100, 0.1, 0.7, 2500, 0.85, 0.6, 0.3, 0, -5.4, 0.4, 0.5, 0, 0, 0),
         "A little hand bell with a quick, light ring."),
        ("Hollow Bell", (80, 0.25, 0.5, 12000, 0.55, 0.3, 0.6, 0, -4.5, 0, 0.8, 0, 0, 0),
         "A bell struck near its centre: hollow and round."),
        ("Cracked Bell", (78, 0.55, 0.75, 9000, 0.7, 0.85, 0.6, 0, -6.3, 0.6, 0.9, 0, 0, 0.3),
         "A bell with a flaw: sour partials rattle against each other."),
        ("Ice Bell", (108, 0.2, 0.95, 10000, 1, 0.75, 0.8, 0, -6.3, 0.1, 0.3, 0, 0, 0),
         "A cold, very bright bell with a long, thin tail."),
    ]),
    ("Deep", [
        ("Sub Tam", (40, 0.6, 0.3, 30000, 0.45, 0.4, 0.7, 0, 5.3, 0, 0, 0, 0, 0),
         "The lowest plate: a sub-heavy tam that you feel more than hear."),
        ("Cave Gong", (43, 0.7, 0.35, 40000, 0.4, 0.45, 0.9, 0, 4.4, 0.2, 0.1, 0, 0, 0),
         "A huge gong in a cave: dark, wide and endless."),
        ("Tide", (46, 0.8, 0.2, 45000, 0.5, 0.5, 0.8, 0, 4.8, 0.3, 0, 0, 0, 0),
         "A slow, low swell that rises and falls like the sea."),
        ("Boom Hit", (42, 0.5, 0.7, 4000, 0.5, 0.35, 0.6, 0.3, 3.7, 0, 0, 0, 0, 0),
         "A deep, short boom for hits and accents."),
        ("Hull", (44, 0.55, 0.5, 18000, 0.35, 0.55, 0.7, 0, 2.4, 0.9, 0, 0, 0, 0),
         "A long steel hull struck from outside: low and hollow."),
        ("Basin", (52, 0.45, 0.4, 14000, 0.55, 0.35, 0.6, 0, 0.3, 0, 0.6, 0, 0, 0),
         "A wide metal basin: a low, round, wobbling ring."),
        ("Low Tremor", (41, 0.7, 0.3, 25000, 0.4, 0.5, 0.7, 0, 5.1, 0, 0, 0.3, 0, 0),
         "A low plate; hold a key and slow strokes keep it trembling."),
    ]),
    ("Damped", [
        ("Tick", (108, 0.2, 0.9, 350, 0.8, 0.5, 0.3, 1, 0.3, 0, 0, 0, 0, 0),
         "Tiny, fully damped click."),
        ("Dry Knock", (88, 0.2, 0.6, 500, 0.6, 0.45, 0.4, 1, -0.7, 0, 0, 0, 0, 0),
         "A short, almost wooden knock on a damped plate."),
        ("Muted Gong", (56, 0.5, 0.4, 3000, 0.5, 0.5, 0.6, 1, 3.8, 0, 0, 0, 0, 0),
         "A gong with a hand on it: the strike blooms, then is choked."),
        ("Clank", (96, 0.35, 0.9, 800, 0.85, 0.7, 0.5, 0.8, -2.7, 0.5, 0.3, 0, 0, 0),
         "A hard, short metallic clank."),
        ("Pat", (70, 0.1, 0.05, 600, 0.4, 0.4, 0.4, 1, 4.4, 0, 0, 0, 0, 0),
         "A soft hand pat on a muted plate."),
        ("Snap Sheet", (102, 0.5, 1, 700, 0.9, 0.65, 0.6, 0.9, -5.5, 0.2, 0, 0, 0, 0),
         "The sharp snap of a thin sheet, bright and very short."),
        ("Stopped Bell", (92, 0.15, 0.75, 1500, 0.8, 0.6, 0.5, 0.7, -2.8, 0.2, 0.6, 0, 0, 0),
         "A bell struck and caught at once by the hand."),
    ]),
    ("Swells", [
        ("Slow Bloom", (64, 0.95, 0.3, 30000, 0.7, 0.5, 0.8, 0, -0.9, 0, 0, 0, 0, 0),
         "The highs bloom slowly out of a soft strike and keep growing."),
        ("Rising Haze", (58, 0.9, 0.15, 35000, 0.6, 0.45, 0.9, 0, 2.9, 0.2, 0.2, 0, 0, 0),
         "A hazy, rising wash from a very soft mallet."),
        ("Shimmer Wash", (82, 0.85, 0.5, 22000, 0.9, 0.55, 1, 0, -3.9, 0, 0, 0, 0, 0),
         "A bright wash of shimmer that spreads wide."),
        ("Storm Plate", (54, 1, 0.7, 28000, 0.7, 0.6, 0.9, 0, -0.7, 0.1, 0, 0, 0, 0),
         "Full bloom: a hard strike turns into a roaring storm."),
        ("Dusk Bloom", (52, 0.8, 0.3, 26000, 0.45, 0.5, 0.8, 0, 1.2, 0, 0.3, 0, 0, 0),
         "A dark, slow bloom like evening light."),
        ("Aurora", (76, 0.9, 0.4, 40000, 0.85, 0.5, 1, 0, -1.8, 0.3, 0.4, 0, 0, 0),
         "A long, wide, shifting glow of bright partials."),
        ("Thunder Sheet", (48, 0.95, 0.8, 20000, 0.65, 0.7, 0.9, 0, -0.5, 0.6, 0, 0, 0, 0),
         "A large thin sheet shaken into thunder."),
        ("Gentle Flare", (68, 0.7, 0.2, 18000, 0.7, 0.45, 0.7, 0, -1.1, 0, 0, 0, 0, 0),
         "A soft strike that flares gently into brightness."),
    ]),
    ("Metal", [
        ("Sizzle Plate", (98, 0.75, 0.7, 8000, 0.95, 0.7, 0.8, 0, -6.3, 0, 0, 0, 0, 0),
         "A bright plate full of high sizzle."),
        ("Tin Roof", (92, 0.5, 0.6, 3500, 0.75, 0.6, 0.8, 0.2, -2.8, 0.7, 0, 0, 0, 0.4),
         "Thin corrugated tin: a rattly, uneven ring, different with every hit."),
        ("Anvil Plate", (104, 0.2, 1, 5000, 0.85, 0.35, 0.5, 0, -9.7, 0.4, 0.8, 0, 0, 0),
         "A hard hammer on thick steel: a piercing, pure ring."),
        ("Brass Disc", (74, 0.45, 0.55, 14000, 0.65, 0.5, 0.7, 0, -6.1, 0, 0.5, 0, 0, 0),
         "A thick brass disc: warm, golden and even."),
        ("Drum Lid", (86, 0.35, 0.6, 2000, 0.6, 0.55, 0.6, 0.5, -2.1, 0.1, 0.2, 0, 0, 0),
         "An oil-drum lid: a short, tinny clang."),
        ("Iron Gate", (66, 0.55, 0.8, 7000, 0.55, 0.75, 0.6, 0, -6.3, 1, 0.3, 0, 0, 0),
         "A long iron bar clanging: hard, dark and rough."),
        ("Foil Sheet", (110, 0.7, 0.4, 2500, 0.9, 0.6, 0.9, 0.3, 1.2, 0.3, 0, 0, 0, 0.2),
         "A crinkly thin foil that buzzes and fades fast."),
        ("Copper Pan", (80, 0.3, 0.5, 6000, 0.6, 0.4, 0.5, 0, -4.9, 0, 0.7, 0, 0, 0),
         "A copper pan: round, warm and a little dull."),
    ]),
    ("Rolls", [
        ("Soft Tremolo", (62, 0.5, 0.15, 14000, 0.6, 0.5, 0.7, 0, -2.7, 0, 0, 0.8, 0, 0),
         "Hold a key: a soft, quick tremolo of felt mallets."),
        ("Slow Mallets", (56, 0.6, 0.35, 18000, 0.65, 0.5, 0.7, 0, -1.1, 0, 0, 0.2, 0, 0),
         "Hold a key: slow mallet strokes, about five a second."),
        ("Thunder Roll", (46, 0.95, 0.6, 25000, 0.6, 0.55, 0.9, 0, 0.2, 0, 0, 0.9, 0, 0),
         "Hold a key: a fast, hard roll that builds into thunder."),
        ("Metal Rain", (96, 0.5, 0.8, 6000, 0.85, 0.7, 0.9, 0, -6.4, 0, 0, 0.7, 0, 0.6),
         "Hold a key: hard, uneven strokes patter like rain on metal."),
        ("Slow Rub", (60, 0.6, 0.3, 20000, 0.55, 0.45, 0.7, 0, 1.7, 0, 0, 0, 0.6, 0),
         "Hold a key: a slow, gentle rub draws a soft, rising tone."),
        ("Singing Edge", (84, 0.5, 0.6, 15000, 0.8, 0.95, 0.8, 0, -2.1, 0.2, 0.3, 0, 0.9, 0),
         "Hold a key: the rim is rubbed until the plate sings."),
        ("Bowed Drone", (50, 0.7, 0.2, 30000, 0.5, 0.6, 0.8, 0, 4.5, 0.4, 0, 0, 1, 0),
         "Hold a key: a low plate bowed into a steady drone."),
        ("Ripple Bell", (100, 0.3, 0.7, 9000, 0.9, 0.65, 0.7, 0, -5.7, 0.2, 0.5, 0.5, 0, 0.3),
         "Hold a key: a bell struck again and again in rippling strokes."),
    ]),
    ("Odd", [
        ("Wobble Plate", (64, 0.7, 0.4, 12000, 0.65, 0.5, 0.8, 0, -1.2, 0.8, 0.6, 0, 0, 0.5),
         "A bent plate whose partials beat so that its pitch seems to wobble."),
        ("Human Hands", (75, 0.5, 0.4, 9000, 0.6, 0.5, 0.7, 0, -3.8, 0, 0, 0, 0, 1),
         "A normal plate, but every strike lands differently."),
        ("Cracked Plate", (72, 0.8, 0.8, 6000, 0.75, 0.9, 0.7, 0.2, -4.3, 0.5, 1, 0, 0, 0.4),
         "A cracked sheet: harsh, broken and rattling."),
        ("Gravity Well", (40, 1, 0.45, 50000, 0.5, 0.4, 1, 0, 4.3, 0, 0.4, 0, 0, 0),
         "The lowest plate in full bloom: a heavy pull that never seems to end."),
        ("Narrow Rod", (88, 0.3, 0.7, 8000, 0.75, 0.5, 0.3, 0, -6.6, 1, 0.8, 0, 0, 0),
         "Longest outline and thinnest rim: a narrow, ringing rod."),
        ("Pinpoint Edge", (94, 0.4, 1, 7000, 0.9, 1, 0.5, 0, -12.1, 0, 0, 0, 0, 0),
         "Every key struck right at the rim with the hardest mallet."),
        ("Ghost Plate", (68, 0.6, 0.1, 20000, 0.3, 0.3, 1, 0, 3, 0.3, 0.3, 0, 0, 0.2),
         "A faint, dark, distant plate, barely touched."),
        ("Rust", (58, 0.5, 0.65, 5000, 0.35, 0.7, 0.6, 0.4, 0.7, 0.6, 0.7, 0, 0, 0.7),
         "Old rusty sheet metal: dull, gritty and uneven."),
        ("Warped Sheet", (76, 0.75, 0.5, 13000, 0.7, 0.6, 0.8, 0, -3.7, 0.9, 0.9, 0, 0, 0),
         "Outline and thickness both warped: strange, drifting partials."),
        ("Slow Shudder", (52, 0.8, 0.3, 22000, 0.55, 0.5, 0.8, 0, 2.7, 0.3, 0, 0.05, 0, 0.3),
         "Hold a key: slow, uneven strokes make the plate shudder."),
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
    assert len(aus) == 72, len(aus)
    assert len({p[0] for p in aus}) == 72, "duplicate preset name"
    assert len({tuple(p[3]) for p in aus}) == 72, "two presets with the same values"
    return aus


def include_text():
    z = ["// Generated by tools/dulvar/dulvar_daten.py: edit that script, not this file.", ""]
    z.append("const ParamInfo kDulvarParam[kDulvarAnzahlParam] = {")
    for (pid, label, lo, hi, start, skew, unit, _k) in PARAM:
        z.append("    {%s, %s, %s, %s, %s, %s, %s}," % (cstr(pid), cstr(label), cfloat(lo), cfloat(hi), cfloat(start),
                                                     cfloat(skew), cstr(unit)))
    z.append("};")
    z.append("")
    z.append("const int kDulvarKern[kDulvarAnzahlParam] = {%s};" % ", ".join(str(p[7]) for p in PARAM))
    z.append("")
    ps = presets()
    for k, p in enumerate(ps):
        z.append("extern const float kDulvarW%d[%d] = {%s};" % (k, PRESET_WERTE, ", ".join(cfloat(x) for x in p[3])))
    z.append("")
    z.append("const PresetInfo kDulvarPresets[kDulvarAnzahlPresets] = {")
    for k, p in enumerate(ps):
        z.append("    {%s, %s, %s, kDulvarW%d, %d}," % (cstr(p[0]), cstr(p[1]), cstr(p[2]), k, PRESET_WERTE))
    z.append("};")
    return "\n".join(z) + "\n"


def zahl(x):
    return int(x) if float(x).is_integer() else float(x)


def daten_js_text():
    params = [[p[0], p[1], zahl(p[2]), zahl(p[3]), zahl(p[4]), zahl(p[5]), p[6]] for p in PARAM]
    ps = [[p[0], p[1]] + [zahl(v) for v in p[3]] for p in presets()]
    daten = {"params": params, "presets": ps}
    return ("// Generated by tools/dulvar/dulvar_daten.py: edit that script, not this file.\n"
            "const DULVAR_DATEN = " + json.dumps(daten, ensure_ascii=False) + ";\n")


def main(argv):
    ziele = [(INC, include_text()), (JS, daten_js_text())]
    return schreibe_oder_pruefe(ziele, "tools/dulvar/dulvar_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
