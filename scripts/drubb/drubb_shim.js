// The Drubb device's adaptation of the figure script, loaded after it so that
// these definitions win: no user-interface objects and no device folder, the
// preset data as the "presets" dictionary, files kept in memory, and the
// script's output to its interface collected for the device.

this.patcher = {
    filepath: "",
    getnamed: function () {
        return { valid: false };
    }
};

function Dict(name) {
    if (String(name) !== "presets")
        throw new Error("unbekanntes Dict " + name);
    this.name = "presets";
}

Dict.prototype.stringify = function () {
    return JSON.stringify(__PRESETS);
};

Dict.prototype.get = function (k) {
    return __PRESETS[k];
};

// Files live as texts for the lifetime of the context.
var __dateien = {};

function File(name, modus) {
    this.name = String(name === undefined ? "" : name);
    var m = String(modus === undefined ? "read" : modus);
    var da = Object.prototype.hasOwnProperty.call(__dateien, this.name);
    if (!da && (m === "readwrite" || m === "write")) {
        __dateien[this.name] = "";
        da = true;
    }
    this.isopen = da;
    this.position = 0;
    this.eof = da ? __dateien[this.name].length : 0;
}

File.prototype.readstring = function (n) {
    if (!this.isopen)
        return "";
    var t = __dateien[this.name];
    var s = t.substring(this.position, this.position + Math.max(0, Number(n) || 0));
    this.position += s.length;
    return s;
};

File.prototype.readbytes = function (n) {
    var s = this.readstring(n);
    var b = [];
    for (var i = 0; i < s.length; i++)
        b.push(s.charCodeAt(i));
    return b;
};

File.prototype.writestring = function (s) {
    if (!this.isopen)
        return;
    s = String(s);
    var t = __dateien[this.name];
    __dateien[this.name] = t.substring(0, this.position) + s + t.substring(this.position + s.length);
    this.position += s.length;
    this.eof = __dateien[this.name].length;
};

File.prototype.writeline = function (s) {
    this.writestring(String(s) + "\n");
};

File.prototype.writebytes = function (b) {
    var s = "";
    for (var i = 0; i < b.length; i++)
        s += String.fromCharCode(b[i]);
    this.writestring(s);
};

File.prototype.close = function () {
    this.isopen = false;
};

var __bild = [];
var __echo = [];
var __kGrenze = 6000;

// The script's output to its interface: display entries and parameter echoes.
function sag(name, verb, v) {
    if (name === "bild") {
        if (__bild.length < __kGrenze)
            __bild.push(Array.prototype.slice.call(arguments, 1));
        return;
    }
    if ((verb === "float" || verb === "int") &&
        (KONFIG.params.indexOf(name) >= 0 ||
         (typeof KLANG_STD !== "undefined" && Object.prototype.hasOwnProperty.call(KLANG_STD, name)))) {
        if (__echo.length < __kGrenze)
            __echo.push([name, Number(v)]);
        p(name, v);
    }
}

function __bildHole() {
    var t = JSON.stringify(__bild);
    __bild = [];
    return t;
}

function __echoHole() {
    var t = JSON.stringify(__echo);
    __echo = [];
    return t;
}

function __startwerte() {
    for (var i = 0; i < KONFIG.params.length; i++) {
        var k = KONFIG.params[i];
        p(k, KONFIG.std[k]);
    }
}
