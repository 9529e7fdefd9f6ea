// The objects around the QIVS device script: its outlets (MIDI bytes parsed
// into whole messages, the bus, the event store that plays pre-computed
// events on time), the patcher with the parameter echo, dictionaries over
// the data file, in-memory files, and the inputs the host calls.

var __o = outlet;
var __ui = (typeof __ui === "number") ? __ui : 0;
var __W = {};
(function () {
    var i = __SD.init;
    for (var k in i)
        if (Object.prototype.hasOwnProperty.call(i, k))
            __W[k] = i[k];
})();
__werte = __W;
var __bpm = 120;
var __taktTicks = 768;
var __DATEIEN = {};
var __coll = { C: {}, L: -1, kalt: 0 };
var __mp = { status: 0, noetig: 0, daten: [] };

LiveAPI.prototype.get = (function (alt) {
    return function (key) {
        if (this.path === "live_set" && key === "tempo")
            return [__bpm];
        return alt.call(this, key);
    };
})(LiveAPI.prototype.get);

function __sende(status, daten) {
    var a = [0, "m", status];
    for (var i = 0; i < daten.length; i++)
        a.push(daten[i]);
    Function.prototype.apply.call(__o, null, a);
}

// Running status is kept across messages; real-time bytes go out at once
// and leave a message being collected untouched.
function __midiByte(b) {
    b = Number(b) & 255;
    if (b >= 0xF8) {
        __sende(b, []);
        return;
    }
    if (b >= 0x80) {
        __mp.status = b;
        __mp.daten = [];
        __mp.noetig = (b >= 0xC0 && b <= 0xDF) ? 1 : (b >= 0xF0 ? 0 : 2);
        if (__mp.noetig === 0) {
            __sende(b, []);
            __mp.status = 0;
        }
        return;
    }
    if (__mp.status === 0)
        return;
    __mp.daten.push(b);
    if (__mp.daten.length >= __mp.noetig) {
        __sende(__mp.status, __mp.daten);
        __mp.daten = [];
    }
}

outlet = function (n) {
    var i;
    if (n === 0) {
        for (i = 1; i < arguments.length; i++)
            if (typeof arguments[i] === "number")
                __midiByte(arguments[i]);
        return;
    }
    if (n === 1) {
        var b = [1];
        for (i = 1; i < arguments.length; i++)
            b.push(arguments[i]);
        Function.prototype.apply.call(__o, null, b);
        return;
    }
    if (n === 3) {
        var was = arguments[1];
        if (was === "store") {
            var bytes = [];
            for (i = 3; i < arguments.length; i++)
                bytes.push(arguments[i]);
            __coll.C[String(arguments[2])] = bytes;
        } else if (was === "remove") {
            delete __coll.C[String(arguments[2])];
        } else if (was === "clear") {
            __coll.C = {};
        }
        return;
    }
    if (__ui === 1) {
        var a = [0, "o" + n];
        for (i = 1; i < arguments.length; i++)
            a.push(arguments[i]);
        Function.prototype.apply.call(__o, null, a);
    }
};

function __istParam(name) {
    return Object.prototype.hasOwnProperty.call(__SD.init, name);
}

this.patcher = {
    filepath: "",
    getnamed: function (name) {
        return {
            valid: __istParam(name) || __ui === 1,
            getvalueof: function () {
                return __W[name];
            },
            message: function (m) {
                var v = arguments[1];
                if (__istParam(name) && (m === "int" || m === "float")) {
                    if (__W[name] !== v) {
                        __W[name] = v;
                        if (typeof p === "function")
                            p(name, v);
                    }
                    return;
                }
                if (__istParam(name) && m === "set") {
                    __W[name] = v;
                    return;
                }
                if (__ui === 1) {
                    var a = [0, "ui", name, m];
                    for (var i = 1; i < arguments.length; i++)
                        a.push(arguments[i]);
                    Function.prototype.apply.call(__o, null, a);
                }
            }
        };
    },
    subpatcher: function () {
        return null;
    }
};

// Objects come wrapped so that the script can ask for their fields.
function __dictWert(v) {
    if (v === undefined || v === null)
        return null;
    if (typeof v === "object" && !(v instanceof Array)) {
        return {
            stringify: function () {
                return JSON.stringify(v);
            },
            get: function (f) {
                return __dictWert(v[f]);
            }
        };
    }
    return v;
}

Dict = function (name) {
    this.name = name;
};

Dict.prototype.get = function (key) {
    var o = __SD[this.name];
    if (o === undefined || o === null)
        return null;
    var k = String(key);
    if (Object.prototype.hasOwnProperty.call(o, k))
        return __dictWert(o[k]);
    var t = k.split("::");
    if (t.length === 2 && o[t[0]] !== undefined && o[t[0]] !== null)
        return __dictWert(o[t[0]][t[1]]);
    return null;
};

function __zuBytes(s) {
    return unescape(encodeURIComponent(s));
}

function __ausBytes(b) {
    try {
        return decodeURIComponent(escape(b));
    } catch (e) {
        return null;
    }
}

// The bytes live in the file object while it is open; the text under its
// path is brought up to date whenever they decode as UTF-8 again (a write
// may end inside a character that the next one completes).
File = function (pfad, modus) {
    this.pfad = String(pfad);
    this.position = 0;
    var da = Object.prototype.hasOwnProperty.call(__DATEIEN, this.pfad);
    if (!da && (modus === "readwrite" || modus === "write")) {
        __DATEIEN[this.pfad] = "";
        da = true;
    }
    this.isopen = da;
    this.__b = da ? __zuBytes(__DATEIEN[this.pfad]) : "";
};

File.prototype.__zurueck = function () {
    var t = __ausBytes(this.__b);
    if (t !== null && this.isopen)
        __DATEIEN[this.pfad] = t;
};

Object.defineProperty(File.prototype, "eof", {
    get: function () {
        return this.__b.length;
    },
    set: function (n) {
        n = Math.max(0, Math.floor(Number(n) || 0));
        if (n < this.__b.length)
            this.__b = this.__b.substring(0, n);
        this.__zurueck();
    }
});

File.prototype.readbytes = function (n) {
    var aus = [];
    var bis = Math.min(this.__b.length, this.position + Math.max(0, Math.floor(Number(n) || 0)));
    for (; this.position < bis; this.position++)
        aus.push(this.__b.charCodeAt(this.position));
    return aus;
};

File.prototype.readstring = function (n) {
    var bis = Math.min(this.__b.length, this.position + Math.max(0, Math.floor(Number(n) || 0)));
    var s = this.__b.substring(this.position, bis);
    this.position = bis;
    var t = __ausBytes(s);
    return t === null ? s : t;
};

File.prototype.writestring = function (s) {
    if (!this.isopen)
        return;
    var b = __zuBytes(String(s)).substring(0, 32767);
    this.__b = this.__b.substring(0, this.position) + b + this.__b.substring(this.position + b.length);
    this.position += b.length;
    this.__zurueck();
};

File.prototype.writeline = function (s) {
    this.writestring(String(s) + "\n");
};

File.prototype.close = function () {};

// ---- inputs of the host ----

__setp = function (id, v) {
    __W[id] = v;
    if (typeof p === "function")
        p(id, v);
};

function __pos(n) {
    n = Number(n);
    var C = __coll;
    var K;
    if (C.L === -1)
        K = n;
    else if (n < C.L)
        K = C.kalt + 1;
    else
        K = C.kalt + n - C.L;
    var d = K - C.kalt;
    if (C.L !== -1 && d >= 1 && d <= 192) {
        for (var j = C.kalt + 1; j <= K; j++) {
            var e = C.C[String(j)];
            if (e === undefined)
                continue;
            delete C.C[String(j)];
            try {
                for (var i = 0; i < e.length; i++)
                    __midiByte(e[i]);
            } catch (x) {
                if (typeof fehlerText === "function")
                    fehlerText("Event: " + x);
            }
        }
    }
    C.kalt = K;
    C.L = n;
    if (typeof pos === "function")
        pos(n);
}

function __run(v) {
    v = Number(v) ? 1 : 0;
    __laeuft = v;
    if (v === 1) {
        __coll.C = {};
        __coll.L = -1;
        __coll.kalt = 0;
    }
    if (typeof transport === "function")
        transport(v);
}

__tempo = function (bpm) {
    var b = Number(bpm);
    __bpm = (b > 0) ? b : 120;
    if (typeof tempo === "function")
        tempo(__bpm);
};

function __zeit(z, n) {
    z = Number(z);
    n = Number(n);
    if (!(z >= 1 && z <= 32 && n >= 1 && n <= 64))
        return;
    __sig = [z, n];
    __taktTicks = Math.round(z * 4 / n * 192);
    if (typeof taktart === "function")
        taktart(__taktTicks);
}

var __PRESETDATEI = "/tarn/QIV-Presets.json";

function __zustandText() {
    var t = Object.prototype.hasOwnProperty.call(__DATEIEN, __PRESETDATEI) ? __DATEIEN[__PRESETDATEI] : "";
    return JSON.stringify({ v: 1, presets: t });
}

function __setzeZustand(text) {
    var o;
    try {
        o = JSON.parse(String(text));
    } catch (e) {
        return;
    }
    if (o === null || typeof o !== "object" || o.v !== 1 || typeof o.presets !== "string")
        return;
    if (o.presets === "")
        delete __DATEIEN[__PRESETDATEI];
    else
        __DATEIEN[__PRESETDATEI] = o.presets;
    if (typeof presetsLesen === "function")
        presetsLesen();
}
