// Arbitrary bytes as a Cantil set map: the reader answers, never crashes.
#include "CantilSatzLesen.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    const std::string text(reinterpret_cast<const char*>(daten), n);
    qivtarn::CantilSatzRoh roh;
    std::string fehler;
    for (int64_t frames : {int64_t(0), int64_t(1000), int64_t(1) << 40})
        if (!qivtarn::cantilSatzLesen(text, frames, roh, fehler) && fehler.empty()) __builtin_trap();
    return 0;
}
