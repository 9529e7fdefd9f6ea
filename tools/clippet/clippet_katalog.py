"""The host catalogue of the Clippet device as its page reads it: the visible
rows in host order with English labels, ranges, units and kinds, the page's
English texts of the twelve choice lists, and which list each choice row uses.
The device kernel builds the same rows; a test compares the two."""

STUFE = [("pos", "Position", 0, 100, None, "%", 0), ("pulse", "Pulses", 1, 8, 1, "", 1),
         ("gate", "Gate", 0, 3, 1, "", 2), ("ratchet", "Ratchet", 1, 4, 1, "", 1),
         ("prob", "Probability", 0, 100, 100, "%", 1), ("stem", "Stem", 0, 4, 0, "", 2),
         ("pitch", "Pitch", -12, 12, 0, "", 1), ("rev", "Reverse", 0, 1, 0, "", 1),
         ("vel", "Velocity", 1, 127, 100, "", 1), ("skip", "Skip", 0, 1, 0, "", 1)]

ZONE = [("mode", "Mode", 0, 1, 0, "", 2), ("order", "Order", 0, 3, 0, "", 2), ("len", "Length", 1, 8, 8, "", 1),
        ("div", "Divider", 0, 5, 1, "", 2), ("mute", "Mute", 0, 1, None, "", 1), ("solo", "Solo", 0, 1, 0, "", 1),
        ("vol", "Volume", 0, 100, 80, "%", 1), ("semi", "Pitch", -24, 24, 0, "", 1),
        ("gsize", "Grain size", 10, 500, 80, "ms", 1), ("gdens", "Density", 1, 100, 12, "", 1),
        ("gsprO", "Position spread", 0, 2000, 0, "ms", 1), ("gsprT", "Pitch spread", 0, 12, 0, "", 0),
        ("genv", "Envelope", 0, 2, 0, "", 2), ("gdir", "Direction", 0, 2, 0, "", 2),
        ("auto", "Auto positions", 0, 4, 0, "", 2), ("snap", "Snap to beats", 0, 1, 0, "", 1)]

# id, label, min, max, default, unit, kind, hidden; "#" expands to 1..8, "@" to 0..3 (labels A..D)
GLOBAL = [("g_vol", "Master Volume", 0, 100, 80, "%", 1, False), ("g_swing", "Swing", 50, 78, 50, "%", 1, False),
          ("g_teiler", "Step Rate", 0, 3, 1, "", 2, False), ("g_tasten", "Keys Transpose", 0, 1, 1, "", 1, False),
          ("g_gleiten", "Glide", 0, 8, 0, "", 1, True), ("m_dest", "Mod Target", 0, 8, 0, "", 2, False),
          ("m_area", "Mod Zone", 0, 4, 4, "", 2, False), ("m_len", "Mod Length", 1, 8, 8, "", 1, False),
          ("m_div", "Mod Divider", 1, 16, 4, "", 1, False), ("m_ramp", "Mod Ramp", 0, 1, 0, "", 1, False),
          ("m_s#", "Mod Step #", -100, 100, 0, "", 1, False), ("g_decay", "Decay", 0, 100, 50, "%", 1, False),
          ("g_ohr", "Auriq Listens", 0, 1, 1, "", 1, True), ("tuning", "Pitch Bend In", 0, 1, 1, "", 2, False),
          ("auto", "Auriq auto", 0, 1, 1, "", 1, True), ("wann", "Auriq wann", 0, 2, 0, "", 2, True),
          ("rolle0", "Auriq rolle0", 0, 10, 6, "", 2, True), ("rolle1", "Auriq rolle1", 0, 10, 0, "", 2, True),
          ("rolle2", "Auriq rolle2", 0, 10, 9, "", 2, True), ("rolle3", "Auriq rolle3", 0, 10, 8, "", 2, True),
          ("schloss@", "Lock @ (all)", 0, 1, 0, "", 1, False),
          ("strenge", "Auriq strenge", 0, 100, 50, "%", 1, True),
          ("gespielt", "Auriq gespielt", 0, 100, 50, "%", 1, True),
          ("umstimm", "Auriq umstimm", 0, 12, 3, "st", 1, True),
          ("tempotol", "Auriq tempotol", 1, 10, 4, "%", 1, True),
          ("unsicher", "Auriq unsicher", 0, 1, 0, "", 1, True),
          ("g_folgen", "Auriq g_folgen", 0, 1, 1, "", 1, True),
          ("sperre_sound@", "Lock @ Sound", 0, 1, 0, "", 1, False),
          ("sperre_steps@", "Lock @ Steps", 0, 1, 0, "", 1, False),
          ("sperre_global", "Lock Global", 0, 1, 0, "", 1, False), ("octave", "Octave", -3, 3, 0, "st", 0, False),
          ("x_hoer_b", "Auriq x_hoer_b", 0, 3, 0, "", 1, True),
          ("x_hoer_ort", "Auriq x_hoer_ort", 0, 100, 0, "%", 1, True),
          ("x_hoer_n", "Auriq x_hoer_n", 0, 1000000000, 0, "", 1, True)]

# The page's texts of the choice lists, in list order.
LISTEN = [
    ["Off", "On", "Hold", "Ratchet"],
    ["All", "Drums", "Bass", "Vocals", "Rest"],
    ["Slice", "Grain"],
    ["Fwd", "Rev", "Pend", "Rand"],
    ["x2", "x1", "/2", "/3", "/4", "/8"],
    ["Soft", "Medium", "Hard"],
    ["Fwd", "Rev", "Both"],
    ["Even", "Beats", "Loud", "Quiet", "Random"],
    ["1/4", "1/8", "1/16", "1/32"],
    ["Off", "Position", "Pitch", "Level", "Grain size", "Density", "Spread", "Probability", "Pulses"],
    ["A", "B", "C", "D", "All"],
    ["Off", "Bend"],
]
# Choice rows by id ending (zone rows) or whole id.
LISTE_VON = {"gate": 0, "stem": 1, "mode": 2, "order": 3, "div": 4, "genv": 5, "gdir": 6, "auto": 7,
             "g_teiler": 8, "m_dest": 9, "m_area": 10, "tuning": 11}


def zeilen():
    """All 434 rows in engine order: dicts id, n, mn, mx, st, u, a, versteckt."""
    kat = []
    for z in range(4):
        zid, zl = f"a{z}_", f"Zone {'ABCD'[z]} "
        for s in range(8):
            for k, label, lo, hi, st, u, a in STUFE:
                kat.append(dict(id=f"{zid}s{s + 1}_{k}", n=f"{zl}Stage {s + 1} {label}", mn=lo, mx=hi,
                                st=12.5 * s if k == "pos" else st, u=u, a=a, versteckt=False))
        for k, label, lo, hi, st, u, a in ZONE:
            kat.append(dict(id=zid + k, n=zl + label, mn=lo, mx=hi, st=(0 if z == 0 else 1) if k == "mute" else st,
                            u=u, a=a, versteckt=False))
    for pid, label, lo, hi, st, u, a, v in GLOBAL:
        if "#" in pid:
            teile = [(pid.replace("#", str(i)), label.replace("#", str(i))) for i in range(1, 9)]
        elif "@" in pid:
            teile = [(pid.replace("@", str(i)), label.replace("@", "ABCD"[i])) for i in range(4)]
        else:
            teile = [(pid, label)]
        kat += [dict(id=i, n=n, mn=lo, mx=hi, st=st, u=u, a=a, versteckt=v) for i, n in teile]
    assert len(kat) == 434
    return kat


def ordnung(kat):
    o = [384, 402, 385, 386, 404, 430]
    for zeile in (86, 84, 87, 80, 88, 89):
        o += [96 * z + zeile for z in range(4)]
    o += [387, 389]
    for z in range(4):
        o += [96 * z + i for i in range(80)]
        o += [96 * z + zeile for zeile in (81, 82, 83, 85, 90, 91, 92, 93, 94, 95)]
    o += list(range(390, 402)) + list(range(411, 415)) + list(range(421, 430))
    o += [k for k, r in enumerate(kat) if r["versteckt"]]
    assert sorted(o) == list(range(434)), "host order must list every row once"
    return o


def liste_von(pid, art):
    if art != 2:
        return -1
    if pid in LISTE_VON:
        return LISTE_VON[pid]
    return LISTE_VON[pid.split("_")[-1]]


def sichtbar():
    """The 417 visible rows in host order, as the page's catalogue holds them."""
    kat = zeilen()
    aus = []
    for k in ordnung(kat):
        r = kat[k]
        if r["versteckt"]:
            continue
        e = liste_von(r["id"], r["a"])
        if e >= 0:
            assert len(LISTEN[e]) == r["mx"] - r["mn"] + 1, r["id"]
        aus.append({"id": r["id"], "n": r["n"], "mn": r["mn"], "mx": r["mx"], "st": r["st"], "u": r["u"],
                    "a": r["a"], "e": e})
    assert len(aus) == 417
    return aus
