// Drives a Nimsel engine from a byte stream: every operation a device
// processor or host could call, with any values the bytes spell, NaN included.
#pragma once

#include "NimselInstrument.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace nmtest {

// Returns false when a rendered sample was not finite or above the ceiling.
inline bool treibe(const uint8_t* d, size_t n)
{
    auto e = qivtarn::macheNimselInstrument();
    size_t i = 0;
    // Past the end of the input this yields 0, so an operation cut off in the middle still
    // decodes, with zeros for its missing bytes.
    auto byte = [&]() -> uint8_t { return i < n ? d[i++] : 0; };
    auto zahl = [&]() -> float {
        // Braced initialisers are evaluated left to right, which fixes the order of the four
        // reads. The memcpy keeps the bit pattern as it is, so NaN and infinities come through.
        uint8_t b[4] = {byte(), byte(), byte(), byte()};
        float f;
        std::memcpy(&f, b, 4);
        return f;
    };
    static float L[1024], R[1024];
    int bloecke = 0;
    // An iteration consumes at least its operation byte, so the loop ends with the input, or
    // earlier after 16 rendered blocks.
    while (i < n && bloecke < 16) {
        switch (byte() % 14) {
        case 0: {
            const int k = byte();
            // A byte minus 40 spans -40 to 215, which covers rows 0 to 89 and indices on both
            // sides of them.
            e->setzeParam(k - 40, zahl());
            break;
        }
        case 1: {
            qivtarn::Note no;
            no.art = byte() & 1;
            no.hoehe = byte();
            no.staerke = byte();
            no.kanal = byte() & 15;
            no.wert = zahl();
            e->note(no, int(int8_t(byte())));
            break;
        }
        case 2: e->setzeDruck(zahl()); break;
        case 3: e->setzeBend(zahl()); break;
        case 4: e->setzePedal(int(int8_t(byte())) * 2); break;
        case 5: e->setzeKammerton(zahl()); break;
        case 6: e->setzeTransport(true, zahl(), zahl(), zahl()); break;
        case 7: {
            const int note = byte();
            e->bendLaufend(note - 10, zahl());
            break;
        }
        case 8: e->druckLaufend(byte(), zahl()); break;
        case 9: e->allesAus(); break;
        case 10: e->ladePreset(int(byte()) - 60); break;
        case 11: e->vorbereiten(int(int8_t(byte()))); break;
        case 12: {
            // Unlike case 0 this stays inside the table: stufe 0 gives the row's min and 255 its
            // max.
            const int k = byte() % 90;
            const int stufe = byte();
            e->setzeParam(k, e->param(k)->min + (e->param(k)->max - e->param(k)->min) * float(stufe) / 255.0f);
            break;
        }
        default: {
            // Operation 13 lands here. A byte of 255 gives 510 frames, which fits the 1024-sample
            // buffers, and 0 renders an empty block.
            const int frames = (int(byte()) << 1) % 513;
            e->rechne(L, R, frames);
            ++bloecke;
            for (int s = 0; s < frames; ++s)
                if (!std::isfinite(L[s]) || !std::isfinite(R[s]) || std::fabs(L[s]) > 0.8914f ||
                    std::fabs(R[s]) > 0.8914f)
                    return false;
        }
        }
    }
    // The getters run after the loop too, so they are also reached when no block was rendered.
    float a[3];
    e->anzeigeDaten(a, 3);
    (void)e->kernWert("vf", byte() - 3);
    return true;
}

} // namespace nmtest
