// Samples per side, pattern and sound files, and the script's sample
// browser. Samples are linked by path: the host loads them into the side
// buffers and the script measures what arrived.

// The user library folder, when the device names one.
var __heim = "";
var SEITEN = [];
for (var __s = 0; __s < 4; __s++)
    SEITEN.push({zustand: 0, laenge: 0, rate: 48000, norm: 1, peaks: [], dauer: 0, wache: null, puffer: null});

function __dateiName(pfad) { var t = String(pfad).split(/[\\/]/); return t[t.length - 1] || String(pfad); }
function __seiteOk(d) { d = Math.round(__num(d)); return d >= 0 && d < 4 ? d : -1; }

function anzeigeSeite(d) {
    var sd = SEITEN[d], pk = "";
    for (var i = 0; i < sd.peaks.length; i++) pk += Math.min(35, Math.round(sd.peaks[i] * 35)).toString(36);
    var t = M.smpt[d] || [0, 1];
    anzeige("slot", d, sd.zustand, M.smp[d] ? "n" + encodeURIComponent(__dateiName(M.smp[d])) : "n-", "p" + pk,
            t[0], t[1], sd.dauer);
}

// Loading: the side waits up to 4 s for the host to deliver the buffer.
function samplesLaden(d, pfad, ausZustand) {
    var sd = SEITEN[d];
    M.smp[d] = pfad;
    if (!ausZustand) M.smpt[d] = [0, 1];
    sd.zustand = 3;
    sd.laenge = 0;
    if (!sd.wache) sd.wache = __task(__sicher(function () { __seiteFehlt(d); }));
    sd.wache.schedule(4000);
    anzeigeSeite(d);
    __getnamed("smp" + d).message("replace", pfad);
}

function __seiteFehlt(d) {
    var sd = SEITEN[d];
    if (sd.zustand !== 3) return;
    if (sd.wache) sd.wache.cancel();
    sd.zustand = 2;
    sd.laenge = 0;
    status(SEITEN_NAMEN[d] + " sample not found: " + (M.smp[d] ? __dateiName(M.smp[d]) : "?") +
           " - samples are linked by path, not collected");
    anzeigeSeite(d);
}

function seiteLeeren(d, melden) {
    var sd = SEITEN[d];
    if (sd.wache) sd.wache.cancel();
    M.smp[d] = "";
    M.smpt[d] = [0, 1];
    sd.zustand = 0; sd.laenge = 0; sd.peaks = []; sd.dauer = 0;
    if (melden) status(SEITEN_NAMEN[d] + " sample removed: synth plays this side");
    anzeigeSeite(d);
}

function u_sample(d, pfad) {
    d = __seiteOk(d);
    if (d < 0) return;
    if (typeof pfad !== "string" || !pfad) { u_sclear(d); return; }
    // The device fills a file it cannot read with its built-in sound: the
    // side keeps its path (linked, perhaps on a drive not mounted) and
    // reports it missing.
    if (pfad === "(eingebaut)") {
        if (M.smp[d]) { SEITEN[d].zustand = 3; __seiteFehlt(d); }
        return;
    }
    // The delivery of a side that waits for this very path keeps its trims.
    samplesLaden(d, pfad, SEITEN[d].zustand === 3 && M.smp[d] === pfad);
    if (ready) speichernBald();
}

function u_sclear(d) {
    d = __seiteOk(d);
    if (d < 0) return;
    var war = M.smp[d] || SEITEN[d].zustand;
    seiteLeeren(d, true);
    if (war && ready) speichernBald();
}

// The buffer arrived: measure it at the host's rate.
function u_sdone(d) {
    d = __seiteOk(d);
    if (d >= 0) __getnamed("inf" + d).message("bang");
}

function u_ssr(d, rate) {
    d = __seiteOk(d);
    rate = __num(rate);
    if (d < 0) return;
    var sd = SEITEN[d], name = __dateiName(M.smp[d] || "?");
    if (sd.wache) sd.wache.cancel();
    var frames = sd.puffer ? sd.puffer.framecount() : __bufFrames(d);
    if (!(rate >= 8000 && rate <= 400000) || !(frames > 8)) {
        sd.zustand = 2;
        status(SEITEN_NAMEN[d] + " sample not found: " + name + " - samples are linked by path, not collected");
        anzeigeSeite(d);
        return;
    }
    var n = Math.min(frames, Math.floor(5.9 * rate)), peak = 0, bins = [], i, k;
    for (i = 0; i < 48; i++) bins.push(0);
    for (var start = 0; start < n; start += 8192) {
        var stueck = sd.puffer ? sd.puffer.peek(0, start, Math.min(8192, n - start)) : __bufHole(d, start, Math.min(8192, n - start));
        for (k = 0; k < stueck.length; k++) {
            var a = Math.abs(stueck[k]);
            if (!(a <= 1e9)) continue;
            if (a > peak) peak = a;
            var b = Math.min(47, Math.floor((start + k) * 48 / n));
            if (a > bins[b]) bins[b] = a;
        }
    }
    if (peak <= 0.00001) {
        sd.zustand = 2;
        sd.laenge = 0;
        status(SEITEN_NAMEN[d] + " sample is silent: " + name);
        anzeigeSeite(d);
        return;
    }
    for (i = 0; i < 48; i++) bins[i] /= peak;
    sd.zustand = 1; sd.laenge = n; sd.rate = rate; sd.norm = 1 / peak; sd.peaks = bins;
    sd.dauer = __rund(n / rate);
    status(SEITEN_NAMEN[d] + " sample: " + name);
    anzeigeSeite(d);
}

function u_strim(d, a, e) {
    d = __seiteOk(d);
    a = __num(a); e = __num(e);
    if (d < 0 || isNaN(a) || isNaN(e)) return;
    a = __klemm(a, 0, 1); e = __klemm(e, 0, 1);
    // The end wins: the start gives way to keep the minimum span.
    if (e < 0.01) e = 0.01;
    if (a > e - 0.01) a = e - 0.01;
    M.smpt[d] = [Math.round(a * 1000) / 1000, Math.round(e * 1000) / 1000];
    anzeigeSeite(d);
    speichernBald();
}

var __sopenSeite = -1;
function u_sopen(d) {
    d = __seiteOk(d);
    if (d < 0) return;
    __sopenSeite = d;
    outlet(3, "sopen", d);
}
function u_spfad(pfad) {
    if (__sopenSeite >= 0 && typeof pfad === "string" && pfad) u_sample(__sopenSeite, pfad);
}

// Export: pattern file, or the sound of one point after u_kexport.
function u_exportpfad(pfad) {
    pfad = String(pfad);
    if (!pfad) return;
    if (!/\.[A-Za-z0-9]{1,5}$/.test(__dateiName(pfad))) pfad += ".json";
    var q = __kexportId >= 0 ? __pt(__kexportId) : null;
    var text = q ? klangDatei(q) : musterDatei(zustandObjekt(M));
    __kexportId = -1;
    var f = new File(pfad, "write");
    if (!f.isopen) { status("Export failed: cannot write " + __dateiName(pfad)); return; }
    for (var i = 0; i < text.length; i += 16000) f.writestring(text.substring(i, i + 16000));
    f.close();
    status("Exported " + __dateiName(pfad));
}

function __lies(pfad) {
    var f = new File(pfad, "read");
    if (!f.isopen) return {fehler: "cannot read " + __dateiName(pfad)};
    var text = "", stueck;
    do {
        stueck = f.readstring(16000);
        text += stueck;
    } while (stueck && stueck.length && text.length <= 400000);
    f.close();
    if (text.length > 400000) return {fehler: "file too large"};
    if (text.charCodeAt(0) === 0xfeff) text = text.substring(1);
    return {text: text};
}

function u_importpfad(pfad) {
    pfad = String(pfad);
    var ids = __kimportIds;
    __kimportIds = null;
    var r = __lies(pfad), o = null;
    if (!r.fehler) { try { o = JSON.parse(r.text); } catch (e) { o = null; } }
    if (ids) {
        if (r.fehler) { status("Import failed: " + r.fehler); return; }
        if (!o || o.format !== "qiv-zirkov-sound") { status("Import failed: not a Qiv Zirkov sound file"); return; }
        if (!(o.version <= 1)) { status("Import failed: file is from a newer Qiv Zirkov"); return; }
        var s = klangLesen(o.sound);
        if (!s) { status("Import failed: no sound values in the file"); return; }
        for (var i = 0; i < ids.length; i++) { var q = __pt(ids[i]); if (q) __klangSetzen(q, s); }
        status("Imported sound from " + __dateiName(pfad));
        bearbeitet();
        return;
    }
    if (r.fehler) { status("Import failed: " + r.fehler); return; }
    var z = null;
    if (o && typeof o === "object" && o.format === "qiv-zirkov-pattern") {
        if (!(o.version <= 1)) { status("Import failed: file is from a newer Qiv Zirkov"); return; }
        z = o.pattern;
    } else if (o && typeof o === "object" && !Array.isArray(o) && o.format === undefined && Array.isArray(o.pts)) {
        if (o.v > 1) { status("Import failed: file is from a newer Qiv Zirkov"); return; }
        z = o;
    }
    if (!z || typeof z !== "object" || Array.isArray(z)) { status("Import failed: not a Qiv Zirkov pattern file"); return; }
    if (!Array.isArray(z.pts) || !z.pts.length) { status("Import failed: no points in the file"); return; }
    // This instance keeps its own sounds, samples and clock listeners.
    var neu = {}, k, eigen = zustandObjekt(M), nur = ["K", "fein", "smp", "clkAus", "smpt"];
    for (k in z) if (z.hasOwnProperty(k) && nur.indexOf(k) < 0) neu[k] = z[k];
    for (k = 0; k < nur.length; k++) if (eigen[nur[k]] !== undefined) neu[nur[k]] = eigen[nur[k]];
    neu.v = 1;
    if (!zustandLaden(M, neu)) { status("Import failed: not a Qiv Zirkov pattern file"); return; }
    __nachLaden();
    status("Imported " + M.punkte.length + " points from " + __dateiName(pfad));
    allesSenden();
    bearbeitet();
}

// The sample browser.
var BROWSER_ENDUNGEN = ["wav", "wave", "aif", "aiff", "aifc", "flac", "mp3", "m4a"];
// BR.dir: the folder shown; BR.gemerkt: the remembered one. The device may
// replace brMerkLesen and brMerkSchreiben to keep the memo in a file.
var BR = {seite: 0, dir: "", liste: [], zuletzt: "", gemerkt: "", vorige: [], voll: false};
function brMerkLesen() { return BR.gemerkt; }
function brMerkSchreiben() { if (BR.dir) BR.gemerkt = BR.dir; }

// Folders first, then audio files, each sorted without regard to case.
function browserListe(dir) {
    var f;
    try { f = new Folder(dir); } catch (e) { return null; }
    var ordner = [], dateien = [], voll = false;
    for (; !f.end; f.next()) {
        var n = f.filename;
        if (!n || n.charAt(0) === "." || n.indexOf("__MACOSX") === 0) continue;
        var punkt = n.lastIndexOf("."), ist = f.filetype === "fold" || punkt < 0;
        if (!ist && BROWSER_ENDUNGEN.indexOf(n.substring(punkt + 1).toLowerCase()) < 0) continue;
        if (ordner.length + dateien.length >= 2000) { voll = true; break; }
        (ist ? ordner : dateien).push({n: n, d: ist ? 1 : 0});
    }
    f.close();
    var cmp = function (a, b) { var x = a.n.toLowerCase(), y = b.n.toLowerCase(); return x < y ? -1 : (x > y ? 1 : 0); };
    ordner.sort(cmp);
    dateien.sort(cmp);
    return {eintraege: ordner.concat(dateien), voll: voll};
}

function __verbinde(dir, n) { return dir.replace(/\/+$/, "") + "/" + n; }
function __eltern(dir) {
    var t = dir.replace(/\/+$/, ""), i = t.lastIndexOf("/");
    return i <= 0 ? "/" : t.substring(0, i);
}

// The list goes to the page in parts of 60 entries: pairs of the encoded
// name and 1 for a folder.
function __browserSenden() {
    var l = BR.liste, b = __getnamed("browser");
    b.message("ziel", SEITEN_NAMEN[BR.seite] + "_sample");
    b.message("ordner", "n" + encodeURIComponent(BR.dir));
    b.message("lstart", l.length);
    for (var i = 0; i < l.length; i += 60) {
        var teil = [];
        for (var k = i; k < Math.min(l.length, i + 60); k++) teil.push("n" + encodeURIComponent(l[k].n), l[k].d);
        b.message.apply(b, ["lteil"].concat(teil));
    }
    b.message("lende");
    if (BR.voll) status("Only_the_first_" + 2000 + "_entries_are_shown");
}

function __browserGehe(dir) {
    var r = browserListe(dir);
    if (!r) return false;
    if (BR.dir && BR.dir !== dir) { BR.vorige.push(BR.dir); if (BR.vorige.length > 64) BR.vorige.shift(); }
    BR.dir = dir;
    BR.zuletzt = dir;
    BR.liste = r.eintraege;
    BR.voll = r.voll;
    __browserSenden();
    return true;
}

// The first readable of: the side's folder, the last and the remembered
// folder, the folders of the loaded samples, the user's Samples folder, "/".
function browserStart(seite) {
    var l = [];
    if (M.smp[seite]) l.push(__eltern(M.smp[seite]));
    l.push(BR.zuletzt, brMerkLesen());
    for (var i = 0; i < 4; i++) if (M.smp[i]) l.push(__eltern(M.smp[i]));
    if (__heim) l.push(__verbinde(String(__heim), "Samples"));
    l.push("/");
    for (i = 0; i < l.length; i++) if (l[i] && __dirList(l[i])) return l[i];
    return "/";
}

function u_bgo(seite) {
    var d = __seiteOk(seite);
    BR.seite = d < 0 ? 0 : d;
    outlet(3, "bopen");
    __browserGehe(browserStart(BR.seite));
}
function u_bdir(pfad) { if (typeof pfad === "string" && pfad) __browserGehe(pfad); }
function u_bch(name) {
    name = String(name);
    if (name.indexOf("/") >= 0 || name === ".." || name === ".") return;
    __browserGehe(__verbinde(BR.dir, name));
}
function u_bup() { __browserGehe(__eltern(BR.dir)); }
function u_bhome() { __browserGehe(browserStart(BR.seite)); }
function u_bprev() {
    var v = BR.vorige.pop();
    if (v) { BR.dir = ""; __browserGehe(v); }
}

function u_bpick(name) {
    name = String(name);
    if (name.indexOf("/") >= 0 || !BR.dir) return;
    u_sample(BR.seite, __verbinde(BR.dir, name));
    brMerkSchreiben();
}
function u_bend() { u_bclose(); }
function u_bstop() { __getnamed("vorhoer").message("stop"); }
function u_bclose() { brMerkSchreiben(); outlet(3, "bclose"); }
function u_bfinder() { __getnamed("browser").message("finder", encodeURIComponent(BR.dir)); }
function u_bfold() { outlet(3, "bfold"); }
