// The Clippet device kernel: the four-zone sample player in single-zone mode,
// with its own host catalogue (English labels, host order, hidden rows), 80
// host presets computed on a second engine, bend per note and the kept key.
#pragma once

#include "ClippetInstrument.h"
#include "KernAdapter.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace qivvst {

inline constexpr const char* kGeraeteId_clippet = "clippet";
inline constexpr const char* kGeraeteName_clippet = "Clippet";

class K_clippet final : public KernInstrumentT<qivtarn::ClippetInstrument, qivtarn::Instrument> {
public:
    static constexpr int kZeilen = 434;
    static constexpr int kSichtbar = 417;
    static constexpr int kHostPresets = 80;
    static constexpr int kTonartMax = 64;

    // One catalogue row: the engine parameter k as the host sees it.
    struct KatZeile {
        std::string id, label;
        float min, max, start;
        const char* einheit;
        int art; // 0 continuous, 1 stepped, 2 choice
        bool versteckt;
    };
    // The catalogue in engine order and the host order (visible, then hidden).
    static const std::vector<KatZeile>& katalog();
    static const int* katOrdnung();

    explicit K_clippet(std::unique_ptr<qivtarn::ClippetInstrument> e);

    int anzahlParam() const override { return kZeilen; }
    const qivtarn::ParamInfo* param(int h) const override;
    void setzeParam(int h, float wert) override;
    void note(const qivtarn::Note& n) override;
    void leeren() override;
    int anzahlPresets() const override { return kHostPresets; }
    const char* presetName(int p) const override;
    const float* presetWerte(int p, int& anzahl) const override;
    void ladePreset(int p) override;
    bool hatFolge() const override { return true; }
    void setzeTransport(double bpm, bool laeuft) override;
    void setzeTransport4(bool laeuft, double bpm, double position, double taktLaenge) override;
    bool paramVersteckt(int h) const override;
    bool ganz(int h) const override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    std::string hole(int i) override;

    // What the tests look at.
    int engineIndex(int h) const { return h >= 0 && h < kZeilen ? ordnung[h] : -1; }
    float wert(int k) const { return k >= 0 && k < kZeilen ? werte[k].load(std::memory_order_relaxed) : 0.0f; }
    double tempoJetzt() const { return tempo.load(); }
    bool tonartDa() const { return hatTonart.load(); }
    int tonartStufen() const { return tonartAnzahl.load(); }
    float tonartPeriodeJetzt() const { return tonartPeriode.load(); }
    bool katalogStimmt() const { return !katalogFehler; }

private:
    std::vector<qivtarn::ParamInfo> params;
    int ordnung[kZeilen] {};
    std::unique_ptr<qivtarn::ClippetInstrument> presetLeser;
    mutable std::vector<float> presetAus;
    // Written on the audio thread, read on the program-change thread: relaxed
    // atomics, a stale value only changes which values count as changed.
    std::atomic<float> werte[kZeilen];
    bool katalogFehler = false;
    int gleitenIdx = -1;

    std::atomic<double> tempo { 0.0 };
    std::atomic<bool> hatTonart { false };
    std::atomic<int> tonartRoot { 0 };
    std::atomic<int> tonartAnzahl { 0 };
    std::atomic<float> tonartPeriode { 1200.0f };
    float tonartCents[kTonartMax] {};
};

std::unique_ptr<Kern> macheKern_clippet();

} // namespace qivvst
