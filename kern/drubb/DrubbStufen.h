// The two optional stereo stages after the Drubb synthesiser: the weight
// stage (band split, chorus and oversampled grit on the upper band,
// compressor, tempo-synced ducking, limiter) and the post stage (a second
// low-pass that follows the synthesiser's filter per sample).
#pragma once

#include <cstdint>

namespace qivtarn {

namespace drubbgewicht {

struct Info {
    const char* id;
    const char* label;
};
extern const Info kInfo[6];

class Stufe {
public:
    struct Os {
        double ein[32];
        double aus[32];
        int32_t einPos;
        int32_t ausPos;
    };

    Stufe();
    void bauH();
    // werte: split, reese, grit, comp, punch, pump in their plain units.
    void verarbeite(float* L, float* R, int n, const float* werte, double beat, double tempo, bool spielt);
    double grit(Os& os, double x, double drive, double menge);

    // For tests: the taps, the smoothed pump target's gain and the limiter.
    const double* taps() const { return h; }
    bool schlaeft() const { return schlaf != 0; }
    double pumpe() const { return pumpGain; }
    static double pumpZiel(double t, double pump, double tempo);
    // Saturator drive and amount of a Grit amount g in 0..1.
    static void gritWerte(double g, double& drive, double& menge)
    {
        drive = 19 * g * g + 1;
        menge = 4 * g < 1 ? 4 * g : 1;
    }
    void schlafen();

private:
    struct Biquad {
        double b0, b1, b2, a1, a2, z1, z2;
        double lauf(double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    void entwerfe(double fc);
    void leere();

    Biquad sek[6];
    double splitFc = -1;
    double h[23];
    Os os[2];
    double chorL[256], chorR[256];
    uint8_t chorPos = 0;
    double chorPhase = 0;
    double tief[16];
    int32_t tiefPos = 0;
    double kompEnv = 0;
    double limGain = 1;
    double pumpGain = 1;
    double reese = 0, gritA = 0, komp = 0, pump = 0, punch = 0;
    double mix = 0;
    int32_t schlaf = 1;
    // Caches of values that only change with their input.
    double wurzelVon = -1, wurzel = 0, angriffVon = -1, angriff = 0;
};

} // namespace drubbgewicht

namespace drubbpost {

class Stufe {
public:
    void verarbeite(float* L, float* R, int n, bool an, const float* cutoff, const float* daempfung,
                    const float* flanke);
    bool schlaeft() const { return schlaf != 0; }
    // For tests: the memories of the second filter stage of channel c.
    const double* zweite(int c) const { return s + 4 * c + 2; }
    void schlafen()
    {
        for (double& x : s) x = 0;
        mix = 0;
        spitze = 0;
        schlaf = 1;
    }

private:
    double s[8] = {}; // per channel: stage 1 s1, s2, stage 2 s1, s2
    double mix = 0;
    double spitze = 0;
    int32_t schlaf = 1;
};

} // namespace drubbpost

} // namespace qivtarn
