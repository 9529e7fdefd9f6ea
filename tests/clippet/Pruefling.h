// Small fixtures for the Clippet engine tests: synthetic buffers, a driver
// that renders in uneven blocks, and the event lane read back as records.
#pragma once

#include "ClippetInstrument.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace cltest {

struct Puffer {
    std::vector<float> l, r;
    qivtarn::AudioPuffer p{};

    Puffer(std::vector<float> links, std::vector<float> rechts = {}) : l(std::move(links)), r(std::move(rechts))
    {
        p.kanaele = r.empty() ? 1 : 2;
        zeige();
    }
    Puffer(const Puffer& o) : l(o.l), r(o.r), p(o.p) { zeige(); }
    Puffer& operator=(const Puffer&) = delete;

    void zeige()
    {
        p.links = l.empty() ? nullptr : l.data();
        p.rechts = r.empty() ? p.links : r.data();
        p.laenge = l.size();
        p.abtastrate = 48000.0;
        p.name = "";
    }
};

inline std::vector<float> konstant(int64_t n, float v) { return std::vector<float>(size_t(n), v); }

inline std::vector<float> sinus(int64_t n, double hz, float a = 0.5f)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) v[size_t(i)] = float(a * std::sin(2.0 * M_PI * hz * double(i) / 48000.0));
    return v;
}

// Short bursts of 2 ms at the given sample positions, silence between.
inline std::vector<float> klicks(int64_t n, const std::vector<int64_t>& orte, float a = 0.9f)
{
    std::vector<float> v(size_t(n), 0.0f);
    for (int64_t o : orte)
        for (int64_t k = 0; k < 96 && o + k < n; ++k) v[size_t(o + k)] = (k % 2 ? -a : a);
    return v;
}

struct Ereignis {
    double tick, zone, art, v[5], sample;
};

class Lauf {
public:
    std::unique_ptr<qivtarn::ClippetInstrument> e = qivtarn::macheClippetInstrument();
    std::vector<float> L, R; // everything rendered so far

    void setze(const char* id, float v) { e->setzeParam(e->paramIndex(id), v); }
    void spur() { e->setzeEreignisSpur(true); }

    // Renders n frames in blocks of uneven size, so that exact timing cannot
    // come from block edges.
    void rendere(int64_t n, int block = 333)
    {
        std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
        while (n > 0) {
            const int k = int(std::min<int64_t>(n, block));
            e->rechne(l.data(), r.data(), k);
            L.insert(L.end(), l.begin(), l.begin() + k);
            R.insert(R.end(), r.begin(), r.begin() + k);
            n -= k;
        }
    }

    // Events of one type (-1 all) of one zone (-1 all).
    std::vector<Ereignis> ereignisse(int art = -1, int zone = 0) const
    {
        std::vector<double> roh(size_t(8192) * 9);
        const int k = e->leseEreignisse(roh.data(), int(roh.size()));
        std::vector<Ereignis> aus;
        for (int i = 0; i < k; ++i) {
            const double* p = &roh[size_t(i) * 9];
            Ereignis ev{p[0], p[1], p[2], {p[3], p[4], p[5], p[6], p[7]}, p[8]};
            if ((art < 0 || int(ev.art) == art) && (zone < 0 || int(ev.zone) == zone)) aus.push_back(ev);
        }
        return aus;
    }

    double energie(int64_t von, int64_t bis) const
    {
        double s = 0;
        for (int64_t i = von; i < bis && i < int64_t(L.size()); ++i)
            s += double(L[size_t(i)]) * L[size_t(i)] + double(R[size_t(i)]) * R[size_t(i)];
        return s;
    }
};

} // namespace cltest
