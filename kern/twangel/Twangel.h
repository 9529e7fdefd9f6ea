// Twangel, a ring of string cells twanged every few bars, by played notes or
// by hand; one simulation step per grid tick, read at up to four pickups, each
// reading a degree of the key played as an MPE note with its own bend.
#pragma once

#include "FamilieA.h"
#include "MusterBasis.h"
#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

namespace twangel {

inline constexpr int kAnzahlParam = 27;
inline constexpr int kAnzahlRoh = 63;
inline constexpr int kZellen = 32;
inline constexpr int kRing = 32;
inline constexpr int kZupfe = 32;
inline constexpr int kEingang = 32;
inline constexpr int64_t kStill = std::numeric_limits<int64_t>::min();

enum Param {
    pEvery, pPos, pStr, pShape, pWidth, pTension, pDamp, pSmooth, pPick, pVoices, pSpread, pCells, pRate, pRange,
    pRest, pReg, pSnap, pThin, pFloor, pRepeat, pGate, pVel, pAcc, pVary, pSeed, pVreg, pIn
};

extern const qivtarn::ParamInfo kInfo[kAnzahlParam];
extern const muster::RohZeile kRoh[kAnzahlRoh];

// Tick length in quarter notes of a Rate index.
double rasterD0(int rate);
const char* formName(int i);
uint64_t fmix(uint64_t x);
// Initial shape of n cells: zero mean, peak magnitude 1.
void bildeForm(int shape, int n, double pos, double width, uint64_t seed, double* out);

using Preset = muster::PresetA;
using Midi = muster::Ereignis;

// A closed ring of cells moved by a finite-difference wave equation.
struct Saite {
    int32_t N = 16;
    double u[kZellen] = {};
    double p[kZellen] = {};
    double lambda = 0.5;

    void zupf(int n, const double* form);
    void schritt(double c, double loss, double smooth);
    double energie() const { return energieMit(lambda); }
    // The energy as it would read with another wave number.
    double energieMit(double lam) const;
    double lesen(double x) const;
};

// Substeps and wave number per substep for a speed c (clamped into 0..4).
int teilschritte(double c, double& lam);

struct Zupf {
    bool gueltig = false;
    bool explizit = false;
    int64_t tick = 0;
    int64_t id = 0;
    double pos = 0.0;
    double staerke = 0.0;
    int32_t quelle = 0; // the note, -1 from the page, 0 automatic
};

struct TickRec {
    int64_t tick = kStill;
    int64_t zupfTick = kStill;
    double amp = 0.0;
    double staerke = 0.0;
    double abnehmer[4] = {};
    float bild[kZellen] = {};
    int32_t zellen = 16;
    bool still = true;
};

class TwangelKern : private muster::StimmenA {
public:
    TwangelKern();

    static const qivtarn::ParamInfo& paramInfo(int i) { return muster::zeileGeklemmt(kInfo, kAnzahlParam, i); }
    static int paramIndex(const char* id) { return muster::paramIndex(kInfo, kAnzahlParam, id); }
    static bool istGanz(int i);
    void setzeParam(int i, float v);
    float wert(int i) const;

    void leeren();
    void setzeRate(double r) { transport.rate = r; }
    double rate() const { return transport.rate; }
    void setzeTransport(bool spielt, double tempo, double ppq, double bpt);
    void setzeSchleife(bool an, double von, double bis) { transport.setzeSchleife(an, von, bis); }
    void setzeTonart(int grund, const float* cents, int n, double periode, double a4)
    {
        tonart.setzeTonart(grund, cents, n, periode, a4);
    }
    void setzeFolge(bool folgen, int grund) { tonart.setzeFolge(folgen, grund); }
    const muster::TonartA& aktuelleTonart() const { return tonart.aktuell(); }
    const muster::TransportA& holeTransport() const { return transport; }

    void midiEin(int64_t zeit, int status, int note, int vel);
    int holeMidiBlock(Midi* aus, int max, int64_t t0, int n);

    static int anzahlPresets() { return kAnzahlRoh; }
    static const Preset& preset(int i);
    void ladePreset(int i);

    // No state text of its own: the parameters are all there is to save.
    std::string zustand() const { return {}; }
    void setzeZustand(const std::string&) {}
    void extra(const std::string& key, const std::string& wert);
    std::string anzeigeJson() const;

    int64_t tickAuto() const;
    Zupf zupfFuer(int64_t t) const;
    void simNaechster();
    const TickRec& recAt(int64_t t);
    // Adds an explicit twang in tick order, the oldest dropped when full.
    void fuegeZupf(const Zupf& z);
    void cursorUngueltig() { cursorGueltig = false; }
    int64_t letzterTick() const { return letzter; }
    int zupfAnzahl() const { return nZupfe; }
    int eingangAnzahl() const { return nEingang; }
    int32_t seitenWunsch() const { return wunschPos.load(std::memory_order_acquire); }
    float seitenStaerke() const { return wunschStaerke.load(std::memory_order_relaxed); }
    const Saite& saite() const { return s; }

private:
    double w(int i) const { return double(werte[i].load(std::memory_order_relaxed)); }
    int g(int i) const;
    double d0() const { return rasterD0(g(pRate)); }
    bool loest(const TickRec& r, int64_t t) const;
    double grad(const TickRec& r, int k) const;
    void ankern(int64_t t0, double pos);
    void zuruecksetzen();
    double q(int64_t x) const { return ankerPos + double(x - ankerProbe) / spq; }
    int64_t probe(double beat) const;
    void segment(int64_t a, int64_t b);
    void schritt(int64_t t);

    std::atomic<float> werte[kAnzahlParam];
    muster::TonartPaarA tonart;
    muster::TransportA transport;

    // String, twangs and tick records.
    Saite s;
    Zupf zupfe[kZupfe];
    int nZupfe = 0;
    TickRec ring[kRing];
    int64_t letzter = 0;
    bool cursorGueltig = false, gezupft = false;
    int64_t saitenZupf = kStill;
    int64_t schrittZaehler = 0;
    double E0 = 0.0;

    // Clock, slots, events, input.
    int64_t ankerProbe = 0;
    double ankerPos = 0.0, ankerTempo = 120.0, spq = 24000.0;
    bool verankert = false, aktiv = false, mpeGesendet = false;
    int64_t segVon = 0, segBis = 0;
    struct Eingang {
        int64_t zeit;
        int32_t note, vel;
    };
    Eingang eingang[kEingang] = {};
    int nEingang = 0;
    std::atomic<int32_t> wunschPos { -1 };
    std::atomic<float> wunschStaerke { 100.0f };

    // Display values.
    std::atomic<float> anzBild[kZellen];
    std::atomic<float> anzGrad[4];
    std::atomic<int32_t> anzN { 16 }, anzNv { 1 };
    std::atomic<double> anzAmp { 0.0 };
    std::atomic<int64_t> anzTick { 0 };
    std::atomic<float> anzPhase { -1.0f };
    std::atomic<float> anzeigeTakt { 4.0f };
    std::atomic<double> anzeigeTempo { 120.0 };
};

} // namespace twangel
