// Gradel: an endless staircase. 24 nodes form a closed path with corners at
// nodes 0, 8 and 16; three walkers step along it at their own periods and
// play the node they stand on. At a corner a seeded draw decides whether the
// corner's rule acts (rise, mirror, portal, pass). In endless mode each note
// becomes Shepard layers under a fixed loudness bell, so the staircase can
// rise without end. The whole pattern lives in the parameters (VALUES); the
// generated recipe table (gradel_rezepte.js) is joined before this file. It
// follows only the Maestrel.

var NODES = 24;
var VOICE_NAMES = ['Ascent', 'Reflection', 'Drift'];
var SCALES = [
    ['DORIAN', [0, 2, 3, 5, 7, 9, 10]],
    ['MINOR', [0, 2, 3, 5, 7, 8, 10]],
    ['PENTATONIC', [0, 3, 5, 7, 10]],
    ['WHOLETONE', [0, 2, 4, 6, 8, 10]],
    ['CHROMATIC', [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]]
];
var RULES = ['RISE', 'MIRROR', 'PORTAL', 'PASS'];
var ROLES = ['FULL', 'BASS', 'ORNAMENT'];
var RATES = [4, 6, 7, 8, 12];
var DIVS = [2, 4, 8, 12, 16, 24, 32, 64];
var HOST_PRO_TICK = 12;
var SPRUNG = 768;
var DEF_DEG = [0, 2, 4, 6, 4, 3, 1, 2, 0, 4, 2, 5, 7, 4, 2, 1, 0, 1, 4, 2, 6, 4, 3, 1];

function zwei(i) { return i < 10 ? '0' + i : String(i); }
function urVel(i) { return i % 4 === 0 ? 103 : 78 + (7 * i) % 20; }

var PARAMS = (function () {
    var t = [
        { id: 'enabled', name: 'Run', min: 0, max: 1, init: 1 },
        { id: 'g_folgen', name: 'Follow Maestrel', min: 0, max: 1, init: 1 },
        { id: 'root', name: 'Root Note', min: 0, max: 11, init: 2 },
        { id: 'scale', name: 'Scale', min: 0, max: 4, init: 0 },
        { id: 'fold', name: 'Fold', min: 0, max: 100, init: 72 },
        { id: 'rise', name: 'Rise', min: 0, max: 7, init: 2 },
        { id: 'gate', name: 'Gate Length', min: 5, max: 95, init: 72 },
        { id: 'transpose', name: 'Transpose', min: -24, max: 24, init: 0 },
        { id: 'seed', name: 'Random Seed', min: 0, max: 999999, init: 260113 },
        { id: 'preset', name: 'Pattern', min: 0, max: 101, init: 0 }
    ];
    var v, i;
    for (v = 0; v < 3; v++) {
        t.push({ id: 'v' + v + '_rate', name: VOICE_NAMES[v] + ' Rate', min: 0, max: 4, init: v });
        t.push({ id: 'v' + v + '_mute', name: VOICE_NAMES[v] + ' Mute', min: 0, max: 1, init: 0 });
        t.push({ id: 'v' + v + '_oct', name: VOICE_NAMES[v] + ' Octave', min: 0, max: 4, init: v });
    }
    var cdef = [1, 2, 0];
    for (i = 0; i < 3; i++)
        t.push({ id: 'corner' + i, name: 'Corner ' + (i + 1) + ' Rule', min: 0, max: 3, init: cdef[i] });
    for (i = 0; i < NODES; i++) {
        t.push({ id: 'n' + i + '_degree', name: 'Step ' + zwei(i + 1) + ' Degree', min: -7, max: 14, init: DEF_DEG[i] });
        t.push({ id: 'n' + i + '_on', name: 'Step ' + zwei(i + 1) + ' Active', min: 0, max: 1, init: 1 });
        t.push({ id: 'n' + i + '_vel', name: 'Step ' + zwei(i + 1) + ' Velocity', min: 1, max: 127, init: urVel(i) });
    }
    t.push({ id: 'endless', name: 'Endless', min: 0, max: 100, init: 0 });
    t.push({ id: 'climb', name: 'Climb', min: -14, max: 14, init: 0 });
    for (v = 0; v < 3; v++)
        t.push({ id: 'v' + v + '_role', name: VOICE_NAMES[v] + ' Role', min: 0, max: 2, init: 0 });
    for (v = 0; v < 3; v++)
        t.push({ id: 'v' + v + '_div', name: VOICE_NAMES[v] + ' Division', min: 0, max: 8, init: 0 });
    return t;
})();

var SPEC = {};
var VALUES = {};
(function () {
    for (var i = 0; i < PARAMS.length; i++) {
        SPEC[PARAMS[i].id] = PARAMS[i];
        VALUES[PARAMS[i].id] = PARAMS[i].init;
    }
})();

// ---- presets -------------------------------------------------------------

var BUILTIN = [
    { deg: [0, 2, 4, 6, 4, 3, 1, 2, 0, 4, 2, 5, 7, 4, 2, 1, 0, 1, 4, 2, 6, 4, 3, 1], root: 2, scale: 0, fold: 72,
      rise: 2, corners: [1, 2, 0] },
    { deg: [0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 4, 6, 8, 6, 4, 2, 7, 6, 5, 4, 3, 2, 1, 0], root: 0, scale: 2, fold: 100,
      rise: 1, corners: [0, 0, 0] },
    { deg: [0, 4, 1, 6, 2, 8, 3, 5, 7, 3, 6, 2, 5, 1, 4, 0, 2, 5, 1, 4, 0, 6, 3, 7], root: 5, scale: 1, fold: 86,
      rise: 3, corners: [2, 1, 2] }
];
var ORIGINALS = ['TILVANE LOOP', 'ENDLESS ASCENT', 'PORTAL MINOR'];

var FACTORY_RECIPES = (function () {
    var r = [];
    for (var i = 0; i < 3; i++)
        r.push({ name: ORIGINALS[i], category: 'ORIGINALS', text: GRADEL_ORIGINAL_TEXTS[i], builtin: BUILTIN[i] });
    for (var k = 0; k < GRADEL_RECIPES.length; k++)
        r.push(GRADEL_RECIPES[k]);
    return r;
})();

function istPrim(n) {
    if (n < 2)
        return false;
    for (var d = 2; d * d <= n; d++)
        if (n % d === 0)
            return false;
    return true;
}
function mod(a, b) { return ((a % b) + b) % b; }

// The 24 node degrees of a named rule, or of a note list repeated.
function gradRegel(regel) {
    var d = [], i;
    if (typeof regel === 'object') {
        for (i = 0; i < NODES; i++)
            d.push(regel[i % regel.length]);
        return d;
    }
    var a = 0, b = 1, l0 = 2, l1 = 1, pr = 2, binom = 1;
    for (i = 0; i < NODES; i++) {
        var x = 0;
        switch (regel) {
        case 'fibonacci': x = a % 7; var f = a + b; a = b; b = f; break;
        case 'lucas': x = l0 % 7; var l = l0 + l1; l0 = l1; l1 = l; break;
        case 'prime': while (!istPrim(pr)) pr++; x = pr % 7; pr++; break;
        case 'pascal': x = (binom % 7) - 2; binom = binom * (23 - i) / (i + 1); break;
        case 'thue': var c = 0; for (var q = i; q; q >>= 1) c += q & 1; x = c % 2 ? 4 : 0; break;
        case 'gray': x = (i ^ (i >> 1)) % 7; break;
        case 'reverse': var rv = 0; for (var bit = 0; bit < 5; bit++) rv |= ((i >> bit) & 1) << (4 - bit); x = rv % 7; break;
        case 'square': x = (i * i) % 7 - 3; break;
        case 'palindrome': x = i < 12 ? i % 7 : (23 - i) % 7; break;
        case 'sine': x = Math.round(3 + 3 * Math.sin(2 * Math.PI * i / 24)); break;
        case 'triangle': x = i < 12 ? Math.floor(i / 2) : Math.floor((23 - i) / 2); break;
        default: x = 0;
        }
        d.push(klemme(x, -7, 14));
    }
    return d;
}

// Node activity: all on, a hit list, or a Euclidean pulse count rotated.
function aktivRegel(on) {
    var a = [], i;
    for (i = 0; i < NODES; i++) {
        if (!on)
            a.push(1);
        else if (on.hits)
            a.push(on.hits.indexOf(i) >= 0 ? 1 : 0);
        else
            a.push((mod(i - (on.rot || 0), NODES) * on.pulses) % NODES < on.pulses ? 1 : 0);
    }
    return a;
}

function velRegel(vel) {
    var v = [];
    for (var i = 0; i < NODES; i++) {
        if (vel && vel.length !== undefined)
            v.push(vel[i % vel.length]);
        else if (vel && vel.accents)
            v.push(vel.accents.indexOf(i) >= 0 ? 110 : 73);
        else
            v.push(i % 4 === 0 ? 106 : 76 + (7 * i) % 19);
    }
    return v;
}

// Every pattern value of preset k (all rows but run, follow, transpose).
function presetWerte(k) {
    var r = FACTORY_RECIPES[k], w = {}, i, v;
    w.preset = k;
    w.endless = 0;
    w.climb = 0;
    w.gate = 72;
    if (r.builtin) {
        var b = r.builtin;
        w.root = b.root;
        w.scale = b.scale;
        w.fold = b.fold;
        w.rise = b.rise;
        w.seed = 260113 + k;
        for (i = 0; i < 3; i++) {
            w['corner' + i] = b.corners[i];
            w['v' + i + '_rate'] = i;
            w['v' + i + '_oct'] = i;
            w['v' + i + '_mute'] = 0;
            w['v' + i + '_role'] = 0;
            w['v' + i + '_div'] = 0;
        }
        for (i = 0; i < NODES; i++) {
            w['n' + i + '_degree'] = b.deg[i];
            w['n' + i + '_on'] = k === 2 && i % 5 === 2 ? 0 : 1;
            w['n' + i + '_vel'] = urVel(i);
        }
        return w;
    }
    w.seed = (260113 + 7919 * k) % 1000000;
    w.root = r.root === undefined ? 2 : r.root;
    w.scale = r.scale === undefined ? 0 : r.scale;
    w.fold = r.fold;
    w.rise = r.rise;
    if (r.gate !== undefined)
        w.gate = r.gate;
    if (r.endless !== undefined)
        w.endless = r.endless;
    if (r.climb !== undefined)
        w.climb = r.climb;
    var ecken = r.corners || 'PPP';
    for (i = 0; i < 3; i++)
        w['corner' + i] = 'RMJP'.indexOf(ecken.charAt(i));
    for (v = 0; v < 3; v++) {
        var s = r.voices[v];
        w['v' + v + '_rate'] = s[0];
        w['v' + v + '_oct'] = s[1];
        w['v' + v + '_mute'] = s[2];
        w['v' + v + '_role'] = s[3];
        w['v' + v + '_div'] = s[4] || 0;
    }
    var deg = gradRegel(r.deg), an = aktivRegel(r.on), vel = velRegel(r.vel);
    for (i = 0; i < NODES; i++) {
        w['n' + i + '_degree'] = deg[i];
        w['n' + i + '_on'] = an[i];
        w['n' + i + '_vel'] = vel[i];
    }
    return w;
}

// ---- run state -------------------------------------------------------------

function klemme(v, a, b) { return v < a ? a : (v > b ? b : v); }
function ganz(v) { return Math.round(Number(v)); }
function zahl(v) { var d = Number(v); return (typeof v === 'number' || (typeof v === 'string' && v !== '')) && isFinite(d); }

var ready = false;
var running = false;
var aktiv = true;
var geloescht = false;
var tempoBpm = 120;
var nK = -1;
var lastTick = -1;     // last host tick seen while running
var ursprung = -1;     // host tick of engine tick 0
var eTick = -1;        // last engine tick stepped
var lcg = 0;
var walker = [];
var stimmeNoten = [[], [], []]; // per voice: [{p, ende}]
var zaehler = {};                // output pitch -> holders
var letzte = [];                 // last events for the editor
var frameTick = -1;
var foldsGesamt = 0;

function zufall() {
    lcg = (Math.imul(lcg, 1664525) + 1013904223) >>> 0;
    return lcg / 4294967296;
}

function neustart() {
    lcg = (Number(VALUES.seed) >>> 0);
    walker = [];
    for (var w = 0; w < 3; w++)
        walker.push({ pos: 8 * w, dir: w === 1 ? -1 : 1, pol: 1, hoehe: 0, folds: 0 });
    eTick = -1;
    foldsGesamt = 0;
}
neustart();

// ---- notes (one sounding note per pitch, counted per holder) ---------------

function midi(s, a, b) {
    outlet(0, s);
    outlet(0, a);
    outlet(0, b);
}

function halte(w, p, v, ende) {
    var c = zaehler[p] || 0;
    if (c === 0)
        midi(144, p, klemme(v, 1, 127));
    zaehler[p] = c + 1;
    stimmeNoten[w].push({ p: p, ende: ende });
}

function lasse(p) {
    var c = (zaehler[p] || 0) - 1;
    if (c <= 0) {
        delete zaehler[p];
        midi(128, p, 0);
    } else {
        zaehler[p] = c;
    }
}

function stimmeAus(w) {
    var l = stimmeNoten[w];
    stimmeNoten[w] = [];
    for (var i = 0; i < l.length; i++)
        lasse(l[i].p);
}

function alleAus() {
    for (var w = 0; w < 3; w++)
        stimmeAus(w);
    for (var p in zaehler)
        midi(128, Number(p), 0);
    zaehler = {};
}

function endenBis(e) {
    for (var w = 0; w < 3; w++) {
        var l = stimmeNoten[w];
        for (var i = l.length - 1; i >= 0; i--)
            if (l[i].ende <= e) {
                var p = l[i].p;
                l.splice(i, 1);
                lasse(p);
            }
    }
}

// ---- the Maestrel ------------------------------------------------------------

var eigeneId = 1 + Math.floor(Math.random() * 999999) * 1000 + (Date.now() % 1000);
var maestrel = null; // {id, section, count}
var mSkala = null;   // {root, per, a: [0, ...]} of the Maestrel
var mGrund = -1;     // the Maestrel's root while it has sent no scale
var mStimmung = 0;
var mStumm = false;
var offen = [];      // {tick, key, fn, task}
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

function folgen() { return Number(VALUES.g_folgen) === 1; }
function skalaJetzt() { return folgen() ? mSkala : null; }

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

function centsLesen(a, von, n) {
    var c = [];
    for (var j = 0; j < n; j++) {
        if (!zahl(a[von + j]))
            return null;
        c.push(Number(a[von + j]));
    }
    return c;
}

// The scale as steps from 0 up to below the period.
function skalaAus(root, cents, per) {
    var st = [0];
    for (var i = 0; i < cents.length; i++)
        if (cents[i] > 0 && cents[i] < per && st.indexOf(cents[i]) < 0)
            st.push(cents[i]);
    st.sort(function (x, y) { return x - y; });
    return { root: root, per: per, a: st };
}

function neueSkala(s) {
    mSkala = s;
    stimmenAusAlle();
    sendState();
}
function stimmenAusAlle() {
    for (var w = 0; w < 3; w++)
        stimmeAus(w);
}

function fern(art) {
    if (geloescht)
        return;
    var a = Array.prototype.slice.call(arguments, 1);
    art = String(art);
    if (!zahl(a[0]))
        return;
    var id = Number(a[0]);
    if (id === eigeneId)
        return;
    if (art === 'dirigent') {
        maestrel = { id: id, section: Math.max(1, ganz(a[1]) || 1), count: Math.max(1, ganz(a[2]) || 1) };
        return;
    }
    if (art === 'weg' || art === 'leiterweg') {
        if (maestrel && maestrel.id === id) {
            maestrel = null;
            mGrund = -1;
            if (mSkala)
                neueSkala(null);
        }
        return;
    }
    if (!maestrel || maestrel.id !== id || !folgen())
        return;
    var i;
    if (art === 'leiter') {
        if (a.length < 8)
            return;
        for (i = 0; i < 8; i++)
            if (!zahl(a[i]))
                return;
        var n = Number(a[7]), kind = Number(a[3]), per = Number(a[6]);
        // A period past the key range puts degrees far beyond the keys; one
        // under a cent makes the Shepard layers countless.
        if (!(n >= 1 && n <= 128) || n !== Math.floor(n) || (kind !== 0 && kind !== 1) || !(per >= 1 && per <= 12700))
            return;
        var c = centsLesen(a, 8, n);
        if (!c)
            return;
        if (c[0] === 0)
            c.shift();
        var root = klemme(ganz(a[5]), 0, 127);
        spaeter(a[4], 'leiter ' + a.join(' '), function () { neueSkala(skalaAus(root, c, per)); });
    } else if (art === 'wechsel') {
        if (a.length < 8)
            return;
        for (i = 1; i < 8; i++)
            if (!zahl(a[i]))
                return;
        var m = Number(a[7]);
        if (!(m >= 1 && m <= 128) || m !== Math.floor(m))
            return;
        var cw = centsLesen(a, 8, m);
        if (!cw)
            return;
        var pc = mod(ganz(a[3]), 12);
        var r = klemme(12 * (ganz(a[4]) + 2) + pc, 0, 127);
        var pw = mSkala ? mSkala.per : 1200;
        spaeter(a[1], 'wechsel ' + a.join(' '), function () { neueSkala(skalaAus(r, cw, pw)); });
    } else if (art === 'grund') {
        if (a.length < 4 || !zahl(a[1]) || !zahl(a[2]) || !zahl(a[3]))
            return;
        var r2 = klemme(12 * (ganz(a[3]) + 2) + mod(ganz(a[2]), 12), 0, 127);
        spaeter(a[1], 'grund ' + a.join(' '), function () {
            if (mSkala && mSkala.root !== r2)
                neueSkala({ root: r2, per: mSkala.per, a: mSkala.a });
            else if (!mSkala && mGrund !== r2) {
                mGrund = r2;
                stimmenAusAlle();
            }
        });
    } else if (art === 'stimmung') {
        if (zahl(a[1]))
            mStimmung = Number(a[1]);
    } else if (art === 'stumm') {
        if (a.length < 4 || !zahl(a[3]))
            return;
        var ziel = String(a[2]);
        if (ziel !== '*' && ziel !== 'QIV_Gradel')
            return;
        var an = Number(a[3]) ? true : false;
        spaeter(a[1], 'stumm ' + a.join(' '), function () {
            mStumm = an;
            if (an)
                alleAus();
        });
    }
}

function fragen() {
    if (folgen())
        outlet(3, 'frage', eigeneId);
}
var frageTask = null;
function frageKreis() {
    fragen();
    frageTask = aufgabe(frageKreis, 5000);
}

// ---- one engine tick -------------------------------------------------------

function stimmePeriode(v) {
    var d = ganz(VALUES['v' + v + '_div']);
    return d > 0 ? DIVS[d - 1] : RATES[ganz(VALUES['v' + v + '_rate'])];
}

function faltung(h) { return mod(h, 14); }

// Pitch of a degree in the own scale or the Maestrel's, without clamping.
function grundTon(deg, okt) {
    var sk = skalaJetzt();
    if (sk) {
        var n = sk.a.length;
        return sk.root + 12 * okt + (Math.floor(deg / n) * sk.per + sk.a[mod(deg, n)] + mStimmung) / 100;
    }
    var st = SCALES[ganz(VALUES.scale)][1], m = st.length;
    var eigen = 48 + ganz(VALUES.root);
    // A Maestrel root without a scale moves the own scale onto that root.
    var schub = folgen() && mGrund >= 0 ? mGrund - eigen + mStimmung / 100 : 0;
    return eigen + schub + 12 * okt + 12 * Math.floor(deg / m) + st[mod(deg, m)];
}

// Shepard layers of a virtual pitch under the bell around the voice's centre.
function schichten(vv, vel, okt) {
    var sk = skalaJetzt();
    var P = sk ? sk.per / 100 : 12;
    var mitte = 60 + 12 * (okt - 1);
    var sigma = 1.25 * P * (0.3 + 0.7 * ganz(VALUES.endless) / 100);
    var aus = {}, best = null, bg = -1;
    var k0 = Math.ceil((0 - vv) / P), k1 = Math.floor((127 - vv) / P);
    for (var k = k0; k <= k1; k++) {
        var p = Math.round(vv + k * P);
        if (p < 0 || p > 127)
            continue;
        var g = Math.exp(-0.5 * Math.pow((vv + k * P - mitte) / sigma, 2));
        if (g > bg) {
            bg = g;
            best = p;
        }
        var v = Math.min(127, Math.round(vel * g));
        if (g < 0.04 || v < 1)
            continue;
        if (!(aus[p] >= v))
            aus[p] = v;
    }
    var l = [];
    for (var q in aus)
        l.push({ p: Number(q), v: aus[q] });
    if (!l.length && best !== null)
        l.push({ p: best, v: 1 });
    return l;
}

function schritt(e) {
    var folgt = skalaJetzt();
    var gate = ganz(VALUES.gate);
    var endlos = ganz(VALUES.endless) > 0;
    var stumm = !aktiv || ganz(VALUES.enabled) === 0 || mStumm;
    for (var v = 0; v < 3; v++) {
        var per = stimmePeriode(v);
        if (e % per !== 0)
            continue;
        var wk = walker[v];
        if (!endlos)
            wk.hoehe = faltung(wk.hoehe);
        var i = wk.pos;
        var rolle = ganz(VALUES['v' + v + '_role']);
        var okt = ganz(VALUES['v' + v + '_oct']);
        var deg = wk.pol * ganz(VALUES['n' + i + '_degree']) + wk.hoehe;
        var o2 = okt - (rolle === 1 ? 1 : 0);
        var faktor = rolle === 1 ? Math.min(1.5, 98 / gate) : (rolle === 2 ? 0.5 : 1);
        var laenge = Math.max(1, Math.round(per * gate * faktor / 100));
        var nv = ganz(VALUES['n' + i + '_vel']);
        var vel = rolle === 1 ? nv + 8 : (rolle === 2 ? 0.6 * nv : nv);
        vel = klemme(Math.round(vel), 1, 127);
        var hoerbar = ganz(VALUES['n' + i + '_on']) === 1 && ganz(VALUES['v' + v + '_mute']) === 0
            && (rolle !== 1 || i % 2 === 0);
        if (hoerbar && !stumm) {
            var noten;
            if (endlos) {
                var vv = grundTon(deg, 0);
                var P = folgt ? folgt.per / 100 : 12;
                if (rolle === 1)
                    noten = [{ p: Math.round(36 + mod(vv - 36, P)), v: vel }];
                else
                    noten = schichten(vv, vel, okt);
            } else {
                var roh = grundTon(deg, o2);
                noten = [{ p: klemme(Math.round(roh), folgt ? 0 : 24, folgt ? 127 : 108), v: vel }];
            }
            stimmeAus(v);
            var tp = ganz(VALUES.transpose), laut = null;
            for (var k = 0; k < noten.length; k++) {
                var p = noten[k].p + tp;
                if (p < 0 || p > 127)
                    continue;
                halte(v, p, noten[k].v, e + laenge);
                if (!laut || noten[k].v > laut.v)
                    laut = { p: p, v: noten[k].v };
            }
            if (laut) {
                letzte.push([e, v, i, laut.p, laut.v]);
                if (letzte.length > 24)
                    letzte.shift();
            }
        }
        var portal = false;
        if (i % 8 === 0 && e !== 0) {
            var regel = ganz(VALUES['corner' + (i / 8)]);
            if (zufall() * 100 < ganz(VALUES.fold)) {
                if (regel === 0)
                    wk.hoehe += ganz(VALUES.rise);
                else if (regel === 1) {
                    wk.dir = -wk.dir;
                    wk.pol = -wk.pol;
                } else if (regel === 2)
                    portal = true;
                if (regel !== 3) {
                    wk.folds++;
                    foldsGesamt++;
                }
                if (!endlos)
                    wk.hoehe = faltung(wk.hoehe);
            }
        }
        var neu = wk.pos + wk.dir * (portal ? 9 : 1);
        if (neu >= NODES || neu < 0) {
            wk.hoehe += ganz(VALUES.climb);
            if (!endlos)
                wk.hoehe = faltung(wk.hoehe);
        }
        wk.pos = mod(neu, NODES);
    }
}

// ---- host calls ----------------------------------------------------------------

function setValue(id, v) {
    var s = SPEC[id];
    if (!s || !zahl(v))
        return false;
    var w = klemme(ganz(v), s.min, s.max);
    if (VALUES[id] === w)
        return false;
    VALUES[id] = w;
    return true;
}

function reaktion(id) {
    if (id === 'enabled' && !VALUES.enabled)
        alleAus();
    else if (/^v\d_mute$/.test(id) && VALUES[id])
        stimmeAus(Number(id.charAt(1)));
    else if (id === 'g_folgen') {
        alleAus();
        if (folgen())
            fragen();
    } else if (id === 'seed')
        lcg = Number(VALUES.seed) >>> 0;
}

function p(id, v) {
    if (!Object.prototype.hasOwnProperty.call(SPEC, id) || !zahl(v))
        return;
    if (id === 'preset') {
        var k = klemme(ganz(v), 0, FACTORY_RECIPES.length - 1);
        if (k !== VALUES.preset || !ready)
            presetAnwenden(k);
        return;
    }
    if (!setValue(id, v))
        return;
    reaktion(id);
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

function presetAnwenden(k) {
    var w = presetWerte(k);
    alleAus();
    for (var id in w) {
        VALUES[id] = w[id];
        outlet(2, id, w[id]);
    }
    neustart();
    if (ready)
        sendState();
}

function mutieren() {
    var s = (ganz(VALUES.seed) + 7919) % 1000000;
    VALUES.seed = s;
    lcg = s >>> 0;
    for (var i = 0; i < NODES; i++) {
        VALUES['n' + i + '_degree'] = Math.floor(zufall() * 9);
        VALUES['n' + i + '_on'] = zufall() < 0.88 ? 1 : 0;
        VALUES['n' + i + '_vel'] = 70 + Math.floor(zufall() * 40);
    }
    for (var id in VALUES)
        outlet(2, id, VALUES[id]);
    neustart();
    sendState();
}

function katalog() {
    outlet(1, 'catalogue', JSON.stringify(FACTORY_RECIPES.map(function (r) {
        return { name: r.name, category: r.category, description: r.text };
    })));
}

function panic() {
    alleAus();
    midi(176, 123, 0);
}

function action(name) {
    var a = Array.prototype.slice.call(arguments, 1);
    name = String(name);
    if (name === 'open' || name === 'browse' || name === 'sync') {
        katalog();
        sendState();
    } else if (name === 'panic') {
        panic();
        setValue('enabled', 0);
        outlet(2, 'enabled', 0);
        sendState();
    } else if (name === 'reset') {
        alleAus();
        neustart();
        ursprung = -1;
        sendState();
    } else if (name === 'preset') {
        if (zahl(a[0]))
            presetAnwenden(klemme(ganz(a[0]), 0, FACTORY_RECIPES.length - 1));
    } else if (name === 'mutate') {
        mutieren();
    }
}

function sendState() {
    var sk = skalaJetzt();
    var s = { root: VALUES.root, scale: SCALES[VALUES.scale][0], fold: VALUES.fold, rise: VALUES.rise,
              seed: VALUES.seed, gate: VALUES.gate, endless: VALUES.endless, climb: VALUES.climb,
              corners: [0, 1, 2].map(function (i) { return RULES[VALUES['corner' + i]]; }),
              voices: [0, 1, 2].map(function (v) {
                  return { name: VOICE_NAMES[v], period: stimmePeriode(v), start: 8 * v, dir: v === 1 ? -1 : 1,
                           octave: VALUES['v' + v + '_oct'], mute: VALUES['v' + v + '_mute'],
                           role: ROLES[VALUES['v' + v + '_role']] };
              }),
              walkers: walker };
    outlet(1, 'state', JSON.stringify({
        s: s, values: VALUES,
        maestrel: { id: maestrel ? maestrel.id : null, follows: !!sk, root: sk ? sk.root : null,
                    steps: sk ? sk.a : null, period: sk ? sk.per : null, muted: mStumm }
    }));
}

function rahmen(t) {
    if (frameTick >= 0 && t - frameTick < HOST_PRO_TICK && t >= frameTick)
        return;
    frameTick = t;
    outlet(1, 'frame', JSON.stringify({ playing: running, host: t, bpm: tempoBpm, tick: eTick, folds: foldsGesamt,
                                         events: letzte }));
    letzte = [];
}

function run(v) {
    running = Number(v) > 0;
    alleAus();
    lastTick = -1;
    ursprung = -1;
    if (ready)
        sendState();
}

function active(v) {
    aktiv = Number(v) > 0;
    if (!aktiv)
        alleAus();
}

function tempo(v) {
    var d = Number(v);
    if (d > 20 && d < 999)
        tempoBpm = d;
}

function pos(n) {
    var t = Number(n);
    if (!isFinite(t) || t < 0 || !ready || geloescht)
        return;
    t = Math.floor(t);
    nK = t;
    if (!running)
        return;
    if (offen.length) {
        var f = offen.filter(function (e) { return e.tick <= t; });
        for (var i = 0; i < f.length; i++)
            ausfuehren(f[i]);
    }
    if (ursprung < 0 || (lastTick >= 0 && (t < lastTick || t - lastTick > SPRUNG))) {
        alleAus();
        neustart();
        ursprung = t;
    }
    lastTick = t;
    var ziel = Math.floor((t - ursprung) / HOST_PRO_TICK);
    for (var e = eTick + 1; e <= ziel; e++) {
        endenBis(e);
        schritt(e);
        eTick = e;
    }
    rahmen(t);
}

var startGeplant = false;
function bang() {
    if (startGeplant || geloescht)
        return;
    startGeplant = true;
    aufgabe(start, 120);
}
function loadbang() { bang(); }

function start() {
    for (var i = 0; i < PARAMS.length; i++) {
        var v = __werte[PARAMS[i].id];
        if (v !== undefined)
            setValue(PARAMS[i].id, v);
    }
    neustart();
    ready = true;
    sendState();
    frageTask = aufgabe(frageKreis, 400);
}

function notifydeleted() {
    alleAus();
    outlet(3, 'weg', eigeneId);
    geloescht = true;
    while (aufgaben.length)
        aufgabeWeg(aufgaben[0]);
}
