// The Zirkov script on the bus: following a Maestrel and its scales, the
// clock it sends to listeners, and remote preset and mute commands.

// Ids compare as texts; messages carry them as they came.
var MAESTRELS = {}, __gefolgt = null, __gefolgtRoh = null, __senderSkalen = {}, __skalenNamen = {}, __frageTask = null;
var __hoerer = [], __hoererKeys = [], __taktZuletzt = -1, __fernWartet = {};
var TONNAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
M.skalen = [{t: -1e9, skala: SKALA_STANDARD}];

function __zahl(v) { v = Number(v); return isFinite(v) ? v : NaN; }

function skalaJetzt() { return modellSkala(M, schaetzBeat()); }

function skalaStatus() {
    if (P.o_scale < 0.5) { status("Scale off: original drum tuning"); return; }
    var sk = __gefolgt !== null && __senderSkalen[__gefolgt] ? skalaJetzt() : null;
    if (!sk || sk === SKALA_STANDARD) { status("Tuned to E minor pentatonic (no Maestrel)"); return; }
    status(("Tuned to Maestrel · " + sk.name + " " + TONNAMEN[((sk.root % 12) + 12) % 12]).replace(/ +/g, " "));
}

// A scale becomes valid at once, or from the beat its delay (1/480 quarter
// notes) names while the transport runs.
function skalaSetzen(sk, delay) {
    if (laeuft && delay > 0) {
        var t = schaetzBeat() + delay / 480;
        if (Math.abs(t - Math.round(t)) <= 0.06) t = Math.round(t);
        var l = [];
        for (var i = 0; i < M.skalen.length; i++) if (M.skalen[i].t <= t) l.push(M.skalen[i]);
        l.push({t: t, skala: sk});
        M.skalen = l;
    } else {
        M.skalen = [{t: -1e9, skala: sk}];
    }
}

// Changes that are due fold into one entry.
function skalenAufraeumen(b) {
    var l = M.skalen, i = 0;
    while (i + 1 < l.length && l[i + 1].t <= b) i++;
    if (i === 0) return;
    var alt = l[0].skala;
    M.skalen = [{t: -1e9, skala: l[i].skala}].concat(l.slice(i + 1));
    if (alt !== l[i].skala) skalaStatus();
}

function skalaWaehlen() {
    var sk = P.o_folgen >= 0.5 && __gefolgt !== null && __senderSkalen[__gefolgt] ? __senderSkalen[__gefolgt] : SKALA_STANDARD;
    M.skalen = [{t: -1e9, skala: sk}];
    skalaStatus();
}

function folgerMelden() {
    if (P.o_folgen >= 0.5 && __gefolgt !== null) outlet(1, "folger", __gefolgtRoh, EIGEN_ID, "QIV_Zirkov", "Track");
}

function __folgeAufgeben() {
    if (__gefolgt === null) return;
    __gefolgt = null;
    outlet(1, "folgeweg", EIGEN_ID);
    skalaWaehlen();
}

// "frage": a followed Maestrel that does not answer within 3 s is dropped.
function fragen() {
    outlet(1, "frage", EIGEN_ID);
    if (!__frageTask) __frageTask = __task(__sicher(function () { if (!__frageAntwort) __folgeAufgeben(); }));
    __frageAntwort = false;
    __frageTask.schedule(3000);
}
var __frageAntwort = false;

function folgenGeaendert() {
    if (P.o_folgen >= 0.5) { if (ready) fragen(); }
    else __folgeAufgeben();
    skalaWaehlen();
}

function ansagen() {
    fragen();
    outlet(1, "taktfrage", EIGEN_ID);
    taktSenden();
    folgerMelden();
}

// Clock source: Send clock on and at least one clock point.
function taktWirksam() {
    if (P.o_takt < 0.5) return false;
    for (var i = 0; i < M.punkte.length; i++) if (M.punkte[i].clk) return true;
    return false;
}

function taktSenden() {
    if (!taktWirksam()) { outlet(1, "taktgeber", EIGEN_ID, 0); return; }
    for (var i = 0; i < __hoerer.length; i++)
        outlet(1, "taktgeber", EIGEN_ID, M.clkAus.indexOf(__hoerer[i].key) < 0 ? 1 : 0, __hoerer[i].roh);
}

// Re-sends the clock state when it changed (or always when asked).
function taktPruefen(immer) {
    var w = taktWirksam() ? 1 : 0;
    if (!ready || (!immer && w === __taktZuletzt)) { __taktZuletzt = w; return; }
    __taktZuletzt = w;
    taktSenden();
}

function hoererLabel(quelle, spur) {
    var q = String(quelle), l = q.toLowerCase(), name;
    if (q === "QIVS_Trommel") name = "Batterel";
    else if (q === "QIVS") name = "QIVS";
    else if (l.indexOf("amblet") >= 0) name = "Amblet";
    else if (l.indexOf("mumbel") >= 0 || l.indexOf("mund") >= 0) name = "Mumbel";
    else if (l.indexOf("drubb") >= 0) name = "Drubb";
    else if (l.indexOf("kinetra") >= 0) name = "Kinetra";
    else if (l.indexOf("trommel") >= 0 || l.indexOf("batterel") >= 0) name = "Batterel";
    else name = q.replace(/_/g, " ");
    var s = String(spur).replace(/^Spur_/, "Track_").replace(/_/g, " ");
    return name + " · " + s;
}

function anzeigeHoerer() {
    var rows = [];
    for (var i = 0; i < __hoererKeys.length; i++)
        rows.push([__hoererKeys[i].key, __hoererKeys[i].label, M.clkAus.indexOf(__hoererKeys[i].key) < 0 ? 1 : 0]);
    anzeige("hoerer", encodeURIComponent(JSON.stringify(rows)));
}

function u_hoerer(key, an) {
    key = String(key);
    var i = M.clkAus.indexOf(key);
    if (Number(an) >= 0.5) { if (i >= 0) M.clkAus.splice(i, 1); }
    else if (i < 0 && M.clkAus.length < 64) M.clkAus.push(key);
    taktSenden();
    anzeigeHoerer();
    speichernBald();
}

function __leiterSchritte(w, n) {
    if (!(n >= 1 && n <= 128) || w.length < n) return null;
    var c = [];
    for (var i = 0; i < n; i++) { var x = __zahl(w[i]); if (isNaN(x)) return null; c.push(x); }
    if (c[0] === 0) c.shift();
    if (!c.length || !(c[c.length - 1] > 0)) return null;
    return c;
}

function __grundVon(pc, okt) { return Math.max(0, Math.min(127, 12 * (okt + 2) + pc)); }

// A scale for the sender; the followed Maestrel's also becomes the scale.
function __senderSkala(id, sk, delay) {
    __senderSkalen[id] = sk;
    if (P.o_folgen >= 0.5 && id === __gefolgt) { skalaSetzen(sk, delay); skalaStatus(); }
}

function fern(art) {
    if (!__gestartet) return;
    var w = Array.prototype.slice.call(arguments, 1), id = String(w[0]), sk, c, n;
    art = String(art);
    if (art === "dirigent") {
        if (!(__zahl(w[1]) >= 1 && __zahl(w[2]) >= 1)) return;
        MAESTRELS[id] = {label: w[3]};
        __frageAntwort = true;
        if (P.o_folgen >= 0.5 && __gefolgt !== id) { __gefolgt = id; __gefolgtRoh = w[0]; folgerMelden(); skalaWaehlen(); }
    } else if (art === "takthoerer") {
        var key = String(w[1]) + "|" + String(w[2]);
        var da = false;
        for (var i = 0; i < __hoerer.length; i++) if (__hoerer[i].id === id) { __hoerer[i].key = key; da = true; }
        if (!da && __hoerer.length < 256) __hoerer.push({id: id, roh: w[0], key: key});
        var bekannt = false;
        for (i = 0; i < __hoererKeys.length; i++) if (__hoererKeys[i].key === key) bekannt = true;
        if (!bekannt && __hoererKeys.length < 64) __hoererKeys.push({key: key, label: hoererLabel(w[1], w[2])});
        outlet(1, "taktgeber", EIGEN_ID, taktWirksam() && M.clkAus.indexOf(key) < 0 ? 1 : 0, w[0]);
        anzeigeHoerer();
    } else if (art === "weg") {
        delete MAESTRELS[id];
        delete __senderSkalen[id];
        for (i = __hoerer.length - 1; i >= 0; i--) if (__hoerer[i].id === id) __hoerer.splice(i, 1);
        if (__gefolgt === id) __folgeAufgeben();
    } else if (art === "leiter") {
        // id t0 role kind delay root period n c1..cn source track name words
        n = __zahl(w[7]);
        c = __leiterSchritte(w.slice(8), n);
        var root = __zahl(w[5]), periode = __zahl(w[6]), delay = __zahl(w[4]);
        if (!c || !(periode > 0) || isNaN(root)) return;
        var name = w.slice(8 + n + 2).join(" ").replace(/_/g, " ");
        __skalenNamen[c.join(",") + "|" + (((root % 12) + 12) % 12)] = name;
        __senderSkala(id, {root: root, period: periode, steps: c, name: name}, delay > 0 ? delay : 0);
    } else if (art === "grund") {
        var alt = __senderSkalen[id], pc = __zahl(w[2]), okt = __zahl(w[3]);
        if (!alt || isNaN(pc) || isNaN(okt)) return;
        var r0 = __grundVon(pc, okt), nm0 = __skalenNamen[alt.steps.join(",") + "|" + (((r0 % 12) + 12) % 12)];
        sk = {root: r0, period: alt.period, steps: alt.steps, name: nm0 || alt.name};
        __senderSkala(id, sk, Math.max(0, __zahl(w[1]) || 0));
    } else if (art === "wechsel") {
        // id delay section pc octave foreign mask n c1..cn
        if (id !== __gefolgt) return;
        n = __zahl(w[7]);
        c = __leiterSchritte(w.slice(8), n);
        var pc2 = __zahl(w[3]), okt2 = __zahl(w[4]);
        if (!c || isNaN(pc2) || isNaN(okt2)) return;
        var r2 = __grundVon(pc2, okt2), nm = __skalenNamen[c.join(",") + "|" + (((r2 % 12) + 12) % 12)];
        __senderSkala(id, {root: r2, period: c[c.length - 1], steps: c, name: nm || (c.length + "-note scale")},
                      Math.max(0, __zahl(w[1]) || 0));
    } else if (art === "leiterweg") {
        delete __senderSkalen[id];
        if (id === __gefolgt) skalaWaehlen();
    } else if (art === "frage") {
        taktSenden();
        folgerMelden();
    } else if (art === "preset" || art === "stumm") {
        if (P.o_folgen < 0.5) return;
        var ziel = String(w[2]), wert = Math.round(__zahl(w[3]));
        if ((ziel !== "*" && ziel !== "QIV_Zirkov") || isNaN(wert)) return;
        var tun = function () {
            if (art === "preset") musterWahl(wert);
            else {
                P.o_stumm = wert ? 1 : 0;
                __getnamed("o_stumm").message("set", P.o_stumm);
                if (wert) { __feuer = []; notenAus(); }
            }
        };
        var d = __zahl(w[1]);
        if (id === __gefolgt && laeuft && d > 0) {
            // One pending command per kind: a newer one replaces it.
            var t = __fernWartet[art];
            if (!t) t = __fernWartet[art] = __task(__sicher(function () { if (this.__tun) this.__tun(); }));
            t.ctx = t;
            t.__tun = tun;
            t.schedule(d / 480 * 60000 / bpm + 30);
        } else tun();
    }
}
