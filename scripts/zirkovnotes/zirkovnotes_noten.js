// Zirkov Notes: every audible hit of a drum circle becomes one note in the
// active scale. The hit's angle picks the step (0 degrees is the root, one
// turn covers Range octaves); a melody model can walk from the last note,
// pull towards chord tones, repeat motifs and rest. Deterministic for a seed:
// each transport start replays the same line from the same hits.

var VERSION = "1.1.1";
var QUELLE = "QIV_Zirkov_Notes";
inlets = 1;
outlets = 2;

var P = {};
var inited = 0, ready = 0;
var running = 0, tempoBpm = 120, nK = -1;
var klingend = [];
var rng = 1, linie = null, richtungS = 1, motiv = [], zaehler = 0, schlaege = 0;
var skriptStumm = 0;
var patcherRef = null;
var letzteLeiterMini = "";

var MOTIVLAENGEN = [0, 2, 3, 4, 6, 8, 12, 16];
var MAX_KLINGEND = 64;

var SKALEN = [
    ["Major", [200, 400, 500, 700, 900, 1100, 1200]],
    ["Minor", [200, 300, 500, 700, 800, 1000, 1200]],
    ["Dorian", [200, 300, 500, 700, 900, 1000, 1200]],
    ["Phrygian", [100, 300, 500, 700, 800, 1000, 1200]],
    ["Lydian", [200, 400, 600, 700, 900, 1100, 1200]],
    ["Mixolydian", [200, 400, 500, 700, 900, 1000, 1200]],
    ["Locrian", [100, 300, 500, 600, 800, 1000, 1200]],
    ["Harmonic minor", [200, 300, 500, 700, 800, 1100, 1200]],
    ["Melodic minor", [200, 300, 500, 700, 900, 1100, 1200]],
    ["Major pentatonic", [200, 400, 700, 900, 1200]],
    ["Minor pentatonic", [300, 500, 700, 1000, 1200]],
    ["Blues", [300, 500, 600, 700, 1000, 1200]],
    ["Whole tone", [200, 400, 600, 800, 1000, 1200]],
    ["Chromatic", [100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200]]
];

var NOTENNAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

function pv(name, d) {
    var v = P[name];
    return (typeof v !== "number" || isNaN(v)) ? d : v;
}

// Halves go upwards, also below zero (-2.5 gives -2).
function rund(x) {
    return Math.floor(x + 0.5);
}

function klemme(x, lo, hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}

function mod(a, b) {
    return ((a % b) + b) % b;
}

function mini() {
    if (patcherRef === null)
        return;
    var o = patcherRef.getnamed("mini");
    o.message.apply(o, Array.prototype.slice.call(arguments));
}

function statusSetzen(text) {
    if (patcherRef !== null)
        patcherRef.getnamed("status").message("set", text);
}

// ---- random numbers: mulberry32 from the Seed parameter

function saeen(seed) {
    var x = Math.imul((rund(seed) + 1) | 0, 2654435761 | 0) ^ 0x9E3779B9;
    rng = x >>> 0;
    if (rng === 0)
        rng = 1;
}

function zufall() {
    rng = (rng + 0x6D2B79F5) >>> 0;
    var t = rng;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

function neuMelodie() {
    saeen(pv("seed", 1));
    linie = null;
    richtungS = 1;
    motiv = [];
    zaehler = 0;
    mini("neuMelodie");
}

// ---- the active scale

function baueStufen(cents, per) {
    var s = [0];
    for (var i = 0; i < cents.length; i++) {
        var c = cents[i];
        if (c > s[s.length - 1] + 1e-9 && c < per - 1e-9)
            s.push(c);
    }
    s.push(per);
    return s;
}

function eigeneSkala() {
    var i = klemme(rund(pv("skala", 0)), 0, SKALEN.length - 1);
    var c = SKALEN[i][1];
    return { grund: klemme(rund(pv("root", 60)), 0, 127), per: c[c.length - 1], c: c, name: SKALEN[i][0] };
}

function folgtAn() {
    return pv("g_folgen", 1) >= 0.5;
}

function aktiveSkala() {
    var q;
    if (folgtAn() && leiter !== null && leiter.c.length >= 2)
        q = { grund: rund(leiter.grund), per: leiter.per, c: leiter.c };
    else
        q = eigeneSkala();
    var st = baueStufen(q.c, q.per);
    var n = st.length - 1;
    var range = klemme(rund(pv("range", 2)), 1, 3);
    return { grund: q.grund, per: q.per, stufen: st, n: n, total: n * range, range: range };
}

// ---- steps

function akkordStufen(n) {
    return n === 7 ? [0, 2, 4] : [0, rund(n / 3), rund(2 * n / 3)];
}

function istAkkord(s, n) {
    return akkordStufen(n).indexOf(mod(s, n)) >= 0;
}

function spiegeln(s, total) {
    var hi = total - 1;
    if (hi <= 0)
        return 0;
    s = mod(s, 2 * hi);
    return s > hi ? 2 * hi - s : s;
}

function zoneVon(w) {
    return rund(mod(w, 360) / 90) % 4;
}

// The chord step nearest to s within lo..hi; ties go towards the previous note.
function naechsterAkkord(s, lo, hi, vorher, n, total) {
    var d = (vorher === null || s >= vorher) ? -1 : 1;
    for (var k = 0; k <= total; k++) {
        var kand = k === 0 ? [s] : [s + d * k, s - d * k];
        for (var i = 0; i < kand.length; i++) {
            var c = kand[i];
            if (c >= lo && c <= hi && c >= 0 && c <= total - 1 && istAkkord(c, n))
                return c;
        }
    }
    return -1;
}

function schrittAus(w, vel, sk) {
    var total = sk.total, n = sk.n;
    w = mod(w, 360);
    var tA = klemme(Math.floor(w / 360 * total), 0, total - 1);
    var W = pv("walk", 0) / 100, A = pv("angle", 100) / 100;
    var leap = klemme(rund(pv("leap", 2)), 1, 7);
    var G = pv("gravity", 30) / 100, R = pv("pause", 0) / 100;
    var zone = pv("zone", 0) >= 0.5 ? zoneVon(w) : -1;
    var c = Math.max(0, Math.cos(w * Math.PI / 180));
    var h = klemme(klemme(vel, 1, 127) / 127 + 0.25 * c * c, 0, 1);
    // Soft hits rest more often.
    var rest = R > 0 && zufall() < Math.pow(R, Math.pow(2, 2 * h - 1));
    if (zone === 0)
        return { s: 0, rest: rest, kick: true };
    var hat = linie !== null;
    var vorher = hat ? linie.s : rund(A * tA);
    var schritt = 0;
    if (W > 0) {
        var D = pv("richtung", 0) / 100;
        var groesse = 1 + Math.min(leap - 1, Math.floor(Math.pow(zufall(), 1.6) * leap));
        schritt = zufall() < 0.5 + 0.45 * D * richtungS ? groesse : -groesse;
    }
    var s = rund(vorher + W * schritt + A * (1 - W) * (tA - vorher));
    if (leap < 7 && hat)
        s = klemme(s, vorher - leap, vorher + leap);
    if (s < 0 || s > total - 1) {
        s = spiegeln(s, total);
        richtungS = -richtungS;
    }
    var zug = zone === 2 ? 1 : (G > 0 ? Math.pow(G, Math.pow(2, 1 - 2 * h)) : 0);
    if (zug > 0 && !istAkkord(s, n) && (zug >= 1 || zufall() < zug)) {
        var lo = 0, hi = total - 1;
        if (leap < 7 && hat) {
            lo = vorher - leap;
            hi = vorher + leap;
        }
        var k = naechsterAkkord(s, lo, hi, hat ? vorher : null, n, total);
        if (k >= 0)
            s = k;
    }
    return { s: s, rest: rest, kick: false };
}

function motivSchritt(w, vel, sk) {
    var N = MOTIVLAENGEN[klemme(rund(pv("motiv", 0)), 0, 7)];
    var r, j = -1;
    if (N === 0) {
        r = schrittAus(w, vel, sk);
    } else {
        j = zaehler % N;
        zaehler++;
        if (j >= motiv.length) {
            r = schrittAus(w, vel, sk);
            motiv[j] = r;
        } else {
            var e = motiv[j];
            r = { s: e.s, rest: e.rest, kick: e.kick };
            var V = pv("vary", 25) / 100;
            if (V > 0 && zufall() < V) {
                if (e.kick || zufall() < 0.5)
                    r = schrittAus(w, vel, sk);
                else
                    r = { s: spiegeln(e.s + (zufall() < 0.5 ? 1 : -1), sk.total), rest: e.rest, kick: false };
                motiv[j] = r;
            }
        }
    }
    if (!r.kick)
        linie = { s: spiegeln(r.s, sk.total) };
    return { s: r.s, rest: r.rest, j: j, N: N };
}

function noteVon(s, sk) {
    var cents = Math.floor(s / sk.n) * sk.per + sk.stufen[mod(s, sk.n)];
    return klemme(sk.grund + 12 * rund(pv("okt", 0)) + rund(cents / 100), 0, 127);
}

function radiusVersatz(r, sk) {
    var k = pv("radius", 0) / 100;
    if (k === 0 || r < 0)
        return 0;
    return rund(k * (r / 500 - 1) * 2 * sk.n);
}

function staerkeVon(vel) {
    var t = pv("veltiefe", 100) / 100;
    return klemme(rund(100 + t * (klemme(vel, 1, 127) - 100)), 1, 127);
}

function istZahl(v) {
    return typeof v === "number" && !isNaN(v);
}

function stumm() {
    return pv("g_stumm", 0) >= 0.5 || skriptStumm;
}

// ---- notes

function noteAus(e) {
    e.t.cancel();
    outlet(0, 0x80);
    outlet(0, e.m);
    outlet(0, 0);
}

function loesen(m) {
    for (var i = 0; i < klingend.length; i++) {
        if (klingend[i].m === m) {
            var e = klingend.splice(i, 1)[0];
            noteAus(e);
            return;
        }
    }
}

function alleNotenAus() {
    while (klingend.length > 0)
        noteAus(klingend.shift());
    mini("aus");
}

function noteAn(m, vel) {
    loesen(m);
    outlet(0, 0x90);
    outlet(0, m);
    outlet(0, vel);
    var e = { m: m, t: null };
    e.t = new Task(function () {
        var i = klingend.indexOf(e);
        if (i >= 0) {
            klingend.splice(i, 1);
            outlet(0, 0x80);
            outlet(0, e.m);
            outlet(0, 0);
        }
    });
    klingend.push(e);
    e.t.schedule(klemme(rund(pv("gate", 120)), 5, 2000));
    while (klingend.length > MAX_KLINGEND)
        noteAus(klingend.shift());
}

// "schlag" id 0 point velocity angle second-sound [radius]
function schlagEin(a) {
    var id = a[1], punkt = a[3], vel = a[4], winkel = a[5];
    if (!ready || !istZahl(id) || id === MEINE_ID)
        return;
    if (!istZahl(punkt) || punkt < 0 || punkt > 15 || !istZahl(vel) || vel < 1 || !istZahl(winkel))
        return;
    if (stumm())
        return;
    var quelle = rund(pv("quelle", 0));
    if (quelle > 0 && punkt + 1 !== quelle)
        return;
    var r = -1;
    if (a.length > 7 && a[7] !== "" && typeof a[7] === "number" && isFinite(a[7]))
        r = klemme(a[7], 0, 1000);
    var sk = aktiveSkala();
    var st = motivSchritt(winkel, vel, sk);
    var sf = st.s + radiusVersatz(r, sk);
    var note = noteVon(sf, sk);
    var v = staerkeVon(vel);
    schlaege++;
    if (st.rest) {
        mini("hit", mod(winkel, 360), note, v, r, sf, 1, st.j, st.N);
        return;
    }
    noteAn(note, v);
    mini("hit", mod(winkel, 360), note, v, r, sf, 0, st.j, st.N);
}
