#!/usr/bin/python3
"""Key-labelled audio for training and checking the key model, made here from
a seed: every file's content follows from (set seed, file number) alone.

Each file is one kind of material in one key: chord progressions, bass lines,
pads, arpeggios, melodic loops, vocal-like formant lines or one-shot chords,
played by one timbre family, detuned by up to 40 cents, at a tempo of 70..160,
3..70 seconds long, sometimes over drums or noise. File names carry the kind's
words (and none for a share of the files), never the key.
"""
import os
import struct
import wave

import numpy as np
from scipy.signal import butter, lfilter, sosfilt

DUR = [0, 2, 4, 5, 7, 9, 11]
MOLL = [0, 2, 3, 5, 7, 8, 10]

# Chord progressions as scale degrees (0 = tonic); "H" raises the minor
# seventh degree of the chord (the dominant of harmonic minor).
FOLGEN_DUR = [[0, 3, 4, 0], [1, 4, 0, 0], [0, 4, 5, 3], [0, 5, 3, 4], [0, 3, 0, 4, 0], [3, 4, 0, 0], [0, 1, 4, 0]]
FOLGEN_MOLL = [[0, 3, 4, 0], [0, 5, 2, 6], [0, 3, '4H', 0], [0, 6, 5, '4H'], [0, 5, 3, '4H', 0], [0, 2, 6, 0]]

ARTEN = ['akkorde', 'bass', 'pad', 'arp', 'melodie', 'vokal', 'oneshot']
FAMILIEN_TRAINING = ['additiv', 'fm', 'zupf', 'saege']
FAMILIE_NEU = 'rohr'

NAMEN = {
    'akkorde': ['keys_chords', 'piano chords', 'Rhodes_Chord_Loop', 'organ stabs', 'guitar chords'],
    'bass': ['bass_line', 'Bassline', 'sub bass loop', 'bass riff'],
    'pad': ['pad', 'Warm Pad', 'atmo texture', 'strings drone'],
    'arp': ['arp', 'Pluck Arp Loop', 'arps', 'bell arp'],
    'melodie': ['melody loop', 'Lead Melody', 'melodic riff', 'music loop'],
    'vokal': ['vocal', 'vox chop', 'choir', 'Voice Phrase'],
    'oneshot': ['one shot chord', 'chord stab oneshot', 'keys shot', 'oneshot'],
}


def tonleiter(modus):
    return DUR if modus == 1 else MOLL


def akkord(grund, modus, stufe, sieben=False):
    """MIDI offsets (from the key's root) of the diatonic triad on a degree."""
    leiter = tonleiter(modus)
    harm = isinstance(stufe, str)
    s = int(str(stufe).rstrip('H'))
    toene = []
    for i in ([0, 2, 4, 6] if sieben else [0, 2, 4]):
        j = s + i
        t = leiter[j % 7] + 12 * (j // 7)
        if harm and modus == 2 and (j % 7) == 6:
            t += 1
        toene.append(t)
    return toene


# ---------------------------------------------------------------- timbres

def huelle(n, rate, a, d, s, r):
    t = np.arange(n) / rate
    e = np.ones(n)
    na = max(1, int(a * rate))
    e[:na] = np.linspace(0, 1, na, endpoint=False)[:n] if na <= n else np.linspace(0, 1, n)
    dec = (t >= a)
    e[dec] = s + (1 - s) * np.exp(-(t[dec] - a) / max(d, 1e-3))
    nr = int(r * rate)
    if nr > 0 and nr < n:
        e[-nr:] *= np.linspace(1, 0, nr)
    return e


def stimme(familie, f, n, rate, rng, p):
    t = np.arange(n) / rate
    nyq = rate / 2
    if familie == 'additiv':
        y = np.zeros(n)
        for h in range(1, 16):
            if h * f > nyq * 0.9:
                break
            y += np.sin(2 * np.pi * h * f * t + p['phasen'][h]) / h ** p['abfall']
        return y * huelle(n, rate, p['a'], p['d'], p['s'], p['r'])
    if familie == 'fm':
        idx = p['index'] * np.exp(-t / p['idxzeit'])
        y = np.sin(2 * np.pi * f * t + idx * np.sin(2 * np.pi * p['verh'] * f * t))
        return y * huelle(n, rate, p['a'], p['d'], p['s'], p['r'])
    if familie == 'zupf':
        y = np.zeros(n)
        for h in range(1, 20):
            fh = h * f * np.sqrt(1 + p['inharm'] * h * h)
            if fh > nyq * 0.9:
                break
            y += np.sin(np.pi * h * p['ort']) / h * np.exp(-t * p['daempf'] * (1 + 0.35 * h)) * np.sin(2 * np.pi * fh * t)
        return y * huelle(n, rate, 0.002, 10.0, 1.0, 0.01)
    if familie == 'saege':
        y = np.zeros(n)
        for v in range(p['stimmen']):
            fv = f * 2 ** (p['verstimm'] * (v - (p['stimmen'] - 1) / 2) / 1200)
            ph = (fv * t + rng.random()) % 1.0
            y += 2 * ph - 1
        y /= p['stimmen']
        y = lfilter(*butter(2, min(0.95, p['grenze'] / nyq)), y)
        return y * huelle(n, rate, p['a'], p['d'], p['s'], p['r'])
    if familie == 'rohr':
        vib = 1 + 0.004 * np.sin(2 * np.pi * 5.2 * t)
        ph = 2 * np.pi * f * np.cumsum(vib) / rate
        y = np.zeros(n)
        for h in range(1, 24, 2):
            if h * f > nyq * 0.9:
                break
            y += np.sin(h * ph) / h ** 1.1
        y += 0.2 * np.sin(2 * ph)
        return y * huelle(n, rate, 0.03, 0.3, 0.8, 0.05)
    raise ValueError(familie)


def formanten(y, rate, rng):
    """Vowel-like resonances over a buzzy source."""
    vokale = [(700, 1220, 2600), (390, 2300, 3000), (300, 870, 2240), (570, 840, 2410), (440, 1020, 2240)]
    f1, f2, f3 = vokale[rng.integers(len(vokale))]
    aus = np.zeros_like(y)
    for fk, g in ((f1, 1.0), (f2, 0.5), (f3, 0.25)):
        b = 80 + fk * 0.08
        sos = butter(2, [max(20, fk - b) / (rate / 2), min(0.99, (fk + b) / (rate / 2))], btype='band', output='sos')
        aus += g * sosfilt(sos, y)
    return aus


def timbre(familie, rng):
    return {
        'phasen': rng.uniform(0, 2 * np.pi, 32), 'abfall': rng.uniform(0.7, 2.2),
        'a': rng.uniform(0.003, 0.05), 'd': rng.uniform(0.2, 1.5), 's': rng.uniform(0.2, 0.9), 'r': rng.uniform(0.02, 0.2),
        'index': rng.uniform(0.5, 4.0), 'idxzeit': rng.uniform(0.1, 1.5), 'verh': float(rng.choice([1.0, 2.0, 3.0, 0.5])),
        'inharm': rng.uniform(0, 3e-4), 'ort': rng.uniform(0.08, 0.45), 'daempf': rng.uniform(0.5, 3.0),
        'stimmen': int(rng.integers(2, 4)), 'verstimm': rng.uniform(4, 18), 'grenze': rng.uniform(700, 4500),
    }


# ---------------------------------------------------------------- material

def noten(art, grund, modus, beat, dauer, rng):
    """(start seconds, length seconds, MIDI note, velocity) of one piece."""
    folge = list((FOLGEN_DUR if modus == 1 else FOLGEN_MOLL)[rng.integers(len(FOLGEN_DUR if modus == 1 else FOLGEN_MOLL))])
    takt = 4 * beat * (2 if art == 'pad' else 1) * (0.5 if rng.random() < 0.25 and art != 'pad' else 1)
    basis = 48 + grund if grund < 6 else 36 + grund
    ev = []
    if art == 'oneshot':
        lage = basis + 12 * int(rng.integers(0, 2))
        for o in akkord(grund, modus, 0):
            ev.append((0.0, dauer - 0.2, lage + o, 0.8))
        if rng.random() < 0.5:
            ev.append((0.0, dauer - 0.2, lage - 12, 0.6))
        return ev
    leiter = tonleiter(modus)
    t, i = 0.0, 0
    letzte = 60
    while t < dauer - 0.05:
        st = folge[i % len(folge)]
        ak = akkord(grund, modus, st, sieben=rng.random() < 0.2)
        ende = min(dauer, t + takt)
        if art in ('akkorde', 'pad'):
            for o in ak:
                ev.append((t, ende - t, basis + o + (12 if o < 5 and rng.random() < 0.3 else 0), 0.7))
            if rng.random() < 0.7:
                ev.append((t, ende - t, basis + ak[0] - 12, 0.6))
        elif art == 'bass':
            b = basis - 12 + ak[0] - (12 if basis - 12 + ak[0] > 50 else 0)
            schritt = beat * float(rng.choice([0.5, 1.0, 1.0, 2.0]))
            u = t
            while u < ende - 0.01:
                r = rng.random()
                n = b if r < 0.55 else b + (ak[2] - ak[0]) if r < 0.75 else b + 12 if r < 0.85 else \
                    basis - 12 + leiter[int(rng.integers(7))] - (12 if basis > 54 else 0)
                ev.append((u, min(schritt * 0.9, ende - u), n, 0.8))
                u += schritt
        elif art == 'arp':
            schritt = beat * float(rng.choice([0.25, 0.5]))
            muster = [0, 1, 2, 1] if rng.random() < 0.5 else [0, 1, 2, 3]
            ton = ak + [ak[0] + 12]
            u, j = t, 0
            while u < ende - 0.01:
                ev.append((u, schritt * 0.95, basis + 12 + ton[muster[j % 4] % len(ton)], 0.7))
                u += schritt
                j += 1
        else:  # melodie, vokal
            if art == 'melodie' and rng.random() < 0.5:
                for o in ak:
                    ev.append((t, ende - t, basis + o, 0.35))
            schritt = beat * float(rng.choice([0.5, 1.0]))
            u = t
            while u < ende - 0.01:
                if rng.random() < 0.5:
                    n = basis + 12 + ak[int(rng.integers(len(ak)))] % 12
                else:
                    n = basis + 12 + leiter[int(rng.integers(7))]
                if abs(n - letzte) > 7:
                    n -= 12 * np.sign(n - letzte)
                letzte = n
                lang = schritt * float(rng.choice([1, 1, 2]))
                ev.append((u, min(lang, ende - u) * 0.95, int(n), 0.8))
                u += lang
        t += takt
        i += 1
    # Phrases end on the tonic.
    if art in ('melodie', 'vokal', 'akkorde') and ev:
        ev.append((max(0.0, dauer - takt), takt * 0.95, basis + 12, 0.6))
    return ev


def schlagzeug(n, rate, beat, rng):
    y = np.zeros(n)
    t = np.arange(int(0.4 * rate)) / rate
    kick = np.sin(2 * np.pi * (45 * t + 75 * 0.04 * (1 - np.exp(-t / 0.04)))) * np.exp(-t / 0.12)
    ts = np.arange(int(0.2 * rate)) / rate
    snare = rng.standard_normal(len(ts)) * np.exp(-ts / 0.05)
    snare = lfilter(*butter(2, [1000 / (rate / 2), 6000 / (rate / 2)], btype='band'), snare)
    th = np.arange(int(0.06 * rate)) / rate
    hat = lfilter(*butter(2, 7000 / (rate / 2), btype='high'), rng.standard_normal(len(th))) * np.exp(-th / 0.015)
    schritt = beat / 2
    k = 0
    while k * schritt * rate < n:
        p = int(k * schritt * rate)
        for teil, wann, g in ((kick, k % 4 == 0, 0.9), (snare, k % 4 == 2, 0.5), (hat, True, 0.25)):
            if wann:
                m = min(len(teil), n - p)
                y[p:p + m] += g * teil[:m]
        k += 1
    return y


def stueck(satzSeed, nummer, grund, modus, familien):
    """One file's samples, rate and name parts."""
    rng = np.random.default_rng([satzSeed, nummer])
    art = ARTEN[int(rng.integers(len(ARTEN)))]
    familie = familien[int(rng.integers(len(familien)))]
    rate = int(rng.choice([44100, 44100, 48000, 22050]))
    tempo = float(rng.uniform(70, 160))
    beat = 60 / tempo
    u = rng.random()
    if art == 'oneshot':
        dauer = float(rng.uniform(3, 6))
    elif u < 0.6:
        dauer = float(rng.uniform(3, 15))
    elif u < 0.9:
        dauer = float(rng.uniform(15, 35))
    else:
        dauer = float(rng.uniform(35, 70))
    cent = float(rng.uniform(-40, 40))
    n = int(dauer * rate)
    y = np.zeros(n)
    p = timbre(familie, rng)
    for (s, l, m, v) in noten(art, grund, modus, beat, dauer, rng):
        a = int(s * rate)
        k = min(n - a, int((l + p['r']) * rate))
        if k <= 16:
            continue
        f = 440 * 2 ** ((m - 69 + cent / 100) / 12)
        if art == 'vokal':
            q = stimme('saege' if familie != FAMILIE_NEU else familie, f, k, rate, rng, dict(p, grenze=5000, stimmen=1))
            q = formanten(q, rate, rng) * 3
        else:
            q = stimme(familie, f, k, rate, rng, p)
        y[a:a + k] += v * q
    spitze = np.max(np.abs(y))
    if spitze > 0:
        y /= spitze
    if art != 'oneshot' and rng.random() < 0.3:
        y += float(rng.uniform(0.2, 0.7)) * schlagzeug(n, rate, beat, rng)
    if rng.random() < 0.25:
        y += 10 ** (float(rng.uniform(-35, -20)) / 20) * lfilter([1], [1, -0.95], rng.standard_normal(n)) / 8
    spitze = np.max(np.abs(y))
    if spitze > 0:
        y *= float(rng.uniform(0.3, 0.95)) / spitze
    name = NAMEN[art][int(rng.integers(len(NAMEN[art])))] if rng.random() < 0.8 else 'take'
    return y, rate, '%s %d' % (name, int(round(tempo))) if art != 'oneshot' else name, art, familie


def schreibeWav(pfad, y, rate):
    d = np.clip(np.round(y * 32767), -32768, 32767).astype('<i2')
    with wave.open(pfad, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(d.tobytes())


def datei(ordner, satzSeed, nummer, familien):
    """Writes file nummer of a set; its key cycles through all 24."""
    schluessel = nummer % 24
    grund, modus = schluessel % 12, 1 + schluessel // 12
    y, rate, name, art, familie = stueck(satzSeed, nummer, grund, modus, familien)
    pfad = os.path.join(ordner, '%05d %s.wav' % (nummer, name))
    schreibeWav(pfad, y, rate)
    return {'pfad': pfad, 'schluessel': schluessel, 'art': art, 'familie': familie, 'dauer': len(y) / rate}
