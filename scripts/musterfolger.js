// The follower module of the script devices: leaders and the Maestrel heard
// on the bus, the scale in use, delayed changes and the status text. The
// device part defines settings, HOST and the hooks it calls (geraetSkala,
// geraetEigeneSkala, and optionally geraetStumm and geraetPreset).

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
        Function.prototype.apply.call(outlet, null, a);
    }
    function folgen() { return Number(settings[HOST.folgen || 'g_folgen']) === 1; }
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
                    // A device that follows only the Maestrel takes a role-3 announcer until it is heard.
                    if (HOST.nurMaestrel && a.role !== 3)
                        continue;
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
    var SKALENART = /^(leiter|wechsel|grund) /;
    function spaeter(vorlauf, key, fn) {
        var v = Number(vorlauf);
        if (!(v > 0) || !running || nK < 0) {
            fn();
            return;
        }
        for (var i = 0; i < offen.length; i++)
            if (offen[i].key === key)
                return;
        var beat = typeof geraetVorlauf === 'function';
        var tick = beat ? geraetVorlauf(v) : nK + Math.max(1, Math.round(v * 192 / 480));
        // A device that plans ahead replaces the scale changes planned at or after the new one.
        if (beat && SKALENART.test(key))
            for (var j = offen.length - 1; j >= 0; j--)
                if (offen[j].tick >= tick && SKALENART.test(offen[j].key)) {
                    aufgabeWeg(offen[j].task);
                    offen.splice(j, 1);
                }
        var e = { tick: tick, key: key, fn: fn, task: null };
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
        // A period past the key range puts degrees far beyond the keys, and
        // folding such a pitch back takes a step per octave.
        var period = Number(a[6]);
        if (!(period >= 1 && period <= 12700))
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
                if (typeof geraetStumm === 'function')
                    geraetStumm(an);
                else if (setValue('mute', an)) {
                    if (an)
                        panic();
                    outlet(2, 'mute', an);
                    if (ready)
                        sendState();
                }
            });
        } else if (art === 'preset') {
            if (typeof geraetPreset !== 'function' || !maestrel || id !== maestrel.id || a.length < 4 || !zahl(a[3]))
                return;
            var zielP = String(a[2]), nr = Math.round(Number(a[3]));
            if (zielP !== '*' && zielP !== HOST.quelle)
                return;
            spaeter(a[1], 'preset ' + a.join(' '), function () { geraetPreset(nr); });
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
        // Everything planned, in order: after a jump in the transport.
        alleFaellig: function () {
            var f = offen.slice();
            for (var i = 0; i < f.length; i++)
                ausfuehren(f[i]);
        },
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
