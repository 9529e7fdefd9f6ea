// The Drubb figure script, first form: it keeps its parameters and answers
// every call of the device, and plays nothing yet.

var KONFIG = {
    // The pattern parameters the device sends, in its order (all but the
    // figure switch, which the device reads itself).
    params: Object.keys(__PRESETS.std),
    std: __PRESETS.std
};

var __fig = { werte: {}, laeuft: 0, tempo: 120, tick: -1, preset: -1, midi: [], fern: [] };

function p(id, v) {
    __fig.werte[id] = Number(v);
}

function bang() {}

function run(an) {
    __fig.laeuft = Number(an) ? 1 : 0;
}

function tempo(bpm) {
    if (Number(bpm) > 0)
        __fig.tempo = Number(bpm);
}

function pos(tick) {
    __fig.tick = Number(tick);
}

function panik() {}

function msg_int(b) {
    __fig.midi.push(Number(b));
    if (__fig.midi.length > 3)
        __fig.midi.shift();
}

function pwahl(n) {
    __fig.preset = Number(n);
}

function fern() {
    __fig.fern = Array.prototype.slice.call(arguments);
}

// What the page may call.
function wieder() {}
function tasten() {}
function waehle() {}
function neuwurf() {}
function nwuerfeln() {}
function rwuerfeln() {}
function klangwurf() {}
function rueckgaengig() {}
function folge_schieben() {}
function folge_umkehren() {}
