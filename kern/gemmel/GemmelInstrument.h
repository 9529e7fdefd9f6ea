// The Gemmel instrument engine: a waveform read as the radius of a drawn or
// polygonal shape around one turn.
#pragma once

#include "QivTarn.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace gemmel {

// A factory preset: all 25 values in parameter order (the head the device
// processor reads) and both outlines.
struct GemmelPreset : qivtarn::PresetInfo {
    const float* radien; // outline A[16] then outline B[16]
};

// One period at 512 points with its first and second integrals, so that a
// read can average the piecewise-linear waveform over any width exactly.
struct Tab {
    static constexpr int N = 512;
    static_assert(N == 512, "the fast read divides by N with a shift of 9");
    double y[N + 1] = {};
    double d[N] = {};
    double I1[N + 1] = {};
    double I2[N + 1] = {};
    double I2tot = 0.0;
    // The same coefficients packed per sample, for the read on the audio thread.
    struct Knoten {
        double I2, I1, y2, d6;
    };
    alignas(64) Knoten k[N] = {}; // whole knots within one cache line

    void baue(const double* y512);
    double lin(double x) const;
    double R(double x) const;
    double R2(double x) const;
    // The waveform convolved with a triangle of half-width w (0 < w <= 0.25).
    double lies(double p, double w) const { return liesMal(p, w, 1 / (w * w)); }
    // The same with 1/w² given, shared by the reads of one sub-voice.
    double liesMal(double p, double w, double inv) const {
        return (R2schnell(p + w) - 2 * R2schnell(p) + R2schnell(p - w)) * inv;
    }
    // R2 for |x| within a few periods, without library calls.
    double R2schnell(double x) const {
        const double f = x * N;
        long long fl = static_cast<long long>(f);
        if (f < static_cast<double>(fl)) --fl;
        const Knoten& q = k[fl & (N - 1)];
        const double t = f - static_cast<double>(fl); // in samples: the knot's coefficients are scaled to match
        return q.I2 + t * (q.I1 + t * (q.y2 + t * q.d6)) + static_cast<double>(fl >> 9) * I2tot;
    }
};

class GemmelInstrument : public qivtarn::Instrument, public qivtarn::LaufendBend {
public:
    static constexpr int kAnzahlParam = 25;
    static constexpr int kAnzahlPresets = 24;
    static constexpr int kAnzeige = 128;

    GemmelInstrument();
    ~GemmelInstrument() override;

    const char* name() const override { return "Gemmel"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const qivtarn::ParamInfo* param(int i) const override;
    void vorbereiten(int maxFrames) override;
    void setzeParam(int i, float wert) override;
    void note(const qivtarn::Note& n, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override;
    int anzeigeDaten(float* aus, int n) const override;
    bool leseParam(int i, float& wert) const override;
    void bendLaufend(int note, double halbtoene) override;
    void druckLaufend(int note, double druck) override;

    int paramIndex(const char* id) const;
    static int anzahlPresets();
    static const GemmelPreset* preset(int i);

    std::string zustand() const;
    bool setzeZustand(const std::string& text);

    // Outlines (message thread).
    void setzeKurve(int welche, const float* radien);
    void holeKurve(int welche, float* aus) const;
    void kurvenVorgabe();
    uint32_t kurvenRevision() const { return revision_.load(std::memory_order_acquire); }

    // Tables as the last control step left them (for the voices and checks).
    const Tab& morphTab() const { return morphTab_; }
    const Tab& polyTab() const { return polyTab_; }
    const double* morphTabelle() const { return M_; }
    const double* polyTabelle() const { return P_; }
    bool polyGebaut() const { return !polyDirty_; }

    static void normiere(double* t);
    static double polyWert(int seiten, double t);
    double polyGewicht(double hz) const;

    // Voices and the published scale.
    static constexpr int kSlots = 12;
    static constexpr int kSub = 4;
    static constexpr int kSkalaMax = 1024;
    static constexpr int kStufenMax = 256;
    static constexpr int kTaps = 129;

    // Builds a scale on this thread and publishes it to the audio thread; one
    // key change must finish before the next starts.
    void setzeTonart(int grundton, const float* cents, int n, double versatzCents);
    bool skalaHolen();
    int idxVonHz(double hz) const;
    double verhaeltnis(int position, int stufen) const;
    int aktiveStimmen() const;
    void steuerschritt();
    void stimmeStart(int taste, int staerke, float versatz);
    void stimmeNoteAus(int taste);
    int freierSlot();

    // What checks read: the audio side's scale, a slot's state and the
    // smoothed value behind parameter i (in the parameter's own units).
    int skalaAnzahl() const { return skN_; }
    float skalaEintrag(int i) const { return skala_[std::clamp(i, 0, kSkalaMax - 1)]; }
    struct StimmeSicht {
        bool aktiv, gehalten;
        int taste, stufe;
        float huelle;
        double hz, bend;
        float druck;
        double subHz[kSub];
    };
    StimmeSicht stimme(int slot) const;
    bool leseGlatt(int i, double& wert) const;
    const float* taps() const { return h_; }

    // A slot's sub-voices side by side: the phases advance in one vector, the
    // gains (left four, then right four) ramp in another.
    struct Subs {
        alignas(32) double phase[kSub] = {}, inkr[kSub] = {};
        alignas(32) float g[2 * kSub] = {}, d[2 * kSub] = {};
        float z[2 * kSub] = {}, wp[kSub] = {};
        // read width and 1/width² as the control step leaves them
        double w[kSub] = {}, inv[kSub] = {};
        // bit per sub-voice: both gains 0 and ramping nowhere until the next
        // control step
        unsigned still = (1u << kSub) - 1;
    };
    // Renders with the plain x86-64 build of the block loop even where AVX2
    // is there (tests compare the two).
    void ohneAvx2();
    // Four reads of one width through the vector read the voices use (plain
    // build), for checks against Tab::lies.
    static void liesVierProbe(const Tab& t, const double* x, double w, double* aus);

private:
    // The block loop, built for the plain x86-64 and for AVX2; one is chosen
    // once.
    template <bool A>
    void rechneRumpf(float* links, float* rechts, int n);
    friend struct GemmelRechnen;
    using Rechnen = void (*)(GemmelInstrument&, float*, float*, int);
    static Rechnen rechnenWahl();
    Rechnen rechnen_ = rechnenWahl();

public:
    // The voices' DC blockers, filters and shapers side by side: lane 2 slot
    // + channel. Each lane runs the steps one voice's channel runs.
    static constexpr int kBahnen = 2 * kSlots;
    struct Bahnen {
        alignas(32) float x1[kBahnen] = {}, y1[kBahnen] = {}, ic1[kBahnen] = {}, ic2[kBahnen] = {},
                          u1[kBahnen] = {}, y2[kBahnen] = {};
        // a slot's voice sums, first pass left and right, then the second,
        // each written whole by the read
        alignas(32) double ein[kSlots][4] = {};
        // the second DC blocker's output per slot, laid out as the sums in
        alignas(32) double aus[kSlots][4] = {};
        uint32_t frisch = 0; // bit per slot: the voice's first sample
        double a2 = 0, a3 = 0, driveG = 0, driveNorm = 0; // a2, a3 as their floats
        float a1f = 0, a2f = 0;
    };

private:
    struct Stimme {
        std::atomic<bool> aktiv{false};
        bool gehalten = false;
        int taste = -1, stufe = 0, pos = 0;
        uint64_t serie = 0;
        float huelle = 0, staerke = 1, kante = 1, druck = 0;
        double hz = 261.63, bend = 0, bendZiel = 0, spin = 0;
        bool frisch = true;
        // the edge's read width and the velocity's share of the amplitude, as
        // the control step leaves them (the width is worked out every frame
        // while the edge envelope counts)
        double wmin = 0;
        float avFaktor = 1;
        Subs sub;
        // the stack's frequencies, polygon weights and pan targets as last
        // worked out, with what they were worked out from
        struct Stapel {
            bool gueltig = false;
            double hz = 0, bend = 0, spread = 0, gemmels = 0, pull = 0;
            int pos = 0, n = 0, stufen[kSub] = {};
            uint32_t skala = 0;
            double inkr[kSub] = {};
            float wp[kSub] = {}, zl[kSub] = {}, zr[kSub] = {};
        } stapel;
    };

    void stimmeLoeschen(Stimme& s);
    void stimmeStellen(Stimme& s, bool direkt);
    double kantenBreite(const Stimme& s) const;
    void stimmeFest(Stimme& s);
    void ringeLeeren();
    void baueTaps();
    void baueUmrisse();
    void baueForm();
    void bauePolygon(double n);

    float werte_[kAnzahlParam];

    std::atomic<float> radien_[32];
    std::atomic<uint32_t> revision_{0};
    uint32_t gebaut_ = 0;
    float schnapp_[32] = {};

    double tA_[Tab::N] = {}, tB_[Tab::N] = {}, M_[Tab::N] = {}, P_[Tab::N] = {};
    Tab morphTab_, polyTab_;

    double morphS_ = 0, pullS_ = 0, roundS_ = 0, gemmelsS_ = 5;
    double letzterMorph_ = -1, letzterPull_ = -1, letzteSeiten_ = -1, letzteRundung_ = -1;
    bool formDirty_ = true, polyDirty_ = true;

    std::atomic<float> form_[kAnzeige];
    int zaehler_ = 0;

    // Published scale: the writer fills the inactive buffer, switches the
    // index, then counts the revision up.
    float pub_[2][kSkalaMax] = {};
    int pubN_[2] = {0, 0};
    double pubVersatz_[2] = {0, 0};
    std::atomic<int> pubAktiv_{0};
    std::atomic<uint32_t> pubRev_{0};
    float skala_[kSkalaMax] = {};
    int skN_ = 0;
    double skVersatz_ = 0;
    uint32_t skRev_ = 0;

    double twistS_ = 0, edgeS_ = 0.7, stereoS_ = 0.3, spreadS_ = 0.5, driveS_ = 0, resoS_ = 0.1;
    double cutoffS_ = 12000, levelS_ = 0;
    int anzahlSub_ = 1;
    int stufen_[kSub] = {};
    float g_ = 0, a1_ = 0, a2_ = 0, a3_ = 0;
    float pegel_ = 1, pegelZiel_ = 1, pegelSchritt_ = 0;
    float eamt_ = 0, velAmt_ = 0, sus_ = 0, atkInk_ = 0, decK_ = 0, relK_ = 0, edecF_ = 1;
    double spinInk_ = 0, driveG_ = 0.01, driveNorm_ = 1, twist9_ = 0;
    double bFaktor_ = 2; // the read width per phase increment
    // The control step's library calls as last made, with their inputs: a
    // steady setting asks the same again.
    struct Merk {
        double cutoffVon = -1, cutoffZiel = -1, cutoffNach = 0;
        float atk = -1, dec = -1, rel = -1, edec = -1;
        float atkInk = 0, decK = 0, relK = 0, edecF = 1;
        double filterCutoff = -1, filterReso = -1;
        float g = 0, a1 = 0, a2 = 0, a3 = 0;
        double level = 1e300;
        float pegelZiel = 1;
    } merk_;
    bool sofort_ = true;
    uint64_t serieZaehler_ = 0;

    Stimme st_[kSlots];
    Bahnen bahnen_;
    float h_[kTaps] = {};
    alignas(32) float h8_[2 * (kTaps - 1)] = {}; // every four taps twice over, for both channels at once
    // Output frames rendered at a time: first every voice for all of them,
    // then the half-band filter over them, four outputs side by side.
    static constexpr int kStueck = 64;
    static constexpr int kVerlauf = kTaps - 1; // the values before a piece that its first output reads
    // Per channel the filter's input at 96 kHz: the last kVerlauf values,
    // then two per output frame of the piece.
    alignas(32) float lin_[2][kVerlauf + 2 * kStueck] = {};
    // the same values four at a time: row n holds left n .. n + 3, then right
    // n .. n + 3, as one multiply of four taps reads them for both channels
    alignas(32) float vier_[kVerlauf + 2 * kStueck][8] = {};
    float pegelStueck_[kStueck] = {};
    bool stillStueck_[kStueck] = {};
    int stille_ = 0; // output frames in a row that added only silence
    template <bool A>
    void rechneStueck(int bis, int m);
    template <bool A>
    void falten(float* links, float* rechts, int m);
};

std::unique_ptr<GemmelInstrument> macheGemmel();

} // namespace gemmel
