// The four painted maps of the Zirkov model ("decay", "vel", "hall",
// "pitch"): 64 x 64 values in -1..1 over the unit disc, painted with a soft
// brush, read bilinearly at a point, optionally turning with the beat.

var KARTEN_NAMEN = ["decay", "vel", "hall", "pitch"];
var KARTEN_SEITE = 64;
var __KARTEN_PERIODE = [0, 1, 2, 4, 8, 16, 32];

function karteNeu() {
    var k = [];
    for (var i = 0; i < KARTEN_SEITE * KARTEN_SEITE; i++) k.push(0);
    return k;
}

var KARTEN = {decay: karteNeu(), vel: karteNeu(), hall: karteNeu(), pitch: karteNeu()};

// Adds a x exp(-d^2 / w^2) to every cell whose centre is within 2 w of (x, y).
function kartePinseln(k, x, y, a, w) {
    for (var iy = 0; iy < KARTEN_SEITE; iy++) {
        var cy = iy / 63 * 2 - 1;
        for (var ix = 0; ix < KARTEN_SEITE; ix++) {
            var cx = ix / 63 * 2 - 1, dx = cx - x, dy = cy - y, d2 = dx * dx + dy * dy;
            if (d2 > 4 * w * w) continue;
            var i = iy * KARTEN_SEITE + ix, v = k[i] + a * Math.exp(-d2 / (w * w));
            k[i] = v < -1 ? -1 : (v > 1 ? 1 : v);
        }
    }
}

function karteLeeren(k) { for (var i = 0; i < k.length; i++) k[i] = 0; }

// The turn of a map with rotation step s (-6..6) at beat b, in radians.
function karteWinkel(s, b) {
    var q = 4 * __KARTEN_PERIODE[Math.min(6, Math.abs(s | 0))];
    if (q === 0) return 0;
    return (s < 0 ? -1 : 1) * 2 * Math.PI * (b / q - Math.floor(b / q));
}

// Bilinear value at (x, y) of the unit square, the position turned back by
// the map's rotation; the grid itself never turns.
function karteLesen(k, x, y, winkel) {
    if (winkel) {
        var c = Math.cos(-winkel), s = Math.sin(-winkel), xr = x * c - y * s;
        y = x * s + y * c;
        x = xr;
    }
    var gx = (x + 1) / 2 * 63, gy = (y + 1) / 2 * 63;
    gx = gx < 0 ? 0 : (gx > 63 ? 63 : gx);
    gy = gy < 0 ? 0 : (gy > 63 ? 63 : gy);
    var x0 = Math.min(62, Math.floor(gx)), y0 = Math.min(62, Math.floor(gy)), fx = gx - x0, fy = gy - y0;
    var i = y0 * KARTEN_SEITE + x0;
    var oben = k[i] + (k[i + 1] - k[i]) * fx, unten = k[i + 64] + (k[i + 65] - k[i + 64]) * fx;
    return oben + (unten - oben) * fy;
}

// A point's place on the disc: (cos th, sin th) x (0.12 + 0.88 radius).
function karteAmPunkt(k, th, radius, winkel) {
    var r = 0.12 + 0.88 * radius;
    return karteLesen(k, Math.cos(th) * r, Math.sin(th) * r, winkel);
}

// Runs of (value x 127 rounded, count); null for an all-zero map.
function karteLauflaenge(k) {
    var a = [], leer = true;
    for (var i = 0; i < k.length; i++) {
        var v = Math.round(k[i] * 127);
        if (v !== 0) leer = false;
        if (a.length && a[a.length - 2] === v) a[a.length - 1]++;
        else a.push(v, 1);
    }
    return leer ? null : a;
}

// The map of a run list; runs past the end and bad values are ignored.
function karteAusLauflaenge(l) {
    var k = karteNeu(), i = 0;
    if (!Array.isArray(l)) return k;
    for (var j = 0; j + 1 < l.length && i < k.length; j += 2) {
        var v = Number(l[j]) / 127, n = Math.floor(Number(l[j + 1]));
        if (!isFinite(v) || !(n > 0)) continue;
        v = v < -1 ? -1 : (v > 1 ? 1 : v);
        for (var m = 0; m < n && i < k.length; m++) k[i++] = v;
    }
    return k;
}
