// Amblet's chords: the chord forms and lists of the current scale, the
// chord of a stage, its voices as MPE notes, the preview, the tiles, the
// MTS tuning and the text of the selected stage.

// ---- chord forms and lists ----

var FORMEN = null, KATLISTE = null;

function formenLaden() {
    if (FORMEN) return;
    FORMEN = [];
    var t = __AMBLET.tonleiter;
    for (var i = 0; i < t.nak; i++)
        t["ak" + i].split("\u00a6").forEach(function (s) {
            if (!s) return;
            var f = s.split("|");
            FORMEN.push({ n: f[0], c: f[1].split(" ").map(Number), art: f[0].replace(/\s*\(.*\)\s*$/, "") });
        });
    KATLISTE = {};
    for (var k = 0; k < t.nsk; k++)
        t["sk" + k].split("\u00a6").forEach(function (s) {
            if (s) KATLISTE[Number(s.substring(0, s.indexOf("|")))] = s;
        });
}

// Forms the run-time list of a link scale tries, with their calm.
var BASIS = [
    ["Major", [0, 400, 700]], ["Minor", [0, 300, 700]], ["Diminished", [0, 300, 600]],
    ["Augmented", [0, 400, 800]], ["Sus4", [0, 500, 700]], ["Sus2", [0, 200, 700]],
    ["Major seventh", [0, 400, 700, 1100]], ["Dominant seventh", [0, 400, 700, 1000]],
    ["Minor seventh", [0, 300, 700, 1000]], ["Half-diminished seventh", [0, 300, 600, 1000]],
    ["Just major 4:5:6", [0, 386.31, 701.96]], ["Just minor 10:12:15", [0, 315.64, 701.96]],
    ["Septimal 4:5:6:7", [0, 386.31, 701.96, 968.83]], ["Septimal minor 6:7:9", [0, 266.87, 701.96]],
    ["Neutral triad", [0, 350, 700]], ["Quartal", [0, 500, 1000]]
];
var BASIS_RUHE = null;

var geloescht = {}, geloeschtStand = 0;
var listenCache = {};

function katEintrag(k) {
    formenLaden();
    var s = KATLISTE[k];
    if (!s) return null;
    var f = s.split("|");
    var paare = f[7] ? f[7].split(",").map(function (x) { var a = x.split(":"); return [Number(a[0]), Number(a[1])]; }) : [];
    return { formen: f[4] ? f[4].split(",").map(Number) : [], paare: paare, per: Number(f[2]) };
}

// One list entry: the form on degree d, snapped to the scale.
function eintrag(name, c, d, ruhe0) {
    var s0 = skala.D[d], noten = [], grade = [], alle = true, dev = 0;
    for (var j = 0; j < c.length; j++) {
        var s = schnapp(s0 + c[j]);
        if (s.ab <= 15) { noten.push(s.c); grade.push(s.t); dev = Math.max(dev, s.ab); }
        else { alle = false; }
    }
    if (!alle) {
        noten = c.map(function (x) { return s0 + x; });
        grade = null;
    }
    return { n: name, art: name.replace(/\s*\(.*\)\s*$/, ""), c: c, d: d, s0: s0, noten: noten, grade: grade, dev: dev, ruhe: ruhe0 };
}

function laufzeitListe() {
    if (!BASIS_RUHE) BASIS_RUHE = BASIS.map(function (b) { return ruhe(b[1]); });
    var n = skala.N, zahlGrade = n <= 28 ? n : 28, k = Math.max(1, Math.min(4, Math.floor(28 / zahlGrade)));
    var liste = [];
    for (var g = 0; g < zahlGrade; g++) {
        var d = n <= 28 ? g : Math.floor(g * n / 28), kand = [], gesehen = {};
        for (var b = 0; b < BASIS.length; b++) {
            var e = eintrag(BASIS[b][0], BASIS[b][1], d, BASIS_RUHE[b]);
            if (!e.grade) continue;
            var terz = e.noten[1] - e.noten[0];
            e.sort = [e.c.length > 3 ? 1 : 0, terz >= 250 && terz <= 450 ? 0 : 1, Math.round(e.dev / 5), -e.ruhe, b];
            kand.push(e);
        }
        kand.sort(function (x, y) {
            for (var i = 0; i < 5; i++) if (x.sort[i] !== y.sort[i]) return x.sort[i] - y.sort[i];
            return 0;
        });
        kand = kand.filter(function (e) { var s = e.noten.join(","); if (gesehen[s]) return false; gesehen[s] = 1; return true; });
        var drei = kand.filter(function (e) { return e.c.length === 3; });
        var vier = kand.filter(function (e) { return e.c.length === 4; });
        var wahl = drei.slice(0, Math.max(1, k - 1));
        if (vier.length && wahl.length < k) wahl.push(vier[0]);
        for (var r = 0; r < kand.length && wahl.length < k; r++)
            if (wahl.indexOf(kand[r]) < 0) wahl.push(kand[r]);
        wahl.sort(function (x, y) { return kand.indexOf(x) - kand.indexOf(y); });
        liste = liste.concat(wahl);
    }
    return liste;
}

// The chord list of the current scale, deleted forms taken out.
function akkordListe() {
    if (!skala || skala.N > 128 || skala.per < 100) return [];
    var key = "a" + geloeschtStand;
    if (listenCache[key]) return listenCache[key];
    var l = [];
    if (skala.kat !== undefined) {
        var k = katEintrag(skala.kat);
        if (k) l = k.paare.map(function (pr) { var f = FORMEN[pr[0]]; return eintrag(f.n, f.c, pr[1] % skala.N, -1); });
    } else if (Math.abs(skala.per - 1200) <= 30) {
        l = laufzeitListe();
    }
    l = l.filter(function (e) { return !geloescht[e.art]; });
    listenCache[key] = l;
    return l;
}

var PRIMGRENZE = [0, 3, 5, 7, 11, 13];
var VERHAELTNISSE = {};
var STAPELNAME = ["", "Second ", "Third ", "Fourth ", "Fifth "];

function verhaeltnisse(g) {
    if (VERHAELTNISSE[g]) return VERHAELTNISSE[g];
    var r = [];
    function glatt(x) {
        for (var q = 2; q <= x; q++) while (x % q === 0) { if (q > g) return false; x /= q; }
        return true;
    }
    for (var a = 1; a <= 64; a++)
        for (var b = 1; b <= 64; b++)
            if (a >= b && a < 2 * b && glatt(a) && glatt(b)) r.push(1200 * Math.log(a / b) / Math.LN2);
    VERHAELTNISSE[g] = r;
    return r;
}

function imPrim(e, g) {
    var r = verhaeltnisse(g);
    for (var j = 1; j < e.noten.length; j++) {
        var x = ((e.noten[j] - e.noten[0]) % 1200 + 1200) % 1200, ok = false;
        for (var i = 0; i < r.length && !ok; i++) {
            var d = Math.abs(x - r[i]);
            if (d <= 15 || 1200 - d <= 15) ok = true;
        }
        if (!ok) return false;
    }
    return true;
}

function stapelVon(i) {
    var s = ganz(sid(i, "sprung"), 0, 4);
    return s >= 1 ? s : ganz("a_sprung", 1, 4);
}

function zahlVon(i) {
    var n = ganz(sid(i, "stufn"), 0, 6);
    return n >= 2 ? n : ganz("a_stufn", 2, 6);
}

// The list a stage picks from, with the fallback notices.
function stufenListe(i) {
    var l = akkordListe();
    if (!l.length) return l;
    var s = stapelVon(i), n = zahlVon(i), g = PRIMGRENZE[ganz("a_prim", 0, 5)];
    var key = s + ":" + n + ":" + g + ":" + geloeschtStand;
    if (listenCache[key]) return listenCache[key];
    var mitN = l.filter(function (e) { return e.c.length === n; });
    var r = mitN.filter(function (e) {
        if (!e.grade) return false;
        for (var j = 1; j < e.grade.length; j++) if (e.grade[j] - e.grade[j - 1] !== s) return false;
        return !g || imPrim(e, g);
    });
    if (!r.length) {
        var teile = [STAPELNAME[s] + "stacking"];
        if (g) teile.push("prime limit " + g);
        if (mitN.length) {
            hinweis("no " + teile.join(" and ") + " in this scale \u2192 note count only");
            r = mitN;
        } else {
            hinweis("no form with " + n + " notes in this scale \u2192 all");
            r = l;
        }
    }
    listenCache[key] = r;
    return r;
}

function akkordModus(i) {
    return ganz("g_leiterwahl", 0, 1) === 1 && stufenListe(i).length > 0;
}

// ---- the chord of a stage ----

function moduloPos(a, m) {
    return ((a % m) + m) % m;
}

// Raw cents of the chord of stage i at value t, placed; bass index or -1.
function akkordVon(i, t, glatt) {
    var noten, s0, per = skala.per, name = "";
    if (akkordModus(i)) {
        var l = stufenListe(i), m = l.length, r = moduloPos(t, m), q = Math.floor(t / m), e = l[r];
        s0 = e.s0 + q * per;
        noten = e.noten.map(function (x) { return x + q * per; });
        name = e.n;
    } else {
        var s = stapelVon(i), n = zahlVon(i);
        noten = [];
        for (var j = 0; j < n; j++) noten.push(centsVon(t + j * s));
        s0 = noten[0];
    }
    var kper = zahl(sid(i, "kper"));
    if (kper > 0) {
        var kach = [0];
        for (var c = 1; c <= 5; c++) { var v = zahl(sid(i, "kc" + c)); if (v !== 0) kach.push(v); }
        noten = kach.map(function (x) { var sn = schnapp(s0 + x); return sn.ab <= 15 ? sn.c : s0 + x; });
        per = kper;
        name = "";
    }
    noten.sort(function (a, b) { return a - b; });
    var roh = noten.slice();
    var o = klemm(ganz(sid(i, "okt"), -2, 2) + rundeWeg(laneWert(6) / 100 * 2), -2, 2);
    if (glatt && ein("a_glatt")) {
        noten = glaetten(noten, per, umkehrung(i));
    } else {
        noten = umkehren(noten, umkehrung(i), per);
    }
    if (ein("a_weit")) {
        for (var w = 1; w < noten.length; w += 2) noten[w] += per;
        noten.sort(function (a, b) { return a - b; });
    }
    noten = noten.map(function (x) { return x + o * per; });
    var bass = -1;
    if (ein("a_bass")) { noten.unshift(s0 + o * per - per); bass = 0; }
    return { noten: noten, bass: bass, per: per, s0: s0, name: name, roh: roh };
}

function umkehrung(i) {
    return klemm(ganz(sid(i, "umk"), 0, 3) + rundeWeg(laneWert(5) / 100 * 3), 0, 3);
}

function umkehren(noten, u, per) {
    var x = noten.slice();
    for (var k = 0; k < u && k < x.length - 1; k++) { x[0] += per; x.sort(function (a, b) { return a - b; }); }
    return x;
}

// Smooth voicing: the inversion and octave shift closest to the last chord.
var glattLetzt = null;

function mittel(a) {
    var s = 0;
    for (var i = 0; i < a.length; i++) s += a[i];
    return a.length ? s / a.length : 0;
}

function abstand(a, b) {
    function halb(x, y) {
        var s = 0;
        for (var i = 0; i < x.length; i++) {
            var m = Infinity;
            for (var j = 0; j < y.length; j++) m = Math.min(m, Math.abs(x[i] - y[j]));
            s += m;
        }
        return s / x.length;
    }
    return (halb(a, b) + halb(b, a)) / 2;
}

function glaetten(noten, per, u0) {
    var eigen = umkehren(noten, u0, per);
    if (!glattLetzt) { glattLetzt = { basis: noten.join(","), noten: eigen }; return eigen; }
    if (glattLetzt.basis === noten.join(",")) return glattLetzt.noten.slice();
    var m0 = mittel(eigen), best = eigen, bc = Infinity;
    for (var u = 0; u < noten.length; u++)
        for (var o = -2; o <= 1; o++) {
            var x = umkehren(noten, u, per).map(function (c) { return c + o * per; });
            var k = abstand(x, glattLetzt.noten) + 0.15 * Math.abs(mittel(x) - m0);
            if (k < bc - 1e-9) { bc = k; best = x; }
        }
    glattLetzt = { basis: noten.join(","), noten: best };
    return best.slice();
}

// ---- voices ----

var stimmen = [], vorschau = [];
var seqZahl = 0, rrKanal = 2;
var mtsTafel = null, mtsSpielbar = null, mtsNeu = null, mtsWarte = null;
var basisStimmung = 0;

function alleStimmen() {
    return stimmen.concat(vorschau);
}

function kanalFrei(k) {
    for (var i = 0; i < stimmen.length; i++) if (stimmen[i].kanal === k) return false;
    for (var j = 0; j < vorschau.length; j++) if (vorschau[j].kanal === k) return false;
    return true;
}

function mtsTaste(p) {
    var best = -1, bd = Infinity;
    for (var k = 0; k < 128; k++) {
        if (mtsSpielbar && !mtsSpielbar[k]) continue;
        var d = Math.abs(k + mtsTafel[k] - p);
        if (d <= bd) { bd = d; best = k; }
    }
    return best < 0 ? klemm(Math.round(p), 0, 127) : best;
}

function faltung(p) {
    while (p > 127.5) p -= 12;
    while (p < -0.5) p += 12;
    return p;
}

// info: {stufe, k, n, roh, schw, bass}; returns the voice or null.
function stimmeAn(liste, p, vel, info) {
    if (ein("g_stumm") || !isFinite(p)) return null;
    var note, dev;
    if (ganz("g_tuning", 0, 1) === 1) {
        note = mtsTafel ? mtsTaste(p) : klemm(Math.round(p), 0, 127);
        dev = 0;
    } else {
        p = faltung(p + basisStimmung);
        note = klemm(Math.round(p), 0, 127);
        dev = p - note;
    }
    while (stimmen.length + vorschau.length + 1 > MAX_STIMMEN) {
        var l = stimmen.length ? stimmen : vorschau, alt = 0;
        for (var a = 1; a < l.length; a++) if (l[a].seq < l[alt].seq) alt = a;
        stimmeAus(l[alt]);
    }
    var alle = alleStimmen();
    for (var b = 0; b < alle.length; b++) if (alle[b].gebunden && alle[b].note === note) stimmeAus(alle[b]);
    var kanal = -1;
    for (var t = 0; t < 15; t++) {
        var k = 2 + ((rrKanal - 2 + t) % 15);
        if (kanalFrei(k)) { kanal = k; break; }
    }
    if (kanal < 0) return null;
    rrKanal = kanal >= 16 ? 2 : kanal + 1;
    var v = { stufe: info.stufe, kanal: kanal, note: note, dev: dev, vel: vel, seq: ++seqZahl, roh: info.roh,
              schw: info.schw || 0, k: info.k, n: info.n, bass: info.bass ? 1 : 0, gebunden: false };
    sendeBend(kanal, dev);
    mout(0x90 + kanal - 1, note, vel);
    liste.push(v);
    bild("rt", "vox", "on", v.seq, v.stufe, v.k, v.n, Math.round((note + dev - wurzel()) * 100 * 100) / 100, vel, v.bass);
    return v;
}

function stimmeAus(v) {
    var l = stimmen.indexOf(v) >= 0 ? stimmen : vorschau, i = l.indexOf(v);
    if (i < 0) return;
    l.splice(i, 1);
    mout(0x80 + v.kanal - 1, v.note, 0);
    bild("rt", "vox", "off", v.seq);
}

var fanAufgaben = [];
var gleiten = null;

function akkordAus() {
    fanAbbrechen();
    gleiten = null;
    while (stimmen.length) stimmeAus(stimmen[0]);
    if (polyStimmen) polyStimmen = {};
}

function fanAbbrechen() {
    for (var i = 0; i < fanAufgaben.length; i++) fanAufgaben[i].cancel();
    fanAufgaben = [];
}

function alleAus() {
    fanAbbrechen();
    gleiten = null;
    while (stimmen.length) stimmeAus(stimmen[0]);
    while (vorschau.length) stimmeAus(vorschau[0]);
}

function panik() {
    vorschauEnde();
    fanAbbrechen();
    gleiten = null;
    carry = 0;
    ereignisse = [];
    alleAus();
    for (var k = 0; k < 16; k++) mout(0xB0 + k, 123, 0);
    bild("rt", "stand");
}

// ---- striking a chord ----

function schwebung() {
    return klemm(zahl("a_schw") + laneWert(2) / 100 * 20, 0, 20);
}

function faecher() {
    return klemm(zahl("a_faech") + laneWert(4) / 100 * 200, 0, 200);
}

var faecherAuf = true;

// The places of n notes in the playing order, 0 first .. 1 last.
function faecherAnteile(n, echt) {
    var r = ganz("a_faechr", 0, 3), ord = [];
    for (var j = 0; j < n; j++) ord.push(j);
    if (r === 1) ord.reverse();
    else if (r === 2) {
        if (!faecherAuf) ord.reverse();
        if (echt) faecherAuf = !faecherAuf;
    } else if (r === 3) {
        for (var a = n - 1; a > 0; a--) { var b = Math.floor(Math.random() * (a + 1)), t = ord[a]; ord[a] = ord[b]; ord[b] = t; }
    }
    var anteil = new Array(n);
    for (var q = 0; q < n; q++) anteil[ord[q]] = n > 1 ? q / (n - 1) : 0;
    return anteil;
}

// The voices of one chord note: beating gives one or two.
function noteAn(liste, stufe, a, j, vel, info) {
    var n = a.noten.length, x = n > 1 ? j / (n - 1) : 0;
    var v = klemm(Math.round(vel * (1 - klemm(zahl("a_leiser"), 0, 30) / 100 * x)), 1, 127);
    var b = schwebung(), p = klingt(a.noten[j]), aus = [];
    var basis = { stufe: stufe, k: j, n: n, roh: a.noten[j], bass: j === a.bass };
    if (ganz("a_schwart", 0, 1) === 1 && b > 0) {
        [-b, b].forEach(function (o) { basis.schw = o; var s = stimmeAn(liste, p + o / 100, v, basis); if (s) aus.push(s); });
    } else {
        var o = b > 0 ? (Math.random() * 2 - 1) * b : 0;
        basis.schw = o;
        var s = stimmeAn(liste, p + o / 100, v, basis);
        if (s) aus.push(s);
    }
    return aus;
}

function akkordAn(liste, stufe, a, vel, alte) {
    var fan = faecher(), n = a.noten.length;
    var anteil = faecherAnteile(n, liste === stimmen);
    alte = (alte || []).slice().sort(function (x, y) { return x.note - y.note; });
    if (fan <= 0) {
        for (var j = 0; j < n; j++) noteAn(liste, stufe, a, j, vel);
        alte.forEach(function (v) { stimmeAus(v); });
        return;
    }
    var folge = [];
    for (var q = 0; q < n; q++) folge.push(q);
    folge.sort(function (x, y) { return anteil[x] - anteil[y]; });
    folge.forEach(function (j, platz) {
        var ms = Math.round(fan * anteil[j]);
        var tu = function () {
            noteAn(liste, stufe, a, j, vel);
            if (platz === n - 1) while (alte.length) stimmeAus(alte.shift());
            else if (alte.length) stimmeAus(alte.shift());
        };
        if (ms <= 0) { tu(); return; }
        var soll = __now + ms;
        var t = new Task(function () {
            var i = fanAufgaben.indexOf(t);
            if (i >= 0) fanAufgaben.splice(i, 1);
            if ((liste === stimmen && !laeuft) || __now - soll > 30) return;
            tu();
        });
        fanAufgaben.push(t);
        t.schedule(ms);
    });
}

function gleicherAkkord(a) {
    if (stimmen.length !== a.noten.length) return false;
    var soll = a.noten.map(function (x) { return Math.round(klingt(x) * 1000); }).sort();
    var ist = stimmen.map(function (v) { return Math.round((v.note + v.dev - v.schw / 100) * 1000); }).sort();
    return soll.join(",") === ist.join(",");
}

var letzteZeile = {};

// A stage strikes its chord with velocity vel.
function schlage(i, vel, tk) {
    var src = ganz("a_akvon", 0, 3);
    if (src === 1 && !haltTaste()) {
        gemerkt.push({ stufe: i, vel: vel, tick: tk });
        if (gemerkt.length > 16) gemerkt.shift();
        akkordAus();
        return;
    }
    var a = akkordVon(i, wertVon(i), true);
    var z = a.noten.map(function (x) { return Math.round(fremd(x * dehnung(), fremdFaktor()) * 100) / 100; });
    bild.apply(null, ["rt", "zeile", i].concat(z));
    letzteZeile[i] = a;
    if (i === auswahl) klangMelden();
    if (src !== 0 && gate(i) === 2 && gleicherAkkord(a)) return;
    var bereich = bendBereich();
    if (carry === 2 && stimmen.length === a.noten.length && ganz("g_tuning", 0, 1) === 0 && stimmen.length) {
        var alt = stimmen.slice().sort(function (x, y) { return (x.note + x.dev) - (y.note + y.dev); });
        var ziele = [], ok = true;
        for (var j = 0; j < alt.length; j++) {
            var d = faltung(klingt(a.noten[j]) + alt[j].schw / 100 + basisStimmung) - alt[j].note;
            if (Math.abs(d) > bereich) { ok = false; break; }
            ziele.push(d);
        }
        if (ok) {
            var dauer = Math.max(8, Math.round(pulsLaenge() / 2));
            gleiten = { start: tk, dauer: dauer, st: alt.map(function (v, q) { return { v: v, von: v.dev, ziel: ziele[q], roh: a.noten[q] }; }) };
            alt.forEach(function (v, q) {
                bild("rt", "vox", "on", v.seq, i, q, alt.length, Math.round((v.note + ziele[q] - wurzel()) * 10000) / 100, v.vel, 0);
            });
            return;
        }
    }
    if (carry === 0) {
        akkordAus();
        akkordAn(stimmen, i, a, vel, []);
    } else {
        fanAbbrechen();
        gleiten = null;
        var alte = stimmen.slice();
        alte.forEach(function (v) { v.gebunden = true; });
        akkordAn(stimmen, i, a, vel, alte);
    }
}

function gleitSchritt(k) {
    if (!gleiten) return;
    var x = klemm((k - gleiten.start) / gleiten.dauer, 0, 1);
    gleiten.st.forEach(function (g) {
        if (stimmen.indexOf(g.v) < 0) return;
        var d = g.von + (g.ziel - g.von) * x;
        sendeBend(g.v.kanal, d);
        bild("rt", "gleit", g.v.seq, Math.round((g.v.note + d - wurzel()) * 10000) / 100);
        if (x >= 1) { g.v.dev = g.ziel; g.v.roh = g.roh; }
    });
    if (x >= 1) gleiten = null;
}

// ---- preview ----

var vorschauAufgabe = null, vorschauHalt = false;

function vorschauEnde() {
    if (vorschauAufgabe) { vorschauAufgabe.cancel(); vorschauAufgabe = null; }
    vorschauHalt = false;
    while (vorschau.length) stimmeAus(vorschau[0]);
}

function vorschauStufe(i, t, halt) {
    if (laeuft) return;
    vorschauEnde();
    var a = akkordVon(i, t, false);
    letzteZeile[i] = a;
    akkordAn(vorschau, i, a, staerke(i), []);
    vorschauHalt = !!halt;
    if (!halt) {
        vorschauAufgabe = new Task(function () { vorschauAufgabe = null; vorschauEnde(); });
        vorschauAufgabe.schedule(700);
    }
}

function hoer(i, t) {
    i = klemm(Math.round(Number(i)) || 0, 0, 15);
    var w = Number(t);
    vorschauStufe(i, isFinite(w) ? Math.round(w) : wertVon(i), false);
}

function hoerlos() {
    vorschauEnde();
}

// ---- tiles ----

function kdrop(i, n) {
    i = Math.round(Number(i));
    var l = kachelListe(), k = l[Math.round(Number(n))];
    if (!(i >= 0 && i < 16) || !k) return;
    for (var c = 1; c <= 5; c++) setze(sid(i, "kc" + c), c < k.c.length ? k.c[c] : 0);
    setze(sid(i, "kper"), k.per);
}

function kreset(i) {
    i = Math.round(Number(i));
    if (!(i >= 0 && i < 16)) return;
    kachelMerken(i);
    for (var c = 1; c <= 5; c++) setze(sid(i, "kc" + c), 0);
    setze(sid(i, "kper"), 0);
}

var schraeg = { kat: -1, liste: [], fertig: true, aufgabe: null };

// The tiles of the current catalogue scale: its forms, then slanted chords.
function kachelListe() {
    if (!skala || skala.kat === undefined) return [];
    var e = katEintrag(skala.kat);
    if (!e) return [];
    var l = e.formen.map(function (id) { return { n: FORMEN[id].n, c: FORMEN[id].c, per: skala.per }; });
    if (ein("g_schraeg")) {
        if (schraeg.kat !== skala.kat) schraegStarten();
        l = l.concat(schraeg.liste);
    }
    return l;
}

function schraegStarten() {
    if (schraeg.aufgabe) schraeg.aufgabe.cancel();
    var e = katEintrag(skala.kat), N = skala.N, formen = {};
    e.formen.forEach(function (id) { formen[FORMEN[id].c.map(Math.round).join(",")] = 1; });
    var groessen = N <= 12 ? [3, 4] : [3], raum = [];
    groessen.forEach(function (g) { raum.push({ g: g, n: binom(N, g) }); });
    var gesamt = raum.reduce(function (s, r) { return s + r.n; }, 0), zahl600 = Math.min(600, gesamt);
    var st = { kat: skala.kat, liste: [], fertig: false, i: 0, kand: [], formen: e.formen.length, aufgabe: null };
    schraeg = st;
    function scheibe() {
        var sk = skala;
        while (st.i < zahl600) {
            var idx = Math.floor(st.i * gesamt / zahl600), r = 0;
            while (idx >= raum[r].n) { idx -= raum[r].n; r++; }
            var wahl = kombination(N, raum[r].g, idx);
            var c = wahl.map(function (d) { return sk.D[d] - sk.D[wahl[0]]; });
            if (!formen[c.map(Math.round).join(",")]) st.kand.push({ c: c, ruhe: ruhe(c) });
            st.i++;
            // The script has no real clock: a slice is a fixed share of the work.
            if (st.i % 100 === 0) break;
        }
        if (st.i < zahl600) { st.aufgabe = new Task(scheibe); st.aufgabe.schedule(1); return; }
        st.kand.sort(function (a, b) { return b.ruhe - a.ruhe; });
        var n = Math.min(12, st.kand.length, Math.max(0, 24 - st.formen));
        for (var q = 0; q < n; q++) {
            var k = st.kand[Math.floor(q * st.kand.length / n)];
            st.liste.push({ n: "slanted " + k.c.map(Math.round).join("\u00b7"), c: k.c, per: sk.per });
        }
        st.fertig = true;
        st.aufgabe = null;
    }
    scheibe();
}

function binom(n, k) {
    var r = 1;
    for (var i = 1; i <= k; i++) r = r * (n - k + i) / i;
    return Math.round(r);
}

// The idx-th k-subset of 0..n-1 in lexicographic order.
function kombination(n, k, idx) {
    var a = [], x = 0;
    for (var i = 0; i < k; i++) {
        for (;;) {
            var c = binom(n - x - 1, k - i - 1);
            if (idx < c) break;
            idx -= c;
            x++;
        }
        a.push(x);
        x++;
    }
    return a;
}

// ---- MTS tuning ----

function mts() {
    var a = Array.prototype.slice.call(arguments), t = [];
    for (var k = 0; k < 128; k++) { var v = Number(a[k]); t.push(isFinite(v) ? v : 0); }
    mtsTafel = t;
    if (mtsNeu) { mtsSpielbar = mtsNeu; mtsNeu = null; }
    if (mtsWarte) { mtsWarte.cancel(); mtsWarte = null; }
    if (ganz("g_tuning", 0, 1) === 1) stimmenNeu();
}

function mtsplay() {
    var a = Array.prototype.slice.call(arguments), f = [];
    for (var k = 0; k < 128; k++) f.push(Number(a[k]) ? 1 : 0);
    mtsNeu = f;
}

function tuningWechsel() {
    if (ganz("g_tuning", 0, 1) !== 1) return;
    alleAus();
    if (mtsWarte) mtsWarte.cancel();
    mtsWarte = new Task(function () {
        mtsWarte = null;
        if (!mtsTafel && ganz("g_tuning", 0, 1) === 1)
            hinweis("MTS synth: no answer from MTS-ESP. Install the MTS-ESP package in the Max Package Manager. Plays 12-TET keys meanwhile.");
    });
    mtsWarte.schedule(3000);
}

// Re-tuning sounding voices from their raw cents.
var nachstimmAufgabe = null;

function nachstimmenBald() {
    if (nachstimmAufgabe) nachstimmAufgabe.cancel();
    nachstimmAufgabe = new Task(function () { nachstimmAufgabe = null; stimmenNeu(); });
    nachstimmAufgabe.schedule(20);
}

function stimmenNeu() {
    alleStimmen().forEach(function (v) {
        var p = klingt(v.roh) + v.schw / 100;
        if (ganz("g_tuning", 0, 1) === 1) {
            var k = mtsTafel ? mtsTaste(p) : klemm(Math.round(p), 0, 127);
            if (k === v.note) return;
            mout(0x80 + v.kanal - 1, v.note, 0);
            v.note = k;
            v.dev = 0;
            sendeBend(v.kanal, 0);
            mout(0x90 + v.kanal - 1, k, v.vel);
            return;
        }
        var d = faltung(p + basisStimmung) - v.note;
        if (Math.abs(d) > bendBereich()) return;
        v.dev = d;
        sendeBend(v.kanal, d);
        bild("rt", "gleit", v.seq, Math.round((v.note + d - wurzel()) * 10000) / 100);
    });
}

// ---- the selected stage as text ----

var NOTENNAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var auswahl = 0, einsp = 0, klangLetzt = "";

function notenText(p) {
    var n = Math.round(p), c = Math.round((p - n) * 100);
    var t = NOTENNAMEN[moduloPos(n, 12)] + (Math.floor(n / 12) - 2);
    return c ? t + (c > 0 ? "+" : "") + c + "c" : t;
}

function klangText(i) {
    if (!skala) return "-";
    var a = akkordVon(i, wertVon(i), false);
    if (a.name) return a.name;
    return a.noten.map(function (x) { return notenText(klingt(x)); }).join(" ");
}

function klangMelden() {
    var t = klangText(auswahl);
    if (t === klangLetzt) return;
    klangLetzt = t;
    bild("rt", "klang", auswahl, t);
}

function waehle(i) {
    var n = Math.round(Number(i));
    if (!(n >= 0 && n < 16)) return;
    auswahl = n;
    bild("rt", "sel", auswahl);
    klangLetzt = "";
    klangMelden();
}


