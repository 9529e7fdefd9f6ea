// Kobrast: no stored notes. A painted curve says how surprising the next note
// should be; a learning order-3 tone model (KERN) says how expected every tone
// or a rest would be, and the device plays the candidate whose surprisal lies
// closest to the curve. When the player plays, the device listens and learns.
// PDEF and the editor layer come before this file; the follower module after.

var P = {};
var PSPEC = {};
(function () {
    for (var i = 0; i < PDEF.length; i++) {
        PSPEC[PDEF[i].k] = PDEF[i];
        P[PDEF[i].k] = PDEF[i].d;
    }
})();
var settings = P;
var HOST = { quelle: 'QIV_Kobrast', bus: 1 };

function pv(k, d) { return Object.prototype.hasOwnProperty.call(P, k) ? P[k] : d; }
function ganz(v) { return Math.round(Number(v)); }
function klemme(v, a, b) { return v < a ? a : (v > b ? b : v); }
function zahl(v) { var d = Number(v); return (typeof v === 'number' || (typeof v === 'string' && v !== '')) && isFinite(d); }

var SKALEN = [
    ['Major', [200, 400, 500, 700, 900, 1100, 1200]], ['Minor', [200, 300, 500, 700, 800, 1000, 1200]],
    ['Dorian', [200, 300, 500, 700, 900, 1000, 1200]], ['Phrygian', [100, 300, 500, 700, 800, 1000, 1200]],
    ['Lydian', [200, 400, 600, 700, 900, 1100, 1200]], ['Mixolydian', [200, 400, 500, 700, 900, 1000, 1200]],
    ['Harmonic minor', [200, 300, 500, 700, 800, 1100, 1200]], ['Major pentatonic', [200, 400, 700, 900, 1200]],
    ['Minor pentatonic', [300, 500, 700, 1000, 1200]], ['Blues', [300, 500, 600, 700, 1000, 1200]],
    ['Chromatic', [100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200]]
];
var RATEN = [192, 96, 64, 48, 32, 24];
var FORMEN = ['loop', 'rise', 'fall', 'arch', 'wave', 'break', 'dice'];
// Computer key code -> semitones above the keyboard base, by key position.
var TASTEN = { 0: 0, 13: 1, 1: 2, 14: 3, 2: 4, 3: 5, 17: 6, 5: 7, 16: 8, 4: 9, 32: 10, 38: 11, 40: 12, 31: 13,
               37: 14, 35: 15 };

// ---- the tone model ----------------------------------------------------

var KERN = {
    ORDNUNG: 3, REST: -1, ZIEL: 8, GRENZE: 576, BEHALT: 512, ESC: 0.05,
    hist: [],   // [symbol, weight]
    t: 0,
    fehler: 0,
    halb: 256,
    lam: Math.pow(0.5, 1 / 256),
    tab: {},

    schluessel: function (k) {
        var s = String(k);
        for (var i = this.hist.length - k; i < this.hist.length; i++)
            s += ',' + this.hist[i][0];
        return s;
    },
    // Learns one event: every context of order 0..3 gains its weight.
    lernen: function (s, w) {
        if (w > 0)
            for (var k = 0; k <= this.ORDNUNG && k <= this.hist.length; k++) {
                var key = this.schluessel(k), e = this.tab[key];
                if (!e)
                    e = this.tab[key] = {};
                var x = e[s];
                if (x)
                    x[0] = x[0] * Math.pow(this.lam, this.t - x[1]) + w;
                else
                    x = e[s] = [w, this.t];
                x[1] = this.t;
            }
        this.hist.push([s, w]);
        this.t++;
        if (this.hist.length > this.GRENZE)
            this.neuBauen(this.hist.slice(this.hist.length - this.BEHALT));
    },
    neuBauen: function (h) {
        var alt = h || this.hist;
        this.hist = [];
        this.tab = {};
        this.t = 0;
        for (var i = 0; i < alt.length; i++)
            this.lernen(alt[i][0], alt[i][1]);
    },
    setzeHalb: function (h) {
        this.halb = h;
        this.lam = Math.pow(0.5, 1 / Math.max(1, h));
        this.neuBauen();
    },
    letzterTon: function () {
        for (var i = this.hist.length - 1; i >= 0; i--)
            if (this.hist[i][0] !== this.REST)
                return this.hist[i][0];
        return null;
    },
    restLauf: function () {
        var n = 0;
        for (var i = this.hist.length - 1; i >= 0 && this.hist[i][0] === this.REST; i--)
            n++;
        return n;
    },
    surprisal: function (q) { return Math.min(16, -Math.log(Math.max(q, 1e-5)) / Math.LN2); },
    priorGewicht: function (sk, s) {
        var c = sk.c[s % sk.n];
        if (s % sk.n === 0)
            return 1.6;
        if (Math.abs(c - 700) <= 30)
            return 1.35;
        if (c >= 300 && c <= 400)
            return 1.2;
        return 1;
    },
    // Candidates and their probabilities: [{s, p}].
    wahrscheinlich: function (sk, mitRest) {
        var tot = sk.n * sk.range, last = this.letzterTon();
        var bezug = last === null ? tot / 2 : last;
        var k = [], summe = 0;
        for (var s = 0; s <= tot; s++) {
            var w = this.priorGewicht(sk, s) * Math.exp(-Math.abs(s - bezug) / 2.2) + 0.002;
            k.push({ s: s, p: w });
            summe += w;
        }
        if (mitRest) {
            k.push({ s: this.REST, p: 0.2 * summe });
            summe *= 1.2;
        }
        var prior = [];
        for (var i = 0; i < k.length; i++) {
            k[i].p /= summe;
            prior.push(k[i].p);
        }
        for (var o = 0; o <= this.ORDNUNG && o <= this.hist.length; o++) {
            var e = this.tab[this.schluessel(o)];
            if (!e)
                continue;
            var c = [], T = 0, U = 0;
            for (var j = 0; j < k.length; j++) {
                var x = e[k[j].s], cw = x ? x[0] * Math.pow(this.lam, this.t - x[1]) : 0;
                c.push(cw);
                T += cw;
                U += Math.min(cw, 1);
            }
            if (T < 1e-6)
                continue;
            for (var m = 0; m < k.length; m++)
                k[m].p = c[m] / (T + U) + U / (T + U) * k[m].p;
        }
        for (var n = 0; n < k.length; n++)
            k[n].p = (1 - this.ESC) * k[n].p + this.ESC * prior[n];
        return k;
    },
    // The candidate closest to the aim; the carried error moves on.
    waehlen: function (sk, ziel, rests) {
        var mitRest = this.restLauf() < rests;
        var k = this.wahrscheinlich(sk, mitRest);
        var A = klemme(ziel + this.fehler, 0, this.ZIEL), last = this.letzterTon();
        var best = null, bestD = Infinity;
        for (var i = 0; i < k.length; i++) {
            var x = k[i], S = this.surprisal(x.p), d = Math.abs(S - A);
            x.S = S;
            if (best === null || d < bestD - 1e-6) {
                best = x;
                bestD = d;
            } else if (Math.abs(d - bestD) <= 1e-6 && x.s !== this.REST) {
                if (best.s === this.REST || (last !== null && Math.abs(x.s - last) < Math.abs(best.s - last))) {
                    best = x;
                    bestD = d;
                }
            }
        }
        this.fehler = klemme(0.6 * (A - best.S), -2, 2);
        return { s: best.s, S: best.S, alle: k };
    },
    startPhrase: function (sk) {
        var muster = [0, -1, 2, 4, -1, 2, 1, -1, 0, -1, 2, 4, 5, 4, 2, -1], tot = sk.n * sk.range;
        var h = [];
        for (var r = 0; r < 4; r++)
            for (var i = 0; i < muster.length; i++)
                h.push([muster[i] < 0 ? this.REST : Math.min(tot, Math.round(muster[i] * sk.n / 7)), 1]);
        this.neuBauen(h);
        this.fehler = 0;
    }
};

// ---- scale and pitches -------------------------------------------------

function aktiveSkala() {
    var f = folger.skala(), sk;
    if (f && f.stufen.length >= 3)
        sk = { root: f.root, period: f.period, c: f.stufen.slice(0, f.stufen.length - 1), name: f.name, folgt: true };
    else {
        var s = SKALEN[klemme(P.skala, 0, SKALEN.length - 1)];
        sk = { root: 60 + P.root, period: s[1][s[1].length - 1], c: [0].concat(s[1].slice(0, s[1].length - 1)),
               name: s[0], folgt: false };
    }
    sk.n = sk.c.length;
    sk.range = P.range;
    return sk;
}

function tonVon(sk, s) {
    var x = Math.floor(s / sk.n) * sk.period + sk.c[((s % sk.n) + sk.n) % sk.n];
    return klemme(sk.root + 12 * P.okt + Math.round(x / 100), 0, 127);
}

function stufeVon(sk, key) {
    var ziel = (key - sk.root - 12 * P.okt) * 100, tot = sk.n * sk.range, best = 0, bd = Infinity;
    for (var s = -4 * sk.n; s <= tot + 4 * sk.n; s++) {
        var x = Math.floor(s / sk.n) * sk.period + sk.c[((s % sk.n) + sk.n) % sk.n], d = Math.abs(x - ziel);
        if (d < bd) {
            bd = d;
            best = s;
        }
    }
    while (best < 0)
        best += sk.n;
    while (best > tot)
        best -= sk.n;
    return Math.max(0, best);
}

// ---- curve -------------------------------------------------------------

function formWert(name, u) {
    switch (name) {
    case 'loop': return 0.04;
    case 'rise': return 0.04 + 0.88 * u * u;
    case 'fall': return 0.92 - 0.88 * Math.sqrt(u);
    case 'arch': return 0.06 + 0.72 * Math.sin(Math.PI * u);
    case 'wave': return 0.32 + 0.26 * Math.sin(8 * Math.PI * u);
    case 'break': return (u > 0.45 && u < 0.51) || u > 0.94 ? 0.95 : 0.05;
    default: return 0.08 + 0.42 * u + (u > 0.94 ? 0.45 : 0);
    }
}
function kurveAus(name) {
    var k = [];
    if (name === 'dice') {
        var pkt = [];
        for (var j = 0; j < 18; j++)
            pkt.push(0.08 + 0.8 * Math.random());
        for (var i = 0; i < 128; i++) {
            var a = Math.floor(i / 8), f = (i % 8) / 8;
            k.push(Math.round(klemme(pkt[a] + (pkt[a + 1] - pkt[a]) * f, 0, 1) * 255));
        }
        return k;
    }
    for (var n = 0; n < 128; n++)
        k.push(Math.round(klemme(formWert(name, n / 127), 0, 1) * 255));
    return k;
}

var kurve = kurveAus('');
var rueckListe = [];
function merken() {
    rueckListe.push(kurve.slice());
    if (rueckListe.length > 20)
        rueckListe.shift();
}

// ---- host layer --------------------------------------------------------

var ready = false, running = false, geloescht = false, nutzerHat = false;
var nK = -1, tempoBpm = 120, taktZ = 4, taktN = 4, letzterSchritt = null;
var g_stumm = 0;
var LETZT_STATUS = '';
var gespeichert = '';
var patcher = this.patcher;
var aufgaben = [];

function task(fn, ms) {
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
function taskWeg(t) {
    if (!t)
        return;
    t.cancel();
    var i = aufgaben.indexOf(t);
    if (i >= 0)
        aufgaben.splice(i, 1);
}
// The follower module's names for the same.
var aufgabe = task, aufgabeWeg = taskWeg;

function mini() {
    if (!patcher)
        return;
    var o = patcher.getnamed('mini');
    if (o)
        o.message.apply(o, arguments);
}
function statusNoten() {
    var sk = aktiveSkala();
    var t = (sk.folgt ? 'Follows Maestrel \u00b7 ' : 'Own scale \u00b7 ') + NOTENNAMEN[((sk.root % 12) + 12) % 12] + ' '
        + sk.name + ' \u00b7 ' + KERN.hist.length + ' events';
    if (t === LETZT_STATUS || !patcher)
        return;
    LETZT_STATUS = t;
    var o = patcher.getnamed('status');
    if (o)
        o.message('set', t);
}
function edAll() {
    mini('kurve', kurve.join(' '));
    mini('hist', KERN.hist.length);
    mini('basis', tastBasis, tastVel);
}

// ---- device notes ----

var klingt = null, klingtTask = null;
function midi3(a, b, c) {
    outlet(0, a);
    outlet(0, b);
    outlet(0, c);
}
function geraetAus() {
    if (klingt === null)
        return;
    midi3(0x80, klingt, 0);
    mini('los', klingt);
    klingt = null;
    taskWeg(klingtTask);
    klingtTask = null;
}
function geraetAn(p, v, ms) {
    geraetAus();
    midi3(0x90, p, v);
    mini('an', p, v);
    klingt = p;
    klingtTask = task(function () {
        klingtTask = null;
        geraetAus();
    }, ms);
}

// ---- player input ----

var gehalten = {};     // key -> count of sources holding it
var gestossen = [];    // steps struck since the last step
var letzteAktiv = -1e9;
var gelernt = {};      // key -> ms of its last learning

function spielerLernen(s, key) {
    if (gelernt[key] !== undefined && __now - gelernt[key] < 40)
        return;
    gelernt[key] = __now;
    KERN.lernen(s, 3);
    sichernBald();
}
function druecken(key) {
    var k = klemme(ganz(key), 0, 127);
    gehalten[k] = (gehalten[k] || 0) + 1;
    letzteAktiv = nK;
    var s = stufeVon(aktiveSkala(), k);
    nutzerHat = true;
    if (running)
        gestossen.push({ s: s, k: k });
    else
        spielerLernen(s, k);
    mini('spiel', k, s);
}
function loslassen(key) {
    var k = klemme(ganz(key), 0, 127);
    if (gehalten[k] === undefined)
        return;
    if (--gehalten[k] <= 0)
        delete gehalten[k];
    letzteAktiv = nK;
}
function gehaltenZahl() { return Object.keys(gehalten).length; }

// Host MIDI: presses and releases only; the input is not echoed.
var rohStatus = 0, rohDaten = [], hostMidiMs = -1e9, tasteMs = -1e9, hostTastatur = false;
function raw(v) {
    var b = ganz(v);
    if (!(b >= 0 && b <= 255) || b >= 0xF8)
        return;
    if (b >= 0x80) {
        rohStatus = b < 0xF0 ? b : 0;
        rohDaten = [];
        return;
    }
    if (!rohStatus)
        return;
    rohDaten.push(b);
    var typ = rohStatus & 0xF0, braucht = (typ === 0xC0 || typ === 0xD0) ? 1 : 2;
    if (rohDaten.length < braucht)
        return;
    var d = rohDaten;
    rohDaten = [];
    if (typ !== 0x80 && typ !== 0x90)
        return;
    hostMidiMs = __now;
    if (__now - tasteMs < 250)
        hostTastatur = true;
    if (typ === 0x90 && d[1] > 0)
        druecken(d[0]);
    else
        loslassen(d[0]);
}

// On-screen keys, echoed to the output.
function taste(key, vel) {
    var k = klemme(ganz(key), 0, 127), v = zahl(vel) ? klemme(ganz(vel), 1, 127) : tastVel;
    midi3(0x90, k, v);
    druecken(k);
}
function tastelos(key) {
    var k = klemme(ganz(key), 0, 127);
    midi3(0x80, k, 0);
    loslassen(k);
}

// The computer keyboard as the editor sees it.
var tastBasis = 60, tastVel = 100, fokus = false, modFlags = 0, codes = {};  // code -> {k, ms}
function tm(f) { modFlags = ganz(f) || 0; }
function tk(code) {
    var c = ganz(code);
    if (!fokus || (modFlags & (256 | 2048 | 4096)))
        return;
    tasteMs = __now;
    // The host's own computer keyboard sends MIDI too: then its notes come once, by MIDI.
    if (hostTastatur && __now - hostMidiMs > 300)
        hostTastatur = false;
    if (__now - hostMidiMs < 250)
        hostTastatur = true;
    if (hostTastatur)
        return;
    if (c === 6 || c === 7) {
        tastBasis = klemme(tastBasis + (c === 6 ? -12 : 12), 36, 72);
        mini('basis', tastBasis, tastVel);
        return;
    }
    if (c === 8 || c === 9) {
        tastVel = klemme(tastVel + (c === 8 ? -20 : 20), 20, 120);
        mini('basis', tastBasis, tastVel);
        return;
    }
    if (TASTEN[c] === undefined)
        return;
    var alt = codes[c];
    if (alt) {
        if (__now - alt.ms < 2500)
            return; // auto-repeat
        tastelos(alt.k);
    }
    var k = klemme(tastBasis + TASTEN[c], 0, 127);
    codes[c] = { k: k, ms: __now };
    taste(k, tastVel);
}
function tu(code) {
    var c = ganz(code), alt = codes[c];
    if (!alt)
        return;
    delete codes[c];
    tastelos(alt.k);
}
function tasteAlleLos() {
    for (var c in codes)
        tastelos(codes[c].k);
    codes = {};
}
function fokusNehmen(an) {
    fokus = Number(an) > 0;
    if (fokus)
        folgerBus('tastenfokus', folger.id());
    else
        tasteAlleLos();
}
function folgerBus() {
    Function.prototype.apply.call(outlet, null, [HOST.bus].concat(Array.prototype.slice.call(arguments)));
}

// ---- steps ----

function loopLaenge() { return Math.max(1, P.bars * Math.round(768 * taktZ / taktN)); }

function schritt(k) {
    var rate = RATEN[klemme(P.rate, 0, 5)], L = loopLaenge();
    var idx = klemme(Math.floor(((k * rate) % L) / L * 128), 0, 127);
    var ziel = klemme(kurve[idx] / 255 + P.bias / 100, 0, 1) * KERN.ZIEL;
    var sk = aktiveSkala();
    var spieler = gehaltenZahl() > 0 || gestossen.length > 0 || nK - letzteAktiv < 192;
    if (spieler) {
        var letzte = null;
        for (var i = 0; i < gestossen.length; i++) {
            spielerLernen(gestossen[i].s, gestossen[i].k);
            letzte = gestossen[i];
        }
        if (!letzte)
            KERN.lernen(KERN.REST, 1);
        gestossen = [];
        if (edOffen)
            mini('schritt', idx, 0, Math.round(ziel * 100), 1, letzte ? letzte.s : -1,
                 letzte ? letzte.k : -1, KERN.hist.length);
        return;
    }
    var w = KERN.waehlen(sk, ziel, P.rests);
    var ton = w.s === KERN.REST ? -1 : tonVon(sk, w.s);
    if (ton >= 0 && !g_stumm) {
        var v = klemme(Math.round(P.vel * (1 + P.accent / 100 * (w.S / 8 - 0.35))), 1, 127);
        geraetAn(ton, v, Math.max(15, 60000 / tempoBpm * rate / 192 * P.gate / 100));
    }
    KERN.lernen(w.s, P.self / 100);
    if (edOffen) {
        var e = ['erw', ton];
        for (var j = 0; j < w.alle.length; j++)
            e.push(w.alle[j].s === KERN.REST ? -1 : tonVon(sk, w.alle[j].s), Math.round(w.alle[j].S * 10));
        mini.apply(null, e);
        mini('schritt', idx, Math.round(w.S * 100), Math.round(ziel * 100), 0, w.s, ton, KERN.hist.length);
    }
    sichernBald();
}

function pos(n) {
    var x = Number(n);
    if (!isFinite(x) || x < 0 || geloescht || !ready)
        return;
    x = Math.floor(x);
    nK = x;
    folger.faellige(x);
    if (!running)
        return;
    var k = Math.floor(x / RATEN[klemme(P.rate, 0, 5)]);
    if (k !== letzterSchritt) {
        letzterSchritt = k;
        schritt(k);
    }
}

function run(v) {
    var an = Number(v) > 0;
    if (an === running)
        return;
    running = an;
    letzterSchritt = null;
    if (an) {
        KERN.fehler = 0;
        letzteAktiv = -1e9;
        gestossen = [];
    } else {
        geraetAus();
        gestossen = [];
    }
}

function tempo(v) {
    var d = Number(v);
    if (d > 20 && d < 999)
        tempoBpm = d;
}
function zeit(z, n) {
    var a = ganz(z), b = ganz(n);
    if (a >= 1 && a <= 64 && (b === 1 || b === 2 || b === 4 || b === 8 || b === 16 || b === 32)) {
        taktZ = a;
        taktN = b;
    }
}

function p(k, v) {
    var s = PSPEC[k];
    if (!s || !zahl(v))
        return;
    var w = klemme(ganz(v), s.mn, s.mx);
    if (P[k] === w)
        return;
    P[k] = w;
    if (k === 'memory')
        KERN.setzeHalb(w);
    if (k === 'g_folgen')
        folger.neustart();
    if (ready)
        statusNoten();
}

// ---- editor ----

var edOffen = false;
function editoroffen() {
    edOffen = true;
    edAll();
    statusNoten();
}
function fokusAn(v) { fokusNehmen(v); }
function malstart() { merken(); }
function mal(i0, i1, v0, v1) {
    var a = klemme(ganz(i0), 0, 127), b = klemme(ganz(i1), 0, 127);
    var x = zahl(v0) ? klemme(Number(v0), 0, 255) : 0, y = zahl(v1) ? klemme(Number(v1), 0, 255) : 0;
    if (a > b) {
        var t = a; a = b; b = t;
        t = x; x = y; y = t;
    }
    for (var i = a; i <= b; i++)
        kurve[i] = Math.round(b === a ? y : x + (y - x) * (i - a) / (b - a));
    nutzerHat = true;
    sichernBald();
}
function form(name) {
    var n = String(name);
    if (FORMEN.indexOf(n) < 0)
        return;
    merken();
    kurve = kurveAus(n);
    nutzerHat = true;
    edAll();
    sichernBald();
}
function rueck() {
    if (!rueckListe.length)
        return;
    kurve = rueckListe.pop();
    edAll();
    sichernBald();
}
function forget() {
    KERN.startPhrase(aktiveSkala());
    edAll();
    statusNoten();
    sichernBald();
}

// ---- state ----

function blobText() {
    return encodeURIComponent(JSON.stringify({ v: 1, kurve: kurve, hist: KERN.hist }));
}
function sichern() {
    var t = blobText();
    gespeichert = t;
    var o = patcher ? patcher.getnamed('p_kobrast') : null;
    if (o)
        o.message('set', t);
}
var sichTask = null;
function sichernBald() {
    taskWeg(sichTask);
    sichTask = task(function () {
        sichTask = null;
        sichern();
    }, 600);
}

function zustandLaden(teile) {
    var t = (teile && typeof teile.join === 'function') ? teile.join('') : String(teile);
    var o;
    try {
        o = JSON.parse(decodeURIComponent(t));
    } catch (e) {
        return false;
    }
    if (!o || o.v !== 1 || !o.kurve || o.kurve.length !== 128 || !o.hist || typeof o.hist.length !== 'number')
        return false;
    var k = [], h = [];
    for (var i = 0; i < 128; i++) {
        if (!zahl(o.kurve[i]))
            return false;
        k.push(klemme(ganz(o.kurve[i]), 0, 255));
    }
    for (var j = 0; j < o.hist.length; j++) {
        var e = o.hist[j];
        if (!e || !zahl(e[0]) || !zahl(e[1]) || Number(e[1]) < 0 || ganz(e[0]) < -1)
            return false;
        h.push([ganz(e[0]), Number(e[1])]);
    }
    kurve = k;
    KERN.neuBauen(h.slice(Math.max(0, h.length - KERN.BEHALT)));
    KERN.fehler = 0;
    gespeichert = t;
    return true;
}

// ---- start ----

var gestartet = false;
function bang() {
    if (gestartet || geloescht)
        return;
    gestartet = true;
    task(start, 100);
}
function loadbang() { bang(); }

function start() {
    var o = patcher ? patcher.getnamed('p_kobrast') : null;
    var t = o ? o.getvalueof() : '';
    if (!(t && zustandLaden([String(t)])))
        KERN.startPhrase(aktiveSkala());
    ready = true;
    statusNoten();
    folger.start();
    folgerBus('tastenfokus', folger.id());
}

function notifydeleted() {
    geraetAus();
    folger.abschied();
    geloescht = true;
    while (aufgaben.length)
        taskWeg(aufgaben[0]);
}

function fern(art) {
    if (geloescht)
        return;
    var a = Array.prototype.slice.call(arguments, 1);
    if (String(art) === 'tastenfokus') {
        if (zahl(a[0]) && Number(a[0]) !== folger.id()) {
            fokus = false;
            tasteAlleLos();
        }
        return;
    }
    folger.nachricht(String(art), a);
}

// Hooks of the follower module.
function sendState() { if (ready) statusNoten(); }
function geraetSkala() { if (ready) statusNoten(); }
function geraetEigeneSkala() { return NOTENNAMEN[P.root % 12] + ' ' + SKALEN[P.skala][0]; }
function geraetStumm(an) {
    g_stumm = an ? 1 : 0;
    if (g_stumm)
        geraetAus();
}

var folger = folgerModul(HOST.bus);
