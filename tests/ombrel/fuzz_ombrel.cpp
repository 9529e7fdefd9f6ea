/*
 * Turns a false result from the driver into an abort, which libFuzzer records as a crash.
 */
#include "Treiber.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    if (!obtreiber::treibe(d, n)) std::abort();
    return 0;
}
