/*
 * Aborts when the driver reports failure, so the fuzzer records the input.
 */
#include "Treiber.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    if (!cltest::treibe(d, n)) std::abort();
    return 0;
}
