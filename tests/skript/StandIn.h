// Small stand-ins for the QIVS data, script layer and device script: enough
// to drive the engine through every path without the real device script.
#pragma once

#include "QivMotor.h"

#include <string>

namespace {

// The three texts are owned here, while q() hands out bare pointers and lengths into them. Those
// pointers hold only as long as this object lives and its strings are not changed, so keep it
// beside whatever was given q().
struct Texte {
    std::string daten, schicht, skript;
    qivtarn::QivTexte q() const
    {
        qivtarn::QivTexte t;
        t.daten = daten.data();
        t.datenLaenge = daten.size();
        t.schicht = schicht.data();
        t.schichtLaenge = schicht.size();
        t.skript = skript.data();
        t.skriptLaenge = skript.size();
        return t;
    }
};

// The three entries differ on purpose: two lists, then a plain number where a list would stand,
// and the fourth name has no entry at all. Lookups by scale therefore meet each of these shapes.
inline const char* kDaten =
    "{\"skalen\": {\"namen\": [\"Chromatic\", \"Major (Ionian)\", \"Eins\", \"Ohne\"],"
    " \"0\": {\"c\": [100,200,300,400,500,600,700,800,900,1000,1100,1200]},"
    " \"1\": {\"c\": [200,400,500,700,900,1100,1200]}, \"2\": {\"c\": 1200}}}";

// The layer sends "m" and "ui" through outlet 0, as the QIVS layer does.
inline const char* kSchicht =
    "var log = []; var __W = {vol: 0.25, name: 'x'};"
    "function __tempo(b){ log.push('tempo ' + b + ' @' + __now); }"
    "function __zustandText(){ return JSON.stringify({v: 1, presets: '', n: log.length}); }"
    "function __setzeZustand(t){ log.push('zustand ' + t); }"
    "function p(id, v){ log.push('p ' + id + '=' + v + ' @' + __now); __W[id] = v; }";

// Tests call these functions by name, so renaming one breaks them without a compile error. "fein"
// schedules itself again each time it runs, and the task made by "ewig" does not return on its
// own.
inline const char* kSkript =
    "var gebangt = 0; function bang(){ gebangt++; log.push('bang @' + __now + ' ui ' + __ui); }"
    "function preset(i){ log.push('preset ' + i); }"
    "function args(){ var a = []; for (var i = 0; i < arguments.length; i++)"
    " a.push(typeof arguments[i] + ':' + arguments[i]); log.push(a.join('|')); }"
    "function note(){ outlet(0, 'm', 144, 60, 100); }"
    "function mehr(){ outlet(0, 'm', 0xC0, 5); outlet(0, 'm', 250); outlet(0, 'm');"
    " outlet(0, 'm', 1, 2, 3, 4); outlet(0, 7, 1); outlet(0, 'o3', 1); outlet(0, 'ui', 'bild', 2);"
    " outlet(1, 'taktgeber', 5); outlet(0, 'm', '0x90', 61.9, 300); }"
    "function aufgabe(ms){ new Task(function(){ log.push('lauf @' + __now); note(); }).schedule(ms); }"
    "function jetztMs(){ log.push('jetzt ' + __now); }"
    "var fein = new Task(function(){ fein.schedule(0.001); });"
    "function feinStart(){ fein.schedule(0); }"
    "function ewig(){ new Task(function(){ while(true){} }).schedule(1); }";

// Each call builds new strings, so a test may append to one text without touching another test's
// engine.
inline Texte standIn() { return {kDaten, kSchicht, kSkript}; }

} // namespace
