// Drives a Clippet engine from a byte stream: parameter values of any kind
// (NaN, huge, negative), notes, scales, tempi, auditions and small buffers
// with odd contents, published and cleared in any order; presets, undo,
// state texts made of the bytes themselves and display reads in between.
#pragma once

#include "ClippetInstrument.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cltest {

// Returns false when a rendered sample was not finite.
inline bool treibe(const uint8_t* d, size_t n)
{
    auto e = qivtarn::macheClippetInstrument();
    size_t i = 0;
    auto byte = [&]() -> uint8_t { return i < n ? d[i++] : 0; };
    auto zahl = [&]() -> float {
        uint8_t b[4] = {byte(), byte(), byte(), byte()};
        float f;
        std::memcpy(&f, b, 4);
        return f;
    };
    // Buffers live as long as the engine can see them.
    std::vector<std::vector<float>> daten;
    std::vector<qivtarn::AudioPuffer> puffer;
    daten.reserve(16);
    puffer.reserve(16);
    static float L[1024], R[1024];
    e->setzeEreignisSpur(true);
    int bloecke = 0;
    while (i < n && bloecke < 24) {
        switch (byte() % 16) {
        case 0: e->setzeParam(int(byte()) * 2 - 20, zahl()); break;
        case 1: {
            const int k = byte() % 12; // the rows that steer the sequencer most
            static const int wichtig[12] = {1, 2, 3, 80, 81, 82, 83, 385, 386, 387, 389, 402};
            e->setzeParam(wichtig[k], float(int(byte()) - 8));
            break;
        }
        case 2: {
            qivtarn::Note no;
            no.art = byte() % 6;
            no.hoehe = byte();
            no.staerke = byte();
            e->note(no, int(byte()) * 4 - 16);
            break;
        }
        case 3: {
            float c[80];
            const int k = byte() % 80;
            for (int j = 0; j < k; ++j) c[j] = byte() % 4 == 0 ? zahl() : float(byte()) * 10.0f;
            e->setzeSkala(int(byte()) - 128, c, k);
            break;
        }
        case 4: e->setzeTransport(double(zahl()), byte() & 1); break;
        case 5: e->vorhoeren(int(byte()) - 2, double(zahl())); break;
        case 6: {
            if (puffer.size() >= 16) break;
            const size_t frames = byte() % 4 == 0 ? byte() % 3 : size_t(byte()) * 40;
            std::vector<float> v(frames * 2);
            for (float& x : v) x = byte() % 16 == 0 ? zahl() : float(int(byte()) - 128) / 128.0f;
            daten.push_back(std::move(v));
            std::vector<float>& dv = daten.back();
            const int kan = 1 + (byte() & 1);
            puffer.push_back({dv.empty() ? nullptr : dv.data(), dv.empty() ? nullptr : dv.data() + frames,
                              uint64_t(frames), kan, 48000.0, ""});
            e->setzePuffer(int(byte()) % 22 - 1, &puffer.back());
            break;
        }
        case 7: e->setzePuffer(byte() % 20, nullptr); break;
        case 8: e->setzeEinSpur(byte() & 1); break;
        case 9: e->setzeBend(double(zahl())); break;
        case 10: e->setzeSeed(byte()); break;
        case 12: e->ladePreset(int(byte()) - 20); break;
        case 13: e->rueckgaengig(); break;
        case 14: {
            const size_t wunsch = byte();
            const size_t k = std::min<size_t>(wunsch, n - std::min(n, i));
            std::string t(reinterpret_cast<const char*>(d) + i, k);
            i += k;
            e->setzeZustand(t);
            for (int s = 0; s < 20; ++s) (void)e->zustandPfad(s).size();
            (void)e->zustand();
            break;
        }
        case 15: {
            static float anz[1900];
            if (e->anzeigeDaten(anz, 250 + int(byte()) * 8) < 0) return false;
            break;
        }
        default: {
            const int k = 1 + int(byte()) * 4;
            e->rechne(L, R, k);
            ++bloecke;
            for (int j = 0; j < k; ++j)
                if (!std::isfinite(L[j]) || !std::isfinite(R[j])) return false;
            if (byte() == 7) e->allesAus();
            break;
        }
        }
    }
    double ziel[9 * 4];
    e->leseEreignisse(ziel, 9 * 4);
    return true;
}

} // namespace cltest
