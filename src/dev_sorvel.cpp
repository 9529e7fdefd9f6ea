/*
 * Passes key and tuning to the polysynth engine and reports its voices, swell and scrub as a short
 * JSON text. The scale and the tuning offset are set as a pair, both in setzeTonart and when
 * setzeFolge resets them.
 */
#include "dev_sorvel.h"

#include <cmath>
#include <cstdio>
#include "ZahlText.h"

namespace qivvst {

K_sorvel::K_sorvel() : KernInstrumentT(sorvel::macheSorvel()) {}

// A change of following ends any correction from an earlier key; the next key
// arrives with the next setzeTonart.
void K_sorvel::setzeFolge(bool, int, int)
{
    engine->setzeSkala(60, nullptr, 0, 1200.0f);
    engine->setzeStimmung(0.0);
}

bool K_sorvel::ganz(int i) const
{
    using namespace sorvel;
    return i == pOsc2Tune || i == pVoices || i == pSwellRate || i == pSwellShape || i == pScrubSize ||
           i == pScrubFreeze || i == pScrubSeed;
}

void K_sorvel::setzeTonart(int grundton, const float* cents, int n, float periode, double a4)
{
    engine->setzeSkala(grundton, cents, n, periode);
    // The offset is in cents: an A4 of 442 gives about 7.85. At 440, or at 100 and below, it is
    // zero.
    const bool verstimmt = a4 > 100.0 && std::fabs(a4 - 440.0) > 0.000001;
    engine->setzeStimmung(verstimmt ? 1200.0 * std::log2(a4 / 440.0) : 0.0);
}

std::string K_sorvel::anzeige() const
{
    char b[96];
    qivtarn::formatC(b, sizeof b, "{\"v\":%d,\"sw\":%.3f,\"sc\":%d}", engine->lebendeStimmen(),
                  double(engine->swellGain()), engine->scrubZustand());
    return b;
}

std::unique_ptr<Kern> macheKern_sorvel() { return std::make_unique<K_sorvel>(); }

} // namespace qivvst
