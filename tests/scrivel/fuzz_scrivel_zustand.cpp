// Arbitrary state texts into the engine, then one rendered block.
#include "ScrivelInstrument.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

// Loads each input as a state text, reads the state back, and aborts if the left channel of a note
// is not finite or exceeds 1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    // One engine serves all inputs, so whatever it keeps carries over.
    static auto e = qivtarn::macheScrivelInstrument();
    std::string text = "QIVSV1 ";
    text.append(reinterpret_cast<const char*>(daten), n);
    e->setzeZustand(text);
    (void)e->zustand();
    qivtarn::Note an;
    an.art = qivtarn::Note::An;
    an.hoehe = 60;
    an.staerke = 100;
    e->note(an, 0);
    float L[64], R[64];
    e->rechne(L, R, 64);
    for (int i = 0; i < 64; ++i)
        if (!std::isfinite(L[i]) || std::fabs(L[i]) > 1.0f) std::abort();
    e->allesAus();
    return 0;
}
