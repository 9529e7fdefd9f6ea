// The Hallorn resonator bank: the input strikes four tuned bodies that sit on
// steps of the current scale and climb it on hits or on a tempo grid.
#pragma once

#include "QivTarn.h"

#include <cstdint>
#include <memory>

namespace qivtarn {

// A parameter row: the shared head, the kind (0 whole number, 1 continuous,
// 2 choice) and the choice names (null-terminated; null without choices).
struct HallornParam {
    ParamInfo kopf;
    int32_t art;
    const char* const* wahl;
};

class HallornEffekt : public Effekt {
public:
    virtual int anzahlPresets() const = 0;
    virtual const char* presetName(int i) const = 0;
    virtual const char* presetKategorie(int i) const = 0;
    virtual const PresetInfo* preset(int i) const = 0;
    virtual void ladePreset(int i) = 0;
    virtual int paramIndex(const char* id) const = 0;
    virtual const char* const* enumNamen(int i) const = 0;
    virtual void setzeTonart(int grundton, const float* cents, int n, float periode) = 0;
    virtual void setzeTonart(int grundton, const int* stufen, int n) = 0;
    virtual void setzeKammerton(double hz) = 0;
    virtual void setzeTransport(bool spielt, double tempo, double position, double viertelProTakt) = 0;
    virtual void ruecksetzeZaehler() = 0;
    virtual double stimmeHz(int v) const = 0;

    using Effekt::setzeTransport;
};

std::unique_ptr<HallornEffekt> macheHallornEffekt();
std::unique_ptr<HallornEffekt> macheHallorn();

} // namespace qivtarn
