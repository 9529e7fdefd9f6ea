// The model step of the Zirkov circle: every 1/96 quarter the points move,
// breathe, advance their phase at the rate their radius gives (pulled toward
// the grid by the raster) and report the hits that fall into the step.
// Needs zirkov_rhythmus.js, zirkov_klang.js and zirkov_punkt.js.

var MODELL_DB = 1 / 96;

function modellNeu() {
    return {raster: 1, motion: 1, char: 0, brush: 0.2, layer: 0, punkte: [], beat: 0, frozen: false, frozenBeats: 0,
            halten: -1, spin: [0, 0, 0, 0], karten: {decay: karteNeu(), vel: karteNeu(), hall: karteNeu(), pitch: karteNeu()},
            A: null, B: null, mo: 0, K: [null, null, null, null, null, null, null, null], smp: ["", "", "", ""],
            smpt: [[0, 1], [0, 1], [0, 1], [0, 1]], clkAus: [], status: ""};
}

function __mdFrac(x) { return x - Math.floor(x); }
function __mdWinkel(x) { var u = x % ZWEI_PI; if (u > Math.PI) u -= ZWEI_PI; if (u < -Math.PI) u += ZWEI_PI; return u; }

// Circling: free, or back and forth inside the sector ac +- aw / 2.
function punktBewegen(p, motion, db) {
    var schritt = p.zirkov * (Math.PI / 180) * motion * db / 4;
    if (p.aw >= 360) {
        if (schritt) { var t = (p.th + schritt) % ZWEI_PI; p.th = t < 0 ? t + ZWEI_PI : t; }
        return;
    }
    var halb = p.aw * Math.PI / 360, u = __mdWinkel(p.th - p.ac), v = Math.abs(schritt);
    if (!p.__dir) p.__dir = schritt < 0 ? -1 : 1;
    // A point on an edge reads back a hair outside it: that is not outside.
    if (u > halb + 1e-9 || u < -halb - 1e-9) {
        // Outside: in at its own speed, but at least 45 degrees per bar.
        var ein = Math.max(v, 45 * (Math.PI / 180) * motion * db / 4), rest = Math.abs(u) - halb;
        u += (u > 0 ? -1 : 1) * Math.min(ein, rest);
    } else if (v > 0) {
        u += p.__dir * v;
        if (u > halb) { u = halb; p.__dir = -1; }
        if (u < -halb) { u = -halb; p.__dir = 1; }
    }
    var th = (p.ac + u) % ZWEI_PI;
    p.th = th < 0 ? th + ZWEI_PI : th;
}

// One step from b0; returns the hits due in it: {p, t, vel, ratsche}.
function modellSchritt(m, b0) {
    var db = MODELL_DB, b1 = b0 + db, hits = [];
    var k = m.raster >= 0.999 ? 1 : Math.pow(m.raster, 3) * 0.04;
    var bb = b0 - m.frozenBeats;
    for (var i = 0; i < m.punkte.length; i++) {
        var p = m.punkte[i], fest = m.frozen || p.id === m.halten || (m.gruppe && m.gruppe.indexOf(p.id) >= 0);
        if (p.__ph === undefined) { p.__ph = 0; p.__letzt = -1e9; p.__rad = p.r; }
        if (!fest) {
            punktBewegen(p, m.motion, db);
            var r = p.r + p.pd * m.motion * Math.sin(ZWEI_PI * bb / (4 * p.pb) + p.pph);
            p.__rad = r < p.rlo ? p.rlo : (r > p.rhi ? p.rhi : r);
        }
        var frei = freieRate(p.__rad), raster = rasterRate(frei);
        var rate = Math.exp(Math.log(frei) + (Math.log(raster) - Math.log(frei)) * m.raster);
        p.__rate = rate;
        var alt = p.__ph, neu = alt + rate * db;
        if (k > 0) {
            var d = __mdFrac(b1 * raster + p.off) - __mdFrac(neu);
            if (d > 0.5) d -= 1;
            if (d < -0.5) d += 1;
            neu += k * d;
        }
        p.__ph = neu;
        var q0 = warpPhase(p, alt), q1 = warpPhase(p, neu);
        if (!(Math.floor(q1) > Math.floor(q0))) continue;
        var schritt = Math.floor(q1);
        var f = q1 > q0 ? (schritt - q0) / (q1 - q0) : 0;
        f = f < 0 ? 0 : (f > 1 ? 1 : f);
        var t = b0 + f * db;
        if (t - p.__letzt < (p.alg === 1 ? 0.15 : 0.55) / rate || !schrittSpielt(p, schritt)) continue;
        var tv = (m.frozen ? b0 : t) - m.frozenBeats;
        var vel = p.vel * (1 - p.vd * (0.5 - 0.5 * Math.sin(ZWEI_PI * tv / (4 * p.vb) + p.vph)));
        vel = vel < 0.02 ? 0.02 : (vel > 1 ? 1 : vel);
        hits.push({p: p, t: t, vel: vel, ratsche: false});
        p.__letzt = t;
        if (p.alg === 6) {
            var c = ratschen(p, schritt);
            for (var j = 1; j < c; j++)
                hits.push({p: p, t: t + j * Math.min(1 / rate, 0.5) / c, vel: vel * Math.pow(0.78, j), ratsche: true});
        }
    }
    if (m.frozen) m.frozenBeats += db;
    m.beat = b1;
    return hits;
}

// The scale valid for a hit at beat t: the last change planned to start at
// or before t + 0.02 (m.skalen, in time order), else the standard scale.
function modellSkala(m, t) {
    var sk = SKALA_STANDARD, l = m.skalen || [];
    for (var i = 0; i < l.length; i++) if (l[i].t <= t + 0.02) sk = l[i].skala;
    return sk;
}

// Runs model steps up to beat bis and writes every audible hit into the
// sound kernel's ring in time order; returns the hits for the firing queue.
// A point whose morph weight is below 0.15 plays nothing while its phase
// runs on; while m.stumm the hits are dropped.
function planen(m, bis) {
    var neu = [], karten = m.karten || KARTEN, spin = m.spin || [0, 0, 0, 0];
    while (m.beat < bis) {
        var b0 = m.beat;
        if (m.layer) {
            var ziele = lagenZiele(m.punkte);
            for (var i = 0; i < m.punkte.length; i++) {
                var p = m.punkte[i];
                if (!p.__w2) p.__w2 = ziele[i].slice();
                else lagenGlaetten(p.__w2, ziele[i], MODELL_DB);
            }
        }
        var hits = modellSchritt(m, b0);
        for (var h = 0; h < hits.length; h++) {
            var hit = hits[h], q = hit.p;
            if (q.__mw !== undefined && q.__mw < 0.15) continue;
            var kb = b0 - m.frozenBeats, werte = {};
            for (var k = 0; k < 4; k++)
                werte[KARTEN_NAMEN[k]] = karteAmPunkt(karten[KARTEN_NAMEN[k]], q.th, q.__rad, karteWinkel(spin[k], kb));
            var w2 = m.layer ? q.__w2 : null;
            var f = schlagFelder(q, hit.vel, {char: m.char, fd: werte.decay, fv: werte.vel, fh: werte.hall,
                                              fp: werte.pitch, w2: w2, seiten: m.seiten, smpt: m.smpt,
                                              skala: m.scale ? modellSkala(m, hit.t) : null});
            var n = schlagNote(q.th, w2), rad = Math.round((q.__rad !== undefined ? q.__rad : q.r) * 1000);
            neu.push({t: hit.t, id: q.id, vel: f[33], note: n.note, zweit: n.zweit, ratsche: hit.ratsche, f: f,
                      idx: m.punkte.indexOf(q), clk: q.clk, grad: Math.round(q.th * 180 / Math.PI) % 360,
                      rad: rad < 0 ? 0 : (rad > 1000 ? 1000 : rad)});
        }
    }
    // Ratchet repeats lie ahead of the step that made them: time order first.
    for (var j = 0; j < neu.length; j++) neu[j].__n = j;
    neu.sort(function (a, b) { return a.t - b.t || a.__n - b.__n; });
    var geplant = [];
    for (j = 0; j < neu.length; j++) {
        if (m.stumm) continue;
        schlagSchreiben(neu[j].t, neu[j].f);
        delete neu[j].f;
        delete neu[j].__n;
        geplant.push(neu[j]);
    }
    return geplant;
}
