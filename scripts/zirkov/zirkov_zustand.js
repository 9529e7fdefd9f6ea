// The Zirkov state as text: the state object as URI-encoded JSON (single
// quotes too), cut into parts of at most 3000 characters, and back.

var ZUSTAND_TEIL = 3000;

function zustandTeile(o) {
    var t = encodeURIComponent(JSON.stringify(o)).replace(/'/g, "%27"), teile = [];
    for (var i = 0; i < t.length; i += ZUSTAND_TEIL) teile.push(t.substring(i, i + ZUSTAND_TEIL));
    return teile;
}

// The state object of a part list, or null when it is not one.
function zustandAusTeilen(teile) {
    if (!Array.isArray(teile)) return null;
    for (var i = 0; i < teile.length; i++) if (typeof teile[i] !== "string") return null;
    try {
        var o = JSON.parse(decodeURIComponent(teile.join("")));
        return o && typeof o === "object" && !Array.isArray(o) ? o : null;
    } catch (e) {
        return null;
    }
}

// The points of a state: zero sound offsets, zero mute bits and a free
// movement space are left out.
function zustandPunkt(p) {
    var o = punktFelder(p), i;
    for (i = 0; i < KLANG_OFFSETS.length; i++) if (!o[KLANG_OFFSETS[i]]) delete o[KLANG_OFFSETS[i]];
    if (!o.smu) delete o.smu;
    if (o.aw >= 360 && o.rlo <= 0 && o.rhi >= 1) { delete o.ac; delete o.aw; delete o.rlo; delete o.rhi; }
    return o;
}

var ZIRKOV_GERAET = "Qiv Zirkov 1.20.1";

// JSON with one-blank indentation; characters from U+007F on as \u escapes.
function dateiJson(o) {
    return JSON.stringify(o, null, 1).replace(/[\u007f-\uffff]/g, function (c) {
        return "\\u" + ("0000" + c.charCodeAt(0).toString(16)).slice(-4);
    });
}

// A pattern file: the state object without what belongs to this instance only.
function musterDatei(zustand) {
    var p = {};
    for (var k in zustand)
        if (zustand.hasOwnProperty(k) && ["K", "fein", "smp", "clkAus", "smpt"].indexOf(k) < 0) p[k] = zustand[k];
    return dateiJson({format: "qiv-zirkov-pattern", version: 1, device: ZIRKOV_GERAET, pattern: p});
}

// A sound file: a point's offsets and mute bits.
function klangDatei(p) {
    var s = {};
    for (var i = 0; i < KLANG_OFFSETS.length; i++) s[KLANG_OFFSETS[i]] = p[KLANG_OFFSETS[i]] || 0;
    s.smu = p.smu || 0;
    return dateiJson({format: "qiv-zirkov-sound", version: 1, device: ZIRKOV_GERAET, sound: s});
}

// The whole state object of a model (see modellNeu for its fields).
function __zsKarten(karten) {
    var o = {};
    for (var i = 0; i < KARTEN_NAMEN.length; i++) {
        var l = karteLauflaenge(karten[KARTEN_NAMEN[i]]);
        if (l) o[KARTEN_NAMEN[i]] = l;
    }
    return o;
}

function __zsPunkte(liste) {
    var o = [];
    for (var i = 0; i < liste.length; i++) o.push(zustandPunkt(liste[i]));
    return o;
}

function zustandObjekt(m) {
    var S = {raster: m.raster, motion: m.motion, char: m.char, brush: m.brush, layer: m.layer ? 1 : 0}, i;
    var spin = m.spin || [0, 0, 0, 0];
    for (i = 0; i < 4; i++) if (spin[i]) { S.spin = spin.slice(); break; }
    var o = {v: 1, S: S, maps: __zsKarten(m.karten || KARTEN), pts: __zsPunkte(m.punkte)};
    if (m.A) o.A = {pts: __zsPunkte(m.A.pts), maps: __zsKarten(m.A.maps)};
    if (m.B) o.B = {pts: __zsPunkte(m.B.pts), maps: __zsKarten(m.B.maps)};
    if (m.A && m.B && m.mo > 0) o.mo = Math.round(m.mo * 100) / 100;
    o.K = (m.K || [null, null, null, null, null, null, null, null]).slice();
    o.fein = 1;
    var smp = m.smp || ["", "", "", ""], smpt = m.smpt || [[0, 1], [0, 1], [0, 1], [0, 1]];
    for (i = 0; i < 4; i++) if (smp[i]) { o.smp = smp.slice(); break; }
    o.clkAus = (m.clkAus || []).slice();
    for (i = 0; i < 4; i++)
        if (smpt[i][0] > 0 || smpt[i][1] < 1) {
            o.smpt = [];
            for (var j = 0; j < 4; j++) o.smpt.push(smpt[j].slice());
            break;
        }
    return o;
}

function zustandText(m) { return JSON.stringify(zustandTeile(zustandObjekt(m))); }

function __zsPunkteLesen(l) {
    var pts = [];
    if (!Array.isArray(l)) return pts;
    for (var i = 0; i < l.length && pts.length < 16; i++)
        if (l[i] && typeof l[i] === "object" && !Array.isArray(l[i])) pts.push(punktNeu(l[i], false, pts));
    return pts;
}

function __zsKartenLesen(o) {
    var k = {};
    o = o && typeof o === "object" ? o : {};
    for (var i = 0; i < KARTEN_NAMEN.length; i++) k[KARTEN_NAMEN[i]] = karteAusLauflaenge(o[KARTEN_NAMEN[i]]);
    return k;
}

function __zsKonstellation(o) {
    if (!o || typeof o !== "object" || !Array.isArray(o.pts)) return null;
    return {pts: __zsPunkteLesen(o.pts), maps: __zsKartenLesen(o.maps)};
}

// A user sound slot: offsets and mute bits, each held to its range.
function klangLesen(o) {
    if (!o || typeof o !== "object" || Array.isArray(o)) return null;
    var s = {};
    for (var i = 0; i < KLANG_OFFSETS.length; i++) s[KLANG_OFFSETS[i]] = __ptBereich(o[KLANG_OFFSETS[i]], -1, 1, 0);
    s.smu = __ptGanz(o.smu, 0, 15, 0);
    return s;
}

// Takes a state object into the model; false (and the model untouched)
// when it is not one. Broken fields take their defaults.
function zustandLaden(m, o) {
    if (!o || typeof o !== "object" || Array.isArray(o) || o.v !== 1 || !Array.isArray(o.pts)) return false;
    var S = o.S && typeof o.S === "object" ? o.S : {}, i, spin = [0, 0, 0, 0];
    if (Array.isArray(S.spin)) for (i = 0; i < 4; i++) spin[i] = __ptGanz(S.spin[i], -6, 6, 0);
    var K = [];
    for (i = 0; i < 8; i++) K.push(Array.isArray(o.K) ? klangLesen(o.K[i]) : null);
    var smp = ["", "", "", ""], smpt = [[0, 1], [0, 1], [0, 1], [0, 1]];
    for (i = 0; i < 4; i++) {
        if (Array.isArray(o.smp) && typeof o.smp[i] === "string") smp[i] = o.smp[i];
        var t = Array.isArray(o.smpt) && Array.isArray(o.smpt[i]) ? o.smpt[i] : [0, 1];
        var a = __ptBereich(t[0], 0, 1, 0), e = __ptBereich(t[1], 0, 1, 1);
        smpt[i] = a < e ? [a, e] : [0, 1];
    }
    var aus = [];
    if (Array.isArray(o.clkAus))
        for (i = 0; i < o.clkAus.length && aus.length < 64; i++)
            if (typeof o.clkAus[i] === "string" && aus.indexOf(o.clkAus[i]) < 0) aus.push(o.clkAus[i]);
    m.raster = __ptBereich(S.raster, 0, 1, 1);
    m.motion = __ptBereich(S.motion, 0, 2, 1);
    m.char = __ptBereich(S.char, -1, 1, 0);
    m.brush = __ptBereich(S.brush, 0.05, 0.6, 0.2);
    m.layer = __ptZahl(S.layer, 0) ? 1 : 0;
    m.spin = spin;
    m.karten = __zsKartenLesen(o.maps);
    m.punkte = __zsPunkteLesen(o.pts);
    m.A = __zsKonstellation(o.A);
    m.B = __zsKonstellation(o.B);
    m.mo = m.A && m.B ? __ptBereich(o.mo, 0, 100, 0) : 0;
    m.K = K;
    m.smp = smp;
    m.smpt = smpt;
    m.clkAus = aus;
    return true;
}

// The state text (a JSON list of parts) into the model; false when unreadable.
function zustandAusText(m, text) {
    var teile;
    try { teile = JSON.parse(text); } catch (e) { return false; }
    return zustandLaden(m, zustandAusTeilen(teile));
}

// Four to eight new points anywhere on the circle, the first a clock source.
function musterZufall() {
    var n = 4 + Math.floor(Math.random() * 5), pts = [];
    for (var i = 0; i < n; i++)
        pts.push({th: Math.random() * ZWEI_PI, r: 0.1 + 0.8 * Math.random(), vel: 0.4 + 0.55 * Math.random(),
                  clk: i === 0 ? 1 : 0});
    return pts;
}

// Factory pattern i (MUSTER of zirkov_muster.js) into the model: its points
// and raster; maps cleared and still, A and B emptied.
function musterLaden(m, i) {
    var zeile = MUSTER[i];
    if (!zeile) return false;
    var quelle = zeile.zufall ? musterZufall() : zeile.pts, pts = [];
    for (var k = 0; k < quelle.length && pts.length < 16; k++) pts.push(punktNeu(quelle[k], false, pts));
    m.punkte = pts;
    m.raster = zeile.S && zeile.S.raster !== undefined ? zeile.S.raster : 1;
    m.karten = {decay: karteNeu(), vel: karteNeu(), hall: karteNeu(), pitch: karteNeu()};
    m.spin = [0, 0, 0, 0];
    m.A = null; m.B = null; m.mo = 0;
    return true;
}

function __zsDatei(text, format) {
    var o;
    try { o = JSON.parse(text); } catch (e) { return null; }
    return o && typeof o === "object" && o.format === format && o.version === 1 ? o : null;
}

// A pattern file into the model: its points, maps, A/B and settings; what
// belongs to this instance only (user sounds, samples, clock listeners)
// stays. False (and the model untouched) when the file is not one.
function musterDateiLesen(m, text) {
    var d = __zsDatei(text, "qiv-zirkov-pattern");
    if (!d || !d.pattern || typeof d.pattern !== "object" || Array.isArray(d.pattern)) return false;
    var o = {}, k, eigen = zustandObjekt(m), nur = ["K", "fein", "smp", "clkAus", "smpt"];
    for (k in d.pattern) if (d.pattern.hasOwnProperty(k) && nur.indexOf(k) < 0) o[k] = d.pattern[k];
    for (k = 0; k < nur.length; k++) if (eigen[nur[k]] !== undefined) o[nur[k]] = eigen[nur[k]];
    return zustandLaden(m, o);
}

// The offsets and mute bits of a sound file, or null when it is not one.
function klangDateiLesen(text) {
    var d = __zsDatei(text, "qiv-zirkov-sound");
    return d ? klangLesen(d.sound) : null;
}
