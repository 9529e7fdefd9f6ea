/*
 * Turns the reverb's sparse preset rows into full vectors once, at construction, and passes key
 * changes on as shift steps. Both key calls end in the engine's setzeFolge, so the later one
 * decides.
 */
#include "dev_ruckvel.h"

#include "KernAdapter.h"
#include "RuckvelEffekt.h"

#include <cstring>
#include <limits>
#include <vector>

namespace qivvst {

namespace {

// Presets as full parameter vectors: what a row does not set stays NaN, so
// loading a preset leaves "limit" and "follow" alone.
class K_ruckvel final : public KernEffektT<qivtarn::RuckvelEffekt> {
public:
    K_ruckvel() : KernEffektT(qivtarn::macheRuckvel())
    {
        const int nParam = engine->anzahlParam();
        for (int i = 0; i < engine->anzahlPresets(); ++i) {
            std::vector<float> v(size_t(nParam), std::numeric_limits<float>::quiet_NaN());
            const qivtarn::RuckvelPreset* p = engine->preset(i);
            for (int k = 0; k < p->anzahl; ++k) {
                const auto& w = p->werte[k];
                // Rows with an index outside the parameter list are skipped; if an index occurs
                // twice, the later value stays.
                if (w.index >= 0 && w.index < nParam) v[size_t(w.index)] = w.wert;
            }
            presetVektoren.push_back(std::move(v));
        }
    }

    int anzahlPresets() const override { return int(presetVektoren.size()); }
    const char* presetName(int i) const override { return engine->preset(i)->name; }
    const float* presetWerte(int i, int& n) const override
    {
        n = int(presetVektoren[size_t(i)].size());
        // The vectors do not change after construction, so the pointer stays valid for the
        // kernel's life. The index must be below anzahlPresets().
        return presetVektoren[size_t(i)].data();
    }
    bool hatFolge() const override { return true; }
    void setzeFolge(bool an, int, int) override
    {
        int n = 0;
        // Without a transmitted key the steps come from durCents, with a period of 1200 cents.
        const float* dur = durCents(n);
        engine->setzeFolge(an, dur, n, 1200.0f);
    }
    void setzeTonart(int, const float* cents, int n, float periode, double) override
    {
        // A transmitted key switches following on, whatever setzeFolge said before.
        engine->setzeFolge(true, cents, n, periode);
    }
    bool ganz(int i) const override
    {
        if (i < 0 || i >= engine->anzahlParam()) return false;
        const qivtarn::ParamInfo* p = engine->param(i);
        return (std::strcmp(p->id, "follow") == 0 || std::strcmp(p->id, "limit") == 0);
    }

private:
    std::vector<std::vector<float>> presetVektoren;
};

} // namespace

std::unique_ptr<Kern> macheKern_ruckvel() { return std::make_unique<K_ruckvel>(); }

} // namespace qivvst
