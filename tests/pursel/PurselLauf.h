// Renders a Pursel engine with the transport running, block by block, and
// collects its events at absolute sample times.
#pragma once

#include "Pursel.h"

#include <cstdint>
#include <vector>

namespace purselpruef {

struct Ev {
    int64_t zeit;
    int status, d1, d2;
    bool operator==(const Ev& o) const { return zeit == o.zeit && status == o.status && d1 == o.d1 && d2 == o.d2; }
};

inline void setzePreset(pursel::PurselKern& e, int i)
{
    const auto& p = pursel::PurselKern::preset(i);
    for (int k = 0; k < pursel::kAnzahlParam; ++k) e.setzeParam(k, p.werte[size_t(k)]);
    e.setzeLinie(p.linie);
}

// `proben` samples from beat 0 at `tempo` in blocks of `block`; with `halt`
// one more block with the transport stopped.
inline std::vector<Ev> spiele(pursel::PurselKern& e, int64_t proben, int block, int max = 256, bool halt = false,
                              double tempo = 120.0, int64_t start = 0)
{
    std::vector<Ev> aus;
    std::vector<muster::Ereignis> puffer(static_cast<size_t>(max));
    const double spb = e.rate() * 60.0 / tempo;
    const auto eins = [&](int64_t t0, int n, bool spielt) {
        e.setzeTransport(spielt, tempo, double(t0) / spb, 4);
        const int k = e.holeMidiBlock(puffer.data(), max, t0, n);
        for (int i = 0; i < k; ++i)
            aus.push_back({ t0 + puffer[size_t(i)].versatz, puffer[size_t(i)].status, puffer[size_t(i)].daten1,
                            puffer[size_t(i)].daten2 });
    };
    int64_t t = start;
    for (; t < start + proben; t += block) eins(t, int(std::min<int64_t>(block, start + proben - t)), true);
    if (halt) eins(start + proben, block, false);
    return aus;
}

inline std::vector<Ev> nurAn(const std::vector<Ev>& v)
{
    std::vector<Ev> r;
    for (const Ev& e : v)
        if ((e.status & 0xF0) == 0x90 && e.d2 > 0) r.push_back(e);
    return r;
}

} // namespace purselpruef
