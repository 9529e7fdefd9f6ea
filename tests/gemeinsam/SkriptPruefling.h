// A script device on its real embedded script through the script engine,
// as the pattern devices' tests drive it: started and ready, values set by
// id, script expressions read back, and bars played one call per tick.
#pragma once

#include "JsSeqMotor.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qivtest {

struct SkriptPruefling {
    qivvst::JsSeqMotor m;

    explicit SkriptPruefling(qivvst::Geraet g) : m(g)
    {
        EXPECT_TRUE(m.bereit()) << m.letzterFehler();
        m.init();
        EXPECT_EQ(m.js("String(ready)"), "true") << m.letzterFehler();
    }
    void setze(const std::map<std::string, double>& w)
    {
        for (const auto& [k, v] : w)
            m.setzeParam(k, v);
    }
    std::string j(const std::string& a) { return m.js(a.c_str()); }
    double zahl(const std::string& a) { return std::stod(j("String(" + a + ")")); }
    // Ticks 0 .. bars × 768, one call per tick `tick` samples apart, with the
    // values of `knoepfe` set at their ticks; times relative to the start.
    std::vector<qivvst::SeqMidi> spieleTakte(int bars, int64_t tick,
                                             const std::map<int64_t, std::map<std::string, double>>& knoepfe = {})
    {
        m.rufe("__pos", {"0"});
        const int64_t basis = m.jetzt();
        m.rufe("__run", {"1"});
        for (int64_t t = 0; t <= int64_t(bars) * 768; ++t) {
            if (auto k = knoepfe.find(t); k != knoepfe.end())
                setze(k->second);
            m.rechneBis(basis + t * tick);
            m.rufe("__pos", {std::to_string(t)});
        }
        m.rufe("__run", {"0"});
        auto r = m.holeMidi();
        for (auto& x : r)
            x.zeit -= basis;
        return r;
    }
};

} // namespace qivtest
