// The Tinctor effect: re-pitches the incoming audio onto a chord of up to
// eight voices planned from the followed key and chord, the detected input
// pitch or the scale root, with two drawn 16-step note lanes.
#pragma once

#include "QivTarn.h"
#include "Skala.h"
#include "TinctorFarbe.h"
#include "TinctorFilter.h"
#include "TinctorTon.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tinctor {

constexpr int kAnzahlParam = 38;
constexpr int kAnzahlPresets = 20;
constexpr int kPresetWerte = 33;  // source .. snap; lanes and their switches stay
constexpr int kLaufSchritte = 16;
constexpr int kLeer = -99;        // an empty lane step
constexpr int kStimmen = 8;
constexpr int kAnzeige = 31;

enum Param : int {
    pSource, pNotes, pColor, pOctave, pSpread, pGlide, pEngine, pDecay, pTone, pOdd,
    pPartials, pDrive, pSplit, pAir, pPunch, pRate, pWobble, pArp, pDrift, pWidth,
    pShift, pOtt, pSub, pMix, pOutput, pFollow, pTrackbands, pExcite, pDetune, pArpoffset,
    pVowel, pCrush, pSnap, pVoxLane, pBassLane, pLaneRate, pLaneLength, pBassOct
};

extern const qivtarn::ParamInfo kParams[kAnzahlParam];
extern const qivtarn::PresetInfo kPresets[kAnzahlPresets];

// Snap frame analysis.
constexpr int kSnapRahmen = 1920;   // frame length
constexpr int kSnapHop = 480;
constexpr int kSnapN = 4096;        // transform size
constexpr int kSnapBins = 1367;     // bins up to 16008 Hz
constexpr int kSnapSpuren = 96;     // tracks per channel
constexpr int kSnapSpitzen = 64;    // accepted peaks per frame
constexpr int kSnapZiele = 64;      // targets per channel

struct SnapSpur {
    uint8_t aktiv = 0;
    uint8_t erneuert = 0;
    float gain = 1.0f;
    float hz = 0.0f;
    float anaSchritt = 0.0f;
    float synSchritt = 0.0f;
    float amp = 0.0f;
    float anaPhase = 0.0f;
    float synPhase = 0.0f;
    float zufall = 0.0f;
    int32_t stimme = -1;
    int32_t harmonische = 0;
};

struct SnapSpitze {
    int32_t bin = 0;
    float leistung = 0.0f;
    float delta = 0.0f;   // parabolic offset in bins, -0.5..0.5
    float amp = 0.0f;
};

struct SnapZiel {
    float cent = 0.0f;
    float hz = 0.0f;
    int32_t stimme = 0;
    int32_t harmonische = 0;
    float kosten = 0.0f;
};

// The harmonics 1..H (up to 16 kHz) of every voice of gain at least 0.25,
// with a cost of 10 cents per harmonic step plus 400 * odd for even ones.
// Writes at most kSnapZiele entries and returns their count.
int snapZiele(const float* hz, const float* gain, int stimmen, int H, float odd, SnapZiel* aus);
// The entry a partial at `cent` is pulled to: the least distance plus cost
// within 700 cents, a track's previous voice and harmonic kept while nothing
// scores more than 30 cents better. -1 when nothing lies within 700 cents.
int snapWahl(const SnapZiel* z, int n, float cent, int vorherStimme, int vorherHarm);
// Peaks of a power spectrum (bins 0..kSnapBins-1): local maxima above the
// threshold, strongest first, side lobes of stronger peaks dropped, at most
// kSnapSpitzen. `kn` is scratch room for 1024 candidates.
int snapSpitzen(const float* leistung, SnapSpitze* kn, SnapSpitze* aus);

class TinctorEffekt : public qivtarn::Effekt {
public:
    using Skala = snarel::Skala;

    TinctorEffekt();
    ~TinctorEffekt() override;

    const char* name() const override { return "Tinctor"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const qivtarn::ParamInfo* param(int i) const override;
    void vorbereiten(int maxFrames) override;
    void setzeParam(int i, float wert) override;
    void rechne(float* links, float* rechts, int n) override;
    void leeren() override;
    int anzeigeDaten(float* aus, int max) const override;

    float wert(int i) const;
    int paramIndex(const char* id) const;
    int anzahlPresets() const { return kAnzahlPresets; }
    const qivtarn::PresetInfo* preset(int i) const;

    // Lanes: 0 "vox", 1 "bass".
    void setzeLauf(int lauf, const int* werte);
    void laufLesen(int lauf, int* aus) const;
    int laufRevision() const { return laufRev_.load(std::memory_order_relaxed); }
    int laufSchritt(double ppq) const;
    std::string zustand() const;
    bool setzeZustand(const char* text);
    void engineLeeren(int engine);

    // Key, chord and song time.
    void setzeTonart(int grund, const float* liste, int n, double stimmungCent);
    void setzeAkkord(const uint8_t* noten, int n, int oktave);
    void setzeStufig(bool stufig) { akkord_.stufig = stufig; }
    void setzeSongzeit(bool spielt, double tempo, double ppq, double taktViertel);
    const Skala& skala() const { return skalen_.jetzt(); }
    int grundStufe(const Skala& s) const;
    void akkordTone(const Skala& s, float* tone, int& anzahl, float& anker, int laufWert) const;
    void stimmenPlanen();
    int skalaAnzeige(float* aus, int max, float& grundHz, float& periode) const;
    // log2 Hz of the bass voice for lane value v.
    double bassTonhoehe(int v) const;

    // Set by the lane clock from the vox lane; -99 when no lane value steers.
    void setzeVoxWert(int v) { voxWert_ = v; }
    void setzeErkannt(int stufe, bool gueltig) { erkannt_ = stufe; erkanntGueltig_ = gueltig; }

    double zielTonhoehe(int k) const { return ziel_[k]; }
    int geplant() const { return geplant_; }
    float anzeige(int slot) const { return anz_[slot].load(std::memory_order_relaxed); }
    bool tonartStufig() const { return akkord_.stufig; }

    // Renderer state a test or the page reads.
    int engineInUse() const { return engineJetzt_; }
    float blende() const { return blende_; }
    double freiPosition() const { return freiPos_; }
    float pegelGain() const { return pegelGain_; }
    // Envelope of the input's octave band i (0..7), for the voice levels.
    float bandHuelle(int i) const { return bandHuelle_[std::clamp(i, 0, 7)]; }
    // The Snap engine's partial tracks of channel c (kSnapSpuren of them) and
    // its smoothed amount.
    const SnapSpur* snapSpuren(int c) const { return snap_->spuren[c & 1]; }
    float snapMenge() const { return snap_->menge; }
    // Test hook: spoils one voice's engine state as a fault would.
    void stoereStimme(int k, float v);

    // Voice state after the last coefficient update, for tests and the page.
    struct Stimme;
    const Stimme& stimme(int k) const { return stimmen_[std::clamp(k, 0, kStimmen - 1)]; }
    double tonhoehe(int k) const { return aktuell_[std::clamp(k, 0, kStimmen - 1)]; }
    bool aktiv(int k) const { return aktiv_[std::clamp(k, 0, kStimmen - 1)]; }
    float stimmGain(int k) const { return gain_[std::clamp(k, 0, kStimmen - 1)]; }
    const Tonhoehe& tonErkennung() const { return ton_; }
    Tonhoehe& tonErkennung() { return ton_; }
    const Bass& bass() const { return bass_; }
    float vokalZentrum() const { return vokalMitte_; }
    float wobbleHzJetzt() const { return wobbleHz_; }

    // One voice: pitch glide, drift, pan, level and the three sample engines.
    struct Stimme {
        bool sprung = true;    // the next update takes the target at once
        bool weiter = false;   // already sounding at the last update
        bool detLeer = false;  // the detuned comb lines are clear
        float gainZiel = 0.0f;
        float drift = 0.0f;
        float hz[2] = {};
        float pan[2] = {};
        float bandGain = 1.0f;
        // Reso: lanes 0..15 left, 16..31 right.
        alignas(32) float re[32] = {};
        alignas(32) float im[32] = {};
        alignas(32) float c[32] = {};
        alignas(32) float s[32] = {};
        alignas(32) float g[32] = {};
        int32_t resoAnzahl = 0;
        int32_t resoKanal[2] = {};
        // Comb: main, odd, detuned line of each channel (index art * 2 + channel).
        struct Kamm {
            float daempf = 1.0f;
            float l[3] = {4, 4, 4}, ziel[3] = {4, 4, 4}, schritt[3] = {};
            float fbHaupt = 0.0f, fbOdd = 0.0f;
            float z[3] = {};
        } kamm[2];
        float linie[6][4096] = {};
        // Vocode: main left, main right, detuned left, detuned right.
        double phase[4] = {0.21, 0.58, 0.0, 0.37};
    };

private:
    std::atomic<float> werte_[kAnzahlParam];
    std::atomic<int32_t> lauf_[2][kLaufSchritte];
    std::atomic<int32_t> laufRev_{0};
    int32_t laufJetzt_ = -1;
    int32_t voxWert_ = kLeer;

    snarel::SkalaPaar skalen_;
    double stimmung_ = 0.0;
    snarel::BusAkkord akkord_;

    bool spielt_ = false;
    double tempo_ = 120.0;
    double ppq_ = 0.0;
    double taktViertel_ = 4.0;

    int32_t erkannt_ = 0;
    bool erkanntGueltig_ = false;

    double ziel_[kStimmen] = {};
    bool aktiv_[kStimmen] = {};
    float gain_[kStimmen] = {};
    int32_t geplant_ = 1;

    int32_t engineJetzt_ = 0;
    int32_t engineVorher_ = 0;
    float blende_ = 1.0f;
    int32_t blendeZaehler_ = 960;

    std::atomic<float> anz_[kAnzeige];

    // Renderer.
    void teilblock(float* l, float* r, int n, double pos);
    float stellvertreter(int stimme, float e);
    void zieleSetzen();
    void renderLeeren();

    // The Snap engine: frames of 1920 samples every 480, a 4096-point
    // transform, partial tracks pulled onto the voices' harmonics and a
    // sinusoid bank overlap-added back; plus the delay lines that keep the
    // dry paths in time with its output.
    struct Snap {
        static constexpr int kRing = 4096;
        static constexpr int kVerzug = 1919;
        float ein[2][kRing] = {};
        float aus[2][kRing] = {};
        int64_t zaehler = 0;
        float re[kRing] = {}, im[kRing] = {};
        float cosTab[kRing / 2] = {}, sinTab[kRing / 2] = {};
        uint16_t umkehr[kRing] = {};
        float fenster[kSnapRahmen] = {};
        float synFenster[kSnapRahmen] = {};
        float leistung[2][2049] = {};
        float spekRe[2][kSnapBins] = {}, spekIm[2][kSnapBins] = {};
        SnapSpur spuren[2][kSnapSpuren];
        float menge = 1.0f, mengeZiel = 1.0f;
        uint32_t zufall = 12345;
        // Fixed buffers so that a frame never allocates.
        SnapSpitze kn[1024];
        SnapSpitze angenommen[kSnapSpitzen];
        SnapZiel ziele[2][kSnapZiele];
        float summe[kSnapRahmen] = {};
        float verz[8][kRing] = {};
        int32_t verzPos = 0;
        Snap();
    };
    std::unique_ptr<Snap> snap_;
    void snapFrame();
    void snapKanal(int c, int anzahlZiele, float kipp, float halt, float u, float lock);
    void snapLeeren();
    // Left (c 0) or right (c 1) frequency and smoothed gain of voice k as
    // Snap aims at it; false when the voice is not active.
    bool snapStimme(int k, int c, float& hz, float& gain) const;
    void snapTick(float einL, float einR, float* aus);

    double aktuell_[kStimmen] = {};
    Stimme stimmen_[kStimmen];
    int32_t kammPos_ = 0;
    // Constants of the last coefficient update that the sample loops use.
    float odd_ = 0.0f, detPegel_ = 0.0f, detune_ = 0.0f;
    double detFaktor_ = 1.0;
    void stimmenLeeren(int engine);
    void koeffizienten();
    float rechneReso(int c, float x);
    float rechneKamm(int c, float x);
    float rechneVocode(int c);
    float rechneEngine(int engine, int c, float e, const float* snapAus);

    // Vocode analysis and synthesis banks.
    struct Vocoder {
        static constexpr int kBaender = 24;
        Svf analyse[kBaender][2];
        Svf synth[2][kBaender][2];
        float huelle[kBaender] = {};
        float kipp[kBaender] = {};
        float abfall = 0.0f;
        Vocoder();
        void null();
    } vocoder_;
    bool vocodeAnalyse_ = false;

    Tonhoehe ton_;
    Bass bass_;
    Ott ott_;
    Schieber schieber_;
    Vokal vokal_;
    Wobble wobble_;
    Crush crush_;
    bool ottLaeuft_ = false, vokalLaeuft_ = false, crushLaeuft_ = false;
    float vokalMitte_ = 0.0f, wobbleHz_ = 16000.0f, wobbleAnzeige_ = 0.0f;
    float splitHz_ = 120.0f, shiftHz_ = 0.0f;
    void farbenLeeren();
    double freiPos_ = 0.0;
    double qps_ = 0.0;            // quarter notes per sample
    bool luftAn_ = false;
    float punch_ = 0.0f;

    struct Glatt {
        float wert = 0, ziel = 0;
        void schritt(float c) { wert += c * (ziel - wert); }
        void sofort() { wert = ziel; }
    };
    Glatt gDrive_, gMix_, gOut_, gSub_, gFollow_, gExcite_, gOtt_, gShift_, gTrack_;
    Glatt gVowel_, gCrush_;   // 80 ms per sample
    Glatt gDetune_, gWobble_; // once per sub-block
    Svf bandFilter_[8];
    float bandHuelle_[8] = {};
    float driveZiel_ = 1.0f;

    Weiche split_[2], luft_[2], luftAllpass_[2];
    Svf nassHp_[2][2];
    float uVor_[2] = {}, fVor_[2] = {};
    float schnell_ = 0, langsam_ = 0, transient_ = 0;
    float hochEnv_ = 0, hochMittel_ = 0;
    float exEnv_ = 0, burst_ = 0;
    bool burstBereit_ = true;
    uint32_t rausch_ = 22222;
    double leistungEin_ = 0, leistungAus_ = 0;
    double summeEin_ = 0, summeAus_ = 0;
    float pegelGain_ = 1.0f;
};

std::unique_ptr<TinctorEffekt> macheTinctor();

} // namespace tinctor
