// The Hazz engine: a spectral freeze-and-snap effect around the generated
// tracker kernel. It owns the parameters and presets, the scale table, the
// key handed on from the host, the grid for every block, the level match of
// the resynthesis to the input, a click-free mute and the output limiter.
#pragma once

#include "QivTarn.h"

#include <cstdint>
#include <memory>

namespace qivtarn {

// A parameter row: the shared head, then its kind.
struct HazzParam {
    ParamInfo kopf;
    int32_t art; // 0 continuous, 1 whole-number steps, 2 on/off switch
};

// A factory preset: values for "frost" .. "skala".
struct HazzPreset {
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    float werte[11];
};

class HazzEffekt : public Effekt {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;
    // One record per thread, overwritten by the next call on that thread.
    virtual const PresetInfo& preset(int i) const = 0;
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual int paramArt(int i) const = 0;
    virtual int anzahlSkalen() const = 0;
    virtual const char* skalaName(int i) const = 0;
    virtual int skalaKategorie(int i) const = 0;
    virtual const float* skalaCents(int i, int& anzahl) const = 0;
    virtual int anzahlSkalaKategorien() const = 0;
    virtual const char* skalaKategorieName(int i) const = 0;
    // Publishes the followed key (steps above the root, period last), or
    // clears it with a null list and a negative count. Safe from any thread.
    virtual void setzeTonart(int root, const float* cents, int count, double offsetCents) = 0;
};

namespace hazz {
constexpr int kAnzahlParam = 14;
constexpr int kAnzahlPresets = 72;
constexpr int kPresetWerte = 11;
extern const HazzParam kParam[kAnzahlParam];
extern const HazzPreset kPresets[kAnzahlPresets];
} // namespace hazz

std::unique_ptr<HazzEffekt> macheHazzEffekt();
std::unique_ptr<HazzEffekt> macheHazz();

} // namespace qivtarn
