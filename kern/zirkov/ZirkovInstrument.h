// The Zirkov drum-circle instrument: a script on a logic thread of its own
// decides every hit and writes it into a ring that the generated sound kernel
// plays on the audio thread.
#pragma once

#include "JsKontext.h"
#include "QivTarn.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qivtarn {

class ZirkovInstrument : public Instrument {
public:
    virtual void befehl(const char* name, const std::vector<JsWert>& args) = 0;
    virtual std::string anzeigeHole() = 0;
    virtual std::string dialogeHole() = 0;
    virtual void busEin(const std::vector<JsWert>& nachricht) = 0;
    virtual std::string zustandHole() const = 0;
    virtual void zustandSetze(const std::string& text) = 0;
    virtual std::string sampleWunschHole() = 0;
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;
    virtual void ladePreset(int i) = 0;
    // Patterns carry no parameter values; the generic adapter asks for rows.
    const PresetInfo* preset(int) const { return nullptr; }
    virtual int paramIndex(const char* id) const = 0;
    virtual void logikSchritt(double ms) = 0;
    virtual int jsFehler() const = 0;
    virtual std::string letzterFehler() const = 0;
    virtual std::string auswerten(const char* ausdruck) = 0;
    virtual int midiAnzahl() const = 0;
    // Rendering offline: the script's clock follows the rendered samples and
    // each block waits for the script to have reached its end.
    virtual void setzeOffline(bool) {}
    // Offline: waits until the script has run up to the end of the next n
    // samples; rechne waits the same way, so a caller may wait first.
    virtual void offlineWarten(int) {}

    // Offline, run on the logic thread after each block's script work and
    // before the block goes on: the owner serves the script's sample wishes
    // there, so they are in place at the same point of every render.
    std::function<void()> offlineDienst;

    // Every message the script sends on its bus outlet.
    std::function<void(const std::vector<JsWert>&)> busAus;
};

// The script texts an engine loads after the shim. Null text: that load fails.
struct ZirkovTexte {
    const char* zusatz = nullptr;
    std::size_t zusatzLaenge = 0;
    const char* skript = nullptr;
    std::size_t skriptLaenge = 0;
};

// The table every new engine reads; the embedded texts unless replaced.
// Replace it only while no engine is being constructed.
ZirkovTexte& zirkovTexte();
ZirkovTexte zirkovTexteEingebaut();

std::unique_ptr<ZirkovInstrument> macheZirkovInstrument(int slot, bool logik);
std::unique_ptr<ZirkovInstrument> macheZirkov();

} // namespace qivtarn
