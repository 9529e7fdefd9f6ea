// Zephal's planner on the script clock: the model runs 0.6 beats ahead of
// the estimated transport beat every 20 ms, planned hits wait in a queue and
// a 5 ms task fires them when due. Parameters and transport come from the
// kernel; display messages go to the mini view and, while open, the editor.

var ready = 0, running = 0, bpm = 120, lastPos = 0, posT = 0, muted = 0;
var FQ = [], sel = 0, edOffen = 0, edLebt = 0, planLaeufe = 0;
var planTask = null, feuerTask = null;

function r3(x) { return Math.round(x * 1000) / 1000; }

// Numbers with 3 decimals; to the mini view always, to the editor while open.
function anzeige() {
    var a = [];
    for (var i = 0; i < arguments.length; i++) a.push(typeof arguments[i] === "number" ? r3(arguments[i]) : arguments[i]);
    var m = patcher.getnamed("mini");
    m.message.apply(m, a);
    if (edOffen) { var e = patcher.getnamed("editor"); e.message.apply(e, a); }
}

function status(text) {
    patcher.getnamed("status").message("set", String(text));
    anzeige("info", String(text).replace(/ /g, "_"));
}

// A parameter value the script changes itself goes back to the host.
function echo(id, v) {
    patcher.getnamed(id).message("set", v);
    p(id, v);
}

// ---- transport ------------------------------------------------------------

function schaetzBeat() {
    if (!running) return lastPos;
    return lastPos + Math.min(0.15, Math.max(0, (__now - posT) / 1000)) * bpm / 60;
}

function neustart(b) {
    FQ = [];
    allesAus();
    reset(b);
    if (typeof skalenAufloesen === "function") skalenAufloesen();
    melodieNeu();
    if (typeof poleVergessen === "function") poleVergessen();
}

function erstesArg(v) { return v instanceof Array ? v[0] : v; }

function run(v) {
    var an = Number(erstesArg(v)) > 0 ? 1 : 0;
    if (an === running) return;
    if (an) {
        posT = __now;
        running = 1;
        neustart(lastPos);
        anzeige("lauf", 1);
    } else {
        running = 0;
        FQ = [];
        allesAus();
        anzeige("lauf", 0);
    }
}

function pos(x) {
    x = Number(erstesArg(x));
    if (!isFinite(x)) return;
    var vorher = schaetzBeat();
    lastPos = x;
    posT = __now;
    if (ready && running && (x < vorher - 0.05 || x > vorher + 1.0)) neustart(x);
}

function tempo(v) {
    v = Number(erstesArg(v));
    bpm = v > 0 && isFinite(v) ? v : 120;
}

function bang() {
    if (ready) return;
    ready = 1;
    melodieNeu();
    planTask = new Task(planen);
    planTask.interval = 20;
    planTask.repeat();
    feuerTask = new Task(feuern);
    feuerTask.interval = 5;
    feuerTask.repeat();
    if (typeof startZustand === "function") startZustand();
}
function loadbang() { bang(); }

// ---- planning and firing --------------------------------------------------

function planen() {
    if (!ready || !running) return;
    var hits = stepTo(schaetzBeat() + LOOK);
    if (!muted) for (var i = 0; i < hits.length; i++) hitPlanen(hits[i]);
    if (typeof skalenFaellig === "function") skalenFaellig();
    if (++planLaeufe % 2 === 0) {
        if (edOffen && __now - edLebt > 3000) { edOffen = 0; }
        dynSenden();
        if (M.modus === 1 && typeof poleStetig === "function") poleStetig();
    }
}

function hitPlanen(h) {
    var p = punktMitId(h.id);
    if (!p || p.mg < MG_MIN) return;
    var vel = klemme(h.vel * (1 + 0.6 * karteAmPunkt("vel", p)) * (1 + 0.4 * M.char), 0.02, 1);
    var gateB = Math.max(0.02, pv("n_gate", 80) / 100 / hpb(p.rc) * Math.pow(2, karteAmPunkt("gate", p)));
    var e = { t: h.t, id: p.id, vel: vel, th: p.th, w: melodieWinkel(p.th), oct: p.oct, chord: p.chord, gateB: gateB,
              chance: karteAmPunkt("chance", p), px: null, mod: false };
    if (M.modus === 0 && typeof poleVonHit === "function") e.px = poleVonHit(p, e);
    FQ.push(e);
}

function feuern() {
    if (!running || !FQ.length) return;
    for (var i = 0; i < FQ.length; i++) FQ[i].__n = i;
    FQ.sort(function (a, b) { return a.t - b.t || a.__n - b.__n; });
    var jetzt = schaetzBeat(), vor = 10 * bpm / 60000;
    for (i = 0; i < FQ.length && FQ[i].t <= jetzt + vor; i++) {
        if (FQ[i].mod) continue;
        FQ[i].mod = true;
        if (!muted && typeof poleSenden === "function") poleSenden(FQ[i]);
    }
    while (FQ.length && FQ[0].t <= jetzt) {
        var e = FQ.shift();
        if (muted || jetzt - e.t > 0.25) continue;
        if (e.echo) { echoSpielen(e); continue; }
        var p = punktMitId(e.id);
        if (rnd(pv("n_legato", 0)) === 1 && (!p || p.mg < MG_MIN)) continue;
        var k = hitSpielen(e);
        anzeige("fl", e.id, e.vel, k >= 0 ? 1 : 0, k);
    }
}

// ---- parameters -----------------------------------------------------------

var MEL = ["n_skala", "n_root", "n_range", "n_okt", "n_gate", "n_legato", "n_walk", "n_gravity", "n_motiv", "n_vary",
           "n_pause", "n_tail", "n_tzeit"];
var MEL_STD = [0, 48, 2, 0, 80, 0, 0, 30, 0, 25, 0, 0, 2];

function p(id, v) {
    v = Number(erstesArg(v));
    if (v !== v) return;
    id = String(id);
    var alt = P[id];
    P[id] = v;
    if (id === "o_raster") { M.raster = klemme(v / 100, 0, 1); globSenden(); }
    else if (id === "o_motion") { M.motion = klemme(v / 100, 0, 2); globSenden(); }
    else if (id === "o_char") { M.char = klemme(v / 100, -1, 1); globSenden(); }
    else if (id === "o_morph") { if (ready && typeof morphen === "function") morphen(v); }
    else if (id === "m_modus") {
        M.modus = rnd(v) === 0 ? 0 : 1;
        if (typeof poleVergessen === "function") poleVergessen();
        anzeige("modus", M.modus);
        if (typeof speichern === "function") speichern();
    }
    else if (id === "o_freeze") { M.frozen = v >= 0.5 ? 1 : 0; anzeige("frz", M.frozen); }
    else if (id === "o_stumm") {
        muted = v >= 0.5 ? 1 : 0;
        if (muted) { FQ = []; allesAus(); }
    }
    else if (id === "o_folgen") { allesAus(); if (typeof folgeGeaendert === "function") folgeGeaendert(); }
    else if (id === "o_preset") {
        if (ready && v >= 1) {
            if (typeof presetLaden === "function") presetLaden(rnd(v) - 1);
            echo("o_preset", 0);
        }
    }
    else if (MEL.indexOf(id) >= 0) {
        if (id === "n_motiv") { if (alt !== v) melodieNeu(); }
        else if (id === "n_legato" && v < 0.5) ungetakteteLoesen();
        if ((id === "n_skala" || id === "n_root") && ready && typeof skalaStatus === "function") skalaStatus();
        if (alt !== v || id === "n_range") {
            melSenden();
            if (id === "n_range" || id === "n_skala" || id === "n_root") leiterSenden();
        }
    }
}

// ---- display --------------------------------------------------------------

function globSenden() { anzeige("glob", M.raster, M.motion, M.char, M.brush); }

function melSenden() {
    var a = ["mel"];
    for (var i = 0; i < MEL.length; i++) a.push(pv(MEL[i], MEL_STD[i]));
    anzeige.apply(this, a);
}

function leiterSenden() {
    var L = leiterBei(schaetzBeat()), a = ["leiter", L.root, L.per, L.range];
    for (var i = 0; i < L.steps.length - 1; i++) a.push(L.steps[i]);
    anzeige.apply(this, a);
}

// The pattern of the bar the point is in now, as "x" and ".".
function musterJetzt(p) {
    var q = Math.floor(warpQ(p, p.p)), b = q - modn(q - p.er, p.en), s = "";
    for (var j = 0; j < p.en; j++) s += patHit(p, b + j) ? "x" : ".";
    return s;
}

function punkteText() {
    var l = [];
    for (var i = 0; i < M.pts.length; i++) {
        var p = M.pts[i], o = {};
        for (var k = 0; k < PT_FELDER.length; k++) {
            var v = p[PT_FELDER[k]];
            o[PT_FELDER[k]] = typeof v === "number" ? r3(v) : v;
        }
        o.pm = musterJetzt(p);
        l.push(o);
    }
    return encodeURIComponent(JSON.stringify(l));
}

function ptsSenden() { anzeige("pts", sel, punkteText()); }
function karteSenden(k) { anzeige("karte", k, encodeURIComponent(JSON.stringify(karteRle(M.maps[LAYK[k]])))); }

function dynSenden() {
    if (!M.pts.length) return;
    var a = ["dyn"];
    for (var i = 0; i < M.pts.length; i++) { var p = M.pts[i]; a.push(p.id, p.th, p.rc, frac(p.p), 0); }
    anzeige.apply(this, a);
}

function edAll() {
    ptsSenden();
    for (var k = 0; k < 3; k++) karteSenden(k);
    globSenden();
    anzeige("lauf", running);
    melSenden();
    leiterSenden();
    anzeige("modus", M.modus);
    anzeige("frz", M.frozen);
    anzeige("sel", sel);
    anzeige("edstat", edOffen);
    if (typeof edAllRest === "function") edAllRest();
}

// Host entries whose work lives with the poles, the follower and the files.
function fern() { if (typeof fernWort === "function") fernWort.apply(this, arguments); }
function e_preset(i) { if (typeof presetLaden === "function") presetLaden(Number(i)); }
function u_importpfad(pfad) { if (typeof importPfad === "function") importPfad(pfad); }
function u_exportpfad(pfad) { if (typeof exportPfad === "function") exportPfad(pfad); }
