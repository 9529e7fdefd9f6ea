// Amblet's stage sequencer: the clock, the stage order, pulses, gates,
// ratchets, the poly rhythm, the modulation lane, the chord sequence, the
// external clock and the MIDI input.

// ---- the sequencer ----

var laeuft = null;
var bpm = 120;
var taktLaenge = 4 * TPQ;
var bereitGeladen = 0;
var rohLetzt = -1, tickBasis = 0, tickJetzt = 0, letzterTick = -1, ursprung = -1;
var spaetRef = null, verspaetung = 0, tempoNeu = false;
var stufe = 0, stufeStart = 0, naechsterWechsel = 0;
var ereignisse = [], stufeKlingt = false, carry = 0;
var akku = [], besucht = [];
var ord = { zyklus: 0, weg: 0, perm: null };
var polyAkkord = null, polyStimmen = {};
var gemerkt = [];
var extAktiv = false, extPulse = [], extErster = false, extZaehler = 0;

function akkuReset() {
    akku = []; besucht = [];
    for (var i = 0; i < 16; i++) { akku.push(0); besucht.push(false); }
    bild("rt", "akku", -1, 0);
}
for (var __i = 0; __i < 16; __i++) { akku.push(0); besucht.push(false); }

function run(v) {
    var neu = Number(v) ? 1 : 0;
    if (laeuft === neu) return;
    laeuft = neu;
    ursprung = -1;
    letzterTick = -1;
    rohLetzt = -1;
    tickBasis = 0;
    ereignisse = [];
    carry = 0;
    extPulse = [];
    bild("rt", "run", laeuft);
    begleitRun(laeuft);
    if (laeuft) {
        if (maestro) frageSenden();
        vorschauEnde();
        mpeSetup();
        akkuReset();
        glattLetzt = null;
    } else {
        verbundStopp();
        uebergangEnde();
        if (folgeAktiv !== null) { folgeAktiv = null; if (linkWurzel === null) ladeSkala(zahl("g_skala")); }
        akkordAus();
        bild("rt", "stand");
        bild("rt", "pos", 0, -1, 1, 500);
    }
}

function tempo(v) {
    var t = Number(v);
    bpm = isFinite(t) && t > 0 ? t : 120;
    tempoNeu = true;
    bild("rt", "bpm", bpm);
}

function zeit(n, d) {
    var z = Number(n), e = Number(d);
    if (!(z >= 1 && z <= 32 && e >= 1 && e <= 64)) return;
    taktLaenge = Math.round(z * 4 / e * TPQ);
}

function pos(n) {
    n = Number(n);
    if (!laeuft || !bereitGeladen || !isFinite(n)) return;
    if (rohLetzt >= 0 && n < rohLetzt) tickBasis += rohLetzt - n + 1;
    rohLetzt = n;
    var k = n + tickBasis;
    tickJetzt = k;
    var off = __now - k * msProTick();
    var sprung = letzterTick >= 0 && Math.abs(k - letzterTick) > TPQ;
    if (ursprung < 0 || sprung || tempoNeu || spaetRef === null || off < spaetRef) spaetRef = off;
    tempoNeu = false;
    verspaetung = Math.max(0, off - spaetRef);
    if (ursprung < 0 || sprung) {
        neustart(k);
        letzterTick = k;
        return;
    }
    if (k <= letzterTick) return;
    for (var t = Math.max(letzterTick + 1, k - 16); t <= k; t++) tickSchritt(t);
    letzterTick = k;
}

function neustart(k) {
    akkordAus();
    ereignisse = [];
    carry = 0;
    ursprung = k;
    laneNeustart(k);
    folgeNeustart(k);
    folgeTick(k);
    folgeSkalaStart(k);
    ersteStufe();
    if (extAktiv) { extErster = true; naechsterWechsel = Infinity; return; }
    stufeStarten(k, stufe);
}

function tickSchritt(k) {
    merkTick(k);
    laneTick(k);
    folgeTick(k);
    if (extAktiv) { extSchritt(k); return; }
    if (k >= naechsterWechsel) { stufeWechseln(k); planTick(k); return; }
    faellige(k);
    if (gleiten && (k - gleiten.start) % 4 === 0) gleitSchritt(k);
    if ((k - ursprung) % 12 === 0) posMelden(k);
    planTick(k);
}

function posMelden(k) {
    var P = pulsLaenge();
    bild("rt", "pos", stufe + 1, Math.min(pulse(stufe) - 1, Math.max(0, Math.floor((k - stufeStart) / P))), pulse(stufe),
         Math.round(P * msProTick()));
}

function ersteStufe() {
    ord = { zyklus: 0, weg: 0, perm: null };
    var N = laenge(), o = ordnung(), s;
    if (o === 2) { ord.perm = mische(N); s = ord.perm[0]; }
    else if (o === 3) s = Math.floor(Math.random() * N);
    else s = 0;
    for (var v = 0; v < N && uebersprungen(s); v++) s = ordSchritt(N);
    stufe = s;
}

function mische(N) {
    var a = [];
    for (var i = 0; i < N; i++) a.push(i);
    for (var j = N - 1; j > 0; j--) { var r = Math.floor(Math.random() * (j + 1)), t = a[j]; a[j] = a[r]; a[r] = t; }
    return a;
}

function ordSchritt(N) {
    var o = ordnung();
    if (o === 1) {
        var r = Math.random();
        if (r < 0.5) ord.weg++;
        else if (r >= 0.75) ord.weg--;
        return moduloPos(ord.weg, N);
    }
    if (o === 3) return Math.floor(Math.random() * N);
    ord.zyklus++;
    if (ord.zyklus >= N) { ord.zyklus = 0; ord.perm = null; }
    if (o === 0) return ord.zyklus;
    if (!ord.perm || ord.perm.length !== N) ord.perm = mische(N);
    return ord.perm[ord.zyklus];
}

function naechsteStufe() {
    var N = laenge(), s = 0;
    for (var v = 0; v < N; v++) {
        s = ordSchritt(N);
        if (!uebersprungen(s)) break;
    }
    return s;
}

function stufeWechseln(k) {
    var a = stufe, g = gate(a), klingen = stimmen.length > 0;
    var tragen = klingen && carry !== 0 && !stufeKlingt && g !== 0;
    var halten = tragen || (klingen && (g === 2 || (gleitet(a) && g !== 4)));
    ereignisse = [];
    if (halten) fanAbbrechen();
    else akkordAus();
    carry = tragen ? carry : halten && gleitet(a) ? 2 : halten ? 1 : 0;
    var e = planNehmen(k);
    if (e) zustandSetzen(e.z);
    stufe = e ? e.s : naechsteStufe();
    stufeStarten(k, stufe, undefined, e);
}

function akkuWrap(x, G) {
    return -G + moduloPos(x + G, 2 * G + 1);
}

function wertVon(i) {
    var src = ganz("a_akvon", 0, 3);
    if (src === 1) return tastenWert(i);
    if (src >= 2) return folgeWert(i);
    if (tastenWahl !== null && tastenWahl.stufe === i) return tastenWahl.t;
    if (begleitWahl !== null && begleitWahl.stufe === i) return begleitWahl.t;
    var t = ganz(sid(i, "stufe"), -24, 36);
    // A slot stored for a longer list folds into this one, without a period shift.
    if (akkordModus(i)) {
        var M = stufenListe(i).length;
        if (t < -2 || t > Math.min(36, M + 1)) t = moduloPos(t, M);
    }
    return t + akku[i];
}

function swing(t) {
    var sw = ganz("a_swing", 50, 78), P = pulsLaenge();
    if (sw <= 50) return 0;
    var q = Math.round((t - ursprung) / P);
    return q % 2 !== 0 ? Math.round((sw - 50) / 50 * P) : 0;
}

function luecke(d) {
    return Math.max(1, Math.round(d / 4));
}

// A planned entry brings the stage's decisions; otherwise they are drawn now.
function stufeStarten(k, s, extVel, geplant) {
    var P = pulsLaenge(), L = pulse(s) * P;
    stufeStart = k;
    naechsterWechsel = extAktiv ? Infinity : k + L;
    var d = geplant || entscheide(s);
    if (d.st !== 0) bild("rt", "akku", s, akku[s]);
    begleitStufe(s, k);
    if (geplant) planPruefen(geplant);
    var g = gate(s);
    stufeKlingt = d.klingt;
    if (!stufeKlingt) {
        if (!(carry !== 0 && stimmen.length && g !== 0)) { akkordAus(); carry = 0; }
    } else {
        var v = staerke(s);
        if (extVel !== undefined) v = klemm(Math.round(v * extVel / 127), 1, 127);
        var gl = gleitet(s) && (!extAktiv || pulse(s) === 1);
        var hits = [];
        if (g === 4) {
            if (carry !== 0) { akkordAus(); carry = 0; }
            polyPlanen(s, k, extAktiv ? P : L, v);
        } else if (g === 3) {
            var r = ratsche(s), np = extAktiv ? 1 : pulse(s);
            for (var q = 0; q < np; q++) {
                var grenze = np > 1 && q + 1 < np ? k + (q + 1) * P + swing(k + (q + 1) * P) : Infinity;
                for (var j = 0; j < r; j++) {
                    var h = Math.round(k + q * P + j * P / r) + swing(k + q * P);
                    if (np > 1 && h >= grenze) continue;
                    hits.push({ t: h, len: Math.max(1, Math.round(P / r) - luecke(P / r)) });
                }
            }
        } else {
            hits.push({ t: k + swing(k), len: 0 });
        }
        for (var x = 0; x < hits.length; x++) {
            ereignisse.push({ t: hits[x].t, v: v, s: -1 });
            if (hits[x].len > 0 && !(gl && x === hits.length - 1)) {
                var ende = x + 1 < hits.length ? hits[x + 1].t : naechsterWechsel;
                ereignisse.push({ t: Math.min(hits[x].t + hits[x].len, ende - 1), v: 0, s: -1 });
            }
        }
        sortiereEreignisse();
    }
    posMelden(k);
    faellige(k);
}

function sortiereEreignisse() {
    ereignisse.sort(function (a, b) { return a.t - b.t || (a.v === 0 ? 0 : 1) - (b.v === 0 ? 0 : 1); });
}

function faellige(k) {
    while (ereignisse.length && ereignisse[0].t <= k) {
        var e = ereignisse.shift();
        var spaet = verspaetung + (tickJetzt - e.t) * msProTick();
        if (e.v > 0 && spaet > 30) {
            if (e.s >= 0) polyAus(e.s);
            else akkordAus();
            continue;
        }
        if (e.s >= 0) {
            if (e.v > 0) polyAn(e.s, e.v);
            else polyAus(e.s);
        } else if (e.v > 0) {
            schlage(stufe, e.v, k);
        } else {
            akkordAus();
        }
    }
}

// ---- poly rhythm ----

var polyInfo = null;

function polyZaehlen(s) {
    var lo = Math.min.apply(null, s), x = s.map(function (v) { return Math.pow(2, (v - lo) / 12); });
    for (var b = 1; b <= 16; b++) {
        var z = x.map(function (v) { return Math.round(b * v); });
        if (Math.max.apply(null, z) > 32) break;
        var ok = true;
        for (var j = 0; j < z.length && ok; j++)
            ok = z[j] >= 1 && Math.abs(1200 * Math.log(b * x[j] / z[j]) / Math.LN2) <= 20;
        if (ok) return { z: z, genau: true };
    }
    return { z: x.map(function (v) { return klemm(Math.round(4 * v), 1, 32); }), genau: false };
}

function polyPlanen(i, k, L, vel) {
    var a = akkordVon(i, wertVon(i), true);
    bild.apply(null, ["rt", "zeile", i].concat(a.noten.map(function (x) { return Math.round(fremd(x * dehnung(), fremdFaktor()) * 100) / 100; })));
    letzteZeile[i] = a;
    polyAkkord = { stufe: i, a: a, vel: vel };
    polyStimmen = {};
    var zz = polyZaehlen(a.noten.map(klingt)), z = zz.z, zmax = Math.max.apply(null, z);
    polyInfo = zz;
    var F = [0.25, 0.5, 1, 2, 4], f = F[ganz("a_polytempo", 0, 4)], r = ratsche(i);
    while (r * f > 1 && L / (r * f) / zmax < 2) {
        if (f > 1) f /= 2;
        else r -= 1;
    }
    var C = L / (r * f);
    for (var j = 0; j < z.length; j++) {
        var hits = [], vorher = -Infinity;
        for (var q = 0; q * C < L; q++)
            for (var m = 0; m < z[j]; m++) {
                var h = Math.round(k + q * C + m * C / z[j]);
                if (h >= k + L || h <= vorher) continue;
                hits.push(h);
                vorher = h;
            }
        var dauer = Math.max(1, Math.round(C / z[j]) - luecke(C / z[j]));
        for (var x = 0; x < hits.length; x++) {
            var naechst = x + 1 < hits.length ? hits[x + 1] : k + L;
            ereignisse.push({ t: hits[x], v: vel, s: j });
            ereignisse.push({ t: klemm(hits[x] + dauer, hits[x] + 1, naechst - 1), v: 0, s: j });
        }
    }
    sortiereEreignisse();
}

function polyAn(j, vel) {
    if (!polyAkkord) return;
    polyAus(j);
    var a = polyAkkord.a, n = a.noten.length, x = n > 1 ? j / (n - 1) : 0;
    var v = klemm(Math.round(vel * (1 - klemm(zahl("a_leiser"), 0, 30) / 100 * x)), 1, 127);
    var b = schwebung(), p = klingt(a.noten[j]), aus = [];
    var info = { stufe: polyAkkord.stufe, k: j, n: n, roh: a.noten[j], bass: j === a.bass };
    var offs = ganz("a_schwart", 0, 1) === 1 && b > 0 ? [-b, b] : [b > 0 ? (Math.random() * 2 - 1) * b : 0];
    offs.forEach(function (o) { info.schw = o; var s = stimmeAn(stimmen, p + o / 100, v, info); if (s) aus.push(s); });
    polyStimmen[j] = aus;
}

function polyAus(j) {
    var l = polyStimmen[j];
    if (!l) return;
    l.forEach(function (v) { stimmeAus(v); });
    delete polyStimmen[j];
}

// ---- modulation lane ----

var lane = { schritt: 0, grenze: 0, wert: 0, map: -1 };

function laneWert(ziel) {
    return ganz("m1_dest", 0, 9) === ziel ? klemm(lane.wert, -100, 100) : 0;
}

function laneRechne(k) {
    var N = ganz("m1_len", 1, 8), L = ganz("m1_div", 1, 64) * 48;
    lane.schritt = lane.schritt % N;
    var a = klemm(zahl("m1s" + (lane.schritt + 1)), -100, 100);
    if (ein("m1_ramp")) {
        var b = klemm(zahl("m1s" + ((lane.schritt + 1) % N + 1)), -100, 100);
        a += (b - a) * klemm((k - (lane.grenze - L)) / L, 0, 1);
    }
    lane.wert = a;
    if (ganz("m1_dest", 0, 9) === 9) {
        var q = Math.round((a + 100) / 200 * 4096) / 4096;
        if (q !== lane.map) { lane.map = q; outlet(2, "lv1", q); }
    }
}

function laneNeustart(k) {
    lane.schritt = 0;
    lane.grenze = k + ganz("m1_div", 1, 64) * 48;
    bild("rt", "mod", 0);
    laneRechne(k);
}

function laneTick(k) {
    if (k >= lane.grenze) {
        lane.schritt = (lane.schritt + 1) % ganz("m1_len", 1, 8);
        lane.grenze = k + ganz("m1_div", 1, 64) * 48;
        bild("rt", "mod", lane.schritt);
    }
    laneRechne(k);
}

// ---- chord sequence by bars ----

var folge = { platz: 0, takt: 0, start: -1, naechst: Infinity };

function folgeNeustart(k) {
    folge.platz = 0;
    folge.takt = 0;
    folge.start = Math.ceil(k / taktLaenge) * taktLaenge;
    folge.naechst = folge.start;
    folge.laeuft = false;
}

function folgeTick(k) {
    if (ganz("a_akvon", 0, 3) < 2 || k < folge.naechst) return;
    // Sections with a Maestrel: the slot moves on its announcements only.
    if (abschnitteVomMaestro()) { folge.naechst = Infinity; return; }
    var alt = folge.laeuft ? folge.platz : -1;
    if (!folge.laeuft) { folge.laeuft = true; folge.platz = 0; folge.takt = 0; }
    else if (++folge.takt >= ganz("t" + (folge.platz + 1) + "_takte", 1, 16)) {
        folge.takt = 0;
        folge.platz = (folge.platz + 1) % ganz("t_len", 1, 8);
    }
    folge.naechst = k + taktLaenge;
    bild("rt", "afplatz", folge.platz + 1, folge.takt + 1, 0);
    if (alt !== folge.platz && alt >= 0 && stufeKlingt && stimmen.length && k > stufeStart) { akkordWechsel(k); ansageJetzt(); }
}

function folgeWert(i) {
    var t = ganz("t" + (folge.platz + 1) + "_platz", -24, 36);
    if (akkordModus(i)) {
        var M = stufenListe(i).length;
        if (t < -2 || t > Math.min(36, M + 1)) t = moduloPos(t, M);
    }
    return t;
}

// The chord changed inside a sounding stage.
function akkordWechsel(k) {
    var g = gate(stufe);
    for (var e = 0; e < ereignisse.length; e++) if (ereignisse[e].v > 0 && ereignisse[e].s < 0) return;
    if (g === 4 && polyAkkord) {
        polyAkkord.a = akkordVon(stufe, wertVon(stufe), true);
        return;
    }
    if (g === 1 || g === 2) {
        var c = carry;
        carry = 1;
        schlage(stufe, staerke(stufe), k);
        carry = c;
    }
}

// ---- external clock ----

function setzeExtern(an) {
    an = !!an;
    if (an === extAktiv) return;
    extAktiv = an;
    ereignisse = [];
    extPulse = [];
    if (an) extErster = true;
    else ursprung = -1;
}

// A pulse "in" ticks ahead at 480 per quarter, with its accent.
function extPuls(vor, vel) {
    if (!extAktiv) return;
    var t = tickJetzt + Math.round(Number(vor) * TPQ / 480);
    for (var i = 0; i < extPulse.length; i++) if (Math.abs(extPulse[i].t - t) <= 1) return;
    if (extPulse.length >= 64) return;
    extPulse.push({ t: t, vel: klemm(Number(vel) || 127, 0, 127) });
    extPulse.sort(function (a, b) { return a.t - b.t; });
}

function extSchritt(k) {
    while (extPulse.length && extPulse[0].t <= k) {
        var pu = extPulse.shift();
        if (extErster) {
            extErster = false;
            akkordAus();
            carry = 0;
            extZaehler = 0;
            stufeStarten(k, stufe, pu.vel);
        } else if (++extZaehler < pulse(stufe)) {
            extStufenPuls(k, pu.vel);
        } else {
            extZaehler = 0;
            var a = stufe, g = gate(a), klingen = stimmen.length > 0;
            var halten = klingen && (g === 2 || (gleitet(a) && g !== 4));
            ereignisse = [];
            if (halten) fanAbbrechen();
            else akkordAus();
            carry = halten && gleitet(a) ? 2 : halten ? 1 : 0;
            stufe = naechsteStufe();
            stufeStarten(k, stufe, pu.vel);
        }
    }
    faellige(k);
    if (gleiten && (k - gleiten.start) % 4 === 0) gleitSchritt(k);
}

function extStufenPuls(k, vel) {
    var s = stufe, g = gate(s), P = pulsLaenge();
    if (!stufeKlingt) return;
    var v = klemm(Math.round(staerke(s) * vel / 127), 1, 127);
    if (g === 4) polyPlanen(s, k, P, v);
    else if (g === 3) {
        var r = ratsche(s), letzter = extZaehler === pulse(s) - 1 && gleitet(s);
        for (var j = 0; j < r; j++) {
            var h = Math.round(k + j * P / r);
            ereignisse.push({ t: h, v: v, s: -1 });
            if (!(letzter && j === r - 1))
                ereignisse.push({ t: Math.min(h + Math.max(1, Math.round(P / r) - luecke(P / r)), Math.round(k + (j + 1) * P / r) - 1), v: 0, s: -1 });
        }
        sortiereEreignisse();
    }
}

// ---- MIDI input ----

var eingang = { status: 0, daten: [] };
var gehalten = [];
var tastenWahl = null;

function haltTaste() {
    return gehalten.length ? gehalten[gehalten.length - 1] : null;
}

function msg_int(b) {
    b = Number(b) & 255;
    if (b >= 0xF8) return;
    if (b >= 0x80) {
        eingang.status = b >= 0xF0 ? 0 : b;
        eingang.daten = [];
        return;
    }
    var st = eingang.status, art = st & 0xF0;
    if (!st) return;
    eingang.daten.push(b);
    var n = art === 0xC0 || art === 0xD0 ? 1 : 2;
    if (eingang.daten.length < n) return;
    var d = eingang.daten;
    eingang.daten = [];
    if (art === 0x90 && d[1] > 0) tasteAn(d[0]);
    else if (art === 0x80 || art === 0x90) tasteAus(d[0]);
}

// Degree or slot of stage i nearest to a key.
function naechsterWert(i, key) {
    var c = (key - wurzel()) * 100, best = 0, bd = Infinity;
    if (akkordModus(i)) {
        var l = stufenListe(i), M = l.length;
        for (var t = -24; t <= 36; t++) {
            var e = l[moduloPos(t, M)], d = Math.abs(e.s0 + Math.floor(t / M) * skala.per - c);
            if (d < bd - 1e-9) { bd = d; best = t; }
        }
        return best;
    }
    for (var u = -24; u <= 36; u++) {
        var dd = Math.abs(centsVon(u) - c);
        if (dd < bd - 1e-9) { bd = dd; best = u; }
    }
    return best;
}

function tastenWert(i) {
    var key = haltTaste();
    if (key === null) return ganz(sid(i, "stufe"), -24, 36);
    if (!akkordModus(i)) return naechsterWert(i, key);
    var l = stufenListe(i), M = l.length, c = (key - wurzel()) * 100, own = ganz(sid(i, "stufe"), -24, 36);
    var best = own, bd = Infinity, bo = Infinity;
    for (var t = own - M; t <= own + M; t++) {
        var e = l[moduloPos(t, M)], d = Math.abs(e.s0 + Math.floor(t / M) * skala.per - c);
        if (d > skala.per) continue;
        if (d < bd - 1e-9 || (Math.abs(d - bd) <= 1e-9 && Math.abs(t - own) < bo)) { bd = d; best = t; bo = Math.abs(t - own); }
    }
    return best;
}

function tasteAn(key) {
    var i = gehalten.indexOf(key);
    if (i >= 0) gehalten.splice(i, 1);
    gehalten.push(key);
    var src = ganz("a_akvon", 0, 3);
    if (einsp) {
        setze(sid(auswahl, "stufe"), naechsterWert(auswahl, key));
        waehle((auswahl + 1) % laenge());
        return;
    }
    if (src === 1) {
        if (laeuft && gemerkt.length) {
            var g = gemerkt[gemerkt.length - 1];
            gemerkt = [];
            if (tickJetzt - g.tick <= 12) schlage(g.stufe, g.vel, tickJetzt);
        }
        return;
    }
    if (ganz("g_leiterwahl", 0, 1) === 1 && akkordModus(stufe)) {
        tastenWahl = { stufe: stufe, t: tasteImAkkord(stufe, key) };
        if (laeuft && stufeKlingt && (gate(stufe) === 1 || gate(stufe) === 2)) {
            var c = carry; carry = 1; schlage(stufe, staerke(stufe), tickJetzt); carry = c;
        }
        return;
    }
    setze("g_root", ((key % 12) + 12) % 12);
    setze("g_okt", klemm(Math.floor(key / 12) - 2, 0, 8));
    if (!laeuft) vorschauStufe(stufe, wertVon(stufe), true);
}

function tasteAus(key) {
    var i = gehalten.indexOf(key);
    if (i < 0) return;
    gehalten.splice(i, 1);
    if (gehalten.length) return;
    if (tastenWahl) tastenWahl = null;
    if (vorschauHalt) vorschauEnde();
}

// The list entry holding the key's scale pitch, nearest the stage's slot.
function tasteImAkkord(i, key) {
    var l = stufenListe(i), M = l.length, c = (key - wurzel()) * 100, own = ganz(sid(i, "stufe"), -24, 36);
    var per = skala.per, best = null;
    for (var r = 0; r < M; r++) {
        var e = l[r], nah = Infinity;
        for (var j = 0; j < e.noten.length; j++) {
            var d = moduloPos(e.noten[j] - c, per);
            nah = Math.min(nah, d, per - d);
        }
        var t = r + Math.round((own - r) / M) * M;
        var k = { t: t, nah: nah, drin: nah <= 30, weg: Math.abs(t - own), ruhe: ruhe(e.noten) };
        if (!best || (k.drin && !best.drin) ||
            (k.drin === best.drin && (k.drin ? (k.weg < best.weg || (k.weg === best.weg && k.ruhe > best.ruhe)) : k.nah < best.nah)))
            best = k;
    }
    return best ? best.t : own;
}

// ---- link: identity, roles and the leader election ----

var ICH = {
    id: (Math.floor(Math.random() * 1e9) ^ (Date.now() & 0xFFFF)) >>> 0,
    t0: Math.floor((Date.now() - Date.UTC(2026, 0, 1)) / 100)
};
var WIRE = "QIVS_Amblet";

function spurLabel() {
    var n = null;
    try { n = new LiveAPI("this_device").get("name"); } catch (e) { n = null; }
    var t = n && n.length ? String(n[0]) : "Track";
    return t.replace(/[ ,;]/g, "_");
}

function busAus() { Function.prototype.apply.call(outlet, null, [1].concat(Array.prototype.slice.call(arguments))); }

var leiter = {};       // id → last "leiter" entry
var leiterBald = [];   // {tick, id, e}, sorted by tick
var maestro = null;    // {id, abschnitt, anzahl, label, stimmung}
var linkQuelle = null; // the entry whose scale applies
var sendeIch = false, leiterGesendet = "";
var folgerVon = null, folger = {};
var taktLeiter = null;

function folgen() { return ein("g_folgen"); }

// The Maestrel's base tuning in semitones while its scale applies; the voices
// add it under Bend.
function stimmungNeu() {
    var alt = basisStimmung;
    basisStimmung = maestro && maestro.stimmung && linkQuelle && linkQuelle.id === maestro.id ? maestro.stimmung / 100 : 0;
    if (basisStimmung !== alt && alleStimmen().length) stimmenNeu();
}

function rolle() {
    if (maestro && folgen() && leiter[maestro.id]) return 2;
    return ganz("g_sync", 0, 3);
}
function empfaengt() { var r = rolle(); return r === 1 || r === 2; }
function sendet() { var r = rolle(); return r === 1 || r === 3; }
function teilt() { return rolle() === 3 || ein("g_vleiter"); }
function bietet() { return sendet() && !(rolle() === 1 && ein("g_begleiten")); }

function vorher(a, b) {
    var ra = a.rolle === 3 ? 0 : 1, rb = b.rolle === 3 ? 0 : 1;
    if (ra !== rb) return ra < rb;
    if (a.t0 !== b.t0) return a.t0 < b.t0;
    return a.id < b.id;
}

function gewinner() {
    if (maestro && folgen()) return leiter[maestro.id] || null;
    var best = bietet() ? { id: ICH.id, t0: ICH.t0, rolle: rolle(), art: 1, ich: true } : null;
    for (var id in leiter) if (!best || vorher(leiter[id], best)) best = leiter[id];
    return best;
}

function stufenText(x) { return Math.round(x * 1000) / 1000; }

// The current scale and root, or a coming one (sk, root) announced ahead.
function sendeLeiter(erzwingen, vor, sk, root) {
    if (!bereitGeladen || !sendeIch || !teilt() || (maestro && folgen())) return;
    sk = sk || skala;
    var d = dehnung(), steps = sk.c.map(function (x) { return stufenText(x * d); });
    var w = ["leiter", ICH.id, ICH.t0, rolle(), 1, vor || 0, root === undefined ? wurzel() : root, stufenText(sk.per * d), steps.length]
        .concat(steps, [WIRE, spurLabel(), String(sk.name || "").replace(/ /g, "_")]);
    var schluessel = w.slice(6).join(" ");
    if (!erzwingen && schluessel === leiterGesendet) return;
    leiterGesendet = schluessel;
    busAus.apply(null, w);
    if (sk.kat !== undefined) busAus("skala", ICH.id, sk.kat);
    busAus("fremd", ICH.id, Math.round(zahl("g_fremd")), vor || 0);
}

function linkNeu() {
    if (!bereitGeladen) return;
    var g = gewinner();
    if (g && g.ich) {
        if (!sendeIch) { sendeIch = true; sendeLeiter(true); }
    } else if (sendeIch) {
        sendeIch = false;
        leiterGesendet = "";
        busAus("leiterweg", ICH.id);
    }
    if (empfaengt() && g && !g.ich) linkAnwenden(g);
    else if (linkQuelle) linkLoesen();
    stimmungNeu();
    var neu = empfaengt() && g && !g.ich ? g.id : null;
    folgeTeilen();
    if (neu !== folgerVon) {
        if (folgerVon !== null) busAus("folgeweg", ICH.id);
        folgerVon = neu;
        if (neu !== null) busAus("folger", neu, ICH.id, WIRE, spurLabel());
    }
}

function linkAnwenden(e) {
    linkQuelle = e;
    setzeFremdSkala(e.steps, e.name);
    linkWurzel = e.root;
    if (e.fremd !== undefined) setze("g_fremd", e.fremd);
    klangLetzt = "";
    klangMelden();
}

function linkLoesen() {
    linkQuelle = null;
    linkWurzel = null;
    ladeSkala(zahl("g_skala"));
    klangLetzt = "";
    klangMelden();
    sendeLeiter(true);
}

function linkHinweis() {
    if (linkQuelle) hinweis("follows " + (linkQuelle.quelle || "link") + "\u2026: scale and scale sequence come from there");
    return !!linkQuelle;
}

function istZahl(x) { return x !== "" && x !== null && x !== undefined && isFinite(Number(x)); }

// "leiter" words after the head: id t0 role kind in root period n steps… labels.
function leiterLesen(a) {
    if (a.length < 8 || !a.slice(0, 8).every(istZahl)) return null;
    var n = Number(a[7]);
    if (!(n >= 1 && n <= 128 && Math.floor(n) === n) || a.length < 8 + n) return null;
    var art = Number(a[3]);
    if (art !== 0 && art !== 1) return null;
    var steps = a.slice(8, 8 + n);
    if (!steps.every(istZahl)) return null;
    // A root or a step far past the keys would put notes so far out that
    // folding them back onto a key takes a step per octave.
    if (!(Math.abs(Number(a[5])) <= 1000 && Number(a[6]) >= 1 && Number(a[6]) <= 12700)
        || !steps.every(function (s) { return Math.abs(Number(s)) <= 12700; })) return null;
    function lab(x) { return x === undefined ? "" : String(x).replace(/_/g, " "); }
    return { id: String(a[0]), t0: Number(a[1]), rolle: Number(a[2]), art: art, vor: Number(a[4]), root: Number(a[5]),
             per: Number(a[6]), steps: steps.map(Number), quelle: lab(a[8 + n]), spur: lab(a[9 + n]),
             name: lab(a[10 + n]) };
}

function vomMaestro(id) { return maestro && maestro.id === id; }

function leiterEmpfangen(a) {
    var e = leiterLesen(a);
    if (!e || e.id === String(ICH.id)) return;
    if (vomMaestro(e.id) && !folgen()) return;
    var alt = leiter[e.id];
    if (vomMaestro(e.id) && e.vor === 0 && alt && alt.root === e.root && alt.per === e.per &&
        alt.steps.join(" ") === e.steps.join(" ")) return;
    if (alt && alt.fremd !== undefined) e.fremd = alt.fremd;
    if (e.vor > 0 && laeuft && letzterTick >= 0) {
        leiterBald.push({ tick: letzterTick + e.vor, id: e.id, e: e });
        leiterBald.sort(function (x, y) { return x.tick - y.tick; });
        return;
    }
    leiter[e.id] = e;
    linkNeu();
}

function leiterWeg(id) {
    if (!leiter[id] && !leiterBald.some(function (b) { return b.id === id; })) return;
    delete leiter[id];
    leiterBald = leiterBald.filter(function (b) { return b.id !== id; });
    linkNeu();
}

// Pending scale changes whose tick has come (all of them at a stop).
function leiterBaldTick(k) {
    var neu = false;
    while (leiterBald.length && (k === Infinity || leiterBald[0].tick <= k)) {
        var b = leiterBald.shift();
        leiter[b.id] = b.e;
        neu = true;
    }
    if (neu) linkNeu();
}

// ---- Maestrel ----

var wechselBald = [];

function abschnitteVomMaestro() { return ganz("a_akvon", 0, 3) === 3 && !!maestro && folgen(); }

// A new announcement of the followed Maestrel moves the chord sequence on.
function abschnittWeiter() {
    if (!abschnitteVomMaestro()) return;
    var alt = folge.platz;
    folge.laeuft = true;
    folge.takt = 0;
    folge.platz = (folge.platz + 1) % ganz("t_len", 1, 8);
    bild("rt", "afplatz", folge.platz + 1, 1, 0);
    if (alt !== folge.platz && laeuft && stufeKlingt && stimmen.length && letzterTick > stufeStart) akkordWechsel(letzterTick);
}

function maestroSetzen(id, abschnitt, anzahl, label) {
    var neu = maestro && maestro.id === id && abschnitt !== maestro.abschnitt;
    if (maestro && maestro.id !== id) {
        delete leiter[maestro.id];
        wechselBald = [];
    }
    if (!maestro || maestro.id !== id) { maestro = { id: id, stimmung: 0 }; maestroPreset = null; }
    maestro.abschnitt = abschnitt;
    maestro.anzahl = anzahl;
    maestro.label = label;
    linkNeu();
    if (neu) abschnittWeiter();
}

function skalaNachStufen(steps) {
    var s = __AMBLET.skalen.skalen;
    for (var i = 0; i < s.length; i++) {
        var c = s[i].c;
        if (c.length !== steps.length) continue;
        var gleich = true;
        for (var j = 0; j < c.length && gleich; j++) gleich = Math.abs(c[j] - steps[j]) <= 0.01;
        if (gleich) return s[i].n;
    }
    return "Maestrel scale";
}

// "wechsel" after the head: id in section pc okt fremd mask n steps…
function wechselEmpfangen(a) {
    if (a.length < 8 || !a.slice(1, 8).every(istZahl)) return;
    var id = String(a[0]), n = Number(a[7]);
    if (!(n >= 0 && n <= 128 && Math.floor(n) === n) || !a.slice(8, 8 + n).every(istZahl)) return;
    if (!maestro) maestroSetzen(id, 0, 1, "");
    if (!vomMaestro(id) || !folgen()) return;
    var steps = a.slice(8, 8 + n).map(Number);
    if (!steps.every(function (s) { return Math.abs(s) <= 12700; })) return;
    if (steps.length && steps[0] === 0) steps.shift();
    var w = { vor: Number(a[1]), abschnitt: Number(a[2]), pc: Number(a[3]), okt: Number(a[4]), fremd: Number(a[5]),
              maske: Number(a[6]), steps: steps, fertig: false };
    if (!laeuft || letzterTick < 0) { wechselAnwenden(w); return; }
    w.tick = letzterTick + Math.round(w.vor * TPQ / 480);
    wechselBald.push(w);
    wechselBald.sort(function (x, y) { return x.tick - y.tick; });
    var ms = w.vor / 480 * 60000 / bpm;
    if (steps.length) new Task(function () { if (!w.fertig) listenCache = {}; }).schedule(15);
    new Task(function () {
        if (w.fertig) return;
        wechselBald = wechselBald.filter(function (x) { return x !== w; });
        wechselAnwenden(w);
    }).schedule(ms + 30);
}

function wechselAnwenden(w) {
    w.fertig = true;
    var pc = w.pc >= 0 ? ((Math.round(w.pc) % 12) + 12) % 12 : ganz("g_root", 0, 11);
    var okt = w.okt >= 0 ? klemm(Math.round(w.okt), 0, 8) : ganz("g_okt", 0, 8);
    var alt = leiter[maestro.id];
    var steps = w.steps.length ? w.steps : alt ? alt.steps : skala.c.slice();
    var e = { id: maestro.id, t0: 0, rolle: 3, art: 1, root: pc + 12 * (okt + 2), per: steps[steps.length - 1],
              steps: steps, quelle: "Maestrel", spur: "", name: w.steps.length ? skalaNachStufen(steps) : (alt ? alt.name : skala.name) };
    if (w.fremd >= 0) e.fremd = klemm(w.fremd, 0, 100);
    else if (alt && alt.fremd !== undefined) e.fremd = alt.fremd;
    if (w.abschnitt >= 1) maestro.abschnitt = w.abschnitt;
    setze("g_stumm", (Math.round(w.maske) & 2) ? 1 : 0);
    leiter[maestro.id] = e;
    linkNeu();
}

function wechselTick(k) {
    while (wechselBald.length && (k === Infinity || wechselBald[0].tick <= k)) wechselAnwenden(wechselBald.shift());
}

// A leader's order for root, preset or mute: only while receiving and not
// sending, and with a Maestrel only from it.
function befehlErlaubt(id) {
    if (maestro) return vomMaestro(id) && folgen();
    return empfaengt() && !sendet() && !!leiter[id];
}

function anUns(ziel) { return ziel === "*" || ziel === WIRE; }

var maestroPreset = null;

// Bus words arrive here.
function fern() {
    var a = Array.prototype.slice.call(arguments), kopf = String(a.shift());
    var id = a.length ? String(a[0]) : "";
    if (maestro && id === maestro.id) maestro.antwort = Date.now();
    if (kopf === "leiter") leiterEmpfangen(a);
    else if (kopf === "leiterweg") { if (!vomMaestro(id) || folgen()) leiterWeg(id); }
    else if (kopf === "weg") {
        if (taktLeiter === id) { taktLeiter = null; setzeExtern(false); }
        delete folger[id];
        melodieAbmelden(id);
        leiterWeg(id);
    } else if (kopf === "fremd") {
        if (vomMaestro(id) && !folgen()) return;
        var v = Number(a[1]);
        if (!isFinite(v) || !leiter[id]) return;
        leiter[id].fremd = klemm(v, 0, 100);
        if (linkQuelle && linkQuelle.id === id) setze("g_fremd", leiter[id].fremd);
    } else if (kopf === "dirigent") maestroSetzen(id, Number(a[1]) || 0, Number(a[2]) || 1, String(a[3] || ""));
    else if (kopf === "wechsel") wechselEmpfangen(a);
    else if (kopf === "stimmung") {
        var c = Number(a[1]);
        if (!vomMaestro(id) || !istZahl(a[1])) return;
        maestro.stimmung = Math.round(klemm(c, -1200, 1200) * 1000) / 1000;
        stimmungNeu();
    } else if (kopf === "grund") {
        if (!befehlErlaubt(id) || !istZahl(a[2]) || !istZahl(a[3])) return;
        var pc = ((Math.round(Number(a[2])) % 12) + 12) % 12, okt = klemm(Math.round(Number(a[3])), 0, 8);
        if (pc !== ganz("g_root", 0, 11)) setze("g_root", pc);
        if (okt !== ganz("g_okt", 0, 8)) setze("g_okt", okt);
    } else if (kopf === "preset") {
        if (!befehlErlaubt(id) || !anUns(String(a[2]))) return;
        var nr = Math.round(Number(a[3]));
        if (!(nr >= 0 && nr < presetAlle().length)) return;
        if (vomMaestro(id) && maestroPreset === nr) return;
        if (vomMaestro(id)) maestroPreset = nr;
        preset(nr, true);
    } else if (kopf === "stumm") {
        if (befehlErlaubt(id) && anUns(String(a[2]))) setze("g_stumm", Number(a[3]) ? 1 : 0);
    } else if (kopf === "taktgeber") {
        if (Number(a[1])) {
            if (a.length > 2 && String(a[2]) !== String(ICH.id)) return;
            taktLeiter = id;
            setzeExtern(true);
        } else if (taktLeiter === id) { taktLeiter = null; setzeExtern(false); }
    } else if (kopf === "puls") {
        if (taktLeiter === id && laeuft) extPuls(a[1], a[3]);
    } else if (kopf === "taktfrage") {
        if (id !== String(ICH.id)) taktHoerer();
    } else if (kopf === "frage") {
        if (id === String(ICH.id)) return;
        taktHoerer();
        folgeStand(id);
        if (sendeIch) sendeLeiter(true);
        if (folgerVon !== null) busAus("folger", folgerVon, ICH.id, WIRE, spurLabel());
        akkordstandSenden();
        planVerwerfen();
    } else if (kopf === "folger") {
        if (String(a[0]) === String(ICH.id)) folger[String(a[1])] = String(a[3] || ""); else delete folger[String(a[1])];
    } else if (kopf === "folgeweg") delete folger[id];
    else if (kopf === "ton") tonEmpfangen(a);
    else if (kopf === "tonweg") melodieWeg(id);
    else if (kopf === "akkordstand") akkordstandEmpfangen(a);
    else if (kopf === "akkordweg") melodieAbmelden(id);
    else if (kopf === "muster_frage") musterFrage(id);
    else if (kopf === "muster_hol") musterHol(id, a[1], a[2]);
}

function taktHoerer() { busAus("takthoerer", ICH.id, WIRE, spurLabel()); }

// At start: announce as a clock listener and ask who leads.
function verbundStart() {
    taktHoerer();
    frageSenden();
    linkNeu();
}

function verbundTick(k) {
    leiterBaldTick(k);
    wechselTick(k);
}

function verbundStopp() {
    leiterBaldTick(Infinity);
    wechselTick(Infinity);
}

function notifydeleted() {
    akkordwegSenden();
    if (bereitGeladen) busAus("weg", ICH.id);
    for (var k = 0; k < 16; k++) mout(0xB0 + k, 123, 0);
}

// ---- the page's scale commands ----

// Catalogue rows the list shows: index, category and unfamiliarity.
var KATALOG = null;
function katalog() {
    if (KATALOG) return KATALOG;
    KATALOG = [];
    for (var t = 0; t < __AMBLET.tonleiter.nsk; t++)
        String(__AMBLET.tonleiter["sk" + t]).split("\u00a6").forEach(function (e) {
            var f = e.split("|");
            if (f.length >= 7) KATALOG.push({ i: Number(f[0]), kat: Number(f[1]), n: f[3], fremd: f[6] === "" ? 100 : Number(f[6]) });
        });
    return KATALOG;
}

var skFilter = { kat: -1, worte: [] };
var skZuletzt = [];

function skListe() {
    var zahm = false, worte = [];
    skFilter.worte.forEach(function (w) { if (w === "zahm" || w === "tame") zahm = true; else worte.push(w); });
    var l = katalog().filter(function (e) {
        if (skFilter.kat >= 0 && e.kat !== skFilter.kat) return false;
        if (zahm && !(e.fremd < 40)) return false;
        var n = e.n.toLowerCase();
        return worte.every(function (w) { return n.indexOf(w) >= 0; });
    });
    if (zahm) l = l.slice().sort(function (a, b) { return a.fremd - b.fremd || a.i - b.i; });
    return l;
}

function skNehmen(i) {
    if (linkHinweis()) return;
    setze("g_skala", i);
    skZuletzt = [i].concat(skZuletzt.filter(function (x) { return x !== i; })).slice(0, 10);
}

function sk(d) {
    var l = katalog(), jetzt = ganz("g_skala", 0, 408), pos = 0;
    for (var k = 0; k < l.length; k++) if (l[k].i === jetzt) pos = k;
    var r = Number(d) < 0 ? -1 : 1;
    skNehmen(l[(pos + r + l.length) % l.length].i);
}

function kategorie(m) {
    var k = Math.round(Number(m));
    skFilter.kat = k >= 0 && k < 11 ? k : -1;
}

function text() {
    skFilter.worte = Array.prototype.slice.call(arguments).join(" ").toLowerCase().split(/\s+/).filter(function (w) { return w; });
}

function wahl(i) {
    var l = skListe(), n = Math.round(Number(i));
    if (n >= 0 && n < l.length) skNehmen(l[n].i);
}

function szuletzt(i) {
    var n = Math.round(Number(i)) - 1;
    if (n >= 0 && n < skZuletzt.length) skNehmen(skZuletzt[n]);
}

// The role menu: off, follow, both with accompaniment, lead.
function vwahl(i) {
    var n = Math.round(Number(i));
    if (n === 0) setze("g_sync", 0);
    else if (n === 1) setze("g_sync", 2);
    else if (n === 2) { setze("g_begleiten", 1); setze("g_sync", 1); }
    else if (n === 3) setze("g_sync", 3);
}

// ---- pattern export ----

// One pass of the sequence from its start, drawn like play draws it (order,
// chance and accumulator steps) on a copy of the order state, which is put
// back afterwards; pitches without the base tuning.
function musterPass() {
    var L = laenge(), P = pulsLaenge(), t = 0, noten = [], aktiv = 0;
    for (var q = 0; q < L; q++) if (!uebersprungen(q)) aktiv++;
    var alt = zustandKopie(), altStufe = stufe;
    try {
        ersteStufe();
        for (var z = 0; z < aktiv; z++) {
            var i = z === 0 ? stufe : naechsteStufe();
            var d = entscheide(i), dauer = pulse(i) * P, g = gate(i);
            if (d.klingt && g !== 0) {
                var a = akkordVon(i, ganz(sid(i, "stufe"), -24, 36) + (akku[i] || 0), false);
                var n = g === 3 ? pulse(i) * ratsche(i) : 1, schritt = dauer / n;
                var lang = g === 1 ? Math.min(P, dauer) : g === 3 ? schritt : dauer;
                for (var h = 0; h < n; h++)
                    a.noten.forEach(function (x) {
                        var ton = klingt(x), k = Math.round(ton), c = Math.round((ton - k) * 100);
                        while (k < 0) k += 12;
                        while (k > 127) k -= 12;
                        noten.push([Math.round(t + h * schritt), Math.max(12, Math.round(lang)), k, staerke(i), c]);
                    });
            }
            t += dauer;
        }
    } finally {
        zustandSetzen(alt);
        stufe = altStufe;
    }
    noten.sort(function (x, y) { return x[0] - y[0] || x[2] - y[2]; });
    var laenge_ = klemm(Math.ceil(t / TPQ) * TPQ, 192, 6144);
    noten = noten.filter(function (x) { return x[0] < laenge_; }).slice(0, 512);
    return { laenge: laenge_, noten: noten };
}

function musterFrage(frager) {
    var m = musterPass();
    busAus("muster_da", ICH.id, frager, 0, WIRE, spurLabel(), klemm(Math.ceil(m.laenge / 768), 1, 8));
}

function musterHol(frager, id, spur) {
    if (String(id) !== String(ICH.id) || Number(spur) !== 0) return;
    var m = musterPass(), w = ["muster", ICH.id, frager, WIRE, m.laenge, m.noten.length];
    m.noten.forEach(function (x) { w.push(x[0], x[1], x[2], x[3], x[4]); });
    w.push(((Math.round(wurzel()) % 12) + 12) % 12);
    busAus.apply(null, w);
}

// ---- editing the scale sequence ----

var folgeUndo = [];

function folgeZeilen() {
    var n = ganz("f_len", 1, 8), l = [];
    for (var r = 0; r < n; r++) l.push(folgeZeile(r));
    return l;
}

// Each edit first keeps the sequence as it was; refused while a link scale applies.
function folgeEdit(aendern) {
    if (linkHinweis()) return;
    var l = folgeZeilen();
    var alt = l.map(function (z) { return { s: z.s, w: z.w, t: z.t }; });
    alt.nr = ++undoNr;
    legAuf(folgeUndo, alt);
    var neu = aendern(l.slice());
    if (neu) folgeSchreiben(neu);
}

function folgeSchreiben(l) {
    var w = { f_len: klemm(l.length, 1, 8) };
    l.slice(0, 8).forEach(function (z, r) {
        w["f" + (r + 1) + "_skala"] = z.s;
        w["f" + (r + 1) + "_root"] = z.w;
        w["f" + (r + 1) + "_takte"] = z.t;
    });
    var lauf = folgeAktiv;
    schreibeViele(w);
    folgeNeu = false;
    folgeAktiv = lauf;
    if (folgeAktiv && folgeAktiv.r >= l.length) folgeAktiv.r = 0;
}

function fplus() {
    folgeEdit(function (l) {
        if (l.length >= 8) return null;
        l.push({ s: ganz("g_skala", 0, 408), w: ganz("g_root", 0, 11), t: l[l.length - 1].t });
        return l;
    });
}

function entf(r) {
    var i = Math.round(Number(r)) - 1;
    folgeEdit(function (l) {
        if (!(i >= 0 && i < l.length) || l.length < 2) return null;
        l.splice(i, 1);
        // The running row gone: the one after it starts at the next bar line.
        if (folgeAktiv) {
            if (folgeAktiv.r === i) folgeAktiv = { r: i % l.length, takt: 0, bald: true };
            else if (folgeAktiv.r > i) folgeAktiv.r--;
        }
        return l;
    });
}

function fleeren() {
    folgeEdit(function () { return [{ s: ganz("g_skala", 0, 408), w: ganz("g_root", 0, 11), t: 4 }]; });
}

function froot(r, pc) {
    var i = Math.round(Number(r)) - 1, v = Math.round(Number(pc));
    folgeEdit(function (l) {
        if (!(i >= 0 && i < l.length) || !isFinite(v)) return null;
        l[i] = { s: l[i].s, w: ((v % 12) + 12) % 12, t: l[i].t };
        return l;
    });
}

function ftakte(r, n) {
    var i = Math.round(Number(r)) - 1, v = Math.round(Number(n));
    folgeEdit(function (l) {
        if (!(i >= 0 && i < l.length) || !isFinite(v)) return null;
        l[i] = { s: l[i].s, w: l[i].w, t: klemm(v, 1, 16) };
        return l;
    });
}

function fverschieb(a, b) {
    var i = Math.round(Number(a)) - 1, j = Math.round(Number(b)) - 1;
    folgeEdit(function (l) {
        if (!(i >= 0 && i < l.length && j >= 0 && j < l.length) || i === j) return null;
        l.splice(j, 0, l.splice(i, 1)[0]);
        return l;
    });
}

// A scale from the list into row r (1-based): replaced, or inserted when r is past the end.
function wahlfolge(i, r) {
    var e = skListe()[Math.round(Number(i))], z = Math.round(Number(r)) - 1;
    if (!e) return;
    folgeEdit(function (l) {
        if (z >= 0 && z < l.length) l[z] = { s: e.i, w: l[z].w, t: l[z].t };
        else if (l.length < 8) l.push({ s: e.i, w: ganz("g_root", 0, 11), t: l[l.length - 1].t });
        else return null;
        return l;
    });
}

// The newer of the scale sequence's last edit and the last chord-form
// deletion or tile removal goes back.
function zurueck() {
    var f = folgeUndo.length ? folgeUndo[folgeUndo.length - 1].nr : -1;
    var a = akkordUndo.length ? akkordUndo[akkordUndo.length - 1].nr : -1;
    if (f < 0 && a < 0) { hinweis("Nothing to undo"); return; }
    if (a > f) akkordUndoNehmen();
    else folgeSchreiben(folgeUndo.pop());
}

// ---- the answer watch ----

// After a question the Maestrel has 3 s to say anything; it is asked again up
// to three times, then dropped, and looked for every 4 s for two minutes.
var wache = { aufgabe: null, versuche: 0, seit: 0 };

function wacheAus() {
    if (wache.aufgabe) wache.aufgabe.cancel();
    wache.aufgabe = null;
}

function wachePlanen(ms, f) {
    wacheAus();
    wache.aufgabe = new Task(function () { wache.aufgabe = null; f(); });
    wache.aufgabe.schedule(ms);
}

function frageSenden() {
    busAus("frage", ICH.id);
    if (!maestro || !folgen()) return;
    wache.versuche = 0;
    wacheFragen();
}

function wacheFragen() {
    wache.seit = Date.now();
    wachePlanen(3000, function () {
        if (!maestro) return;
        if (maestro.antwort !== undefined && maestro.antwort >= wache.seit) return;
        if (++wache.versuche <= 3) { busAus("frage", ICH.id); wacheFragen(); return; }
        var weg = maestro.id;
        maestro = null;
        maestroPreset = null;
        delete leiter[weg];
        hinweis("Maestrel gone");
        linkNeu();
        wache.versuche = 0;
        wacheSuchen();
    });
}

function wacheSuchen() {
    wachePlanen(4000, function () {
        if (maestro || !folgen() || ++wache.versuche > 30) return;
        busAus("frage", ICH.id);
        wacheSuchen();
    });
}
