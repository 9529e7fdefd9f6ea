// Following the Maestrel: the key of the current section at the block's
// position and the section changes that fall inside the block, to the frame.
#include "Processor.h"

#include "Kette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murv {

namespace {

constexpr int kBusZeile = 14;

// Every device of the texture role waits the same: the Surlow device has no
// place of its own in a stagger chain.
double staffelVerzoegerung(const qivvst::BusKanal& k)
{
    uint8_t wort[8];
    std::memcpy(wort, &k.basis, sizeof wort);
    if (wort[7] != 0x4B || (wort[6] >> 4) != 1) return 0.0;
    const int modus = wort[6] & 0x0F;
    if (modus != 1) return 0.0;
    return wort[Processor::busRolle()] * 0.25;
}

} // namespace

int Processor::busRolle()
{
    static const int rolle = std::clamp(qivvst::kette::ebeneVon("surlow"), 0, 5);
    return rolle;
}

void Processor::applySection(const qivvst::BusAbschnitt& e)
{
    Tuning t;
    float a4 = 440.0f;
    if (e.stufen >= 1 && e.stufen <= 72 && std::isfinite(e.periode) && e.periode > 0.0f) {
        t.count = e.stufen;
        t.root = std::clamp(e.grundton, 0, 11);
        t.period = e.periode * 0.01f;
        for (int k = 0; k < t.count; ++k) {
            // A step that is not a number would carry into every pitch of the scale.
            const float c = e.cents[k];
            t.steps[k] = std::isfinite(c) ? c * 0.01f : 0.0f;
        }
        const float bus = busKopie_.a4;
        if (std::isfinite(bus) && bus > 100.0f) a4 = bus;
    }
    engine_->setTuning(t, a4);
    busA4_ = a4;
}

int Processor::busRead(const Transport& t, int frames)
{
    const float wahl = engine_->values[kBusZeile];
    const int ch = std::isfinite(wahl) ? (int)std::clamp(wahl, 0.0f, 3.0f) : 0;
    // A channel whose sequence word has not moved since the last whole read
    // holds what the copy holds: 20 KB are not copied again for nothing.
    const bool unveraendert = bus_ != nullptr && busKopieGanz_ && ch == busKanal_
        && qivvst::busSeq(bus_->kanal[ch]) == busSeq_;
    if (!unveraendert && bus_ != nullptr) busKopieGanz_ = qivvst::busLesen(bus_->kanal[ch], busKopie_, busSeq_);
    // The Maestrel beats its heart outside the sequence word, every block:
    // the copy's heartbeat is as old as the content, the shared one is live.
    if (bus_ != nullptr && busKopieGanz_) {
        const bool warLebendig = busLebte_ && ch == busKanal_;
        busKanal_ = ch;
        busHerz_ = __atomic_load_n(&bus_->kanal[ch].herzschlag, __ATOMIC_ACQUIRE);
        // Offline the heartbeat's age says only how slow the render is: a channel
        // live at the last block stays live until the Maestrel clears it.
        busLebte_ = isNonRealtime() ? qivvst::busLebendigOffline(bus_->kanal[ch], qivvst::busJetztMs(), warLebendig)
                                    : qivvst::busJetztMs() - busHerz_ < qivvst::kBusLebendMs;
        if (busLebte_) {
            busOktave_ = qivvst::busOktave(*bus_, ch);
            const int anzahl = std::clamp(busKopie_.abschnittAnzahl, 0, qivvst::kBusAbschnitte);
            const double d = staffelVerzoegerung(busKopie_);
            // Entry 0 changes at its own start; only the later changes wait.
            auto beginn = [&](int j) { return busKopie_.abschnitte[j].start + (d > 0.0 && j > 0 ? d : 0.0); };
            const double q = t.beat + 1e-9;
            int k = 0;
            while (k < anzahl && q >= beginn(k)) ++k;
            applySection(k == 0 ? busKopie_.basis : busKopie_.abschnitte[k - 1]);

            if (!t.playing || frames <= 0 || !(t.bpm > 0.0) || k >= anzahl) return 0;
            const double spb = engine_->rate * 60.0 / t.bpm;
            int geplant = 0;
            for (int j = k; j < anzahl; ++j) {
                const double u = (beginn(j) - t.beat) * spb;
                if (!(u < frames)) break;
                const double stelle = std::clamp(u, 0.0, (double)(frames - 1));
                busPlan_[(size_t)geplant++] = {(int32_t)std::llround(stelle), (int32_t)j};
            }
            return geplant;
        }
    } else if (ch == busKanal_ && (qivvst::busJetztMs() - busHerz_ < qivvst::kBusLebendMs || (busLebte_ && isNonRealtime()))) {
        // The Maestrel is writing: keep the tuning for a while.
        if (bus_ != nullptr) busOktave_ = qivvst::busOktave(*bus_, ch);
        return 0;
    }
    busLebte_ = false;
    engine_->setTuning(Tuning{}, 440.0f);
    busOktave_ = 0;
    return 0;
}

} // namespace murv
