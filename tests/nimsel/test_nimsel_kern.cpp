// The Nimsel kernel ticked directly.
#include "gen/NimselKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using qivtarn::nmgen::Kern;
namespace nm = qivtarn::nmgen;

namespace {

// Plays voice 0 without an engine by writing its inputs: pitch, open gate and a strike count of 1.
// Everything else keeps the kernel's defaults, which the tests then override.
std::unique_ptr<Kern> kernMitNote(double hz = 440)
{
    auto k = std::make_unique<Kern>();
    k->vf[0] = hz;
    k->gate[0] = 1;
    k->onc[0] = 1;
    return k;
}

// Ticks until pred(out) holds; returns the 1-based tick count or -1.
template <class P>
long ticksBis(Kern& k, long max, P pred)
{
    // The tests read 0 and 1 as the audio channels, 2 as a level that is exactly 0 once the voice
    // has ended, 3 as the filter position and 4 as the envelope.
    double out[5];
    for (long i = 1; i <= max; ++i) {
        k.tick(out);
        if (pred(out)) return i;
    }
    return -1;
}

// Set times next to the times that should take effect. The two differ only when the envelope is
// tied to the beat.
struct HuellFall {
    double attackMs, releaseMs;
    bool taktgebunden;
    double attackWirksam, releaseWirksam;
};

class Huellkurve : public ::testing::TestWithParam<HuellFall> {};

TEST_P(Huellkurve, AttackUndReleaseLandenAufDerFormel)
{
    const HuellFall f = GetParam();
    auto k = kernMitNote();
    k->p[nm::AATT] = f.attackMs;
    k->p[nm::AREL] = f.releaseMs;
    // Full sustain holds the level at 1 after the attack, so the release starts from 1 and its
    // length can be computed.
    k->p[nm::ASUS] = 1;
    k->p[nm::ECLK] = f.taktgebunden ? 1 : 0;
    k->bpm = 120;
    // linear rise of 1000 / (A × 48000) per sample
    const long erwartetA = long(std::ceil(f.attackWirksam * 48.0));
    // An attack of 5 ms rises by 1/240 per tick and so needs 240 ticks. The tolerance of 2 absorbs
    // rounding and the starting tick.
    const long a = ticksBis(*k, 2000000, [](const double* o) { return o[4] >= 1.0; });
    EXPECT_NEAR(double(a), double(erwartetA), 2.0);
    k->gate[0] = 0;
    // multiplied by exp(-4000 / (R × 48000)) until below 0.0001
    const long erwartetR = long(std::ceil(std::log(1e4) * f.releaseWirksam * 12.0));
    // Falling from 1 to 0.0001 takes ln(10000) × 12 × R ticks, about 33158 for 300 ms. The level
    // is then set to exactly 0, which is why the comparison can be exact.
    const long r = ticksBis(*k, 5000000, [](const double* o) { return o[2] == 0.0; });
    EXPECT_NEAR(double(r), double(erwartetR), 2.0);
}

// A quarter lasts 500 ms at 120 bpm. In the last case 260 ms therefore becomes 250 and 300 ms
// becomes 333.3.
INSTANTIATE_TEST_SUITE_P(Faelle, Huellkurve,
                         ::testing::Values(HuellFall{5, 300, false, 5, 300}, HuellFall{100, 50, false, 100, 50},
                                           HuellFall{1000, 2000, false, 1000, 2000},
                                           // at 120 bpm: 1/2 quarter and 2/3 quarter
                                           HuellFall{260, 300, true, 250, 1000.0 / 3.0}));

struct LfoFall {
    double bereich, rate, hz;
};

TEST(NimselKern, LfoGrundrate)
{
    // Range 1 runs exponentially from 1.02 to 65.4 Hz, so a rate of 0.5 gives the geometric mean,
    // about 8.17 Hz.
    const LfoFall faelle[] = {{0, 1, 4.8}, {1, 0, 1.02}, {1, 0.5, 1.02 * std::sqrt(65.4 / 1.02)}};
    for (const LfoFall& f : faelle) {
        auto k = kernMitNote();
        k->p[nm::LRANGE] = f.bereich;
        k->p[nm::LRATE] = f.rate;
        k->p[nm::LSHAPE] = 1; // saw: a drop in the filter position at every wrap
        k->p[nm::LCUT] = 0.1;
        // About 632 Hz, the middle of the filter's position scale. The LFO's 0.1 to either side
        // stays clear of the ends, where folding would add jumps of its own.
        k->p[nm::CUTOFF] = 20 * std::pow(1000.0, 0.5);
        // Starting at -1 keeps the first tick from looking like a drop.
        double out[5], vorher = -1;
        long wraps[3] = {0, 0, 0};
        int n = 0;
        for (long i = 1; i < 400000 && n < 3; ++i) {
            k->tick(out);
            if (vorher - out[3] > 0.1) wraps[n++] = i;
            vorher = out[3];
        }
        ASSERT_EQ(n, 3) << f.hz;
        // The distance from the second wrap to the third is one full period wherever the LFO
        // started: 10000 samples at 4.8 Hz.
        EXPECT_NEAR(double(wraps[2] - wraps[1]), 48000.0 / f.hz, 2.0) << f.hz;
    }
}

// Energy off the harmonics of a 3517 Hz tone (1 Hz bins over one second):
// what aliasing and the filter's saturation leave, relative to the tone.
double nebenEnergieDb(int welle, double pd)
{
    // One second holds a whole number of periods, so each harmonic falls exactly on a bin and does
    // not smear. Aliases miss the harmonics: the seventh, 24619 Hz, folds to 23381 Hz, while the
    // sixth lies at 21102 Hz.
    const int N = 48000, f0 = 3517;
    auto k = kernMitNote(f0);
    for (int v = 0; v < nm::kStimmen; ++v) k->p[nm::V1WAVE + v] = welle;
    k->p[nm::CUTOFF] = 20000;
    k->p[nm::RESO] = 0;
    k->p[nm::RVMIX] = 0;
    k->p[nm::OSCLEV] = 0.3;
    k->p[nm::PD] = pd;
    k->p[nm::ASUS] = 1;
    double out[5];
    // Warm-up, so that the onset is not counted as energy off the harmonics.
    for (int i = 0; i < 20000; ++i) k->tick(out);
    std::vector<double> x(N);
    double mittel = 0, gesamt = 0, harm = 0;
    for (int i = 0; i < N; ++i) {
        k->tick(out);
        x[i] = out[0];
        mittel += x[i] / N;
    }
    for (double& v : x) {
        // A constant offset is no harmonic and would otherwise be counted as aliasing.
        v -= mittel;
        gesamt += v * v;
    }
    // Six harmonics of 3517 Hz lie below half the sample rate.
    for (int h = 1; h * f0 < 24000; ++h) {
        double re = 0, im = 0;
        for (int i = 0; i < N; ++i) {
            const double w = 2.0 * 3.14159265358979323846 * double(h) * f0 * i / N;
            re += x[i] * std::cos(w);
            im += x[i] * std::sin(w);
        }
        // Scaled so that a sine of amplitude A contributes A²N/2, the same energy it has in
        // gesamt. Only then does the subtraction below leave the remainder.
        harm += 2.0 * (re * re + im * im) / N;
    }
    return 10.0 * std::log10((gesamt - harm) / harm);
}

TEST(NimselKern, BandbegrenzungHaeltAliasingNiedrig)
{
    // the uncorrected jumps of square and saw leave about -20 dB here
    struct Fall {
        int welle;
        double pd, grenzeDb;
    };
    // The limits depend on the wave. Those of -32 dB sit 12 dB under the uncorrected level, while
    // wave 4 without pd has to stay under -100 dB.
    for (const Fall& f : {Fall{0, 0, -32}, Fall{0, 0.5, -32}, Fall{1, 0, -32}, Fall{1, 0.5, -32}, Fall{2, 0, -32},
                          Fall{3, 0, -48}, Fall{3, 0.5, -48}, Fall{4, 0, -100}, Fall{4, 0.5, -60}})
        EXPECT_LT(nebenEnergieDb(f.welle, f.pd), f.grenzeDb) << "wave " << f.welle << " pd " << f.pd;
}

// Slots of a voice's state block read by the tests.
constexpr int kTon = 2, kFaktorRelease = 36;

TEST(NimselKern, KurzeGleitzeitSpringtErsteNoteGleitetNie)
{
    auto k = kernMitNote(220);
    k->gl[0] = 400; // the first note of a voice never glides
    double out[5];
    k->tick(out);
    // The slot holds the pitch as log2 of the frequency, so equal steps in it are equal intervals.
    EXPECT_DOUBLE_EQ(k->st[0][kTon], std::log2(220.0));
    k->vf[0] = 440;
    // Half a millisecond is treated as no glide: the new pitch is there after one tick.
    k->gl[0] = 0.5;
    k->tick(out);
    EXPECT_DOUBLE_EQ(k->st[0][kTon], std::log2(440.0));
    k->vf[0] = 880;
    k->gl[0] = 100;
    k->tick(out);
    const double nach1 = k->st[0][kTon];
    EXPECT_GT(nach1, std::log2(440.0));
    EXPECT_LT(nach1, std::log2(880.0));
    for (int i = 0; i < 4800; ++i) k->tick(out); // 100 ms covers about 95 %
    EXPECT_NEAR(k->st[0][kTon], std::log2(880.0), 0.06);
    // Without this lower bound a glide that had finished early would pass. About 0.05 of the
    // octave should be left, between 0.03 and 0.06.
    EXPECT_LT(k->st[0][kTon], std::log2(880.0) - 0.03);
}

TEST(NimselKern, StreuungNurWoSieDarf)
{
    struct Fall {
        double scatter, arel;
        bool gestreut;
    };
    // A factor of exactly 1 means no scatter. The third case has scatter at full but a release of
    // 3000000, which must stay unscattered.
    for (const Fall& f : {Fall{0, 300, false}, Fall{1, 300, true}, Fall{1, 3000000, false}}) {
        auto k = kernMitNote();
        k->p[nm::SCATTER] = f.scatter;
        k->p[nm::AREL] = f.arel;
        double out[5];
        k->tick(out);
        EXPECT_EQ(k->st[0][kFaktorRelease] != 1.0, f.gestreut) << f.scatter << " " << f.arel;
    }
}

TEST(NimselKern, LfoAufHallmischungFaltetImBereich)
{
    // every voice's square LFO at -1 pulls a reverb mix of 0.15 to -0.85: folded, 0.85
    auto k = std::make_unique<Kern>();
    k->p[nm::LSHAPE] = 3;
    k->p[nm::LRATE] = 0;
    k->p[nm::LRVMIX] = -1;
    double out[5];
    k->tick(out);
    for (int v = 0; v < nm::kStimmen; ++v) k->lfoPhase[v] = 0.6; // LFO phases past the half
    k->tick(out);
    EXPECT_NEAR(k->mr, 0.85, 1e-7);
    // 0.15 - 0.5 = -0.35, which folds to 0.35. Taking the size of the LFO without its sign would
    // give 0.65 instead.
    k->p[nm::LRVMIX] = 0.5; // positive amounts follow the highest LFO, here -1 as well
    k->tick(out);
    EXPECT_NEAR(k->mr, 0.35, 1e-3);
}

TEST(NimselKern, FilterpositionFaltetZurueck)
{
    auto k = kernMitNote();
    // Position 0.7 on a scale where 0 is 20 Hz and 1 is 20 kHz, about 2518 Hz.
    k->p[nm::CUTOFF] = 20 * std::pow(1000.0, 0.7);
    k->p[nm::MCUT] = 0.5;
    k->p[nm::MSUS] = 1;
    double out[5];
    for (int i = 0; i < 24000; ++i) k->tick(out);
    // The envelope adds 0.5 and would take the position to 1.2. It is reflected at 1, not clamped,
    // and so ends at 0.8.
    EXPECT_NEAR(out[3], 0.8, 1e-6);
}

// Every stage engaged at its most extreme setting.
void schlimmsterFall(Kern& k)
{
    for (int v = 0; v < nm::kStimmen; ++v) {
        k.vf[v] = 30.0 * (v + 1);
        k.gate[v] = 1;
        k.onc[v] = 1;
        k.vg[v] = 1;
        // Adding v to the first voice's index relies on the five voices' entries standing next to
        // each other in the parameter list.
        k.p[nm::V1OCT + v] = 2;
        k.p[nm::V1WAVE + v] = v % 5;
    }
    double* p = k.p;
    p[nm::OSCLEV] = p[nm::SUBLEV] = p[nm::PNOISE] = p[nm::RESO] = p[nm::WFOLD] = 1;
    p[nm::COLOR] = 1;
    p[nm::PD] = 1;
    p[nm::CUTOFF] = 20000;
    p[nm::FTRACK] = 1;
    p[nm::AATT] = 0.5;
    p[nm::MATT] = 0.5;
    p[nm::ALOOP] = p[nm::MLOOP] = 1;
    // Runs from the first to the last envelope amount by index, so these entries must stay
    // contiguous. The LFO amounts below follow the same pattern.
    for (int i = nm::MPD; i <= nm::MFOLD; ++i) p[i] = 1;
    p[nm::LRATE] = 1;
    p[nm::LRANGE] = 1;
    p[nm::LSHAPE] = 4;
    for (int i = nm::LPD; i <= nm::LFOLD; ++i) p[i] = 1;
    p[nm::RVAMT] = p[nm::RVMIX] = p[nm::DRAMT] = p[nm::DRMIX] = 1;
    p[nm::DRIFT] = p[nm::WOW] = p[nm::FLUTTER] = p[nm::SPARK] = p[nm::ASH] = p[nm::SCATTER] = 1;
    p[nm::ATPITCH] = p[nm::ATCUT] = p[nm::ATLFO] = 1;
    p[nm::GAIN] = 12;
    p[nm::OCTAVE] = 2;
    k.at = 1;
}

TEST(NimselKern, SchlimmsterFallBleibtEndlichUnterDerGrenze)
{
    for (double ftype : {0.0, 1.0}) {
        auto k = std::make_unique<Kern>();
        schlimmsterFall(*k);
        k->p[nm::FTYPE] = ftype;
        double out[5], spitze = 0;
        // Five seconds, so that slow build-up in the looping envelopes, delay and reverb is
        // covered too.
        for (long i = 0; i < 5 * 48000; ++i) {
            k->tick(out);
            ASSERT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1])) << i;
            spitze = std::max({spitze, std::fabs(out[0]), std::fabs(out[1])});
        }
        EXPECT_LE(spitze, 0.6 + 0.2913);
        // The output must also be loud, otherwise a kernel that fell silent would meet the
        // ceiling.
        EXPECT_GT(spitze, 0.5);
    }
}

// The variant for AVX2 CPUs and the baseline one differ only in rounding
// (where a CPU has just the baseline, both are it).
TEST(NimselKern, BeideVariantenKlingenGleich)
{
    for (bool schlimm : {false, true})
        for (double ftype : {0.0, 1.0}) {
            std::unique_ptr<Kern> k[2];
            for (auto& kk : k) {
                kk = std::make_unique<Kern>();
                if (schlimm) {
                    schlimmsterFall(*kk);
                } else {
                    for (int v = 0; v < nm::kStimmen; ++v) {
                        // Stacked fifths from 110 Hz up to about 554 Hz, each voice with its own
                        // wave, so that one run covers all five waves.
                        kk->vf[v] = 110 * std::exp2(v * 7 / 12.0);
                        kk->gate[v] = kk->onc[v] = 1;
                        kk->p[nm::V1WAVE + v] = v;
                    }
                    double* p = kk->p;
                    for (int i : {nm::OSCLEV, nm::SUBLEV, nm::PNOISE, nm::WFOLD, nm::DRIFT, nm::WOW, nm::FLUTTER,
                                  nm::SPARK, nm::ASH, nm::SCATTER, nm::RVMIX, nm::DRMIX, nm::DRAMT, nm::RVAMT})
                        p[i] = 0.8;
                    for (int i = nm::MPD; i <= nm::MFOLD; ++i) p[i] = 0.3;
                    for (int i = nm::LPD; i <= nm::LFOLD; ++i) p[i] = 0.3;
                    p[nm::RESO] = 0.7;
                    p[nm::ALOOP] = p[nm::MLOOP] = 1;
                    p[nm::LSHAPE] = 4;
                    kk->at = 0.5;
                }
                kk->p[nm::FTYPE] = ftype;
            }
            // The first kernel keeps the variant it was built with and the second is switched to
            // the baseline before its first tick.
            k[1]->ausfuehren = Kern::variante(false);
            double a[5], b[5], d = 0, e = 0;
            for (long i = 0; i < 48000; ++i) {
                // Closing two gates part-way brings the release into the comparison for the
                // remaining 18000 ticks.
                if (i == 30000)
                    for (auto& kk : k) kk->gate[0] = kk->gate[3] = 0;
                k[0]->tick(a);
                k[1]->tick(b);
                for (int c = 0; c < 2; ++c) {
                    d += (a[c] - b[c]) * (a[c] - b[c]);
                    e += a[c] * a[c];
                }
            }
            // The difference is judged relative to this energy, so there has to be some.
            ASSERT_GT(e, 1.0);
            // -140 dB is an energy ratio of 1e-14. The 1e-300 keeps the logarithm finite when both
            // variants agree bit for bit.
            EXPECT_LT(10 * std::log10(d / e + 1e-300), -140.0) << schlimm << " " << ftype;
        }
}

TEST(NimselKern, VolleHallmengeKlingtSekundenLangNach)
{
    auto k = kernMitNote(220);
    k->p[nm::RVAMT] = 1;
    k->p[nm::RVMIX] = 1;
    // A short release ends the voice within milliseconds, so what is heard seconds later can only
    // be the tail.
    k->p[nm::AREL] = 5;
    double out[5];
    for (int i = 0; i < 24000; ++i) k->tick(out);
    k->gate[0] = 0;
    double spaet = 0;
    for (int i = 0; i < 4 * 48000; ++i) {
        k->tick(out);
        // Only the fourth second is measured, and the voice level of exactly 0 checked below
        // confirms that the voice is not feeding it.
        if (i > 3 * 48000) spaet = std::max(spaet, std::fabs(out[0]));
    }
    EXPECT_EQ(out[2], 0.0);
    EXPECT_GT(spaet, 1e-3) << "still ringing 3 s after the voice stopped";
}

TEST(NimselKern, StimmeOhneHauptoszillatorBehaeltSubUndRauschen)
{
    auto k = kernMitNote(110);
    k->p[nm::V1ON] = 0;
    double out[5], s = 0;
    for (int i = 0; i < 9600; ++i) {
        k->tick(out);
        s += std::fabs(out[0]);
    }
    // Sub oscillator and noise are off by default, so switching off the main oscillator leaves
    // nothing to hear.
    EXPECT_LT(s, 1e-9);
    auto k2 = kernMitNote(110);
    k2->p[nm::V1ON] = 0;
    // The same voice with the other two sources turned up must sound, so V1ON may mute only the
    // main oscillator and not the whole voice.
    k2->p[nm::SUBLEV] = 1;
    k2->p[nm::PNOISE] = 1;
    s = 0;
    for (int i = 0; i < 9600; ++i) {
        k2->tick(out);
        s += std::fabs(out[0]);
    }
    EXPECT_GT(s, 1.0);
}

TEST(NimselKern, BegrenzerKurve)
{
    // a full-scale sine at +12 dB drives the limiter deep into its knee
    auto k = kernMitNote(100);
    for (int v = 0; v < 5; ++v) k->p[nm::V1WAVE + v] = 4;
    k->p[nm::GAIN] = 12;
    // Without reverb the peak comes from the note and the limiter alone.
    k->p[nm::RVMIX] = 0;
    double out[5], spitze = 0;
    for (int i = 0; i < 48000; ++i) {
        k->tick(out);
        spitze = std::max(spitze, std::fabs(out[0]));
    }
    // The knee begins at 0.6. A peak above it shows that the limiter is at work, and the bound
    // below shows that its curve flattens out before 0.8913.
    EXPECT_GT(spitze, 0.6);
    EXPECT_LT(spitze, 0.6 + 0.2913);
}

} // namespace
