// Stand-in texts for the four texts an Amblet context loads: a small data
// file, the real shim and a device script that records what reaches it and
// answers through its outlets on request.
#pragma once

#include "Amblet.h"
#include "Einb.h"

#include <cstring>
#include <string>

namespace ambletfixtur {

// Gives an engine a small world with known answers: a MitFixtur points the global text table at
// these strings for as long as it lives. The script notes calls in gesehen, keeps parameter values
// in __w, sends MIDI bytes through outlet 0 and bus messages through outlet 1. Tests steer it by
// calling its functions by name, and tu evaluates any code inside a track's context.
inline const char* const kDaten = R"({"params":[
 {"id":"g_bend","name":"Bend range","min":0,"max":48,"start":2,"typ":0},
 {"id":"g_art","name":"Kind","min":0,"max":2,"start":1,"typ":1,"enum":["a","b","c"]}],
 "skalen":{"skalen":[{"n":"Major"},{"n":"Minor"},{"n":"Dorian"}]}})";

// The switches rest at values that do nothing: posMelde -1 matches no tick, and aufNotiz holds the
// MIDI channel plus one so that 0 can mean off (2 sends status 0xB1). With akkord set, a triad
// starts at each multiple of 192 ticks and ends 96 ticks later. fern puts # before numbers, so a
// test can tell the number 1 from the text "1".
inline const char* const kSkript = R"(
var KONFIG = { params: __AMBLET.params.map(function (q) { return q.id; }) };
var __w = {};
function pv(k, d) { return Object.prototype.hasOwnProperty.call(__w, k) ? __w[k] : d; }
function p(id, v) { __w[id] = v; }
function presetListe() { return [{n: "One", b: "first"}, {n: "Two", b: "second"}, {n: "Three", b: "third"}]; }
var gesehen = [];
function merke(s) { gesehen.push(s); }
var laeufe = 0, erstePos = -1, posMelde = -1, akkord = 0, aufNotiz = 0;
function bang() { merke("bang"); }
function preset(i) { merke("preset " + i); __w.g_art = i; }
function notifydeleted() { merke("weg"); if (aufNotiz) midi(0xB0 + aufNotiz - 1, 123, 0); }
function zeit(z, n) { merke("zeit " + z + " " + n); }
function tempo(b) { merke("tempo " + b); }
function run(x) { merke("run " + x); if (x) laeufe++; else if (aufNotiz) midi(0xB0 + aufNotiz - 1, 123, 0); }
function pos(t) {
    if (erstePos < 0) erstePos = __now;
    if (t === posMelde) outlet(1, "pos", __spur, t);
    if (akkord && t % 192 === 0) { midi(0x90, 60, 90, 0x90, 64, 90, 0x90, 67, 90); }
    if (akkord && t % 192 === 96) { midi(0x80, 60, 0, 0x80, 64, 0, 0x80, 67, 0); }
}
var __mi = [];
function msg_int(v) { __mi.push(v); if (__mi.length === 3) { midi(__mi[0], __mi[1], __mi[2]); __mi = []; } }
function midi() { for (var i = 0; i < arguments.length; i++) outlet(0, arguments[i]); }
function viele(n) { for (var i = 0; i < n; i++) midi(0x90, i % 128, 100); }
function sende() { Function.prototype.apply.call(outlet, null, [1].concat(Array.prototype.slice.call(arguments))); }
function fern() {
    var a = Array.prototype.slice.call(arguments);
    merke("fern " + a.map(function (x) { return typeof x === "number" ? "#" + x : x; }).join(" "));
    if (a[0] === "ping") outlet(1, "pong", __spur);
}
function plane(ms, wort) { var t = new Task(function () { outlet(1, "task", __spur, wort); }); t.schedule(ms); }
function tu(code) { return eval(String(code)); }
)";

// __bildHole returns its own call count, so two fetches never give the same text.
inline const char* const kGeraeteShim = R"(
var __bilder = 0;
function __startwerte() { __AMBLET.params.forEach(function (q) { if (q.start !== undefined) __w[q.id] = q.start; }); }
function __bildHole() { __bilder++; return JSON.stringify(["bild", __bilder]); }
)";

// Installs the stand-in texts for its lifetime; skript replaces the device
// script when given.
class MitFixtur {
public:
    // A null argument selects the built-in text. alt_ is declared first and so copies the old
    // table before the body overwrites it.
    explicit MitFixtur(const char* skript = nullptr, const char* daten = nullptr)
        : alt_(qivtarn::ambletTexte()), skript_(skript ? skript : kSkript), daten_(daten ? daten : kDaten)
    {
        qivtarn::AmbletTexte& t = qivtarn::ambletTexte();
        // The table gets pointers into the member strings, which therefore must not change while
        // installed.
        t.daten = daten_.c_str();
        t.datenLaenge = daten_.size();
        t.shim = qivtarn::einb::shim_js;
        t.shimLaenge = qivtarn::einb::shim_js_len;
        t.skript = skript_.c_str();
        t.skriptLaenge = skript_.size();
        t.geraeteShim = kGeraeteShim;
        t.geraeteShimLaenge = std::strlen(kGeraeteShim);
    }
    // Nested objects must end in reverse order, because each puts back the table it found.
    ~MitFixtur() { qivtarn::ambletTexte() = alt_; }
    // A copy would restore the old table a second time, at its own end.
    MitFixtur(const MitFixtur&) = delete;
    MitFixtur& operator=(const MitFixtur&) = delete;

private:
    qivtarn::AmbletTexte alt_;
    std::string skript_;
    std::string daten_;
};

} // namespace ambletfixtur
