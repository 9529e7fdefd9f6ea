/*
 * Renders one stereo sample per tick from eight voices of up to 32 sine cells, at a fixed 48 kHz.
 * Parameters, voice state and oscillators share the flat array w, which zuruecksetzen puts into
 * its start state. Each tick handles triggers, releases and envelopes for every voice; once in 32
 * samples a voice also runs a control step that reads the table and sets pitch, level ramps,
 * playhead and filter. In between, the cells only rotate and ramp. The outputs are left, right,
 * the newest voice's playhead and the number of active voices.
 */
#include "ScrivelKern.h"

#include <cmath>

namespace qivtarn::svgen {

const int kVf[kStimmen] = {240, 248, 256, 264, 272, 280, 288, 296};
const int kVv[kStimmen] = {304, 312, 320, 328, 336, 344, 352, 360};
const int kVt[kStimmen] = {368, 376, 384, 392, 400, 408, 416, 424};

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kZweiPi = 6.283185307179586;
constexpr double kEnde = 3.16227766e-5;        // -90 dB: the release is over
constexpr double kSchwebung = 0.0005776226504666211; // ln 2 / 1200
// Makes tilt a slope in dB per octave: doubling the ratio at tilt 1 gives 2^0.1661, about 1.122 or
// 1 dB.
constexpr double kNeigung = 0.16609640474436813;    // log2(10) / 20

inline double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
inline int klemmeI(long i, int hi) { return i < 0 ? 0 : (i > hi ? hi : int(i)); }
inline double frac(double x) { return x - std::floor(x); }

} // namespace

void Kern::zuruecksetzen()
{
    std::memset(w, 0, sizeof w);
    // Written to consecutive slots from E_SPEED on, so the order of the values must match the
    // order of the slots.
    static const double vorgabe[25] = {1, 0, 1, 0.35, 0.65, 0, 0, 0, 0, 0, 32, 0.3, 5,
                                       0, 0.2, 0, 20000, 0, 2, 300, 1, 400, 0.7, 0, 0};
    for (int i = 0; i < 25; ++i) w[E_SPEED + i] = vorgabe[i];
    w[E_FRAMES] = 1;
    w[E_HOP] = 10;
    // -1 means that no voice is displayed. For the spread it is a value the defaults do not hold,
    // which makes the first tick compute the pan gains.
    w[G_ANZEIGESTIMME] = -1;
    w[G_SPREAD] = -1;
}

void Kern::tick(double* out)
{
    const float* tab = puffer();
    float* anz = anzeige();
    // A missing table or an index outside it reads as 0, which ends as silence.
    auto T = [tab](long i) -> double { return (tab == nullptr || i < 0 || i >= kPufferFloats) ? 0.0 : double(tab[i]); };
    // Six slots per cell: 0 and 1 hold the rotating cosine and sine, 2 and 3 the rotation per
    // sample, 4 the level and 5 its change per sample. 8 x 32 x 6 fills the 1536 slots.
    auto O = [this](long v, long c, int k) -> double& { return w[OSZ + klemmeI((v * kZellen + c) * 6 + k, 1535)]; };
    auto S = [this](long v, int k) -> double& { return w[STIMME + klemmeI(v * 32 + k, 255)]; };

    // Reset on the rising edge of the request only.
    if (w[E_RESET] > 0.5 && w[G_RESETALT] < 0.5) {
        for (int v = 0; v < kStimmen; ++v) {
            // S_TRIGGER is left alone, so an unchanged trigger value does not restart the voice
            // after the reset.
            S(v, S_AKTIV) = S(v, S_GATE) = S(v, S_PEGEL) = S(v, S_STUFE) = S(v, S_ZELLEN) = 0;
            S(v, S_L1) = S(v, S_L2) = S(v, S_R1) = S(v, S_R2) = 0;
            for (int c = 0; c < kZellen; ++c) O(v, c, 4) = O(v, c, 5) = 0;
        }
        w[G_ZAEHLER] = 0;
    }
    w[G_RESETALT] = w[E_RESET];

    const double spread = w[E_SPREAD];
    if (spread != w[G_SPREAD]) {
        // Pan gains are recomputed only when the spread changes. Squared left and right gains add
        // up to 1: spread 0 puts both cell groups in the centre at 0.707, spread 1 puts the even
        // cells fully left and the odd ones fully right.
        w[G_SPREAD] = spread;
        w[G_PAN + 0] = std::cos((1 - spread) * kPi / 4);
        w[G_PAN + 1] = std::sin((1 - spread) * kPi / 4);
        w[G_PAN + 2] = std::cos((1 + spread) * kPi / 4);
        w[G_PAN + 3] = std::sin((1 + spread) * kPi / 4);
    }

    const double fr0 = std::floor(w[E_FRAMES] + 0.5);
    // Index of the last frame, 0 to 511, not the frame count.
    const double G = (fr0 >= 1 ? (fr0 <= 512 ? fr0 : 512) : 1) - 1;
    const int zaehler = int(w[G_ZAEHLER]);
    const int anzeigeStimme = int(w[G_ANZEIGESTIMME]);

    double sumL = 0, sumR = 0, aktiv = 0, besteOrdnung = -1, kandidat = -1;
    out[2] = 0;

    for (int v = 0; v < kStimmen; ++v) {
        // v < 8 and every field and cell index below 32: these stay inside
        // the voice and oscillator slots.
        double* oz = &O(v, 0, 0);
        double* st = &S(v, 0);
        // 1. trigger
        const double trig = w[E_VT + v];
        if (trig != st[S_TRIGGER]) {
            // Any change of the trigger value starts a note; its size does not matter, and
            // repeating the same value does nothing.
            st[S_TRIGGER] = trig;
            w[G_NOTEN] += 1;
            st[S_ORDNUNG] = w[G_NOTEN];
            st[S_VEL] = w[E_VV + v];
            st[S_KOPF] = w[E_START] * G;
            st[S_RICHTUNG] = 1;
            st[S_VIB] = st[S_SCAN] = 0;
            st[S_GATE] = 1;
            if (st[S_AKTIV] < 0.5) {
                // Only an idle voice gets fresh phases, an empty filter and a direct jump to the
                // new pitch. A sounding one keeps them along with its level, so a retrigger does
                // not click and the pitch can glide.
                for (int c = 0; c < kZellen; ++c) {
                    double* z = oz + c * 6;
                    z[0] = 1; z[1] = 0; z[2] = 1; z[3] = 0; z[4] = 0; z[5] = 0;
                }
                st[S_L1] = st[S_L2] = st[S_R1] = st[S_R2] = 0;
                st[S_ZELLEN] = 0;
                st[S_FREQ] = w[E_VF + v];
                st[S_PEGEL] = 0;
            }
            st[S_AKTIV] = 1;
            st[S_STUFE] = 1;
        }
        // 2. release
        if (w[E_VV + v] <= 0 && st[S_GATE] > 0.5) {
            st[S_GATE] = 0;
            st[S_RICHTUNG] = 1;
            st[S_STUFE] = 4;
            // The step is fixed at the moment of release, so the fall takes the set time from any
            // level: from 0.5 over 100 ms it is 0.5 / 4800 per sample. The minimum of one sample
            // avoids a division by zero.
            st[S_RELSCHRITT] = st[S_PEGEL] / std::fmax(w[E_AREL] * 48, 1);
        }
        if (st[S_AKTIV] < 0.5) continue;
        // 3. envelope
        double& pegel = st[S_PEGEL];
        const int stufe = int(st[S_STUFE]);
        const double asus = w[E_ASUS];
        if (stufe == 1) {
            pegel += 1 / std::fmax(w[E_AATK] * 48, 1);
            if (pegel >= 1) { pegel = 1; st[S_STUFE] = 2; }
        } else if (stufe == 2) {
            // With full sustain there is nothing to decay, so the stage is skipped.
            if (asus >= 1) { pegel = 1; st[S_STUFE] = 3; }
            else {
                pegel -= (1 - asus) / std::fmax(w[E_ADEC] * 48, 1);
                if (asus >= pegel) { pegel = asus; st[S_STUFE] = 3; }
            }
        } else if (stufe == 3) {
            pegel = asus;
        } else if (stufe == 4) {
            pegel -= st[S_RELSCHRITT];
            if (pegel <= kEnde) {
                st[S_AKTIV] = 0;
                st[S_ZELLEN] = 0;
                for (int c = 0; c < kZellen; ++c) oz[c * 6 + 4] = oz[c * 6 + 5] = 0;
                pegel = 0;
                st[S_STUFE] = 0;
                // A voice that ends here adds nothing to this sample and is not counted as active.
                continue;
            }
        }

        // 4a. control step, staggered four samples per voice
        if (zaehler == 4 * v) {
            // The counter runs 0 to 31 and voice v acts at 4 * v, which spreads the costly work
            // over the block. A newly started voice has no live cells and stays silent until its
            // turn, at most 31 samples later.
            const double fin = w[E_VF + v];
            double& f = st[S_FREQ];
            const double glide = w[E_GLIDE];
            // Exponential approach with a third of the glide time as time constant, so about 95 %
            // of the distance is covered after the set time.
            if (glide > 0) f += (fin - f) * (1 - std::exp(-32 / (glide * 48 / 3)));
            else f = fin;
            const double p = st[S_KOPF], vel = st[S_VEL];
            double dir = st[S_RICHTUNG];
            const double vib = std::sin(kZweiPi * st[S_VIB]);
            const double scan = std::sin(kZweiPi * st[S_SCAN]);
            // Velocity 0.5 leaves the blend alone; 1 adds the whole amount and 0 subtracts it.
            const double b = klemme(w[E_BLEND] + w[E_VELDUAL] * (2 * vel - 1), 0, 1);
            const double m = std::exp2(vib * w[E_VDEPTH] / 1200);
            const double dd = klemme(std::floor(w[E_PARTS] + 0.5), 1, 32);
            const int d = int(dd);
            const int e = klemmeI(long(st[S_ZELLEN]), 32);
            for (int c = 0; c < e; ++c) {
                double* z = oz + c * 6;
                // One Newton step towards 1 / length pulls the rotating pair back to length 1 and
                // stops rounding drift: a squared length of 1.0002 gives the factor 0.9999.
                const double g = (3 - z[0] * z[0] - z[1] * z[1]) / 2;
                z[0] *= g;
                z[1] *= g;
            }
            const double x = klemme(p + w[E_SDEPTH] * G * scan, 0, G);
            const double i0 = std::floor(x), fr = x - i0;
            // Capping at G lets the last frame interpolate with itself instead of reading past the
            // end.
            const long r0 = long(std::fmin(i0, G)), r1 = long(std::fmin(i0 + 1, G));
            const double harm = w[E_HARM], beat = w[E_BEAT], tilt = w[E_TILT];
            const bool zeigen = (v == anzeigeStimme) && anz != nullptr;
            // Covers cells that were live but are no longer wanted, so they ramp down instead of
            // being cut off.
            const int bis = d > e ? d : e;
            int hoechste = -1;
            for (int c = 0; c < bis; ++c) {
                double* z = oz + c * 6;
                double ziel = 0;
                if (c < d) {
                    // A frame takes 64 floats, 32 levels and then 32 ratios. Table B starts at 512
                    // x 64 = 32768 and the cell gains at 65536.
                    const double a0 = T(r0 * 64 + c), a1 = T(r1 * 64 + c);
                    const double q0 = T(r0 * 64 + 32 + c), q1 = T(r1 * 64 + 32 + c);
                    double a = a0 + (a1 - a0) * fr, r = q0 + (q1 - q0) * fr;
                    if (b > 0) {
                        const double ab0 = T(32768 + r0 * 64 + c), ab1 = T(32768 + r1 * 64 + c);
                        const double qb0 = T(32768 + r0 * 64 + 32 + c), qb1 = T(32768 + r1 * 64 + 32 + c);
                        const double aB = ab0 + (ab1 - ab0) * fr, rB = qb0 + (qb1 - qb0) * fr;
                        a += (aB - a) * b;
                        r += (rB - r) * b;
                    }
                    // Positive values pull the ratio towards the nearest whole number, at least 1:
                    // 0.5 moves 2.76 to 2.88. Negative ones stretch it: -1 turns 2 into 2^1.25,
                    // about 2.38, while ratio 1 stays.
                    double r2 = harm >= 0 ? r + harm * (std::fmax(std::floor(r + 0.5), 1) - r)
                                          : std::pow(std::fmax(r, 0), 1 - 0.25 * harm);
                    // The golden-ratio fraction gives each cell its own fixed detune between -1
                    // and 1 times beat, in cents. Cell 0 gets 0.236, so beat 10 shifts it by about
                    // 2.4 cents.
                    if (beat != 0) r2 *= std::exp((2 * frac((c + 1) * 0.6180339887) - 1) * beat * kSchwebung);
                    const double fc = f * r2 * m;
                    // Fades cells out between 19200 and 21600 Hz, so none sounds near or above
                    // half the sample rate, where it would alias.
                    const double k = klemme((21600 - fc) / 2400, 0, 1);
                    const double neig = tilt != 0 ? std::pow(std::fmax(r2, 0.0625), tilt * kNeigung) : 1.0;
                    ziel = (r > 0 ? 1 : 0) * k * neig * a * T(65536 + c);
                    const double ph = fc * kZweiPi / 48000;
                    // Only the speed of rotation changes; the phase in z[0] and z[1] runs on, so
                    // pitch moves without a jump.
                    z[2] = std::cos(ph);
                    z[3] = std::sin(ph);
                } else {
                    z[2] = 1;
                    z[3] = 0;
                }
                if (ziel > 0 || z[4] > 1e-9) {
                    // Reaches the target after 32 samples, just when the next control step is due.
                    // The 1e-9 limit lets rounding remnants of a finished fade be cleared.
                    z[5] = (ziel - z[4]) / 32;
                    hoechste = c;
                } else {
                    z[4] = z[5] = 0;
                }
                if (zeigen) anz[c] = float(ziel);
            }
            st[S_ZELLEN] = hoechste + 1;
            if (zeigen) {
                for (int c = bis; c < kZellen; ++c) anz[c] = 0;
                anz[32] = float(p);
                // This is the count from the end of the previous sample, since the current one is
                // still being summed.
                anz[33] = float(w[G_AKTIV]);
                anz[34] = float(f);
                anz[35] = float(b);
            }
            // playhead
            const double s = 0.6666666666666666 / std::fmax(w[E_HOP], 0.01) * w[E_SPEED];
            // The loop is kept at least one frame long, so the wrap below does not divide by zero.
            const double L0 = w[E_LSTART] * G;
            const double L1 = std::fmax(L0 + 1, w[E_LEND] * G);
            const int modus = int(std::floor(w[E_LMODE] + 0.5));
            double np = p;
            if (st[S_GATE] > 0.5 && modus == 1) {
                np += s;
                // Removes whole loop lengths, so a large overshoot also lands inside: with a loop
                // from 2 to 6, position 11 becomes 3.
                if (np >= L1) np = L0 + (np - L0) - std::floor((np - L0) / (L1 - L0)) * (L1 - L0);
            } else if (st[S_GATE] > 0.5 && modus == 2) {
                np += s * dir;
                if (dir > 0 && np >= L1) {
                    dir = -1;
                    // Reflects the overshoot at the loop end, 6.5 becoming 5.5 for an end at 6.
                    // The clamp catches steps longer than the loop.
                    np = klemme(2 * L1 - np, L0, L1);
                } else if (dir < 0 && np <= L0) {
                    dir = 1;
                    np = klemme(2 * L0 - np, L0, L1);
                }
            } else {
                // Released voices leave the loop here and run on to the last frame, where they
                // stay.
                np = std::fmin(np + s, G);
            }
            st[S_KOPF] = np;
            st[S_RICHTUNG] = dir;
            st[S_VIB] = frac(st[S_VIB] + w[E_VRATE] * 32 / 48000);
            st[S_SCAN] = frac(st[S_SCAN] + w[E_SRATE] * 32 / 48000);
            const double cutoff = w[E_CUTOFF];
            if (cutoff >= 19999) {
                st[S_BYPASS] = 1;
            } else {
                st[S_BYPASS] = 0;
                // The limit of 23520 Hz keeps the tangent away from its pole at 24000 Hz.
                // Resonance 0 gives R = 0.5, resonance 1 gives 12.
                const double g = std::tan(std::fmin(cutoff, 23520) * kPi / 48000);
                const double R = 0.5 * std::pow(24.0, w[E_RESO]);
                const double a1 = 1 / (1 + g * (g + 1 / R));
                st[S_A1] = a1;
                st[S_A2] = g * a1;
                st[S_A3] = g * g * a1;
            }
        }

        // 4b. render the live cells
        const int n = klemmeI(long(st[S_ZELLEN]), 32);
        double sa = 0, sb = 0;
        auto dreh = [](double* z) {
            z[4] += z[5];
            // The level is ramped first and the sine read before the rotation, so a fresh voice
            // starts at exactly 0.
            const double y = z[4] * z[1];
            const double re = z[0] * z[2] - z[1] * z[3];
            const double im = z[1] * z[2] + z[0] * z[3];
            z[0] = re;
            z[1] = im;
            return y;
        };
        int c = 0;
        for (; c + 1 < n; c += 2) {
            // Even cells go to one sum and odd cells to the other; these are the two groups the
            // spread moves apart.
            sa += dreh(oz + c * 6);
            sb += dreh(oz + c * 6 + 6);
        }
        if (c < n) sa += dreh(oz + c * 6);
        // 4c. voice gain and pan
        const double vs = w[E_VELSENS];
        // Sensitivity 0 ignores velocity and 1 follows it fully; 0.5 with velocity 0.6 gives 0.8.
        const double g = vs * st[S_VEL] + (1 - vs);
        double l = g * (w[G_PAN] * sa + w[G_PAN + 2] * sb);
        double r = g * (w[G_PAN + 1] * sa + w[G_PAN + 3] * sb);
        // 4d. trapezoidal state-variable low-pass
        if (st[S_BYPASS] < 0.5) {
            const double a1 = st[S_A1], a2 = st[S_A2], a3 = st[S_A3];
            auto svf = [a1, a2, a3](double x, double& ic1, double& ic2) {
                const double t = x - ic2;
                const double band = a1 * ic1 + a2 * t;
                const double low = ic2 + a2 * ic1 + a3 * t;
                ic1 = 2 * band - ic1;
                ic2 = 2 * low - ic2;
                return low;
            };
            l = svf(l, st[S_L1], st[S_L2]);
            r = svf(r, st[S_R1], st[S_R2]);
        } else {
            // Clearing the filter memory while bypassed means that it starts from rest when the
            // cutoff comes down again.
            st[S_L1] = st[S_L2] = st[S_R1] = st[S_R2] = 0;
        }
        // 4e. mix
        sumL += l * pegel;
        sumR += r * pegel;
        aktiv += 1;
        // The highest order number belongs to the newest note, and that voice supplies the
        // playhead output and, from the next tick, the display.
        if (st[S_ORDNUNG] > besteOrdnung) {
            besteOrdnung = st[S_ORDNUNG];
            out[2] = st[S_KOPF];
            kandidat = v;
        }
    }

    w[G_ANZEIGESTIMME] = kandidat;
    w[G_AKTIV] = aktiv;
    w[G_ZAEHLER] = zaehler + 1 >= 32 ? 0 : zaehler + 1;

    // Silence stays exact silence whatever the gain, without the power.
    const double k = (sumL != 0 || sumR != 0) ? std::pow(10.0, w[E_GAIN] / 20) * 0.25 : 0.0;
    auto biege = [](double y) {
        // Linear up to 0.8, then bent towards 1 without passing it. The slope at the joint is 1,
        // so there is no kink; an input of 1.0 gives about 0.95.
        const double a = std::fabs(y);
        if (a > 0.8) return std::copysign(0.8 + 0.2 * std::tanh((a - 0.8) / 0.2), y);
        return y;
    };
    out[0] = biege(k * sumL);
    out[1] = biege(k * sumR);
    out[3] = aktiv;
}

} // namespace qivtarn::svgen
