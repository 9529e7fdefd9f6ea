// The sound of one hit: the 51 record fields the sound kernel plays, from a
// point, the model's character and the map values at the point. Needs the
// anchors of zirkov_klang.js.

function __skKlemme(v, a, b) { return v < a ? a : (v > b ? b : v); }
function __skZufall(a, b) { return a + (b - a) * Math.random(); }

// Anchor of zone k, mixed toward its second sound by weight w (layering).
function zonenAnker(k, w) {
    return w > 0 ? mischeKlang(ANKER[k], ANKER[k + 4], 1 - w, w, false) : ANKER[k];
}

function __skEnergie(s) {
    return 0.2714 * s.bl * s.bl * Math.min(1, s.ta / 0.05) + 0.05 * s.bB * s.bB * Math.min(1, s.tB / 0.05) +
        0.0151 * s.kl * s.kl + 0.0395 * s.nl * s.nl * Math.min(1, ((s.cn - 1) * s.cs + s.nd) / 0.05) +
        0.0038 * s.mt * s.mt * Math.min(1, s.md / 0.05) + 0.001;
}

function __skPegel(l, v, kappe) { return v < 0 ? l * (1 + v) : l + (kappe - l) * v; }

// A point's sound offsets and mute bits applied to a mixed sound s.
function klangOffsetsAnwenden(s, p) {
    var o = function (k) { return p[k] || 0; }, vorher = __skEnergie(s), v, e;
    v = o("sbl"); if (v) { s.bl = __skPegel(s.bl, v, 1); s.bB = __skPegel(s.bB, v, 1); }
    v = o("scl"); if (v) s.kl = __skPegel(s.kl, v, 0.5);
    v = o("snl"); if (v) s.nl = __skPegel(s.nl, v, 1);
    v = o("sml"); if (v) s.mt = __skPegel(s.mt, v, 1);
    v = o("stn"); if (v) { e = Math.pow(2, v); s.fe *= e; s.fB *= e; }
    v = o("ssw"); if (v) s.sw = __skKlemme(s.sw * Math.pow(2, 2 * v), 1, 24);
    v = o("sst"); if (v) s.tp = __skKlemme(s.tp * Math.pow(2, 2 * v), 0.002, 0.6);
    v = o("sbd"); if (v) { e = Math.pow(2, 2 * v); s.ta = __skKlemme(s.ta * e, 0.01, 3); s.tB = __skKlemme(s.tB * e, 0.01, 3); }
    v = o("sfm"); if (v) s.ix = __skKlemme(s.ix * Math.pow(2, 1.5 * v), 0, 14);
    v = o("srt"); if (v) s.rt = __skKlemme(s.rt * Math.pow(2, v), 0.25, 8);
    v = o("sct"); if (v) s.kf = __skKlemme(s.kf * Math.pow(2, 1.5 * v), 300, 12000);
    v = o("snt"); if (v) { e = Math.pow(2, 1.5 * v); s.nf = __skKlemme(s.nf * e, 200, 16000); s.nh = __skKlemme(s.nh * e, 50, 12000); }
    v = o("snd"); if (v) s.nd = __skKlemme(s.nd * Math.pow(2, 2 * v), 0.005, 2);
    v = o("smd"); if (v) s.md = __skKlemme(s.md * Math.pow(2, 2 * v), 0.01, 1);
    v = o("sdr"); if (v) s.dr = __skKlemme(s.dr + 9 * v, 0, 18);
    var mu = p.smu | 0;
    if (mu & 1) { s.bl = 0; s.bB = 0; }
    if (mu & 2) s.kl = 0;
    if (mu & 4) { s.nl = 0; s.sn = 0; }
    if (mu & 8) s.mt = 0;
    var nachher = __skEnergie(s);
    if (nachher > vorher) s.og *= Math.min(1, 1.41 * Math.sqrt(vorher / nachher));
    return s;
}

function __skHatOffsets(p) {
    if (p.smu) return true;
    for (var i = 0; i < KLANG_OFFSETS.length; i++) if (p[KLANG_OFFSETS[i]]) return true;
    return false;
}

// Record fields 0..51 of a hit (field 0, the time, is left 0). m: character
// (-1..1), the map values fd, fv, fh, fp at the point, and w2, the point's
// second-sound weight per zone (layering; null for none).
function schlagFelder(p, velocity, m) {
    var z = zonenGewichte(zonenPosition(p.th));
    var w2 = m.w2 || [0, 0, 0, 0];
    var ch = m.char || 0, fd = m.fd || 0, fv = m.fv || 0, fh = m.fh || 0, fp = m.fp || 0;
    var vel = __skKlemme(velocity * (1 + 0.8 * fv), 0.02, 1);
    var dm = (p.dec || 1) * Math.pow(2, 2 * fd) * Math.pow(2, 1.2 * ch) * (0.7 + 0.6 * vel);
    var pm = Math.pow(2, fp);
    var hell = (0.55 + 0.9 * vel) * Math.pow(2, -0.5 * ch);
    var send = __skKlemme(0.06 + 0.9 * fh + 0.25 * ch, 0, 1);
    var pv = pm * Math.pow(2, __skZufall(-6, 6) / 1200);
    var dv = dm * __skZufall(0.95, 1.05);
    var iv = __skZufall(0.92, 1.08);
    var pr = m.seiten ? __skProben(z, m.seiten, m.smpt, p, vel, pv, dv) : null;
    // Sides the samples cover fully stay silent in the synthesised part.
    var wi = pr ? pr.wi : z.wi, wj = pr ? pr.wj : z.wj;
    var s = mischeKlang(zonenAnker(z.i, w2[z.i]), zonenAnker(z.j, w2[z.j]), wi, wj, true);
    s.cn = Math.max(1, Math.round(s.cn));
    if (__skHatOffsets(p)) klangOffsetsAnwenden(s, p);
    var lang = 0.04;
    if (s.bl > 0.01) lang = Math.max(lang, s.ta * dm);
    if (s.bB > 0.01) lang = Math.max(lang, s.tB * dm);
    if (s.nl > 0.01) lang = Math.max(lang, ((s.cn - 1) * s.cs + s.nd) * dm);
    if (s.mt > 0.02) lang = Math.max(lang, s.md * dm);
    var f = [];
    for (var i = 0; i < 52; i++) f.push(0);
    f[1] = s.fe * pv; f[2] = s.sw; f[3] = s.tp; f[4] = s.ta * dv; f[5] = s.bl;
    f[6] = s.ix * iv * (0.55 + 0.9 * vel) * Math.sqrt(hell); f[7] = s.ti; f[8] = s.rt; f[9] = s.fb; f[10] = s.sf;
    f[11] = s.fB * pv; f[12] = s.bB; f[13] = s.tB * dv; f[14] = s.nl; f[15] = s.nf * hell * pv; f[16] = s.nq;
    f[17] = s.nh * pv; f[18] = s.nd * dv; f[19] = s.cb; f[20] = s.cs; f[21] = s.cn; f[22] = s.sn; f[23] = s.mt;
    f[24] = s.md * dv; f[25] = s.kl * (0.4 + 0.9 * vel) * hell; f[26] = s.kd; f[27] = s.kf * pv;
    f[28] = Math.pow(10, s.dr / 20) * (0.35 + 0.65 * vel); f[29] = 0.6 * s.og * (0.35 + 0.65 * vel);
    f[30] = __skKlemme((p.pan || 0) * (1 - 0.8 * Math.min(1, s.bl)), -1, 1); f[31] = send; f[32] = pv; f[33] = vel;
    f[34] = Math.min(1.05 * lang + 0.03, 4);
    if (pr) {
        for (var k = 35; k < 52; k++) f[k] = pr.f[k];
        if (1 - pr.summe < 0.0001) {
            f[5] = f[12] = f[14] = f[22] = f[23] = f[25] = f[29] = 0;
            f[34] = Math.min(pr.zeit, 6);
        } else {
            f[29] *= Math.sqrt(1 - pr.summe);
            f[34] = Math.min(Math.max(f[34], pr.zeit), 6);
        }
    }
    if (m.skala) {
        var faktor = snapFaktor(m.skala, f[1]);
        f[1] *= faktor; f[11] *= faktor; f[15] *= faktor; f[17] *= faktor; f[27] *= faktor; f[32] *= faktor;
    }
    return f;
}

// The sample heads of a hit. seiten: per side (0 Kick .. 3 HiHat) its frame
// count (laenge, ready above 4), rate, norm (1 / peak), blend 0..1, tune in
// semitones and decay 0..1; the side's samples live in buffer 4 x side.
// smpt: the trims [start, end]. Null when neither neighbour side is ready.
function __skProben(z, seiten, smpt, p, vel, pv, dv) {
    var nb = [z.i, z.j], zw = [z.wi, z.wj], f = [], bereit = false, h;
    for (h = 0; h < 52; h++) f.push(0);
    for (h = 0; h < 2; h++) if (seiten[nb[h]] && seiten[nb[h]].laenge > 4) bereit = true;
    if (!bereit) return null;
    var summe = 0, zeit = 0, g = [zw[0], zw[1]], stn = __skKlemme(p.stn || 0, -1, 1);
    for (h = 0; h < 2; h++) {
        var sd = seiten[nb[h]];
        if (!sd || !(sd.laenge > 4)) continue;
        var blend = __skKlemme(sd.blend === undefined ? 1 : sd.blend, 0, 1);
        g[h] = zw[h] * (1 - blend);
        var W = Math.min(1, zw[h] * blend);
        if (W < 0.0001) continue;
        var tr = smpt && smpt[nb[h]] ? smpt[nb[h]] : [0, 1];
        var rate = sd.rate * pv * Math.pow(2, stn) * Math.pow(2, __skKlemme(sd.tune || 0, -24, 24) / 12);
        var start = Math.floor(tr[0] * sd.laenge);
        var span = Math.max(2, Math.floor(tr[1] * sd.laenge) - 1 - start);
        var decay = sd.decay === undefined ? 1 : sd.decay;
        var dauer = Math.max(2, span * __skKlemme(decay * Math.min(1, dv), 0.01, 1));
        f[36 + h] = 0.6 * (0.35 + 0.65 * vel) * Math.sqrt(W) * sd.norm;
        f[40 + h] = rate;
        f[38 + h] = start;
        f[44 + h] = start + dauer;
        f[48 + h] = Math.min(dauer, 0.01 * sd.rate + 0.5 * (1 - dauer / span) * dauer);
        f[35] += 4 * nb[h] * Math.pow(16, h);
        summe += W;
        zeit = Math.max(zeit, dauer / rate + 0.03);
    }
    summe = Math.min(1, summe);
    // Equal-power split of what the samples leave to the synthesised part.
    var wi = z.wi, wj = z.wj;
    // (the lower side's share g0 / (g0 + g1) is the cos^2 weight of the shifted position)
    if (g[0] + g[1] > 0) { wi = g[0] / (g[0] + g[1]); wj = 1 - wi; }
    return {f: f, summe: summe, zeit: zeit, wi: wi, wj: wj};
}

// The scale the hits snap to without a followed Maestrel: E minor pentatonic.
var SKALA_STANDARD = {root: 64, period: 1200, steps: [300, 500, 700, 1000, 1200], name: "minor pentatonic"};

// The factor that moves frequency f0 onto the nearest step of the scale
// (0 and the period count as steps; the earlier wins a tie).
function snapFaktor(skala, f0) {
    if (!(f0 > 0)) return 1;
    var basis = 440 * Math.pow(2, (skala.root - 69) / 12), c = 1200 * Math.log(f0 / basis) / Math.LN2;
    var k = Math.floor(c / skala.period), r = c - k * skala.period, best = 0, abst = Math.abs(r);
    var stufen = skala.steps;
    for (var i = 0; i < stufen.length; i++) {
        var d = Math.abs(r - stufen[i]);
        if (d < abst) { abst = d; best = stufen[i]; }
    }
    if (Math.abs(r - skala.period) < abst) best = skala.period;
    return Math.pow(2, (k * skala.period + best - c) / 1200);
}

// Hands a hit to the sound kernel: the next slot is marked empty first, then
// this slot's fields are written, its time last, so the kernel never reads a
// half-written record.
var __ringIndex = 0;
function schlagSchreiben(zeit, f) {
    var s = __ringIndex;
    __ringSet(((s + 1) % 128) * 52, -1);
    __ringSet(s * 52 + 1, f.slice(1, 52));
    __ringSet(s * 52, zeit);
    __ringIndex = (s + 1) % 128;
}
