// Script bench for tests of script devices: one context in a group of its
// own (with the engines' time limit), the shim and the given texts loaded in
// order, virtual time driven from the test, MIDI stamped with the virtual
// time it was sent at, and every error, bus and editor message collected.
#pragma once

#include "JsKontext.h"

#include <memory>
#include <string>
#include <vector>

namespace qivtest {

struct ZeitMidi {
    double ms;
    int status, daten1, daten2;
    bool operator==(const ZeitMidi& o) const
    {
        return ms == o.ms && status == o.status && daten1 == o.daten1 && daten2 == o.daten2;
    }
};

struct SkriptText {
    std::string name; // source name given to laden
    std::string text;
};

class SkriptBank {
public:
    struct Wahl {
        int kontextNr = 500;
        int busAusgang = 1;
        int midiAusgang = 0;
        double seed = 1;
        bool shim = true;
    };

    explicit SkriptBank(const std::vector<SkriptText>& texte);
    SkriptBank(const std::vector<SkriptText>& texte, const Wahl& wahl);
    ~SkriptBank();

    // All texts loaded without an exception.
    bool geladen() const { return geladen_; }
    qivtarn::JsKontext& kontext() { return *k_; }

    double jetzt() const { return jetzt_; }
    // Runs every task due up to ms, each at its own time; afterwards the
    // virtual time is ms (never earlier than before).
    void bis(double ms);
    // Calls a function at the current virtual time.
    bool ruf(const char* name, const std::vector<qivtarn::JsWert>& args = {});
    std::string wert(const char* ausdruck) { return k_->auswerten(ausdruck); }

    std::vector<ZeitMidi> midi;
    std::vector<std::string> fehler;
    std::vector<std::vector<qivtarn::JsWert>> bus;
    std::vector<std::vector<qivtarn::JsWert>> editor;

private:
    JSContextGroupRef gruppe_ = nullptr;
    std::unique_ptr<qivtarn::JsKontext> k_;
    bool geladen_ = false;
    double jetzt_ = 0;
};

} // namespace qivtest
