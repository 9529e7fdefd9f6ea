// What the MTS-ESP master asks of the Maestrel processor (message thread).
#pragma once

#include "Bus.h"
#include "MaestrelProcessor.h"
#include "MtsMeister.h"

#include <algorithm>

namespace qivvst {

struct MaestrelProcessor::MtsQuelle : MtsMeister::Quelle {
    explicit MtsQuelle(MaestrelProcessor& p) : proc(p) {}
    bool mtsAn() const override { return proc.mtsAn(); }
    uint32_t stimmHash() const override { return proc.stimmHash(); }
    void stimmung(double aus[128]) const override
    {
        const auto t = proc.stimmung(proc.mtsAbschnitt.load());
        std::copy(t.begin(), t.end(), aus);
    }
    // A bus that could not be mapped at prepare is tried again here, off the
    // audio thread; the audio thread picks the mapping up by itself.
    void jedenTakt() override
    {
        if (busAbrufen() == nullptr) busOeffnen();
    }
    MaestrelProcessor& proc;
};

} // namespace qivvst
