"""Help texts of the Ombrel parameter rows, by row id (the page and the
host show them). Rows without an entry carry the empty text."""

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
