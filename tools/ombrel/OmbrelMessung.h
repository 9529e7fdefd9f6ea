// How a factory preset is heard for loudness and sanity checks: a fresh
// engine, the preset, note 48 held for 3 s (48, 52 and 55 for the
// arpeggio and sequence rows), RMS and peak over both channels.
#pragma once

#include "OmbrelInstrument.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace ombrelmessung {

struct Messung {
    double rms = 0;
    double spitze = 0;
    bool endlich = true;
    int einsaetze = 0; // tone onsets in the log
    double last = 0;   // render time over audio time
};

inline bool istArpSeq(const qivtarn::PresetInfo& p) { return std::strcmp(p.kategorie, "Arp & Seq") == 0; }

inline Messung miss(int preset, double sekunden = 3.0)
{
    auto e = qivtarn::macheOmbrelInstrument();
    e->protokollAn(200000);
    e->ladePreset(preset);
    const qivtarn::PresetInfo* p = e->preset(preset);
    std::vector<float> L(512), R(512);
    e->rechne(L.data(), R.data(), 0);
    auto an = [&](int h) {
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = uint8_t(h);
        n.staerke = 100;
        e->note(n, 0);
    };
    an(48);
    if (p && istArpSeq(*p)) {
        an(52);
        an(55);
    }
    Messung m;
    double summe = 0;
    long anzahl = 0;
    const long gesamt = long(sekunden * 48000);
    const auto t0 = std::chrono::steady_clock::now();
    for (long t = 0; t < gesamt; t += 512) {
        const int n = int(std::min<long>(512, gesamt - t));
        e->rechne(L.data(), R.data(), n);
        for (int i = 0; i < n; ++i) {
            for (float x : {L[size_t(i)], R[size_t(i)]}) {
                if (!std::isfinite(x)) m.endlich = false;
                summe += double(x) * x;
                m.spitze = std::max(m.spitze, double(std::fabs(x)));
            }
            ++anzahl;
        }
    }
    m.last = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / sekunden;
    m.rms = std::sqrt(summe / double(2 * anzahl));
    std::vector<qivtarn::OmbrelLogZeile> z(200000);
    z.resize(size_t(e->protokollLies(z.data(), int(z.size()))));
    int onc7 = 0, onc8 = 0;
    for (const auto& r : z) {
        if (std::strcmp(r.name, "onc7") == 0) ++onc7;
        if (std::strcmp(r.name, "onc8") == 0) ++onc8;
    }
    m.einsaetze = std::max(onc7, onc8);
    return m;
}

inline double db(double x) { return 20 * std::log10(std::max(x, 1e-12)); }

} // namespace ombrelmessung
