// Pattern files: the blob inside a small envelope, written as ASCII JSON
// through the path the export dialog allowed, read back with every value
// held to its range.

var DATEI_FORMAT = "qiv-zephal-pattern", DATEI_GERAET = "Qiv Zephal " + VERSION;

function keinPfad(p) {
    var s = p === undefined || p === null ? "" : String(p);
    return s === "" || s === "cancel" || s === "bang";
}

function dateiName(p) { var s = String(p), i = Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\")); return s.substr(i + 1); }

// A name without an extension of 1..5 letters or digits gets ".json".
function exportName(p) { return /\.[A-Za-z0-9]{1,5}$/.test(dateiName(p)) ? String(p) : String(p) + ".json"; }

function musterText() {
    var o = { format: DATEI_FORMAT, version: 1, device: DATEI_GERAET, pattern: blobObjekt() };
    return JSON.stringify(o, null, 1).replace(/[\u007f-\uffff]/g, function (c) {
        return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4);
    });
}

function exportFragen() {
    if (!fertig) return;
    outlet(3, "save");
    status("Export: choose a file name");
}

function exportPfad(pfad) {
    if (keinPfad(pfad)) return;
    var name = exportName(pfad), f = new File(name, "write");
    if (!f.isopen) { status("Export failed: cannot write " + dateiName(name)); return; }
    var t = musterText();
    for (var i = 0; i < t.length; i += 16000) f.writestring(t.substr(i, 16000));
    f.close();
    status("Exported " + M.pts.length + " points to " + dateiName(name));
}

function importFragen() {
    outlet(3, "open");
    status("Import: choose a pattern file");
}

function importFehler(text) { status("Import failed: " + text); }

function importPfad(pfad) {
    if (keinPfad(pfad)) return;
    var name = dateiName(pfad), f = new File(String(pfad), "read");
    if (!f.isopen) { importFehler("cannot read " + name); return; }
    if (f.eof > 400000) { f.close(); importFehler("file too large"); return; }
    var t = "";
    while (f.position < f.eof) {
        var s = f.readstring(4096);
        if (!s.length) break;
        t += s;
    }
    f.close();
    if (t.charCodeAt(0) === 0xfeff) t = t.substr(1);
    var o;
    try { o = JSON.parse(t); } catch (e) { importFehler("not a Qiv Zephal pattern file"); return; }
    if (!o || typeof o !== "object" || o instanceof Array) { importFehler("not a Qiv Zephal pattern file"); return; }
    var b = o;
    if (o.format !== undefined) {
        if (o.format !== DATEI_FORMAT) { importFehler("not a Qiv Zephal pattern file"); return; }
        if (Number(o.version) > 1) { importFehler("file is from a newer Qiv Zephal"); return; }
        b = o.pattern;
    }
    if (!b || typeof b !== "object" || !(b.pts instanceof Array)) { importFehler("not a Qiv Zephal pattern file"); return; }
    var gut = b.pts.filter(function (q) { return q && typeof q === "object" && zahlOk(q.th) && zahlOk(q.r); });
    if (!gut.length) { importFehler("no points in the file"); return; }
    if (!blobAnwenden(b)) { importFehler("not a Qiv Zephal pattern file"); return; }
    geladen = 1;
    nutzerGeaendert = 1;
    echo("o_raster", M.raster * 100);
    echo("o_motion", M.motion * 100);
    echo("o_char", M.char * 100);
    echo("m_modus", M.modus);
    if (running) neustart(schaetzBeat());
    zieleBinden();
    edAll();
    status("Imported " + M.pts.length + " points from " + name);
    speichern();
}
