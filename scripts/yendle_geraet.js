// Yendle as a device, on top of the shared host layer (whose follower module,
// tasks and helpers it uses; the functions below replace the layer's step
// player): recording a take against the host's bars, playing its solved
// version as a loop, the live mode that moves each note group 8 ms late, the
// key in use, incoming bytes, the saved take and what the editor shows.

var P = settings;
function pv(k, d) { var v = P[k]; return v === undefined ? d : v; }

var LAENGEN = [1, 2, 4, 8, 16];
var MAX_LOOP = 64, MAX_EDITOR = 500, NACHHOL = 15, LIVE_MS = 8;
var LETZT_STATUS = '';
var nutzerHat = false;
var takt = 768;       // bar length in ticks, from the host's time signature
var tk = null;        // the take: {n: [{s, l, p, v}], bar, len, off, key}
var sol = null;       // its solved version for the pass solPass
var solPass = -1;
var vorab = null;     // the next pass, solved ahead
var durchgang = 0;    // loop passes since the transport started
var gespielt = 0;     // ticks played in this pass
var eingang = 0;      // incoming messages counted
var loesTask = null, vorabTask = null;

function mod12(x) { return ((x % 12) + 12) % 12; }

// ---- sounding pitches and their holders --------------------------------

var halter = {};      // pitch -> number of holders (keys and loop notes)
var loopKlingt = [];  // sounding loop notes in start order: {p, ende}
var tasten = {};      // key -> {out, moved}
var fenster = null;   // live window: {task, tick, keys: [{p, v, los, at}]}
var trage = null;     // the live solver's carried state

function aus3(a, b, c) { outlet(0, a); outlet(0, b); outlet(0, c); }
function halterAn(p, v) {
    if (halter[p] > 0)
        aus3(128, p, 0);
    aus3(144, p, v);
    halter[p] = (halter[p] || 0) + 1;
    mini('an', p, v);
}
function halterLos(p, stumm) {
    if (!(halter[p] > 0))
        return;
    halter[p]--;
    if (halter[p] === 0) {
        delete halter[p];
        if (!stumm)
            aus3(128, p, 0);
        mini('los', p);
    }
}
function loopNoteAus(i) {
    var n = loopKlingt[i];
    loopKlingt.splice(i, 1);
    halterLos(n.p, false);
}
function loopAlleAus() {
    while (loopKlingt.length)
        loopNoteAus(0);
}
function loopNoteAn(p, v, ende) {
    halterAn(p, v);
    loopKlingt.push({ p: p, ende: ende });
    while (loopKlingt.length > MAX_LOOP)
        loopNoteAus(0);
}

// ---- editor and status -------------------------------------------------

function mini() {
    var o = patcher ? patcher.getnamed('mini') : null;
    if (o)
        o.message.apply(o, arguments);
}
function status(t) {
    if (t === LETZT_STATUS)
        return;
    LETZT_STATUS = t;
    var o = patcher ? patcher.getnamed('status') : null;
    if (o)
        o.message('set', t);
}
function recAnzeige() {
    var o = patcher ? patcher.getnamed('rec') : null;
    if (o)
        o.message('set', aufn.z);
}
function tonName(k) { return YENDLE.NAMEN[k.root] + (k.mode ? ' minor' : ' major'); }
function geraetEigeneSkala() { return tonName(schluessel()); }
function statusNoten() {
    var t = ready ? 'Ready' : 'Starting';
    if (tk)
        t += ' \u00b7 ' + tk.n.length + ' notes \u00b7 ' + tonName(schluessel());
    if (aufn.z === 1) t += ' \u00b7 armed';
    if (aufn.z === 2) t += ' \u00b7 recording';
    status(t);
}
function solAnMini() {
    if (!sol) {
        mini('sol', '[]', '[]');
        return;
    }
    var n = sol.noten.slice(0, MAX_EDITOR).map(function (x) { return [x.s, x.l, x.p, x.v, x.moved ? 1 : 0, x.src]; });
    mini('sol', JSON.stringify(n), JSON.stringify(sol.labels.map(function (l) { return [l.s, l.name]; })));
}
function rohAnMini() {
    var n = tk ? tk.n.slice(0, MAX_EDITOR).map(function (x) { return [x.s, x.l, x.p, x.v]; }) : [];
    mini('roh', JSON.stringify(n), tk ? tk.len : 0, tk ? tk.bar : takt);
}
function stilAnMini() {
    var g = YENDLE.GENRES[P.genre] || YENDLE.GENRES[0];
    mini('stil', g[0], g[1][0], g[1][1], g[1][2]);
}
function folgSenden() { mini('folg', folger.statusText()); }
// The follower calls this whenever its leader changes.
function sendState() {
    if (!ready)
        return;
    folgSenden();
    statusNoten();
}

// ---- key and solver options --------------------------------------------

var rollNoten = [], rollKey = null;
function rollen(p, v) {
    rollNoten.push({ p: p, v: v, l: 192 });
    if (rollNoten.length > 48)
        rollNoten.shift();
    if (rollNoten.length < 12)
        return;
    var w = YENDLE.tonartWerte(rollNoten), best = w[0], jetzt = null;
    for (var i = 0; i < w.length; i++) {
        if (w[i].score > best.score) best = w[i];
        if (rollKey && w[i].root === rollKey.root && w[i].mode === rollKey.mode) jetzt = w[i];
    }
    if (!rollKey || !jetzt || best.score > jetzt.score + 0.07)
        rollKey = { root: best.root, mode: best.mode };
}

// Own settings first, then the take's key or the rolling one; a followed
// Maestrel gives the root, and the mode when its scale has a clear third.
function schluessel() {
    var auto = tk ? tk.key : rollKey;
    var r = P.root >= 1 ? P.root - 1 : (auto ? auto.root : 0);
    var m = P.mode >= 1 ? P.mode - 1 : (auto ? auto.mode : 0);
    var s = folger.skala();
    if (s) {
        r = mod12(s.root);
        var dur = false, moll = false;
        s.stufen.forEach(function (c) {
            if (Math.abs(c - 400) <= 15) dur = true;
            if (Math.abs(c - 300) <= 15) moll = true;
        });
        if (dur) m = 0;
        else if (moll) m = 1;
    }
    return { root: r, mode: m };
}
function optionenFuer(pass) {
    var k = schluessel();
    return { root: k.root, mode: k.mode, bar: tk ? tk.bar : takt, len: tk ? tk.len : 0,
             style: P.style / 100, spice: P.spice / 100, y: P.yendle / 100, vary: P.vary / 100,
             evolve: P.evolve / 100, shift: P.shift / 100, melody: P.melody / 100, depth: P.depth / 100,
             smooth: P.smooth / 100, changes: P.changes / 100, seed: P.seed, genre: P.genre,
             spread: P.spread / 100, finesse: P.finesse / 100, pocket: P.pocket / 100, fills: P.fills / 100,
             pass: pass };
}

// ---- solving -----------------------------------------------------------

function indexiere(s) {
    var at = {};
    s.noten.forEach(function (n) { (at[n.s] = at[n.s] || []).push(n); });
    s.at = at;
    return s;
}
function loeseFuer(pass) {
    var s = indexiere(YENDLE.loese(tk, optionenFuer(pass)));
    s.pass = pass;
    return s;
}
function passNr() { return P.evolve > 0 ? durchgang : 0; }
function loesen() {
    aufgabeWeg(loesTask);
    loesTask = null;
    vorab = null;
    if (!tk) {
        sol = null;
        return;
    }
    sol = loeseFuer(passNr());
    solPass = sol.pass;
}
function loesenBald() {
    aufgabeWeg(loesTask);
    loesTask = aufgabe(function () {
        loesTask = null;
        loesen();
        solAnMini();
        statusNoten();
    }, 60);
}
function neuerDurchgang() {
    durchgang++;
    if (!(P.evolve > 0))
        return;
    if (vorab && vorab.pass === durchgang)
        sol = vorab;
    else
        sol = loeseFuer(durchgang);
    solPass = sol.pass;
    vorab = null;
    aufgabeWeg(vorabTask);
    var naechster = durchgang + 1;
    vorabTask = aufgabe(function () {
        vorabTask = null;
        if (tk && P.evolve > 0)
            vorab = loeseFuer(naechster);
    }, 50);
    solAnMini();
}

// ---- the saved take ----------------------------------------------------

function takeText() {
    if (!tk)
        return '-';
    var d = { v: 1, bar: tk.bar, len: tk.len, off: tk.off, n: tk.n.map(function (x) { return [x.s, x.l, x.p, x.v]; }) };
    return encodeURIComponent(JSON.stringify(d)).replace(/'/g, '%27');
}
function sichern() {
    var t = takeText();
    if (t === gespeichert)
        return;
    gespeichert = t;
    var o = patcher ? patcher.getnamed(HOST.slot) : null;
    if (o)
        o.message('set', t);
}
var sichTask = null;
function sichernBald() {
    aufgabeWeg(sichTask);
    sichTask = aufgabe(function () {
        sichTask = null;
        sichern();
    }, 500);
}
function ganzIn(x, a, b) { return typeof x === 'number' && x === Math.floor(x) && x >= a && x <= b; }
// A saved take back; anything that is not a whole, sane take changes nothing.
function zustandLaden(a) {
    var t = (a && typeof a === 'object' && a.length !== undefined) ? a[0] : a;
    if (t === undefined || t === null)
        return false;
    t = String(t);
    var d;
    try {
        d = JSON.parse(decodeURIComponent(t));
    } catch (e) {
        return false;
    }
    if (!d || typeof d !== 'object' || !ganzIn(d.bar, 1, 192 * 64) || !ganzIn(d.len, 1, 192 * 64 * 16)
        || !d.n || typeof d.n.length !== 'number' || d.n.length < 1 || d.n.length > 4096)
        return false;
    var off = ganzIn(d.off, 0, d.len - 1) ? d.off : 0, n = [];
    for (var i = 0; i < d.n.length; i++) {
        var x = d.n[i];
        if (!x || x.length !== 4 || !ganzIn(x[0], 0, d.len - 1) || !ganzIn(x[1], 1, d.len) || !ganzIn(x[2], 0, 127)
            || !ganzIn(x[3], 1, 127))
            return false;
        n.push({ s: x[0], l: x[1], p: x[2], v: x[3] });
    }
    tk = { n: n, bar: d.bar, len: d.len, off: off, key: YENDLE.tonart(n) };
    gespeichert = t;
    return true;
}

// ---- recording ---------------------------------------------------------

var aufn = { z: 0 }; // 0 idle, 1 armed, 2 recording
function aufnahmeAn(p, v) {
    if (aufn.z === 1 && running && nK >= 0) {
        var bar = takt, b0 = Math.floor(nK / bar) * bar;
        var start = (b0 + bar - nK < Math.min(120, bar / 4)) ? b0 + bar : b0;
        aufn = { z: 2, start: start, bar: bar, bars: LAENGEN[P.bars] || 4, noten: [], offen: {}, schliess: -1,
                erreicht: nK >= start };
        recAnzeige();
        statusNoten();
    }
    if (aufn.z !== 2 || nK < 0)
        return;
    if (aufn.offen[p])
        aufnahmeLos(p);
    var n = { s: klemme(nK - aufn.start, -aufn.bar, aufn.bars * aufn.bar - 1), l: 0, p: p, v: v };
    aufn.noten.push(n);
    aufn.offen[p] = n;
}
function aufnahmeLos(p) {
    if (aufn.z !== 2 || !aufn.offen[p])
        return;
    var n = aufn.offen[p];
    delete aufn.offen[p];
    n.l = Math.max(1, nK - aufn.start - n.s);
}
// Ends a recording at tick t: whole bars, and a take only when it holds notes.
function aufnahmeEnde(t) {
    if (aufn.z !== 2)
        return;
    if (!aufn.erreicht) {
        aufn.start -= aufn.bar;
        aufn.noten.forEach(function (n) { n.s += aufn.bar; });
    }
    var nb = klemme(Math.ceil((t - aufn.start) / aufn.bar), 1, aufn.bars);
    schliessen(nb * aufn.bar);
}
function schliessen(L) {
    var r = aufn, aus = [];
    aufn = { z: 0 };
    r.noten.forEach(function (n) {
        if (n.l <= 0)
            n.l = Math.max(1, L - n.s);
    });
    r.noten.forEach(function (n) {
        if (n.s >= L)
            return;
        if (n.s < 0) {
            if (n.s + n.l > 0) {
                aus.push({ s: 0, l: n.s + n.l, p: n.p, v: n.v });
                return;
            }
            var s = n.s + L;
            var besetzt = r.noten.some(function (m) { return m !== n && m.p === n.p && m.s >= 0 && m.s < s + n.l && s < m.s + m.l; });
            if (!besetzt)
                aus.push({ s: s, l: Math.min(n.l, L - s), p: n.p, v: n.v });
            return;
        }
        aus.push({ s: n.s, l: Math.max(1, Math.min(n.l, L - n.s)), p: n.p, v: n.v });
    });
    recAnzeige();
    if (!aus.length) {
        statusNoten();
        return;
    }
    aus.sort(function (a, b) { return a.s - b.s || b.p - a.p; });
    loopAlleAus();
    tk = { n: aus, bar: r.bar, len: L, off: ((r.start % L) + L) % L, key: YENDLE.tonart(aus) };
    nutzerHat = true;
    setValue('play', 1);
    gespielt = 0;
    loesen();
    sichernBald();
    solAnMini();
    rohAnMini();
    statusNoten();
}
function recTick(t) {
    if (aufn.z !== 2)
        return;
    if (t >= aufn.start)
        aufn.erreicht = true;
    if (aufn.schliess >= 0 && t >= aufn.schliess)
        aufnahmeEnde(t);
    else if (t - aufn.start >= aufn.bars * aufn.bar)
        schliessen(aufn.bars * aufn.bar);
}

// ---- host calls --------------------------------------------------------

var LOES_PARAMS = { style: 1, yendle: 1, spice: 1, vary: 1, evolve: 1, shift: 1, smooth: 1, changes: 1, melody: 1,
                    root: 1, mode: 1, depth: 1, seed: 1, genre: 1, spread: 1, finesse: 1, pocket: 1, fills: 1 };
function p(id, v) {
    if (!Object.prototype.hasOwnProperty.call(SPEC, id) || !zahl(v))
        return;
    if (!setValue(id, v))
        return;
    if (id === 'g_folgen')
        folger.neustart();
    if (id === 'direct' && !P.direct)
        direktAus();
    if (id === 'play' && !P.play)
        loopAlleAus();
    if (id === 'genre' || id === 'style')
        stilAnMini();
    if (LOES_PARAMS[id] || id === 'g_folgen')
        loesenBald();
    if (ready)
        statusNoten();
}

function zeit(z, n) {
    var a = Math.round(Number(z)), b = Math.round(Number(n));
    if (a >= 1 && b >= 1)
        takt = Math.max(1, Math.round(768 * a / b));
}

function run(v) {
    if (Number(v) > 0) {
        running = true;
        lastTick = -1;
        durchgang = 0;
        gespielt = 0;
        if (tk && P.evolve > 0) {
            if (solPass !== 0)
                loesen();
            aufgabeWeg(vorabTask);
            vorabTask = aufgabe(function () {
                vorabTask = null;
                if (tk && P.evolve > 0 && durchgang === 0)
                    vorab = loeseFuer(1);
            }, 50);
        }
    } else {
        if (aufn.z === 2)
            aufnahmeEnde(lastTick >= 0 ? lastTick : aufn.start);
        running = false;
        loopAlleAus();
    }
    if (ready)
        statusNoten();
}

// A jump backwards or far ahead starts the loop over and ends a recording.
function sprung() {
    if (aufn.z === 2)
        aufnahmeEnde(lastTick);
    loopAlleAus();
    gespielt = 0;
}

function loopTick(t, laut) {
    for (var i = loopKlingt.length - 1; i >= 0; i--)
        if (loopKlingt[i].ende <= t)
            loopNoteAus(i);
    if (!(P.play && tk && running))
        return;
    var L = tk.len, lp = (((t - tk.off) % L) + L) % L;
    if (lp === 0 && gespielt > 0)
        neuerDurchgang();
    gespielt++;
    if (!sol)
        loesen();
    if (!laut || !sol)
        return;
    var at = sol.at[lp];
    if (at)
        for (var j = 0; j < at.length; j++)
            loopNoteAn(at[j].p, at[j].v, t + Math.max(1, at[j].l));
    if (lp % 192 === 0)
        mini('spiel', lp, durchgang);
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
        sprung();
        lastTick = -1;
    }
    var von = lastTick >= 0 ? lastTick + 1 : x;
    for (var t = von; t <= x; t++) {
        recTick(t);
        loopTick(t, x - t < NACHHOL);
    }
    lastTick = x;
}

// ---- keys and the live mode --------------------------------------------

var lehmer = 48271;
var STUFEN = { 1: 1, 20: 1, 40: 1, 60: 1, 80: 1, 100: 1, 120: 1, 127: 1 };
// A computer keyboard's fixed velocities get a human spread.
function keysVel(v) {
    if (!STUFEN[v])
        return v;
    lehmer = (lehmer * 16807) % 2147483647;
    var r = lehmer / 2147483647, a = P.keysvel / 100;
    return klemme(Math.round(v + a * (70 + Math.floor(r * 31) - v)), 1, 127);
}

function tasteAn(p, v) {
    v = keysVel(v);
    rollen(p, v);
    aufnahmeAn(p, v);
    if (!P.direct) {
        if (tasten[p])
            halterLos(tasten[p].out, true);
        halter[p] = (halter[p] || 0) + 1;
        tasten[p] = { out: p, moved: false };
        return;
    }
    if (tasten[p] || (fenster && fenster.keys.some(function (k) { return k.p === p; })))
        tasteLos(p);
    if (!fenster)
        fenster = { tick: nK, keys: [], task: aufgabe(fensterZu, LIVE_MS) };
    fenster.keys.push({ p: p, v: v, los: false, at: -1 });
}

function fensterZu() {
    var f = fenster;
    fenster = null;
    if (!f || !f.keys.length)
        return;
    var klingt = {};
    for (var k in halter)
        klingt[k] = true;
    var m = running && f.tick >= 0 ? YENDLE.metrik(f.tick, takt) : 0.5;
    var o = optionenFuer(0);
    o.bar = takt;
    o.len = 0;
    var r = YENDLE.schritt(f.keys.map(function (x) { return { p: x.p, v: x.v }; }), o, trage, m, klingt);
    trage = r.trage;
    f.keys.forEach(function (x, i) {
        var n = r.noten[i];
        halterAn(n.p, n.v);
        tasten[x.p] = { out: n.p, moved: n.p !== x.p };
        if (x.at >= 0)
            aus3(160, n.p, x.at);
        if (x.los)
            tasteLos(x.p);
    });
    if (r.name)
        mini('akkord', r.name);
}

function tasteLos(p) {
    aufnahmeLos(p);
    if (fenster) {
        for (var i = 0; i < fenster.keys.length; i++)
            if (fenster.keys[i].p === p && !fenster.keys[i].los) {
                fenster.keys[i].los = true;
                return;
            }
    }
    var t = tasten[p];
    if (!t)
        return;
    delete tasten[p];
    // Without the live mode the host passes the key's own note-off.
    halterLos(t.out, !P.direct);
}

function druck(p, w) {
    if (fenster)
        for (var i = 0; i < fenster.keys.length; i++)
            if (fenster.keys[i].p === p) {
                fenster.keys[i].at = w;
                return;
            }
    if (tasten[p])
        aus3(160, tasten[p].out, w);
}

// Leaving the live mode: keys still in the window sound as played, moved
// notes end, unmoved ones go on until their keys come up.
function direktAus() {
    var f = fenster;
    fenster = null;
    if (f) {
        aufgabeWeg(f.task);
        f.keys.forEach(function (x) {
            halterAn(x.p, x.v);
            tasten[x.p] = { out: x.p, moved: false };
            if (x.los)
                tasteLos(x.p);
        });
    }
    for (var k in tasten)
        if (tasten[k].moved) {
            halterLos(tasten[k].out, false);
            delete tasten[k];
        }
}

// Incoming bytes, one at a time with running status. Only channel messages
// are passed on: the output collector frames two- and three-byte messages.
var ein = { st: 0, d: [], n: 0, sysex: false };
function datenLaenge(st) {
    if (st < 0xF0)
        return ((st & 0xF0) === 0xC0 || (st & 0xF0) === 0xD0) ? 1 : 2;
    if (st === 0xF1 || st === 0xF3)
        return 1;
    if (st === 0xF2)
        return 2;
    return 0;
}
function raw(b) {
    b = Number(b);
    if (!(b >= 0 && b <= 255) || b !== Math.floor(b) || !ready)
        return;
    if (b >= 0xF8)
        return;
    if (b === 0xF0) {
        ein.sysex = true;
        ein.st = 0;
        return;
    }
    if (ein.sysex) {
        if (b < 0x80)
            return;
        ein.sysex = false;
        if (b === 0xF7)
            return;
    }
    if (b >= 0x80) {
        ein.st = b;
        ein.d = [];
        ein.n = datenLaenge(b);
        if (ein.n === 0)
            ein.st = 0;
        return;
    }
    if (!ein.st)
        return;
    ein.d.push(b);
    if (ein.d.length < ein.n)
        return;
    var st = ein.st, d = ein.d;
    ein.d = [];
    if (st >= 0xF0)
        ein.st = 0;
    nachricht(st, d);
}
function nachricht(st, d) {
    eingang++;
    var art = st & 0xF0;
    if (art === 0x90 && d[1] > 0)
        tasteAn(d[0], d[1]);
    else if (art === 0x80 || art === 0x90)
        tasteLos(d[0]);
    else if (art === 0xA0 && st < 0xF0) {
        if (P.direct)
            druck(d[0], d[1]);
    } else if (P.direct && st < 0xF0) {
        outlet(0, st);
        outlet(0, d[0]);
        if (d.length > 1)
            outlet(0, d[1]);
    }
}

// ---- commands ----------------------------------------------------------

function rec() {
    if (aufn.z === 0) {
        aufn = { z: 1 };
    } else if (aufn.z === 1) {
        aufn = { z: 0 };
    } else {
        var t = lastTick >= 0 ? lastTick : aufn.start;
        if (t >= aufn.start && (t - aufn.start) % aufn.bar === 0 && aufn.erreicht) {
            aufnahmeEnde(t);
            return;
        }
        if (t < aufn.start)
            aufnahmeEnde(t);
        else
            aufn.schliess = aufn.start + Math.ceil((t - aufn.start + 1) / aufn.bar) * aufn.bar;
        return;
    }
    recAnzeige();
    statusNoten();
}
function neu() {
    var s = P.seed;
    for (var i = 0; i < 8 && s === P.seed; i++)
        s = 1 + Math.floor(Math.random() * 9999);
    setValue('seed', s);
    loesen();
    solAnMini();
    statusNoten();
}
function clear() {
    tk = null;
    sol = null;
    vorab = null;
    loopAlleAus();
    nutzerHat = true;
    sichernBald();
    solAnMini();
    rohAnMini();
    statusNoten();
}
function action(name) {
    var n = String(name);
    if (n === 'rec') rec();
    else if (n === 'new') neu();
    else if (n === 'clear') clear();
    else if (n === 'panic') panic();
}
function panic() {
    loopAlleAus();
    for (var k in tasten)
        halterLos(tasten[k].out, false);
    tasten = {};
    halter = {};
    aus3(176, 123, 0);
}
function fern(art) {
    // Yendle has no mute row: the bus's mute words are not for it.
    if (geloescht || String(art) === 'stumm')
        return;
    folger.nachricht(String(art), Array.prototype.slice.call(arguments, 1));
}
function geraetSkala() { loesenBald(); }

// ---- start ---------------------------------------------------------------

function bang() {
    if (startGeplant || geloescht)
        return;
    startGeplant = true;
    aufgabe(start, 150);
}
function start() {
    var o = patcher ? patcher.getnamed(HOST.slot) : null;
    var t = o ? o.getvalueof() : '';
    if (t !== undefined && t !== null && String(t) !== '' && String(t) !== '-')
        zustandLaden([String(t)]);
    ready = true;
    if (tk)
        loesen();
    folger.start();
    stilAnMini();
    solAnMini();
    rohAnMini();
    folgSenden();
    statusNoten();
}
function notifydeleted() {
    panic();
    folger.abschied();
    geloescht = true;
    while (aufgaben.length)
        aufgabeWeg(aufgaben[0]);
}
// The editor just opened: everything once more.
function editoroffen() {
    LETZT_STATUS = '';
    if (ready) {
        solAnMini();
        rohAnMini();
        stilAnMini();
        folgSenden();
        statusNoten();
    }
}
