// Tilvane: an endless staircase walked by three walkers over one step table.
// The kernel (ovTick and what it calls) is a pure function of a configuration
// and a tick, so the planner, the editor and a jump in the transport agree.
// Around it: its own host layer (values in P, beats from "pos", a 20 ms planner
// and a 5 ms firer), live MIDI input, the step table in the save slot, and the
// follower module joined after this file.

var WALKER = [['wa_', 'Alpha'], ['wb_', 'Beta'], ['wg_', 'Gamma']];
var PDEF = (function () {
    var r = [
        ['o_stair', 'Stair', -7, 7, 1], ['o_dir', 'Direction', 0, 1, 0], ['o_fold', 'Fold', 0, 1, 0],
        ['o_voices', 'Voices', 1, 5, 3], ['o_lo', 'Range Low', 0, 127, 36], ['o_hi', 'Range High', 0, 127, 84],
        ['o_vel', 'Velocity', 0, 200, 100], ['o_rate', 'Rate', 0, 10, 5], ['o_swing', 'Swing', 0, 75, 0],
        ['o_len', 'Length', 2, 32, 16], ['o_restart', 'Restart', 0, 2, 0], ['o_phrase', 'Phrase Bars', 1, 16, 4],
        ['o_hor', 'Horizon', 0, 100, 0], ['o_morph', 'Morph', 0, 100, 0], ['o_mmode', 'Morph Mode', 0, 3, 0],
        ['o_mchain', 'Morph Chain', 1, 4, 1], ['o_mret', 'Morph Return', 0, 16, 0], ['o_seed', 'Seed', 0, 999, 1],
        ['o_dn', 'Day Night', 0, 1, 1], ['o_night', 'Night', 0, 100, 70], ['o_ninv', 'Night Invert', 0, 1, 0],
        ['o_glint', 'Glint', 0, 100, 60], ['o_gint', 'Glint Interval', 0, 3, 0], ['o_in', 'Input', 0, 4, 0],
        ['n_skala', 'Scale', 0, 23, 0], ['n_root', 'Root', 0, 127, 48], ['o_folgen', 'Follow', 0, 1, 1],
        ['o_stumm', 'Mute', 0, 1, 0]
    ];
    // suffix, label, min, max, defaults for Alpha, Beta, Gamma
    var w = [
        ['on', 'On', 0, 1, [1, 0, 0]], ['path', 'Path', 0, 4, [0, 1, 0]], ['jump', 'Jump', 1, 7, [3, 3, 3]],
        ['div', 'Divider', 1, 8, [1, 3, 1]], ['poly', 'Polymeter', 1, 8, [1, 4, 4]], ['off', 'Offset', 0, 31, [0, 0, 0]],
        ['tr', 'Transform', 0, 3, [0, 2, 0]], ['oct', 'Octave', -3, 3, [0, 0, -2]], ['vel', 'Velocity', 0, 200, [100, 100, 100]],
        ['gate', 'Gate', 10, 200, [100, 100, 100]], ['ch', 'Channel', 1, 16, [1, 1, 1]], ['tp', 'Transpose', -24, 24, [0, 0, 0]]
    ];
    for (var i = 0; i < 3; i++)
        for (var k = 0; k < w.length; k++)
            r.push([WALKER[i][0] + w[k][0], WALKER[i][1] + ' ' + w[k][1], w[k][2], w[k][3], w[k][4][i]]);
    r.push(['o_pedal', 'Pedal', 0, 100, 0]);
    return r.map(function (x) { return { k: x[0], n: x[1], mn: x[2], mx: x[3], d: x[4] }; });
})();

var RATEN = [1 / 8, 1 / 6, 1 / 4, 1 / 3, 3 / 8, 1 / 2, 2 / 3, 3 / 4, 1, 3 / 2, 2];
var RATENAMEN = ['1/32', '1/16T', '1/16', '1/8T', '1/16.', '1/8', '1/4T', '1/8.', '1/4', '1/4.', '1/2'];
var PFADE = ['Forward', 'Backward', 'Pendulum', 'Random', 'Jumper'];
var TRANSFORMEN = ['None', 'Retro', 'Invert', 'Retro-Inv'];
var NEUSTARTS = ['Off', 'Bar', 'Phrase'];
var MORPHARTEN = ['Mix', 'Rotate', 'Mirror', 'Swap'];
var GLINTE = ['Octave', 'Fifth', 'Third', 'Cluster'];
var EINGAENGE = ['Off', 'Transpose', 'Latch', 'Gate', 'Thru'];
var FELDER = ['on', 'deg', 'vel', 'gate', 'tie', 'prob', 'rat', 'mic'];
var FELDGRENZEN = { on: [0, 1], deg: [-24, 24], vel: [1, 127], gate: [5, 100], tie: [0, 1], prob: [0, 100],
                    rat: [1, 4], mic: [-50, 50] };

var SKALEN = [
    ['Major', [200, 400, 500, 700, 900, 1100, 1200]], ['Minor', [200, 300, 500, 700, 800, 1000, 1200]],
    ['Dorian', [200, 300, 500, 700, 900, 1000, 1200]], ['Phrygian', [100, 300, 500, 700, 800, 1000, 1200]],
    ['Lydian', [200, 400, 600, 700, 900, 1100, 1200]], ['Mixolydian', [200, 400, 500, 700, 900, 1000, 1200]],
    ['Locrian', [100, 300, 500, 600, 800, 1000, 1200]], ['Harmonic minor', [200, 300, 500, 700, 800, 1100, 1200]],
    ['Melodic minor', [200, 300, 500, 700, 900, 1100, 1200]], ['Major pentatonic', [200, 400, 700, 900, 1200]],
    ['Minor pentatonic', [300, 500, 700, 1000, 1200]], ['Blues', [300, 500, 600, 700, 1000, 1200]],
    ['Whole tone', [200, 400, 600, 800, 1000, 1200]],
    ['Chromatic', [100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200]],
    ['Hungarian minor', [200, 300, 600, 700, 800, 1100, 1200]], ['Double harmonic', [100, 400, 500, 700, 800, 1100, 1200]],
    ['Phrygian dominant', [100, 400, 500, 700, 800, 1000, 1200]],
    ['Octatonic W-H', [200, 300, 500, 600, 800, 900, 1100, 1200]],
    ['Octatonic H-W', [100, 300, 400, 600, 700, 900, 1000, 1200]], ['Hirajoshi', [200, 300, 700, 800, 1200]],
    ['In-Sen', [100, 500, 700, 1000, 1200]], ['Augmented', [300, 400, 700, 800, 1100, 1200]],
    ['Prometheus', [200, 400, 600, 900, 1000, 1200]], ['Diminished 7th', [300, 600, 900, 1200]]
];

var P = {};
var PSPEC = {};
(function () {
    for (var i = 0; i < PDEF.length; i++) {
        PSPEC[PDEF[i].k] = PDEF[i];
        P[PDEF[i].k] = PDEF[i].d;
    }
})();
var settings = P;
var HOST = { quelle: 'QIV_Ovelt3', bus: 1, folgen: 'o_folgen', nurMaestrel: true };

function pv(k, d) { return Object.prototype.hasOwnProperty.call(P, k) ? P[k] : d; }
function ganz(v) { return Math.round(Number(v)); }
function klemme(v, a, b) { return v < a ? a : (v > b ? b : v); }
function zahl(v) { var d = Number(v); return (typeof v === 'number' || (typeof v === 'string' && v !== '')) && isFinite(d); }
function modulo(a, m) { return ((a % m) + m) % m; }

// ---- kernel ------------------------------------------------------------

function khash(i, r) {
    var x = Math.imul((i | 0) + 1, 0x9E3779B1) ^ Math.imul((r | 0) + 7, 0x85EBCA6B);
    x ^= x >>> 15;
    x = Math.imul(x, 0x2C1B3C6D);
    x ^= x >>> 12;
    x = Math.imul(x, 0x297A2D39);
    x ^= x >>> 15;
    return (x >>> 0) / 4294967296;
}

function standardStufen() {
    var st = {};
    var an = [1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0];
    for (var f = 0; f < FELDER.length; f++)
        st[FELDER[f]] = [];
    for (var i = 0; i < 32; i++) {
        st.on.push(an[i % 16]);
        st.deg.push(i % 16);
        st.vel.push(100);
        st.gate.push(80);
        st.tie.push(0);
        st.prob.push(100);
        st.rat.push(1);
        st.mic.push(0);
    }
    return st;
}

// A step table from outside, or null when a field is missing or short.
function stufenLesen(o) {
    if (!o || typeof o !== 'object')
        return null;
    var st = {};
    for (var f = 0; f < FELDER.length; f++) {
        var k = FELDER[f], a = o[k], g = FELDGRENZEN[k];
        if (!a || typeof a.length !== 'number' || a.length < 32)
            return null;
        st[k] = [];
        for (var i = 0; i < 32; i++) {
            if (!zahl(a[i]))
                return null;
            st[k].push(klemme(ganz(a[i]), g[0], g[1]));
        }
    }
    return st;
}

// The scale of a configuration: c[0] = 0, then the step cents; period last.
function eigeneSkala(idx, root) {
    var s = SKALEN[klemme(ganz(idx), 0, SKALEN.length - 1)];
    var c = [0].concat(s[1].slice(0, s[1].length - 1));
    return { root: root, c: c, N: c.length, period: s[1][s[1].length - 1], name: s[0] };
}

function wp(cfg, w, k) { return cfg.v[WALKER[w][0] + k]; }
function wTakt(cfg, w) { return wp(cfg, w, 'poly') / wp(cfg, w, 'div'); }

function wPos(cfg, w, j) {
    var len = cfg.v.o_len, off = modulo(wp(cfg, w, 'off'), len);
    switch (wp(cfg, w, 'path')) {
    case 1: return modulo(off - j, len);
    case 2: {
        var per = 2 * (len - 1), k = modulo(j, per);
        return modulo(off + (k < len ? k : per - k), len);
    }
    case 3: return Math.min(len - 1, Math.floor(khash(cfg.v.o_seed * 17 + 3 * w + 5, j) * len));
    case 4: return modulo(off + j * wp(cfg, w, 'jump'), len);
    default: return modulo(off + j, len);
    }
}

var morphCache = {};
var IDENT = {}; // identity permutations by length; never changed by callers
function morphPerm(cfg, G) {
    var len = cfg.v.o_len, v = cfg.v;
    var q = v.o_mret > 0 ? modulo(G, v.o_mret) : G;
    var ident = IDENT[len];
    if (!ident) {
        ident = IDENT[len] = [];
        for (var i = 0; i < len; i++)
            ident.push(i);
    }
    if (v.o_morph === 0 || q <= 0)
        return ident;
    var key = [len, v.o_seed, v.o_morph, v.o_mmode, v.o_mchain].join(',');
    var c = morphCache[key];
    if (!c) {
        if (Object.keys(morphCache).length > 16)
            morphCache = {};
        c = morphCache[key] = [ident];
    }
    while (c.length <= q) {
        var e = c.length, perm = c[e - 1].slice(), s = v.o_seed;
        if (khash(s, 31 * e + 1) * 100 < v.o_morph)
            for (var k = 0; k < v.o_mchain; k++) {
                var h1 = khash(3 * s + k, 17 * e + 5), h2 = khash(5 * s + k + 1, 29 * e + 3), h3 = khash(s + 9, 5 * e + k);
                var op = v.o_mmode === 0 ? Math.floor(h3 * 3) : v.o_mmode - 1;
                if (op === 0) {
                    if (h1 < 0.5)
                        perm.push(perm.shift());
                    else
                        perm.unshift(perm.pop());
                } else if (op === 1) {
                    var a = Math.floor(h1 * len), b = Math.floor(h2 * len);
                    if (a > b) { var x = a; a = b; b = x; }
                    if (a === b) { if (b < len - 1) b++; else a--; }
                    var mitte = perm.slice(a, b + 1).reverse();
                    for (var m = 0; m < mitte.length; m++)
                        perm[a + m] = mitte[m];
                } else {
                    var i1 = Math.floor(h1 * len), i2 = Math.floor(h2 * len);
                    if (i1 === i2)
                        i2 = (i1 + 1) % len;
                    var y = perm[i1]; perm[i1] = perm[i2]; perm[i2] = y;
                }
            }
        c.push(perm);
    }
    return c[q];
}

// Walker w's tick j: its time in base steps, round, path position and step.
function wLesen(cfg, w, j) {
    var t = j * wTakt(cfg, w), len = cfg.v.o_len;
    var G = Math.floor(t / len + 1e-9);
    var pos = wPos(cfg, w, j);
    var p2 = (wp(cfg, w, 'tr') & 1) ? len - 1 - pos : pos;
    return { t: t, G: G, pos: pos, step: morphPerm(cfg, G)[p2] };
}

function probePasst(cfg, w, r) {
    var pr = cfg.st.prob[r.step];
    return pr >= 100 || (pr > 0 && khash(cfg.v.o_seed * 1009 + 131 * w + r.step, 7 * r.G + 3) * 100 < pr);
}

function klingt(cfg, w, j) {
    if (!wp(cfg, w, 'on'))
        return false;
    var r = wLesen(cfg, w, j);
    if (w === 1 && cfg.v.o_dn === 1) {
        if (!probePasst(cfg, w, r))
            return false;
        var ja = Math.floor(r.t / wTakt(cfg, 0) + 1e-9);
        var alpha = klingt(cfg, 0, ja);
        return (cfg.v.o_ninv === 1 ? alpha : !alpha) && khash(cfg.v.o_seed * 7 + 11, j) * 100 < cfg.v.o_night;
    }
    return cfg.st.on[r.step] === 1 && probePasst(cfg, w, r);
}

// The other walkers that sound on the same path position within base step b.
function partner(cfg, w, b, pos) {
    var r = [];
    for (var v = 0; v < 3; v++) {
        if (v === w || !wp(cfg, v, 'on'))
            continue;
        var tk = wTakt(cfg, v);
        for (var j = Math.ceil(b / tk - 1e-9); j * tk < b + 1 - 1e-9; j++)
            if (wPos(cfg, v, j) === pos && klingt(cfg, v, j)) {
                r.push(v);
                break;
            }
    }
    return r;
}

function dreieck(s, H) {
    var m = modulo(s, 2 * H);
    return m <= H ? m : 2 * H - m;
}

function gradCents(sk, D) { return Math.floor(D / sk.N) * sk.period + sk.c[modulo(D, sk.N)]; }

function inMidi(n, perHalb) {
    var p = Math.max(1, perHalb);
    while (n > 127) n -= p;
    while (n < 0) n += p;
    return n;
}

// The pitches of degree D for walker w: [{p, v}].
function tonhoehen(cfg, w, D, vb) {
    var sk = cfg.sk, v = cfg.v, per = sk.period;
    var lo = Math.min(v.o_lo, v.o_hi), hi = Math.max(v.o_lo, v.o_hi);
    var A0 = (sk.root + cfg.shift) * 100, okt = wp(cfg, w, 'oct'), tp = wp(cfg, w, 'tp');
    var r = [];
    if (v.o_voices === 1) {
        var x = A0 + gradCents(sk, D) + okt * 1200;
        var L = lo * 100 + okt * 1200, span = Math.max(per, Math.floor((hi - lo) * 100 / per) * per);
        x = L + modulo(x - L, span);
        var n = inMidi(Math.round((x + tp * 100) / 100), Math.round(per / 100));
        if (n >= 0 && n <= 127)
            r.push({ p: n, v: vb });
        return r;
    }
    var W = Math.max(per, Math.min(v.o_voices * per, (hi - lo) * 100));
    var start = (lo + hi) / 2 * 100 + okt * 1200 - W / 2;
    var x0 = A0 + sk.c[modulo(D, sk.N)];
    var m = Math.ceil((start - x0) / per);
    for (var x2 = x0 + m * per; x2 < start + W; x2 += per) {
        if (x2 <= start)
            continue;
        var g = 0.5 - 0.5 * Math.cos(2 * Math.PI * (x2 - start) / W);
        var vel = Math.min(127, Math.round(vb * g * 1.35));
        var nn = Math.round((x2 + tp * 100) / 100);
        if (vel >= 1 && nn >= 0 && nn <= 127)
            r.push({ p: nn, v: vel });
    }
    return r;
}

// One tick of walker w: what the editor shows and the notes, times and
// lengths in base steps from the walker's origin.
function ovTick(cfg, w, j) {
    var v = cfg.v, st = cfg.st, sk = cfg.sk;
    var r = wLesen(cfg, w, j);
    var e = { w: w, j: j, t: r.t, G: r.G, pos: r.pos, step: r.step, s: klingt(cfg, w, j), hit: false, noten: [] };
    if (!e.s)
        return e;
    var b = Math.floor(r.t + 1e-9);
    var pt = partner(cfg, w, b, r.pos);
    e.hit = pt.length > 0;
    var glint = e.hit && v.o_glint > 0 && Math.min.apply(null, pt) > w;
    var d = st.deg[r.step];
    if (wp(cfg, w, 'tr') & 2)
        d = 2 * st.deg[0] - d;
    var s = v.o_stair * r.G;
    if (v.o_fold === 1) {
        var lo = Math.min(v.o_lo, v.o_hi), hi = Math.max(v.o_lo, v.o_hi);
        s = dreieck(s, Math.max(1, Math.round((hi - lo) * 100 / sk.period * sk.N)));
    }
    var D = v.o_dir === 1 ? d - s : d + s;
    var vb = st.vel[r.step] * wp(cfg, w, 'vel') / 100 * v.o_vel / 100;
    if (glint)
        vb *= 1 + v.o_glint / 100 * 0.4;
    vb = klemme(vb, 1, 127);
    var toene = tonhoehen(cfg, w, D, vb);
    if (glint && toene.length) {
        var laut = toene[0];
        for (var i = 1; i < toene.length; i++)
            if (toene[i].v > laut.v)
                laut = toene[i];
        var gv = klemme(Math.round(50 + 0.7 * v.o_glint), 1, 127), auf = [];
        if (v.o_gint === 0)
            auf = [Math.max(1, Math.round(sk.period / 100))];
        else if (v.o_gint === 3)
            auf = [1, 2];
        else {
            var k = v.o_gint === 1 ? 4 : 2;
            auf = [Math.max(1, Math.round((gradCents(sk, D + k) - gradCents(sk, D)) / 100))];
        }
        for (var a = 0; a < auf.length; a++)
            if (laut.p + auf[a] <= 127)
                toene.push({ p: laut.p + auf[a], v: gv });
    }
    // timing in base steps; a walker step lasts its clock ratio
    var schritt = wTakt(cfg, w);
    var beginn = r.t + (b % 2 === 1 ? v.o_swing / 100 * 0.5 : 0) + st.mic[r.step] / 100 * schritt;
    var anzahl = st.rat[r.step];
    if (v.o_hor > 0) {
        var phr = v.o_phrase * 4, beat = r.t * cfg.bps;
        var u = modulo(beat, phr) / phr;
        anzahl = klemme(Math.round(anzahl * (1 + v.o_hor / 100 * Math.log(1 / (1 - u + 1 / 64)) / Math.LN2)), 1, 8);
    }
    var g = klemme(st.gate[r.step] / 100 * wp(cfg, w, 'gate') / 100, 0.05, 2);
    var ch = wp(cfg, w, 'ch');
    for (var n = 0; n < anzahl; n++) {
        var lang = g / anzahl * schritt;
        if (n === anzahl - 1 && st.tie[r.step])
            lang += schritt;
        lang = Math.min(4 * schritt, lang);
        for (var q = 0; q < toene.length; q++)
            e.noten.push({ t: beginn + n / anzahl * schritt, p: toene[q].p, v: toene[q].v, len: lang, ch: ch });
    }
    return e;
}

// ---- configuration -----------------------------------------------------

var stufen = standardStufen();
var presetNr = -1;
var eingangShift = 0;

function aktiveSkala() {
    var f = folger.skala();
    if (P.o_folgen === 1 && f && f.stufen.length >= 2) {
        var c = f.stufen.slice(0, f.stufen.length - 1);
        return { root: f.root, c: c, N: c.length, period: f.period, name: f.name, folgt: true };
    }
    return eigeneSkala(P.n_skala, P.n_root);
}

function konfig() {
    var v = {};
    for (var k in P)
        v[k] = P[k];
    return { v: v, st: stufen, sk: aktiveSkala(), shift: eingangShift, bps: RATEN[klemme(v.o_rate, 0, 10)] };
}

// ---- host layer --------------------------------------------------------

var ready = false, running = false, aktivAn = true, geloescht = false;
var nK = -1, tempoBpm = 120, letzterBeat = 0, letzteMs = 0;
var nutzerSeitStart = false, gespeichert = '';
var patcher = this.patcher;

var aufgaben = [];
function aufgabe(fn, ms) {
    var t = new Task(function () {
        var i = aufgaben.indexOf(t);
        if (i >= 0)
            aufgaben.splice(i, 1);
        if (!geloescht)
            fn();
    });
    aufgaben.push(t);
    t.schedule(ms);
    return t;
}
function aufgabeWeg(t) {
    if (!t)
        return;
    t.cancel();
    var i = aufgaben.indexOf(t);
    if (i >= 0)
        aufgaben.splice(i, 1);
}

function estBeat() {
    if (!running)
        return letzterBeat;
    return letzterBeat + Math.min(0.15, Math.max(0, __now - letzteMs) / 1000) * tempoBpm / 60;
}

// ---- editor ----

var edZeit = -1e9, edStatus = 'Ready';
function edOffen() { return __now - edZeit < 1500; }
function ed() {
    if (!edOffen() || !patcher)
        return;
    var o = patcher.getnamed('editor');
    if (o)
        o.message.apply(o, arguments);
}
function status(t) {
    edStatus = String(t);
    ed('info', edStatus);
}
function skalaText() {
    var sk = aktiveSkala(), pc = NOTENNAMEN[modulo(sk.root, 12)];
    if (sk.folgt)
        return ('Tuned to Maestrel \u00b7 ' + sk.name + ' ' + pc).replace(/ +/g, ' ');
    return 'Own scale: ' + pc + (Math.floor(sk.root / 12) - 1) + ' ' + sk.name + ' (no Maestrel)';
}
function skalaStatus() { status(skalaText()); }
function edAll() {
    ed('stufen', encodeURIComponent(JSON.stringify(stufen)));
    ed('pst', presetNr);
    ed('pcat', presetNr >= 0 ? PRESETS[presetNr].c : '');
    ed('prea', presetNr >= 0 ? PRESETS[presetNr].n : '');
    ed('lauf', running ? 1 : 0);
    ed('pedal', P.o_pedal);
    ed('info', edStatus);
}
function editoroffen() {
    edZeit = __now;
    edAll();
}
function editorlebt() { edZeit = __now; }

// ---- notes: plan and firing ----

var plan = [];       // {b: beat, k: 'on'|'off'|'wt', ch, p, v, id, e}
var tonId = 0;
var klingend = {};   // ch*128+p -> id of the sounding note
var planW = [];      // per walker {o: origin beat, j: next tick}
var planBis = -1;    // beat planned up to
var pedalTon = null; // {ch, p}
var planTask = null, feuerTask = null;

function midi3(a, b, c) {
    outlet(0, a);
    outlet(0, b);
    outlet(0, c);
}
function tonAus(key) {
    if (klingend[key] === undefined)
        return;
    delete klingend[key];
    midi3(0x80 + Math.floor(key / 128) - 1, key % 128, 0);
}
function flush() {
    for (var k in klingend)
        tonAus(Number(k));
    plan = [];
    pedalTon = null;
}

function ursprung(b) {
    var rs = P.o_restart;
    if (rs === 0)
        return 0;
    var l = rs === 1 ? 4 : 4 * P.o_phrase;
    return Math.floor(b / l + 1e-9) * l;
}
function naechsterUrsprung(o) {
    var rs = P.o_restart;
    if (rs === 0)
        return Infinity;
    return o + (rs === 1 ? 4 : 4 * P.o_phrase);
}

// Plans again from beat b: pending notes and ticks go, sounding notes end at their time.
function neustart(b) {
    var x = Number(b);
    if (!isFinite(x))
        x = estBeat();
    plan = plan.filter(function (e) { return e.k === 'off'; });
    var cfg = konfig();
    planW = [];
    for (var w = 0; w < 3; w++) {
        var o = ursprung(x), tk = wTakt(cfg, w) * cfg.bps;
        planW.push({ o: o, j: Math.max(0, Math.ceil((x - o) / tk - 1e-9)) });
    }
    planBis = x;
    planen();
}
function neuPlanen() {
    if (running && ready)
        neustart(estBeat());
}

function spieltEingang() {
    if (P.o_in === 2)
        return latch !== null;
    if (P.o_in === 3)
        return gehaltenZahl() > 0;
    return true;
}

function einplanen(e) {
    if (e.k === 'on')
        for (var i = 0; i < plan.length; i++) {
            var x = plan[i];
            if (x.k === 'on' && x.ch === e.ch && x.p === e.p && Math.abs(x.b - e.b) < 1e-9) {
                if (e.v > x.v) {
                    x.v = e.v;
                    for (var k = 0; k < plan.length; k++)
                        if (plan[k].k === 'off' && plan[k].id === x.id)
                            plan[k].b = Math.max(plan[k].b, e.ende);
                }
                return;
            }
        }
    plan.push(e);
}

function planen() {
    if (!running || !ready)
        return;
    var bis = estBeat() + 0.6, cfg = konfig();
    var tonAn = aktivAn && P.o_stumm !== 1 && spieltEingang();
    for (var w = 0; w < 3; w++) {
        var pw = planW[w];
        if (!pw)
            continue;
        var tk = wTakt(cfg, w) * cfg.bps;
        for (var n = 0; n < 400; n++) {
            var beat = pw.o + pw.j * tk;
            var nu = naechsterUrsprung(pw.o);
            if (beat >= nu - 1e-9) {
                pw.o = nu;
                pw.j = 0;
                continue;
            }
            if (beat > bis)
                break;
            if (wp(cfg, w, 'on')) {
                var e = ovTick(cfg, w, pw.j);
                plan.push({ b: beat, k: 'wt', e: e });
                if (tonAn)
                    for (var q = 0; q < e.noten.length; q++) {
                        var nt = e.noten[q], b0 = pw.o + nt.t * cfg.bps, id = ++tonId;
                        var ende = b0 + nt.len * cfg.bps;
                        einplanen({ b: b0, k: 'on', ch: nt.ch, p: nt.p, v: Math.round(nt.v), id: id, ende: ende });
                        plan.push({ b: ende, k: 'off', ch: nt.ch, p: nt.p, id: id });
                    }
            }
            pw.j++;
        }
    }
    pedalPlanen(cfg, bis, tonAn);
    planBis = bis;
    plan.sort(function (a, c) { return a.b - c.b || (a.k === 'off' ? -1 : 0) - (c.k === 'off' ? -1 : 0); });
}

function pedalNote(cfg) {
    var tief = Infinity;
    for (var w = 0; w < 3; w++)
        if (wp(cfg, w, 'on'))
            tief = Math.min(tief, Math.min(cfg.v.o_lo, cfg.v.o_hi) + 12 * wp(cfg, w, 'oct'));
    if (tief === Infinity)
        tief = Math.min(cfg.v.o_lo, cfg.v.o_hi);
    var u = tief - 12, r = cfg.sk.root + cfg.shift;
    var n = u + modulo(r - u, 12);
    return n >= 0 && n <= 127 ? n : null;
}

function pedalPlanen(cfg, bis, tonAn) {
    var ch = wp(cfg, 2, 'ch');
    var n = cfg.v.o_pedal > 0 && tonAn ? pedalNote(cfg) : null;
    if (n === null) {
        if (pedalTon) {
            tonAus(pedalTon.ch * 128 + pedalTon.p);
            pedalTon = null;
        }
        return;
    }
    var v = klemme(Math.round(cfg.v.o_pedal * 1.27), 1, 127);
    var jetzt = estBeat();
    if (!pedalTon || pedalTon.ch !== ch || pedalTon.p !== n) {
        if (pedalTon)
            tonAus(pedalTon.ch * 128 + pedalTon.p);
        pedalTon = { ch: ch, p: n };
        plan.push({ b: jetzt, k: 'on', ch: ch, p: n, v: v, id: ++tonId, pedal: true });
    }
    for (var B = Math.floor(planBis / 4 + 1e-9) * 4 + 4; B <= bis; B += 4)
        if (B > planBis)
            plan.push({ b: B, k: 'on', ch: ch, p: n, v: v, id: ++tonId, pedal: true });
}

function feuern() {
    if (!running || !ready)
        return;
    var jetzt = estBeat(), i = 0;
    while (i < plan.length && plan[i].b <= jetzt + 1e-9) {
        var e = plan[i++];
        if (e.k === 'wt') {
            var x = e.e;
            ed('wt', x.w, x.step, x.pos, x.s ? 1 : 0, x.hit ? 1 : 0, x.G);
        } else if (e.k === 'on') {
            if (jetzt - e.b > 0.25)
                continue;
            var key = e.ch * 128 + e.p;
            tonAus(key);
            klingend[key] = e.id;
            midi3(0x90 + e.ch - 1, e.p, e.v);
        } else if (klingend[e.ch * 128 + e.p] === e.id) {
            tonAus(e.ch * 128 + e.p);
        }
    }
    plan.splice(0, i);
}

// ---- input ----

var gehalten = {}, latch = null, laufStatus = 0, laufDaten = [], sysex = false;
function gehaltenZahl() { return Object.keys(gehalten).length; }

function taste(k, an) {
    var vorher = spieltEingang(), shiftVor = eingangShift;
    if (an) {
        var leer = gehaltenZahl() === 0;
        gehalten[k] = 1;
        if (P.o_in === 2)
            latch = (leer && latch === k) ? null : k;
        if (P.o_in >= 1 && P.o_in <= 3)
            eingangShift = k - 60;
    } else {
        delete gehalten[k];
    }
    if (vorher !== spieltEingang() || shiftVor !== eingangShift) {
        if (!spieltEingang())
            flush();
        neuPlanen();
    }
}

// Host MIDI input, byte by byte. Nothing is passed on: the host already adds
// the input to the chain once.
function msg_int(v) {
    var b = ganz(v);
    if (!(b >= 0 && b <= 255))
        return;
    if (b >= 0xF8)
        return;
    if (b === 0xF0) {
        sysex = true;
        return;
    }
    if (b >= 0x80) {
        sysex = false;
        laufStatus = b < 0xF0 ? b : 0;
        laufDaten = [];
        return;
    }
    if (sysex || !laufStatus)
        return;
    laufDaten.push(b);
    var typ = laufStatus & 0xF0, braucht = (typ === 0xC0 || typ === 0xD0) ? 1 : 2;
    if (laufDaten.length < braucht)
        return;
    var d = laufDaten;
    laufDaten = [];
    if (P.o_in === 0 || P.o_in === 4)
        return;
    if (typ === 0x90 && d[1] > 0)
        taste(d[0], true);
    else if (typ === 0x80 || typ === 0x90)
        taste(d[0], false);
}

// ---- parameters, presets, state ----

function pSetzen(name, value) {
    var s = PSPEC[name];
    if (!s || !zahl(value))
        return false;
    var w = klemme(ganz(value), s.mn, s.mx);
    if (P[name] === w)
        return false;
    P[name] = w;
    return true;
}

function p(name, value) {
    var k = String(name);
    if (!pSetzen(k, value))
        return;
    if (k === 'o_folgen')
        folger.neustart();
    if (k === 'o_in') {
        gehalten = {};
        latch = null;
        eingangShift = 0;
    }
    if (k === 'o_stumm' && P.o_stumm === 1)
        flush();
    if (k === 'o_lo' || k === 'o_hi' || k === 'o_voices' || k === 'o_rate' || k === 'o_len' || k.charAt(0) === 'w')
        morphCache = {};
    if (ready) {
        if (k === 'n_skala' || k === 'n_root' || k === 'o_folgen')
            skalaStatus();
        if (k === 'o_pedal')
            ed('pedal', P.o_pedal);
        neuPlanen();
    }
}
function u_par(name, value) { p(name, value); }

function u_step(i, feld, wert) {
    var n = ganz(i), f = String(feld), g = FELDGRENZEN[f];
    if (!g || !(n >= 0 && n < 32) || !zahl(wert))
        return;
    stufen[f][n] = klemme(ganz(wert), g[0], g[1]);
    nutzerSeitStart = true;
    ed('stufen', encodeURIComponent(JSON.stringify(stufen)));
    sichernBald();
    neuPlanen();
}

function u_preset(i) {
    var n = ganz(i);
    if (!(n >= 0 && n < PRESETS.length))
        return;
    var pr = PRESETS[n];
    for (var d = 0; d < PDEF.length; d++) {
        var k = PDEF[d].k;
        if (k !== 'o_folgen' && k !== 'o_stumm' && k !== 'n_root')
            P[k] = PDEF[d].d;
    }
    for (var k2 in pr.p)
        pSetzen(k2, pr.p[k2]);
    stufen = stufenLesen(pr.st) || standardStufen();
    presetNr = n;
    morphCache = {};
    gehalten = {};
    latch = null;
    eingangShift = 0;
    nutzerSeitStart = true;
    sichernBald();
    if (ready) {
        edAll();
        skalaStatus();
        neuPlanen();
    }
}

function blobDaten() { return { v: 2, st: stufen, pr: presetNr }; }

function zustandLaden(teile) {
    var t = (teile && typeof teile.join === 'function') ? teile.join('') : String(teile);
    if (!t)
        return false;
    var o;
    try {
        o = JSON.parse(decodeURIComponent(t));
    } catch (e) {
        status('stored steps unreadable');
        return false;
    }
    var st = o && o.v === 2 ? stufenLesen(o.st) : null;
    if (!st) {
        status('stored steps unreadable');
        return false;
    }
    stufen = st;
    var pr = zahl(o.pr) ? ganz(o.pr) : -1;
    presetNr = pr >= 0 && pr < PRESETS.length ? pr : -1;
    gespeichert = encodeURIComponent(JSON.stringify(blobDaten()));
    return true;
}

var sichernTask = null;
function sichernBald() {
    aufgabeWeg(sichernTask);
    sichernTask = aufgabe(function () {
        sichernTask = null;
        sichernJetzt();
    }, 600);
}
function sichernJetzt() {
    var t = encodeURIComponent(JSON.stringify(blobDaten()));
    if (t === gespeichert || !patcher)
        return;
    gespeichert = t;
    var teile = ['set'];
    for (var i = 0; i < t.length; i += 3000)
        teile.push(t.substring(i, i + 3000));
    var o = patcher.getnamed('p_ovelt');
    if (o)
        o.message.apply(o, teile);
}

// ---- transport and start ----

function pos(b) {
    var x = Number(b);
    if (!isFinite(x) || x < 0 || geloescht)
        return;
    var sprung = running && ready && (x < letzterBeat - 0.05 || x > letzterBeat + 1);
    letzterBeat = x;
    letzteMs = __now;
    nK = Math.floor(x * 192);
    if (sprung) {
        folger.alleFaellig();
        flush();
        neustart(x);
    }
    if (ready)
        folger.faellige(nK);
}

function run(v) {
    var an = Number(v) > 0;
    if (an === running)
        return;
    running = an;
    flush();
    if (an) {
        letzteMs = __now;
        neustart(letzterBeat);
    }
    ed('lauf', an ? 1 : 0);
}

function tempo(v) {
    var d = Number(v);
    if (d > 20 && d < 999)
        tempoBpm = d;
}

function aktiv(v) {
    aktivAn = Number(v) > 0;
    if (!aktivAn)
        flush();
    neuPlanen();
}

var gestartet = false;
function bang() {
    if (gestartet || geloescht)
        return;
    gestartet = true;
    aufgabe(start, 100);
}
function loadbang() { bang(); }

function start() {
    var o = patcher ? patcher.getnamed('p_ovelt') : null;
    var t = o ? o.getvalueof() : '';
    if (t)
        zustandLaden([String(t)]);
    ready = true;
    skalaStatus();
    planTask = new Task(function () { if (!geloescht) planen(); });
    planTask.interval = 20;
    planTask.repeat();
    feuerTask = new Task(function () { if (!geloescht) feuern(); });
    feuerTask.interval = 5;
    feuerTask.repeat();
    if (running)
        neustart(estBeat());
    folger.start();
}

function notifydeleted() {
    flush();
    folger.abschied();
    geloescht = true;
    if (planTask) planTask.cancel();
    if (feuerTask) feuerTask.cancel();
    while (aufgaben.length)
        aufgabeWeg(aufgaben[0]);
}

function fern(art) {
    if (!geloescht)
        folger.nachricht(String(art), Array.prototype.slice.call(arguments, 1));
}

// Hooks of the follower module.
function sendState() { if (ready) skalaStatus(); }
function geraetSkala() {
    if (ready) {
        skalaStatus();
        neuPlanen();
    }
}
function geraetEigeneSkala() { return skalaText(); }
function geraetStumm(an) {
    if (pSetzen('o_stumm', an)) {
        if (an)
            flush();
        neuPlanen();
    }
}
function geraetPreset(n) { u_preset(n); }
// A lead-in (1/480 quarter notes) from the estimated beat, on the whole beat when close to one.
function geraetVorlauf(v) {
    var b = estBeat() + v / 480, r = Math.round(b);
    if (Math.abs(b - r) <= 0.06)
        b = r;
    return Math.max(nK + 1, Math.ceil(b * 192 - 1e-6));
}

var folger = folgerModul(HOST.bus);
