// Marrel plays the heaviest pulses of a metric cycle: every pulse of a meter
// (a product of small primes) gets its indispensability as a weight, blended,
// inverted, sculpted and jittered; a level picks how many of the heaviest
// pulses three voices (low, mid, top) play, each on its own channel with a
// per-note bend so any scale in cents can be played.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace marrel {

inline constexpr int kAnzahlParam = 27;
inline constexpr int kAnzahlPresets = 85;
inline constexpr int kAnzahlStrata = 24;
inline constexpr int kTicksProSchlag = 960;
inline constexpr int kMaxKandidaten = 24;
inline constexpr int kMaxEreignisse = 160;

enum Param {
    pMeter, pMeterB, pMorph, pRate, pShift, pAgainst, pEdge, pSeed, pLevel,
    pLowRole, pLowTrim, pLowOct, pMidRole, pMidTrim, pMidOct, pTopRole, pTopTrim, pTopOct,
    pPass, pSwing, pGate, pLenRank, pVel, pVelRank, pRiseMode, pRiseBars, pRiseDepth
};

struct ParamDef {
    const char* id;
    const char* label;
    float min, max, standard;
    const char* einheit;
    bool ganz;
};

extern const ParamDef kPar[kAnzahlParam];
const ParamDef& paramDef(int i);

struct PresetZeile {
    const char* name;
    const char* kategorie;
    float werte[kAnzahlParam];
};
extern const PresetZeile kPresets[kAnzahlPresets];
inline int presetAnzahl() { return kAnzahlPresets; }
const PresetZeile& preset(int i);

struct Strat {
    const char* name;
    int32_t anzahl;
    int32_t faktoren[6];
    int32_t n;
};
extern const Strat kStratTab[kAnzahlStrata];
const Strat& strat(int i);

extern const int32_t kPsi2[2], kPsi3[3], kPsi5[5], kPsi7[7], kPsi11[11], kPsi13[13];
// The indispensabilities of one prime stratum; nullptr for any other number.
const int32_t* psiPrim(int p);
void rangBerechnen(const int* faktoren, int anzahl, int* aus);
int rang(int s, int j);
int rateTicks(int r);
int klingendeAnzahl(double level, int n);

// The integer record of one block: values regrouped by kind, then the sculpture.
struct Pars {
    int32_t meter, meterB, morph, rate, shift, against, edge, seed, level;
    int32_t rolle[3], trim[3], okt[3];
    int32_t pass, swing, gate, lenRank, vel, velRank, riseMode, riseBars, riseDepth;
    int32_t skulptur[32];
};
static_assert(sizeof(Pars) == 59 * sizeof(int32_t), "59 integers");

struct Zyklus {
    int32_t n = 0;
    int32_t gewicht[32] {};
    int32_t gejittert[32] {};
    int32_t rang[32] {};
};
void baueZyklus(const Pars& p, int64_t zyklus, int stimme, Zyklus& aus);

struct MidiEv {
    int32_t status, daten1, daten2, versatz;
};

class MarrelKern {
public:
    MarrelKern();

    void setzeParam(int i, float v);
    float leseParamRoh(int i) const;
    void ladePreset(int i);
    Pars snapshot() const;

    void setzeRate(double r) { rate = r; }
    double abtastrate() const { return rate; }
    void setzeTransport(bool spielt, double tempo, double ppq, double bpt);
    double tempo() const { return tempoBpm; }
    double schlaegeProTakt() const { return bpt; }

    void setzeTonart(int grund, const float* cents, int anzahl, float periode, double a4);
    void ohneTonart();
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave);
    void setzeStufig(bool s) { stufig = s; }
    void akkordNeu();
    int stufeVonMidi(int note) const;
    int akkordStufe(int rolle, int position) const;
    void tonhoehe(int stufe, int& note, int& bend) const;
    double feinCents() const { return fein; }
    int akkordAnzahl() const { return stufenAnzahl; }
    int akkordGrad(int i) const { return stufen[i < 0 ? 0 : (i > 7 ? 7 : i)]; }

    double stimmenPegel(const Pars& p, int stimme, int64_t tick, int64_t taktTicks) const;
    int holeMidiBlock(MidiEv* aus, int max, int64_t zeit, int n);
    std::string anzeigeJson() const;
    void leeren();
    int klingtGerade() const;

    std::string zustand() const;
    bool setzeZustand(const std::string& text);
    void extra(const std::string& key, const std::string& wert);
    void setzeSkulptur(const int* werte);
    void holeSkulptur(int* aus) const;
    void skulpturZurueck();

private:
    struct Halt {
        bool klingt = false;
        int32_t note = 0;
        int64_t ende = 0;
    };
    struct Ev {
        int32_t versatz, prio, stimme, status, d1, d2;
    };

    bool stufig = false;
    std::atomic<float> werte[kAnzahlParam];
    std::atomic<int32_t> skulptur[32];
    double rate = 48000.0;
    bool spielt = false;
    double tempoBpm = 120.0, ppq = 0.0;
    std::atomic<double> bpt { 4.0 }; // the display reads it too
    bool warSpielend = false, verankert = false;
    double erwartet = 0.0;
    int32_t stufenN = 7;
    float cents[72] {};
    double periode = 1200.0;
    int32_t grund = 60;
    double fein = 0.0;
    uint8_t busNoten[8] {};
    int32_t busAnzahl = 0, busOktave = 0;
    int32_t stufenAnzahl = 3;
    int32_t stufen[8] {};
    Halt halt[3];
    bool mpeGesendet = false;
    std::atomic<int64_t> aktTick { -1 };
    std::atomic<int32_t> laeuft { 0 };
    std::atomic<int32_t> letztePos[3];
    std::atomic<int32_t> zaehler[3];
};

} // namespace marrel
