#include "dev_wexen.h"

#include "KernAdapter.h"
#include "Resampler.h"
#include "WexenInstrument.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qivvst {

namespace {

constexpr int kStueck = 1024; // longest piece of chain audio converted at once

// The engine's own "Run" row defaults to stopped; the host parameter starts
// it. The chain audio arrives at the host rate and the engine consumes it at
// 48000 Hz, so it is converted here first.
class K_wexen final : public KernInstrumentT<qivtarn::WexenInstrument, qivtarn::Instrument> {
public:
    explicit K_wexen(std::unique_ptr<qivtarn::WexenInstrument> e) : KernInstrumentT(std::move(e))
    {
        lauf = *engine->param(0);
        lauf.start = 1.0f;
    }
    ~K_wexen() override = default;

    const qivtarn::ParamInfo* param(int i) const override { return i == 0 ? &lauf : engine->param(i); }
    std::string zustand() const override { return engine->schnappschuesse(); }
    void setzeZustand(const std::string& text) override { engine->setzeSchnappschuesse(text); }

    std::string anzeige() const override
    {
        float a[33];
        if (engine->anzeigeDaten(a, 33) != 33) return {};
        return "{\"mask\":" + std::to_string(int(a[0])) + ",\"recall\":" + std::to_string(int(a[2])) + "}";
    }

    void setzeAbtastrate(double hostRate) override
    {
        umsetzen = std::isfinite(hostRate) && hostRate > 0.0 && hostRate != 48000.0;
        if (!umsetzen) return;
        wandler.init(kStueck, hostRate, 48000.0);
        const int raum = wandler.hoechstensAus(kStueck);
        zielL.assign(size_t(raum), 0.0f);
        zielR.assign(size_t(raum), 0.0f);
        nullen.assign(kStueck, 0.0f);
    }

    void eingang(const float* l, const float* r, int n) override
    {
        if (!umsetzen) {
            engine->eingang(l, r, n);
            return;
        }
        if (n <= 0) return;
        // Same rules for missing channels as the engine's own input.
        for (int pos = 0; pos < n; pos += kStueck) {
            const int k = std::min(kStueck, n - pos);
            const float* el = l ? l + pos : nullen.data();
            const float* er = r ? r + pos : (l ? l + pos : nullen.data());
            const int m = wandler.push(el, er, k, zielL.data(), zielR.data(), int(zielL.size()));
            engine->eingang(zielL.data(), zielR.data(), m);
        }
    }

private:
    qivtarn::ParamInfo lauf{};
    bool umsetzen = false;
    Resampler wandler;
    std::vector<float> zielL, zielR, nullen;
};

} // namespace

std::unique_ptr<Kern> macheKern_wexen()
{
    return std::make_unique<K_wexen>(qivtarn::macheWexen());
}

} // namespace qivvst
