/*
 * Gives each fuzzer input to fuzzEinmal; a non-empty answer is printed and aborts the process,
 * which the fuzzer records as a crash.
 */
#include "FuzzKoerper.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, std::size_t laenge)
{
    const std::string f = fuzzEinmal(daten, laenge);
    if (!f.empty()) {
        std::fprintf(stderr, "%s\n", f.c_str());
        std::abort();
    }
    return 0;
}
