// Any bytes as a request head: no crash, and whatever is taken is clean.
#include "Anfrage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Hands the fuzzer's bytes to leseAnfrage as one request head and aborts when an accepted result
// breaks a rule; a refused head just returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    const std::string kopf(reinterpret_cast<const char*>(daten), n);
    const auto a = qivseiten::leseAnfrage(kopf);
    if (a) {
        if (a->pfad.empty() || a->pfad[0] != '/' || a->pfad.find("..") != std::string::npos || a->host.empty()
            || a->laenge > qivseiten::kKoerperGrenze)
            std::abort();
        // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as
        // control bytes.
        for (char c : a->pfad)
            if (static_cast<unsigned char>(c) < 0x20)
                std::abort();
        (void)qivseiten::abfrageWert(a->abfrage, "token");
        (void)qivseiten::cookieWert(a->cookie, "qivharness");
    }
    return 0;
}
