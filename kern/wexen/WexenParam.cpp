/*
 * Turns the host's parameter rows into the control values that the oscillator model reads. Setters
 * check and clamp a value and leave it in an atomic. Once per block, applyParams takes a snapshot
 * of those atomics, adds the slow random drift, the note's pitch ratio and the gain conversion,
 * and writes the result through raw zone pointers into the model. The constructor resolves these
 * pointers by path, so it has to finish before applyParams runs. The stored values stay as the
 * user set them, because drift and pitch touch only a local copy.
 */
#include "WexenParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qivtarn::wexen {

// A choice list is indexed by the row's value and ends in null, which lets a reader count the
// entries.
const char* const kRunN[] = {"Stopped", "Running", nullptr};
const char* const kAnAus[] = {"Off", "On", nullptr};
const char* const kStereoSum[] = {"Stereo", "Sum", nullptr};
const char* const kFreeze[] = {"Live", "Frozen", nullptr};
const char* const kModus[] = {"Drone", "Keyed", nullptr};

// The modell column links a row to its target: zero and up is an index into paramDefs, negative is
// one of the Steuer controls. Row order and model order differ, for example row 5 (Interaction)
// drives model value 7 and row 6 (Bandpass Q) drives value 3, so never use a row number as a model
// index.
const ParamZeile kParam[kAnzahlParam] = {
    {{"csg_run", "Run", 0.0f, 1.0f, 0.0f, 1.0f, ""}, ArtWahl, SteuerRun, kRunN},
    {{"csg_output", "Output", -70.0f, 6.0f, -6.0f, 1.0f, "dB"}, ArtStetig, SteuerOutput, nullptr},
    {{"csg_p0", "Damping", 0.0f, 1.0f, 0.46f, 1.0f, "%"}, ArtStetig, 0, nullptr},
    {{"csg_p1", "Forcing", 0.02f, 1.0f, 0.95f, 1.0f, "%"}, ArtStetig, 1, nullptr},
    {{"csg_p2", "Frequency", 0.0f, 400.0f, 314.0f, 1.0f, ""}, ArtStetig, 2, nullptr},
    {{"csg_p7", "Interaction", 0.0f, 1.0f, 1.0f, 1.0f, "%"}, ArtStetig, 7, nullptr},
    {{"csg_p3", "Bandpass Q", 0.1f, 60.0f, 17.0f, 3.0f, ""}, ArtStetig, 3, nullptr},
    {{"csg_p4", "Bandpass F", -1.0f, 1.0f, 0.1f, 1.0f, ""}, ArtStetig, 4, nullptr},
    {{"csg_p5", "Bandpass G", 0.5f, 2.0f, 0.6f, 1.0f, ""}, ArtStetig, 5, nullptr},
    {{"csg_p6", "Smooth", 0.12f, 1.0f, 1.0f, 2.0f, ""}, ArtStetig, 6, nullptr},
    {{"csg_p8", "Filter 1", 1.0f, 20.0f, 1.0f, 1.0f, ""}, ArtGanz, 8, nullptr},
    {{"csg_p9", "Filter 2", 1.0f, 20.0f, 1.0f, 1.0f, ""}, ArtGanz, 9, nullptr},
    {{"csg_p10", "Filter 3", 1.0f, 20.0f, 1.0f, 1.0f, ""}, ArtGanz, 10, nullptr},
    {{"csg_p11", "Filter 4", 1.0f, 20.0f, 1.0f, 1.0f, ""}, ArtGanz, 11, nullptr},
    {{"csg_p12", "Filter 5", 1.0f, 20.0f, 1.0f, 1.0f, ""}, ArtGanz, 12, nullptr},
    {{"csg_p13", "Filter 6", 1.0f, 20.0f, 1.0f, 1.0f, ""}, ArtGanz, 13, nullptr},
    {{"csg_p14", "Filter 7", 1.0f, 20.0f, 1.0f, 1.0f, ""}, ArtGanz, 14, nullptr},
    {{"csg_p15", "Filter 8", 1.0f, 20.0f, 1.0f, 1.0f, ""}, ArtGanz, 15, nullptr},
    {{"csg_setall", "Set All", 1.0f, 20.0f, 1.0f, 1.0f, ""}, ArtGanz, SteuerSetAll, nullptr},
    {{"csg_p16", "Ext In", 0.0f, 1.0f, 1.0f, 1.0f, ""}, ArtWahl, 16, kAnAus},
    {{"csg_p17", "In Gain", -70.0f, 18.0f, 0.0f, 1.0f, "dB"}, ArtStetig, 17, nullptr},
    {{"csg_p18", "Ext Mode", 0.0f, 1.0f, 0.0f, 1.0f, ""}, ArtWahl, 18, kStereoSum},
    {{"csg_p19", "Space", 0.0f, 1.0f, 0.0f, 1.0f, ""}, ArtWahl, 19, kAnAus},
    {{"csg_p20", "Amount", 0.0f, 1.0f, 0.3f, 1.0f, "%"}, ArtStetig, 20, nullptr},
    {{"csg_p21", "CSPU", 0.0f, 1.0f, 0.0f, 1.0f, ""}, ArtWahl, 21, kAnAus},
    {{"csg_p22", "Rate", 0.01f, 5.0f, 0.2f, 2.0f, "Hz"}, ArtStetig, 22, nullptr},
    {{"csg_p23", "Depth", 0.0f, 1.0f, 0.4f, 1.0f, "%"}, ArtStetig, 23, nullptr},
    {{"csg_p24", "Freeze", 0.0f, 1.0f, 0.0f, 1.0f, ""}, ArtWahl, 24, kFreeze},
    {{"csg_pitch", "Pitch Track", 0.0f, 1.0f, 1.0f, 1.0f, ""}, ArtWahl, SteuerPitch, kAnAus},
    {{"csg_mode", "Play Mode", 0.0f, 1.0f, 0.0f, 1.0f, ""}, ArtWahl, SteuerModus, kModus},
    {{"csg_cmd", "Command", 0.0f, 16777215.0f, 0.0f, 1.0f, ""}, ArtGanz, SteuerBefehl, nullptr},
};

// The index here is the model value's number and, for the first 21 entries, also its zone number.
// Those 21 need a path, since the constructor builds a std::string from it; the last four have
// none and are used by the engine itself.
const ModellWert paramDefs[kAnzahlWerte] = {
    {"/modular_csg/core/Damping", "Damping", 0.46f, 0.0f, 1.0f},
    {"/modular_csg/core/Forcing", "Forcing", 0.95f, 0.02f, 1.0f},
    {"/modular_csg/core/Frequency", "Frequency", 314.0f, 0.0f, 400.0f},
    {"/modular_csg/core/Bandpass_Q", "Bandpass Q", 17.0f, 0.1f, 60.0f},
    {"/modular_csg/core/Bandpass_F", "Bandpass F", 0.1f, -1.0f, 1.0f},
    {"/modular_csg/core/Bandpass_G", "Bandpass G", 0.6f, 0.5f, 2.0f},
    {"/modular_csg/core/Smooth", "Smooth", 1.0f, 0.12f, 1.0f},
    {"/modular_csg/core/Interaction", "Interaction", 1.0f, 0.0f, 1.0f},
    {"/modular_csg/presets/Filter_1", "Filter 1", 1.0f, 1.0f, 20.0f},
    {"/modular_csg/presets/Filter_2", "Filter 2", 1.0f, 1.0f, 20.0f},
    {"/modular_csg/presets/Filter_3", "Filter 3", 1.0f, 1.0f, 20.0f},
    {"/modular_csg/presets/Filter_4", "Filter 4", 1.0f, 1.0f, 20.0f},
    {"/modular_csg/presets/Filter_5", "Filter 5", 1.0f, 1.0f, 20.0f},
    {"/modular_csg/presets/Filter_6", "Filter 6", 1.0f, 1.0f, 20.0f},
    {"/modular_csg/presets/Filter_7", "Filter 7", 1.0f, 1.0f, 20.0f},
    {"/modular_csg/presets/Filter_8", "Filter 8", 1.0f, 1.0f, 20.0f},
    {"/modular_csg/external/Ext_In_Enable", "Ext In Enable", 1.0f, 0.0f, 1.0f},
    {"/modular_csg/external/Ext_Gain", "Ext Gain", 0.0f, -70.0f, 18.0f},
    {"/modular_csg/external/Ext_Mode", "Ext Mode", 0.0f, 0.0f, 1.0f},
    {"/modular_csg/space/Space_Enable", "Space Enable", 0.0f, 0.0f, 1.0f},
    {"/modular_csg/space/Space_Amount", "Space Amount", 0.3f, 0.0f, 1.0f},
    {nullptr, "CSPU Enable", 0.0f, 0.0f, 1.0f},
    {nullptr, "CSPU Rate", 0.2f, 0.01f, 5.0f},
    {nullptr, "CSPU Depth", 0.4f, 0.0f, 1.0f},
    {nullptr, "Freeze", 0.0f, 0.0f, 1.0f},
};

// Clamps instead of failing: -1 gives row 0 and 31 gives row 30, so the result is never null.
const ParamZeile* param(int i) { return &kParam[std::min(kAnzahlParam - 1, std::max(0, i))]; }

int paramIndex(const char* id) {
    if (!id) return -1;
    for (int i = 0; i < kAnzahlParam; ++i)
        if (std::strcmp(kParam[i].kopf.id, id) == 0) return i;
    return -1;
}

// An invalid row answers 0, the same number as ArtStetig.
int paramArt(int row) { return row >= 0 && row < kAnzahlParam ? kParam[row].art : 0; }

const char* const* paramEnum(int row) { return row >= 0 && row < kAnzahlParam ? kParam[row].wahl : nullptr; }

Core::Core() : dsp(std::make_unique<wexen_faust::CoupledCSG>()) {
    // Before C++20 a default-constructed atomic has no defined value, so each one is set before
    // anything can read it.
    for (int i = 0; i < kAnzahlWerte; ++i) werte[i].store(paramDefs[i].start, std::memory_order_relaxed);
    wexen_faust::CoupledCSG::fuelleTabellen();
    dsp->instanceConstants(48000);
    dsp->instanceResetUserInterface();
    dsp->instanceClear();
    // zonen keeps raw pointers it is handed here. The dsp object must therefore stay in place for
    // the life of this holder, or the zone array has to be resolved again.
    dsp->buildUserInterface(&zonen);
    for (int i = 0; i < kZonenWerte; ++i) {
        const std::string pfad = paramDefs[i].pfad;
        float* z = zonen.getParamZone(pfad);
        // If the full path is unknown, the last path part is tried, such as "Damping" from
        // "/modular_csg/core/Damping". A zone that is still not found stays null and applyParams
        // skips it.
        if (!z) z = zonen.getParamZone(pfad.substr(pfad.rfind('/') + 1));
        zone[i] = z;
    }
    impulsZone = zonen.getParamZone("/modular_csg/midi/MIDI_Impulse");
    // Sending the defaults through the setter also fills the run, level, pitch, mode and freeze
    // controls, which have no entry in werte or mirror one.
    for (int row = 0; row < kAnzahlParam; ++row)
        if (kParam[row].modell != SteuerBefehl) setzeParam(row, kParam[row].kopf.start);
}

Core::~Core() = default;

// Bad rows and non-finite values are dropped without a trace, so the stored values stay finite.
void Core::setzeParam(int row, float x) {
    if (row < 0 || row >= kAnzahlParam || !std::isfinite(x)) return;
    const int m = kParam[row].modell;
    switch (m) {
    case SteuerRun: laeuft.store(x > 0.5f ? 1 : 0); return;
    case SteuerOutput: pegelDb.store(x < -70.0f ? -70.0f : std::min(x, 6.0f)); return;
    case SteuerPitch: tonFolgen.store(x > 0.5f ? 1 : 0); return;
    case SteuerModus: modus.store(x > 0.5f ? 1 : 0); return;
    case SteuerSetAll:
    case SteuerBefehl: return;
    default: break;
    }
    // Filter numbers are rounded before the clamp: 2.5 becomes 3, and 20.6 becomes 21 and is then
    // held to 20.
    if (m >= 8 && m <= 15) x = std::round(x);
    const ModellWert& d = paramDefs[m];
    x = x > d.max ? d.max : (x < d.min ? d.min : x);
    werte[m].store(x);
    // applyParams looks at this flag, not at the stored value, so the two must be set together.
    if (m == WertFreeze) friert.store(x > 0.5f ? 1 : 0);
}

// Gives back what was stored, after clamping: 500 written to Frequency reads as 400. On false, out
// is left untouched.
bool Core::leseParam(int row, float& out) const {
    if (row < 0 || row >= kAnzahlParam) return false;
    switch (kParam[row].modell) {
    case SteuerRun: out = laeuft.load() ? 1.0f : 0.0f; return true;
    case SteuerOutput: out = pegelDb.load(); return true;
    case SteuerPitch: out = tonFolgen.load() ? 1.0f : 0.0f; return true;
    case SteuerModus: out = float(modus.load()); return true;
    case SteuerSetAll:
    case SteuerBefehl: return false;
    default: out = werte[kParam[row].modell].load(); return true;
    }
}

namespace {
inline float halte(float v, float lo, float hi) {
    v = std::min(v, hi);
    return v < lo ? lo : v;
}
} // namespace

void Core::applyParams(int frames) {
    float m[kAnzahlWerte];
    for (int i = 0; i < kAnzahlWerte; ++i) m[i] = werte[i].load(std::memory_order_relaxed);
    const bool cspu = m[WertCspu] > 0.5f;
    // Freezing stops the drift where it is; the offsets reached so far are still added below.
    const bool frei = friert.load(std::memory_order_relaxed) != 0;

    if (cspu && !frei) {
        // A rate of 5 Hz gives 9600 frames between new targets. At 0.2 Hz the period reaches the
        // cap of 240000, so slower rates change nothing more.
        const int32_t periode =
            std::min(240000, std::max(240, int32_t(48000.0f / std::max(m[WertCspuRate], 0.01f))));
        driftZaehler += frames;
        if (driftZaehler >= periode) {
            driftZaehler = 0;
            for (float& z : driftZiel) {
                // A 64-bit linear congruential step; its upper half, read as signed and divided by
                // 2^31, lies between -1 and 1. A depth of 0.4 then keeps the targets within -0.4
                // and 0.4.
                zufall = zufall * 6364136223846793005ull + 1442695040888963407ull;
                const int32_t s = int32_t(uint32_t(zufall >> 32));
                z = m[WertCspuTiefe] * float(s) * 4.656612873077393e-10f;
            }
        }
        // Smooths with a time constant of 0.15 s whatever the block length: 128 frames close about
        // 1.8 percent of the remaining gap.
        const float a = 1.0f - std::exp(-float(frames) / (0.15f * 48000.0f));
        for (int k = 0; k < 8; ++k) drift[k] += (driftZiel[k] - drift[k]) * a;
    }

    float z[kZonenWerte];
    for (int i = 0; i < kZonenWerte; ++i) z[i] = m[i];
    const bool folgen = tonFolgen.load(std::memory_order_relaxed) != 0;
    if (cspu) {
        // Drift is clamped to the value's own range: Frequency 380 with a full offset of 80 stops
        // at 400. Zones 5 and 6 do not drift.
        z[0] = halte(m[0] + 0.3f * drift[0], 0.0f, 1.0f);
        z[1] = halte(m[1] + 0.2f * drift[1], 0.02f, 1.0f);
        z[2] = halte(m[2] + 80.0f * drift[2], 0.0f, 400.0f);
        z[3] = halte(m[3] + 30.0f * drift[3], 0.1f, 60.0f);
        z[4] = halte(m[4] + 0.25f * drift[4], -1.0f, 1.0f);
        z[7] = halte(m[7] + 0.35f * drift[5], 0.0f, 1.0f);
    }
    // Comes after the drift and has a wider limit, so that a note can go past the knob's 400: 314
    // at ratio 2 gives 628.
    if (folgen) z[WertFrequency] = halte(z[WertFrequency] * tonVerhaeltnis, 0.0f, 20000.0f);
    // Decibels become a factor, 0 dB being 1; at -69 dB and below the factor is exactly 0.
    z[WertExtGain] = m[WertExtGain] <= -69.0f ? 0.0f : std::pow(10.0f, m[WertExtGain] / 20.0f);
    for (int i = 0; i < kZonenWerte; ++i)
        if (zone[i]) *zone[i] = z[i];

    if (impulsZone) {
        // The exchange takes a pending impulse exactly once. A new one replaces the held value and
        // restarts the hold.
        const float neu = impulsAusstehend.exchange(0.0f);
        if (neu != 0.0f) {
            impulsHalt = neu;
            impulsRest = kChunk;
        }
        if (impulsRest > 0) {
            *impulsZone = impulsHalt;
            // The impulse stays on the zone for kChunk frames in all: one call of 128 frames or
            // two of 64. The call after that writes 0.
            impulsRest = std::max(0, impulsRest - frames);
        } else {
            *impulsZone = 0.0f;
        }
    }
}

} // namespace qivtarn::wexen
