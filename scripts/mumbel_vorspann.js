// Host layer of Mumbel, between the data text and the device script: the
// four track slots, the parameter store, the editor picture and the named
// patcher objects the script talks to.

var __SDAT = { sdat1: '', sdat2: '', sdat3: '', sdat4: '' };
var __MPARAM = ['v_lauf', 'v_laenge', 'v_spur', 'v_grundton', 'v_folgen', 'v_vorz', 'v_haelt', 'v_eingang',
    'v_taste', 'v_bend', 'v_tuning', 'v_stumm1', 'v_stumm2', 'v_stumm3', 'v_stumm4', 'v_versatz', 'v_weite',
    'v_dehnen', 'v_richtung', 'v_raster', 'v_spiegel', 'v_glaetten', 'v_streuen', 'v_fa', 'v_fb', 'v_skala',
    'v_okt'];
var __bild = { p: {}, r: {}, spur: {}, leer: true };

function __bildNeu() { __bild = { p: {}, r: {}, spur: {}, leer: true }; }

function __bildIn(art) {
    var v = Array.prototype.slice.call(arguments, 1);
    if (art === 'p') __bild.p[v[0]] = v[1];
    else if (art === 'qsrest') __bild.qs = v[0];
    else if (art === 'rt' && v[0] === 'spur') __bild.spur[v[1]] = v.slice(2);
    else if (art === 'rt') __bild.r[v[0]] = v.slice(1);
    else return;
    __bild.leer = false;
}

// A parameter set from inside the script reaches p() on the next task run,
// as if the host had sent it.
function __paramObjekt(name) {
    return { valid: true,
        getvalueof: function () { return __werte[name]; },
        message: function (m, x) {
            if (m !== 'float' && m !== 'int' && m !== 'set') return;
            var v = Number(x);
            if (!isFinite(v)) return;
            __werte[name] = v;
            var t = new Task(function () { if (typeof p === 'function') p(name, v); });
            t.schedule(0);
        } };
}

this.patcher = { filepath: '', getnamed: function (n) {
    if (Object.prototype.hasOwnProperty.call(__SDAT, n))
        return { valid: true, getvalueof: function () { return __SDAT[n]; },
            message: function (m, x) { if (m === 'set') __SDAT[n] = x === undefined ? '' : String(x); } };
    if (n === 'bild')
        return { valid: true, message: function () { __bildIn.apply(null, arguments); } };
    if (n === 'status')
        return { valid: true, message: function (m, x) {
            if (m === 'set') { __bild.status = String(x); __bild.leer = false; } } };
    if (__MPARAM.indexOf(n) >= 0) return __paramObjekt(n);
    return { valid: false, message: function () {}, getvalueof: function () { return undefined; } };
} };

function Dict(name) {
    if (name !== 'presets' && name !== 'skalen') throw new Error('no dictionary ' + name);
    this.name = name;
}
Dict.prototype.stringify = function () {
    return JSON.stringify(this.name === 'presets' ? __MUMBEL.presets : __MUMBEL.skalen);
};
Dict.prototype.get = function (key) {
    var s = __MUMBEL.skalen;
    if (this.name === 'presets') return __MUMBEL.presets[key];
    if (key === 'namen') return s.namen;
    if (key === 'katVon') return s.katVon;
    if (key === 'kat') return s.kat;
    var t = String(key).split('::'), i = Number(t[0]);
    if (t.length !== 2 || !(i >= 0 && i < s.namen.length) || Math.floor(i) !== i) return null;
    if (t[1] === 'c') return s.cents[i];
    if (t[1] === 'n') return s.namen[i];
    if (t[1] === 'b') return s.beschreibung[i];
    return null;
};

function __setp(id, v) {
    __werte[id] = v;
    if (typeof p === 'function') p(id, v);
}

function __wert(id) {
    var v = V[id];
    if (v === undefined) return 0;
    return id === 'v_spur' ? v - 1 : v;
}

function __werteJson() {
    var o = {};
    for (var i = 0; i < __MPARAM.length; i++) o[__MPARAM[i]] = __wert(__MPARAM[i]);
    return JSON.stringify(o);
}

function __uiHole() {
    if (__bild.leer) return '';
    var b = __bild;
    __bildNeu();
    delete b.leer;
    return JSON.stringify(b);
}

function __spurenHole() {
    var t = [], voll = false;
    for (var i = 1; i <= 4; i++) {
        var s = String(__SDAT['sdat' + i] || '');
        if (s === 'M10000') s = '';
        if (s !== '') voll = true;
        t.push(s);
    }
    return voll ? t.join(',') : '';
}

function __spurenSetze(t) {
    aufnahmeAbbrechen();
    stimmenAus('p');
    var teile = String(t).split(',');
    for (var i = 1; i <= 4; i++) {
        __SDAT['sdat' + i] = teile[i - 1] === undefined ? '' : teile[i - 1];
        eigeneSpur[i] = true;
    }
    spurenLaden();
    neuPlanen();
    if (bereitet) bildfrisch();
}
