// Latticor plays a scaffold line of scale degrees and fills the time between
// two scaffold tones with a middle and a fast layer that travel toward the
// next one (each layer subdivides the one above it). Every note is a pure
// function of the pulse index, the parameters, the line and the seed, so a
// jump of the transport needs no catching up.
#pragma once

#include "FamilieB.h"
#include "Linie.h"
#include "MusterBasis.h"
#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace latticor {

inline constexpr int kAnzahlParam = 30;
inline constexpr int kAnzahlPresets = 76;
inline constexpr int kMaxZyklus = 512;

enum Param {
    pRate, pZoom, pZmode, pTo, pMove, pMbars, pLen, pRoot, pFig, pReach, pAim, pRests, pMidsplit,
    pOn0, pOn1, pOn2, pLvl0, pLvl1, pLvl2, pOct0, pOct1, pOct2, pGate0, pGate1, pGate2,
    pAccent, pSeed, pVel, pJitter, pOut
};

extern const qivtarn::ParamInfo kInfo[kAnzahlParam];
extern const double kPuls[6]; // pulse length in beats by "rate"
extern const int kTBars[6];   // Move cycle in bars by "mbars"
extern const int8_t kStartLinie[16];

using Ev = muster::Ereignis;
// A preset row as written: name, category, (id, value) overrides, line integers.
using Spec = muster::RohZeile;
const Spec* kSpecs();

struct LatticorPreset {
    const char* name;
    const char* kategorie;
    int32_t anzahl;
    const float* werte;
    int8_t linie[16];
    int32_t laenge; // line integers of the row
};

struct Puls {
    bool gueltig = false;
    bool klingt = false;
    int ebene = 0; // 0 scaffold, 1 mid, 2 fast
    int stufe = 0; // scale degree with the root
    int staerke = 0;
    int dauer = 1; // pulses
    int gate = 0;  // per mille of the duration
    int64_t slot = 0;
    int breite = 1, versatz = 0, slotLaenge = 1;
    int ton = 0, naechster = 0;
};

// The 32-bit mixer of every draw.
uint32_t mische(uint32_t x);
int figurAbweichung(int fig, int reach, int off, int n, uint32_t r);
int ausgestalte(int tone, int next, int dev, int off, int n, int aim);

class LatticorKern {
public:
    using Skala = muster::TonartB;
    struct Snap {
        int rate, zmode, move, mbars, root, fig, reach, aim, rests, midsplit;
        int on[3], lvl[3], oct[3], gate[3];
        int accent, seed, vel, jitter, out;
        int zoom, to; // thousandths
        int len;
        int C; // groups in one Move cycle, 0 without Move
        double schlaegeProTakt, pl;
        int8_t linie[16];
        int64_t P[kMaxZyklus + 1]; // slots before each group of the cycle
    };

    LatticorKern();

    static const qivtarn::ParamInfo& paramInfo(int i) { return muster::zeileGeklemmt(kInfo, kAnzahlParam, i); }
    static int paramIndex(const char* id) { return muster::paramIndex(kInfo, kAnzahlParam, id); }
    static bool istGanz(int i);
    void setzeParam(int i, float v);
    float wert(int i) const;

    void vorbereiten(int) { rahmen.rueckstellen(); }
    void rueckstellen() { rahmen.rueckstellen(); }
    bool neuAngefordert() const { return rahmen.rueckstellung.load() != 0; }
    void setzeRate(double r) { rahmen.transport.rate = r; }
    double rate() const { return rahmen.transport.rate; }
    void setzeTransport(bool spielt, double tempo, double ppq, double bpt) { rahmen.transport.setze(spielt, tempo, ppq, bpt); }
    void setzeTonart(int grund, const float* cents, int n, double periode, double a4)
    {
        skala.setzeTonart(grund, cents, n, periode, a4);
    }
    void setzeFolge(bool folgen, int grund) { skala.setzeFolge(folgen, grund); }
    const Skala& tonart() const { return skala; }
    muster::RahmenB& rahmenB() { return rahmen; }
    const muster::RahmenB& rahmenB() const { return rahmen; }

    int holeMidiBlock(Ev* aus, int max, int64_t t0, int n);

    static int anzahlPresets() { return kAnzahlPresets; }
    static const LatticorPreset& preset(int i);
    void ladePreset(int i);
    // The preset's line into the line and a fresh start; its values come
    // through the host parameters.
    void ladeLinie(int i);

    int linie(int i) const { return line.stufe(i & 15); }
    std::string zustand() const;
    bool setzeZustand(const std::string& text);
    void extra(const std::string& key, const std::string& wert);
    std::string anzeigeJson() const;
    uint32_t treffer(int ebene) const { return uint32_t(hits[ebene].load(std::memory_order_relaxed)); }

    void snapInto(Snap& s) const;
    void snapMit(Snap& s, double schlaegeProTakt) const;
    static Puls pulsS(const Snap& s, int64_t t);
    static int abstandS(const Snap& s, int64_t g);
    static int zPm(const Snap& s, int64_t g);
    static int64_t vorS(const Snap& s, int64_t g);
    int abstand(int64_t g, double bpb) const;
    int64_t geruestVor(int64_t g, double bpb) const;
    std::vector<Puls> fenster(int64_t t, int anzahl, double bpb) const;
    int geruestWert(int64_t i) const;
    std::pair<int, double> pulsLaenge() const;
    static void tonS(const Skala& k, const Snap& s, int stufe, int ebene, int& note, int& bend);
    void stufeZuTon(int stufe, int ebene, int& note, int& bend) const;

    void qPush(int64_t zeit, int prio, int status, int d1, int d2) { rahmen.qPush(zeit, prio, status, d1, d2); }
    void ablLegen(int64_t zeit, int kanal, int note) { rahmen.ablLegen(zeit, kanal, note); }
    void ablKlemmen(int64_t zeit) { rahmen.ablKlemmen(zeit); }
    int anzahlAbschlaege() const { return rahmen.anzahlAb; }

private:
    struct Note {
        int64_t an;
        int64_t puls;
        int ebene, hoehe, bend, staerke;
        int64_t aus;
        int kanal;
    };

    void segmentPulse(const Snap& s, double pos, int seg, int64_t beginn, double spb);

    std::atomic<float> werte[kAnzahlParam];
    muster::Linie16 line;
    Skala skala;
    muster::RahmenB rahmen;
    double erwartet = 0.0;
    bool warSpielend = false;
    int letzteLaenge = 0;
    std::atomic<int32_t> hits[3];
    Note noten[512];
    int anzahlNoten = 0;
};

} // namespace latticor
