// Vrell: a number becomes a phrase. Its Collatz sequence draws the melody on
// a log contour of scale degrees (the final 16, 8, 4, 2, 1 fall home to the
// root), prime factors set the tension (chord colour, loudness, ghost notes),
// a Euclidean pattern sets the rhythm. Long sequences spread over several
// phrases, and the number can walk on from phrase to phrase. The number
// order and the presets are generated (vrell_daten.js, joined before this
// file); the host layer (musterschicht.js) is joined behind it.

var PARAMS = [
    { id: 'number', name: 'Number', min: 0, max: 998, init: 809 },
    { id: 'hits', name: 'Hits', min: 0, max: 16, init: 7 },
    { id: 'rotate', name: 'Rotate', min: 0, max: 15, init: 0 },
    { id: 'swing', name: 'Swing', min: 0, max: 60, init: 0 },
    { id: 'range', name: 'Range', min: 1, max: 4, init: 2 },
    { id: 'octave', name: 'Octave', min: 0, max: 7, init: 3 },
    { id: 'tension', name: 'Tension', min: 0, max: 100, init: 60 },
    { id: 'walk', name: 'Walk', min: -16, max: 16, init: 0 },
    { id: 'length', name: 'Length', min: 0, max: 1, init: 1 },
    { id: 'rate', name: 'Rate', min: 0, max: 4, init: 2 },
    { id: 'gate', name: 'Gate', min: 5, max: 95, init: 70 },
    { id: 'root', name: 'Root', min: 0, max: 11, init: 0 },
    { id: 'scale', name: 'Scale', min: 0, max: 5, init: 0 },
    { id: 'mute', name: 'Mute', min: 0, max: 1, init: 0 },
    { id: 'g_folgen', name: 'Follow Maestrel', min: 0, max: 1, init: 1 }
];

var HOST = { quelle: 'QIV_Vrell', slot: null, slotSet: false, bus: 3 };

var PRESETS = VRELL_PRESETS;
var CAT_OF = {};
(function () {
    for (var i = 0; i < PRESETS.length; i++)
        if (PRESETS[i].category !== 'MODES')
            CAT_OF[PRESETS[i].name] = PRESETS[i].category;
})();
var CAT_TEXT = {
    CLIMBS: 'MELODIES THAT RISE STEP BY STEP.',
    EDGE: 'SPIKY, WIDE-LEAPING OR CHROMATIC LINES.',
    GROOVE: 'SHIFTED, SWUNG AND OFFBEAT RHYTHMS.',
    MODES: 'MODAL AND SLOW-BREATHING PHRASES.',
    PRIMES: 'PRIME STARTS: DENSE TENSION AND ECHOES.',
    WALKERS: 'THE NUMBER MOVES ON EVERY PHRASE.'
};

var Vrell2 = (function () {
    var STEPS = 16, MAX_N = 9999, MAX_PHRASES = 8, MAX_STEPS = 5000, GAIN = 2.0;
    var RATES = [192, 96, 48, 24, 64];
    var SCALES = [
        ['MINOR', [0, 2, 3, 5, 7, 8, 10]],
        ['MAJOR', [0, 2, 4, 5, 7, 9, 11]],
        ['DORIAN', [0, 2, 3, 5, 7, 9, 10]],
        ['MINOR PENT', [0, 3, 5, 7, 10]],
        ['MAJOR PENT', [0, 2, 4, 7, 9]],
        ['CHROMATIC', [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]]
    ];
    var LADDER = [[], [7], [4, 7], [7, 10], [1, 6, 11]];
    var ORDER = VRELL_ORDER;
    var POS_OF = {};
    for (var i = 0; i < ORDER.length; i++)
        POS_OF[ORDER[i]] = i;

    // Sequences are cached, a few hundred at most; lengths for every number.
    var cache = {}, imCache = 0, laengen = {};
    function collatz(n) {
        if (cache[n])
            return cache[n];
        var s = [n], v = n;
        while (v !== 1 && s.length <= MAX_STEPS) {
            v = v % 2 === 0 ? v / 2 : 3 * v + 1;
            s.push(v);
        }
        if (++imCache > 256) {
            cache = {};
            imCache = 1;
        }
        cache[n] = s;
        laengen[n] = s.length;
        return s;
    }
    function laenge(n) { return laengen[n] || collatz(n).length; }

    function groessterFaktor(m) {
        if (m < 2)
            return 1;
        var g = 1;
        while (m % 2 === 0) {
            g = 2;
            m /= 2;
        }
        for (var d = 3; d * d <= m; d += 2)
            while (m % d === 0) {
                g = d;
                m /= d;
            }
        return m > 1 ? m : g;
    }

    function klemm(v, a, b) { return v < a ? a : (v > b ? b : v); }

    function tension(m) {
        var g = groessterFaktor(m);
        if (g <= 5)
            return 0;
        var size = klemm(Math.log(g / 3) / Math.LN2 / 6, 0, 1);
        var rough = m === g ? 1 : Math.log(g) / Math.log(m);
        return klemm(size * (0.4 + 0.6 * rough), 0, 1);
    }

    function euclid(k, rot) {
        var h = [];
        for (var i = 0; i < STEPS; i++) {
            var j = ((i - rot) % STEPS + STEPS) % STEPS;
            h.push((j * k) % STEPS < k);
        }
        return h;
    }

    function contour(v, peak) {
        if (v <= 1 || peak <= 1)
            return 0;
        return Math.log(v) / Math.log(peak);
    }

    function phrasen(n, length) {
        if (!length)
            return 1;
        return Math.min(MAX_PHRASES, Math.max(1, Math.ceil(laenge(n) / STEPS)));
    }

    function nummer(start, q, walk) { return (((start - 1 + q * walk) % MAX_N) + MAX_N) % MAX_N + 1; }

    // Phrase k from the start: which sequence (q) and which phrase of it (j).
    // Playback asks for k, k + 1, ...: the count goes on from the last answer.
    var merk = null;
    function finde(start, walk, length, k) {
        if (!walk) {
            var s = phrasen(start, length);
            return { n: start, j: k % s, S: s };
        }
        var q = 0, vor = 0;
        if (merk && merk.start === start && merk.walk === walk && merk.length === length && merk.vor <= k) {
            q = merk.q;
            vor = merk.vor;
        }
        for (var guard = 0; guard < 1000000; guard++) {
            var n = nummer(start, q, walk), S = phrasen(n, length);
            if (k - vor < S) {
                merk = { start: start, walk: walk, length: length, q: q, vor: vor };
                return { n: n, j: k - vor, S: S };
            }
            vor += S;
            q++;
        }
        return { n: start, j: 0, S: 1 };
    }

    // The pitch of degree d in the own scale, or in a followed leader's.
    function tonhoehe(S, fremd, d) {
        var p;
        if (fremd && fremd.stufen.length - 1 >= 3) {
            var st = fremd.stufen, n = st.length - 1;
            var o = Math.floor(d / n);
            p = 12 * (S.octave + 2) + (((fremd.root % 12) + 12) % 12)
                + Math.round((o * fremd.period + st[d - o * n]) / 100);
        } else {
            var sc = SCALES[S.scale][1], len = sc.length;
            var o2 = Math.floor(d / len);
            p = 12 * (S.octave + 2) + S.root + 12 * o2 + sc[d - o2 * len];
        }
        return klemm(p, 12, 120);
    }

    function skalaLaenge(S, fremd) {
        return fremd && fremd.stufen.length - 1 >= 3 ? fremd.stufen.length - 1 : SCALES[S.scale][1].length;
    }

    // One phrase: L latched values (number, range, tension, walk, length) and
    // the live ones (hits, rotate, scale, root, octave) give per step the notes
    // [{p, v, rolle}] (rolle 0 melody, 1 ladder, 2 ghost) and the step info.
    function phrase(L, S, fremd, k) {
        var f = finde(L.start, L.walk, L.length, k);
        var seq = collatz(f.n), len = seq.length, Sp = f.S, j = f.j;
        var hits = euclid(S.hits, S.rotate);
        var a = j * (len - 1) / Sp, b = (j + 1) * (len - 1) / Sp;
        var letzte = j === Sp - 1;
        var lastHit = -1, i, s;
        for (s = 0; s < STEPS; s++)
            if (hits[s])
                lastHit = s;
        var peak = 1, pk = 0;
        for (i = 0; i < len; i++)
            if (seq[i] > peak) {
                peak = seq[i];
                pk = i;
            }
        var lies = [];
        for (s = 0; s < STEPS; s++) {
            var x;
            if (letzte && lastHit > 0)
                x = a + (b - a) * Math.min(1, s / lastHit);
            else if (letzte && lastHit === 0)
                x = b;
            else
                x = a + (b - a) * s / STEPS;
            lies.push(Math.round(x));
        }
        // The peak is made audible by the hit nearest to it.
        if (pk >= Math.floor(a) && pk <= Math.ceil(b) && lastHit >= 0) {
            var gelesen = false, nah = -1, nd = 1e9;
            for (s = 0; s < STEPS; s++) {
                if (!hits[s])
                    continue;
                if (lies[s] === pk)
                    gelesen = true;
                var dd = Math.abs(lies[s] - pk);
                if (dd < nd) {
                    nd = dd;
                    nah = s;
                }
            }
            if (!gelesen && nah >= 0)
                lies[nah] = pk;
        }
        var laenge = skalaLaenge(S, fremd);
        var tn = tension(f.n), glatt = -1;
        var schritte = [];
        for (s = 0; s < STEPS; s++)
            schritte.push({ noten: [], hit: hits[s], te: 0, value: 0, degree: 0 });
        for (s = 0; s < STEPS; s++) {
            if (!hits[s])
                continue;
            var v = seq[klemm(lies[s], 0, len - 1)];
            var c = contour(v, peak);
            var deg = Math.round(c * L.range * laenge);
            var tv = tension(v);
            glatt = glatt < 0 ? tv : 0.5 * glatt + 0.5 * tv;
            var mix = 0.5 * tn + 0.5 * glatt;
            var te = klemm(L.tension / 100 * mix * GAIN, 0, 1);
            var stufe = Math.min(4, Math.floor(te * 5));
            var landet = letzte && s === lastHit;
            var accent = s === 0 ? 14 : (s % 4 === 0 ? 8 : 0);
            var vel = Math.round(klemm(56 + accent + 8 * c + 34 * te + (landet ? 12 : 0), 30, 120));
            var melodie = tonhoehe(S, fremd, deg);
            var noten = [{ p: melodie, v: vel, rolle: 0 }];
            var iv = LADDER[stufe];
            for (var q = 0; q < iv.length; q++) {
                var best = -1, bd = 1e9;
                for (var down = 1; down <= 14; down++) {
                    var cand = tonhoehe(S, fremd, deg - down);
                    var d2 = Math.abs(melodie - cand - iv[q]);
                    if (cand < melodie && d2 < bd) {
                        bd = d2;
                        best = cand;
                    }
                }
                var dup = best < 12;
                for (var u = 0; u < noten.length; u++)
                    if (noten[u].p === best)
                        dup = true;
                if (!dup)
                    noten.push({ p: best, v: Math.round(0.78 * vel), rolle: 1 });
            }
            schritte[s] = { noten: noten, hit: true, te: te, value: v, degree: deg, landet: landet };
        }
        // Ghost notes: an empty step right before a tense hit, not right after another hit.
        for (s = 1; s < STEPS; s++) {
            var n2 = schritte[s];
            if (!n2.hit || n2.te < 0.6 || hits[s - 1] || (s >= 2 && hits[s - 2]))
                continue;
            schritte[s - 1].noten.push({ p: n2.noten[0].p, v: Math.max(1, Math.round(0.42 * n2.noten[0].v)), rolle: 2 });
        }
        return { n: f.n, j: j, S: Sp, len: len, peak: peak, schritte: schritte };
    }

    return { STEPS: STEPS, RATES: RATES, SCALES: SCALES, LADDER: LADDER, ORDER: ORDER, POS_OF: POS_OF,
             collatz: collatz, groessterFaktor: groessterFaktor, tension: tension, euclid: euclid,
             contour: contour, phrasen: phrasen, nummer: nummer, finde: finde, tonhoehe: tonhoehe, phrase: phrase };
})();

// Phrase-level values, latched at the first step of each phrase.
var latch = null;
var aktuell = null; // {k, data}
var presetNr = 0;

function latchen() {
    latch = { start: Vrell2.ORDER[settings.number], range: settings.range, tension: settings.tension,
              walk: settings.walk, length: settings.length };
}

function phraseFuer(k, neu) {
    if (!aktuell || aktuell.k !== k) {
        if (neu || !latch)
            latchen();
        aktuell = { k: k, data: Vrell2.phrase(latch, settings, folger.skala(), k) };
    }
    return aktuell.data;
}

function geraetSchrittLaenge() { return Vrell2.RATES[settings.rate]; }

function geraetSchritt(g, spielen) {
    var k = Math.floor(g / Vrell2.STEPS), s = g % Vrell2.STEPS;
    var ph = phraseFuer(k, s === 0);
    outlet(1, 'phase', s);
    if (!spielen)
        return;
    var st = ph.schritte[s];
    if (!st.noten.length)
        return;
    var L = geraetSchrittLaenge();
    var t = g * L + (g % 2 === 1 ? Math.round(L * settings.swing / 100) : 0);
    var len = Math.max(1, Math.round(L * settings.gate / 100));
    for (var i = 0; i < st.noten.length; i++) {
        var n = st.noten[i];
        planeNote(t, n.p, n.v, len);
        outlet(1, 'note', s, n.p, n.v, n.rolle);
    }
}

function geraetReaktion(id) {
    if (id === 'mute')
        panic();
    else if (id === 'rate') {
        alleAus();
        schrittReset();
    } else if (id === 'root' || id === 'scale' || id === 'octave' || id === 'hits' || id === 'rotate') {
        // Pitch and rhythm rows act from the next step; the phrase is drawn again.
        if (aktuell)
            aktuell = { k: aktuell.k, data: Vrell2.phrase(latch, settings, folger.skala(), aktuell.k) };
    }
}

function presetAnwenden(k) {
    var r = PRESETS[k];
    presetNr = k;
    edit('number', Vrell2.POS_OF[r.number]);
    var f = ['hits', 'rotate', 'range', 'tension', 'walk', 'length', 'swing', 'scale'];
    for (var i = 0; i < f.length; i++)
        edit(f[i], r[f[i]]);
    sendState();
}

function geraetKatalog() {
    outlet(1, 'catalogue', JSON.stringify(PRESETS.map(function (r) {
        var c = CAT_OF[r.name] || 'MODES';
        return { name: r.name, category: c,
                 info: CAT_TEXT[c] + ' NUMBER ' + r.number + ', ' + r.hits + ' HITS, TENSION ' + r.tension + '.' };
    })));
}

function geraetAktion(name, a) {
    if (name === 'preset') {
        if (zahl(a[0]))
            presetAnwenden(klemme(ganz(a[0]), 0, PRESETS.length - 1));
    } else if (name === 'presetstep') {
        var d = Number(a[0]) < 0 ? -1 : 1;
        presetAnwenden((presetNr + d + PRESETS.length) % PRESETS.length);
    }
}

function geraetText() { return ''; }
function geraetLaden() { return false; }
function geraetReset() { aktuell = null; }
function geraetSkala() {
    alleAus();
    if (aktuell)
        aktuell = { k: aktuell.k, data: Vrell2.phrase(latch, settings, folger.skala(), aktuell.k) };
}

function geraetEigeneSkala() { return NOTENNAMEN[settings.root] + ' ' + Vrell2.SCALES[settings.scale][0]; }

function geraetStatus() {
    var ph = aktuell ? aktuell.data : null;
    var jetzt = latch || { start: Vrell2.ORDER[settings.number], range: settings.range, tension: settings.tension,
                           walk: settings.walk, length: settings.length };
    var pending = jetzt.start !== Vrell2.ORDER[settings.number] || jetzt.range !== settings.range
        || jetzt.tension !== settings.tension || jetzt.walk !== settings.walk || jetzt.length !== settings.length;
    return { number: ph ? ph.n : jetzt.start, phrase: ph ? ph.j : 0, phrases: ph ? ph.S : 1,
             length: ph ? ph.len : Vrell2.collatz(jetzt.start).length, peak: ph ? ph.peak : 0,
             latched: jetzt, pending: pending, preset: presetNr,
             hits: Vrell2.euclid(settings.hits, settings.rotate).map(function (h) { return h ? 1 : 0; }),
             scale: Vrell2.SCALES[settings.scale][0] };
}
