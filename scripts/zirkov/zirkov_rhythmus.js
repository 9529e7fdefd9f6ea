// Rhythm of the Zirkov model: which steps of a point's pattern play, how its
// steps are moved in time (Kepler orbit, swing), and the ratchet repeats.
// A point p carries en (steps), ek (hits), er (rotation), mk (mask text),
// alg (0 Euclid, 1 Kepler, 2 Bounce, 3 Golden, 4 Cells, 5 Markov, 6 Ratchet),
// ap, aq (controls 0..1), as (seed) and swg (swing 0..1).

// A repeatable number in [0, 1) from three integers.
function hash(a, b, c) {
    var x = (Math.imul(a | 0, 374761393) + Math.imul(b | 0, 668265263) + Math.imul(c | 0, 2147483629)) | 0;
    x = Math.imul(x ^ (x >>> 13), 1274126177);
    x = x ^ (x >>> 16);
    x = Math.imul(x, 2246822519);
    x = x ^ (x >>> 13);
    return (x >>> 0) / 4294967296;
}

function __rhKlemme(v, a, b) { return v < a ? a : (v > b ? b : v); }
function __rhMod(a, n) { var m = a % n; return m < 0 ? m + n : m; }

var __GOLDEN = [0.236068, 0.381966, 0.618034, 0.763932];

function goldenSchlag(p, i) {
    var s = __GOLDEN[Math.min(3, Math.floor(4 * p.ap))];
    var c = 1 - s + (p.aq - 0.5) * s, t = i - p.er;
    return Math.floor((t + 1) * s + c) - Math.floor(t * s + c) > 0;
}

function bounceMaske(n, ap, aq) {
    var m = [], r = 0.45 + 0.5 * ap, j;
    for (j = 0; j < n; j++) m.push(0);
    for (j = 0; j < 80; j++) {
        var k = Math.round(n * (1 - Math.pow(r, j)));
        if (k >= n) break;
        m[aq >= 0.5 ? (n - k) % n : k] = 1;
    }
    return m;
}

var __REGELN = [30, 90, 110, 150];

function zellenMaske(n, ap, seed, takt) {
    var regel = __REGELN[Math.min(3, Math.floor(4 * ap))], z = [], c, g, leer = true;
    for (c = 0; c < n; c++) z.push(seed === 0 ? (c === Math.floor(n / 2) ? 1 : 0) : (hash(seed, c, 5) < 0.5 ? 1 : 0));
    var gen = __rhMod(takt, 128);
    for (g = 0; g < gen; g++) {
        var neu = [];
        for (c = 0; c < n; c++) {
            var w = (z[(c + n - 1) % n] << 2) | (z[c] << 1) | z[(c + 1) % n];
            neu.push((regel >> w) & 1);
        }
        z = neu;
    }
    for (c = 0; c < n; c++) if (z[c]) leer = false;
    if (leer) z[0] = 1;
    return z;
}

function markovMaske(n, ap, aq, seed) {
    var d = 0.15 + 0.7 * ap, g = 2 * aq - 1, m = [1];
    for (var j = 1; j < n; j++) {
        var pr = __rhKlemme(m[j - 1] ? d + 0.45 * g : d - 0.45 * g, 0.03, 0.97);
        m.push(hash(seed, j, 77) < pr ? 1 : 0);
    }
    return m;
}

// Whether step i (counted from the start of playing) of point p plays.
function schrittSpielt(p, i) {
    var n = Math.max(1, p.en | 0);
    if (p.alg === 3) return goldenSchlag(p, i);
    if (p.alg === 2 || p.alg === 4 || p.alg === 5) {
        var t = i - p.er, takt = Math.floor(t / n), idx = __rhMod(t, n), m;
        if (p.alg === 2) m = bounceMaske(n, p.ap, p.aq);
        else if (p.alg === 4) m = zellenMaske(n, p.ap, p.as, takt);
        else m = markovMaske(n, p.ap, p.aq, p.as);
        return m[idx] === 1;
    }
    var j = __rhMod(i - p.er, n), k = Math.min(p.ek, n);
    if (p.mk && p.mk.length === n) return p.mk.charAt(j) === "x";
    return (j * k) % n < k;
}

// Repeats of a ratchet step: 0 (none) or 2..4.
function ratschen(p, i) {
    return hash(p.as, i, 17) < 0.85 * p.ap ? 2 + Math.min(2, Math.floor(3 * p.aq)) : 0;
}

var __keplerCache = {}, __keplerZahl = 0;

// Times of the n steps of one cycle on an orbit of eccentricity e, plus n.
function keplerTabelle(n, e) {
    var key = n + ":" + e, t = __keplerCache[key];
    if (t) return t;
    if (__keplerZahl >= 400) { __keplerCache = {}; __keplerZahl = 0; }
    t = [];
    for (var j = 0; j < n; j++) {
        var nu = 2 * Math.PI * j / n;
        var E = 2 * Math.atan2(Math.sqrt(1 - e) * Math.sin(nu / 2), Math.sqrt(1 + e) * Math.cos(nu / 2));
        if (E < 0) E += 2 * Math.PI;
        t.push(n * (E - e * Math.sin(E)) / (2 * Math.PI));
    }
    t.push(n);
    __keplerCache[key] = t;
    __keplerZahl++;
    return t;
}

// Phase in steps as the pattern counts them: the steps of a cycle fall where
// the orbit (Kepler) or the swing puts them.
function warpPhase(p, u) {
    var n = Math.max(1, p.en | 0);
    if (p.alg === 1) {
        var e = Math.round(__rhKlemme(p.ap, 0, 1) * 0.55 * 100) / 100;
        if (n < 2 || e < 0.01) return u;
        var t = keplerTabelle(n, e), zyklus = Math.floor(u / n), x = u - zyklus * n, j = 0;
        while (j < n - 1 && x >= t[j + 1]) j++;
        return zyklus * n + j + (x - t[j]) / (t[j + 1] - t[j]);
    }
    var s = (p.swg || 0) / 3;
    if (s <= 0) return u;
    var paar = Math.floor(u / 2), v = u - 2 * paar;
    return 2 * paar + (v < 1 + s ? v / (1 + s) : 1 + (v - 1 - s) / (1 - s));
}
