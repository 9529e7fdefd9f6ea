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
