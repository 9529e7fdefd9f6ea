// Zephal's circle: up to 16 points on a disc. The angle picks a zone between
// the four poles and the pitch, the radius the rate in hits per beat, the size
// the velocity. The model steps every point in 1/96-beat steps and reports
// the hits that fall into each step.

var VERSION = "1.1.0";
var TAU = 2 * Math.PI;
var NMAP = 64;
var GRID = [0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8];
var LAYK = ["vel", "gate", "chance"];
var LOOK = 0.6;
var MAXPTS = 16;
var MG_MIN = 0.15;
var MOTIV_L = [0, 2, 3, 4, 6, 8, 12, 16];
var LEAP = 2;
var CHORDS = [[0], [0, 2, 4], [0, 2, 4, 6, 8]];
var TAIL_B = [1 / 8, 1 / 6, 1 / 4, 1 / 3, 1 / 2, 1];
var DB = 1 / 96;

// Halves go upwards, also below zero.
function rnd(x) { return Math.floor(x + 0.5); }
function klemme(v, a, b) { return v < a ? a : (v > b ? b : v); }
function frac(x) { return x - Math.floor(x); }
function wrap(th) { var t = th % TAU; return t < 0 ? t + TAU : t; }
function wrapHalf(x) { return x - rnd(x); }
function modn(a, n) { var m = a % n; return m < 0 ? m + n : m; }
function zahlOk(v) { return v !== null && v !== undefined && v !== "" && typeof v !== "object" && isFinite(Number(v)); }

// Position between the poles, 0..4; pole 0 sits at the top.
function angleA(th) { return frac(wrap(th - Math.PI / 2) / TAU) * 4; }

function zoneW(th) {
    var a = angleA(th), i = Math.floor(a) % 4, c = Math.cos((a - Math.floor(a)) * Math.PI / 2), w = [0, 0, 0, 0];
    w[i] = c * c;
    w[(i + 1) % 4] += 1 - c * c;
    return w;
}

function hpb(r) { return 0.25 * Math.pow(32, r); }
function rOfHpb(h) { return Math.log(h / 0.25) / Math.log(32); }
function snapHpb(h) {
    var best = GRID[0], d = Infinity;
    for (var i = 0; i < GRID.length; i++) {
        var e = Math.abs(Math.log(h / GRID[i]));
        if (e < d) { d = e; best = GRID[i]; }
    }
    return best;
}
function unitXY(th, r) { var s = 0.12 + 0.88 * r; return [Math.cos(th) * s, Math.sin(th) * s]; }

// ---- rhythm ---------------------------------------------------------------

function hash3(a, b, c) {
    var x = (Math.imul(a | 0, 374761393) + Math.imul(b | 0, 668265263) + Math.imul(c | 0, 2147483629)) | 0;
    x = Math.imul(x ^ (x >>> 13), 1274126177);
    x = x ^ (x >>> 16);
    x = Math.imul(x, 2246822519);
    x = x ^ (x >>> 13);
    return (x >>> 0) / 4294967296;
}

// Swing: the second hit of each pair comes late.
function warpQ(p, x) {
    var s = (p.swg || 0) / 3;
    if (!(s > 0)) return x;
    var b = 2 * Math.floor(x / 2), u = x - b;
    return u < 1 + s ? b + u / (1 + s) : b + 1 + (u - 1 - s) / (1 - s);
}

function bounceMaske(n, ap, aq) {
    var m = [], rho = 0.45 + 0.5 * ap, i;
    for (i = 0; i < n; i++) m.push(0);
    for (i = 0; i < 80; i++) {
        var t = rnd(n * (1 - Math.pow(rho, i)));
        if (t >= n) break;
        m[aq >= 0.5 ? (n - t) % n : t] = 1;
    }
    return m;
}

function patHit(p, i) {
    var n = p.en;
    if (p.alg === 2) return bounceMaske(n, p.ap, p.aq)[modn(i - p.er, n)] === 1;
    var j = modn(i - p.er, n);
    if (p.mk && p.mk.length === n) return p.mk.charAt(j) === "x";
    var k = Math.min(p.ek, n);
    return (j * k) % n < k;
}

function ratschZahl(p, i) {
    return hash3(p.as, i, 17) < 0.85 * p.ap ? 2 + Math.min(2, Math.floor(p.aq * 3)) : 1;
}

// ---- points ---------------------------------------------------------------

function __z(v, std) { return zahlOk(v) ? Number(v) : std; }
function __zb(v, a, b, std) { return klemme(__z(v, std), a, b); }
function __zg(v, a, b, std) { return rnd(__zb(v, a, b, std)); }

function naechsteFreieId(pts, ab) {
    var id = Math.max(1, ab | 0), frei = false;
    while (!frei) {
        frei = true;
        for (var i = 0; i < pts.length; i++) if (pts[i].id === id) { frei = false; id++; break; }
    }
    return id;
}

// A whole point from any object: missing fields take their defaults, the
// rest is held to its range. vonHand: added in the editor (velocity 0.7).
function punktNeu(o, vonHand, pts) {
    o = o && typeof o === "object" ? o : {};
    pts = pts || [];
    var p = {}, id = __z(o.id, 0), vergeben = false, i;
    for (i = 0; i < pts.length; i++) if (pts[i].id === id) vergeben = true;
    if (id >= 1 && Math.floor(id) === id && !vergeben) p.id = id;
    else { p.id = naechsteFreieId(pts, M.nextId); }
    if (p.id >= M.nextId) M.nextId = p.id + 1;
    p.th = wrap(__z(o.th, Math.PI / 2));
    p.r = __zb(o.r, 0, 1, 0.4);
    if (o.vel === undefined) p.vel = vonHand ? 0.7 : 0.75;
    else p.vel = zahlOk(o.vel) && Number(o.vel) !== 0 ? klemme(Number(o.vel), 0.05, 1) : 0.7;
    p.dec = __zb(o.dec, 0.25, 4, 1);
    p.off = __z(o.off, 0);
    p.zirkov = __z(o.zirkov, 0);
    p.pd = __z(o.pd, 0);
    p.pb = __zb(o.pb, 1, 32, 8);
    p.pph = __z(o.pph, Math.random() * TAU);
    p.vd = __z(o.vd, 0);
    p.vb = __zb(o.vb, 1, 32, 4);
    p.vph = __z(o.vph, Math.random() * TAU);
    p.pan = __z(o.pan, (Math.random() * 2 - 1) * 0.35);
    p.en = __zg(o.en, 1, 16, 1);
    p.ek = __zg(o.ek, 1, p.en, 1);
    p.er = __zg(o.er, 0, p.en - 1, 0);
    p.swg = __zb(o.swg, 0, 1, 0);
    p.mk = typeof o.mk === "string" && o.mk !== "-" && /^[x.]{0,16}$/.test(o.mk) ? o.mk : "";
    var alg = __z(o.alg, 0);
    p.alg = alg === 2 || alg === 6 ? alg : 0;
    p.ap = __zb(o.ap, 0, 1, 0.5);
    p.aq = __zb(o.aq, 0, 1, 0.5);
    p.as = __zg(o.as, 0, 9999, 0);
    p.oct = __zg(o.oct, -2, 2, 0);
    p.chord = __zg(o.chord, 0, 2, 0);
    p.ac = wrap(__z(o.ac, p.th));
    p.aw = __zb(o.aw, 1, 360, 360);
    p.rlo = Math.min(__zb(o.rlo, 0, 1, 0), p.r);
    p.rhi = Math.max(__zb(o.rhi, 0, 1, 1), p.r);
    // Run-time fields.
    p.p = p.off - 1e-6;
    p.last = -99;
    p.rc = p.r;
    p.rate = hpb(p.r);
    p.dir = 1;
    p.mg = o.mg === undefined ? 1 : __zb(o.mg, 0, 1, 1);
    return p;
}

// The fields a point keeps and the page edits, in a fixed order.
var PT_FELDER = ["id", "th", "r", "vel", "dec", "off", "zirkov", "pd", "pb", "pph", "vd", "vb", "vph", "pan", "en", "ek",
                 "er", "swg", "mk", "alg", "ap", "aq", "as", "oct", "chord", "ac", "aw", "rlo", "rhi"];

// A list of point objects as they come from a file or a state: ids that
// repeat or are not valid are renumbered, at most 16 points.
function punkteSaubern(liste) {
    var aus = [];
    M.nextId = 1;
    if (!(liste instanceof Array)) return aus;
    for (var i = 0; i < liste.length && aus.length < MAXPTS; i++) aus.push(punktNeu(liste[i], false, aus));
    return aus;
}

// ---- maps -----------------------------------------------------------------

function karteNeu() { var k = []; for (var i = 0; i < NMAP * NMAP; i++) k.push(0); return k; }

// Cell (i, j) covers x = -1 + 2i / 63, y = -1 + 2j / 63.
function karteLesen(k, th, r) {
    var xy = unitXY(th, r), gx = (xy[0] + 1) / 2 * (NMAP - 1), gy = (xy[1] + 1) / 2 * (NMAP - 1);
    gx = klemme(gx, 0, NMAP - 1); gy = klemme(gy, 0, NMAP - 1);
    var x0 = Math.min(NMAP - 2, Math.floor(gx)), y0 = Math.min(NMAP - 2, Math.floor(gy)), fx = gx - x0, fy = gy - y0;
    var a = k[y0 * NMAP + x0], b = k[y0 * NMAP + x0 + 1], c = k[(y0 + 1) * NMAP + x0], d = k[(y0 + 1) * NMAP + x0 + 1];
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

function kartePinsel(k, ux, uy, menge, pinsel) {
    var weit = 2 * pinsel, b2 = pinsel * pinsel;
    for (var j = 0; j < NMAP; j++) {
        var y = -1 + 2 * j / (NMAP - 1);
        if (Math.abs(y - uy) > weit) continue;
        for (var i = 0; i < NMAP; i++) {
            var x = -1 + 2 * i / (NMAP - 1), d2 = (x - ux) * (x - ux) + (y - uy) * (y - uy);
            if (d2 > weit * weit) continue;
            var z = j * NMAP + i;
            k[z] = klemme(k[z] + menge * Math.exp(-d2 / b2), -1, 1);
        }
    }
}

// Run-length code of a map: pairs of value (3 decimals) and count.
function karteRle(k) {
    var aus = [], w = null, n = 0;
    for (var i = 0; i < k.length; i++) {
        var v = Math.round(k[i] * 1000) / 1000;
        if (v === w) { n++; continue; }
        if (n) aus.push(w, n);
        w = v; n = 1;
    }
    if (n) aus.push(w, n);
    return aus;
}

function karteAmPunkt(name, p) { return karteLesen(M.maps[name], p.th, p.rc); }

// ---- model ----------------------------------------------------------------

var M = {
    pts: [], nextId: 1, raster: 1, motion: 1, char: 0, brush: 0.2, bi: 0, b: 0,
    maps: { vel: karteNeu(), gate: karteNeu(), chance: karteNeu() },
    halt: 0, held: {}, frozen: 0, fzOff: 0, fzT: null, pole: [null, null, null, null], modus: 0
};

function punktMitId(id) {
    for (var i = 0; i < M.pts.length; i++) if (M.pts[i].id === id) return M.pts[i];
    return null;
}

// One circling step: free, or back and forth inside the sector ac +- aw/2.
function punktKreisen(p, db) {
    var schritt = p.zirkov * (Math.PI / 180) * M.motion * db / 4;
    if (!schritt) return;
    if (p.aw >= 360) { p.th = wrap(p.th + schritt); return; }
    var halb = p.aw * Math.PI / 360, u = wrapHalf((p.th - p.ac) / TAU) * TAU + p.dir * schritt;
    // The direction is relative to the sign of the speed.
    if (u > halb) { u = halb; p.dir = schritt > 0 ? -1 : 1; }
    else if (u < -halb) { u = -halb; p.dir = schritt > 0 ? 1 : -1; }
    p.th = wrap(p.ac + u);
}

function modellSchritt(hits) {
    var b0 = M.bi / 96, b1 = (M.bi + 1) / 96, db = DB;
    var k = M.raster >= 0.999 ? 1 : Math.pow(M.raster, 3) * 0.04;
    if (M.frozen && M.fzT === null) M.fzT = b0 - M.fzOff;
    for (var n = 0; n < M.pts.length; n++) {
        var p = M.pts[n], fest = M.frozen || M.held[p.id] === 1;
        if (!fest) {
            punktKreisen(p, db);
            p.rc = klemme(p.r + p.pd * M.motion * Math.sin(TAU * (b1 - M.fzOff) / (4 * p.pb) + p.pph), p.rlo, p.rhi);
        }
        var frei = hpb(p.rc), snap = snapHpb(frei);
        var rate = Math.exp(Math.log(frei) + (Math.log(snap) - Math.log(frei)) * M.raster);
        var pn = p.p + rate * db;
        if (k > 0) pn += k * wrapHalf(frac(b1 * snap + p.off) - frac(pn));
        var q0 = warpQ(p, p.p), q1 = warpQ(p, pn), qi = Math.floor(q1);
        p.p = pn;
        p.rate = rate;
        if (!(qi > Math.floor(q0))) continue;
        var t = b0 + klemme(q1 > q0 ? (qi - q0) / (q1 - q0) : 0, 0, 1) * db;
        if (t - p.last < 0.55 / rate || !patHit(p, qi)) continue;
        p.last = t;
        var tv = M.frozen ? M.fzT : t - M.fzOff;
        var vel = klemme(p.vel * (1 - p.vd * (0.5 - 0.5 * Math.sin(TAU * tv / (4 * p.vb) + p.vph))), 0.02, 1);
        hits.push({ t: t, id: p.id, vel: vel });
        if (p.alg === 6) {
            var c = ratschZahl(p, qi), abst = Math.min(1 / rate, 0.5) / c;
            for (var m = 1; m < c; m++)
                hits.push({ t: t + m * abst, id: p.id, vel: Math.max(0.02, vel * Math.pow(0.78, m)) });
        }
    }
    if (M.frozen) M.fzOff += db;
    else M.fzT = null;
    M.bi++;
    M.b = M.bi / 96;
}

// Steps up to bEnd, at most 4000 per call; the hits in time order.
function stepTo(bEnd) {
    var hits = [], n = 0;
    while ((M.bi + 1) / 96 <= bEnd + 1e-9 && n < 4000) { modellSchritt(hits); n++; }
    for (var i = 0; i < hits.length; i++) hits[i].__n = i;
    hits.sort(function (a, b) { return a.t - b.t || a.__n - b.__n; });
    return hits;
}

// Every phase realigned to the beat grid at b.
function reset(b) {
    M.bi = rnd(b * 96);
    M.b = M.bi / 96;
    for (var i = 0; i < M.pts.length; i++) {
        var p = M.pts[i];
        p.p = Math.floor(M.b * snapHpb(hpb(p.r))) + p.off - 1e-6;
        p.last = -99;
        p.rc = p.r;
        p.rate = hpb(p.r);
    }
}
