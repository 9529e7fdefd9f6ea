// The Drubb figure script: a monophonic bass figure of up to 32 steps laid
// on a root that wanders with the device network (chords, melody notes, the
// Maestrel's key) or stays on the device's own root note, played through
// MPE channels 2..16 with one voice per channel.

var VERSION = "1.18.0";
var TPQ = 192;          // ticks per quarter note
var MAX_STIMMEN = 15;
var SCHRITTE = 32;
var VORLAUF = 2;        // every note comes this late, so a chord at the same tick wins
var AKK_TOLERANZ = 3;   // chords are looked up this far ahead
var PUENKTLICH = 30;    // ms a note may be late and still count as on time
var SPAETESTENS = 80;   // ms a note may be played late at most
var BIEGEBEREICH = 48;  // semitones of the pitch bend
var QUELLE = "QIV_Drubb";

var KONFIG = {
    // The pattern parameters the device sends, in its order (all but the
    // figure switch, which the device reads itself).
    params: Object.keys(__PRESETS.std),
    std: __PRESETS.std
};

var SKALEN = [[0, 2, 4, 5, 7, 9, 11], [0, 2, 3, 5, 7, 8, 10], [0, 2, 3, 5, 7, 9, 10],
              [0, 2, 4, 5, 7, 9, 10], [0, 1, 3, 5, 7, 8, 10], [0, 3, 4, 5, 7, 9, 10]];
var SKALEN_NAMEN = ["Major", "Minor", "Dorian", "Mixolydian", "Phrygian", "Blues"];
var SCHRITTLAENGE = [96, 48, 64, 32, 144];
// Intervals from the next root, weighted as an archive of 768 songs uses them.
var ANLAUF_KEYS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1];
var ANLAUF_W = [0.1505, 0.0943, 0.0538, 0.0283, 0.0476, 0.0084, 0.0499, 0.0062, 0.0095, 0.0088, 0.0046, 0.0448,
                0.0397, 0.0041, 0.0047, 0.0029, 0.0057, 0.0233, 0.0071, 0.0703, 0.0185, 0.0675, 0.1267, 0.1229];
var ARCHIV_TEXT = "  Archive: 768 songs.";
// Scale index of degrees 0..9 (rest, root, second .. octave plus fifth).
var STUFE_INDEX = [0, 0, 1, 2, 3, 4, 5, 6, 7, 11];
var MTS_TEXT = "MTS synth: no answer from MTS-ESP. Install the \u00abMTS-ESP\u00bb package in the Max Package Manager. Plays 12-TET keys meanwhile.";

// ---- numbers ----

function rund(x) { return Math.floor(x + 0.5); }
function modulo(a, b) { var r = a % b; return (r !== 0 && (r < 0) !== (b < 0)) ? r + b : r; }
function begrenze(x, a, b) { return x < a ? a : (x > b ? b : x); }
function istZahl(x) { return typeof x === "number" && isFinite(x); }
function ganzzahl(x) { return istZahl(x) && Math.floor(x) === x; }

function hash32(a, b, c, d) {
    var h = 2166136261 >>> 0;
    var xs = [a, b, c, d];
    for (var i = 0; i < 4; i++) {
        h = (h ^ (Math.floor(xs[i]) >>> 0)) >>> 0;
        h = Math.imul(h, 16777619) >>> 0;
        h = (h ^ (h >>> 15)) >>> 0;
    }
    return h;
}

function rng01(h) {
    var t = ((h >>> 0) + 0x6D2B79F5) >>> 0;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

function gewichteteWahl(keys, w, r) {
    var s = 0;
    for (var i = 0; i < w.length; i++) s += Math.max(0, w[i]);
    if (keys.length === 0 || s <= 0) return 0;
    var x = r * s;
    for (var j = 0; j < keys.length; j++) {
        x -= Math.max(0, w[j]);
        if (x < 0) return keys[j];
    }
    return keys[keys.length - 1];
}

var SEED = Math.floor(Math.random() * 1e9);
var MEINE_ID = Math.floor(Math.random() * 1e9) ^ (Date.now() & 0xFFFF);

// ---- parameters and output ----

var P = {};
for (var __k in KONFIG.std) P[__k] = KONFIG.std[__k];
var bereit = false;

function wert(id) {
    var v = P[id];
    return istZahl(v) ? v : KONFIG.std[id];
}

// Replaced by the device: output to the interface objects.
function sag() {}

function bild() {
    var a = ["bild"];
    for (var i = 0; i < arguments.length; i++) a.push(arguments[i]);
    sag.apply(null, a);
}

function status(t) { bild("rt", "status", t); }

// A parameter the script changes itself, mirrored to the host.
function setze(id, v) { sag(id, "int", v); }

function midi(a, b, c) { outlet(0, a); outlet(0, b); outlet(0, c); }

function spur() {
    var n = null;
    try { n = new LiveAPI("this_device canonical_parent").get("name"); } catch (e) { n = null; }
    if (!n || n[0] === undefined || String(n[0]) === "") return "Spur";
    return String(n[0]).replace(/[ ,;]/g, "_");
}

function bus() {
    var a = [1];
    for (var i = 0; i < arguments.length; i++) a.push(arguments[i]);
    Function.prototype.apply.call(outlet, null, a);
}

function schutz(vorn, f) {
    try { return f(); } catch (e) { status(vorn + e); }
    return undefined;
}

// ---- clock and timing state ----

var T = { laeuft: false, letzterRun: -1, tempo: 120, roh: null, versatz: 0, tick: 0, start: -1, behandelt: -1,
          ersterStart: true };
var Z = { ref: null, tempo: 0, fenster: 0, min: Infinity, sp: 0 };
var Q = [];        // events
var qNr = 0;
var gruppe = 0;
var V = [];        // voices
var rrKanal = 2;
var vNr = 0;

function msProTick() { return 60000 / (T.tempo * TPQ); }
function schrittLaenge() { return SCHRITTLAENGE[begrenze(rund(wert("div")), 0, 4)]; }
function laenge() { return begrenze(rund(wert("len")), 1, SCHRITTE); }
function stufe(i) { return begrenze(rund(wert("s" + (i + 1) + "_stufe")), 0, 12); }

var ART_ORDNUNG = { off: 0, offAlle: 0, gl: 1, on: 2 };

function legEreignis(tick, art, daten) {
    var e = { tick: tick, art: art, nr: qNr++, d: daten };
    var i = Q.length;
    while (i > 0) {
        var o = Q[i - 1];
        if (o.tick < tick || (o.tick === tick && ART_ORDNUNG[o.art] <= ART_ORDNUNG[art])) break;
        i--;
    }
    Q.splice(i, 0, e);
}

function messeSpaet(k) {
    var jetzt = Date.now();
    if (Z.ref === null || Z.tempo !== T.tempo) {
        Z.ref = { k: k, t: jetzt };
        Z.tempo = T.tempo;
        Z.fenster = jetzt;
        Z.min = Infinity;
        Z.sp = 0;
        return;
    }
    var sp = jetzt - (Z.ref.t + (k - Z.ref.k) * msProTick());
    if (sp < 0) {
        Z.ref = { k: k, t: jetzt };
        sp = 0;
    }
    Z.min = Math.min(Z.min, sp);
    if (jetzt - Z.fenster >= 1000) {
        if (Z.min > 0) Z.ref.t += Math.min(Z.min, 5);
        Z.fenster = jetzt;
        Z.min = Infinity;
    }
    Z.sp = sp;
}

function spaetBei(k) { return Z.sp + Math.max(0, T.tick - k) * msProTick(); }

// ---- scales and the note of a step ----

function skalaSchritt(k, w) {
    var s = linkSkala();
    if (s) {
        var c = s.c, n = c.length, per = s.periode / 100;
        var grad = function (j) {
            var m = modulo(j, n);
            return ((m === 0 ? 0 : c[m - 1]) + Math.floor(j / n) * s.periode) / 100;
        };
        var x = modulo(w - s.grund, per);
        for (var j = 0; j < n; j++) {
            var d = grad(j);
            if (Math.abs(d - x) <= 0.5 || Math.abs(d + per - x) <= 0.5) return grad(j + k) - grad(j);
        }
        return grad(k);
    }
    var t = SKALEN[begrenze(rund(wert("scale_mode")), 0, 5)];
    return t[modulo(k, 7)] + 12 * Math.floor(k / 7);
}

function akkordTon(akk, x, y) {
    if (!akk || !akk.toene || akk.toene.length < 2) return null;
    var tief = akk.toene[0];
    for (var i = 1; i < akk.toene.length; i++) {
        var d = modulo((akk.toene[i] - tief) / 100, 12);
        var r = rund(d);
        if (r >= x && r <= y) return d;
    }
    return null;
}

function quinte(w, akk) {
    var t = akkordTon(akk, 6, 8);
    return t !== null ? t : skalaSchritt(4, w);
}

function stufenAbstand(s, w, akk) {
    var t;
    switch (s) {
    case 1: return 0;
    case 2: return skalaSchritt(1, w);
    case 3: t = akkordTon(akk, 3, 4); return t !== null ? t : skalaSchritt(2, w);
    case 4: return skalaSchritt(3, w);
    case 5: return quinte(w, akk);
    case 6: return skalaSchritt(5, w);
    case 7: t = akkordTon(akk, 9, 11); return t !== null ? t : skalaSchritt(6, w);
    case 8: return 12;
    case 9: return 12 + quinte(w, akk);
    }
    return 0;
}

function akkuVersatz(pass) {
    var a = begrenze(rund(wert("g_acc")), -7, 7);
    if (a === 0 || pass <= 0) return 0;
    var r = begrenze(rund(wert("g_acc_rng")), 1, 14);
    var x = Math.abs(a) * pass, o;
    if (rund(wert("g_acc_mode")) === 1) {
        var t = modulo(x, 2 * r);
        o = t <= r ? t : 2 * r - t;
    } else {
        o = modulo(x, r + 1);
    }
    return a < 0 ? -o : o;
}

function zaun(h) {
    var lo = wert("fence_lo"), hi = wert("fence_hi");
    var a = Math.min(lo, hi), b = Math.max(lo, hi), i;
    if (b - a < 11) {
        var m = (a + b) / 2;
        for (i = 0; i < 20; i++) {
            if (h - m > 6) h -= 12;
            else if (m - h > 6) h += 12;
            else break;
        }
        return h;
    }
    for (i = 0; i < 10 && rund(h) > b; i++) h -= 12;
    for (i = 0; i < 10 && rund(h) < a; i++) h += 12;
    return h;
}

function losPass(pass, neu) {
    return (wert(neu) >= 0.5 && wert("lock_seed") < 0.5) ? pass : 0;
}

// The pitch and velocity of step i at grid index g and nominal tick k, or
// null for a rest.
function noteVon(i, g, k) {
    var s = stufe(i);
    if (s === 0) return null;
    var pass = Math.floor(g / laenge());
    var W = wurzelBei(k);
    if (W === null) return null;
    var w = W.w, h, a = akkuVersatz(pass);
    if (s >= 10) {
        var N = wurzelBei(k + schrittLaenge());
        var z = N !== null ? N.w : w;
        if (s === 10) h = z - 1;
        else if (s === 11) h = z + 1;
        else h = z + gewichteteWahl(ANLAUF_KEYS, ANLAUF_W, rng01(hash32(SEED, losPass(pass, "learn_neu"), i, 3)));
        h += skalaSchritt(a, z) - skalaSchritt(0, z);
    } else {
        var J = STUFE_INDEX[s];
        h = w + stufenAbstand(s, w, W.akkord) + skalaSchritt(J + a, w) - skalaSchritt(J, w);
    }
    h += 12 * begrenze(rund(wert("s" + (i + 1) + "_okt")), -1, 1);
    if (wert("wippe") > 0 && i % 2 === 1 && rng01(hash32(SEED, losPass(pass, "wippe_neu"), i, 1)) < wert("wippe") / 100)
        h += 12;
    h = zaun(h);
    var akz = begrenze(rund(wert("s" + (i + 1) + "_akz")), 0, 2);
    var v = wert(["vel_ghost", "vel_norm", "vel_akz"][akz]);
    return { h: h, v: begrenze(rund(v), 1, 127) };
}

function effGate(i) {
    var g = begrenze(rund(wert("s" + (i + 1) + "_gate")), 10, 100);
    var h = begrenze(wert("g_sustain"), 0, 100);
    if (h > 0) g = begrenze(rund(g + (100 - g) * h / 100), 10, 100);
    return g;
}

function gleitet(i) { return wert("s" + (i + 1) + "_slide") >= 0.5; }

// ---- voices ----

function grundStimmung() {
    if (rund(wert("g_tuning")) !== 0 || !maestrelGefolgt() || !L.skala || L.skala.id !== L.maestrel) return 0;
    return L.stimmung / 100;
}

function biege(kanal, b) {
    var v = begrenze(rund(8192 + b / BIEGEBEREICH * 8192), 0, 16383);
    midi(0xE0 + kanal - 1, v % 128, Math.floor(v / 128));
}

function mtsTaste(z) { return begrenze(rund(z), 0, 127); }

function neueStimme(soll, vel, gid) {
    while (V.length >= MAX_STIMMEN) {
        var alt = 0;
        for (var i = 1; i < V.length; i++) if (V[i].nr < V[alt].nr) alt = i;
        loese(V[alt]);
    }
    var x = soll + grundStimmung(), falte = 0;
    while (rund(x + falte) > 127) falte -= 12;
    while (rund(x + falte) < 0) falte += 12;
    var h = x + falte, note, b;
    if (rund(wert("g_tuning")) === 1) {
        note = mtsTaste(h);
        b = 0;
    } else {
        note = rund(h);
        b = begrenze(h - note, -BIEGEBEREICH, BIEGEBEREICH);
    }
    var kanal = 0;
    for (var t = 0; t < 15 && kanal === 0; t++) {
        var c = 2 + modulo(rrKanal - 2 + t, 15), frei = true;
        for (var j = 0; j < V.length; j++) if (V[j].kanal === c) frei = false;
        if (frei) kanal = c;
    }
    if (kanal === 0) return;
    rrKanal = kanal >= 16 ? 2 : kanal + 1;
    biege(kanal, b);
    midi(0x90 + kanal - 1, note, vel);
    V.push({ kanal: kanal, note: note, biege: b, vel: vel, nr: ++vNr, falte: falte, gid: gid, soll: soll });
}

function loese(v) {
    midi(0x80 + v.kanal - 1, v.note, 0);
    var i = V.indexOf(v);
    if (i >= 0) V.splice(i, 1);
}

function allesAus() { while (V.length) loese(V[0]); }

function stimme(v) {
    var b = begrenze(v.soll + v.falte + grundStimmung() - v.note, -BIEGEBEREICH, BIEGEBEREICH);
    if (Math.abs(b - v.biege) >= 0.004) {
        v.biege = b;
        biege(v.kanal, b);
    }
}

function stimmeAlle() { for (var i = 0; i < V.length; i++) stimme(V[i]); }

// ---- steps and events ----

function starteSchritt(k, g, puls) {
    var len = laenge(), i = modulo(g, len), L0 = schrittLaenge();
    if (spaetBei(k) <= PUENKTLICH) {
        bild("rt", "kopf", i, g);
        if (i === 0) zeigeFigur();
    }
    var sw = (!puls && modulo(g, 2) === 1) ? rund(wert("swing") / 100 * L0 / 3) : 0;
    var h = wert("human") / 100, hd = 0, hv = 0;
    if (h > 0) {
        var r1 = Math.random(), r2 = Math.random();
        hd = rund(h * L0 * 0.1 * 2 * r1);
        hv = rund((2 * r2 - 1) * h * 12);
    }
    var an = k + VORLAUF + sw + hd;
    if (stufe(i) === 0) {
        legEreignis(k + VORLAUF + sw, "offAlle", {});
        return;
    }
    var gid = ++gruppe, gate = effGate(i), n = modulo(i + 1, len), aus = null;
    if (gate < 100 && !(gleitet(n) && stufe(n) > 0)) aus = an + Math.max(1, rund(gate / 100 * L0));
    legEreignis(an, "on", { i: i, g: g, k: k, gid: gid, aus: aus, hv: hv, akz: puls ? puls / 127 : 1 });
    if (aus !== null) legEreignis(aus, "off", { gid: gid });
}

function spieleSchritt(e) {
    var d = e.d;
    if (wert("g_stumm") >= 0.5) { allesAus(); return; }
    var n = noteVon(d.i, d.g, d.k);
    if (n === null) { allesAus(); return; }
    var vel = begrenze(rund((n.v + d.hv) * d.akz), 1, 127);
    if (gleitet(d.i) && V.length > 0) {
        var v = V[0];
        for (var j = 1; j < V.length; j++) if (V[j].nr > v.nr) v = V[j];
        v.gid = d.gid;
        var dd = Math.max(4, Math.min(Math.floor(schrittLaenge() / 2), 24)), von = v.soll;
        for (var q = 1; q <= 4; q++)
            legEreignis(e.tick + rund(dd * q / 4) - rund(dd / 4), "gl", { gid: d.gid, von: von, nach: n.h, f: q / 4 });
        return;
    }
    allesAus();
    neueStimme(n.h, vel, d.gid);
}

function fuehreAus(e) {
    var i;
    if (e.art === "off") {
        for (i = 0; i < V.length; i++) if (V[i].gid === e.d.gid) { loese(V[i]); break; }
    } else if (e.art === "offAlle") {
        allesAus();
    } else if (e.art === "gl") {
        for (i = 0; i < V.length; i++)
            if (V[i].gid === e.d.gid) {
                V[i].soll = e.d.von + (e.d.nach - e.d.von) * e.d.f;
                stimme(V[i]);
            }
    } else if (e.art === "on") {
        var sp = spaetBei(e.tick);
        var grenze = Math.max(PUENKTLICH, Math.min(schrittLaenge() * msProTick() / 2, SPAETESTENS));
        if (sp > PUENKTLICH && (sp > grenze || (e.d.aus !== null && e.d.aus < T.tick))) { allesAus(); return; }
        spieleSchritt(e);
    }
}

function behandleTick(k) {
    wendeAn(k);
    if (pulsModus()) {
        while (L.pulse.length && L.pulse[0].tick <= k) {
            var p0 = L.pulse.shift();
            starteSchritt(k, L.pulsZaehler++, p0.vel);
        }
    } else if (T.laeuft) {
        var song = k - T.versatz, L0 = schrittLaenge();
        if (modulo(song, L0) === 0) starteSchritt(k, song / L0, 0);
    }
    while (Q.length && Q[0].tick <= k) {
        var e = Q.shift();
        schutz("Error event: ", function () { fuehreAus(e); });
    }
}

function neustart(s) {
    T.start = s;
    Q = [];
    L.pulse = [];
    L.pulsZaehler = Math.ceil((s - T.versatz) / schrittLaenge());
    allesAus();
    Z.ref = null;
    T.behandelt = s - 1;
}

// ---- calls from the device ----

// Values whose change redraws the figure.
var FIGUR_IDS = { len: 1, div: 1, swing: 1, fence_lo: 1, fence_hi: 1, wippe: 1, wippe_neu: 1, root_note: 1,
                  root_quelle: 1, learn_neu: 1 };
for (var __n = 1; __n <= SCHRITTE; __n++)
    FIGUR_IDS["s" + __n + "_stufe"] = FIGUR_IDS["s" + __n + "_okt"] = FIGUR_IDS["s" + __n + "_slide"] =
        FIGUR_IDS["s" + __n + "_akz"] = 1;

function p(id, v) {
    schutz("Error parameter " + id + ": ", function () {
        var alt = P[id];
        var n = Number(v);
        P[id] = isFinite(n) ? n : KONFIG.std[id];
        if (!bereit || alt === P[id]) return;
        if (id === "g_tuning") tuningWechsel();
        else if (id === "g_sync") folgeLink(P[id] >= 0.5);
        else if (id === "g_folgen") folgeMaestrel(P[id] >= 0.5);
        else if (id === "learn" && P[id] >= 0.5) status(ARCHIV_TEXT);
        else if (id === "g_stumm") {
            if (P[id] >= 0.5) { allesAus(); panik(); status("Muted."); } else status("");
        } else if (id === "scale_mode") { zeigeSkala(); zeigeFigur(); }
        else if (FIGUR_IDS[id]) zeigeFigur();
    });
}

function tuningStatus() {
    if (rund(wert("g_tuning")) === 1) return;
    var c = grundStimmung() * 100;
    if (c === 0) status("Tuning Bend: scale notes via pitch bend.");
    else status("Tuning Bend: base tuning from the Maestrel " + (c > 0 ? "+" : "") + c.toFixed(1) + " ct");
}

var mtsAufgabe = null;
function tuningWechsel() {
    allesAus();
    tuningStatus();
    if (rund(wert("g_tuning")) === 1) {
        mtsAufgabe = new Task(function () {
            if (rund(wert("g_tuning")) === 1) status(MTS_TEXT);
        });
        mtsAufgabe.schedule(3000);
    }
}

function bang() {
    schutz("Error bang: ", function () {
        if (bereit) return;
        bereit = true;
        midi(0xB0, 101, 0); midi(0xB0, 100, 6); midi(0xB0, 6, 15); midi(0xB0, 101, 127); midi(0xB0, 100, 127);
        for (var c = 2; c <= 16; c++) {
            var s = 0xB0 + c - 1;
            midi(s, 101, 0); midi(s, 100, 0); midi(s, 6, 48); midi(s, 38, 0); midi(s, 101, 127); midi(s, 100, 127);
        }
        status("Ready. Start the transport; the figure plays the built-in synth on the root note from the link." +
               ARCHIV_TEXT);
        zeigeAlles();
        var t = new Task(function () {
            bus("takthoerer", MEINE_ID, QUELLE, spur());
            if (wert("g_sync") >= 0.5 || wert("g_folgen") >= 0.5) eigeneFrage();
        });
        t.schedule(400);
        var s2 = new Task(function () {
            var n = spur();
            if (n !== L.spur) {
                L.spur = n;
                bus("takthoerer", MEINE_ID, QUELLE, n);
            }
        });
        L.spur = spur();
        s2.interval = 2500;
        s2.repeat();
    });
}

function run(v) {
    schutz("Error: ", function () {
        v = rund(Number(v)) !== 0 ? 1 : 0;
        if (v === T.letzterRun) return;
        T.letzterRun = v;
        T.laeuft = v === 1;
        T.start = -1;
        T.versatz = 0;
        T.roh = null;
        T.ersterStart = true;
        Q = [];
        L.pulse = [];
        Z.ref = null;
        bild("rt", "run", v);
        if (!T.laeuft) {
            allesAus();
            bild("rt", "kopf", -1, -1);
            status("Transport stopped.");
        } else {
            status("Running: transport.");
        }
    });
}

function tempo(v) {
    v = Number(v);
    if (v > 0 && v !== T.tempo) T.tempo = v;
}

function pos(n) {
    schutz("Error tick: ", function () {
        if (!bereit) return;
        n = rund(Number(n));
        if (!isFinite(n)) return;
        if (!T.laeuft) {
            if (T.letzterRun === 0) return;
            run(1);
        }
        if (T.roh !== null && n < T.roh) {
            T.versatz += T.roh - n + 1;
            L.pulse = [];
        }
        T.roh = n;
        var k = n + T.versatz;
        T.tick = k;
        messeSpaet(k);
        if (T.start < 0 || k > T.behandelt + TPQ) {
            var s = k;
            if (T.ersterStart && !pulsModus()) {
                var zur = modulo(k - T.versatz, schrittLaenge());
                if (zur <= 2) s = k - zur;
            }
            T.ersterStart = false;
            neustart(s);
        }
        for (var t = T.behandelt + 1; t <= k; t++) {
            T.behandelt = t;
            behandleTick(t);
        }
    });
}

function panik() {
    for (var i = 0; i < V.length; i++) midi(0x80 + V[i].kanal - 1, V[i].note, 0);
    V = [];
    Q = [];
    for (var c = 1; c <= 16; c++) midi(0xB0 + c - 1, 123, 0);
}

// ---- presets, padlocks, undo, figure tools, dice, keys ----

var MUSTER_IDS = ["len", "div", "swing", "fence_lo", "fence_hi", "wippe", "wippe_neu", "human", "vel_ghost",
                  "vel_norm", "vel_akz", "root_note", "root_quelle", "scale_mode", "learn_neu"];
var FELDER = ["stufe", "okt", "gate", "slide", "akz"];
for (var __s = 1; __s <= SCHRITTE; __s++)
    for (var __f = 0; __f < FELDER.length; __f++) MUSTER_IDS.push("s" + __s + "_" + FELDER[__f]);
// What an undo step holds: every script value but the switches, locks and flags.
var SCHNAPP_IDS = KONFIG.params.filter(function (id) {
    return !/^g_/.test(id) && !/^lock_/.test(id) && id !== "learn" && id !== "qsseen";
});
var KLANG_STD = __PRESETS.ystd || {};
var KLANG_IDS = Object.keys(KLANG_STD);
var RING = 20;

var E = { wahl: -1, undo: [], redo: [], sel: 0, keys: 0, mStatus: 0, mDaten: [], merk: [], figurTask: null };

function sperreVon(id) {
    if (/^s\d+_(stufe|okt|gate|slide|akz)$/.test(id)) return "lock_figur";
    if (id === "root_note" || id === "root_quelle" || id === "scale_mode") return "lock_key";
    if (id === "len" || id === "div" || id === "swing") return "lock_time";
    if (id === "vel_ghost" || id === "vel_norm" || id === "vel_akz" || id === "human") return "lock_dyn";
    if (id === "fence_lo" || id === "fence_hi" || id === "wippe" || id === "wippe_neu" || id === "learn_neu")
        return "lock_range";
    if (/^(y_|yv_|l\d_)/.test(id)) return "lock_sound";
    return null;
}
function gesperrt(id) { var s = sperreVon(id); return s !== null && wert(s) >= 0.5; }
function gehalten(k) { return k > 0 ? " (" + k + " locked values kept)" : ""; }

function zeigeUndo() { bild("rt", "undo", E.undo.length, E.redo.length); }
function zeigeSkala() { bild("rt", "skala", SKALEN_NAMEN[begrenze(rund(wert("scale_mode")), 0, 5)]); }

function schnappschuss(name) {
    var w = {};
    for (var i = 0; i < SCHNAPP_IDS.length; i++) w[SCHNAPP_IDS[i]] = wert(SCHNAPP_IDS[i]);
    return { name: name, w: w, wahl: E.wahl };
}
function legRing(r, s) { r.push(s); while (r.length > RING) r.shift(); }
function merke(name) {
    legRing(E.undo, schnappschuss(name));
    E.redo = [];
    zeigeUndo();
}

// Sets the differing unlocked values of a snapshot; returns how many were kept.
function wendeSchnappAn(s) {
    var k = 0;
    for (var id in s.w) {
        if (wert(id) === s.w[id]) continue;
        if (gesperrt(id)) k++;
        else setze(id, s.w[id]);
    }
    E.wahl = s.wahl;
    zeigeSkala();
    zeigeFigur();
    return k;
}

function schritt(von, nach, leer, wort) {
    if (!von.length) { status(leer); zeigeUndo(); return; }
    var s = von.pop();
    legRing(nach, schnappschuss(s.name));
    status(wort + s.name + gehalten(wendeSchnappAn(s)));
    zeigeUndo();
}
function rueckgaengig() { schutz("Error: ", function () { schritt(E.undo, E.redo, "Nothing to undo.", "Undone: "); }); }
function wieder() { schutz("Error: ", function () { schritt(E.redo, E.undo, "Nothing to redo.", "Redone: "); }); }

function pwahl(n) {
    schutz("Error: ", function () {
        n = Number(n);
        var liste = __PRESETS.werk;
        if (!ganzzahl(n) || n < 0 || n >= liste.length) return;
        var pr = liste[n], w = pr.w || {}, k = 0;
        merke("Load preset");
        E.wahl = n;
        allesAus();
        Q = [];
        for (var i = 0; i < MUSTER_IDS.length; i++) {
            var id = MUSTER_IDS[i];
            if (gesperrt(id)) { k++; continue; }
            var v = Object.prototype.hasOwnProperty.call(w, id) && istZahl(w[id]) ? w[id] : KONFIG.std[id];
            setze(id, v);
        }
        zeigeSkala();
        zeigeFigur();
        status("Preset loaded: " + pr.g + " \u00b7 " + pr.n + gehalten(k));
    });
}

// A package of values: only what differs counts, and it is one undo step.
function paket(name, kurz, werte) {
    var neu = {}, da = false;
    for (var id in werte) if (wert(id) !== werte[id]) { neu[id] = werte[id]; da = true; }
    if (!da) { status(kurz + ": nothing to change."); return false; }
    merke(name);
    for (var j in neu) setze(j, neu[j]);
    zeigeFigur();
    status(kurz);
    return true;
}

function figurZu(name) {
    if (wert("lock_figur") < 0.5) return false;
    status(name + ": FIGURE padlock is closed, nothing changed.");
    return true;
}
function feld(i, f) { return "s" + (i + 1) + "_" + f; }

function umordnen(name, kurz, quelle) {
    if (figurZu(name)) return;
    var n = laenge(), w = {};
    for (var i = 0; i < n; i++)
        for (var f = 0; f < FELDER.length; f++) w[feld(i, FELDER[f])] = wert(feld(quelle(i, n), FELDER[f]));
    paket(name, kurz, w);
}

function folge_schieben(d) {
    schutz("Error: ", function () {
        d = (istZahl(d) && d < 0) ? -1 : 1;
        umordnen("Move figure", d === 1 ? "Figure moved one step to the right." : "Figure moved one step to the left.",
                 function (i, n) { return modulo(i - d, n); });
    });
}

function folge_umkehren() {
    schutz("Error: ", function () {
        umordnen("Reverse figure", "Figure reversed.", function (i, n) { return n - 1 - i; });
    });
}

var WURF_STUFEN = [1, 5, 8, 3, 7, 4, 6, 2, 10, 11];
var WURF_GEWICHTE = [5, 4, 3, 2, 2, 1, 1, 1, 1, 1];

function nwuerfeln() {
    schutz("Error: ", function () {
        if (figurZu("Dice notes")) return;
        var n = laenge(), w = {};
        for (var i = 0; i < n; i++) {
            if (stufe(i) === 0) continue;
            var s = i === 0 ? 1 : gewichteteWahl(WURF_STUFEN, WURF_GEWICHTE, Math.random());
            var r = Math.random();
            w[feld(i, "stufe")] = s;
            w[feld(i, "okt")] = i === 0 ? 0 : (r < 0.08 ? -1 : (r > 0.88 ? 1 : 0));
        }
        paket("Dice notes", "New notes, same rhythm.", w);
    });
}

function rwuerfeln() {
    schutz("Error: ", function () {
        if (figurZu("Dice rhythm")) return;
        var n = laenge(), w = {}, davor = false;
        for (var i = 0; i < n; i++) {
            var stark = i % 4 === 0, s = stufe(i);
            if (s !== 0) E.merk[i] = s;
            var spielt = i === 0 || Math.random() > (stark ? 0.1 : 0.32);
            var r = Math.random();
            var gate = 5 * rund((stark ? 55 + 40 * r : 30 + 50 * r) / 5);
            r = Math.random();
            var akz = stark ? (r < 0.45 ? 2 : 1) : (r < 0.15 ? 0 : (r > 0.9 ? 2 : 1));
            var sl = (spielt && davor && i > 0 && Math.random() < 0.12) ? 1 : 0;
            w[feld(i, "stufe")] = spielt ? (s !== 0 ? s : (E.merk[i] || 1)) : 0;
            w[feld(i, "gate")] = gate;
            w[feld(i, "akz")] = akz;
            w[feld(i, "slide")] = sl;
            davor = spielt;
        }
        paket("Dice rhythm", "New rhythm, same notes.", w);
    });
}

function neuwurf() {
    schutz("Error: ", function () {
        if (wert("lock_seed") >= 0.5) { status("Reroll locked (REROLL lock closed)."); return; }
        SEED = Math.floor(Math.random() * 1e9);
        zeigeFigur();
        status("New random draw for Seesaw and Learned.");
    });
}

function klangwurf() {
    schutz("Error: ", function () {
        var y = {}, id;
        for (id in KLANG_STD) y[id] = KLANG_STD[id];
        var I = function (a, b) { return rund(a + Math.random() * (b - a)); };
        var Lg = function (a, b) { return Math.exp(Math.log(a) + Math.random() * (Math.log(b) - Math.log(a))); };
        var nurSub = Math.random() < 0.25;
        y.y_body = nurSub ? I(0, 30) : I(55, 100);
        y.y_sub = nurSub ? I(55, 90) : (Math.random() < 0.5 ? I(0, 25) : I(25, 60));
        y.y_shape = I(0, 70);
        y.y_bend = Math.random() < 0.5 ? 0 : I(3, 14);
        y.y_decay = Lg(150, 1600);
        y.y_sustain = I(40, 100);
        y.y_release = Lg(30, 200);
        y.y_cut = Lg(250, 5000);
        y.y_res = I(0, 55);
        y.y_fenv = I(0, 60);
        y.y_fdec = Lg(80, 500);
        if (Math.random() < 0.55) {
            y.y_fmamt = I(5, 45);
            y.y_fmfreq = [0.5, 1, 1, 2, 3][I(0, 4)];
            y.y_fmdec = Lg(60, 600);
        } else {
            y.y_fmamt = 0;
        }
        y.y_nlvl = Math.random() < 0.5 ? 0 : I(3, 22);
        y.y_clvl = Math.random() < 0.5 ? 0 : I(5, 30);
        y.y_drive = I(0, 45);
        y.y_console = I(0, 40);
        var ziele = [[1, 10, 24], [2, 8, 20], [5, 12, 30], [6, 8, 20], [7, 8, 18], [10, 10, 25]];
        if (y.y_fmamt > 0) ziele.push([3, 8, 20]);
        var anzahl = [0, 1, 1, 2][I(0, 3)];
        for (var n = 1; n <= anzahl; n++) {
            var z = ziele.splice(I(0, ziele.length - 1), 1)[0];
            y["l" + n + "_tgt"] = z[0];
            y["l" + n + "_depth"] = I(z[1], z[2]);
            y["l" + n + "_form"] = [0, 1, 5, 6][I(0, 3)];
            if (Math.random() < 0.4) {
                y["l" + n + "_sync"] = 1;
                y["l" + n + "_div"] = I(16, 18);
            } else {
                y["l" + n + "_sync"] = 0;
                y["l" + n + "_rate"] = Lg(0.01, 0.2);
            }
        }
        merke("Random sound");
        var k = 0, gesetzt = 0;
        for (id in y) {
            if (gesperrt(id)) { k++; continue; }
            setze(id, y[id]);
            gesetzt++;
        }
        if (gesetzt === 0) status("Sound locked: random sound not applied.");
        else status("Random sound" + gehalten(k) + ". Save it with SAVE if you like it.");
    });
}

var TASTEN_TEXT = ["KEYS PLAY: the keyboard writes nothing.",
                   "KEYS STEP: each note goes into the selected step, then the next step.",
                   "KEYS ROOT: a note sets the root."];

function tasten() {
    schutz("Error: ", function () {
        E.keys = (E.keys + 1) % 3;
        E.mStatus = 0;
        E.mDaten = [];
        bild("rt", "keys", E.keys);
        status(TASTEN_TEXT[E.keys]);
    });
}

function waehle(i) {
    schutz("Error: ", function () {
        var n = rund(Number(i));
        E.sel = begrenze(istZahl(n) ? n : 0, 0, SCHRITTE - 1);
        bild("rt", "sel", E.sel);
    });
}

// The root a step of the playing pass stands on, and its tick.
function passTick(i) {
    var len = laenge(), L0 = schrittLaenge();
    var pass = T.laeuft && T.start >= 0 ? Math.floor(Math.max(0, T.tick - T.versatz) / (L0 * len)) : 0;
    var g = pass * len + i;
    return { g: g, k: Math.max(g * L0 + T.versatz, T.laeuft ? T.tick : 0, 0) };
}

function schrittEingabe(n) {
    var i = begrenze(E.sel, 0, SCHRITTE - 1), W = wurzelBei(passTick(i).k);
    var w = W ? W.w : wert("root_note"), akk = W ? W.akkord : null;
    var best = null;
    for (var s = 1; s <= 9; s++) {
        for (var o = -1; o <= 1; o++) {
            var c = w + stufenAbstand(s, w, akk) + 12 * o;
            var d = modulo(rund(c) - n, 12), pd = Math.min(d, 12 - d);
            var wertung = pd * 100 + Math.abs(c - n) + 0.01 * s + 0.1 * Math.abs(o);
            if (best === null || wertung < best.x) best = { x: wertung, s: s, o: o };
        }
    }
    var werte = {};
    werte[feld(i, "stufe")] = best.s;
    werte[feld(i, "okt")] = best.o;
    paket("Step input", "Step " + (i + 1) + " set.", werte);
    E.sel = i + 1 >= laenge() ? 0 : i + 1;
    bild("rt", "sel", E.sel);
}

function wurzelEingabe(n) {
    if (wert("lock_key") >= 0.5) { status("KEY padlock is closed: root not changed."); return; }
    if (rund(wert("root_note")) === n) return;
    merke("Root");
    setze("root_note", n);
    var t = "Root set.";
    if (rund(wert("root_quelle")) !== 2) {
        var W = wurzelBei(T.tick);
        if (W && rund(W.w) !== n) t += " The link leads right now; it applies when ROOT SOURCE is Fixed or no link is there.";
    }
    status(t);
}

// Keyboard bytes in the keys modes STEP and ROOT, with running status.
function msg_int(b) {
    schutz("Error: ", function () {
        b = Number(b);
        if (E.keys === 0 || !ganzzahl(b) || b < 0 || b > 255 || b >= 0xF8) return;
        if (b & 0x80) {
            E.mStatus = b < 0xF0 ? b : 0;
            E.mDaten = [];
            return;
        }
        if (!E.mStatus) return;
        E.mDaten.push(b);
        var art = E.mStatus & 0xF0;
        if (E.mDaten.length < (art === 0xC0 || art === 0xD0 ? 1 : 2)) return;
        var d = E.mDaten;
        E.mDaten = [];
        if (art !== 0x90 || d[1] === 0) return;
        if (E.keys === 1) schrittEingabe(d[0]);
        else wurzelEingabe(d[0]);
    });
}

// The figure display: pitch and root per step of the playing pass, at most
// every 40 ms.
function figurJetzt() {
    E.figurTask = null;
    var len = laenge(), f = [len], r = [len];
    for (var i = 0; i < len; i++) {
        var pt = passTick(i), n = noteVon(i, pt.g, pt.k), W = wurzelBei(pt.k);
        f.push(n === null ? -1 : Math.round(n.h * 100) / 100);
        r.push(W === null ? -1 : Math.round(W.w * 100) / 100);
    }
    bild.apply(null, ["rt", "figur"].concat(f));
    bild.apply(null, ["rt", "wurzel"].concat(r));
}

function zeigeFigur() {
    if (E.figurTask !== null) return;
    E.figurTask = new Task(function () { schutz("Error: ", figurJetzt); });
    E.figurTask.schedule(40);
}

function zeigeAlles() {
    bild("rt", "kopf", -1, -1);
    bild("rt", "sel", E.sel);
    bild("rt", "keys", E.keys);
    zeigeUndo();
    zeigeSkala();
    figurJetzt();
}

// ---- the link: leaders, the Maestrel, chords, melody notes, the clock ----

var L = { leiter: {}, offen: [], skala: null, sieger: 0, maestrel: 0, abschnitt: null, stimmung: 0,
          mOffen: [], namen: {}, bestaetigt: {}, beantwortet: false, partner: {}, akk: {}, toene: {},
          takt: 0, pulse: [], pulsZaehler: 0, pulsAn: false, gemeldet: 0, spur: "" };

function etikett(x) { return String(x === undefined ? "" : x).replace(/_/g, " "); }
function maestrelGefolgt() { return wert("g_folgen") >= 0.5 && L.maestrel !== 0; }
function linkSkala() {
    if (!L.skala || !(wert("g_sync") >= 0.5 || maestrelGefolgt())) return null;
    return L.skala;
}
function pulsModus() { return wert("g_folgen") >= 0.5 && L.takt !== 0; }

function gleicheTonart(a, b) {
    if (!a || !b || a.id !== b.id || a.grund !== b.grund || a.periode !== b.periode || a.c.length !== b.c.length)
        return false;
    for (var i = 0; i < a.c.length; i++) if (a.c[i] !== b.c[i]) return false;
    return true;
}

function vorne(a, b) {
    var ra = a.rolle === 3 ? 0 : 1, rb = b.rolle === 3 ? 0 : 1;
    if (ra !== rb) return ra - rb;
    if (a.t0 !== b.t0) return a.t0 - b.t0;
    return a.id - b.id;
}

function akkordQuelle() {
    if (wert("g_sync") < 0.5) return 0;
    var best = null;
    for (var k in L.partner) {
        var q = L.partner[k];
        if (q.art !== 1 || !L.akk[k] || !L.akk[k].length) continue;
        if (best === null || vorne(q, best) < 0) best = q;
    }
    return best ? best.id : 0;
}

function meldeFolge(zwang) {
    var ziel = (L.sieger && L.sieger !== MEINE_ID) ? L.sieger : akkordQuelle();
    if (ziel === L.gemeldet && !zwang) return;
    if (ziel) bus("folger", ziel, MEINE_ID, QUELLE, spur());
    else if (L.gemeldet) bus("folgeweg", MEINE_ID);
    L.gemeldet = ziel;
}

function waehleLeiter() {
    var sieg = null;
    if (maestrelGefolgt() && L.leiter[L.maestrel]) {
        sieg = L.leiter[L.maestrel];
    } else if (wert("g_sync") >= 0.5) {
        for (var k in L.leiter) {
            var e = L.leiter[k];
            if (e.id === L.maestrel && wert("g_folgen") < 0.5) continue;
            if (sieg === null || vorne(e, sieg) < 0) sieg = e;
        }
    }
    if (sieg === null) {
        if (L.skala) {
            L.skala = null;
            status("Left the Link: the device's own scale applies again.");
        }
        L.sieger = 0;
        meldeFolge(false);
        return;
    }
    if (gleicheTonart(L.skala, sieg)) {
        L.skala.name = sieg.name;
        // The same key can turn out to be the Maestrel's only afterwards.
        pruefeModus(sieg);
        return;
    }
    if (!(sieg.c[sieg.c.length - 1] > 0)) return;
    L.skala = sieg;
    L.sieger = sieg.id;
    status("Scale from " + sieg.quelle + ": " + (sieg.name || "?"));
    pruefeModus(sieg);
    stimmeAlle();
    meldeFolge(false);
}

// The followed Maestrel's seven-step scale names the own scale it matches.
function pruefeModus(sieg) {
    if (sieg.id === L.maestrel && maestrelGefolgt() && sieg.c.length === 7 && Math.abs(sieg.periode - 1200) <= 0.5 &&
        wert("lock_key") < 0.5) {
        for (var m = 0; m < 6; m++) {
            var gut = true;
            for (var j = 1; j < 7; j++) if (Math.abs(sieg.c[j - 1] / 100 - SKALEN[m][j]) > 0.005) gut = false;
            if (gut) {
                if (rund(wert("scale_mode")) !== m) setze("scale_mode", m);
                break;
            }
        }
    }
}

function zahlen(w, von, bis) {
    for (var i = von; i < bis; i++) if (!istZahl(w[i])) return false;
    return true;
}

function fernLeiter(w) {
    var id = w[0];
    if (!istZahl(id) || id === MEINE_ID || !zahlen(w, 1, 8)) return;
    var n = w[7];
    if (!ganzzahl(n) || n < 1 || n > 128 || w.length < 8 + n || !zahlen(w, 8, 8 + n)) return;
    var kind = w[3];
    if (kind !== 0 && kind !== 1) return;
    // A root or a step far past the keys would put notes so far out that
    // folding them back onto a key takes a step per octave.
    if (!(Math.abs(w[5]) <= 1000 && w[6] >= 1 && w[6] <= 12700)) return;
    var c = w.slice(8, 8 + n);
    if (!c.every(function (x) { return Math.abs(x) <= 12700; })) return;
    if (id === L.maestrel && c.length > 1 && c[0] === 0) c.shift();
    if (!c.length) return;
    var rest = w.slice(8 + n);
    var e = { id: id, t0: w[1], rolle: w[2], art: kind, grund: w[5], periode: w[6], c: c,
              quelle: etikett(rest[0]), spur: etikett(rest[1]), name: etikett(rest.slice(2).join(" ")) };
    L.bestaetigt[id] = 1;
    if (id === L.maestrel) {
        if (wert("g_folgen") < 0.5) return;
        if (e.name) L.namen[c.join(",") + "/" + modulo(rund(e.grund), 12)] = e.name;
    }
    var alt = L.leiter[id];
    if (id === L.maestrel && w[4] === 0 && gleicheTonart(alt, e) && !L.offen.length) {
        alt.name = e.name;
        if (L.skala === alt) L.skala.name = e.name;
        return;
    }
    if (w[4] > 0 && alt && T.laeuft) {
        L.offen = L.offen.filter(function (o) { return o.id !== id; });
        L.offen.push({ tick: T.tick + w[4], id: id, e: e });
        L.offen.sort(function (a, b) { return a.tick - b.tick; });
        return;
    }
    L.leiter[id] = e;
    waehleLeiter();
}

function vergiss(id) {
    delete L.leiter[id];
    L.offen = L.offen.filter(function (o) { return o.id !== id; });
}

function maestrelWeg() {
    var id = L.maestrel;
    if (!id) return;
    L.maestrel = 0;
    L.abschnitt = null;
    L.stimmung = 0;
    L.mOffen = [];
    vergiss(id);
    waehleLeiter();
    stimmeAlle();
}

function fernDirigent(w) {
    var id = w[0];
    if (!istZahl(id) || id === 0 || id === MEINE_ID || !(w[1] >= 1) || !(w[2] >= 1)) return;
    L.beantwortet = true;
    L.bestaetigt[id] = 1;
    var neu = id !== L.maestrel;
    L.maestrel = id;
    L.abschnitt = { nr: w[1], zahl: w[2], name: etikett(w[3]) };
    if (neu) {
        waehleLeiter();
        zeigeFigur();
    }
}

function fernStimmung(w) {
    if (!maestrelGefolgt() || w[0] !== L.maestrel || !istZahl(w[1])) return;
    var c = Math.round(begrenze(w[1], -1200, 1200) * 1000) / 1000;
    if (c === L.stimmung) return;
    L.stimmung = c;
    stimmeAlle();
    tuningStatus();
}

function spiegle(wurzel, stumm) {
    var f = function () {
        if (wurzel !== null && rund(wert("root_note")) !== wurzel) setze("root_note", wurzel);
        if (stumm !== null && rund(wert("g_stumm")) !== stumm) setze("g_stumm", stumm);
    };
    if (!T.laeuft) { f(); return; }
    var t = new Task(f);
    t.schedule(275);
}

// A delayed command of the followed Maestrel: at its tick, or by time when
// the ticks stop coming.
function spaeter(inn, schluessel, f) {
    if (!(inn > 0) || !T.laeuft) { f(); return; }
    for (var i = 0; i < L.mOffen.length; i++) if (L.mOffen[i].schluessel === schluessel) return;
    var e = { tick: T.tick + Math.max(1, rund(inn * 192 / 480)), schluessel: schluessel, f: f, fertig: false };
    L.mOffen.push(e);
    var t = new Task(function () {
        if (e.fertig) return;
        e.fertig = true;
        L.mOffen.splice(L.mOffen.indexOf(e), 1);
        f();
    });
    t.schedule(rund(inn / 480 * 60000 / T.tempo) + 30);
}

function fernWechsel(w) {
    if (!maestrelGefolgt() || w[0] !== L.maestrel) return;
    var pc = w[3], okt = w[4], maske = w[6], n = w[7];
    if (!ganzzahl(pc) || pc < 0 || pc > 11 || !ganzzahl(okt) || !istZahl(maske)) return;
    if (!ganzzahl(n) || n < 1 || n > 128 || w.length < 8 + n || !zahlen(w, 8, 8 + n)) return;
    var c = w.slice(8, 8 + n);
    if (!c.every(function (x) { return Math.abs(x) <= 12700; })) return;
    if (c.length > 1 && c[0] === 0) c.shift();
    if (!(c[c.length - 1] > 0)) return;
    var wurzel = begrenze(12 * (okt + 2) + pc, 0, 127), abschnitt = w[2];
    var id = L.maestrel;
    spaeter(w[1], "w" + abschnitt + "/" + wurzel + "/" + c.join(","), function () {
        if (id !== L.maestrel) return;
        if (L.abschnitt) L.abschnitt.nr = abschnitt;
        var name = L.namen[c.join(",") + "/" + pc] || (c.length + "-note scale");
        L.leiter[id] = { id: id, t0: 0, rolle: 3, art: 0, grund: wurzel, periode: c[c.length - 1], c: c,
                         quelle: "QIV Maestrel", spur: "", name: name };
        var r = wert("lock_key") < 0.5 ? wurzel : null, s = null;
        if (r !== null) P.root_note = r;
        if (maske >= 0) {
            s = (maske >> 6) & 1;
            P.g_stumm = s;
            if (s) allesAus();
        }
        waehleLeiter();
        spiegle(r, s);
    });
}

function befehlErlaubt(id) {
    if (id === MEINE_ID || !istZahl(id)) return false;
    if (id === L.maestrel) return wert("g_folgen") >= 0.5;
    return wert("g_sync") >= 0.5;
}

function fernGrund(w) {
    var id = w[0], pc = w[2], okt = w[3];
    if (!befehlErlaubt(id) || !ganzzahl(pc) || pc < 0 || pc > 11 || !ganzzahl(okt) || wert("lock_key") >= 0.5) return;
    var r = begrenze(12 * (okt + 2) + pc, 0, 127);
    var f = function () { if (rund(wert("root_note")) !== r) setze("root_note", r); };
    if (id === L.maestrel) spaeter(w[1], "g" + r, f);
    else f();
}

function zielPasst(z) { return z === "*" || z === QUELLE; }

function fernPreset(w) {
    var id = w[0], n = w[3];
    if (!befehlErlaubt(id) || !zielPasst(w[2]) || !ganzzahl(n) || n < 0 || n >= __PRESETS.werk.length) return;
    var f = function () { pwahl(n); };
    if (id === L.maestrel) spaeter(w[1], "p" + n, f);
    else f();
}

function fernStumm(w) {
    var id = w[0], s = w[3];
    if (!befehlErlaubt(id) || !zielPasst(w[2]) || (s !== 0 && s !== 1)) return;
    var f = function () {
        if (rund(wert("g_stumm")) === s) return;
        setze("g_stumm", s);
        if (s) allesAus();
    };
    if (id === L.maestrel) spaeter(w[1], "s" + s, f);
    else f();
}

function fernAkkord(w) {
    var id = w[0];
    for (var i = 0; i < 8; i++) if (!istZahl(w[i])) return;
    var n = w[7];
    if (id === MEINE_ID || !ganzzahl(n) || n < 0 || n > 64 || w.length < 8 + n || !zahlen(w, 8, 8 + n)) return;
    if (!(Math.abs(w[5]) <= 1000) || !w.slice(8, 8 + n).every(function (x) { return Math.abs(x) <= 12700; })) return;
    L.partner[id] = { id: id, t0: w[1], rolle: w[2], art: 1, folgt: w[3] };
    if (wert("g_sync") < 0.5) return;
    var ab = T.laeuft ? T.tick + w[4] : -Infinity;
    var liste = (L.akk[id] || []).filter(function (e) { return e.ab < ab; });
    var toene = w.slice(8, 8 + n).sort(function (a, b) { return a - b; });
    liste.push({ ab: ab, grund: w[5], periode: w[6] || 1200, toene: n ? toene : null,
                 name: w.length > 8 + n ? etikett(w[8 + n]) : "Chord" });
    while (liste.length > 64) liste.shift();
    L.akk[id] = liste;
    meldeFolge(false);
}

function akkordBei(k) {
    var q = akkordQuelle();
    if (!q) return null;
    var liste = L.akk[q], e = null;
    for (var i = 0; i < liste.length; i++) if (liste[i].ab <= k) e = liste[i];
    if (e === null) e = liste[0];
    return e && e.toene ? e : null;
}

function fernTon(w) {
    var id = w[0];
    if (id === MEINE_ID || !zahlen(w, 0, 7) || wert("g_sync") < 0.5) return;
    if (!(Math.abs(w[5]) <= 1000 && Math.abs(w[6]) <= 12700)) return;
    var ab = T.laeuft ? T.tick + w[4] : -1;
    var liste = (L.toene[id] || []).filter(function (e) { return e.ab < ab; });
    liste.push({ ab: ab, h: w[5] + w[6] / 100 });
    while (liste.length > 64) liste.shift();
    L.toene[id] = liste;
}

function tonBei(k) {
    var best = null;
    for (var id in L.toene) {
        var l = L.toene[id];
        for (var i = 0; i < l.length; i++) if (l[i].ab <= k && (best === null || l[i].ab >= best.ab)) best = l[i];
    }
    return best ? best.h : null;
}

function wurzelBei(k) {
    var q = rund(wert("root_quelle")), w = null, akk = null;
    if (q !== 2 && (wert("g_sync") >= 0.5 || maestrelGefolgt())) {
        akk = akkordBei(k + AKK_TOLERANZ);
        if (akk) {
            w = akk.grund + akk.toene[0] / 100;
        } else {
            w = tonBei(k + AKK_TOLERANZ);
            if (w === null) {
                var s = linkSkala();
                if (s) w = s.grund;
            }
        }
    }
    if (w !== null && !isFinite(w)) w = null;
    if (w === null) {
        if (q === 1) return null;
        w = wert("root_note");
        akk = null;
    }
    var r = wert("root_note");
    for (var i = 0; i < 20 && w >= r + 6; i++) w -= 12;
    for (var j = 0; j < 20 && w < r - 6; j++) w += 12;
    return { w: w, akkord: akk };
}

// Changes announced for tick k, and chords no longer current.
function wendeAn(k) {
    var neu = false;
    while (L.offen.length && L.offen[0].tick <= k) {
        var o = L.offen.shift();
        L.leiter[o.id] = o.e;
        neu = true;
    }
    if (neu) waehleLeiter();
    for (var i = 0; i < L.mOffen.length; i++) {
        var m = L.mOffen[i];
        if (m.tick <= k && !m.fertig) {
            m.fertig = true;
            L.mOffen.splice(i--, 1);
            m.f();
        }
    }
    for (var id in L.akk) {
        var l = L.akk[id], letzte = -1;
        for (var j = 0; j < l.length; j++) if (l[j].ab <= k) letzte = j;
        if (letzte > 0) l.splice(0, letzte);
    }
}

function pulsWechsel(vorher) {
    var jetzt = pulsModus();
    if (jetzt === vorher) return;
    L.pulse = [];
    if (!T.laeuft) return;
    if (jetzt) L.pulsZaehler = Math.ceil((T.tick - T.versatz) / schrittLaenge());
    else neustart(T.tick);
}

function fernTaktgeber(w) {
    var id = w[0], an = w[1], an_wen = w[2];
    if (!istZahl(id) || id === 0 || id === MEINE_ID) return;
    if (an_wen !== undefined && an_wen !== "" && an_wen !== MEINE_ID) return;
    var vorher = pulsModus();
    if (an === 1) L.takt = id;
    else if (an === 0 && id === L.takt) L.takt = 0;
    else return;
    L.pulse = [];
    pulsWechsel(vorher);
}

function fernPuls(w) {
    var id = w[0];
    if (id !== L.takt || !pulsModus() || !T.laeuft || !zahlen(w, 1, 4)) return;
    var tick = T.tick + rund(w[1] * 192 / 480);
    for (var i = 0; i < L.pulse.length; i++)
        if (L.pulse[i].punkt === w[2] && Math.abs(L.pulse[i].tick - tick) <= 1) return;
    L.pulse.push({ tick: tick, punkt: w[2], vel: begrenze(rund(w[3]), 1, 127) });
    L.pulse.sort(function (a, b) { return a.tick - b.tick; });
    while (L.pulse.length > 64) L.pulse.shift();
}

function eigeneFrage() {
    L.bestaetigt = {};
    L.beantwortet = false;
    bus("frage", MEINE_ID);
    var pruef = new Task(function () {
        if (!L.beantwortet && L.maestrel) maestrelWeg();
    });
    pruef.schedule(3000);
    if (Object.keys(L.leiter).length) {
        var p2 = new Task(function () {
            var weg = false;
            for (var k in L.leiter) {
                var id = L.leiter[k].id;
                if (L.bestaetigt[id] || (id === L.maestrel && L.beantwortet)) continue;
                vergiss(id);
                weg = true;
            }
            if (weg) waehleLeiter();
        });
        p2.schedule(1500);
    }
}

function spaeterFrage() {
    var t = new Task(function () { eigeneFrage(); });
    t.schedule(1);
}

function folgeLink(an) {
    if (!an) {
        for (var k in L.leiter) if (L.leiter[k].id !== L.maestrel) delete L.leiter[k];
        L.offen = [];
        L.akk = {};
        L.toene = {};
    } else {
        spaeterFrage();
    }
    waehleLeiter();
    meldeFolge(false);
    zeigeFigur();
}

function folgeMaestrel(an) {
    var vorher = L.takt !== 0;
    if (an) {
        spaeterFrage();
    } else {
        L.mOffen = [];
        if (L.maestrel) delete L.leiter[L.maestrel];
        if (vorher) {
            L.pulse = [];
            if (T.laeuft) neustart(T.tick);
        }
    }
    waehleLeiter();
    stimmeAlle();
    zeigeFigur();
}

function weg(id) {
    if (id === L.takt) {
        var vorher = pulsModus();
        L.takt = 0;
        pulsWechsel(vorher);
    }
    if (id === L.maestrel) maestrelWeg();
    vergiss(id);
    delete L.partner[id];
    delete L.akk[id];
    delete L.toene[id];
    waehleLeiter();
    meldeFolge(false);
}

function fern() {
    var a = Array.prototype.slice.call(arguments);
    schutz("Error: ", function () {
        if (!bereit || !a.length) return;
        var art = String(a[0]), w = a.slice(1);
        switch (art) {
        case "leiter": fernLeiter(w); break;
        case "leiterweg": if (istZahl(w[0])) { vergiss(w[0]); waehleLeiter(); } break;
        case "dirigent": fernDirigent(w); break;
        case "stimmung": fernStimmung(w); break;
        case "wechsel": fernWechsel(w); break;
        case "grund": fernGrund(w); break;
        case "preset": fernPreset(w); break;
        case "stumm": fernStumm(w); break;
        case "akkord": fernAkkord(w); break;
        case "akkordstand":
            if (istZahl(w[0]) && w[0] !== MEINE_ID && zahlen(w, 1, 5))
                L.partner[w[0]] = { id: w[0], t0: w[1], rolle: w[2], art: w[3], folgt: w[4] };
            meldeFolge(false);
            break;
        case "akkordweg": delete L.akk[w[0]]; meldeFolge(false); break;
        case "ton": fernTon(w); break;
        case "tonweg": delete L.toene[w[0]]; break;
        case "taktgeber": fernTaktgeber(w); break;
        case "taktfrage": if (w[0] !== MEINE_ID) bus("takthoerer", MEINE_ID, QUELLE, spur()); break;
        case "puls": fernPuls(w); break;
        case "frage":
            if (w[0] === MEINE_ID) break;
            bus("takthoerer", MEINE_ID, QUELLE, spur());
            if (wert("g_sync") >= 0.5) meldeFolge(true);
            break;
        case "weg": if (istZahl(w[0]) && w[0] !== MEINE_ID) weg(w[0]); break;
        case "muster_frage": musterFrage(w); break;
        case "muster_hol": musterHol(w); break;
        default: break;
        }
    });
}

// ---- the figure as notes, for devices that take it over ----

function ggt(a, b) { while (b) { var t = a % b; a = b; b = t; } return a; }
function kgv(a, b) { return a / ggt(a, b) * b; }

function musterGesamt() {
    var L0 = schrittLaenge(), len = laenge();
    var a = Math.abs(begrenze(rund(wert("g_acc")), -7, 7)), perioden = 1;
    if (a) {
        var r = begrenze(rund(wert("g_acc_rng")), 1, 14);
        var m = rund(wert("g_acc_mode")) === 1 ? 2 * r : r + 1;
        perioden = m / ggt(m, a);
    }
    var u = kgv(L0, 192);
    return Math.min(kgv(L0 * len * perioden, 192), Math.floor(6144 / u) * u);
}

function musterFrage(w) {
    var ask = w[0];
    if (ask === MEINE_ID) return;
    var s = spur();
    bus("muster_da", MEINE_ID, ask, 0, QUELLE, s === "Spur" ? "Track" : s, Math.max(1, rund(musterGesamt() / 768)));
}

function musterHol(w) {
    if (w[1] !== MEINE_ID || w[2] !== 0) return;
    var L0 = schrittLaenge(), len = laenge(), gesamt = musterGesamt();
    var gs = Math.ceil(gesamt / L0), noten = [];
    var alt = { skala: L.skala, akk: L.akk, toene: L.toene, sync: P.g_sync, folgen: P.g_folgen };
    L.skala = null; L.akk = {}; L.toene = {}; P.g_sync = 0; P.g_folgen = 0;
    try {
        var beginn = function (g) { return g * L0 + (modulo(g, 2) === 1 ? rund(wert("swing") / 100 * L0 / 3) : 0); };
        var letzte = null;
        for (var g = 0; g < gs; g++) {
            var i = modulo(g, len), n = noteVon(i, g, g * L0);
            if (n === null) { letzte = null; continue; }
            if (gleitet(i) && letzte) continue;
            var s0 = beginn(g), nx = modulo(i + 1, len), gate = effGate(i);
            var ende = g + 1 < gs ? beginn(g + 1) : gesamt;
            if (gate < 100 && !(gleitet(nx) && stufe(nx) > 0)) ende = Math.min(ende, s0 + Math.max(1, rund(gate / 100 * L0)));
            var h = begrenze(rund(n.h), 0, 127);
            letzte = { s: s0, l: ende - s0, h: h, v: n.v, c: begrenze(rund((n.h - rund(n.h)) * 100), -50, 50) };
            noten.push(letzte);
            if (noten.length >= 512) break;
        }
    } finally {
        L.skala = alt.skala; L.akk = alt.akk; L.toene = alt.toene; P.g_sync = alt.sync; P.g_folgen = alt.folgen;
    }
    var worte = ["muster", MEINE_ID, w[0], QUELLE, gesamt, noten.length];
    for (var j = 0; j < noten.length; j++) {
        var e = noten[j];
        var bis = j + 1 < noten.length ? Math.min(e.s + e.l, noten[j + 1].s) : Math.min(e.s + e.l, gesamt);
        worte.push(e.s, Math.max(12, bis - e.s), e.h, e.v, e.c);
    }
    worte.push(modulo(rund(wert("root_note")), 12));
    bus.apply(null, worte);
}
