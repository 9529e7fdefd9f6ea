// The Slabbe plate effect engine: the chain's audio, summed and saturated,
// drives the plate kernel; the two pickups mixed with the dry signal replace
// the audio. The plate can follow the key's root.
#pragma once

#include "QivTarn.h"

#include <memory>

namespace qivtarn {

class SlabbeEffekt : public Effekt {
public:
    virtual int anzahlPresets() const = 0;
    virtual const PresetInfo* preset(int i) const = 0; // null outside 0..71
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    // note < 0: following off. Any thread.
    virtual void setzeFolge(int note, float cents) = 0;
    virtual double tuneWirksam() const = 0;
    // Read-only view of a kernel's 21 inputs (eco false: the 16-node kernel), for tests.
    virtual const double* kernEingaenge(bool eco) const = 0;
    // Current drive, dry and wet gains, for tests.
    virtual void gewichte(double& drive, double& trocken, double& nass) const = 0;
};

std::unique_ptr<SlabbeEffekt> macheSlabbe();

// tanh of x[0..n) in place through the C library's vector tanh, within a few
// ulp of the scalar call at a quarter of its cost, as the engine saturates a
// piece's plate input. vierBreit asks for the four-lane form, taken only where
// the CPU has AVX2 (the engine always asks; the tests check both forms).
void slabbeTanhReihe(double* x, int n, bool vierBreit);

constexpr int kSlabbeAnzahlParam = 12;
constexpr int kSlabbeAnzahlPresets = 72;
constexpr int kSlabbePresetWerte = 11; // presets leave "eco" alone

extern const ParamInfo kSlabbeParam[kSlabbeAnzahlParam];
// Kernel input each parameter feeds; -1: kept in the engine.
extern const int kSlabbeKern[kSlabbeAnzahlParam];
extern const PresetInfo kSlabbePresets[kSlabbeAnzahlPresets];

} // namespace qivtarn
