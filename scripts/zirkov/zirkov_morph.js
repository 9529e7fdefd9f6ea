// A/B constellations of the Zirkov model: two stored sets of points and
// maps, and the Morph control that mixes them into the live points, matched
// by id, without touching their phases. Needs zirkov_punkt.js and
// zirkov_karten.js.

var __MORPH_DISKRET = {alg: 1, en: 1, ek: 1, er: 1, mk: 1, clk: 1, smu: 1, pb: 1, vb: 1, as: 1};

// The stored fields of a point (no run-time state).
function punktFelder(p) {
    var o = {};
    for (var k in p) if (p.hasOwnProperty(k) && k.charAt(0) !== "_") o[k] = p[k];
    return o;
}

function __mpKarten(quelle) {
    var o = {};
    for (var i = 0; i < KARTEN_NAMEN.length; i++) o[KARTEN_NAMEN[i]] = quelle[KARTEN_NAMEN[i]].slice();
    return o;
}

function __mpHoerbar(m) {
    var pts = [];
    for (var i = 0; i < m.punkte.length; i++) {
        var p = m.punkte[i];
        if (p.__mw === undefined || p.__mw >= 0.15) pts.push(punktFelder(p));
    }
    return pts;
}

// Stores the audible points (morph weight at least 0.15) and the maps as A or B.
function abSpeichern(m, l) {
    var pts = __mpHoerbar(m);
    if (!pts.length) { m.status = "Add a point before storing " + l; return false; }
    m[l] = {pts: pts, maps: __mpKarten(m.karten || KARTEN)};
    var ander = l === "A" ? "B" : "A";
    m.status = "Stored current state as " + l + " (" + pts.length + " points)" +
        (m[ander] ? "" : " - store the other slot to use Morph");
    return true;
}

function __mpSuche(liste, id) {
    for (var i = 0; i < liste.length; i++) if (liste[i].id === id) return liste[i];
    return null;
}

function __mpPunkt(a, b, x) {
    var o = {};
    for (var k in a) {
        if (!a.hasOwnProperty(k)) continue;
        var va = a[k], vb = b[k];
        if (k === "id") o[k] = va;
        else if (__MORPH_DISKRET[k] || typeof va !== "number" || typeof vb !== "number") o[k] = x >= 0.5 ? vb : va;
        else if (k === "th") {
            var d = (vb - va) % ZWEI_PI;
            if (d > Math.PI) d -= ZWEI_PI;
            if (d < -Math.PI) d += ZWEI_PI;
            var th = (va + d * x) % ZWEI_PI;
            o[k] = th < 0 ? th + ZWEI_PI : th;
        } else if (k === "dec") o[k] = Math.exp(Math.log(va) + (Math.log(vb) - Math.log(va)) * x);
        else o[k] = va + (vb - va) * x;
    }
    return o;
}

// Morph position t (0..100): A and B mixed into the live points. A point
// only in one of them keeps its values and fades through its morph weight.
function abMischen(m, t) {
    if (!m.A || !m.B) { m.status = "Morph needs A and B: store a state in each first"; return false; }
    m.mo = t;
    var x = t / 100, ids = [], i, neu = [];
    for (i = 0; i < m.A.pts.length; i++) ids.push(m.A.pts[i].id);
    for (i = 0; i < m.B.pts.length; i++) if (ids.indexOf(m.B.pts[i].id) < 0) ids.push(m.B.pts[i].id);
    for (i = 0; i < ids.length; i++) {
        var a = __mpSuche(m.A.pts, ids[i]), b = __mpSuche(m.B.pts, ids[i]);
        var felder = a && b ? __mpPunkt(a, b, x) : punktFelder(a || b);
        var live = __mpSuche(m.punkte, ids[i]) || {};
        for (var k in felder) if (felder.hasOwnProperty(k)) live[k] = felder[k];
        live.__mw = a && b ? 1 : (a ? 1 - x : x);
        neu.push(live);
    }
    m.punkte = neu;
    var karten = m.karten || KARTEN;
    for (i = 0; i < KARTEN_NAMEN.length; i++) {
        var n = KARTEN_NAMEN[i], ka = m.A.maps[n], kb = m.B.maps[n], z = karten[n];
        for (var j = 0; j < z.length; j++) z[j] = ka[j] + (kb[j] - ka[j]) * x;
    }
    return true;
}

// After an edit of the live points or maps while A and B exist: with Morph
// at an end (<= 2 or >= 98) the edit is kept in that slot; in between it is
// provisional and the next Morph move replaces it. Returns the slot or "".
function abBearbeitet(m) {
    if (!m.A || !m.B) return "";
    var t = m.mo || 0;
    if (t > 2 && t < 98) {
        m.status = "Morph " + Math.round(t) + "%: edits are provisional - move Morph to A or B to keep them";
        return "";
    }
    var l = t <= 2 ? "A" : "B";
    m[l] = {pts: __mpHoerbar(m), maps: __mpKarten(m.karten || KARTEN)};
    m.status = "Edit stored in " + l;
    return l;
}
