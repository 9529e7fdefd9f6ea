#!/usr/bin/env python3
"""Writes Quasten's pattern table, scripts/quasten_muster.js.

    quasten_muster.py            write the table
    quasten_muster.py --pruefe   exit 1 when the table is out of date

108 patterns in nine categories of twelve, each [name, tokens, description].
A pattern is 16 cells; a cell token is "." or letters: 7 seventh, 5 fifth,
r root (the left-hand riff), c chord, a accent, h hold (the right-hand stab).
Every row is checked here against what its category promises, and no two
rows are alike.
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

BITS = {'7': 1, '5': 2, 'r': 4, 'c': 8, 'a': 16, 'h': 32}

# (name, tokens, description); categories in order, twelve each.
KATEGORIEN = [
    ("CLASSIC", [
        ("RAISED DOT", "rc . . 7 . c 5 . rc . . 7 ca . 5 .", "The home row: root and chord on the one, the seventh answering"),
        ("SIXTH SENSE", "rc . 5 . c . r . rc . 5 . ca . 7 .", "Root and fifth rock under chords on every other beat"),
        ("TACTILE", "rca . . r . c . 5 rc . . r . ca . .", "Accented chord on the one, a riff that feels its way"),
        ("BLACK KEY", "r . 7 c . 5 . c r . 7 c . 5 ca .", "Seventh and fifth between offbeat chords"),
        ("CORNER", "rc . . . 5 . . c r . . . 5 c . 7", "Four corners of the bar, the seventh turning the last"),
        ("LATE BUS", ". rc . . . c 5 . . rc . . 7 c . .", "Everything a sixteenth late, as if the bus ran behind"),
        ("HAND OVER", "r . 5 . c . c . r . 5 . c . ca .", "The left hand plays, then hands the bar to the right"),
        ("STATIC", "rc . rc . rc . rc . rc . rc . rc . rca .", "Root and chord on every eighth, unmoving"),
        ("PORCH", "rch . . . . . 5 . r . . 7 ch . . .", "Long chords with a lazy riff between them"),
        ("DOT DASH", "rc . rc rch . . . . rc . rc rch . . 5 .", "Two short, one long, like a telegraph"),
        ("CELL BLOCK", "rc 5 7 c rc 5 7 c rc 5 7 c rc 5 7 ca", "Every cell filled in a tight four-step block"),
        ("SLOW BURN", "rch . . . . . ca . rch . . . . 5 c .", "Held chords that smoulder, an accent pushing through"),
    ]),
    ("GROOVE", [
        ("BACKBEAT", "r . . . c . r . r . . . ca . r .", "Chords on two and four over a root pulse"),
        ("HALF TIME", "r . . . . . . . ca . . . . . 5 .", "The backbeat moved to three, half the speed"),
        ("SYNCOPATOR", "r . . c . . c . r . . c . . ca .", "Chords in threes against the beat"),
        ("PUSH AHEAD", "r . . . . . . c r . . . . . . ca", "Chords anticipating the beat by a sixteenth"),
        ("GHOST TOWN", "r . . . c . . . . . r . c . . .", "Few notes, room for ghost notes in between"),
        ("FOUR FLOOR", "r . c . r . c . r . c . r . ca .", "Root on every beat, chord on every offbeat"),
        ("UPTOWN", "r . 5 c . 5 r . . r c . 5 . ca .", "A busy riff, chords bouncing on top"),
        ("TIGHT FIST", "rca . . . rc . . . rca . . . rc . . .", "Short, accented hits on the beat"),
        ("MOTOWN WALK", "r . 5 . 7 c 5 . r . 5 . 7 ca 5 .", "A walking riff under chords on the and of two"),
        ("PINCH", "r c . . r c . . r c . . r ca . .", "Root and a chord a sixteenth after it"),
        ("SECOND LINE", "r . . c . . r . . c . r . c . .", "A parade shuffle of chords and roots"),
        ("DEEP POCKET", "r . . . . . r c . . r . ca . . .", "Laid back, the chord sitting in the pocket"),
    ]),
    ("BASSLINE", [
        ("ROOT DOWN", "r . r . r . r . r . r . r . 5 .", "The root on every eighth, a fifth to turn"),
        ("WALKING", "r . 5 . 7 . 5 . r . 5 . 7 . r .", "Root, fifth, seventh walking up and back"),
        ("PEDAL", "r . r . r . r . r . r . r . r 5", "A pedal root on the eighths, the fifth to end"),
        ("DRAGGING", "r . . r . . r . . r . . r . 5 .", "The root lagging every three sixteenths"),
        ("FIFTH FALL", "5 . 5 . r . r . 5 . 5 . r . 7 .", "Fifths falling to roots, two by two"),
        ("SEVENTH HEAVEN", "r 7 . 7 r . 7 . r 7 . 7 r . 5 .", "Root and seventh trading sixteenths"),
        ("HEARTBEAT", "r r . . . . . . r r . . . . 5 .", "Two quick roots like a pulse, then rest"),
        ("SLIDING FIFTHS", "r 5 r 5 . . r 5 r 5 . . r 5 . .", "Root and fifth sliding in pairs"),
        ("STOMP", "ra . . . ra . . . ra . r . ra . 5 .", "Heavy accented roots on the beat"),
        ("LOCK STEP", "r . 5 . r . 5 . r . 5 . r . 5 c", "Root and fifth in strict alternation"),
        ("LOW TIDE", "r . . r . . 5 . r . . 5 . . 7 .", "A slow line that rises and falls"),
        ("JUMP BACK", "r . . 5 . . r . 7 . r . . 5 r .", "A jumpy line that doubles back"),
    ]),
    ("STABS", [
        ("OFFBEAT", ". . c . . . c . . . c . . . ca .", "Chords on every offbeat, no riff"),
        ("PIANO HOUSE", "r . c . . c . . c . c . . c . .", "House piano stabs in a syncopated row"),
        ("SHARP ACCENTS", "ca . . ca . . ca . . . ca . . ca . .", "Accented stabs in threes"),
        ("SCRATCH", "c c . . c . c c . . c . c . . .", "Short stabs scratched in pairs"),
        ("FOUR HOLDS", "rch . . . ch . . . ch . . . ch . . .", "A held chord on each beat"),
        ("COMPING", "r . . c . . c . . . c . . c . .", "Jazz comping, never quite on the beat"),
        ("STAB TRAIN", "c . c . c . c . c . c . c . ca .", "A train of stabs on the eighths"),
        ("WALL", "rca . ca . ca . ca . rca . ca . ca . ca .", "A wall of accented chords"),
        ("SKANK", ". . c . . . c . . . c . . . c .", "Upstrokes on the offbeats, reggae style"),
        ("SPLASH", "rcah . . . . . . . c . c . c . . .", "One big held chord, then a splash of echoes"),
        ("SWELL", "c . . . c . . c . . c . c . ca ca", "Stabs that crowd towards the bar line"),
        ("EASY CHAIR", "rch . . . . . c . ch . . . . . c .", "Relaxed held chords with a lazy answer"),
    ]),
    ("ARP", [
        ("TRIPLET UP", "r 5 7 r 5 7 r 5 7 r 5 7 r 5 7 c", "Root, fifth, seventh climbing in threes"),
        ("BROKEN GRADEL", "r 7 5 7 r 7 5 7 r 7 5 7 r 7 5 c", "A broken chord rocking on the seventh"),
        ("SPIRAL", "r 5 7 5 r 5 7 5 5 7 r 7 5 7 r 5", "Turning round the chord tones"),
        ("HARP", "r 5 7 c r 5 7 c r 5 7 c r 5 7 ch", "Up the chord and strike it, like a harp"),
        ("FOUNTAIN", "7 5 r . 7 5 r . 7 5 r . 7 5 r c", "Falling from the seventh to the root"),
        ("MUSIC BOX", "r . 5 . 7 . 5 . r . 5 . 7 . 5 .", "A slow, even music box turn"),
        ("CASCADE", "7 7 5 5 r r 5 5 7 7 5 5 r r . c", "Tones falling in pairs"),
        ("DOUBLE TIME", "r 5 r 7 r 5 r 7 r 5 r 7 r 5 r 7", "Sixteenth arpeggio returning to the root"),
        ("ARP AND STAB", "r 5 7 5 c . . . r 5 7 5 c . . .", "A quick run up, then a stab"),
        ("PING PONG", "r 7 r 7 5 7 5 7 r 7 r 7 5 7 5 c", "Bouncing between low and high"),
        ("GLASS", "5 . 7 . 5 . 7 . r . 7 . 5 . 7 .", "Thin glassy fifths and sevenths"),
        ("ROLLING", "r 5 7 5 r 5 7 5 r 5 7 5 r 5 7 5", "A rolling figure that never stops"),
    ]),
    ("POLYRHYTHM", [
        ("TRESILLO", "rc . . r . . rc . r . . r . . r .", "Three, three, two: the tresillo"),
        ("THREE VS FOUR", "r . . c . . r . . c . . r . . c", "Groups of three across the four beats"),
        ("FIVE FIVE SIX", "rc . . . . r . . . . c . . . . .", "Five, five and six sixteenths"),
        ("SEPTET", "rc . . . . . . r . . . . . . c .", "Sevens against the bar"),
        ("HEMIOLA", "rc . . . . . c . . . . . r . . .", "Dotted quarters, three against two"),
        ("NINE LIVES", "rc . . . . . . . . c . . . . . r", "Nine plus seven, stretching the bar"),
        ("CROSS STICK", "r . . c . . . r . . c . . . r .", "Three and four, crossing sticks"),
        ("SWAY", "rc . . . . c . . . . r . . . 5 .", "Five-step sways over the beat"),
        ("FIVE THREE", "r . . . . c . . r . . . . c . .", "Fives and threes in turn"),
        ("SON CLAVE", "rc . . c . . c . . . rc . c . . .", "The three-two son clave"),
        ("GROWING GAP", "rc c . r . . c . . . r . . . . c", "Gaps that grow by one each time"),
        ("LOOPED THREE", "r . . r . . r . . r . . r . . c", "A three-step loop that wraps the bar"),
    ]),
    ("SPACE", [
        ("DRONE", "rh . . . . . . . . . . . . . . .", "One held root for the whole bar"),
        ("SINGLE BELL", "ch . . . . . . . . . . . . . . .", "A single held chord, then silence"),
        ("SLOW TIDE", "rh . . . . . . . 5h . . . . . . .", "Root and fifth, each held for half a bar"),
        ("DRIFTING", ". . . rch . . . . . . . . . . . .", "A chord drifts in late and stays"),
        ("LONG LIGHT", "rch . . . . . . . . . . . ch . . .", "Two long chords with space between"),
        ("MOONLIT", "r . . . . . . . . . ch . . . . .", "A low root, later a quiet chord"),
        ("SUSPENDED", ". . . . ch . . . . . . . . . . .", "One chord hanging on the second beat"),
        ("THIN AIR", "5 . . . . . . . 7 . . . . . . .", "Two lone tones in thin air"),
        ("DEEP SEA", "rh . . . . . . . . . . . r . . .", "Deep roots, far apart"),
        ("HORIZON", ". . . . . . . . rch . . . . . . .", "Empty until the middle, then one chord"),
        ("AFTERGLOW", "rc . . . . . . . . . . . . . ch .", "A chord, and its glow at the end"),
        ("STILL WATER", "7h . . . . . . . . . . . . . . .", "A single held seventh"),
    ]),
    ("FUNK", [
        ("CLAV BITE", "r . c r . c . c r . c . r c . ca", "Clavinet bites on the sixteenths"),
        ("THE ONE", "rca . . r . . c . r . . c . r c .", "Everything leans on the one"),
        ("SIXTEEN GRIT", "r c r c . c r c r c . c r c r ca", "Gritty sixteenths in both hands"),
        ("PUSHED NINE", "r . . r . . c . . rca . . r . c .", "The accent pushed to the tenth sixteenth"),
        ("RUBBER BAND", "r . . r 5 . . r . . 5 r . ca r .", "A stretchy riff that snaps back"),
        ("CHICKEN PICK", "r c . c r c . c r c . c r c . ca", "Muted chicken-picking chords"),
        ("BREAK NECK", "ra . r . ca . r . ra r . r ca . r .", "A fast break with hard accents"),
        ("STUTTER STEP", "r r . c r r . c r r . c r r . ca", "Doubled roots that stutter into the chord"),
        ("SIDE EYE", ". r . c . r . c . r . c . r . ca", "Everything off the beat, looking sideways"),
        ("FAT THUMB", "ra . . r . . ra . . r . . ra . c .", "A thumbed bass with slaps"),
        ("HORN PUNCH", "r . . r . ca . . r . . r . ca . ca", "Horn punches late in the beat"),
        ("TURNAROUND", "r . c . r . c . r 5 7 c r 7 5 ca", "A plain groove that turns round at the end"),
    ]),
    ("YENDLE", [
        ("VELVET", "rch . . . . . . . ch . . . . . c .", "Soft held chords, velvet voicings"),
        ("SUNDAY BEST", "rch . . . c . . . rch . . . c . ca .", "A church groove in its Sunday clothes"),
        ("SLOW JAM", "rch . . . . . 5 . rch . . . . . c .", "Slow soul chords over a quiet bass"),
        ("TENDER CALL", "rch . . . . . . . . . ch . . . c .", "A call and a tender answer"),
        ("AMEN CORNER", "rch . . . . . . . 5ch . . . rch . . .", "The amen cadence, held long"),
        ("WARM KEYS", "rch . . c . . ch . . . rc . . ch . .", "Warm electric piano chords"),
        ("LATE SERVICE", ". . rch . . . . . . . rch . . . . .", "Chords that come in late and stay"),
        ("HEART STRING", "rch . . . . . . ca rch . . . . . . .", "Held chords with a pull at the heart"),
        ("GOSPEL LIFT", "rch . . . ch . . . rch . . . ch . ca .", "A gospel lift on every beat"),
        ("SWEET TALK", "rch . . . . . c . . . ch . . . . .", "Sweet chords that talk back"),
        ("LOW LIGHTS", "rh . . . ch . . . 5h . . . ch . . .", "Low held tones and soft chords"),
        ("STAY AWHILE", "rch . . . . . . . . . ch . . . . .", "Two long chords that ask you to stay"),
    ]),
]


def maske(token):
    if token == '.':
        return 0
    m = 0
    for ch in token:
        if ch not in BITS or m & BITS[ch]:
            raise ValueError(f'bad token {token!r}')
        m |= BITS[ch]
    return m


def zellen(tokens):
    t = tokens.split(' ')
    if len(t) != 16:
        raise ValueError(f'{tokens!r} has {len(t)} cells')
    return [maske(x) for x in t]


def riff(m):
    return m & 7


def akkord(m):
    return m & 8


def pruefe_kategorie(kat, name, z):
    """What each category promises, on the cells."""
    voll = [i for i, m in enumerate(z) if m]
    riffs = [i for i, m in enumerate(z) if riff(m)]
    chords = [i for i, m in enumerate(z) if akkord(m)]
    halte = [i for i, m in enumerate(z) if m & 32]
    ok = True
    if kat == 'GROOVE':
        ok = bool(riffs) and bool(chords) and len(voll) <= 12
    elif kat == 'BASSLINE':
        ok = len(riffs) >= 5 and len(chords) <= 1 and z[0] & 7
    elif kat == 'STABS':
        ok = len(chords) >= 4 and len(riffs) <= 2
    elif kat == 'ARP':
        ok = len(riffs) >= 7 and len({riff(z[i]) for i in riffs}) >= 2 and all(riff(z[i]) in (1, 2, 4) for i in riffs)
    elif kat == 'POLYRHYTHM':
        # Onset gaps that do not fit the beat: some gap is odd or longer than a beat.
        abst = [(voll[(k + 1) % len(voll)] - voll[k]) % 16 or 16 for k in range(len(voll))]
        ok = len(voll) >= 3 and any(a % 2 == 1 or a > 4 for a in abst) and any(a % 4 != 0 for a in abst)
    elif kat == 'SPACE':
        ok = len(voll) <= 3
    elif kat == 'FUNK':
        ok = len(voll) >= 6 and any(i % 2 == 1 for i in voll) and any(m & 16 for m in z)
    elif kat == 'YENDLE':
        ok = len(halte) >= 2 and len(chords) >= 2
    if not ok:
        raise ValueError(f'{kat} pattern {name!r} breaks its category')


def muster():
    aus = []
    for kat, reihen in KATEGORIEN:
        if len(reihen) != 12:
            raise ValueError(f'{kat} has {len(reihen)} rows')
        for name, tokens, beschr in reihen:
            z = zellen(tokens)
            if not any(z):
                raise ValueError(f'{name} is empty')
            pruefe_kategorie(kat, name, z)
            aus.append((kat, name, tokens, beschr, z))
    namen = [a[1] for a in aus]
    if len(set(namen)) != 108:
        raise ValueError('names are not distinct')
    if len({tuple(a[4]) for a in aus}) != 108:
        raise ValueError('two patterns have the same cells')
    return aus


def js_text(s):
    return "'" + s.replace('\\', '\\\\').replace("'", "\\'") + "'"


def erzeuge():
    zeilen = ['// Generated by tools/quasten/quasten_muster.py; do not edit.',
              '// [name, tokens, description, category], nine categories of twelve.',
              'var QUASTEN_MUSTER = [']
    for kat, name, tokens, beschr, _ in muster():
        zeilen.append(f'    [{js_text(name)}, {js_text(tokens)}, {js_text(beschr)}, {js_text(kat)}],')
    zeilen[-1] = zeilen[-1].rstrip(',')
    zeilen.append('];')
    return '\n'.join(zeilen) + '\n'


def main(argv):
    ziel = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'quasten_muster.js')
    return schreibe_oder_pruefe([(ziel, erzeuge())], 'tools/quasten/quasten_muster.py', argv)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
