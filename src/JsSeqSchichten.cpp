// Fixed script texts that sit between the shim and a device script: the
// editor layers that collect what a script shows into one pending picture
// ("__uiHole(full)" returns it as compact JSON, or "" when nothing is new),
// and the parameter tables of the two devices whose scripts declare none.
#include "JsSeqMotor.h"

namespace qivvst {

// Ovelt: the editor object's messages become the picture; wave entries queue.
const char* const kEditorSchichtA = R"JS(
var __ed = {}, __edWt = [];
function __edIn(k) {
  var v = Array.prototype.slice.call(arguments, 1);
  if (k === 'wt') { if (__edWt.length < 200) __edWt.push(v); }
  else if (k === 'stufen' || k === 'info' || k === 'pst' || k === 'pcat' || k === 'lauf' || k === 'prea') __ed[k] = v[0];
  else __ed[k] = v;
}
function __uiHole(v) {
  var o = __ed, leer = true;
  for (var x in o) { leer = false; break; }
  if (__edWt.length) { o.wt = __edWt; leer = false; }
  __ed = {}; __edWt = [];
  return leer ? '' : JSON.stringify(o);
}
this.patcher = { filepath: '', getnamed: function (n) {
  if (n === 'editor') return { valid: true, message: function () { __edIn.apply(null, arguments); } };
  if (n === 'mini' || n === 'status') return { valid: true, message: function () {}, getvalueof: function () { return ''; } };
  if (n === 'p_ovelt') return { valid: true,
    getvalueof: function () { return __werte.p_ovelt === undefined ? '' : __werte.p_ovelt; },
    message: function (m) { if (m === 'set') __werte.p_ovelt = Array.prototype.slice.call(arguments, 1).join(''); } };
  return { valid: true, getvalueof: function () { return __werte[n]; },
    message: function (m, x) { if (m === 'set') __werte[n] = x; } };
} };
)JS";

// Gradel to Mabrik: what the script sends on outlet 1 for its page is kept
// as the latest picture; state, catalogue and slip also last for full pictures.
const char* const kEditorSchichtB = R"JS(
(function () {
  var aus = outlet, neu = {}, fest = {}, noten = [];
  outlet = function (n) {
    if (n === 1) {
      var k = arguments[1];
      if (k === 'state' || k === 'frame' || k === 'catalogue') { neu[k] = arguments[2]; if (k !== 'frame') fest[k] = arguments[2]; }
      else if (k === 'phase') neu.phase = Array.prototype.slice.call(arguments, 2);
      else if (k === 'slip') { neu.slip = arguments[2]; fest.slip = arguments[2]; }
      else if (k === 'note') { if (noten.length < 400) noten.push(Array.prototype.slice.call(arguments, 2)); }
      else if (k === 'hit') { if (noten.length < 400) noten.push(Array.prototype.slice.call(arguments, 1)); }
    }
    return Function.prototype.apply.call(aus, this, arguments);
  };
  __uiHole = function (v) {
    var o = {}, x, leer = true;
    for (x in neu) { o[x] = neu[x]; leer = false; }
    if (v) for (x in fest) if (!(x in o)) { o[x] = fest[x]; leer = false; }
    if (noten.length) { o.notes = noten; leer = false; }
    neu = {}; noten = [];
    return leer ? '' : JSON.stringify(o);
  };
})();
)JS";

// Yendle and Kobrast: steps, plays and held notes of the mini view.
const char* const kEditorSchichtC = R"JS(
var __ed = {}, __edWt = [], __edSp = [], __edAn = {}, __edAnNeu = false;
function __edIn(k) {
  var v = Array.prototype.slice.call(arguments, 1);
  if (k === 'schritt') { if (__edWt.length < 200) __edWt.push(v); }
  else if (k === 'spiel') { if (__edSp.length < 200) __edSp.push([v[0], v[1], __edWt.length]); }
  else if (k === 'an') { __edAn[v[0]] = Number(v[1]) + 1; __edAnNeu = true; }
  else if (k === 'los') { delete __edAn[v[0]]; __edAnNeu = true; }
  else __ed[k] = v;
}
function __uiHole(v) {
  var o = __ed, leer = true, x;
  for (x in o) { leer = false; break; }
  if (__edWt.length) { o.wt = __edWt; leer = false; }
  if (__edSp.length) { o.sp = __edSp; leer = false; }
  if (__edAnNeu) {
    var a = [];
    for (x in __edAn) a.push(isNaN(Number(x)) ? x : Number(x), __edAn[x]);
    o.an = a; leer = false;
  }
  __ed = {}; __edWt = []; __edSp = []; __edAnNeu = false;
  return leer ? '' : JSON.stringify(o);
}
function __slot(n) {
  return { valid: true,
    getvalueof: function () { return __werte[n] === undefined ? '' : __werte[n]; },
    message: function (m) { if (m === 'set') __werte[n] = Array.prototype.slice.call(arguments, 1).join(''); } };
}
this.patcher = { filepath: '', getnamed: function (n) {
  if (n === 'mini') return { valid: true, message: function () { __edIn.apply(null, arguments); } };
  if (n === 'editor') return { valid: true, message: function () {} };
  if (n === 'status') return { valid: true, message: function (m, t) { if (m === 'set') __ed.status = String(t); } };
  if (n === 'rec') return { valid: true, message: function (m, x) { if (m === 'set') __ed.rec = x; } };
  if (n === 'p_yendle' || n === 'p_kobrast') return __slot(n);
  return { valid: true, getvalueof: function () { return __werte[n]; },
    message: function (m, x) { if (m === 'set') __werte[n] = x; } };
} };
)JS";

// The row order and the keys are script text, so the C++ compiler checks none of it: a missing
// comma or bracket surfaces when the script is evaluated. The sequence that closes the raw string
// must not occur inside, and a C++ remark written between the rows would become part of the
// script. In all rows d lies within mn to mx, for example seed with 1 in 0 to 9999, and no key
// occurs twice; keep both true when adding a row. The extern declaration in JsSeqMotor.h gives
// this constant external linkage, since a const at namespace scope is otherwise local to its file.
const char* const kPdefYendle = R"JS(
var PDEF = [
  {k: 'style', n: 'Style', mn: 0, mx: 100, d: 50},
  {k: 'yendle', n: 'Yendlify', mn: 0, mx: 100, d: 75},
  {k: 'spice', n: 'Spice', mn: 0, mx: 100, d: 40},
  {k: 'vary', n: 'Vary', mn: 0, mx: 100, d: 40},
  {k: 'evolve', n: 'Evolve', mn: 0, mx: 100, d: 0},
  {k: 'shift', n: 'Shift', mn: 0, mx: 100, d: 75},
  {k: 'smooth', n: 'Smooth', mn: 0, mx: 100, d: 60},
  {k: 'changes', n: 'Changes', mn: 0, mx: 100, d: 50},
  {k: 'melody', n: 'Melody', mn: 0, mx: 100, d: 100},
  {k: 'root', n: 'Root', mn: 0, mx: 12, d: 0},
  {k: 'mode', n: 'Mode', mn: 0, mx: 2, d: 0},
  {k: 'g_folgen', n: 'Follow Maestrel', mn: 0, mx: 1, d: 1},
  {k: 'keysvel', n: 'Keys Vel', mn: 0, mx: 100, d: 100},
  {k: 'depth', n: 'Depth', mn: 0, mx: 100, d: 50},
  {k: 'play', n: 'Play', mn: 0, mx: 1, d: 1},
  {k: 'direct', n: 'Direct', mn: 0, mx: 1, d: 0},
  {k: 'seed', n: 'Seed', mn: 0, mx: 9999, d: 1},
  {k: 'bars', n: 'Bars', mn: 0, mx: 4, d: 2},
  {k: 'genre', n: 'Genre', mn: 0, mx: 4, d: 0},
  {k: 'spread', n: 'Spread', mn: 0, mx: 100, d: 30},
  {k: 'finesse', n: 'Finesse', mn: 0, mx: 100, d: 50},
  {k: 'pocket', n: 'Pocket', mn: 0, mx: 100, d: 0},
  {k: 'fills', n: 'Fills', mn: 0, mx: 100, d: 0}
];
)JS";

// Declares the same script global, PDEF, as the Yendle table, so evaluating both in one context
// would leave just the later one; with one device script per context they don't meet. Rows can't
// be copied between the tables by key alone: root ends at 11 here and at 12 there, and bars runs
// from 1 to 16 here but from 0 to 4 there. Zero is not a neutral value in this table either,
// because it lies below mn for memory, range, vel, gate and bars, while bias and okt reach below
// zero.
const char* const kPdefKobrast = R"JS(
var PDEF = [
  {k: 'bias', n: 'Kobrast', mn: -100, mx: 100, d: 0},
  {k: 'memory', n: 'Memory', mn: 8, mx: 512, d: 256},
  {k: 'self', n: 'Self', mn: 0, mx: 100, d: 60},
  {k: 'accent', n: 'Accent', mn: 0, mx: 100, d: 40},
  {k: 'rests', n: 'Rests', mn: 0, mx: 8, d: 3},
  {k: 'range', n: 'Range', mn: 1, mx: 3, d: 2},
  {k: 'okt', n: 'Octave', mn: -3, mx: 3, d: 0},
  {k: 'vel', n: 'Velocity', mn: 1, mx: 127, d: 96},
  {k: 'gate', n: 'Gate', mn: 10, mx: 200, d: 80},
  {k: 'bars', n: 'Bars', mn: 1, mx: 16, d: 4},
  {k: 'rate', n: 'Rate', mn: 0, mx: 5, d: 3},
  {k: 'root', n: 'Root', mn: 0, mx: 11, d: 0},
  {k: 'skala', n: 'Scale', mn: 0, mx: 10, d: 1},
  {k: 'g_folgen', n: 'Follow Maestrel', mn: 0, mx: 1, d: 1}
];
)JS";

} // namespace qivvst
