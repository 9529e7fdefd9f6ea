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
    if (laeuft) {
        vorschauEnde();
        mpeSetup();
        akkuReset();
        glattLetzt = null;
    } else {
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
    ersteStufe();
    if (extAktiv) { extErster = true; naechsterWechsel = Infinity; return; }
    stufeStarten(k, stufe);
}

function tickSchritt(k) {
    merkTick(k);
    laneTick(k);
    folgeTick(k);
    if (extAktiv) { extSchritt(k); return; }
    if (k >= naechsterWechsel) { stufeWechseln(k); return; }
    faellige(k);
    if (gleiten && (k - gleiten.start) % 4 === 0) gleitSchritt(k);
    if ((k - ursprung) % 12 === 0) posMelden(k);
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
    stufe = naechsteStufe();
    stufeStarten(k, stufe);
}

function akkuWrap(x, G) {
    return -G + moduloPos(x + G, 2 * G + 1);
}

function wertVon(i) {
    var src = ganz("a_akvon", 0, 3);
    if (src === 1) return tastenWert(i);
    if (src >= 2) return folgeWert(i);
    if (tastenWahl !== null && tastenWahl.stufe === i) return tastenWahl.t;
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

function stufeStarten(k, s, extVel) {
    var P = pulsLaenge(), L = pulse(s) * P;
    stufeStart = k;
    naechsterWechsel = extAktiv ? Infinity : k + L;
    if (besucht[s]) {
        var st = akkuSchritt(s);
        if (ein("a_akkuzufall") && st !== 0) {
            var w = 1 + Math.floor(Math.random() * Math.abs(st)), r = Math.random(), sg = st > 0 ? 1 : -1;
            st = r < 0.5 ? w * sg : r < 0.8 ? -w * sg : 0;
        }
        var G = akkordModus(s) ? stufenListe(s).length : skala.N;
        if (st !== 0) {
            akku[s] = akkuWrap(akku[s] + st, G);
            bild("rt", "akku", s, akku[s]);
        }
    }
    besucht[s] = true;
    var g = gate(s);
    stufeKlingt = g !== 0 && Math.random() * 100 < chance(s);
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
    var alt = folge.laeuft ? folge.platz : -1;
    if (!folge.laeuft) { folge.laeuft = true; folge.platz = 0; folge.takt = 0; }
    else if (++folge.takt >= ganz("t" + (folge.platz + 1) + "_takte", 1, 16)) {
        folge.takt = 0;
        folge.platz = (folge.platz + 1) % ganz("t_len", 1, 8);
    }
    folge.naechst = k + taktLaenge;
    bild("rt", "afplatz", folge.platz + 1, folge.takt + 1, 0);
    if (alt !== folge.platz && alt >= 0 && stufeKlingt && stimmen.length && k > stufeStart) akkordWechsel(k);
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

