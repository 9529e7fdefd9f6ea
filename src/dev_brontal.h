// The Brontal device kernel: the modal instrument in the chain, linked to a
// guitar-chord generator of the same host through its articulation hub.
#pragma once

#include "BrontalInstrument.h"
#include "Kern.h"
#include "KernAdapter.h"
#include "PanthalHubs.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_brontal = "brontal";
inline constexpr const char* kGeraeteName_brontal = "Brontal";

// Forwards to the engine; before every note and block it hands over the link
// state that the chord generator keeps in the host's hub.
class K_brontal final : public KernInstrumentT<qivtarn::BrontalInstrument, qivtarn::Instrument> {
public:
    K_brontal() : KernInstrumentT(qivtarn::macheBrontalInstrument()), hub(RaskelHub::aktuell())
    {
        link = dynamic_cast<qivtarn::BrontalRaskelLink*>(engine.get());
        if (link != nullptr) link->setzeArtikulationsQuelle(&K_brontal::holeArtAusHub, this);
    }

    void rechne(float* l, float* r, int n) override
    {
        vorDemAufruf();
        engine->rechne(l, r, n);
    }
    void note(const qivtarn::Note& n) override
    {
        vorDemAufruf();
        engine->note(n, 0);
    }

    bool ganz(int i) const override
    {
        const qivtarn::ParamInfo* p = engine->param(i);
        if (p == nullptr || p->id == nullptr || i < 0 || i >= engine->anzahlParam()) return false;
        for (const char* id : {"g_eco", "voices", "body", "exc", "cab"})
            if (std::strcmp(p->id, id) == 0) return true;
        return false;
    }

    // The processor calls this on the message thread while the engine's
    // values are read on the audio thread: the engine loads the row at the
    // start of its next call there. Damp, Snap, Drive and Cabinet go back to
    // the host as the zeros the engine sets, so host and project agree.
    void ladePreset(int i) override
    {
        if (i < 0 || i >= engine->anzahlPresets()) return;
        angefordert.store(i, std::memory_order_release);
        if (paramEcho)
            for (const char* id : {"damp", "snap", "drive", "cab"}) {
                const int k = engine->paramIndex(id);
                if (k >= 0) paramEcho(k, 0.0f);
            }
    }

    static bool holeArtAusHub(void* kontext, int tonhoehe, qivtarn::RaskelArtikulation& aus)
    {
        auto* k = static_cast<K_brontal*>(kontext);
        if (k == nullptr || k->hub == nullptr || k->hub->verbunden != 1) return false;
        RaskelEintrag e;
        if (!k->hub->nimm(tonhoehe, e)) return false;
        aus.saite = e.saite;
        aus.chuck = e.chuck != 0;
        aus.palmMute = e.daempfung != 0;
        aus.hammer = e.hammer != 0;
        aus.posFaktor = e.werte[0];
        aus.posVersatz = e.werte[1];
        aus.haerteVersatz = e.werte[2];
        aus.material = e.werte[3];
        aus.decayFaktor = e.werte[4];
        aus.decay = e.werte[5];
        aus.steife = e.werte[6];
        aus.toneVersatz = e.werte[7];
        aus.glide = e.werte[8];
        aus.burstGain = e.werte[9];
        aus.daempfung = e.werte[10];
        aus.pan = e.pan;
        aus.valid = 1;
        return true;
    }

    int64_t letzteGeneration = 0;

private:
    void vorDemAufruf()
    {
        const int p = angefordert.exchange(-1, std::memory_order_acq_rel);
        if (p >= 0) engine->ladePreset(p);
        if (link == nullptr) return;
        if (hub != nullptr && hub->verbunden == 1) {
            const int64_t g = hub->anschlaege.load(std::memory_order_acquire);
            const bool geaendert = g != letzteGeneration;
            letzteGeneration = g;
            link->setzeRaskelLink(true, hub->body, hub->drive, hub->tight, geaendert);
        } else {
            link->setzeRaskelLink(false, 0, 0, 0, false);
        }
    }

    std::shared_ptr<RaskelHub> hub;
    qivtarn::BrontalRaskelLink* link = nullptr;
    std::atomic<int> angefordert {-1};
};

std::unique_ptr<Kern> macheKern_brontal();

} // namespace qivvst
