// The Mammet engine class, shared by its control/worker half (Mammet.cpp) and
// its audio-thread half (MammetSpiel.cpp). Private to the engine.
#pragma once

#include "MammetInstrument.h"
#include "MammetMotorPruef.h"
#include "MammetRender.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qivtarn {

namespace mammetmotor {
// Declares the state through which control calls, one render worker and the audio thread work
// together. Parameter values, tempo and flags cross threads as single atomics, while plain members
// such as the source samples need the engine mutex once two threads use them. Renders end up in a
// small fixed set of slots, which playback names by index. The last group of members holds
// playback position, voices, queued notes and bends; it has no protection at all, so no other
// thread may touch it.
constexpr int kParam = 108;
constexpr int kAnzeige = 210;
constexpr int kSlots = 4;
constexpr int kStimmen = 4;
constexpr int kEreignisse = 64;
// Lies outside the slot range 0 to 3 and still fits in one byte. An index must be compared with it
// before it is used on slots.
constexpr uint32_t kKeiner = 255;
constexpr int kRate = 48000;
// Thirty seconds at kRate: 30 * 48000 = 1440000.
constexpr int64_t kMaxFrames = 1440000;

// Indices into werte, so a number changed here must change wherever that parameter is addressed.
// pCCent0 and pShift0 are the starts of runs: 44 to 75 and 76 to 107 hold 32 entries each, and the
// second run ends exactly at kParam.
enum : int {
    pMode = 0, pWidth = 1, pThresh = 2, pGroup = 3, pOrder = 4, pUnfold = 5, pScatter = 6, pCopies = 7,
    pSpacing = 8, pPoly = 9, pRest = 10, pFollow = 11, pPitchMode = 12, pBars = 13, pAutoPitch = 14,
    pSourceNote = 15, pScaleModel = 16, pScaleAmount = 17, pAttack = 18, pNoise = 19, pGrid = 20,
    pQuantize = 21, pSwing = 22, pTimeAmount = 23, pProtectBass = 24, pCrossfade = 25, pPadSync = 26,
    pLevelMatch = 27, pRandomScope = 28, pRenderEngine = 29, pPhaseScale = 30, pMix = 31, pSpread = 32,
    pEcho = 33, pTune = 34, pSeed = 35, pSolo0 = 36, pSolo1 = 37, pAudition = 38, pCOn = 39, pCRoot = 40,
    pCPeriod = 41, pCN = 42, pCBar = 43, pCCent0 = 44, pShift0 = 76
};

// Parameters that only shape playback (or nothing) and never ask for a render.
constexpr bool nurSpiel(int i)
{
    // Anything not listed counts as a render parameter, including the whole cent and shift runs,
    // so a new playback-only parameter has to be added here.
    return i == pMode || i == pCrossfade || i == pPadSync || i == pRandomScope || i == pMix || i == pAudition;
}

const ParamInfo* tabelle();
} // namespace mammetmotor

class Mammet final : public MammetInstrument, public LaufendBend {
public:
    using Uhr = std::chrono::steady_clock;

    struct Ereignis {
        int32_t offset;
        Note note;
    };

    struct Stimme {
        bool aktiv = false;
        bool gehalten = false;
        int32_t taste = 0;
        // Double precision matters for long material: near 1440000 a float can only step by 0.125.
        double pos = 0;
        double rate = 1.0;
        double grundRate = 1.0;
        float gain = 0;
        float huelle = 0;
        float abkling = 0;
    };

    Mammet();
    ~Mammet() override;

    const char* name() const override { return "mammet"; }
    int anzahlParam() const override { return mammetmotor::kParam; }
    const ParamInfo* param(int i) const override;
    void vorbereiten(int) override {}
    void setzeParam(int i, float wert) override;
    void note(const Note& n, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override;
    int anzeigeDaten(float* aus, int max) const override;
    int anzahlPufferSlots() const override { return 1; }
    void setzePuffer(int slot, const AudioPuffer* p) override;
    void setzeTransport(double tempo, bool spielt) override;
    void setzeGrundtonSkala(bool aktiv, int grundton, double periode, int anzahl, const double* cents,
                            int taktSchlaege) override;
    void bendLaufend(int note, double halbtoene) override;
    void setzeOffline(bool b) override { offline.store(b, std::memory_order_relaxed); }

    // The argument hides the member of the same name, so the job follows the tempo passed in and
    // not the atomic.
    mammet::Job baueJob(double tempo) const;
    void veroeffentlichen(mammet::Result&& r, double sekunden);

    // Worker side.
    void arbeite();
    std::vector<double> baueSchluessel() const;
    void anfordern(std::chrono::milliseconds verzug);
    // Relaxed loads give no order between parameters: a loop over several of them can see a mix of
    // old and new values while a change is under way.
    float p(int i) const { return werte[i].load(std::memory_order_relaxed); }

    // Audio side.
    void start(const Ereignis& e, const mammet::Result* r);
    // This wait belongs to offline mode; a live block must not block on the worker.
    void warteAufWerk();

    std::array<std::atomic<float>, mammetmotor::kParam> werte{};
    std::atomic<double> tempo{120.0};
    std::atomic<bool> laeuft{false};
    std::atomic<bool> positionNeu{false};
    std::atomic<bool> verwerfen{false};
    std::atomic<bool> klingt{false};
    std::atomic<bool> tempoNeu{false};
    // The start value is three bytes of 255, each equal to kKeiner.
    std::atomic<uint32_t> slotWort{0xFFFFFFu};
    std::atomic<int32_t> status{0};
    std::atomic<int32_t> fehlerArt{0};
    std::atomic<float> spielKopf{0};
    std::atomic<float> renderSek{0};
    std::atomic<double> renderBeginnMs{0};
    std::atomic<float> quelleVersatzSek{-1};
    std::atomic<float> quelleSek{0};

    // Members declared below are destroyed before this one, and destroying a joinable std::thread
    // ends the program. The worker must therefore be joined in the destructor body, and may start
    // only once the members it uses are constructed.
    std::thread faden;
    std::mutex mx;
    std::condition_variable cv;
    bool stopp = false;
    bool hatQuelle = false;
    bool rechnet = false; // under mx: a render is under way
    std::condition_variable fertig; // the worker has nothing left to do
    std::atomic<bool> offline{false};
    // Written lock-free by setzeParam on the audio thread: the deadline first,
    // then the request count, then the flags; the worker reads them under mx.
    std::atomic<bool> auftrag{false};
    std::atomic<bool> abbruch{false};
    std::atomic<int64_t> frist{0}; // steady-clock nanoseconds
    // A 64-bit count does not wrap in practice, so comparing two readings shows whether requests
    // arrived in between.
    std::atomic<uint64_t> anfragen{0};
    std::vector<float> quellDaten;
    int32_t quellKanaele = 0;
    int64_t quellFrames = 0;
    float quelleVersatz = -1;
    uint32_t quellRev = 0;
    std::atomic<uint32_t> ausgaben{0};
    std::vector<double> schluessel;
    std::array<mammet::Result, mammetmotor::kSlots> slots;
    // Atomic elements rule out a torn float, but not a block made of values from two different
    // updates.
    std::array<std::atomic<float>, mammetmotor::kAnzeige> anzeigeBlock{};
    std::atomic<int32_t> anzeigeSeq{0};
    std::atomic<mammet::pruef::RenderFn> renderFn{&mammet::mammetRender};

    // Audio thread only.
    uint32_t aktuell = mammetmotor::kKeiner;
    uint32_t vorher = mammetmotor::kKeiner;
    int32_t blendeLaenge = 0;
    int32_t blendeZaehler = 0;
    int64_t schleifePos = 0;
    std::array<Stimme, mammetmotor::kStimmen> stimmen{};
    // Fixed capacity, so queueing a note needs no allocation; anzahlEreignisse must stay within 0
    // to 64.
    std::array<Ereignis, mammetmotor::kEreignisse> ereignisse{};
    int32_t anzahlEreignisse = 0;
    // Current and target bend run parallel to stimmen: entry k belongs to voice k.
    std::array<double, mammetmotor::kStimmen> bendIst{};
    std::array<double, mammetmotor::kStimmen> bendZiel{};
    bool bendGleitet = false;
    int32_t bendTakt = 0;
};

} // namespace qivtarn
