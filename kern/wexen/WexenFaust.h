// The Wexen model: eight coupled nonlinear oscillators, each driving a bank
// of 24 band-passes, joined by a space ring of modulated all-passes and held
// by a look-ahead limiter per channel. Written by hand in the shape of code
// that Faust generates (single precision, all state inside the object).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qivtarn::wexen_faust {

class UI {
public:
    virtual ~UI() = default;
    virtual void openVerticalBox(const char* label) = 0;
    virtual void openHorizontalBox(const char* label) = 0;
    virtual void openTabBox(const char* label) = 0;
    virtual void closeBox() = 0;
    virtual void addButton(const char* label, float* zone) = 0;
    virtual void addCheckButton(const char* label, float* zone) = 0;
    virtual void addVerticalSlider(const char* label, float* zone, float init, float min, float max, float step) = 0;
    virtual void addHorizontalSlider(const char* label, float* zone, float init, float min, float max, float step) = 0;
    virtual void addNumEntry(const char* label, float* zone, float init, float min, float max, float step) = 0;
};

class Meta {
public:
    virtual ~Meta() = default;
    virtual void declare(const char* key, const char* value) = 0;
};

// Finds zones by their full path ("/group/.../label") or by their label.
class MapUI : public UI {
public:
    void openVerticalBox(const char* label) override { gruppen.emplace_back(label); }
    void openHorizontalBox(const char* label) override { gruppen.emplace_back(label); }
    void openTabBox(const char* label) override { gruppen.emplace_back(label); }
    void closeBox() override {
        if (!gruppen.empty()) gruppen.pop_back();
    }
    void addButton(const char* label, float* zone) override { add(label, zone); }
    void addCheckButton(const char* label, float* zone) override { add(label, zone); }
    void addVerticalSlider(const char* label, float* zone, float, float, float, float) override { add(label, zone); }
    void addHorizontalSlider(const char* label, float* zone, float, float, float, float) override { add(label, zone); }
    void addNumEntry(const char* label, float* zone, float, float, float, float) override { add(label, zone); }

    void add(const char* label, float* zone) {
        std::string pfad;
        for (const auto& g : gruppen) pfad += "/" + g;
        pfad += "/";
        pfad += label;
        pfade.emplace_back(std::move(pfad), zone);
        labels.emplace_back(label, zone);
    }

    float* getParamZone(const std::string& text) const {
        for (const auto& p : pfade)
            if (p.first == text) return p.second;
        for (const auto& l : labels)
            if (l.first == text) return l.second;
        return nullptr;
    }

    const std::vector<std::pair<std::string, float*>>& pfadListe() const { return pfade; }

private:
    std::vector<std::string> gruppen;
    std::vector<std::pair<std::string, float*>> pfade;
    std::vector<std::pair<std::string, float*>> labels;
};

class dsp {
public:
    virtual ~dsp() = default;
    virtual int getNumInputs() = 0;
    virtual int getNumOutputs() = 0;
    virtual void buildUserInterface(UI* ui) = 0;
    virtual int getSampleRate() = 0;
    virtual void init(int sr) = 0;
    virtual void instanceInit(int sr) = 0;
    virtual void instanceConstants(int sr) = 0;
    virtual void instanceResetUserInterface() = 0;
    virtual void instanceClear() = 0;
    virtual dsp* clone() = 0;
    virtual void metadata(Meta* m) = 0;
    virtual void compute(int count, float** inputs, float** outputs) = 0;
};

// Process-wide tables, filled once by fuelleTabellen().
extern const float fCoupledCSGSIG0Wave0[480];
extern float ftbl0CoupledCSGSIG0[480];
extern float ftbl1CoupledCSGSIG1[65536];

// One band-pass step (bilinear transform of (s/q)/(s^2 + s/q + 1), gain 1 at
// the prewarped centre); shared by the model and its tests.
inline float bandpassSchritt(float w, float q, float x0, float x2, float y1, float y2) {
    const float wq = w / q;
    const float w2 = w * w;
    return (wq * (x0 - x2) - 2.0f * (w2 - 1.0f) * y1 - (w2 - wq + 1.0f) * y2) / (w2 + wq + 1.0f);
}

class CoupledCSG final : public dsp {
public:
    static constexpr int kKerne = 8;
    static constexpr int kFilter = 24;
    static constexpr int kRing = 2048;
    static constexpr int kKopplung = 2000;

    // Fills the static tables under a once-flag; safe to call from any thread.
    static void fuelleTabellen();
    // The sine table's fill, written into a caller's buffer of 65536 floats.
    static void rechneSinus(float* ziel);

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    void buildUserInterface(UI* ui) override;
    int getSampleRate() override { return fSampleRate; }
    void init(int sr) override;
    void instanceInit(int sr) override;
    void instanceConstants(int sr) override;
    void instanceResetUserInterface() override;
    void instanceClear() override;
    CoupledCSG* clone() override;
    void metadata(Meta* m) override;
    void compute(int count, float** inputs, float** outputs) override;

    // The loop as built for one instruction set; empty: the one chosen for
    // this CPU. Tests set the baseline to compare the two.
    using Rechnung = void (*)(CoupledCSG&, int, float**, float**);
    Rechnung rechnung = nullptr;
    static Rechnung basis();
    template <bool Vektor>
    void rechne(int count, float** inputs, float** outputs);

    // Tone filter cutoff that the current smoothed state gives.
    float toneCutoff() const;

    // Makes this object compute from now on exactly what `quelle` would: all
    // zones, constants and state, but of each delay ring only the frames
    // within its longest read-back (about a fifth of the object), so a
    // snapshot store or recall costs a fraction of a whole copy.
    void uebernimmZustand(const CoupledCSG& quelle);

    // Zones, written by the engine between compute calls.
    float fBandpassF = 0, fBandpassG = 0, fBandpassQ = 0, fDamping = 0, fForcing = 0,
          fFrequency = 0, fInteraction = 0, fSmooth = 0;
    float fExtGain = 0, fExtInEnable = 0, fExtMode = 0, fMidiImpulse = 0;
    float fFilter[kKerne] = {};
    float fSpaceAmount = 0, fSpaceEnable = 0;

    // Constants of the sample rate.
    int fSampleRate = 0;
    float fConstR = 1, fConstPiR = 0, fConstG10 = 0, fConstG100 = 0, fConstS = 0, fConstP = 0,
          fConstInvR = 0, fConst882 = 0;
    float fConstApMax[16] = {};
    int iConstApMax[16] = {};
    float fConstHold = 0, fConstRelease = 0, fConstAttack = 0;
    int iConstLA = 0;

    // State; public so the engine's checks and the tests can reach it.
    int iVec0[2] = {};                 // started flag now and one sample earlier
    int IOTA0 = 0;                     // sample counter of every ring
    float fRecP = 0, fRecQ1 = 0, fRecQ2 = 0, fRecG = 0, fRecF = 0, fRecW = 0, fRecE = 0,
          fRecD = 0, fRecI = 0, fRecS = 0, fRecA = 0;
    float fPhase = 0;
    float fV[kKerne] = {}, fY[kKerne] = {}, fX1[kKerne] = {}, fX2[kKerne] = {};
    float fFc[kKerne * kFilter] = {}, fBy1[kKerne * kFilter] = {}, fBy2[kKerne * kFilter] = {},
          fGate[kKerne * kFilter] = {};
    float fDcIn[kKerne] = {}, fDcOut[kKerne] = {}, fTone[kKerne] = {};
    // The last frequency each tangent was taken of, and its result.
    float fFcTan[kKerne * kFilter] = {}, fWTan[kKerne * kFilter] = {};
    float fToneTan = -1.0f, fToneG = 0.0f;
    float fPsi[16] = {}, fApPrev[16] = {}, fFb[kKerne] = {};
    // limiter stages, one row per stage across the cores
    float fHeld[8][kKerne] = {}, fHoldCnt[8][kKerne] = {};
    float fEnv[4][kKerne] = {};
    // The rings come last: uebernimmZustand copies every field above as one
    // block and of the rings only the frames a later sample can still read.
    float fLaRing[kKerne][kRing] = {};
    float fLimRing[kKerne][kRing] = {};
    float fAp0[8192] = {}, fAp1[8192] = {}, fAp2[16384] = {}, fAp3[16384] = {}, fAp4[16384] = {},
          fAp5[16384] = {}, fAp6[32768] = {}, fAp7[32768] = {}, fAp8[32768] = {}, fAp9[32768] = {},
          fAp10[32768] = {}, fAp11[32768] = {}, fAp12[65536] = {}, fAp13[65536] = {},
          fAp14[65536] = {}, fAp15[65536] = {};
};

} // namespace qivtarn::wexen_faust
