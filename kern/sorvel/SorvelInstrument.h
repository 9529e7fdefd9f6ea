// Sorvel: a played polysynth of two aged, detuned layers per voice.
#pragma once

#include "QivTarn.h"
#include "SorvelTabellen.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace sorvel {

class SorvelInstrument : public qivtarn::Instrument {
public:
    static constexpr int kStimmen = 16;
    static constexpr int kStufenMax = 72;
    static constexpr int kTick = 16; // output samples per control tick

    struct Schicht {
        double ph1, ph2, phSub, phTr, phMod;
        double inc1, inc2, incSub, incTr, incMod;
        float f1, f2, f3, f4;
        float ampPegel, ampGlatt, filPegel;
        int32_t ampStufe, filStufe;
        float g, gSchritt, k, kAusgleich;
        float ampAnstieg, ampAbfall, ampFreigabe;
        float filAnstieg, filAbfall, filFreigabe;
        uint32_t rausch;
        float abwTon, abwFilter, abwHuelle;
        double driftPhase, driftRate;
        // The inputs the envelope rates and the second oscillator's ratio
        // were last worked out from (valid once gesetzt is set).
        float fuerHuelle[7], fuerVerhaeltnis[2];
        int32_t fuerTune;
        uint8_t huelleGesetzt, verhaeltnisGesetzt;
        double verhaeltnis;
    };
    struct Stimme {
        uint8_t aktiv, gate, pedal, blende, ersterTick;
        int32_t note, karte, schichten, harmonische;
        uint64_t startOrdnung;
        double tonJetzt, tonZiel;
        float anschlag, ampVel, velFilter, blendPegel, tineLangsam, tineSchnell, tinePegel, tineIndex;
        Schicht s[2];
    };

    SorvelInstrument();
    ~SorvelInstrument() override;

    const char* name() const override { return "Sorvel"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const qivtarn::ParamInfo* param(int i) const override;
    void vorbereiten(int maxFrames) override;
    void setzeParam(int i, float wert) override;
    void note(const qivtarn::Note& n, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override;
    bool leseParam(int i, float& wert) const override;

    static int paramIndex(const char* id) { return sorvel::paramIndex(id); }
    void setzeTransport4(bool spielt, double tempo, double ppq, double taktBeats);
    const char* zustand() const { return "sorvel1;"; }
    bool setzeZustand(const char* text) const; // answers whether the tag is ours; changes nothing

    void setzeSkala(int root, const float* cents, int count, float period);
    void setzeStimmung(double cent) { stimmCent_ = cent; } // tuning offset set with the key
    double stimmung() const { return stimmCent_; }
    double skalaVersatz(int note) const;

    void stimmeStart(int note, int velocity, float versatz);
    void stimmeAus(int note);
    void loslassen(Stimme& v);
    void steuerStimme(Stimme& v);
    void rendereStimme(Stimme& v, int m); // one voice after the other, the reference
    void rendereAlle(Stimme* const* aktive, int n, int m);
    // How the voices are rendered: their layers four to a vector where the
    // processor has AVX2, else voice by voice; both give the same bits.
    // Test access.
    enum class StimmPfad { einzeln, avx2 };
    void setzeStimmPfad(StimmPfad p);
    StimmPfad stimmPfad() const { return pfad_; }
    static bool hatAvx2();
    void steuerWerte();

    static int anzahlPresets();
    static const SorvelPreset* preset(int i); // clamped into the bank, never null

    // Display values.
    int lebendeStimmen() const { return anzLebend_.load(std::memory_order_relaxed); }
    float swellGain() const { return anzSwell_.load(std::memory_order_relaxed); }
    int scrubZustand() const { return anzScrub_.load(std::memory_order_relaxed); }

    // Test access: the voices, some control values, the clock, and the 96 kHz
    // scratch buffers after each piece (2m entries per channel).
    using KratzMelder = void (*)(void* ctx, const float* l, const float* r, int n96);
    void setzeKratzMelder(KratzMelder f, void* ctx) { melder_ = f; melderCtx_ = ctx; }
    // Test access: writes into the scratch buffers after the voices, before the
    // post section, so a known signal can stand in for the voices.
    using KratzQuelle = void (*)(void* ctx, float* l, float* r, int n96);
    void setzeKratzQuelle(KratzQuelle f, void* ctx) { quelle_ = f; quelleCtx_ = ctx; }
    static constexpr int kAufnahme = 524288;     // record ring of the scrub
    static constexpr int kScheibeMax = 261568;   // longest slice
    int64_t aufgenommen() const { return aufgenommen_; }
    bool gefroren() const { return gefroren_; }
    // Blocks the post section passed over as silent (its tail had died away
    // and no voice fed it); off, every block runs in full, for comparing.
    int64_t stilleBloecke() const { return stilleBloecke_; }
    void erlaubeStille(bool ja) { stilleErlaubt_ = ja; nachRuhig_ = false; }
    const Stimme& stimme(int i) const { return st_[i]; }
    double glideFaktor() const { return glideFaktor_; }
    double beatsProSample() const { return bps_; }
    double uhrPosition() const { return anker_ + double(zaehl_) * bps_; }
    float breite() const { return breite_; }

private:
    float wert(int i) const { return werte_[i].load(std::memory_order_relaxed); }
    void nachRechne(float* l, float* r, int m, bool stumm);
    bool swellSchritt(double b, float swell); // answers whether the gain applies
    bool nachVerklungen() const;
    void nachStillen();
    void grenze(int64_t scheibe);
    double zuf(int64_t a, int j) const;
    void nachLeeren();
    void hallLeeren();

    struct Spieler {
        uint8_t aktiv, rueck, wdh;
        int64_t start;
        int32_t len, gespielt, pos, rand;
        float f, schritt;
    };
    static void ruecksetzen(Spieler& p) { p = Spieler{0, 0, 0, 0, 1, 0, 0, 1, 0.0f, 0.0f}; }
    struct Kamm {
        std::vector<float> z;
        int pos = 0;
        float daempf = 0.0f;
    };
    struct Allpass {
        std::vector<float> z;
        int pos = 0;
    };

    std::atomic<float> werte_[kAnzahlParam];
    std::vector<float> kratzL_, kratzR_;
    const float* fir_ = nullptr;

    Stimme st_[kStimmen];
    bool pedal_ = false;
    uint64_t stimmZaehler_ = 0, notenZaehler_ = 0;
    int rotation_ = 0;
    double letzterTon_ = -1.0;

    int root_ = 60, stufen_ = 0;
    float stufe_[kStufenMax] = {};
    double periode_ = 1200.0;
    bool korrektur_ = false;
    double stimmCent_ = 0.0;

    // Clock.
    bool spielt_ = false, warSpielt_ = false;
    double tempo_ = 120.0, ppq_ = 0.0, taktBeats_ = 4.0;
    int64_t seitAufruf_ = 0;
    double anker_ = 0.0;
    int64_t zaehl_ = 0;
    double bps_ = 1.0 / 24000.0;

    // Control values.
    bool ersterTick_ = true;
    int countdown_ = 0;
    float cutoff_ = 55, reso_ = 0, wave_ = 0, pw_ = 0.5f, osc2_ = 0, osc2w_ = 0, sub_ = 0, rausch_ = 0, detune_ = 0,
          breite_ = 0, pmod_ = 0, dirt_ = 0, comp_ = 0, tone_ = 0, swell_ = 0, scrub_ = 0, space_ = 0, spaceSize_ = 0,
          pegel_ = 0, bend_ = 0;
    float bendZiel_ = 0;
    float gLA_ = 1, gLB_ = 0, gRA_ = 1, gRB_ = 0;
    float keytrack_ = 0, envAmt_ = 0, age_ = 0, aSus_ = 0, fSus_ = 0;
    float aA_ = 0, aD_ = 0, aR_ = 0, fA_ = 0, fD_ = 0, fR_ = 0;
    float tineLangF_ = 0, tineSchnF_ = 0;
    double glideFaktor_ = 1.0;
    int osc2Tune_ = 0, swellForm_ = 0, scrubSeed_ = 0;
    double scheibe_ = 0.5, swellPeriode_ = 4.0;
    float scrubChance_ = 0, scrubRueck_ = 0, scrubStotter_ = 0;
    bool frieren_ = false;
    double swellRampe_ = 1.0; // note-triggered swell of the post section

    // Post section.
    // The decimator's inputs of the last 64 output samples: the first of
    // each pair (oldest first), then the second.
    float dezL_[128] = {}, dezR_[128] = {};
    float dcL_ = 0, dcR_ = 0, detektor_ = 0, tonL_ = 0, tonR_ = 0, swellGain_ = 1.0f;
    std::vector<float> aufL_, aufR_;
    int64_t schreib_ = 0, aufgenommen_ = 0, letzteScheibe_ = 0;
    bool scheibeGueltig_ = false;
    bool gefroren_ = false;
    int64_t frierStart_ = 0;
    int32_t frierLaenge_ = 0, frierRest_ = 0;
    Spieler jetzt_{}, vorher_{};
    Kamm kamm_[2][8];
    Allpass allpass_[2][4];
    bool hallLeer_ = true;
    // Every state of the post section that carries sound is zero: silence in
    // gives silence out, only the swell clock and the record ring move.
    bool nachRuhig_ = false, stilleErlaubt_ = true;
    int64_t stilleProben_ = 0;
    int64_t stilleBloecke_ = 0;

    std::atomic<int> anzLebend_{0}, anzScrub_{0};
    std::atomic<float> anzSwell_{1.0f};

    StimmPfad pfad_ = hatAvx2() ? StimmPfad::avx2 : StimmPfad::einzeln;
    KratzMelder melder_ = nullptr;
    void* melderCtx_ = nullptr;
    KratzQuelle quelle_ = nullptr;
    void* quelleCtx_ = nullptr;
};

std::unique_ptr<SorvelInstrument> macheSorvel();

} // namespace sorvel
