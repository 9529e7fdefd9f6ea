"""The 337 QIVS factory presets and their 28 groups.

A preset is built from its name: the scale its name calls for, a rhythm (stage
pulse counts, gate types, ratchets, division, swing), a stage order, a melody
contour and, for every "Scale sequence: ..." preset, the named progression as
scale-sequence steps (one chord scale per chord: a major key's I is Ionian, ii
Dorian, IV Lydian, V Mixolydian and so on). Each preset lists only the values
that differ from the defaults; descriptions are written from the values.
"""
import random

# ---- scales by name ----

_SKALEN = []


def sk(teil):
    t = teil.lower()
    for i, n in enumerate(_SKALEN):
        if n.lower() == t:
            return i
    for i, n in enumerate(_SKALEN):
        if t in n.lower():
            return i
    raise KeyError('no scale named like %r' % teil)


# chord symbol -> (scale, root offset): the chord scale of each degree
AKKORD = {
    'I': ('Major (Ionian)', 0), 'ii': ('Dorian', 2), 'iii': ('Phrygian', 4), 'IV': ('Lydian', 5),
    'V': ('Mixolydian', 7), 'vi': ('Minor natural', 9), 'vii': ('Locrian', 11),
    'i': ('Minor natural', 0), 'iv': ('Dorian', 5), 'v': ('Phrygian', 7), 'V7m': ('Phrygian dominant', 7),
    'bII': ('Lydian', 1), 'bIII': ('Major (Ionian)', 3), 'III': ('Phrygian dominant', 4),
    'bVI': ('Lydian', 8), 'bVII': ('Mixolydian', 10), 'VI': ('Mixolydian', 9), 'II': ('Lydian b7', 2),
    'I7': ('Mixolydian', 0), 'IV7': ('Mixolydian', 5), 'V7': ('Mixolydian', 7), 'im': ('Dorian', 0),
    'iv7': ('Dorian', 5), 'bII7': ('Lydian b7', 1), 'ii0': ('Locrian ♮2', 2), 'VIm': ('Mixolydian b6', 8),
    'iim': ('Dorian', 2),
}

# Progressions of the scale-sequence presets: chord symbols or (scale, root)
# with the bars of each step.
FOLGEN = {
    "Cadence I-IV-V-I": [('I', 2), ('IV', 2), ('V', 2), ('I', 2)],
    "Pop loop vi-IV-I-V": [('vi', 2), ('IV', 2), ('I', 2), ('V', 2)],
    "Jazz ii-V-I": [('ii', 2), ('V', 2), ('I', 4)],
    "Twelve-bar blues": [('I7', 4), ('IV7', 2), ('I7', 2), ('V7', 1), ('IV7', 1), ('I7', 2)],
    "Baroque canon harmonies": [('I', 1), ('V', 1), ('vi', 1), ('iii', 1), ('IV', 1), ('I', 1), ('IV', 1),
                                ('V', 1)],
    "Modal journey": [('Dorian', 2), ('Phrygian', 4), ('Lydian', 5), ('Mixolydian', 7)],
    "Andalusian": [('i', 2), ('bVII', 2), ('bVI', 2), ('V7m', 2)],
    "Minor cadence": [('i', 2), ('iv', 2), ('V7m', 2), ('i', 2)],
    "Pentatonic change": [('Major pentatonic', 0, 2), ('Minor pentatonic', 9, 2), ('Major pentatonic', 5, 2),
                          ('Minor pentatonic', 2, 2)],
    "Semitone slide": [('Major (Ionian)', 0, 2), ('Major (Ionian)', 1, 2), ('Major (Ionian)', 0, 2),
                       ('Major (Ionian)', 11, 2)],
    "Limited mode rotation": [('Whole tone', 0, 2), ('Diminished H-W', 0, 2), ('Messiaen mode 3', 0, 2),
                              ('Messiaen mode 4', 0, 2)],
    "Gypsy change": [('Gypsy minor', 0, 2), ('Hungarian major', 5, 2), ('Gypsy minor', 7, 2),
                     ('Phrygian dominant', 7, 2)],
    "World tour": [('Hirajoshi (Japan)', 0, 2), ('Ableton/Indonesian Pelog', 0, 2),
                   ('Ableton/Indian Raga Yaman', 0, 2), ('Ableton/Maqam Hijaz', 0, 2)],
    "Tuning comparison": [('Major (Ionian)', 0, 2), ('Just12', 0, 2), ('Werckmeister', 0, 2),
                          ('31-step tuning, series k', 0, 2)],
    "Gamelan pathet": [('pelog15', 0, 2), ('slendro', 0, 2), ('pelog15', 5, 2), ('slendro', 7, 2)],
    "EDO staircase": [('17-EDO', 0, 2), ('19-step tuning, series i', 0, 2), ('22-step tuning, series x', 0, 2),
                      ('24-EDO', 0, 2)],
    "50s I-vi-IV-V": [('I', 2), ('vi', 2), ('IV', 2), ('V', 2)],
    "Axis loop I-V-vi-IV": [('I', 2), ('V', 2), ('vi', 2), ('IV', 2)],
    "ii-V-I short 2+2+4": [('ii', 2), ('V', 2), ('I', 4)],
    "Baroque canon eight steps": [('I', 2), ('V', 2), ('vi', 2), ('iii', 2), ('IV', 2), ('I', 2), ('IV', 2),
                                  ('V', 2)],
    "Passamezzo antico": [('i', 1), ('bVII', 1), ('i', 1), ('V7m', 1), ('bIII', 1), ('bVII', 1), ('i', 1),
                          ('V7m', 1)],
    "Folia": [('i', 1), ('V7m', 1), ('i', 1), ('bVII', 1), ('bIII', 1), ('bVII', 1), ('i', 1), ('V7m', 1)],
    "Romanesca": [('bIII', 1), ('bVII', 1), ('i', 1), ('V7m', 1), ('bIII', 1), ('bVII', 1), ('i', 1),
                  ('V7m', 1)],
    "Lamento bass": [('i', 1), ('v', 1), ('iv', 1), ('V7m', 1)],
    "Neapolitan": [('i', 2), ('bII', 2), ('V7m', 2), ('i', 2)],
    "Picardy third": [('i', 2), ('iv', 2), ('V7m', 2), ('I', 2)],
    "Rhythm changes condensed": [('I', 1), ('vi', 1), ('ii', 1), ('V', 1), ('III', 2), ('VI', 2), ('II', 2),
                                 ('V7', 2)],
    "Autumn Leaves": [('iim', 1), ('V', 1), ('I', 1), ('IV', 1), ('ii0', 1), ('III', 1), ('vi', 2)],
    "Major third cycle": [('Major (Ionian)', 0, 2), ('Major (Ionian)', 4, 2), ('Major (Ionian)', 8, 2)],
    "Tritone substitution": [('ii', 2), ('bII7', 2), ('I', 4)],
    "Minor blues twelve bars": [('im', 4), ('iv7', 2), ('im', 2), ('VIm', 1), ('V7m', 1), ('im', 2)],
    "Quick-change blues": [('I7', 1), ('IV7', 1), ('I7', 2), ('IV7', 2), ('I7', 2), ('V7', 1), ('IV7', 1),
                           ('I7', 2)],
    "Turnaround I-VI-ii-V": [('I', 1), ('VI', 1), ('ii', 1), ('V', 1)],
    "So What": [('Dorian', 2, 8), ('Dorian', 3, 4), ('Dorian', 2, 4)],
    "Giant Steps slide": [('Major (Ionian)', 11, 1), ('Major (Ionian)', 7, 1), ('Major (Ionian)', 3, 2),
                          ('Major (Ionian)', 7, 1), ('Major (Ionian)', 11, 1), ('Major (Ionian)', 3, 2)],
    "Bebop whole-tone bridge": [('Bebop dominant', 0, 2), ('Whole tone', 0, 2), ('Bebop dominant', 5, 2),
                                ('Bebop Major', 0, 2)],
    "Brightness ladder": [('Locrian', 0, 1), ('Phrygian', 0, 1), ('Minor natural', 0, 1), ('Dorian', 0, 1),
                          ('Mixolydian', 0, 1), ('Major (Ionian)', 0, 1), ('Lydian', 0, 2)],
    "Major-minor parallel": [('Major (Ionian)', 0, 2), ('Minor natural', 0, 2)],
    "Variant swap": [('Major (Ionian)', 0, 2), ('Minor melodic', 0, 2), ('Minor harmonic', 0, 2),
                     ('Major harmonic', 0, 2)],
    "Chromatic mediant": [('Major (Ionian)', 0, 2), ('Major (Ionian)', 8, 2), ('Major (Ionian)', 4, 2),
                          ('Major (Ionian)', 9, 2)],
    "Limited modes 2-4-6-7": [('Diminished H-W', 0, 2), ('Messiaen mode 4', 0, 2), ('Messiaen mode 6', 0, 2),
                              ('Messiaen mode 7', 0, 2)],
    "Whole tone and diminished": [('Whole tone', 0, 2), ('Diminished W-H', 0, 2), ('Whole tone', 1, 2),
                                  ('Diminished W-H', 1, 2)],
    "Pentatonic colours": [('Major pentatonic', 0, 2), ('Egyptian', 0, 2), ('Blues minor pentatonic', 0, 2),
                           ('Minor pentatonic', 0, 2), ('Blues major pentatonic', 0, 2)],
    "Hijaz pendulum": [('Phrygian dominant', 2, 2), ('Minor natural', 7, 2)],
    "Gypsy major and minor": [('Hungarian major', 0, 2), ('Gypsy minor', 0, 2)],
    "Epic i-VI-III-VII": [('i', 2), ('bVI', 2), ('bIII', 2), ('bVII', 2)],
    "Mixolydian rock I-bVII-IV": [('Mixolydian', 0, 2), ('Major (Ionian)', 10, 1), ('Lydian', 5, 1)],
    "Trance Am-F-C-G": [('Minor natural', 9, 2), ('Lydian', 5, 2), ('Major (Ionian)', 0, 2),
                        ('Mixolydian', 7, 2)],
    "Techno vamp": [('Minor natural', 0, 4), ('Phrygian', 0, 4)],
    "Detroit minor 9 change": [('Dorian', 0, 4), ('Dorian', 10, 4)],
    "Drum and bass Reese": [('Minor natural', 5, 4), ('Minor natural', 1, 4)],
    "Ambient drift": [('Lydian', 0, 8), ('Lydian', 7, 8), ('Lydian', 2, 8)],
    "Bond chord": [('Minor harmonic', 4, 2), ('Minor melodic', 4, 2), ('Minor harmonic', 4, 2),
                   ('Minor melodic', 4, 2)],
    "Desert western": [('Phrygian dominant', 9, 4), ('Mixolydian', 7, 2), ('Lydian', 5, 2)],
    "Sixties Mixolydian": [('Mixolydian', 7, 2), ('Major (Ionian)', 5, 2), ('Mixolydian', 0, 2),
                           ('Major (Ionian)', 7, 2)],
    "Maqam journey": [('Ableton/Maqam Rast', 0, 2), ('Ableton/Maqam Buselik', 2, 2),
                      ('Ableton/Maqam Hijaz', 7, 2), ('Ableton/Maqam Saba', 2, 2)],
    "Raga morning-evening": [('Ableton/Indian Raga Bhairavi', 0, 4), ('Ableton/Indian Raga Todi', 0, 4),
                             ('Ableton/Indian Raga Yaman', 0, 4)],
    "China Gong-Shang-Jue-Zhi-Yu": [('Major pentatonic', 0, 2), ('Egyptian', 2, 2),
                                    ('Blues minor pentatonic', 4, 2), ('Blues major pentatonic', 7, 2),
                                    ('Minor pentatonic', 9, 2)],
    "Japan In-Yo": [('In-Sen', 0, 2), ('Yo (Japan)', 0, 2)],
    "Gamelan Pelog-Slendro": [('Ableton/Indonesian Pelog', 0, 4), ('Ableton/Indonesian Slendro', 0, 4)],
    "Balkan makam": [('Ableton/Bulgarian Bagpipe', 0, 2), ('Ableton/Macedonian Bagpipe', 0, 2),
                     ('Phrygian dominant', 2, 2), ('Dorian #4', 2, 2)],
    "Flamenco por arriba": [('Phrygian dominant', 4, 2), ('Lydian', 5, 1), ('Major (Ionian)', 7, 1),
                            ('Lydian', 5, 1), ('Phrygian dominant', 4, 3)],
    "Greek dromoi": [('Ableton/Greek Diatonic', 0, 2), ('Ableton/Greek Chromatic', 0, 2),
                     ('Ableton/Greek Enharmonic', 0, 2), ('Hijaz', 0, 2)],
    "Andean pentatonic": [('Minor pentatonic', 9, 2), ('Major pentatonic', 0, 2), ('Minor pentatonic', 4, 2)],
    "West Africa kora": [('kora1', 0, 4), ('Lydian', 5, 2), ('kora1', 0, 2)],
    "EDO descent 31-22-19-12": [('31-step tuning, series k', 0, 2), ('22-step tuning, series x', 0, 2),
                                ('19-step tuning, series i', 0, 2), ('Chromatic', 0, 2)],
    "Just vs. equal": [('Just12', 0, 2), ('Chromatic', 0, 2)],
    "Temperament journey": [('12-step tuning, series a (Pythagorean Eb', 0, 2), ('meanquar', 0, 2),
                            ('Werckmeister', 0, 2), ('Chromatic', 0, 2)],
    "Bohlen-Pierce vs. major": [('13-step tritave tuning, series c (just)', 0, 2), ('Major (Ionian)', 0, 2)],
    "Carlos Alpha-Beta-Gamma": [('Alpha scale', 0, 2), ('Beta scale', 0, 2), ('Gamma scale', 0, 2)],
    "Harmonic series": [('Overtones 8–16', 0, 2), ('Overtones 9–18', 0, 2), ('Overtones 6–12', 0, 2),
                        ('Overtones 4–8', 0, 2)],
    "Partch change": [('Diamond 1·3·5·7·11', 0, 4), ('43-step tuning, series g', 0, 4)],
    "Hexany-Eikosany": [('Hexany 1·3·5·7', 0, 2), ('Eikosany 6C3 1·3·5·7·11·13', 0, 2)],
    "Slendro spiral": [('slendro', 0, 2), ('slendro', 2, 2), ('slendro', 5, 2), ('slendro', 7, 2)],
    "Archytas enharmonic-diatonic": [('Ableton/Greek Enharmonic', 0, 2), ('Ableton/Greek Diatonic', 0, 2)],
    "Xenharmonic circle": [('xenharmonic_neutral', 0, 2), ('xenharmonic_6-7-9', 0, 2),
                           ('xenharmonic_7-9-11', 0, 2), ('xenharmonic_8-11-13', 0, 2)],
    "Wet asphalt": [('Dorian', 9, 4), ('Minor natural', 5, 4)],
    "Last S-Bahn": [('Minor natural', 2, 2), ('Lydian', 10, 2), ('Phrygian', 9, 4)],
    "Lump in the throat": [('Major (Ionian)', 0, 2), ('Minor melodic', 5, 2), ('Major (Ionian)', 0, 2),
                           ('Mixolydian b6', 0, 2)],
    "Mirror": [('Major (Ionian)', 0, 2), ('Phrygian', 4, 2)],
    "Five against seven": [('Major pentatonic', 0, 2), ('Major (Ionian)', 0, 2)],
    "Learn then break": [('Major (Ionian)', 0, 4), ('Altered', 0, 1), ('Major (Ionian)', 0, 3)],
    "Sinking floor": [('Major (Ionian)', 0, 2), ('Major (Ionian)', 11, 2), ('Major (Ionian)', 10, 2),
                      ('Major (Ionian)', 9, 2)],
    "Sevens vanishing": [('Harmonics 8–14', 0, 2), ('Marwa 7-Limit', 0, 2), ('Major (Ionian)', 0, 2)],
    "Tower of thirds": [('Major (Ionian)', 0, 1), ('Major (Ionian)', 4, 1), ('Major (Ionian)', 8, 1),
                        ('Minor natural', 0, 1), ('Minor natural', 3, 1), ('Minor natural', 6, 1)],
    "Rising hair": [('Major (Ionian)', 0, 1), ('Major (Ionian)', 1, 1), ('Major (Ionian)', 2, 1),
                    ('Major (Ionian)', 3, 1), ('Major (Ionian)', 4, 1), ('Major (Ionian)', 5, 1)],
    "Warm twelve-bar": [('Just12', 0, 4), ('Just12', 5, 2), ('Just12', 0, 2), ('Just12', 7, 2),
                        ('Just12', 0, 2)],
    "Sliding thirds chain": [('Minor natural', 0, 2), ('Minor natural', 4, 2), ('Minor natural', 8, 2),
                             ('Minor natural', 3, 2)],
}

ZIELE = ["", "Pitch before scale", "After scale", "Octave", "Gate length", "Probability", "Pulses per stage",
         "Ratchets", "Swing", "Slide", "Velocity", "Pressure", "Timbre (CC 74)", "Stages length", "Offset", "Root",
         "Mute", "Reset", "Backwards", "Accum. on", "Accum. step", "Transpose", "Bend", "Gate type", "Rest",
         "Stage skip", "Slide on", "Ratchet divider", "Parameter in Live"]

ORDNUNGEN = ["Linear", "PingPong", "Pendulum", "Odd/Even", "Jump 2", "Jump 3", "Jump 4", "Jump 5", "Hopscotch",
             "Arp3 -1", "Arp4 -1", "Arp4 -2", "Converge", "Diverge", "Growing", "Shrinking", "Pedal",
             "Brownian", "Shuffle", "Random"]

# Rhythms: pulses per stage (the stage count is their number), gate types.
RHYTHMEN = {
    'gerade': ([1] * 8, [1] * 8),
    'bossa': ([3, 3, 4, 3, 3], [1] * 5),
    'clave': ([3, 3, 4, 2, 4], [1] * 5),
    'tresillo': ([3, 3, 2], [1] * 3),
    'euklid58': ([2, 2, 1, 2, 1], [1] * 5),
    'euklid716': ([3, 2, 2, 3, 2, 2, 2], [1] * 7),
    'rachenitsa': ([2, 2, 3], [1] * 3),
    'karsilama': ([2, 2, 2, 3], [1] * 4),
    'aksak13': ([3, 3, 3, 2, 2], [1] * 5),
    'fibonacci': ([1, 1, 2, 3, 5], [1] * 5),
    'dembow': ([3, 3, 2, 3, 3, 2], [1] * 6),
    'offbeat': ([2] * 8, [0, 1, 0, 1, 0, 1, 0, 1]),
    'vierviertel': ([4] * 4, [1] * 4),
    'lang': ([4, 4, 8, 4, 4, 8], [3] * 6),
    'punktiert': ([3, 1, 3, 1, 3, 1, 3, 1], [1] * 8),
    'kurzlang': ([1, 3, 1, 3, 1, 3, 1, 3], [1] * 8),
    'pausen': ([1] * 8, [1, 1, 0, 1, 1, 0, 1, 0]),
    'multi': ([2, 2, 2, 2, 2, 2, 2, 2], [2] * 8),
    'halt': ([2, 2, 2, 2, 2, 2, 2, 2], [3] * 8),
    'stab': ([2, 1, 3, 2, 2, 1, 3, 2], [1, 0, 1, 0, 1, 1, 0, 1]),
    'funk16': ([1] * 8, [1, 0, 1, 1, 0, 1, 0, 1]),
}

RHYTHMUS_TEXT = {
    'gerade': 'straight pulses', 'bossa': 'the bossa clave 3-3-4-3-3', 'clave': 'son clave 3-2 (3-3-4-2-4)',
    'tresillo': 'tresillo 3-3-2', 'euklid58': 'Euclid E(5,8) 2-2-1-2-1', 'euklid716': 'Euclid E(7,16)',
    'rachenitsa': '7/8 as 2-2-3', 'karsilama': '9/8 as 2-2-2-3', 'aksak13': '13 as 3-3-3-2-2',
    'fibonacci': 'Fibonacci lengths 1-1-2-3-5', 'dembow': 'dembow 3-3-2 figure', 'offbeat': 'off-beats only',
    'vierviertel': 'quarter notes', 'lang': 'long held arcs', 'punktiert': 'dotted long-short',
    'kurzlang': 'short-long pairs', 'pausen': 'rests dropped into the line', 'multi': 'repeated pulses',
    'halt': 'held notes', 'stab': 'stabs with rests', 'funk16': 'syncopated sixteenths on the one',
}

KEYWORD_SKALA = [
    ('seven-step', '7-step tuning, series x (7tet)'), ('Diamond 6-7-9', 'Triadic Diamond 6:7:9'),
    ('Chorale', 'Major (Ionian)'), ('Six lights', 'Major hexatonic'), ('Fives', 'Minor pentatonic'),
    ('Bossa', 'Dorian'), ('Trap', 'Minor harmonic'), ('Reggaeton', 'Minor natural'), ('House', 'Dorian'),
    ('Italo', 'Minor natural'), ('Synthwave', 'Minor natural'), ('Berlin', 'Minor natural'),
    ('Ambient', 'Lydian'), ('Minimal', 'Phrygian'), ('Dub ', 'Minor natural'), ('Clave', 'Major (Ionian)'),
    ('Baroque', 'Major (Ionian)'), ('Turnaround', 'Major (Ionian)'), ('Walking', 'Dorian'),
    ('Koto', 'Hirajoshi (Japan)'), ('Alphorn', 'Overtones 8–16'), ('Organum', 'series a (Pythagorean diatonic)'),
    ('Tintinnabuli', 'Minor natural'), ('Circle of fifths', 'Major (Ionian)'), ('Rachenitsa', 'Ableton/Bulgarian Bagpipe'),
    ('Karsilama', 'Phrygian dominant'), ('Boom-bap', 'Minor pentatonic'), ('Trance', 'Minor natural'),
    ('Cuckoo', 'Major (Ionian)'), ('Lullaby', 'pelog15'), ('Nursery', 'Hirajoshi (Japan)'),
    ('Drum & bass', 'Minor natural'), ('Deep', 'Dorian'), ('Breakbeat', 'Minor pentatonic'),
    ('Chord Wanderer', 'Lydian'), ('Harp', 'Lydian'), ('Gliding line', 'Dorian'), ('Sunset', 'Mixolydian'),
    ('Rooftop', 'Dorian'), ('Mirror Ball', 'Minor natural'), ('Hi-Fi', 'Mixolydian'), ('Night Drive', 'Minor natural'),
    ('19-EDO', '19-step tuning, series i'), ('31-EDO', '31-step tuning, series k'),
    ('22-EDO', '22-step tuning, series x'), ('Bohlen-Pierce', '13-step tritave tuning, series c (just)'),
    ('Pelog', 'pelog15'), ('Slendro', 'slendro'), ('Hirajoshi', 'Hirajoshi (Japan)'),
    ('Messiaen mode 3', 'Messiaen mode 3'), ('Whole tone', 'Whole tone'), ('diminished', 'Diminished H-W'),
    ('Phrygian', 'Phrygian'), ('Hijaz', 'Phrygian dominant'), ('Maqam Rast', 'Ableton/Maqam Rast'),
    ('Maqam Saba', 'Ableton/Maqam Saba'), ('Raga Yaman', 'Ableton/Indian Raga Yaman'),
    ('Kotekan', 'Ableton/Indonesian Pelog'), ('harmonics', 'Overtones 8–16'), ('Pythagorean', 'series a (Pythagorean diatonic)'),
    ('Werckmeister', 'Werckmeister'), ('Carlos Alpha', 'Alpha scale'), ('Carlos Beta', 'Beta scale'),
    ('Hexany', 'Hexany 1·3·5·7'), ('Just12', 'Just12'), ('Eikosany', 'Eikosany 6C3 1·3·5·7·11·13'),
    ('Partch', 'Diamond 1·3·5·7·11'), ('Mavila', 'MOS Mavila 7'), ('Archytas', 'Ableton/Greek Enharmonic'),
    ('Thai ranat', 'Ableton/Thai Ranat'), ('Blues', 'Blues (Minor-Blues)'), ('Bebop', 'Bebop dominant'),
    ('Andalusian', 'Phrygian dominant'), ('Dorian', 'Dorian'), ('Acid', 'Minor natural'),
    ('Neutral', 'xenharmonic_neutral'), ('8-11-13', 'xenharmonic_8-11-13'), ('6-7-9', 'xenharmonic_6-7-9'),
    ('7-9-11', 'xenharmonic_7-9-11'), ('Tritave 3-5-7', 'Xenharmonic 3:5:7'), ('Overtone', 'Overtones 8–16'),
    ('Fifty-cent', '24-EDO'), ('Third rotation 31', '31-step tuning, series k'), ('Golden ratio', 'phi_10'),
    ('Dekany', 'Dekany 5C2 1·3·5·7·9'), ('Meantone', 'MOS Meantone ¼-comma 7'), ('Porcupine', 'MOS Porcupine 7'),
    ('Triad 4-5-7', 'Tritriadic 4:5:7'), ('Diamond 6-7-9', 'Triadic Diamond 6:7:9'),
    ('Euler', 'Euler genus 3²·5·7'), ('Overtone scale 8-16', 'Overtones 8–16'),
    ('Undertone scale 8-16', 'Undertones 8–16'), ('Purvi', 'Purvi diatonic 1, series a'),
    ('Funk', 'Dorian'), ('Trance', 'Minor natural'), ('Techno', 'Phrygian'), ('Reese', 'Minor natural'),
    ('Dubstep', 'Phrygian'), ('Disco', 'Dorian'), ('Squelch', 'Minor natural'), ('Robot', 'Minor pentatonic'),
    ('Western', 'Phrygian dominant'), ('Haunted', 'Minor harmonic'), ('Spaceship', 'Lydian'),
    ('Hero', 'Major (Ionian)'), ('Tritone', 'Tritone'), ('Chromatic', 'Chromatic'), ('Fairytale', 'Lydian'),
    ('Moonlight', 'Minor harmonic'), ('Underwater', 'Whole tone'), ('Night', 'Dorian'), ('Wah', 'Dorian'),
    ('Clav', 'Dorian'), ('Slap', 'Minor pentatonic'), ('Afrobeat', 'Dorian'), ('Boogie', 'Mixolydian'),
    ('Vocoder', 'Minor natural'), ('Fuzz', 'Blues (Minor-Blues)'), ('Gallop', 'Minor harmonic'),
]


def _mel(r, stil, n=8):
    """A melody of n stage degrees in one of a few shapes, varied by r."""
    if stil == 'auf':
        s = r.choice([1, 1, 2])
        return [i * s for i in range(n)]
    if stil == 'ab':
        s = r.choice([1, 2])
        return [(n - 1 - i) * s - 4 for i in range(n)]
    if stil == 'arp':
        base = r.choice([[0, 2, 4, 7], [0, 2, 4, 6], [0, 4, 7, 9], [0, 2, 5, 7]])
        return [base[i % 4] + 7 * (i // 4) * r.choice([0, 1]) for i in range(n)]
    if stil == 'bass':
        return [r.choice([-7, -7, -3, 0, -5, -4]) for _ in range(n)]
    if stil == 'drone':
        return [r.choice([0, 0, 0, 7, 4]) for _ in range(n)]
    # schritt: a line of small steps
    p, aus = 0, []
    for _ in range(n):
        aus.append(p)
        p = max(-10, min(14, p + r.choice([-2, -1, 1, 1, 2, 3, -3])))
    return aus


class Rezept:
    def __init__(self, std, name, i):
        self.std = std
        self.w = {}
        self.r = random.Random(1000 + i)
        self.teile = []
        self.name = name

    def s(self, k, v):
        if k not in self.std:
            raise KeyError(k)
        if isinstance(v, float) and v == int(v):
            v = int(v)
        if v == self.std[k]:
            self.w.pop(k, None)
        else:
            self.w[k] = v

    def skala(self, teil, root=None):
        self.s('g_skala', sk(teil))
        if root is not None:
            self.s('g_root', root)

    def melodie(self, t, tonhoehen):
        for j, v in enumerate(tonhoehen[:8]):
            self.s('t%ds%d_pitch' % (t, j + 1), max(-36, min(36, v)))

    rhythmus_art = 'gerade'

    def rhythmus(self, t, art):
        if t == 1:
            self.rhythmus_art = art
        pulse, gates = RHYTHMEN[art]
        for j in range(8):
            if j < len(pulse):
                self.s('t%ds%d_pulse' % (t, j + 1), min(8, pulse[j]))
                self.s('t%ds%d_gate' % (t, j + 1), gates[j])
        self.s('t%d_len' % t, len(pulse))

    def ordnung(self, t, wert):
        self.s('t%d_order' % t, wert)

    def folge(self, schritte):
        self.s('f_an', 1)
        self.s('f_len', len(schritte))
        for k, st in enumerate(schritte[:8]):
            if len(st) == 2:
                sym, takte = st
                name, wurzel = AKKORD[sym] if sym in AKKORD else (sym, 0)
            else:
                name, wurzel, takte = st
            self.s('f%d_skala' % (k + 1), sk(name))
            self.s('f%d_root' % (k + 1), wurzel % 12)
            self.s('f%d_takte' % (k + 1), takte)


def _stil_aus_name(n):
    l = n.lower()
    if any(w in l for w in ('bass', 'walk', 'low', 'sub ', 'rumble', 'reese', 'wobble', '808')):
        return 'bass'
    if any(w in l for w in ('arp', 'arpeggio', 'triad', 'fan', 'braid', 'music box')):
        return 'arp'
    if any(w in l for w in ('drone', 'pedal', 'tanpura', 'hum', 'float')):
        return 'drone'
    if any(w in l for w in ('ascending', 'rise', 'rising', 'staircase', 'stairs', 'growing')):
        return 'auf'
    if any(w in l for w in ('descend', 'sinking', 'rain', 'fall')):
        return 'ab'
    return 'schritt'


def _rhythmus_aus_name(n):
    l = n.lower()
    for w, r in (('bossa', 'bossa'), ('clave', 'clave'), ('e(5·8)', 'euklid58'), ('tresillo', 'tresillo'),
                 ('euclid 7', 'euklid716'), ('rachenitsa', 'rachenitsa'), ('karsilama', 'karsilama'),
                 ('aksak', 'aksak13'), ('fibonacci', 'fibonacci'), ('dembow', 'dembow'), ('skank', 'offbeat'),
                 ('four-on', 'vierviertel'), ('heavy four', 'vierviertel'), ('heartbeat', 'kurzlang'),
                 ('dotted', 'punktiert'), ('short-long', 'kurzlang'), ('gallop', 'punktiert'),
                 ('long arcs', 'lang'), ('breath', 'lang'), ('chorale', 'lang'), ('hold', 'halt'),
                 ('drone', 'halt'), ('pad', 'halt'), ('float', 'lang'), ('arc', 'lang'), ('stab', 'stab'),
                 ('rest', 'pausen'), ('chop', 'stab'), ('glitch', 'multi'), ('stutter', 'multi'),
                 ('roll', 'multi'), ('click', 'pausen'), ('waltz', 'karsilama'), ('hop', 'stab'),
                 ('funk', 'funk16'), ('slap', 'funk16'), ('clav', 'funk16'), ('wah', 'funk16'),
                 ('the one', 'funk16'), ('afrobeat', 'funk16'), ('bounc', 'kurzlang')):
        if w in l:
            return r
    return 'gerade'


def _ordnung_aus_name(n):
    l = n.lower()
    for w, o in (('pingpong', 1), ('pendulum', 2), ('odd', 3), ('jump', 5), ('hopscotch', 8),
                 ('arpeggio braid', 10), ('arp', 9), ('converge', 12), ('diverg', 13), ('growing', 14),
                 ('additive', 14), ('shrinking', 15), ('pedal', 16), ('brownian', 17), ('wandering', 17),
                 ('random', 19), ('dice', 19), ('chaos', 19), ('chance', 19), ('spiral', 6)):
        if w in l:
            return o
    return 0


def _rezept(R, i, n):
    """Everything a preset's name asks for."""
    l = n.lower()
    r = R.r
    # Scale
    if not n.startswith('Scale sequence:'):
        for w, s in KEYWORD_SKALA:
            if w.lower() in l:
                R.skala(s)
                break
        else:
            if i > 0:
                R.skala(r.choice(['Dorian', 'Minor natural', 'Mixolydian', 'Major pentatonic',
                                  'Minor pentatonic', 'Lydian', 'Major (Ionian)', 'Aeolian']))
        R.s('g_root', r.choice([0, 0, 2, 5, 7, 9, 10]))
    # Rhythm and melody of both tracks
    rh = _rhythmus_aus_name(n)
    stil = _stil_aus_name(n)
    R.rhythmus(1, rh)
    R.melodie(1, _mel(r, stil))
    R.ordnung(1, _ordnung_aus_name(n))
    R.s('t1_gate', r.choice([40, 50, 60, 75, 85]))
    R.s('t1_vel', r.choice([90, 100, 105, 110, 115]))
    # Track 2: a bass or a counter line an octave below, or silent
    zweite = r.choice(['bass', 'gegen', 'stumm'])
    if any(w in l for w in ('two', 'duet', 'dialogue', 'canon', 'call', 'question', 'hocket', 'against',
                            'over', 'parallel', 'contrary', 'mirror', 'augmentation', 'echo', '+', 'and ',
                            'polymeter', 'hemiola', 'braid', 'trill', 'bass + stabs')):
        zweite = 'gegen'
    if zweite == 'stumm':
        R.s('t2_mute', 1)
    elif zweite == 'bass':
        R.rhythmus(2, 'vierviertel')
        R.melodie(2, _mel(r, 'bass'))
        R.s('t2_okt', -1)
        R.s('t2_div', 2)
        R.s('t2_gate', 60)
    else:
        R.rhythmus(2, rh)
        R.melodie(2, _mel(r, 'schritt'))
        R.s('t2_okt', -1)
        R.s('t2_div', r.choice([1, 2]))
    # Words that name a technique
    if 'swing' in l or 'shuffle funk' in l or 'blues' in l or 'boom-bap' in l:
        R.s('t1_swing', 66 if 'blues' in l else 62)
        R.s('t2_swing', 66 if 'blues' in l else 62)
    if 'ratchet' in l or 'trap' in l or 'roll' in l or 'stutter' in l:
        for s in (2, 4, 6, 8):
            R.s('t1s%d_ratch' % s, r.choice([2, 3, 4]))
    if 'acid' in l or 'squelch' in l or 'portamento' in l or 'glide' in l or 'slide' in l:
        for s in (2, 3, 6):
            R.s('t1s%d_slide' % s, 1)
        R.s('t1_stype', 2 if ('acid' in l or 'squelch' in l) else 1)
        R.s('t1_slide', 40)
    if 'accum' in l or 'stairs' in l or 'staircase' in l or 'spiral' in l or 'transpose round' in l:
        for s in range(1, 9):
            R.s('t1s%d_acc' % s, 1)
        R.s('t1_alimp', 7)
        R.s('t1_alimn', 3)
    if 'dice' in l or 'chance' in l or 'dust' in l or 'density' in l or 'garden' in l:
        for s in range(1, 9):
            R.s('t1s%d_prob' % s, r.choice([40, 55, 70, 85, 100]))
    if 'retrograde' in l or 'reverse' in l or 'backwards' in l:
        R.s('t1_dir', 1)
        R.teile.append('track 1 runs backwards')
    if 'loopy' in l:
        R.s('t1_loopy', 1)
        R.s('t1_lvon', 2)
        R.s('t1_lbis', 5)
        R.teile.append('a loop window over stages 2 to 5')
    if 'octave' in l or 'pump' in l:
        R.melodie(1, [0, 7, 0, 7, 0, 7, 0, 7] if 'octave' in l else [0, 0, 4, 0, 0, 4, 0, 4])
        R.teile.append('octave leaps' if 'octave' in l else 'a pumping root figure')
    if 'thirds' in l and 'parallel' in l:
        R.melodie(2, [v + 2 for v in _mel(random.Random(i), stil)])
        R.teile.append('track 2 a third above track 1')
    if 'sixths' in l:
        R.melodie(2, [v + 5 for v in _mel(random.Random(i), stil)])
        R.teile.append('track 2 a sixth above track 1')
    if 'mirror' in l or 'inversion' in l:
        m = _mel(random.Random(i), 'schritt')
        R.melodie(1, m)
        R.melodie(2, [-v for v in m])
        R.teile.append('track 2 mirrors the line upside down')
    if 'canon' in l:
        m = _mel(random.Random(i), 'schritt')
        R.melodie(1, m)
        R.melodie(2, [v + (4 if 'fifth' in l else 0) for v in m])
        R.rhythmus(2, rh)
        R.s('t2_off', 3)
        R.teile.append('track 2 enters as a canon three stages later' + (' at the fifth' if 'fifth' in l else ''))
    if 'tresillo' in l and 'euclid' in l:
        R.rhythmus(2, 'tresillo')
    if 'tumbao' in l:
        R.rhythmus(2, 'tresillo')
        R.melodie(2, [0, 4, 7, 4, 0, 4, 7, 4])
        R.s('t2_okt', -1)
        R.teile.append('a tumbao bass on the tresillo')
    if 'augmentation' in l:
        R.s('t2_div', 2)
        R.teile.append('track 2 plays the line at half speed')
    if 'contrary' in l:
        R.s('t2_dir', 1)
        R.teile.append('track 2 moves against track 1')
    if 'polymeter 7 over 5' in l:
        R.s('t1_len', 7)
        R.s('t2_len', 5)
        R.teile.append('seven stages against five')
    if 'hemiola' in l or '3 against 2' in l:
        R.s('t1_pcount', 3)
        R.s('t2_pcount', 2)
        R.teile.append('three pulses against two')
    if '3 against 4' in l or 'four against three' in l:
        R.s('t1_pcount', 3)
        R.s('t2_pcount', 4)
        R.teile.append('three pulses against four')
    if 'thirds play' in l:
        # 19-EDO: major thirds of 6 steps, minor thirds of 5
        R.melodie(1, [0, 6, 11, 6, 0, 5, 11, 16])
        R.teile.append('the line climbs in thirds of six and five steps')
    if 'fifths' in l:
        R.melodie(1, [0, 4, 1, 5, 2, 6, 3, 7])
        R.teile.append('a chain of fifths')
    if 'mod track chaos' in l or 'lane weather' in l or 'filter' in l or 'waves' in l or 'tension' in l \
            or 'wobble' in l or 'sweep' in l:
        R.s('m1_dest', {'filter': 12, 'wobble': 12, 'sweep': 12, 'waves': 1, 'tension': 4}.get(
            next((k for k in ('filter', 'wobble', 'sweep', 'waves', 'tension') if k in l), ''), 19 if 'chaos' in l else 10))
        for s in range(1, 9):
            R.s('m1s%d' % s, r.choice([-80, -40, 0, 30, 60, 90]))
        R.s('m1_div', r.choice([2, 4, 8]))
        if 'chaos' in l:
            R.s('m1_order', 19)
    if 'fremd' in l or 'crooked' in l:
        R.s('g_fremd', 60)
        R.teile.append('notes pulled off the twelve-tone grid')
    if 'gate switch' in l:
        R.s('m1_dest', 23)
        for s in range(1, 9):
            R.s('m1s%d' % s, [-100, 0, 100, 50][s % 4])
    if 'rest drops' in l:
        R.s('m1_dest', 24)
        for s in range(1, 9):
            R.s('m1s%d' % s, 80 if s in (3, 7) else 0)
    if 'skip stairs' in l:
        R.s('m1_dest', 25)
        for s in range(1, 9):
            R.s('m1s%d' % s, 90 if s % 3 == 0 else 10)
    if 'slide switch' in l:
        R.s('m1_dest', 26)
        for s in range(1, 9):
            R.s('m1s%d' % s, 100 if s % 2 else 0)
    if 'ratchet divider' in l:
        R.s('m1_dest', 27)
        for s in range(1, 9):
            R.s('m1s%d' % s, (s - 1) * 14)
    if 'transpose round' in l:
        R.s('m1_dest', 21)
        for s in range(1, 9):
            R.s('m1s%d' % s, [0, 20, 40, 20, 0, -20, -40, -20][s - 1])
        R.s('m1_div', 16)
    if 'breathing' in l or 'breath' in l:
        R.s('m1_dest', 4)
        for s in range(1, 9):
            R.s('m1s%d' % s, [-60, -30, 0, 30, 60, 30, 0, -30][s - 1])
        R.s('m1_ramp', 1)
    if l == 'fives':
        R.s('t1_len', 5)
        R.s('t2_len', 5)
    if 'six lights' in l:
        R.s('t1_len', 6)
        R.s('t1_order', 1)
    if 'pump' in l:
        # ducking on every quarter: the lane pulls the velocity (or the timbre)
        # down on the beat and lets it swell back over four sixteenths
        R.s('m1_dest', 12 if ('filter' in l or 'cutoff' in l) else 10)
        R.s('m1_len', 4)
        for s, v in zip(range(1, 5), (-90, -45, 0, 35)):
            R.s('m1s%d' % s, v)
        for s in range(5, 9):
            R.s('m1s%d' % s, 0)
        R.s('m1_ramp', 1)
        R.teile.append('the lane ducks every quarter and swells back')
    if 'walk' in l and 'walking bass' not in l:
        R.s('t1_div', 4)
        R.melodie(1, [0, 1, 2, 3, 4, 3, 2, 1])
        R.s('g_okt', 1)
        R.teile.append('a walking line in quarters')
    if 'vamp' in l:
        R.rhythmus(1, 'halt')
        R.melodie(1, [0, 0, 0, 0, 3, 3, 3, 3])
        R.s('t1_div', 4)
        R.teile.append('a held two-chord vamp')
    if 'robot' in l:
        R.s('t1_gate', 30)
        R.s('t1_order', 5)
        R.teile.append('clipped gates jumping three stages')
    if 'trill' in l:
        R.melodie(1, [0, 1, 0, 1, 0, 1, 0, 1])
        R.melodie(2, [2, 3, 2, 3, 2, 3, 2, 3])
        R.teile.append('both tracks trill between neighbouring degrees')
    if 'disco' in l and 'octave' not in l and 'italo' not in l:
        R.melodie(2, [0, 7, 0, 7, 0, 7, 0, 7])
        R.rhythmus(2, 'gerade')
        R.s('t2_okt', -1)
        R.s('t2_mute', 0)
        R.teile.append('octave bass on track 2')
    if 'deep house' in l:
        R.rhythmus(2, 'offbeat')
        R.s('t2_okt', -1)
        R.s('t2_mute', 0)
        R.teile.append('an off-beat bass')
    for w, folge in (('turnaround i-vi-ii-v', [('I', 1), ('vi', 1), ('ii', 1), ('V', 1)]),
                     ('andalusian cadence', FOLGEN['Andalusian']),
                     ('circle of fifths', [('I', 1), ('IV', 1), ('vii', 1), ('iii', 1), ('vi', 1), ('ii', 1),
                                           ('V', 1), ('I', 1)]),
                     ('descending fifths', [('vi', 1), ('ii', 1), ('V', 1), ('I', 1)]),
                     ('chord wanderer', [('I', 2), ('iii', 2), ('IV', 2), ('bVII', 2)])):
        if w in l:
            R.folge(folge)
    if n.startswith('Scale sequence:'):
        R.folge(FOLGEN[n[len('Scale sequence: '):]])
    if 'bpm' in l:
        pass
    if 'tempo' in l:
        pass
    if stil == 'bass':
        R.s('g_okt', 1)
    if 'sub pulse' in l:
        R.s('t1_div', 4)
        R.s('g_okt', 1)


NOTENNAMEN = ['C', 'C#', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B']


def _tonreihe(w, t, laenge):
    """Track t's stage pitches as scale degrees, or None when all are 0."""
    reihe = [w.get('t%ds%d_pitch' % (t, j), 0) for j in range(1, min(8, laenge) + 1)]
    return ' '.join('%+d' % v if v else '0' for v in reihe) if any(reihe) else None


# What sets the preset apart, from its own values: what every preset shares
# (straight pulses, eight stages, the bass an octave below) is not said.
def _beschreibung(R, namen_skalen):
    w = R.w
    teile = []
    g = w.get('g_skala', 0)
    teile.append('In %s on %s' % (namen_skalen[g].replace('Ableton/', ''), NOTENNAMEN[w.get('g_root', 0) % 12]))
    if R.rhythmus_art != 'gerade':
        teile.append(RHYTHMUS_TEXT[R.rhythmus_art])
    n = w.get('t1_len', 8)
    reihe = _tonreihe(w, 1, n)
    teile.append('track 1 %s%s' % ('on degrees %s' % reihe if reihe else 'on its root',
                                    ' over %d stages' % n if n != 8 else ''))
    o = w.get('t1_order', 0)
    if o:
        teile.append('order %s' % ORDNUNGEN[o])
    if w.get('t1_swing'):
        teile.append('swing %d' % w['t1_swing'])
    if 'g_okt' in w:
        teile.append('octave %+d' % w['g_okt'])
    if 't1_gate' in w:
        teile.append('gate %d%%' % w['t1_gate'])
    if any(k.endswith('_ratch') for k in w):
        teile.append('ratchets')
    if any(k.endswith('_slide') and k.startswith('t1s') for k in w):
        teile.append('slides')
    if any(k.endswith('_acc') for k in w):
        teile.append('accumulating steps')
    if any(k.endswith('_prob') for k in w):
        teile.append('chance per stage')
    if w.get('t2_len') == 7 and w.get('t1_len', 8) == 8:
        teile.append('track 2 over seven stages drifts against track 1')
    if w.get('t1s2_gate') == 0 and w.get('t2s1_gate') == 0:
        teile.append('the tracks share the stages between them')
    if w.get('t1_div') and w.get('t1_div') != 1:
        teile.append('pulse %s' % {2: 'of eighths', 4: 'of quarters', 8: 'of halves'}.get(w['t1_div'], 'x%d' % w['t1_div']))
    if w.get('t2_mute'):
        teile.append('track 2 silent')
    else:
        reihe2 = _tonreihe(w, 2, w.get('t2_len', 8))
        if reihe2:
            teile.append('track 2 on degrees %s' % reihe2)
        if w.get('t2_okt', 0) not in (0, -1):
            teile.append('track 2 at octave %+d' % w['t2_okt'])
    if w.get('m1_dest'):
        teile.append('lane on "%s"' % ZIELE[w['m1_dest']])
    if w.get('f_an'):
        schritte = []
        for k in range(1, w.get('f_len', 4) + 1):
            s = w.get('f%d_skala' % k, 0)
            schritte.append('%s on %s for %d' % (namen_skalen[s].replace('Ableton/', ''),
                                                 NOTENNAMEN[w.get('f%d_root' % k, 0)], w.get('f%d_takte' % k, 4)))
        teile.append('scale sequence: ' + ', '.join(schritte) + ' bars')
    teile[1:1] = R.teile
    return R.name + ': ' + '; '.join(teile) + '.'


def _gates(R, t, gates):
    for j, g in enumerate(gates):
        R.s('t%ds%d_gate' % (t, j + 1), g)


# Names that ask for more than their words give: set after the rules.
def _hocket(R):
    R.teile.append('the tracks take turns stage by stage')
    R.rhythmus(2, 'gerade')
    _gates(R, 1, [1, 0, 1, 0, 1, 0, 1, 0])
    _gates(R, 2, [0, 1, 0, 1, 0, 1, 0, 1])
    R.s('t2_okt', 0)
    R.s('t2_div', 1)
    R.s('t2_mute', 0)


def _ruf(R):
    R.teile.append('track 1 calls for half a bar, track 2 answers')
    R.rhythmus(2, 'gerade')
    _gates(R, 1, [1, 1, 1, 1, 0, 0, 0, 0])
    _gates(R, 2, [0, 0, 0, 0, 1, 1, 1, 1])
    R.s('t1_div', 2)
    R.s('t2_div', 2)
    R.s('t2_mute', 0)


def _walking(R):
    R.teile.append('a walking bass in quarters with off-beat comping')
    R.s('t1_div', 4)
    R.melodie(1, [0, 1, 2, 4, 3, 2, 1, -1])
    R.s('t1_okt', -1)
    R.rhythmus(2, 'offbeat')
    R.melodie(2, [0, 4, 2, 4, 0, 4, 2, 6])
    R.s('t2_div', 2)
    R.s('t2_okt', 0)
    R.s('t2_mute', 0)
    R.s('t1_swing', 62)
    R.s('t2_swing', 62)


def _shuffle(R):
    R.teile.append('a triplet shuffle')
    R.s('t1_div', 2)
    R.s('t2_div', 2)
    R.s('t1_swing', 66)
    R.s('t2_swing', 66)


def _tanpura(R):
    R.teile.append('a drone on track 2 under the line')
    R.rhythmus(2, 'halt')
    R.melodie(2, [0, 4, 0, 7, 0, 4, 0, 7])
    R.s('t2_div', 4)
    R.s('t2_okt', -1)
    R.s('t2_mute', 0)


def _tintinnabuli(R):
    R.teile.append('a stepwise voice over a triad voice')
    R.melodie(1, [0, 1, 2, 3, 4, 3, 2, 1])
    R.rhythmus(2, 'gerade')
    R.melodie(2, [0, 2, 4, 2, 0, 2, 4, 7])
    R.s('t1_div', 4)
    R.s('t2_div', 4)
    R.s('t2_okt', -1)
    R.s('t2_mute', 0)


def _phasing(R):
    R.teile.append('one line on eight stages and on seven, drifting apart')
    R.rhythmus(2, 'gerade')
    m = [0, 2, 4, 1, 3, 0, 2, 4]
    R.melodie(1, m)
    R.melodie(2, m)
    R.s('t2_len', 7)
    R.s('t2_okt', 0)
    R.s('t2_div', 1)
    R.s('t2_mute', 0)


def _achtel_swing(R):
    R.teile.append('swung eighths')
    R.s('t1_div', 2)
    R.s('t1_swing', 62)


def _bass16(R):
    R.teile.append('a pedal bass in sixteenths')
    R.s('t1_okt', -1)
    R.melodie(1, [0, 0, 7, 0, 0, 5, 0, 3])
    R.s('t1_gate', 40)


def _italo(R):
    R.teile.append('octave bass in sixteenths')
    R.s('t1_okt', -1)
    R.melodie(1, [0, 7, 0, 7, 0, 7, 0, 7])
    R.s('t1_gate', 45)


def _berlin(R):
    R.teile.append('a rising and falling arpeggio sequence')
    R.s('t1_order', 9)
    R.melodie(1, [0, 2, 4, 7, 9, 7, 4, 2])
    R.s('t1_gate', 50)


def _reese(R):
    R.teile.append('a sliding low line')
    R.s('t1_div', 2)
    R.s('t1_okt', -1)
    for s in (3, 7):
        R.s('t1s%d_slide' % s, 1)
    R.s('t1_stype', 1)


def _langsam(teiler, okt=None, melodie=None):
    def f(R):
        R.teile.append('a slow line %s' % ('high up' if (okt or 0) >= 3 else 'in the middle'))
        R.s('t1_div', teiler)
        if okt is not None:
            R.s('g_okt', okt)
        if melodie is not None:
            R.melodie(1, melodie)
    return f


def _walzer(R):
    R.teile.append('waltz time: bass on one, chord tones on two and three')
    # three quarter notes a cycle: bass on one, chord tones on two and three
    R.rhythmus(1, 'gerade')
    R.s('t1_len', 3)
    R.s('t1_div', 4)
    R.melodie(1, [0, 4, 4])
    R.rhythmus(2, 'gerade')
    R.s('t2_len', 6)
    R.s('t2_div', 4)
    R.melodie(2, [7, 9, 11, 7, 4, 2])
    R.s('t2_okt', 0)
    R.s('t2_mute', 0)


def _kuckuck(R):
    R.teile.append('a falling two-note call high up')
    R.rhythmus(1, 'gerade')
    _gates(R, 1, [1, 1, 0, 0, 1, 1, 0, 0])
    R.melodie(1, [4, 2, 4, 2, 4, 2, 4, 2])
    R.s('t1_div', 2)
    R.s('g_okt', 3)
    R.s('t2_mute', 1)


def _herz(R):
    R.teile.append('short-long pairs on one low note')
    R.rhythmus(1, 'kurzlang')
    R.melodie(1, [0, 0, 0, 0, 0, 0, 0, 0])
    R.s('t1_okt', -1)
    R.s('t1_div', 2)
    R.s('t2_mute', 1)


def _held(R):
    R.teile.append('a fanfare over a quarter-note bass')
    R.s('t1_div', 4)
    R.melodie(1, [0, 4, 7, 9, 7, 4, 8, 11])
    R.rhythmus(2, 'vierviertel')
    R.melodie(2, [0, 0, 3, 4, 0, 0, 3, 4])
    R.s('t2_okt', -1)
    R.s('t2_mute', 0)


EIGEN = {
    "Moonlight Waltz": _walzer, "Cuckoo Call": _kuckuck, "Heartbeat": _herz, "Hero Theme": _held,
    "Haunted Music Box": _langsam(1, 4, [7, 4, 2, 0, 2, 4, 6, 4]),
    "Music Box in Slendro": _langsam(2, 4, [0, 2, 4, 5, 4, 2, 1, 3]),
    "Underwater Bells": _langsam(4, 4, [0, 3, 1, 4, 2, 5, 3, 6]),
    "Lullaby in Pelog": _langsam(4, 3, [4, 3, 2, 1, 2, 3, 1, 0]),
    "Nursery Song in Hirajoshi": _langsam(4, 3, [0, 1, 2, 1, 0, 1, 2, 3]),
    "Counting Rhyme in Bohlen-Pierce": _langsam(2, 2, [0, 1, 2, 3, 4, 3, 2, 1]),
    "Spaceship Pulse": _langsam(1, 3, [0, 0, 4, 0, 0, 6, 0, 4]),
    "Fairytale Forest": _langsam(2, 3, [0, 2, 4, 6, 4, 2, 3, 1]),

    "Hocket": _hocket, "Kotekan (Bali)": _hocket, "Dice hocket": _hocket,
    "Call and response": _ruf, "Question and answer (blues)": _ruf,
    "Walking bass + comping": _walking, "Blues shuffle": _shuffle, "Shuffle funk": _shuffle,
    "Raga Yaman + tanpura": _tanpura, "Drone & arpeggio": _tanpura, "Tintinnabuli": _tintinnabuli,
    "Phasing": _phasing, "Bebop line": _achtel_swing, "Techno rumble": _bass16, "Rolling bass (Phrygian)": _bass16,
    "Italo disco": _italo, "Berlin school": _berlin, "Berlin arc": _berlin, "Drum & bass Reese": _reese,
}


def werk(namen, skalennamen, std):
    _SKALEN[:] = skalennamen
    aus = []
    gesehen = set()
    for i, n in enumerate(namen):
        R = Rezept(std, n, i)
        if n == 'Blank slate':
            # Every stage a rest: a clean page to write on.
            for t in (1, 2):
                for s in range(1, 9):
                    R.s('t%ds%d_gate' % (t, s), 0)
            aus.append({"n": n, "b": "Blank slate: every stage of both tracks rests, to be written from scratch.",
                        "w": R.w})
            continue
        if n == 'First Sound':
            R.melodie(1, [0, 2, 4, 7, 4, 2, 5, 4])
            R.rhythmus(1, 'gerade')
            R.s('t1_div', 2)
            R.s('t1_gate', 60)
            R.s('t2_mute', 1)
            R.s('g_okt', 3)
        else:
            _rezept(R, i, n)
            if n in EIGEN:
                EIGEN[n](R)
        # Two names may ask for the same things: a further stage pitch keeps them apart.
        k = 0
        while repr(sorted(R.w.items())) in gesehen:
            k += 1
            R.s('t1s8_pitch', max(-36, min(36, R.w.get('t1s8_pitch', 0) + k)))
        gesehen.add(repr(sorted(R.w.items())))
        aus.append({"n": n, "b": _beschreibung(R, skalennamen) if n != 'First Sound' else
                    "First Sound: a friendly eighth-note figure in C major on track 1, the place to begin.",
                    "w": dict(sorted(R.w.items()))})
    return aus


GRUPPEN = ["Start here", "All", "Basics", "Harmony", "Rhythm", "Processes", "World", "Microtonal", "Two tracks",
           "Generative", "Modulation", "Scale sequence", "Genres", "Funk", "Fremdklang", "Night city", "Numbers",
           "Pumping", "Constructions", "Hold lines", "Bass & Arpeggio", "Beats & Glitch", "Film & Songs",
           "Filter House", "Acid & Robot Funk", "Electro Riffs", "Nu-Disco & Boogie", "Own"]


def gruppen(namen):
    def bereich(a, b):
        return list(range(a, b + 1))

    def mit(*woerter):
        return [i for i, n in enumerate(namen) if any(w.lower() in n.lower() for w in woerter)]

    ss = [i for i, n in enumerate(namen) if n.startswith('Scale sequence:')]
    g = {
        "Start here": [0, 1, 2, 3, 5, 16, 30, 41, 88, 336],
        "Basics": bereich(0, 21),
        "Harmony": bereich(104, 115) + bereich(10, 12) + [35],
        "Rhythm": bereich(22, 29) + [71, 72, 73, 110, 247, 248, 249, 281],
        "Processes": bereich(32, 41) + bereich(74, 87),
        "World": bereich(43, 49) + bereich(59, 63) + [65, 66],
        "Microtonal": bereich(50, 58) + [64] + bereich(206, 211),
        "Two tracks": bereich(104, 115) + [17, 19, 20, 67, 68, 69, 70],
        "Generative": bereich(139, 146) + [40, 41, 76, 77],
        "Modulation": [9, 78, 79, 80, 81, 82, 83, 84, 85, 86, 142, 284, 285, 286],
        "Scale sequence": ss,
        "Genres": bereich(116, 127),
        "Funk": bereich(128, 139),
        "Fremdklang": bereich(206, 212),
        "Night city": bereich(213, 217),
        "Numbers": bereich(218, 229),
        "Pumping": [263, 300, 301, 302, 304, 306, 328],
        "Constructions": bereich(230, 243),
        "Hold lines": bereich(244, 259),
        "Bass & Arpeggio": bereich(260, 272),
        "Beats & Glitch": bereich(273, 287),
        "Film & Songs": bereich(286, 299),
        "Filter House": bereich(300, 308),
        "Acid & Robot Funk": bereich(309, 316),
        "Electro Riffs": bereich(317, 326),
        "Nu-Disco & Boogie": bereich(327, 335),
        "Own": [],
    }
    aus = []
    for n in GRUPPEN:
        if n == "All":
            aus.append({"n": n, "alle": 1})
        else:
            aus.append({"n": n, "i": sorted(set(g[n]))})
    return aus
