// A stand-in device script that answers every call the script engine makes
// and records each one in the global "log", for any `Geraet`.
#pragma once

#include "JsSeqMotor.h"

#include <cstring>
#include <ctime>
#include <string>

namespace {

// CPU seconds of this thread: sanitizer builds run the same time limit, so
// bounds hold in CPU time; a wall-clock bound far out only catches a hang.
inline double threadSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

inline const char* kStandIn = R"JS(
var log = [];
function L(s) { log.push(s); }
var PARAMS = [{id: 'a', name: 'A', min: 0, max: 10, init: 3}];
if (typeof PDEF === 'undefined') var PDEF = [{k: 'a', n: 'A', mn: 0, mx: 10, d: 3}];
var P = {}, VALUES = {}, settings = {};
function pv(k, d) { return k in P ? P[k] : d; }
function getParam(id) { return settings[id]; }
function p(id, v) { L('p ' + id + ' ' + v); P[id] = v; settings[id] = v; VALUES[id] = v; }
function bang() { L('bang'); }
function pos(x) { L('pos ' + x); if (x === -7) while (true) {} }
function msg_int(x) { L('msg_int ' + x); }
var nK = 0;
function raw(b) { L('raw ' + b + ' nK ' + nK); }
function zeit(a, b) { L('zeit ' + a + ' ' + b); }
function panic() { L('panic'); }
function run(x) { L('run ' + x + ' ' + __laeuft); }
function tempo(b) { L('tempo ' + b + ' ' + __tempo); }
function action(k, i) { L('action ' + k + ' ' + i); }
function edit(k, i) { L('edit ' + k + ' ' + i); }
function u_preset(i) { L('u_preset ' + i); }
function setValue(id, v) { L('setValue ' + id + ' ' + v); return true; }
function anzeige() {}
function sendState() {}
function fern() {
  L('fern ' + Array.prototype.map.call(arguments, function (a) { return typeof a + ':' + a; }).join(','));
}
var masks = 'leer', nutzerSeitStart = false, gespeichert = '', ready = true, tk = 0;
var Zibble = {
  encode: function (m) { return m; },
  decodeAll: function (t) { L('decode ' + t); return t; }
};
function sichern() {}
function spiele(ms) {
  new Task(function () { L('task ' + ms + ' @' + __now); outlet(0, 144); outlet(0, 60); outlet(0, 100); }).schedule(ms);
}
function programm() { outlet(0, 0xC3); outlet(0, 5); outlet(0, 0xD1); outlet(0, 9); outlet(0, 0x90); outlet(0, 61); outlet(0, 90); }
function bild(x) { outlet(1, 'state', x); }
)JS";

inline qivvst::GeraetSkript standIn(const char* text = kStandIn, const char* name = "standin.js")
{
    qivvst::GeraetSkript s;
    s.text = text;
    s.laenge = std::strlen(text);
    s.name = name;
    return s;
}

} // namespace
