// The Dulvar struck-plate instrument: every key strikes the same plate; the
// key chooses where (low keys near the centre, high keys towards the rim),
// the velocity how hard.
#pragma once

#include "QivTarn.h"

#include <cstdint>
#include <memory>

namespace qivtarn {

class DulvarInstrument : public Instrument {
public:
    virtual int anzahlPresets() const = 0;
    virtual const PresetInfo* preset(int i) const = 0; // null outside 0..71
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    // allesAus, and the plate falls silent at once.
    virtual void leeren() = 0;

    // Read-only views for tests: a kernel's 21 inputs (eco false: the
    // 16-node kernel), the strike counter and the variation generator.
    virtual const double* kernEingaenge(bool eco) const = 0;
    virtual double schlagZaehler() const = 0;
    virtual uint32_t zufallsStand() const = 0;
};

std::unique_ptr<DulvarInstrument> macheDulvar();

constexpr int kDulvarAnzahlParam = 15;
constexpr int kDulvarAnzahlPresets = 72;
constexpr int kDulvarPresetWerte = 14; // presets leave "eco" alone

extern const ParamInfo kDulvarParam[kDulvarAnzahlParam];
// Kernel input each parameter feeds; -1: kept in the engine.
extern const int kDulvarKern[kDulvarAnzahlParam];
extern const PresetInfo kDulvarPresets[kDulvarAnzahlPresets];

} // namespace qivtarn
