"""Help texts of the Ombrel parameter rows, by row id (the page and the
host show them). Every row carries one; swarms, buzz voices, tones, steps,
matrix slots and sequence notes share their wording with their number."""

TEXTE = {
    "s1t1": "Pitch of oscillator 1 of swarm 1 in Hz. Oscillators 1 and 2 sit low, 3 in the middle, 4 and 5 "
            "high. No keyboard tracking.",
    "kmode": "Keys: the notes play the tones directly. Arp: held notes are played one after another. "
             "Seq: the 16 step note sequence plays.",
    "tkeys": "On: MIDI notes C0 to F0 (24 to 29) open swarm 1 to 4 and buzz 1 and 2 for as long as they are "
             "held. Those notes no longer play the tones.",
    "follow": "On: follows the Qiv Maestrel - pitch reference, scale for the tones (an MTS-ESP master takes "
              "precedence) and root for the drones. Off: 440 Hz, equal temperament.",
    "gain": "Output level in dB. Presets are matched to the same loudness. A soft limiter holds the peaks "
            "below -1 dBFS.",
    "kscl": "Moves the played notes onto a scale. Semitones leaves them alone. A Maestrel or MTS master still "
            "has the last word.",
}

_LAGE = {1: "low", 2: "low", 3: "in the middle", 4: "high", 5: "high"}
for _s in range(1, 5):
    for _t in range(1, 6):
        if (_s, _t) != (1, 1):
            TEXTE["s%dt%d" % (_s, _t)] = (
                "Pitch of oscillator %d of swarm %d in Hz; this oscillator sits %s. No keyboard tracking."
                % (_t, _s, _LAGE[_t]))
    TEXTE.update({
        "s%dmu" % _s: "Bit mask of the muted oscillators of swarm %d: bit 1 mutes oscillator 1, bit 16 "
                      "oscillator 5. A muted oscillator keeps running and still pulls at the others." % _s,
        "s%dmo" % _s: "Bit mask of the oscillators of swarm %d that follow the drift and the mod source; the "
                      "others hold their tuned pitch." % _s,
        "s%dsag" % _s: "Lowers swarm %d by up to one octave. Above half way the five oscillators also pull at "
                       "each other's phase and roughen." % _s,
        "s%dms" % _s: "Modulation source that bends the pitch of swarm %d." % _s,
        "s%dma" % _s: "How far the mod source bends swarm %d: full scale is one octave up or down." % _s,
        "s%drel" % _s: "Fade-out time of swarm %d in ms once nothing holds it open." % _s,
        "s%dhold" % _s: "On: swarm %d drones by itself. Off: it sounds only while a drone key, the steps or the "
                        "matrix open it." % _s,
        "s%dlev" % _s: "Level of swarm %d." % _s,
        "s%dpan" % _s: "Position of swarm %d between left (-1) and right (+1)." % _s,
        "s%dwave" % _s: "Waveform of the five oscillators of swarm %d: Saw is the richest, Sine the softest." % _s,
        "s%doct" % _s: "Moves swarm %d by whole octaves." % _s,
    })

for _b in (1, 2):
    _k = "" if _b == 1 else "2"
    TEXTE.update({
        "b%drate" % _b: "Speed of the square modulator of buzz %d, which switches its AM and FM." % _b,
        "b%drr" % _b: "Range of the buzz %d modulator: Slow for pulses you can count, Fast for growl and "
                      "roughness." % _b,
        "b%dpit" % _b: "Pitch of buzz %d in semitones above its base note." % _b,
        "b%dpr" % _b: "Base note of buzz %d: Lo starts at C0, Hi at E3." % _b,
        "b%dfm" % _b: "On: the modulator of buzz %d drops its pitch while high, by the FM depth." % _b,
        "b%dam" % _b: "On: the modulator of buzz %d chops its level on and off." % _b,
        "b%dhold" % _b: "On: buzz %d drones by itself. Off: it sounds only while a drone key, the steps or the "
                        "matrix open it." % _b,
        "b%dlev" % _b: "Level of buzz %d." % _b,
        "b%dwave" % _b: "Waveform of buzz %d." % _b,
        "b%doct" % _b: "Moves buzz %d by whole octaves." % _b,
        "b%dpan" % _b: "Position of buzz %d; the buzz spread pushes the two voices further apart." % _b,
    })
TEXTE.update({
    "bnoi": "Blends buzz 1 from its tone into noise.",
    "b2noi": "Blends buzz 2 from its tone into noise.",
    "bpan": "Pushes buzz 1 to the left and buzz 2 to the right.",
    "batk": "Fade-in time of buzz 1 in ms when it opens.",
    "brel": "Fade-out time of buzz 1 in ms when it closes.",
    "b2atk": "Fade-in time of buzz 2 in ms when it opens.",
    "b2rel": "Fade-out time of buzz 2 in ms when it closes.",
    "bfmd": "How far the modulator drops the pitch of buzz 1 with its FM on, in semitones.",
    "b2fmd": "How far the modulator drops the pitch of buzz 2 with its FM on, in semitones.",
    "tsub": "Adds a square one octave below to both tones.",
})

for _t in (1, 2):
    TEXTE.update({
        "t%dwave" % _t: "Waveform of tone %d. The morph waves and Pulse change with the shape." % _t,
        "t%dshape" % _t: "Shape of tone %d: pulse width, saw bend or the blend from sine to triangle." % _t,
        "t%doct" % _t: "Octave of tone %d against the played key; the lowest step turns it into a slow "
                       "modulation source." % _t,
        "t%dtune" % _t: "Fine and interval tuning of tone %d in semitones." % _t,
        "t%dfm" % _t: "How much the tone FM source moves the pitch of tone %d." % _t,
        "t%dhold" % _t: "On: tone %d sounds without a key, at its last note." % _t,
        "t%dlev" % _t: "Level of tone %d." % _t,
        "t%dpan" % _t: "Position of tone %d between left and right." % _t,
    })
TEXTE.update({
    "tfmsrc": "Modulation source of the tone FM.",
    "tfmmode": "Lin: the FM adds a fixed number of Hz, which detunes low notes more. Exp: it bends in "
               "semitones, the same on every key.",
    "tsync": "On: tone 1 restarts with every cycle of tone 2, for hard sync sounds.",
    "txmod": "Tone 1 bends the pitch of tone 2 at audio rate.",
    "tatt": "Attack of the tone 1 envelope in ms.",
    "tdec": "Decay of the tone 1 envelope in ms.",
    "tsus": "Sustain level of the tone 1 envelope.",
    "trel": "Release of the tone 1 envelope in ms.",
    "t2att": "Attack of the tone 2 envelope in ms.",
    "t2dec": "Decay of the tone 2 envelope in ms.",
    "t2sus": "Sustain level of the tone 2 envelope.",
    "t2rel": "Release of the tone 2 envelope in ms.",
    "tloop": "On: both tone envelopes repeat attack and decay for as long as the key is held.",
    "tkey": "Single: both tones play the last key. Twin: the last two keys share the tones. Split: tone 1 "
            "plays below the split point, tone 2 from it upwards.",
    "tsplit": "The MIDI note where Split hands over from tone 1 to tone 2.",
    "tglide": "Time the tones take to slide from one note to the next.",
    "tvel": "How much the key velocity sets the tone level.",
    "flf": "Cutoff of the left filter in Hz.",
    "flr": "Resonance of the left filter.",
    "flm": "Left filter as a low-pass or a band-pass.",
    "frf": "Cutoff of the right filter in Hz.",
    "frr": "Resonance of the right filter.",
    "frm": "Right filter as a low-pass or a band-pass.",
    "flink": "On: the left filter's frequency, resonance and mode also set the right filter.",
    "drgain": "Drive into the saturator after the filters.",
    "drdirt": "Character of the drive, from round to rough.",
    "fxl": "Effect program of the left slot.",
    "fxr": "Effect program of the right slot.",
    "fxp2": "Second control of the effect programs; the FX P1 help lists what it does in each program.",
    "fxp3": "Third control of the effect programs; the FX P1 help lists what it does in each program.",
    "fxmix": "Blend between the dry sound and the effects.",
    "fxlev": "Level of the effect slots.",
    "light": "A slow control you set by hand; it works as the Light mod source.",
    "l1rate": "Speed of LFO 1, down to one cycle in more than three minutes.",
    "l1shape": "Shape of LFO 1.",
    "l2rate": "Speed of LFO 2, up to audio rate.",
    "l2shape": "Shape of LFO 2.",
    "r1clk": "What clocks Random 1 to a new value.",
    "r2clk": "What clocks Random 2 to a new value.",
    "stkx": "Stick X position; a mod source.",
    "stky": "Stick Y position; a mod source.",
    "stkxo": "Offset added to the stick X position.",
    "stkyo": "Offset added to the stick Y position.",
    "sgate": "Bit mask of the steps that open the step gate: bit 1 is step 1, bit 16 step 5.",
    "sstages": "How many of the five steps the steps run through.",
    "srate": "Speed of the steps: a note length at the host tempo, or a modulator that clocks them.",
    "srun": "Off: the steps stand. On: they run freely. Transport: they run while the host plays.",
    "strig": "Which voice the step gate opens.",
    "pulse": "Speed of the pulser in Hz; a mod source and a clock.",
    "xlev": "Level of the audio input in the dry sum.",
    "xpan": "Balance of the audio input between left and right.",
    "plev": "Level of the preamp path of the audio input.",
    "ppan": "Position of the preamp path.",
    "pgain": "Gain of the preamp in dB; it also feeds the follower and the gate.",
    "fatk": "Attack of the input follower (the Ext Env source) in ms.",
    "frel": "Release of the input follower in ms.",
    "pthr": "Level above which the input opens the Ext Gate source.",
    "kkeep": "On: the notes keep playing after the keys are released, until a new chord starts.",
    "kclk": "Live: the arpeggio and sequence follow the host tempo. Internal: they use the keys tempo.",
    "kbpm": "Tempo of the arpeggio and sequence when the keys clock is Internal.",
    "kdiv": "Note length of the arpeggio and sequence steps.",
    "kdir": "Order of the arpeggio or sequence steps.",
    "kvar": "How many extra passes the arpeggio plays, each moved up by the arp interval.",
    "kint": "Interval in semitones each extra arpeggio pass is moved up by.",
    "krl": "Length of the rhythm pattern in steps.",
    "krm": "Bit mask of the rhythm steps that play; the others are rests.",
    "ksl": "Number of steps of the note sequence.",
    "ksr": "Stop: the sequence stands. Free: it runs without keys. Key: it runs while a key is held and "
           "follows it.",
    "kleg": "On: a new note only moves the pitch of a sounding tone instead of striking it again.",
    "kvs": "Speed of the tone vibrato in Hz.",
    "kvd": "Depth of the tone vibrato in semitones.",
    "kvl": "Time after a note before the vibrato sets in, in ms.",
    "kvp": "Extra vibrato depth from the Press source, in semitones.",
    "kpm": "How the Press source moves: the key pressure, or an envelope of its own per note.",
    "kpr": "Rise time of the Press envelope in ms.",
    "kpf": "Fall time of the Press envelope in ms.",
    "kroo": "Root note of the keys scale.",
    "kng": "Bit mask of the sequence steps that sound: bit 1 is step 1, bit 32768 step 16.",
    "sattk": "Fade-in time of the swarms in ms when they open.",
    "drift": "How far the swarm oscillators wander around their pitch.",
})
for _n in range(1, 6):
    TEXTE["sv%d" % _n] = "Value of step %d." % _n
for _m in range(1, 7):
    TEXTE.update({
        "m%dsrc" % _m: "Source of matrix slot %d." % _m,
        "m%ddst" % _m: "What matrix slot %d moves." % _m,
        "m%damt" % _m: "How far and in which direction matrix slot %d moves its destination." % _m,
    })
for _n in range(1, 17):
    TEXTE["kn%d" % _n] = "Note of sequence step %d, moved with the held key." % _n

# What P1, P2 and P3 do in each effect program.
_FX = [
    ("Halo", "Decay", "Shimmer Up", "Shimmer Down"), ("Vault", "Decay", "Damping", "Predelay"),
    ("Echo", "Feedback", "Time", "Tone"), ("Rewind", "Feedback", "Segment", "Tone"),
    ("Swirl", "Depth", "Rate", "Blend"), ("Throb", "Depth", "Rate", "Shape"),
    ("Phase", "Depth", "Rate", "Feedback"), ("Jet", "Depth", "Rate", "Feedback"),
    ("Bell", "Freq", "Third Harmonic", "Wobble"), ("Octave", "Oct Down", "Oct Up", "Direct"),
    ("Crush", "Rate", "Bits", "Gain"), ("Strings", "Root", "Ring", "Chord"),
    ("Glimmer", "Oct Up", "Oct Down", "Decay"), ("Ascend", "Feedback", "Delay", "Reverb"),
    ("Nebula", "Feedback", "Delay", "Reverb"), ("Slide", "Feedback", "Delay", "Pitch"),
    ("Mirror", "Feedback", "Delay", "Pitch"), ("Chime", "Feedback", "Delay", "Pitch"),
    ("Afterglow", "Feedback", "Delay", "Reverb"), ("Shiver", "Feedback", "Delay", "Depth"),
    ("Wobble", "Feedback", "Rate", "Depth"), ("Flutter", "Depth", "Rate", "Reverb"),
    ("Waver", "Depth", "Rate", "Reverb"), ("Choir", "Depth", "Rate", "Reverb"),
    ("Mouth", "Amount", "Envelope", "Reverb"), ("Window", "HP Cut", "LP Cut", "Reso"),
    ("Cleft", "Cut 1", "Cut 2", "Reso"), ("Whirl", "Depth", "Rate", "Reverb"),
    ("Sweep", "Depth", "Rate", "Reverb"), ("Hollow", "Reso", "Rate", "Depth"),
    ("Undertow", "Oct Down", "Oct Up", "Direct"), ("Doubler", "Oct Down", "Oct Up", "Direct"),
    ("Intervals", "Pitch 1", "Pitch 2", "Voices"), ("Cavern", "Predelay", "Pre Mod", "Decay"),
    ("Grime", "Feedback", "Delay", "Pitch"), ("Tunnel", "Feedback", "Delay", "Pitch"),
    ("Alloy", "Freq", "Reso", "Sub"), ("Clang", "Freq", "Rate", "Reverb"),
    ("Scatter", "Glide", "S&H Rate", "Freq"), ("Murmur", "Vib Rate", "Reso", "Sub"),
    ("Thump", "Trem Rate", "Reso", "Sub"), ("Squelch", "Tone", "Color", "Sub"),
    ("Grit", "Rate", "Cutoff", "Gain"), ("Stagger", "Rate", "LFO Speed", "LFO Amt"),
    ("Dust", "Rate", "Env Amt", "Gain"), ("Sparks", "Pitch 1", "Pitch 2", "FM"),
    ("Incline", "LFO Rate", "Pitch", "Pitch Mod"), ("Vowel", "Cutoff", "Pitch", "LP - HP"),
    ("Backlong", "Time", "Feedback", "Trigger"), ("Backshort", "Time", "Feedback", "Trigger"),
    ("Backloop", "Time", "Feedback", "Mod"),
]
assert len(_FX) == 51
TEXTE["fxp1"] = ("First control of the effect programs. P1, P2 and P3 per program: "
                 + "; ".join("%s: %s, %s, %s" % z for z in _FX) + ".")
