/*
 * Copies the engine's parameter rows into a table the host can read, answers audio requests with
 * silence and hands the engine's note events out block by block.
 */
#include "dev_marrel.h"

#include <algorithm>

namespace qivvst {

static_assert(sizeof(marrel::MidiEv) == sizeof(Kern::MidiOut), "events are copied as they are");

K_marrel::K_marrel()
{
    for (int i = 0; i < marrel::kAnzahlParam; ++i) {
        const auto& d = marrel::kPar[i];
        info[i] = qivtarn::ParamInfo { d.id, d.label, d.min, d.max, d.standard, 1.0f, d.einheit };
    }
}

// An index outside the table yields the first or last row, so the pointer is never null.
const qivtarn::ParamInfo* K_marrel::param(int i) const { return &info[std::clamp(i, 0, marrel::kAnzahlParam - 1)]; }

void K_marrel::rechne(float* l, float* r, int n)
{
    if (n <= 0) return;
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
}

void K_marrel::setzeFolge(bool folgen, int grund, int)
{
    if (folgen) {
        static const float kDur[7] = { 0, 200, 400, 500, 700, 900, 1100 };
        // Following without a transmitted key means a major scale with a 1200 cent period, its
        // root moved up by 60: grund 2 becomes 62.
        engine.setzeTonart(grund + 60, kDur, 7, 1200.0f, 440.0);
    } else {
        engine.ohneTonart();
    }
}

int K_marrel::holeMidiBlock(MidiOut* aus, int max, int64_t t0, int n, bool)
{
    marrel::MidiEv lokal[256];
    // The local buffer limits one call to 256 events even when max is larger.
    const int k = engine.holeMidiBlock(lokal, std::min(max, 256), t0, n);
    for (int i = 0; i < k; ++i) aus[i] = MidiOut { lokal[i].status, lokal[i].daten1, lokal[i].daten2, lokal[i].versatz };
    return k;
}

std::unique_ptr<Kern> macheKern_marrel() { return std::make_unique<K_marrel>(); }

} // namespace qivvst
