// Per-sample kernel of the Stripel vocoder and the look-ahead true-peak
// limiter of its wet signal.
#pragma once

#include <cstdint>

namespace qivtarn::spgen {

struct Kern {
    // ---- Inputs, written by the engine once per block
    uint32_t rauschen = 1; // noise generator state
    double modus = 1;      // 0 filter bank .. 1 vocoder
    double hiss = 1;       // bands 9 and 10: 0 buzz .. 1 noise
    double programmPegel = 1;
    double halten = 0;
    double shift = 0; // octaves
    double lfoRate = 1;
    double lfoMenge = 0; // octaves
    double resonanz = 0.25;
    double welle = 0; // 0 saw .. 1 pulse
    double pulsBreite = 0.5;
    double traeger = 110;
    double rauschMix = 0;
    double quelle = 0; // 0 oscillators .. 1 program
    double vca = 0;    // 0 off .. 1 envelope generator
    double abklingen = 400;   // ms
    double programmTrig = 0;  // > 0.5: the program fires the envelope
    double ausPegel = 1;
    double antwort = 25; // ms
    double ausloeser = 0; // a change fires the envelope
    double extern_ = 0;
    double akkord = 0; // 0, 1 triad, 2 seventh
    double terz = 1.25, quinte = 1.5, septime = 1.875;
    double stimmlos = 0;
    double breite = 0;
    struct Band {
        double pegel, analyse, synthese;
    };
    Band band[10] = {{1, 230, 230},   {1, 320, 320},   {1, 560, 560},   {1, 830, 830},   {1, 1200, 1200},
                     {1, 1700, 1700}, {1, 2300, 2300}, {1, 3200, 3200}, {1, 4500, 4500}, {1, 5400, 5400}};

    // ---- State, zero after construction
    struct Svf {
        double s1 = 0, s2 = 0;
    };
    double erster = 0;
    struct Glatt {
        double modus, hiss, programmPegel, shift, lfoMenge, resonanz, welle, pulsBreite, traeger, rauschMix,
            quelle, vca, ausPegel, extern_, dreiklang, septAnteil, stimmlos, breite;
        double pegel[10], analyse[10], synthese[10];
    } g{};
    Svf ana[10], syn[10], sib;
    double huelle[10] = {};
    double phLfo = 0, phGrund = 0, phTerz = 0, phQuinte = 0, phSept = 0;
    double eg = 0, egGlatt = 0, letzterAusloeser = 0, scharf = 0;
    double spitze = 0;
    double tor[2] = {}, torGlatt[2] = {};
    double hoch = 0, tief = 0, zisch = 0;

    // x: program sample, x2: external carrier. out: wet left, envelopes of
    // bands 1 to 10, program peak, envelope level, wet right.
    void tick(double x, double x2, double* out);
};

} // namespace qivtarn::spgen

namespace qivtarn {

// Holds the wet signal below a true-peak ceiling of 0.85, 110 samples late.
struct WetTruePeakLimiter {
    static constexpr double kDecke = 0.85;
    static constexpr int kVerzug = 110;

    double ringL[128];
    double ringR[128];
    struct Eintrag {
        double wert;
        int64_t zeit;
    } schlange[2048];
    double mittel1[48];
    double mittel2[48];
    int32_t w;
    int32_t kopf;
    int32_t laenge;
    int32_t a;
    int64_t zaehler;
    double gain;

    WetTruePeakLimiter() { zuruecksetzen(); }
    void zuruecksetzen();

    // Peak estimate of the interval between the 8th and 7th newest samples,
    // four times oversampled, w the index of the newest.
    static double kanalTruePeak(const double (&ring)[128], int w);

    // One wet pair in, the pair written 110 samples earlier out, limited.
    void schritt(double l, double r, double& aL, double& aR);

    // The gain the last output was multiplied by.
    double letzterGain() const { return letzter; }

private:
    double letzter = 1;
};

} // namespace qivtarn
