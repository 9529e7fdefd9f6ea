#include "dev_harlume.h"

#include "Dateien.h"
#include "HarlumeInstrument.h"
#include "KernAdapter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace qivvst {

namespace {

// Program changes and state restores arrive on the thread that calls them,
// while the audio thread renders. The new table is prepared there and handed
// over in one slot: the audio thread takes it at the start of its next block
// (never waiting), and the caller waits only while a block is copying it out.
class K_harlume final : public KernInstrumentT<qivtarn::HarlumeInstrument, qivtarn::Instrument> {
public:
    explicit K_harlume(std::unique_ptr<qivtarn::HarlumeInstrument> e) : KernInstrumentT(std::move(e))
    {
        start = engine->tabellenStart();
        const int n = engine->anzahlParam() - start;
        kopie.resize(size_t(n > 0 ? n : 0));
        for (size_t i = 0; i < kopie.size(); ++i) kopie[i] = engine->param(start + int(i))->start;
        fach.tabelle.resize(kopie.size());
    }
    ~K_harlume() override
    {
        kopie.clear();
        engine.reset();
    }

    bool hatFolge() const override { return true; }
    bool paramVersteckt(int i) const override { return i >= start; }
    void setzeTonart(int, const float*, int, float, double a4) override { engine->setzeKammerton(a4); }

    std::string zustand() const override
    {
        std::lock_guard<std::mutex> g(sperre);
        return hexAus(kopie);
    }

    void setzeZustand(const std::string& t) override
    {
        std::vector<float> neu(kopie.size(), 0.0f);
        if (!hexEin(t, neu)) return;
        // a NaN or infinity is no table value: such a text is corrupt, and the
        // copy keeps what the engine's rows keep (values within their range)
        for (size_t i = 0; i < neu.size(); ++i) {
            if (!std::isfinite(neu[i])) return;
            const qivtarn::ParamInfo* z = engine->param(start + int(i));
            neu[i] = neu[i] < z->min ? z->min : (neu[i] > z->max ? z->max : neu[i]);
        }
        std::lock_guard<std::mutex> g(sperre);
        kopie = neu;
        reiche(-1);
    }

    void ladePreset(int i) override
    {
        if (i < 0 || i >= engine->anzahlPresets()) return;
        const qivtarn::HarlumePresetInfo* p = engine->preset(i);
        if (p == nullptr) return;
        std::lock_guard<std::mutex> g(sperre);
        if (p->tabelle != nullptr) {
            const size_t n = std::min(kopie.size(), size_t(p->tabAnzahl > 0 ? p->tabAnzahl : 0));
            for (size_t k = 0; k < n; ++k) kopie[k] = p->tabelle[k];
        }
        reiche(i);
    }

    void rechne(float* l, float* r, int n) override
    {
        int erwartet = kBereit;
        if (fach.zustand.compare_exchange_strong(erwartet, kLesend, std::memory_order_acquire)) {
            if (fach.preset >= 0) engine->ladePreset(fach.preset);
            for (size_t k = 0; k < fach.tabelle.size(); ++k) engine->setzeParam(start + int(k), fach.tabelle[k]);
            fach.zustand.store(kLeer, std::memory_order_release);
        }
        engine->rechne(l, r, n);
    }

private:
    enum : int { kLeer = 0, kSchreibend = 1, kBereit = 2, kLesend = 3 };

    // Under the lock: the copy goes into the slot for the next block.
    void reiche(int preset)
    {
        for (;;) {
            int z = fach.zustand.load(std::memory_order_acquire);
            if (z != kLesend && fach.zustand.compare_exchange_weak(z, kSchreibend, std::memory_order_acquire)) break;
            std::this_thread::yield();
        }
        fach.preset = preset;
        std::copy(kopie.begin(), kopie.end(), fach.tabelle.begin());
        fach.zustand.store(kBereit, std::memory_order_release);
    }

    struct Fach {
        std::atomic<int> zustand{kLeer};
        int preset = -1;
        std::vector<float> tabelle;
    };

    int start = 40;
    mutable std::mutex sperre;
    std::vector<float> kopie;
    Fach fach;
};

} // namespace

std::unique_ptr<Kern> macheKern_harlume()
{
    return std::make_unique<K_harlume>(qivtarn::macheHarlumeInstrument());
}

} // namespace qivvst
