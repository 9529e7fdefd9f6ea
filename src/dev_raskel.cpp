#include "dev_raskel.h"

#include "Kette.h"

#include <algorithm>
#include <cstring>

namespace qivvst {

K_raskel::K_raskel() : engine(std::make_unique<qivraskel::RaskelKern>())
{
    engine->setzeStandardEbene(kette::ebeneVon("raskel"));
}

void K_raskel::rechne(float* l, float* r, int n)
{
    if (n <= 0)
        return;
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
}

const float* K_raskel::presetWerte(int i, int& anzahl) const
{
    anzahl = qivraskel::kAnzahlParam;
    return qivraskel::raskelPreset(i).werte;
}

void K_raskel::setzeTonart(int grund, const float* cents, int n, float periode, double a4)
{
    tonartGrund = grund;
    tonartPeriode = double(periode);
    tonartAnzahl = (cents != nullptr && n > 0) ? std::min(n, 72) : 0;
    if (tonartAnzahl > 0)
        std::memcpy(tonartCents, cents, sizeof(float) * size_t(tonartAnzahl));
    engine->setzeTonart(grund, cents, n, double(periode), a4);
}

void K_raskel::setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    int ein[8], aus[8];
    const int k = (noten != nullptr && anzahl > 0) ? std::min(anzahl, 8) : 0;
    for (int i = 0; i < k; ++i)
        ein[i] = noten[i];
    if (stufig && k > 0) {
        qivraskel::stufenAkkordNoten(ein, k, tonartGrund, tonartPeriode, tonartCents, tonartAnzahl, aus);
        engine->setzeBusAkkord(aus, k, oktave);
    } else {
        engine->setzeBusAkkord(k > 0 ? ein : nullptr, anzahl > 0 ? anzahl : 0, oktave);
    }
}

int K_raskel::holeMidiBlock(MidiOut* aus, int max, int64_t t0, int n, bool offline)
{
    const int m = std::min(max, 256);
    const int k = engine->holeMidiBlock(puffer, m, t0, n, offline);
    for (int i = 0; i < k; ++i)
        aus[i] = MidiOut{puffer[i].status, puffer[i].d1, puffer[i].d2, puffer[i].offset};
    return k;
}

std::unique_ptr<Kern> macheKern_raskel() { return std::make_unique<K_raskel>(); }

} // namespace qivvst
