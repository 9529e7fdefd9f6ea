"""The 122 Quillon presets as recipes: a few global settings and, per slot
family, drawbar sets, Rademacher sums, decaying series or envelope shapes.
`werte_aus` expands a recipe to the 869 preset values."""
import math
import random


def sal(m):
    """Walsh (sequency) slot of the sine-like function with m cycles."""
    return 2 * m - 1


def cal(m):
    """Walsh (sequency) slot of the cosine-like function with m cycles."""
    return 2 * m


RAD_WALSH = [1, 3, 7, 15, 31, 63]   # Rademacher squares at 1x .. 32x in sequency order
RAD_PALEY = [1, 2, 4, 8, 16, 32]
RAD_HADAMARD = [32, 16, 8, 4, 2, 1]


def bars(*paare):
    return {k: w for k, w in paare}


def reihe(zerfall, schritt=1, erst=1, bis=63, vz=1.0, skala=1.0):
    """Decaying series over slots erst, erst+schritt, ...: e^(-(i)/zerfall) / (i + 1)."""
    w = {}
    for i, k in enumerate(range(erst, bis + 1, schritt)):
        w[k] = skala * (vz ** i) * math.exp(-i / zerfall) / (i + 1)
    return w


def rad(slots, gewichte):
    return {k: g for k, g in zip(slots, gewichte)}


def skaliere(w, s):
    return {k: v * s for k, v in w.items()}


def mische(*teile):
    aus = {}
    for t in teile:
        for k, v in t.items():
            aus[k] = aus.get(k, 0.0) + v
    return {k: max(-1.0, min(1.0, v)) for k, v in aus.items()}


def zufall(name, anzahl, lo=1, hi=63, staerke=0.6):
    r = random.Random(name)
    return {r.randint(lo, hi): r.uniform(-staerke, staerke) for _ in range(anzahl)}


# Envelope shapes per slot: functions of the slot k.
def gehalten(rel=120.0):
    return dict(atkT=lambda k: 4 + 0.2 * k, atkL=1, d1T=30, d1L=1, d2T=30, d2L=1, relT=rel)


def abklingend(d1, d2, rest=0.0, rel=250.0, hoch=8.0):
    """Higher slots fade faster, as a struck string or bar does."""
    return dict(atkT=1, atkL=1, d1T=lambda k: d1 / (1 + k / hoch), d1L=lambda k: 0.45 / (1 + k / 32),
                d2T=lambda k: d2 / (1 + k / hoch), d2L=rest, relT=rel)


def langsam(atk, rel, wellen=1.0):
    return dict(atkT=lambda k: atk * (1 + wellen * (k % 7) / 7), atkL=1, d1T=lambda k: 600 + 40 * k, d1L=0.85,
                d2T=lambda k: 1500 + 60 * k, d2L=0.7, relT=rel)


def schlag(dauer, rel=60.0):
    return dict(atkT=0, atkL=1, d1T=lambda k: dauer / (1 + k / 16), d1L=0.15, d2T=dauer * 2, d2L=0, relT=rel)


HUELLEN_SCHLUESSEL = {"atkT": 6, "atkL": 7, "d1T": 8, "d1L": 9, "d2T": 10, "d2L": 11, "relT": 12}


def werte_aus(rezept, PARAM, INDEX, name):
    w = [z[4] for z in PARAM[:869]]
    for key, v in rezept.items():
        if key in ("soft", "loud"):
            basis = 37 + (0 if key == "soft" else 64)
            for k in range(64):
                w[basis + k] = 0.0
            for k, x in v.items():
                assert 1 <= k <= 63, (name, key, k)
                w[basis + k] = max(-1.0, min(1.0, float(x)))
        elif key == "p":
            for stufe, tab in enumerate(v):
                basis = 37 + (2 + stufe) * 64
                for k in range(64):
                    w[basis + k] = 0.0
                for k, x in tab.items():
                    w[basis + k] = max(-1.0, min(1.0, float(x)))
        elif key == "huelle":
            for hk, wert in v.items():
                basis = 37 + HUELLEN_SCHLUESSEL[hk] * 64
                for k in range(64):
                    x = wert(k) if callable(wert) else wert
                    w[basis + k] = float(x)
        else:
            if key not in INDEX or INDEX[key] >= 869:
                raise SystemExit("Quillon preset %s: no parameter %s" % (name, key))
            w[INDEX[key]] = float(v)
    return w


def R(**kw):
    return kw


def orgel(b, **g):
    r = dict(engine=0, order=0, voices=8, aatk=4, adec=100, asus=1, arel=90, velsens=0.2,
             soft=skaliere(b, 0.6), loud=b, huelle=gehalten())
    r.update(g)
    return r


ORGAN = [
    ("Pipe Registers",
     "Drawbar-style organ from the lowest sequency slots: sal and cal pairs at 1x, 2x, 4x and 8x, a soft click on top.",
     R(engine=0, order=0, voices=8, gain=-4.16, aatk=4, adec=100, asus=1, arel=90, velsens=0.3,
       soft={1: 1, 2: 0.5, 3: 0.2}, loud=bars((1, 1), (2, 0.7), (3, 0.55), (4, 0.45), (7, 0.4), (8, 0.3), (15, 0.2), (16, 0.15)),
       huelle=dict(atkT=lambda k: 2 if k > 12 else 6, atkL=1, d1T=lambda k: 25 if k > 12 else 30,
                   d1L=lambda k: 0.7 if k > 12 else 1, d2T=30, d2L=lambda k: 0.7 if k > 12 else 1, relT=90))),
    ("Reed Chest", "Odd sal slots only, the way a reed stop stresses odd partials, with a nasal tilt upwards.",
     orgel(reihe(9, schritt=4, erst=1, bis=61), tilt=3, calsal=0.0, gain=-3)),
    ("Quillon Theatre", "Full theatre registration: every sal and cal pair up to 16x at drawbar level, with a wide spread.",
     orgel(mische(bars((1, 1), (2, 0.8), (3, 0.7), (4, 0.6), (7, 0.5), (8, 0.45), (15, 0.45), (16, 0.4), (31, 0.35), (32, 0.3))),
           spread=4, tilt=3, aatk=8, arel=700, huelle=gehalten(700), gain=-7)),
    ("Flute Four", "A four-foot flute: only the 2x sal and cal pair with a breath of the fundamental.",
     orgel(bars((1, 0.25), (3, 1), (4, 0.6)), aatk=12, gain=-2)),
    ("Cathedral Full", "Plenum of octave pairs up to 32x through a long release, as in a stone nave.",
     orgel(bars((1, 1), (2, 0.7), (3, 0.6), (4, 0.5), (7, 0.45), (8, 0.4), (15, 0.3), (16, 0.25), (31, 0.2), (63, 0.15)),
           arel=1800, huelle=gehalten(1800), gain=-6)),
    ("Rotary Quillon", "Drawbar organ whose dyadic shift circles with a triangle LFO, like a spinning horn.",
     orgel(bars((1, 1), (2, 0.6), (3, 0.5), (7, 0.4), (15, 0.2)), dmode=1, ddepth=1.5, drate=6, dshape=0, spread=2, gain=-4)),
    ("Jazz Drawbars", "Fundamental, 2x and 4x at full with a percussive 3x click that decays quickly.",
     orgel(bars((1, 1), (3, 0.8), (7, 0.7), (5, 0.5)), velsens=0.4,
           huelle=dict(atkT=1, atkL=1, d1T=lambda k: 120 if k == 5 else 30, d1L=lambda k: 0.0 if k == 5 else 1,
                       d2T=30, d2L=lambda k: 0.0 if k == 5 else 1, relT=80))),
    ("Hollow Gedackt", "Stopped pipe: cal/sal balance thins the cal slots so only the odd sal family sounds.",
     orgel(reihe(4, erst=1, bis=16), calsal=-1, gain=-2)),
    ("Cal Choir Organ", "Cal slots only, the even family, softly sustained like a choir register.",
     orgel(reihe(6, schritt=2, erst=2, bis=32), aatk=30, gain=-3, soft=reihe(3, schritt=2, erst=2, bis=16))),
    ("Theatre Mixture", "Mixture of 4x, 8x and 16x pairs over a firm fundamental, bright and cutting.",
     orgel(bars((1, 0.9), (7, 0.6), (8, 0.5), (15, 0.5), (16, 0.4), (31, 0.3), (32, 0.25)), tilt=2, gain=-5)),
    ("Paley Pipes", "Paley order organ: Rademacher squares at 1x, 2x and 4x make a stepped binary pipe tone.",
     orgel(rad(RAD_PALEY[:4], [0.7, 0.7, 0.6, 0.4]), order=1, aatk=40, gain=-5)),
    ("Twelfth Reed", "A reed with a strong 3x partial from the sal 3 slot over odd sal slots.",
     orgel(bars((1, 0.7), (5, 1), (9, 0.3), (13, 0.25)), tilt=1, gain=-3)),
]


def chip(w, **g):
    r = dict(engine=1, voices=4, aatk=1, adec=200, asus=0.9, arel=40, velsens=0.2, soft=skaliere(w, 0.8), loud=w,
             huelle=gehalten(40), gain=-6)
    r.update(g)
    return r


CHIP = [
    ("Stair Lead", "Raw staircase of a decaying sal series, the aliasing steps left in on purpose.",
     chip(reihe(8, schritt=2, erst=1, bis=31), voices=1, glide=30)),
    ("Rasp Saw 64", "Raw engine sawtooth: the six Rademacher squares at halving weights sum to a 64-step ramp with its grit.",
     chip(rad(RAD_WALSH, [1, 0.5, 0.25, 0.125, 0.0625, 0.03125]))),
    ("Paley Counter", "Paley order: slots 1, 2, 4, 8, 16, 32 are Rademacher squares at six octaves, summed into a binary-counter waveform.",
     R(order=1, engine=1, voices=4, arel=50, soft={1: 1, 2: 0.5}, loud=rad(RAD_PALEY, [1, 0.8, 0.6, 0.5, 0.35, 0.25]))),
    ("Hadamard Grit", "Hadamard order with a handful of high natural rows, gritty and inharmonic.",
     chip(bars((32, 1), (48, 0.5), (40, 0.4), (12, 0.3), (5, 0.2)), order=2)),
    ("Pulse Quartet", "Four Rademacher squares of the sequency order stacked into an uneven pulse.",
     chip(rad(RAD_WALSH[:4], [0.6, -1, 0.8, -0.6]))),
    ("Console Tri", "Stepped triangle of odd sal slots falling as 1/k squared, played raw.",
     chip({k: 1.0 / (k * k) * (1 if (k // 4) % 2 == 0 else -1) for k in range(1, 64, 4)}, gain=-3)),
    ("Noise Floor", "Scattered random weights over all slots, redrawn by the random shift LFO into a steppy noise.",
     chip(zufall("Noise Floor", 24), dmode=1, ddepth=64, drate=20, dshape=2, gain=-8)),
    ("Bleep Arp Cell", "Short raw square blips for fast arpeggios, gone in a tenth of a second.",
     chip(bars((1, 1), (3, 0.3)), adec=90, asus=0, arel=30)),
    ("Quad Rasp", "Raw engine with the 4x Rademacher square loudest, a thin rasping quad tone.",
     chip(bars((1, 0.3), (7, 1), (15, 0.4)), gain=-5)),
    ("Cal Buzz", "Cal slots only at equal weight, a buzzy even-family staircase.",
     chip({k: 0.3 for k in range(2, 33, 2)}, gain=-9)),
    ("Arcade Siren", "Raw square whose dyadic shift sweeps with a slow saw, a rising arcade siren.",
     chip(bars((1, 1), (2, 0.6)), dmode=1, ddepth=8, drate=2, dshape=1)),
    ("Dust Square", "A raw square with scattered small high-slot dust around it.",
     chip(mische(bars((1, 1)), zufall("Dust Square", 8, 32, 63, 0.15)))),
    ("Stutter Steps", "Looping slot envelopes chop the upper slots on and off while the note is held.",
     chip(bars((1, 1), (3, 0.6), (7, 0.5)), loop=2,
          huelle=dict(atkT=0, atkL=1, d1T=lambda k: 0 if k == 1 else 40, d1L=lambda k: 1 if k == 1 else 0,
                      d2T=40, d2L=1, relT=40))),
    ("Tape Bleep", "Raw bleep with a slight glide and a low-pass, like a chip tune through tape.",
     chip(bars((1, 1), (3, 0.5), (5, 0.3)), glide=20, ftype=1, cutoff=5000)),
]


def bass(w, **g):
    r = dict(voices=1, octave=-1, engine=0, aatk=2, adec=300, asus=0.8, arel=80, glide=0, ftype=1, cutoff=2500,
             soft=skaliere(w, 0.7), loud=w, huelle=gehalten(80), gain=-3)
    r.update(g)
    return r


BASS = [
    ("Rademacher Sub", "Two sequency Rademacher squares an octave apart under a low-pass, a solid sub.",
     bass(rad(RAD_WALSH[:2], [1, 0.3]), cutoff=600)),
    ("Square Walk", "A plain square bass that walks with a touch of glide.", bass(bars((1, 1)), glide=40, cutoff=1500)),
    ("Grind Stairs", "Raw staircase bass of many sal slots, grinding through a resonant low-pass.",
     bass(reihe(10, schritt=2, erst=1), engine=1, reso=0.5, cutoff=1200)),
    ("Pluck Sub", "A short plucked sub whose upper slots decay first.",
     bass(reihe(5, erst=1, bis=12), asus=0, adec=400, huelle=abklingend(200, 400))),
    ("Sub Pulse", "Narrow pulse from a Rademacher pair with opposite signs, low and pressing.",
     bass(rad(RAD_WALSH[:3], [1, -0.6, 0.3]), cutoff=900)),
    ("Wob Floor", "Bass whose dyadic shift wobbles with a triangle LFO at a steady rate.",
     bass(reihe(6, erst=1, bis=16), dmode=1, ddepth=4, drate=3, cutoff=1800)),
    ("Acid Steps", "Raw steps through a highly resonant low-pass with a quick glide.",
     bass(reihe(8, schritt=2, erst=1), engine=1, reso=0.85, cutoff=900, glide=60, asus=0.5, adec=200)),
    ("Rubber Bass", "Round bass whose shift envelope bends the pattern at each note, rubbery.",
     bass(bars((1, 1), (2, 0.5), (3, 0.3)), dmode=0, ddepth=3, datk=5, ddec=150, dsus=0, cutoff=1400)),
    ("Hadamard Growl", "Hadamard order bass of low natural rows, a growling uneven tone.",
     bass(bars((32, 1), (48, 0.6), (56, 0.4), (16, 0.3)), order=2, cutoff=2000)),
    ("Paley Thump", "Paley Rademacher squares with a fast decay, a thumping bass.",
     bass(rad(RAD_PALEY[:4], [1, 0.6, 0.3, 0.2]), order=1, asus=0.2, adec=180)),
    ("Beating Bass", "Two-voice bass whose right channel plays the pattern one Gray step further, a wide two-sided body.",
     bass(reihe(5, erst=1, bis=10), voices=2, spread=1, cutoff=1800)),
    ("Slap Quillon", "Bright slap attack on the upper slots falling quickly to a round body.",
     bass(reihe(12, erst=1, bis=40), asus=0.4, adec=250, cutoff=6000, huelle=abklingend(80, 600, 0.3))),
    ("Dub Sub", "Deep sub from the fundamental slot with a long release and a dark low-pass.",
     bass(bars((1, 1), (2, 0.2)), octave=-2, cutoff=300, arel=600, huelle=gehalten(600))),
    ("Gritty Mono", "Raw mono bass of a Rademacher stack, high slots left gritty.",
     bass(rad(RAD_WALSH, [1, 0.5, 0.35, 0.25, 0.15, 0.1]), engine=1, cutoff=4000)),
    ("Soft Round Bass", "Soft velocity-led bass where only the lowest slots sound at quiet notes.",
     bass(reihe(3, erst=1, bis=8), velsens=0.9, cutoff=1000, soft=bars((1, 0.8)))),
    ("Rumble Floor", "Low rumble of a random high-slot cloud under a very low cutoff.",
     bass(mische(bars((1, 1)), zufall("Rumble Floor", 10, 8, 40, 0.4)), octave=-2, cutoff=200, reso=0.3)),
]


def keys(w, d1=300, d2=1200, **g):
    r = dict(voices=8, engine=0, aatk=1, adec=1500, asus=0.0, arel=300, velsens=0.8,
             soft=skaliere(w, 0.5), loud=w, huelle=abklingend(d1, d2), gain=-4)
    r.update(g)
    return r


KEYS = [
    ("Stair Clav", "Clavinet-like raw steps of odd sal slots, struck short and bright.",
     keys(reihe(12, schritt=2, erst=1), engine=1, d1=120, d2=400, adec=600)),
    ("Digital Tine", "A tine tone: fundamental and a high sal slot that rings briefly.",
     keys(bars((1, 1), (27, 0.4), (3, 0.2)), d1=150, d2=1500)),
    ("Bit Piano", "Piano-like decay over a full sal and cal series, upper slots fading first.",
     keys(reihe(7, erst=1, bis=32), d1=400, d2=2500, adec=3000)),
    ("Marimba Steps", "Marimba of the fundamental and the 4x cal, quick and woody.",
     keys(bars((1, 1), (8, 0.35)), d1=120, d2=500, adec=700)),
    ("Toy Piano", "Toy piano of sparse high slots over a thin fundamental, short and clinking.",
     keys(bars((1, 0.6), (19, 0.5), (37, 0.3)), d1=100, d2=600, adec=800)),
    ("Glass Harp Keys", "Glassy keys from cal slots with a slow attack and long ring.",
     keys(reihe(5, schritt=2, erst=2, bis=20), aatk=40, d1=800, d2=4000, adec=4000)),
    ("Pluck Harp", "Harp pluck: a decaying series whose higher slots vanish first.",
     keys(reihe(6, erst=1, bis=24), d1=200, d2=1800, adec=2000)),
    ("Soft EP Steps", "Soft electric piano from the lowest two slots with velocity-led bark.",
     keys(bars((1, 1), (2, 0.3), (5, 0.25)), soft=bars((1, 0.9)), d1=500, d2=3000, adec=3500)),
    ("Harpsi Grid", "Harpsichord of many raw high slots, a grid of steps plucked and fading.",
     keys(reihe(20, erst=1), engine=1, d1=150, d2=1200, adec=1500, gain=-6)),
    ("Celesta Cell", "Celesta of a high cal pair ringing over the fundamental.",
     keys(bars((1, 0.7), (16, 0.5), (32, 0.3)), octave=1, d1=300, d2=2000)),
    ("Reed EP Bark", "Reedy electric piano: odd sal slots bark at hard velocities.",
     keys(reihe(6, schritt=4, erst=1), soft=bars((1, 0.6)), velsens=1, d1=250, d2=2500)),
    ("Stage Grand", "Stage grand of a wide decaying series with a long release and spread.",
     keys(reihe(9, erst=1), spread=2, d1=600, d2=4000, adec=5000, arel=600)),
    ("Dull Mallet", "Dull mallet: fundamental only through a low-pass, short.",
     keys(bars((1, 1), (3, 0.1)), ftype=1, cutoff=1200, d1=100, d2=400, adec=500)),
    ("Cal Vibes", "Vibraphone of cal slots with a slow triangle shift for the motor.",
     keys(reihe(4, schritt=2, erst=2, bis=16), dmode=1, ddepth=0.8, drate=5, d1=800, d2=3000, adec=3500)),
]


def pad(w, atk=900, rel=2500, **g):
    r = dict(voices=8, engine=0, aatk=atk, adec=2000, asus=0.85, arel=rel, velsens=0.4, spread=8,
             soft=skaliere(w, 0.7), loud=w, huelle=langsam(atk, rel), gain=-6)
    r.update(g)
    return r


PADS = [
    ("Slow Sequency", "Slow pad walking up the sequency series as its slot attacks arrive one after another.",
     pad(reihe(8, erst=1, bis=24), tilt=2, huelle=dict(atkT=lambda k: 60 + 60 * k, atkL=1, d1T=800, d1L=0.9, d2T=1500, d2L=0.8, relT=2500))),
    ("Glass Stairs", "Glassy pad of high cal slots in a narrow window, stepped and clear.",
     pad(reihe(6, schritt=2, erst=8, bis=40), width=8, center=20)),
    ("Dyad Choir", "Choir of sal slots whose dyadic shift sways slowly between two patterns.",
     pad(reihe(5, schritt=2, erst=1, bis=20), dmode=1, ddepth=1, drate=0.3)),
    ("Deep Hall", "Dark wide pad with a long release and a low-pass, as in a deep hall.",
     pad(reihe(6, erst=1, bis=16), ftype=1, cutoff=2200, rel=5000)),
    ("Slow Cathedral", "Very slow swell of organ pairs with a five second release.",
     pad(bars((1, 1), (2, 0.6), (3, 0.5), (4, 0.4), (7, 0.3), (8, 0.25)), atk=2500, rel=5000)),
    ("Glass Morning", "Bright glassy pad with a positive tilt and spread.",
     pad(reihe(10, erst=1, bis=32), tilt=4, spread=12)),
    ("Warm Slab", "Warm slab of low slots under a gentle low-pass.",
     pad(reihe(4, erst=1, bis=12), ftype=1, cutoff=3000, atk=500)),
    ("Choir of Squares", "Choir of Rademacher squares at several octaves, spread wide.",
     pad(rad(RAD_WALSH[:5], [1, 0.6, 0.4, 0.3, 0.2]), spread=16)),
    ("Frost Veil", "Thin veil of high slots in a Gaussian window around slot 30.",
     pad(reihe(12, erst=10, bis=50), center=30, width=6, tilt=2)),
    ("Tidal Pad", "Pad whose morph stages rise and fall like a tide while held.",
     pad(reihe(6, erst=1, bis=20), morph=1, mloop=1, mt1=700, mt2=900, mt3=700, ftype=1, cutoff=2000, reso=0.2,
         p=[bars((1, 1), (2, 0.3)), reihe(16, erst=1, bis=48), bars((1, 1), (3, 0.4)), reihe(20, schritt=2, erst=2, bis=40)])),
    ("Paley Fog", "Paley order fog of soft Rademacher products, blurred by a low-pass.",
     pad(reihe(6, erst=1, bis=24), order=1, ftype=1, cutoff=2500)),
    ("Hadamard Cloud", "Hadamard order cloud of natural rows, inharmonic and airy.",
     pad(bars((32, 1), (48, 0.5), (40, 0.4), (36, 0.3), (34, 0.25), (33, 0.2)), order=2, spread=10)),
    ("Aurora Pad", "Shimmering pad whose shift LFO moves the right channel against the left.",
     pad(reihe(10, erst=1, bis=40), dmode=1, ddepth=3, drate=0.35, spread=5, tilt=2)),
    ("Dream Weight", "Heavy dreamy pad of low slots with a slow attack and a long tail.",
     pad(reihe(3, erst=1, bis=8), atk=2000, rel=6000)),
    ("Sigh Strings", "String-like pad of a sal and cal series with slot envelopes sighing in.",
     pad(reihe(12, erst=1, bis=48), atk=350, velsens=0.6, tilt=1)),
    ("Evening Drift", "Drifting evening pad, shift envelope gently turning the pattern after each note.",
     pad(reihe(5, erst=1, bis=20), dmode=0, ddepth=3, datk=3000, ddec=3000, dsus=0.5, drel=3000, ftype=1, cutoff=1800)),
]


def motion(w, **g):
    r = dict(voices=8, engine=0, aatk=20, adec=800, asus=0.8, arel=800, spread=4,
             soft=skaliere(w, 0.7), loud=w, huelle=gehalten(800), gain=-5)
    r.update(g)
    return r


MP = [reihe(2, erst=1, bis=6), reihe(6, erst=1, bis=20), reihe(12, erst=1, bis=48), reihe(4, schritt=2, erst=2, bis=32)]

MOTION = [
    ("Dyad Sweep", "The shift LFO sweeps the dyadic shift through all 64 patterns with a slow saw.",
     motion(reihe(6, erst=1, bis=24), dmode=1, ddepth=64, drate=0.25, dshape=1)),
    ("Shifting Floor", "Low pattern whose shift envelope climbs after each note.",
     motion(reihe(4, erst=1, bis=12), dmode=0, ddepth=16, datk=1500, ddec=2000, dsus=0.7)),
    ("Orbit Pair", "Left and right patterns orbit each other by a triangle shift and spread 16.",
     motion(reihe(5, erst=1, bis=16), dmode=1, ddepth=6, drate=0.7, spread=16)),
    ("Breathing Grid", "A grid of sal slots breathing through looping slot envelopes over a slow, shallow shift.",
     motion(reihe(8, schritt=2, erst=1, bis=40), loop=1, dmode=1, ddepth=1, drate=0.4,
            huelle=dict(atkT=100, atkL=1, d1T=lambda k: 400 + 30 * k, d1L=0.2, d2T=lambda k: 500 + 20 * k, d2L=1, relT=800))),
    ("Quarter Turn", "Triangle shift over a quarter of the patterns, turning the tone back and forth.",
     motion(reihe(7, erst=1, bis=32), dmode=1, ddepth=16, drate=1)),
    ("Saw Spiral", "A 64-step ramp of Rademacher squares spirals through the shift by a rising saw LFO.",
     motion(rad(RAD_WALSH, [1, 0.5, 0.25, 0.125, 0.0625, 0.03125]), dmode=1, ddepth=32, drate=0.5, dshape=1)),
    ("Random Walk", "The random shift LFO hops the pattern to a new position on each cycle.",
     motion(reihe(6, erst=1, bis=24), dmode=1, ddepth=20, drate=5, dshape=2)),
    ("Fast Flutter", "Fast triangle shift of small depth, a flutter in the steps.",
     motion(reihe(6, erst=1, bis=24), dmode=1, ddepth=1, drate=14)),
    ("Quad Morph", "Morph through four stages from a pure square to a bright cal series and back while held.",
     motion(reihe(6, erst=1, bis=20), morph=1, mloop=1, mt1=500, mt2=900, mt3=500, p=MP)),
    ("Rising Scale", "Morph stages add ever higher slots, the tone rising in brightness without a loop.",
     motion(reihe(6, erst=1, bis=20), morph=1, mloop=0, mt1=1500, mt2=2500, mt3=800,
            p=[bars((1, 1)), reihe(3, erst=1, bis=8), reihe(8, erst=1, bis=24), reihe(16, erst=1, bis=63)])),
    ("Pump Shift", "Shift envelope pumps the pattern at each note with a fast decay.",
     motion(reihe(6, erst=1, bis=20), dmode=0, ddepth=24, datk=1, ddec=250, dsus=0, voices=4)),
    ("Bounce Floor", "Low morph bouncing between two stages with short stage times.",
     motion(reihe(4, erst=1, bis=12), morph=1, mloop=1, mt1=120, mt2=180, mt3=200,
            p=[bars((1, 1)), bars((1, 0.5), (3, 0.8)), bars((1, 0.4), (7, 0.9)), bars((1, 1))])),
    ("Twin Tide", "Two-channel tide: a slow triangle shift with spread 32 mirrors left and right.",
     motion(reihe(5, erst=1, bis=16), dmode=1, ddepth=4, drate=0.15, spread=32)),
    ("Cal Shimmer", "Cal slots shimmer through a fast random shift of small depth.",
     motion(reihe(6, schritt=2, erst=2, bis=40), dmode=1, ddepth=2, drate=8, dshape=2)),
    ("Lurch", "Saw shift with deep modulation, lurching to a new pattern each cycle.",
     motion(reihe(3, erst=1, bis=16), dmode=1, ddepth=64, drate=0.6, dshape=1)),
    ("Clockwork", "Looping slot envelopes tick the upper slots in and out like clockwork while a saw shift steps the pattern.",
     motion(bars((1, 1), (7, 0.6), (15, 0.5), (31, 0.4)), loop=2, dmode=1, ddepth=2, drate=2, dshape=1,
            huelle=dict(atkT=0, atkL=1, d1T=lambda k: 60 + k * 4, d1L=lambda k: 1 if k == 1 else 0, d2T=60, d2L=1, relT=300))),
]


def lead(w, **g):
    r = dict(voices=1, engine=0, aatk=5, adec=400, asus=0.8, arel=200, glide=50, velsens=0.5,
             soft=skaliere(w, 0.6), loud=w, huelle=gehalten(200), gain=-3)
    r.update(g)
    return r


LEAD = [
    ("Quillon Lead", "Singing mono lead of a decaying sal and cal series with glide.",
     lead(reihe(6, erst=1, bis=24), ftype=1, cutoff=2800, reso=0.3)),
    ("Stair Brass", "Brassy lead whose upper slots arrive late, like a brass swell.",
     lead(reihe(12, erst=1, bis=40), tilt=3, huelle=dict(atkT=lambda k: 10 + 8 * k, atkL=1, d1T=200, d1L=0.9, d2T=400, d2L=0.8, relT=200))),
    ("Edge Sync", "Hard-edged lead of high slots in a window at slot 20, sync-like.",
     lead(reihe(20, erst=1), center=20, width=10, tilt=3)),
    ("Wide Saw Lead", "Stepped sawtooth of Rademacher squares at halving weights, spread wide across the channels.",
     lead(rad(RAD_WALSH, [1, 0.5, 0.25, 0.125, 0.0625, 0.03125]), spread=24, voices=2)),
    ("Pinch Lead", "Nasal pinched lead: odd sal slots through a resonant band near the top.",
     lead(reihe(8, schritt=4, erst=1), ftype=1, cutoff=3500, reso=0.7)),
    ("Cal Whistle", "Whistle of one high cal slot with a breath of the fundamental.",
     lead(bars((1, 0.2), (6, 1)), octave=1)),
    ("Hard Sync Hook", "Raw lead of upper Rademacher squares, hooky and hard.",
     lead(rad(RAD_WALSH[1:5], [1, 0.7, 0.5, 0.3]), engine=1)),
    ("Hadamard Solo", "Hadamard order solo of natural rows with a shift envelope at the note start.",
     lead(bars((32, 1), (16, 0.5), (48, 0.4), (8, 0.3)), order=2, dmode=0, ddepth=8, ddec=600, dsus=0, octave=1)),
    ("Paley Fifth", "Paley order lead whose products of Rademachers lean towards a fifth-like step.",
     lead(bars((1, 1), (3, 0.6), (2, 0.3), (6, 0.3)), order=1)),
    ("Slide Reed", "Reed lead of odd sal slots with a long glide between notes.",
     lead(reihe(7, schritt=4, erst=1), glide=180)),
]


def glocke(w, **g):
    r = dict(voices=8, engine=0, aatk=1, adec=5000, asus=0, arel=2500, velsens=0.7,
             soft=skaliere(w, 0.6), loud=w, huelle=abklingend(1500, 5000, rel=2500, hoch=24), gain=-5)
    r.update(g)
    return r


BELLS = [
    ("Tubular Steps", "Tubular bell of sparse sal slots ringing for seconds.",
     glocke(bars((1, 0.6), (5, 0.8), (11, 0.5), (19, 0.4), (27, 0.3)))),
    ("Little Chime", "Small chime an octave up, short ring of high cal slots.",
     glocke(bars((2, 0.6), (10, 0.6), (22, 0.4)), octave=1, adec=1500)),
    ("Quillon Gong", "Gong of a random cloud of slots whose shift envelope drifts as it rings.",
     glocke(zufall("Quillon Gong", 16, 1, 40, 0.5), octave=-1, dmode=0, ddepth=6, datk=2000, ddec=4000, dsus=1, adec=8000)),
    ("Music Box", "Music box tines: fundamental and one high slot, crisp and short.",
     glocke(bars((1, 0.7), (33, 0.5)), octave=1, adec=1200)),
    ("Glass Struck", "Struck glass of high cal slots in a narrow window.",
     glocke(reihe(6, schritt=2, erst=12, bis=40), center=24, width=6)),
    ("Bell Garden", "A garden of bells spread across the channels, each strike ringing long.",
     glocke(bars((1, 0.5), (7, 0.6), (13, 0.5), (23, 0.4)), spread=9, arel=4000)),
    ("Dyad Gamelan", "Gamelan tone: the dyadic shift rests halfway between two patterns and the right channel plays the next one, like paired metallophones.",
     glocke(bars((1, 0.7), (9, 0.6), (17, 0.4)), spread=1, dyad=0.5, adec=3500)),
    ("Deep Bell Tower", "Deep tower bell two octaves down with a very long ring.",
     glocke(bars((1, 0.8), (3, 0.5), (9, 0.5), (15, 0.3)), octave=-2, adec=9000, arel=5000)),
]


def perc(w, dauer, **g):
    r = dict(voices=8, engine=1, aatk=1, adec=dauer, asus=0, arel=40, velsens=0.8,
             soft=skaliere(w, 0.6), loud=w, huelle=schlag(dauer), gain=-4)
    r.update(g)
    return r


PERC = [
    ("Kick Stair", "Kick of a low square whose pitch is low and whose body falls within 150 ms.",
     perc(bars((1, 1), (3, 0.3)), 150, octave=-2, engine=0)),
    ("Snare Grid", "Snare of a random slot grid over a short body, redrawn fast by the random shift.",
     perc(mische(bars((1, 0.5)), zufall("Snare Grid", 30, 10, 63, 0.5)), 120, dmode=1, ddepth=64, drate=20, dshape=2)),
    ("Closed Hat Steps", "Closed hat of high random slots, a few tens of milliseconds.",
     perc(zufall("Closed Hat Steps", 24, 32, 63, 0.6), 40, octave=2, ftype=2, cutoff=6000)),
    ("Open Hat Steps", "Open hat of high random slots with a longer decay.",
     perc(zufall("Open Hat Steps", 24, 32, 63, 0.6), 300, octave=2, ftype=2, cutoff=5000)),
    ("Tom Walk", "Tom of the lowest slots, short and round.", perc(bars((1, 1), (2, 0.3)), 220, octave=-1, engine=0)),
    ("Rim Click", "Rim click of two high slots, very short.", perc(bars((21, 0.8), (43, 0.6)), 25)),
    ("Clap Scatter", "Clap of scattered slots whose looping envelopes stutter the onset.",
     perc(zufall("Clap Scatter", 20, 8, 60, 0.5), 180, loop=2,
          huelle=dict(atkT=0, atkL=1, d1T=10, d1L=0.1, d2T=10, d2L=0.8, relT=80))),
    ("Pitched Click", "A pitched click of a square with only a few milliseconds of body.",
     perc(bars((1, 1), (7, 0.4)), 30)),
]


def drone(w, **g):
    r = dict(voices=8, engine=0, aatk=3000, adec=4000, asus=1, arel=8000, velsens=0.2, spread=6,
             soft=skaliere(w, 0.8), loud=w, huelle=langsam(3000, 8000), gain=-8)
    r.update(g)
    return r


DRONE = [
    ("Low Anchor", "Low anchor of Rademacher squares, unmoving, with an eight second release.",
     drone(rad(RAD_WALSH[:3], [1, 0.5, 0.3]), octave=-1)),
    ("Dense Sixteen", "Dense drone of the first sixteen slots at nearly equal weight.",
     drone({k: 0.5 for k in range(1, 17)})),
    ("Twin Pedal", "Two patterns a spread of 24 apart held as a pedal tone.",
     drone(reihe(5, erst=1, bis=16), spread=24, octave=-1)),
    ("Slow Planets", "Planets of slots circling through a very slow shift LFO.",
     drone(reihe(8, erst=1, bis=30), dmode=1, ddepth=20, drate=0.02)),
    ("Hadamard Night", "Hadamard order night drone of natural rows under a low-pass.",
     drone(bars((32, 1), (48, 0.6), (56, 0.4), (60, 0.3)), order=2, ftype=1, cutoff=1800)),
    ("Paley Hum", "Paley order hum of Rademacher products near the fundamental.",
     drone(bars((1, 1), (3, 0.5), (5, 0.3)), order=1, octave=-1)),
    ("Far Choir Drone", "Distant choir drone that morphs slowly through four stages.",
     drone(reihe(6, erst=1, bis=20), morph=1, mloop=1, mt1=6000, mt2=8000, mt3=6000, p=MP)),
    ("Static Bloom", "A static bloom of high slots slowly swelling in through late slot attacks.",
     drone(reihe(10, erst=4, bis=48), huelle=dict(atkT=lambda k: 1000 + 150 * k, atkL=1, d1T=4000, d1L=1, d2T=4000, d2L=1, relT=8000))),
]

KATEGORIEN = [
    ("Organ", ORGAN), ("Chip", CHIP), ("Bass", BASS), ("Keys", KEYS), ("Pads", PADS),
    ("Motion", MOTION), ("Lead", LEAD), ("Bells", BELLS), ("Perc", PERC), ("Drone", DRONE),
]
