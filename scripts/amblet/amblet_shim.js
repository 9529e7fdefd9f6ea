// What the patcher environment gave the Amblet script, inside the plug-in:
// no interface objects, dictionaries over the data file, files in memory,
// picture messages kept for the page, and the start values.

this.patcher = {
    filepath: "",
    getnamed: function () {
        return { valid: false, message: function () {}, getvalueof: function () { return undefined; } };
    }
};

function __kopie(x) {
    return x === undefined ? undefined : JSON.parse(JSON.stringify(x));
}

function Dict(name) {
    var n = String(name);
    if (n !== "tonleiter" && n !== "presets" && n !== "skalen") throw new Error("unknown Dict " + n);
    this.name = n;
}

Dict.prototype.get = function (key) {
    var k = String(key);
    var has = Object.prototype.hasOwnProperty;
    if (this.name === "tonleiter") {
        if (!has.call(__AMBLET.tonleiter, k)) throw new Error("Dict key tonleiter::" + k);
        return __AMBLET.tonleiter[k];
    }
    if (this.name === "presets") {
        if (!has.call(__AMBLET.presets, k)) throw new Error("Dict key presets::" + k);
        var v = __kopie(__AMBLET.presets[k]);
        if (k === "std") return { stringify: function () { return JSON.stringify(v); } };
        return v;
    }
    var s = __AMBLET.skalen;
    if (k === "namen") return s.skalen.map(function (x) { return x.n; });
    if (k === "kat") return s.kategorien.slice();
    if (k === "katVon") return s.skalen.map(function (x) { return x.k; });
    if (k === "katInfo") return s.katinfo.slice();
    var t = k.split("::");
    var i = Number(t[0]);
    if (t.length === 2 && t[0] !== "" && i >= 0 && i < s.skalen.length && Math.floor(i) === i) {
        if (t[1] === "c") return s.skalen[i].c.slice();
        if (t[1] === "n") return s.skalen[i].n;
        if (t[1] === "b") return s.skalen[i].b;
    }
    throw new Error("scale " + k);
};

// Files live in memory as UTF-8 bytes for the life of the context.
var __dateien = {};

function __utf8(s) {
    var b = unescape(encodeURIComponent(String(s)));
    var a = [];
    for (var i = 0; i < b.length; i++) a.push(b.charCodeAt(i));
    return a;
}

function __text(bytes) {
    var s = "";
    for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    try {
        return decodeURIComponent(escape(s));
    } catch (e) {
        return s;
    }
}

function File(path, mode) {
    this.path = String(path === undefined ? "" : path);
    var m = String(mode === undefined ? "read" : mode);
    // "write" starts the file afresh, "readwrite" keeps what is there.
    if (m === "write" || (m === "readwrite" && !Object.prototype.hasOwnProperty.call(__dateien, this.path)))
        __dateien[this.path] = [];
    this.isopen = Object.prototype.hasOwnProperty.call(__dateien, this.path);
    this.position = 0;
    this.eof = this.isopen ? __dateien[this.path].length : 0;
}

File.prototype.readbytes = function (n) {
    if (!this.isopen) return [];
    var d = __dateien[this.path];
    var a = d.slice(this.position, this.position + Math.max(0, Math.floor(Number(n) || 0)));
    this.position += a.length;
    return a;
};

File.prototype.readstring = function (n) {
    return this.isopen ? __text(this.readbytes(n)) : "";
};

File.prototype.writestring = function (s) {
    if (!this.isopen) return;
    var b = __utf8(s).slice(0, 32767);
    var d = __dateien[this.path];
    for (var i = 0; i < b.length; i++) d[this.position + i] = b[i];
    this.position += b.length;
    this.eof = d.length;
};

File.prototype.writeline = function (s) {
    this.writestring(String(s) + "\n");
};

File.prototype.writebytes = function (a) {
    if (!this.isopen || !a) return;
    var d = __dateien[this.path];
    for (var i = 0; i < a.length && i < 32767; i++) d[this.position + i] = Number(a[i]) & 255;
    this.position += Math.min(a.length, 32767);
    this.eof = d.length;
};

File.prototype.close = function () {
    this.isopen = false;
};

var __bilder = [];
var __ids = {};
__AMBLET.params.forEach(function (q) { __ids[q.id] = 1; });

function sag(name, verb) {
    if (name === "bild") {
        if (__bilder.length < 4000) __bilder.push(Array.prototype.slice.call(arguments, 1));
        return;
    }
    if ((verb === "int" || verb === "float") && __ids[name] === 1) p(name, arguments[2]);
}

function __bildHole() {
    var t = JSON.stringify(__bilder);
    __bilder = [];
    return t;
}

function __startwerte() {
    __AMBLET.params.forEach(function (q) { p(q.id, q.start); });
}
