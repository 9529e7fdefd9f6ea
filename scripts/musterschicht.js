// Host layer of the pattern scripts, joined behind each device's engine at
// build time. The device part before it defines PARAMS, HOST (source word,
// save slot or null, bus outlet) and the hooks geraet*(); everything the host calls
// (bang, p, edit, action, run, active, pos, tempo, panic, fern, ...) and the
// follower module live here once.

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

// ---- follower ----------------------------------------------------------

var NOTENNAMEN = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
var ANZEIGE = {
    QIV_Maestrel: 'Qiv Maestrel', QIV_Quasten: 'Quasten', QIV_Lorrim: 'Lorrim', QIV_Zibble: 'Zibble',
    QIV_Logrith: 'Logrith', QIV_Vrell: 'Vrell', QIV_Mabrik: 'Mabrik', QIV_Gradel: 'Gradel',
    QIV_Yendle: 'Yendle', QIV_Kobrast: 'Kobrast', QIV_Ovelt: 'Tilvane'
};

function folgerModul(busOutlet) {
    var eigen = 1 + Math.floor(Math.random() * 999999) * 1000 + (Date.now() % 1000);
    var leiter = {};     // id -> announcement
    var maestrel = null; // {id, section, count, label}
    var benutzt = null;  // id of the leader in use
    var skala = null;    // the leader's scale as used
    var offen = [];      // delayed changes {tick, key, fn, task}
    var spur = '';
    var gemeldet = '';   // leader|track last reported by "folger"
    var folgteZuletzt = false;
    var gehoert = {};    // id -> virtual ms of its last message
    var frageZeit = -1;
    var spurTask = null;

    function bus() {
        var a = [busOutlet].concat(Array.prototype.slice.call(arguments));
        outlet.apply(null, a);
    }
    function folgen() { return Number(settings.g_folgen) === 1; }
    function worte(w) { return String(w).replace(/_/g, ' '); }

    function spurName() {
        var n = '';
        try {
            var d = new LiveAPI('this_device');
            var m = /tracks (\d+)/.exec(d.path);
            var idx = m ? Number(m[1]) : 0;
            var t = new LiveAPI('live_set tracks ' + idx);
            var g = t.get('name');
            n = g ? String(g[0] === undefined ? g : g[0]) : '';
            if (!n)
                n = 'Track ' + (idx + 1);
        } catch (e) {
            n = 'Track 1';
        }
        n = n.replace(/[\u0000-\u001f\u007f,;"'\\]/g, '');
        if (n.length > 16)
            n = n.substring(0, 15) + '\u2026';
        return n;
    }

    function skalaAus(a, istMaestrel) {
        var stufen = [];
        for (var i = 0; i < a.cents.length; i++) {
            var c = a.cents[i];
            if (c > 0 && c < a.period && stufen.indexOf(c) < 0)
                stufen.push(c);
        }
        stufen.sort(function (x, y) { return x - y; });
        return { id: a.id, root: a.root, period: a.period, stufen: [0].concat(stufen, [a.period]),
                 name: a.name, quelle: istMaestrel ? 'Qiv Maestrel' : (ANZEIGE[a.source] || worte(a.source)) };
    }

    function waehlen() {
        var vorher = benutzt;
        var wahl = null;
        if (folgen()) {
            if (maestrel && leiter[maestrel.id])
                wahl = leiter[maestrel.id];
            else
                for (var k in leiter) {
                    var a = leiter[k];
                    if (!wahl || (a.role === 3) > (wahl.role === 3)
                        || ((a.role === 3) === (wahl.role === 3)
                            && (a.start < wahl.start || (a.start === wahl.start && a.id < wahl.id))))
                        wahl = a;
                }
        }
        benutzt = wahl ? wahl.id : null;
        var neu = wahl ? skalaAus(wahl, maestrel && wahl.id === maestrel.id) : null;
        var alt = skala;
        skala = neu;
        if (JSON.stringify(alt) !== JSON.stringify(neu) && typeof geraetSkala === 'function')
            geraetSkala();
        melden(false);
        if (vorher !== null && benutzt === null && folgteZuletzt) {
            bus('folgeweg', eigen);
            folgteZuletzt = false;
        }
        if (ready)
            sendState();
    }

    function melden(zwingend) {
        if (benutzt === null)
            return;
        var s = benutzt + '|' + spur;
        if (!zwingend && s === gemeldet)
            return;
        gemeldet = s;
        folgteZuletzt = true;
        bus('folger', benutzt, eigen, HOST.quelle, spur);
    }

    // A change from a leader: at its tick when the transport runs and it has a
    // lead-in, else at once; the fallback timer covers a transport that stalls.
    function spaeter(vorlauf, key, fn) {
        var v = Number(vorlauf);
        if (!(v > 0) || !running || nK < 0) {
            fn();
            return;
        }
        for (var i = 0; i < offen.length; i++)
            if (offen[i].key === key)
                return;
        var e = { tick: nK + Math.max(1, Math.round(v * 192 / 480)), key: key, fn: fn, task: null };
        e.task = aufgabe(function () { ausfuehren(e); }, Math.round(v / 480 * 60000 / tempoBpm) + 30);
        offen.push(e);
    }
    function ausfuehren(e) {
        var i = offen.indexOf(e);
        if (i < 0)
            return;
        offen.splice(i, 1);
        aufgabeWeg(e.task);
        e.fn();
    }

    function leiterLesen(a) {
        if (a.length < 8)
            return null;
        for (var i = 0; i < 8; i++)
            if (!zahl(a[i]))
                return null;
        var id = Number(a[0]), kind = Number(a[3]), count = Number(a[7]);
        if (id === eigen || (kind !== 0 && kind !== 1) || !(count >= 1 && count <= 128) || count !== Math.floor(count))
            return null;
        if (a.length < 8 + count + 2)
            return null;
        var cents = [];
        for (var j = 0; j < count; j++) {
            if (!zahl(a[8 + j]))
                return null;
            cents.push(Number(a[8 + j]));
        }
        var period = Number(a[6]);
        if (!(period > 0))
            return null;
        var istM = maestrel && id === maestrel.id;
        if (istM && cents[0] === 0)
            cents.shift();
        return { id: id, start: Number(a[1]), role: Number(a[2]), kind: kind, leadin: Number(a[4]),
                 root: klemme(Math.round(Number(a[5])), 0, 127), period: period, cents: cents,
                 source: String(a[8 + count]), track: worte(a[9 + count]),
                 name: worte(a.slice(10 + count).join(' ')) };
    }

    function wechselName(cents, pc) {
        for (var k in leiter) {
            var a = leiter[k];
            if (((a.root % 12) + 12) % 12 === pc && JSON.stringify(a.cents.filter(function (c) { return c > 0; }))
                === JSON.stringify(cents.filter(function (c) { return c > 0; })))
                return a.name;
        }
        return (cents.filter(function (c) { return c > 0 && c < 1200; }).length + 1) + '-note scale';
    }

    function nachricht(art, a) {
        var id = Number(a[0]);
        if (!zahl(a[0]) || id === eigen)
            return;
        gehoert[id] = __now;
        if (art === 'leiter') {
            var l = leiterLesen(a);
            if (!l)
                return;
            spaeter(running ? l.leadin : 0, 'leiter ' + a.join(' '), function () {
                leiter[l.id] = l;
                waehlen();
            });
        } else if (art === 'dirigent') {
            if (a.length < 3 || !zahl(a[1]) || !zahl(a[2]))
                return;
            maestrel = { id: id, section: Math.max(1, Math.round(Number(a[1]))),
                         count: Math.max(1, Math.round(Number(a[2]))), label: worte(a[3] === undefined ? '' : a[3]) };
            waehlen();
        } else if (art === 'wechsel') {
            if (!maestrel || id !== maestrel.id || a.length < 8)
                return;
            for (var i = 1; i < 8; i++)
                if (!zahl(a[i]))
                    return;
            var n = Number(a[7]);
            if (!(n >= 1 && n <= 128) || a.length < 8 + n)
                return;
            var cents = [];
            for (var j = 0; j < n; j++) {
                if (!zahl(a[8 + j]))
                    return;
                cents.push(Number(a[8 + j]));
            }
            var pc = ((Math.round(Number(a[3])) % 12) + 12) % 12;
            var root = klemme(12 * (Math.round(Number(a[4])) + 2) + pc, 0, 127);
            spaeter(a[1], 'wechsel ' + a.join(' '), function () {
                var alt = leiter[id];
                leiter[id] = { id: id, start: alt ? alt.start : 0, role: 3, kind: 1, leadin: 0, root: root,
                               period: alt ? alt.period : 1200, cents: cents, source: 'QIV_Maestrel',
                               track: alt ? alt.track : '', name: wechselName(cents, pc) };
                waehlen();
            });
        } else if (art === 'grund') {
            if (a.length < 4 || !zahl(a[1]) || !zahl(a[2]) || !zahl(a[3]) || id !== benutzt)
                return;
            var pc2 = ((Math.round(Number(a[2])) % 12) + 12) % 12;
            var r = klemme(12 * (Math.round(Number(a[3])) + 2) + pc2, 0, 127);
            spaeter(a[1], 'grund ' + a.join(' '), function () {
                if (leiter[id]) {
                    leiter[id].root = r;
                    waehlen();
                }
            });
        } else if (art === 'stumm') {
            if (a.length < 4 || !zahl(a[3]))
                return;
            var ziel = String(a[2]);
            if (ziel !== '*' && ziel !== HOST.quelle)
                return;
            var an = Number(a[3]) ? 1 : 0;
            spaeter(a[1], 'stumm ' + a.join(' '), function () {
                if (setValue('mute', an)) {
                    if (an)
                        panic();
                    outlet(2, 'mute', an);
                    if (ready)
                        sendState();
                }
            });
        } else if (art === 'weg' || art === 'leiterweg') {
            var da = leiter[id] !== undefined || (maestrel && maestrel.id === id);
            delete leiter[id];
            if (maestrel && maestrel.id === id)
                maestrel = null;
            if (da)
                waehlen();
        } else if (art === 'frage') {
            melden(true);
        }
    }

    function fragen() {
        frageZeit = __now;
        bus('frage', eigen);
        var zeit = frageZeit;
        aufgabe(function () {
            var weg = false;
            for (var k in leiter)
                if (!(maestrel && leiter[k].id === maestrel.id) && !(gehoert[k] > zeit)) {
                    delete leiter[k];
                    weg = true;
                }
            if (weg)
                waehlen();
        }, 1500);
        aufgabe(function () {
            if (maestrel && !(gehoert[maestrel.id] > zeit)) {
                delete leiter[maestrel.id];
                maestrel = null;
                waehlen();
            }
        }, 3000);
    }

    function spurPruefen() {
        var n = spurName();
        if (n !== spur) {
            spur = n;
            melden(false);
        }
    }

    return {
        id: function () { return eigen; },
        skala: function () { return folgen() ? skala : null; },
        nachricht: nachricht,
        faellige: function (tick) {
            var f = offen.filter(function (e) { return e.tick <= tick; });
            for (var i = 0; i < f.length; i++)
                ausfuehren(f[i]);
        },
        start: function () {
            spur = spurName();
            if (!spurTask) {
                var kreis = function () {
                    spurPruefen();
                    spurTask = aufgabe(kreis, 2500);
                };
                spurTask = aufgabe(kreis, 2500);
            }
            aufgabe(function () {
                if (folgen())
                    fragen();
            }, 400);
        },
        neustart: function () {
            for (var i = 0; i < offen.length; i++)
                aufgabeWeg(offen[i].task);
            offen = [];
            gemeldet = '';
            waehlen();
            if (folgen())
                fragen();
            else if (folgteZuletzt) {
                bus('folgeweg', eigen);
                folgteZuletzt = false;
            }
        },
        abschied: function () {
            bus('folgeweg', eigen);
            bus('weg', eigen);
        },
        info: function () {
            return { id: eigen, leader: benutzt, maestrel: maestrel ? maestrel.id : null,
                     section: maestrel ? maestrel.section : 0, leaders: Object.keys(leiter).length };
        },
        statusText: function () {
            var eigenText = geraetEigeneSkala();
            if (!folgen())
                return 'Own scale \u00b7 ' + eigenText;
            if (!skala)
                return 'No Maestrel \u00b7 ' + eigenText;
            return 'Follows ' + skala.quelle + ' \u00b7 ' + NOTENNAMEN[((skala.root % 12) + 12) % 12] + ' ' + skala.name;
        }
    };
}

var folger = folgerModul(HOST.bus);
