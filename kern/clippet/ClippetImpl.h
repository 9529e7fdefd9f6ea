// Inside of the Clippet engine, shared by its source files and its tests.
#pragma once

#include "ClippetAnalyse.h"
#include "ClippetInstrument.h"
#include "ClippetParam.h"
#include "ClippetPresets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qivtarn {

// Holds the parameters, four zones and one shared clock of the engine. On each tick, tick calls
// schritt for a zone whose step is due; stufeWaehlen picks the step, gateAus turns it into
// triggers, and ausloesen hands them to schnittAn or koernerAn depending on the zone's mode.
// Values that cross between callers and the render call are atomics, while the zones and the
// sequencer state are plain fields and must be changed only from the render side.
class ClippetImpl final : public ClippetInstrument {
public:
    static constexpr int kSlots = 20;
    // Per zone: voices 0 and 1 for slices, 2 to 17 for up to 16 overlapping grains.
    static constexpr int kStimmen = 18;
    static constexpr int kNotenMax = 64;
    static constexpr int kWarteMax = 64;
    static constexpr int kEreignisMax = 8192;
    // Limits the steps of one period, including the root that setzeSkala puts in front.
    static constexpr int kSkalaMax = 72;

    ClippetImpl();
    ~ClippetImpl() override;

    const char* name() const override { return "clippet"; }
    int anzahlParam() const override { return clippet::kAnzahlParam; }
    const ParamInfo* param(int i) const override;
    void vorbereiten(int) override {}
    void setzeParam(int i, float v) override;
    void note(const Note& n, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override;
    int anzeigeDaten(float* buf, int n) const override;
    bool leseParam(int i, float& v) const override;
    int anzahlPufferSlots() const override { return kSlots; }
    void setzePuffer(int slot, const AudioPuffer* p) override;
    void setzeTransport(double tempo, bool laeuft) override;

    int anzahlPresets() const override { return clippet::kAnzahlPresets; }
    const char* const* preset(int i) const override;
    void ladePreset(int i) override;
    void rueckgaengig() override;
    int paramIndex(const char* id) const override;
    int paramArt(int i) const override;
    const char* const* paramEnum(int i) const override;
    void setzeEinSpur(bool an) override { einSpur.store(an); }
    void setzeSkala(int grundton, const float* cents, int n) override;
    void setzeBend(double halbtoene) override;
    void vorhoeren(int bereich, double position) override;
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    const std::string& zustandPfad(int slot) const override;
    void setzeAuswahlStufe(int bereich, int stufe) override;
    int stufe(int bereich) const override;
    // A seed of 0 becomes 1, so a request can be told from the initial 0 of seedAnfrage.
    void setzeSeed(unsigned seed) override { seedAnfrage.store(seed == 0 ? 1u : seed); }
    void setzeEreignisSpur(bool an) override;
    int leseEreignisse(double* ziel, int max) const override;

    // The zone's current analysis record; valid while the caller's render
    // call or display poll runs (replaced records are kept a while).
    const clippetanalyse::AnalyseDaten* analyse(int bereich) const
    {
        // Null for a zone number outside 0 to 3, and also while a zone has no record.
        return (bereich >= 0 && bereich < 4) ? analyseZ[bereich].load(std::memory_order_acquire) : nullptr;
    }

private:
    // Borrowed sample pointers; nothing is freed through them.
    struct Quelle {
        const float* l = nullptr;
        const float* r = nullptr; // equals l for mono
        int64_t frames = 0;
    };

    // One playing voice. The position counts buffer frames; length, attack and release count
    // samples. A negative rate plays backwards.
    struct Stimme {
        bool an = false;
        double pos = 0, rate = 0;
        int64_t alter = 0;
        double laenge = 0, attack = 1, release = 1, gain = 0;
        int stem = 0;
        // -1 while the note is held; setting it to 0 starts the fade, whose length is in release.
        int64_t rel = -1;
        // 2 for grains whose window setting is 0, 1 for other grains and for slices.
        int form = 1;
        double pan = 0.5;
        // raised-cosine window by rotation: cos and sin of 2 pi age / length, and of one step
        double kw = 1, sw = 0, kd = 1, sd = 0;
    };

    // A repeat uses laenge and leaves id at 0; a note end uses id and leaves laenge at 0.
    struct Warte {
        int64_t tick;
        int art; // 0 repeat, 1 note end
        int id;
        int64_t laenge;
    };

    // The state of one zone. Fields starting with s describe the last slice and those with k the
    // current cloud. kontinuierlich refreshes the gain and grain values, and the sequencer fields
    // change through schritt and stufeWaehlen.
    struct Bereich {
        Stimme st[kStimmen];
        double sStart = 0, sHalb = 0, sAmp = 0, sDauer = 0;
        bool sRueck = false;
        int sStem = 0;
        double kMitte = 0, kHalb = 0, kVol = 0;
        bool kRueck = false;
        int kStem = 0;
        double gainZiel = 1.0, kGroesse = 80, dichte = 12, streuOrt = 0, streuTon = 0, decayMs = 0;
        int fenster = 0;
        double basisRate = 1.0, oktZiel = 0, oktGl = 0, gainGl = 1.0;
        // Until this is set, the next computed gain is taken over without gliding.
        bool gainGesetzt = false;
        bool wolke = false;
        double phase = 0;
        int64_t seitTrigger = 0;
        int letzte = -1;
        // The zone's own grain generator, apart from seqZufall, so grains do not disturb step
        // order or probability. It needs a nonzero value before the first grain.
        uint32_t xs = 0;
        Quelle stems[5];
        // Entry 0 is the full mix and the fallback: a step asking for a stem that is not there
        // plays entry 0.
        bool stemDa[5] = {true, false, false, false, false};
        bool aktiv = false;
        double dateiMs = 0;
        double zeigePos = -1;
        bool koernig = false; // mode seen last

        // sequencer
        int stufe = -1, pulsZ = 0, pulse = 1, ordPos = 0, schrittZ = 0;
        // naechster starts at 0, so the first tick from 0 on begins a step at once.
        int64_t schrittStart = 0, naechster = 0, schrittLaenge = 1;
        // Ascending by tick; only warteEin inserts, and the first nWarte entries are valid.
        Warte warte[kWarteMax];
        int nWarte = 0;
        // Result of the probability draw, kept for all pulses of the step.
        bool still = false;
        int gate = 0;
        // Lane offsets taken when the step is chosen, so a moving lane does not alter a step
        // halfway through its pulses.
        double posOff = 0, probOff = 0;
        int halbOff = 0, pulsOff = 0;
        // Raised by each cloud trigger and by silencing, which makes note ends queued earlier
        // void.
        int triggerId = 0;
        bool klingt = false;
        int richtung = 0;
        bool gehalten = false;
        // A quarter of the minimum lies far in the past, yet subtracting it from the sample clock
        // does not overflow.
        int64_t hoerStop = -1, letztesHoeren = INT64_MIN / 4;
        double letzterTrigger[5] = {};
        int triggerAnz = 0;
        // NaN equals nothing, so the first comparison in kontinuierlich always reports a change.
        double gemerkt[6] = {NAN, NAN, NAN, NAN, NAN, NAN};
    };

    struct Anstehend {
        Note n;
        int versatz;
    };

    // value access
    double w(int i) const { return double(werte[i].load(std::memory_order_relaxed)); }
    // Halves go up on both sides of zero: 0.5 becomes 1 and -0.5 becomes 0.
    static double naechst(double v) { return std::floor(v + 0.5); }
    int ganz(int i, int lo, int hi) const;
    double stufeW(int z, int s, int k) const { return w(clippet::stufenIndex(z, s, k)); }
    double zoneW(int z, int k) const { return w(clippet::bereichIndex(z, k)); }
    // Rounded, so a value between the two modes switches at 0.5.
    bool koernigModus(int z) const { return naechst(zoneW(z, clippet::bMode)) == 1.0; }

    // render loop
    void quellenAufloesen();
    void zoneRendern(int z, float* l, float* r, int n);
    void taste(const Note& n);
    void vorhoerenPruefen();
    // Samples per tick. Above 1000 BPM a tick would shrink towards no
    // samples at all and the render loop would never leave its tick loop.
    double periode() const { return 2880000.0 / (std::clamp(tempoInUse, 20.0, 1000.0) * 192.0); }

    // sequencer and triggering
    void tick(int64_t t);
    void schritt(int z, int64_t t);
    void stufeWaehlen(int z);
    void gateAus(int z, int64_t t);
    void ausloesen(int z, int64_t tick, int64_t laenge);
    void schnittAn(int z, double pos, double halb, bool rueck, double vel, int stem, double dauerMs);
    void koernerAn(int z, double pos, double halb, bool rueck, double vel, int stem, int64_t tick);
    void kornStarten(int z);
    void kontinuierlich(int z);
    // Returns the lane value and gives the step from 0; tick adds 1 for laneSchritt.
    double laneBerechnen(int64_t x, int& schrittAus) const;
    void bereichStill(int z);
    void wolkeAus(int z);
    void warteEin(int z, const Warte& e);
    int schrittTicks(int z) const;
    double decayZeit() const;
    double skaliere(double halb) const;
    double bendFuer() const;
    // Types sent by the sequencer: 0 slice, 1 cloud start, 2 cloud end, 3 zone silenced, 4 changed
    // continuous values.
    void ereignis(int z, int art, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0);
    void richtungsWechsel();
    bool beidesKlingt() const;
    uint32_t zufall32();

    // presets, undo and glide
    bool setzbar(int j) const;
    void zielAnwenden(const float* ziel, const bool* setz);
    void gleitenUebernehmen();
    void gleitenSchritt(int64_t t);
    void gleitenBeenden();
    void anzeigeMerken();

    std::atomic<float> werte[clippet::kAnzahlParam];
    std::atomic<const AudioPuffer*> slots[kSlots];
    std::atomic<clippetanalyse::AnalyseDaten*> analyseZ[4];
    std::atomic<bool> einSpur{false};
    std::atomic<unsigned> seedAnfrage{0};
    std::atomic<bool> ausAnfrage{false};
    std::atomic<int> auswahl[4];
    // The step now playing per zone, -1 when all are skipped.
    std::atomic<int> gespielt[4];
    std::atomic<double> bend{0.0};
    std::atomic<double> hostTempo{120.0};
    std::atomic<bool> hostSpielt{false};
    std::atomic<bool> laeuftPub{false};

    // replaced analysis records: the last three stay, older ones go once 4 s old
    struct Alt {
        clippetanalyse::AnalyseDaten* d;
        std::chrono::steady_clock::time_point zeit;
    };
    std::mutex altMutex;
    std::vector<Alt> alte;

    Bereich bz[4];
    Anstehend noten[kNotenMax];
    int nNoten = 0;

    // At 120 BPM periode gives 2880000 / 23040 = 125 samples per tick.
    double tempoInUse = 120.0;
    bool laeuft = false;
    int64_t jetzt = 0;
    int64_t tickZ = 0, naechsterTick = 0, ankerSample = 0, ankerTick = 0;
    // taktUrsprung is the tick from which the lane counts; a negative value holds the lane still.
    int64_t aktTick = -1, taktUrsprung = -1;
    // One state for all zones, so a draw in one zone shifts the numbers the others get. The zones
    // are therefore served in fixed order.
    uint32_t seqZufall = 12345;
    double laneWert = 0;
    int laneSchritt = 1;
    // Sample time of the next direction change, shared by the zones; -1 when no sounding zone is
    // set to both directions.
    int64_t gdirZeit = -1;
    int gehalteneTaste = -1;
    double tastenVersatz = 0;
    double hoerZuletzt = 0;

    // The scale fields below count only while this is true; a rejected scale may leave old values
    // in them.
    bool skalaAn = false;
    int skalaN = 1;
    double skalaPeriode = 1200, skalaGrund = 0;
    // Cents above the root, with 0 first. The period is not in the table but in skalaPeriode, and
    // skalaN counts the entries in use.
    double skala[kSkalaMax] = {};

    // Glide block written by presets and undo, read by the render call.
    std::mutex presetMutex; // between the non-audio callers only
    float undoWerte[clippet::kAnzahlParam] = {};
    bool undoDa = false;
    std::atomic<bool> direktAnfrage{false};
    std::atomic<uint32_t> gZaehler{0};
    std::atomic<float> gBlockStart[clippet::kAnzahlParam];
    std::atomic<float> gBlockZiel[clippet::kAnzahlParam];
    std::atomic<bool> gBlockSetz[clippet::kAnzahlParam];
    std::atomic<int64_t> gBlockLaenge{0};
    // the render call's copy and glide state
    uint32_t gZuletzt = 0;
    float gKopieStart[clippet::kAnzahlParam] = {}, gKopieZiel[clippet::kAnzahlParam] = {};
    bool gKopieSetz[clippet::kAnzahlParam] = {};
    bool gAktiv = false, gFrisch = false;
    int64_t gStart = 0, gLaenge = 0, gLetzte = 0;
    bool gInterp[clippet::kAnzahlParam] = {}, gAmEnde[clippet::kAnzahlParam] = {};
    float gVon[clippet::kAnzahlParam] = {}, gNach[clippet::kAnzahlParam] = {};

    // Display snapshot, single words written at the end of every render call.
    struct Anzeige {
        // Each word is atomic by itself, so a reader may see values from two render calls side by
        // side.
        std::atomic<float> pos{-1.0f};
        std::atomic<int> pulsZ{0}, pulse{1}, triggerAnz{0};
        std::atomic<bool> still{false}, klingt{false};
        std::atomic<float> letzter[5];
    };
    Anzeige anz[4];
    std::atomic<float> anzLane{0.0f};
    std::atomic<int> anzLaneSchritt{1};
    std::atomic<int> anzTakt{0};
    std::atomic<bool> anzLaeuft{false};

    std::string pfade[kSlots];

    std::atomic<bool> spurAn{false};
    std::atomic<int> spurAnzahl{0};
    std::unique_ptr<double[]> spur;
    std::string leer;
};

} // namespace qivtarn
