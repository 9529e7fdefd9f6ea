// Test access to a Mammet engine: swap the render, publish a hand-made
// result, look at one voice, hold the engine mutex. Not used by the device.
#pragma once

#include "MammetInstrument.h"
#include "MammetRender.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace qivtarn::mammet::pruef {

using RenderFn = bool (*)(const float* const*, int, int64_t, int, const Job&, Result&, const std::atomic<bool>*);

// Call before the first source arrives.
void setzeRender(MammetInstrument& m, RenderFn fn);
// Publishes as the worker does after a successful render.
void veroeffentliche(MammetInstrument& m, Result&& r);
Job baueJob(const MammetInstrument& m, double tempo);

struct StimmeSicht {
    bool aktiv;
    bool gehalten;
    int taste;
    double pos;
    double rate;
    double grundRate;
    double bendIst;
    float huelle;
};
StimmeSicht stimme(const MammetInstrument& m, int k);
std::mutex& motorMutex(MammetInstrument& m);

} // namespace qivtarn::mammet::pruef
