// Shared fixture of the Ombrel chain tests: a private bus the test writes as
// the Maestrel would (one key for the whole song), and pitch measurement.
#pragma once

#include "../gemeinsam/Tonhoehe.h"
#include "Bus.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace obkette {

// The bus channel A the test writes; a heartbeat of 0 means no writer.
struct Schluessel {
    float a4 = 0;      // 0: no writer
    int grund = 0;
    std::vector<float> stufen; // below the period, starting at 0
};

inline qivvst::BusRaum*& busRaum()
{
    static qivvst::BusRaum* b = nullptr;
    return b;
}
inline Schluessel& aktuell()
{
    static Schluessel s;
    return s;
}

inline void busSchreiben(const Schluessel& s)
{
    aktuell() = s;
    if (busRaum() == nullptr) return;
    qivvst::BusKanal k;
    std::memset(&k, 0, sizeof k);
    k.a4 = s.a4;
    k.basis.grundton = s.grund;
    k.basis.stufen = int(s.stufen.size());
    k.basis.periode = 1200.0f;
    for (size_t i = 0; i < s.stufen.size(); ++i) k.basis.cents[i] = s.stufen[i];
    k.herzschlag = s.a4 != 0 ? qivvst::busJetztMs() : 0;
    qivvst::busSchreiben(busRaum()->kanal[0], k);
}
// Renews a live channel's heartbeat; called before every block.
inline void busAuffrischen()
{
    if (aktuell().a4 != 0) busSchreiben(aktuell());
}

inline std::vector<float> dur() { return {0, 200, 400, 500, 700, 900, 1100}; }

class Umgebung : public ::testing::Environment {
public:
    explicit Umgebung(std::string n) : name(std::move(n)) {}
    void SetUp() override
    {
        ::shm_unlink(name.c_str());
        ::setenv("QIVVST_BUS_NAME", name.c_str(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        busRaum() = qivvst::busAbbilden(name.c_str());
    }
    void TearDown() override
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        if (busRaum() != nullptr) qivvst::busFreigeben(busRaum());
        busRaum() = nullptr;
        juce.reset();
        ::shm_unlink(name.c_str());
    }
    std::string name;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

using nkette::cent;
using nkette::dtft;
using nkette::spitze;
inline double hz(double note, double a4 = 440) { return a4 * std::exp2((note - 69) / 12); }

} // namespace obkette
