// The Zephal script in a bare script context on virtual time: the real shim,
// a small stand-in for the device's host layer (display objects recorded in
// __anz, parameter echoes as "set" messages) and the script's parts in load
// order. The driver plays the kernel: "pos" every 10 ms, tasks run by hand.
#pragma once

#include "Einb.h"
#include "JsKontext.h"
#include "JsZeitlimit.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace zephaltest {

const char* const kWirt = R"JS(
var __anz = [];
this.patcher = { filepath: "", getnamed: function (name) {
    return { valid: true, getvalueof: function () { return undefined; },
             message: function () { __anz.push([name].concat(Array.prototype.slice.call(arguments))); } };
} };
function __art(ziel, wort) { return __anz.filter(function (a) { return a[0] === ziel && a[1] === wort; }); }
)JS";

const char* const kAuslass2 = R"JS(
var __o2 = [], __o2Host = outlet;
outlet = function (n) {
    if (n === 2) { __o2.push(Array.prototype.slice.call(arguments, 1)); return; }
    Function.prototype.apply.call(__o2Host, null, arguments);
};
)JS";

struct Note {
    double ms;
    int status, key, vel;
};

struct Skript {
    JSContextGroupRef gruppe;
    qivtarn::JsKontext* k;
    std::vector<Note> midi;
    double ms = 0;     // virtual clock
    double bpm = 120;
    double beat0 = 0;  // transport beat at startMs
    double startMs = 0;
    bool spielt = false;

    // The whole device script over the device's own host layer, as the
    // kernel loads it; a chain model (JSON text) arrives before "bang".
    struct Ganz {
        std::string kette;
    };
    explicit Skript(const Ganz& g) : gruppe(JSContextGroupCreate())
    {
        qivtarn::setzeSkriptGrenze(gruppe);
        k = new qivtarn::JsKontext(gruppe, 400, 1, 0);
        k->nachMidi = [this](int a, int b, int c) { midi.push_back({ ms, a, b, c }); };
        for (const char* t : { "shim_js", "zephal_zusatz_js", "zephal_js" }) lade(t);
        if (!g.kette.empty()) ruf("__kette", { g.kette });
        ruf("tempo", { bpm });
    }
    // The start: "bang", then 400 ms for the start sequence and the scan.
    void starte(double nachMs = 600)
    {
        ruf("bang");
        bis(ms + nachMs);
    }

    // mitPolen: the pole part joins and outlet 2's words are kept in __o2.
    explicit Skript(bool mitPolen = false) : gruppe(JSContextGroupCreate())
    {
        qivtarn::setzeSkriptGrenze(gruppe);
        k = new qivtarn::JsKontext(gruppe, 400, 1, 0);
        k->nachMidi = [this](int a, int b, int c) { midi.push_back({ ms, a, b, c }); };
        lade("shim_js");
        laden(kWirt, "wirt");
        for (const char* t : { "zephal_kreis_js", "zephal_noten_js", "zephal_planer_js", "zephal_befehle_js" })
            lade(t);
        if (mitPolen) {
            lade("zephal_pole_js");
            laden(kAuslass2, "auslass2");
        }
        ruf("tempo", { bpm });
        ruf("bang");
    }
    ~Skript()
    {
        delete k;
        JSContextGroupRelease(gruppe);
    }
    Skript(const Skript&) = delete;
    Skript& operator=(const Skript&) = delete;

    void laden(const std::string& text, const char* name)
    {
        if (!k->laden(text.data(), text.size(), name))
            throw std::runtime_error(std::string("load failed: ") + name + " " + k->fehlerLog);
    }
    void lade(const char* name)
    {
        std::size_t n = 0;
        const char* t = qivtarn::einb::finde(name, n);
        if (t == nullptr)
            throw std::runtime_error(std::string("no text ") + name);
        laden(std::string(t, n), name);
    }
    std::string js(const std::string& a)
    {
        k->setzeZahl("__now", ms);
        return k->auswerten(a.c_str());
    }
    double zahl(const std::string& a) { return std::atof(js(a).c_str()); }
    void ruf(const char* f, const std::vector<qivtarn::JsWert>& a = {})
    {
        k->setzeZahl("__now", ms);
        k->ruf(f, a);
    }
    double beatBei(double t) const { return spielt ? beat0 + (t - startMs) / 1000.0 * bpm / 60.0 : beat0; }
    void start(double beat = 0)
    {
        beat0 = beat;
        startMs = ms;
        spielt = true;
        ruf("pos", { beat });
        ruf("run", { 1 });
    }
    // The transport jumps to beat b while playing.
    void springe(double b)
    {
        beat0 = b;
        startMs = ms;
        ruf("pos", { b });
    }
    // Virtual time runs on in 1 ms steps; the kernel's "pos" every 10 ms.
    void bis(double ende)
    {
        while (ms < ende) {
            ms += 1;
            k->setzeZahl("__now", ms);
            if (spielt && static_cast<long long>(ms) % 10 == 0)
                k->ruf("pos", { beatBei(ms) });
            k->laufeAufgaben(ms);
        }
    }
    void p(const char* id, double v) { ruf("p", { id, v }); }
};

} // namespace zephaltest
