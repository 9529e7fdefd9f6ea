/*
 * Runs script texts in a context of their own and moves a virtual clock that no real time drives.
 * The constructor wires the callbacks into the public lists and then loads shim and texts, bis()
 * steps from one due task to the next, and ruf() calls in between at the time reached. All of them
 * share jetzt_, which is copied into the script's __now before script code runs, so both sides
 * agree on the time.
 */
#include "SkriptBank.h"

#include "Einb.h"
#include "JsZeitlimit.h"

namespace qivtest {

SkriptBank::SkriptBank(const std::vector<SkriptText>& texte) : SkriptBank(texte, Wahl()) {}

SkriptBank::SkriptBank(const std::vector<SkriptText>& texte, const Wahl& wahl)
{
    gruppe_ = JSContextGroupCreate();
    qivtarn::setzeSkriptGrenze(gruppe_);
    k_ = std::make_unique<qivtarn::JsKontext>(gruppe_, wahl.kontextNr, wahl.busAusgang, wahl.midiAusgang);
    // The callbacks are set before anything is loaded, so errors and messages from the loading
    // itself are collected too.
    k_->nachFehler = [this](const std::string& t) { fehler.push_back(t); };
    k_->nachMidi = [this](int a, int b, int c) { midi.push_back({jetzt_, a, b, c}); };
    k_->nachBus = [this](const std::vector<qivtarn::JsWert>& l) { bus.push_back(l); };
    k_->nachEditor = [this](const std::vector<qivtarn::JsWert>& l) { editor.push_back(l); };
    // Starts as true, so a bench without shim and texts counts as loaded. After the first text
    // that fails, the rest are skipped.
    geladen_ = true;
    if (wahl.shim) {
        geladen_ = k_->laden(qivtarn::einb::shim_js, qivtarn::einb::shim_js_len, "shim.js");
        k_->setzeZahl("__rs", wahl.seed);
    }
    k_->setzeZahl("__now", 0);
    for (const auto& t : texte)
        if (geladen_)
            geladen_ = k_->laden(t.text.data(), t.text.size(), t.name.c_str());
}

SkriptBank::~SkriptBank()
{
    // Members are destroyed only after this body, so without the reset the group would be released
    // while its context still existed.
    k_.reset();
    JSContextGroupRelease(gruppe_);
}

void SkriptBank::bis(double ms)
{
    // Bounded like the engines' loop, so a broken script cannot hold a test.
    for (int runde = 0; runde < 1000000; ++runde) {
        const double m = k_->naechsteAufgabe();
        // Written as negated comparisons so that NaN ends the loop too, as does the -1 for no
        // task.
        if (!(m >= 0) || !(m <= ms))
            break;
        // An overdue task runs at the current time; the clock does not go back to its due time.
        if (m > jetzt_)
            jetzt_ = m;
        k_->setzeZahl("__now", jetzt_);
        if (!k_->laufeAufgaben(jetzt_))
            break;
    }
    if (ms > jetzt_)
        jetzt_ = ms;
    k_->setzeZahl("__now", jetzt_);
}

bool SkriptBank::ruf(const char* name, const std::vector<qivtarn::JsWert>& args)
{
    k_->setzeZahl("__now", jetzt_);
    return k_->ruf(name, args);
}

} // namespace qivtest
