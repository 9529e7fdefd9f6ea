// The Zirkov script meets its host: start, parameters, transport, the
// planner that writes hits 0.6 beats ahead, the firing of notes and bus
// hits when their time comes, saving, and the display messages.

var ZIRKOV_VERSION = "1.20.1";
var ready = 0;
var M = modellNeu();
var PRESETNAMEN = (function () { var n = []; for (var i = 0; i < MUSTER.length; i++) n.push(MUSTER[i].name); return n; })();
var EIGEN_ID = (Math.floor(Math.random() * 1e9) ^ (Date.now() & 0xffff)) >>> 0;

var P = {o_raster: 100, o_motion: 100, o_char: 0, o_vol: -2, o_rev: 35, o_takt: 1, o_folgen: 1, o_stumm: 0,
         o_preset: 0, o_layer: 1, o_scale: 0, o_sb0: 100, o_st0: 0, o_sd0: 100, o_sb1: 100, o_st1: 0, o_sd1: 100,
         o_sb2: 100, o_st2: 0, o_sd2: 100, o_sb3: 100, o_st3: 0, o_sd3: 100, o_morph: 0, o_freeze: 0};
M.layer = 1;

var __gestartet = false, __bearbeitet = false, __tasks_ = [];
var bpm = 120, laeuft = 0, posB = 0, posZeit = 0, __rpZaehler = 0;
var __feuer = [], __aus = [], __planZahl = 0;
var __editorOffen = false, __editorLebt = -1e9;
var SEITEN_NAMEN = ["Kick", "Clap", "Snare", "HiHat"];

function __task(fn, ms) { var t = new Task(fn, this); __tasks_.push(t); if (ms !== undefined) t.schedule(ms); return t; }
function __rund(v) { return Math.round(v * 1000) / 1000; }
var __patcher = this.patcher;
function __getnamed(n) { return __patcher.getnamed(n); }

// Every task reports what throws in it instead of dying silently.
function __sicher(fn) {
    return function () {
        try { fn.apply(this, arguments); } catch (e) { status("Error: " + (e && e.message ? e.message : e)); }
    };
}

function ringLeeren() {
    var r = [];
    for (var i = 0; i < ZK_RING_LAENGE; i++) r.push(i % 52 === 0 ? -1 : 0);
    __ringSet(0, r);
    __ringIndex = 0;
}

function bang() {
    if (__gestartet) return;
    __gestartet = true;
    // The side buffers' key: the host's track and the clock, not the random generator.
    var key = String(__spur) + "x" + (Date.now() % 100000);
    for (var s = 0; s < 4; s++) SEITEN[s].puffer = new Buffer("zks" + key + "s" + s);
    ringLeeren();
    var plan = __task(__sicher(planer));
    plan.interval = 20;
    plan.repeat();
    var feuer = __task(__sicher(feuern));
    feuer.interval = 5;
    feuer.repeat();
    __task(__sicher(starten), 400);
}

// A note about the last load that must outlast the "Ready" after it.
var __ladeHinweis = "";
function __zeigeHinweis() { if (__ladeHinweis) status(__ladeHinweis); __ladeHinweis = ""; }

function __zustandLesen(teile) {
    teile = __teileSauber(teile);
    var o = teile ? zustandAusTeilen(teile) : null;
    if (!o) return false;
    var alt = __alteSamples(o);
    if (!zustandLaden(M, o)) return false;
    __teileMerken(teile);
    __nachLaden();
    __ladeHinweis = alt;
    return true;
}

// The parts without the message word and empty placeholders; null when
// it is no list.
function __teileSauber(teile) {
    if (!Array.isArray(teile)) return null;
    var t = [];
    for (var i = 0; i < teile.length; i++) if (teile[i] !== "set" && teile[i] !== "-" && teile[i] !== "") t.push(teile[i]);
    return t;
}

function __teileMerken(teile) { __zkTeile = teile.slice(); }

// A state with 16 sample paths (four per side) keeps the first of each side.
function __alteSamples(o) {
    if (!Array.isArray(o.smp) || o.smp.length !== 16) return "";
    var neu = [], weg = 0;
    for (var i = 0; i < 16; i++) {
        if (i % 4 === 0) neu.push(typeof o.smp[i] === "string" ? o.smp[i] : "");
        else if (o.smp[i]) weg++;
    }
    o.smp = neu;
    return weg ? "Older set: " + weg + " extra sample" + (weg > 1 ? "s" : "") + " dropped - one sample per side since 1.11.0" : "";
}

// After any load: host values follow the model, sides reload, phases align.
function __nachLaden() {
    __echoGlob();
    for (var s = 0; s < 4; s++) {
        if (M.smp[s]) samplesLaden(s, M.smp[s], true);
        else seiteLeeren(s, false);
    }
    phasenAusrichten(M.beat);
    taktPruefen();
}

function __echoGlob() {
    __getnamed("o_raster").message("set", Math.round(M.raster * 100));
    __getnamed("o_motion").message("set", Math.round(M.motion * 100));
    __getnamed("o_char").message("set", Math.round(M.char * 100));
    __getnamed("o_layer").message("set", M.layer ? 1 : 0);
    P.o_raster = Math.round(M.raster * 100); P.o_motion = Math.round(M.motion * 100);
    P.o_char = Math.round(M.char * 100); P.o_layer = M.layer ? 1 : 0;
}

function starten() {
    var geladen = false;
    __ladeHinweis = "";
    try {
        var gehalten = __teileSauber(__zkGehalten);
        if (gehalten && gehalten.length) {
            geladen = __zustandLesen(gehalten);
            if (!geladen) __ladeHinweis = "stored pattern unreadable";
        } else {
            var v = __getnamed("p_zirkov").getvalueof();
            if (Array.isArray(v) && v.length) geladen = __zustandLesen(v);
        }
    } catch (e) {
        __ladeHinweis = "load error: " + (e && e.message ? e.message : e);
    }
    __zkGehalten = null;
    if (!geladen) { musterLaden(M, PRESETNAMEN.indexOf("Init")); __nachLaden(); }
    ready = 1;
    outlet(2, "vol", P.o_vol);
    outlet(2, "rev", P.o_rev / 100);
    if (laeuft) { neustart(schaetzBeat()); planer(); }
    else phasenAusrichten(M.beat);
    status("Ready");
    skalaStatus();
    __zeigeHinweis();
    allesSenden();
    __task(__sicher(ansagen), 400);
    if (!geladen) {
        var n = 0, t = __task(__sicher(function () {
            n++;
            var v = __getnamed("p_zirkov").getvalueof();
            if (__bearbeitet || n >= 24) { t.cancel(); return; }
            if (Array.isArray(v) && v.length && __zustandLesen(v)) { t.cancel(); status("Ready"); allesSenden(); }
        }));
        t.interval = 500;
        t.repeat();
    }
}

// A state handed over by the host once the script runs.
function zustandVomHost(teile) {
    var t = __teileSauber(teile);
    if (t && !t.length) return false; // no state kept: nothing to apply
    if (!t || !__zustandLesen(t)) { status("stored pattern unreadable"); return false; }
    outlet(2, "vol", P.o_vol);
    outlet(2, "rev", P.o_rev / 100);
    status("Ready");
    __zeigeHinweis();
    allesSenden();
    return true;
}

// Parameters from the host.
function p(id, v) {
    v = Number(v);
    if (!isFinite(v) || !P.hasOwnProperty(id)) return;
    P[id] = v;
    if (id === "o_raster") M.raster = Math.max(0, Math.min(1, v / 100));
    else if (id === "o_motion") M.motion = Math.max(0, Math.min(2, v / 100));
    else if (id === "o_char") M.char = Math.max(-1, Math.min(1, v / 100));
    else if (id === "o_layer") M.layer = v >= 0.5 ? 1 : 0;
    else if (id === "o_morph") { if (ready && abMischen(M, Math.max(0, Math.min(100, v)))) { neuZeichnen(); speichernBald(); } else if (ready) status(M.status); }
    else if (id === "o_vol") outlet(2, "vol", v);
    else if (id === "o_rev") outlet(2, "rev", v / 100);
    else if (id === "o_takt") taktPruefen(true);
    else if (id === "o_folgen") folgenGeaendert();
    else if (id === "o_scale") skalaStatus();
    else if (id === "o_freeze") { M.frozen = v >= 0.5; anzeige("frz", M.frozen ? 1 : 0); }
    else if (id === "o_stumm") { if (v >= 0.5) { __feuer = []; notenAus(); } }
    else if (id === "o_preset") {
        if (!ready || v < 1) return;
        musterWahl(Math.round(v) - 1);
        P.o_preset = 0;
        __getnamed("o_preset").message("set", 0);
    }
    if (id === "o_raster" || id === "o_motion" || id === "o_char") anzeigeGlob();
}

function musterWahl(i) {
    if (!musterLaden(M, i)) return false;
    __bearbeitet = true;
    __nachLaden();
    status(MUSTER[i].name);
    allesSenden();
    speichernBald();
    return true;
}

// Transport.
function tempo(v) { v = Number(v); bpm = v > 0 ? v : 120; }

function schaetzBeat() {
    if (!laeuft) return posB;
    return posB + Math.min(0.15, Math.max(0, (__now - posZeit) / 1000)) * bpm / 60;
}

function pos(b) {
    b = Number(b);
    if (!isFinite(b)) return;
    var erwartet = schaetzBeat();
    posB = b;
    posZeit = __now;
    if (laeuft && ready && (b < erwartet - 0.05 || b > erwartet + 1)) neustart(b);
}

function run(v) {
    var an = Number(v) > 0 ? 1 : 0;
    if (an && !laeuft) {
        laeuft = 1;
        posZeit = __now;
        neustart(posB);
        // Planned at once, not at the planner's next turn: the first hit
        // is due right at the start.
        if (ready) planer();
        anzeige("lauf", 1);
    } else if (!an && laeuft) {
        laeuft = 0;
        __feuer = [];
        notenAus();
        anzeige("lauf", 0);
    }
}

// The grid rate of a point now (its phase aligns to it).
function __rasterRate(q) { return rasterRate(freieRate(q.__rad !== undefined ? q.__rad : q.r)); }

function phasenAusrichten(b) {
    for (var i = 0; i < M.punkte.length; i++) {
        var q = M.punkte[i];
        q.__ph = Math.floor(b * __rasterRate(q)) + q.off - 0.000001;
        q.__letzt = -1e9;
        if (q.__rad === undefined) q.__rad = q.r;
    }
}

function neustart(b) {
    __rpZaehler++;
    outlet(2, "rpset", __rpZaehler);
    ringLeeren();
    __feuer = [];
    M.beat = Math.round(b * 96) / 96;
    phasenAusrichten(b);
    // Changes planned for later belong to the old position.
    var sk = modellSkala(M, b);
    M.skalen = [{t: -1e9, skala: sk}];
}

// The sides with a ready sample, as the hit sound reads them.
function __seitenFuerSchlag() {
    var l = [], bereit = false;
    for (var s = 0; s < 4; s++) {
        var sd = SEITEN[s];
        if (sd.zustand === 1 && sd.laenge > 4) {
            bereit = true;
            l.push({laenge: sd.laenge, rate: sd.rate, norm: sd.norm, blend: P["o_sb" + s] / 100,
                    tune: P["o_st" + s], decay: P["o_sd" + s] / 100});
        } else l.push(null);
    }
    return bereit ? l : null;
}

function planer() {
    __planZahl++;
    if (__planZahl % 2 === 0 && ready) { editorPruefen(); anzeigeDyn(); }
    if (!ready || !laeuft) return;
    var jetzt = schaetzBeat(), bis = Math.min(jetzt + 0.6, M.beat + 4000 * MODELL_DB);
    if (M.beat < jetzt - 0.25) M.beat = Math.round(jetzt * 96) / 96; // fell behind: skip what is late anyway
    M.seiten = __seitenFuerSchlag();
    M.scale = P.o_scale >= 0.5;
    M.stumm = P.o_stumm >= 0.5;
    var takt = taktWirksam();
    var hits = planen(M, bis);
    for (var i = 0; i < hits.length; i++) {
        var h = hits[i];
        __feuer.push(h);
        if (takt && !h.ratsche && h.clk) {
            var ticks = Math.max(120, Math.round((h.t - jetzt) * 480));
            outlet(1, "puls", EIGEN_ID, ticks, h.idx, __velMidi(h.vel), h.grad);
        }
    }
    if (hits.length) __feuer.sort(function (a, b) { return a.t - b.t; });
    skalenAufraeumen(jetzt);
}

function __velMidi(v) { return Math.max(1, Math.min(127, Math.round(v * 127))); }

function notenAus() {
    for (var i = 0; i < __aus.length; i++) { outlet(0, 128); outlet(0, __aus[i].note); outlet(0, 0); }
    __aus = [];
}

function feuern() {
    var rest = [];
    for (var i = 0; i < __aus.length; i++) {
        var a = __aus[i];
        if (a.zeit <= __now) { outlet(0, 128); outlet(0, a.note); outlet(0, 0); } else rest.push(a);
    }
    __aus = rest;
    if (!laeuft) return;
    var jetzt = schaetzBeat(), stumm = P.o_stumm >= 0.5;
    while (__feuer.length && __feuer[0].t <= jetzt) {
        var h = __feuer.shift();
        if (stumm || jetzt - h.t > 0.25) continue;
        var v = __velMidi(h.vel);
        outlet(0, 144); outlet(0, h.note); outlet(0, v);
        outlet(1, "schlag", EIGEN_ID, 0, h.idx, v, h.grad, h.zweit ? 1 : 0, h.rad);
        __aus.push({zeit: __now + 90, note: h.note});
        anzeige("fl", h.id, __rund(h.vel));
    }
}

// Saving: 600 ms after the last edit, and only a changed text.
var __speicherTask = null;
function speichernBald() {
    if (!ready) return;
    __bearbeitet = true;
    if (!__speicherTask) __speicherTask = __task(__sicher(speichern));
    __speicherTask.schedule(600);
}

function speichern() {
    var teile = zustandTeile(zustandObjekt(M));
    if (JSON.stringify(teile) === JSON.stringify(__zkTeile)) return;
    var o = __getnamed("p_zirkov");
    o.message.apply(o, ["set"].concat(teile));
}

// Every editing command: kept in A or B at the ends of Morph, saved, redrawn.
function bearbeitet() {
    __bearbeitet = true;
    if (M.A && M.B) {
        var l = abBearbeitet(M);
        status(M.status);
        if (!l) M.__vorlaeufig = true;
    }
    taktPruefen();
    neuZeichnen();
    speichernBald();
}

function status(text) {
    M.status = String(text);
    anzeige("info", M.status.replace(/ /g, "_"));
    __getnamed("status").message("set", M.status);
}

// Display messages: the mini view always, the editor while it lives.
function anzeige(wort) {
    var w = [];
    for (var i = 1; i < arguments.length; i++) {
        var a = arguments[i];
        w.push(typeof a === "number" ? __rund(a) : a);
    }
    __anzLege(["mini", wort].concat(w));
    if (__editorOffen) __anzLege(["editor", wort].concat(w));
}

function editoroffen() { __editorOffen = true; __editorLebt = __now; allesSenden(); }
function editorlebt() { __editorOffen = true; __editorLebt = __now; }

function editorPruefen() {
    if (__editorOffen && __now - __editorLebt > 1500) {
        __editorOffen = false;
        M.halten = -1;
        M.gruppe = [];
        __anzLege(["mini", "edstat", 0]);
    }
}

// Redrawn at most every 50 ms; a later request waits for the next slot.
var __zeichenZeit = -1e9, __zeichenTask = null;
function neuZeichnen() {
    if (__now - __zeichenZeit >= 50) {
        // A waiting redraw is overdue when the host ticks late: this one does it.
        if (__zeichenTask) __zeichenTask.cancel();
        __zeichenZeit = __now;
        anzeigePunkte();
        return;
    }
    if (!__zeichenTask) __zeichenTask = __task(__sicher(function () { __zeichenZeit = __now; anzeigePunkte(); }));
    if (!__zeichenTask.running) __zeichenTask.schedule(50 - (__now - __zeichenZeit));
}

function __punktAnzeige(q) {
    var o = zustandPunkt(q), z = zonenGewichte(zonenPosition(q.th));
    var w2 = q.__w2 || [0, 0, 0, 0], s = mischeKlang(ANKER[z.i], ANKER[z.j], z.wi, z.wj, true);
    o.alt = __rund(z.wi * w2[z.i] + z.wj * w2[z.j]);
    var pm = "";
    for (var i = 0; i < q.en; i++) pm += schrittSpielt(q, i) ? "x" : ".";
    o.pm = pm;
    o.sv = [s.bl, s.ta, s.fe, s.sw, s.tp, s.kl, s.nl, s.nd, s.mt, s.md, s.dr, q.dec].map(__rund);
    o.kn = __skHatOffsets(q) ? klangPresetVon(q) : -2;
    return o;
}

function anzeigePunkte() {
    var l = [];
    for (var i = 0; i < M.punkte.length; i++) l.push(__punktAnzeige(M.punkte[i]));
    anzeige("pts", M.sel || 0, encodeURIComponent(JSON.stringify(l)));
    anzeigeAB();
}

function anzeigeGlob() { anzeige("glob", M.raster, M.motion, M.char, M.brush); }

function anzeigeDyn() {
    var w = [];
    for (var i = 0; i < M.punkte.length; i++) {
        var q = M.punkte[i], z = zonenGewichte(zonenPosition(q.th)), w2 = q.__w2 || [0, 0, 0, 0];
        var ph = q.__ph || 0;
        w.push(q.id, q.th, q.__rad !== undefined ? q.__rad : q.r, ph - Math.floor(ph), z.wi * w2[z.i] + z.wj * w2[z.j]);
    }
    anzeige.apply(null, ["dyn"].concat(w));
    var rot = [];
    for (var k = 0; k < 4; k++) rot.push(karteWinkel(M.spin[k], M.beat - M.frozenBeats));
    if (M.spin[0] || M.spin[1] || M.spin[2] || M.spin[3]) anzeige.apply(null, ["rot"].concat(rot));
}

function anzeigeAB() {
    var pos = function (k) {
        if (!k) return [];
        var l = [];
        for (var i = 0; i < k.pts.length; i++) l.push([k.pts[i].id, __rund(k.pts[i].th), __rund(k.pts[i].r)]);
        return l;
    };
    var mo = M.mo || 0, modus = !M.A || !M.B ? "-" : (mo <= 2 ? "A" : (mo >= 98 ? "B" : "P"));
    anzeige("ab", M.A ? 1 : 0, M.B ? 1 : 0, modus, encodeURIComponent(JSON.stringify({a: pos(M.A), b: pos(M.B)})));
}

function anzeigeKarte(k) {
    anzeige("karte", k, encodeURIComponent(JSON.stringify(karteLauflaenge(M.karten[KARTEN_NAMEN[k]]) || [])));
}

function __namenListe(l) { return l.join("_|_").replace(/ /g, "_"); }

// Everything the page shows, at start and when the editor opens.
function allesSenden() {
    var kat = [], info = [], bki = [];
    for (var i = 0; i < MUSTER.length; i++) { info.push(MUSTER[i].info); bki.push(MUSTER[i].kat); }
    var kpn = [];
    for (i = 0; i < KLANG_PRESETS.length; i++) kpn.push(KLANG_PRESETS[i][0]);
    anzeige("pst", __namenListe(PRESETNAMEN));
    anzeige("bkat", __namenListe(MUSTER_KATEGORIEN));
    anzeige("binf", __namenListe(info));
    anzeige("kpn", __namenListe(kpn));
    anzeige.apply(null, ["bki"].concat(bki));
    anzeigePunkte();
    for (var k = 0; k < 4; k++) anzeigeKarte(k);
    anzeige.apply(null, ["spin"].concat(M.spin));
    anzeigeGlob();
    anzeige("sel", M.sel || 0);
    anzeige("lauf", laeuft);
    anzeige("frz", M.frozen ? 1 : 0);
    anzeige("fein", M.fein === 0 ? 0 : 1);
    for (k = 0; k < 4; k++) anzeigeSeite(k);
    anzeigeKlangSlots();
    anzeigeHoerer();
    __anzLege(["mini", "edstat", __editorOffen ? 1 : 0]);
    anzeige("info", M.status.replace(/ /g, "_"));
}

function anzeigeKlangSlots() {
    var f = [];
    for (var i = 0; i < 8; i++) f.push(M.K[i] ? 1 : 0);
    anzeige.apply(null, ["ks"].concat(f));
    anzeige("kc", __kopie ? 1 : 0);
}

function notifydeleted() {
    notenAus();
    outlet(1, "weg", EIGEN_ID);
    for (var i = 0; i < __tasks_.length; i++) __tasks_[i].cancel();
    ready = 0;
}
