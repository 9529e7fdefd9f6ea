// QIVS, the page's consonance display: how close the scale's degrees lie to
// simple just ratios, and the roughness of the last two notes of the tracks
// for six timbres. It only shows; the notes stay as they are.

// Reduced ratios p/q with p, q <= 32 inside the octave, by cents.
var VERHAELTNISSE = (function () {
    function ggt(a, b) {
        while (b) {
            var t = a % b;
            a = b;
            b = t;
        }
        return a;
    }
    var l = [];
    for (var q = 1; q <= 32; q++)
        for (var p = q; p <= 2 * q && p <= 32; p++)
            if (ggt(p, q) === 1)
                l.push({ p: p, q: q, c: 1200 * Math.log(p / q) / Math.LN2 });
    return l;
})();

function naechstesVerhaeltnis(cents) {
    var c = ((cents % 1200) + 1200) % 1200;
    var best = null, bw = 1e9;
    for (var i = 0; i < VERHAELTNISSE.length; i++) {
        var v = VERHAELTNISSE[i];
        // Distance weighted by the ratio's complexity: a simple ratio wins a near tie.
        var wgt = Math.abs(v.c - c) + 0.8 * Math.log(v.p * v.q) / Math.LN2;
        if (wgt < bw) {
            bw = wgt;
            best = v;
        }
    }
    return best;
}

// 0..100: high when every degree sits on a simple ratio.
function harmonie(c) {
    var summe = 0;
    for (var i = 0; i < c.length - 1; i++) {
        var v = naechstesVerhaeltnis(c[i]);
        var abw = Math.abs(v.c - c[i]);
        var hoehe = Math.log(v.p * v.q) / Math.LN2;
        summe += Math.max(0, 1 - abw / 30) * Math.max(0, 1 - hoehe / 10);
    }
    return c.length > 1 ? Math.round(100 * summe / (c.length - 1)) : 100;
}

// Partials (frequency ratio, amplitude) of the six timbres.
var SPEKTREN = (function () {
    var s = { sinus: [[1, 1]], dreieck: [], rechteck: [], saege: [], orgel: [], glocke: [] };
    for (var n = 1; n <= 8; n++) {
        s.saege.push([n, 1 / n]);
        if (n % 2 === 1) {
            s.rechteck.push([n, 1 / n]);
            s.dreieck.push([n, 1 / (n * n)]);
        }
    }
    s.orgel = [[1, 1], [2, 0.8], [3, 0.6], [4, 0.5], [6, 0.4], [8, 0.3]];
    s.glocke = [[1, 1], [2.76, 0.6], [5.4, 0.4], [8.93, 0.25]];
    return s;
})();
var SPEKTRUM_NAMEN = ["sinus", "dreieck", "rechteck", "saege", "orgel", "glocke"];

// Roughness of two tones (MIDI pitches, fractional) for one spectrum.
function rauheit(a, b, spektrum) {
    var fa = 440 * Math.pow(2, (a - 69) / 12), fb = 440 * Math.pow(2, (b - 69) / 12);
    var r = 0;
    for (var i = 0; i < spektrum.length; i++)
        for (var j = 0; j < spektrum.length; j++) {
            var f1 = fa * spektrum[i][0], f2 = fb * spektrum[j][0];
            var lo = Math.min(f1, f2), d = Math.abs(f1 - f2);
            var s = 0.24 / (0.021 * lo + 19);
            r += spektrum[i][1] * spektrum[j][1] * (Math.exp(-3.5 * s * d) - Math.exp(-5.75 * s * d));
        }
    return r;
}

function klangBild() {
    var a = SPUREN[1].vorTon, b = SPUREN[2].vorTon;
    if (a === null || b === null || (a === klangBild.a && b === klangBild.b))
        return;
    klangBild.a = a;
    klangBild.b = b;
    var werte = [];
    for (var i = 0; i < SPEKTRUM_NAMEN.length; i++)
        werte.push(Math.round(rauheit(a, b, SPEKTREN[SPEKTRUM_NAMEN[i]]) * 1000) / 1000);
    var v = naechstesVerhaeltnis((b - a) * 100);
    bild.apply(null, ["klang", v.p + "/" + v.q].concat(werte));
}

// The scale's shape and harmony for the page.
function skalaBild() {
    var c = wirkSkala().c;
    var kleinster = 1e9, groesster = 0, vor = 0;
    for (var i = 0; i < c.length; i++) {
        var d = c[i] - vor;
        kleinster = Math.min(kleinster, d);
        groesster = Math.max(groesster, d);
        vor = c[i];
    }
    bild("geo", c.length, c[c.length - 1], Math.round(kleinster * 10) / 10, Math.round(groesster * 10) / 10);
    bild("harm", harmonie(c));
}
