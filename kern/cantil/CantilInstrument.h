// The Cantil sung-voice ensemble as an instrument engine: the instrument
// operations followed by those for presets, key maps, singers and voice sets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QivTarn.h"

namespace qivtarn {

// Adds to the plain instrument what a caller needs to browse presets, show keys and singers, and
// manage voice sets, without seeing the engine class. Queries with several results return them
// through reference arguments beside the return value.
class CantilInstrument : public Instrument {
public:
    // What is known of one engine set (0 .. 16).
    struct SatzInfo {
        // The defaults describe an absent set: no takes, no keys, no singers, and a neutral gain
        // of 1.
        bool vorhanden = false;
        int32_t tonZahl = 0;
        int32_t tastenZahl = 0;
        int32_t saengerZahl = 0;
        bool saengerOk = false;
        double satzGain = 1.0;
        double pegelDb = 0;
        int64_t frames = 0;
        int32_t rate = 48000;
    };

    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int k) const = 0;
    virtual const PresetInfo* preset(int k) const = 0;
    virtual void ladePreset(int k) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;
    virtual int anzahlKategorien() const = 0;
    virtual const char* kategorie(int k) const = 0;
    // Keys go into the caller's array aus, whose capacity is max; von and bis take the key range.
    virtual int tastenKarte(int& von, int& bis, int* aus, int max) const = 0;
    virtual int anzahlSaenger() const = 0;
    virtual std::string saengerName(int i) const = 0;
    virtual std::string statusText() const = 0;
    virtual int stimmenZahl() const = 0;
    virtual float vokal() const = 0;
    virtual int gehalten() const = 0;
    virtual bool tasteGehalten(int taste) const = 0;
    virtual bool satzGeladen(int satz) const = 0;
    virtual int satzFrames(int satz) const = 0;
    virtual int64_t satzLaenge(int satz) const = 0;
    virtual std::string satzName(int satz) const = 0;
    // u counts user slots, of which Cantil keeps eight. samples is a bare pointer, so frames must
    // match the data behind it.
    virtual bool setzeUserSatz(int u, const std::string& name, const std::string& json, const float* samples,
                               int64_t frames, std::string& fehler) = 0;
    virtual void entferneUserSatz(int u) = 0;
    virtual bool satzInfo(int satz, SatzInfo& info) const = 0;
    virtual bool satzTaste(int satz, int taste, int& quelle, int& versatz) const = 0;
    virtual bool satzTon(int satz, int i, int& taste, int& start, int& laenge, int& halteStart, int& vokal,
                         int& saenger, double& periode) const = 0;
};

// The caller owns the engine and may destroy it through this base type, because the destructor is
// virtual.
std::unique_ptr<CantilInstrument> macheCantilInstrument();

} // namespace qivtarn
