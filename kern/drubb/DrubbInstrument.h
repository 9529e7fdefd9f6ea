// The Drubb monophonic bass synthesiser engine.
#pragma once

#include "QivTarn.h"

#include <cstdint>
#include <memory>

namespace qivtarn {

// A parameter row: the shared head, then the kernel slot, whether the kernel
// gets the value in hundredths, the kind (0/1 number, 2 choice, 3 switch) and
// the null-terminated choice names.
struct DrubbZeile {
    ParamInfo kopf;
    int32_t slot;
    int32_t prozent;
    int32_t art;
    const char* const* wahl;
};

struct DrubbPaar {
    int32_t index;
    float wert; // plain units
};

// A factory sound: the parameters it sets; all others take their defaults.
struct DrubbPreset {
    const char* name;
    const char* kategorie;
    const DrubbPaar* paare;
    int32_t anzahl;
};

class DrubbInstrument : public Instrument {
public:
    virtual void setzeTempo(double bpm) = 0;
    virtual int anzahlPresets() const = 0;
    virtual const DrubbPreset* preset(int i) const = 0; // null outside the table
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;
    // Like rechne, and also the main filter's cutoff (Hz), damping and slope
    // flag for every sample.
    virtual void rechneSeite(float* L, float* R, int n, float* cutoff, float* daempfung, float* flanke) = 0;
};

std::unique_ptr<Instrument> macheDrubb();

namespace drubb {
constexpr int kAnzahlParam = 85;
constexpr int kAnzahlPresets = 136;
extern const DrubbZeile kZeilen[kAnzahlParam];
extern const DrubbPreset kPresets[kAnzahlPresets];
} // namespace drubb

} // namespace qivtarn
