// One input of the script fuzzer: outside bytes as a state text, as call
// arguments, as a cents list, as a value name and as a script text. Nothing
// may crash, and a valid UTF-8 text must reach the script unchanged.
#pragma once

#include "JsKontext.h"
#include "JsZeitlimit.h"
#include "QivMotorSeq.h"
#include "StandIn.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

bool gueltigesUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                                     : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (std::size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

// Returns an empty text when all held, else what went wrong.
std::string fuzzEinmal(const uint8_t* daten, std::size_t laenge)
{
    // Built once, a context per input would cost more than the checks; torn
    // down at exit, so that the leak check sees every script object go.
    struct Dauer {
        Texte texte = standIn();
        std::unique_ptr<qivvst::QivMotorSeq> motor;
        JSContextGroupRef gruppe = JSContextGroupCreate();
        Dauer() : motor(std::make_unique<qivvst::QivMotorSeq>(texte.q()))
        {
            qivtarn::setzeSkriptGrenze(gruppe);
            motor->js("var gespeichert = null; __setzeZustand = function(t){ gespeichert = t; };");
        }
        ~Dauer() { JSContextGroupRelease(gruppe); }
    };
    static Dauer dauer;
    qivvst::QivMotorSeq* motor = dauer.motor.get();
    JSContextGroupRef gruppe = dauer.gruppe;

    const std::string s(reinterpret_cast<const char*>(daten), laenge);
    motor->setzeZustand(s);
    if (gueltigesUtf8(s) && s.find('\0') == std::string::npos && motor->js("gespeichert") != s)
        return "the state text changed on its way into the script";

    std::vector<std::string> woerter;
    std::size_t a = 0;
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == '\x1f') {
            woerter.push_back(s.substr(a, i - a));
            a = i + 1;
        }
    motor->rufe("args", woerter);
    motor->skalaName(s);
    motor->wert(s);
    motor->rechneBis(motor->jetzt() + 480);
    motor->holeMidi();

    qivtarn::JsKontext k(gruppe, 9, 1, 0);
    k.nachMidi = [](int, int, int) {};
    k.nachBus = [](const std::vector<qivtarn::JsWert>&) {};
    k.laden(s.data(), s.size(), "fuzz.js");
    k.auswerten(s.c_str());
    // Tasks the script scheduled run as a sequencer runs them: a few steps, up to 10 ms.
    for (int i = 0; i < 4; ++i) {
        const double t = k.naechsteAufgabe();
        if (t < 0 || t > 10.0 || !std::isfinite(t))
            break;
        k.setzeZahl("__now", t);
        k.laufeAufgaben(t);
    }
    return {};
}

} // namespace
