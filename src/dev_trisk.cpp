#include "dev_trisk.h"

#include "KernAdapter.h"
#include "TriskInstrument.h"

#include <string>

namespace qivvst {

namespace {

// Forwards everything to the engine; the device follows the key for its
// scale (steps and period), keeps the host transport for the gesture loop and
// saves the gesture as its state text.
class K_trisk final : public KernInstrumentT<qivtarn::TriskInstrument, qivtarn::Instrument> {
public:
    using KernInstrumentT::KernInstrumentT;

    bool hatFolge() const override { return true; }
    std::string zustand() const override { return engine->gesteText(); }
    void setzeZustand(const std::string& text) override { engine->setzeGesteText(text); }
    void setzeTransport4(bool spielt, double tempo, double position, double viertelProTakt) override
    {
        engine->setzeTransport(spielt, tempo, position, viertelProTakt);
    }
    // The engine wants the period as the last value of the list.
    void setzeTonart(int grund, const float* cents, int n, float periode, double) override
    {
        if (n >= 1 && periode > 0 && cents != nullptr) {
            float w[65];
            const int k = n < 64 ? n : 64;
            for (int i = 0; i < k; ++i) w[i] = cents[i];
            w[k] = periode;
            engine->setzeSkala(grund, w, k + 1);
        } else {
            engine->setzeSkala(grund, cents, n);
        }
    }
};

} // namespace

std::unique_ptr<Kern> macheKern_trisk() { return std::make_unique<K_trisk>(qivtarn::macheTriskInstrument()); }

} // namespace qivvst
