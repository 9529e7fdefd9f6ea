// Finding the instrument after Zephal: the object model is walked in small
// slices so a long chain never stalls the planner, the target's labels are
// matched against the known rows' fingerprints, and parameter poles are bound
// to the labels they name on that instrument.

function instNeu() {
    return { zustand: "offen", kennung: "", zeile: null, name: "", id: 0, kette: "", ids: {}, namen: [], wichtig: [] };
}
var INST = instNeu();
var PMISS = [0, 0, 0, 0];
var ZSCAN = null, ZSCAN_TASK = null, ZUHR = null, ZSIG = "", ZERSTER = true, ZZIELTEXT = "";

function zeileVon(key) {
    for (var i = 0; i < ZIELE.length; i++) if (ZIELE[i].key === key) return ZIELE[i];
    return null;
}

// The exponent of a target on the current row; 1 for anything unknown.
function zielExponent(name) {
    var z = zeileVon(INST.zeile), q = z && z.par[name];
    return q ? q[3] : 1;
}

function zielStandard(k) {
    var z = zeileVon(INST.zeile);
    if (!z) return "";
    var n = z.std[k];
    return INST.ids[n] ? n : "";
}

function apiListe(a, key) {
    var l = a.get(key);
    return l instanceof Array ? l : [];
}

function apiIds(l) {
    var aus = [];
    for (var i = 0; i + 1 < l.length; i += 2) if (l[i] === "id") aus.push(Number(l[i + 1]));
    return aus;
}

function apiText(a, key) {
    var l = a.get(key);
    return l instanceof Array && l.length ? String(l[0]) : "";
}

// The row whose fingerprint the labels carry: a share of at least 0.8, the
// best share first, then the parameter count closest to the target's.
function zeileWaehlen(namen) {
    var da = {};
    for (var i = 0; i < namen.length; i++) da[namen[i]] = 1;
    var best = null, bestAnteil = 0, bestAbst = 0;
    for (i = 0; i < ZIELE.length; i++) {
        var z = ZIELE[i], n = 0;
        for (var j = 0; j < z.fp.length; j++) {
            var f = z.fp[j];
            if (da[f] || (z.kn[f] && da[z.kn[f]])) n++;
        }
        var anteil = n / z.fp.length, abst = Math.abs(z.alle - namen.length);
        if (anteil < 0.8) continue;
        if (!best || anteil > bestAnteil + 1e-9 || (Math.abs(anteil - bestAnteil) <= 1e-9 && abst < bestAbst)) {
            best = z; bestAnteil = anteil; bestAbst = abst;
        }
    }
    return best;
}

// The scan as a list of small steps; each step may push more steps.
function scanStart() {
    ZSCAN = { schritte: [], ergebnis: null, ziel: null, params: [], sig: "" };
    ZSCAN.schritte.push(scanSpur);
    if (!ZSCAN_TASK) { ZSCAN_TASK = new Task(scanScheibe); ZSCAN_TASK.interval = 3; }
    ZSCAN_TASK.repeat();
}

function zielSuchen() { scanStart(); }

function scanScheibe() {
    if (!ZSCAN) { ZSCAN_TASK.cancel(); return; }
    var t0 = Date.now(), n = 0;
    try {
        while (ZSCAN && ZSCAN.schritte.length && n < 12 && Date.now() - t0 < 6) {
            ZSCAN.schritte.shift()();
            n++;
        }
    } catch (e) {
        ZSCAN = null;
        ZSCAN_TASK.cancel();
        status("Scan error: " + e);
        return;
    }
    if (ZSCAN && !ZSCAN.schritte.length) scanFertig();
}

function scanSpur() {
    var ich = new LiveAPI("this_device"), spur = apiIds(apiListe(ich, "canonical_parent"))[0];
    if (!spur) { ZSCAN.abbruch = true; return; }
    var ids = apiIds(apiListe(new LiveAPI("id " + spur), "devices")), ix = ids.indexOf(Number(ich.id));
    if (ix < 0) { ZSCAN.abbruch = true; return; }
    ZSCAN.sig = ich.id + "|" + spur + "|" + ids.join(",");
    ZSCAN.geraete = ids.slice(ix + 1);
    ZSCAN.schritte.push(function () { scanGeraete(ZSCAN.geraete, 0); });
}

// Devices after Zephal in order; chains are entered up to depth 3.
function scanGeraete(ids, tiefe) {
    for (var i = 0; i < ids.length; i++) {
        var d = new LiveAPI("id " + ids[i]), klasse = apiText(d, "class_name");
        if (klasse === "MxDeviceInstrument") { scanZiel(d, ids[i]); return true; }
        if (Number(apiText(d, "type")) === 1) { ZSCAN.ergebnis = "none"; return true; }
        if (tiefe < 3 && Number(apiText(d, "can_have_chains")) === 1) {
            var ketten = apiIds(apiListe(d, "chains"));
            for (var c = 0; c < ketten.length; c++)
                if (scanGeraete(apiIds(apiListe(new LiveAPI("id " + ketten[c]), "devices")), tiefe + 1)) return true;
        }
    }
    if (tiefe === 0 && !ZSCAN.ziel) ZSCAN.ergebnis = "none";
    return false;
}

function scanZiel(d, id) {
    var ps = apiIds(apiListe(d, "parameters"));
    ZSCAN.ziel = { id: id, name: apiText(d, "name"), kette: apiIds(apiListe(d, "chains")).join(","), ids: {}, namen: [] };
    ZSCAN.sig += "|" + ZSCAN.ziel.kette + "|" + ZSCAN.ziel.name;
    // After index 0, the on switch: one step per parameter.
    for (var i = 1; i < ps.length; i++) (function (pid) {
        ZSCAN.schritte.push(function () {
            var a = new LiveAPI("id " + pid), lang = apiText(a, "original_name") || apiText(a, "name"), kurz = apiText(a, "name");
            var z = ZSCAN.ziel;
            if (lang && !z.ids[lang]) { z.ids[lang] = pid; z.namen.push(lang); }
            if (kurz && !z.ids[kurz]) z.ids[kurz] = pid;
        });
    })(ps[i]);
}

function scanFertig() {
    var s = ZSCAN;
    ZSCAN = null;
    ZSCAN_TASK.cancel();
    if (s.abbruch) return;
    ZSIG = s.sig;
    var altKennung = INST.kennung, neu = instNeu();
    if (s.ziel) {
        var z = zeileWaehlen(s.ziel.namen);
        neu.id = s.ziel.id; neu.name = s.ziel.name; neu.kette = s.ziel.kette; neu.ids = s.ziel.ids; neu.namen = s.ziel.namen;
        if (z) {
            neu.zustand = "known"; neu.zeile = z.key; neu.kennung = z.key;
            for (var i = 0; i < z.wichtig.length; i++) if (neu.ids[z.wichtig[i]]) neu.wichtig.push(z.wichtig[i]);
        } else {
            neu.zustand = "unknown"; neu.kennung = "?" + s.ziel.name.substr(0, 40);
        }
    } else neu.zustand = "none";
    INST = neu;
    autoZiele(ZERSTER || altKennung !== INST.kennung, ZERSTER);
    ZERSTER = false;
    zieleBinden();
}

function poleStandardCc(o, k) { return o.art === 2 && o.cc === POLE_CC[k] && o.on === "" && !o.u; }

// Automatic targets: on the first result while the user touched nothing,
// and whenever the instrument changes for the poles set automatically.
function autoZiele(geaendert, erster) {
    if (!geaendert) return;
    var z = zeileVon(INST.zeile), k, o;
    if (erster) {
        for (k = 0; k < 4; k++) { o = POLE[k]; if (o.u || !(o.auto || poleStandardCc(o, k))) return; }
    }
    for (k = 0; k < 4; k++) {
        o = POLE[k];
        if (!(o.auto || (erster && poleStandardCc(o, k)))) continue;
        var std = z && INST.ids[z.std[k]] ? z.std[k] : "";
        if (std) {
            if (o.art !== 1 || o.on !== std || o.inst !== INST.kennung) {
                poleLoesen(k);
                o.art = 1; o.on = std; o.inst = INST.kennung; o.basis = -1; o.auto = 1; o.u = 0;
            }
        } else if (o.auto) {
            poleLoesen(k);
            POLE[k] = poleNeu(k);
        }
    }
    poleVergessen();
    if (typeof speichern === "function") speichern();
}

// Every parameter pole on the current instrument gets its id; the others
// are released and marked missing.
function zieleBinden() {
    for (var k = 0; k < 4; k++) poleZielBinden(k);
    zieleMelden();
}

function poleZielBinden(k) {
    var o = POLE[k], id = 0;
    if (o.art === 1 && o.on !== "" && o.inst === INST.kennung) id = Number(INST.ids[o.on]) || 0;
    PMISS[k] = o.art === 1 && o.on !== "" && !id ? 1 : 0;
    var vorher = o.basis;
    poleBinden(k, id);
    if (o.basis !== vorher && typeof speichern === "function") speichern();
}

function poleNachBindung(k) { poleZielBinden(k); zieleMelden(); }

function zielText() {
    var n = 0;
    for (var k = 0; k < 4; k++) if (PBIND[k]) n++;
    if (INST.zustand === "known") return zeileVon(INST.zeile).name + " \u00b7 " + n + (n === 1 ? " target" : " targets");
    if (INST.zustand === "unknown") return "Unknown instrument" + (n ? " \u00b7 " + n : "");
    if (INST.zustand === "none") return "No instrument \u00b7 CC";
    return "";
}

function zieleMelden() {
    var s = zielText();
    if (s !== "" && s !== ZZIELTEXT) { ZZIELTEXT = s; status(s); }
    var w = INST.wichtig.slice(), a = INST.namen.slice(0, 800);
    anzeige("ziele", encodeURIComponent(JSON.stringify({ s: s, st: INST.zustand, w: w, a: a })));
    anzeige("pmiss", PMISS[0], PMISS[1], PMISS[2], PMISS[3]);
    anzeige("pole", JSON.stringify(POLE));
}

// The signature: own id, track, its device list, the target's chains and name.
function zielSignatur() {
    var ich = new LiveAPI("this_device"), spur = apiIds(apiListe(ich, "canonical_parent"))[0];
    if (!spur) return "";
    var ids = apiIds(apiListe(new LiveAPI("id " + spur), "devices")), s = ich.id + "|" + spur + "|" + ids.join(",");
    if (INST.id) {
        var d = new LiveAPI("id " + INST.id);
        s += "|" + apiIds(apiListe(d, "chains")).join(",") + "|" + apiText(d, "name");
    }
    return s;
}

function zielUhr() {
    if (ZSCAN) return;
    if (INST.zustand === "offen" || INST.zustand === "none" || zielSignatur() !== ZSIG) scanStart();
}

function zielStart() {
    var t = new Task(function () { scanStart(); });
    t.schedule(100);
    if (!ZUHR) { ZUHR = new Task(zielUhr); ZUHR.interval = 2000; ZUHR.repeat(); }
}
