// Amblet, the chord partner: stages of scale degrees turned into chords of
// the current scale, sent as MPE notes. The script is three texts run as
// one: this one (parameters, values, MIDI out, the scale, start, presets,
// the calm measure and the pictures), amblet_akkord.js (chords and voices)
// and amblet_folge.js (the stage sequencer and the MIDI input).
autowatch = 0;
inlets = 1;
outlets = 3;

var KONFIG = {
    params: [
        "g_uebergang", "g_bend", "a_len", "a_teiler", "a_sprung", "a_stufn", "a_ordnung", "a_swing",
        "a_akkuzufall", "a_weite", "a_dichte", "s1_stufe", "s2_stufe", "s3_stufe", "s4_stufe", "s5_stufe",
        "s6_stufe", "s7_stufe", "s8_stufe", "s9_stufe", "s10_stufe", "s11_stufe", "s12_stufe", "s13_stufe",
        "s14_stufe", "s15_stufe", "s16_stufe", "s1_sprung", "s1_stufn", "s2_sprung", "s2_stufn", "s3_sprung",
        "s3_stufn", "s4_sprung", "s4_stufn", "s5_sprung", "s5_stufn", "s6_sprung", "s6_stufn", "s7_sprung",
        "s7_stufn", "s8_sprung", "s8_stufn", "s9_sprung", "s9_stufn", "s10_sprung", "s10_stufn", "s11_sprung",
        "s11_stufn", "s12_sprung", "s12_stufn", "s13_sprung", "s13_stufn", "s14_sprung", "s14_stufn",
        "s15_sprung", "s15_stufn", "s16_sprung", "s16_stufn", "s1_kc1", "s1_kc2", "s1_kc3", "s1_kc4",
        "s1_kc5", "s1_kper", "s2_kc1", "s2_kc2", "s2_kc3", "s2_kc4", "s2_kc5", "s2_kper", "s3_kc1", "s3_kc2",
        "s3_kc3", "s3_kc4", "s3_kc5", "s3_kper", "s4_kc1", "s4_kc2", "s4_kc3", "s4_kc4", "s4_kc5", "s4_kper",
        "s5_kc1", "s5_kc2", "s5_kc3", "s5_kc4", "s5_kc5", "s5_kper", "s6_kc1", "s6_kc2", "s6_kc3", "s6_kc4",
        "s6_kc5", "s6_kper", "s7_kc1", "s7_kc2", "s7_kc3", "s7_kc4", "s7_kc5", "s7_kper", "s8_kc1", "s8_kc2",
        "s8_kc3", "s8_kc4", "s8_kc5", "s8_kper", "s9_kc1", "s9_kc2", "s9_kc3", "s9_kc4", "s9_kc5", "s9_kper",
        "s10_kc1", "s10_kc2", "s10_kc3", "s10_kc4", "s10_kc5", "s10_kper", "s11_kc1", "s11_kc2", "s11_kc3",
        "s11_kc4", "s11_kc5", "s11_kper", "s12_kc1", "s12_kc2", "s12_kc3", "s12_kc4", "s12_kc5", "s12_kper",
        "s13_kc1", "s13_kc2", "s13_kc3", "s13_kc4", "s13_kc5", "s13_kper", "s14_kc1", "s14_kc2", "s14_kc3",
        "s14_kc4", "s14_kc5", "s14_kper", "s15_kc1", "s15_kc2", "s15_kc3", "s15_kc4", "s15_kc5", "s15_kper",
        "s16_kc1", "s16_kc2", "s16_kc3", "s16_kc4", "s16_kc5", "s16_kper", "s1_okt", "s2_okt", "s3_okt",
        "s4_okt", "s5_okt", "s6_okt", "s7_okt", "s8_okt", "s9_okt", "s10_okt", "s11_okt", "s12_okt",
        "s13_okt", "s14_okt", "s15_okt", "s16_okt", "s1_umk", "s2_umk", "s3_umk", "s4_umk", "s5_umk",
        "s6_umk", "s7_umk", "s8_umk", "s9_umk", "s10_umk", "s11_umk", "s12_umk", "s13_umk", "s14_umk",
        "s15_umk", "s16_umk", "s1_vel", "s2_vel", "s3_vel", "s4_vel", "s5_vel", "s6_vel", "s7_vel", "s8_vel",
        "s9_vel", "s10_vel", "s11_vel", "s12_vel", "s13_vel", "s14_vel", "s15_vel", "s16_vel", "s1_pulse",
        "s2_pulse", "s3_pulse", "s4_pulse", "s5_pulse", "s6_pulse", "s7_pulse", "s8_pulse", "s9_pulse",
        "s10_pulse", "s11_pulse", "s12_pulse", "s13_pulse", "s14_pulse", "s15_pulse", "s16_pulse", "s1_gate",
        "s2_gate", "s3_gate", "s4_gate", "s5_gate", "s6_gate", "s7_gate", "s8_gate", "s9_gate", "s10_gate",
        "s11_gate", "s12_gate", "s13_gate", "s14_gate", "s15_gate", "s16_gate", "s1_ratchet", "s2_ratchet",
        "s3_ratchet", "s4_ratchet", "s5_ratchet", "s6_ratchet", "s7_ratchet", "s8_ratchet", "s9_ratchet",
        "s10_ratchet", "s11_ratchet", "s12_ratchet", "s13_ratchet", "s14_ratchet", "s15_ratchet",
        "s16_ratchet", "s1_chance", "s2_chance", "s3_chance", "s4_chance", "s5_chance", "s6_chance",
        "s7_chance", "s8_chance", "s9_chance", "s10_chance", "s11_chance", "s12_chance", "s13_chance",
        "s14_chance", "s15_chance", "s16_chance", "s1_akku", "s2_akku", "s3_akku", "s4_akku", "s5_akku",
        "s6_akku", "s7_akku", "s8_akku", "s9_akku", "s10_akku", "s11_akku", "s12_akku", "s13_akku",
        "s14_akku", "s15_akku", "s16_akku", "s1_slide", "s1_skip", "s2_slide", "s2_skip", "s3_slide",
        "s3_skip", "s4_slide", "s4_skip", "s5_slide", "s5_skip", "s6_slide", "s6_skip", "s7_slide", "s7_skip",
        "s8_slide", "s8_skip", "s9_slide", "s9_skip", "s10_slide", "s10_skip", "s11_slide", "s11_skip",
        "s12_slide", "s12_skip", "s13_slide", "s13_skip", "s14_slide", "s14_skip", "s15_slide", "s15_skip",
        "s16_slide", "s16_skip", "g_root", "g_okt", "f_an", "f_len", "f1_skala", "f1_root", "f1_takte",
        "f2_skala", "f2_root", "f2_takte", "f3_skala", "f3_root", "f3_takte", "f4_skala", "f4_root",
        "f4_takte", "f5_skala", "f5_root", "f5_takte", "f6_skala", "f6_root", "f6_takte", "f7_skala",
        "f7_root", "f7_takte", "f8_skala", "f8_root", "f8_takte", "g_sync", "g_vleiter", "g_schraeg",
        "g_lock_ton", "m1_dest", "m1_len", "m1_div", "m1_ramp", "m1s1", "m1s2", "m1s3", "m1s4", "m1s5",
        "m1s6", "m1s7", "m1s8", "a_weit", "a_bass", "a_spreiz", "a_schw", "a_schwart", "a_faech", "a_leiser",
        "a_wand", "g_fremd", "g_skala", "g_leiterwahl", "g_begleiten", "a_faechr", "a_prim", "a_vmin",
        "a_vmax", "g_lock_verbund", "a_polytempo", "g_stumm", "g_folgen", "g_lock_folge", "g_lock_toene",
        "g_lock_rhythmus", "g_lock_anschlag", "g_lock_akkord", "g_lock_mod", "g_tuning", "g_qsseen",
        "a_akvon", "a_glatt", "t_len", "t1_platz", "t1_takte", "t2_platz", "t2_takte", "t3_platz", "t3_takte",
        "t4_platz", "t4_takte", "t5_platz", "t5_takte", "t6_platz", "t6_takte", "t7_platz", "t7_takte",
        "t8_platz", "t8_takte", "g_level"
    ]
};

// Current parameter values by id.
var W = {};

function pv(k, d) {
    return Object.prototype.hasOwnProperty.call(W, k) ? W[k] : d;
}

function p(name, value) {
    var v = Number(value);
    if (typeof name !== "string" || !isFinite(v)) return;
    W[name] = v;
    if (!stillePresets) reagiere(name);
}

var stillePresets = false;

// Own presets saved on the page, after the factory ones.
var eigene = [];

function presetListe() {
    var l = [];
    var werk = __AMBLET.presets.werk;
    for (var i = 0; i < werk.length; i++) l.push({n: werk[i].n, b: werk[i].b});
    for (var j = 0; j < eigene.length; j++) l.push({n: eigene[j].n, b: eigene[j].b || ""});
    return l;
}

// ---- values ----

var START = {};
__AMBLET.params.forEach(function (q) { START[q.id] = q.start; });

function zahl(id) {
    var v = Number(pv(id, START[id]));
    return isFinite(v) ? v : (START[id] || 0);
}

function klemm(x, lo, hi) {
    return x < lo ? lo : x > hi ? hi : x;
}

function ganz(id, lo, hi) {
    return klemm(Math.round(zahl(id)), lo, hi);
}

function ein(id) {
    return Math.round(zahl(id)) === 1;
}

// Halves away from zero, as the lane's whole-number targets want.
function rundeWeg(x) {
    return x < 0 ? -Math.round(-x) : Math.round(x);
}

function sid(i, k) {
    return "s" + (i + 1) + "_" + k;
}

// Sends a parameter change of the script's own; the host hears of it.
function setze(id, v) {
    sag(id, "int", v);
}

var TPQ = 192;
var PULSLAENGEN = [192, 96, 48, 24];
var BENDBEREICH = [12, 24, 48, 96];
var MAX_STIMMEN = 15;

function laenge() { return ganz("a_len", 1, 16); }
function pulsLaenge() { return PULSLAENGEN[ganz("a_teiler", 0, 3)]; }
function pulse(i) { return ganz(sid(i, "pulse"), 1, 8); }
function gate(i) { return ganz(sid(i, "gate"), 0, 4); }
function ratsche(i) { return ganz(sid(i, "ratchet"), 1, 4); }
function chance(i) { return klemm(zahl(sid(i, "chance")) + laneWert(7), 0, 100); }
function akkuSchritt(i) { return ganz(sid(i, "akku"), -12, 12); }
function gleitet(i) { return ein(sid(i, "slide")); }
function uebersprungen(i) { return ein(sid(i, "skip")); }
function staerke(i) {
    return klemm(Math.round(klemm(zahl(sid(i, "vel")), 1, 127) * (1 + laneWert(8) / 100)), 1, 127);
}
function ordnung() { return ganz("a_ordnung", 0, 3); }
function bendBereich() { return BENDBEREICH[ganz("g_bend", 0, 3)]; }
function msProTick() { return 60000 / (bpm * TPQ); }

// ---- MIDI out ----

function mout(a, b, c) {
    outlet(0, a);
    outlet(0, b);
    outlet(0, c);
}

function mpeSetup() {
    var r = bendBereich();
    mout(0xB0, 101, 0); mout(0xB0, 100, 6); mout(0xB0, 6, 15); mout(0xB0, 101, 127); mout(0xB0, 100, 127);
    for (var k = 2; k <= 16; k++) {
        var s = 0xB0 + k - 1;
        mout(s, 101, 0); mout(s, 100, 0); mout(s, 6, r); mout(s, 38, 0); mout(s, 101, 127); mout(s, 100, 127);
    }
}

function bendWert(dev) {
    return klemm(Math.round(8192 + dev / bendBereich() * 8192), 0, 16383);
}

function sendeBend(kanal, dev) {
    var w = bendWert(dev);
    mout(0xE0 + kanal - 1, w & 127, (w >> 7) & 127);
}

// Notices for the page.
var hinweisLetzt = "";
function hinweis(t) {
    hinweisLetzt = t;
    bild("rt", "hinweis", t);
}

// ---- scale ----

var skala = null;

function macheSkala(c, name, kat) {
    var n = c.length;
    return { N: n, c: c, per: c[n - 1], D: [0].concat(c.slice(0, n - 1)), name: name, kat: kat };
}

function centsVon(t) {
    var n = skala.N, q = Math.floor(t / n);
    return q * skala.per + skala.D[t - q * n];
}

function ladeSkala(i) {
    var s = __AMBLET.skalen.skalen;
    var k = klemm(Math.round(Number(i) || 0), 0, s.length - 1);
    skala = macheSkala(s[k].c.slice(), s[k].n, k);
    listenCache = {};
}

// A link scale (no catalogue index) from its steps.
function setzeFremdSkala(c, name) {
    if (!c || c.length < 1) return;
    skala = macheSkala(c.slice(), name || "", undefined);
    listenCache = {};
}

var linkWurzel = null;

function wurzel() {
    if (linkWurzel !== null) return linkWurzel;
    var r = ((ganz("g_root", 0, 11) % 12) + 12) % 12;
    return r + 12 * (ganz("g_okt", 0, 8) + 2);
}

function fremdFaktor() {
    return klemm(zahl("g_fremd") + laneWert(1), 0, 100) / 100;
}

function fremd(c, f) {
    var r = Math.round(c / 100) * 100;
    return r + f * (c - r);
}

function dehnung() {
    return klemm(klemm(zahl("a_spreiz"), 90, 110) / 100 + laneWert(3) / 100 * 0.1, 0.8, 1.2);
}

// Sounding pitch in semitones of raw chord cents x.
function klingt(x) {
    return wurzel() + fremd(x * dehnung(), fremdFaktor()) / 100;
}

// The scale pitch nearest to x in any period: cents, degree, distance.
function schnapp(x) {
    var per = skala.per, n = skala.N, q = Math.floor(x / per), y = x - q * per;
    var best = { c: q * per + skala.D[n - 1] - per, t: q * n - 1, ab: Math.abs(y - skala.D[n - 1] + per) };
    for (var j = 0; j <= n; j++) {
        var c = j < n ? skala.D[j] : per;
        var ab = Math.abs(y - c);
        if (ab < best.ab) best = { c: q * per + c, t: q * n + j, ab: ab };
    }
    return best;
}

// ---- start and parameter reactions ----

function bang() {
    formenLaden();
    ladeSkala(zahl("g_skala"));
    mpeSetup();
    bereitGeladen = 1;
}

function reagiere(id) {
    if (!bereitGeladen) return;
    if (id === "g_skala") { if (linkWurzel === null) ladeSkala(zahl("g_skala")); }
    else if (id === "g_bend") {
        mpeSetup();
        alleStimmen().forEach(function (v) { sendeBend(v.kanal, v.dev); });
    } else if (id === "a_spreiz") nachstimmenBald();
    else if (id === "g_stumm") {
        if (ein("g_stumm")) {
            vorschauEnde();
            akkordAus();
            for (var k = 0; k < 16; k++) mout(0xB0 + k, 123, 0);
        }
    } else if (id === "g_tuning") tuningWechsel();
    else if (id === "a_len") { if (stufe >= laenge()) stufe = 0; }
    else if (id === "a_ordnung") ord.perm = null;
    else if (/^m1/.test(id)) { if (!laeuft) laneRechne(-Infinity); }
    if (/^(s\d+_|a_|g_root|g_okt|g_fremd|g_skala|g_leiterwahl)/.test(id) && id !== "a_swing") klangMelden();
}

function fern() {}

// A preset starts from the standard values; ids no preset sets stay.
function preset(i) {
    var werk = __AMBLET.presets.werk;
    var liste = werk.concat(eigene);
    var n = Math.round(Number(i));
    if (!(n >= 0 && n < liste.length)) return;
    var ausser = {};
    __AMBLET.presets.ausser.forEach(function (k) { ausser[k] = 1; });
    var std = __AMBLET.presets.std;
    stillePresets = true;
    try {
        for (var k = 0; k < KONFIG.params.length; k++) {
            var id = KONFIG.params[k];
            if (!ausser[id]) p(id, std[k]);
        }
        var w = liste[n].w || {};
        for (var id2 in w)
            if (Object.prototype.hasOwnProperty.call(w, id2) && !ausser[id2]) p(id2, w[id2]);
    } finally {
        stillePresets = false;
    }
    if (!bereitGeladen) return;
    if (linkWurzel === null) ladeSkala(zahl("g_skala"));
    if (stufe >= laenge()) stufe = 0;
    ord.perm = null;
    klangLetzt = "";
    klangMelden();
}


// ---- calm measure: 0 wild .. 1 calm ----

function __klemm01(x) {
    return x < 0 ? 0 : x > 1 ? 1 : x;
}

function __ggt(a, b) {
    while (b) { var t = a % b; a = b; b = t; }
    return a;
}

// Cost of an interval by its nearest simple ratios, 0..2400 cents.
var KOSTEN = null;

function kostenTafel() {
    if (KOSTEN) return KOSTEN;
    var r = [];
    for (var q = 1; q <= 32; q++)
        for (var pp = q; pp <= 4 * q && pp <= 32; pp++)
            if (__ggt(pp, q) === 1) r.push([1200 * Math.log(pp / q) / Math.LN2, Math.log(pp * q) / Math.LN2]);
    var n = r.length;
    for (var i = 0; i < n; i++)
        if (r[i][0] < 1200.5 && r[i][0] + 1200 <= 2401) r.push([r[i][0] + 1200, r[i][1] + 1]);
    KOSTEN = new Array(2401);
    for (var d = 0; d <= 2400; d++) {
        var best = 99;
        for (var k = 0; k < r.length; k++) {
            var ab = d - r[k][0];
            if (ab < -120 || ab > 120) continue;
            var c = r[k][1] + Math.min((ab / 18) * (ab / 18), 7);
            if (c < best) best = c;
        }
        KOSTEN[d] = best;
    }
    return KOSTEN;
}

function kosten(d) {
    var t = kostenTafel();
    d = Math.abs(d);
    if (d > 2400) d = 1200 + ((d - 1200) % 1200);
    if (d >= 2400) return t[2400];
    var i = Math.floor(d), a = d - i;
    return t[i] + (t[i + 1] - t[i]) * a;
}

// Sethares' roughness of two notes with six partials each.
function rauheit(f1, f2) {
    var s = 0;
    for (var i = 1; i <= 6; i++)
        for (var j = 1; j <= 6; j++) {
            var x = i * f1, y = j * f2;
            var lo = Math.min(x, y), dl = Math.abs(x - y);
            var sk = 0.24 / (0.0207 * lo + 18.96);
            s += Math.min(Math.pow(0.88, i - 1), Math.pow(0.88, j - 1)) *
                 (Math.exp(-3.51 * sk * dl) - Math.exp(-5.75 * sk * dl));
        }
    return s;
}

// The smallest harmonic height over base numbers 1..48 of the pitches
// folded into one octave.
function hoehe(cents) {
    var c = cents.slice().sort(function (a, b) { return a - b; });
    if (c.length === 0) return 0;
    var lo = c[0], f = [];
    for (var i = 0; i < c.length; i++) {
        var x = (c[i] - lo) % 1200;
        if (x < 0) x += 1200;
        var neu = true;
        for (var k = 0; k < f.length; k++) {
            var d = Math.abs(f[k] - x);
            if (d <= 3 || 1200 - d <= 3) { neu = false; break; }
        }
        if (neu) f.push(x);
    }
    if (f.length < 2) return 0;
    var best = Infinity;
    for (var m = 1; m <= 48; m++) {
        if (Math.log(m) / Math.LN2 > best) break;
        var strafe = 0, top = m;
        for (var j = 0; j < f.length; j++) {
            if (f[j] === 0) continue;
            var h = m * Math.pow(2, f[j] / 1200);
            var kk = Math.max(1, Math.round(h));
            var ab = 1200 * Math.log(kk / h) / Math.LN2;
            strafe += Math.min((ab / 18) * (ab / 18), 7);
            if (kk > top) top = kk;
        }
        var w = Math.log(top) / Math.LN2 + strafe / (f.length - 1);
        if (w < best) best = w;
    }
    return best;
}

var RUHE = {}, RUHE_N = 0;

function ruhe(cents, basis) {
    var b = basis === undefined ? 60 : basis;
    var c = (cents || []).slice().sort(function (x, y) { return x - y; });
    if (c.length < 2) return 1;
    var schluessel = b + ":" + c.map(function (x) { return Math.round(x * 100) / 100; }).join(",");
    if (Object.prototype.hasOwnProperty.call(RUHE, schluessel)) return RUHE[schluessel];
    var fq = c.map(function (x) { return 440 * Math.pow(2, (b + x / 100 - 69) / 12); });
    var sw = 0, sc = 0, sr = 0, sg = 0, paare = 0;
    for (var i = 0; i < c.length; i++)
        for (var j = i + 1; j < c.length; j++) {
            var d = c[j] - c[i];
            var w = i === 0 ? 1.5 : 1;
            sc += w * kosten(d);
            sw += w;
            sr += rauheit(fq[i], fq[j]);
            var m = ((d % 100) + 100) % 100;
            sg += Math.min(m, 100 - m);
            paare++;
        }
    var paar = sc / sw;
    var h = hoehe(c);
    var r0 = rauheit(440 * Math.pow(2, (60 - 69) / 12), 440 * Math.pow(2, (61 - 69) / 12));
    var rr = sr / paare / r0;
    var harm = __klemm01(0.5 * (paar - 2.6) / (8 - 2.6) + 0.5 * (h - 2.3) / (6 - 2.3));
    var rauh = __klemm01((rr - 0.25) / (0.9 - 0.25));
    var fremd = __klemm01(sg / paare / 30);
    var spezial = 0.65 * harm + 0.45 * rauh + 0.03 * fremd;
    var v = __klemm01((1 - spezial - 0.2) / (0.8 - 0.2));
    if (RUHE_N >= 512) { RUHE = {}; RUHE_N = 0; }
    RUHE[schluessel] = v;
    RUHE_N++;
    return v;
}

// ---- picture messages ----

// Kinds sent only when they differ from the last of their kind.
var BILD_NUR_NEU = { run: 1, bpm: 1, pos: 1, folge: 1, link: 1, mod: 1, slim: 1 };
var bildLetzt = {};

function bild() {
    var a = Array.prototype.slice.call(arguments);
    if (a[0] === "rt" && BILD_NUR_NEU[a[1]] === 1) {
        var t = JSON.stringify(a);
        if (bildLetzt[a[1]] === t) return;
        bildLetzt[a[1]] = t;
    }
    sag.apply(null, ["bild"].concat(a));
}

var undoTiefe = [0, 0];

function editoroffen() {
    bildLetzt = {};
    bild("holen");
    bild("rt", "run", laeuft ? 1 : 0);
    bild("rt", "bpm", bpm);
    bild("rt", "stand");
    alleStimmen().forEach(function (v) {
        bild("rt", "vox", "on", v.seq, v.stufe, v.k, v.n, Math.round((v.note + v.dev - wurzel()) * 10000) / 100, v.vel, v.bass);
    });
    bild("rt", "slim", 0);
    bild("p", "g_fremd", pv("g_fremd", 100));
    bild("p", "g_skala", pv("g_skala", 0));
    var namen = [];
    for (var i = 1; i <= 8; i++) namen.push(String(pv("t" + i + "_platz", 0)));
    bild.apply(null, ["rt", "afnamen"].concat(namen));
    bild("rt", "afplatz", 0, 0, 0);
    bild("rt", "undo", undoTiefe[0], undoTiefe[1]);
    bild("rt", "einsp", einsp);
    bild("rt", "sel", auswahl);
    klangLetzt = klangText(auswahl);
    bild("rt", "klang", auswahl, klangLetzt);
}

// Page commands.
function stage_kopieren() {}
function afwahl() {}
function mwuerfeln() {}
function nwuerfeln() {}
function rwuerfeln() {}
function avwuerfeln() {}
function skwuerfel() {}
function sk() {}
function rueckgaengig() {}
function wieder() {}
function szuletzt() {}
function kategorie() {}
function text() {}
function wahl() {}
function wahlfolge() {}
function fdrop() {}
function fplus() {}
function entf() {}
function fleeren() {}
function fentfwahl() {}
function froot() {}
function ftakte() {}
function fverschieb() {}
function zurueck() {}
function pwahl() {}
function pgruppe() {}
function pschritt() {}
function pname() {}
function pspeichern() {}
function ploeschen() {}
function loesche() {}
function akkordloeschen() {}
function akkordzurueck() {}
function akkordallezurueck() {}
function folge_schieben() {}
function folge_umkehren() {}
function schritt_mehr() {}
function stagewahl() {}
function vwahl() {}
function schloss() {}
