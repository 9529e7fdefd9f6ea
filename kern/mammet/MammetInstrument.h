// The Mammet engine: one stored source, re-rendered offline on a worker
// thread of its own, played on the audio thread as a loop or as up to four
// pitched voices.
#pragma once

#include "QivTarn.h"

#include <memory>

namespace qivtarn {

class MammetInstrument : public Instrument {
public:
    // Maestrel key: root note, period and steps in cents, beats per bar.
    virtual void setzeGrundtonSkala(bool aktiv, int grundton, double periode, int anzahl, const double* cents,
                                    int taktSchlaege) = 0;
    // Offline (a render faster or slower than real time) each block first waits until the
    // worker has rendered every change made so far, so a bounce is the same on every run;
    // live the worker keeps its own pace and the audio thread never waits.
    virtual void setzeOffline(bool offline) = 0;
};

// Starts the render worker; throws (leaving nothing behind) when it cannot.
std::unique_ptr<MammetInstrument> macheMammetInstrument();

} // namespace qivtarn
