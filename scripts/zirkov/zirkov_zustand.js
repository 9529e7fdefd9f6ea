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
