// The Gemmel instrument engine: a waveform read as the radius of a drawn or
// polygonal shape around one turn.
#pragma once

#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace gemmel {

// A factory preset: all 25 values in parameter order and both outlines.
struct GemmelPreset {
    const char* name;
    int anzahl;          // always 25
    const float* werte;
    const float* radien; // outline A[16] then outline B[16]
};

// One period at 512 points with its first and second integrals, so that a
// read can average the piecewise-linear waveform over any width exactly.
struct Tab {
    static constexpr int N = 512;
    double y[N + 1] = {};
    double d[N] = {};
    double I1[N + 1] = {};
    double I2[N + 1] = {};
    double I2tot = 0.0;

    void baue(const double* y512);
    double lin(double x) const;
    double R(double x) const;
    double R2(double x) const;
    // The waveform convolved with a triangle of half-width w (0 < w <= 0.25).
    double lies(double p, double w) const;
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
    static const GemmelPreset& preset(int i);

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

private:
    void steuern();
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
};

std::unique_ptr<GemmelInstrument> macheGemmel();

} // namespace gemmel
