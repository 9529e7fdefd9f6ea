// Following the Maestrel's scale over the bus: scales per sender, the chief
// scale sender, changes announced ahead applied from their beat on, presets
// and mute sent by the Maestrel, and the status texts.

var QUELLE = "QIV_Zephal";
var F_ID = 0, F_LT = {}, F_CHEF = 0, F_DIR = 0, F_NAMEN = {}, F_PLAN = [], F_AKT = null, F_WARTE = {};
var F_ZIEL = null, F_ASK = { dir: 0, chef: 0 };

function folgtAn() { return pv("o_folgen", 1) >= 0.5; }
function istZ(v) { return typeof v === "number" && isFinite(v); }

function folgeId() { return F_DIR && F_LT[F_DIR] ? F_DIR : F_CHEF; }

function fInhalt(l) { return l.c.join(",") + "@" + modn(rnd(l.root), 12); }

// The scale a hit at beat t uses; null for the own scale.
function folgeLeiterBei(t) {
    if (!folgtAn()) return null;
    for (var i = F_PLAN.length - 1; i >= 0; i--) if (F_PLAN[i].b <= t + 0.02) return F_PLAN[i].l;
    return F_AKT;
}

function fLeiter(e) {
    var l = leiterAus(klemme(rnd(e.root), 0, 127), e.c);
    l.name = e.name;
    return l;
}

// A scale of the followed sender: at once when stopped or without lead-in,
// else from its beat on, replacing what was planned from there.
function fAnwenden(e, vorlauf) {
    var l = fLeiter(e);
    if (!running || !(vorlauf > 0)) { F_AKT = l; F_PLAN = []; folgeStatus(); return; }
    var b = schaetzBeat() + vorlauf / 480, g = Math.round(b);
    if (Math.abs(b - g) <= 0.06) b = g;
    F_PLAN = F_PLAN.filter(function (x) { return x.b < b; });
    F_PLAN.push({ b: b, l: l });
}

function skalenFaellig() {
    var jetzt = schaetzBeat(), neu = false;
    while (F_PLAN.length && F_PLAN[0].b <= jetzt) { F_AKT = F_PLAN.shift().l; neu = true; }
    if (neu) folgeStatus();
}

function skalenAufloesen() {
    if (F_PLAN.length) { F_AKT = F_PLAN[F_PLAN.length - 1].l; F_PLAN = []; folgeStatus(); }
}

function fGemerkt(id) {
    var e = F_LT[id];
    F_PLAN = [];
    F_AKT = e && folgtAn() ? fLeiter(e) : null;
    folgeStatus();
}

function fLeiterWort(a) {
    var id = a[1], t0 = a[2], rolle = a[3], vorlauf = a[5], root = a[6], per = a[7], n = a[8];
    if (!istZ(id) || id === F_ID || !istZ(t0) || !istZ(rolle) || !istZ(vorlauf) || !istZ(root) || !(per > 0)) return;
    if (!istZ(n) || n < 1 || n > 128 || n !== Math.floor(n) || a.length < 9 + n) return;
    var c = a.slice(9, 9 + n);
    for (var i = 0; i < c.length; i++) if (!istZ(c[i])) return;
    if (c.length > 1 && c[0] === 0) c.shift();
    if (!(c[c.length - 1] > 0)) return;
    var name = a.slice(11 + n).join(" ").replace(/_/g, " ");
    var e = { id: id, t0: t0, rolle: rolle, root: root, per: per, c: c, name: name };
    if (name) F_NAMEN[fInhalt(e)] = name;
    else e.name = F_NAMEN[fInhalt(e)] || c.length + "-note scale";
    F_LT[id] = e;
    if (id === F_CHEF) F_ASK.chef = 0;
    var chef = F_CHEF && F_LT[F_CHEF] ? F_LT[F_CHEF] : null;
    if (rolle === 3 && (!F_CHEF || !chef || (id !== F_CHEF && t0 < chef.t0))) {
        var war = F_CHEF;
        F_CHEF = id;
        if (war !== id && folgeId() === id && folgtAn()) { fAnwenden(e, 0); fAnsagen(); return; }
    }
    if (folgeId() === id && folgtAn()) fAnwenden(e, vorlauf);
}

function fGrund(a) {
    var id = a[1], vorlauf = a[2], pc = a[3], okt = a[4], e = F_LT[id];
    if (!e || !istZ(pc) || !istZ(okt)) return;
    var n = { id: id, t0: e.t0, rolle: e.rolle, root: klemme(12 * (okt + 2) + pc, 0, 127), per: e.per, c: e.c, name: "" };
    n.name = F_NAMEN[fInhalt(n)] || e.name;
    F_LT[id] = n;
    if (folgeId() === id && folgtAn()) fAnwenden(n, vorlauf);
}

function fWechsel(a) {
    var id = a[1], vorlauf = a[2], pc = a[4], okt = a[5], n = a[8];
    if (!istZ(id) || id !== F_DIR || !istZ(pc) || !istZ(okt) || !istZ(n) || n < 1 || n > 128 || a.length < 9 + n) return;
    var c = a.slice(9, 9 + n);
    for (var i = 0; i < c.length; i++) if (!istZ(c[i])) return;
    if (c.length > 1 && c[0] === 0) c.shift();
    if (!(c[c.length - 1] > 0)) return;
    var alt = F_LT[id], e = { id: id, t0: alt ? alt.t0 : 0, rolle: 3, root: klemme(12 * (okt + 2) + pc, 0, 127),
                              per: c[c.length - 1], c: c, name: "" };
    e.name = F_NAMEN[fInhalt(e)] || c.length + "-note scale";
    F_LT[id] = e;
    if (folgtAn()) fAnwenden(e, vorlauf);
}

// A change from the Maestrel after its lead-in; one per key at a time.
function fSpaeter(schluessel, vorlauf, fn) {
    if (!(vorlauf > 0)) { fn(); return; }
    if (F_WARTE[schluessel]) return;
    F_WARTE[schluessel] = 1;
    var t = new Task(function () { delete F_WARTE[schluessel]; fn(); });
    t.schedule(rnd(vorlauf / 480 * 60000 / bpm) + 30);
}

function fernWort() {
    var a = Array.prototype.slice.call(arguments), w = String(a[0]), id = a[1];
    if (w === "leiter") fLeiterWort(a);
    else if (w === "grund") fGrund(a);
    else if (w === "wechsel") fWechsel(a);
    else if (w === "dirigent") {
        if (!istZ(id) || id === F_ID || !(a[2] >= 1) || !(a[3] >= 1)) return;
        F_ASK.dir = 0;
        if (id !== F_DIR) {
            var vorher = folgeId();
            F_DIR = id;
            if (F_LT[id] && vorher !== id) fGemerkt(id);
            fAnsagen();
        }
    } else if (w === "leiterweg") {
        if (!istZ(id)) return;
        if (id === F_CHEF) { F_CHEF = 0; delete F_LT[id]; }
        else if (id === F_DIR) delete F_LT[id];
        else delete F_LT[id];
        fGemerkt(folgeId());
        fAnsagen();
    } else if (w === "weg") {
        if (!istZ(id)) return;
        if (id === F_DIR) F_DIR = 0;
        if (id === F_CHEF) F_CHEF = 0;
        delete F_LT[id];
        fGemerkt(folgeId());
        fAnsagen();
    } else if (w === "frage") {
        if (id !== F_ID) fAnsagen(true);
    } else if (w === "preset" || w === "stumm") {
        var ziel = String(a[3]), v = a[4];
        if (!folgtAn() || !istZ(id) || id === F_ID || (ziel !== "*" && ziel !== QUELLE) || !istZ(v)) return;
        var vor = id === F_DIR && istZ(a[2]) ? a[2] : 0;
        if (w === "preset") {
            if (!(v >= 0 && v <= 77)) return;
            fSpaeter("preset", vor, function () { presetLaden(rnd(v)); });
        } else fSpaeter("stumm", vor, function () { echo("o_stumm", v >= 0.5 ? 1 : 0); });
    }
}

function fAnsagen(erzwingen) {
    var ziel = folgtAn() ? folgeId() || null : null;
    if (ziel) { if (erzwingen || ziel !== F_ZIEL) outlet(1, "folger", ziel, F_ID, QUELLE, "Track"); }
    else if (F_ZIEL) outlet(1, "folgeweg", F_ID);
    F_ZIEL = ziel;
    folgeStatus();
}

// Asking who leads: without an answer in 3 s the old leaders are dropped.
function fFragen() {
    outlet(1, "frage", F_ID);
    F_ASK.dir = F_DIR; F_ASK.chef = F_CHEF;
    var t = new Task(function () {
        if (F_ASK.dir && F_ASK.dir === F_DIR) F_DIR = 0;
        if (F_ASK.chef && F_ASK.chef === F_CHEF) { delete F_LT[F_CHEF]; F_CHEF = 0; }
        F_ASK.dir = 0; F_ASK.chef = 0;
        fGemerkt(folgeId());
        fAnsagen();
    });
    t.schedule(3000);
}

function folgeStart() {
    F_ID = Math.floor(Math.random() * 1e9) + 1;
    var t = new Task(fFragen);
    t.schedule(400);
    folgeStatus();
}

function folgeGeaendert() {
    F_PLAN = [];
    if (folgtAn()) { fGemerkt(folgeId()); if (F_ID) fFragen(); }
    else { F_AKT = null; folgeStatus(); }
    if (F_ID) fAnsagen();
}

function folgeName() {
    return (F_AKT.name + " " + NOTENNAMEN[modn(rnd(F_AKT.root), 12)]).replace(/ +/g, " ");
}

function folgeStatus() {
    if (typeof fertig !== "undefined" && !fertig) return;
    skalaStatus();
    folgeAnzeige();
    leiterSenden();
}

function skalaStatus() {
    var t = folgtAn() && F_AKT ? ("Tuned to Maestrel \u00b7 " + folgeName()).replace(/ +/g, " ")
                               : "Own scale: " + eigenerText() + " (no Maestrel)";
    status(muted ? t + " \u00b7 muted" : t);
}

function folgeAnzeige() {
    if (folgtAn() && F_AKT) anzeige("folg", 1, folgeName().replace(/ /g, "_"));
    else anzeige("folg", 0, "");
}
