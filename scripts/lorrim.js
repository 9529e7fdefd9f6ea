// Lorrim: a drawn line of 48 columns over 16 gated steps, read in a scale
// colour and doubled by parallel chords or arpeggios, under a pedal, with
// gamelan ornaments on a short cycle of their own, clouds that thin the line,
// a slow tide that lifts it and mirrored echoes. Every random choice is the
// seeded hash, so a setting always plays the same way. The preset table is
// generated (lorrim_presets.js, joined before this file).

var PARAMS = [
    { id: 'color', name: 'Color', min: 0, max: 7, init: 0 },
    { id: 'root', name: 'Root', min: 0, max: 11, init: 0 },
    { id: 'octave', name: 'Octave', min: 0, max: 7, init: 3 },
    { id: 'rate', name: 'Rate', min: 0, max: 4, init: 1 },
    { id: 'planing', name: 'Planing', min: 0, max: 5, init: 3 },
    { id: 'pedal', name: 'Pedal', min: 0, max: 8, init: 2 },
    { id: 'gamelan', name: 'Gamelan', min: 0, max: 100, init: 25 },
    { id: 'cycle', name: 'Cycle', min: 0, max: 2, init: 1 },
    { id: 'breath', name: 'Breath', min: 0, max: 100, init: 40 },
    { id: 'haze', name: 'Haze', min: 0, max: 100, init: 50 },
    { id: 'clouds', name: 'Clouds', min: 0, max: 100, init: 70 },
    { id: 'tide', name: 'Tide', min: 0, max: 100, init: 30 },
    { id: 'reflets', name: 'Reflets', min: 0, max: 100, init: 20 },
    { id: 'seed', name: 'Seed', min: 0, max: 999, init: 7 },
    { id: 'mute', name: 'Mute', min: 0, max: 1, init: 0 },
    { id: 'g_folgen', name: 'Follow Maestrel', min: 0, max: 1, init: 1 },
    { id: 'arp', name: 'Arp', min: 0, max: 3, init: 0 },
    { id: 'notes', name: 'Notes', min: 0, max: 3, init: 1 }
];

var HOST = { quelle: 'QIV_Lorrim', slot: 'p_ferovin', slotSet: false, bus: 3 };

var Ferovin = (function () {
    var COLS = 48, STEPS = 16, BAR = 768;
    var RATES = [192, 96, 48, 64, 32];
    var RATE_NAMES = ['1/4', '1/8', '1/16', '1/8T', '1/16T'];
    var CYCLES = [5, 7, 9];
    var COLORS = [
        ['WHOLE-TONE', 'WHOLE', [0, 2, 4, 6, 8, 10]],
        ['PENTATONIC', 'PENTA', [0, 2, 4, 7, 9]],
        ['OCTATONIC', 'OCTA', [0, 2, 3, 5, 6, 8, 9, 11]],
        ['ACOUSTIC', 'ACOUS', [0, 2, 4, 6, 7, 9, 10]],
        ['LYDIAN', 'LYDIAN', [0, 2, 4, 6, 7, 9, 11]],
        ['DORIAN', 'DORIAN', [0, 2, 3, 5, 7, 9, 10]],
        ['AEOLIAN', 'AEOLIAN', [0, 2, 3, 5, 7, 8, 10]],
        ['MIXOLYDIAN', 'MIXOL', [0, 2, 4, 5, 7, 9, 10]]
    ];
    var PLANING = ['OFF', '4THS', '5THS', 'TRIADS', '7THS', '9THS'];
    var ARPS = ['CHORD', 'UP', 'WAVE', 'MOONLIGHT'];
    var NOTES = [2, 3, 4, 6];
    var MOTIFS = [
        ['LONG ARC', [-1, 84, -1, -1, 76, -1, 68, 72, -1, -1, 60, -1, 52, 56, -1, -1]],
        ['FLOATING LINE', [55, 65, 75, 65, -1, 75, 85, 75, 65, -1, 55, 65, 45, 55, -1, -1]],
        ['SMALL ANSWER', [60, 68, 76, -1, -1, -1, 48, 56, -1, -1, -1, -1, 64, 56, -1, -1]],
        ['OPEN MOONLIGHT', [12, 40, 62, 78, 92, 78, 62, 40, 18, 46, 68, 84, -1, 68, 46, -1]],
        ['FALLING PAIRS', [90, 76, -1, 80, 66, -1, 70, 56, -1, 60, 46, -1, 50, 36, -1, -1]]
    ];
    var SHAPES = ['INVERT', 'MIRROR IN TIME', 'ROTATE LEFT', 'ROTATE RIGHT', 'WIDEN', 'NARROW', 'VARY'];
    var ALL_GATES = 0xffff;
    var PRESETS = LORRIM_PRESETS.map(function (x) {
        var v = {};
        for (var i = 0; i < LORRIM_PRESET_KEYS.length; i++)
            v[LORRIM_PRESET_KEYS[i]] = x[1][i];
        return { name: x[0], values: v };
    });

    var h = musterHash;

    function defaultLine() {
        var l = [];
        for (var i = 0; i < COLS; i++) {
            var v = Math.round(50 + 30 * Math.sin(3 * Math.PI * i / 48) + 11 * Math.sin(8 * Math.PI * i / 48 + 1));
            l.push((i >= 21 && i <= 23) || i >= 45 ? -1 : Math.max(4, Math.min(95, v)));
        }
        return l;
    }

    function hex2(v) { var s = (v & 255).toString(16); return s.length < 2 ? '0' + s : s; }
    function encode(line, gates) {
        var s = 'FRV2';
        for (var i = 0; i < COLS; i++)
            s += line[i] < 0 ? 'ff' : hex2(line[i]);
        var g = (gates & ALL_GATES).toString(16);
        while (g.length < 4)
            g = '0' + g;
        return s + g;
    }
    // {line, gates} or null; the older form without gates has all on.
    function decode(text) {
        var m = /^FRV([12])([0-9a-fA-F]*)$/.exec(String(text).trim());
        if (!m)
            return null;
        var zwei = m[1] === '2', d = m[2];
        if (d.length !== 2 * COLS + (zwei ? 4 : 0))
            return null;
        var line = [];
        for (var i = 0; i < COLS; i++) {
            var v = parseInt(d.substr(2 * i, 2), 16);
            if (v === 255)
                v = -1;
            else if (!(v >= 0 && v <= 99))
                return null;
            line.push(v);
        }
        return { line: line, gates: zwei ? parseInt(d.substr(2 * COLS, 4), 16) : ALL_GATES };
    }

    // The step's height: its first drawn column, or -1.
    function height(line, i) {
        for (var k = 0; k < 3; k++)
            if (line[3 * i + k] >= 0)
                return line[3 * i + k];
        return -1;
    }
    function nearestColumn(line, c) {
        for (var d = 0; d < COLS; d++) {
            if (c - d >= 0 && line[c - d] >= 0)
                return line[c - d];
            if (c + d < COLS && line[c + d] >= 0)
                return line[c + d];
        }
        return -1;
    }

    function jaccard(a, b) {
        var n = 0, u = {};
        for (var i = 0; i < a.length; i++)
            u[a[i]] = 1;
        for (var j = 0; j < b.length; j++) {
            if (u[b[j]])
                n++;
            u[b[j]] = 1;
        }
        return n / Object.keys(u).length;
    }

    // The set of pitch classes in use: the colour, or a followed leader's
    // scale when it is a 12-tone scale of 3 to 9 classes, else the colour
    // most like it.
    function scale(S, fremd) {
        var col = COLORS[S.color];
        var rootPc = S.root;
        if (fremd) {
            rootPc = ((fremd.root % 12) + 12) % 12;
            var pcs = [];
            var stufen = fremd.stufen.slice(0, fremd.stufen.length - 1);
            for (var i = 0; i < stufen.length; i++) {
                var pc = ((Math.round(stufen[i] * 1200 / fremd.period / 100) % 12) + 12) % 12;
                if (pcs.indexOf(pc) < 0)
                    pcs.push(pc);
            }
            pcs.sort(function (a, b) { return a - b; });
            var eben = Math.abs(fremd.period - 1200) <= 6 && stufen.every(function (c) {
                return Math.abs(c - 100 * Math.round(c / 100)) < 1;
            });
            if (eben && pcs.length >= 3 && pcs.length <= 9 && pcs[0] === 0)
                return { set: pcs, base: (S.octave + 1) * 12 + rootPc, name: fremd.name, mapped: false, color: -1 };
            var best = 0, bw = -1;
            for (var c = 0; c < COLORS.length; c++) {
                var w = jaccard(pcs, COLORS[c][2]);
                if (w > bw) {
                    bw = w;
                    best = c;
                }
            }
            return { set: COLORS[best][2], base: (S.octave + 1) * 12 + rootPc, name: COLORS[best][0], mapped: true,
                     color: best };
        }
        return { set: col[2], base: (S.octave + 1) * 12 + rootPc, name: col[0], mapped: false, color: S.color };
    }

    function fold(p) {
        if (p > 127)
            return 116 + ((p - 116) % 12);
        if (p < 0)
            return ((p % 12) + 12) % 12;
        return p;
    }
    function pitch(sk, d) {
        var n = sk.set.length;
        return fold(sk.base + sk.set[((d % n) + n) % n] + 12 * Math.floor(d / n));
    }

    function iv(s, n) { return Math.max(1, Math.round(s * n / 12)); }
    function planing(mode, n) {
        var t = iv(3.5, n);
        switch (mode) {
        case 1: return [iv(5, n)];
        case 2: return [iv(7, n)];
        case 3: return [t, 2 * t];
        case 4: return [t, 2 * t, 3 * t];
        case 5: return [t, 2 * t, 3 * t, 4 * t];
        default: return [];
        }
    }
    function tideAt(t) { return (1 - Math.cos(2 * Math.PI * t / (8 * BAR))) / 2; }

    // Chord tones below the melody degree for the arpeggios, ascending.
    function chordBelow(S, n, deg) {
        var offs = planing(S.planing, n);
        if (!offs.length)
            offs = planing(3, n);
        function sammle(span) {
            var r = [];
            for (var o = 0; o < offs.length; o++)
                for (var k = 0; k < 3; k++) {
                    var d = deg - offs[o] - k * n;
                    if (d < deg && d >= deg - span && r.indexOf(d) < 0)
                        r.push(d);
                }
            return r.sort(function (a, b) { return a - b; });
        }
        var r = sammle(n);
        return r.length < 3 ? sammle(2 * n) : r;
    }

    // All notes of step g: [{t, p, v, len, role}], role 0 melody, 1 chord,
    // 2 arpeggio, 3 reflet, 4 gamelan, 5 pedal.
    function step(S, line, gates, sk, g) {
        var L = RATES[S.rate], t0 = g * L, i = g % STEPS, n = sk.set.length, seed = S.seed;
        var hz = S.haze / 100, ta = S.tide / 100, vh = 1 - 0.35 * hz;
        var out = [];
        function add(t, d, v, len, role) {
            out.push({ t: t, p: pitch(sk, d), v: Math.max(1, Math.min(127, Math.round(v))), len: Math.max(1, Math.round(len)),
                       role: role });
        }
        if (S.pedal > 0) {
            var per = S.pedal * BAR;
            if (Math.floor(t0 / per) !== Math.floor((t0 - 1) / per) || t0 === 0) {
                var pp = sk.base - 24;
                if (pp < 0)
                    pp = ((pp % 12) + 12) % 12;
                var ende = (Math.floor(t0 / per) + 1) * per;
                out.push({ t: t0, p: pp, v: 52, len: ende - t0, role: 5 });
            }
        }
        var hi = height(line, i);
        var tide = tideAt(t0);
        var shift = Math.round(tide * ta * n);
        if (((gates >> i) & 1) && hi >= 0) {
            var cp = Math.max(0, Math.min(1, S.clouds / 100 * (1 - 0.5 * ta + ta * tide)));
            if (cp >= 1 || h(seed, g, 1, 0) < cp) {
                var bd = Math.min(2 * n - 1, Math.floor(hi / 100 * 2 * n));
                var deg = bd + shift;
                var off = Math.round(Math.sin(Math.PI * i / 16) * 0.42 * L * S.breath / 100);
                var vel = Math.round((62 + h(seed, g, 2, 0) * 26 + (i % 4 === 0 ? 10 : 0)) * vh);
                var len = Math.max(1, Math.round(L * (0.55 + 2.6 * hz)));
                var tm = t0 + off;
                add(tm, deg, vel, len, 0);
                if (S.arp === 0) {
                    var offs = planing(S.planing, n);
                    for (var o = 0; o < offs.length; o++)
                        add(tm, deg - offs[o], vel - 12, len, 1);
                } else if (S.arp === 3) {
                    // Six-tone figures over an anchor that walks the chord tones,
                    // one figure over three steps, two tones a step.
                    var ch = chordBelow(S, n, deg);
                    var fig = Math.floor(g / 3), part = g % 3;
                    var anchor = ch[fig % ch.length] - n;
                    var tones = [0, iv(7, n), n, n + iv(3.5, n), n + iv(7, n), 2 * n];
                    for (var k = 0; k < 2; k++) {
                        var q = part * 2 + k, d = anchor + tones[q];
                        var dd = d;
                        while (dd >= deg && dd - n >= anchor)
                            dd -= n;
                        if (dd >= deg)
                            continue;
                        var lm = q === 0 ? Math.max(Math.round(L * (1.6 + 4.4 * hz)), Math.round(L * (3 + 5 * hz)))
                                         : Math.round(L * (1.6 + 4.4 * hz));
                        add(tm + Math.round(k * L / 2), dd, vel * (0.4 + 0.42 * q / 5), lm, 2);
                    }
                } else {
                    var ct = chordBelow(S, n, deg), N = NOTES[S.notes], m = ct.length;
                    for (var a = 0; a < N; a++) {
                        var idx;
                        if (S.arp === 1)
                            idx = a % m;
                        else {
                            var P = Math.max(1, 2 * (m - 1)), c = (g * N + a) % P;
                            idx = m === 1 ? 0 : (c < m ? c : P - c);
                        }
                        add(tm + Math.round(a * L / N), ct[idx], vel * (0.4 + 0.42 * idx / Math.max(1, m - 1)),
                            Math.max(1, L / N * (0.9 + hz)), 2);
                    }
                }
                if (h(seed, g, 7, 0) < S.reflets / 100)
                    add(t0 + 2 * L + off, (2 * n - 1) - bd + n + shift, 0.55 * vel, len, 3);
            }
        }
        if (S.gamelan > 0) {
            var cy = CYCLES[S.cycle], j = g % cy;
            if (h(seed, j, 3, S.cycle) < 0.6 && h(seed, g, 5, 0) < S.gamelan / 100) {
                var gh = nearestColumn(line, Math.floor(j / cy * COLS));
                if (gh >= 0) {
                    var gd = Math.floor(gh / 100 * n) + n + 2 * Math.floor(h(seed, j, 6, S.cycle) * 3);
                    add(t0, gd, (38 + h(seed, g, 8, 0) * 22) * vh, L / 2, 4);
                }
            }
        }
        return out;
    }

    // A new line from the seed and a counter: a damped walk under a slow
    // swell, a tenth of the steps left empty.
    function lorrim(seed, z) {
        var l = [], x = 30 + h(seed, z, 11, 4) * 40, d = 0, ph = h(seed, z, 12, 4) * 2 * Math.PI;
        for (var i = 0; i < COLS; i++) {
            d = 0.8 * d + (h(seed, z, 20 + i, 4) - 0.5) * 14;
            x = Math.max(3, Math.min(96, x + d));
            var v = Math.round(Math.max(3, Math.min(96, x + 10 * Math.sin(2 * Math.PI * i / COLS + ph))));
            l.push(h(seed, z, 80 + Math.floor(i / 3), 4) < 0.1 ? -1 : v);
        }
        return l;
    }

    // A shape of the line; {line, gates}, or null when nothing changes.
    function shape(k, line, gates, seed, z) {
        var l = line.slice(), g = gates, lo = 99, hi = 0, s;
        for (var i = 0; i < COLS; i++)
            if (l[i] >= 0) {
                lo = Math.min(lo, l[i]);
                hi = Math.max(hi, l[i]);
            }
        var mitte = (lo + hi) / 2;
        switch (k) {
        case 0:
            l = l.map(function (v) { return v < 0 ? v : lo + hi - v; });
            break;
        case 1:
            l.reverse();
            g = 0;
            for (s = 0; s < STEPS; s++)
                if ((gates >> s) & 1)
                    g |= 1 << (STEPS - 1 - s);
            break;
        case 2:
            l = l.slice(3).concat(l.slice(0, 3));
            g = ((gates >> 1) | ((gates & 1) << 15)) & ALL_GATES;
            break;
        case 3:
            l = l.slice(COLS - 3).concat(l.slice(0, COLS - 3));
            g = ((gates << 1) | (gates >> 15)) & ALL_GATES;
            break;
        case 4:
        case 5:
            var f = k === 4 ? 1.25 : 0.8;
            l = l.map(function (v) { return v < 0 ? v : Math.max(0, Math.min(99, Math.round(mitte + (v - mitte) * f))); });
            break;
        case 6:
            for (s = 0; s < STEPS; s++)
                if (h(seed, s, 9, z) < 0.45) {
                    var dv = Math.round((h(seed, s, 10, z) * 2 - 1) * 14);
                    for (var c = 3 * s; c < 3 * s + 3; c++)
                        if (l[c] >= 0)
                            l[c] = Math.max(0, Math.min(99, l[c] + dv));
                }
            break;
        default:
            return null;
        }
        if (g === gates && l.join(',') === line.join(','))
            return null;
        return { line: l, gates: g };
    }

    return { COLS: COLS, STEPS: STEPS, BAR: BAR, RATES: RATES, RATE_NAMES: RATE_NAMES, CYCLES: CYCLES, COLORS: COLORS,
             PLANING: PLANING, ARPS: ARPS, NOTES: NOTES, MOTIFS: MOTIFS, SHAPES: SHAPES, PRESETS: PRESETS,
             ALL_GATES: ALL_GATES, h: h, defaultLine: defaultLine, encode: encode, decode: decode, height: height,
             nearestColumn: nearestColumn, jaccard: jaccard, scale: scale, pitch: pitch, planing: planing,
             tideAt: tideAt, step: step, lorrim: lorrim, shape: shape };
})();

var line = Ferovin.defaultLine();
var gates = Ferovin.ALL_GATES;
var undoLine = null;
var lorrimZaehler = 0;
var formZaehler = 0;
var presetNr = 0;
var malt = false;

function lorrimSkala() { return Ferovin.scale(settings, folger.skala()); }

function geraetSchrittLaenge() { return Ferovin.RATES[settings.rate]; }

function geraetSchritt(g, spielen) {
    outlet(1, 'phase', g % Ferovin.STEPS);
    if (!spielen)
        return;
    var noten = Ferovin.step(settings, line, gates, lorrimSkala(), g);
    for (var i = 0; i < noten.length; i++) {
        var n = noten[i];
        planeNote(n.t, n.p, n.v, n.len);
        outlet(1, 'note', g % Ferovin.STEPS, n.role, n.p, n.v);
    }
}

function geraetReaktion(id) {
    if (id === 'mute')
        panic();
    else if (id === 'rate') {
        alleAus();
        schrittReset();
    } else if (id === 'color' || id === 'root' || id === 'octave' || id === 'planing' || id === 'arp' || id === 'pedal')
        alleAus();
}

// The line is saved at once after every change.
function geaendert() {
    nutzerSeitStart = true;
    sichernJetzt();
}
function merken() { undoLine = { line: line.slice(), gates: gates }; }

function geraetAktion(name, a) {
    var i;
    if (name === 'preset') {
        var k = Math.round(Number(a[0])), pr = Ferovin.PRESETS[k];
        if (!pr)
            return;
        presetNr = k;
        for (var id in pr.values)
            edit(id, pr.values[id]);
    } else if (name === 'clear') {
        merken();
        for (i = 0; i < Ferovin.COLS; i++)
            line[i] = -1;
        geaendert();
    } else if (name === 'lorrim') {
        merken();
        line = Ferovin.lorrim(settings.seed, lorrimZaehler);
        lorrimZaehler++;
        geaendert();
    } else if (name === 'undo') {
        if (!undoLine)
            return;
        var u = undoLine;
        undoLine = { line: line, gates: gates };
        line = u.line;
        gates = u.gates;
        geaendert();
    } else if (name === 'motif') {
        var m = Ferovin.MOTIFS[Math.round(Number(a[0]))];
        if (!m)
            return;
        merken();
        for (i = 0; i < Ferovin.COLS; i++)
            line[i] = m[1][Math.floor(i / 3)];
        geaendert();
    } else if (name === 'shape') {
        var r = Ferovin.shape(Math.round(Number(a[0])), line, gates, settings.seed, formZaehler);
        if (!r)
            return;
        merken();
        formZaehler++;
        line = r.line;
        gates = r.gates;
        geaendert();
    } else if (name === 'gate') {
        // Switching a gate on over an empty step draws it at the nearest height.
        var s = Math.round(Number(a[0])), an = Number(a[1]) > 0;
        if (!(s >= 0 && s < Ferovin.STEPS) || (((gates >> s) & 1) === 1) === an)
            return;
        merken();
        if (an && Ferovin.height(line, s) < 0) {
            var hv = Ferovin.nearestColumn(line, 3 * s + 1);
            for (i = 3 * s; i < 3 * s + 3; i++)
                line[i] = hv < 0 ? 50 : hv;
        }
        gates = an ? (gates | (1 << s)) : (gates & ~(1 << s) & Ferovin.ALL_GATES);
        geaendert();
    } else if (name === 'paint') {
        if (!malt) {
            merken();
            malt = true;
        }
        for (var j = 0; j + 1 < a.length; j += 2) {
            var c = Math.round(Number(a[j])), v = Math.round(Number(a[j + 1]));
            if (c >= 0 && c < Ferovin.COLS && isFinite(v))
                line[c] = v < 0 ? -1 : Math.min(99, v);
        }
        nutzerSeitStart = true;
    } else if (name === 'paintend') {
        malt = false;
        geaendert();
    } else {
        return;
    }
    alleAus();
    sendState();
}

function geraetText() { return Ferovin.encode(line, gates); }

function geraetLaden(text) {
    var d = Ferovin.decode(text);
    if (!d)
        return false;
    line = d.line;
    gates = d.gates;
    return true;
}

function geraetSkala() { alleAus(); }

function geraetEigeneSkala() {
    return NOTENNAMEN[settings.root] + ' ' + Ferovin.COLORS[settings.color][0];
}

function geraetStatus() {
    var sk = lorrimSkala();
    return { line: line, gates: gates, undo: undoLine !== null, lorrim: lorrimZaehler, preset: presetNr,
             scale: sk.name, set: sk.set, mapped: sk.mapped,
             phase: lastTick >= 0 ? Math.floor(lastTick / Ferovin.RATES[settings.rate]) % Ferovin.STEPS : 0 };
}
