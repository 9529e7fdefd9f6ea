// Per-sample kernel of the Hallorn resonator bank.
#include "HallornKern.h"

#include "TanhVier.h"
#include "Varianten.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace qivtarn::hrgen {
namespace {

// The kernel runs at a fixed 48 kHz. The time constants below are counted in samples of that rate,
// so 240 samples are 5 ms.
constexpr double kSr = 48000.0;
constexpr double kZweiPi = 6.283185307179586;
constexpr double kGlatt5ms = 0.004157998154890041; // 1 - e^(-1/240)
constexpr double kTief120 = 0.01558523664828626;   // one-pole low-pass at 120 Hz
constexpr double kQ0 = 3.548133892335755;          // 10^(11/20)

inline double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Non-negative remainder with floor.
inline double modBoden(double a, double m) { return a - m * std::floor(a / m); }

// First value an accumulator takes after a restart, for step a and range R. Mode 0 wraps into
// 0..R, mode 1 wraps into a cycle of 2R that is folded back later, and any other mode starts at
// the end the step moves away from. With a = -1 and R = 4 the results are 4, 7 (folded to 1) and
// 4.
inline double startwert(double a, int modus, double R)
{
    if (a == 0) return 0;
    if (modus == 0) return modBoden(a, R + 1);
    if (modus == 1) return modBoden(a, 2 * R);
    return a < 0 ? R : (a > R ? 0 : a);
}

// Four doubles side by side (the baseline build splits them in two); the
// helpers are inlined, so their vector returns cross no call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double V4 __attribute__((vector_size(32)));
// Integer lanes of the same width, because the sign bit cannot be masked off in a floating-point
// vector.
typedef long long I4 __attribute__((vector_size(32)));
inline V4 alle4(double x) { return V4{x, x, x, x}; }
// Copying through memcpy lets p have any alignment a double has; a direct vector load would demand
// 32 bytes.
inline V4 lade4(const double* p)
{
    V4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void lege4(double* p, V4 v) { __builtin_memcpy(p, &v, sizeof v); }
// |x| lane by lane
inline V4 betrag4(V4 x) { return V4(I4(x) & (I4{} + ~(1LL << 63))); }
// Every lane whose |x| is below 1e-18 becomes +0, so that a dying partial
// ends at zero instead of lingering in denormals.
inline V4 flush4(V4 x) { return betrag4(x) < alle4(1e-18) ? alle4(0.0) : x; }

} // namespace

// Computes one stereo sample. The step order matters: hits and grid move the accumulators before
// the modes are tuned, and the voices feed on results of the sample before. The body is forced
// inline so that each wrapper below gets its own copy, built under that wrapper's attributes.
template <int Variante>
inline __attribute__((always_inline)) void Kern::rumpf(double inL, double inR, double beatFraction, double* out)
{
    // 1. smoothing
    gTransp += kGlatt5ms * (klemme(transp, -3, 3) - gTransp);
    gMix += kGlatt5ms * (klemme(mix, 0, 1) - gMix);
    gGain += kGlatt5ms * (gain - gGain);
    gBody += kGlatt5ms * (klemme(body, 0, 1) - gBody);
    gSpread += kGlatt5ms * (klemme(spread, 0, 1) - gSpread);
    gTone += kGlatt5ms * (klemme(tone, 0, 1) - gTone);
    gBeef += kGlatt5ms * (klemme(beef, 0, 1) - gBeef);
    gXmod += kGlatt5ms * (klemme(xmod, 0, 1) - gXmod);
    for (int k = 0; k < kStimmen; ++k) gLvl[k] += kGlatt5ms * (klemme(v[k].lvl, 0, 2) - gLvl[k]);
    // The exponential is renewed only while the smoothed value still moves. The tone, spread, mix
    // and beef values further down are cached the same way.
    if (gTransp != merk.fuerTransp) {
        merk.fuerTransp = gTransp;
        merk.tonhoehe = std::exp2(gTransp);
    }
    const double tonhoehe = merk.tonhoehe;

    // 2. control rate
    const bool steuer = zaehler <= 0;

    // 3. control tick, first half
    if (steuer) {
        // Two followers of the input peak: the fast one rises in 0.5 ms and falls in 12 ms, the
        // slow one in 45 ms and 90 ms. Their ratio shows a hit independently of the input level.
        aSchnell = 1 - std::exp(-1.0 / 24);
        rSchnell = 1 - std::exp(-1.0 / 576);
        aLangsam = 1 - std::exp(-1.0 / 2160);
        rLangsam = 1 - std::exp(-1.0 / 4320);
        // A sensitivity of 0 asks for a ratio of 11 dB (3.55), 100 for 1 dB (1.12). Re-arming sits
        // at 45 percent of the way from 1 to the threshold, about 2.15 for the first case.
        schwelle = acc_sens < 0 ? kQ0 : std::pow(10.0, (11 - 0.1 * std::min(acc_sens, 100.0)) / 20);
        wiederScharf = 1 + 0.45 * (schwelle - 1);
        huelleAn = kGlatt5ms;
        huelleAb = 1 - std::exp(-1.0 / 3840);
        // The glide advances once per control tick, hence 16 samples in the exponent. The floor of
        // 0.01 ms avoids a division by zero.
        gleitK = 1 - std::exp(-16.0 / (std::max(acc_glide, 0.01) * 0.001 * kSr));
        // The steps are latched here, before the accumulators read them; the remaining voice data
        // is latched in the second half of the tick.
        for (int k = 0; k < kStimmen; ++k) accKopie[k] = v[k].acc;
    }

    // 4. hit detector
    bool treffer = false;
    {
        const double x = std::max(std::fabs(inL), std::fabs(inR));
        schnell += (x > schnell ? aSchnell : rSchnell) * (x - schnell);
        langsam += (x > langsam ? aLangsam : rLangsam) * (x - langsam);
        sperre = std::max(0.0, sperre - 1);
        // The small constant keeps the ratio finite in silence, and the floor of 0.0015 below
        // stops faint noise from counting as a hit.
        const double verh = schnell / (langsam + 0.00001);
        if (scharf > 0.5) {
            if (sperre <= 0 && schnell > 0.0015 && verh > schwelle) {
                treffer = true;
                scharf = 0;
                // 60 ms must pass before the detector can re-arm, and the ratio must also have
                // dropped below the lower threshold, so one hit cannot fire repeatedly while it
                // decays.
                sperre = 2880;
            }
        } else if (verh < wiederScharf && sperre <= 0) {
            scharf = 1;
        }
    }

    // 5. grid length in quarter notes
    const double G = acc_rate < 0.5 ? 0.25 : acc_rate < 1.5 ? 0.5 : acc_rate < 2.5 ? 1 : acc_rate < 3.5 ? 2
                                                                                                    : std::max(taktViertel, 1.0);

    // 6. restart
    const bool spielt = laeuft > 0.5;
    bool neustart = false;
    if (gestartet < 0.5) {
        neustart = true;
        gestartet = 1;
    }
    // spielteVor still holds the state of the previous sample here; step 8 overwrites it, so this
    // test has to come first.
    if (spielt && spielteVor <= 0.5) neustart = true;
    if (zaehlerReset != letzterReset) {
        neustart = true;
        letzterReset = zaehlerReset;
    }

    // 7. free clock
    if (!spielt) freiPos += std::max(tempo, 20.0) / 2880000.0;

    // 8. grid trigger
    bool raster = false;
    {
        // The fraction stays just below 1 so that it cannot reach into the next beat before schlag
        // itself advances.
        double bf = std::isnan(beatFraction) ? 0.0 : klemme(beatFraction, 0, 0.999999);
        const double p = spielt ? schlag + bf : freiPos;
        const double g = std::floor(p / G);
        const bool vorherSpielend = spielteVor > 0.5;
        // A jump back by more than half a step fires even inside the same cell. With G = 4, a loop
        // from 3.9 to 0 leaves the index at 0, but the difference of 3.9 exceeds 2.
        const bool zurueck = spielt && vorherSpielend && (vorPos - p) > G / 2;
        if (spielt == vorherSpielend) {
            if (g != rasterIndex || zurueck) {
                raster = true;
                rasterIndex = g;
            }
        } else {
            // Starting or stopping switches between two unrelated positions, so the new index is
            // adopted without firing.
            rasterIndex = g;
        }
        spielteVor = spielt ? 1 : 0;
        vorPos = p;
    }

    // 9. trigger choice
    bool eingeschaltet = false;
    // Switching the trigger on is reported for one sample, so that idle accumulators can be
    // primed. While it is off, hits are discarded.
    if (acc_trig > 0.5) eingeschaltet = vorTrig <= 0.5;
    else treffer = false;
    vorTrig = acc_trig;
    const bool ausloeser = acc_trig > 1.5 ? raster : treffer;
    letzterTreffer = treffer;
    letzterRaster = raster;

    // 10. range and mode
    const double R = klemme(std::floor(acc_range + 0.5), 1, 16);
    const int modus = acc_mode < 0.5 ? 0 : (acc_mode < 1.5 ? 1 : 2);

    // 11. accumulators
    for (int k = 0; k < kStimmen; ++k) {
        const double a = accKopie[k];
        // A restart takes precedence over a trigger in the same sample: the voice returns to step
        // 0, and the start value waits for the next trigger.
        if (neustart) {
            aktuell[k] = 0;
            naechst[k] = startwert(a, modus, R);
        } else if (a == 0) {
            aktuell[k] = 0;
            naechst[k] = 0;
        } else {
            // An idle voice whose step has just become non-zero is primed, so its first trigger
            // plays the start value rather than 0.
            if ((vorStufe[k] == 0 || eingeschaltet) && aktuell[k] == 0 && naechst[k] == 0)
                naechst[k] = startwert(a, modus, R);
            if (ausloeser) {
                // Wraps around over R + 1 values: a = 2 and R = 4 gives 2, 4, 1, 3, 0. The stored
                // value is reduced again before use because range or mode may have changed since
                // it was written.
                if (modus == 0) {
                    const double n = modBoden(naechst[k], R + 1);
                    aktuell[k] = n;
                    naechst[k] = modBoden(n + a, R + 1);
                } else if (modus == 1) {
                    // Runs through a cycle of 2R and mirrors its upper half: a = 1 and R = 3 gives
                    // 1, 2, 3, 2, 1, 0.
                    const double n = modBoden(naechst[k], 2 * R);
                    aktuell[k] = n <= R ? n : 2 * R - n;
                    naechst[k] = modBoden(n + a, 2 * R);
                } else {
                    // Leaving the range jumps to the far end instead of carrying the remainder: a
                    // = 2 and R = 5 gives 2, 4, 0, while a = -2 gives 5, 3, 1.
                    const double aus = a < 0 ? R : 0;
                    aktuell[k] = (naechst[k] >= 0 && naechst[k] <= R) ? naechst[k] : aus;
                    const double n = aktuell[k] + a;
                    naechst[k] = (n >= 0 && n <= R) ? n : aus;
                }
            }
        }
        vorStufe[k] = a;
    }

    // 12. control tick, second half: tune the modes
    if (steuer) {
        // The decrement at the end of each sample brings this to 0 after 16 samples, which makes
        // the next control tick due.
        zaehler = 16;
        for (int k = 0; k < kStimmen; ++k) {
            f0Kopie[k] = v[k].f0;
            neigKopie[k] = v[k].neig;
            dmpxKopie[k] = v[k].dmpx;
            idxKopie[k] = v[k].idx;
            for (int p = 0; p < kTeile; ++p) rKopie[k * kTeile + p] = v[k].r[p];
        }
        for (int i = 0; i < kTabelle; ++i) tbKopie[i] = tb[i];
        const double biege = klemme(gong_bend, 0, 1);
        for (int k = 0; k < kStimmen; ++k) {
            double ziel = 0;
            if (accKopie[k] != 0) {
                // Both indices are held within 0..31, so climbing past the table's end stays on
                // its last entry. The target is the distance in cents between the two entries, not
                // an absolute pitch.
                const int i1 = int(klemme(std::floor(idxKopie[k] + aktuell[k]), 0, 31));
                const int i0 = int(klemme(std::floor(idxKopie[k]), 0, 31));
                ziel = tbKopie[i1] - tbKopie[i0];
            }
            gleit[k] += gleitK * (ziel - gleit[k]);
            const double accF = std::exp2(gleit[k] / 1200);
            // A loud voice is bent upward by as much as 100 cents at full bend. laut follows the
            // voice's own output, so the pitch sinks back as the sound decays.
            const double biegF = std::exp2(std::tanh(4 * laut[k]) * 100 * biege / 1200);
            Merker::Stimme& ms = merk.stimme[k];
            bool gleich = ms.gueltig && ms.f0 == f0Kopie[k] && ms.tonhoehe == tonhoehe && ms.accF == accF &&
                          ms.biegF == biegF && ms.neig == neigKopie[k] && ms.dmpx == dmpxKopie[k] &&
                          ms.decay == decay && ms.damp == damp && ms.point == point;
            for (int p = 0; p < kTeile && gleich; ++p) gleich = ms.r[p] == rKopie[k * kTeile + p];
            // The same tuning gives the same modes; a mode out of range is
            // zeroed again, as it would be.
            if (gleich) {
                for (unsigned b = ms.ausser; b != 0; b &= b - 1) {
                    const int m = __builtin_ctz(b) * kStimmen + k;
                    re[m] = im[m] = 0;
                }
                continue;
            }
            ms.ausser = 0;
            ms.gueltig = true;
            ms.f0 = f0Kopie[k];
            ms.tonhoehe = tonhoehe;
            ms.accF = accF;
            ms.biegF = biegF;
            ms.neig = neigKopie[k];
            ms.dmpx = dmpxKopie[k];
            ms.decay = decay;
            ms.damp = damp;
            ms.point = point;
            for (int p = 0; p < kTeile; ++p) ms.r[p] = rKopie[k * kTeile + p];
            energie[k] = 0;
            for (int p = 0; p < kTeile; ++p) {
                const int m = k * kTeile + p;
                const double rho = rKopie[m];
                // Frequencies outside 10 Hz to 21.6 kHz are muted, which keeps the partials below
                // half the sample rate.
                const double f = f0Kopie[k] * tonhoehe * rho * accF * biegF;
                if (f > 10 && f < 21600) {
                    // Ring time in samples until the partial has fallen to a thousandth. Higher
                    // ratios ring shorter: 1000 ms with damp and dmpx at 1 and rho = 2 gives 48000
                    // / 7, about 6857 samples.
                    const double T = std::max(
                        1.0, decay * 0.001 * kSr / (1 + 6 * damp * dmpxKopie[k] * std::sqrt(std::max(0.0, rho - 1))));
                    ModusMerker& mm = merk.modus[m];
                    // Exponentials and powers only when the ring or the weight
                    // moved; the sine and cosine only when the frequency did.
                    const bool form = T != mm.T || point != mm.point || neigKopie[k] != mm.neig || rho != mm.rho;
                    if (form) {
                        mm.g = std::exp(-6.907755 / T);
                        // The strike point weights the partials like a plucked string, with a
                        // floor of a quarter: at point 0.5 the first has weight 1 and the second
                        // 0.25, before tilt.
                        mm.A = (1 - mm.g) * (0.25 + 0.75 * std::fabs(std::sin((p + 1) * 3.14159265 * point))) * 4
                               / (1 + 0.08 * p) * std::pow(rho, -neigKopie[k]);
                        mm.energie = 2 * mm.A * mm.A / std::max(1 - mm.g * mm.g, 1e-12);
                        mm.T = T;
                        mm.point = point;
                        mm.neig = neigKopie[k];
                        mm.rho = rho;
                    }
                    if (form || f != mm.f) {
                        const double w = kZweiPi * f / kSr;
                        mm.c = mm.g * std::cos(w);
                        mm.s = mm.g * std::sin(w);
                        // Dividing by s cancels the rotation's own gain: an impulse enters re as A
                        // / s and appears in im one sample later as A.
                        mm.einG = mm.A / std::max(mm.s, 1e-9);
                        mm.omega = w;
                        mm.f = f;
                    }
                    // Modes are stored partial by partial with the four voices adjacent, so that
                    // one vector load fetches a partial for all voices. rKopie and merk.modus are
                    // ordered voice by voice instead.
                    const int q = p * kStimmen + k;
                    c[q] = mm.c;
                    s[q] = mm.s;
                    einG[q] = mm.einG;
                    energie[k] += mm.energie;
                    omega[q] = mm.omega;
                } else {
                    const int q = p * kStimmen + k;
                    c[q] = s[q] = einG[q] = re[q] = im[q] = omega[q] = 0;
                    ms.ausser |= 1u << p;
                    merk.modus[m].f = -1; // tuned afresh when it comes back
                    merk.modus[m].T = -1;
                }
            }
        }
    }

    // 13. excitation
    const double mono = (inL + inR) / 2;
    if (gTone != merk.fuerTone) {
        merk.fuerTone = gTone;
        merk.lpK = 1 - std::exp(-kZweiPi * (150 + 14000 * gTone * gTone) / kSr);
    }
    lp += merk.lpK * (mono - lp);
    // The difference over two samples removes both DC and the highest frequency from the
    // excitation.
    const double e = lp - lpVor2;
    lpVor2 = lpVor1;
    lpVor1 = lp;

    // 14. shimmer and cross modulation depth
    const double S = 12 * klemme(gong_shim, 0, 1);
    // The depth is at most a quarter, which keeps the phase shift small enough for the short
    // series used in the partials.
    const double D = gXmod * gXmod / 4;
    const bool kreuz = gXmod > 0.0001;

    // 15. voices
    if (gSpread != merk.fuerSpread) {
        merk.fuerSpread = gSpread;
        for (int k = 0; k < kStimmen; ++k) {
            // Pan angle from 0 (left) to a quarter turn (right). Full spread puts voice 0 hard
            // left and voice 3 hard right; zero spread centres all of them.
            const double th = ((k - 1.5) / 1.5 * gSpread + 1) * 0.785398;
            merk.cosTh[k] = std::cos(th);
            merk.sinTh[k] = std::sin(th);
        }
    }
    static_assert(kStimmen == 4, "one voice a lane");
    // The four voices side by side, one lane each: partial by partial, so
    // that each voice's sums still take its partials one by one in order.
    // (the lanes put together in registers: four single stores read back as
    // one vector would wait for the stores)
    const V4 Lv = lade4(tiefVor);
    // Partials from the fifth on also receive the signed square of the previous sample's low
    // partials, scaled by the shimmer.
    const V4 hochV = alle4(e) + Lv * betrag4(Lv) * alle4(S), eV = alle4(e);
    // A voice is pulled by the other voices in full and by itself at a quarter. Using last
    // sample's outputs makes the result independent of voice order.
    const auto zugVon = [&](int k) { return std::tanh(1.5 * (summeVor - 0.75 * ausVor[k])) * D; };
    const V4 zugV = kreuz ? V4{zugVon(0), zugVon(1), zugVon(2), zugVon(3)} : alle4(0.0);
    V4 stimmeV = alle4(0.0), tiefV = alle4(0.0);
    // built once with and once without cross modulation, so that the
    // unrolled partials ask for it once a sample
    const auto teile = [&](auto mitKreuz) {
#pragma GCC unroll 16
    for (int p = 0; p < kTeile; ++p) {
        const int m = p * kStimmen;
        const V4 c0 = lade4(c + m), s0 = lade4(s + m), re0 = lade4(re + m), im0 = lade4(im + m);
        V4 cc = c0, ss = s0;
        if constexpr (decltype(mitKreuz)::value) {
            const V4 d = lade4(omega + m) * zugV;
            // Short series for sine and cosine. The factor nV brings the pair back to unit length,
            // so modulation shifts the phase without lengthening or shortening the ring.
            const V4 sd = d - alle4(0.16666667) * d * d * d, cd = alle4(1) - d * d / alle4(2);
            const V4 q = sd * sd + cd * cd;
            const V4 nV = {1.0 / std::sqrt(q[0]), 1.0 / std::sqrt(q[1]), 1.0 / std::sqrt(q[2]), 1.0 / std::sqrt(q[3])};
            cc = (c0 * cd - s0 * sd) * nV;
            ss = (c0 * sd + s0 * cd) * nV;
        }
        const V4 antrieb = p < 4 ? eV : hochV;
        const V4 r2 = flush4(cc * re0 - ss * im0 + lade4(einG + m) * antrieb);
        const V4 i2 = flush4(ss * re0 + cc * im0);
        lege4(re + m, r2);
        lege4(im + m, i2);
        stimmeV += i2;
        if (p < 4) tiefV += i2;
    }
    };
    if (kreuz)
        teile(std::true_type{});
    else
        teile(std::false_type{});
    alignas(32) double stimmen[kStimmen], tiefen[kStimmen];
    lege4(stimmen, stimmeV);
    lege4(tiefen, tiefV);
    double wetL = 0, wetR = 0, summe = 0;
    double ausNeu[kStimmen];
    for (int k = 0; k < kStimmen; ++k) {
        const double stimme = stimmen[k], tief = tiefen[k];
        // The level is normalised by the summed energy of the tuned partials. The floor covers a
        // voice with none in range, whose sum is 0 anyway.
        const double N = std::sqrt(std::max(energie[k], 1e-9));
        const double ov = stimme / N * 0.8 * gLvl[k];
        tiefVor[k] = tief / N;
        const double betrag = std::fabs(ov);
        laut[k] += (betrag > laut[k] ? huelleAn : huelleAb) * (betrag - laut[k]);
        wetL += ov * merk.cosTh[k];
        wetR += ov * merk.sinTh[k];
        ausNeu[k] = ov;
        summe += ov;
    }
    for (int k = 0; k < kStimmen; ++k) ausVor[k] = ausNeu[k];
    summeVor = summe;

    // 16. body
    const double d = 1 + 6 * gBody, teiler = 1 + 1.5 * gBody;
    {
        // both channels in one tanh4 (two lanes spare) instead of two library calls
        const V4 th = tanhVier::tanh4(V4{d * wetL, d * wetR, 0.0, 0.0});
        wetL = 0.5 * th[0] / teiler;
        wetR = 0.5 * th[1] / teiler;
    }

    // 17. equal-power mix
    if (gMix != merk.fuerMix) {
        merk.fuerMix = gMix;
        merk.sinPhi = std::sin(gMix * 1.5707963);
        merk.cosPhi = std::cos(gMix * 1.5707963);
    }
    const double sp = merk.sinPhi, cp = merk.cosPhi;
    const double L = wetL * sp + inL * cp;
    const double Rr = wetR * sp + inR * cp;

    // 18. low end
    tL1 += (L - tL1) * kTief120;
    tL2 += (tL1 - tL2) * kTief120;
    tR1 += (Rr - tR1) * kTief120;
    tR2 += (tR1 - tR2) * kTief120;
    const double tiefBand = (tL2 + tR2) / 2;
    const double b = gBeef;
    if (b != merk.fuerBeef) {
        merk.fuerBeef = b;
        merk.tanhBeef = std::tanh(0.3 * b);
    }
    // Subtracting the tanh of the offset makes zero input give zero output; the offset leaves the
    // curve asymmetric.
    const double geformt =
        b != 0 ? (std::tanh(3 * tiefBand + 0.3 * b) - merk.tanhBeef) * 0.3 * b + (1 + 0.5 * b) * tiefBand : tiefBand;
    // Removes the DC that the asymmetric curve creates, with a corner near 4 Hz.
    dcAus = 0.9995 * dcAus + geformt - formVor;
    formVor = geformt;

    // 19. output
    out[0] = (L + b * (dcAus - tL2)) * gGain;
    out[1] = (Rr + b * (dcAus - tR2)) * gGain;

    zaehler -= 1;
}

namespace {
using Ausfuehrung = Kern::Ausfuehrung;
void tickBasis(Kern& k, double inL, double inR, double beatFraction, double* out) { k.rumpf<0>(inL, inR, beatFraction, out); }
QIV_V3 void tickV3(Kern& k, double inL, double inR, double beatFraction, double* out) { k.rumpf<1>(inL, inR, beatFraction, out); }
// Chosen once during static initialisation. Until then the pointer is null, which tick tests for.
const Ausfuehrung kGewaehlt = varianten::waehle<Ausfuehrung>(tickBasis, tickV3);
} // namespace

// Before static initialisation: the baseline.
void Kern::tick(double inL, double inR, double beatFraction, double* out)
{
    (ausfuehren ? ausfuehren : kGewaehlt ? kGewaehlt : tickBasis)(*this, inL, inR, beatFraction, out);
}

Kern::Ausfuehrung Kern::basis() { return tickBasis; }

} // namespace qivtarn::hrgen
