// The host side of the Zephal script, loaded after the shim: the devices
// after Zephal as the Live object model, pole words turned into modulation
// lines, parameter echoes, files handed in and out by the kernel, and the one
// output text the kernel collects every cycle.

var __anz = [], __dlg = [], __blob = [], __mod = [], __par_ = [];
var __pblob = "", __dateien = {}, __erlaubt = "", __blobNeu = false;
var __modell = [], __pole = [null, null, null, null, null];

function __fileOk() { return false; }

// A page that stops collecting must not grow the queue without end.
function __anzLege(e) {
    __anz.push(e);
    if (__anz.length > 4000) __anz.splice(0, 2000);
}

// Reading sees only texts the kernel handed in under their path; writing is
// open only for the path of the last export choice, once.
function File(pfad, modus) {
    this.p = String(pfad); this.modus = modus; this.position = 0; this.__w = ""; this.__r = "";
    if (modus === "read") {
        var t = __dateien[this.p];
        this.isopen = typeof t === "string";
        if (this.isopen) this.__r = t;
        this.eof = this.__r.length;
    } else {
        this.isopen = __erlaubt !== "" && this.p === __erlaubt;
        this.eof = 0;
    }
}
File.prototype.readstring = function (n) {
    var s = this.__r.substr(this.position, n);
    this.position += s.length;
    return s;
};
File.prototype.writestring = function (s) { if (this.isopen && this.modus !== "read") this.__w += String(s); };
File.prototype.readbytes = function () { return []; };
File.prototype.writebytes = function () {};
File.prototype.close = function () {
    if (this.modus !== "read" && this.isopen) {
        __anzLege(["__datei", this.p, this.__w]);
        __erlaubt = "";
        this.isopen = false;
    }
};

function __objekt(name) {
    return {
        valid: true,
        getvalueof: function () { return name === "p_zirkov" ? __pblob : undefined; },
        subpatcher: function () { return { getnamed: __objekt }; },
        message: function () {
            var a = Array.prototype.slice.call(arguments);
            if (name === "p_zirkov") {
                if (a[0] === "set") { __blob = a.slice(1); __blobNeu = true; }
                return;
            }
            if (name === "editor_bild") { __anzLege(["editor"].concat(a)); return; }
            if (name === "mini" || name === "editor" || name === "status") { __anzLege([name].concat(a)); return; }
            if (a[0] === "set" && typeof a[1] === "number" && isFinite(a[1])) __par_.push([name, a[1]]);
        }
    };
}
this.patcher = { filepath: "", getnamed: __objekt };

// Ids: 1 this device, 1000 the track, 100 + uid a device after it,
// 100000 + uid * 1000 + index a parameter, index 999 the "Device On" switch.
function __geraet(uid) {
    for (var i = 0; i < __modell.length; i++) if (__modell[i].uid === uid) return __modell[i];
    return null;
}

function __ziel(id) {
    id = Number(id);
    if (!isFinite(id) || id <= 0 || Math.floor(id) !== id) return null;
    if (id === 1) return { art: "ich" };
    if (id === 1000) return { art: "spur" };
    if (id >= 100000) {
        var r = id - 100000, d = __geraet(Math.floor(r / 1000)), ix = r % 1000;
        if (d) {
            if (ix === 999) return { art: "param", d: d, ix: 999, name: "Device On", wert: 1 };
            for (var k = 0; k < d.p.length; k++)
                if (d.p[k][0] === ix) return { art: "param", d: d, ix: ix, name: String(d.p[k][1]), wert: Number(d.p[k][2]) };
        }
    }
    if (id > 100) {
        var g = __geraet(id - 100);
        if (g) return { art: "geraet", d: g };
    }
    return null;
}

function __paramId(uid, ix) { return 100000 + uid * 1000 + ix; }

function LiveAPI(pfad) {
    var s = pfad === undefined ? "" : String(pfad);
    this.path = s;
    this.id = 0;
    if (s === "this_device") this.id = 1;
    var m = /^id\s+([0-9]+)$/.exec(s);
    if (m) this.id = Number(m[1]);
}

LiveAPI.prototype.get = function (key) {
    var z = __ziel(this.id);
    if (!z) return [];
    if (z.art === "ich") {
        if (key === "canonical_parent") return ["id", 1000];
        if (key === "name") return ["Zephal"];
        if (key === "class_name") return ["MxDeviceMidiEffect"];
        if (key === "type") return [2];
        if (key === "can_have_chains") return [0];
        return [];
    }
    if (z.art === "spur") {
        if (key !== "devices") return [];
        var l = ["id", 1];
        for (var i = 0; i < __modell.length; i++) l.push("id", 100 + __modell[i].uid);
        return l;
    }
    if (z.art === "geraet") {
        var d = z.d;
        if (key === "class_name") return [d.inst ? "MxDeviceInstrument" : "MxDeviceMidiEffect"];
        if (key === "type") return [d.inst ? 1 : 2];
        if (key === "can_have_chains") return [0];
        if (key === "name") return [d.name];
        if (key === "parameters") {
            var p = ["id", __paramId(d.uid, 999)];
            for (var k = 0; k < d.p.length; k++) p.push("id", __paramId(d.uid, d.p[k][0]));
            return p;
        }
        return [];
    }
    if (key === "original_name" || key === "name") return [z.name];
    if (key === "value") return [z.wert];
    if (key === "min") return [0];
    if (key === "max") return [1];
    return [];
};

// Setting a value hands the parameter back to its own host value.
LiveAPI.prototype.set = function (key) {
    var z = __ziel(this.id);
    if (key === "value" && z && z.art === "param") __mod.push(["frei", z.d.uid, z.ix]);
};

LiveAPI.prototype.call = function () { return null; };

function __gutesGeraet(d) {
    return d !== null && typeof d === "object" && typeof d.uid === "number" && isFinite(d.uid);
}

function __kette(text) {
    var m;
    try { m = JSON.parse(String(text)); } catch (e) { m = null; }
    var neu = [];
    if (m instanceof Array)
        for (var i = 0; i < m.length; i++) {
            var d = m[i];
            if (!__gutesGeraet(d)) continue;
            var p = [];
            if (d.p instanceof Array)
                for (var k = 0; k < d.p.length; k++) {
                    var e = d.p[k];
                    if (e instanceof Array && e.length >= 3 && typeof e[0] === "number") p.push([e[0], String(e[1]), Number(e[2])]);
                }
            neu.push({ uid: d.uid, name: String(d.name === undefined ? "" : d.name), inst: d.inst ? 1 : 0, p: p });
        }
    __modell = neu;
}

// Outlets 0 (MIDI) and 1 (bus) go to the host, 2 carries the pole words,
// 3 the dialog requests.
var __outletHost = outlet;
outlet = function (n) {
    var a = Array.prototype.slice.call(arguments, 1);
    if (n === 0 || n === 1) { Function.prototype.apply.call(__outletHost, null, arguments); return; }
    if (n === 3) { __dlg.push(a); return; }
    if (n !== 2) return;
    var k = Number(a[1]);
    if (!(k >= 1 && k <= 4 && Math.floor(k) === k)) return;
    if (a[0] === "li") {
        if (a[2] !== "id") return;
        var alt = __pole[k];
        if (alt) __mod.push(["frei", alt.uid, alt.ix]);
        __pole[k] = null;
        var z = __ziel(a[3]);
        if (z && z.art === "param") __pole[k] = { uid: z.d.uid, ix: z.ix };
    } else if (a[0] === "lv") {
        var b = __pole[k], v = Number(a[2]);
        if (b && isFinite(v)) __mod.push(["wert", b.uid, b.ix, v]);
    }
};

function __zustandText(text) {
    var teile;
    try { teile = JSON.parse(String(text)); } catch (e) { return false; }
    return __zustandSetzen(teile);
}

function __zustandSetzen(teile) {
    if (typeof ready === "undefined" || !ready) { pblob = teile; return false; }
    if (typeof zustandLaden !== "function" || !zustandLaden(teile)) return false;
    var b = [];
    if (teile instanceof Array)
        for (var i = 0; i < teile.length; i++) {
            var s = String(teile[i]);
            if (s !== "set" && s !== "-" && s !== "") b.push(s);
        }
    __blob = b;
    if (typeof status === "function") status("Ready");
    if (typeof edAll === "function") edAll();
    return true;
}

function __zeilen(l) {
    var z = [];
    for (var i = 0; i < l.length; i++) z.push(l[i].join("\t"));
    return z.join("\n");
}

function __alles() {
    if (!__anz.length && !__dlg.length && !__mod.length && !__par_.length && !__blobNeu) return "";
    var t = [JSON.stringify(__anz), JSON.stringify(__dlg), __zeilen(__mod), __zeilen(__par_),
             __blobNeu ? JSON.stringify(__blob) : ""];
    __anz = []; __dlg = []; __mod = []; __par_ = []; __blobNeu = false;
    return t.join("\x1e");
}

function __anzHole() { var t = JSON.stringify(__anz); __anz = []; return t; }
function __dlgHole() { var t = JSON.stringify(__dlg); __dlg = []; return t; }
function __modHole() { var t = JSON.stringify(__mod); __mod = []; return t; }
function __parHole() { var t = JSON.stringify(__par_); __par_ = []; return t; }
function __blobHole() { return JSON.stringify(__blob); }

// The kernel's cycle in one or two calls instead of one per step: entering
// the script costs more than the little most cycles do. __taktStufe tells
// the kernel how far a call got that the time limit cut short.
var __taktStufe = 0;

// The tasks due up to t (when the kernel knows some are), each seeing its
// own time, then __now = t; with `ganz` the rest of the cycle too.
function __takt(t, aufgaben, ganz, tp, rn, ps) {
    __taktStufe = 0;
    for (var i = 0; aufgaben && i < 100000; i++) {
        var n;
        try { n = Number(__naechste()); } catch (e) { __post("__naechste: " + e); n = -1; }
        if (!(n >= 0) || n > t) break;
        __now = n;
        try { __lauf(n + 0.000001); } catch (e) { __post("__lauf: " + e); }
    }
    __now = t;
    __taktStufe = 1;
    return ganz ? __schluss(tp, rn, ps) : -1;
}

// Tempo, run state and position (NaN: not this cycle), then the collected
// output: the next task's due time alone, or the output, 0x1D and that time.
function __schluss(tp, rn, ps) {
    __taktStufe = 1;
    if (tp === tp && typeof tempo === "function") try { tempo(tp); } catch (e) { __post("tempo: " + e); }
    __taktStufe = 2;
    if (rn === rn && typeof run === "function") try { run(rn); } catch (e) { __post("run: " + e); }
    __taktStufe = 3;
    if (ps === ps && typeof pos === "function") try { pos(ps); } catch (e) { __post("pos: " + e); }
    __taktStufe = 4;
    var a = "";
    try { a = __alles(); } catch (e) { __post("__alles: " + e); }
    __taktStufe = 5;
    var n;
    try { n = Number(__naechste()); } catch (e) { n = -1; }
    return typeof a === "string" && a !== "" ? a + "\x1d" + n : n;
}
