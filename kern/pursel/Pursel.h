// Pursel, a tempo canon: one to four voices walk the same short line of scale
// degrees at rates in a chosen ratio; in every cycle they meet on one beat and
// sound step 0 together, the faster voices running ahead before and after it.
#pragma once

#include "FamilieA.h"
#include "Linie.h"
#include "MusterBasis.h"
#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace pursel {

inline constexpr int kAnzahlParam = 22;
inline constexpr int kAnzahlRoh = 72;
inline constexpr int8_t kPause = muster::kLinienPause;

enum Param {
    pVoices, pSet, pSpread, pConv, pLength, pRate, pCurve, pSide, pSteps, pOff, pVreg, pReg,
    pMode1, pMode2, pMode3, pMode4, pDens, pGate, pVel, pVtilt, pAcc, pSeed
};

extern const qivtarn::ParamInfo kInfo[kAnzahlParam];
// The four ratios of each set, before division by the first.
extern const double kVerhaeltnisse[16][4];
extern const char* const kSatzNamen[16];
// Base step of voice 1 in quarter-note beats.
extern const double kRaten[6];
extern const muster::RohZeile kRoh[kAnzahlRoh];

using Preset = muster::PresetA;

// The settings of one block, from the current parameters.
struct Zyklus {
    int stimmen = 3;      // N
    double laenge = 16.0; // S, beats
    double treffpunkt = 0.5;
    double grundschritt = 1.0; // d0, beats
    double gate = 0.8;
    double f[4] = {};    // steps per beat
    double a[4] = {};    // steps per beat squared
    double rate[4] = {};
};

// The time after the meeting point at which a voice reaches step j; false
// where the phase curve never gets there.
bool tau(double f, double a, int64_t j, double& t);
// The stateless density choice of seed, voice, cycle and step.
uint32_t dichteHash(int64_t seed, int64_t k, int64_t c, int64_t j);

class PurselKern {
public:
    PurselKern();

    static const qivtarn::ParamInfo& paramInfo(int i) { return muster::zeileGeklemmt(kInfo, kAnzahlParam, i); }
    static int paramIndex(const char* id) { return muster::paramIndex(kInfo, kAnzahlParam, id); }
    static bool istGanz(int i);
    void setzeParam(int i, float v);
    float wert(int i) const;

    void leeren();
    void setzeRate(double r) { rahmen.transport.rate = r; }
    double rate() const { return rahmen.transport.rate; }
    void setzeTransport(bool spielt, double tempo, double ppq, double bpt);
    void setzeSchleife(bool an, double von, double bis) { rahmen.transport.setzeSchleife(an, von, bis); }
    void setzeTonart(int grund, const float* cents, int n, double periode, double a4)
    {
        tonart.setzeTonart(grund, cents, n, periode, a4);
    }
    void setzeFolge(bool folgen, int grund) { tonart.setzeFolge(folgen, grund); }
    const muster::TonartA& aktuelleTonart() const { return tonart.aktuell(); }

    void push(int64_t t, int prio, int status, int d1, int d2) { rahmen.push(t, prio, status, d1, d2); }
    void toeten(int64_t t) { rahmen.toeten(t); }
    int klingend() const { return rahmen.klingend(); }
    int holeMidiBlock(muster::Ereignis* aus, int max, int64_t t0, int n) { return rahmen.block(*this, aus, max, t0, n); }

    static int anzahlPresets();
    static const Preset& preset(int i);

    void setzeLinie(const int8_t* stufen);
    void holeLinie(int8_t* aus) const;
    uint32_t linienVersion() const { return linie.version(); }
    std::string zustand() const;
    bool setzeZustand(const std::string& text);
    void extra(const std::string& key, const std::string& wert);
    std::string anzeigeJson() const;

    // From the current parameters, at the transport's or the given beats per bar.
    Zyklus zyklus() const { return zyklus(rahmen.transport.schlaegeProTakt); }
    Zyklus zyklus(double schlaegeProTakt) const;

    // The block frame's calls.
    void blockEinstellungen(int64_t t0);
    void erzeuge(int64_t von, int64_t bis) { segment(von, bis); }

    const muster::RahmenA& block() const { return rahmen; }

private:
    void segment(int64_t von, int64_t bis);
    void note(int64_t c, int k, int64_t j, double m, double t);

    std::atomic<float> werte[kAnzahlParam];
    muster::Linie16 linie;
    muster::TonartPaarA tonart;
    muster::RahmenA rahmen;
    int64_t segVon = 0, segBis = 0;
    Zyklus z;
    // The editor's copies of what the last transport call stored.
    std::atomic<float> anzeigeTakt { 4.0f };
    std::atomic<double> anzeigeTempo { 120.0 };
    // Per voice: line position of its last note, its note count, its last step.
    std::atomic<int32_t> letztePos[4];
    std::atomic<int32_t> notenZahl[4];
    std::atomic<int32_t> letzterSchritt[4];
};

} // namespace pursel
