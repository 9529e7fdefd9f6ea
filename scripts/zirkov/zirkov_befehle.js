// Page commands of the Zirkov script. Ids that match no point, indices out
// of range and values that are not numbers are ignored; every command that
// edits goes through bearbeitet().

var __kopie = null, __kexportId = -1, __kimportIds = null;

function __pt(id) {
    id = Number(id);
    for (var i = 0; i < M.punkte.length; i++) if (M.punkte[i].id === id) return M.punkte[i];
    return null;
}
function __num(v) { v = Number(v); return isFinite(v) ? v : NaN; }
function __th(v) { var t = v % ZWEI_PI; return t < 0 ? t + ZWEI_PI : t; }
function __klemm(v, a, b) { return v < a ? a : (v > b ? b : v); }

// The point's phase joins the grid as if it had always been there.
function __neuerPunkt(q) {
    q.__rad = q.r;
    q.__ph = Math.floor(M.beat * __rasterRate(q)) + q.off - 0.000001;
    q.__letzt = -1e9;
}

function u_add(th, r) {
    th = __num(th); r = __num(r);
    if (isNaN(th) || isNaN(r)) return;
    if (M.punkte.length >= 16) { status("16 points at most"); return; }
    var q = punktNeu({th: __th(th), r: __klemm(r, 0, 1)}, true, M.punkte);
    __neuerPunkt(q);
    M.punkte.push(q);
    M.sel = q.id;
    anzeige("sel", q.id);
    bearbeitet();
}

function __bewege(q, th, r) {
    q.th = __th(th);
    q.r = __klemm(r, 0, 1);
    q.rlo = Math.min(q.rlo, q.r);
    q.rhi = Math.max(q.rhi, q.r);
    if (q.aw >= 360) q.ac = q.th;
    q.__rad = q.r;
}

function u_move(id, th, r) {
    var q = __pt(id);
    th = __num(th); r = __num(r);
    if (!q || isNaN(th) || isNaN(r)) return;
    __bewege(q, th, r);
    bearbeitet();
}

function u_movem() {
    var a = arguments, n = 0;
    for (var i = 0; i + 2 < a.length; i += 3) {
        var q = __pt(a[i]), th = __num(a[i + 1]), r = __num(a[i + 2]);
        if (q && !isNaN(th) && !isNaN(r)) { __bewege(q, th, r); n++; }
    }
    if (n) bearbeitet();
}

function u_del(id) {
    var q = __pt(id);
    if (!q) return;
    M.punkte.splice(M.punkte.indexOf(q), 1);
    if (M.sel === q.id) { M.sel = 0; anzeige("sel", 0); }
    bearbeitet();
}

function u_sel(id) {
    var q = __pt(id);
    M.sel = q ? q.id : 0;
    anzeige("sel", M.sel);
    neuZeichnen();
}

// Points held while the page drags them (none: all released).
function u_halt() {
    var g = [];
    for (var i = 0; i < arguments.length; i++) { var q = __pt(arguments[i]); if (q) g.push(q.id); }
    M.halten = g.length ? g[0] : -1;
    M.gruppe = g;
}

function u_freeze(v) {
    var an = __num(v) >= 0.5 ? 1 : 0;
    P.o_freeze = an;
    M.frozen = !!an;
    __getnamed("o_freeze").message("set", an);
    anzeige("frz", an);
}

function u_wheel(id, dv, dd) {
    var q = __pt(id);
    dv = __num(dv) || 0; dd = __num(dd) || 0;
    if (!q) return;
    q.vel = __klemm(q.vel * (1 + 0.06 * dv), 0.05, 1);
    q.dec = __klemm(q.dec * (1 + 0.08 * dd), 0.25, 4);
    bearbeitet();
}

// A field set through the point's own rules, so ranges hold.
function __setze(q, key, wert) {
    if (key === "id" || key.charAt(0) === "_") return false;
    var o = punktFelder(q);
    o[key] = key === "mk" ? String(wert) : wert;
    var n = punktNeu(o, true, M.punkte.filter(function (x) { return x !== q; }));
    for (var k in n) if (n.hasOwnProperty(k)) q[k] = n[k];
    if (key === "r") q.__rad = q.r;
    return true;
}

function u_set(id, key, wert) {
    var q = __pt(id);
    if (!q || typeof key !== "string" || !q.hasOwnProperty(key)) return;
    if (key !== "mk" && isNaN(__num(wert))) return;
    if (__setze(q, key, key === "mk" ? wert : __num(wert))) bearbeitet();
}

function u_setm(key, wert) {
    var n = 0;
    for (var i = 2; i < arguments.length; i++) {
        var q = __pt(arguments[i]);
        if (!q || typeof key !== "string" || !q.hasOwnProperty(key)) continue;
        if (key !== "mk" && isNaN(__num(wert))) continue;
        if (__setze(q, key, key === "mk" ? wert : __num(wert))) n++;
    }
    if (n) bearbeitet();
}

// Sector centres: (id centre) pairs.
function u_arcm() {
    var n = 0;
    for (var i = 0; i + 1 < arguments.length; i += 2) {
        var q = __pt(arguments[i]), c = __num(arguments[i + 1]);
        if (q && !isNaN(c)) { q.ac = __th(c); n++; }
    }
    if (n) bearbeitet();
}

function u_clk(id) {
    var q = __pt(id);
    if (!q) return;
    q.clk = q.clk ? 0 : 1;
    bearbeitet();
}

function __karte(k) {
    var i = typeof k === "string" ? KARTEN_NAMEN.indexOf(k) : Math.round(__num(k));
    return i >= 0 && i < 4 ? i : -1;
}

function u_paint(k, x, y, a, w) {
    var i = __karte(k);
    x = __num(x); y = __num(y); a = __num(a); w = __num(w);
    if (i < 0 || isNaN(x) || isNaN(y) || isNaN(a)) return;
    kartePinseln(M.karten[KARTEN_NAMEN[i]], x, y, a, w > 0 ? w : M.brush);
    anzeigeKarte(i);
    bearbeitet();
}

function u_clear(k) {
    var i = __karte(k);
    if (i < 0) return;
    karteLeeren(M.karten[KARTEN_NAMEN[i]]);
    anzeigeKarte(i);
    bearbeitet();
}

function u_spin(k, s) {
    var i = __karte(k);
    s = __num(s);
    if (i < 0 || isNaN(s)) return;
    M.spin[i] = Math.round(__klemm(s, -6, 6));
    anzeige.apply(null, ["spin"].concat(M.spin));
    bearbeitet();
}

function u_fein(v) { M.fein = __num(v) >= 0.5 ? 1 : 0; anzeige("fein", M.fein); }

function u_brush(w) {
    w = __num(w);
    if (isNaN(w)) return;
    M.brush = __klemm(w, 0.05, 0.6);
    anzeigeGlob();
    speichernBald();
}

function u_glob(was, wert) {
    var id = {raster: "o_raster", motion: "o_motion", char: "o_char"}[was];
    wert = __num(wert);
    if (!id || isNaN(wert)) return;
    p(id, wert * 100);
    __getnamed(id).message("set", P[id]);
    bearbeitet();
}

function u_preset(i) {
    i = Math.round(__num(i));
    if (i >= 0 && i < MUSTER.length) musterWahl(i);
}

function u_ab(l) {
    l = String(l).toUpperCase();
    if (l !== "A" && l !== "B") return;
    abSpeichern(M, l);
    status(M.status);
    anzeigeAB();
    speichernBald();
}

function __klangKopie(q) {
    var s = {};
    for (var i = 0; i < KLANG_OFFSETS.length; i++) s[KLANG_OFFSETS[i]] = q[KLANG_OFFSETS[i]] || 0;
    s.smu = q.smu || 0;
    return s;
}
function __klangSetzen(q, s) {
    for (var i = 0; i < KLANG_OFFSETS.length; i++) q[KLANG_OFFSETS[i]] = s[KLANG_OFFSETS[i]] || 0;
    q.smu = s.smu || 0;
}

// Sound preset i; -1 neutral.
function u_klang(id, i) {
    var q = __pt(id);
    i = Math.round(__num(i));
    if (!q || isNaN(i) || i >= KLANG_PRESETS.length) return;
    if (i < 0) __klangSetzen(q, {});
    else klangPresetAnwenden(q, i);
    bearbeitet();
}

function u_kopier(id) {
    var q = __pt(id);
    if (!q) return;
    __kopie = __klangKopie(q);
    anzeigeKlangSlots();
}

function u_einfueg(id) {
    var q = __pt(id);
    if (!q || !__kopie) return;
    __klangSetzen(q, __kopie);
    bearbeitet();
}

function u_zone(id) {
    var q = __pt(id);
    if (!q) return;
    var z = zonenPosition(q.th), zone = Math.round(z) % 4, s = __klangKopie(q);
    for (var i = 0; i < M.punkte.length; i++)
        if (Math.round(zonenPosition(M.punkte[i].th)) % 4 === zone) __klangSetzen(M.punkte[i], s);
    bearbeitet();
}

function u_ksave(id, n) {
    var q = __pt(id);
    n = Math.round(__num(n));
    if (!q || !(n >= 1 && n <= 8)) return;
    M.K[n - 1] = __klangKopie(q);
    anzeigeKlangSlots();
    speichernBald();
}

function u_krecall(id, n) {
    var q = __pt(id);
    n = Math.round(__num(n));
    if (!q || !(n >= 1 && n <= 8) || !M.K[n - 1]) return;
    __klangSetzen(q, M.K[n - 1]);
    bearbeitet();
}

function u_kexport(id) {
    if (!__pt(id)) return;
    __kexportId = Number(id);
    outlet(3, "save");
}

function u_kimport() {
    var ids = [];
    for (var i = 0; i < arguments.length; i++) if (__pt(arguments[i])) ids.push(Number(arguments[i]));
    if (!ids.length) return;
    __kimportIds = ids;
    outlet(3, "open");
}

function u_export() { __kexportId = -1; outlet(3, "save"); }
function u_import() { __kimportIds = null; outlet(3, "open"); }
