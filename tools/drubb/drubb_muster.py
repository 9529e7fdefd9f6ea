"""The 135 factory pattern presets of the Drubb figure, in list order.

A figure is written one token per step:
  .      rest                     1..12  degree (8 octave, 9 octave + fifth,
  ^ / v  octave up / down                10 approach from below, 11 from
  !      accent, ,  ghost                above, 12 learned approach)
  ~      slide into this step     _      full gate, '  short gate (35)
Grid (div): 0 1/8, 1 1/16, 2 1/8T, 3 1/16T, 4 3/16. Scale: 0 Major, 1 Minor,
2 Dorian, 3 Mixolydian, 4 Phrygian, 5 Blues. Only what differs from the
defaults is stored.
"""
import re

MOLL, DORISCH, MIXO, PHRYG = 1, 2, 3, 4
SCHRITT_STD = {"stufe": 1, "okt": 0, "gate": 80, "slide": 0, "akz": 1}
ERLAUBT = ("len", "div", "swing", "fence_lo", "fence_hi", "wippe", "wippe_neu", "human", "vel_ghost",
           "vel_norm", "vel_akz", "root_note", "root_quelle", "scale_mode", "learn_neu")

LISTE = []


def M(g, n, figur, d, gate=80, **werte):
    LISTE.append((g, n, figur, d, gate, werte))


def schritte(figur, gate):
    aus = []
    for t in figur.split():
        m = re.fullmatch(r"(\.|\d+)([\^v!,~_']*)", t)
        if not m:
            raise SystemExit("pattern token %r" % t)
        s = {"stufe": 0 if m.group(1) == "." else int(m.group(1)), "okt": 0, "gate": gate, "slide": 0, "akz": 1}
        for c in m.group(2):
            if c == "^": s["okt"] = 1
            elif c == "v": s["okt"] = -1
            elif c == "!": s["akz"] = 2
            elif c == ",": s["akz"] = 0
            elif c == "~": s["slide"] = 1
            elif c == "_": s["gate"] = 100
            elif c == "'": s["gate"] = 35
        if not 0 <= s["stufe"] <= 12:
            raise SystemExit("degree %r" % t)
        aus.append(s)
    return aus


B = "Basics"
M(B, "Root 8ths", "1! 1 1 1 1 1 1 1", "The root on every eighth, the first one accented.")

F = "Figures"
M(F, "Walking", "1! 3 5 6 5 3 2, 10", "A walking line up the chord and back, leaning into the next root.",
  gate=90, swing=18)
M(F, "Rolling", "1! 1, 1 1 8, 1 1! 1,", "Rolling sixteenths on the root with an octave flick.", div=1, gate=60)
M(F, "Acid", "1! 1 8~ 1 3! . 1v 5~ 1! 1 7~ 1 8! 5~ . 1", "Sliding sixteenths with accents, rests and a low drop.",
  div=1, human=12)
M(F, "Reggae Offbeat", ". 1 . 1 . 5 . 1", "Rests on the beat, the bass answers on the offbeats.", gate=55)
M(F, "Sub Hold", "1_ 1~_", "One long held root, tied into the next bar.", len=2)

LE = "Learned"
M(LE, "Archive approach", "1! 1 5 12 1 1 5 12", "Root and fifth, each half bar approached the way the archive does.")
M(LE, "Archive walk", "1! 12 3 12 5 12 6 12", "A walk whose passing notes come from the archive's approaches.",
  learn_neu=1)

RS = "Rolling / Straight"
M(RS, "Roll - Kick Space", ". 1 1 1 . 1 1 1 . 1 1 1 . 1 8 1", "Sixteenths that leave each beat to the kick.",
  div=1, gate=55)
M(RS, "Roll - Gallop", "1! . 1 1 1! . 1 1 1! . 1 1 1! . 5 1", "An eighth and two sixteenths: the gallop.",
  div=1, gate=50)
M(RS, "Roll - Reverse Gallop", "1! 1 1 . 1! 1 1 . 1! 1 1 . 1! 1 5 .", "Two sixteenths then an eighth, the gallop turned.",
  div=1, gate=50)
M(RS, "Roll - Double Pulse", "1! 1 . . 1! 1 . . 1! 1 . . 5! 5 . .", "Pairs of sixteenths on every beat.", div=1,
  gate=45)
M(RS, "Roll - Ghost Engine", "1! 1, 1, 1 1, 1, 1 1, 1! 1, 1, 1 1, 8, 1 1,", "Quiet ghost notes drive between the accents.",
  div=1, gate=50, vel_ghost=35)
M(RS, "Roll - Offbeat Push", ". 1 1! 1 . 1 1! 1 . 1 1! 1 . 5 8! 1", "The accent pushes on the offbeat eighth.",
  div=1, gate=55)
M(RS, "Roll - 3-3-2 Accents", "1! 1 1 1! 1 1 1! 1", "Eighths accented three, three, two.", gate=70)
M(RS, "Roll - 5-5-6 Accents", "1! 1 1 1 1 1! 1 1 1 1 1! 1 1 1 1 1", "Sixteenths accented five, five, six.",
  div=1, gate=55)
M(RS, "Roll - Broken Sixteens", "1! 1 . 1 1 . 1 5 . 1! . 1 8 . 1 1", "Sixteenths with gaps broken into them.", div=1,
  gate=50)
M(RS, "Roll - Fifth Reply", "1! 1 1 1 1 1 1 1 5! 5 5 5 5 5 1 1", "Half a bar of root, half a bar of fifth in reply.",
  div=1, gate=55)
M(RS, "Roll - Octave Flick", "1! 1 1 8' 1 1 1 8' 1! 1 1 8' 1 1 8' 8'", "Rolling root with short octave flicks.",
  div=1, gate=55)
M(RS, "Roll - Minor Answer", "1! 1 1 1 3 1 1 1 1! 1 1 1 7v 1 3 1", "A roll answered by the minor third and seventh.",
  div=1, gate=55, scale_mode=MOLL)
M(RS, "Roll - Dorian Turn", "1! 1 1 1 2 1 6 1 1! 1 1 1 4 3 2 1", "A roll that turns through the Dorian sixth.",
  div=1, gate=55, scale_mode=DORISCH)
M(RS, "Roll - Shuffle Pocket", "1! 1, 1 1, 1! 1, 5 1, 1! 1, 1 1, 1! 1, 8 1,", "Shuffled sixteenths sitting in the pocket.",
  div=1, gate=55, swing=45)
M(RS, "Roll - Late Offbeats", ". 1 . 1 . 1 . 5 . 1 . 1 . 8 . 1", "Offbeat sixteenths that lag behind the grid.",
  div=1, gate=60, human=30, swing=20)
M(RS, "Roll - Acid Ties", "1! 1 8~ 1 1! 5~ 1 1 1! 1 8~ 1 1! 7~ 1 1", "A roll with slides tied into its accents.",
  div=1, gate=60, scale_mode=MOLL)
M(RS, "Roll - Two Bar Reply", "1! 1 1 1 1 1 1 1 1! 1 1 1 1 1 5 1 4! 4 4 4 4 4 4 4 5! 5 5 5 3 3 2 1",
  "Two bars: a rolling call and its reply on the fourth.", div=1, gate=55)
M(RS, "Roll - Two Bar Break", "1! 1 1 1 1 1 1 1 1! 1 1 1 1 1 1 1 1! 1 1 1 1 1 1 1 1! . . . 5 . 8 .",
  "Two bars of roll, the last beats broken up.", div=1, gate=55)
M(RS, "Roll - 20 Step Orbit", "1! 1 1 1 5 1 1 1 8 1 1! 1 1 5 1 1 8 1 1 5", "A 20-step loop orbiting the bar line.",
  div=1, gate=55, len=20)
M(RS, "Roll - 18 Step Offset", "1! 1 1 5 1 1 8 1 1 1! 1 5 1 1 8 1 5 1", "An 18-step roll that drifts against the bar.",
  div=1, gate=55, len=18)

RT = "Rolling / Triplets"
M(RT, "Roll - Triplet Motor", "1! 1 1 1! 1 1 1! 1 1 1! 5 8", "Triplet eighths running like a motor.", div=2, gate=60)
M(RT, "Roll - Triplet Gallop", "1! . 1 1! . 1 1! . 1 5! . 1", "A long and a short triplet: the triplet gallop.",
  div=2, gate=55)
M(RT, "Roll - Triplet Ghosts", "1! 1, 1, 1! 1, 1, 5! 1, 1, 1! 8, 1,", "Accented triplets with ghosts between.",
  div=2, gate=55, vel_ghost=35)
M(RT, "Roll - Triplet Doubletime", "1! 1 1 1 1 1 1! 1 1 1 1 1 5! 5 5 5 5 5 1! 1 1 8 8 8",
  "Sixteenth triplets at double time.", div=3, gate=50)

RA = "Rolling / Afterhours"
M(RA, "Roll - Rubber Steps", "1! 1~ 5 1 1 8~ 5 1", "Bouncy eighths stretched by slides.", gate=70, swing=25)
M(RA, "Roll - Dusty Garage", "1! . 1, 1 . 1 5, . 1! . 1, 8 . 1 5, .", "A swung garage bass with dusty timing.",
  div=1, gate=50, swing=55, human=25)
M(RA, "Roll - Stutter Reply", "1! 1' 1' 1' . . 5 . 1! 1' 1' 1' . . 8 .", "A stutter and a single-note reply.",
  div=1, gate=60)
M(RA, "Roll - Brake And Release", "1! 1 1 1 1 1 1 1 1_ . . . . . 5 8", "Rolling, a held brake, and off again.",
  div=1, gate=55)
M(RA, "Roll - Low Tide", "1v! 1v 1v 1 1v 1v 5v 1v", "A roll down in the low octave.", gate=70, fence_lo=24)
M(RA, "Roll - 7-5-4 Accents", "1! 1 1 1 1 1 1 1! 1 1 1 1 1! 1 1 1", "Sixteenths accented seven, five, four.",
  div=1, gate=55)
M(RA, "Roll - 15 Step Carousel", "1! 1 5 1 1 8 1 1! 5 1 1 8 1 5 1", "A 15-step loop that turns against the bar.",
  div=1, gate=55, len=15)
M(RA, "Roll - 17 Step Spiral", "1! 1 1 2 3 1 1 5 1! 1 6 5 1 1 8 7 5", "A 17-step loop spiralling up the scale.",
  div=1, gate=55, len=17)
M(RA, "Roll - Triplet Undertow", "1v! 1 1 1v 5v 1 1v! 1 1 8v 5v 1", "Low triplets pulling underneath.", div=2, gate=65)
M(RA, "Roll - Triplet Rat Race", "1! 1 2 3 2 1 1! 1 2 3 5 3 1! 1 2 3 2 1 5! 4 3 2 1 10",
  "Sixteenth triplets chasing up and down the scale.", div=3, gate=45)
M(RA, "Roll - Three Beat Cells", "1! 1 5 1! 1 8 1! 1 5 1! 8 5", "Three-step cells across a four-step bar.",
  div=1, gate=55, len=12)
M(RA, "Roll - Long Fuse", "1, 1, 1, 1, 1 1 1 1 1! 1! 1! 1! 8! 8! 8! 8!", "Quiet at first, the accents burn in at the end.",
  div=1, gate=55, vel_ghost=30)

FU = "Funk"
M(FU, "Funk Octave Pump", "1! 8 1 8 1! 8 1 8", "Root and octave pumping on the eighths.", gate=45)
M(FU, "Funk Chrome Groove", "1! . 1, 10 1 . 3 11 5! . 1, 10 1 7 6 5", "Chromatic approaches into the beat.",
  div=1, gate=50, scale_mode=DORISCH)
M(FU, "Funk Ghost Slap", "1! 1, 8! 1, . 1, 8! 1, 1! 1, 8! 1, 5 1, 8! 1,", "Slapped octaves between ghost thumbs.",
  div=1, gate=40, vel_ghost=40)
M(FU, "Funk Disco Walk", "1! 8 2 9 3 10 5 8", "Octave disco steps that walk up the scale.", gate=55)
M(FU, "Funk Slide Strut", "1! . 5~ 1 . 8~ 1 5 1! . 5~ 1 7 8~ 5 3", "A strutting line that slides into its fifths.",
  div=1, gate=55, swing=20, scale_mode=MIXO)
M(FU, "Funk Sixteenth Chop", "1! 1' 1' . 1' 1! . 1' 1' . 1' 8! . 1' 5 1'", "Short chopped sixteenths.",
  div=1, gate=35)
M(FU, "Funk Dorian Pocket", "1! . . 1 3 . 4 . 5! . . 6 5 4 3 .", "A pocket line on the Dorian sixth.", div=1, gate=60,
  scale_mode=DORISCH, swing=15)
M(FU, "Funk Two Bar Strut", "1! . 1 . 3 . 5 . 6! . 5 . 3 . 2 . 4! . 4 . 6 . 8 . 7! . 5 . 3 . 2 10",
  "A two-bar strut that turns to the fourth.", div=1, gate=60, scale_mode=MIXO)
M(FU, "Funk Late Night Lick", "1! . 3 . 4 11 5 . 7 . 5 4 3 . 1 10", "A late-night lick through the minor seventh.",
  div=1, gate=65, scale_mode=MOLL, human=18)

FT = "French Touch"
M(FT, "Disco Octave Answer", "1! 8 1 8 5 9 5 9", "Disco octaves answered on the fifth.", gate=50)
M(FT, "Dorian Anticipation", "1! . . 1 . . 6 . 4! . . 4 . . 5 1", "The chord change anticipated by a sixteenth.",
  div=1, gate=70, scale_mode=DORISCH)
M(FT, "Offbeat Filter House", ". 1! . 1 . 1! . 5", "House offbeats for a filter to work on.", gate=60)
M(FT, "Pedal Eighths Pump", "1! 1, 1 1, 1! 1, 1 1,", "A pedal root pumping against the kick.", gate=65, vel_ghost=60)
M(FT, "Robot Seesaw", "1! 1 1! 1 1! 1 1! 1", "Straight eighths the seesaw throws into the octave.", gate=50, wippe=60)
M(FT, "Slide Into Third", "1! 1 1 3~ 1 1 5 3~", "Eighths that slide up into the third.", gate=70)
M(FT, "Fifth Slide Strut", "1! . 5~ . 1 5~ 8 5", "A strut sliding from root to fifth.", gate=75, swing=22)
M(FT, "Four Bar Rake", "1! 1 1 1 1 1 5 1 6! 6 6 6 6 6 5 6 4! 4 4 4 4 4 3 4 5! 5 5 5 4 3 2 10",
  "Four bars of eighths raking through the changes.", len=32, gate=65)
M(FT, "Learned Disco Fill", "1! 8 1 8 1! 8 12 12", "Disco octaves with a learned fill at the end.", gate=55)
M(FT, "Mixolydian Colour Run", "1! 2 3 4 5 6 7 8! 7 6 5 4 3 2 1 10", "A run through the Mixolydian colour.", div=1,
  gate=60, scale_mode=MIXO)
M(FT, "Ghost Strut", "1! 1, 5, 1 1, 8! 5, 1,", "A strut mostly made of ghosts.", gate=60, vel_ghost=38)
M(FT, "Legato Filter Glide", "1_ 5~_ 8~_ 5~_", "Long legato notes gliding into each other.", len=4, div=0)
M(FT, "Octave Gallop Disco", "1! . 8 8 1! . 8 8 5! . 9 9 1! . 8 8", "A disco gallop up to the octave.", div=1, gate=45)
M(FT, "Pushed Bar Line", "1! . 1 . 1 . 5 . 1 . 1 . 5 . . 4!", "Each bar line pushed a sixteenth early.", div=1,
  gate=75)
M(FT, "Triplet Disco Shuffle", "1! . 8 1! . 8 5! . 9 1! . 8", "Disco octaves shuffled onto triplets.", div=2,
  gate=55)
M(FT, "Odd Loop Thirteen", "1! 1 5 1 8 1 5 1! 1 6 1 5 3", "A 13-step loop that keeps shifting.", div=1, len=13,
  gate=55)

EG = "Electro Grit"
M(EG, "Phrygian Gallop", "1! . 1 1 2! . 1 1 1! . 1 1 2! . 1 5", "A gallop leaning on the flat second.", div=1,
  gate=50, scale_mode=PHRYG)
M(EG, "Minor Stairway Down", "8! 7 6 5 4 3 2 1", "Down the minor scale one step at a time.", gate=70, scale_mode=MOLL)
M(EG, "Half Time Menace", "1!_ . . . 1v . 2 .", "Half-time weight with a low menace.", gate=90, scale_mode=PHRYG)
M(EG, "Rock Eighths Drive", "1! 1 1 1 1! 1 5 5", "Driven rock eighths.", gate=85, vel_norm=110)
M(EG, "Stutter Grind", "1! 1' 1' 1' 1! 1' 1' 1' 5! 5' 5' 5' 1! 1' 2' 1'", "A grinding sixteenth stutter.", div=1,
  gate=60, scale_mode=PHRYG)
M(EG, "Phrygian Pulse", "1! 1 1 2 1! 1 1 2", "A pulse that rubs against the flat second.", gate=55, scale_mode=PHRYG)
M(EG, "Distorted Call", "1! 1 . 3 . 5 4 3", "A call with a minor answer, for a distorted sound.", gate=70,
  scale_mode=MOLL)
M(EG, "Slam Slide Drop", "8! 8 8 1v~_ . 1 1 1", "Slams on the octave and slides down to the floor.", gate=65)
M(EG, "Siren Riff", "1! 2~ 1~ 2~ 1! 2~ 1~ 7v~", "A wailing riff that slides like a siren.", gate=90, scale_mode=PHRYG)
M(EG, "Seesaw Grind", "1! 1 1 1 1! 1 1 1 1! 1 1 1 1! 1 5 1", "Grinding sixteenths thrown by the seesaw.", div=1,
  gate=50, wippe=45, wippe_neu=1)
M(EG, "Learned Mutation", "1! 12 1 12 1! 12 5 12", "Learned approaches that change every pass.", gate=60, learn_neu=1,
  scale_mode=MOLL)
M(EG, "Triplet Stomp", "1! . 1 1! . 1 5! . 5 1! . 1", "A stomping triplet shuffle.", div=2, gate=70, vel_akz=127,
  vel_norm=100)
M(EG, "Five Step Cutter", "1! 1 5 1 8", "A five-step loop cutting across the bar.", len=5, div=1, gate=50)
M(EG, "Four Bar Breakdown", "1! . . . . . . . 1 . . . . . . . 6 . . . . . . . 5! . 5 . 5 5 5 5",
  "Four bars thinning out to a breakdown and building back.", len=32, gate=90, scale_mode=MOLL)

FH = "French Touch / Filter House"
M(FH, "Filter Loop Dorian", "1! 1 6 1 4 1 3 1", "A Dorian loop for a filter to open.", gate=60, scale_mode=DORISCH)
M(FH, "Offbeat Octave Pump", ". 8! . 8 . 8! . 9", "Octaves pumping on the offbeats.", gate=50)
M(FH, "Held Root Pickup", "1_ 1~_ 1~_ 1~_ 1~_ 1~_ 5 7", "The root held for a bar and picked up at the end.")
M(FH, "Sample Chop Loop", "1! 1' . 5' 1 . 8' 5'", "Chopped like a sampled loop.", gate=60, human=10)
M(FH, "Two Bar Filter Vamp", "1! . 1 5 1 . 1 5 4! . 4 8 4 . 5 7", "A two-bar vamp over root and fourth.", len=16,
  gate=65, scale_mode=DORISCH)
M(FH, "Minor Seventh Hold", "1!_ 1~_ 7~_ 7~_", "The root held and sliding to the minor seventh.", len=4,
  scale_mode=MOLL)
M(FH, "Pumping Fifths", "1! 5 1 5 1! 5 1 5", "Root and fifth pumping on the eighths.", gate=45)
M(FH, "Breakdown Rise", "1 1 2 2 3 3 4 4 5! 5 6 6 7 7 8! 8!", "A rising line out of the breakdown.", div=1, gate=70)
M(FH, "Swung Dorian Bounce", "1! 3 1 6 1! 3 4 5", "A swung bounce on Dorian colours.", gate=60, swing=40,
  scale_mode=DORISCH)
M(FH, "Late Night Pedal", "1 1, 1 1, 1 1, 1 10", "A soft pedal played a little late.", gate=70, human=35, vel_norm=80)

FA = "French Touch / Acid"
M(FA, "Acid Octave Drop", "8! 8 1~ 8 8! 1~ 8 1v~ 8! 8 1~ 8 5! 1~ 8 1v~", "Acid octaves sliding down.", div=1, gate=55,
  scale_mode=MOLL)
M(FA, "Squelch Gallop", "1! . 1 5~ 1! . 8~ 1 1! . 1 5~ 3! . 1~ 1", "A squelching acid gallop.", div=1, gate=50,
  scale_mode=MOLL)
M(FA, "Phrygian Acid Run", "1! 2~ 1 3 1! 2~ 5 4~ 1! 2~ 1 7v~ 1! 2 3~ 1", "An acid run on the flat second.", div=1,
  gate=55, scale_mode=PHRYG)
M(FA, "Accent Shuffle Acid", "1! 1 1~ 1! 8 1~ 1! 5 1 1! 8~ 1 1! 3~ 1 8!", "Shuffled acid with accents everywhere.",
  div=1, gate=55, swing=35, scale_mode=MOLL)
M(FA, "Acid Octave Climb", "1! 1 8~ 1 2! 2 9~ 2 3! 3 8~ 3 5! 5 8~ 8", "Acid steps climbing through the octave.", div=1,
  gate=55, scale_mode=MOLL)
M(FA, "Ghost Acid", "1! 1, 8~ 1, 1, 5~ 1! 1, 1, 8~ 1, 7~ 1! 1, 3~ 1,", "Acid slides floating over ghost notes.",
  div=1, gate=55, vel_ghost=40, scale_mode=MOLL)
M(FA, "Five Step Acid", "1! 8~ 1 5~ 3!", "A five-step acid loop against the bar.", len=5, div=1, gate=60, scale_mode=MOLL)
M(FA, "Learned Acid Drift", "1! 12~ 1 8~ 1! 12~ 5 1~", "Acid slides into learned approaches that drift.", div=1,
  gate=60, learn_neu=1, scale_mode=MOLL)

FR = "French Touch / Robot Funk"
M(FR, "Robot Funk Syncope", "1! . . 1 . . 1! . . 5 . . 8! . 7 .", "Syncopated robot stabs.", div=1, gate=40)
M(FR, "Talk Line Seventh", "1! . 7 . 1 7~ 5 .", "A talking line on the seventh.", gate=70, scale_mode=MIXO)
M(FR, "Disco Robot Answer", "1! 8 1 8 . 5! . 4", "Robot octaves with a disco answer.", gate=45)
M(FR, "Clipped Sixteenths", "1!' 1' 1' 1' 5!' 5' 1' 1' 1!' 1' 8' 1' 5!' 1' 1' 1'", "Sixteenths clipped short.",
  div=1, gate=35)
M(FR, "Funky Fourth", "1! . 4 . 1 4 . 5", "A funk figure hanging on the fourth.", gate=55, swing=15)
M(FR, "Robot Anticipation", "1! . . . 1 . . 4! . . . 4 . . 5! .", "Robot notes landing before the beat.", div=1, gate=60)
M(FR, "Seesaw Robot Funk", "1! . 1 1 . 1! . 1", "Robot funk thrown into the octave by the seesaw.", gate=45, wippe=50)
M(FR, "Vocoder Steps", "1 2 3 5 3 2 1 10", "Even steps like a vocoder melody.", gate=85, vel_norm=90)

FB = "French Touch / Boogie"
M(FB, "Boogie Bounce", "1! 3 5 6 8! 6 5 3", "The boogie bounce up and down the chord.", gate=60, swing=30)
M(FB, "Octave Arp Boogie", "1! 8 3 9 5 8 3 1", "An arpeggio jumping between octaves.", gate=55, swing=25)
M(FB, "Syncopated Pluck", "1! . 1 . . 5 . 1 . 8! . . 5 . 1 .", "Plucked notes off the beat.", div=1, gate=35)
M(FB, "Walking Boogie", "1! 3 5 6 7 6 5 3", "A walking boogie through the dominant seventh.", gate=85, swing=35,
  scale_mode=MIXO)
M(FB, "Slap and Pop", "1! 1, 8! 1, 1! 8! 1, 8!", "Slapped thumbs and popped octaves.", gate=40, vel_ghost=50)
M(FB, "Boogie Major Seven", "1! 3 5 7 8! 7 5 3", "A boogie line on the major seventh.", gate=70, swing=25)
M(FB, "Two Bar Boogie Answer", "1! 3 5 6 5 3 1 . 4! 6 8 6 5 4 2 10", "A boogie call and its answer on the fourth.",
  gate=60, swing=30)
M(FB, "Shuffle Boogie Triplet", "1! . 3 5! . 6 8! . 6 5! . 3", "Boogie on the triplet shuffle.", div=2, gate=70)

FRR = "French Touch / Riff Rock"
M(FRR, "Riff Rock Eighths", "1! 1 1 1 1 1 3 4", "Rock eighths that climb into a riff.", gate=85, scale_mode=MOLL)
M(FRR, "Phrygian Power Riff", "1! 1 2 1 1! 1 3 2", "A power riff on the flat second.", gate=85, scale_mode=PHRYG)
M(FRR, "Stop Start Riff", "1! 1 1 . . . 5! .", "A riff that stops and starts again.", gate=80, scale_mode=MOLL)
M(FRR, "Riff Rock Two Bar", "1! 1 1 1 3 3 4 4 5! 5 5 5 4 4 3 2", "A two-bar rock riff.", gate=85, scale_mode=MOLL)
M(FRR, "Hammer Riff", "1! 3~ 1 3~ 4! 5~ 4 3~", "A riff of hammered-on notes.", gate=75, scale_mode=MOLL)
M(FRR, "Riff Slide Down", "8! 7~ 5~ 3~ 1! 1 1 1", "A riff that slides down to the root.", gate=85, scale_mode=MOLL)

FS = "French Touch / Space Disco"
M(FS, "Cosmic Octave Walk", "1! 8 2 9 3 8 5 9", "An octave walk through space.", gate=50, wippe=25)
M(FS, "Starfield Sixteenths", "1! 5 8 5 1 5 8 9 1! 5 8 5 1 5 8 10", "Glittering sixteenths over root and fifth.",
  div=1, gate=45)
M(FS, "Galaxy Bounce", "1! 8 . 8 1 8 . 9", "A wide octave bounce.", gate=40, swing=20)
M(FS, "Orbit Line", "1! 2 3 5 8 5 3 2", "A line orbiting up and back.", gate=75, scale_mode=DORISCH)
M(FS, "Nebula Steps", "1_ 5~_ 8~ 9~ 8~ 5~ 3~ 2~", "Soft steps gliding through a haze.", gate=95, human=15)
M(FS, "Comet Pickup", "1! . . . . . 5 10", "One note and a quick pickup into the next bar.", gate=90)
M(FS, "Moonwalk Funk", "1! . 8 7 . 5 . 3", "A funk line walking backwards.", gate=55, scale_mode=DORISCH, swing=20)
M(FS, "Lift-Off Run", "1 2 3 4 5 6 7 8 9! 8 9 8 9! 8 9 8!", "A run that lifts off into the top octave.", div=1,
  gate=60)
M(FS, "Retro Rocket", "1! 1 8 8 1! 1 9 9", "Retro eighths blasting to the octave.", gate=60)
M(FS, "Space Lounge", "1 . 3 . 5 . 7 6", "A relaxed lounge line on the major seventh.", gate=85, swing=40, human=12)
M(FS, "Deep Orbit", "1v! 1v 5v 1 1v! 1v 8v 1", "An orbit deep in the low octave.", gate=80)
M(FS, "Disco Satellite", "1! 8 1 8 1! 8 9 8 1! 8 1 8 4! 11 8 10", "Disco octaves circling a satellite figure.",
  div=1, gate=45)

GRUPPEN = ["Basics", "Figures", "Learned", "Rolling / Straight", "Rolling / Triplets", "Rolling / Afterhours", "Funk",
           "French Touch", "Electro Grit", "French Touch / Filter House", "French Touch / Acid",
           "French Touch / Robot Funk", "French Touch / Boogie", "French Touch / Riff Rock",
           "French Touch / Space Disco"]


def presets(std, bereich):
    """[{g, n, w, d}] in list order with only the differing values, checked."""
    aus, gesehen = [], {}
    for g, n, figur, d, gate, werte in LISTE:
        for k in werte:
            if k not in ERLAUBT:
                raise SystemExit("pattern preset %s sets %s" % (n, k))
        st = schritte(figur, gate)
        laenge = werte.get("len", len(st))
        if laenge != len(st):
            raise SystemExit("pattern preset %s: %d steps written, length %d" % (n, len(st), laenge))
        voll = dict(werte, len=laenge)
        for i, s in enumerate(st):
            for f, v in s.items():
                voll["s%d_%s" % (i + 1, f)] = v
        w = {}
        for k, v in voll.items():
            lo, hi = bereich[k]
            if not lo <= v <= hi:
                raise SystemExit("pattern preset %s: %s = %r outside its range" % (n, k, v))
            if v != std[k]:
                w[k] = v
        unterschrift = tuple(sorted(voll.items()))
        if unterschrift in gesehen:
            raise SystemExit("pattern presets %s and %s are the same figure" % (gesehen[unterschrift], n))
        gesehen[unterschrift] = n
        aus.append({"g": g, "n": n, "w": w, "d": d})
    assert len(aus) == 135, len(aus)
    assert [p["g"] for p in aus] == sorted((p["g"] for p in aus), key=GRUPPEN.index)
    return aus
