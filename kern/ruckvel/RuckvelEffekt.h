// The Ruckvel reverb engine: a feedback-delay-network reverb with nonlinear
// stages in the loop, shimmer, freeze and ducking, around the generated kernel.
#pragma once

#include "QivTarn.h"

#include <cstdint>
#include <memory>

namespace qivtarn {

// A parameter row: the shared head, the kernel slot (-1: never reaches the
// kernel), the kind (1 continuous, 2 choice, 3 switch) and the choice names.
struct RuckvelParam {
    ParamInfo kopf;
    int32_t slot;
    int32_t art;
    const char* const* wahl; // null-terminated; null for continuous rows
};

struct RuckvelPaar {
    int32_t index;
    float wert;
};

// A factory preset: (parameter index, value) pairs for every parameter except
// "limit" and "follow".
struct RuckvelPreset {
    const char* name;
    const char* kategorie;
    const RuckvelPaar* werte;
    int32_t anzahl;
    int32_t reserviert;
};

class RuckvelEffekt : public Effekt {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;
    virtual const char* presetKategorie(int i) const = 0;
    virtual const RuckvelPreset* preset(int i) const = 0;
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual const char* const* paramEnum(int i) const = 0;
    // Snap the shift interval to a scale (cents above the root, n values) or
    // stop following when `an` is false or the scale gives no period.
    virtual void setzeFolge(bool an, const float* cents, int n, float periode) = 0;
    virtual double shiftWirksam() const = 0;
};

std::unique_ptr<RuckvelEffekt> macheRuckvel();
std::unique_ptr<RuckvelEffekt> macheRuckvelEffekt();

} // namespace qivtarn
