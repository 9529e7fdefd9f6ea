// QIVS, second half: presets and their transitions, the user preset file,
// following the Maestrel and a clock leader, MIDI input, start-up and the
// page's commands.

var GLEITEND = /^(t[12]s\d_prob|t[12]_gate|t[12]_swing|t[12]_vel|t[12]_slide|t[12]_wd|m1s\d|g_fremd)$/;
var PRESETDATEI = "/tarn/QIV-Presets.json";
var PRESETDATEI_ALT = "/tarn/QIVS-Presets.json";

// ---- presets ----

function presetListe() {
    return SD.presets.werk.concat(G.eigene);
}

function preset(i) {
    i = Math.floor(Number(i));
    var L = presetListe();
    if (!(i >= 0 && i < L.length))
        return;
    undoMerkenZwingend();
    var P = L[i].w || {};
    var ziel = {};
    for (var id in STD) {
        if (!STD.hasOwnProperty(id) || AUSSER[id])
            continue;
        var v = P.hasOwnProperty(id) ? Number(P[id]) : STD[id];
        if (!(v === v))
            continue;
        if (v === w(id) || gesperrt(id))
            continue;
        ziel[id] = v;
    }
    G.preset = i;
    bild("preset", i, L[i].n);
    var u = w("g_uebergang");
    if (u !== 0 && G.laeuft) {
        var N = u === 5 ? 0 : [1, 2, 4, 8][u - 1];
        var von = {};
        for (var k in ziel)
            von[k] = w(k);
        G.uebergang = { ziel: ziel, von: von, N: N, beginn: -1, bar: 0 };
        return;
    }
    zustandSetzen(ziel);
    status("Preset " + (i + 1) + ": " + L[i].n);
}

function undoMerkenZwingend() {
    G.undoZeit = -1e9;
    var m = G.maus;
    G.maus = 0;
    undoMerken();
    G.maus = m;
}

function uebergangSchritt(k, imTakt) {
    var U = G.uebergang;
    if (U === null)
        return;
    if (U.beginn < 0) {
        if (imTakt !== 0)
            return;
        U.beginn = k;
        if (U.N === 0) {
            uebergangEnde();
            return;
        }
    }
    var dauer = U.N * G.taktLaenge;
    var weg = k - U.beginn;
    if (weg >= dauer) {
        uebergangEnde();
        return;
    }
    var bar = Math.floor(weg / G.taktLaenge) + 1;
    if (bar !== U.bar) {
        U.bar = bar;
        status("Transition " + bar + "/" + U.N + " bar" + (U.N === 1 ? "" : "s"));
    }
    if (weg % 24 === 0) {
        var a = weg / dauer;
        for (var id in U.ziel)
            if (GLEITEND.test(id)) {
                var v = U.von[id] + (U.ziel[id] - U.von[id]) * a;
                W[id] = SCHATTEN[id] = Math.round(v * 1000) / 1000;
            }
    }
}

function uebergangEnde() {
    var U = G.uebergang;
    G.uebergang = null;
    if (U !== null)
        zustandSetzen(U.ziel);
    var L = presetListe();
    if (L[G.preset])
        status("Preset " + (G.preset + 1) + ": " + L[G.preset].n);
}

// ---- the user preset file ----

function dateiLesen(pfad) {
    var f = new File(pfad, "read");
    if (!f.isopen)
        return null;
    f.position = 0;
    var t = "";
    while (f.position < f.eof)
        t += f.readstring(Math.min(32767, f.eof - f.position));
    f.close();
    return t;
}

function presetsLesen() {
    G.eigene = [];
    G.geloescht = [];
    G.dateiKaputt = 0;
    var t = dateiLesen(PRESETDATEI);
    if (t === null)
        t = dateiLesen(PRESETDATEI_ALT);
    if (t === null || t === "")
        return;
    var o = null;
    try {
        o = JSON.parse(t);
    } catch (e) {
        o = null;
    }
    var gut = 0, schlecht = 0;
    if (o !== null && typeof o === "object" && o.eigene instanceof Array) {
        for (var i = 0; i < o.eigene.length; i++) {
            var e = o.eigene[i];
            if (e && typeof e.n === "string" && e.w && typeof e.w === "object") {
                G.eigene.push({ n: e.n, b: typeof e.b === "string" ? e.b : "", w: e.w });
                gut++;
            } else
                schlecht++;
        }
        if (o.geloescht instanceof Array)
            G.geloescht = o.geloescht.slice(0);
    } else
        schlecht++;
    if (schlecht > 0) {
        G.dateiKaputt = 1;
        G.kaputtText = t;
        status("Preset file partly unreadable \u00b7 a backup copy is written before the next save", "fehler");
    }
    bild("stand", "eigene", gut);
}

function presetsSchreiben() {
    if (G.dateiKaputt) {
        var b = new File(PRESETDATEI + ".bak", "write");
        b.eof = 0;
        b.writestring(G.kaputtText);
        b.close();
    }
    var text = JSON.stringify({ eigene: G.eigene, geloescht: G.geloescht }, null, 1);
    var f = new File(PRESETDATEI + ".tmp", "write");
    if (!f.isopen) {
        status("Preset file could not be written", "fehler");
        return false;
    }
    f.eof = 0;
    f.position = 0;
    for (var i = 0; i < text.length; i += 8000)
        f.writestring(text.substring(i, i + 8000));
    f.close();
    var zurueck = dateiLesen(PRESETDATEI + ".tmp");
    if (zurueck !== text) {
        status("Preset file could not be written", "fehler");
        return false;
    }
    __DATEIEN[PRESETDATEI] = zurueck;
    delete __DATEIEN[PRESETDATEI + ".tmp"];
    G.dateiKaputt = 0;
    return true;
}

// Page commands (named "preset…" so that the insert refreshes its state
// copy after them): save the current values as a user preset, delete one.
function presetSpeichern(name) {
    var n = String(name === undefined ? "" : name).trim();
    if (n === "")
        n = "Own " + (G.eigene.length + 1);
    var s = schnappschuss();
    var ww = {};
    for (var id in s)
        if (s[id] !== STD[id])
            ww[id] = s[id];
    G.eigene.push({ n: n, b: "", w: ww });
    if (presetsSchreiben()) {
        G.preset = SD.presets.werk.length + G.eigene.length - 1;
        status("Saved \u00b7 " + n);
    } else
        G.eigene.pop();
}

function presetLoeschen(i) {
    i = Math.floor(Number(i)) - SD.presets.werk.length;
    if (!(i >= 0 && i < G.eigene.length))
        return;
    var weg = G.eigene.splice(i, 1)[0];
    G.geloescht.push(weg.n);
    if (!presetsSchreiben())
        G.eigene.splice(i, 0, weg);
}

// ---- following and clock ----

function zahlOk(v) {
    return typeof v === "number" && v === v && Math.abs(v) < 1e15;
}

function fern(wort) {
    var a = [];
    for (var i = 1; i < arguments.length; i++)
        a.push(arguments[i]);
    var id = a[0];
    switch (String(wort)) {
    case "dirigent":
        G.dirigent = id;
        G.abschnitt = a[1] + "/" + a[2] + (a[3] ? " " + a[3] : "");
        bild("followtext", G.abschnitt);
        break;
    case "weg":
        if (G.dirigent === id) {
            G.dirigent = null;
            bild("followtext", "");
        }
        if (G.takt === id) {
            G.takt = null;
            G.pulse = [];
            status("Own clock");
        }
        break;
    case "leiter":
        leiterEin(a);
        break;
    case "leiterweg":
        if (G.folge !== null && G.folge.id === id || G.folgeWarte !== null && G.folgeWarte.id === id) {
            G.folge = null;
            G.folgeWarte = null;
            G.fremdLeiter = null;
            G.stimmung = 0;
            bild("follow", 0);
            bild("scale", skalaName(w("g_skala")));
        }
        break;
    case "fremd":
        if (id === G.dirigent && w("g_folgen") === 1 && zahlOk(a[1])) {
            var f = klemme(a[1], 0, 100);
            if (zahlOk(a[2]) && a[2] > 0 && G.laeuft)
                G.fremdPlan = { tick: G.letzter + a[2], wert: f };
            else
                G.fremdLeiter = f;
        }
        break;
    case "stimmung":
        if (id === G.dirigent && w("g_folgen") === 1 && zahlOk(a[1])) {
            G.stimmung = klemme(a[1], -100, 100);
            tuningStatus();
        }
        break;
    case "grund":
        if (id === G.dirigent && w("g_folgen") === 1 && G.folge !== null && zahlOk(a[2]))
            G.folge.root = ((Math.round(a[2]) % 12) + 12) % 12;
        break;
    case "preset":
        if (id === G.dirigent && w("g_folgen") === 1 && zahlOk(a[1]))
            preset(a[1]);
        break;
    case "stumm":
        if (id === G.dirigent && w("g_folgen") === 1)
            G.leiterStumm = Number(a[1]) ? 1 : 0;
        break;
    case "taktgeber":
        if (a.length >= 3 && a[2] !== G.id)
            break;
        if (Number(a[1]) === 1) {
            G.takt = id;
            status("Clock: Qiv Zirkov");
        } else if (G.takt === id) {
            G.takt = null;
            G.pulse = [];
            status("Own clock");
        }
        break;
    case "puls":
        pulsEin(a);
        break;
    case "taktfrage":
    case "frage":
        if (id !== G.id)
            outlet(1, "takthoerer", G.id, "QIVS", spurName().replace(/ /g, "_"));
        break;
    default:
        break;
    }
}

function spurName() {
    var n = new LiveAPI("this_device").get("name");
    return n && n.length ? String(n[0]) : "QIVS";
}

// "leiter": id, start tick, role, kind, tick offset, root note, period, n, n steps, source, track, name.
function leiterEin(a) {
    if (a.length < 8)
        return;
    var id = a[0];
    if (id === G.dirigent && w("g_folgen") !== 1)
        return;
    var art = a[3], versatz = a[4], grund = a[5], periode = a[6], n = a[7];
    if (!zahlOk(art) || !zahlOk(versatz) || !zahlOk(grund) || !zahlOk(periode) || !zahlOk(n))
        return;
    if (!(n >= 1 && n <= 128) || n !== Math.floor(n) || (art !== 0 && art !== 1) || a.length < 8 + n)
        return;
    var c = [];
    for (var i = 0; i < n; i++) {
        var v = a[8 + i];
        if (!zahlOk(v) || !(v > 0 && v <= 12700))
            return;
        c.push(v);
    }
    // A period past the key range would put notes so far out that folding
    // them back onto a key takes a step per octave.
    if (!(periode >= 1 && periode <= 12700))
        return;
    c[n - 1] = periode;
    var e = { id: id, c: c, root: ((Math.round(grund) % 12) + 12) % 12,
        quelle: a.length > 8 + n ? String(a[8 + n]) : "link", name: String(a[10 + n] || "") };
    if (versatz > 0 && G.laeuft) {
        e.tick = G.letzter + Math.round(versatz);
        G.folgeWarte = e;
    } else
        G.folge = e;
    bild("follow", 1);
    bild("scale", e.name);
}

function pulsEin(a) {
    if (G.takt === null || a[0] !== G.takt || w("g_folgen") !== 1)
        return;
    if (!zahlOk(a[1]))
        return;
    var t = G.letzter + Math.round(a[1] * GRID / 480);
    var punkt = a[2];
    for (var i = 0; i < G.pulse.length; i++)
        if (G.pulse[i].punkt === punkt && Math.abs(G.pulse[i].tick - t) <= 1)
            return;
    G.pulse.push({ tick: t, punkt: punkt, vel: zahlOk(a[3]) ? a[3] : 100 });
    if (G.pulse.length > 64)
        G.pulse.shift();
}

// ---- MIDI input: nothing passes through here (the host routes it on) ----

function midi(b) {
    b = Number(b) & 255;
    if (b >= 0xF8)
        return;
    if (b >= 0x80) {
        G.mpStatus = b < 0xF0 ? b : 0;
        G.mpDaten = [];
        return;
    }
    if (G.mpStatus === 0)
        return;
    G.mpDaten.push(b);
    var noetig = (G.mpStatus >= 0xC0 && G.mpStatus <= 0xDF) ? 1 : 2;
    if (G.mpDaten.length < noetig)
        return;
    var st = G.mpStatus & 0xF0, d = G.mpDaten;
    G.mpDaten = [];
    if (st === 0x90 && d[1] > 0)
        noteEin(d[0]);
}

// The scale degree nearest to a key, counted from the root of base octave 4.
function gradVon(note) {
    var sk = wirkSkala();
    var c = sk.c, n = c.length, P = c[n - 1];
    var cents = (note - 60 - sk.root) * 100;
    var q = Math.floor(cents / P);
    var rest = cents - q * P;
    var best = 0, bd = 1e9;
    for (var i = 0; i <= n; i++) {
        var g = i === 0 ? 0 : c[i - 1];
        if (Math.abs(g - rest) < bd) {
            bd = Math.abs(g - rest);
            best = i;
        }
    }
    return q * n + best;
}

function noteEin(note) {
    if (w("g_einsp") === 1) {
        var s = G.einStufe;
        setze("t1s" + (s + 1) + "_pitch", klemme(gradVon(note), -36, 36));
        G.einStufe = (s + 1) % klemme(w("t1_len"), 1, 8);
        bild("sel", 1, G.einStufe + 1);
    } else if (w("g_keytr") === 1) {
        G.keyTr = gradVon(note);
    }
}

// ---- start-up ----

function unberuehrt() {
    for (var id in STD)
        if (STD.hasOwnProperty(id) && !AUSSER[id] && w(id) !== STD[id])
            return false;
    return true;
}

function bang() {
    G.id = 100000 + Math.floor(Math.random() * 899999);
    G.taktLaenge = __taktTicks;
    G.tempo = __bpm;
    if (w("g_mitton") === 0) {
        W.g_lock_ton = 1;
        W.g_lock_folge = 1;
        W.g_mitton = 1;
    }
    G.bereit = 1;
    schattenNeu();
    konfiguration();
    tuningStatus();
    presetsLesen();
    outlet(1, "frage", G.id);
    outlet(1, "stand", G.id, w("g_sync"));
    bild("scale", skalaName(w("g_skala")));
    bild("preset", G.preset, SD.presets.werk[G.preset].n);
    status("Ready \u00b7 start the transport, put an MPE sound behind it, pick a preset");
    var t = new Task(function () {
        if (w("g_erststart") === 0 && unberuehrt()) {
            preset(0);
            setze("g_erststart", 1);
            G.undo = [];
        }
    }, this);
    t.schedule(1500);
}

// ---- page commands ----

function editoroffen() {
    __ui = 1; // a page listens from now on
    G.bild = {};
}

function bildStand() {
    bild("run", G.laeuft);
    bild("scale", G.folge !== null ? G.folge.name : skalaName(w("g_skala")));
    bild("bpm", G.tempo);
    bild("preset", G.preset, presetListe()[G.preset] ? presetListe()[G.preset].n : "");
    bild("follow", G.folge !== null ? 1 : 0);
    bild("followtext", G.abschnitt);
    bild("undo", G.undo.length, G.redo.length);
    status(G.status);
}

function presetWahl(i) {
    preset(i);
}

// Page command: throws new stage pitches for a track, each stage with the
// chance of the dice density, within the dice range in scale degrees.
function wuerfeln(t) {
    t = Number(t) === 2 ? 2 : 1;
    var T = "t" + t;
    if (w("g_lock_" + T + "n") === 1)
        return;
    undoMerkenZwingend();
    var dichte = w(T + "_wd"), weite = w(T + "_ww");
    for (var s = 1; s <= 8; s++) {
        if (Math.random() * 100 >= dichte)
            continue;
        setze(T + "s" + s + "_pitch", Math.floor(Math.random() * (2 * weite + 1)) - weite);
    }
    schattenNeu();
}
