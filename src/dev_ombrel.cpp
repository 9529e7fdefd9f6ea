#include "dev_ombrel.h"

#include "KernAdapter.h"
#include "OmbrelInstrument.h"

#include <algorithm>

namespace qivvst {

// Forwards everything to the engine; the device follows the Maestrel's key
// (steps, period, reference pitch) and the host transport.
class K_ombrel final : public KernInstrumentT<qivtarn::OmbrelInstrument, qivtarn::Instrument> {
public:
    using KernInstrumentT::KernInstrumentT;

    bool hatFolge() const override { return true; }
    void setzeTransport4(bool spielt, double tempo, double position, double viertelProTakt) override
    {
        engine->setzeTransport(spielt, tempo, position, viertelProTakt);
    }

    // The engine takes the last value of its list as the period, the bus
    // section lists the steps below it: the period is appended.
    void setzeTonart(int grund, const float* cents, int n, float periode, double a4) override
    {
        if (n >= 1 && periode > 0 && cents != nullptr) {
            float liste[128];
            const int m = std::min(n, 127);
            std::copy(cents, cents + m, liste);
            liste[m] = periode;
            engine->setzeSkala(grund, liste, m + 1);
        } else {
            engine->setzeSkala(grund, cents, n);
        }
        engine->setzeKammerton(a4);
    }

    // A program change also reaches the engine as a preset, so that the
    // drones' reference note is taken anew from the new first tune.
    void ladePreset(int i) override { engine->ladePreset(i); }
};

std::unique_ptr<Kern> macheKern_ombrel()
{
    return std::make_unique<K_ombrel>(qivtarn::macheOmbrelInstrument());
}

} // namespace qivvst
