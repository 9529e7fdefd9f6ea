// Amblet, the chord partner: stages of scale degrees turned into chords of
// the current scale, sent as MPE notes. The script is four texts run as
// one: this one (parameters, values, MIDI out, the scale, start, presets,
// the calm measure and the pictures), amblet_akkord.js (chords and voices),
// amblet_folge.js (the stage sequencer, the MIDI input and the link) and
// amblet_begleit.js (chord announcements and accompaniment).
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
    var fw = folgeWurzel();
    if (fw !== null) return fw;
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
    // Built now so that no dice slice pays for the interval table.
    kostenTafel();
    ladeSkala(zahl("g_skala"));
    mpeSetup();
    bereitGeladen = 1;
    verbundStart();
}

function reagiere(id) {
    if (!bereitGeladen) return;
    if (id === "g_skala") {
        if (linkWurzel !== null) hinweis("Ladder from the link applies \u2013 the scale takes over as soon as the leader is silent");
        else { ladeSkala(zahl("g_skala")); sendeLeiter(false); }
    } else if (id === "g_sync" || id === "g_vleiter" || id === "g_begleiten" || id === "g_folgen") linkNeu();
    else if (id === "g_root" || id === "g_okt" || id === "g_fremd") sendeLeiter(false);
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
    else if (/^f(_|\d)/.test(id)) folgeTeilen();
    if (/^(s\d+_|a_|g_root|g_okt|g_fremd|g_skala|g_leiterwahl)/.test(id) && id !== "a_swing") klangMelden();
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
function afwahl() {}
function fdrop() {}
function fentfwahl() {}

// ---- deleted chord forms ----

// Form kinds taken out of every list, and one undo record shared by
// deletions and tile removals; "zurueck" weighs it against the scale
// sequence's edits by their numbers.
var akkordUndo = [], undoNr = 0;

function geloeschtNeu(neu) {
    geloescht = neu;
    geloeschtStand++;
    listenCache = {};
    klangLetzt = "";
    klangMelden();
}

function geloeschtMerken() {
    var kopie = {};
    for (var a in geloescht) kopie[a] = 1;
    legAuf(akkordUndo, { nr: ++undoNr, geloescht: kopie });
}

function artVon(name) { return String(name).replace(/\s*\(.*\)\s*$/, ""); }

// An entry of the current list by index, or a form kind by name.
function loesche(x) {
    var art = null;
    if (istZahl(x)) { var e = akkordListe()[Math.round(Number(x))]; if (e) art = e.art; }
    else if (x !== undefined && String(x) !== "") art = artVon(x);
    if (art === null || geloescht[art]) return;
    geloeschtMerken();
    var neu = {};
    for (var a in geloescht) neu[a] = 1;
    neu[art] = 1;
    geloeschtNeu(neu);
}

// The kind of the chord stage i plays now.
function akkordloeschen(i) {
    i = Math.round(Number(i));
    if (!(i >= 0 && i < 16) || !akkordModus(i)) return;
    var a = akkordVon(i, wertVon(i), false);
    if (a.name) loesche(a.name);
}

// The kind named, else the one deleted last, comes back.
function akkordzurueck(x) {
    var arten = Object.keys(geloescht);
    if (!arten.length) return;
    var art = x !== undefined && String(x) !== "" ? artVon(x) : null;
    if (art === null) {
        for (var r = akkordUndo.length - 1; r >= 0 && art === null; r--) {
            if (!akkordUndo[r].geloescht) continue;
            for (var k = 0; k < arten.length; k++) if (!akkordUndo[r].geloescht[arten[k]]) { art = arten[k]; break; }
        }
        if (art === null) art = arten[arten.length - 1];
    }
    if (!geloescht[art]) return;
    geloeschtMerken();
    var neu = {};
    for (var a in geloescht) if (a !== art) neu[a] = 1;
    geloeschtNeu(neu);
}

function akkordallezurueck() {
    if (!Object.keys(geloescht).length) return;
    geloeschtMerken();
    geloeschtNeu({});
}

// Before a tile leaves stage i its six values are kept.
function kachelMerken(i) {
    var w = {}, da = false;
    for (var c = 1; c <= 5; c++) { w[sid(i, "kc" + c)] = zahl(sid(i, "kc" + c)); da = da || w[sid(i, "kc" + c)] !== 0; }
    w[sid(i, "kper")] = zahl(sid(i, "kper"));
    if (da || w[sid(i, "kper")] !== 0) legAuf(akkordUndo, { nr: ++undoNr, werte: w });
}

function akkordUndoNehmen() {
    var z = akkordUndo.pop();
    if (z.geloescht) { geloeschtNeu(z.geloescht); return; }
    var w = {};
    for (var id in z.werte) if (!gesperrt(id)) w[id] = z.werte[id];
    schreibeViele(w);
}

// ---- locks ----

var SCHLOESSER = (function () {
    function je(felder) {
        var l = [];
        for (var n = 1; n <= 16; n++) felder.forEach(function (f) { l.push("s" + n + "_" + f); });
        return l;
    }
    function reihe(pre, n, felder) {
        var l = [];
        for (var i = 1; i <= n; i++) felder.forEach(function (f) { l.push(pre + i + f); });
        return l;
    }
    return [
        { id: "ton", n: "Harmony", p: "g_lock_ton", m: ["g_skala", "g_root", "g_okt", "g_fremd"] },
        { id: "verbund", n: "Link", p: "g_lock_verbund", m: ["g_sync", "g_begleiten"] },
        { id: "folge", n: "Scale sequence", p: "g_lock_folge",
          m: ["f_an", "f_len"].concat(reihe("f", 8, ["_skala", "_root", "_takte"])) },
        { id: "toene", n: "Notes", p: "g_lock_toene",
          m: je(["stufe", "skip", "okt", "umk"]).concat(["a_wand", "a_weite", "a_dichte", "g_leiterwahl"]) },
        { id: "rhythmus", n: "Rhythm", p: "g_lock_rhythmus",
          m: je(["pulse", "gate", "ratchet", "chance", "akku", "slide"]).concat(
              ["a_len", "a_teiler", "a_swing", "a_ordnung", "a_akkuzufall", "a_polytempo"]) },
        { id: "anschlag", n: "Velocity", p: "g_lock_anschlag", m: je(["vel"]).concat(["a_vmin", "a_vmax", "a_leiser"]) },
        { id: "akkord", n: "Chords", p: "g_lock_akkord",
          m: je(["sprung", "stufn", "kc1", "kc2", "kc3", "kc4", "kc5", "kper"]).concat(
              ["a_sprung", "a_stufn", "a_prim", "a_weit", "a_bass", "a_spreiz", "a_schw", "a_schwart", "a_faech",
               "a_faechr", "a_akvon", "a_glatt", "t_len"], reihe("t", 8, ["_platz", "_takte"])) },
        { id: "mod", n: "Modulation", p: "g_lock_mod",
          m: ["m1_dest", "m1_len", "m1_div", "m1_ramp"].concat(reihe("m1s", 8, [""])) }
    ];
})();

var SCHLOSS_VON = {};
SCHLOESSER.forEach(function (g, i) { g.m.forEach(function (id) { SCHLOSS_VON[id] = i; }); });

var AUSSER = {};
__AMBLET.presets.ausser.forEach(function (k) { AUSSER[k] = 1; });

var GANZZAHL = {};
__AMBLET.params.forEach(function (q) { GANZZAHL[q.id] = q.typ !== 0 || q.id === "g_skala"; });

function schlossZu(g) { return ein(SCHLOESSER[g].p); }

function gesperrt(id) {
    var g = SCHLOSS_VON[id];
    return g !== undefined && schlossZu(g);
}

function schlossIndex(name) {
    for (var i = 0; i < SCHLOESSER.length; i++) if (SCHLOESSER[i].id === name) return i;
    return -1;
}

function schloss(name, v) {
    var g = schlossIndex(String(name));
    if (g < 0) return;
    setze(SCHLOESSER[g].p, v === undefined ? (schlossZu(g) ? 0 : 1) : (Number(v) ? 1 : 0));
}

function undNamen(l) {
    if (l.length < 2) return l.join("");
    return l.slice(0, -1).join(", ") + " and " + l[l.length - 1];
}

// ---- writing many values at once ----

var folgeNeu = false;

// Writes the values of w (id → value) and does the follow-up work once.
function schreibeViele(w) {
    var n = 0, skalaNeu = false, spreiz = false, lane = false;
    stillePresets = true;
    try {
        for (var id in w) {
            if (!Object.prototype.hasOwnProperty.call(w, id)) continue;
            p(id, w[id]);
            n++;
            if (id === "g_skala") skalaNeu = true;
            else if (id === "a_spreiz") spreiz = true;
            else if (/^m1/.test(id)) lane = true;
            else if (/^f/.test(id)) folgeNeu = true;
        }
    } finally {
        stillePresets = false;
    }
    if (!n || !bereitGeladen) return n;
    if (skalaNeu && linkWurzel === null && folgeAktiv === null) ladeSkala(zahl("g_skala"));
    if (folgeNeu) folgeTeilen();
    if (spreiz) nachstimmenBald();
    if (lane && !laeuft) laneRechne(-Infinity);
    if (stufe >= laenge()) stufe = 0;
    ord.perm = null;
    klangLetzt = "";
    klangMelden();
    return n;
}

// Every value that differs, leaving locked groups alone.
function zurueckschreiben(werte) {
    var w = {};
    for (var id in werte)
        if (Object.prototype.hasOwnProperty.call(werte, id) && !gesperrt(id) && Math.abs(zahl(id) - werte[id]) > 1e-9)
            w[id] = werte[id];
    return schreibeViele(w);
}

// ---- undo ----

var UNDO_MAX = 20;
var undoStapel = [], redoStapel = [];
var presetWahl = 0, presetWahlName = __AMBLET.presets.werk[0].n;

function zustand(name) {
    var w = {};
    for (var k = 0; k < KONFIG.params.length; k++) {
        var id = KONFIG.params[k];
        if (!AUSSER[id]) w[id] = zahl(id);
    }
    return { n: name, w: w, p: presetWahl, pn: presetWahlName };
}

function undoMelden() {
    undoTiefe = [undoStapel.length, redoStapel.length];
    bild("rt", "undo", undoTiefe[0], undoTiefe[1]);
}

function legAuf(stapel, z) {
    stapel.push(z);
    if (stapel.length > UNDO_MAX) stapel.shift();
}

function merkeUndo(name) {
    legAuf(undoStapel, zustand(name));
    redoStapel = [];
    gesteLetzt = null;
    undoMelden();
}

function stapelTausch(von, nach, leer) {
    if (!von.length) { hinweis(leer); return; }
    uebergangEnde();
    var z = von.pop();
    legAuf(nach, zustand(z.n));
    zurueckschreiben(z.w);
    presetWahl = z.p;
    presetWahlName = z.pn;
    gesteLetzt = null;
    undoMelden();
}

function rueckgaengig() { stapelTausch(undoStapel, redoStapel, "Nothing to undo"); }
function wieder() { stapelTausch(redoStapel, undoStapel, "Nothing to redo"); }

// A mouse gesture on the page: one step when something changed; gestures
// ending within 400 ms of the last merge into its step.
var gesteVorher = null, gesteLetzt = null;

function maus(v) {
    if (Number(v)) { gesteVorher = zustand("Edit"); return; }
    if (!gesteVorher) return;
    var vorher = gesteVorher, jetzt = Date.now();
    gesteVorher = null;
    var anders = false;
    for (var id in vorher.w) if (Math.abs(zahl(id) - vorher.w[id]) > 1e-9) { anders = true; break; }
    if (!anders) return;
    if (gesteLetzt !== null && jetzt - gesteLetzt <= 400 && undoStapel.length) { gesteLetzt = jetzt; return; }
    legAuf(undoStapel, vorher);
    redoStapel = [];
    gesteLetzt = jetzt;
    undoMelden();
}

// ---- presets ----

function presetAlle() { return __AMBLET.presets.werk.concat(eigene); }

// Loads preset i; vomBus leaves the link values alone.
function preset(i, vomBus) {
    var liste = presetAlle();
    var n = Math.round(Number(i));
    if (!(n >= 0 && n < liste.length)) return;
    var pr = liste[n], w = pr.w || {}, std = __AMBLET.presets.std;
    var ziel = {}, anzahl = 0, gehalten = 0, gruppen = {};
    for (var k = 0; k < KONFIG.params.length; k++) {
        var id = KONFIG.params[k];
        if (AUSSER[id]) continue;
        if (vomBus && (id === "g_sync" || id === "g_begleiten")) continue;
        var v = Number(Object.prototype.hasOwnProperty.call(w, id) ? w[id] : std[k]);
        if (!isFinite(v) || Math.abs(zahl(id) - v) <= 1e-9) continue;
        if (gesperrt(id)) { gehalten++; gruppen[SCHLOSS_VON[id]] = 1; continue; }
        ziel[id] = v;
        anzahl++;
    }
    if (anzahl) merkeUndo(pr.n);
    presetWahl = n;
    presetWahlName = pr.n;
    var kommt = anzahl > 0 && uebergangPlanen(ziel, pr.n);
    var t = "Preset \u201c" + pr.n + "\u201d " + (kommt ? "coming" : "loaded") + " \u00b7 " + anzahl + " values";
    if (gehalten) {
        var namen = [];
        for (var g = 0; g < SCHLOESSER.length; g++) if (gruppen[g]) namen.push(SCHLOESSER[g].n);
        t += " \u00b7 " + undNamen(namen) + " locked (" + gehalten + " values unchanged)";
    }
    if (bereitGeladen) hinweis(t);
}

var WERK_NAMEN = {};
__AMBLET.presets.werk.forEach(function (q) { WERK_NAMEN[q.n] = 1; });

// A free name for an own preset: factory names never, own ones numbered.
function eigenerName(roh) {
    var n = String(roh === undefined ? "" : roh).replace(/,/g, "\u00b7").replace(/^\*/, "").trim();
    if (!n) n = "Preset";
    if (WERK_NAMEN[n]) n = "Copy of " + n;
    function frei(x) {
        if (WERK_NAMEN[x]) return false;
        for (var i = 0; i < eigene.length; i++) if (eigene[i].n === x) return false;
        return true;
    }
    if (frei(n)) return n;
    for (var z = 2; ; z++) if (frei(n + " " + z)) return n + " " + z;
}

var PRESETDATEI = "amblet_presets.json";
var dateiText = null, geloeschtePresets = [];

function stempel() {
    var d = new Date(Date.now());
    function zz(x) { return (x < 10 ? "0" : "") + x; }
    return "" + d.getUTCFullYear() + zz(d.getUTCMonth() + 1) + zz(d.getUTCDate()) + zz(d.getUTCHours()) +
        zz(d.getUTCMinutes()) + zz(d.getUTCSeconds());
}

function dateiLesen(pfad) {
    var f = new File(pfad, "read");
    if (!f.isopen) return null;
    var t = f.eof > 0 ? f.readstring(f.eof) : "";
    f.close();
    return t;
}

function dateiSchreiben(pfad, text) {
    var f = new File(pfad, "write");
    if (!f.isopen) return false;
    f.position = 0;
    for (var i = 0; i < text.length; i += 8000) f.writestring(text.substr(i, 8000));
    f.eof = f.position;
    f.close();
    return dateiLesen(pfad) === text;
}

// Copies the file beside itself under a free name of the given kind.
function sicherungsKopie(text, art) {
    var basis = PRESETDATEI.replace(/\.json$/, "") + "-" + art + "-" + stempel();
    var name = basis + ".json";
    for (var z = 1; z <= 999 && dateiLesen(name) !== null; z++) name = basis + "-" + z + ".json";
    dateiSchreiben(name, text);
    return name;
}

function eigeneSichern() {
    var jetzt = dateiLesen(PRESETDATEI);
    if (jetzt !== null && dateiText !== null && jetzt !== dateiText) {
        hinweis("The file has changed. Nothing was saved. Reopen the device to load the current list.");
        return false;
    }
    if (jetzt !== null) {
        var heil = true;
        try { JSON.parse(jetzt); } catch (e) { heil = false; }
        sicherungsKopie(jetzt, heil ? "before-save" : "damaged");
    }
    var neu = JSON.stringify({ eigene: eigene, geloescht: geloeschtePresets });
    if (!dateiSchreiben(PRESETDATEI, neu)) {
        if (jetzt !== null) dateiSchreiben(PRESETDATEI, jetzt);
        return false;
    }
    dateiText = neu;
    return true;
}

var pnameText = "";
function pname(t) { pnameText = String(t === undefined ? "" : t); }

function pspeichern(roh) {
    var n = eigenerName(roh === undefined ? pnameText : roh);
    var werte = {};
    for (var k = 0; k < KONFIG.params.length; k++) {
        var id = KONFIG.params[k];
        if (!AUSSER[id]) werte[id] = zahl(id);
    }
    var alt = eigene.slice();
    eigene.push({ n: n, b: "", w: werte });
    if (!eigeneSichern()) { eigene = alt; return; }
    presetWahl = __AMBLET.presets.werk.length + eigene.length - 1;
    presetWahlName = n;
    hinweis("Preset \u201c" + n + "\u201d saved");
}

function ploeschen(i) {
    var n = Math.round(Number(i)) - __AMBLET.presets.werk.length;
    if (!(n >= 0 && n < eigene.length)) return;
    var alt = eigene.slice(), altG = geloeschtePresets.slice();
    var weg = eigene.splice(n, 1)[0];
    geloeschtePresets.push({ n: weg.n, b: weg.b, w: weg.w, zeit: stempel() });
    if (!eigeneSichern()) { eigene = alt; geloeschtePresets = altG; }
}

// ---- transition ----

var GLEITEND = /^(s\d+_chance|m1s\d|g_fremd|a_spreiz|a_schw|a_faech|a_leiser)$/;
var UEBERGANG_TAKTE = [0, 1, 2, 4, 8, 0];
var uebergang = null;

function naechsteTaktlinie(k) {
    var u = ursprung >= 0 ? ursprung : 0;
    return u + Math.ceil((k - u) / taktLaenge) * taktLaenge;
}

// True when the target comes over bars; otherwise it applies now.
function uebergangPlanen(ziel, name) {
    uebergangEnde();
    var art = ganz("g_uebergang", 0, 5);
    if (art === 0 || !laeuft || letzterTick < 0) { schreibeViele(ziel); return false; }
    var t0 = naechsteTaktlinie(letzterTick + 1);
    var von = {};
    for (var id in ziel) if (GLEITEND.test(id)) von[id] = zahl(id);
    uebergang = { ziel: ziel, von: von, name: name, t0: t0, t1: t0 + UEBERGANG_TAKTE[art] * taktLaenge };
    return true;
}

function uebergangEnde() {
    if (!uebergang) return;
    var u = uebergang;
    uebergang = null;
    var w = {};
    for (var id in u.ziel) if (!gesperrt(id)) w[id] = u.ziel[id];
    schreibeViele(w);
    hinweis("Transition done: \u201c" + u.name + "\u201d");
}

function uebergangTick(k) {
    var u = uebergang;
    if (!u || k < u.t0) return;
    if (ganz("g_uebergang", 0, 5) === 0 || k >= u.t1) { uebergangEnde(); return; }
    if ((k - u.t0) % 24) return;
    var f = (k - u.t0) / (u.t1 - u.t0), w = {};
    for (var id in u.von) {
        if (gesperrt(id)) continue;
        var v = u.von[id] + (u.ziel[id] - u.von[id]) * f;
        w[id] = GANZZAHL[id] ? Math.round(v) : v;
    }
    schreibeViele(w);
}

// ---- scale sequence ----

var folgeAktiv = null;

function folgeZeile(r) {
    return { s: ganz("f" + (r + 1) + "_skala", 0, 408), w: ganz("f" + (r + 1) + "_root", 0, 11),
             t: ganz("f" + (r + 1) + "_takte", 1, 16) };
}

function folgeSkalaTick(k) {
    if (!ein("f_an") || linkWurzel !== null) {
        if (folgeAktiv !== null) { folgeAktiv = null; ladeSkala(zahl("g_skala")); }
        return;
    }
    var u = ursprung >= 0 ? ursprung : 0;
    if (taktLaenge > 96 && (k - u + 96) % taktLaenge === 0) folgeVorab();
    if ((k - u) % taktLaenge) return;
    var n = ganz("f_len", 1, 8);
    if (folgeAktiv === null || folgeNeu) { folgeAktiv = { r: 0, takt: 0 }; folgeNeu = false; }
    else if (folgeAktiv.bald) folgeAktiv.bald = false;
    else if (++folgeAktiv.takt >= folgeZeile(folgeAktiv.r).t) { folgeAktiv.takt = 0; folgeAktiv.r = (folgeAktiv.r + 1) % n; }
    if (folgeAktiv.r >= n) folgeAktiv.r = 0;
    if (folgeAktiv.takt === 0) {
        var z = folgeZeile(folgeAktiv.r);
        ladeSkala(z.s);
        bild("rt", "folge", folgeAktiv.r + 1, n);
        sendeLeiter(false);
    }
    if (folgeTeilt()) busAus("lage", ICH.id, folgeAktiv.r + 1, folgeAktiv.takt + 1, Math.round(moduloPos(u, taktLaenge) / taktLaenge * 1000) / 1000);
}

// The row that starts at the coming bar line, or null when the row stays.
function folgeKommend() {
    if (folgeAktiv === null || folgeNeu) return null;
    var n = ganz("f_len", 1, 8);
    if (folgeAktiv.bald) return folgeAktiv.r % n;
    if (folgeAktiv.takt + 1 < folgeZeile(folgeAktiv.r).t) return null;
    return (folgeAktiv.r + 1) % n;
}

// 96 ticks before a row change the leading device announces the coming scale.
function folgeVorab() {
    var r = folgeKommend();
    if (r === null) return;
    var z = folgeZeile(r), s = __AMBLET.skalen.skalen[klemm(z.s, 0, __AMBLET.skalen.skalen.length - 1)];
    sendeLeiter(false, 96, macheSkala(s.c.slice(), s.n, klemm(z.s, 0, __AMBLET.skalen.skalen.length - 1)), z.w + 12 * (ganz("g_okt", 0, 8) + 2));
}

// ---- sharing the scale sequence ----

var folgeGeteilt = "";

function folgeTeilt() { return bereitGeladen && ganz("g_sync", 0, 3) !== 0 && sendet() && !(maestro && folgen()); }

// On, length, eight rows of scale, root and bars, and four zeros.
function folgeWerte() {
    var w = [ein("f_an") ? 1 : 0, ganz("f_len", 1, 8)];
    for (var r = 0; r < 8; r++) { var z = folgeZeile(r); w.push(z.s, z.w, z.t); }
    return w.concat([0, 0, 0, 0]);
}

function folgeTeilen(erzwingen) {
    if (!folgeTeilt()) { folgeGeteilt = ""; return; }
    var w = folgeWerte(), text = w.join(" ");
    if (!erzwingen && text === folgeGeteilt) return;
    folgeGeteilt = text;
    busAus.apply(null, ["folge", ICH.id].concat(w));
}

function folgeStand(frager) {
    if (folgeTeilt()) busAus.apply(null, ["stand", frager, Date.now() - Date.UTC(2026, 0, 1), ICH.id].concat(folgeWerte()));
}

// A restart begins the sequence again with its first row.
function folgeSkalaStart(k) {
    folgeAktiv = null;
    folgeSkalaTick(k);
}

function folgeWurzel() {
    if (folgeAktiv === null) return null;
    return folgeZeile(folgeAktiv.r).w + 12 * (ganz("g_okt", 0, 8) + 2);
}

// Every tick: transitions, the scale sequence and drift.
function merkTick(k) {
    verbundTick(k);
    uebergangTick(k);
    folgeSkalaTick(k);
    driftTick(k);
}

// ---- dice ----

function zufallGanz(n) { return Math.floor(Math.random() * n); }

function waehleNach(tafel) {
    var r = Math.random(), s = 0;
    for (var i = 0; i < tafel.length; i++) { s += tafel[i][1]; if (r < s) return tafel[i][0]; }
    return tafel[tafel.length - 1][0];
}

function wuerfelGesperrt(g) {
    if (!schlossZu(g)) return false;
    hinweis(SCHLOESSER[g].n + " locked \u2013 nothing rolled");
    return true;
}

// Calm of stage i's chord at value v (plus its accumulator) against the root.
function stufeRuhe(i, v) {
    var a = akkordVon(i, v + (akku[i] || 0), false);
    return ruhe(a.noten.map(function (x) { return fremd(x * dehnung(), fremdFaktor()); }), wurzel());
}

// Mean calm of the sounding stages with the given values and skips.
function stufenRuhe(werte, skips) {
    var s = 0, n = 0;
    for (var i = 0; i < werte.length; i++) {
        if (skips[i]) continue;
        s += stufeRuhe(i, werte[i]);
        n++;
    }
    return n ? s / n : 0;
}

function musterTeil(c, i) { return i < c.werte.length && !c.skips[i] ? stufeRuhe(i, c.werte[i]) : null; }

// One dice job at a time, one stage of one candidate per slice and a 1 ms
// pause between: the script's clock is virtual, so a slice is counted, not
// timed. teil(c, i) gives the calm of stage i of candidate c, or null when
// the stage is silent.
var wuerfelJob = null;

function wuerfelStarten(anzahl, kandidat, teil, fertig) {
    if (wuerfelJob) return;
    var L = laenge();
    var job = { i: 0, s: 0, c: null, summe: 0, n: 0, best: null, bestWert: -Infinity };
    wuerfelJob = job;
    function scheibe() {
        if (job.c === null) { job.c = kandidat(job.i); job.s = 0; job.summe = 0; job.n = 0; }
        var r = teil(job.c, job.s);
        if (r !== null) { job.summe += r; job.n++; }
        if (++job.s >= L) {
            var w = (job.n ? job.summe / job.n : 0) + Math.random() * 0.02;
            if (w > job.bestWert) { job.bestWert = w; job.best = job.c; }
            job.c = null;
            job.i++;
        }
        if (job.i < anzahl) { new Task(scheibe).schedule(1); return; }
        new Task(function () { wuerfelJob = null; fertig(job.best, job.bestWert); }).schedule(1);
    }
    new Task(scheibe).schedule(1);
}

function musterKandidat(dichte) {
    var L = laenge(), weite = ganz("a_weite", 1, 24), werte = [], skips = [];
    var modus = akkordModus(0), M = modus ? stufenListe(0).length : 0;
    for (var i = 0; i < L; i++) {
        var v;
        if (i === 0) v = modus ? zufallGanz(M) : 0;
        else {
            var d = Math.round((Math.random() + Math.random() - 1) * weite);
            if (modus) { var g = Math.min(weite, M); v = klemm(werte[i - 1] + klemm(d, -g, g), 0, M - 1); }
            else v = klemm(werte[i - 1] + d, -7, 14);
        }
        werte.push(v);
        skips.push(i > 0 && Math.random() >= dichte ? 1 : 0);
    }
    return { werte: werte, skips: skips };
}

function musterSchreiben(c, mitSkips, name) {
    merkeUndo(name);
    var w = {};
    for (var i = 0; i < c.werte.length; i++) {
        if (!gesperrt(sid(i, "stufe"))) w[sid(i, "stufe")] = c.werte[i];
        if (mitSkips && !gesperrt(sid(i, "skip"))) w[sid(i, "skip")] = c.skips[i];
    }
    schreibeViele(w);
}

var TOENE = 3, RHYTHMUS = 4, ANSCHLAG = 5, TON = 0;

function mwuerfeln() {
    if (wuerfelGesperrt(TOENE)) return;
    var dichte = klemm(zahl("a_dichte"), 0, 100) / 100;
    wuerfelStarten(12, function () { return musterKandidat(dichte); }, musterTeil,
                   function (c) { musterSchreiben(c, true, "Dice pattern"); });
}

function nwuerfeln() {
    if (wuerfelGesperrt(TOENE)) return;
    var skips = [];
    for (var i = 0; i < laenge(); i++) skips.push(uebersprungen(i) ? 1 : 0);
    wuerfelStarten(12, function () { var c = musterKandidat(1); c.skips = skips; return c; }, musterTeil,
                   function (c) { musterSchreiben(c, false, "Roll chords"); });
}

function skwuerfel() {
    if (wuerfelGesperrt(TON)) return;
    var sichtbar = [];
    for (var i = 0; i < __AMBLET.skalen.skalen.length; i++) if (skalaSichtbar(i)) sichtbar.push(i);
    var L = laenge(), werte = [], skips = [];
    for (var s = 0; s < L; s++) { werte.push(ganz(sid(s, "stufe"), -24, 36)); skips.push(uebersprungen(s) ? 1 : 0); }
    var alt = skala;
    wuerfelStarten(6, function () { return sichtbar[zufallGanz(sichtbar.length)]; },
                   function (k, i) {
                       if (skips[i]) return null;
                       ladeSkala(k);
                       var r = stufeRuhe(i, werte[i]);
                       skala = alt;
                       listenCache = {};
                       return r;
                   },
                   function (k, wert) {
                       merkeUndo("Dice scale");
                       schreibeViele({ g_skala: k });
                       var r = klemm(wert, 0, 1);
                       hinweis("Scale rolled: " + __AMBLET.skalen.skalen[k].n + " \u00b7 calm " + stufenRuheJetzt(r));
                   });
}

function stufenRuheJetzt(r) {
    var L = laenge(), werte = [], skips = [];
    for (var s = 0; s < L; s++) { werte.push(ganz(sid(s, "stufe"), -24, 36)); skips.push(uebersprungen(s) ? 1 : 0); }
    return stufenRuhe(werte, skips).toFixed(2);
}

function skalaSichtbar(i) {
    if (!SICHTBAR) {
        SICHTBAR = {};
        for (var t = 0; t < __AMBLET.tonleiter.nsk; t++)
            String(__AMBLET.tonleiter["sk" + t]).split("\u00a6").forEach(function (e) {
                SICHTBAR[Number(e.split("|")[0])] = 1;
            });
    }
    return SICHTBAR[i] === 1;
}
var SICHTBAR = null;

var PULS_W = [[1, 0.6], [2, 0.2], [3, 0.12], [4, 0.08]];
var GATE_W = [[2, 0.65], [1, 0.15], [3, 0.10], [4, 0.06], [0, 0.04]];
var RATSCHE_W = [[1, 0.75], [2, 0.15], [3, 0.07], [4, 0.03]];

function rwuerfeln() {
    if (wuerfelGesperrt(RHYTHMUS)) return;
    merkeUndo("Dice rhythm");
    var w = {};
    for (var i = 0; i < laenge(); i++) {
        var t = {};
        t.pulse = waehleNach(PULS_W);
        t.gate = waehleNach(GATE_W);
        t.ratchet = waehleNach(RATSCHE_W);
        t.chance = Math.random() < 0.7 ? 100 : 40 + 5 * zufallGanz(12);
        var skip = i > 0 && Math.random() < 0.08 ? 1 : 0;
        for (var f in t) if (!gesperrt(sid(i, f))) w[sid(i, f)] = t[f];
        if (!gesperrt(sid(i, "skip"))) w[sid(i, "skip")] = skip;
    }
    schreibeViele(w);
}

function avwuerfeln() {
    if (wuerfelGesperrt(ANSCHLAG)) return;
    merkeUndo("Dice velocity");
    var lo = ganz("a_vmin", 1, 127), hi = ganz("a_vmax", 1, 127), w = {};
    if (lo > hi) { var x = lo; lo = hi; hi = x; }
    for (var i = 0; i < 16; i++) w[sid(i, "vel")] = lo + zufallGanz(hi - lo + 1);
    schreibeViele(w);
}

// ---- drift ----

var DRIFT_TAKTE = [0, 1, 2, 4, 8];

function driftTick(k) {
    var art = ganz("a_wand", 0, 4);
    var u = ursprung >= 0 ? ursprung : 0;
    if (!art || schlossZu(TOENE) || k <= u || (k - u) % (DRIFT_TAKTE[art] * taktLaenge)) return;
    var L = laenge(), werte = [], skips = [], wahl = [];
    for (var i = 0; i < L; i++) {
        werte.push(ganz(sid(i, "stufe"), -24, 36));
        skips.push(uebersprungen(i) ? 1 : 0);
        if (!skips[i]) { wahl.push([i, 1]); wahl.push([i, -1]); }
    }
    var vorher = stufenRuhe(werte, skips);
    for (var v = 0; v < 3 && wahl.length; v++) {
        var m = wahl.splice(zufallGanz(wahl.length), 1)[0], s = m[0];
        var neu = werte.slice(), modus = akkordModus(s);
        neu[s] = modus ? klemm(neu[s] + m[1], 0, stufenListe(s).length - 1) : klemm(neu[s] + m[1], -7, 14);
        if (neu[s] === werte[s]) continue;
        if (stufenRuhe(neu, skips) >= vorher) { var w = {}; w[sid(s, "stufe")] = neu[s]; schreibeViele(w); return; }
    }
}

// ---- stage tools ----

var STUFENFELDER = ["stufe", "sprung", "stufn", "kc1", "kc2", "kc3", "kc4", "kc5", "kper", "okt", "umk", "vel",
                    "pulse", "gate", "ratchet", "chance", "akku", "slide", "skip"];

function stufenWerte(i) {
    var w = {};
    STUFENFELDER.forEach(function (f) { w[f] = zahl(sid(i, f)); });
    return w;
}

function stufenSchreiben(ziel, name) {
    merkeUndo(name);
    var w = {};
    for (var id in ziel) if (!gesperrt(id) && Math.abs(zahl(id) - ziel[id]) > 1e-9) w[id] = ziel[id];
    schreibeViele(w);
}

function folgeNeuOrdnen(perm, name) {
    var L = laenge(), alt = [], ziel = {};
    for (var i = 0; i < L; i++) alt.push(stufenWerte(i));
    for (var j = 0; j < L; j++) STUFENFELDER.forEach(function (f) { ziel[sid(j, f)] = alt[perm(j, L)][f]; });
    stufenSchreiben(ziel, name);
}

function folge_schieben(d) {
    var r = Number(d) > 0;
    folgeNeuOrdnen(function (j, L) { return r ? (j + L - 1) % L : (j + 1) % L; }, "Shift stages");
}

function folge_umkehren() {
    folgeNeuOrdnen(function (j, L) { return L - 1 - j; }, "Reverse stages");
}

function stage_kopieren(von, nach) {
    var a = Math.round(Number(von)) - 1, b = Math.round(Number(nach)) - 1;
    if (!(a >= 0 && a < 16 && b >= 0 && b < 16) || a === b) return;
    var w = stufenWerte(a), ziel = {};
    STUFENFELDER.forEach(function (f) { ziel[sid(b, f)] = w[f]; });
    stufenSchreiben(ziel, "Copy stage");
    stagewahl(b + 1);
}

function schritt_mehr(n) {
    var d = Math.round(Number(n));
    if (!isFinite(d)) return;
    stufenSchreiben({ a_len: klemm(laenge() + d, 1, 16) }, "More steps");
}

function einsp_kipp(s) {
    if (s !== undefined && isFinite(Number(s))) stagewahl(s);
    einsp = einsp ? 0 : 1;
    bild("rt", "einsp", einsp);
}

function stagewahl(s) {
    var i = Math.round(Number(s)) - 1;
    if (!(i >= 0 && i < 16)) return;
    auswahl = i;
    bild("rt", "sel", auswahl);
    klangLetzt = "";
    klangMelden();
}

// ---- the page's preset menu ----

var presetGruppe = 0;

// Preset numbers of group g: its list, every preset, or the own ones.
function gruppenListe(g) {
    var gr = __AMBLET.presets.gruppen[g], n = __AMBLET.presets.werk.length, l = [];
    if (!gr) return l;
    if (gr.alle) { for (var i = 0; i < n + eigene.length; i++) l.push(i); }
    else if (gr.eigene) { for (var j = 0; j < eigene.length; j++) l.push(n + j); }
    else l = gr.i.slice();
    return l;
}

// The menu rows of group g: {i, n} per preset; "All" puts every other
// group under a heading row {k} of its own, the first group's starred.
function presetMenue(g) {
    var gr = __AMBLET.presets.gruppen, rows = [], erste = true;
    function name(i) { var a = presetAlle()[i]; return a ? a.n : ""; }
    function zeilen(h) { gruppenListe(h).forEach(function (i) { rows.push({ i: i, n: name(i) }); }); }
    if (!gr[g]) return rows;
    if (!gr[g].alle) { zeilen(g); return rows; }
    for (var h = 0; h < gr.length; h++) {
        if (gr[h].alle || !gruppenListe(h).length) continue;
        rows.push({ k: (erste ? "* " : "") + gr[h].n });
        erste = false;
        zeilen(h);
    }
    return rows;
}

function pgruppe(g) {
    var n = Math.round(Number(g));
    if (n >= 0 && n < __AMBLET.presets.gruppen.length) presetGruppe = n;
}

function pwahl(i) { preset(i); }

// The next or previous preset of the current group, wrapping.
function pschritt(d) {
    var l = gruppenListe(presetGruppe);
    if (!l.length) return;
    var k = l.indexOf(presetWahl), r = Number(d) < 0 ? -1 : 1;
    preset(l[k < 0 ? (r > 0 ? 0 : l.length - 1) : (k + r + l.length) % l.length]);
}
