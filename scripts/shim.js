// The parts of Max's "js" object that the device scripts use, on virtual
// time. The host sets __now (milliseconds) before every call and drives the
// task queue through __naechste() and __lauf(ms); nothing here reads a real
// clock, and random numbers come from a seeded generator, so a run with the
// same seed, inputs and times repeats exactly. The context supplies only the
// natives outlet() and __post().

var __now = 0;
var __rs = 1;
var __tempo = 120;
var __laeuft = 0;
var __spur = 0;
var __sig = [4, 4];
var __werte = {};
var autowatch = 0;
var inlets = 1;
var outlets = 4;
var __tasks = [];
var __tseq = 0;

// Patcher objects whose messages go on to the device's parameter input.
var __PW = {
    p_skala: "skala",
    p_grund: "grund",
    p_okt: "okt",
    p_fremd: "fremd",
    p_modus: "modus",
    p_sect: "sect",
    p_takt: "takt",
    p_pnr: "pnr",
    p_ziel: "ziel"
};

// xorshift32 over the global __rs; a zero state would stay zero for ever.
Math.random = function () {
    var x = __rs | 0;
    if (x === 0)
        x = 0x9E3779B9 | 0;
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    __rs = x | 0;
    return (x >>> 0) / 4294967296;
};

// A fixed epoch plus virtual milliseconds.
Date.now = function () {
    return 1795000000000 + Math.floor(__now);
};

function post() {}
function messnamed() {}
function error() {}

function Task(fn, ctx) {
    this.fn = fn;
    this.ctx = (ctx === undefined) ? null : ctx;
    this.interval = 500;
    this.__t = null;
    this.__rep = 0;
    this.running = 0;
    this.__s = __tseq++;
}

// Puts a task into the queue; a fresh __s sends it behind every task
// scheduled before it for the same time.
function __einreihen(task, zeit, wiederholung) {
    task.__t = zeit;
    task.__rep = wiederholung;
    task.running = 1;
    task.__s = __tseq++;
    __tasks.push(task);
}

Task.prototype.schedule = function (ms) {
    var d = Number(ms);
    if (!(d > 0))
        d = 0;
    this.cancel();
    __einreihen(this, __now + d, 0);
};

// n omitted or negative: until cancelled; n > 0: n further runs after the first.
Task.prototype.repeat = function (n) {
    var k = Number(n);
    var w;
    if (n === undefined || k < 0)
        w = -1;
    else if (k >= 1)
        w = Math.floor(k);
    else
        w = 0;
    this.cancel();
    __einreihen(this, __now + this.interval, w);
};

Task.prototype.cancel = function () {
    var i = __tasks.indexOf(this);
    if (i >= 0)
        __tasks.splice(i, 1);
    this.__t = null;
    this.__rep = 0;
    this.running = 0;
};

Task.prototype.freepeer = function () {
    this.cancel();
};

Task.prototype.execute = function () {
    this.fn.call(this.ctx);
};

// Due time of the earliest pending task, -1 when there is none.
function __naechste() {
    var m = null;
    for (var i = 0; i < __tasks.length; i++) {
        var t = __tasks[i].__t;
        if (m === null || t < m)
            m = t;
    }
    return m === null ? -1 : m;
}

// Runs every task due at or before ms, earliest first, equal times in
// scheduling order; tasks that a run schedules within ms run in this call.
function __lauf(ms) {
    var laeufe = 0;
    for (;;) {
        var w = null;
        for (var i = 0; i < __tasks.length; i++) {
            var t = __tasks[i];
            if (t.__t <= ms && (w === null || t.__t < w.__t || (t.__t === w.__t && t.__s < w.__s)))
                w = t;
        }
        if (w === null)
            return laeufe;
        if (w.__t > __now)
            __now = w.__t;
        if (w.__rep !== 0) {
            w.__t += w.interval;
            w.__s = __tseq++;
            if (w.__rep > 0)
                w.__rep--;
        } else {
            __tasks.splice(__tasks.indexOf(w), 1);
            w.__t = null;
            w.running = 0;
        }
        try {
            w.fn.call(w.ctx);
        } catch (e) {
            __fehler("Task: " + e);
        }
        laeufe++;
    }
}

function __fehler(t) {
    try {
        __post(String(t));
    } catch (e) {
    }
}

// Parameter input from the host.
function __setp(id, v) {
    __werte[id] = v;
    if (typeof p === "function")
        p(id, v);
}

this.patcher = {
    filepath: "",
    getnamed: function (name) {
        return {
            valid: true,
            getvalueof: function () {
                return __werte[name];
            },
            message: function (m, v) {
                if (m === "set") {
                    __werte[name] = v;
                } else if (m === "float" || m === "int") {
                    __werte[name] = v;
                    if (Object.prototype.hasOwnProperty.call(__PW, name) && typeof p === "function")
                        p(__PW[name], v);
                }
            }
        };
    }
};

// The Live object model as far as the scripts ask it: the set's tempo,
// transport and signature, and a track name for the device.
function LiveAPI(path) {
    var s = String(path);
    if (s === "this_device")
        s = "live_set tracks " + __spur + " devices 0";
    this.path = s;
    this.id = 0;
}

LiveAPI.prototype.get = function (key) {
    if (this.path === "live_set") {
        if (key === "tempo")
            return [__tempo];
        if (key === "is_playing")
            return [__laeuft];
        if (key === "signature_numerator")
            return [__sig[0]];
        if (key === "signature_denominator")
            return [__sig[1]];
        return null;
    }
    if (key === "name") {
        var n = 0;
        var i = this.path.indexOf("tracks ");
        if (i >= 0) {
            n = parseInt(this.path.substring(i + 7), 10);
            if (isNaN(n))
                n = 0;
        }
        return ["Tarn " + (n + 1)];
    }
    return null;
};

LiveAPI.prototype.set = function () {};

LiveAPI.prototype.call = function () {
    return null;
};

// Dictionaries read the scale table __REF that the device loads:
// "<i>::c" is the cents list of scale i, any other key its name.
function Dict(name) {
    this.name = name;
}

Dict.prototype.get = function (key) {
    var teile = String(key).split("::");
    if (teile[1] === "c")
        return __REF.c[Number(teile[0])];
    return __REF.namen[Number(teile[0])];
};

// Files are never open here.
function File() {
    this.isopen = false;
    this.eof = 0;
    this.position = 0;
}

File.prototype.writebytes = function () {};

File.prototype.close = function () {};

File.prototype.readbytes = function () {
    return [];
};
