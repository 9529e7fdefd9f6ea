// The Glazard spectral effect: a stereo STFT processor that runs each frame
// through four serial slots of spectral blocks and resynthesises by
// overlap-add. The frame record, the shared per-frame context, the block
// interface and the transform live here beside the engine.
#pragma once

#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace glazard {

constexpr int kMaxN = 4096;
constexpr int kMaxBins = kMaxN / 2 + 1;
constexpr int kSlots = 4;
constexpr int kTypen = 17;  // 0 empty, 1..16 block types
constexpr int kKurven = 5;
constexpr int kKurvenPunkte = 64;
constexpr int kParam = 33;
constexpr int kBaender = 96;
constexpr int kLatenz = 4160;

// What every block may read, refreshed at the start of every frame.
struct FrameKontext {
    const float* kurve[kKurven] = {};  // per-bin curves: Time, Feedback, Decay, Threshold, Filter
    const float* skalaHz = nullptr;
    int skalaAnzahl = 0;
    int stufen = 12;
    bool hatSkala = false;
    float grundHz = 261.6256f;
    float akkordHz[8] = {};
    int akkordAnzahl = 0;
    double songBeat = 0;                // quarter notes at the centre of the frame
    const float* traegerMag = nullptr;  // null while no Vocoder drives the carrier
    const float* traegerFreq = nullptr;
    uint32_t zufall = 1;
    int64_t frameNr = 0;
};

// One channel of one frame, rewritten in place by the blocks.
struct Frame {
    int groesse = 0;
    int bins = 0;
    int kanal = 0;
    float hopSek = 0;
    float binHz = 0;
    float* mag = nullptr;    // linear, unnormalised: a sine of amplitude A reads about A*N/4
    float* phase = nullptr;  // radians
    float* freq = nullptr;   // instantaneous frequency in bins
    bool phasenNeu = false;  // output phases are to be rebuilt from freq
    FrameKontext* ktx = nullptr;
};

// Real FFT for frames of up to 4096 samples, through a half-size complex
// transform of up to 2048 points.
class Fft {
public:
    struct Komplex {
        float re, im;
    };

    Fft();
    void init();
    // In place, n a power of two up to 2048; the inverse is scaled by 1/n.
    void komplex(Komplex* data, int n, bool invers);
    // Unscaled spectrum of n real samples: bins 0..n/2.
    void vor(const float* x, float* mag, float* phase, int n);
    // Inverse of vor: rueck(vor(x)) == x.
    void rueck(const float* mag, const float* phase, float* x, int n);

private:
    Komplex w1_[2048];
    Komplex w2_[2049];
    Komplex puffer_[2048];
};

// A spectral process on one channel's frame.
class Stein {
public:
    virtual ~Stein() = default;
    // Allocates every array at full size and leaves the block cleared.
    virtual void vorbereiten() = 0;
    virtual void leeren() = 0;
    virtual void verarbeite(Frame& f, float a, float b, float c) = 0;
};

// Block of type 1..16, null for 0 and any other number.
std::unique_ptr<Stein> macheStein(int typ);
std::unique_ptr<Stein> macheSteinAlle(int typ);

// One key: the table the blocks snap to and its scale description.
struct Tonart {
    float skalaHz[1024];
    int skalaAnzahl = 0;
    int stufen = 12;
    float stufenCent[256];
    float periode = 1200;
    int grundton = 60;
    float grundHz = 261.6256f;
    bool hatSkala = false;
};

class GlazardEffekt : public qivtarn::Effekt {
public:
    GlazardEffekt();
    ~GlazardEffekt() override;

    const char* name() const override { return "Glazard"; }
    int anzahlParam() const override { return kParam; }
    const qivtarn::ParamInfo* param(int i) const override;
    void vorbereiten(int maxFrames) override;
    void setzeParam(int i, float wert) override;
    void rechne(float* links, float* rechts, int n) override;
    void leeren() override;
    int anzeigeDaten(float* aus, int anzahl) const override;
    bool leseParam(int i, float& wert) const override;

    void setzeSongzeit(bool spielt, double tempo, double ppq, double taktViertel);

    // Curves: 64 points from 20 Hz to 20 kHz each, written from any thread.
    void setzeKurve(int i, const float* werte);
    void holeKurve(int i, float* aus) const;
    void kurvenVorgabe();
    unsigned kurvenRevision() const { return kurvenRev_.load(std::memory_order_acquire); }

    int anzahlPresets() const;
    const qivtarn::PresetInfo* preset(int i) const;
    // The 5 x 64 curve points of preset i (clamped), null when it has none.
    const float* presetKurven(int i) const;

    // Key and chord, from the device processor's thread.
    void setzeTonart(int grundton, const float* liste, int anzahl, double centVersatz);
    int setzeAkkord(const uint8_t* noten, int anzahl, int oktave);
    void setzeAkkordStufig(bool stufig) { akkordStufig_.store(stufig, std::memory_order_relaxed); }
    const Tonart& tonart() const { return tonart_[tonartAktuell_.load(std::memory_order_acquire)]; }

    // Read-only views of the frame state, for tests and the page.
    const FrameKontext& kontext() const { return ktx_; }
    bool traegerAn() const { return traegerAn_; }
    float aWirksam(int slot) const { return aEff_[slot & 3]; }
    int groesseN() const { return n_; }

private:
    void frame();
    // One frame whose input and output end `versatz` samples before the newest.
    void frameRechnen(int versatz);
    void kurvenNeu(int N);
    void baueTonart(int grund, const float* liste, int anzahl, double centVersatz);
    void akkordAufloesen();
    float akkordNoteHz(int note, int oktave) const;
    float schnappe(float f) const;
    void baueFenster(int N);
    void traegerSample();
    void traegerFrame(int N, int versatz);
    void alleSteineLeeren();
    int angefragteGroesse() const;

    float p_[kParam];

    std::atomic<float> kurven_[kKurven][kKurvenPunkte];
    std::atomic<unsigned> kurvenRev_{1};
    unsigned kurvenRevGemacht_ = 0;
    int kurvenNGemacht_ = 0;

    Tonart tonart_[2];
    std::atomic<int> tonartAktuell_{0};
    std::atomic<double> a4Cent_{0};

    std::atomic<bool> akkordStufig_{false};
    std::atomic<int> akkordNoten_[8] = {};
    std::atomic<int> akkordAnzahlBus_{0};
    std::atomic<int> akkordOktave_{0};

    double tempo_ = 120;
    double songEnde_ = 0;
    double taktViertel_ = 4;
    bool spielt_ = false;
    double songPos_ = 0;

    float lfoTiefe_[kSlots] = {};

    bool traegerAn_ = false;
    int traegerAnzahl_ = 0;
    float traegerHz_[8] = {};
    double traegerPhase_[8][2] = {};
    float traegerForm_ = 0;
    uint32_t rauschen_ = 0x1234567u;
    float traegerRing_[4096];

    float traegerMag_[kMaxBins], traegerPh_[kMaxBins], traegerFreq_[kMaxBins], traegerVor_[kMaxBins];

    Fft fft_;

    float anaRing_[2][4096];
    float trockenRing_[2][4096];
    float olaRing_[2][8192];
    // The frames' summed window weight per output sample. After a size change
    // the windows of both sizes overlap without summing to one, so for a while
    // the output is divided by this sum.
    float olaGewicht_[8192];
    int uebergang_ = 0;
    float ausRing_[2][64];
    int ausPos_ = 0;
    int schreibPos_ = 0;
    int lesePos_ = 0;
    int hopZaehler_ = 0;
    int n_ = 2048;
    int angefragtN_ = 2048;

    float fenster_[kMaxN];
    float zeit_[kMaxN];

    float mag_[2][kMaxBins], phase_[2][kMaxBins], freq_[2][kMaxBins], vorPhase_[2][kMaxBins], ausPhase_[2][kMaxBins];

    float tiltGain_[kMaxBins];
    float tiltGemacht_ = 1e9f;

    float binKurven_[kKurven][kMaxBins];

    float mischMag_[kMaxBins], mischPhase_[kMaxBins], mischFreq_[kMaxBins];

    std::unique_ptr<Stein> steine_[kSlots][kTypen];

    int slotTyp_[kSlots] = {};
    float slotA_[kSlots] = {}, slotB_[kSlots] = {}, slotC_[kSlots] = {}, slotMix_[kSlots] = {};
    float aEff_[kSlots] = {};

    FrameKontext ktx_;

    uint32_t zufallZustand_ = 0x9E3779B9u;
    int64_t frameZaehler_ = 0;
    float drive_ = 1, mix_ = 1, aus_ = 1;
    float zielDrive_ = 1, zielMix_ = 1, zielAus_ = 1;
    float clipZiel_ = 0, clip_ = 0;
    std::atomic<float> anzeige_[kBaender];
};

std::unique_ptr<GlazardEffekt> macheGlazard();

} // namespace glazard
