// Per-sample kernel of the Cantil voice bank.
#include "StimmenKern.h"

#include "GenMathe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// On x86-64 Linux the tick is built twice, for the baseline and for CPUs
// with AVX2 and FMA; the constructor picks one.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QIV_CT_ZWEI 1
#endif

namespace qivtarn::ctgen {
namespace {

// The rates below assume 48000 ticks a second, so 48 ticks make one millisecond throughout this
// kernel.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTon20k = 135.0762319922975; // note number of 20000 Hz
// Step of the one-pole glide on the cutoff pitch: after 960 ticks about 63 % of a jump is done.
constexpr double kTonGlatt = 0.0010411243202754772; // 1 - e^(-1/960), 20 ms
constexpr double kKreuzGedaechtnis = 0.9973992212338233; // e^(-1/384), 8 ms
constexpr double kZwei23 = 8388608.0;
// The generator yields values from 0 up to this modulus. Dividing by it gives 0 to 1; dividing by
// half of it and subtracting 1 gives -1 to 1.
constexpr double kZwei24 = 16777216.0;
constexpr int kKornHalt = 576; // shortest grain cycle, and the partner's listening span

// Ramps that add a step n times end on exactly 1 after n steps, whatever
// the rounding of their sum.
inline double bisEins(double x) { return x >= 1.0 - 1e-9 ? 1.0 : x; }

inline double klemme(double x, double a, double b) { return x < a ? a : (x > b ? b : x); }

// Note 69 is 440 Hz and 12 notes make an octave, so 81 gives 880 Hz.
inline double frequenz(double ton) { return 440.0 * std::exp2((ton - 69.0) / 12.0); }

// Tangent-warped filter coefficient for a note number. The clamp keeps the pitch between about 20
// Hz and 20000 Hz, where the tangent's argument stays below a quarter turn; past 24000 Hz the
// tangent would change sign.
inline double filterG(double ton) { return std::tan(kPi * frequenz(klemme(ton, 15.5, kTon20k)) / 48000.0); }

// The voice's linear congruential generator, in doubles modulo 2^24.
inline double zufallWeiter(double& z)
{
    // The product stays under 2^42, far inside the range where doubles hold whole numbers exactly,
    // so both branches agree. Fractional or out-of-range seeds take the fmod branch. Example: 1
    // becomes 214013 + 2531011 = 2745024.
    if (z >= 0.0 && z < kZwei24 && z == double(int64_t(z)))
        z = double((int64_t(z) * 214013 + 2531011) & 0xFFFFFF); // the same value, without the division
    else
        z = std::fmod(z * 214013.0 + 2531011.0, kZwei24);
    return z;
}

// A view into the shared audio buffer that owns nothing. Positions passed in count from start,
// while laenge is the length of the whole buffer, so reads are bounded by the buffer and not by
// the end of the take.
struct Take {
    const float* audio;
    int64_t laenge;
    double start;

    // Frame at take position q; outside the audio (or without any) it is 0.
    double frame(double q) const
    {
        if (audio == nullptr) return 0.0;
        const double i = start + q;
        // Both tests are negated so that a NaN position also gives 0 and never reaches the integer
        // cast.
        if (!(i >= 0.0) || !(i < double(laenge))) return 0.0;
        return double(audio[int64_t(i)]);
    }
    // The frames at i - 1 (not below 0), i, i + 1 and i + 2.
    void vier(double i, double* y) const
    {
        const double a = start + i - 1.0;
        // The fast path needs all four frames inside the buffer and i at least 1, so that the left
        // neighbour needs no clamp. Everything else goes through frame(), which checks each read.
        if (audio != nullptr && i >= 1.0 && a >= 0.0 && a + 3.0 < double(laenge)) {
            const float* p = audio + int64_t(a);
            y[0] = p[0];
            y[1] = p[1];
            y[2] = p[2];
            y[3] = p[3];
            return;
        }
        // At the head of the take frame 0 stands in for its own left neighbour, so audio lying
        // before the take is not mixed in.
        y[0] = frame(std::max(i - 1.0, 0.0));
        y[1] = frame(i);
        y[2] = frame(i + 1.0);
        y[3] = frame(i + 2.0);
    }
};

// Cubic through four equally spaced frames, in Horner form. It gives exactly y0 at t = 0, and at t
// = 1 the other terms cancel and leave y1, so neighbouring segments join without a step.
inline double catmullRom(double ym, double y0, double y1, double y2, double t)
{
    return y0 + t * (0.5 * (y1 - ym) + t * ((ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2) + t * (1.5 * (y0 - y1) + 0.5 * (y2 - ym))));
}

// Normalised correlation of the take frames at a0 + i and c0 + i, i = 0,
// schritt, 2·schritt, … below w.
double korrelation(const Take& t, double a0, double c0, int w, int schritt)
{
    if (w <= 0 || t.audio == nullptr) return 0.0;
    double ac = 0, aa = 0, cc = 0;
    const double a1 = t.start + a0, c1 = t.start + c0;
    if (a1 >= 0.0 && c1 >= 0.0 && a1 + w <= double(t.laenge) && c1 + w <= double(t.laenge)) {
        // both spans inside the audio: no checks per frame
        const float* pa = t.audio + int64_t(a1);
        const float* pc = t.audio + int64_t(c1);
        for (int i = 0; i < w; i += schritt) {
            const double a = pa[i], c = pc[i];
            ac += a * c;
            aa += a * a;
            cc += c * c;
        }
        // The result lies between -1 and 1 whatever the loudness of the two spans. The small
        // constant turns silence into 0 instead of a division of zero by zero.
        return ac / std::sqrt(aa * cc + 1e-12);
    }
    for (int i = 0; i < w; i += schritt) {
        const double a = t.frame(a0 + i), c = t.frame(c0 + i);
        ac += a * c;
        aa += a * a;
        cc += c * c;
    }
    return ac / std::sqrt(aa * cc + 1e-12);
}

// A new start for grain j: the best of seven period-spaced candidates around
// where the previous grain reads now, refined by ±4 frames.
double spleiss(double* s, int j, const Take& t, double inc, double h)
{
    // Grain starts must lie from L to R, which is a whole number of periods further on. The start
    // plan chose that number so that a grain beginning at R still ends before the end of the tone.
    const double W = s[S_PERIODE], L = s[S_HALTESTART];
    const double R = L + s[S_PERIODEN] * W;
    // The grain before j in the ring of four; for j = 0 it is 3. It started a quarter cycle ago,
    // so it now reads inc * h past its own start.
    const int p = (j + 3) & 3;
    const double d = s[S_KORN0 + p] + inc * h;
    const int w = int(std::min(std::floor(W), 256.0));
    // Whole periods the previous grain has advanced. Subtracting them centres the candidates near
    // where that grain began, which keeps the starts from wandering along the tone. With W = 100
    // and inc * h = 240 this is 2, so the candidates run from d - 500 to d + 100.
    const double verschiebung = std::floor(inc * h / W + 0.5);
    bool gefunden = false;
    double besterWert = 0, bestesX = 0;
    for (int k = 0; k < 7; ++k) {
        double x = (double(k) - 3.0 - verschiebung) * W + d;
        // Moves by whole periods keep the candidate in phase: one that lies 0.3 periods above R
        // goes back by one period.
        if (x > R) x -= std::ceil((x - R) / W) * W;
        if (x < L) x += std::ceil((L - x) / W) * W;
        // Drops candidates that fit nowhere in the range, and those within half a period of d,
        // which would only double the previous grain.
        if (!(x >= L && x <= R) || !(std::fabs(x - d) > W * 0.5)) continue;
        // The random share of up to 0.08 lets nearly equal candidates take turns, so the sustain
        // does not settle into one repeating splice. The generator advances only for candidates
        // that passed the test above, so the random sequence depends on that test.
        const double wert =
            korrelation(t, std::floor(d), std::floor(x), w, 2) + zufallWeiter(s[S_ZUFALL]) / kZwei24 * 0.08;
        if (!gefunden || wert > besterWert) {
            gefunden = true;
            besterWert = wert;
            bestesX = x;
        }
    }
    // With no usable candidate the grain starts at the anchor, which keeps running inside the
    // first period of the sustain.
    if (!gefunden) return s[S_ANKER];
    bool innen = false;
    double besteKorr = 0, besterVersatz = 0;
    for (int o = -4; o <= 4; ++o) {
        const double y = bestesX + o;
        // Offset 0 always passes, since bestesX lies between L and R. The coarse search compared
        // every second frame; this one compares them all.
        if (!(y >= L && y <= R + 4.0)) continue;
        const double c = korrelation(t, std::floor(d), std::floor(y), w, 1);
        if (!innen || c > besteKorr) {
            innen = true;
            besteKorr = c;
            besterVersatz = o;
        }
    }
    return bestesX + besterVersatz;
}

} // namespace

// Clears the voices and makes the next tick jump to the target cutoff. The cached coefficients can
// stay, because they are compared with their inputs before use. A cleared voice has seen start
// count 0, so a nonzero count in its row starts it at once.
template <int N>
void StimmenKern<N>::reset()
{
    tonGlatt = 0;
    tonGestartet = 0;
    schrittZaehler = 0;
    std::memset(st, 0, sizeof st);
}

namespace {
template <int N>
void tickBasis(StimmenKern<N>& k, double* out)
{
    k.template rumpf<false>(out);
}
template <int N>
void ruheBasis(StimmenKern<N>& k, int n)
{
    k.template ruheRumpf<false>(n);
}
#ifdef QIV_CT_ZWEI
// The body is force-inlined here, so it is compiled with this wrapper's instruction set. As an
// ordinary call it would keep the baseline code.
template <int N>
__attribute__((target("arch=x86-64-v3"))) void tickV3(StimmenKern<N>& k, double* out)
{
    k.template rumpf<true>(out);
}
template <int N>
__attribute__((target("arch=x86-64-v3"))) void ruheV3(StimmenKern<N>& k, int n)
{
    k.template ruheRumpf<true>(n);
}
#endif
} // namespace

template <int N>
StimmenKern<N>::StimmenKern()
{
    // The baseline pair is set first and stays unless the CPU reports the higher level. Both
    // pointers must change together, so that ticks and skipped ticks use the same arithmetic.
    lauf = tickBasis<N>;
    ruheLauf = ruheBasis<N>;
#ifdef QIV_CT_ZWEI
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v3")) {
        lauf = tickV3<N>;
        ruheLauf = ruheV3<N>;
    }
#endif
    reset();
}

// One tick: shared coefficients first, then the voices in index order. out gets left, right and
// the number of voices rendered. The order matters for crossfades: a fading-in voice sees this
// tick's sample of a partner with a lower index, but the previous tick's sample of one with a
// higher index.
template <int N>
template <bool V3>
__attribute__((always_inline)) inline void StimmenKern<N>::rumpf(double* out)
{
    // 1. smoothed cutoff pitch, also while idle
    const double c = cutoff > 20.0 ? cutoff : 20.0;
    const double ziel = c < 20000.0 ? 12.0 * std::log2(c / 440.0) + 69.0 : kTon20k;
    if (tonGestartet < 0.5) {
        tonGlatt = ziel;
        tonGestartet = 1;
    } else {
        // The glide runs in note numbers, so an octave takes equally long at low and high cutoffs.
        tonGlatt += (ziel - tonGlatt) * kTonGlatt;
    }
    // 2. to 5.: damping, envelope steps, cycle limit, unmodulated gain
    const double kd = reso < 1.0 ? 2.0 - 1.97 * std::max(reso, 0.0) : 0.03;
    const double A = attack * 48.0, D = decay * 48.0, R = release * 48.0;
    // The exponentials are recomputed only when a time has moved.
    if (A != mA || D != mD || R != mR) {
        mA = A;
        mD = D;
        mR = R;
        // An attack lasts at least 24 ticks, half a millisecond, so a zero setting does not click.
        // 10 ms gives 480 steps of 1/480.
        attackSchritt = A > 24.0 ? 1.0 / A : 1.0 / 24.0;
        // e^-6.9078 is about 0.001, so after the decay time a thousandth of the distance to the
        // sustain level remains. The release falls to a thousandth in the same way.
        decayKoeff = 1.0 - std::exp(-6.9078 / std::max(D, 1.0));
        releaseFaktor = std::exp(-6.9078 / std::max(R, 1.0));
    }
    const double susPegel = klemme(sustain, 0.0, 1.0);
    const double huellMenge = klemme(envamt, -1.0, 1.0);
    // Upper limit of the grain cycle in ticks, read when a voice starts. Settings under 12 ms fall
    // below kKornHalt, and the voice then loops plainly.
    const double G = klemme(zyklusMs, 10.0, 200.0) * 48.0;
    if (tonGlatt != mTon) {
        mTon = tonGlatt;
        g0 = filterG(tonGlatt);
    }
    // the filter of an unmodulated cutoff is the same for every voice
    const double a1Fest = 1.0 / (1.0 + g0 * (g0 + kd)), a2Fest = g0 * a1Fest, a3Fest = g0 * a2Fest;
    // Each voice owns one row of kZeilenBreite values. Slots beyond the table, or with no table at
    // all, read as 0.
    auto lies = [this](int v, int slot) -> double {
        const int64_t i = int64_t(v) * kZeilenBreite + slot;
        return (eingabe != nullptr && i < eingabeLaenge) ? double(eingabe[i]) : 0.0;
    };
    // 6. idle bank
    if (eingabe != nullptr && eingabeLaenge > kRuheFlagge && eingabe[kRuheFlagge] >= 0.5f) {
        // Returns before the step counter and the voices are touched, so their state is frozen and
        // only the cutoff glide has moved. ruheRumpf repeats exactly this distinction.
        out[0] = out[1] = out[2] = 0.0;
        return;
    }
    // 7.
    schrittZaehler = std::fmod(schrittZaehler + 1.0, 16.0);
    const int schritt = int(schrittZaehler);

    double summeL = 0, summeR = 0, anzahl = 0;
    for (int v = 0; v < N; ++v) {
        double* s = st + v * kStimmFelder;
        // 1. start watch
        const double startZ = lies(v, E_STARTZAEHLER);
        // Any change of the count starts the voice, so several starts between two ticks merge into
        // one. The fade-out count is taken over as already seen, so an earlier fade request does
        // not hit the new tone.
        if (startZ != s[S_STARTZ]) {
            s[S_STARTZ] = startZ;
            s[S_AUSZ] = lies(v, E_AUSBLENDZAEHLER);
            // A sounding voice first fades its old tone over 63 ticks, with gains 63/64 down to
            // 1/64, and starts the new one on the 64th. A silent one gets 1, which counts down to
            // 0 below and starts in this same tick.
            s[S_NEUSTART] = (s[S_AKTIV] != 0.0 && s[S_PEGEL] > 0.0005 && !(s[S_WARTEN] > 0.0)) ? 64.0 : 1.0;
            s[S_AKTIV] = 1;
        } else if (s[S_AKTIV] == 0.0) {
            continue;
        }
        const double gate = lies(v, E_GATE);
        bool endet = false;
        // 2. end checks
        if (s[S_NEUSTART] == 0.0) {
            if (s[S_WARTEN] > 0.0 && gate < 0.5) {
                s[S_AKTIV] = 0; // never began: no sample, no count
                continue;
            }
            if ((s[S_EINMAL] != 0.0 && s[S_RUECK] == 0.0 && s[S_POS] >= s[S_TONLAENGE] - 3.0) ||
                (s[S_RUECK] != 0.0 && s[S_POS] <= 1.0) || (s[S_AUSSCHRITT] > 0.0 && s[S_AUS] >= 1.0))
                s[S_AKTIV] = 0; // it still renders this one, silent, sample
        }
        // 3. restart countdown
        double declick = 1.0;
        bool neustart = false;
        if (s[S_NEUSTART] > 0.0) {
            s[S_NEUSTART] -= 1.0;
            if (s[S_NEUSTART] > 0.0) {
                declick = s[S_NEUSTART] / 64.0;
                neustart = true;
            } else {
                // 4. start: the row is read
                const double verhaeltnis = std::exp2(lies(v, E_HALBTOENE) / 12.0);
                const double Z = lies(v, E_TONLAENGE), L = lies(v, E_HALTESTART), W = lies(v, E_PERIODE);
                s[S_TONSTART] = lies(v, E_TONSTART);
                s[S_TONLAENGE] = Z;
                s[S_HALTESTART] = L;
                s[S_VERHAELTNIS] = verhaeltnis;
                s[S_GAIN] = lies(v, E_STIMMPEGEL);
                s[S_DRIFTTIEFE] = lies(v, E_DRIFT);
                s[S_PERIODE] = W;
                const double startPegel = lies(v, E_STARTPEGEL);
                // A given start level skips the attack and goes straight to the decay stage.
                if (startPegel > 0.0) {
                    s[S_PEGEL] = std::min(startPegel, 1.0);
                    s[S_STUFE] = 2;
                } else {
                    s[S_PEGEL] = 0;
                    s[S_STUFE] = 1;
                }
                // Leftover filter state would let the old tone ring into the new one.
                s[S_F1] = s[S_F2] = 0;
                s[S_KORNMODUS] = 0;
                s[S_KORNUHR] = 0;
                s[S_DRIFT] = 0;
                s[S_WARTEN] = std::max(lies(v, E_VERZOEGERUNG), 0.0) * 48.0;
                const bool rueck = lies(v, E_RUECKWAERTS) > 0.5, einmal = lies(v, E_EINMAL) > 0.5;
                s[S_RUECK] = rueck;
                s[S_EINMAL] = einmal;
                s[S_ENDBLEND] = std::max(lies(v, E_ENDBLEND), 0.0);
                const double versatz = std::max(lies(v, E_VERSATZ), 0.0);
                // Both directions leave room for the interpolator's neighbours. With Z = 1000 and
                // an offset of 100, reverse begins at 897 and forward at 100.
                s[S_POS] = rueck ? std::max(Z - 3.0 - versatz, 1.0) : std::min(versatz, std::max(Z - 4.0, 0.0));
                const double einblend = lies(v, E_EINBLEND), partner = lies(v, E_PARTNER);
                if (einblend > 0.0) {
                    s[S_EIN] = 0;
                    s[S_EINSCHRITT] = 1.0 / std::max(einblend * 48.0, 1.0);
                } else {
                    s[S_EIN] = 1;
                    s[S_EINSCHRITT] = 0;
                }
                const double pan = klemme(lies(v, E_PAN), -1.0, 1.0);
                // This is a balance, not a constant-power pan: the centre leaves both sides at 1,
                // and 0.5 gives left 0.5 and right 1.
                s[S_LINKS] = std::min(1.0, 1.0 - pan);
                s[S_RECHTS] = std::min(1.0, 1.0 + pan);
                s[S_AUSSCHRITT] = 0;
                s[S_AUS] = 0;
                s[S_PARTNER] = partner;
                s[S_KREUZ] = s[S_PARTNERLEISTUNG] = s[S_EIGENLEISTUNG] = 0;
                s[S_XKORREKTUR] = 1;
                s[S_POLARITAET] = 1;
                // With a partner the new voice stays silent for 576 ticks while the two signals
                // are compared; the fade-in begins after that.
                s[S_HALTEN] = (einblend > 0.0 && partner > 0.5) ? double(kKornHalt) : 0.0;
                const double saat = lies(v, E_SAAT);
                // Without a seed each voice gets its own, so that drift and splices differ: voice
                // 2 gets 28183.
                s[S_ZUFALL] = saat > 0.0 ? saat : 12345.0 + 7919.0 * v;
                // 5. grain plan
                const double b = verhaeltnis * quellRate / 48000.0;
                double zyklus = 0;
                if (W >= 2.0) {
                    // The cycle must fit into the sustain together with two periods, at b frames
                    // per tick.
                    const double cz = std::min(G, (Z - L - 2.0 * W - 4.0) / std::max(b, 0.0001));
                    // A multiple of four makes the quarter cycle a whole number, so every grain's
                    // phase hits exactly 0 once per cycle.
                    zyklus = std::floor(cz / 4.0) * 4.0;
                    // 0 means no grains and a plain loop: for cycles that are too short, grains
                    // spanning less than two periods, and reverse or one-shot tones.
                    if (!(zyklus >= double(kKornHalt)) || 2.0 * W > b * zyklus || rueck || einmal) zyklus = 0;
                }
                s[S_ZYKLUS] = zyklus;
                // With L = 1000, Z = 9000, W = 100, b = 1 and a cycle of 4800 this gives 30
                // periods. The last start is then 4000, and its grain reads up to 8800.
                s[S_PERIODEN] = zyklus > 0.0 ? std::max(std::floor((Z - 3.0 - b * zyklus - L - W) / W), 0.0) : 0.0;
            }
        }
        // 6. start delay
        if (!neustart && s[S_WARTEN] > 0.0) {
            // A delayed voice is neither summed nor counted and its envelope stands still.
            // Releasing the gate meanwhile cancels it.
            s[S_WARTEN] -= 1.0;
            if (gate < 0.5) s[S_AKTIV] = 0;
            continue;
        }
        // 7. envelope
        double pegel = s[S_PEGEL];
        double stufe = s[S_STUFE];
        // The release begins from whatever level was reached, and only a new start leaves stage 3.
        // During a restart countdown the stage is held, as the new tone will set it anyway.
        if (!neustart && gate < 0.5 && (stufe == 1.0 || stufe == 2.0)) stufe = 3;
        if (stufe == 1.0) {
            pegel = bisEins(pegel + attackSchritt);
            if (pegel >= 1.0) {
                pegel = 1;
                stufe = 2;
            }
        } else if (stufe == 2.0) {
            pegel += (susPegel - pegel) * decayKoeff;
        } else if (stufe == 3.0) {
            pegel *= releaseFaktor;
        }
        s[S_PEGEL] = pegel;
        s[S_STUFE] = stufe;
        // The release multiplies and would hardly ever reach 0, so the voice ends at a
        // ten-thousandth of full level.
        if (!neustart && stufe == 3.0 && pegel < 0.0001) {
            s[S_AKTIV] = 0;
            continue;
        }
        // 8. pitch increment with drift
        double inc = s[S_VERHAELTNIS] * quellRate / 48000.0;
        if (s[S_DRIFTTIEFE] > 0.0) {
            const double u = zufallWeiter(s[S_ZUFALL]) / kZwei23 - 1.0;
            // A leaky random walk that loses 1/72000 of itself per tick, so it forgets over about
            // 1.5 s. The leak and the step size balance to a long-run spread equal to the drift
            // depth.
            s[S_DRIFT] = s[S_DRIFT] * 0.9999861111111111 + s[S_DRIFTTIEFE] * (u * 0.009128709291752768);
            inc *= 1.0 + s[S_DRIFT] * 0.0005776;
        }
        const Take take{audio, audioLaenge, s[S_TONSTART]};
        const double Z = s[S_TONLAENGE], L = s[S_HALTESTART], W = s[S_PERIODE];
        const double zurueck = std::max(Z - L, 2.0);
        double probe, endGain = 1.0;
        if (s[S_KORNMODUS] == 0.0) {
            // 9. plain playback
            double& pos = s[S_POS];
            const double i = std::floor(pos), t = pos - i;
            double q1 = i + 1.0, q2 = i + 2.0;
            // Neighbours past the end are taken from the loop start, so the interpolation already
            // crosses the seam smoothly.
            if (q1 >= Z) q1 -= zurueck;
            if (q2 >= Z) q2 -= zurueck;
            probe = catmullRom(take.frame(std::max(i - 1.0, 0.0)), take.frame(i), take.frame(q1), take.frame(q2), t);
            const double teiler = std::max(inc, 0.0001);
            if (s[S_RUECK] != 0.0) {
                pos -= inc;
                if (pos < 1.0) {
                    pos = 1.0;
                    if (!neustart) endet = true;
                }
                // Fades over the last 240 ticks, whatever the speed: at inc = 2 and pos = 121
                // there are 60 ticks left, so the gain is 0.25.
                endGain = std::min(1.0, (pos - 1.0) / teiler / 240.0);
            } else if (s[S_EINMAL] != 0.0) {
                // Stopping three frames early keeps both right-hand neighbours below Z, so a
                // one-shot never blends in its loop start.
                const double ende = Z - 3.0;
                pos = std::min(pos + inc, ende);
                if (pos >= ende && !neustart) endet = true;
                const double rest = (ende - pos) / teiler;
                endGain = s[S_ENDBLEND] > 0.0
                              ? gen::sinUmlauf(0.25 * std::min(1.0, std::max(0.0, rest) / std::max(s[S_ENDBLEND] * 48.0, 1.0)))
                              : std::min(1.0, rest / 240.0);
            } else {
                pos += inc;
                if (pos >= Z) pos -= zurueck;
            }
            if (s[S_ZYKLUS] > 0.0 && pos >= L) {
                // into the grain sustain: all four grains read the same place
                const double h = s[S_ZYKLUS] * 0.25;
                s[S_KORNMODUS] = 1;
                s[S_KORNUHR] = 0;
                s[S_ANKER] = s[S_SCHLICHTPOS] = pos;
                s[S_KORN0] = pos;
                // At clock 0 grain 1 is three quarters through its cycle. Its start is set back by
                // 3 * h * inc, so that start plus phase lands on pos again.
                s[S_KORN0 + 1] = pos - 3.0 * h * inc;
                s[S_KORN0 + 2] = pos - 2.0 * h * inc;
                s[S_KORN0 + 3] = pos - h * inc;
                s[S_KORNLEISTUNG] = s[S_SUMMENLEISTUNG] = s[S_SCHLICHTLEISTUNG] = s[S_KORNLANGSAM] = 0;
                s[S_KORREKTUR] = s[S_KORREKTURZIEL] = 1;
            }
        } else {
            // 10. grain sustain
            const double n = s[S_ZYKLUS], h = n * 0.25, uhr = s[S_KORNUHR];
            double co, si;
            gen::sinCosUmlauf(uhr / n, si, co);
            // Four raised-cosine windows a quarter cycle apart. They sum to 2 at every clock
            // value, which the factors of one half below undo.
            const double fenster[4] = {0.5 - 0.5 * co, 0.5 - 0.5 * si, 0.5 + 0.5 * co, 0.5 + 0.5 * si};
            double summe = 0, leistung = 0;
            for (int j = 0; j < 4; ++j) {
                double phase = uhr - j * h;
                if (phase < 0.0) phase += n;
                // True in one tick per cycle, when this grain's window is 0, so the jump to a new
                // start is not heard.
                if (phase < 0.5) s[S_KORN0 + j] = spleiss(s, j, take, inc, h);
                const double x = s[S_KORN0 + j] + phase * inc;
                const double i = std::floor(x), t = x - i;
                double f[4];
                take.vier(i, f);
                const double y = catmullRom(f[0], f[1], f[2], f[3], t);
                summe += fenster[j] * y;
                leistung += fenster[j] * y * y;
            }
            leistung *= 0.5;
            s[S_KORNLEISTUNG] += (leistung - s[S_KORNLEISTUNG]) * 0.0007;
            // The power of the mix is compared with the weighted mean power of the grains. The mix
            // cannot exceed that mean and falls below it where grains cancel.
            s[S_SUMMENLEISTUNG] += (0.25 * summe * summe - s[S_SUMMENLEISTUNG]) * 0.0007;
            const double schlicht = take.frame(std::floor(s[S_SCHLICHTPOS]));
            s[S_SCHLICHTPOS] += inc;
            if (s[S_SCHLICHTPOS] >= Z) s[S_SCHLICHTPOS] -= zurueck;
            s[S_SCHLICHTLEISTUNG] += (schlicht * schlicht - s[S_SCHLICHTLEISTUNG]) * 0.00005;
            s[S_KORNLANGSAM] += (leistung - s[S_KORNLANGSAM]) * 0.00005;
            // Each voice renews its target every 16th tick, and adding v spreads the square roots
            // over the ticks. The first factor makes up for cancellation with a gain of up to 1.7;
            // the second matches the level of plain looping within 0.5 to 2.
            if (((schritt + v) & 15) == 0)
                s[S_KORREKTURZIEL] = std::sqrt(klemme(s[S_KORNLEISTUNG] / (s[S_SUMMENLEISTUNG] + 1e-12), 1.0, 2.89) *
                                               klemme(s[S_SCHLICHTLEISTUNG] / (s[S_KORNLANGSAM] + 1e-12), 0.25, 4.0));
            s[S_KORREKTUR] += (s[S_KORREKTURZIEL] - s[S_KORREKTUR]) * 0.002;
            double neueUhr = uhr + 1.0;
            if (neueUhr >= n) neueUhr -= n;
            s[S_KORNUHR] = neueUhr;
            s[S_ANKER] += inc;
            // Keeps the anchor in the first sustain period and in phase with the tone, as spleiss
            // needs it for a fallback.
            if (s[S_ANKER] >= L + W) s[S_ANKER] -= W;
            probe = 0.5 * summe * s[S_KORREKTUR];
        }
        // 12. filter and gain
        double a1 = a1Fest, a2 = a2Fest, a3 = a3Fest;
        // Full amount at full level raises the cutoff by 48 notes, or four octaves: 440 Hz becomes
        // 7040 Hz. Without modulation the shared coefficients save a tangent per voice.
        if (huellMenge != 0.0) {
            const double g = filterG(tonGlatt + huellMenge * 48.0 * pegel);
            a1 = 1.0 / (1.0 + g * (g + kd));
            a2 = g * a1;
            a3 = g * a2;
        }
        const double dd = probe - s[S_F2];
        // Both outputs must be computed from the old states before F1 and F2 are overwritten
        // below.
        const double bp = a1 * s[S_F1] + a2 * dd;
        const double lp = s[S_F2] + a2 * s[S_F1] + a3 * dd;
        s[S_F1] = 2.0 * bp - s[S_F1];
        s[S_F2] = 2.0 * lp - s[S_F2];
        // Scaling the band output by the damping holds its peak at 1 for every resonance. The high
        // output is what remains of the input after the other two.
        const double gefiltert = ftype <= 0.5 ? lp : (ftype <= 1.5 ? kd * bp : probe - kd * bp - lp);
        const double e = endGain * pegel * gefiltert * declick * s[S_GAIN] * s[S_POLARITAET];
        double ausgabe = e;
        // 13. fade-in against the partner
        if (s[S_EIN] < 1.0) {
            double* partner = nullptr;
            if (s[S_PARTNER] > 0.5) {
                // a partner outside the bank names no voice
                const double pi = std::floor(s[S_PARTNER] + 0.5) - 1.0;
                // Partner numbers count from 1, so 3 means voice 2 and 0 means none. The partner
                // is used only while it is active and fading out.
                if (pi >= 0.0 && pi < double(N)) {
                    double* ps = st + int(pi) * kStimmFelder;
                    if (ps[S_AKTIV] != 0.0 && ps[S_AUSSCHRITT] > 0.0) partner = ps;
                }
            }
            const double q = partner != nullptr ? partner[S_LETZTES] : 0.0;
            s[S_KREUZ] = e * q + s[S_KREUZ] * kKreuzGedaechtnis;
            const double halten = s[S_HALTEN];
            s[S_HALTEN] = std::max(halten - 1.0, 0.0);
            // Checked once, in the tick the listening span ends. If the two signals oppose each
            // other, the new voice is inverted so that they do not cancel. It is still at gain 0,
            // so the flip makes no click.
            if (halten > 0.0 && s[S_HALTEN] == 0.0 && s[S_KREUZ] < 0.0) {
                s[S_POLARITAET] = -s[S_POLARITAET];
                s[S_KREUZ] = -s[S_KREUZ];
            }
            if (halten > 0.0) {
                // Pulling the partner's fade back while listening keeps the old tone near full
                // level until the new one begins to rise.
                if (partner != nullptr) partner[S_AUS] = 0;
            } else {
                s[S_EIN] = bisEins(std::min(s[S_EIN] + s[S_EINSCHRITT], 1.0));
            }
            s[S_PARTNERLEISTUNG] = s[S_PARTNERLEISTUNG] * kKreuzGedaechtnis + q * q;
            s[S_EIGENLEISTUNG] = s[S_EIGENLEISTUNG] * kKreuzGedaechtnis + e * e;
            double sn, cs;
            gen::sinCosUmlauf(0.25 * s[S_EIN], sn, cs);
            // P is the power the crossfade would have with unrelated signals, and X adds their
            // measured likeness. Two identical signals at the midpoint give X = 2P and a gain of
            // about 0.71, which removes the bump.
            const double P = s[S_EIGENLEISTUNG] * sn * sn + s[S_PARTNERLEISTUNG] * cs * cs;
            const double X = P + 2.0 * cs * sn * s[S_KREUZ];
            // The floor of 0.15 P limits the boost to about 2.6 when the signals nearly cancel.
            const double korrektur = partner != nullptr ? std::sqrt((P + 1e-20) / (std::max(X, 0.15 * P) + 1e-20)) : 1.0;
            (partner != nullptr ? partner : s)[S_XKORREKTUR] = korrektur;
            ausgabe = sn * e * korrektur;
        }
        // 14. fade-out
        const double ausZ = lies(v, E_AUSBLENDZAEHLER);
        if (ausZ != s[S_AUSZ]) {
            s[S_AUSZ] = ausZ;
            // At least one tick long, so a fade time of 0 ends the voice at once instead of
            // dividing by zero.
            s[S_AUSSCHRITT] = 1.0 / std::max(lies(v, E_AUSBLENDMS) * 48.0, 1.0);
            s[S_AUS] = 0;
            s[S_XKORREKTUR] = 1;
        }
        if (s[S_AUSSCHRITT] > 0.0) {
            s[S_AUS] = bisEins(std::min(s[S_AUS] + s[S_AUSSCHRITT], 1.0));
            // Stored before fade and pan, so the partner compares the raw signals and not their
            // fading levels.
            s[S_LETZTES] = e;
            ausgabe *= gen::cosUmlauf(0.25 * s[S_AUS]) * (s[S_XKORREKTUR] > 0.0 ? s[S_XKORREKTUR] : 1.0);
            // The end is only noted here, so this last sample is still summed and counted.
            if (s[S_AUS] >= 1.0 && !neustart) endet = true;
        }
        // 15.
        if (endet && !neustart) s[S_AKTIV] = 0;
        summeL += ausgabe * s[S_LINKS];
        summeR += ausgabe * s[S_RECHTS];
        anzahl += 1.0;
    }
    out[0] = summeL;
    out[1] = summeR;
    out[2] = anzahl;
}

// True when a tick would render no voice. The idle flag decides first, even if voices are still
// marked active, because a tick then leaves them alone.
template <int N>
bool StimmenKern<N>::ruhend() const
{
    if (eingabe != nullptr && eingabeLaenge > kRuheFlagge && eingabe[kRuheFlagge] >= 0.5f) return true;
    for (int v = 0; v < N; ++v) {
        const double* s = st + v * kStimmFelder;
        const int64_t i = int64_t(v) * kZeilenBreite + E_STARTZAEHLER;
        const double startZ = (eingabe != nullptr && i < eingabeLaenge) ? double(eingabe[i]) : 0.0;
        if (s[S_AKTIV] != 0.0 || startZ != s[S_STARTZ]) return false;
    }
    return true;
}

// Advances what n resting ticks would move, the cutoff glide and the step counter. It is meant for
// spans in which ruhend() holds, as it does not look at the voices.
template <int N>
template <bool V3>
__attribute__((always_inline)) inline void StimmenKern<N>::ruheRumpf(int n)
{
    if (n <= 0) return;
    const double c = cutoff > 20.0 ? cutoff : 20.0;
    const double ziel = c < 20000.0 ? 12.0 * std::log2(c / 440.0) + 69.0 : kTon20k;
    int i = 0;
    if (tonGestartet < 0.5) {
        tonGlatt = ziel;
        tonGestartet = 1;
        // The first tick is used up by the jump to the target, so one glide step fewer remains.
        i = 1;
    }
    // the glide ends on a value its step no longer moves
    for (; i < n; ++i) {
        const double neu = tonGlatt + (ziel - tonGlatt) * kTonGlatt;
        // Once a step changes nothing, the remaining ones cannot either, so long rests cost
        // little. Repeating the tick's own step, rather than using a power formula, keeps the
        // rounding the same.
        if (neu == tonGlatt) break;
        tonGlatt = neu;
    }
    if (!(eingabe != nullptr && eingabeLaenge > kRuheFlagge && eingabe[kRuheFlagge] >= 0.5f))
        schrittZaehler = std::fmod(schrittZaehler + double(n), 16.0); // whole numbers: exact
}

// The template bodies live in this source file, so a bank size used elsewhere must be instantiated
// here to link.
template struct StimmenKern<32>;
template struct StimmenKern<16>;

} // namespace qivtarn::ctgen
