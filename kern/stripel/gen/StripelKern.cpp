// Per-sample kernel of the Stripel vocoder: ten analysis bands follow the
// program, ten synthesis bands shape the carrier with their envelopes.
#include "StripelKern.h"

#include <algorithm>
#include <cmath>

namespace qivtarn::spgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalbPi = kPi / 2.0;
constexpr double kSr = 48000.0;
constexpr double kGlatt = 0.004157998154890041;    // 1 - e^(-1/240)
constexpr double kTorGlatt = 0.013792883256083743; // 1 - e^(-1/72)
constexpr double kEgAnstieg = 0.040810542890861834; // 1 - e^(-1/24)
constexpr double kZischAuf = 0.02061781866875989;   // 1 ms
constexpr double kZischAb = 0.0006942033737078468;  // 30 ms
constexpr double kSpitzeFall = 0.9989588756797245;  // 20 ms
constexpr double kKa = 0.3333333333;
constexpr double kSibG = 0.22907446432425574; // pi * 3500 / 48000, before the tangent
constexpr double kSibK = 1.4142135624;

struct Koeff {
    double a1, a2, a3;
};

// The limits keep the tangent finite and positive: at 21600 Hz its argument is 0.45 pi, giving
// about 6.3. The swept synthesis bands rely on this. k is the damping, so a smaller k rings
// longer.
inline Koeff koeff(double f, double k)
{
    const double fc = f < 20.0 ? 20.0 : std::min(f, 21600.0);
    const double g = std::tan(kPi * fc / kSr);
    Koeff c;
    c.a1 = 1.0 / (1.0 + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

struct Svf3 {
    double bp, lp, hp;
};

// One step of a state-variable filter with trapezoidal integrators. The outputs satisfy u = k * bp
// + lp + hp, and bp peaks at 1 / k, which is why the banks multiply it by k.
inline Svf3 filtere(Kern::Svf& s, const Koeff& c, double k, double u)
{
    const double d = u - s.s2;
    const double bp = c.a1 * s.s1 + c.a2 * d;
    const double lp = s.s2 + c.a2 * s.s1 + c.a3 * d;
    s.s1 = 2.0 * bp - s.s1;
    s.s2 = 2.0 * lp - s.s2;
    return {bp, lp, u - k * bp - lp};
}

// Correction for a jump at phase 0, spread over one step on each side: from -1 to 0 just after the
// wrap, from 0 to 1 just before it. schritt limits dt to 0.45, so the two ranges can't overlap,
// and keeps it above zero for the division.
inline double blep(double t, double dt)
{
    if (t < dt) {
        const double u = t / dt;
        return 2.0 * u - u * u - 1.0;
    }
    if (t > 1.0 - dt) {
        const double u = (t - 1.0) / dt;
        return u * u + 2.0 * u + 1.0;
    }
    return 0.0;
}

inline double schritt(double f) { return std::clamp(f / kSr, 0.00001, 0.45); }

inline void weiter(double& ph, double d)
{
    ph += d;
    if (ph >= 1.0) ph -= 1.0;
}

// The pulse is corrected at both edges, with t2 the phase since the falling one. Its mean is
// removed: at a width of 0.25 the levels 1 and -1 become 1.5 and -0.5, which average to zero.
inline double stimme(double t, double dt, double welle, double breite)
{
    const double r = blep(t, dt);
    const double saege = 2.0 * t - 1.0 - r;
    double t2 = t - breite;
    if (t < breite) t2 += 1.0;
    const double puls = (t < breite ? 1.0 : -1.0) + r - blep(t2, dt) - (2.0 * breite - 1.0);
    return (1.0 - welle) * saege + welle * 0.6 * puls;
}

inline void glaette(double& s, double v, double a) { s += (v - s) * a; }

} // namespace

// Order matters: the envelopes of step 7 drive the gates and band gains, and step 8 filters the
// excitation of step 6. out must have room for 14 values.
void Kern::tick(double x, double x2, double* out)
{
    // 1. Smoothing; the first tick jumps to the targets.
    double al = kGlatt;
    // Without the jump, levels and frequencies would glide up from the zeros they are constructed
    // with.
    if (erster < 0.5) {
        erster = 1;
        al = 1.0;
    }
    glaette(g.modus, modus, al);
    glaette(g.hiss, hiss, al);
    glaette(g.programmPegel, programmPegel, al);
    glaette(g.shift, shift, al);
    glaette(g.lfoMenge, lfoMenge, al);
    glaette(g.resonanz, resonanz, al);
    glaette(g.welle, welle, al);
    glaette(g.pulsBreite, pulsBreite, al);
    glaette(g.traeger, traeger, al);
    glaette(g.rauschMix, rauschMix, al);
    glaette(g.quelle, quelle, al);
    glaette(g.vca, vca, al);
    glaette(g.ausPegel, ausPegel, al);
    glaette(g.extern_, extern_, al);
    // One control fades in two stages: 1.5 gives the full third and fifth and half the seventh.
    glaette(g.dreiklang, std::clamp(akkord, 0.0, 1.0), al);
    glaette(g.septAnteil, std::clamp(akkord - 1.0, 0.0, 1.0), al);
    glaette(g.stimmlos, stimmlos, al);
    glaette(g.breite, breite, al);
    for (int b = 0; b < 10; ++b) {
        glaette(g.pegel[b], band[b].pegel, al);
        glaette(g.analyse[b], band[b].analyse, al);
        glaette(g.synthese[b], band[b].synthese, al);
    }

    // 2. Coefficients.
    const double beta = 1.0 - std::exp(-1.0 / (std::max(antwort, 0.5) * 0.001 * kSr));
    const double ks = kKa * std::pow(0.12, g.resonanz);

    // 3. Noise in [-1, 1).
    rauschen = rauschen * 1664525u + 1013904223u;
    const double n = double(rauschen) * (1.0 / 2147483648.0) - 1.0;

    // 4. Phases and the synthesis multiplier.
    weiter(phLfo, lfoRate / kSr);
    const double dGrund = schritt(g.traeger);
    weiter(phGrund, dGrund);
    // A triangle in octaves: phase 0 gives +1, phase 0.5 gives -1. With a depth of 0.5 and a shift
    // of 1 the multiplier moves between 1.41 and 2.83.
    const double m = std::exp2((std::fabs(phLfo - 0.5) * 4.0 - 1.0) * g.lfoMenge + g.shift);

    // 5. Oscillators and the chord.
    const double dT = schritt(g.traeger * terz), dQ = schritt(g.traeger * quinte), dS = schritt(g.traeger * septime);
    // The chord phases advance even while their voices are muted, so a voice fading in joins a
    // running oscillator.
    weiter(phTerz, dT);
    weiter(phQuinte, dQ);
    weiter(phSept, dS);
    const double wv = g.welle, pw = g.pulsBreite;
    const double grund = stimme(phGrund, dGrund, wv, pw);
    const double drei = g.dreiklang, sept = g.septAnteil;
    double summe = grund;
    if (drei != 0.0) summe += drei * (stimme(phTerz, dT, wv, pw) + stimme(phQuinte, dQ, wv, pw));
    if (sept != 0.0) summe += sept * stimme(phSept, dS, wv, pw);
    const double o = summe / std::sqrt(1.0 + 2.0 * drei + sept);

    // 6. Carrier and excitation.
    const double p = g.programmPegel * x;
    const double ext = g.extern_, mix = g.rauschMix, hs = g.hiss;
    const double c = mix * n + (1.0 - mix) * (2.0 * x2 * ext + (1.0 - ext) * o);
    const double e = g.quelle * p + (1.0 - g.quelle) * c;
    const double eTop = hs * n + (1.0 - hs) * e;

    // 7. Analysis bank.
    const bool fest = halten >= 0.5;
    // The filters keep running while the envelopes are held, so their state is current when the
    // hold ends.
    for (int b = 0; b < 10; ++b) {
        const Koeff kf = koeff(g.analyse[b], kKa);
        const Svf3 r = filtere(ana[b], kf, kKa, p);
        double a;
        if (b == 0) a = std::fabs(r.lp);
        else if (b == 9) a = std::fabs(r.hp);
        else a = std::fabs(kKa * r.bp);
        // A rectified sine averages 2 / pi of its amplitude; this factor makes the envelope read
        // the amplitude.
        a *= kHalbPi;
        if (!fest) huelle[b] += (a - huelle[b]) * beta;
    }

    // 8. Synthesis bank.
    double y[10];
    for (int b = 0; b < 10; ++b) {
        const Koeff kf = koeff(g.synthese[b] * m, ks);
        const Svf3 r = filtere(syn[b], kf, ks, b < 8 ? e : eTop);
        if (b == 0) y[b] = r.lp;
        else if (b == 9) y[b] = hs * r.hp + (1.0 - hs) * ks * r.bp;
        else y[b] = ks * r.bp;
    }

    // 9. Gates of the two top bands.
    for (int k = 0; k < 2; ++k) {
        // Between 0.003 and 0.005 the gate keeps its last state, so an envelope hovering around
        // one threshold doesn't make it chatter.
        const double h = huelle[8 + k];
        if (h > 0.005) tor[k] = 1;
        else if (h < 0.003) tor[k] = 0;
        torGlatt[k] += (tor[k] - torGlatt[k]) * kTorGlatt;
    }

    // 10. Sibilance detector on the raw input.
    static const Koeff kSib = [] {
        const double gs = std::tan(kSibG);
        Koeff c0;
        c0.a1 = 1.0 / (1.0 + gs * (gs + kSibK));
        c0.a2 = gs * c0.a1;
        c0.a3 = gs * c0.a2;
        return c0;
    }();
    const Svf3 rs = filtere(sib, kSib, kSibK, x);
    hoch += (std::fabs(rs.hp) - hoch) * kGlatt;
    tief += (std::fabs(rs.lp) - tief) * kGlatt;
    // A high part equal to the low one gives 0, half as strong again 0.5, twice as strong or more
    // 1. The floor of 0.0005 keeps near silence from counting as a sibilant.
    const double rz = hoch > 0.0005 ? std::clamp(hoch / (tief + 0.000001) - 1.0, 0.0, 1.0) : 0.0;
    zisch += (rz - zisch) * (rz > zisch ? kZischAuf : kZischAb);

    // 11. Program peak.
    spitze = std::max(std::fabs(p), spitze * kSpitzeFall);

    // 12. Envelope generator.
    if (ausloeser != letzterAusloeser) {
        letzterAusloeser = ausloeser;
        eg = 1;
    }
    // Fires once when the peak passes 0.05, then needs it to drop under 0.02 before it can fire
    // again.
    if (programmTrig > 0.5) {
        if (scharf >= 0.5) {
            if (spitze > 0.05) {
                eg = 1;
                scharf = 0;
            }
        } else if (spitze < 0.02) {
            scharf = 1;
        }
    }
    const double d = eg;
    // The exponent is ln(0.001), so the envelope falls by 60 dB in the decay time, which is 19200
    // samples at 400 ms. The smoothing below lags only on a rise, to soften the trigger.
    eg = d * std::exp(-6.907755 / (std::max(abklingen, 1.0) * 0.001 * kSr));
    if (egGlatt < d) egGlatt += (d - egGlatt) * kEgAnstieg;
    else egGlatt = d;
    const double vFaktor = g.vca * egGlatt + (1.0 - g.vca);

    // 13. Band outputs.
    const double v = g.modus;
    double wb[10];
    for (int b = 0; b < 10; ++b) wb[b] = g.pegel[b] * (huelle[b] * v + 1.0 - v) * y[b];
    // The gate counts only as far as both vocoder mode and hiss are up; if either is 0 the factor
    // is 1.
    for (int k = 0; k < 2; ++k) wb[8 + k] *= (torGlatt[k] * v + 1.0 - v) * hs + 1.0 - hs;

    // 14. Stereo: odd bands one side, even bands the other.
    const double A = std::sqrt(1.0 + g.breite), B = std::sqrt(std::max(0.0, 1.0 - g.breite));
    // A width of 0 makes both sides equal; at 1, A is 1.41 and B is 0, so each side carries only
    // its own five bands.
    const double ungerade = wb[0] + wb[2] + wb[4] + wb[6] + wb[8];
    const double gerade = wb[1] + wb[3] + wb[5] + wb[7] + wb[9];
    const double links = B * ungerade + A * gerade;
    const double rechts = A * ungerade + B * gerade;

    // 15. Unvoiced path.
    const double u = g.stimmlos * rs.hp * zisch * v;

    // 16. Outputs.
    out[0] = (links * g.ausPegel + u) * vFaktor;
    out[13] = (rechts * g.ausPegel + u) * vFaktor;
    for (int b = 0; b < 10; ++b) out[1 + b] = huelle[b];
    out[11] = spitze;
    out[12] = egGlatt;
}

} // namespace qivtarn::spgen

namespace qivtarn {
namespace {

constexpr double kHalb[8] = {-0.002983625097775, 0.008201506035502, -0.017529417486919, 0.032998974804311,
                             -0.058233782674828, 0.102000477848857, -0.196297391120275, 0.631843257691126};
constexpr double kViertel[16] = {-0.002186494008227, 0.006042375783783, -0.013009231845447, 0.024751687565536,
                                 -0.044426333020934, 0.080286121797281, -0.166869343272585, 0.895200125180868,
                                 0.298400041726956,  -0.119192388051846, 0.065688645106867, -0.038502821951476,
                                 0.022146246769164,  -0.011877994293669, 0.005594792392392, -0.002045429878664};
constexpr double kFreigabe = 0.9998264041509558;
constexpr int64_t kFenster = 1070;

} // namespace

// The averages start at 1 rather than 0; otherwise the gain would fade in over their length.
void WetTruePeakLimiter::zuruecksetzen()
{
    for (int i = 0; i < 128; ++i) ringL[i] = ringR[i] = 0;
    for (auto& e : schlange) e = {0, 0};
    for (int i = 0; i < 48; ++i) mittel1[i] = mittel2[i] = 1;
    w = kopf = laenge = a = 0;
    zaehler = 0;
    gain = 1;
    letzter = 1;
}

// Estimates three points between x[8] and x[7] and returns the largest magnitude among them and
// both samples. The quarter-point filter runs forwards and reversed for the two outer points; the
// halfway filter is symmetric, so eight coefficients serve sixteen samples.
double WetTruePeakLimiter::kanalTruePeak(const double (&ring)[128], int w)
{
    double x[16];
    for (int i = 0; i < 16; ++i) x[i] = ring[(w - i) & 127];
    double yh = 0, ya = 0, yb = 0;
    for (int i = 0; i < 8; ++i) yh += kHalb[i] * (x[i] + x[15 - i]);
    for (int i = 0; i < 16; ++i) {
        ya += kViertel[i] * x[i];
        yb += kViertel[i] * x[15 - i];
    }
    return std::max({std::fabs(x[8]), std::fabs(x[7]), std::fabs(ya), std::fabs(yh), std::fabs(yb)});
}

// A peak is estimated about 8 samples after it arrives and the two averages need some 95 more to
// settle. That fits in the 110 samples of delay, so the gain is already down when the peak leaves
// the ring.
void WetTruePeakLimiter::schritt(double l, double r, double& aL, double& aR)
{
    const int wi = w;
    ringL[wi] = l;
    ringR[wi] = r;
    w = (wi + 1) & 127;

    const double t = std::max(kanalTruePeak(ringL, wi), kanalTruePeak(ringR, wi));
    const double q = t > kDecke ? kDecke / t : 1.0;

    // Sliding minimum of the needed gain over the window.
    while (laenge > 0 && schlange[(kopf + laenge - 1) & 2047].wert >= q) --laenge;
    // Entries with an equal or higher gain were dropped first, so values rise from front to back
    // and the front is the minimum. At most 1071 entries exist at once, which fits the 2048 slots.
    schlange[(kopf + laenge) & 2047] = {q, zaehler};
    ++laenge;
    while (laenge > 0 && zaehler - schlange[kopf].zeit >= kFenster) {
        kopf = (kopf + 1) & 2047;
        --laenge;
    }
    const double m = schlange[kopf].wert;
    ++zaehler;

    if (gain > m) {
        gain = m;
    } else {
        // The distance to 1 shrinks by a fixed factor per sample; the next line ends this creeping
        // approach.
        gain = 1.0 - (1.0 - gain) * kFreigabe;
        if (gain > 0.999999999) gain = 1.0;
    }

    // Two 48-sample averages in a row, sharing one index, turn a sudden drop of the gain into a
    // smooth ramp.
    mittel1[a] = gain;
    double s1 = 0;
    for (int i = 0; i < 48; ++i) s1 += mittel1[i];
    const double m1 = s1 / 48.0;
    mittel2[a] = m1;
    a = a + 1 == 48 ? 0 : a + 1;
    double s2 = 0;
    for (int i = 0; i < 48; ++i) s2 += mittel2[i];
    const double m2 = s2 / 48.0;

    const int aus = (wi + 18) & 127;
    aL = ringL[aus] * m2;
    aR = ringR[aus] * m2;
    letzter = m2;
}

} // namespace qivtarn
