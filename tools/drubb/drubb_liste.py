"""The Drubb device's own rows beside the synthesiser's: the 193 pattern
parameters and the 20 built-in sounds that follow the engine's presets."""


def muster():
    """[(id, label, min, max, default)], skew 1 throughout."""
    z = [("len", "Length", 1, 32, 8), ("div", "Grid", 0, 4, 0), ("swing", "Swing", 0, 100, 0),
         ("fence_lo", "Fence Low", 0, 127, 28), ("fence_hi", "Fence High", 0, 127, 55),
         ("wippe", "Octave Seesaw", 0, 100, 0), ("wippe_neu", "Seesaw Reroll", 0, 1, 0),
         ("human", "Human", 0, 100, 0), ("vel_ghost", "Velocity Ghost", 1, 127, 45),
         ("vel_norm", "Velocity Normal", 1, 127, 96), ("vel_akz", "Velocity Accent", 1, 127, 127),
         ("root_note", "Root Note", 0, 127, 40), ("root_quelle", "Root Source", 0, 2, 0),
         ("scale_mode", "Scale", 0, 5, 0), ("learn_neu", "Learned Reroll", 0, 1, 0),
         ("g_sync", "Follow Link", 0, 1, 1), ("learn", "Learn", 0, 1, 0), ("g_stumm", "Mute", 0, 1, 0),
         ("g_folgen", "Follow Maestrel", 0, 1, 1)]
    for s in range(1, 33):
        z += [("s%d_stufe" % s, "Step %d Degree" % s, 0, 12, 1), ("s%d_okt" % s, "Step %d Octave" % s, -1, 1, 0),
              ("s%d_gate" % s, "Step %d Gate" % s, 10, 100, 80), ("s%d_slide" % s, "Step %d Slide" % s, 0, 1, 0),
              ("s%d_akz" % s, "Step %d Accent" % s, 0, 2, 1)]
    z += [("lock_figur", "Lock Figure", 0, 1, 0), ("lock_key", "Lock Key", 0, 1, 0),
          ("lock_time", "Lock Time", 0, 1, 0), ("lock_dyn", "Lock Dynamics", 0, 1, 0),
          ("lock_range", "Lock Range", 0, 1, 0), ("lock_seed", "Lock Reroll", 0, 1, 0),
          ("g_tuning", "Tuning", 0, 1, 0), ("lock_sound", "Lock Sound", 0, 1, 0),
          ("qsseen", "Quick Start Seen", 0, 1, 0), ("g_sustain", "Note Sustain", 0, 100, 0),
          ("g_acc", "Accumulator", -7, 7, 0), ("g_acc_rng", "Accum Range", 1, 14, 7),
          ("g_acc_mode", "Accum Mode", 0, 1, 0), ("pat_an", "Pattern", 0, 1, 1)]
    assert len(z) == 193
    return z


def _s(name, gewichte, paare):
    return (name, gewichte, paare)


KATEGORIE = "UK Garage / Deep"

# (name, weights split/reese/grit/comp/punch/pump, [(engine id, value)])
G_SOUND = [
    _s("Two Step Organ", (110, 10, 15, 40, 55, 0),
       [("y_shape", 20), ("y_body", 90), ("y_sub", 35), ("y_cut", 1400), ("y_res", 10), ("y_fenv", 30),
        ("y_fdec", 250), ("y_decay", 700), ("y_sustain", 55), ("y_release", 140), ("y_drive", 15),
        ("y_console", 20), ("y_out", -7)]),
    _s("Garage Sine Sub", (90, 0, 12, 30, 30, 0),
       [("y_shape", 0), ("y_body", 100), ("y_cut", 600), ("y_sustain", 85), ("y_decay", 1200), ("y_release", 120),
        ("y_drive", 20), ("y_glide", 30), ("y_out", -7.5)]),
    _s("Soft Clip Sub", (100, 0, 25, 45, 30, 0),
       [("y_shape", 0), ("y_body", 100), ("y_sub", 40), ("y_drive", 45), ("y_console", 30), ("y_cut", 900),
        ("y_sustain", 85), ("y_decay", 1500), ("y_release", 120), ("y_out", -10.5)]),
    _s("Pumping Sub", (100, 0, 10, 55, 35, 60),
       [("y_shape", 0), ("y_body", 100), ("y_sub", 25), ("y_sustain", 90), ("y_decay", 2000), ("y_release", 100),
        ("y_cut", 700), ("y_drive", 15), ("y_out", -7.9)]),
    _s("Speed Wobble", (130, 25, 35, 50, 40, 0),
       [("y_shape", 67), ("y_body", 90), ("y_sub", 30), ("y_cut", 500), ("y_res", 45), ("y_drive", 30),
        ("y_sustain", 90), ("y_decay", 2000), ("y_release", 100), ("l1_sync", 1), ("l1_div", 6), ("l1_form", 1),
        ("l1_depth", 70), ("y_out", -14.9)]),
    _s("Triplet Wobble", (120, 20, 40, 55, 40, 0),
       [("y_shape", 67), ("y_body", 85), ("y_sub", 35), ("y_cut", 420), ("y_res", 50), ("y_drive", 35),
        ("y_sustain", 90), ("y_decay", 2000), ("y_release", 100), ("l1_sync", 1), ("l1_div", 10), ("l1_form", 0),
        ("l1_depth", 60), ("y_out", -16.1)]),
    _s("Half Time Wobble", (120, 30, 45, 55, 45, 15),
       [("y_shape", 67), ("y_body", 90), ("y_sub", 30), ("y_cut", 380), ("y_res", 40), ("y_drive", 30),
        ("y_sustain", 90), ("y_decay", 2000), ("y_release", 120), ("l1_sync", 1), ("l1_div", 4), ("l1_form", 0),
        ("l1_depth", 80), ("y_out", -11.7)]),
    _s("Deep Reese", (140, 70, 25, 45, 40, 0),
       [("y_shape", 67), ("y_body", 95), ("y_sub", 25), ("y_cut", 700), ("y_res", 20), ("y_sustain", 90),
        ("y_decay", 1800), ("y_release", 150), ("y_drive", 20), ("y_console", 20), ("y_out", -8.2)]),
    _s("Dark Reese", (150, 85, 40, 55, 40, 0),
       [("y_shape", 67), ("y_body", 100), ("y_sub", 30), ("y_cut", 450), ("y_res", 25), ("y_sustain", 90),
        ("y_decay", 2000), ("y_release", 150), ("y_drive", 35), ("y_console", 30), ("y_out", -10.2)]),
    _s("Wide Reese Choir", (160, 100, 15, 40, 35, 0),
       [("y_shape", 60), ("y_body", 95), ("y_sub", 20), ("y_cut", 900), ("y_res", 15), ("y_fmamt", 14),
        ("y_fmfreq", 1), ("y_fmdec", 900), ("y_sustain", 90), ("y_decay", 2000), ("y_release", 200),
        ("y_drive", 15), ("y_out", -7.7)]),
    _s("Growl Mid", (140, 30, 60, 55, 45, 0),
       [("y_shape", 67), ("y_body", 90), ("y_sub", 25), ("y_fmamt", 35), ("y_fmfb", 30), ("y_fmfreq", 1),
        ("y_cut", 1200), ("y_res", 35), ("y_fenv", 40), ("y_fdec", 180), ("y_drive", 45), ("y_sustain", 85),
        ("y_decay", 1500), ("y_release", 100), ("l3_sync", 1), ("l3_div", 6), ("l3_form", 1), ("l3_depth", 40),
        ("y_out", -19.2)]),
    _s("Distorted Mids", (150, 25, 70, 60, 45, 0),
       [("y_shape", 100), ("y_body", 85), ("y_sub", 30), ("y_drive", 70), ("y_cut", 1800), ("y_res", 30),
        ("y_fenv", 40), ("y_fdec", 200), ("y_sustain", 80), ("y_decay", 1200), ("y_release", 100),
        ("y_out", -12.4)]),
    _s("Rolling Two Step", (110, 0, 20, 45, 70, 0),
       [("y_shape", 40), ("y_body", 90), ("y_sub", 35), ("y_cut", 1200), ("y_fenv", 40), ("y_fdec", 140),
        ("y_decay", 300), ("y_sustain", 20), ("y_release", 90), ("y_drive", 15), ("y_out", -7.6)]),
    _s("Skip Bass", (120, 0, 30, 50, 80, 0),
       [("y_shape", 67), ("y_body", 90), ("y_sub", 45), ("y_cut", 900), ("y_fenv", 60), ("y_fdec", 120),
        ("y_decay", 160), ("y_sustain", 0), ("y_release", 70), ("y_drive", 25), ("y_out", -14.6)]),
    _s("Heavy Pressure", (120, 0, 30, 80, 50, 25),
       [("y_shape", 30), ("y_body", 100), ("y_sub", 50), ("y_cut", 1000), ("y_drive", 40), ("y_console", 25),
        ("y_sustain", 90), ("y_decay", 2000), ("y_release", 110), ("y_out", -9.2)]),
    _s("Deep Dub Pressure", (100, 20, 15, 60, 45, 35),
       [("y_shape", 10), ("y_body", 100), ("y_sub", 45), ("y_cut", 380), ("y_res", 15), ("y_console", 40),
        ("y_sustain", 80), ("y_decay", 2000), ("y_release", 140), ("y_out", -6.2)]),
    _s("Bite Growl", (150, 40, 75, 65, 50, 0),
       [("y_shape", 67), ("y_body", 85), ("y_sub", 20), ("y_fmamt", 60), ("y_fmfreq", 2), ("y_fmfb", 40),
        ("y_cut", 2000), ("y_res", 30), ("y_drive", 55), ("y_sustain", 85), ("y_decay", 1500), ("y_release", 90),
        ("l1_sync", 1), ("l1_div", 6), ("l1_form", 1), ("l1_depth", 50), ("y_out", -18.2)]),
    _s("Pump Reese", (140, 75, 30, 50, 40, 70),
       [("y_shape", 67), ("y_body", 95), ("y_sub", 30), ("y_cut", 600), ("y_res", 20), ("y_sustain", 95),
        ("y_decay", 2000), ("y_release", 120), ("y_drive", 25), ("y_out", -10.9)]),
    _s("Warm Triangle Sub", (100, 0, 10, 35, 30, 0),
       [("y_shape", 33), ("y_body", 100), ("y_sub", 30), ("y_cut", 800), ("y_console", 25), ("y_sustain", 85),
        ("y_decay", 1500), ("y_release", 120), ("y_out", -4.8)]),
    _s("Sliding Sub Stab", (100, 0, 20, 40, 60, 0),
       [("y_shape", 0), ("y_body", 100), ("y_sub", 20), ("y_glide", 40), ("y_bend", 7), ("y_bendt", 60),
        ("y_decay", 350), ("y_sustain", 40), ("y_release", 100), ("y_cut", 900), ("y_drive", 25),
        ("y_out", -9.1)]),
]
assert len(G_SOUND) == 20
