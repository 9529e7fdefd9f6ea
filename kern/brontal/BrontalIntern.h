// The Brontal engine object. Only its source files and the tests include
// this header; everyone else holds it as a BrontalInstrument.
#pragma once

#include "BrontalInstrument.h"
#include "BrontalModen.h"

#include <cstdint>

namespace qivtarn::brontal {

constexpr int kLive = 6;
constexpr int kStimmen = 14;  // 6 live voices, then 8 tail slots
constexpr int kSchlange = 128;
constexpr int kSektionen = 13;
constexpr int kAusblenden = 192;

struct Stimme {
    double aktiv;
    double art, hc, bowRate, bedAmp, bedDecay, brushDecay, bedHp, anzahl; // header at note start
    double halt;
    double treiber;   // bow or brush drive envelope
    double bedHuelle;
    double st1, st2;
    double bedL, bedR;
    double spitze;
    double impuls;
    double gate;
    double x[kModen], y[kModen];
    float block[kBlock];
    int32_t tonhoehe;
    int32_t saite;
    bool gehalten;
    int64_t stempel;
    bool gateFolgt;
    int32_t einZaehler, einLaenge;
    int32_t ausZaehler;
    bool gitarre;
    double daempfung;
    double glide;
    double burstAmp, burstDecay, burstState, burstGain;
    int32_t glideZaehler;
    // Rendering copy of the mode floats, as doubles in separate rows so the
    // mode loop vectorises; rebuilt whenever the block's modes change.
    double rA[kModen], rS[kModen], rGl[kModen], rGr[kModen], rG[kModen];
};

// Per live voice: what its modes were built from.
struct NotenSatz {
    PS ps;
    double vel;
    bool eco;
    double pan;
    bool chuck, palm;
    double bend, bendZiel;
};

struct Sektion {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double s1[2] = {0, 0}, s2[2] = {0, 0};
    double tick(double x, int k)
    {
        const double y = b0 * x + s1[k];
        s1[k] = b1 * x - a1 * y + s2[k];
        s2[k] = b2 * x - a2 * y;
        return y;
    }
};

// Audio EQ Cookbook designs at 48000 Hz (kind 0 high-pass, 1 low-pass, 2 peak).
Sektion kochbuch(int art, double f, double q, double db);

class Brontal final : public BrontalInstrument, public LaufendBend, public BrontalRaskelLink {
public:
    Brontal();

    const char* name() const override { return "QIV Brontal"; }
    int anzahlParam() const override { return 21; }
    const ParamInfo* param(int i) const override;
    void vorbereiten(int) override;
    void setzeParam(int i, float v) override;
    void note(const Note& n, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override;

    int anzahlPresets() const override { return 74; }
    const char* presetName(int i) const override;
    const PresetInfo* preset(int i) const override;
    void ladePreset(int i) override;
    int paramIndex(const char* id) const override;
    int paramArt(int i) const override;
    const char* const* paramEnum(int i) const override;

    void setzeRaskelLink(bool verbunden, int kabinett, float drive, float tight, bool geaendert) override;
    void setzeArtikulationsQuelle(Quelle q, void* kontext) override;
    void bendLaufend(int taste, double halbtoene) override;

    // Rendering (BrontalKlang.cpp).
    void teil(float* links, float* rechts, int von, int bis);
    bool ruhtStill() const;
    // Tests: false renders every tick in full; stretches passed over at rest.
    bool ruhePfad = true;
    uint64_t ruheTeile = 0;
    void stimmeTick(Stimme* s, int index, double kill, double& l, double& r);
    void neuModen(int v);       // bend or glide: new mode floats, states kept
    void blockEinstellungen();

    // State, readable by tests.
    float p[21];
    Stimme st[kStimmen];
    NotenSatz satz[kLive];
    struct Eintrag {
        int32_t versatz;
        Note n;
    } schlange[kSchlange];
    int anzahlSchlange = 0;
    int64_t stempelZaehler = 0;
    double rausch = 12345;
    double kill = 0;
    bool bendAnstehend = false;
    uint32_t bendZaehler = 0;
    ModenRechner moden;
    float kratz[kBlock];

    // link
    bool verbunden = false;
    int linkKabinett = 0;
    float linkDrive = 0, linkTight = 0;
    Quelle quelle = nullptr;
    void* quellKontext = nullptr;

    // output stage
    double distA = 1, distL = 0, distR = 0;
    double gain = 1;
    double limS = 1, huelle = 0.75;
    int32_t haltZaehler = 0;
    const int32_t haltLaenge = 2880;
    const double huelleDecay;
    int kabinett = 0, letztesKabinett = -1;
    double drive = 0;
    Sektion sek[kSektionen];
    double dc = 0, driveLp[2] = {0, 0};
    // per-block drive constants
    double dG = 1, dTanhG = 1, ampD = 0.15, ampU = 1, ampM = 1;

private:
    void wende(const Note& n);
    void noteAus(int tonhoehe);
    void noteAn(const Note& n);
    void leereStimme(Stimme& s, bool ganz);
    void ableiten(Stimme& s);
    void kopfUebernehmen(Stimme& s);
    void ladeKabinett(int k);
    double zufall();
    friend struct BrontalTestZugang;
};

void ableitenModen(Stimme& s);

// One sample of a voice's resonator bank (damping c > 0 scales each mode).
// The plain build and the one the engine uses (AVX2 where the machine has it)
// give the same bits; tests compare them.
using ModenSchritt = void (*)(Stimme& s, int M, double e, double c, double& L, double& R);
ModenSchritt modenSchrittEinfach();
ModenSchritt modenSchrittSchnell();

} // namespace qivtarn::brontal
