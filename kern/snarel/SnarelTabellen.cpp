/*
 * Builds the factory presets: each starts from the parameter defaults, takes its own clamped
 * values and decodes its mask string. The finished bank is built on the first call and shared
 * afterwards.
 */
#include "SnarelTabellen.h"

#include <algorithm>

namespace snarel {
#include "SnarelTabellen.inc"

void baueVoreinstellung(const PresetQuelle& q, SnarelPreset& aus)
{
    for (int i = 0; i < kAnzahlParam; ++i) aus.werte[i] = kParam[i].kopf.start;
    for (int j = 0; j < q.anzahl; ++j) {
        const int i = gen::suchParam(kParam, kAnzahlParam, q.paare[j].id);
        if (i >= 0) aus.werte[i] = std::clamp(q.paare[j].wert, kParam[i].kopf.min, kParam[i].kopf.max);
    }
    // Past the terminator the string is no longer read, so a short or null mask fills its
    // remaining steps with 0.5.
    bool ende = q.maske == nullptr;
    for (int s = 0; s < kSchritte; ++s) {
        const char c = ende ? '\0' : q.maske[s];
        if (c == '\0') ende = true;
        aus.maske[s] = (c >= '0' && c <= '9') ? float(c - '0') / 9.0f : 0.5f;
    }
    // The head points into aus itself, so a copied preset would still refer to the old values.
    aus.kopf = {q.name, nullptr, nullptr, aus.werte, kAnzahlParam};
}

const SnarelPreset* presets()
{
    struct Bank {
        SnarelPreset p[kAnzahlPresets];
        Bank()
        {
            for (int i = 0; i < kAnzahlPresets; ++i) baueVoreinstellung(kPresetQuellen[i], p[i]);
        }
    };
    static const Bank bank;
    return bank.p;
}

} // namespace snarel
