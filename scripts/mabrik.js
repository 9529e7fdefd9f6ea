// Mabrik: a 16-step tone row in an additive meter. The row gives scale
// degrees or rests, the meter groups and accents the steps, and every colour
// (phase voice, clusters, slides, stutters, radio jumps) is decided by a
// seeded hash, so the same settings and position always play the same notes.
// The host layer (musterschicht.js) is joined behind this file.

var PARAMS = [
    { id: 'meter', name: 'Meter', min: 0, max: 11, init: 1 },
    { id: 'rate', name: 'Rate', min: 0, max: 4, init: 1 },
    { id: 'mode', name: 'Mode', min: 0, max: 7, init: 0 },
    { id: 'root', name: 'Root', min: 0, max: 11, init: 0 },
    { id: 'octave', name: 'Octave', min: 0, max: 7, init: 3 },
    { id: 'density', name: 'Density', min: 0, max: 100, init: 75 },
    { id: 'phase', name: 'Phase', min: 0, max: 100, init: 20 },
    { id: 'cluster', name: 'Cluster', min: 0, max: 100, init: 10 },
    { id: 'slide', name: 'Slide', min: 0, max: 100, init: 20 },
    { id: 'stutter', name: 'Stutter', min: 0, max: 100, init: 10 },
    { id: 'radio', name: 'Radio', min: 0, max: 100, init: 10 },
    { id: 'fall', name: 'Fall', min: 0, max: 7, init: 0 },
    { id: 'gate', name: 'Gate', min: 0, max: 100, init: 60 },
    { id: 'seed', name: 'Seed', min: 0, max: 999, init: 7 },
    { id: 'mute', name: 'Mute', min: 0, max: 1, init: 0 },
    { id: 'g_folgen', name: 'Follow Maestrel', min: 0, max: 1, init: 1 }
];

var HOST = { quelle: 'QIV_Mabrik', slot: 'p_mabrik', slotSet: true, bus: 3 };

var Mabrik = (function () {
    var LEN = 16, BAR = 768;
    var RATES = [96, 48, 64, 32, 24];
    var RATE_NAMES = ['1/8', '1/16', '1/8T', '1/16T', '1/32'];
    var METERS = [[4, 4, 4, 4], [3, 3, 2], [2, 2, 3], [3, 2], [3, 3, 4, 3, 3], [5, 5, 6], [3, 2, 2, 3, 2],
                  [2, 2, 2, 3], [4, 4, 4, 3], [3, 3, 3, 3, 2, 2], [7, 7], [2, 3, 2, 3, 2, 3]];
    var MODES = [
        ['OCTATONIC H-W', 'OCT H-W', [0, 1, 3, 4, 6, 7, 9, 10]],
        ['OCTATONIC W-H', 'OCT W-H', [0, 2, 3, 5, 6, 8, 9, 11]],
        ['WHOLE TONE', 'WHOLE', [0, 2, 4, 6, 8, 10]],
        ['LIMITED 3', 'LTD 3', [0, 2, 3, 4, 6, 7, 8, 10, 11]],
        ['LIMITED 4', 'LTD 4', [0, 1, 2, 5, 6, 7, 8, 11]],
        ['LIMITED 6', 'LTD 6', [0, 2, 4, 5, 6, 8, 10, 11]],
        ['AEOLIAN', 'AEOLIAN', [0, 2, 3, 5, 7, 8, 10]],
        ['CHROMATIC', 'CHROMA', [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]]
    ];
    var DEFAULT_ROW = [0, 3, 5, 2, 7, -1, 9, 4, 6, 10, 7, 12, -1, 11, 14, 8];

    var h = musterHash;

    function hex2(v) { var s = (v & 255).toString(16); return s.length < 2 ? '0' + s : s; }

    function encode(row) {
        var s = 'MBR1';
        for (var i = 0; i < LEN; i++)
            s += hex2(row[i] < 0 ? 255 : row[i]);
        return s;
    }

    function decode(text) {
        var m = /MBR1([0-9a-fA-F]*)/.exec(String(text));
        if (!m || m[1].length !== 2 * LEN)
            return null;
        var row = [];
        for (var i = 0; i < LEN; i++) {
            var v = parseInt(m[1].substr(2 * i, 2), 16);
            if (v === 255)
                row.push(-1);
            else if (v >= 0 && v <= 15)
                row.push(v);
            else
                return null;
        }
        return row;
    }

    // Where step i of a meter falls: its group and whether the group begins there.
    function gruppe(meter, i) {
        var g = METERS[meter], a = 0;
        for (var k = 0; k < g.length; k++) {
            if (i < a + g[k])
                return { index: k, start: i === a };
            a += g[k];
        }
        return { index: g.length - 1, start: false };
    }
    function laenge(meter) {
        var g = METERS[meter], s = 0;
        for (var k = 0; k < g.length; k++)
            s += g[k];
        return s;
    }

    function jaccard(a, b) {
        var u = 0, s = 0;
        for (var pc = 0; pc < 12; pc++) {
            var x = a.indexOf(pc) >= 0, y = b.indexOf(pc) >= 0;
            if (x || y)
                u++;
            if (x && y)
                s++;
        }
        return u ? s / u : 0;
    }

    // The scale in use: the own mode on the root, or a followed leader's scale
    // when it fits twelve semitones, else the closest mode.
    function skala(S, fremd) {
        var base = (S.octave + 1) * 12;
        if (fremd) {
            var rootPc = ((fremd.root % 12) + 12) % 12;
            var st = fremd.stufen.slice(0, fremd.stufen.length - 1);
            var pcs = [], gut = Math.abs(fremd.period - 1200) <= 6 && st.length >= 3 && st.length <= 12;
            for (var i = 0; i < st.length; i++) {
                var r = Math.round(st[i] / 100);
                if (Math.abs(st[i] - r * 100) > 50 || pcs.indexOf(r) >= 0 || r > 11)
                    gut = false;
                if (pcs.indexOf(r % 12) < 0)
                    pcs.push(r % 12);
            }
            if (gut && pcs[0] === 0)
                return { set: pcs, base: base + rootPc, name: fremd.name, mapped: false, rootPc: rootPc };
            var best = 0, bw = -1;
            for (var m = 0; m < MODES.length; m++) {
                var w = jaccard(pcs, MODES[m][2]);
                if (w > bw) {
                    bw = w;
                    best = m;
                }
            }
            return { set: MODES[best][2], base: base + rootPc, name: MODES[best][0], mapped: true, rootPc: rootPc };
        }
        return { set: MODES[S.mode][2], base: base + S.root, name: MODES[S.mode][0], mapped: false, rootPc: S.root };
    }

    function tonhoehe(sk, d) {
        var n = sk.set.length;
        var o = Math.floor(d / n), k = d - o * n;
        var p = sk.base + sk.set[k] + 12 * o;
        return p < 0 ? 0 : (p > 127 ? 127 : p);
    }

    // The notes of global step g: [{t, p, v, len, role, value, radio}], t absolute in ticks.
    function schritt(S, row, sk, g) {
        var step = RATES[S.rate], L = laenge(S.meter), seed = S.seed;
        var t0 = g * step, i = g % L, rep = Math.floor(g / L), n = sk.set.length;
        var p = S.density / 100, f = S.fall;
        var shift = f > 0 ? -(rep % (f + 1)) : 0;
        var gate = Math.max(1, Math.round(step * (0.12 + S.gate / 100)));
        var gr = gruppe(S.meter, i);
        var rk = rep * 32 + gr.index, rot = 0, trit = false;
        if (S.radio > 0 && h(seed, rk, 5, 1) < S.radio / 100) {
            if (h(seed, rk, 6, 1) < 0.5)
                rot = 1 + Math.floor(h(seed, rk, 7, 1) * (L - 1));
            else
                trit = true;
        }
        var radio = rot > 0 || trit;
        var aus = [];
        function fold(v) { return v % (3 * n); }
        function hoch(d, plus) {
            var q = tonhoehe(sk, d) + plus;
            return q < 0 ? 0 : (q > 127 ? 127 : q);
        }
        function vel(v) { return v < 1 ? 1 : (v > 127 ? 127 : v); }
        var v = row[(i + rot) % LEN];
        if (v >= 0 && (gr.start || p >= 1 || h(seed, g, 1, 0) < p)) {
            var pitch = hoch(fold(v) + shift, trit ? 6 : 0);
            var ve = vel(Math.round(62 + h(seed, g, 2, 0) * 22 + (gr.start ? 20 : 0)));
            if (h(seed, g, 9, 0) < S.slide / 100) {
                var k = 1 + Math.floor(h(seed, g, 10, 0) * 4);
                var unten = h(seed, g, 11, 0) < 0.5;
                var sp = Math.max(2, Math.floor(step / (2 * (k + 1))));
                for (var j = 0; j < k; j++) {
                    var gp = pitch + (unten ? -(k - j) : (k - j));
                    if (gp >= 0 && gp <= 127)
                        aus.push({ t: t0 + j * sp, p: gp, v: vel(Math.round(0.6 * ve)), len: sp, role: 3, value: v, radio: radio });
                }
                aus.push({ t: t0 + k * sp, p: pitch, v: ve, len: gate, role: 0, value: v, radio: radio });
            } else if (h(seed, g, 12, 0) < S.stutter / 100
                       && Math.floor(step / (3 + Math.floor(h(seed, g, 13, 0) * 3))) >= 2) {
                var r = 2 + Math.floor(h(seed, g, 13, 0) * 3);
                var abst = Math.floor(step / (r + 1));
                var lang = Math.max(1, Math.round(0.7 * abst));
                aus.push({ t: t0, p: pitch, v: ve, len: lang, role: 0, value: v, radio: radio });
                for (var w = 1; w <= r; w++)
                    aus.push({ t: t0 + w * abst, p: pitch, v: vel(Math.round(ve * (1 - 0.12 * w))), len: lang,
                               role: 4, value: v, radio: radio });
            } else {
                aus.push({ t: t0, p: pitch, v: ve, len: gate, role: 0, value: v, radio: radio });
                if (h(seed, g, 14, 0) < S.cluster / 100) {
                    var off = [-1, 1, 2, -2][Math.min(3, Math.floor(h(seed, g, 15, 0) * 4))];
                    var cp = pitch + off;
                    if (cp >= 0 && cp <= 127)
                        aus.push({ t: t0, p: cp, v: vel(Math.round(0.8 * ve)), len: gate, role: 2, value: v, radio: radio });
                }
            }
        }
        if (S.phase > 0) {
            var nb = 1 + Math.floor((100 - S.phase) * 4 / 101);
            var slip = Math.floor(Math.floor(t0 / BAR) / nb);
            var v2 = row[(i + slip) % LEN];
            if (v2 >= 0 && (p >= 1 || h(seed, g, 3, 0) < p))
                aus.push({ t: t0, p: hoch(fold(v2) + shift + n, 0), v: vel(Math.round(0.8 * (58 + h(seed, g, 4, 0) * 18))),
                           len: gate, role: 1, value: v2, radio: false });
        }
        return aus;
    }

    function slipVon(S, g) {
        if (S.phase <= 0)
            return 0;
        var nb = 1 + Math.floor((100 - S.phase) * 4 / 101);
        return Math.floor(Math.floor(g * RATES[S.rate] / BAR) / nb);
    }

    // A new row from the seed and a counter: a random walk with some rests.
    function lorrim(seed, zaehler) {
        var row = [], x = 2 + Math.floor(h(seed, zaehler, 40, 3) * 9);
        for (var i = 0; i < LEN; i++) {
            if (i > 0)
                x = Math.max(0, Math.min(15, Math.round(x + (h(seed, zaehler, 41 + i, 3) - 0.5) * 9)));
            row.push(h(seed, zaehler, 60 + i, 3) < 0.12 ? -1 : x);
        }
        return row;
    }

    return { LEN: LEN, BAR: BAR, RATES: RATES, RATE_NAMES: RATE_NAMES, METERS: METERS, MODES: MODES,
             DEFAULT_ROW: DEFAULT_ROW, h: h, encode: encode, decode: decode, gruppe: gruppe, laenge: laenge,
             skala: skala, tonhoehe: tonhoehe, schritt: schritt, slipVon: slipVon, lorrim: lorrim };
})();

var row = Mabrik.DEFAULT_ROW.slice();
var undoRow = null;
var lorrimZaehler = 0;
var malt = false;

function mabrikSkala() { return Mabrik.skala(settings, folger.skala()); }

function geraetSchrittLaenge() { return Mabrik.RATES[settings.rate]; }

function geraetSchritt(g, spielen) {
    var L = Mabrik.laenge(settings.meter);
    outlet(1, 'phase', g % L);
    if (g % L === 0)
        outlet(1, 'slip', Mabrik.slipVon(settings, g));
    if (!spielen)
        return;
    var noten = Mabrik.schritt(settings, row, mabrikSkala(), g);
    for (var i = 0; i < noten.length; i++) {
        var n = noten[i];
        planeNote(n.t, n.p, n.v, n.len);
        outlet(1, 'note', g % L, n.value, n.role, n.p, n.radio ? 1 : 0);
    }
}

function geraetReaktion(id) {
    if (id === 'mute')
        panic();
    else if (id === 'mode' || id === 'root' || id === 'octave' || id === 'meter')
        alleAus();
    else if (id === 'rate') {
        alleAus();
        schrittReset();
    } else if (id === 'fall' || id === 'phase' || id === 'seed')
        alleAus();
}

function merken() { undoRow = row.slice(); }

function geraetAktion(name, a) {
    if (name === 'clear') {
        merken();
        for (var i = 0; i < Mabrik.LEN; i++)
            row[i] = -1;
        nutzerGeaendert();
    } else if (name === 'lorrim') {
        merken();
        row = Mabrik.lorrim(settings.seed, lorrimZaehler);
        lorrimZaehler++;
        nutzerGeaendert();
    } else if (name === 'undo') {
        if (!undoRow)
            return;
        var r = row;
        row = undoRow;
        undoRow = r;
        nutzerGeaendert();
    } else if (name === 'paint') {
        if (!malt) {
            merken();
            malt = true;
        }
        for (var k = 0; k + 1 < a.length; k += 2) {
            var s = Math.round(Number(a[k])), v = Math.round(Number(a[k + 1]));
            if (s >= 0 && s < Mabrik.LEN && isFinite(v))
                row[s] = v < 0 ? -1 : Math.min(15, v);
        }
        nutzerSeitStart = true;
    } else if (name === 'paintend') {
        malt = false;
        nutzerGeaendert();
    } else {
        return;
    }
    sendState();
}

function geraetText() { return Mabrik.encode(row); }

function geraetLaden(text) {
    var d = Mabrik.decode(text);
    if (!d)
        return false;
    row = d;
    return true;
}

function geraetReset() {}

function geraetSkala() { alleAus(); }

function geraetEigeneSkala() {
    return NOTENNAMEN[settings.root] + ' ' + Mabrik.MODES[settings.mode][0];
}

function geraetStatus() {
    var sk = mabrikSkala();
    return { row: row, phase: lastTick >= 0 ? Math.floor(lastTick / Mabrik.RATES[settings.rate]) % Mabrik.laenge(settings.meter) : 0,
             slip: Mabrik.slipVon(settings, Math.max(0, Math.floor(lastTick / Mabrik.RATES[settings.rate]))),
             undo: undoRow !== null, lorrim: lorrimZaehler, scale: sk.name, set: sk.set, mapped: sk.mapped };
}
