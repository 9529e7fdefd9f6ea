// Shared fixture of the engine tests: one engine on the heap, driven as the
// processor drives it (values, MIDI at sample positions, frames, block ends).
#pragma once

#include "Engine.h"
#include "Programme.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace surlowtest {

struct Lauf {
    std::unique_ptr<murv::Engine> e = std::make_unique<murv::Engine>();
    murv::Werte w = murv::factory(0);
    std::vector<float> links, rechts;

    explicit Lauf(double rate = 48000.0, bool trocken = true)
    {
        // Dry and plain: no sends, no routes, no hits routed to the other
        // layer, so what is heard is the voices.
        if (trocken) w[size_t(murv::erow::kCrossingLink)] = 0.0f;
        for (int s = 0; s < 2 && trocken; ++s) {
            sys(s, murv::erow::kMixDelay) = -72.0f;
            sys(s, murv::erow::kMixReverb) = -72.0f;
            for (int k = 0; k < 16; ++k) sys(s, murv::vrow::kRoute + murv::vrow::kRouteStride * k) = 0.0f;
        }
        if (rate != 48000.0) e->prepare(rate);
        e->setConfig(w);
    }

    float& sys(int s, int row) { return w[size_t((s == 0 ? murv::kSystemA : murv::kSystemB) + row)]; }
    void anwenden() { e->setConfig(w); }

    void midi(int a, int b = -1, int c = -1)
    {
        const unsigned char m[3] = {uint8_t(a), uint8_t(b < 0 ? 0 : b), uint8_t(c < 0 ? 0 : c)};
        e->midi(m, b < 0 ? 1 : c < 0 ? 2 : 3);
    }
    void an(int kanal, int note, int vel = 100) { midi(0x90 | (kanal - 1), note, vel); }
    void aus(int kanal, int note, int vel = 64) { midi(0x80 | (kanal - 1), note, vel); }
    void cc(int kanal, int nr, int wert) { midi(0xB0 | (kanal - 1), nr, wert); }

    // n frames; kept in links/rechts when `halten`.
    void frames(int n, bool halten = false)
    {
        for (int i = 0; i < n; ++i) {
            float l = 0.0f, r = 0.0f;
            e->frame(l, r);
            if (halten) {
                links.push_back(l);
                rechts.push_back(r);
            }
        }
    }
    void bloecke(int anzahl, int laenge, bool halten = false)
    {
        for (int b = 0; b < anzahl; ++b) {
            e->setConfig(w);
            frames(laenge, halten);
            e->blockEnd();
        }
    }

    murv::Voice& stimme(int s, int i) { return e->voices[s][size_t(i)]; }
    int aktive(int s) const
    {
        int n = 0;
        for (const auto& v : e->voices[s]) n += v.active ? 1 : 0;
        return n;
    }
    // The voice of system s playing `note` that was started last, or null.
    murv::Voice* spielt(int s, int note)
    {
        murv::Voice* best = nullptr;
        for (auto& v : e->voices[s])
            if (v.active && v.note == note && (best == nullptr || v.serial > best->serial)) best = &v;
        return best;
    }
};

inline float spitzenwert(const std::vector<float>& x, size_t von = 0, size_t bis = SIZE_MAX)
{
    float m = 0.0f;
    for (size_t i = von; i < std::min(bis, x.size()); ++i) m = std::max(m, std::fabs(x[i]));
    return m;
}

inline double effektiv(const std::vector<float>& x, size_t von = 0)
{
    double s = 0.0;
    for (size_t i = von; i < x.size(); ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(std::max<size_t>(1, x.size() - von)));
}

} // namespace surlowtest
