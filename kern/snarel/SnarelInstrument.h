// Snarel: a saw-chord synthesiser with its own step sequencer. While the host
// transport runs it fires a step every sixteenth (or another rate) and plays
// the current chord (held keys, the Maestrel bus chord or the key's own
// scale) as a chord or one arpeggio note, shaped by a 16-step rhythm mask.
// MIDI keys only choose the chord; with the transport stopped nothing starts.
#pragma once

#include "QivTarn.h"
#include "Skala.h"
#include "SnarelTabellen.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace snarel {

// Quarter notes per step for `rate` 0..6.
inline constexpr double kStep[7] = {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 6, 1.0 / 8, 1.0 / 12};

// A random rhythm mask, a pure function of its seed: step 0 accented, 4 to 6 rests.
void wuerfelMaske(uint32_t seed, float out[kSchritte]);

// What a test hook sees of each voice start and each note-off.
struct NotenEreignis {
    enum : int32_t { Start = 0, Ende = 1 };
    int32_t art;
    int32_t stimme;
    int64_t sample;    // engine samples since vorbereiten
    double freq;       // Hz, bend included (start only)
    float level, amplitude, boost, cutoffFaktor;
    double bendCent;
    double ausZeit;    // planned note-off in quarter notes (start only)
};
using NotenMelder = void (*)(void* nutzer, const NotenEreignis& e);

class SnarelInstrument : public qivtarn::Instrument {
public:
    static constexpr int kStimmen = 32;
    static constexpr int kGehalten = 16;
    static constexpr int kWarteMax = 24;

    struct Stimme {
        bool aktiv = false;
        bool gehalten = false;
        bool schnell = false;
        int32_t phase = 0; // envelope stage: 0 attack, 1 decay/sustain, 2 release
        int32_t unison = 1;
        int32_t countdown = 0; // output samples until the next control tick
        int32_t ringPos = 0;
        double freq = 0.0;
        double ausZeit = -1.0;
        float level = 0.0f, amplitude = 0.0f;
        float huell = 0.0f, huellGlatt = 0.0f;
        float fHuell = 0.0f, fBoost = 1.0f, cutoffFaktor = 1.0f;
        float glideKoeff = 0.0f;
        double glideZiel = 0.0;
        int32_t fFaellt = 0;
        double phasen[15] = {};
        float panL[7] = {}, panR[7] = {};
        float leiter[2][4] = {};
        float svf[2][2] = {};
        float ring[2][256] = {}; // 128 values, each written twice so the filter reads one run
        double inc[15] = {};
        // Filter coefficients of the last control tick.
        float gEins = 0.0f, rueck = 0.0f, norm = 1.0f, a2 = 0.0f, a3 = 0.0f, ausGain = 1.0f, drive = 1.0f;
        float cutoffHz = 0.0f; // what the last tick used, after its clamp
        double ktFreq = -1.0, ktProzent = -1.0, ktFaktor = 1.0; // key tracking of the last tick's inputs
    };
    SnarelInstrument();

    const char* name() const override { return "Snarel"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const qivtarn::ParamInfo* param(int i) const override;
    void vorbereiten(int maxFrames) override;
    void setzeParam(int i, float v) override;
    bool leseParam(int i, float& out) const override;
    void note(const qivtarn::Note& n, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override;
    void setzeTransport(double tempo, bool spielt) override;

    int paramIndex(const char* id) const;
    int paramArt(int i) const;
    const char* const* paramEnum(int i) const;
    float wert(int i) const { return werte_[i].load(std::memory_order_relaxed); }

    int anzahlPresets() const { return kAnzahlPresets; }
    const qivtarn::PresetInfo* preset(int i) const;
    const float* presetMaske(int i) const;

    std::string zustand() const;
    void setzeZustand(const std::string& t);

    // Transport and loop, every block from the device processor.
    void setzeTransport4(bool spielt, double tempo, double ppq, double schlaegeProTakt);
    void setzeSchleife(bool an, double start, double ende);

    // Key and bus chord.
    void setzeTonart(int grund, const float* stufen, int anzahl, double stimmungCent);
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave);
    void setzeAkkordStufig(bool stufig);
    const Skala& skala() const { return skalen_.jetzt(); }
    // The display thread's copy of the key.
    const Skala& skalaAnzeige() const { return skalen_.anzeige(); }
    double akkordTonCent(int note, int oktave) const;
    // Degrees of the active key for the display; answers how many were copied.
    int skalaAnzeige(float* aus, int max) const;

    // Rhythm mask.
    void setzeMaske(const float m[kSchritte]);
    void holeMaske(float m[kSchritte]) const;
    void maskeVorgabe();
    int32_t maskenRevision() const { return maskeRev_.load(std::memory_order_relaxed); }

    // Clock and steps.
    double stepZeit(int64_t k) const;
    void resync(double position);
    int64_t stepZaehler() const { return stepZaehler_; }
    int aktuellerSchritt() const { return aktSchritt_.load(std::memory_order_relaxed); }
    int akkordBauen(double* freqs, double* cents, int max) const;
    void schritt(int64_t k, double T, double L);
    uint32_t zuf(int64_t k, uint64_t salz) const;
    int akkordAnzeige(float* aus, int max) const;
    int gehalteneNoten() const { return nGehalten_; }

    // Voices.
    int stimmeStart(double freq, float level, double ausZeit, float amplitude, float boost, double bendCent,
                    float cutoffFaktor);
    void alleLoslassen(bool schnell);
    int aktiveStimmen() const { return aktiveStimmen_.load(std::memory_order_relaxed); }
    const Stimme& stimme(int i) const { return stimmen_[i]; }
    int wartende() const { return nWarte_; }
    void steuerStimme(Stimme& v);
    void rendereStimme(Stimme& v, float* links, float* rechts, int n);
    void steuerWerte(int n);
    void fxRechne(float* links, float* rechts, int n);
    double delayGlatt() const { return dlyGlatt_; }
    float effektLage() const { return fxS_; }
    float ausgangsGain() const { return gainS_; }
    // After the voices: pump (H, G: block start and quarter notes per sample),
    // level, effects, the guard against non-finite samples and the soft clipper.
    void ausgangsKette(float* links, float* rechts, int n, double H, double G);
    // Reverb size and mix (0..1) from their parameters as `rise` opens them.
    static void hallWerte(float groesse, float mix, float rise, float& z, float& w);

    // Test hook: told of every voice start and note-off on the audio thread.
    void setzeNotenMelder(NotenMelder m, void* nutzer)
    {
        melder_ = m;
        melderNutzer_ = nutzer;
    }

    // Tests: false renders the effects in full even at rest; blocks the
    // effects passed over at rest.
    bool ruhePfad = true;
    uint64_t ruheBloecke = 0;

private:
    struct Treffer {
        double zeit, freq, ausZeit, bend;
        float level, amplitude, boost, cutoffFaktor;
    };
    struct Gehalten {
        int32_t hoehe;
        float wert;
        float staerke;
    };

    void einreihen(const Treffer& t);
    void stimmeLoslassen(int i, int64_t sample);
    void melde(int32_t art, int i, int64_t sample) const;

    std::atomic<float> werte_[kAnzahlParam];
    std::atomic<float> maske_[kSchritte];
    std::atomic<int32_t> maskeRev_{0};

    SkalaPaar skalen_;
    BusAkkord bus_;

    // Transport and clock.
    bool spielt_ = false, spielteVorher_ = false, synchron_ = false;
    double tempo_ = 120.0;
    double hostPos_ = 0.0;
    double seitHost_ = 0.0;
    double taktLaenge_ = 4.0;
    bool schleife_ = false;
    double schleifeStart_ = 0.0, schleifeEnde_ = 0.0;
    double erwartet_ = 0.0;
    double stepLaenge_ = 0.25;
    double swing_ = 0.0;
    int64_t stepZaehler_ = 0;
    std::atomic<int32_t> aktSchritt_{-1};
    double lfoPhase_ = 0.0;
    std::atomic<int32_t> aktiveStimmen_{0};
    int64_t gerechnet_ = 0; // engine samples rendered since vorbereiten
    int64_t blockStart_ = 0;
    int32_t jetztSample_ = 0; // sample of the event being handled, within the block

    // Chords and steps.
    Gehalten gehalten_[kGehalten];
    int32_t nGehalten_ = 0;
    float radCent_ = 0.0f;
    Treffer warte_[kWarteMax];
    int32_t nWarte_ = 0;
    double vorigeFreq_ = -1.0;
    std::atomic<int32_t> anzeigeN_{0};
    std::atomic<float> anzeigeCent_[kMaxAkkord];

    Stimme stimmen_[kStimmen];

    // Smoothed engine controls (steuerWerte), the shared random state.
    bool springen_ = true;
    float cutoffS_ = 3000.0f, resoS_ = 0.2f, driveS_ = 0.15f, detuneS_ = 0.25f, widthS_ = 0.7f;
    // Detune ratios and the second oscillator's interval, kept while their inputs stay.
    int detuneU_ = -1;
    float detuneFuer_ = -1.0f;
    double detuneTab_[7] = {};
    long o2SemiFuer_ = -1000;
    double o2Q_ = 1.0;
    float gainS_ = 0.5f, fxS_ = 1.0f, subS_ = 0.0f, noiseS_ = 0.0f;
    uint32_t zufall_ = 12345;

    // Effects: buffers made by vorbereiten.
    std::vector<float> dly_[2];
    int32_t dlyPos_ = 0;
    double dlyGlatt_ = 24000.0;
    float dlyLp_[2] = {0.0f, 0.0f};
    std::vector<float> cho_[2];
    int32_t choPos_ = 0;
    double choPhase_ = 0.0;
    struct Kamm {
        std::vector<float> buf;
        int32_t pos = 0;
        float daempf = 0.0f;
    };
    struct Allpass {
        std::vector<float> buf;
        int32_t pos = 0;
    };
    Kamm kamm_[2][8];
    Allpass allpass_[2][4];
    // Samples in a row that left no value of 1e-33 or more in any line; from
    // the longest line's length on the lines hold exact zeros.
    static constexpr int64_t kFxRuheNach = 105600;
    static constexpr float kFxSpur = 1e-33f;
    int64_t fxLeise_ = kFxRuheNach;
    double blockPos_ = 0.0; // H of the current block, for the pump

    NotenMelder melder_ = nullptr;
    void* melderNutzer_ = nullptr;
};

std::unique_ptr<SnarelInstrument> macheSnarel();

} // namespace snarel
