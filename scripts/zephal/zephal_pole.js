// The four poles: the points' sizes pulled towards each pole by zone weight
// become a parameter of the instrument after Zephal (bound through outlet 2),
// a MIDI controller or the pitch bend. Values are quantised to 4095 steps and
// only changes are sent; a restart, mode or target change forgets what was
// sent so the next value always goes out.

var POLE_CC = [74, 71, 73, 1];
var POLE = [];          // the four records
var PHELD = [0.5, 0.5, 0.5, 0.5];
var PQ = [-1, -1, -1, -1], PMIDI = [-1, -1, -1, -1], PANZ = [0, 0, 0, 0], PPROZ = "";
var PBIND = [0, 0, 0, 0]; // bound parameter id per pole, 0 unbound

function poleNeu(k) {
    return { art: 2, on: "", cc: POLE_CC[k], inst: "", lo: 0, hi: 1, u: 0, auto: 0, basis: -1, rg: 0.5 };
}
for (var __pk = 0; __pk < 4; __pk++) POLE.push(poleNeu(__pk));

function textKurz(s) { s = String(s); return s.length > 80 ? s.substr(0, 80) : s; }

function wortText(v) {
    var s = String(v === undefined ? "" : v);
    if (s === "-") return "";
    try { s = decodeURIComponent(s); } catch (e) { /* a broken escape keeps the raw text */ }
    return textKurz(s);
}

// A record from outside (a stored blob) held to its ranges.
function poleSauber(o, k) {
    var r = poleNeu(k);
    if (!o || typeof o !== "object") return r;
    var n = function (v, lo, hi, std) { v = Number(v); return v === v ? klemme(v, lo, hi) : std; };
    r.art = rnd(n(o.art, 0, 3, 2));
    r.on = typeof o.on === "string" ? textKurz(o.on) : "";
    r.cc = rnd(n(o.cc, 0, 127, POLE_CC[k]));
    r.inst = typeof o.inst === "string" ? textKurz(o.inst) : "";
    r.lo = n(o.lo, 0, 1, 0);
    r.hi = n(o.hi, 0, 1, 1);
    r.u = Number(o.u) ? 1 : 0;
    r.auto = r.u ? 0 : (Number(o.auto) ? 1 : 0);
    var b = Number(o.basis);
    r.basis = b === b && b >= 0 ? klemme(b, 0, 1) : -1;
    r.rg = n(o.rg, 0, 1, 0.5);
    return r;
}

function poleVergessen() {
    for (var k = 0; k < 4; k++) { PQ[k] = -1; PMIDI[k] = -1; }
}

// Exponent of a target parameter; the recognition part knows the rows.
function poleExponent(k) {
    if (typeof zielExponent === "function") {
        var e = Number(zielExponent(POLE[k].on));
        if (e === e) return e;
    }
    return 1;
}

function poleY(k, v) {
    var o = POLE[k], tiefe = klemme(pv("m_tiefe", 100) / 100, 0, 1);
    if (o.art === 1) {
        if (o.basis < 0) return -1;
        var span = o.rg * tiefe;
        if (poleExponent(k) > 1 || o.on.toLowerCase().indexOf("glide") >= 0) span *= 0.4;
        var z;
        if (o.basis <= 0.02) z = o.basis + v * span;
        else if (o.basis >= 0.98) z = o.basis - (1 - v) * span;
        else z = o.basis + (v - 0.5) * span;
        return klemme(klemme(z, o.lo, o.hi), 0, 1);
    }
    var y = 0.5 + (v - 0.5) * tiefe;
    return klemme(o.lo + (o.hi - o.lo) * y, 0, 1);
}

function poleWert(k, v) {
    var o = POLE[k];
    if (o.art === 0) { PANZ[k] = 0; return; }
    var y = poleY(k, klemme(v, 0, 1));
    if (y < 0) { PANZ[k] = 0; return; }
    var q = rnd(y * 4095);
    PANZ[k] = q / 4095;
    if (o.art === 1) {
        if (PBIND[k] && q !== PQ[k]) outlet(2, "lv", k + 1, q / 4095);
        PQ[k] = q;
    } else if (o.art === 2) {
        var c = rnd(q / 4095 * 127);
        if (c !== PMIDI[k]) { outlet(0, 0xB0); outlet(0, o.cc); outlet(0, c); }
        PMIDI[k] = c;
    } else {
        var b = rnd(q / 4095 * 16383);
        if (b !== PMIDI[k]) { outlet(0, 0xE0); outlet(0, b & 127); outlet(0, b >> 7); }
        PMIDI[k] = b;
    }
}

function poleAlle(werte) {
    for (var k = 0; k < 4; k++) poleWert(k, werte[k]);
    var proz = [];
    for (k = 0; k < 4; k++) proz.push(rnd(PANZ[k] * 100));
    var s = proz.join(" ");
    if (s !== PPROZ) {
        PPROZ = s;
        anzeige("pv", PANZ[0], PANZ[1], PANZ[2], PANZ[3]);
    }
}

// Hit mode: every planned hit pulls the held values towards its size by its
// angle's zone weight; the hit carries the values to send just before it.
function poleVonHit(p, e) {
    var w = zoneW(p.th);
    for (var k = 0; k < 4; k++) PHELD[k] += (e.vel - PHELD[k]) * w[k];
    return PHELD.slice();
}

function poleSenden(e) { if (e && e.px) poleAlle(e.px); }

function punktGroesse(p, t) {
    var tv = M.frozen ? M.fzT : t - M.fzOff;
    return klemme(p.vel * (1 - p.vd * (0.5 - 0.5 * Math.sin(TAU * tv / (4 * p.vb) + p.vph))), 0.02, 1);
}

// Continuous mode: the weighted mean size of all points per pole.
function poleStetig() {
    if (!running || muted) return;
    var s = [0, 0, 0, 0], g = [0, 0, 0, 0], t = schaetzBeat();
    for (var i = 0; i < M.pts.length; i++) {
        var p = M.pts[i], w = zoneW(p.th), v = punktGroesse(p, t);
        for (var k = 0; k < 4; k++) { s[k] += w[k] * v; g[k] += w[k]; }
    }
    var werte = [];
    for (k = 0; k < 4; k++) werte.push(klemme(s[k] / Math.max(1, g[k]), 0, 1));
    poleAlle(werte);
}

// A number read from the object model; hosts may answer null or nothing.
function apiZahl(a, key, std) {
    var l = a.get(key), v = l && l.length ? Number(l[0]) : NaN;
    return v === v ? v : std;
}

// Unbinding hands the parameter back to its own value; the host turns the
// set into the end of the modulation.
function poleLoesen(k) {
    var id = PBIND[k];
    if (!id) return;
    outlet(2, "li", k + 1, "id", 0);
    PBIND[k] = 0;
    PQ[k] = -1;
    if (POLE[k].basis >= 0 && typeof LiveAPI === "function") {
        var a = new LiveAPI("id " + id);
        var lo = apiZahl(a, "min", 0), hi = apiZahl(a, "max", 1);
        a.set("value", lo + POLE[k].basis * (hi - lo));
    }
}

// Binds pole k to parameter id; a base value not read yet is read once.
function poleBinden(k, id) {
    id = Number(id) || 0;
    if (PBIND[k] === id) return;
    poleLoesen(k);
    if (!id) return;
    outlet(2, "li", k + 1, "id", id);
    PBIND[k] = id;
    PQ[k] = -1;
    if (POLE[k].basis < 0 && typeof LiveAPI === "function") {
        var a = new LiveAPI("id " + id);
        var v = apiZahl(a, "value", NaN), lo = apiZahl(a, "min", 0), hi = apiZahl(a, "max", 1);
        if (v === v && hi > lo) POLE[k].basis = klemme((v - lo) / (hi - lo), 0, 1);
    }
}

function poleZielSetzen(k, name) {
    var o = POLE[k];
    if (name === o.on && o.art === 1) return;
    poleLoesen(k);
    o.on = name;
    o.basis = -1;
    poleVergessen();
}

function polePruefen(k) {
    if (typeof poleNachBindung === "function") poleNachBindung(k);
    if (typeof speichern === "function") speichern();
    anzeige("pole", JSON.stringify(POLE));
}

function poleBearbeiten(k, key, wert) {
    k = rnd(Number(k));
    if (!(k >= 0 && k <= 3)) return;
    key = String(key);
    var o = POLE[k];
    if (key === "u" || key === "auto") return;
    if (key === "ziel") {
        var name = wortText(wert);
        if (o.art !== 1) poleLoesen(k);
        poleZielSetzen(k, name);
        o.art = 1;
        o.inst = typeof INST === "object" && INST && INST.kennung ? String(INST.kennung) : o.inst;
    } else if (key === "on") {
        poleZielSetzen(k, wortText(wert));
    } else if (key === "inst") {
        var neu = wortText(wert);
        if (neu !== o.inst) { poleLoesen(k); o.inst = neu; o.basis = -1; poleVergessen(); }
    } else if (key === "basis") {
        var b = Number(wert);
        if (!(b === b)) return;
        o.basis = b < 0 ? -1 : klemme(b, 0, 1);
        if (!running && PBIND[k] && o.basis >= 0) outlet(2, "lv", k + 1, o.basis);
    } else if (key === "art" || key === "cc" || key === "lo" || key === "hi" || key === "rg") {
        var v = Number(wert);
        if (!(v === v)) return;
        if (key === "art") {
            v = rnd(klemme(v, 0, 3));
            if (v !== o.art) {
                poleLoesen(k);
                if (o.art === 1) o.basis = -1;
                o.art = v;
                poleVergessen();
                if (v === 1 && o.on === "" && typeof INST === "object" && INST && INST.zeile &&
                    typeof zielStandard === "function") {
                    var std = zielStandard(k);
                    if (std) { o.on = std; o.inst = String(INST.kennung); }
                }
            }
        } else if (key === "cc") {
            v = rnd(klemme(v, 0, 127));
            if (v !== o.cc) { poleLoesen(k); o.cc = v; PMIDI[k] = -1; }
        } else o[key] = klemme(v, 0, 1);
    } else return;
    o.u = 1;
    o.auto = 0;
    polePruefen(k);
}
