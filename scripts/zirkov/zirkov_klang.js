// Sound zones of the Zirkov model: the eight anchor sounds, how neighbouring
// zones mix their keys, the tempo of a point from its radius, and the named
// sound presets of a point's offsets.

var KLANG_SCHLUESSEL = ["fe", "sw", "tp", "ta", "bl", "ix", "ti", "rt", "fb", "sf", "fB", "bB", "tB", "nl", "nf",
    "nq", "nh", "nd", "cb", "cs", "cn", "sn", "mt", "md", "kl", "kd", "kf", "dr", "og"];

// Kick, Clap, Snare, HiHat, then their second sounds Tom, Noise Sweep, Rimshot, Shaker.
var ANKER_NAMEN = ["Kick", "Clap", "Snare", "HiHat", "Tom", "Noise Sweep", "Rimshot", "Shaker"];
var ANKER_NOTEN = [36, 39, 38, 42, 45, 55, 37, 82];
var ANKER_FARBEN = [[255, 96, 64], [255, 206, 84], [90, 210, 255], [190, 130, 255], [255, 140, 90],
    [255, 226, 140], [130, 225, 255], [215, 170, 255]];
var __ANKER_SPALTEN = {
    fe: [48, 220, 190, 400, 105, 260, 480, 100], sw: [4.5, 1.2, 1.25, 1, 1.7, 9, 1.12, 1],
    tp: [0.03, 0.01, 0.012, 0.005, 0.06, 0.3, 0.01, 0.01], ta: [0.45, 0.06, 0.2, 0.03, 0.5, 0.9, 0.045, 0.1],
    bl: [1, 0, 0.6, 0, 1, 0.22, 0.55, 0], ix: [4, 1, 0.9, 2, 2.2, 7, 1.6, 1],
    ti: [0.012, 0.01, 0.02, 0.01, 0.03, 0.4, 0.01, 0.01], rt: [1, 1, 1.48, 1.4, 1, 1.37, 1.5, 1],
    fb: [0.2, 0.3, 0.4, 0.5, 0.1, 1.6, 0.3, 0.2], sf: [0.08, 0, 0.04, 0, 0.03, 0, 0, 0],
    fB: [96, 330, 285, 600, 210, 300, 1750, 300], bB: [0, 0, 0.4, 0, 0.25, 0, 0.18, 0],
    tB: [0.1, 0.05, 0.14, 0.03, 0.12, 0.05, 0.03, 0.05], nl: [0.05, 1, 1, 0.3, 0.06, 0.5, 0.18, 0.9],
    nf: [1500, 1500, 900, 9000, 1400, 3500, 3200, 6800], nq: [0.7, 1.5, 1, 0.9, 0.8, 2.2, 1.2, 2.2],
    nh: [200, 600, 230, 8000, 250, 700, 1200, 4200], nd: [0.04, 0.26, 0.3, 0.1, 0.05, 0.8, 0.035, 0.09],
    cb: [0, 1, 0.85, 0, 0, 0, 0, 1], cs: [0.011, 0.011, 0.009, 0.011, 0.011, 0.011, 0.011, 0.04],
    cn: [1, 4, 3, 1, 1, 1, 1, 2], sn: [0, 0, 0.25, 0, 0, 0, 0, 0], mt: [0, 0, 0, 1, 0, 0, 0, 0],
    md: [0.06, 0.06, 0.06, 0.13, 0.06, 0.06, 0.06, 0.06], kl: [0.126, 0.25, 0.16, 0.1, 0.05, 0, 0.45, 0],
    kd: [0.006, 0.002, 0.003, 0.002, 0.004, 0.003, 0.004, 0.003],
    kf: [1500, 2000, 1800, 6000, 1800, 2000, 3200, 2000], dr: [9, 3, 5, 0, 6, 1, 5, 0],
    og: [1, 1.6, 1.1, 2.5, 1.22, 1.27, 1.41, 0.68]
};
var ANKER = (function () {
    var a = [];
    for (var s = 0; s < 8; s++) {
        var o = {};
        for (var k = 0; k < KLANG_SCHLUESSEL.length; k++) o[KLANG_SCHLUESSEL[k]] = __ANKER_SPALTEN[KLANG_SCHLUESSEL[k]][s];
        a.push(o);
    }
    return a;
})();

var __LOG_KLASSE = {fe: 1, sw: 1, tp: 1, ta: 1, ti: 1, rt: 1, fB: 1, tB: 1, nf: 1, nq: 1, nh: 1, nd: 1, cs: 1, md: 1,
    kd: 1, kf: 1, og: 1};
var __POTENZ_KLASSE = {bl: 1, bB: 1, nl: 1, kl: 1};
var __QUADRAT_KLASSE = {mt: 1, cb: 1};
var KOERPER_SCHLUESSEL = ["fe", "sw", "tp", "ta", "ix", "ti", "rt", "fb", "sf", "fB", "tB"];

// One key of two sounds with weights wa, wb; quadratisch: squared weights
// for "mt" and "cb" (the zone mix), plain weights otherwise (layering).
function mischeSchluessel(k, a, b, wa, wb, quadratisch) {
    if (__LOG_KLASSE[k]) return Math.exp(wa * Math.log(a) + wb * Math.log(b));
    if (__POTENZ_KLASSE[k]) return Math.sqrt(wa * a * a + wb * b * b);
    if (quadratisch && __QUADRAT_KLASSE[k]) return wa * wa * a + wb * wb * b;
    return wa * a + wb * b;
}

// Two sounds mixed key by key; body keys come whole from the side that has a
// body when the other has none.
function mischeKlang(a, b, wa, wb, quadratisch) {
    var o = {};
    for (var i = 0; i < KLANG_SCHLUESSEL.length; i++) {
        var k = KLANG_SCHLUESSEL[i];
        o[k] = mischeSchluessel(k, a[k], b[k], wa, wb, quadratisch);
    }
    if ((a.bl === 0) !== (b.bl === 0)) {
        var quelle = a.bl === 0 ? b : a;
        for (var j = 0; j < KOERPER_SCHLUESSEL.length; j++) o[KOERPER_SCHLUESSEL[j]] = quelle[KOERPER_SCHLUESSEL[j]];
    }
    return o;
}

// Zone position 0..4 of an angle: 0 = Kick at the top, then Clap, Snare, HiHat.
function zonenPosition(th) {
    var u = (th - Math.PI / 2) % (2 * Math.PI);
    if (u < 0) u += 2 * Math.PI;
    var a = u / (2 * Math.PI);
    return (a - Math.floor(a)) * 4;
}

// The two neighbouring zones of a position and their weights.
function zonenGewichte(a) {
    var i = Math.floor(a) % 4, f = a - Math.floor(a), c = Math.cos(f * Math.PI / 2);
    return {i: i, j: (i + 1) % 4, wi: c * c, wj: 1 - c * c};
}

// The first sounds of a zone position mixed; cn rounded, at least 1.
function zonenKlang(a) {
    var z = zonenGewichte(a), o = mischeKlang(ANKER[z.i], ANKER[z.j], z.wi, z.wj, true);
    o.cn = Math.max(1, Math.round(o.cn));
    return o;
}

var RATEN_RASTER = [0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8];

// Hits per quarter of a radius: 1 per bar at 0, 8 per quarter at 1.
function freieRate(radius) { return 0.25 * Math.pow(32, radius); }

// The grid rate nearest in logarithmic distance; the first of equals wins.
function rasterRate(frei) {
    var best = RATEN_RASTER[0], d = Math.abs(Math.log(frei / best));
    for (var i = 1; i < RATEN_RASTER.length; i++) {
        var di = Math.abs(Math.log(frei / RATEN_RASTER[i]));
        if (di < d) { d = di; best = RATEN_RASTER[i]; }
    }
    return best;
}

function punktRate(radius, raster) {
    var f = freieRate(radius), g = rasterRate(f);
    return Math.exp(Math.log(f) + (Math.log(g) - Math.log(f)) * raster);
}

var KLANG_OFFSETS = ["sbl", "stn", "ssw", "sst", "sbd", "sfm", "srt", "scl", "sct", "snl", "snt", "snd", "sml", "smd", "sdr"];
var KLANG_PRESETS = [
    ["Tight", {sbd: -0.6, snd: -0.6, smd: -0.5, sst: -0.3, scl: 0.2}],
    ["Long", {sbd: 0.6, snd: 0.5, smd: 0.5, srt: -0.1}],
    ["Punch", {ssw: 0.5, sst: -0.2, scl: 0.5, sbd: -0.2, sbl: 0.3, sdr: 0.2}],
    ["Soft", {sbd: 0.1, ssw: -0.4, sct: -0.1, snt: -0.2}],
    ["Bright", {sct: 0.6, snt: 0.6, sml: 0.3, sfm: 0.3, stn: 0.1}],
    ["Dark", {stn: -0.15, sct: -0.7, snt: -0.7, sml: -0.5, sfm: -0.4}],
    ["Dirty", {sdr: 0.15, sfm: 0.4, snl: 0.1, srt: 0.2, sct: 0.1, sml: -0.2}],
    ["Clicky", {scl: 1, sct: 0.4, sbd: -0.4, snd: -0.3}],
    ["Airy", {snl: 0.15, snt: 0.6, snd: 0.5, sbl: -0.3, scl: -0.3}],
    ["Metallic", {sml: 0.8, smd: 0.4, srt: 0.5, sfm: 0.5}],
    ["Boom", {stn: -0.2, sbd: 0.8, ssw: 0.2, sst: 0.2, snd: 0.2}],
    ["Lo-Fi", {sdr: 0.3, sct: -0.5, snt: -0.4, sml: -0.4, stn: -0.1, sfm: 0.3}],
    ["Woody", {stn: 0.2, sct: -0.3, snt: -0.2, sbd: -0.3, snd: -0.4, sml: -0.3, scl: 0.1}],
    ["Glassy", {sct: 0.5, snt: 0.3, sml: 0.6, smd: 0.5, sbd: 0.3, srt: 0.3}],
    ["Deep", {stn: -0.4, sbd: 0.4, snd: 0.3, sct: -0.3, snt: -0.4, ssw: 0.3}],
    ["Snappy", {scl: 0.8, sbd: -0.4, snd: -0.4, smd: -0.3, sst: -0.4}],
    ["Rubber", {ssw: 0.3, stn: -0.2, scl: -0.5, sct: -0.3, smd: 0.2, srt: 0.2}],
    ["Noisy", {snl: 0.08, snt: -0.1, snd: 0.2, sbl: -0.1, scl: 0.2}],
    ["Hollow", {sml: 0.5, smd: 0.3, srt: -0.3, stn: 0.1, sbl: -0.1, sct: 0.2}],
    ["Crunch", {sdr: 0.35, sfm: 0.25, sct: 0.2, sbd: -0.3, snd: -0.2, sbl: 0.2}],
    ["Wide Tail", {sbd: 0.5, snd: 0.6, smd: 0.6, snl: 0.2, snt: 0.3, scl: -0.3}],
    ["Pitch Drop", {ssw: 0.7, sst: 0.4, scl: 0.2}],
    ["Muted", {sct: -0.6, snt: -0.5, sml: -0.4, sbd: -0.5, snd: -0.5, smd: -0.4, sbl: -0.2}],
    ["Sizzle", {snt: 0.5, snl: 0.1, sct: 0.5, sml: 0.4, snd: -0.2, sbd: -0.2, sfm: 0.2}]
];

// Applies preset i to a point: its offsets, the others 0; mute bits cleared.
function klangPresetAnwenden(p, i) {
    var w = KLANG_PRESETS[i][1];
    for (var k = 0; k < KLANG_OFFSETS.length; k++) p[KLANG_OFFSETS[k]] = w[KLANG_OFFSETS[k]] || 0;
    p.smu = 0;
}

// Index of the preset a point's sound matches (offsets within 0.0051, mute
// bits equal), -1 for none.
function klangPresetVon(p) {
    if ((p.smu || 0) !== 0) return -1;
    for (var i = 0; i < KLANG_PRESETS.length; i++) {
        var w = KLANG_PRESETS[i][1], gleich = true;
        for (var k = 0; k < KLANG_OFFSETS.length && gleich; k++)
            gleich = Math.abs((p[KLANG_OFFSETS[k]] || 0) - (w[KLANG_OFFSETS[k]] || 0)) <= 0.0051;
        if (gleich) return i;
    }
    return -1;
}

// Layering: the target second-sound weight per zone of every point. n_k is
// the zone-k weight of all points with a smaller id; (1 - cos(pi n_k)) / 2
// alternates first and second sound as points pile up in one zone.
function lagenZiele(punkte) {
    var gew = [], ziele = [], i, j, k;
    for (i = 0; i < punkte.length; i++) {
        var z = zonenGewichte(zonenPosition(punkte[i].th)), g = [0, 0, 0, 0];
        g[z.i] += z.wi;
        g[z.j] += z.wj;
        gew.push(g);
    }
    for (i = 0; i < punkte.length; i++) {
        var w = [0, 0, 0, 0];
        for (k = 0; k < 4; k++) {
            if (gew[i][k] <= 0) continue;
            var n = 0;
            for (j = 0; j < punkte.length; j++) if (punkte[j].id < punkte[i].id) n += gew[j][k];
            var t = (1 - Math.cos(Math.PI * n)) / 2;
            w[k] = t < 0.00001 ? 0 : t;
        }
        ziele.push(w);
    }
    return ziele;
}

// Moves a point's second-sound weights toward their targets over db beats.
function lagenGlaetten(w, ziel, db) {
    var f = 1 - Math.exp(-db / 0.35);
    for (var k = 0; k < 4; k++) w[k] += (ziel[k] - w[k]) * f;
}

// MIDI note of a hit and whether it is the second sound: by the zone with
// the larger weight, second when the weighted second-sound weight is >= 0.5.
function schlagNote(th, w) {
    var z = zonenGewichte(zonenPosition(th)), zw = (w || [0, 0, 0, 0]);
    var zweit = z.wi * zw[z.i] + z.wj * zw[z.j] >= 0.5;
    var zone = z.wi >= z.wj ? z.i : z.j;
    return {note: ANKER_NOTEN[zone + (zweit ? 4 : 0)], zweit: zweit};
}
