// Following a harmony leader over the bus, the host's entry points and the
// status texts of Zirkov Notes.

var MEINE_ID = 0;
var lt = {};
var leiter = null;
var leiterPend = {};
var dirigentId = 0, dirigent = null;
var dPend = {};
var bestaetigt = {};
var nameCache = {};
var siegerId = 0, folgeZiel = null, spurText = "", gesendeteSpur = "";
var frageOffen = 0;
var aufgaben = [];

function aufgabe(ms, fn) {
    var t = new Task(function () {
        var i = aufgaben.indexOf(t);
        if (i >= 0)
            aufgaben.splice(i, 1);
        fn();
    });
    aufgaben.push(t);
    t.schedule(ms);
    return t;
}

function quellName(wort) {
    if (Object.prototype.hasOwnProperty.call(QUELLNAMEN, wort))
        return QUELLNAMEN[wort];
    return String(wort).replace(/_/g, " ");
}

// ---- the track text

function spurHolen() {
    var pfad = String(new LiveAPI("this_device").path);
    var m = /return_tracks (\d+)/.exec(pfad);
    if (m)
        return "Return " + String.fromCharCode(65 + Number(m[1]) % 26);
    if (pfad.indexOf("master_track") >= 0)
        return "Master";
    m = /tracks (\d+)/.exec(pfad);
    if (!m)
        return "";
    var n = Number(m[1]);
    var roh = new LiveAPI("live_set tracks " + n).get("name");
    var name = String(roh && roh.length ? roh[0] : "");
    name = name.replace(/[^\x20-\x7E\u00C0-\u024F]/g, "").replace(/[,;"\\]/g, " ").replace(/ +/g, " ");
    name = name.replace(/^ /, "").replace(/ $/, "");
    if (name.length > 16)
        name = name.substring(0, 15) + "\u2026";
    return name === "" ? "Track " + (n + 1) : name;
}

function spurWort() {
    var w = spurText.replace(/[ ,;]/g, "_");
    return w === "" ? "Track" : w;
}

// ---- choosing and announcing

function besser(a, b) {
    if ((a.rolle === 3) !== (b.rolle === 3))
        return a.rolle === 3;
    if (a.t0 !== b.t0)
        return a.t0 < b.t0;
    return a.id < b.id;
}

function ankuendigen(erzwingen) {
    var ziel = siegerId !== 0 && siegerId !== MEINE_ID ? siegerId : null;
    if (ziel !== null) {
        if (erzwingen || ziel !== folgeZiel || spurText !== gesendeteSpur)
            outlet(1, "folger", ziel, MEINE_ID, QUELLE, spurWort());
        gesendeteSpur = spurText;
    } else if (folgeZiel !== null) {
        outlet(1, "folgeweg", MEINE_ID);
    }
    folgeZiel = ziel;
}

function waehlen() {
    var e = null;
    if (folgtAn()) {
        if (dirigentId !== 0 && lt.hasOwnProperty(String(dirigentId))) {
            e = lt[String(dirigentId)];
        } else {
            for (var k in lt) {
                if (lt.hasOwnProperty(k) && (e === null || besser(lt[k], e)))
                    e = lt[k];
            }
        }
    }
    if (e !== null && !(e.c.length > 0 && e.c[e.c.length - 1] > 0 && e.per > 0))
        e = null;
    leiter = e;
    siegerId = e === null ? 0 : e.id;
    if (ready) {
        ankuendigen(false);
        zeigeStatus();
    }
}

function frageSenden() {
    outlet(1, "frage", MEINE_ID);
    frageOffen = 1;
    bestaetigt = {};
    aufgabe(1500, function () {
        for (var k in lt) {
            if (lt.hasOwnProperty(k) && !bestaetigt[k])
                delete lt[k];
        }
        waehlen();
    });
    aufgabe(3000, function () {
        if (frageOffen) {
            frageOffen = 0;
            dirigentId = 0;
            dirigent = null;
            waehlen();
        }
    });
}

// A change that waits for its lead-in (in 1/480 quarter notes) while the
// transport runs; a fallback task applies it should the position stall.
function spaeter(schluessel, vorlauf, fn) {
    if (!(vorlauf > 0) || !running || nK < 0) {
        fn();
        return;
    }
    if (dPend.hasOwnProperty(schluessel))
        return;
    var eintrag = { tick: nK + Math.max(1, rund(vorlauf * 192 / 480)), fn: fn };
    dPend[schluessel] = eintrag;
    aufgabe(rund(vorlauf / 480 * 60000 / tempoBpm) + 30, function () {
        if (dPend[schluessel] === eintrag) {
            delete dPend[schluessel];
            fn();
        }
    });
}

function faelligeAnwenden() {
    for (var k in dPend) {
        if (dPend.hasOwnProperty(k) && dPend[k].tick <= nK) {
            var f = dPend[k].fn;
            delete dPend[k];
            f();
        }
    }
}

function nameSchluessel(c, grund) {
    return c.join(",") + "@" + mod(rund(grund), 12);
}

function gleich(a, b) {
    if (a.length !== b.length)
        return false;
    for (var i = 0; i < a.length; i++)
        if (a[i] !== b[i])
            return false;
    return true;
}

// "leiter" id t0 role kind lead-in root period n c1..cn source track name...
function leiterEin(a) {
    var id = a[1];
    if (!istZahl(id) || id === MEINE_ID)
        return;
    var n = a[8];
    if (!istZahl(n) || n < 1 || n > 128 || n !== Math.floor(n) || a.length < 9 + n)
        return;
    var c = a.slice(9, 9 + n);
    for (var i = 0; i < c.length; i++)
        if (!istZahl(c[i]))
            return;
    var t0 = a[2], rolle = a[3], art = a[4], vorlauf = a[5], grund = a[6], per = a[7];
    if (!istZahl(t0) || !istZahl(rolle) || !istZahl(art) || !istZahl(vorlauf) || !istZahl(grund) || !istZahl(per))
        return;
    if (art !== 0 && art !== 1)
        return;
    var maestrel = id === dirigentId || rolle === 3;
    if (id === dirigentId && c.length > 1 && c[0] === 0)
        c.shift();
    var rest = a.slice(9 + n);
    var quelle = rest.length > 0 ? String(rest[0]) : "";
    var spur = rest.length > 1 ? String(rest[1]).replace(/_/g, " ") : "";
    var name = rest.slice(2).join(" ").replace(/_/g, " ");
    var k = String(id);
    bestaetigt[k] = 1;
    if (maestrel && !folgtAn())
        return;
    if (maestrel && name !== "")
        nameCache[nameSchluessel(c, grund)] = name;
    var e = { id: id, t0: t0, rolle: rolle, art: art, grund: grund, per: per, c: c, quelle: quelle, spur: spur,
              name: name };
    var alt = lt.hasOwnProperty(k) ? lt[k] : null;
    if (maestrel && alt !== null && vorlauf <= 0 && alt.per === per && alt.grund === grund && gleich(alt.c, c)) {
        alt.name = name;
        if (ready)
            zeigeStatus();
        return;
    }
    var setzen = function () {
        delete leiterPend[k];
        lt[k] = e;
        waehlen();
    };
    if (vorlauf > 0 && alt !== null && running && nK >= 0) {
        leiterPend[k] = e;
        spaeter("leiter" + k, vorlauf, setzen);
    } else {
        setzen();
    }
}

function vergessen(id, ganz) {
    var k = String(id);
    delete lt[k];
    delete leiterPend[k];
    if (ganz && id === dirigentId) {
        dirigentId = 0;
        dirigent = null;
    }
    waehlen();
}

function vomLeiter(id) {
    return id !== 0 && (id === siegerId || id === dirigentId);
}

function fern() {
    var a = Array.prototype.slice.call(arguments);
    var w = a[0];
    if (w === "schlag") {
        schlagEin(a);
        return;
    }
    if (!inited)
        return;
    var id = a[1];
    if (w === "leiter") {
        leiterEin(a);
    } else if (w === "leiterweg" || w === "weg") {
        if (istZahl(id) && id !== MEINE_ID)
            vergessen(id, w === "weg");
    } else if (w === "dirigent") {
        if (!istZahl(id) || id === 0 || id === MEINE_ID || !(a[2] >= 1) || !(a[3] >= 1))
            return;
        frageOffen = 0;
        dirigent = { abschnitt: a[2], anzahl: a[3], label: a.length > 4 ? String(a[4]) : "" };
        if (id !== dirigentId) {
            dirigentId = id;
            waehlen();
        }
    } else if (w === "frage") {
        if (id !== MEINE_ID) {
            spurText = spurHolen();
            if (ready)
                ankuendigen(true);
        }
    } else if (w === "grund") {
        grundEin(a);
    } else if (w === "stumm") {
        stummEin(a);
    } else if (w === "wechsel") {
        wechselEin(a);
    }
}

// "grund" id lead-in pitchClass octave
function grundEin(a) {
    var id = a[1], vorlauf = a[2], pc = a[3], okt = a[4];
    if (!folgtAn() || !istZahl(id) || !vomLeiter(id) || !istZahl(pc) || !istZahl(okt))
        return;
    var k = String(id);
    spaeter("grund" + k, id === dirigentId ? vorlauf : 0, function () {
        if (!lt.hasOwnProperty(k))
            return;
        lt[k].grund = klemme(12 * (okt + 2) + pc, 0, 127);
        waehlen();
    });
}

// "stumm" id lead-in target 0|1
function stummEin(a) {
    var id = a[1], vorlauf = a[2], ziel = a[3], v = a[4];
    if (!folgtAn() || !istZahl(id) || id === MEINE_ID || (ziel !== "*" && ziel !== QUELLE) || !istZahl(v))
        return;
    spaeter("stumm", id === dirigentId ? vorlauf : 0, function () {
        skriptStumm = v >= 0.5 ? 1 : 0;
        if (skriptStumm)
            alleNotenAus();
        if (ready)
            zeigeStatus();
    });
}

// "wechsel" id lead-in section pitchClass octave foreign mask n c1..cn
function wechselEin(a) {
    var id = a[1], vorlauf = a[2], pc = a[4], okt = a[5], n = a[8];
    if (!istZahl(id) || id === 0 || id !== dirigentId || !istZahl(pc) || !istZahl(okt))
        return;
    if (!istZahl(n) || n < 1 || n > 128 || a.length < 9 + n)
        return;
    var c = a.slice(9, 9 + n);
    for (var i = 0; i < c.length; i++)
        if (!istZahl(c[i]))
            return;
    if (c.length > 1 && c[0] === 0)
        c.shift();
    var grund = klemme(12 * (okt + 2) + pc, 0, 127);
    var k = String(id);
    spaeter("wechsel" + k, vorlauf, function () {
        var alt = lt.hasOwnProperty(k) ? lt[k] : null;
        var name = nameCache[nameSchluessel(c, grund)];
        lt[k] = { id: id, t0: alt ? alt.t0 : 0, rolle: 3, art: 1, grund: grund, per: c[c.length - 1], c: c,
                  quelle: alt ? alt.quelle : "QIV_Maestrel", spur: alt ? alt.spur : "",
                  name: name !== undefined ? name : c.length + "-note scale" };
        waehlen();
    });
}

// ---- status

function eigenText() {
    var e = eigeneSkala();
    return NOTENNAMEN[mod(e.grund, 12)] + " " + e.name;
}

function folgeText() {
    if (!folgtAn() || leiter === null)
        return "";
    var q = leiter.id === dirigentId ? "Qiv Maestrel" : quellName(leiter.quelle);
    return q + " \u00b7 " + NOTENNAMEN[mod(rund(leiter.grund), 12)] + " " + leiter.name;
}

function statusText() {
    var t;
    if (!folgtAn())
        t = "Own scale \u00b7 " + eigenText();
    else if (leiter !== null)
        t = "Follows " + folgeText();
    else
        t = "Waiting for a Maestrel \u00b7 own scale " + eigenText();
    return stumm() ? t + " \u00b7 muted" : t;
}

function zeigeStatus() {
    statusSetzen(statusText());
    var sk = aktiveSkala();
    var m = ["leiter", sk.range, sk.grund + 12 * rund(pv("okt", 0)), sk.per].concat(sk.stufen);
    var j = JSON.stringify(m);
    if (j !== letzteLeiterMini) {
        letzteLeiterMini = j;
        mini.apply(null, m);
    }
}

function sendeFolg() {
    mini("folg", folgtAn() ? 1 : 0, folgeText().replace(/ /g, "_"));
}

// ---- entry points of the host

function bang() {
    if (inited)
        return;
    patcherRef = typeof patcher !== "undefined" ? patcher : null;
    inited = 1;
    MEINE_ID = Math.floor(Math.random() * 1e9) ^ (Date.now() & 0xFFFF);
    aufgabe(300, function () {
        ready = 1;
        neuMelodie();
        zeigeStatus();
        sendeFolg();
        spurText = spurHolen();
        var spurTask = new Task(function () {
            var s = spurHolen();
            if (s !== spurText) {
                spurText = s;
                ankuendigen(true);
            }
        });
        spurTask.interval = 2500;
        aufgaben.push(spurTask);
        spurTask.repeat();
        aufgabe(400, function () {
            if (folgtAn())
                frageSenden();
            waehlen();
            zeigeStatus();
        });
    });
}

function loadbang() {
    bang();
}

function neu() {
    neuMelodie();
}

function p(name, wert) {
    var v = Number(wert instanceof Array ? wert[0] : wert);
    if (isNaN(v))
        return;
    var alt = P[name];
    P[name] = v;
    mini("par", name, v);
    if (!ready)
        return;
    if (name === "g_stumm") {
        alleNotenAus();
        zeigeStatus();
    } else if (name === "g_folgen" && alt !== v) {
        alleNotenAus();
        if (v >= 0.5) {
            frageSenden();
        } else {
            dPend = {};
            leiterPend = {};
            if (dirigentId !== 0)
                delete lt[String(dirigentId)];
        }
        waehlen();
        zeigeStatus();
        sendeFolg();
    } else if (name === "skala" || name === "root" || name === "range" || name === "okt") {
        zeigeStatus();
    } else if (name === "seed" && alt !== v) {
        neuMelodie();
    } else if (name === "motiv" && alt !== v) {
        motiv = [];
        zaehler = 0;
    }
}

function run(v) {
    var an = Number(v) > 0 ? 1 : 0;
    if (an === running)
        return;
    running = an;
    if (an)
        neuMelodie();
    else
        alleNotenAus();
}

function tempo(v) {
    v = Number(v);
    if (v > 20 && v < 999)
        tempoBpm = v;
}

function pos(n) {
    n = Number(n);
    if (isNaN(n))
        return;
    nK = rund(n);
    if (running)
        faelligeAnwenden();
}

function notifydeleted() {
    outlet(1, "folgeweg", MEINE_ID);
    outlet(1, "weg", MEINE_ID);
    alleNotenAus();
    while (aufgaben.length > 0)
        aufgaben.pop().cancel();
    for (var i = 0; i < klingend.length; i++)
        klingend[i].t.cancel();
}
