"""The Amblet device's 407 parameter rows, in the order the device exposes them."""

AUS_AN = ["off", "on"]
NOTEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def _z(i, name, lo, hi, start, typ, enum=None):
    z = {"id": i, "name": name, "min": lo, "max": hi, "start": start, "typ": typ, "exp": 1.0}
    if enum is not None:
        z["enum"] = enum
    return z


def schalter(i, name, start=0):
    return _z(i, name, 0, 1, start, 2, AUS_AN)


def wahl(i, name, enum, start=0):
    return _z(i, name, 0, len(enum) - 1, start, 2, enum)


def ganz(i, name, lo, hi, start):
    return _z(i, name, lo, hi, start, 1)


def stetig(i, name, lo, hi, start):
    return _z(i, name, lo, hi, start, 0)


def params():
    p = [
        wahl("g_uebergang", "Transition", ["off", "1 bar", "2 bars", "4 bars", "8 bars", "next bar"]),
        wahl("g_bend", "Bend Range", ["12 st", "24 st", "48 st", "96 st"], 2),
        ganz("a_len", "Steps", 1, 16, 4),
        wahl("a_teiler", "Pulse", ["1/4", "1/8", "1/16", "1/32"], 2),
        ganz("a_sprung", "Stacking", 1, 4, 2),
        ganz("a_stufn", "Notes per Chord", 2, 6, 3),
        wahl("a_ordnung", "Order", ["Forward", "Brownian", "Shuffle", "Chance"]),
        ganz("a_swing", "Swing", 50, 78, 50),
        schalter("a_akkuzufall", "Accumulator Random"),
        ganz("a_weite", "Range", 1, 24, 7),
        ganz("a_dichte", "Density", 0, 100, 60),
    ]
    S = range(1, 17)
    p += [ganz("s%d_stufe" % n, "Step %d Degree" % n, -24, 36, 0) for n in S]
    for n in S:
        p += [ganz("s%d_sprung" % n, "Step %d Stacking" % n, 0, 4, 0), ganz("s%d_stufn" % n, "Step %d Notes" % n, 0, 6, 0)]
    for n in S:
        p += [stetig("s%d_kc%d" % (n, k), "Step %d Tile Note %d" % (n, k), 0, 4800, 0) for k in range(1, 6)]
        p.append(stetig("s%d_kper" % n, "Step %d Tile Period" % n, 0, 4800, 0))
    familien = [
        lambda n: ganz("s%d_okt" % n, "Step %d Octave" % n, -2, 2, 0),
        lambda n: ganz("s%d_umk" % n, "Step %d Inversion" % n, 0, 3, 0),
        lambda n: ganz("s%d_vel" % n, "Step %d Velocity" % n, 1, 127, 100),
        lambda n: ganz("s%d_pulse" % n, "Step %d Pulse" % n, 1, 8, 1),
        lambda n: wahl("s%d_gate" % n, "Step %d Gate Type" % n, ["Rest", "Single", "Hold", "Multi", "Poly"], 2),
        lambda n: ganz("s%d_ratchet" % n, "Step %d Ratchet" % n, 1, 4, 1),
        lambda n: ganz("s%d_chance" % n, "Step %d Random" % n, 0, 100, 100),
        lambda n: ganz("s%d_akku" % n, "Step %d Accumulator" % n, -12, 12, 0),
    ]
    for f in familien:
        p += [f(n) for n in S]
    for n in S:
        p += [schalter("s%d_slide" % n, "Step %d Slide" % n), schalter("s%d_skip" % n, "Step %d Skip" % n)]
    p += [wahl("g_root", "Root", NOTEN), ganz("g_okt", "Octave", 0, 8, 3), schalter("f_an", "Scale Seq On"),
          ganz("f_len", "Scale Seq Steps", 1, 8, 1)]
    for n in range(1, 9):
        p += [stetig("f%d_skala" % n, "Scale Seq %d Scale" % n, 0, 408, 0),
              ganz("f%d_root" % n, "Scale Seq %d Root" % n, 0, 11, 0),
              ganz("f%d_takte" % n, "Scale Seq %d Bars" % n, 1, 16, 4)]
    p += [
        wahl("g_sync", "Link", ["off", "both", "follow", "lead"], 3),
        schalter("g_vleiter", "Scale to QIV"),
        schalter("g_schraeg", "Include Slanted Chords"),
        schalter("g_lock_ton", "Lock Key"),
        wahl("m1_dest", "Lane 1 Target", ["off", "Strange", "Beating", "Stretch", "Spread", "Inversion", "Octave",
                                         "Chance", "Velocity", "Ext. (Map)"]),
        ganz("m1_len", "Lane 1 Length", 1, 8, 8),
        ganz("m1_div", "Lane 1 Divider", 1, 64, 1),
        schalter("m1_ramp", "Lane 1 Ramp"),
    ]
    p += [ganz("m1s%d" % n, "Lane 1 Step %d" % n, -100, 100, 0) for n in range(1, 9)]
    p += [
        schalter("a_weit", "Wide Voicing"),
        schalter("a_bass", "Bass"),
        ganz("a_spreiz", "Spread", 90, 110, 100),
        ganz("a_schw", "Float", 0, 20, 0),
        wahl("a_schwart", "Float Mode", ["Chance", "Double"]),
        ganz("a_faech", "Fan Out", 0, 200, 0),
        ganz("a_leiser", "Softer Upward", 0, 30, 0),
        wahl("a_wand", "Drift", ["off", "every bar", "every 2 bars", "every 4 bars", "every 8 bars"]),
        ganz("g_fremd", "Strange", 0, 100, 100),
        stetig("g_skala", "Scale", 0, 408, 0),
        wahl("g_leiterwahl", "Scale Picks", ["Degree", "Chord"], 1),
        schalter("g_begleiten", "Accompany Melody"),
        wahl("a_faechr", "Fan Out Direction", ["up", "down", "back and forth", "Chance"]),
        wahl("a_prim", "Prime Limit", ["off", "3", "5", "7", "11", "13"]),
        ganz("a_vmin", "Velocity Min", 1, 127, 60),
        ganz("a_vmax", "Velocity Max", 1, 127, 110),
        schalter("g_lock_verbund", "Lock Link", 1),
        wahl("a_polytempo", "Poly Tempo", ["1/4", "1/2", "1", "2", "4"], 2),
        schalter("g_stumm", "Mute"),
        schalter("g_folgen", "Follow Maestrel", 1),
        schalter("g_lock_folge", "Lock Scale Seq"),
        schalter("g_lock_toene", "Lock Notes"),
        schalter("g_lock_rhythmus", "Lock Rhythm"),
        schalter("g_lock_anschlag", "Lock Velocity"),
        schalter("g_lock_akkord", "Lock Chords"),
        schalter("g_lock_mod", "Lock Modulation"),
        wahl("g_tuning", "Tuning", ["Bend", "MTS synth"]),
        schalter("g_qsseen", "Quick Start Seen"),
        wahl("a_akvon", "Chords From", ["Stages", "Keys", "Bars", "Sections"]),
        schalter("a_glatt", "Smooth Voicing"),
        ganz("t_len", "Chord Seq Slots", 1, 8, 4),
    ]
    for n, platz in zip(range(1, 9), [0, 5, 3, 4, 0, 5, 3, 4]):
        p += [ganz("t%d_platz" % n, "Chord Seq %d Chord" % n, -24, 36, platz),
              ganz("t%d_takte" % n, "Chord Seq %d Bars" % n, 1, 16, 1)]
    p.append(schalter("g_level", "Level"))
    return p
