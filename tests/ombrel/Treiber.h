// Drives an Ombrel engine from a byte stream: every operation a device
// processor or host could call, with any values the bytes spell, NaN included.
#pragma once

#include "OmbrelInstrument.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace obtreiber {

// Returns false when a rendered sample was not finite or above the ceiling.
inline bool treibe(const uint8_t* d, size_t n)
{
    auto e = qivtarn::macheOmbrelInstrument();
    size_t i = 0;
    auto byte = [&]() -> uint8_t { return i < n ? d[i++] : 0; };
    auto zahl = [&]() -> float {
        uint8_t b[4] = {byte(), byte(), byte(), byte()};
        float f;
        std::memcpy(&f, b, 4);
        return f;
    };
    static float L[1024], R[1024];
    float liste[140];
    int bloecke = 0;
    while (i < n && bloecke < 24) {
        switch (byte() % 14) {
        case 0: {
            const int k = int(byte()) + 256 * (byte() & 1);
            e->setzeParam(k - 10, zahl());
            break;
        }
        case 1: {
            qivtarn::Note no;
            no.art = byte() & 1;
            no.hoehe = byte();
            no.staerke = byte();
            no.kanal = byte() & 15;
            e->note(no, int(int8_t(byte())));
            break;
        }
        case 2: e->setzeDruck(zahl()); break;
        case 3: e->setzeBend(zahl()); break;
        case 4: e->setzeRad(zahl()); break;
        case 5: e->setzeKammerton(zahl()); break;
        case 6: e->setzeTransport(byte() & 1, zahl(), zahl(), zahl()); break;
        case 7: {
            const int m = int(byte() % 140) - 4;
            for (int k = 0; k < m && k < 140; ++k) liste[k] = (byte() & 3) ? float(byte()) * 10.f : zahl();
            e->setzeSkala(int(int8_t(byte())), liste, m);
            break;
        }
        case 8: e->ladePreset(int(byte()) - 60); break;
        case 9: e->allesAus(); break;
        case 10: e->vorbereiten(int(int8_t(byte()))); break;
        case 11: {
            // a choice or step row at a value of its range
            const int k = int(byte()) % e->anzahlParam();
            const auto* z = e->param(k);
            e->setzeParam(k, z->min + (z->max - z->min) * float(byte()) / 255.0f);
            break;
        }
        case 12: e->protokollAn(int(byte()) - 100); break;
        default: {
            const int frames = (int(byte()) << 2) % 1025;
            e->rechne(L, R, frames);
            ++bloecke;
            for (int s = 0; s < frames; ++s)
                if (!std::isfinite(L[s]) || !std::isfinite(R[s]) || std::fabs(L[s]) > 0.8914f ||
                    std::fabs(R[s]) > 0.8914f)
                    return false;
        }
        }
    }
    float a[3];
    e->anzeigeDaten(a, 3);
    qivtarn::OmbrelLogZeile z[4];
    e->protokollLies(z, 4);
    return true;
}

} // namespace obtreiber
