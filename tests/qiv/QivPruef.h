// What the QIVS engine tests share: the engine on its embedded texts, its
// virtual clock driven tick by tick as the sequencer worker drives it.
#pragma once

#include "QivMotorSeq.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qivpruef {

constexpr int64_t kTick = 125; // samples per tick at 120 bpm and 48 kHz

struct Qiv {
    qivvst::QivMotorSeq m;
    int64_t basis = 0;
    Qiv()
    {
        EXPECT_TRUE(m.bereit()) << m.letzterFehler();
        m.init();
        // The worker's start sync hands the host's link role back.
        m.setzeParam("g_sync", 1);
    }
    int zahl(const std::string& a) const { return std::atoi(m.js(a.c_str()).c_str()); }
    double wert(const std::string& a) const { return std::atof(m.js(a.c_str()).c_str()); }
    int jsFehler() const { return m.jsFehler(); }
    void start()
    {
        basis = m.jetzt();
        m.setzeTempo(120);
        m.rufe("__run", {"1"});
    }
    // Ticks a..b at their own samples; the wrapped host tick is what __pos gets.
    void ticks(int64_t a, int64_t b, int64_t schleife = 0)
    {
        for (int64_t t = a; t <= b; ++t) {
            m.rechneBis(basis + t * kTick);
            const int64_t roh = schleife > 0 ? t % schleife : t;
            m.rufe("__pos", {std::to_string(roh)});
        }
    }
    void pos(int64_t n) { m.rufe("__pos", {std::to_string(n)}); }
    std::vector<qivvst::SeqMidi> noten()
    {
        std::vector<qivvst::SeqMidi> r;
        for (const auto& x : m.holeMidi())
            if ((x.status & 0xF0) == 0x90 && x.daten2 > 0)
                r.push_back(x);
        return r;
    }
};

} // namespace qivpruef
