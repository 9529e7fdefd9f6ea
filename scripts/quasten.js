// Quasten: a riff-and-stab groove player. Sixteen cells of six dots, read
// like Braille: the left column is a low riff (seventh, fifth, root), the
// right one a chord stab, an accent and a hold. Every pitch is a scale degree
// in cents until the very end, so the device plays in any scale of 5 to 19
// steps, its own or a followed leader's. The pattern table is generated
// (quasten_muster.js, joined before this file); the host layer follows it.

var PARAMS = [
    { id: 'ghost', name: 'Ghost', min: 0, max: 100, init: 30 },
    { id: 'voicing', name: 'Voicing', min: 0, max: 17, init: 0 },
    { id: 'chromatic', name: 'Chromatic', min: 0, max: 100, init: 25 },
    { id: 'runs', name: 'Runs', min: 0, max: 100, init: 40 },
    { id: 'lift', name: 'Lift', min: 0, max: 4, init: 2 },
    { id: 'swing', name: 'Swing', min: 0, max: 100, init: 25 },
    { id: 'pocket', name: 'Pocket', min: 0, max: 100, init: 50 },
    { id: 'gate', name: 'Gate', min: 0, max: 100, init: 50 },
    { id: 'feel', name: 'Feel', min: 0, max: 100, init: 40 },
    { id: 'hands', name: 'Hands', min: 0, max: 2, init: 0 },
    { id: 'root', name: 'Root', min: 0, max: 11, init: 0 },
    { id: 'scale', name: 'Scale', min: 0, max: 7, init: 1 },
    { id: 'octave', name: 'Octave', min: 0, max: 7, init: 2 },
    { id: 'pattern', name: 'Pattern', min: 0, max: 107, init: 0 },
    { id: 'seed', name: 'Seed', min: 0, max: 999, init: 7 },
    { id: 'mute', name: 'Mute', min: 0, max: 1, init: 0 },
    { id: 'g_folgen', name: 'Follow Maestrel', min: 0, max: 1, init: 1 }
];

var HOST = { quelle: 'QIV_Quasten', slot: 'p_quasten', slotSet: false, bus: 3 };

var Quasten = (function () {
    var CELLS = 16, STEP = 48, BAR = 768, PHRASE = 32;
    var BIT = { '7': 1, '5': 2, 'r': 4, 'c': 8, 'a': 16, 'h': 32 };
    var SCALES = [
        ['MAJOR', [0, 200, 400, 500, 700, 900, 1100]],
        ['DORIAN', [0, 200, 300, 500, 700, 900, 1000]],
        ['MIXOLYDIAN', [0, 200, 400, 500, 700, 900, 1000]],
        ['MINOR', [0, 200, 300, 500, 700, 800, 1000]],
        ['BLUES', [0, 300, 500, 600, 700, 1000]],
        ['MAJOR PENTATONIC', [0, 200, 400, 700, 900]],
        ['MINOR PENTATONIC', [0, 300, 500, 700, 1000]],
        ['LYDIAN', [0, 200, 400, 600, 700, 900, 1100]]
    ];
    var VOICINGS = ['CLOSE', 'OPEN', 'DROP', 'QUARTAL', 'SHELL', 'CLUSTER', 'NINTH', 'THIRTEEN', 'ELEVEN',
                    'SIX NINE', 'SUS', 'SUS 13', 'ROOTLESS', 'STACK', 'TENTHS', 'ADD NINE', 'SIXTH', 'SMOOTH'];
    var HANDS = ['BOTH', 'LEFT', 'RIGHT'];
    var LIFTS = [0, 100, 200, 300, 500];
    var LIFT_NAMES = ['OFF', '+1', '+2', '+3', '+5'];
    var PATTERNS = QUASTEN_MUSTER.map(function (x) { return [x[0], x[1], x[2]]; });
    var CATEGORIES = QUASTEN_MUSTER.map(function (x) { return x[3]; });

    var h = musterHash;

    function parse(tokens) {
        return String(tokens).split(' ').map(function (t) {
            if (t === '.')
                return 0;
            var m = 0;
            for (var i = 0; i < t.length; i++)
                m |= BIT[t.charAt(i)] || 0;
            return m;
        });
    }

    function hex2(v) { var s = (v & 255).toString(16); return s.length < 2 ? '0' + s : s; }
    function encode(cells) {
        var s = 'QST1';
        for (var i = 0; i < CELLS; i++)
            s += hex2(cells[i] & 63);
        return s;
    }
    function decode(text) {
        var m = /QST1([0-9a-fA-F]*)/.exec(String(text));
        if (!m || m[1].length !== 2 * CELLS)
            return null;
        var c = [];
        for (var i = 0; i < CELLS; i++) {
            var v = parseInt(m[1].substr(2 * i, 2), 16);
            if (!(v >= 0 && v <= 63))
                return null;
            c.push(v);
        }
        return c;
    }

    // A scale: ascending cents from 0 below the period.
    function tones(sk, lo, hi) {
        var r = [], n = sk.steps.length;
        for (var o = Math.floor(lo / sk.period) - 1; o * sk.period <= hi + sk.period; o++)
            for (var i = 0; i < n; i++) {
                var c = sk.steps[i] + o * sk.period;
                if (c >= lo && c <= hi)
                    r.push(c);
            }
        return r;
    }
    function nearest(sk, target, upOnTie) {
        var t = tones(sk, target - sk.period, target + sk.period), best = null;
        for (var i = 0; i < t.length; i++) {
            var d = Math.abs(t[i] - target);
            if (best === null || d < Math.abs(best - target) || (upOnTie && d === Math.abs(best - target) && t[i] > best))
                best = t[i];
        }
        return best === null ? target : best;
    }
    function above(sk, c) {
        var t = tones(sk, c + 1e-6, c + 2 * sk.period);
        return t.length ? t[0] : c + sk.period;
    }

    var kitCache = {};
    function kit(sk) {
        var key = sk.period + ':' + sk.steps.join(',');
        if (kitCache[key])
            return kitCache[key];
        var f = sk.period / 1200, P = sk.period;
        var k = { P: P, t3: nearest(sk, 380 * f), t5: nearest(sk, 700 * f), t7: nearest(sk, 1020 * f),
                  t9: nearest(sk, P + 200 * f), t11: nearest(sk, P + 500 * f), t13: nearest(sk, P + 900 * f),
                  t4: nearest(sk, 500 * f, true) };
        var q = [nearest(sk, 500 * f)];
        for (var i = 0; i < 3; i++) {
            var nx = nearest(sk, q[i] + 500 * f);
            if (nx <= q[i])
                nx = above(sk, q[i]);
            q.push(nx);
        }
        k.quartal = q;
        var cl = [k.t3];
        for (var j = 0; j < 3; j++)
            cl.push(above(sk, cl[j]));
        k.cluster = cl;
        if (Object.keys(kitCache).length > 64)
            kitCache = {};
        kitCache[key] = k;
        return k;
    }

    function voicing(sk, v) {
        var k = kit(sk), P = k.P;
        switch (v) {
        case 0: return [k.t3, k.t5, k.t7, k.t9];
        case 1: return [k.t5, k.t7, k.t3 + P, k.t9 + P];
        case 2: return [k.t7 - P, k.t3, k.t5, k.t9];
        case 3: return k.quartal.slice();
        case 4: return [k.t3, k.t7];
        case 5: return k.cluster.slice();
        case 6: return [0, k.t3, k.t7, k.t9];
        case 7: return [k.t7 - P, k.t9 - P, k.t3, k.t13 - P];
        case 8: return [k.t3, k.t7, k.t9, k.t4 + P];
        case 9: return [k.t3, k.t5, k.t13 - P, k.t9];
        case 10: return [k.t7 - P, k.t9 - P, k.t4, k.t5];
        case 11: return [k.t4, k.t7, k.t9, k.t13];
        case 12: return [k.t7 - P, k.t9 - P, k.t3, k.t5];
        case 13: return [0, k.t4, k.t7, k.t3 + P, k.t5 + P];
        case 14: return [0, k.t7, k.t3 + P];
        case 15: return [0, k.t9 - P, k.t3, k.t5];
        case 16: return [k.t3, k.t5, k.t13 - P, P];
        default:
            return [k.t3, k.t5, k.t7, k.t9].map(function (c) {
                while (c < k.t5)
                    c += P;
                while (c >= k.t5 + P)
                    c -= P;
                return c;
            });
        }
    }

    // The stab's MIDI notes: 24 semitones above the riff, folded back by
    // whole periods instead of clamped, so every note stays a scale tone.
    function stab(sk, v, extra) {
        var per = Math.max(1, Math.round(sk.period / 100)), out = [];
        var c = voicing(sk, v);
        for (var i = 0; i < c.length; i++) {
            var p = sk.root + 24 + Math.round((c[i] + extra) / 100);
            while (p > 127)
                p -= per;
            while (p < 0)
                p += per;
            if (out.indexOf(p) < 0)
                out.push(p);
        }
        out.sort(function (a, b) { return a - b; });
        return out;
    }

    function inScale(sk, pitch) {
        var c = (pitch - sk.root) * 100;
        var o = Math.floor(c / sk.period), r = c - o * sk.period;
        for (var i = 0; i < sk.steps.length; i++)
            if (Math.abs(sk.steps[i] - r) < 50)
                return true;
        return false;
    }

    function note(sk, cents) { return sk.root + Math.round(cents / 100); }

    // All events of step g: [{t, p, v, len, kind}], t absolute in ticks.
    function events(S, cells, sk, g) {
        var seed = S.seed, t0 = g * STEP, i = g % CELLS, m = cells[i] | 0, f = S.feel / 100;
        var phrase = Math.floor(g / PHRASE), inPhrase = g % PHRASE;
        var k = kit(sk);
        var extra = (sk.own && phrase % 4 === 3) ? LIFTS[S.lift] : 0;
        var sw = (g % 2 === 1) ? Math.round(S.swing / 100 * 16) : 0;
        var pk = Math.round((S.pocket - 50) / 50 * 12);
        var atB = t0 + sw + pk;
        var gateF = 0.25 + S.gate / 100 * 0.95;
        var base = 84 + ((m & 16) ? 24 : 0) + (g % 4 === 0 ? 6 : 0);
        var out = [];
        var key = 0;
        function vel(v) { v = Math.round(v + (h(seed, g, 20 + key, 0) - 0.5) * 24 * f); return v < 1 ? 1 : (v > 127 ? 127 : v); }
        function jit() { return Math.round((h(seed, g, 50 + key, 0) - 0.5) * 12 * f); }
        function add(t, p, v, len, kind) {
            if (p >= 0 && p <= 127)
                out.push({ t: t, p: p, v: v, len: len, kind: kind });
            key++;
        }
        var links = S.hands !== 2, rechts = S.hands !== 1;
        var run = rechts && inPhrase >= PHRASE - 2 && h(seed, phrase, 77, 0) < S.runs / 100;
        var ziel = null;
        if (links) {
            var dots = [];
            if (m & 4)
                dots.push(0);
            if (m & 2)
                dots.push(k.t5);
            if (m & 1)
                dots.push(k.t7);
            var split = STEP / Math.max(1, dots.length);
            for (var d = 0; d < dots.length; d++) {
                var len = dots.length === 1 ? Math.max(4, Math.round(STEP * ((m & 32) ? 1.9 : gateF)))
                                            : Math.max(4, Math.round(split * gateF));
                var rv = vel(base);
                var rp = note(sk, dots[d] + extra);
                if (ziel === null)
                    ziel = { p: rp, v: rv };
                add(atB + Math.round(d * split) + jit(), rp, rv, len, 'riff');
            }
        }
        if (rechts && (m & 8) && !run) {
            var ps = stab(sk, S.voicing, extra), spread = Math.round(f * 3);
            var sl = (m & 32) ? Math.round(STEP * 1.9) : Math.max(4, Math.round(STEP * (0.2 + S.gate / 100 * 0.6)));
            var sv = vel(base);
            for (var s = 0; s < ps.length; s++) {
                add(atB + s * spread + jit(), ps[s], Math.max(1, sv - (s > 0 ? 6 : 0)), sl, 'stab');
                if (ziel === null)
                    ziel = { p: ps[0], v: sv };
            }
        }
        if (ziel && !run && h(seed, g, 90, 0) < S.chromatic / 100) {
            var dir = h(seed, g, 91, 0) < 0.5 ? -1 : 1;
            var ap = ziel.p + dir;
            if (inScale(sk, ap))
                ap = ziel.p - dir;
            if (!inScale(sk, ap))
                add(atB - 24, ap, Math.max(1, Math.round(0.6 * ziel.v)), 18, 'approach');
        }
        if (run && inPhrase === PHRASE - 2) {
            var up = h(seed, phrase, 78, 0) < 0.5, n = sk.steps.length;
            for (var r = 0; r < 8; r++) {
                var deg = up ? r : 7 - r;
                var cents = sk.steps[deg % n] + sk.period * Math.floor(deg / n) + sk.period * 2 + extra;
                var rp2 = note(sk, cents);
                while (rp2 > 127)
                    rp2 -= 12;
                add(t0 + r * 12 + pk, rp2, vel(base - 10), 12, 'run');
            }
        }
        if (m === 0 && links && h(seed, g, 95, 0) < S.ghost / 100 * 0.5) {
            var gp = note(sk, (h(seed, g, 96, 0) < 0.7 ? 0 : k.t5) + extra);
            add(atB + jit(), gp, 18 + Math.floor(h(seed, g, 97, 0) * 15), 6, 'ghost');
        }
        return out;
    }

    // What step g sends: its events from its start on, and the early events
    // of step g + 1 that fall before that step begins.
    function step(S, cells, sk, g) {
        var t0 = g * STEP, t1 = t0 + STEP;
        var a = events(S, cells, sk, g).filter(function (e) { return e.t >= t0; });
        var b = events(S, cells, sk, g + 1).filter(function (e) { return e.t < t1; });
        return a.concat(b);
    }

    // The scale in use: the own one, or a followed leader's of 5 to 19 steps.
    function scale(S, fremd) {
        var rootMidi = (S.octave + 1) * 12 + S.root;
        if (fremd) {
            var st = fremd.stufen.slice(0, fremd.stufen.length - 1);
            if (st.length >= 5 && st.length <= 19)
                return { steps: st, period: fremd.period, root: (S.octave + 1) * 12 + (((fremd.root % 12) + 12) % 12),
                         name: fremd.name, own: false };
        }
        return { steps: SCALES[S.scale][1], period: 1200, root: rootMidi, name: SCALES[S.scale][0], own: true };
    }

    return { CELLS: CELLS, STEP: STEP, BAR: BAR, PHRASE: PHRASE, SCALES: SCALES, VOICINGS: VOICINGS, HANDS: HANDS,
             LIFTS: LIFTS, LIFT_NAMES: LIFT_NAMES, PATTERNS: PATTERNS, CATEGORIES: CATEGORIES, parse: parse,
             encode: encode, decode: decode, kit: kit, voicing: voicing, stab: stab, inScale: inScale,
             events: events, step: step, scale: scale, h: h };
})();

var cells = Quasten.parse(Quasten.PATTERNS[0][1]);
var undoCells = null;

function quastenSkala() { return Quasten.scale(settings, folger.skala()); }

function geraetSchrittLaenge() { return Quasten.STEP; }

function geraetSchritt(g, spielen) {
    outlet(1, 'phase', g % Quasten.CELLS);
    if (!spielen)
        return;
    var ev = Quasten.step(settings, cells, quastenSkala(), g);
    for (var i = 0; i < ev.length; i++) {
        planeNote(ev[i].t, ev[i].p, ev[i].v, ev[i].len);
        outlet(1, 'hit', g % Quasten.CELLS, ev[i].kind, ev[i].p);
    }
}

function musterLaden(i) {
    var z = Quasten.PATTERNS[i];
    if (z)
        cells = Quasten.parse(z[1]);
}

function geraetReaktion(id) {
    if (id === 'pattern') {
        alleAus();
        musterLaden(settings.pattern);
        sichernBald();
    } else if (id === 'mute')
        panic();
    else if (id === 'root' || id === 'scale' || id === 'octave' || id === 'voicing' || id === 'hands')
        alleAus();
}

function geraetAktion(name, a) {
    if (name === 'clear') {
        undoCells = cells.slice();
        for (var i = 0; i < Quasten.CELLS; i++)
            cells[i] = 0;
    } else if (name === 'reset') {
        undoCells = cells.slice();
        musterLaden(settings.pattern);
    } else if (name === 'undo') {
        if (!undoCells)
            return;
        var c = cells;
        cells = undoCells;
        undoCells = c;
    } else if (name === 'cell') {
        // The page draws one cell: index and its six dots.
        var k = Math.round(Number(a[0])), m = Math.round(Number(a[1]));
        if (!(k >= 0 && k < Quasten.CELLS) || !(m >= 0 && m <= 63))
            return;
        undoCells = cells.slice();
        cells[k] = m;
    } else {
        return;
    }
    alleAus();
    nutzerGeaendert();
    sendState();
}

function geraetText() { return Quasten.encode(cells); }

function geraetLaden(text) {
    var d = Quasten.decode(text);
    if (!d)
        return false;
    cells = d;
    return true;
}

function geraetSkala() { alleAus(); }

function geraetEigeneSkala() {
    return NOTENNAMEN[settings.root] + ' ' + Quasten.SCALES[settings.scale][0];
}

function geraetStatus() {
    var sk = quastenSkala(), pt = Quasten.PATTERNS[settings.pattern];
    return { cells: cells, pattern: pt[0], description: pt[2], category: Quasten.CATEGORIES[settings.pattern],
             undo: undoCells !== null, scale: sk.name, steps: sk.steps, period: sk.period,
             voicing: Quasten.VOICINGS[settings.voicing], hands: Quasten.HANDS[settings.hands],
             lift: Quasten.LIFT_NAMES[settings.lift] };
}
