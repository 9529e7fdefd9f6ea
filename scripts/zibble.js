// Zibble: a blues and gospel piano on a 12/8 grid. A left-hand pattern and a
// right-hand call style with a choir answer over a chord form, or over the
// tonic of a followed leader. The three masks (left switches, right calls and
// answers, stop bars) are the saved pattern. Every note is a function of the
// form bar, the step and a fixed seed; nothing accumulates. The preset table
// is generated (zibble_presets.js, joined before this file).

var PARAMS = [
    { id: 'form', name: 'Form', min: 0, max: 11, init: 0 },
    { id: 'left', name: 'Left Pattern', min: 0, max: 9, init: 0 },
    { id: 'right', name: 'Right Style', min: 0, max: 9, init: 0 },
    { id: 'feel', name: 'Feel', min: 0, max: 1, init: 0 },
    { id: 'heat', name: 'Heat', min: 0, max: 100, init: 35 },
    { id: 'crush', name: 'Crush', min: 0, max: 100, init: 40 },
    { id: 'choir', name: 'Choir', min: 0, max: 100, init: 50 },
    { id: 'layback', name: 'Lay Back', min: 0, max: 100, init: 20 },
    { id: 'dyn', name: 'Dynamics', min: 0, max: 100, init: 60 },
    { id: 'length', name: 'Length', min: 10, max: 100, init: 70 },
    { id: 'balance', name: 'Balance', min: 0, max: 100, init: 50 },
    { id: 'octave', name: 'Octave', min: 0, max: 4, init: 2 },
    { id: 'key', name: 'Key', min: 0, max: 11, init: 0 },
    { id: 'lsemi', name: 'Left Semi', min: -24, max: 24, init: 0 },
    { id: 'rsemi', name: 'Right Semi', min: -24, max: 24, init: 0 },
    { id: 'preset', name: 'Preset', min: 0, max: 72, init: 0 },
    { id: 'mute', name: 'Mute', min: 0, max: 1, init: 0 },
    { id: 'g_folgen', name: 'Follow Maestrel', min: 0, max: 1, init: 1 }
];

var HOST = { quelle: 'QIV_Zibble', slot: 'p_zibble', slotSet: false, bus: 3, wiederholen: 3 };

var Zibble = (function () {
    var BAR = 768, STEP = 64, STEPS = 12, SEED = 41, GRACE = 20, BARS = 16;
    // third, seventh, fifth, sixth, ninth, thirteenth
    var Q = { d: [4, 10, 7, 9, 14, 21], m: [3, 10, 7, 9, 14, 21], j: [4, 9, 7, 9, 14, 21], o: [3, 9, 6, 9, 12, 12] };
    // numeral: [semitones above the key, quality, bass above the key]
    var N = { 'I': [0, 'd', 0], 'IV': [5, 'd', 5], 'V': [7, 'd', 7], 'bVII': [10, 'd', 10], 'I7': [0, 'd', 0],
              'i': [0, 'm', 0], 'iv': [5, 'm', 5], 'ii': [2, 'm', 2], 'Imaj': [0, 'j', 0], 'IVmaj': [5, 'j', 5],
              'bVI': [8, 'j', 8], '#iv°': [6, 'o', 6], 'I/V': [0, 'd', 7] };
    var FORMS = [
        ['TWELVE BAR', 'I I I I IV IV I I V IV I V'], ['QUICK FOUR', 'I IV I I IV IV I I V IV I V'],
        ['GOSPEL EIGHT', 'Imaj I7 IVmaj iv Imaj V Imaj Imaj'], ['MINOR BLUES', 'i i i i iv iv i i bVI V i V'],
        ['DESCEND', 'i bVII bVI V i bVII bVI V'], ['VAMP', 'I IV I IV I IV I IV'], ['ONE CHORD', 'I I I I I I I I'],
        ['EIGHT BAR', 'I V IV IV I V I V'], ['GOSPEL TURN', 'I I7 IV #iv° I/V V I I'],
        ['MINOR EIGHT', 'i iv i V i iv V i'], ['SIXTEEN BAR', 'I I IV I I I IV I V V IV IV I I IV V'],
        ['SLOW TWELVE', 'I I I I IV IV I I V IV ii V']
    ].map(function (f) { return [f[0], f[1].split(' ')]; });
    var LEFTS = [
        ['BOOGIE', '111111111111', '1 3 5 6 7 6 5 3 5 6 5 3'], ['WALK', '100100100100', '1 1 1 3 3 3 5 5 5 A A A'],
        ['PUMP', '101101101101', '1 1 1 8 8 8 1 1 1 8 8 8'], ['FIFTHS', '100100100100', '1 1 1 1+5 1+5 1+5 1 1 1 1+5 1+5 1+5'],
        ['GOSPEL', '101100101100', '1 1 5 8 8 8 5 5 3 A A A'], ['STRIDE', '100100100100', '1 1 1 C 1 1 5 1 1 C 1 1'],
        ['HABANERA', '100100101100', '1 1 1 5 1 1 1 1 5 8 1 1'], ['PEDAL', '100000000000', 'P 1 1 1 1 1 1 1 1 1 1 1'],
        ['WALK UP', '100100100111', '1 1 1 3 3 3 5 5 5 U3 U2 U1'], ['SLOW DRAG', '100000100000', '1 1 1 1 1 1 5 1 1 1 1 1']
    ].map(function (l) { return [l[0], l[1], l[2].split(' ')]; });
    var RIGHTS = [['STAB', '100101100102'], ['CRUSH', '100100100101'], ['TREMOLO', '100000100000'],
                  ['BLOCK', '100001100100'], ['AMEN', '100000100001'], ['COMP', '001001001001'],
                  ['ROLL', '100000100100'], ['RUN', '100100100111'], ['SIXTHS', '100101100100'], ['RIFF', '100100100100']];
    var FEELS = ['12/8', 'SHUFFLE'];
    var PRESETS = ZIBBLE_PRESETS;
    var DEG = { '1': 0, '2': 2, '8': 12 };

    function h(a, b, c) { return musterHash(SEED, a, b, c); }

    function defaultMasks(left, right) {
        var L = [], R = [], S = [];
        for (var i = 0; i < STEPS; i++) {
            L.push(LEFTS[left][1].charAt(i) === '1' ? 1 : 0);
            R.push(Number(RIGHTS[right][1].charAt(i)));
        }
        for (var b = 0; b < BARS; b++)
            S.push(0);
        return { L: L, R: R, S: S };
    }
    function hexN(v, n) { var s = v.toString(16); while (s.length < n) s = '0' + s; return s; }
    function encode(m) {
        var l = 0, r = 0, s = 0, i;
        for (i = 0; i < STEPS; i++) {
            l |= (m.L[i] ? 1 : 0) << i;
            r += (m.R[i] & 3) * Math.pow(4, i);
        }
        for (i = 0; i < BARS; i++)
            s |= (m.S[i] ? 1 : 0) << i;
        return 'ZBL1' + hexN(l, 3) + hexN(r, 6) + hexN(s, 4);
    }
    // All three masks from a masks text, or null.
    function decodeAll(text) {
        var t = /^ZBL1([0-9a-fA-F]{13})$/.exec(String(text));
        if (!t)
            return null;
        var l = parseInt(t[1].substr(0, 3), 16), r = parseInt(t[1].substr(3, 6), 16), s = parseInt(t[1].substr(9, 4), 16);
        var m = { L: [], R: [], S: [] }, i;
        for (i = 0; i < STEPS; i++) {
            var v = Math.floor(r / Math.pow(4, i)) % 4;
            if (v > 2)
                return null;
            m.L.push((l >> i) & 1);
            m.R.push(v);
        }
        if (l >> STEPS)
            return null;
        for (i = 0; i < BARS; i++)
            m.S.push((s >> i) & 1);
        return m;
    }

    // The chord of form bar b: {pc, bass, q}.
    function chord(S, b, fremd) {
        if (fremd) {
            var pcs = fremd.stufen.map(function (c) { return ((Math.round(c / 100) % 12) + 12) % 12; });
            var moll = pcs.indexOf(3) >= 0 && pcs.indexOf(4) < 0;
            var r = ((fremd.root % 12) + 12) % 12;
            return { pc: r, bass: r, q: Q[moll ? 'm' : 'd'] };
        }
        var f = FORMS[S.form][1], n = N[f[b % f.length]];
        return { pc: (S.key + n[0]) % 12, bass: (S.key + n[2]) % 12, q: Q[n[1]] };
    }
    function fold(p) {
        while (p > 127)
            p -= 12;
        while (p < 0)
            p += 12;
        return p;
    }
    function above(base, pc) { return base + ((pc - base) % 12 + 12) % 12; }
    function bassRoot(S, pc) { return 31 + (((pc - 31) % 12) + 12) % 12 + 12 * (S.octave - 2); }

    // The events of step g: [{t, p, v, len, hand}], hand 0 left, 1 right, 2 choir.
    function events(S, m, g, fremd) {
        var bar = Math.floor(g / STEPS), s = g % STEPS, t0 = g * STEP;
        var flen = fremd ? 8 : FORMS[S.form][1].length, fb = bar % flen;
        var stop = !!m.S[fb % BARS];
        var out = [];
        if (S.feel === 1 && s % 3 === 1)
            return out;
        if (stop && s !== 0)
            return out;
        var c = chord(S, fb, fremd), nx = chord(S, (fb + 1) % flen, fremd);
        var dyn = S.dyn / 100, heat = S.heat / 100, crush = S.crush / 100, bal = S.balance - 50;
        var gl = bal <= 0 ? 1 - bal / 200 : 1 - bal / 100, gr = bal >= 0 ? 1 + bal / 200 : 1 + bal / 100;
        var k = 0;
        function vel(base, hand, call) {
            var acc;
            if (stop)
                acc = 18 * dyn;
            else if (s === 0 || s === 6)
                acc = 18 * dyn;
            else if (s === 3 || s === 9)
                acc = call ? 15 * dyn : 6 * dyn;
            else
                acc = -10 * dyn;
            var v = (base + acc + heat * 6 + (h(g, 30 + k, S.form) - 0.5) * 6) * (hand === 0 ? gl : gr);
            return Math.max(1, Math.min(127, Math.round(v)));
        }
        function add(t, p, v, len, hand) {
            var q = fold(p) + (hand === 0 ? S.lsemi : S.rsemi);
            if (q >= 0 && q <= 127)
                out.push({ t: t, p: q, v: v, len: Math.max(1, Math.round(len)), hand: hand });
            k++;
        }
        var lf = S.length / 100, L = LEFTS[S.left], root = bassRoot(S, c.bass), nroot = bassRoot(S, nx.bass);
        function token(tk, si) {
            var r = [];
            if (tk === 'P')
                return [root, root + 12];
            if (tk === 'A')
                return [nroot + (h(g, 3, si) < 0.5 ? -1 : 1)];
            if (tk.charAt(0) === 'U')
                return [nroot - Number(tk.charAt(1))];
            if (tk === 'C') {
                var b = 46 + 12 * (S.octave - 2);
                return [above(b, c.pc + c.q[0]), above(b, c.pc + c.q[2]), above(b, c.pc + c.q[1])];
            }
            tk.split('+').forEach(function (d) {
                var iv = DEG[d] !== undefined ? DEG[d] : { '3': c.q[0], '5': c.q[2], '6': c.q[3], '7': c.q[1] }[d];
                r.push(root + iv);
            });
            return r;
        }
        // Left hand.
        if (m.L[s] || stop) {
            var gap = 1, most = stop ? 2 : (L[0] === 'SLOW DRAG' ? 6 : 4);
            while (gap < most && !m.L[(s + gap) % STEPS])
                gap++;
            var ll = L[2][s] === 'P' ? (STEPS + 4) * STEP
                : Math.max(18, gap * STEP * lf * (L[0] === 'BOOGIE' ? 0.8 : 1));
            var lv = vel(L[0] === 'SLOW DRAG' ? 92 : 80, 0, false);
            token(L[2][s], s).forEach(function (p) { add(t0, p, lv, ll, 0); });
        } else if (h(g, 4, 0) < heat * 0.35) {
            var np = token(L[2][(s + 1) % STEPS], s + 1)[0] - 1;
            add(t0, np, Math.round(0.7 * vel(80, 0, false)), 0.6 * STEP, 0);
        }
        // Right hand.
        var rb = 60 + 12 * (S.octave - 2), style = RIGHTS[S.right][0];
        function rp(iv) { return above(rb, c.pc + iv); }
        if (m.R[s] === 1) {
            var lb = Math.round(24 * S.layback / 100 * (0.55 + 0.45 * h(g, 5, 0)));
            var t = t0 + lb, rv = vel(76, 1, true), sl = Math.max(16, STEP * lf);
            var q = c.q;
            if (!stop && style === 'ROLL') {
                for (var i = 0; i < 8; i++)
                    add(t + 16 * i, rp(q[0]) + (i % 2 ? 12 : 0), rv - 2 * i, 14, 1);
            } else if (!stop && style === 'RUN' && s >= 9) {
                var line = [15, 12, 10, 7, 6, 3], j0 = (s - 9) * 2;
                add(t, rb + c.pc + line[j0], rv, 30, 1);
                add(t + 32, rb + c.pc + line[j0 + 1], rv - 4, 30, 1);
            } else if (!stop && style === 'SIXTHS') {
                var pair = s % 6 === 0 ? [rp(q[2]), rp(q[0]) + 12] : [rp(q[1]), rp(q[4])];
                pair.sort(function (a, b) { return a - b; });
                if (h(g, 6, 0) < 0.4 + 0.6 * crush)
                    add(t - GRACE, pair[0] - 1, rv - 20, GRACE, 1);
                pair.forEach(function (p) { add(t, p, rv, sl, 1); });
            } else if (!stop && style === 'RIFF') {
                add(t - GRACE, rp(3), rv - 10, GRACE, 1);
                add(t, rp(q[0]), rv, sl, 1);
                add(t, rp(q[2]), rv, sl, 1);
            } else {
                var ps;
                if (style === 'BLOCK') {
                    ps = [rp(q[0]), rp(q[2]), rp(q[3]), rp(h(g, 7, 0) < 0.5 ? q[1] : q[4])];
                    ps.sort(function (a, b) { return a - b; });
                    ps.push(ps[ps.length - 1] + 12);
                } else {
                    ps = [rp(q[0]), rp(q[1])];
                    if (h(g, 8, 0) < 0.35 + 0.55 * heat)
                        ps.push(rp(q[4]));
                    if (h(g, 9, 0) < 0.5 * heat)
                        ps.push(rp(q[5]));
                }
                var uniq = [];
                ps.forEach(function (p) { if (uniq.indexOf(p) < 0) uniq.push(p); });
                uniq.sort(function (a, b) { return a - b; });
                var pg = Math.max(0, Math.min(1, (style === 'CRUSH' ? 0.6 : 0) + crush * 0.4 + heat * 0.15));
                if (style !== 'TREMOLO' && h(g, 10, 0) < pg)
                    add(t - GRACE, rp(q[0]) - 1, rv - 18, GRACE, 1);
                uniq.forEach(function (p) { add(t, p, rv, style === 'TREMOLO' ? 14 : sl, 1); });
                if (style === 'TREMOLO' && !stop && uniq.length >= 2) {
                    var a1 = uniq[uniq.length - 1], a2 = uniq[uniq.length - 2];
                    for (var w = 1; w <= 3; w++)
                        add(t + 16 * w, w % 2 ? a2 : a1, rv - 6, 14, 1);
                }
            }
        }
        if (!stop && style === 'AMEN' && m.R[(s + 1) % STEPS] === 1) {
            var iv4 = (nx.pc + 5) % 12, av = Math.round(0.8 * vel(76, 1, false));
            [0, 4, 7].forEach(function (x) { add(t0, above(rb, iv4 + x), av, STEP * 0.9, 1); });
        }
        if (m.R[s] === 2 && S.choir > 0 && !stop) {
            var cb = 72 + 12 * (S.octave - 2), cg = 1;
            while (cg < 2 && m.R[(s + cg) % STEPS] === 0)
                cg++;
            var cv = Math.max(1, Math.min(127, Math.round((14 + S.choir * 0.62 + (h(g, 11, 0) - 0.5) * 5) * gr)));
            [0, c.q[0], c.q[2]].forEach(function (x) {
                add(t0, above(cb, c.pc + x), cv, Math.max(16, cg * STEP * lf), 2);
            });
        }
        return out;
    }

    // What step g sends: its events from its start, and the early ones of g + 1.
    function step(S, m, g, fremd) {
        var t0 = g * STEP, t1 = t0 + STEP;
        var a = events(S, m, g, fremd).filter(function (e) { return e.t >= t0; });
        var b = events(S, m, g + 1, fremd).filter(function (e) { return e.t < t1; });
        return a.concat(b);
    }

    return { BAR: BAR, STEP: STEP, STEPS: STEPS, BARS: BARS, FORMS: FORMS, LEFTS: LEFTS, RIGHTS: RIGHTS,
             FEELS: FEELS, PRESETS: PRESETS, QUALITIES: Q, defaultMasks: defaultMasks, encode: encode,
             decodeAll: decodeAll, chord: chord, events: events, step: step };
})();

var masks = Zibble.defaultMasks(0, 0);

function zibbleFremd() { return folger.skala(); }

function geraetSchrittLaenge() { return Zibble.STEP; }

function geraetSchritt(g, spielen) {
    outlet(1, 'phase', g % Zibble.STEPS);
    if (!spielen)
        return;
    var ev = Zibble.step(settings, masks, g, zibbleFremd());
    for (var i = 0; i < ev.length; i++) {
        planeNote(ev[i].t, ev[i].p, ev[i].v, ev[i].len);
        outlet(1, 'hit', g % Zibble.STEPS, ev[i].hand, ev[i].p);
    }
}

function anzeige() { outlet(1, 'masks', Zibble.encode(masks)); }

function presetAnwenden(i) {
    var pr = Zibble.PRESETS[i - 1];
    if (!pr)
        return;
    ['form', 'left', 'right', 'feel', 'heat', 'crush', 'choir', 'layback'].forEach(function (k) {
        if (setValue(k, pr[k]))
            outlet(2, k, settings[k]);
    });
    alleAus();
    masks = Zibble.defaultMasks(settings.left, settings.right);
    pr.answers.forEach(function (s) { masks.R[s] = 2; });
    pr.calls.forEach(function (s) { masks.R[s] = 1; });
    pr.lefts.forEach(function (s) { masks.L[s] = masks.L[s] ? 0 : 1; });
    pr.stops.forEach(function (b) { masks.S[b] = 1; });
    sichernBald();
    anzeige();
}

function geraetReaktion(id) {
    if (id === 'left' || id === 'right') {
        var d = Zibble.defaultMasks(settings.left, settings.right);
        if (id === 'left')
            masks.L = d.L;
        else
            masks.R = d.R;
        alleAus();
        sichernBald();
        anzeige();
    } else if (id === 'preset')
        presetAnwenden(settings.preset);
    else if (id === 'form' || id === 'feel' || id === 'key' || id === 'mute')
        panic();
    else if (id === 'octave' || id === 'lsemi' || id === 'rsemi')
        alleAus();
}

function geraetAktion(name, a) {
    if (name === 'clear') {
        masks = { L: masks.L.map(function () { return 0; }), R: masks.R.map(function () { return 0; }),
                  S: masks.S.map(function () { return 0; }) };
    } else if (name === 'reset') {
        masks = Zibble.defaultMasks(settings.left, settings.right);
    } else if (name === 'mask') {
        // The page sets one switch: hand ("L", "R", "S"), index, value.
        var m = masks[String(a[0])], i = Math.round(Number(a[1])), v = Math.round(Number(a[2]));
        var hoch = String(a[0]) === 'R' ? 2 : 1;
        if (!m || !(i >= 0 && i < m.length) || !(v >= 0 && v <= hoch))
            return;
        m[i] = v;
    } else {
        return;
    }
    alleAus();
    nutzerGeaendert();
    anzeige();
    sendState();
}

function geraetText() { return Zibble.encode(masks); }

function geraetLaden(text) {
    var d = Zibble.decodeAll(text);
    if (!d)
        return false;
    masks = d;
    return true;
}

function geraetSkala() { alleAus(); }

function geraetEigeneSkala() { return NOTENNAMEN[settings.key] + ' ' + Zibble.FORMS[settings.form][0]; }

function geraetStatus() {
    var pr = Zibble.PRESETS[settings.preset - 1];
    return { masks: masks, text: Zibble.encode(masks), form: Zibble.FORMS[settings.form][0],
             left: Zibble.LEFTS[settings.left][0], right: Zibble.RIGHTS[settings.right][0],
             feel: Zibble.FEELS[settings.feel], preset: pr ? pr.name : '', category: pr ? pr.category : '' };
}
