#include "dev_quillon.h"

#include "KernAdapter.h"
#include "QuillonInstrument.h"

#include <atomic>
#include <cstring>

namespace qivvst {

namespace {

constexpr int kErsterSlot = 37;
constexpr int kLetzterSlot = 868;

// The 832 slot weights have no host parameter and change only through
// presets, so the state text records which preset's weights are in force;
// restoring it re-applies those rows. Program changes arrive on the thread of
// the program call; the index crosses to the audio thread by an atomic and
// the engine takes it at the start of the next block.
class K_quillon final : public KernInstrumentT<qivtarn::QuillonInstrument, qivtarn::Instrument> {
public:
    using KernInstrumentT::KernInstrumentT;

    bool hatFolge() const override { return true; }
    void setzeTonart(int, const float*, int, float, double a4) override { engine->setzeKammerton(a4); }

    bool paramVersteckt(int i) const override
    {
        const qivtarn::ParamInfo* z = engine->param(i);
        return z != nullptr && quillonSlotId(z->id);
    }

    void ladePreset(int i) override
    {
        if (i < 0 || i >= engine->anzahlPresets()) return;
        slotPreset.store(i);
        wartendVoll.store(i);
    }

    std::string zustand() const override
    {
        const int p = slotPreset.load();
        if (p >= 0) return "{\"tb\":" + std::to_string(p) + "}";
        return engine->zustand();
    }

    void setzeZustand(const std::string& t) override
    {
        const int p = quillonSlotPreset(t);
        if (p >= 0 && p < engine->anzahlPresets()) {
            slotPreset.store(p);
            wartendSlots.store(p);
            return;
        }
        if (t.size() > 4096) return;
        slotPreset.store(-1);
        engine->setzeZustand(t);
    }

    void rechne(float* l, float* r, int n) override
    {
        const int voll = wartendVoll.exchange(-1);
        if (voll >= 0) engine->ladePreset(voll);
        const int slots = wartendSlots.exchange(-1);
        if (slots >= 0) {
            const qivtarn::PresetInfo* p = engine->preset(slots);
            if (p != nullptr && p->werte != nullptr && p->anzahl > kLetzterSlot)
                for (int k = kErsterSlot; k <= kLetzterSlot; ++k) engine->setzeParam(k, p->werte[k]);
        }
        engine->rechne(l, r, n);
    }

private:
    std::atomic<int> slotPreset{-1};
    std::atomic<int> wartendVoll{-1};
    std::atomic<int> wartendSlots{-1};
};

} // namespace

bool quillonSlotId(const char* id)
{
    if (id == nullptr || std::strncmp(id, "tb", 2) != 0 || id[2] == '\0') return false;
    for (const char* c = id + 2; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

int quillonSlotPreset(const std::string& t)
{
    // exactly {"tb":N} with N a decimal of at most three digits
    const std::string kopf = "{\"tb\":";
    if (t.size() < kopf.size() + 2 || t.compare(0, kopf.size(), kopf) != 0 || t.back() != '}') return -1;
    const size_t n = t.size() - kopf.size() - 1;
    if (n < 1 || n > 3) return -1;
    int v = 0;
    for (size_t i = kopf.size(); i < t.size() - 1; ++i) {
        if (t[i] < '0' || t[i] > '9') return -1;
        v = v * 10 + (t[i] - '0');
    }
    return v;
}

std::unique_ptr<Kern> macheKern_quillon()
{
    return std::make_unique<K_quillon>(qivtarn::macheQuillonInstrument());
}

} // namespace qivvst
