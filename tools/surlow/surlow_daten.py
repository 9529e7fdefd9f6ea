#!/usr/bin/env python3
"""Surlow's authored media and look scripts.

Writes web/surlow/qiv_design.js and web/surlow/qiv_regler.js (committed; the
Surlow asset set carries them, its page loads neither) and, with --binaer
<folder>, the three factory one-shots and the factory film into that folder
(built, never committed):

  wood.wav   21600 frames: a wooden knock, a short click into three damped
             body modes around 420, 1130 and 2390 Hz.
  water.wav  39360 frames: water, five bubbles whose pitch rises as they
             ring out, over a faint trickle of filtered noise.
  teeth.wav  23040 frames: teeth, a fast chatter of six hard clicks with a
             bright, dry ring.
  film.gray  96 frames of 96 x 64 grey bytes (24 frames per second): three
             bright shapes drifting and bouncing over a dark ground.

Sounds are PCM 16-bit mono 48000 Hz with a 44-byte header. Only +, -, * and
/ of IEEE doubles and integer arithmetic are used (sine and exponential by
our own series), so the bytes are the same on every machine.

--pruefe compares the committed scripts with what this script writes and
checks that two runs of the media give the same bytes and sizes.
"""

import os
import struct
import sys

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, '..', '..'))
sys.path.insert(0, os.path.join(WURZEL, 'tools', 'gemeinsam'))

from ausgabe import schreibe_oder_pruefe  # noqa: E402

RATE = 48000
PI = 3.14159265358979323846
FRAMES = {'wood.wav': 21600, 'water.wav': 39360, 'teeth.wav': 23040}
FILM_W, FILM_H, FILM_N = 96, 64, 96


def sinus(x):
    # Reduce to -pi..pi, then a Taylor series; exact enough and portable.
    zwei_pi = 2.0 * PI
    x = x - zwei_pi * int(x / zwei_pi)
    if x > PI:
        x -= zwei_pi
    elif x < -PI:
        x += zwei_pi
    s, t, x2 = x, x, x * x
    for n in range(1, 12):
        t = -t * x2 / ((2 * n) * (2 * n + 1))
        s += t
    return s


def expo(x):
    # e^x for x <= 0: halve until small, series, square back.
    k = 0
    while x < -0.5:
        x *= 0.5
        k += 1
    s, t = 1.0, 1.0
    for n in range(1, 14):
        t = t * x / n
        s += t
    for _ in range(k):
        s *= s
    return s


class Zufall:
    def __init__(self, samen):
        self.s = samen & 0xFFFFFFFF or 1

    def u(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return (s >> 8) * (1.0 / 16777216.0)

    def bi(self):
        return self.u() * 2.0 - 1.0


def wav(werte):
    spitze = max(abs(v) for v in werte) or 1.0
    daten = bytearray()
    for v in werte:
        n = int(v / spitze * 29000.0)
        daten += struct.pack('<h', max(-32768, min(32767, n)))
    kopf = b'RIFF' + struct.pack('<I', 36 + len(daten)) + b'WAVE'
    kopf += b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, RATE, RATE * 2, 2, 16)
    kopf += b'data' + struct.pack('<I', len(daten))
    return bytes(kopf + daten)


def ausklang(werte, laenge):
    # A short fade at the end so that no one-shot stops with a click.
    for i in range(laenge):
        werte[len(werte) - 1 - i] *= i / laenge
    return werte


def holz():
    n = FRAMES['wood.wav']
    z = Zufall(0x5EED0001)
    moden = [(420.0, 0.045, 1.0), (1130.0, 0.022, 0.55), (2390.0, 0.010, 0.3)]
    aus = []
    for i in range(n):
        t = i / RATE
        v = 0.0
        for f, tau, a in moden:
            v += a * expo(-t / tau) * sinus(2.0 * PI * f * t)
        if i < 96:
            v += 0.8 * z.bi() * (1.0 - i / 96.0)
        aus.append(v)
    return ausklang(aus, 480)


def wasser():
    n = FRAMES['water.wav']
    z = Zufall(0x5EED0002)
    blasen = [(0.02, 620.0, 0.9), (0.13, 880.0, 0.6), (0.27, 540.0, 1.0), (0.41, 1040.0, 0.5), (0.55, 760.0, 0.7)]
    phasen = [0.0] * len(blasen)
    tief = 0.0
    aus = []
    for i in range(n):
        t = i / RATE
        v = 0.0
        for k, (start, f0, a) in enumerate(blasen):
            d = t - start
            if d < 0.0:
                continue
            # The pitch of a bubble rises as it rings out.
            f = f0 * (1.0 + 2.2 * d)
            phasen[k] += 2.0 * PI * f / RATE
            v += a * expo(-d / 0.035) * sinus(phasen[k]) * min(1.0, d * 2000.0)
        tief += 0.04 * (z.bi() - tief)
        v += 0.5 * tief * expo(-t / 0.5)
        aus.append(v)
    return ausklang(aus, 960)


def zaehne():
    n = FRAMES['teeth.wav']
    z = Zufall(0x5EED0003)
    schlaege = [0.0, 0.055, 0.105, 0.16, 0.205, 0.26]
    aus = []
    hoch = 0.0
    alt = 0.0
    for i in range(n):
        t = i / RATE
        v = 0.0
        for k, s in enumerate(schlaege):
            d = t - s
            if d < 0.0 or d > 0.05:
                continue
            v += (1.0 - 0.1 * k) * expo(-d / 0.004) * (sinus(2.0 * PI * 3900.0 * d) + 0.6 * sinus(2.0 * PI * 6100.0 * d))
            if d < 0.0006:
                v += z.bi() * (1.0 - 0.1 * k)
        # A high-pass keeps it dry and bright.
        hoch = 0.93 * (hoch + v - alt)
        alt = v
        aus.append(hoch)
    return ausklang(aus, 480)


def film():
    # Three shapes in integer steps: a disc, a square and a wide bar.
    formen = [
        # kind, x, y (in 1/16 pixels), dx, dy, size, brightness
        ['scheibe', 10 * 16, 12 * 16, 37, 21, 9, 250],
        ['quadrat', 70 * 16, 40 * 16, -29, 17, 8, 220],
        ['balken', 30 * 16, 50 * 16, 23, -31, 6, 200],
    ]
    daten = bytearray()
    for k in range(FILM_N):
        bild = bytearray([12 + ((x + y) & 3) for y in range(FILM_H) for x in range(FILM_W)])
        for f in formen:
            art, x16, y16, _, _, r, hell = f
            cx, cy = x16 // 16, y16 // 16
            for y in range(max(0, cy - r - 6), min(FILM_H, cy + r + 7)):
                for x in range(max(0, cx - 2 * r), min(FILM_W, cx + 2 * r + 1)):
                    dx, dy = x - cx, y - cy
                    if art == 'scheibe':
                        innen = dx * dx + dy * dy <= r * r
                    elif art == 'quadrat':
                        innen = abs(dx) <= r and abs(dy) <= r
                    else:
                        innen = abs(dx) <= 2 * r and abs(dy) <= r // 3
                    if innen:
                        bild[y * FILM_W + x] = hell
        daten += bild
        for f in formen:
            f[1] += f[3]
            f[2] += f[4]
            if f[1] < 0 or f[1] >= FILM_W * 16:
                f[3] = -f[3]
                f[1] += 2 * f[3]
            if f[2] < 0 or f[2] >= FILM_H * 16:
                f[4] = -f[4]
                f[2] += 2 * f[4]
    return bytes(daten)


def medien():
    return {'wood.wav': wav(holz()), 'water.wav': wav(wasser()), 'teeth.wav': wav(zaehne()), 'film.gray': film()}


FARBEN = [
    ('bg', '#14161a'), ('card', '#1d2026'), ('line', '#2c313a'), ('dim', '#7d8592'), ('fg', '#e8e4da'),
    ('ink', '#0e0f12'), ('pink', '#ff5fa2'), ('red', '#ff4b3e'), ('lime', '#c6f432'), ('modul', '#4fc3d9'),
]
REIHE = ['#4fc3d9', '#ff5fa2', '#c6f432', '#ffb347', '#9b8cff', '#5fe0a8', '#ff4b3e', '#e8e4da']


def design_js():
    z = ['// Surlow\'s design constants of the look, version 1. Written by',
         '// tools/surlow/surlow_daten.py; do not edit.',
         '(function (wurzel) {',
         '  "use strict";',
         '  var farben = {']
    z += ['    %s: "%s",' % (k, v) for k, v in FARBEN]
    z += ['  };',
          '  var reihe = [' + ', '.join('"%s"' % c for c in REIHE) + '];',
          '  function teile(hex) {',
          '    var n = parseInt(hex.slice(1), 16);',
          '    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];',
          '  }',
          '  function hex(rgb) {',
          '    return "#" + rgb.map(function (v) {',
          '      v = Math.max(0, Math.min(255, Math.round(v)));',
          '      return (v < 16 ? "0" : "") + v.toString(16);',
          '    }).join("");',
          '  }',
          '  // Mixes two colours, t = 0 gives a, 1 gives b.',
          '  function mische(a, b, t) {',
          '    var x = teile(a), y = teile(b);',
          '    return hex([0, 1, 2].map(function (i) { return x[i] + (y[i] - x[i]) * t; }));',
          '  }',
          '  function alpha(c, a) {',
          '    var x = teile(c);',
          '    return "rgba(" + x[0] + "," + x[1] + "," + x[2] + "," + a + ")";',
          '  }',
          '  wurzel.QivDesign = {',
          '    version: 1,',
          '    farben: farben,',
          '    zeichnen: { spur: farben.line, wert: farben.modul, text: farben.fg, leise: farben.dim, fokus: farben.pink },',
          '    schrift: { familie: "Space Grotesk", titel: "Anton", groesse: 11, klein: 9 },',
          '    mass: { raster: 8, rand: 12, knopf: 44, linie: 2, ecke: 4 },',
          '    reihe: reihe,',
          '    reiheFarbe: function (i) { return reihe[((i % reihe.length) + reihe.length) % reihe.length]; },',
          '    mische: mische,',
          '    alpha: alpha,',
          '    heller: function (c, t) { return mische(c, "#ffffff", t); },',
          '    dunkler: function (c, t) { return mische(c, "#000000", t); },',
          '  };',
          '})(typeof window !== "undefined" ? window : globalThis);',
          '']
    return '\n'.join(z)


def regler_js():
    z = ['// Surlow\'s drawing kit for the controls of the look. Written by',
         '// tools/surlow/surlow_daten.py; do not edit.',
         '(function (wurzel) {',
         '  "use strict";',
         '  // Takes the colour table, answers the drawing routines of the controls.',
         '  wurzel.QivRegler = function (farben) {',
         '    var START = 0.75 * Math.PI, BOGEN = 1.5 * Math.PI;',
         '    function knopf(g, x, y, r, t, aktiv) {',
         '      t = Math.max(0, Math.min(1, t));',
         '      g.lineCap = "round";',
         '      g.lineWidth = Math.max(2, r * 0.16);',
         '      g.strokeStyle = farben.line;',
         '      g.beginPath(); g.arc(x, y, r, START, START + BOGEN); g.stroke();',
         '      g.strokeStyle = aktiv ? farben.pink : farben.modul;',
         '      g.beginPath(); g.arc(x, y, r, START, START + BOGEN * t); g.stroke();',
         '      var w = START + BOGEN * t;',
         '      g.strokeStyle = farben.fg;',
         '      g.beginPath(); g.moveTo(x + Math.cos(w) * r * 0.3, y + Math.sin(w) * r * 0.3);',
         '      g.lineTo(x + Math.cos(w) * r * 0.8, y + Math.sin(w) * r * 0.8); g.stroke();',
         '    }',
         '    function schieber(g, x, y, b, h, t) {',
         '      t = Math.max(0, Math.min(1, t));',
         '      g.fillStyle = farben.line; g.fillRect(x, y, b, h);',
         '      g.fillStyle = farben.modul; g.fillRect(x, y, b * t, h);',
         '    }',
         '    function schalter(g, x, y, b, h, an, text) {',
         '      g.fillStyle = an ? farben.lime : farben.card; g.fillRect(x, y, b, h);',
         '      g.strokeStyle = farben.line; g.lineWidth = 1; g.strokeRect(x + 0.5, y + 0.5, b - 1, h - 1);',
         '      if (text) {',
         '        g.fillStyle = an ? farben.ink : farben.fg;',
         '        g.textAlign = "center"; g.textBaseline = "middle";',
         '        g.fillText(text, x + b / 2, y + h / 2);',
         '      }',
         '    }',
         '    function pegel(g, x, y, b, h, t) {',
         '      t = Math.max(0, Math.min(1, t));',
         '      g.fillStyle = farben.card; g.fillRect(x, y, b, h);',
         '      g.fillStyle = t > 0.9 ? farben.red : farben.lime; g.fillRect(x, y + h * (1 - t), b, h * t);',
         '    }',
         '    return { knopf: knopf, schieber: schieber, schalter: schalter, pegel: pegel };',
         '  };',
         '})(typeof window !== "undefined" ? window : globalThis);',
         '']
    return '\n'.join(z)


def texte():
    return [(os.path.join(WURZEL, 'web', 'surlow', 'qiv_design.js'), design_js()),
            (os.path.join(WURZEL, 'web', 'surlow', 'qiv_regler.js'), regler_js())]


def main(argv):
    if '--binaer' in argv:
        ordner = argv[argv.index('--binaer') + 1]
        os.makedirs(ordner, exist_ok=True)
        for name, daten in medien().items():
            pfad = os.path.join(ordner, name)
            try:
                with open(pfad, 'rb') as f:
                    if f.read() == daten:
                        continue
            except OSError:
                pass
            with open(pfad, 'wb') as f:
                f.write(daten)
        return 0
    if '--pruefe' in argv:
        a, b = medien(), medien()
        groessen = {'wood.wav': 43244, 'water.wav': 78764, 'teeth.wav': 46124, 'film.gray': 589824}
        for name, g in groessen.items():
            if a[name] != b[name]:
                print(name + ': two runs differ', file=sys.stderr)
                return 1
            if len(a[name]) != g:
                print('%s: %d bytes, not %d' % (name, len(a[name]), g), file=sys.stderr)
                return 1
    return schreibe_oder_pruefe(texte(), 'tools/surlow/surlow_daten.py', argv)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
