// Logrith: a phrase of 16 steps is a 16-bit mask, and every step carries a
// rule that says when it plays in terms of other steps of the same phrase or
// of the last one. At every phrase start all 65536 masks are weighed; those
// breaking at most "doubt" rules compete on density, likeness to the last
// phrase, broken rules and a seeded tie-breaker. The stored systems are
// generated (logrith_presets.js, joined before this file).

var PARAMS = (function () {
    var r = [
        { id: 'world', name: 'World', min: 0, max: 127, init: 31 },
        { id: 'density', name: 'Density', min: 0, max: 16, init: 8 },
        { id: 'memory', name: 'Memory', min: 0, max: 100, init: 55 },
        { id: 'drift', name: 'Drift', min: 0, max: 100, init: 23 },
        { id: 'doubt', name: 'Doubt', min: 0, max: 4, init: 0 },
        { id: 'rate', name: 'Rate', min: 0, max: 4, init: 2 },
        { id: 'gate', name: 'Gate', min: 5, max: 95, init: 70 },
        { id: 'swing', name: 'Swing', min: 0, max: 60, init: 0 },
        { id: 'root', name: 'Root', min: 0, max: 11, init: 0 },
        { id: 'scale', name: 'Scale', min: 0, max: 5, init: 0 },
        { id: 'octave', name: 'Octave', min: 0, max: 7, init: 3 },
        { id: 'mute', name: 'Mute', min: 0, max: 1, init: 0 },
        { id: 'g_folgen', name: 'Follow Maestrel', min: 0, max: 1, init: 1 }
    ];
    var OPS = [0, 2, 2, 3, 0, 2, 2, 8, 2, 2, 2, 3, 2, 2, 2, 8];
    var DEG = [0, 7, 2, 4, 9, 3, 6, 2, 7, 4, 11, 6, 2, 9, 4, 7];
    var VEL = [110, 85, 92, 99, 110, 89, 96, 79, 110, 93, 100, 83, 110, 97, 80, 87];
    for (var k = 0; k < 16; k++) {
        var n = 'Statement ' + (k < 9 ? '0' : '') + (k + 1) + ' ';
        r.push({ id: 's' + k + '_op', name: n + 'Rule', min: 0, max: 8, init: OPS[k] });
        r.push({ id: 's' + k + '_a', name: n + 'Reference A', min: 0, max: 15, init: (k + 8) % 16 });
        r.push({ id: 's' + k + '_b', name: n + 'Reference B', min: 0, max: 15, init: (k + 5) % 16 });
        r.push({ id: 's' + k + '_degree', name: n + 'Degree', min: -14, max: 21, init: DEG[k] });
        r.push({ id: 's' + k + '_vel', name: n + 'Velocity', min: 1, max: 127, init: VEL[k] });
    }
    return r;
})();

var HOST = { quelle: 'QIV_Logrith', slot: null, slotSet: false, bus: 3 };

var Logrith = (function () {
    var STEPS = 16;
    var RATES = [192, 96, 48, 24, 64];
    var OPS = ['ON', 'OFF', 'COPY', 'NOT', 'XOR', 'AND', 'OR', 'ECHO', 'OPEN'];
    var FIELDS = ['op', 'a', 'b', 'degree', 'vel'];
    var SCALES = [
        ['MINOR', [0, 2, 3, 5, 7, 8, 10]],
        ['MAJOR', [0, 2, 4, 5, 7, 9, 11]],
        ['DORIAN', [0, 2, 3, 5, 7, 9, 10]],
        ['MINOR PENT', [0, 3, 5, 7, 10]],
        ['MAJOR PENT', [0, 2, 4, 7, 9]],
        ['CHROMATIC', [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]]
    ];
    var PC = new Uint8Array(65536);
    for (var i = 1; i < 65536; i++)
        PC[i] = PC[i >> 1] + (i & 1);

    function H(x) {
        x ^= x >>> 16;
        x = Math.imul(x, 0x7feb352d);
        x ^= x >>> 15;
        x = Math.imul(x, 0x846ca68b);
        x ^= x >>> 16;
        return x >>> 0;
    }

    function nr(i) { return (i < 9 ? '0' : '') + (i + 1); }
    function ruleText(r) {
        switch (r.op) {
        case 0: return 'ALWAYS PLAY';
        case 1: return 'ALWAYS REST';
        case 2: return 'PLAY IF ' + nr(r.a) + ' PLAYS';
        case 3: return 'PLAY IF ' + nr(r.a) + ' RESTS';
        case 4: return 'PLAY IF ' + nr(r.a) + ' / ' + nr(r.b) + ' DIFFER';
        case 5: return 'PLAY IF ' + nr(r.a) + ' AND ' + nr(r.b) + ' PLAY';
        case 6: return 'PLAY IF ' + nr(r.a) + ' OR ' + nr(r.b) + ' PLAYS';
        case 7: return 'PLAY IF ' + nr(r.a) + ' PLAYED';
        default: return 'OPEN';
        }
    }

    // The wanted value of step i, or -1 for no constraint.
    function wanted(r, m, prev) {
        switch (r.op) {
        case 0: return 1;
        case 1: return 0;
        case 2: return (m >> r.a) & 1;
        case 3: return 1 - ((m >> r.a) & 1);
        case 4: return ((m >> r.a) ^ (m >> r.b)) & 1;
        case 5: return (m >> r.a) & (m >> r.b) & 1;
        case 6: return ((m >> r.a) | (m >> r.b)) & 1;
        case 7: return (prev >> r.a) & 1;
        default: return -1;
        }
    }

    function violations(rules, m, prev) {
        var v = 0;
        for (var i = 0; i < STEPS; i++) {
            var w = wanted(rules[i], m, prev);
            if (w >= 0 && ((m >> i) & 1) !== w)
                v |= 1 << i;
        }
        return v;
    }

    // The masks within doubt, cached until a rule, doubt or (with echoes)
    // the previous phrase changes.
    var cache = { key: null, masks: new Int32Array(65536), viol: new Int32Array(65536), n: 0, nearest: 0, nearestV: 0 };
    var enumerations = 0;
    function enumerate(rules, doubt, prev) {
        var key = doubt + ':', echo = false;
        for (var i = 0; i < STEPS; i++) {
            var r = rules[i];
            key += r.op + ',' + r.a + ',' + r.b + ';';
            echo = echo || r.op === 7;
        }
        if (echo)
            key += 'p' + prev;
        if (cache.key === key)
            return cache;
        enumerations++;
        var op = new Int32Array(STEPS), ra = new Int32Array(STEPS), rb = new Int32Array(STEPS);
        for (i = 0; i < STEPS; i++) {
            op[i] = rules[i].op;
            ra[i] = rules[i].a;
            rb[i] = rules[i].b;
        }
        var n = 0, best = 0, bestV = 99;
        for (var m = 0; m < 65536; m++) {
            var v = 0;
            for (i = 0; i < STEPS; i++) {
                var w, o = op[i];
                if (o === 8)
                    continue;
                else if (o === 0)
                    w = 1;
                else if (o === 1)
                    w = 0;
                else if (o === 2)
                    w = (m >> ra[i]) & 1;
                else if (o === 3)
                    w = 1 - ((m >> ra[i]) & 1);
                else if (o === 4)
                    w = ((m >> ra[i]) ^ (m >> rb[i])) & 1;
                else if (o === 5)
                    w = (m >> ra[i]) & (m >> rb[i]) & 1;
                else if (o === 6)
                    w = ((m >> ra[i]) | (m >> rb[i])) & 1;
                else
                    w = (prev >> ra[i]) & 1;
                if (((m >> i) & 1) !== w)
                    v |= 1 << i;
            }
            var c = PC[v];
            if (c < bestV) {
                bestV = c;
                best = m;
            }
            if (c <= doubt) {
                cache.masks[n] = m;
                cache.viol[n] = v;
                n++;
            }
        }
        cache.key = key;
        cache.n = n;
        cache.nearest = best;
        cache.nearestV = violations(rules, best, prev);
        return cache;
    }

    function seedOf(S, cycle) {
        return H((S.world + 1) * 104729 + Math.floor(cycle * S.drift / 25) * 7919);
    }

    // The phrase for these rules and settings after prev in this cycle.
    function solve(rules, S, prev, cycle) {
        var c = enumerate(rules, S.doubt, prev);
        if (c.n === 0)
            return { mask: c.nearest, broken: c.nearestV, blocked: true, cycle: cycle, prev: prev };
        var seed = seedOf(S, cycle), density = S.density, mem = S.memory;
        var best = -1, bestS = Infinity, bestV = 0;
        for (var k = 0; k < c.n; k++) {
            var m = c.masks[k], v = c.viol[k];
            var s = Math.abs(PC[m] - density) * 2.1 + PC[m ^ prev] * mem / 100 * 0.32 + PC[v] * 0.18
                + H(m ^ seed) / 4294967296;
            if (s < bestS) {
                bestS = s;
                best = m;
                bestV = v;
            }
        }
        return { mask: best, broken: bestV, blocked: false, cycle: cycle, prev: prev };
    }

    function pitch(S, d, leader) {
        var p;
        if (leader && leader.stufen && leader.stufen.length > 1) {
            var n = leader.stufen.length - 1, k = ((d % n) + n) % n;
            var pc = ((leader.root % 12) + 12) % 12;
            p = (S.octave + 1) * 12 + pc + Math.round((Math.floor(d / n) * leader.period + leader.stufen[k]) / 100);
        } else {
            var sc = SCALES[S.scale][1], m = sc.length, j = ((d % m) + m) % m;
            p = (S.octave + 1) * 12 + S.root + 12 * Math.floor(d / m) + sc[j];
        }
        return p < 0 ? 0 : (p > 127 ? 127 : p);
    }

    // The stored systems and the eight built from the base phrase.
    function base() {
        var D = [0, 7, 2, 4, 9, 3, 6, 2, 7, 4, 11, 6, 2, 9, 4, 7], r = [];
        for (var i = 0; i < STEPS; i++)
            r.push({ op: 2, a: (i + 8) % 16, b: (i + 5) % 16, degree: D[i], vel: i % 4 === 0 ? 110 : 78 + (7 * i) % 24 });
        return r;
    }
    function m16(x) { return ((x % 16) + 16) % 16; }
    var BUILT = [
        ['STRANGE LOOP', 'Fixed beats, two refusals and two free steps in a web of copies', function (r) {
            r[0].op = r[4].op = 0;
            r[3].op = r[11].op = 3;
            r[7].op = r[15].op = 8;
        }],
        ['THE LIAR', 'The first step contradicts itself; the other beats stand firm', function (r) {
            r[0].op = 3;
            r[0].a = 0;
            r[4].op = r[8].op = r[12].op = 0;
        }],
        ['MANY WORLDS', 'Fixed beats and every other step open', function (r) {
            for (var i = 0; i < 16; i++)
                r[i].op = i % 4 === 0 ? 0 : 8;
        }],
        ['COUNTERPOINT', 'A free opening answered by refusals and differences', function (r) {
            for (var i = 0; i < 16; i++) {
                r[i].op = i < 4 ? 8 : (i % 3 === 0 ? 4 : 3);
                r[i].a = m16(i - 4);
                r[i].b = m16(i - 3);
            }
        }],
        ['PALIMPSEST', 'Fixed beats over echoes of the last phrase', function (r) {
            for (var i = 0; i < 16; i++) {
                r[i].op = i % 4 === 0 ? 0 : 7;
                if (i % 4)
                    r[i].a = m16(i - 3);
            }
        }],
        ['OPEN SYSTEM', 'No rules at all: only density, memory and chance', function (r) {
            for (var i = 0; i < 16; i++)
                r[i].op = 8;
        }],
        ['MIRROR PROOF', 'A free first half, the second its negative mirror', function (r) {
            for (var i = 0; i < 16; i++) {
                r[i].op = i < 8 ? 8 : 3;
                if (i >= 8)
                    r[i].a = 15 - i;
            }
        }],
        ['NIGHT AXIOMS', 'Plain plays and rests, a fifth lower', function (r) {
            var P = [0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0];
            for (var i = 0; i < 16; i++) {
                r[i].op = P[i] ? 1 : 0;
                r[i].degree -= 7;
            }
        }]
    ];
    var SYSTEMS = [];
    for (var b = 0; b < BUILT.length; b++) {
        var rs = base();
        BUILT[b][2](rs);
        SYSTEMS.push({ name: BUILT[b][0], category: 'SYSTEMS', info: BUILT[b][1], rules: rs });
    }
    for (var s = 0; s < LOGRITH_SYSTEMS.length; s++) {
        var x = LOGRITH_SYSTEMS[s], rr = [];
        for (i = 0; i < STEPS; i++)
            rr.push({ op: parseInt(x[3][i], 10), a: parseInt(x[4][i], 16), b: parseInt(x[5][i], 16),
                      degree: x[6][i], vel: x[7][i] });
        SYSTEMS.push({ name: x[0], category: x[1], info: x[2], rules: rr });
    }
    var PRESET_NAMES = SYSTEMS.map(function (y) { return y.name; });

    return { STEPS: STEPS, RATES: RATES, OPS: OPS, FIELDS: FIELDS, SCALES: SCALES, PC: PC, H: H,
             ruleText: ruleText, wanted: wanted, violations: violations, enumerate: enumerate, solve: solve,
             seedOf: seedOf, pitch: pitch, SYSTEMS: SYSTEMS, PRESET_NAMES: PRESET_NAMES,
             enumerations: function () { return enumerations; },
             forget: function () { cache.key = null; } };
})();

// Statement fields for "s<k>_<field>", settings otherwise.
function getParam(id) { return settings[String(id)]; }

function regeln() {
    var r = [];
    for (var k = 0; k < Logrith.STEPS; k++)
        r.push({ op: settings['s' + k + '_op'], a: settings['s' + k + '_a'], b: settings['s' + k + '_b'],
                 degree: settings['s' + k + '_degree'], vel: settings['s' + k + '_vel'] });
    return r;
}

var zyklus = 0;
var vorher = 0;
var loesung = null;
var naechste = null;
var erster = true;
var verlauf = [];
var systemName = 'CUSTOM SYSTEM';
var rueckgaengig = [];
var schreibt = false;
var loeseTask = null;
var vorausTask = null;
var stand = null;

function werte() {
    var w = [];
    for (var k = 0; k < Logrith.STEPS; k++)
        for (var f = 0; f < Logrith.FIELDS.length; f++)
            w.push(settings['s' + k + '_' + Logrith.FIELDS[f]]);
    return w;
}

function loese(c, prev) { return Logrith.solve(regeln(), settings, prev, c); }

// Solved in a task 12 ms after a change, so that the steps stay short.
function neuLoesen() {
    aufgabeWeg(loeseTask);
    loeseTask = aufgabe(function () {
        loeseTask = null;
        loesung = loese(zyklus, vorher);
        naechste = null;
        if (ready)
            sendState();
    }, 12);
}

function vorausLoesen() {
    aufgabeWeg(vorausTask);
    vorausTask = aufgabe(function () {
        vorausTask = null;
        if (loesung && !loeseTask)
            naechste = loese(zyklus + 1, loesung.blocked ? 0 : loesung.mask);
    }, 12);
}

function vorruecken() {
    vorher = loesung && !loesung.blocked ? loesung.mask : 0;
    zyklus++;
    if (naechste && !loeseTask && naechste.cycle === zyklus && naechste.prev === vorher)
        loesung = naechste;
    else
        loesung = loese(zyklus, vorher);
    aufgabeWeg(loeseTask);
    loeseTask = null;
    naechste = null;
    verlauf.push(loesung.blocked ? -1 : loesung.mask);
    if (verlauf.length > 12)
        verlauf.shift();
    vorausLoesen();
}

function geraetSchrittLaenge() { return Logrith.RATES[settings.rate]; }

function geraetReset() { erster = true; }

function geraetStart() {
    stand = werte();
    loesung = null;
}

function geraetSchritt(g, spielen) {
    var s = g % Logrith.STEPS, L = geraetSchrittLaenge();
    if (s === 0) {
        if (!erster)
            vorruecken();
        erster = false;
    }
    if (!loesung)
        loesung = loese(zyklus, vorher);
    outlet(1, 'phase', s);
    if (!spielen || loesung.blocked || !((loesung.mask >> s) & 1))
        return;
    var r = regeln()[s];
    var bruch = (loesung.broken >> s) & 1;
    var t = g * L + (s % 2 ? Math.round(L * settings.swing / 100) : 0);
    var p = Logrith.pitch(settings, r.degree, folger.skala());
    var v = Math.max(1, r.vel - (bruch ? 18 : 0));
    planeNote(t, p, v, Math.max(1, Math.round(L * settings.gate / 100)), true);
    outlet(1, 'note', s, p, v);
}

function merken() {
    rueckgaengig.push({ werte: stand || werte(), name: systemName });
    if (rueckgaengig.length > 32)
        rueckgaengig.shift();
}

function geraetReaktion(id) {
    if (id === 'rate') {
        alleAus();
        schrittReset();
    } else if (id === 'root' || id === 'scale' || id === 'octave') {
        return;
    } else if (id === 'mute') {
        alleAus();
    } else {
        if (/^s\d+_/.test(id) && !schreibt) {
            merken();
            systemName = 'CUSTOM SYSTEM';
        }
        neuLoesen();
    }
    if (!schreibt)
        stand = werte();
}

// Statement values through "edit", so that the host hears them too.
function schreibe(rules, name) {
    merken();
    schreibt = true;
    for (var k = 0; k < Logrith.STEPS; k++)
        for (var f = 0; f < Logrith.FIELDS.length; f++)
            edit('s' + k + '_' + Logrith.FIELDS[f], rules[k][Logrith.FIELDS[f]]);
    schreibt = false;
    stand = werte();
    systemName = name;
}

function katalog() {
    return JSON.stringify(Logrith.SYSTEMS.map(function (x) {
        return { name: x.name, category: x.category, info: x.info };
    }));
}

function geraetAktion(name, a) {
    var r = regeln(), k, i;
    var aktuell = loesung || loese(zyklus, vorher);
    var m = aktuell.mask;
    if (name === 'browse') {
        outlet(1, 'zeigen', 1);
        outlet(1, 'katalog', katalog());
        sendState();
        outlet(1, 'browse');
        return;
    } else if (name === 'select') {
        k = zahl(a[0]) ? Math.round(Number(a[0])) : -1;
        if (k >= 0 && k < 16)
            outlet(1, 'selected', k);
        return;
    } else if (name === 'preset') {
        k = zahl(a[0]) ? Math.round(Number(a[0])) : -1;
        var sys = Logrith.SYSTEMS[k];
        if (!sys)
            return;
        schreibe(sys.rules, sys.name);
    } else if (name === 'undo') {
        var u = rueckgaengig.pop();
        if (!u)
            return;
        schreibt = true;
        var w = u.werte, j = 0;
        for (k = 0; k < Logrith.STEPS; k++)
            for (var f = 0; f < Logrith.FIELDS.length; f++)
                edit('s' + k + '_' + Logrith.FIELDS[f], w[j++]);
        schreibt = false;
        stand = werte();
        systemName = u.name;
    } else if (name === 'reflect') {
        for (i = 0; i < 16; i++) {
            var an = (m >> i) & 1;
            if (r[i].op === 8)
                continue;
            var naechsterSpielt = -1;
            for (var d = 1; d < 16 && naechsterSpielt < 0; d++)
                if ((m >> ((i + d) % 16)) & 1)
                    naechsterSpielt = (i + d) % 16;
            if (r[i].op <= 1 || naechsterSpielt < 0) {
                r[i].op = an ? 0 : 1;
            } else {
                r[i].op = an ? 2 : 3;
                r[i].a = naechsterSpielt;
                r[i].b = (naechsterSpielt + 5) % 16;
            }
        }
        schreibe(r, 'REFLECTED');
    } else if (name === 'seal') {
        for (i = 0; i < 16; i++)
            r[i].op = (m >> i) & 1 ? 0 : 1;
        schreibe(r, 'SEALED WORLD');
    } else if (name === 'openrule') {
        k = zahl(a[0]) ? Math.round(Number(a[0])) : -1;
        if (!(k >= 0 && k < 16))
            return;
        r[k].op = 8;
        schreibe(r, 'OPENED SYSTEM');
    } else if (name === 'escape') {
        for (i = 0; i < 16; i++)
            if ((aktuell.broken >> i) & 1)
                r[i].op = 8;
        schreibe(r, 'COUNTEREXAMPLE');
    } else {
        return;
    }
    alleAus();
    sendState();
}

function geraetOeffnen() {
    outlet(1, 'katalog', katalog());
    sendState();
}

function geraetText() { return ''; }
function geraetLaden() { return false; }

function geraetSkala() { alleAus(); }

function geraetEigeneSkala() {
    return NOTENNAMEN[settings.root] + ' ' + Logrith.SCALES[settings.scale][0];
}

function geraetStatus() {
    var l = loesung;
    return { mask: l ? l.mask : 0, broken: l ? l.broken : 0, blocked: l ? l.blocked : false, cycle: zyklus,
             prev: vorher, history: verlauf, name: systemName, undo: rueckgaengig.length,
             rules: regeln().map(Logrith.ruleText),
             phase: lastTick >= 0 ? Math.floor(lastTick / Logrith.RATES[settings.rate]) % 16 : 0 };
}
