"""The nine factory voice sets of Cantil: their take tables, key maps, singer
lists and the parts of the Speech set, authored to fit the set audio layout.

The audio of a set is one long mono take list at 48000 Hz: takes in table
order, 64 frames apart, the first at frame 0, the last ending 64 frames before
the end. A take's sustain region starts at 51 % to 62 % of its length. A key
map covers one unbroken key range; every recorded key plays itself and the
others borrow the nearest recorded key, at most two semitones away (the lower
one on equal distance).
"""
import math
import random

LUECKE = 64

# name, frames, takes, key-map range, recorded keys, singers, level dB
SAETZE = [
    ("VocalSet", 7075427, 349, (39, 86), 38, 20, -11.86),
    ("Female", 2276502, 140, (58, 81), 16, 7, -11.34),
    ("Male", 4756407, 254, (39, 79), 32, 11, -15.96),
    ("Breathy", 4990138, 281, (45, 77), 29, 20, -12.63),
    ("Belt", 4296613, 234, (46, 79), 28, 19, -12.22),
    ("Vibrato", 6657483, 289, (45, 79), 31, 20, -12.52),
    ("Textures", 6253229, 348, (38, 79), 38, 20, -15.66),
    ("World", 2484171, 134, (41, 70), 26, 32, -13.56),
    ("Speech", 5461985, 526, (38, 84), 41, 9, -16.0),
]

# The recorded keys of "VocalSet" as its key map names them.
VOCALSET_TASTEN = [41, 42, 43] + list(range(46, 80)) + [84]
# Its first two takes: key, length, sustain start, vowel class, singer, period.
VOCALSET_ANFANG = [(41, 12972, 6933, 1, 0, 548.67), (42, 14644, 7895, 0, 0, 519.13)]

# Short singer codes: F for the female, M for the male voices.
FRAUEN = ["f%d" % n for n in range(1, 10)]
MAENNER = ["m%d" % n for n in range(1, 12)]
SPRECHER = ["Ada", "Bela", "Cora", "Dario", "Elin", "Farid", "Greta", "Hugo", "Ines"]
SPRACH_TEILE = [("Ads", [0], -15.06), ("AI", list(range(1, 9)), -16.12)]


def saenger_namen(index, zahl, rng):
    if index == 0 or index in (3, 5, 6):
        alle = FRAUEN + MAENNER
        return alle[:zahl] if zahl == 20 else rng.sample(alle, zahl)
    if index == 1:
        return FRAUEN[:zahl]
    if index == 2:
        return MAENNER[:zahl]
    if index == 4:
        return [n for n in FRAUEN + MAENNER if n != "m11"][:zahl]
    if index == 7:
        nummern = sorted(rng.sample(range(1, 41), zahl))
        return ["vocadito_%d" % n for n in nummern]
    return SPRECHER[:zahl]


def aufgenommene(index, lo, hi, zahl, rng):
    if index == 0:
        return list(VOCALSET_TASTEN)
    tasten = list(range(lo, hi + 1))
    reihe = tasten[:]
    rng.shuffle(reihe)
    for k in reihe:
        if len(tasten) == zahl:
            break
        probe = [t for t in tasten if t != k]
        if all(min(abs(x - t) for t in probe) <= 2 for x in range(lo, hi + 1)):
            tasten = probe
    assert len(tasten) == zahl, index
    return tasten


def karte(lo, hi, tasten):
    aus = []
    for k in range(lo, hi + 1):
        q = min(tasten, key=lambda t: (abs(k - t), t))
        aus.append((k, q, k - q))
    return aus


def periode(taste, rng):
    f = 440.0 * 2.0 ** ((taste - 69) / 12.0)
    return round(48000.0 / f * (1.0 + (rng.random() - 0.5) * 0.008), 2)


def vokal(index, rng):
    # Speech holds consonants and breaths, the textures some noises; the
    # breathy set a few breaths: they carry no vowel class.
    ohne = {8: 0.3, 6: 0.15, 3: 0.05}.get(index, 0.0)
    if rng.random() < ohne:
        return 255
    return int(rng.random() * 5)


def toene(index, frames, zahl, tasten, saenger, rng):
    anfang = VOCALSET_ANFANG if index == 0 else []
    paare = []
    for n, k in enumerate(tasten):
        paare.append((n % saenger, k))
    for s in range(saenger):
        if not any(p[0] == s for p in paare):
            paare.append((s, tasten[int(rng.random() * len(tasten))]))
    while len(paare) + len(anfang) < zahl:
        paare.append((int(rng.random() * saenger), tasten[int(rng.random() * len(tasten))]))
    paare.sort()
    rest = frames - LUECKE * zahl - sum(a[1] for a in anfang)
    gewichte = [0.6 + 0.8 * rng.random() for _ in paare]
    summe = sum(gewichte)
    laengen = [int(rest * g / summe) for g in gewichte]
    laengen[-1] += rest - sum(laengen)
    aus = []
    pos = 0
    for (k, l, h, v, s, p) in anfang:
        aus.append((k, pos, l, h, v, s, p))
        pos += l + LUECKE
    for (s, k), l in zip(paare, laengen):
        v = vokal(index, rng)
        h = int(round(l * (0.515 + 0.1 * rng.random())))
        p = 0.0 if v == 255 and index in (6, 8) else periode(k, rng)
        aus.append((k, pos, l, h, v, s, p))
        pos += l + LUECKE
    assert pos == frames, (index, pos, frames)
    return aus


def saetze():
    """Each set as a dict of its row and tables."""
    aus = []
    for index, (name, frames, zahl, (lo, hi), aufg, saenger, pegel) in enumerate(SAETZE):
        rng = random.Random(1000 + index)
        tasten = aufgenommene(index, lo, hi, aufg, rng)
        d = dict(name=name, frames=frames, pegel=pegel, saenger=saenger_namen(index, saenger, rng),
                 karte=karte(lo, hi, tasten), toene=toene(index, frames, zahl, tasten, saenger, rng),
                 teile=SPRACH_TEILE if index == 8 else [])
        pruefe(d, aufg)
        aus.append(d)
    return aus


def pruefe(d, aufg):
    t = d["toene"]
    pos = 0
    for (k, a, l, h, v, s, p) in t:
        assert a == pos and l > 0 and 0.51 * l <= h <= 0.62 * l
        assert 0 <= s < len(d["saenger"]) and (v <= 4 or v == 255)
        pos = a + l + LUECKE
    assert pos == d["frames"]
    aufgenommen = sorted({x[0] for x in t})
    assert len(aufgenommen) == aufg
    keys = [e[0] for e in d["karte"]]
    assert keys == list(range(keys[0], keys[-1] + 1))
    for (k, q, v) in d["karte"]:
        assert q in aufgenommen and abs(v) <= 2 and q + v == k
        if k in aufgenommen:
            assert v == 0
    assert len(set(d["saenger"])) == len(d["saenger"])
