// Host layer of the pattern scripts, joined behind each device's engine at
// build time. The device part before it defines PARAMS, HOST (source word,
// save slot or null, bus outlet) and the hooks geraet*(); everything the host calls
// (bang, p, edit, action, run, active, pos, tempo, panic, fern, ...) lives
// here once; the follower module (musterfolger.js) is joined after it.

var SPEC = {};
var settings = {};
(function () {
    for (var i = 0; i < PARAMS.length; i++) {
        SPEC[PARAMS[i].id] = PARAMS[i];
        settings[PARAMS[i].id] = PARAMS[i].init;
    }
})();

var ready = false;
var running = false;
var enabled = true;
var nK = -1;
var lastTick = -1;
var stoppedTick = -1;
var tempoBpm = 120;
var gespeichert = '';
var nutzerSeitStart = false;
var geloescht = false;
var gestartet = false;

var MAX_GEHALTEN = 24;
var SPAET = 24;
var wartend = [];  // planned notes: {t, p, v, len}
var gehalten = []; // sounding notes: {p, ende}

var aufgaben = [];
function aufgabe(fn, ms) {
    var t = new Task(function () {
        var i = aufgaben.indexOf(t);
        if (i >= 0)
            aufgaben.splice(i, 1);
        if (geloescht)
            return;
        try {
            fn();
        } catch (e) {
            __fehler('task: ' + e);
        }
    });
    aufgaben.push(t);
    t.schedule(ms);
    return t;
}
function aufgabeWeg(t) {
    if (!t)
        return;
    t.cancel();
    var i = aufgaben.indexOf(t);
    if (i >= 0)
        aufgaben.splice(i, 1);
}

// The seeded hash behind every random decision of the engines, in [0, 1).
function musterHash(seed, a, b, c) {
    var x = Math.imul(seed | 0, 0x9E3779B1) ^ Math.imul(a | 0, 0x85EBCA6B)
        ^ Math.imul(b | 0, 0xC2B2AE35) ^ Math.imul(c | 0, 0x27D4EB2F);
    x ^= x >>> 15;
    x = Math.imul(x, 0x2C1B3C6D);
    x ^= x >>> 12;
    x = Math.imul(x, 0x297A2D39);
    x ^= x >>> 15;
    return (x >>> 0) / 4294967296;
}

function ganz(v) { return Math.round(Number(v)); }
function klemme(v, a, b) { return v < a ? a : (v > b ? b : v); }
function zahl(v) { var d = Number(v); return (typeof v === 'number' || (typeof v === 'string' && v !== '')) && isFinite(d); }

// ---- notes -------------------------------------------------------------

function noteAus(i) {
    var n = gehalten[i];
    gehalten.splice(i, 1);
    outlet(0, 128);
    outlet(0, n.p);
    outlet(0, 0);
}

function alleAus() {
    while (gehalten.length)
        noteAus(0);
    wartend.length = 0;
}

// A solo note ends every sounding note when it starts (one voice at a time).
function planeNote(t, pitch, vel, len, solo) {
    var p = ganz(pitch), v = klemme(ganz(vel), 1, 127);
    if (!(p >= 0 && p <= 127) || wartend.length >= 256)
        return;
    wartend.push({ t: t, p: p, v: v, len: Math.max(1, ganz(len)), solo: !!solo });
}

function noteAn(n, t) {
    if (n.solo)
        while (gehalten.length)
            noteAus(0);
    for (var i = 0; i < gehalten.length; i++)
        if (gehalten[i].p === n.p) {
            noteAus(i);
            break;
        }
    if (gehalten.length >= MAX_GEHALTEN)
        noteAus(0);
    outlet(0, 144);
    outlet(0, n.p);
    outlet(0, n.v);
    gehalten.push({ p: n.p, ende: Math.max(t + 1, n.t + n.len) });
}

// One tick of the note clock: due note-offs, then due note-ons.
function tickNoten(t) {
    for (var i = gehalten.length - 1; i >= 0; i--)
        if (gehalten[i].ende <= t)
            noteAus(i);
    if (!wartend.length)
        return;
    var rest = [], faellig = [];
    for (var j = 0; j < wartend.length; j++) {
        var n = wartend[j];
        if (n.t > t)
            rest.push(n);
        else if (t - n.t <= SPAET)
            faellig.push(n);
    }
    wartend = rest;
    faellig.sort(function (a, b) { return a.t - b.t; });
    for (var k = 0; k < faellig.length; k++)
        noteAn(faellig[k], t);
}

function schrittReset() {
    lastTick = -1;
    wartend.length = 0;
    if (typeof geraetReset === 'function')
        geraetReset();
}

// ---- state and save slot ----------------------------------------------

function sendState() {
    var o = geraetStatus();
    o.settings = settings;
    o.running = running;
    o.folger = folger.info();
    o.status = folger.statusText();
    outlet(1, 'state', JSON.stringify(o));
}

// A write fails when the slot is missing or refuses the message; devices
// with HOST.wiederholen try again that many times, 500 ms apart. Only a
// write that went through counts as saved.
var sichernTask = null;
var sichernVersuche = 0;
function sichernBald() {
    sichernVersuche = 0;
    aufgabeWeg(sichernTask);
    sichernTask = aufgabe(function () {
        sichernTask = null;
        sichernJetzt();
    }, 500);
}
function sichernJetzt() {
    if (!HOST.slot)
        return;
    var t = geraetText();
    if (t === gespeichert || !HOST.slot)
        return;
    var gut = false;
    try {
        var o = patcher ? patcher.getnamed(HOST.slot) : null;
        if (o && o.valid !== false) {
            if (HOST.slotSet)
                o.message('set', t);
            else
                o.message(t);
            gut = true;
        }
    } catch (e) {
        gut = false;
    }
    if (gut) {
        gespeichert = t;
        sichernVersuche = 0;
    } else if (sichernVersuche < (HOST.wiederholen || 0)) {
        sichernVersuche++;
        aufgabeWeg(sichernTask);
        sichernTask = aufgabe(function () {
            sichernTask = null;
            sichernJetzt();
        }, 500);
    } else {
        sichernVersuche = 0;
    }
}
var patcher = this.patcher;

function nutzerGeaendert() {
    nutzerSeitStart = true;
    sichernBald();
}

// ---- host calls --------------------------------------------------------

function setValue(id, v) {
    var s = SPEC[id];
    if (!s || !zahl(v))
        return false;
    var w = klemme(ganz(v), s.min, s.max);
    if (settings[id] === w)
        return false;
    settings[id] = w;
    return true;
}

function p(id, v) {
    if (!Object.prototype.hasOwnProperty.call(SPEC, id) || !zahl(v))
        return;
    if (!setValue(id, v))
        return;
    if (id === 'g_folgen') {
        alleAus();
        folger.neustart();
    }
    geraetReaktion(id);
    if (ready)
        sendState();
}

function edit(id, v) {
    var s = SPEC[id];
    if (!s || !zahl(v))
        return;
    var w = klemme(ganz(v), s.min, s.max);
    outlet(2, id, w);
    p(id, w);
}

function panic() {
    alleAus();
    outlet(0, 176);
    outlet(0, 123);
    outlet(0, 0);
}

function action(name) {
    var a = Array.prototype.slice.call(arguments, 1);
    if (name === 'panic')
        panic();
    else if ((name === 'open' || name === 'browse' || name === 'sync') && typeof geraetKatalog === 'function') {
        geraetKatalog();
        sendState();
    } else if (name === 'open') {
        outlet(1, 'zeigen', 1);
        if (typeof geraetOeffnen === 'function')
            geraetOeffnen();
    }
    else if (name === 'sync')
        sendState();
    else
        geraetAktion(String(name), a);
}

function run(v) {
    var an = Number(v) > 0;
    if (an) {
        running = true;
        schrittReset();
    } else {
        running = false;
        alleAus();
    }
    if (ready)
        sendState();
}

function active(v) {
    enabled = Number(v) > 0;
    if (!enabled)
        alleAus();
}

function tempo(v) {
    var d = Number(v);
    if (d > 20 && d < 999)
        tempoBpm = d;
}

function pos(n) {
    var x = Number(n);
    if (!isFinite(x) || x < 0 || !ready || geloescht)
        return;
    x = Math.floor(x);
    nK = x;
    if (!running) {
        stoppedTick = x;
        return;
    }
    folger.faellige(x);
    if (lastTick >= 0 && (x < lastTick || x - lastTick > 192)) {
        alleAus();
        schrittReset();
        stoppedTick = x;
    }
    var von;
    if (lastTick >= 0)
        von = lastTick + 1;
    else
        von = (stoppedTick >= 0 && stoppedTick <= x && x - stoppedTick <= 16) ? stoppedTick : x;
    var L = geraetSchrittLaenge();
    var nach = Math.min(8, L / 4);
    var spielt = enabled && !settings.mute;
    for (var t = von; t <= x; t++) {
        if (t % L === 0)
            geraetSchritt(t / L, spielt && x - t <= nach);
        tickNoten(t);
    }
    lastTick = x;
}

var startGeplant = false;
function bang() {
    if (startGeplant || geloescht)
        return;
    startGeplant = true;
    aufgabe(start, 150);
}
function loadbang() { bang(); }

function slotLesen() {
    if (!HOST.slot)
        return false;
    var o = patcher ? patcher.getnamed(HOST.slot) : null;
    var t = o ? o.getvalueof() : undefined;
    if (t === undefined || t === null)
        return false;
    if (typeof t === 'object' && t.length !== undefined)
        t = Array.prototype.join.call(t, ' ');
    return geraetLaden(String(t));
}

function start() {
    for (var i = 0; i < PARAMS.length; i++) {
        var id = PARAMS[i].id;
        var v = __werte[id];
        if (v !== undefined)
            setValue(id, v);
    }
    var geladen = slotLesen();
    if (geladen)
        gespeichert = geraetText();
    ready = true;
    if (typeof geraetStart === 'function')
        geraetStart();
    sendState();
    folger.start();
    if (!geladen && HOST.slot) {
        var versuche = 0;
        var nochmal = function () {
            if (nutzerSeitStart || versuche >= 24)
                return;
            versuche++;
            if (slotLesen()) {
                gespeichert = geraetText();
                sendState();
                return;
            }
            aufgabe(nochmal, 500);
        };
        aufgabe(nochmal, 500);
    }
}

function notifydeleted() {
    alleAus();
    folger.abschied();
    geloescht = true;
    while (aufgaben.length)
        aufgabeWeg(aufgaben[0]);
}

function fern(art) {
    if (geloescht)
        return;
    folger.nachricht(String(art), Array.prototype.slice.call(arguments, 1));
}

var folger = folgerModul(HOST.bus);
