// The editor's commands. Input that is not numeric where a number belongs
// leaves the points as they are. Commands that change the picture go
// through abBearbeiten, which the A/B morph hooks when it is present.

function abBearbeiten(fn) {
    if (typeof abRegel === "function") abRegel(fn);
    else fn();
}

function __zahlen(l) {
    for (var i = 0; i < l.length; i++) if (!zahlOk(l[i])) return false;
    return true;
}

function u_add(th, r) {
    if (!__zahlen([th, r])) return;
    abBearbeiten(function () {
        if (M.pts.length >= MAXPTS) { status("16 points at most"); return; }
        var p = punktNeu({ th: Number(th), r: klemme(Number(r), 0, 1) }, true, M.pts);
        reset1(p);
        M.pts.push(p);
        sel = p.id;
        ptsSenden();
    });
}

// A new point joins the running grid instead of waiting for a restart.
function reset1(p) { p.p = Math.floor(M.b * snapHpb(hpb(p.r))) + p.off - 1e-6; }

function __bewegen(p, th, r) {
    p.th = wrap(Number(th));
    p.r = klemme(Number(r), 0, 1);
    p.ac = p.th;
    p.rlo = Math.min(p.rlo, p.r);
    p.rhi = Math.max(p.rhi, p.r);
    if (M.held[p.id] === 1 || M.frozen) p.rc = p.r;
}

function u_move(id, th, r) {
    var p = punktMitId(Number(id));
    if (!p || !__zahlen([th, r])) return;
    abBearbeiten(function () { __bewegen(p, th, r); ptsSenden(); });
}

function u_movem() {
    var a = Array.prototype.slice.call(arguments);
    abBearbeiten(function () {
        for (var i = 0; i + 2 < a.length; i += 3) {
            var p = punktMitId(Number(a[i]));
            if (p && __zahlen([a[i + 1], a[i + 2]])) __bewegen(p, a[i + 1], a[i + 2]);
        }
        ptsSenden();
    });
}

function u_del(id) {
    var p = punktMitId(Number(id));
    if (!p) return;
    abBearbeiten(function () {
        M.pts.splice(M.pts.indexOf(p), 1);
        if (sel === p.id) sel = 0;
        allesAus();
        ptsSenden();
    });
}

function u_sel(id) { sel = zahlOk(id) ? Number(id) : 0; anzeige("sel", sel); }

function u_freeze(v) { if (zahlOk(v)) echo("o_freeze", Number(v) >= 0.5 ? 1 : 0); }

function u_halt() {
    M.held = {};
    M.halt = 0;
    for (var i = 0; i < arguments.length; i++) {
        var id = Number(arguments[i]);
        if (id > 0) { M.held[id] = 1; if (!M.halt) M.halt = id; }
    }
}

function u_wheel(id, dv, dd) {
    var p = punktMitId(Number(id));
    if (!p || !__zahlen([dv, dd])) return;
    abBearbeiten(function () {
        p.vel = klemme(p.vel * (1 + 0.06 * Number(dv)), 0.05, 1);
        p.dec = klemme(p.dec * (1 + 0.08 * Number(dd)), 0.25, 4);
        ptsSenden();
    });
}

// One field through the point's own ranges; the run-time fields stay.
function __setzen(p, key, value) {
    if (key === "id" || PT_FELDER.indexOf(key) < 0) return false;
    if (key !== "mk" && !zahlOk(value)) return false;
    var o = {};
    for (var i = 0; i < PT_FELDER.length; i++) o[PT_FELDER[i]] = p[PT_FELDER[i]];
    o[key] = key === "mk" ? String(value) : Number(value);
    if (key === "r") { o.rlo = Math.min(o.rlo, o.r); o.rhi = Math.max(o.rhi, o.r); }
    var rest = M.pts.filter(function (q) { return q !== p; });
    var n = punktNeu(o, false, rest);
    for (i = 0; i < PT_FELDER.length; i++) p[PT_FELDER[i]] = n[PT_FELDER[i]];
    if (key === "r" && (M.held[p.id] === 1 || M.frozen)) p.rc = p.r;
    return true;
}

function u_set(id, key, value) {
    var p = punktMitId(Number(id));
    if (!p) return;
    abBearbeiten(function () { if (__setzen(p, String(key), value)) ptsSenden(); });
}

function u_setm(key, value) {
    var ids = Array.prototype.slice.call(arguments, 2);
    abBearbeiten(function () {
        var geaendert = false;
        for (var i = 0; i < ids.length; i++) {
            var p = punktMitId(Number(ids[i]));
            if (p && __setzen(p, String(key), value)) geaendert = true;
        }
        if (geaendert) ptsSenden();
    });
}

function __karteNr(k) { k = Number(k); return k === 0 || k === 1 || k === 2 ? k : -1; }

function u_paint(k, ux, uy, menge, pinsel) {
    k = __karteNr(k);
    if (k < 0 || !__zahlen([ux, uy, menge, pinsel])) return;
    abBearbeiten(function () {
        kartePinsel(M.maps[LAYK[k]], Number(ux), Number(uy), Number(menge), klemme(Number(pinsel), 0.05, 0.6));
        karteSenden(k);
    });
}

function u_clear(k) {
    k = __karteNr(k);
    if (k < 0) return;
    abBearbeiten(function () { M.maps[LAYK[k]] = karteNeu(); karteSenden(k); });
}

function u_brush(v) { if (zahlOk(v)) { M.brush = klemme(Number(v), 0.05, 0.6); globSenden(); } }

function u_glob(name, v) {
    var id = { raster: "o_raster", motion: "o_motion", "char": "o_char" }[String(name)];
    if (id && zahlOk(v)) echo(id, Number(v) * 100);
}

function u_preset(i) {
    if (!zahlOk(i)) return;
    abBearbeiten(function () { if (typeof presetLaden === "function") presetLaden(rnd(Number(i))); });
}

function u_melodie(key, v) {
    if (MEL.indexOf(String(key)) >= 0 && zahlOk(v)) echo(String(key), Number(v));
}

// Their work belongs to the poles, the A/B pictures, the files and the
// target search; the page may already send them.
function u_pole() { if (typeof poleBearbeiten === "function") poleBearbeiten.apply(this, arguments); }
function u_ab() { if (typeof abSpeichern === "function") abSpeichern.apply(this, arguments); }
function u_export() { if (typeof exportFragen === "function") exportFragen(); }
function u_import() { if (typeof importFragen === "function") importFragen(); }
function u_rescan() { if (typeof zielSuchen === "function") zielSuchen(); }

function editoroffen() { edOffen = 1; edLebt = __now; edAll(); }
function editorlebt() { edLebt = __now; if (!edOffen) { edOffen = 1; anzeige("edstat", 1); } }
