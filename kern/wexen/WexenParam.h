// Wexen's parameter space: the 31 host rows, the 25 model values behind them
// and the engine's private holder of the model, its zones and those values.
#pragma once

#include "QivTarn.h"
#include "WexenFaust.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace qivtarn::wexen {

constexpr int kAnzahlParam = 31;
constexpr int kAnzahlWerte = 25;
constexpr int kZonenWerte = 21; // model values 0..20 have a zone
constexpr int kChunk = 128;

// Row kinds.
enum : int32_t { ArtStetig = 0, ArtGanz = 1, ArtWahl = 2 };
// Engine controls behind the rows with a negative model index.
enum : int32_t { SteuerRun = -1, SteuerOutput = -2, SteuerSetAll = -3, SteuerPitch = -4, SteuerModus = -5,
                 SteuerBefehl = -6 };

// Model values with a meaning of their own in the engine.
enum : int {
    WertFrequency = 2, WertExtGain = 17, WertCspu = 21, WertCspuRate = 22, WertCspuTiefe = 23, WertFreeze = 24
};

struct ParamZeile {
    ParamInfo kopf; // first, so a row pointer is also a ParamInfo pointer
    int32_t art;
    int32_t modell;
    const char* const* wahl;
};

struct ModellWert {
    const char* pfad; // null: no zone
    const char* label;
    float start;
    float min;
    float max;
};

extern const char* const kRunN[];
extern const char* const kAnAus[];
extern const char* const kStereoSum[];
extern const char* const kFreeze[];
extern const char* const kModus[];
extern const ParamZeile kParam[kAnzahlParam];
extern const ModellWert paramDefs[kAnzahlWerte];

const ParamZeile* param(int i); // i held to 0..30
int paramIndex(const char* id);
int paramArt(int row);
const char* const* paramEnum(int row);

// Holder of the DSP object and everything the audio thread touches. Built on
// the constructing thread; afterwards only the audio thread writes the
// drift, hold and zone state.
class Core {
public:
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Rows 0..29; the command row and "Set All" are the engine's business.
    void setzeParam(int row, float x);
    bool leseParam(int row, float& out) const;
    // Turns the model values into zone values for the next `frames` frames.
    void applyParams(int frames);

    std::unique_ptr<wexen_faust::CoupledCSG> dsp;
    wexen_faust::MapUI zonen;
    float* zone[kZonenWerte] = {};
    float* impulsZone = nullptr;

    std::atomic<float> werte[kAnzahlWerte];
    std::atomic<uint8_t> laeuft{0};
    std::atomic<uint8_t> friert{0};
    std::atomic<uint8_t> tonFolgen{1};
    std::atomic<int32_t> modus{0};
    std::atomic<float> pegelDb{-6.0f};

    float tonVerhaeltnis = 1.0f;
    std::atomic<float> impulsAusstehend{0.0f};
    float impulsHalt = 0.0f;
    int32_t impulsRest = 0;

    uint64_t zufall = 0x853c49e6748fea9bull;
    float driftZiel[8] = {};
    float drift[8] = {};
    int32_t driftZaehler = 0;
};

} // namespace qivtarn::wexen
