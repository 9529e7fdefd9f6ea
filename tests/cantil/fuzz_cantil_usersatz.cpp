// Arbitrary bytes as a user set map, installed into an engine that then plays
// and shows it: refused with a message or used without a fault.
#include "CantilInstrument.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    static auto e = [] {
        auto x = qivtarn::macheCantilInstrument();
        x->setzeParam(16, 1);
        x->setzeParam(22, 10);
        x->setzeParam(23, 50);
        x->setzeParam(40, 4);
        x->setzeParam(41, 50);
        return x;
    }();
    static std::vector<float> audio(4096, 0.1f), l(64), r(64);
    if (n < 1) return 0;
    const int u = daten[0] & 7;
    const std::string text(reinterpret_cast<const char*>(daten + 1), n - 1);
    std::string fehler;
    if (!e->setzeUserSatz(u, "", text, audio.data(), int64_t(audio.size()), fehler) && fehler.empty())
        __builtin_trap();
    e->setzeParam(47, float(daten[0] >> 5 & 3));
    e->rechne(l.data(), r.data(), 64);
    int von = 0, bis = 0, karte[72];
    e->tastenKarte(von, bis, karte, 72);
    (void)e->saengerName(0);
    return 0;
}
