// The Brontal modal instrument: String, Membrane, Plate and Bell bodies and a
// guitar string, six voices with eight tail slots, a cabinet stage.
#pragma once

#include "QivTarn.h"

#include <cstdint>
#include <memory>

namespace qivtarn {

// One guitar note's articulation from a linked chord generator. Negative
// material, decay, stiffness and damping mean "use the parameter".
struct RaskelArtikulation {
    uint8_t valid = 0;
    uint8_t saite = 0;          // string 0..5, 0 lowest; above 5 counts as 5
    bool chuck = false;
    bool palmMute = false;
    bool hammer = false;
    float posFaktor = 1;
    float posVersatz = 0;
    float haerteVersatz = 0;
    float material = -1;
    float decayFaktor = 1;
    float decay = -1;           // ms
    float steife = -1;
    float toneVersatz = 0;
    float glide = 0;            // hundredths of a semitone
    float burstGain = 0.2f;
    float daempfung = -1;
    float pan = 0;              // -1 .. 1
};

class BrontalInstrument : public Instrument {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;   // "" outside the table
    virtual const PresetInfo* preset(int i) const = 0; // null outside the table
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;
};

// Side interface of the engine for the chord-generator link, found by
// dynamic_cast from the instrument.
class BrontalRaskelLink {
public:
    using Quelle = bool (*)(void* kontext, int tonhoehe, RaskelArtikulation& aus);
    virtual ~BrontalRaskelLink() = default;
    virtual void setzeRaskelLink(bool verbunden, int kabinett, float drive, float tight, bool geaendert) = 0;
    virtual void setzeArtikulationsQuelle(Quelle quelle, void* kontext) = 0;
};

std::unique_ptr<BrontalInstrument> macheBrontalInstrument();
std::unique_ptr<BrontalInstrument> macheBrontal();

} // namespace qivtarn
