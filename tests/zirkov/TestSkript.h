// Small stand-ins for the Zirkov script and its extra shim: they log every
// call the engine makes, and pos() writes one Kick-like hit per quarter beat
// while running, so the engine can be tested before the real script exists.
#pragma once

#include "ZirkovInstrument.h"

#include <cstring>

namespace zirkovtest {

inline const char* const kZusatz = R"JS(
var __anz = [], __dlg = [];
function __anzHole() { var t = JSON.stringify(__anz); __anz = []; return t; }
function __dlgHole() { var t = JSON.stringify(__dlg); __dlg = []; return t; }
)JS";

inline const char* const kSkript = R"JS(
var ready = 0, __log = [], laeuft = 0, letzt = -1, satz = 0, zustand = {n: 0};
var PRESETNAMEN = ["Base kit", "Init", "Quo\"te"];
function bang() { __log.push("bang"); }
function p(id, v) { __log.push("p:" + id + "=" + v); }
function tempo(b) { __log.push("tempo:" + b); }
function run(f) { laeuft = f; __log.push("run:" + f); }
function pos(b) {
    __log.push("pos:" + b);
    if (laeuft && b - letzt >= 0.25) { letzt = b; schlag(b); }
}
function schlag(b) {
    var s = satz; satz = (satz + 1) % 128;
    __ringSet(((s + 1) % 128) * 52, -1);
    var f = [];
    for (var i = 1; i < 52; i++) f.push(0);
    f[0] = 50; f[1] = 2; f[2] = 0.01; f[3] = 0.3; f[4] = 1; f[6] = 0.02; f[7] = 1;
    f[27] = 2; f[28] = 1; f[30] = 0.3; f[31] = 1; f[32] = 1; f[33] = 0.5;
    __ringSet(s * 52 + 1, f);
    __ringSet(s * 52, b);
    outlet(1, "schlag", s);
    outlet(0, 144); outlet(0, 36); outlet(0, 100);
}
function __blobHole() { return JSON.stringify(zustand); }
function __zustandSetzen(o) { zustand = o; __log.push("zustand:" + JSON.stringify(o)); }
function u_sample(s, name) { __log.push("u_sample:" + s + ":" + name); }
function u_sclear(s) { __log.push("u_sclear:" + s); }
function u_x(a) { __log.push("u_x:" + a); }
function u_zeige(a) { __anz.push(["anz", a]); __dlg.push(["dlg", a]); }
function fern() { __log.push("fern:" + Array.prototype.join.call(arguments, ",")); }
)JS";

// Puts the stand-ins into the engine's text table for one scope.
struct MitTestSkript {
    qivtarn::ZirkovTexte alt;
    explicit MitTestSkript(const char* zusatz = kZusatz, const char* skript = kSkript)
        : alt(qivtarn::zirkovTexte())
    {
        qivtarn::ZirkovTexte& t = qivtarn::zirkovTexte();
        t.zusatz = zusatz;
        t.zusatzLaenge = zusatz ? std::strlen(zusatz) : 0;
        t.skript = skript;
        t.skriptLaenge = skript ? std::strlen(skript) : 0;
    }
    ~MitTestSkript() { qivtarn::zirkovTexte() = alt; }
};

} // namespace zirkovtest
