// Shared helpers of the Ombrel engine tests: the engine through its factory,
// blocks, notes and the log of gate and tone writes.
#pragma once

#include "OmbrelInstrument.h"
#include "OmbrelPruefung.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace obengine {

using qivtarn::OmbrelInstrument;
using qivtarn::OmbrelLogZeile;

struct Motor {
    std::unique_ptr<OmbrelInstrument> e = qivtarn::macheOmbrelInstrument();
    std::vector<float> L = std::vector<float>(1024), R = std::vector<float>(1024);

    OmbrelInstrument* operator->() { return e.get(); }
    void setze(const char* id, float v) { e->setzeParam(e->paramIndex(id), v); }
    void block(int n = 64)
    {
        while (n > 0) {
            const int m = std::min(n, 1024);
            e->rechne(L.data(), R.data(), m);
            n -= m;
        }
    }
    void an(int note, int staerke = 100)
    {
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = uint8_t(note);
        n.staerke = uint8_t(staerke);
        e->note(n, 0);
    }
    void aus(int note)
    {
        qivtarn::Note n;
        n.art = qivtarn::Note::Aus;
        n.hoehe = uint8_t(note);
        e->note(n, 0);
    }
    double kern(const char* glied) const { return qivtarn::ombrelKernWert(*e, glied); }
    std::vector<OmbrelLogZeile> log() const
    {
        std::vector<OmbrelLogZeile> z(100000);
        z.resize(size_t(e->protokollLies(z.data(), int(z.size()))));
        return z;
    }
};

// The MIDI note a tone frequency stands for at 440 Hz.
inline double noteVon(double hz) { return 69 + 12 * std::log2(hz / 440); }

// Writes of one member, in order.
inline std::vector<OmbrelLogZeile> nur(const std::vector<OmbrelLogZeile>& log, const char* name)
{
    std::vector<OmbrelLogZeile> a;
    for (const auto& z : log)
        if (std::strcmp(z.name, name) == 0) a.push_back(z);
    return a;
}

} // namespace obengine
