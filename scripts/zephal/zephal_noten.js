// Zephal's notes: every hit becomes a scale step chosen from the point's
// angle and a melody model (walk, gravity towards chord tones, motifs,
// rests), played as one note or a chord, with optional echo tails.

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

// Parameter values by id, read with a default for missing or NaN values.
var P = {};
function pv(id, std) { var v = P[id]; return typeof v === "number" && v === v ? v : std; }

// A scale from cents above the root (the last is the period): steps from 0
// up to the period, cents sorted, repeats dropped.
function leiterAus(root, cents) {
    var c = [];
    for (var i = 0; i < cents.length; i++) { var v = Number(cents[i]); if (isFinite(v)) c.push(v); }
    c.sort(function (a, b) { return a - b; });
    var per = c.length ? c[c.length - 1] : 1200, st = [0];
    for (i = 0; i < c.length; i++)
        if (c[i] > st[st.length - 1] + 1e-9 && c[i] < per - 1e-9) st.push(c[i]);
    st.push(per);
    var n = st.length - 1, range = klemme(rnd(pv("n_range", 2)), 1, 3);
    return { root: root, per: per, steps: st, n: n, total: n * range, range: range };
}

function eigeneLeiter() {
    var i = klemme(rnd(pv("n_skala", 0)), 0, 13);
    return leiterAus(klemme(rnd(pv("n_root", 48)), 0, 127), SKALEN[i][1]);
}

// The scale valid at beat t: the followed one when a follower provides it.
function leiterBei(t) {
    if (typeof folgeLeiterBei === "function") {
        var l = folgeLeiterBei(t);
        if (l) return l;
    }
    return eigeneLeiter();
}

function reflect(s, total) {
    var hi = total - 1;
    if (hi <= 0) return 0;
    s = modn(s, 2 * hi);
    return s > hi ? 2 * hi - s : s;
}

function akkordStufen(n) { return n === 7 ? [0, 2, 4] : [0, rnd(n / 3), rnd(2 * n / 3)]; }
function istAkkord(s, n) { return akkordStufen(n).indexOf(modn(s, n)) >= 0; }

// ---- random numbers and melody state ---------------------------------------

var rng = 1, linie = null, motiv = [], zaehler = 0;

function rngSeed(seed) {
    var x = (Math.imul(rnd(seed) + 1, 2654435761 | 0) ^ 0x9E3779B9) >>> 0;
    rng = x === 0 ? 1 : x;
}

function draw() {
    rng = (rng + 0x6D2B79F5) >>> 0;
    var t = rng;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t = t ^ (t + Math.imul(t ^ (t >>> 7), t | 61));
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

function melodieNeu() {
    rngSeed(1);
    linie = null;
    motiv = [];
    zaehler = 0;
}

function melodieWinkel(th) { return modn(angleA(th) * 90, 360); }

function naechsteAkkordStufe(s, lo, hi, L) {
    var d = linie === null || s >= linie ? -1 : 1;
    for (var k = 0; k <= L.total; k++) {
        var c = k === 0 ? [s] : [s + d * k, s - d * k];
        for (var j = 0; j < c.length; j++)
            if (c[j] >= lo && c[j] <= hi && c[j] >= 0 && c[j] < L.total && istAkkord(c[j], L.n)) return c[j];
    }
    return -1;
}

// A fresh step for a hit at melody angle w with MIDI velocity vk.
function stufeNeu(w, vk, L) {
    var total = L.total, tA = klemme(Math.floor(w / 360 * total), 0, total - 1);
    var W = pv("n_walk", 0) / 100, G = pv("n_gravity", 30) / 100, R = pv("n_pause", 0) / 100;
    var kick = Math.pow(Math.max(0, Math.cos(w * Math.PI / 180)), 2);
    var h = klemme(vk / 127 + 0.25 * kick, 0, 1);
    var rest = R > 0 && draw() < Math.pow(R, Math.pow(2, 2 * h - 1));
    var vor = linie === null ? tA : linie, schritt = 0;
    if (W > 0) {
        var gr = 1 + Math.min(1, Math.floor(Math.pow(draw(), 1.6) * 2));
        schritt = draw() < 0.5 ? gr : -gr;
    }
    var s = rnd(vor + W * schritt + (1 - W) * (tA - vor));
    if (linie !== null) s = klemme(s, vor - LEAP, vor + LEAP);
    if (s < 0 || s > total - 1) s = reflect(s, total);
    var pz = G > 0 ? Math.pow(G, Math.pow(2, 1 - 2 * h)) : 0;
    if (pz > 0 && !istAkkord(s, L.n) && (pz >= 1 || draw() < pz)) {
        var c = -1;
        if (linie !== null) c = naechsteAkkordStufe(s, vor - LEAP, vor + LEAP, L);
        if (c < 0) c = naechsteAkkordStufe(s, 0, total - 1, L);
        if (c >= 0) s = c;
    }
    return { s: s, rest: rest };
}

// The step of a hit through the motif memory.
function stufeAusHit(w, vk, L) {
    var N = MOTIV_L[klemme(rnd(pv("n_motiv", 0)), 0, 7)], e;
    if (N === 0) e = stufeNeu(w, vk, L);
    else {
        var j = zaehler % N;
        zaehler++;
        if (j >= motiv.length) { e = stufeNeu(w, vk, L); motiv.push({ s: e.s, rest: e.rest }); }
        else {
            e = motiv[j];
            if (draw() < pv("n_vary", 25) / 100) {
                if (draw() < 0.5) e = stufeNeu(w, vk, L);
                else e = { s: reflect(e.s + (draw() < 0.5 ? 1 : -1), L.total), rest: e.rest };
                motiv[j] = { s: e.s, rest: e.rest };
            }
            e = { s: e.s, rest: e.rest };
        }
    }
    linie = reflect(e.s, L.total);
    return e;
}

function tasteVon(s, o, L) {
    var cents = Math.floor(s / L.n) * L.per + L.steps[modn(s, L.n)];
    return klemme(L.root + 12 * (rnd(pv("n_okt", 0)) + o) + rnd(cents / 100), 0, 127);
}

// ---- sounding notes --------------------------------------------------------

// {k: key, id: point id (-1 echo), task: its note-off or null}
var klingend = [];

function midiAn(k, v) { outlet(0, 0x90); outlet(0, k); outlet(0, v); }
function midiAus(k) { outlet(0, 0x80); outlet(0, k); outlet(0, 0); }

function noteLoesen(n) {
    var i = klingend.indexOf(n);
    if (i < 0) return;
    klingend.splice(i, 1);
    if (n.task) n.task.cancel();
    midiAus(n.k);
}

function allesAus() {
    var l = klingend;
    klingend = [];
    for (var i = 0; i < l.length; i++) { if (l[i].task) l[i].task.cancel(); midiAus(l[i].k); }
}

function noteAn(k, v, id, gateMs) {
    for (var i = klingend.length - 1; i >= 0; i--) {
        var alt = klingend[i];
        if (alt.k !== k) continue;
        // Struck again in the same instant: a note-off there would leave a
        // note of no length, so the key sounds once, for the longer gate.
        if (alt.seit === __now) {
            if (alt.task && !(gateMs > 0)) { alt.task.cancel(); alt.task = null; }
            else if (alt.task && gateMs > alt.gate) { alt.gate = gateMs; alt.task.schedule(gateMs); }
            return;
        }
        noteLoesen(alt);
    }
    midiAn(k, v);
    var n = { k: k, id: id, task: null, seit: __now, gate: gateMs };
    if (gateMs > 0) {
        n.task = new Task(function () { noteLoesen(n); });
        n.task.schedule(gateMs);
    }
    klingend.push(n);
    while (klingend.length > 64) noteLoesen(klingend[0]);
}

// Legato switched off: notes held without a time limit end now.
function ungetakteteLoesen() {
    var l = klingend.slice();
    for (var i = 0; i < l.length; i++) if (!l[i].task) noteLoesen(l[i]);
}

function gateMs(gateB) { return klemme(gateB * 60000 / bpm, 5, 20000); }

// Plays a planned hit; the first key or -1 when it rests.
function hitSpielen(e) {
    var L = leiterBei(e.t), vk = klemme(rnd(e.vel * 127), 1, 127);
    var st = stufeAusHit(e.w, vk, L);
    if (st.rest || (e.chance < 0 && draw() < -e.chance)) return -1;
    var keys = [], stapel = CHORDS[e.chord] || CHORDS[0], i;
    for (i = 0; i < stapel.length; i++) {
        var k = tasteVon(st.s + stapel[i], e.oct, L);
        if (keys.indexOf(k) < 0) keys.push(k);
    }
    var legato = rnd(pv("n_legato", 0)) === 1, g = legato ? 0 : gateMs(e.gateB), alt = [];
    for (i = 0; i < klingend.length; i++)
        if (klingend[i].id === e.id && keys.indexOf(klingend[i].k) < 0) alt.push(klingend[i]);
    for (i = 0; i < keys.length; i++) noteAn(keys[i], vk, e.id, g);
    if (legato) for (i = 0; i < alt.length; i++) noteLoesen(alt[i]);
    schweifPlanen(e, st.s, vk, L.total);
    return keys[0];
}

function schweifPlanen(e, s, vk, total) {
    var N = klemme(rnd(pv("n_tail", 0)), 0, 8), dt = TAIL_B[klemme(rnd(pv("n_tzeit", 2)), 0, 5)], vv = vk;
    for (var i = 1; i <= N && FQ.length < 512; i++) {
        vv *= 0.65;
        if (vv < 6) break;
        FQ.push({ t: e.t + i * dt, id: -1, echo: true, s: reflect(s - 2 * i, total), oct: e.oct, vel: vv / 127,
                  gateB: Math.min(e.gateB, 0.9 * dt), chance: 0, mod: true });
    }
}

function echoSpielen(e) {
    var L = leiterBei(e.t), k = tasteVon(e.s, e.oct, L), vk = klemme(rnd(e.vel * 127), 1, 127);
    noteAn(k, vk, -1, gateMs(e.gateB));
    anzeige("ec", k, e.vel);
}

var NOTENNAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

// The own scale as the status shows it, e.g. "Own scale · C Major".
function eigenerText() {
    return NOTENNAMEN[klemme(rnd(pv("n_root", 48)), 0, 127) % 12] + " " + SKALEN[klemme(rnd(pv("n_skala", 0)), 0, 13)][0];
}
function skalaStatus() { status("Own scale \u00b7 " + eigenerText() + (muted ? " \u00b7 muted" : "")); }
