// The Tinctor effect: re-pitches the incoming audio onto a chord of up to
// eight voices planned from the followed key and chord, the detected input
// pitch or the scale root, with two drawn 16-step note lanes.
#pragma once

#include "QivTarn.h"
#include "Skala.h"
#include "TinctorFilter.h"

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
    // Test hook: spoils one voice's engine state as a fault would.
    void stoereStimme(int k, float v) { probe_[std::clamp(k, 0, kStimmen - 1)] = v; }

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

    // The Snap engine's rings: its input and the delay lines that keep the
    // dry paths in time with its output.
    struct Snap {
        static constexpr int kRing = 4096;
        static constexpr int kVerzug = 1919;
        float ein[2][kRing] = {};
        int64_t zaehler = 0;
        float verz[8][kRing] = {};
        int32_t verzPos = 0;
    };
    std::unique_ptr<Snap> snap_;
    void snapTick(float einL, float einR, float* aus);

    double aktuell_[kStimmen] = {};
    float probe_[kStimmen] = {};  // state of the stand-in engine, per voice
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
    float bassHz_ = 0.0f;
};

std::unique_ptr<TinctorEffekt> macheTinctor();

} // namespace tinctor
