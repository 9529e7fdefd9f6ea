// A point of the Zirkov circle with its ranges and defaults. punktNeu makes
// a complete point out of any object (a pattern row, a state text, a page
// command): missing or broken fields take their defaults, the rest is held
// to its range. Needs KLANG_OFFSETS of zirkov_klang.js.

var ZWEI_PI = 2 * Math.PI;

function __ptZahl(v, std) {
    if (v === null || v === undefined || v === "" || typeof v === "object") return std;
    v = Number(v);
    return isFinite(v) ? v : std;
}
function __ptBereich(v, a, b, std) { v = __ptZahl(v, std); return v < a ? a : (v > b ? b : v); }
function __ptGanz(v, a, b, std) { return Math.round(__ptBereich(v, a, b, std)); }

// The smallest id >= 1 that no point of the list uses.
function naechsteId(punkte) {
    var id = 1, frei = false;
    while (!frei) {
        frei = true;
        for (var i = 0; i < punkte.length; i++) if (punkte[i].id === id) { frei = false; id++; break; }
    }
    return id;
}

// o: the given fields; vonHand: made by the user (velocity 0.7) rather than
// by the model (0.75); punkte: the points the new id must not clash with.
function punktNeu(o, vonHand, punkte) {
    o = o && typeof o === "object" ? o : {};
    var p = {}, k;
    var id = Math.round(__ptZahl(o.id, 0));
    var vergeben = false;
    if (punkte) for (k = 0; k < punkte.length; k++) if (punkte[k].id === id) vergeben = true;
    p.id = id >= 1 && !vergeben ? id : naechsteId(punkte || []);
    var th = __ptZahl(o.th, Math.PI / 2) % ZWEI_PI;
    p.th = th < 0 ? th + ZWEI_PI : th;
    p.r = __ptBereich(o.r, 0, 1, 0.5);
    p.vel = __ptBereich(o.vel, 0.05, 1, vonHand ? 0.7 : 0.75);
    p.dec = __ptBereich(o.dec, 0.25, 4, 1);
    p.off = __ptZahl(o.off, 0);
    p.zirkov = __ptZahl(o.zirkov, 0);
    p.pd = __ptBereich(o.pd, 0, 1, 0);
    p.pb = __ptBereich(o.pb, 1, 32, 8);
    p.pph = __ptZahl(o.pph, Math.random() * ZWEI_PI);
    p.vd = __ptBereich(o.vd, 0, 1, 0);
    p.vb = __ptBereich(o.vb, 1, 32, 4);
    p.vph = __ptZahl(o.vph, Math.random() * ZWEI_PI);
    p.pan = __ptBereich(o.pan, -1, 1, (Math.random() * 2 - 1) * 0.35);
    p.en = __ptGanz(o.en, 1, 16, 1);
    p.ek = __ptGanz(o.ek, 1, p.en, 1);
    p.er = __ptGanz(o.er, 0, p.en - 1, 0);
    p.swg = __ptBereich(o.swg, 0, 1, 0);
    p.mk = typeof o.mk === "string" && o.mk.length === p.en && /^[x.]*$/.test(o.mk) ? o.mk : "";
    p.alg = __ptGanz(o.alg, 0, 6, 0);
    p.ap = __ptBereich(o.ap, 0, 1, 0.5);
    p.aq = __ptBereich(o.aq, 0, 1, 0.5);
    p.as = __ptGanz(o.as, 0, 9999, 0);
    p.clk = __ptZahl(o.clk, 0) ? 1 : 0;
    for (k = 0; k < KLANG_OFFSETS.length; k++) p[KLANG_OFFSETS[k]] = __ptBereich(o[KLANG_OFFSETS[k]], -1, 1, 0);
    p.smu = __ptGanz(o.smu, 0, 15, 0);
    p.ac = __ptZahl(o.ac, p.th);
    p.aw = __ptBereich(o.aw, 1, 360, 360);
    p.rlo = Math.min(__ptBereich(o.rlo, 0, 1, 0), p.r);
    p.rhi = Math.max(__ptBereich(o.rhi, 0, 1, 1), p.r);
    return p;
}
