// Mumbel, the gesture looper: a harp gesture (degree across, pressure up,
// shift for legato) is recorded into one of four tracks, looped in bars of
// the host transport and played back as MPE (one note per channel 2..16,
// per-note bend and pressure), transformed per pass.
// Outlets: 0 MIDI, one byte per call; 1 the bus (clock and follower words).

var TPB = 192;                 // ticks per quarter note
var SPUREN = 4;
var MAX_STIMMEN = 15;
var BENDS = [12, 24, 48, 96];
var LAENGEN = [1, 2, 4, 8];    // bars per loop
var RASTER = [0, 192, 96, 48, 64];
var DEHNEN = [0.5, 1, 2];
var SPAET_MS = 30;
var QUELLE = 'QIV_Mumbel';
var B64 = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.';
var LEER_SPUR = 'M10000';
var NOTENNAMEN = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

var PARAMS = [
    { id: 'v_lauf', name: 'Run', min: 0, max: 1, init: 1 },
    { id: 'v_laenge', name: 'Loop length', min: 0, max: 3, init: 1 },
    { id: 'v_spur', name: 'Track', min: 0, max: 3, init: 0 },
    { id: 'v_grundton', name: 'Root', min: 0, max: 11, init: 0 },
    { id: 'v_folgen', name: 'Follow Maestrel', min: 0, max: 1, init: 1 },
    { id: 'v_vorz', name: 'Count-in', min: 0, max: 1, init: 1 },
    { id: 'v_haelt', name: 'Hold', min: 0, max: 1, init: 0 },
    { id: 'v_eingang', name: 'MIDI input', min: 0, max: 1, init: 0 },
    { id: 'v_taste', name: 'Key = offset', min: 0, max: 1, init: 0 },
    { id: 'v_bend', name: 'Bend range', min: 0, max: 3, init: 2 },
    { id: 'v_tuning', name: 'Tuning', min: 0, max: 1, init: 0 },
    { id: 'v_stumm1', name: 'Mute 1', min: 0, max: 1, init: 0 },
    { id: 'v_stumm2', name: 'Mute 2', min: 0, max: 1, init: 0 },
    { id: 'v_stumm3', name: 'Mute 3', min: 0, max: 1, init: 0 },
    { id: 'v_stumm4', name: 'Mute 4', min: 0, max: 1, init: 0 },
    { id: 'v_versatz', name: 'Offset', min: -24, max: 24, init: 0 },
    { id: 'v_weite', name: 'Step width', min: 1, max: 3, init: 1 },
    { id: 'v_dehnen', name: 'Stretch', min: 0, max: 2, init: 1 },
    { id: 'v_richtung', name: 'Direction', min: 0, max: 2, init: 0 },
    { id: 'v_raster', name: 'Quantize', min: 0, max: 4, init: 0 },
    { id: 'v_spiegel', name: 'Mirror', min: 0, max: 1, init: 0 },
    { id: 'v_glaetten', name: 'Smooth', min: 0, max: 100, init: 0 },
    { id: 'v_streuen', name: 'Scatter', min: 0, max: 100, init: 0 },
    { id: 'v_fa', name: 'Loop from', min: 0, max: 100, init: 0 },
    { id: 'v_fb', name: 'Loop to', min: 0, max: 100, init: 100 },
    { id: 'v_skala', name: 'Scale', min: 0, max: 408, init: 0 },
    { id: 'v_okt', name: 'Octave', min: -3, max: 3, init: 0 }
];
var SPEC = {};
var V = {};
(function () {
    for (var i = 0; i < PARAMS.length; i++) {
        SPEC[PARAMS[i].id] = PARAMS[i];
        V[PARAMS[i].id] = PARAMS[i].init;
    }
    V.v_spur = 1; // the script counts tracks 1..4
})();

// Values a preset sets; the rest belong to the performer.
var PRESET_IDS = ['v_laenge', 'v_grundton', 'v_tuning', 'v_stumm1', 'v_stumm2', 'v_stumm3', 'v_stumm4',
    'v_versatz', 'v_weite', 'v_dehnen', 'v_richtung', 'v_raster', 'v_spiegel', 'v_glaetten', 'v_streuen',
    'v_fa', 'v_fb', 'v_skala', 'v_okt'];

var bereitet = false;
var laeuft = false;
var tempoBpm = 120;
var takt = [4, 4];
var eigeneSpur = [false, false, false, false, false];
var werkPresets = [];
var skalen = null;
var presetName = '';

function klemme(v, a, b) { return v < a ? a : (v > b ? b : v); }
function istZahl(v) { var d = Number(v); return v !== null && v !== '' && v !== undefined && isFinite(d); }
function bus() { Function.prototype.apply.call(outlet, null, [1].concat(Array.prototype.slice.call(arguments))); }
function bild() { var o = patcher.getnamed('bild'); o.message.apply(o, arguments); }
function status(t) { patcher.getnamed('status').message('set', t); }
function taktTicks() { return Math.max(1, Math.round(takt[0] * TPB * 4 / takt[1])); }
function msProTick() { return 60000 / (tempoBpm * TPB); }

// ---- track text ----------------------------------------------------------

function b64(v, n) {
    var s = '';
    v = Math.max(0, Math.floor(v));
    for (var i = 0; i < n; i++) {
        s = B64.charAt(v & 63) + s;
        v = Math.floor(v / 64);
    }
    return s;
}

function b64Lesen(s, a, n) {
    var v = 0;
    for (var i = 0; i < n; i++) {
        var k = B64.indexOf(s.charAt(a + i));
        if (k < 0) return -1;
        v = v * 64 + k;
    }
    return v;
}

// A track: loop length in ticks and its points {t, x, d, an, leg}.
function spurText(sp) {
    if (!sp || !sp.punkte.length) return LEER_SPUR;
    var n = Math.min(sp.punkte.length, 4095);
    var s = 'M1' + b64(Math.round(sp.laenge / 48), 2) + b64(n, 2);
    for (var i = 0; i < n; i++) {
        var q = sp.punkte[i];
        s += b64(klemme(Math.round(q.t), 0, 262143), 3) + b64(klemme(Math.round((q.x + 16) * 16), 0, 4095), 2)
            + b64(klemme(Math.round(q.d * 63), 0, 63), 1) + b64((q.an ? 1 : 0) + (q.leg ? 2 : 0), 1);
    }
    return s;
}

// null when the text is not a track.
function spurLesen(s) {
    s = String(s === undefined || s === null ? '' : s);
    if (s.length < 6 || s.substring(0, 2) !== 'M1') return null;
    var l = b64Lesen(s, 2, 2), n = b64Lesen(s, 4, 2);
    if (l < 0 || n < 0 || s.length !== 6 + 7 * n) return null;
    var sp = { laenge: l * 48, punkte: [] };
    for (var i = 0; i < n; i++) {
        var a = 6 + 7 * i;
        var t = b64Lesen(s, a, 3), x = b64Lesen(s, a + 3, 2), d = b64Lesen(s, a + 5, 1), f = b64Lesen(s, a + 6, 1);
        if (t < 0 || x < 0 || d < 0 || f < 0) return null;
        sp.punkte.push({ t: t, x: x / 16 - 16, d: d / 63, an: (f & 1) !== 0, leg: (f & 2) !== 0 });
    }
    return sp;
}

// ---- scales ----------------------------------------------------------------

var leiterSkala = null; // {stufen (cents, 0 first, period last), wurzel, name, quelle}
// A peer's period in cents, up to the whole key range: a larger one puts
// degrees far beyond the keys, and folding such a pitch back onto a key
// takes a step per octave.
var PERIODE_MIN = 1, PERIODE_MAX = 12700;
var stimmungCent = 0;

function eigeneSkala() {
    var i = klemme(Math.round(V.v_skala), 0, skalen.namen.length - 1);
    var c = skalen.cents[i];
    return { stufen: c, wurzel: 60 + V.v_grundton + 12 * V.v_okt, name: skalen.namen[i], fremd: false };
}

function skala() {
    if (leiterSkala && V.v_folgen === 1)
        return { stufen: leiterSkala.stufen, wurzel: leiterSkala.wurzel + 12 * V.v_okt, name: leiterSkala.name,
            fremd: true };
    return eigeneSkala();
}

function stufenZahl(sk) { return sk.stufen.length - 1; }
function spalten() { return klemme(2 * stufenZahl(skala()) + 1, 14, 36); }

function centsVon(sk, d) {
    var n = stufenZahl(sk), per = sk.stufen[n];
    var q = Math.floor(d / n), r = d - q * n;
    return q * per + sk.stufen[r];
}

// The pitch of a degree in semitones; a fractional degree lies between its neighbours.
function tonhoehe(x) {
    var sk = skala();
    var d0 = Math.floor(x), f = x - d0;
    var c = centsVon(sk, d0);
    if (f > 1e-9) c += f * (centsVon(sk, d0 + 1) - c);
    return sk.wurzel + c / 100 + (sk.fremd ? stimmungCent / 100 : 0);
}

// ---- MPE voices --------------------------------------------------------------

var stimmen = [];   // {kanal, note, quelle ('p' playback, 'h' harp), nr}
var kanalZeiger = 0;
var stimmNr = 0;

function bytes() {
    for (var i = 0; i < arguments.length; i++) outlet(0, arguments[i] & 255);
}

function mpeEinrichten() {
    var r = BENDS[klemme(Math.round(V.v_bend), 0, 3)];
    bytes(0xB0, 101, 0, 0xB0, 100, 6, 0xB0, 6, 15, 0xB0, 101, 127, 0xB0, 100, 127);
    for (var k = 1; k < 16; k++)
        bytes(0xB0 | k, 101, 0, 0xB0 | k, 100, 0, 0xB0 | k, 6, r, 0xB0 | k, 38, 0,
            0xB0 | k, 101, 127, 0xB0 | k, 100, 127);
}

function bendWert(abw) {
    var r = BENDS[klemme(Math.round(V.v_bend), 0, 3)];
    return klemme(Math.round(8192 + abw / r * 8192), 0, 16383);
}

function notenNummer(p) {
    var n = Math.round(p);
    while (n > 127) n -= 12;
    while (n < 0) n += 12;
    return n;
}

// A sounding note: nearest key plus the bend that carries the rest.
function stimmeAn(p, druck, quelle) {
    if (stimmen.length >= MAX_STIMMEN) {
        var alt = 0;
        for (var i = 1; i < stimmen.length; i++) if (stimmen[i].nr < stimmen[alt].nr) alt = i;
        stimmeAus(stimmen[alt]);
    }
    var belegt = {};
    for (var j = 0; j < stimmen.length; j++) belegt[stimmen[j].kanal] = true;
    var kanal = 1;
    for (var s = 0; s < 15; s++) {
        var k = 1 + (kanalZeiger + s) % 15;
        if (!belegt[k]) { kanal = k; break; }
    }
    kanalZeiger = kanal % 15;
    var roh = V.v_tuning === 1 ? Math.round(p) : p;
    var mitte = Math.round(roh);
    var st = { kanal: kanal, note: notenNummer(mitte), mitte: mitte, quelle: quelle, nr: stimmNr++,
        ende: -1, pfad: null, pi: 0, start: 0, leg: false };
    var b = bendWert(roh - mitte);
    bytes(0xE0 | kanal, b & 127, b >> 7);
    bytes(0x90 | kanal, st.note, klemme(Math.round(20 + 107 * klemme(druck, 0, 1)), 1, 127));
    stimmen.push(st);
    return st;
}

// A legato note keeps its key; the bend carries the whole distance from it.
function stimmeBend(st, p) {
    if (stimmen.indexOf(st) < 0) return; // stolen meanwhile
    var b = bendWert(p - st.mitte);
    bytes(0xE0 | st.kanal, b & 127, b >> 7);
}

function stimmeDruck(st, druck) {
    if (stimmen.indexOf(st) < 0) return;
    bytes(0xD0 | st.kanal, klemme(Math.round(klemme(druck, 0, 1) * 127), 0, 127));
}

function stimmeAus(st) {
    var i = stimmen.indexOf(st);
    if (i < 0) return;
    stimmen.splice(i, 1);
    bytes(0x80 | st.kanal, st.note, 0);
}

// 'p' ends the playback notes, 'h' those of the harp, anything else all.
function stimmenAus(quelle) {
    var l = stimmen.slice();
    for (var i = 0; i < l.length; i++)
        if (quelle !== 'p' && quelle !== 'h' || l[i].quelle === quelle) stimmeAus(l[i]);
}

function panic() {
    stimmenAus('');
    for (var k = 0; k < 16; k++) bytes(0xB0 | k, 123, 0);
}

// ---- parameters -------------------------------------------------------------

var tasteVersatz = 0;
var planDirty = true;

function setzeWert(id, v) {
    // a change made here is echoed to the host through __wert
    V[id] = v;
    __werte[id] = id === 'v_spur' ? v - 1 : v;
}

// The loop window keeps at least 5 percent; the end the user did not move gives way.
function fenster(bewegt) {
    if (V.v_fb - V.v_fa >= 5) return;
    if (bewegt === 'v_fa') {
        var b = V.v_fa + 5;
        if (b > 100) { setzeWert('v_fa', 95); b = 100; }
        setzeWert('v_fb', b);
    } else {
        var a = V.v_fb - 5;
        if (a < 0) { setzeWert('v_fb', 5); a = 0; }
        setzeWert('v_fa', a);
    }
}

function p(id, v) {
    if (!Object.prototype.hasOwnProperty.call(SPEC, id) || !istZahl(v)) return;
    try {
        var q = SPEC[id];
        var w = klemme(Math.round(Number(v)), q.min, q.max);
        if (id === 'v_spur') w += 1;
        if (V[id] === w) return;
        V[id] = w;
        reaktion(id);
    } catch (e) {
        status('Error Parameter ' + id + ': ' + e);
    }
}

function reaktion(id) {
    if (id === 'v_fa' || id === 'v_fb') fenster(id);
    if (id === 'v_bend') {
        stimmenAus('');
        mpeEinrichten();
    } else if (id === 'v_lauf') {
        if (V.v_lauf !== 1) stimmenAus('p');
    } else if (/^v_stumm/.test(id)) {
        stimmenAus('p');
    } else if (id === 'v_skala' || id === 'v_grundton' || id === 'v_okt' || id === 'v_folgen' || id === 'v_tuning') {
        stimmenAus('p');
        if (id === 'v_folgen') folgerNeu();
        if (bereitet) skalaBild();
    }
    planDirty = true;
    if (bereitet) bild('p', id, __wert(id));
}

function tempo(v) {
    var t = Number(v);
    if (t > 20 && t < 999) { tempoBpm = t; planDirty = true; }
}

function zeit(z, n) {
    z = Math.round(Number(z)); n = Math.round(Number(n));
    if (z >= 1 && z <= 32 && (n === 1 || n === 2 || n === 4 || n === 8 || n === 16 || n === 32)) takt = [z, n];
}

function run(v) {
    var an = Number(v) > 0;
    if (an === laeuft) return;
    laeuft = an;
    if (!an) {
        aufnahmeAbbrechen();
        stimmenAus('p');
        pulse = [];
    }
    frisch = true;
}

// ---- tracks ---------------------------------------------------------------

var spuren = [null, null, null, null, null];  // 1..4: {laenge, punkte}
var vorher = [null, null, null, null, null];  // the content before the last change, for Undo
var anker = [0, 0, 0, 0, 0];
var plaene = [null, null, null, null, null];

function slot(k) { return patcher.getnamed('sdat' + k); }

function spurenLaden() {
    for (var k = 1; k <= SPUREN; k++) {
        var sp = spurLesen(slot(k).getvalueof());
        spuren[k] = sp && sp.punkte.length ? sp : null;
        plaene[k] = null;
        spurPhase[k] = 0;
    }
}

function spurSpeichern(k, sp) {
    spuren[k] = sp && sp.punkte.length ? sp : null;
    slot(k).message('set', spuren[k] ? spurText(spuren[k]) : '');
    eigeneSpur[k] = true;
    plaene[k] = null;
    if (bereitet) spurBild(k);
}

function neuPlanen() {
    planDirty = true;
    for (var k = 1; k <= SPUREN; k++) plaene[k] = null;
}

// ---- plan of a pass ---------------------------------------------------------

// Deterministic generator of one track and pass.
function zufall(seed) {
    var s = seed >>> 0;
    return function () {
        s = (s + 0x6D2B79F5) >>> 0;
        var t = Math.imul(s ^ (s >>> 15), 1 | s);
        t ^= t + Math.imul(t ^ (t >>> 7), 61 | t);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

function fensterTicks(sp) {
    var le = Math.max(1, Math.round(sp.laenge * DEHNEN[V.v_dehnen]));
    var a = Math.round(V.v_fa / 100 * le), b = Math.round(V.v_fb / 100 * le);
    if (b <= a) b = Math.min(le, a + 1);
    return { le: le, a: a, b: b, len: Math.max(1, b - a) };
}

// The notes of a track as recorded, after mirror, width, offset and smoothing.
function notenAus(sp) {
    var pk = sp.punkte, xs = [], i;
    var lo = Infinity, hi = -Infinity;
    for (i = 0; i < pk.length; i++) if (pk[i].an) { lo = Math.min(lo, pk[i].x); hi = Math.max(hi, pk[i].x); }
    for (i = 0; i < pk.length; i++) {
        var x = pk[i].x;
        if (V.v_spiegel === 1 && lo <= hi) x = lo + hi - x;
        xs.push(x * V.v_weite + V.v_versatz + tasteVersatz);
    }
    var a = 1 - 0.92 * V.v_glaetten / 100;
    if (a < 1) {
        for (i = 1; i < xs.length; i++) xs[i] = xs[i - 1] + a * (xs[i] - xs[i - 1]);
        for (i = xs.length - 2; i >= 0; i--) xs[i] = xs[i + 1] + a * (xs[i] - xs[i + 1]);
    }
    var noten = [], cur = null;
    function ende(t) { if (cur) { cur.len = t - cur.s; noten.push(cur); cur = null; } }
    for (i = 0; i < pk.length; i++) {
        var q = pk[i], g = Math.round(xs[i]);
        if (!q.an) { ende(q.t); continue; }
        if (cur && (q.leg || g === cur.g)) {
            if (q.leg) cur.leg = true;
            cur.pfad.push([q.t - cur.s, xs[i], q.d]);
            continue;
        }
        ende(q.t);
        cur = { s: q.t, g: g, x: xs[i], d: q.d, leg: false, pfad: [] };
    }
    ende(Math.max(sp.laenge, cur ? cur.s + 2 : 0));
    return noten;
}

function planen(k, pass) {
    var sp = spuren[k];
    var f = DEHNEN[V.v_dehnen], w = fensterTicks(sp);
    var noten = notenAus(sp).map(function (n) {
        return { s: n.s * f, len: n.len * f, g: n.g, x: n.x, d: n.d, leg: n.leg,
            pfad: n.pfad.map(function (e) { return [e[0] * f, e[1], e[2]]; }) };
    });
    var rueck = V.v_richtung === 1 || (V.v_richtung === 2 && pass % 2 === 1);
    if (rueck)
        noten = noten.map(function (n) {
            return { s: w.le - (n.s + n.len), len: n.len, g: n.g, x: n.x, d: n.d, leg: n.leg,
                pfad: n.pfad.map(function (e) { return [n.len - e[0], e[1], e[2]]; }).reverse() };
        });
    noten.sort(function (a, b) { return a.s - b.s; });
    var raster = RASTER[V.v_raster];
    if (raster > 0) {
        var platz = {}, reihe = [];
        for (var i = 0; i < noten.length; i++) {
            var q = Math.round(noten[i].s / raster) * raster;
            if (q >= w.le) q -= raster;
            noten[i].s = Math.max(0, q);
            if (platz[q] !== undefined) reihe[platz[q]] = null; // the later note keeps the point
            platz[q] = reihe.length;
            reihe.push(noten[i]);
        }
        noten = reihe.filter(function (n) { return n; });
        for (var j = 0; j + 1 < noten.length; j++)
            if (noten[j].s + noten[j].len > noten[j + 1].s) noten[j].len = noten[j + 1].s - noten[j].s;
    }
    if (V.v_streuen > 0) {
        var r = zufall(k * 7919 + pass * 104729 + 12345), st = V.v_streuen / 100;
        var weit = 0.020 * tempoBpm / 60 * TPB * st;
        for (var m = 0; m < noten.length; m++) {
            noten[m].s = klemme(Math.round(noten[m].s + (2 * r() - 1) * weit), 0, w.le - 1);
            noten[m].d = klemme(noten[m].d + (2 * r() - 1) * 0.15 * st, 0, 1);
        }
    }
    var plan = { pass: pass, beiStart: {}, liste: [] };
    for (var n = 0; n < noten.length; n++) {
        var no = noten[n], s = Math.round(no.s);
        if (s < w.a || s >= w.b) continue;
        var len = Math.max(2, Math.round(Math.min(no.len, w.b - s)));
        var e = { s: s - w.a, len: len, g: no.g, x: no.x, d: no.d, leg: no.leg, pfad: no.pfad };
        if (!plan.beiStart[e.s]) plan.beiStart[e.s] = [];
        plan.beiStart[e.s].push(e);
        plan.liste.push(e);
    }
    plan.liste.sort(function (a, b) { return a.s - b.s; });
    return plan;
}

function planVon(k, pass) {
    if (planDirty) {
        for (var i = 1; i <= SPUREN; i++) plaene[i] = null;
        planDirty = false;
    }
    if (!plaene[k] || plaene[k].pass !== pass) plaene[k] = planen(k, pass);
    return plaene[k];
}

// ---- playback --------------------------------------------------------------

var verloren = 0;

function spielbar(k) {
    return spuren[k] && V.v_lauf === 1 && V['v_stumm' + k] !== 1 && !stumm && !(aufnahme && aufnahme.spur === k);
}

function notSpielen(e, t) {
    var st = stimmeAn(e.leg ? tonhoehe(e.x) : tonhoehe(e.g), e.d, 'p');
    st.ende = t + e.len;
    st.start = t;
    st.leg = e.leg;
    st.pfad = e.pfad.length ? e.pfad : null;
    st.pi = 0;
}

function pfadSchritt(st, t) {
    var dt = t - st.start, e = null;
    while (st.pi < st.pfad.length && st.pfad[st.pi][0] <= dt) e = st.pfad[st.pi++];
    if (!e) return;
    if (st.leg) stimmeBend(st, tonhoehe(e[1]));
    stimmeDruck(st, e[2]);
}

function tick(t, spaet) {
    var i, l = stimmen.slice();
    for (i = 0; i < l.length; i++) {
        var st = l[i];
        if (st.quelle !== 'p') continue;
        if (st.ende >= 0 && t >= st.ende) { stimmeAus(st); continue; }
        if (st.pfad && (t - st.start) % 3 === 0) pfadSchritt(st, t);
    }
    aufnahmeTick(t);
    if (taktGeber !== null) return; // a clock's pulses play instead of the tick grid
    for (var k = 1; k <= SPUREN; k++) {
        if (!spielbar(k)) continue;
        var lokal = t - anker[k];
        var w = fensterTicks(spuren[k]);
        var pass = modulo(Math.floor(lokal / w.len), 64), pos = modulo(lokal, w.len);
        var plan = planVon(k, pass);
        var da = plan.beiStart[pos];
        if (!da) continue;
        if (spaet) { verloren += da.length; continue; }
        for (var j = 0; j < da.length; j++) notSpielen(da[j], t);
        if (k === V.v_spur && bereitet) bild('rt', 'kopf', k, pos, w.len);
    }
}

// ---- position --------------------------------------------------------------

var basis = 0;
var letzterRoh = -1;
var letzterT = -1;
var nK = -1;
var frisch = true;   // the next position after a start plays only itself
var taktRoh = 0;     // host position of letzterT
var spurPhase = [0, 0, 0, 0, 0]; // host position at which each track's loop begins

// The loops begin again at tick T (host position roh), each in its own phase.
function neustart(T, roh) {
    for (var k = 1; k <= SPUREN; k++) { anker[k] = T - roh + spurPhase[k]; plaene[k] = null; }
    stimmenAus('p');
}

function pos(n) {
    if (!bereitet) return;
    var roh = Number(n);
    if (!isFinite(roh) || roh < 0) return;
    roh = Math.floor(roh);
    try {
        var sprung = false;
        if (letzterRoh >= 0 && roh < letzterRoh) {
            // backwards: the tick count keeps growing
            sprung = letzterRoh - roh > TPB;
            basis = letzterT + 1 - roh;
        }
        var T = basis + roh;
        if (letzterT >= 0 && T - letzterT > TPB) sprung = true;
        nK = T;
        if (!laeuft) {
            letzterRoh = roh;
            letzterT = T;
            taktRoh = roh;
            frisch = true;
            return;
        }
        offeneAnwenden(T);
        var von = Math.max(letzterT + 1, T - 15);
        if (frisch || sprung || letzterT < 0) {
            neustart(T, roh);
            von = T;
        }
        frisch = false;
        for (var t = von; t <= T; t++) {
            taktRoh = roh - (T - t);
            pulseTick(t);
            tick(t, (T - t) * msProTick() > SPAET_MS);
        }
        letzterRoh = roh;
        letzterT = T;
        taktRoh = roh;
    } catch (e) {
        status('Error tick: ' + e);
        letzterRoh = roh;
        letzterT = basis + roh;
        taktRoh = roh;
    }
}

function taktAnfang(T) { return T - (taktRoh % taktTicks()); }
function modulo(a, b) { return ((a % b) + b) % b; }

// ---- recording -------------------------------------------------------------

var aufnahme = null; // {spur, start, laenge, punkte, wartet, alt}

function aufnehmen() {
    if (!bereitet) return;
    if (aufnahme) { aufnahmeEnde(letzterT); return; }
    if (!laeuft || letzterT < 0) {
        status('Start the transport first (Play in Live), then Record.');
        return;
    }
    var bar = taktTicks();
    var start = taktAnfang(letzterT) + bar;
    if (V.v_vorz === 1) start += bar;
    var k = V.v_spur;
    aufnahme = { spur: k, start: start, laenge: LAENGEN[V.v_laenge] * bar, punkte: [], wartet: true,
        alt: spuren[k] };
    stimmenAus('p');
    status('Recording track ' + k + ' from the next bar' + (V.v_vorz === 1 ? ' after a count-in bar' : '') + '.');
    if (bereitet) bild('rt', 'aufnahme', k, 1);
}

function overdub() {
    for (var k = 1; k <= SPUREN; k++)
        if (!spuren[k]) {
            setzeWert('v_spur', k);
            aufnehmen();
            return;
        }
    status('All four tracks hold a gesture: clear one first.');
}

function undo() {
    var k = V.v_spur, jetzt = spuren[k];
    spurSpeichern(k, vorher[k]);
    vorher[k] = jetzt;
    stimmenAus('p');
    status('Track ' + k + ': undone.');
}

function clear() {
    var k = V.v_spur;
    if (aufnahme && aufnahme.spur === k) aufnahmeAbbrechen();
    vorher[k] = spuren[k];
    spurSpeichern(k, null);
    stimmenAus('p');
    status('Track ' + k + ' cleared.');
}

function aufnahmeAbbrechen() {
    if (!aufnahme) return;
    aufnahme = null;
    if (bereitet) bild('rt', 'aufnahme', 0, 0);
}

function aufnahmeTick(t) {
    var a = aufnahme;
    if (!a) return;
    if (a.wartet && t >= a.start) {
        a.wartet = false;
        status('Recording track ' + a.spur + '.');
    }
    if (!a.wartet && t >= a.start + a.laenge) aufnahmeEnde(t);
}

function aufnahmeEnde(t) {
    var a = aufnahme;
    aufnahme = null;
    if (bereitet) bild('rt', 'aufnahme', 0, 0);
    var gedrueckt = a.punkte.some(function (q) { return q.an; });
    if (a.wartet || !gedrueckt) {
        spuren[a.spur] = a.alt;
        status('Nothing recorded: the track stays as it was.');
        return;
    }
    if (harfenStimme) a.punkte.push({ t: Math.min(a.laenge - 1, t - a.start), x: a.punkte[a.punkte.length - 1].x,
        d: 0, an: false, leg: false });
    vorher[a.spur] = a.alt;
    spurSpeichern(a.spur, { laenge: a.laenge, punkte: a.punkte });
    anker[a.spur] = a.start;
    spurPhase[a.spur] = modulo(taktRoh - (t - a.start), a.laenge);
    status('Track ' + a.spur + ' recorded: ' + a.punkte.length + ' points.');
}

function punktAufnehmen(x, d, an, leg) {
    var a = aufnahme;
    if (!a || letzterT < 0) return;
    if (a.wartet) {
        // touching the harp while waiting starts at the current bar
        a.start = taktAnfang(letzterT);
        a.wartet = false;
        status('Recording track ' + a.spur + '.');
    }
    var t = letzterT - a.start;
    if (t < 0 || t >= a.laenge) return;
    var q = { t: t, x: klemme(x, -16, 239.9), d: klemme(d, 0, 1), an: an, leg: leg };
    var l = a.punkte[a.punkte.length - 1];
    if (l && t - l.t < a.laenge / 380 && l.an === an && !(an && !l.an)) a.punkte[a.punkte.length - 1] = q;
    else a.punkte.push(q);
    if (a.punkte.length > 420) {
        var n = 0;
        a.punkte = a.punkte.filter(function (e) { return !e.an || (n++ % 2) === 0; });
    }
}

// ---- harp ------------------------------------------------------------------

var harfenStimme = null;
var harfenGrad = 0;

function harfe(art, x, y, shift) {
    if (!bereitet) return;
    try {
        var xd = klemme(Number(x), 0, 1) * spalten() - 0.5, d = klemme(Number(y), 0, 1);
        var leg = Number(shift) > 0 || shift === true || shift === 'true';
        if (!isFinite(xd) || !isFinite(d)) return;
        art = String(art);
        if (art === 'down') {
            if (harfenStimme) stimmeAus(harfenStimme);
            harfenGrad = Math.round(xd);
            harfenStimme = stimmeAn(tonhoehe(harfenGrad), d, 'h');
            harfenStimme.leg = leg;
            punktAufnehmen(xd, d, true, false);
        } else if (art === 'drag') {
            if (!harfenStimme) return;
            if (leg) {
                harfenStimme.leg = true;
                stimmeBend(harfenStimme, tonhoehe(xd));
                stimmeDruck(harfenStimme, d);
            } else if (Math.round(xd) !== harfenGrad) {
                stimmeAus(harfenStimme);
                harfenGrad = Math.round(xd);
                harfenStimme = stimmeAn(tonhoehe(harfenGrad), d, 'h');
            } else {
                stimmeDruck(harfenStimme, d);
            }
            punktAufnehmen(xd, d, true, leg);
        } else if (art === 'up') {
            if (harfenStimme) stimmeAus(harfenStimme);
            harfenStimme = null;
            punktAufnehmen(xd, 0, false, false);
        }
    } catch (e) {
        status('Error harp: ' + e);
    }
}

// ---- MIDI input ------------------------------------------------------------

var einStatus = 0, einDaten = -1;
var tasten = {};

function msg_int(b) {
    b = Math.round(Number(b));
    if (!(b >= 0 && b <= 255) || b > 247) return;
    if (b >= 128) { einStatus = b < 240 ? b : 0; einDaten = -1; return; }
    if (!einStatus) return;
    var art = einStatus & 0xF0;
    if (art === 0xC0 || art === 0xD0) return;
    if (einDaten < 0) { einDaten = b; return; }
    var d1 = einDaten;
    einDaten = -1;
    if (art === 0x90 && b > 0) tasteAn(d1);
    else if (art === 0x80 || art === 0x90) tasteAus(d1);
}

function tasteAn(n) {
    tasten[n] = true;
    if (V.v_eingang !== 1) return;
    if (V.v_lauf !== 1) { setzeWert('v_lauf', 1); reaktion('v_lauf'); }
    if (V.v_taste === 1) {
        var o = klemme(n - 60, -24, 24);
        if (o !== tasteVersatz) { tasteVersatz = o; stimmenAus('p'); neuPlanen(); }
    }
}

function tasteAus(n) {
    delete tasten[n];
    if (V.v_eingang !== 1) return;
    for (var k in tasten) return;
    if (V.v_haelt === 1) return;
    setzeWert('v_lauf', 0);
    reaktion('v_lauf');
    stimmenAus('p');
}

// ---- clock from a Zirkov -----------------------------------------------------

var taktGeber = null;
var pulse = [];      // ticks of queued pulses
var pulsZeiger = [0, 0, 0, 0, 0];
var hoerer = {};     // other listeners: id -> source

function pulseTick(t) {
    while (pulse.length && pulse[0] <= t) {
        pulse.shift();
        if (taktGeber === null) continue;
        for (var k = 1; k <= SPUREN; k++) {
            if (!spielbar(k)) continue;
            var plan = planVon(k, plaene[k] ? plaene[k].pass : 0);
            if (!plan.liste.length) continue;
            var i = pulsZeiger[k] % plan.liste.length, s = plan.liste[i].s;
            while (i < plan.liste.length && plan.liste[i].s === s) notSpielen(plan.liste[i++], t);
            pulsZeiger[k] = i % plan.liste.length;
        }
    }
}

// ---- follower ----------------------------------------------------------------

var eigenId = 0;
var leiter = {};
var maestrelId = null;
var benutzt = null;
var offene = [];   // delayed changes {tick, key, fn}
var stumm = false;

function spurName() {
    var n = 'Track 1';
    try {
        var g = new LiveAPI('live_set tracks ' + __spur).get('name');
        if (g && g[0]) n = String(g[0]);
    } catch (e) {
    }
    n = n.replace(/[\u0000-\u001f\u007f,;"'\\]/g, '');
    return n.length > 16 ? n.substring(0, 15) + '\u2026' : n;
}

function spaeter(vorlauf, key, fn) {
    var v = Number(vorlauf);
    if (!(v > 0) || !laeuft || nK < 0) { fn(); return; }
    for (var i = 0; i < offene.length; i++) if (offene[i].key === key) { offene[i].fn = fn; return; }
    offene.push({ tick: nK + Math.max(1, Math.round(v)), key: key, fn: fn });
}

function offeneAnwenden(T) {
    var rest = [];
    var l = offene;
    offene = [];
    for (var i = 0; i < l.length; i++) {
        if (l[i].tick <= T) l[i].fn();
        else rest.push(l[i]);
    }
    offene = rest.concat(offene);
}

function folgerNeu() {
    waehlen();
    if (V.v_folgen === 1) bus('frage', eigenId);
}

function waehlen() {
    var wahl = null;
    if (V.v_folgen === 1) {
        if (maestrelId !== null && leiter[maestrelId]) wahl = leiter[maestrelId];
        else
            for (var k in leiter) {
                var a = leiter[k];
                if (!wahl || (a.rolle === 3) > (wahl.rolle === 3)
                    || ((a.rolle === 3) === (wahl.rolle === 3)
                        && (a.start < wahl.start || (a.start === wahl.start && a.id < wahl.id))))
                    wahl = a;
            }
    }
    var alt = JSON.stringify(leiterSkala);
    benutzt = wahl ? wahl.id : null;
    leiterSkala = wahl ? { stufen: wahl.stufen, wurzel: wahl.wurzel, name: wahl.name, quelle: wahl.quelle } : null;
    if (JSON.stringify(leiterSkala) !== alt) {
        stimmenAus('p');
        neuPlanen();
        if (bereitet) skalaBild();
    }
}

function stufenAus(cents, periode) {
    var s = [];
    for (var i = 0; i < cents.length; i++) {
        var c = cents[i];
        if (c > 0 && c < periode && s.indexOf(c) < 0) s.push(c);
    }
    s.sort(function (a, b) { return a - b; });
    return [0].concat(s, [periode]);
}

function fern(art) {
    if (!bereitet) return;
    var w = Array.prototype.slice.call(arguments, 1);
    var id = Number(w[0]);
    if (!isFinite(id) || id === eigenId) return;
    art = String(art);
    if (art === 'leiter') {
        var n = Math.round(Number(w[7]));
        if (!(n >= 1 && n <= 128) || w.length < 8 + n) return;
        var cents = [];
        for (var i = 0; i < n; i++) {
            var c = Number(w[8 + i]);
            if (!isFinite(c)) return;
            cents.push(c);
        }
        var periode = Number(w[6]), wurzel = Number(w[5]), vor = Number(w[4]);
        if (!(periode >= PERIODE_MIN && periode <= PERIODE_MAX) || !isFinite(wurzel)) return;
        var a = { id: id, start: Number(w[1]), rolle: Number(w[2]), stufen: stufenAus(cents, periode),
            wurzel: klemme(Math.round(wurzel), 0, 127), quelle: String(w[8 + n] || ''),
            name: String(w[10 + n] === undefined ? '' : w.slice(10 + n).join(' ')).replace(/_/g, ' ') };
        spaeter(vor, 'leiter' + id, function () { leiter[id] = a; waehlen(); });
    } else if (art === 'dirigent') {
        maestrelId = id;
        waehlen();
    } else if (art === 'leiterweg' || art === 'weg' || art === 'folgeweg') {
        delete leiter[id];
        delete hoerer[id];
        if (art !== 'leiterweg' && maestrelId === id) maestrelId = null;
        if (taktGeber === id && art === 'weg') taktGeber = null;
        waehlen();
    } else if (art === 'grund') {
        var pc = Math.round(Number(w[2]));
        if (!(pc >= 0 && pc < 12)) return;
        spaeter(w[1], 'grund' + id, function () {
            if (!leiter[id]) return;
            leiter[id].wurzel = 48 + pc;
            waehlen();
        });
    } else if (art === 'wechsel') {
        if (id !== maestrelId) return;
        var k = Math.round(Number(w[7]));
        if (!(k >= 1 && k <= 128)) return;
        var cs = w.slice(8, 8 + k).map(Number);
        if (cs.some(function (x) { return !isFinite(x); })) return;
        var pcw = Number(w[3]), okt = Number(w[4]);
        spaeter(w[1], 'wechsel', function () {
            var alt = leiter[id] || { id: id, start: 0, rolle: 3, quelle: 'QIV_Maestrel', name: '' };
            alt.stufen = stufenAus(cs, 1200);
            alt.wurzel = klemme(12 * (okt + 2) + pcw, 0, 127);
            alt.name = k + '-note scale';
            leiter[id] = alt;
            waehlen();
        });
    } else if (art === 'stimmung') {
        var sc = Number(w[1]);
        if (isFinite(sc) && id === benutzt) { stimmungCent = klemme(sc, -1200, 1200); neuPlanen(); }
    } else if (art === 'preset' || art === 'stumm') {
        if (V.v_folgen !== 1) return;
        var ziel = String(w[2]), v = Math.round(Number(w[3]));
        if (ziel !== '*' && ziel !== QUELLE) return;
        spaeter(w[1], art, function () {
            if (art === 'preset') pwahl(v);
            else { stumm = v === 1; if (stumm) stimmenAus('p'); }
        });
    } else if (art === 'frage' || art === 'taktfrage') {
        bus('takthoerer', eigenId, QUELLE, spurName().replace(/ /g, '_'));
        if (art === 'frage' && benutzt !== null) bus('folger', benutzt, eigenId, QUELLE, spurName());
    } else if (art === 'takthoerer') {
        hoerer[id] = String(w[1] || '');
        if (bereitet) taktBild();
    } else if (art === 'taktgeber') {
        if (Number(w[1]) === 1) { taktGeber = id; pulse = []; }
        else if (taktGeber === id) taktGeber = null;
        stimmenAus('p');
        if (bereitet) taktBild();
    } else if (art === 'puls') {
        if (id !== taktGeber || !laeuft || nK < 0) return;
        var vor480 = Number(w[1]);
        if (!isFinite(vor480)) return;
        var at = nK + Math.max(0, Math.round(vor480 * TPB / 480));
        if (pulse.length >= 64) pulse.shift();
        pulse.push(at);
        pulse.sort(function (a, b) { return a - b; });
    } else if (art === 'muster_frage') {
        bus('muster_da', eigenId, QUELLE, __spurenHole() === '' ? 0 : 1);
    } else if (art === 'muster_hol') {
        bus('muster', eigenId, QUELLE, __spurenHole());
    }
}

// ---- presets -----------------------------------------------------------------

function pwahl(i) {
    i = Math.round(Number(i));
    var pr = werkPresets[i];
    if (!pr) return;
    aufnahmeAbbrechen();
    stimmenAus('p');
    for (var j = 0; j < PRESET_IDS.length; j++) {
        var id = PRESET_IDS[j], q = SPEC[id];
        var v = pr.p && istZahl(pr.p[id]) ? klemme(Math.round(Number(pr.p[id])), q.min, q.max) : q.init;
        setzeWert(id, v);
    }
    if (V.v_fb - V.v_fa < 5) fenster('v_fa');
    for (var k = 1; k <= SPUREN; k++) {
        var t = pr.t && pr.t[k - 1] ? String(pr.t[k - 1]) : '';
        slot(k).message('set', t);
        eigeneSpur[k] = false;
        vorher[k] = null;
        spurPhase[k] = 0;
        anker[k] = letzterT >= 0 ? letzterT - taktRoh : 0;
    }
    spurenLaden();
    neuPlanen();
    presetName = pr.ne || pr.n;
    status('Preset loaded: ' + presetName);
    if (bereitet) bildfrisch();
}

// Own presets live beside the device file, which this host does not give.
function speichern() {
    var pfad = String(patcher.filepath || '');
    if (pfad === '') {
        status('Presets not saved: device path unknown.');
        return;
    }
    status('Presets not saved: device path unknown.');
}

// ---- editor picture ------------------------------------------------------------

function skalaBild() {
    var sk = skala();
    bild('rt', 'skala', sk.name, stufenZahl(sk), spalten(), sk.fremd ? 1 : 0, NOTENNAMEN[((sk.wurzel % 12) + 12) % 12]);
}

function spurBild(k) {
    bild('rt', 'spur', k, spuren[k] ? spurText(spuren[k]) : LEER_SPUR);
}

function taktBild() {
    var n = 0;
    for (var k in hoerer) n++;
    bild('rt', 'takt', taktGeber === null ? '' : String(taktGeber), n);
}

function bildfrisch() {
    for (var i = 0; i < PARAMS.length; i++) bild('p', PARAMS[i].id, __wert(PARAMS[i].id));
    for (var k = 1; k <= SPUREN; k++) spurBild(k);
    skalaBild();
    taktBild();
    bild('qsrest', presetName);
}

// ---- start ---------------------------------------------------------------------

function bang() {
    if (bereitet) return;
    for (var i = 0; i < PARAMS.length; i++) {
        var q = PARAMS[i], v = patcher.getnamed(q.id).getvalueof();
        if (istZahl(v)) {
            var w = klemme(Math.round(Number(v)), q.min, q.max);
            V[q.id] = q.id === 'v_spur' ? w + 1 : w;
        }
    }
    skalen = {
        namen: new Dict('skalen').get('namen'),
        cents: []
    };
    for (var s = 0; s < skalen.namen.length; s++) skalen.cents.push(new Dict('skalen').get(s + '::c'));
    werkPresets = new Dict('presets').get('werk') || [];
    eigenId = 1 + Math.floor(Math.random() * 999999) * 1000 + (Date.now() % 1000);
    mpeEinrichten();
    spurenLaden();
    bereitet = true;
    // The bus is connected after the start call: ask a second later.
    var frage = new Task(function () {
        bus('taktfrage', eigenId);
        if (V.v_folgen === 1) bus('frage', eigenId);
    });
    frage.schedule(1000);
    bildfrisch();
    status('Ready. Start the transport, press Record in the editor and play the harp.');
}

function loadbang() { bang(); }

function notifydeleted() {
    panic();
    bus('folgeweg', eigenId);
    bus('weg', eigenId);
}
