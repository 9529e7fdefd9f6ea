// The picture as a stored blob: saved 600 ms after the last change in
// 3000-character pieces, loaded with every value held to its range, the start
// sequence, the factory presets and the A/B snapshots with their morph.

var fertig = 0, geladen = 0, nutzerGeaendert = 0, blobLetzter = "", speicherTask = null;
var AB = { A: null, B: null, mo: 0, vorl: 0 }, MO_LETZT = 0;
var MELSTART = { n_range: 2, n_okt: 0, n_gate: 80, n_legato: 0, n_walk: 0, n_gravity: 30, n_motiv: 0, n_vary: 25,
                 n_pause: 0, n_tail: 0, n_tzeit: 2 };

function speichern() {
    if (!fertig) return;
    if (!speicherTask) speicherTask = new Task(blobSpeichern);
    speicherTask.schedule(600);
}

// ---- blob -------------------------------------------------------------------

function karteCode(k) {
    var aus = [], w = null, n = 0, leer = true;
    for (var i = 0; i < k.length; i++) {
        var v = Math.round(k[i] * 127);
        if (v) leer = false;
        if (v === w) { n++; continue; }
        if (n) aus.push(w, n);
        w = v; n = 1;
    }
    if (n) aus.push(w, n);
    return leer ? null : aus;
}

function karteAusCode(c) {
    var k = karteNeu(), z = 0;
    if (!(c instanceof Array)) return k;
    for (var i = 0; i + 1 < c.length && z < k.length; i += 2) {
        var v = klemme(Number(c[i]) / 127, -1, 1), n = Math.floor(Number(c[i + 1]));
        if (!(v === v) || !(n > 0)) break;
        for (var j = 0; j < n && z < k.length; j++) k[z++] = v;
    }
    return k;
}

function kartenCode(maps) {
    var o = {};
    for (var i = 0; i < LAYK.length; i++) { var c = karteCode(maps[LAYK[i]]); if (c) o[LAYK[i]] = c; }
    return o;
}

function kartenAusCode(o) {
    var m = {};
    for (var i = 0; i < LAYK.length; i++) m[LAYK[i]] = karteAusCode(o && typeof o === "object" ? o[LAYK[i]] : null);
    return m;
}

function punktGespeichert(p) {
    var o = {}, frei = p.aw >= 360 && p.rlo <= 0 && p.rhi >= 1;
    for (var i = 0; i < PT_FELDER.length; i++) {
        var f = PT_FELDER[i];
        if (frei && (f === "ac" || f === "aw" || f === "rlo" || f === "rhi")) continue;
        if ((f === "oct" || f === "chord") && !p[f]) continue;
        o[f] = p[f];
    }
    return o;
}

function punkteGespeichert(pts) { return pts.map(punktGespeichert); }

function blobObjekt() {
    var b = { v: 2, S: { raster: M.raster, motion: M.motion, "char": M.char, brush: M.brush }, maps: kartenCode(M.maps),
              pole: POLE, mod: { modus: M.modus }, pts: punkteGespeichert(M.pts) };
    if (AB.A) b.A = AB.A;
    if (AB.B) b.B = AB.B;
    if (AB.A && AB.B && AB.mo > 0) b.mo = Math.round(AB.mo * 100) / 100;
    return b;
}

function blobSpeichern() {
    if (!fertig) return;
    var t = encodeURIComponent(JSON.stringify(blobObjekt())).replace(/'/g, "%27");
    if (t === blobLetzter) return;
    blobLetzter = t;
    var a = ["set"];
    for (var i = 0; i < t.length; i += 3000) a.push(t.substr(i, 3000));
    var o = patcher.getnamed("p_zirkov");
    o.message.apply(o, a);
}

// Points from outside: finite angle and radius, at most 16, sanitised.
function punkteAusListe(l) {
    var gut = [];
    if (!(l instanceof Array)) return gut;
    for (var i = 0; i < l.length && gut.length < MAXPTS; i++) {
        var q = l[i];
        if (q && typeof q === "object" && isFinite(Number(q.th)) && isFinite(Number(q.r)) && zahlOk(q.th) && zahlOk(q.r))
            gut.push(q);
    }
    return punkteSaubern(gut);
}

function schnappSauber(s) {
    if (!s || typeof s !== "object" || !(s.pts instanceof Array)) return null;
    var l = s.pts.filter(function (q) { return q && typeof q === "object" && Number(q.id) >= 1; });
    var merk = M.nextId, pts = punkteAusListe(l);
    M.nextId = merk;
    return { pts: punkteGespeichert(pts), maps: kartenCode(kartenAusCode(s.maps)) };
}

// The blob's picture onto the model; false when it is not a blob.
function blobAnwenden(b) {
    if (!b || typeof b !== "object" || !(b.pts instanceof Array)) return false;
    var S = b.S && typeof b.S === "object" ? b.S : {};
    if (zahlOk(S.raster)) M.raster = klemme(Number(S.raster), 0, 1);
    if (zahlOk(S.motion)) M.motion = klemme(Number(S.motion), 0, 2);
    if (zahlOk(S["char"])) M.char = klemme(Number(S["char"]), -1, 1);
    if (zahlOk(S.brush)) M.brush = klemme(Number(S.brush), 0.05, 0.6);
    M.maps = kartenAusCode(b.maps);
    for (var k = 0; k < 4; k++) {
        if (b.pole instanceof Array) { poleLoesen(k); POLE[k] = poleSauber(b.pole[k], k); }
        else if (b.v !== 2) { poleLoesen(k); POLE[k] = poleSauber(b.pole && b.pole[k], k); POLE[k].art = 0; }
    }
    if (b.v !== 2) for (k = 0; k < 4; k++) POLE[k].art = 0;
    if (b.mod && typeof b.mod === "object" && zahlOk(b.mod.modus)) M.modus = rnd(Number(b.mod.modus)) === 0 ? 0 : 1;
    M.held = {}; M.halt = 0;
    M.pts = punkteAusListe(b.pts);
    AB.A = schnappSauber(b.A);
    AB.B = schnappSauber(b.B);
    AB.mo = AB.A && AB.B && zahlOk(b.mo) ? klemme(Number(b.mo), 0, 100) : 0;
    AB.vorl = 0;
    MO_LETZT = AB.mo;
    echo("o_morph", AB.mo);
    sel = 0;
    FQ = [];
    allesAus();
    reset(schaetzBeat());
    poleVergessen();
    return true;
}

function blobText(teile) {
    var s = "";
    if (!(teile instanceof Array)) teile = [teile];
    for (var i = 0; i < teile.length; i++) {
        var t = String(teile[i]);
        if (t !== "set" && t !== "-" && t !== "") s += t;
    }
    return s;
}

function zustandLaden(teile) {
    var b;
    try { b = JSON.parse(decodeURIComponent(blobText(teile))); } catch (e) { status("stored pattern unreadable"); return false; }
    if (!blobAnwenden(b)) { status("stored pattern unreadable"); return false; }
    geladen = 1;
    blobLetzter = "";
    if (fertig) { zieleBinden(); speichern(); }
    return true;
}

// ---- start ------------------------------------------------------------------

function startZustand() {
    var t = new Task(startFertig);
    t.schedule(400);
}

function spaeterBlob() {
    var o = patcher.getnamed("p_zirkov"), v = o && o.getvalueof ? o.getvalueof() : undefined;
    if (typeof pblob !== "undefined" && pblob) v = pblob;
    return v && (!(v instanceof Array) || v.length) ? v : null;
}

function startFertig() {
    var b = spaeterBlob();
    if (!geladen && b) { pblob = null; zustandLaden(b); }
    // A Preset value set before the script was ready was only noted; a
    // preset or edit made since then stays.
    var wahl = rnd(pv("o_preset", 0)) - 1, gewaehlt = 0;
    if (!geladen && !nutzerGeaendert && wahl >= 0 && wahl < PRESETS.length) {
        nutzerGeaendert = 1;
        gewaehlt = 1;
        presetPunkte(wahl);
        echo("o_preset", 0);
    }
    if (!geladen && !nutzerGeaendert) {
        presetPunkte(0);
        var n = 0, spaet = new Task(function () {
            if (geladen || nutzerGeaendert || ++n > 24) { spaet.cancel(); return; }
            var b2 = spaeterBlob();
            if (b2) { pblob = null; if (zustandLaden(b2)) { spaet.cancel(); edAll(); } }
        });
        spaet.interval = 500;
        spaet.repeat();
    }
    fertig = 1;
    if (gewaehlt) speichern();
    reset(schaetzBeat());
    zielStart();
    status(gewaehlt ? "Preset: " + PRESETS[wahl].n : "Ready");
    if (typeof skalaStatus === "function") skalaStatus();
    edAll();
    if (typeof folgeStart === "function") folgeStart();
}

// ---- presets ----------------------------------------------------------------

function presetPunkt(z) {
    var a = Number(z.a) || 0, o = { th: wrap(Math.PI / 2 + a * Math.PI / 2) };
    o.r = z.r !== undefined ? klemme(Number(z.r), 0, 1) : klemme(rOfHpb(Number(z.h) || 1), 0, 1);
    var felder = ["vel", "off", "en", "ek", "er", "pan", "oct", "chord", "swg", "zirkov", "pd", "pb", "vd", "vb", "dec",
                  "alg", "ap", "aq", "aw", "mk"];
    for (var i = 0; i < felder.length; i++) if (z[felder[i]] !== undefined) o[felder[i]] = z[felder[i]];
    if (o.pd === undefined) o.pd = 0;
    if (o.vd === undefined) o.vd = 0;
    return o;
}

// Preset i's points, random for a preset that asks for them.
function presetZeilen(i) {
    var pr = PRESETS[i];
    if (!pr.zufall) return { pts: pr.pts, mel: pr.mel };
    var n = 4 + Math.floor(Math.random() * 5), pts = [], mel = {};
    for (var j = 0; j < n; j++) {
        var en = 1 + Math.floor(Math.random() * 8);
        pts.push({ a: Math.random() * 4, r: 0.2 + Math.random() * 0.7, vel: 0.4 + Math.random() * 0.55, off: 0, en: en,
                   ek: 1 + Math.floor(Math.random() * en), er: Math.floor(Math.random() * en), pan: 0 });
    }
    mel.n_range = 1 + Math.floor(Math.random() * 3);
    mel.n_gate = 30 + Math.floor(Math.random() * 100);
    mel.n_walk = Math.floor(Math.random() * 101);
    mel.n_gravity = Math.floor(Math.random() * 101);
    mel.n_motiv = Math.floor(Math.random() * 8);
    mel.n_vary = Math.floor(Math.random() * 101);
    mel.n_pause = Math.floor(Math.random() * 40);
    mel.n_tail = Math.floor(Math.random() * 4);
    return { pts: pts, mel: mel };
}

function presetPunkte(i) {
    var z = presetZeilen(i);
    M.nextId = 1;
    M.held = {}; M.halt = 0;
    var pts = [];
    for (var j = 0; j < z.pts.length && pts.length < MAXPTS; j++) pts.push(punktNeu(presetPunkt(z.pts[j]), false, pts));
    M.pts = pts;
    M.maps = { vel: karteNeu(), gate: karteNeu(), chance: karteNeu() };
    reset(schaetzBeat());
    sel = 0;
    FQ = [];
    if (z.mel) {
        for (var key in MELSTART) {
            var v = z.mel[key] !== undefined ? z.mel[key] : MELSTART[key];
            if (pv(key, NaN) !== v) echo(key, v);
        }
    }
}

function presetLaden(i) {
    i = rnd(Number(i));
    if (!(i >= 0 && i < PRESETS.length)) return;
    nutzerGeaendert = 1;
    allesAus();
    presetPunkte(i);
    if (running) neustart(schaetzBeat());
    status("Preset: " + PRESETS[i].n);
    anzeige("prea", i);
    ptsSenden();
    for (var k = 0; k < 3; k++) karteSenden(k);
    speichern();
}

// ---- A/B ----------------------------------------------------------------------

function schnappJetzt() {
    var pts = [];
    for (var i = 0; i < M.pts.length; i++) {
        var p = M.pts[i];
        if (p.mg < 0.15) continue;
        var o = punktGespeichert(p);
        if (p.mg < 1 && p.__vel0 !== undefined) o.vel = p.__vel0;
        pts.push(o);
    }
    return { pts: pts, maps: kartenCode(M.maps) };
}

function abSpeichern(w) {
    var l = String(w).toLowerCase() === "b" ? "B" : String(w).toLowerCase() === "a" ? "A" : "";
    if (!l) return;
    if (!M.pts.length) { status("Add a point before storing " + l); return; }
    var s = schnappJetzt();
    AB[l] = s;
    AB.vorl = 0;
    var andere = l === "A" ? "B" : "A";
    status("Stored current state as " + l + " (" + s.pts.length + " points)" +
           (AB[andere] ? "" : " - store the other slot to use Morph"));
    abSenden();
    speichern();
}

function abSenden() { anzeige("ab", AB.A ? 1 : 0, AB.B ? 1 : 0, AB.mo); }

function kurzerBogen(a, b, t) { return wrap(a + wrapHalf((b - a) / TAU) * TAU * t); }
function lin(a, b, t) { return a + (b - a) * t; }

function punktMischen(a, b, t) {
    var o = {}, i, f;
    var diskret = ["alg", "en", "ek", "er", "mk", "pb", "vb", "as", "oct", "chord"];
    var linear = ["r", "vel", "pan", "off", "zirkov", "pd", "vd", "swg", "ap", "aq"];
    var pa = punktNeu(a, false, []), pb = punktNeu(b, false, []);
    o.id = pa.id;
    o.th = kurzerBogen(pa.th, pb.th, t);
    for (i = 0; i < linear.length; i++) { f = linear[i]; o[f] = lin(pa[f], pb[f], t); }
    o.dec = Math.exp(lin(Math.log(pa.dec), Math.log(pb.dec), t));
    for (i = 0; i < diskret.length; i++) { f = diskret[i]; o[f] = t < 0.5 ? pa[f] : pb[f]; }
    o.ac = kurzerBogen(pa.ac, pb.ac, t);
    o.aw = klemme(lin(pa.aw, pb.aw, t), 1, 360);
    o.rlo = Math.min(lin(pa.rlo, pb.rlo, t), o.r);
    o.rhi = Math.max(lin(pa.rhi, pb.rhi, t), o.r);
    o.pph = pa.pph; o.vph = pa.vph;
    return o;
}

function morphen(v) {
    v = klemme(Number(v), 0, 100);
    if (!(v === v) || Math.abs(v - MO_LETZT) <= 1e-6) return;
    if (!AB.A || !AB.B) { status("Morph needs A and B: store a state in each first"); return; }
    MO_LETZT = v;
    AB.mo = v;
    AB.vorl = 0;
    var t = v / 100, ia = {}, ib = {}, ids = [], i;
    for (i = 0; i < AB.A.pts.length; i++) { ia[AB.A.pts[i].id] = AB.A.pts[i]; ids.push(AB.A.pts[i].id); }
    for (i = 0; i < AB.B.pts.length; i++) { ib[AB.B.pts[i].id] = AB.B.pts[i]; if (!ia[AB.B.pts[i].id]) ids.push(AB.B.pts[i].id); }
    ids.sort(function (x, y) { return x - y; });
    var neu = [];
    for (i = 0; i < ids.length; i++) {
        var id = ids[i], a = ia[id], b = ib[id], o, mg = 1;
        if (a && b) o = punktMischen(a, b, t);
        else { o = JSON.parse(JSON.stringify(a || b)); mg = a ? 1 - t : t; }
        if (mg <= 0) continue;
        var p = punktNeu(o, false, neu), alt = punktMitId(id);
        p.__vel0 = p.vel;
        if (mg < 1) p.vel = klemme(p.vel * mg, 0.05, 1);
        p.mg = mg;
        if (alt) { p.p = alt.p; p.last = alt.last; p.rc = alt.rc; p.rate = alt.rate; p.dir = alt.dir; p.pph = alt.pph; p.vph = alt.vph; }
        else reset1(p);
        neu.push(p);
    }
    M.pts = neu;
    var ma = kartenAusCode(AB.A.maps), mb = kartenAusCode(AB.B.maps);
    for (i = 0; i < LAYK.length; i++) {
        var k = LAYK[i], m = karteNeu();
        for (var z = 0; z < m.length; z++) m[z] = lin(ma[k][z], mb[k][z], t);
        M.maps[k] = m;
    }
    if (rnd(pv("n_legato", 0)) === 1) ungetakteteLoesen();
    if (!punktMitId(sel)) sel = 0;
    status(v <= 2 ? "Morph at A" : v >= 98 ? "Morph at B" : "Morph " + rnd(v) + "%");
    ptsSenden();
    for (i = 0; i < 3; i++) karteSenden(i);
    abSenden();
    speichern();
}

// Edits with both snapshots: at an edge they go into that snapshot, in
// between they last until the next morph move.
function abRegel(fn) {
    nutzerGeaendert = 1;
    if (!AB.A || !AB.B) { fn(); speichern(); return; }
    var l = AB.mo <= 2 ? "A" : AB.mo >= 98 ? "B" : "";
    if (!l) {
        fn();
        AB.vorl = 1;
        status("Morph " + rnd(AB.mo) + "%: edits are provisional - move Morph to A or B to keep them");
        speichern();
        return;
    }
    // The picture becomes the snapshot in place, so an edit that holds a
    // point still edits the point shown.
    var s = AB[l], neu = punkteAusListe(s.pts);
    for (var i = 0; i < neu.length; i++) {
        var alt = punktMitId(neu[i].id);
        if (!alt) continue;
        for (var f = 0; f < PT_FELDER.length; f++) alt[PT_FELDER[f]] = neu[i][PT_FELDER[f]];
        alt.mg = 1;
        neu[i] = alt;
    }
    M.pts = neu;
    M.maps = kartenAusCode(s.maps);
    fn();
    AB[l] = schnappJetzt();
    status("Edit stored in " + l);
    speichern();
}

function edAllRest() {
    if (typeof POLE !== "undefined") anzeige("pole", JSON.stringify(POLE));
    if (typeof zieleMelden === "function" && INST.zustand !== "offen") zieleMelden();
    var namen = [];
    for (var i = 0; i < PRESETS.length; i++) namen.push(PRESETS[i].n);
    anzeige("presets", encodeURIComponent(JSON.stringify(namen)));
    abSenden();
    if (typeof folgeAnzeige === "function") folgeAnzeige();
}
