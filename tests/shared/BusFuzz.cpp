// Arbitrary bytes as a shared bus: every reader rule must stay inside the record.
#include "Bus.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    static qivvst::BusRaum* raum = static_cast<qivvst::BusRaum*>(std::malloc(sizeof(qivvst::BusRaum)));
    static qivvst::BusLeser* leser = new qivvst::BusLeser;
    std::memset(raum, 0, sizeof *raum);
    // The input is repeated over the whole record so that short inputs reach every channel.
    auto* b = reinterpret_cast<uint8_t*>(raum);
    for (size_t i = 0; groesse > 0 && i < sizeof *raum; i += groesse)
        std::memcpy(b + i, daten, std::min(groesse, sizeof *raum - i));
    volatile double summe = 0;
    for (int c = 0; c < qivvst::kBusKanaele; ++c) {
        // The last channel keeps the heartbeat the input gives it, so liveness is read too.
        if (c + 1 < qivvst::kBusKanaele)
            raum->kanal[c].herzschlag = 1000;
        raum->kanal[c].seq &= ~1;
        if (!leser->aktualisiere(raum, c, 1000))
            continue;
        // The first channel is read again as a follower polls: unchanged, the
        // held copy; after a new write, a fresh copy (once: each copy is 20 KB).
        if (c == 0) {
            leser->aktualisiere(raum, c, 1000);
            raum->kanal[c].seq = int32_t(uint32_t(raum->kanal[c].seq) + 2u);
            if (!leser->aktualisiere(raum, c, 1000))
                continue;
        }
        const qivvst::BusKanal& k = leser->kanal();
        summe = summe + qivvst::busA4(k) + qivvst::busOktave(*raum, c);
        summe = summe + qivvst::busStaffelSchlaege(k, daten[0] % 8, c + 1, c);
        for (int i = 0; i < qivvst::busAbschnittAnzahl(k); ++i) {
            const auto& a = k.abschnitte[i];
            for (int s = 0; s < qivvst::busStufen(a); ++s)
                summe = summe + (std::isfinite(a.cents[s]) ? 1 : 0);
            for (int n = 0; n < qivvst::busAkkordAnzahl(a); ++n)
                summe = summe + a.akkord[n] + qivvst::busStufenMarke(a, n);
        }
    }
    return 0;
}

// Mutations keep the counts channel 0 gives in range (sections 0..64, steps
// 0..72, chord notes 0..8, an even write counter) for the entries the input
// holds, so that they reach the readers of the steps and chords.
extern "C" size_t LLVMFuzzerMutate(uint8_t* daten, size_t groesse, size_t max);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* daten, size_t groesse, size_t max, unsigned int seed)
{
    groesse = LLVMFuzzerMutate(daten, groesse, max);
    if (seed % 8 == 0) return groesse;
    constexpr size_t kanal = offsetof(qivvst::BusRaum, kanal);
    auto zaehler = [&](size_t an, uint32_t grenze) {
        if (an + 4 > groesse) return;
        int32_t v;
        std::memcpy(&v, daten + an, 4);
        v = int32_t(uint32_t(v) % (grenze + 1));
        std::memcpy(daten + an, &v, 4);
    };
    if (kanal + 4 <= groesse) daten[kanal] &= 0xfe;  // the seq's low byte: no write in progress
    zaehler(kanal + offsetof(qivvst::BusKanal, abschnittAnzahl), uint32_t(qivvst::kBusAbschnitte));
    for (size_t a = kanal + offsetof(qivvst::BusKanal, basis); a + sizeof(qivvst::BusAbschnitt) <= groesse;
         a += sizeof(qivvst::BusAbschnitt)) {
        zaehler(a + offsetof(qivvst::BusAbschnitt, stufen), uint32_t(qivvst::kBusStufen));
        zaehler(a + offsetof(qivvst::BusAbschnitt, akkordAnzahl), uint32_t(qivvst::kBusAkkordNoten));
    }
    return groesse;
}
