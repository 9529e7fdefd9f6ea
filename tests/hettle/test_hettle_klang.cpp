// Sound of the engine: tone stages, the render, the spectral stages and the
// output chain, through the engine's own operations.
#include "Allokzaehler.h"
#include "HettleKern.h"
#include "HettleLanen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace qivhettle;

namespace {

constexpr double kPi = 3.14159265358979323846;

enum P {
    pSource = 0, pWave = 1, pShape = 2, pResynth = 3, pScan = 4, pMotion = 5, pTilt = 6, pStretch = 7, pUnison = 8,
    pDetune = 9, pHalo = 10, pSub = 11, pFltMode = 12, pFltCut = 13, pFltReso = 14, pFltEnv = 15, pShift = 16,
    pFormant = 17, pDrive = 18, pAttack = 19, pDecay = 20, pSustain = 21, pRelease = 22, pFocusMix = 23,
    pFocusAmt = 24, pSweepDepth = 25, pSweepSpeed = 26, pTameAmt = 27, pTameMode = 28, pSparkle = 29, pWidth = 30,
    pVolume = 31, pSnap = 32, pNoise = 33, pPinch = 34, pFltMove = 35, pSweepBlur = 41, pHold = 42, pGlitch = 43,
    pFreqShift = 44, pTameHold = 45, pTameLow = 46, pTameHigh = 47, pTameGate = 48, pFocusWin = 52, pTameWin = 53,
    pPocket = 54, pMono = 55
};

std::unique_ptr<HettleKern> neu() { return std::make_unique<HettleKern>(); }

// Everything off but the voice oscillators: a plain signal path.
void schlicht(HettleKern& k)
{
    for (int i : {pResynth, pSub, pDrive, pSparkle, pHalo, pFormant, pFltMode, pFocusMix, pSweepDepth, pSweepBlur,
                  pTameAmt, pTameHold, pPocket, pSnap, pNoise, pTilt, pShape, pHold, pFreqShift, pGlitch, pMotion})
        k.setzeParam(i, 0.0f);
}

void an(HettleKern& k, int key, int vel = 100)
{
    qivtarn::Note n{};
    n.art = qivtarn::Note::An;
    n.hoehe = key;
    n.staerke = vel;
    k.note(n);
}

void aus(HettleKern& k, int key)
{
    qivtarn::Note n{};
    n.art = qivtarn::Note::Aus;
    n.hoehe = key;
    k.note(n);
}

struct Stereo {
    std::vector<float> l, r;
};

Stereo spiele(HettleKern& k, int frames, int block = 256)
{
    Stereo s;
    s.l.resize(frames);
    s.r.resize(frames);
    for (int i = 0; i < frames; i += block) {
        const int n = std::min(block, frames - i);
        k.rechne(s.l.data() + i, s.r.data() + i, n);
    }
    return s;
}

float spitze(const std::vector<float>& x, size_t ab = 0)
{
    float p = 0;
    for (size_t i = ab; i < x.size(); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

// RMS of a steady sine through one sculpt-filter channel, after settling.
float sculptPegel(int mode, float cut, float reso, double hz, float note = 110.0f)
{
    auto k = neu();
    float e = 0;
    for (int i = 0; i < 24000; ++i) {
        const float x = (float)std::sin(2 * kPi * hz * i / 48000.0);
        const float y = k->processSculptFilterChannel(x, 0, mode, cut, reso, note);
        k->combWrite = (k->combWrite + 1) & 2047;
        if (i >= 12000)
            e += y * y;
    }
    return std::sqrt(e / 12000.0f);
}

} // namespace

TEST(HettleTon, SculptModesAsATable)
{
    // Mode 0 passes exactly; 8 is the comb.
    auto a = neu(), b = neu();
    for (int i = 0; i < 4000; ++i) {
        const float x = (float)std::sin(0.01 * i) * 0.7f + 0.2f * (float)((i * 7919) % 13) / 13.0f;
        EXPECT_EQ(a->processSculptFilterChannel(x, 0, 0, 500.0f, 0.5f, 110.0f), x);
        const float y8 = a->processSculptFilterChannel(x, 1, 8, 900.0f, 0.7f, 220.0f);
        const float y7 = b->processSculptFilterChannel(x, 1, 7, 900.0f, 0.7f, 220.0f);
        ASSERT_EQ(y8, y7) << i;
        a->combWrite = b->combWrite = (a->combWrite + 1) & 2047;
    }

    // Notch at the top: notches at 20000 and 20000/1.58 Hz.
    const float bei12658 = sculptPegel(5, 20000.0f, 1.0f, 12658.0);
    const float bei20000 = sculptPegel(5, 20000.0f, 1.0f, 20000.0);
    const float bei16000 = sculptPegel(5, 20000.0f, 1.0f, 16000.0);
    const float bei5000 = sculptPegel(5, 20000.0f, 1.0f, 5000.0);
    EXPECT_LT(bei12658, 0.01f);
    EXPECT_LT(bei20000, 0.01f);
    EXPECT_GT(bei16000, 0.1f);
    EXPECT_GT(bei5000, 0.5f);

    // Vowels: each expected formant is a peak of the response.
    struct Vokal {
        float cut;
        double f[3];
    } vokale[] = {{80.0f, {730, 1090, 2440}}, {40.0f, {730, 1090, 2440}}, {8000.0f, {300, 870, 2240}},
                  {800.0f, {270, 2290, 3010}}};
    for (const auto& v : vokale)
        for (double f : v.f) {
            const float mitte = sculptPegel(6, v.cut, 1.0f, f);
            EXPECT_GT(mitte, sculptPegel(6, v.cut, 1.0f, f * 1.12)) << v.cut << " Hz, formant " << f;
            EXPECT_GT(mitte, sculptPegel(6, v.cut, 1.0f, f / 1.12)) << v.cut << " Hz, formant " << f;
        }
}

// Both channels in lanes give the bits of one channel at a time, in every
// mode, with the cutoffs equal, apart, and with one channel silent.
TEST(HettleTon, SculptStereoLanesAsChannels)
{
    for (int mode = 1; mode <= 7; ++mode)
        for (int fall = 0; fall < 3; ++fall) {
            auto a = neu(), b = neu();
            std::vector<float> ya, yb;
            for (int i = 0; i < 6000; ++i) {
                const float cut = 300.0f + 2000.0f * (float)(i % 700) / 700.0f;
                const float reso = 0.1f + 0.8f * (float)(i % 1300) / 1300.0f;
                float l = 0.6f * (float)std::sin(0.031 * i) + 0.2f * (float)std::sin(0.37 * i);
                float r = 0.5f * (float)std::sin(0.017 * i + 1.0);
                if (fall == 2 && i > 3000)
                    r = 0.0f;
                const float cutR = fall == 1 ? 1.1f * cut : cut;
                float va[2] = {l, r}, vb[2] = {l, r};
                a->processSculptFilterStereo(va, mode, cut, cutR, reso, 180.0f, true);
                b->processSculptFilterStereo(vb, mode, cut, cutR, reso, 180.0f, false);
                for (HettleKern* k : {a.get(), b.get()})
                    k->combWrite = (k->combWrite + 1) & 2047;
                ya.insert(ya.end(), va, va + 2);
                yb.insert(yb.end(), vb, vb + 2);
            }
            EXPECT_EQ(std::memcmp(ya.data(), yb.data(), ya.size() * sizeof(float)), 0) << mode << " " << fall;
            EXPECT_GT(spitze(ya), 0.01f) << mode << " " << fall;
        }
}

TEST(HettleTon, CombDelayFollowsNoteAndCutoff)
{
    // With no feedback the line holds only the impulse; the damped read then
    // shows the interpolated delay, whose centre Catmull-Rom keeps exact.
    struct Fall {
        float note, cut;
        double delay;
    } faelle[] = {{55.0f, 24.0f, 1846.1538}, {880.0f, 20000.0f, 48000.0 / 6200.0}, {110.0f, 1000.0f, 48000.0 / 350.0}};
    for (const auto& f : faelle) {
        auto k = neu();
        std::vector<float> cd;
        for (int i = 0; i < 2100; ++i) {
            k->processSculptFilterChannel(i == 0 ? 0.01f : 0.0f, 0, 7, f.cut, 0.0f, f.note);
            cd.push_back(k->combDamp[0]);
            k->combWrite = (k->combWrite + 1) & 2047;
        }
        double summe = 0, moment = 0;
        for (size_t i = 0; i < cd.size(); ++i) {
            const double d = (cd[i] - 0.28 * (i ? cd[i - 1] : 0.0)) / 0.72;
            summe += d;
            moment += d * (double)i;
        }
        EXPECT_NEAR(moment / summe, f.delay, 0.01) << f.note << " Hz / " << f.cut << " Hz";
    }
}

TEST(HettleTon, MidDistortionBypassAndRest)
{
    auto k = neu();
    for (int i = 0; i < 1000; ++i) {
        const float x = 0.8f * (float)std::sin(0.05 * i);
        ASSERT_EQ(k->processMidDistortionChannel(x, 0, 0.004f, 110.0f), x);
    }
    EXPECT_EQ(k->adaaX[0], 0.0f);
    float y = 1;
    for (int i = 0; i < 400; ++i)
        y = k->processMidDistortionChannel(0.0f, 1, 1.0f, 110.0f);
    EXPECT_NEAR(y, 0.0f, 1e-6f);
    // A loud input saturates instead of running away; a constant takes the
    // fallback branch and stays finite.
    for (int i = 0; i < 400; ++i) {
        y = k->processMidDistortionChannel(50.0f, 0, 1.0f, 60.0f);
        ASSERT_TRUE(std::isfinite(y));
    }
    EXPECT_LT(std::fabs(y), 2.0f);
    // Drive relaxes for high notes: less added level at 2 kHz than at 100 Hz.
    auto tief = neu(), hoch = neu();
    float eT = 0, eH = 0;
    for (int i = 0; i < 4000; ++i) {
        const float x = 0.3f * (float)std::sin(0.02 * i);
        const float a = tief->processMidDistortionChannel(x, 0, 1.0f, 100.0f) - x;
        const float b = hoch->processMidDistortionChannel(x, 0, 1.0f, 2000.0f) - x;
        if (i > 100) {
            eT += a * a;
            eH += b * b;
        }
    }
    EXPECT_LT(eH, eT);
}

// The drive's four oversampled lanes in AVX2 give the narrow path's bits:
// sines soft and loud (past both clamps), held values (the near-equal
// branch), runs of zeros (the rest), drive and pitch moving.
// Both channels at once give the bits of two channel calls, also when one
// channel rests alone and comes back, or only one channel's inputs meet.
TEST(HettleTon, MidDriveWideAndNarrowAlike)
{
    if (!FastRealFFT::avx2Da())
        GTEST_SKIP() << "no AVX2 on this CPU";
    auto a = neu(), b = neu(), c = neu(), d = neu();
    b->fft.setzeBreit(false);
    d->fft.setzeBreit(false);
    ASSERT_TRUE(a->fft.istBreit());
    int unterschiede = 0;
    for (int i = 0; i < 78000; ++i) {
        const int teil = i / 6000;
        float x = (0.05f + 0.6f * (float)teil) * (float)std::sin(0.003 * i * (1 + teil % 3));
        if (teil == 4)
            x = (float)((i / 300) % 5) * 0.2f - 0.4f; // held steps
        if (teil == 7 && i % 6000 > 3000)
            x = 0.0f; // into the rest and out again
        float xs[2] = {x, -x};
        if (teil == 9 && i % 6000 > 2000 && i % 6000 < 2500 + (i / 6000))
            xs[1] = 0.0f; // the right channel rests alone
        if (teil == 10)
            xs[0] = (float)((i / 200) % 3) * 0.3f - 0.3f; // the left held, the right moving
        if (teil == 11)
            xs[1] = (float)((i / 250) % 3) * 0.3f - 0.3f; // and the other way round
        const float amount = 0.1f + 0.9f * (float)((i / 1500) % 7) / 6.0f;
        const float hz = 60.0f * (float)(1 + (i / 2500) % 40);
        float yc[2], yd[2];
        c->processMidDistortionStereo(xs, amount, hz, yc);
        d->processMidDistortionStereo(xs, amount, hz, yd);
        for (int ch = 0; ch < 2; ++ch) {
            const float ya = a->processMidDistortionChannel(xs[ch], ch, amount, hz);
            const float yb = b->processMidDistortionChannel(xs[ch], ch, amount, hz);
            ASSERT_TRUE(std::isfinite(ya)) << i;
            for (float v : {yb, yc[ch], yd[ch]})
                if (std::memcmp(&ya, &v, sizeof ya) != 0)
                    ++unterschiede;
        }
    }
    EXPECT_EQ(unterschiede, 0);
    EXPECT_EQ(std::memcmp(a->adaaF, b->adaaF, sizeof a->adaaF), 0);
    EXPECT_EQ(std::memcmp(a->adaaF, c->adaaF, sizeof a->adaaF), 0);
    // back side by side after the lone rest
    EXPECT_TRUE(c->midOsOuter.gleichauf() && c->midOsInner.gleichauf());
    EXPECT_FALSE(a->midOsOuter.gleichauf() && a->midOsInner.gleichauf());
}

// The lane kernels (exp, log1p, cos and sin, tan) in double against the
// library's long double, over the ranges they are fed.
TEST(HettleTon, DriveKernelsAreExact)
{
    using namespace lanen;
    double fExp = 0, fLog = 0, fCos = 0;
    for (int i = 0; i <= 200000; ++i) {
        const double x = -90.0 + 180.0 * i / 200000.0;
        fExp = std::max(fExp, std::fabs(schmal::expKern<D1>(x).v / (double)std::exp((long double)x) - 1.0));
        const double e = std::ldexp(1.0, -27) + (1.0 - std::ldexp(1.0, -27)) * i / 200000.0;
        fLog = std::max(fLog, std::fabs(schmal::log1pKern<D1, bool>(e).v / (double)std::log1p((long double)e) - 1.0));
        const double c = -20.0 + 40.0 * i / 200000.0;
        fCos = std::max(fCos, std::fabs(schmal::cosKern<D1, bool>(c).v - (double)std::cos((long double)c)));
        fCos = std::max(fCos, std::fabs(schmal::cosKern<D1, bool, true>(c).v - (double)std::sin((long double)c)));
    }
    EXPECT_LT(fExp, 1e-12);
    EXPECT_LT(fLog, 1e-12);
    EXPECT_LT(fCos, 1e-13);
    // the sculpt filter's tangent, up to its highest cutoff
    double fTan = 0;
    for (int i = 1; i <= 100000; ++i) {
        const double x = 1.35 * i / 100000.0;
        fTan = std::max(fTan, std::fabs(schmal::tanKern<D1>(x).v / (double)std::tan((long double)x) - 1.0));
    }
    EXPECT_LT(fTan, 1e-11);
}

TEST(HettleTon, CepstralGain)
{
    auto k = neu();
    HettleDNA d;
    for (int i = 0; i < 32; ++i)
        d.bandEnv[i] = 0.3f + 0.02f * i;
    for (float f : {30.0f, 440.0f, 14000.0f})
        EXPECT_EQ(k->evalCepstralGain(d, f, 5.0f, 0.0f, 110.0f), 1.0f);
    k->follow = false;
    EXPECT_NEAR(k->evalCepstralGain(d, 14000.0f, 0.0f, 1.0f, 110.0f), d.bandEnv[31], 1e-6f);
    EXPECT_NEAR(k->evalCepstralGain(d, 19000.0f, 0.0f, 1.0f, 110.0f), d.bandEnv[31], 1e-6f);
    EXPECT_NEAR(k->evalCepstralGain(d, 40.0f, 0.0f, 1.0f, 110.0f), d.bandEnv[0], 1e-6f);
    // A shift up by an octave reads the envelope an octave lower.
    EXPECT_NEAR(k->evalCepstralGain(d, 2000.0f, 12.0f, 1.0f, 110.0f),
                k->evalCepstralGain(d, 1000.0f, 0.0f, 1.0f, 110.0f), 1e-5f);
    HettleDNA flach;
    for (float& b : flach.bandEnv)
        b = 1.0f;
    EXPECT_NEAR(k->evalCepstralGain(flach, 777.0f, 0.0f, 1.0f, 110.0f), 1.0f, 1e-6f);
    // With key following a step of the scale is lifted, the space between lowered.
    k->follow = true;
    EXPECT_NEAR(k->evalCepstralGain(flach, 220.0f, 0.0f, 1.0f, 110.0f), 1.22f, 1e-4f);
    EXPECT_LT(k->evalCepstralGain(flach, 110.0f * std::pow(2.0f, 11.0f / 12.0f), 0.0f, 1.0f, 110.0f), 0.8f);
}

// The envelope gains are kept between blocks while their inputs stay; each
// change of an input reaches the bands and the partials' gains in the next block.
TEST(HettleRender, KeptFormantGainsFollowTheirInputs)
{
    struct Fall {
        const char* name;
        void (*aendere)(HettleKern&);
    };
    const float lydisch[7] = {0, 200, 400, 600, 700, 900, 1100};
    static const float* stufen = lydisch;
    const Fall faelle[] = {
        {"unchanged", [](HettleKern&) {}},
        {"shift", [](HettleKern& k) { k.setzeParam(pShift, 3.5f); }},
        {"amount", [](HettleKern& k) { k.setzeParam(pFormant, 0.3f); }},
        {"source", [](HettleKern& k) { k.setzeParam(pSource, 3.0f); }},
        {"root", [](HettleKern& k) { k.setzeFolge(true, 4, 0); }},
        {"host scale", [](HettleKern& k) { k.setzeTonart(2, stufen, 7, 1200.0f, 432.0); }},
        {"key following off", [](HettleKern& k) { k.follow = false; }},
        {"pitch", [](HettleKern& k) { an(k, 64); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        auto k = neu();
        k->vorbereiten(512);
        an(*k, 57);
        spiele(*k, 48000, 512);
        f.aendere(*k);
        // long enough for a new pitch to settle
        spiele(*k, 72000, 512);
        const HettleDNA& d = k->activeDNA();
        const float shift = k->leseParam(pShift), formant = k->leseParam(pFormant);
        const float rootHz = k->a4Hz * std::exp2((float)(k->root - 9) / 12.0f);
        const DisplayFrame a = k->leseAnzeige();
        for (int i = 0; i < 32; ++i) {
            const float hz = 60.0f * std::pow(233.33333f, (float)i / 31.0f);
            EXPECT_EQ(a.ceps[i], k->evalCepstralGain(d, hz, shift, formant, rootHz)) << i;
        }
        const float fb = std::max(k->voices[0].curHz, 32.0f);
        for (int j = 0; j < 64; ++j)
            EXPECT_EQ(k->liveFormant[j], k->evalCepstralGain(d, (float)partialHarmonicNumber(j) * fb, shift, formant,
                                                             std::max(rootHz, 20.0f)))
                << j;
    }
}

TEST(HettleRender, SilentWithoutVoices)
{
    auto k = neu();
    const Stereo s = spiele(*k, 48000);
    EXPECT_EQ(spitze(s.l), 0.0f);
    EXPECT_EQ(spitze(s.r), 0.0f);
    const DisplayFrame d = k->leseAnzeige();
    EXPECT_EQ(d.note, -1);
    EXPECT_EQ(d.vox, 0);
    // Silence has no stereo image: the meter rests at full correlation, after a clear too.
    EXPECT_EQ(d.corr, 1.0f);
    an(*k, 57);
    spiele(*k, 4800);
    k->leeren();
    spiele(*k, 4800);
    EXPECT_EQ(k->leseAnzeige().corr, 1.0f);
    // f0 keeps its last value after the voice ended.
    an(*k, 57);
    spiele(*k, 4800);
    aus(*k, 57);
    spiele(*k, 96000);
    EXPECT_EQ(k->leseAnzeige().note, -1);
    EXPECT_NEAR(k->leseAnzeige().f0, 220.0f, 0.01f);
    float l = 1, r = 1;
    k->rechne(&l, &r, 0); // nothing happens
    EXPECT_EQ(l, 1.0f);
}

namespace {

struct RuheFall {
    const char* name;
    void (*stelle)(HettleKern&);
    bool ruht;      // the comb filter and the frequency shifter never rest
    bool ausklang;  // comes to rest after its notes within the pattern
};

const RuheFall kRuheFaelle[] = {
    {"defaults", [](HettleKern&) {}, true, true},
    {"defaults, polyphonic", [](HettleKern& k) { k.setzeParam(pMono, 0); }, true, true},
    {"row 58 poly, unison 5, stages on",
     [](HettleKern& k) {
         k.ladePreset(58);
         k.setzeParam(pMono, 0);
         k.setzeParam(pUnison, 5);
         k.setzeParam(pFocusMix, 0.6f);
         k.setzeParam(pTameAmt, 0.5f);
         k.setzeParam(pHold, 0);
     },
     true, false}, // a long release
    {"vowel filter, filter LFO, smear, freeze",
     [](HettleKern& k) {
         k.setzeParam(pFltMode, 6);
         k.setzeParam(pFltMove, 0.6f);
         k.setzeParam(pSweepBlur, 0.4f);
         k.setzeParam(pTameHold, 1);
         k.setzeParam(pMono, 0);
     },
     true, false}, // the frozen gains stay
    {"comb filter, frequency shift, tame mode 1",
     [](HettleKern& k) {
         k.setzeParam(pFltMode, 7);
         k.setzeParam(pFreqShift, 120.0f);
         k.setzeParam(pTameMode, 1);
     },
     false, false},
};

} // namespace

// A block at rest renders only what moves without sound; with that switched
// off the engine renders every stage. Both give the same samples and
// display: silence from the start, notes, their decay into silence with the
// drive and Hold changed while it lasts, notes again, a clear.
TEST(HettleRender, RestingBlocksRenderAsTheFullChain)
{
    for (const RuheFall& f : kRuheFaelle) {
        SCOPED_TRACE(f.name);
        auto a = neu(), b = neu();
        b->ruhePfad = false;
        for (HettleKern* k : {a.get(), b.get()}) {
            k->vorbereiten(512);
            f.stelle(*k);
        }
        const int block = 300, bloecke = 4 * 48000 / block;
        std::vector<float> la(block), ra(block), lb(block), rb(block);
        int abweichend = 0;
        uint32_t ruheVorher = 0, ruheNachher = 0;
        for (int i = 0; i < bloecke; ++i) {
            for (HettleKern* k : {a.get(), b.get()}) {
                if (i == 100) {
                    an(*k, 57);
                    an(*k, 64, 80);
                }
                if (i == 160) {
                    aus(*k, 57);
                    aus(*k, 64);
                }
                if (i == 420)
                    k->setzeParam(pDrive, 0.9f);
                if (i == 440)
                    k->setzeParam(pHold, 1);
                if (i == 450)
                    k->setzeParam(pHold, 0);
                if (i == 540)
                    an(*k, 50, 110);
                if (i == 580)
                    aus(*k, 50);
                if (i == 600)
                    k->leeren();
            }
            if (i == 100)
                ruheVorher = a->ruheBloecke;
            if (i == 540)
                ruheNachher = a->ruheBloecke;
            a->rechne(la.data(), ra.data(), block);
            b->rechne(lb.data(), rb.data(), block);
            for (int j = 0; j < block; ++j)
                if (!(la[j] == lb[j]) || !(ra[j] == rb[j]))
                    ++abweichend;
            const DisplayFrame da = a->leseAnzeige(), db = b->leseAnzeige();
            ASSERT_EQ(std::memcmp(&da, &db, sizeof da), 0) << "block " << i;
        }
        EXPECT_EQ(abweichend, 0);
        if (f.ruht) {
            EXPECT_GE(ruheVorher, 99u); // from the second block
            if (f.ausklang) {
                EXPECT_GT(ruheNachher - ruheVorher, 60u); // the decay comes to rest
            }
            EXPECT_GT(a->ruheBloecke - ruheNachher, 30u); // after the clear
        } else {
            EXPECT_EQ(a->ruheBloecke, 0u);
        }
        EXPECT_EQ(b->ruheBloecke, 0u);
    }
}

// The AVX2 partials and butterflies render the same bits as the narrow ones,
// for one voice and for ten in unison with both stages.
TEST(HettleRender, WideAndNarrowRenderAlike)
{
    if (!FastRealFFT::avx2Da())
        GTEST_SKIP() << "no AVX2 on this CPU";
    for (bool schwer : {false, true}) {
        auto a = neu(), b = neu();
        b->fft.setzeBreit(false);
        ASSERT_TRUE(a->fft.istBreit());
        for (HettleKern* k : {a.get(), b.get()}) {
            if (schwer) {
                k->ladePreset(58);
                k->setzeParam(pMono, 0);
                k->setzeParam(pUnison, 5);
                k->setzeParam(pFocusMix, 0.6f);
                k->setzeParam(pTameAmt, 0.5f);
                k->setzeParam(pHold, 0);
                for (int key : {36, 43, 48, 52, 55, 60, 64, 67, 71, 74})
                    an(*k, key);
            } else {
                an(*k, 45);
            }
        }
        const Stereo x = spiele(*a, 24000, 512), y = spiele(*b, 24000, 512);
        EXPECT_EQ(std::memcmp(x.l.data(), y.l.data(), x.l.size() * sizeof(float)), 0) << schwer;
        EXPECT_EQ(std::memcmp(x.r.data(), y.r.data(), x.r.size() * sizeof(float)), 0) << schwer;
        EXPECT_GT(spitze(x.l), 0.01f);
    }
    // The partial step alone, on phases near the wrap, with its sums.
    double p1[64], p2[64], inc[64];
    float g[64], f[64], w1[64], w2[64], sl[64], sr[64], body[16] = {};
    for (int k = 0; k < 64; ++k) {
        p1[k] = p2[k] = 6.2831853 - 0.001 * k;
        inc[k] = 0.0007 * (k + 1);
        g[k] = 0.01f * (float)(k % 7);
        f[k] = 1.0f - 0.01f * (float)k;
        sl[k] = 1.0f + 0.003f * (float)k;
        sr[k] = 1.0f - 0.002f * (float)k;
    }
    for (int k = 0; k < 12; ++k)
        body[k] = 1.0f / (1.0f + (float)k);
    for (int anz : {64, 37, 11, 3}) {
        float s1[4], s2[4];
        HettleKern::teiltoene(true, p1, inc, g, f, sl, sr, body, w1, anz, s1);
        HettleKern::teiltoene(false, p2, inc, g, f, sl, sr, body, w2, anz, s2);
        EXPECT_EQ(std::memcmp(p1, p2, sizeof(double) * anz), 0) << anz;
        EXPECT_EQ(std::memcmp(w1, w2, sizeof(float) * anz), 0) << anz;
        EXPECT_EQ(std::memcmp(s1, s2, sizeof s1), 0) << anz;
        // the sums are the plain sums but for float rounding
        double a = 0, b = 0;
        for (int k = 0; k < anz; ++k) {
            a += (double)w2[k] * sl[k];
            b += k < 12 ? (double)w2[k] * sr[k] * body[k] : 0.0;
        }
        EXPECT_NEAR(s2[0], a, 1e-5) << anz;
        EXPECT_NEAR(s2[3], b, 1e-5) << anz;
    }
}

// Every factory preset, a chord played and released, renders the same bits
// through the render's AVX2 build as through its plain one.
TEST(HettleRender, EveryPresetWideAndNarrowAlike)
{
    if (!FastRealFFT::avx2Da())
        GTEST_SKIP() << "no AVX2 on this CPU";
    const int akkord[] = {48, 60, 64, 67, 71};
    auto spieleAkkord = [&](HettleKern& k, int preset) {
        k.ladePreset(preset);
        for (int key : akkord)
            an(k, key);
        Stereo s = spiele(k, 6144, 512);
        for (int key : akkord)
            aus(k, key);
        const Stereo t = spiele(k, 3072, 512);
        s.l.insert(s.l.end(), t.l.begin(), t.l.end());
        s.r.insert(s.r.end(), t.r.begin(), t.r.end());
        return s;
    };
    for (int p = 0; p < hettlePresetCount(); ++p) {
        auto a = neu(), b = neu();
        b->fft.setzeBreit(false);
        ASSERT_TRUE(a->fft.istBreit());
        const Stereo x = spieleAkkord(*a, p), y = spieleAkkord(*b, p);
        EXPECT_EQ(std::memcmp(x.l.data(), y.l.data(), x.l.size() * sizeof(float)), 0) << p;
        EXPECT_EQ(std::memcmp(x.r.data(), y.r.data(), x.r.size() * sizeof(float)), 0) << p;
        EXPECT_GT(spitze(x.l), 0.001f) << p;
    }
}

// The spectral stages' eight-bin lanes against the narrow loops: each Tame
// mode with and without Freeze, Focus past the comb on the reference
// (c > 0), Smear, the largest windows; three chords, released.
TEST(HettleRender, WideAndNarrowStagesAlike)
{
    if (!FastRealFFT::avx2Da())
        GTEST_SKIP() << "no AVX2 on this CPU";
    struct Fall {
        int tameMode;
        float freeze, focusAmt, blur, focusWin, tameWin;
    };
    const Fall faelle[] = {
        {0, 0, 0.5f, 0.0f, 0, 0}, {1, 0, 0.9f, 0.4f, 1, 1}, {2, 0, 1.0f, 0.0f, 3, 2},
        {0, 1, 0.2f, 0.7f, 2, 0}, {1, 1, 0.5f, 0.0f, 0, 2}, {2, 1, 0.8f, 0.2f, 1, 1},
    };
    for (const Fall& f : faelle) {
        auto a = neu(), b = neu();
        b->fft.setzeBreit(false);
        for (HettleKern* k : {a.get(), b.get()}) {
            k->setzeParam(pMono, 0);
            k->setzeParam(pTameAmt, 0.7f);
            k->setzeParam(pTameMode, (float)f.tameMode);
            k->setzeParam(pTameHold, f.freeze);
            k->setzeParam(pFocusMix, 0.8f);
            k->setzeParam(pFocusAmt, f.focusAmt);
            k->setzeParam(pSweepBlur, f.blur);
            k->setzeParam(pFocusWin, f.focusWin);
            k->setzeParam(pTameWin, f.tameWin);
            for (int key : {40, 52, 59, 64, 71})
                an(*k, key);
        }
        Stereo x = spiele(*a, 9000, 512), y = spiele(*b, 9000, 512);
        for (HettleKern* k : {a.get(), b.get()})
            k->triggerAllNotesOff();
        const Stereo x2 = spiele(*a, 6000, 512), y2 = spiele(*b, 6000, 512);
        x.l.insert(x.l.end(), x2.l.begin(), x2.l.end());
        y.l.insert(y.l.end(), y2.l.begin(), y2.l.end());
        x.r.insert(x.r.end(), x2.r.begin(), x2.r.end());
        y.r.insert(y.r.end(), y2.r.begin(), y2.r.end());
        const int fall = int(&f - faelle);
        EXPECT_EQ(std::memcmp(x.l.data(), y.l.data(), x.l.size() * sizeof(float)), 0) << fall;
        EXPECT_EQ(std::memcmp(x.r.data(), y.r.data(), x.r.size() * sizeof(float)), 0) << fall;
        EXPECT_EQ(std::memcmp(a->stageB.detect, b->stageB.detect, sizeof a->stageB.detect), 0) << fall;
        EXPECT_EQ(std::memcmp(a->stageB.held, b->stageB.held, sizeof a->stageB.held), 0) << fall;
        EXPECT_GT(spitze(x.l), 0.01f) << fall;
    }
}

TEST(HettleRender, UnisonTable)
{
    auto k = neu();
    float l[16], r[16];
    for (float det : {0.0f, 1.0f})
        for (float w : {0.0f, 1.0f}) {
            k->setzeParam(pUnison, 1);
            k->setzeParam(pDetune, det);
            k->setzeParam(pWidth, w);
            k->rechne(l, r, 16);
            EXPECT_EQ(k->unisonRatio[0], 1.0f);
            EXPECT_NEAR(k->unisonGainL[0], 1 / std::sqrt(2.0f), 1e-7f);
            EXPECT_NEAR(k->unisonGainR[0], 1 / std::sqrt(2.0f), 1e-7f);
        }
    k->setzeParam(pUnison, 7);
    k->setzeParam(pDetune, 0.5f);
    k->setzeParam(pWidth, 0.0f);
    k->rechne(l, r, 16);
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(1200.0 * std::log2(k->unisonRatio[i]), -24.0 + 8.0 * i, 1e-3) << i;
        EXPECT_NEAR(k->unisonGainL[i], std::sqrt(0.5 / 7), 1e-6f);
    }
    // With one oscillator, detune and width leave the sound as it is.
    auto renderUni1 = [](float det, float w) {
        auto e = neu();
        schlicht(*e);
        e->setzeParam(pUnison, 1);
        e->setzeParam(pDetune, det);
        e->setzeParam(pWidth, w);
        an(*e, 45);
        return spiele(*e, 9600);
    };
    const Stereo a = renderUni1(0, 0), b = renderUni1(1, 1);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.l, a.r);
    EXPECT_GT(spitze(a.l), 0.05f);
}

TEST(HettleRender, PulseWidthFollowsShape)
{
    // Duty of the high part over a slow cycle, and no offset.
    for (auto [shape, hoch] : {std::pair{0.0f, 0.5}, std::pair{1.0f, 0.91}}) {
        const float pw = std::clamp(0.5f - 0.41f * shape, 0.08f, 0.5f);
        const double dt = 1.0 / 1000.0;
        double phi = 0.123, sync = 0;
        int oben = 0;
        double summe = 0;
        for (int i = 0; i < 1000; ++i) {
            phi += dt;
            const bool w = phi >= 1.0;
            if (w)
                phi -= 1.0;
            const float y = HettleKern::bankWelle(1, phi, sync, dt, w, shape, pw);
            oben += y > 0.0f;
            summe += y;
        }
        EXPECT_NEAR(oben / 1000.0, hoch, 0.003) << shape;
        EXPECT_NEAR(summe / 1000.0, 0.0, 0.003) << shape;
    }
}

TEST(HettleRender, SubPunchRange)
{
    // Sub only: Sub Punch changes the sound at 175 Hz and below, not from 355 Hz.
    auto sub = [](int key, float pinch) {
        auto e = neu();
        schlicht(*e);
        e->setzeParam(pSub, 1.0f);
        e->setzeParam(pPinch, pinch);
        e->setzeParam(pVolume, -12.0f);
        an(*e, key);
        return spiele(*e, 4800).l;
    };
    EXPECT_EQ(sub(66, 0.0f), sub(66, 1.0f));  // 370 Hz
    EXPECT_NE(sub(53, 0.0f), sub(53, 1.0f));  // 175 Hz
    // Fully on below 175 Hz: 87 Hz and 175 Hz get the same extra share relative to their level.
    auto anteil = [&](int key) {
        const auto a = sub(key, 0.0f), b = sub(key, 1.0f);
        double d = 0, e = 0;
        for (size_t i = 2400; i < a.size(); ++i) {
            d += (b[i] - a[i]) * (b[i] - a[i]);
            e += a[i] * a[i];
        }
        return std::sqrt(d / e);
    };
    EXPECT_NEAR(anteil(41), anteil(53), 0.25 * anteil(53));
}

TEST(HettleRender, FilterModeChangeClearsOnce)
{
    // Two engines with one history; in the second the state is cleared by
    // hand and the mode already taken. The switch must render alike.
    auto a = neu(), b = neu();
    for (auto* k : {a.get(), b.get()}) {
        k->setzeParam(pFltMode, 7);
        k->setzeParam(pFltReso, 0.9f);
        an(*k, 45);
        spiele(*k, 4096);
        k->setzeParam(pFltMode, 2);
    }
    EXPECT_NE(b->combLine[0][(b->combWrite - 100) & 2047], 0.0f);
    for (int ch = 0; ch < 2; ++ch) {
        b->sculptSvfA[ch] = b->sculptSvfB[ch] = b->sculptSvfC[ch] = CytomicSVF{};
        b->combDamp[ch] = 0.0f;
    }
    std::memset(b->combLine, 0, sizeof b->combLine);
    b->lastFltMode = 2;
    const Stereo x = spiele(*a, 2048), y = spiele(*b, 2048);
    EXPECT_EQ(x.l, y.l);
    EXPECT_EQ(x.r, y.r);
    EXPECT_EQ(a->lastFltMode, 2);
}

TEST(HettleRender, ReleasedVoiceStopsInItsSample)
{
    auto k = neu();
    k->setzeParam(pRelease, 10.0f);
    an(*k, 45);
    spiele(*k, 2400);
    aus(*k, 45);
    float l, r;
    float vorher = k->voices[0].envLevel;
    int schritte = 0;
    while (k->voices[0].active && schritte < 48000) {
        vorher = k->voices[0].envLevel;
        k->rechne(&l, &r, 1);
        ++schritte;
    }
    ASSERT_FALSE(k->voices[0].active);
    EXPECT_GE(vorher, 0.0001f);
    EXPECT_LT(vorher * std::exp(-1.0f / 48000.0f / 0.004f), 0.0001f * 1.0001f);
    EXPECT_EQ(k->voices[0].envLevel, 0.0f);
    k->rechne(&l, &r, 1);
    EXPECT_EQ(k->leseAnzeige().vox, 0);
    EXPECT_EQ(k->leseAnzeige().note, -1);
}

TEST(HettleRender, SameNotesAfterClearRenderAlike)
{
    auto k = neu();
    k->ladePreset(58);
    k->setzeParam(pHold, 0);
    auto lauf = [&] {
        k->leeren();
        Stereo s;
        for (int b = 0; b < 60; ++b) {
            if (b == 0)
                an(*k, 40, 90);
            if (b == 5)
                an(*k, 47, 120);
            if (b == 30)
                aus(*k, 40);
            const Stereo t = spiele(*k, 300, 300);
            s.l.insert(s.l.end(), t.l.begin(), t.l.end());
            s.r.insert(s.r.end(), t.r.begin(), t.r.end());
        }
        return s;
    };
    const Stereo a = lauf(), b = lauf();
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    EXPECT_GT(spitze(a.l), 0.01f);
}

namespace {

// Feeds the stage with a signal and returns its output.
std::vector<float> durchA(HettleKern& k, const std::vector<float>& x, const HettleKern::HopA& h,
                          const std::vector<float>* ref = nullptr)
{
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        float oL, oR;
        const float r = ref ? (*ref)[i] : 0.0f;
        k.tauscheA(x[i], x[i], r, r, oL, oR, h);
        y[i] = oL;
    }
    return y;
}

std::vector<float> rauschen(int n, uint32_t s = 1)
{
    std::vector<float> x(n);
    for (auto& v : x) {
        s = s * 1664525u + 1013904223u;
        v = ((float)(s >> 8) / 16777216.0f - 0.5f);
    }
    return x;
}

float maxAbweichungVerzoegert(const std::vector<float>& y, const std::vector<float>& x, int lat, int ab)
{
    float m = 0;
    for (size_t i = ab; i < y.size(); ++i)
        m = std::max(m, std::fabs(y[i] - x[i - lat]));
    return m;
}

} // namespace

// A silent Stage A frame moves the generator on by 2 (N/2 - 1) draws at
// once; the draws one by one give the same state.
TEST(HettleStufen, SilentFrameJumpsTheGeneratorAsItsDraws)
{
    auto k = neu();
    for (int N : {512, 1024, 2048, 4096, 8192})
        for (uint32_t start : {0xFE7E2026u, 1u, 0x80000000u, 0x12345678u, 0xFFFFFFFFu}) {
            k->rngState = start;
            for (int i = 1; i < N / 2; ++i) {
                k->randBipolar();
                k->randBipolar();
            }
            const uint32_t einzeln = k->rngState;
            k->rngState = start;
            k->springeZufall(N);
            EXPECT_EQ(k->rngState, einzeln) << N << " " << start;
        }
}

// While the random phases weigh nothing (Focus at 0.5) a sounding frame
// skips its draws: the generator still ends where the draws leave it.
TEST(HettleStufen, UnweightedDrawsMoveTheGeneratorAsDrawn)
{
    const auto x = rauschen(12000);
    const HettleKern::HopA ohne{1.0f, 0.5f, 110, 0, 0.4f, 0, 0.5f, 0, 0.5f};   // random weight 0
    const HettleKern::HopA mit{1.0f, 0.499f, 110, 0, 0.4f, 0, 0.5f, 0, 0.5f};  // random weight 0.004
    for (bool breit : {true, false})
        for (int N : {1024, 2048, 4096, 8192}) {
            auto a = neu(), b = neu();
            for (HettleKern* k : {a.get(), b.get()}) {
                k->fft.setzeBreit(breit && FastRealFFT::avx2Da());
                k->stageA.reset(N);
            }
            durchA(*a, x, ohne, &x);
            durchA(*b, x, mit, &x);
            EXPECT_EQ(a->rngState, b->rngState) << N << " " << breit;
            EXPECT_NE(a->rngState, 0xFE7E2026u) << N << " " << breit;
        }
}

TEST(HettleStufen, StageAPassesDelayed)
{
    auto k = neu();
    k->stageA.reset(2048);
    const auto x = rauschen(12000);
    HettleKern::HopA nichts{0, 0, 110, 0, 0.4f, 0, 0.5f, 0, 0.5f};
    EXPECT_LT(maxAbweichungVerzoegert(durchA(*k, x, nichts), x, 2047, 4096), 1e-4f);
    // Focus at amount 0 keeps the phases; at 0.5 it takes the reference's,
    // which here are the signal's own.
    for (float amt : {0.0f, 0.5f}) {
        k->stageA.reset(2048);
        HettleKern::HopA fokus{1.0f, amt, 110, 0, 0.4f, 0, 0.5f, 0, 0.5f};
        EXPECT_LT(maxAbweichungVerzoegert(durchA(*k, x, fokus, &x), x, 2047, 4096), 2e-4f) << amt;
    }
    // At 0.25 the phases are random: the output no longer follows the input.
    k->stageA.reset(2048);
    HettleKern::HopA zufall{1.0f, 0.25f, 110, 0, 0.4f, 0, 0.5f, 0, 0.5f};
    EXPECT_GT(maxAbweichungVerzoegert(durchA(*k, x, zufall, &x), x, 2047, 4096), 0.05f);
    // Sweep just above its threshold leaves the lows alone: a 100 Hz tone passes.
    k->stageA.reset(2048);
    std::vector<float> tief(12000);
    for (size_t i = 0; i < tief.size(); ++i)
        tief[i] = 0.5f * (float)std::sin(2 * kPi * 93.75 * i / 48000.0);
    HettleKern::HopA sweep{0, 0, 110, 0.003f, 0.4f, 0, 0.5f, 0, 0.5f};
    EXPECT_LT(maxAbweichungVerzoegert(durchA(*k, tief, sweep), tief, 2047, 4096), 1e-3f);
}

namespace {

std::vector<float> sinus(int n, double hz, float a)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = a * (float)std::sin(2 * kPi * hz * i / 48000.0);
    return x;
}

std::vector<float> durchB(HettleKern& k, const std::vector<float>& x, const HettleKern::HopB& h)
{
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        float oL, oR;
        k.tauscheB(x[i], x[i], oL, oR, h);
        y[i] = oL;
    }
    return y;
}

float rms(const std::vector<float>& x, size_t ab)
{
    double e = 0;
    for (size_t i = ab; i < x.size(); ++i)
        e += x[i] * x[i];
    return (float)std::sqrt(e / (double)(x.size() - ab));
}

} // namespace

TEST(HettleStufen, StageBTamesPeaks)
{
    auto k = neu();
    const auto ton = sinus(24000, 1500.0, 0.8f);
    // Mode 0 at full amount: the peak comes down, but not below 8 %.
    k->stageB.reset(1024);
    const auto y = durchB(*k, ton, {1.0f, 0, false, 0.0f, 5.0f, 26.0f, 100.0f, 18000.0f});
    const float verhaeltnis = rms(y, 12000) / rms(ton, 12000);
    EXPECT_LT(verhaeltnis, 0.5f);
    EXPECT_GE(verhaeltnis, 0.08f * 0.97f);
    // Amount 0: gain 1 in modes 0 and 2, 0 in mode 1.
    const auto x = rauschen(8000, 7);
    for (int mode : {0, 2}) {
        k->stageB.reset(1024);
        EXPECT_LT(maxAbweichungVerzoegert(durchB(*k, x, {0.0f, mode, false, 0.1f, 5, 26, 180, 18000}), x, 1023, 2048),
                  1e-4f)
            << mode;
    }
    k->stageB.reset(1024);
    EXPECT_EQ(spitze(durchB(*k, x, {0.0f, 1, false, 0.1f, 5, 26, 180, 18000})), 0.0f);
}

TEST(HettleStufen, FreezeLatchesOnASteadyTone)
{
    for (int N : {512, 1024, 2048}) {
        auto k = neu();
        k->stageB.reset(N);
        const auto ton = sinus(40000, 1000.0, 0.8f);
        const HettleKern::HopB h{0.8f, 0, true, 0.0f, 5.0f, 26.0f, 100.0f, 18000.0f};
        int zaehl = -1;
        for (size_t i = 0; i < ton.size() && zaehl < 0; ++i) {
            float oL, oR;
            k->tauscheB(ton[i], ton[i], oL, oR, h);
            if (k->stageB.frozen)
                zaehl = k->stageB.freezeHops;
        }
        EXPECT_GE(zaehl, 3) << N;
        EXPECT_LE(zaehl, 10) << N;
        // Switching Freeze off releases it at the next hop.
        const HettleKern::HopB los{0.8f, 0, false, 0.0f, 5.0f, 26.0f, 100.0f, 18000.0f};
        for (int i = 0; i < N / 4; ++i) {
            float oL, oR;
            k->tauscheB(0.0f, 0.0f, oL, oR, los);
        }
        EXPECT_FALSE(k->stageB.frozen);
    }
}

TEST(HettleStufen, WindowChangeRestartsAStage)
{
    auto k = neu();
    k->setzeParam(pFocusMix, 0.8f);
    k->setzeParam(pTameAmt, 0.6f);
    an(*k, 45);
    spiele(*k, 9600);
    EXPECT_EQ(k->stageA.wetFade, 1.0f);
    k->setzeParam(pFocusWin, 2);
    k->setzeParam(pTameWin, 1);
    float l[240], r[240];
    k->rechne(l, r, 240);
    EXPECT_EQ(k->stageA.fftSize, 4096);
    EXPECT_EQ(k->stageB.fftSize, 1024);
    EXPECT_NEAR(k->stageA.wetFade, 240.0f / 576.0f, 1e-4f);
    EXPECT_NEAR(k->stageB.wetFade, 240.0f / 480.0f, 1e-4f);
    // Nothing has come through the restarted stages yet.
    for (int i = 0; i < 16384; ++i)
        ASSERT_EQ(k->stageA.outL[i], 0.0f);
    spiele(*k, 4800);
    EXPECT_EQ(k->stageA.wetFade, 1.0f);
    EXPECT_EQ(k->leseAnzeige().lat, 4096 + 1024);
}

TEST(HettleKette, FreqShiftDeadBand)
{
    auto mit = [](float shift) {
        auto k = neu();
        k->setzeParam(pFreqShift, shift);
        an(*k, 45);
        return spiele(*k, 9600).l;
    };
    const auto null = mit(0.0f);
    EXPECT_EQ(null, mit(0.25f));
    EXPECT_EQ(null, mit(-0.2f));
    EXPECT_NE(null, mit(0.3f));
}

TEST(HettleKette, SubArrivesWithTheStageLatency)
{
    // The sub bus joins after the chain, so the difference between a render
    // with and without it is the delayed sub alone.
    auto mit = [](float sub) {
        auto k = neu();
        schlicht(*k);
        k->setzeParam(pSub, sub);
        k->setzeParam(pSweepDepth, 0.01f); // Stage A on at 2048
        k->setzeParam(pVolume, -12.0f);
        spiele(*k, 48000);
        EXPECT_NEAR(k->subDelaySmooth, 2048.0f, 0.5f);
        EXPECT_EQ(k->leseAnzeige().lat, 2048);
        an(*k, 36);
        return spiele(*k, 6000, 64).l;
    };
    const auto a = mit(1.0f), b = mit(0.0f);
    size_t erst = 0;
    while (erst < a.size() && std::fabs(a[erst] - b[erst]) < 1e-7f)
        ++erst;
    // Stage A's latency, plus the limiter's 64-sample look-ahead.
    EXPECT_GE(erst, 2047u + 64u);
    EXPECT_LE(erst, 2048u + 64u + 2u);
}

TEST(HettleKette, SilenceAfterTheNotesDecay)
{
    auto k = neu();
    k->setzeParam(pRelease, 50.0f);
    an(*k, 45);
    an(*k, 52);
    spiele(*k, 24000);
    aus(*k, 45);
    aus(*k, 52);
    spiele(*k, 5 * 48000, 1024);
    const Stereo s = spiele(*k, 4800);
    EXPECT_LT(spitze(s.l), 1e-6f);
    EXPECT_LT(spitze(s.r), 1e-6f);
}

TEST(HettleKette, HoldReplaysTheLast850Ms)
{
    auto k = neu();
    k->setzeParam(pGlitch, 0.0f);
    k->setzeParam(pNoise, 0.6f); // grit makes every stretch of the recording distinct
    k->setzeParam(pTameAmt, 0.0f);
    // Sub and sparkle join live after the loop; leave them out here.
    k->setzeParam(pSub, 0.0f);
    k->setzeParam(pSparkle, 0.0f);
    an(*k, 45);
    spiele(*k, 60000);
    const int schreib = k->holdWritePos;
    k->setzeParam(pHold, 1.0f);
    const Stereo s = spiele(*k, 3 * 40800);
    EXPECT_EQ(k->holdWritePos, schreib);
    EXPECT_EQ(k->holdLoopStart, (schreib + 55200) % 96000);
    EXPECT_EQ(k->leseAnzeige().capOn, 1);
    // Periodic with the loop length, away from the seam, once faded in.
    double d = 0, e = 0;
    for (int i = 45000; i < 40800 + 78000; ++i) {
        const int ort = (i % 40800);
        if (ort < 300 || ort > 40800 - 300)
            continue;
        d += (s.l[i] - s.l[i - 40800]) * (s.l[i] - s.l[i - 40800]);
        e += s.l[i] * s.l[i];
    }
    EXPECT_LT(d / e, 0.01);
    // Transposed by the pitch ratio: an octave up runs the head twice as fast.
    aus(*k, 45);
    an(*k, 57);
    const float h0 = k->leseAnzeige().capHead;
    spiele(*k, 4800);
    float h1 = k->leseAnzeige().capHead;
    if (h1 < h0)
        h1 += 1.0f;
    EXPECT_NEAR((h1 - h0) * 40800.0f / 4800.0f, 2.0f, 0.05f);
}

TEST(HettleKette, SoftClipKeepsEveryPresetBelowTheBound)
{
    auto k = neu();
    for (int p = 0; p < hettlePresetCount(); ++p) {
        k->ladePreset(p);
        k->leeren();
        for (int j = 0; j < 10; ++j)
            an(*k, 33 + 5 * j, 127);
        const Stereo s = spiele(*k, 7200, 512);
        EXPECT_LE(spitze(s.l), 0.855f) << hettlePreset(p)->name;
        EXPECT_LE(spitze(s.r), 0.855f) << hettlePreset(p)->name;
        EXPECT_EQ(k->limitGain, 1.0f) << hettlePreset(p)->name;
        for (float v : s.l)
            ASSERT_TRUE(std::isfinite(v)) << hettlePreset(p)->name;
    }
}

TEST(HettleRender, KeyStateArrivesWhole)
{
    // Records whose fields all derive from one number; the render checks at
    // each block that the key state it works with is one of them, whole.
    auto k = neu();
    an(*k, 45);
    std::atomic<bool> stop{false};
    std::thread schreiber([&] {
        for (int z = 1; !stop.load(); ++z) {
            Tonart t;
            t.stepCount = 1 + z % 60;
            t.root = t.stepCount % 12;
            t.scaleIndex = t.stepCount % 10;
            t.follow = t.stepCount % 2;
            t.periodCents = 1000.0f + (float)t.stepCount;
            for (int i = 0; i < 72; ++i)
                t.stepCents[i] = (float)t.stepCount * 10.0f;
            k->reicheTonart(t);
        }
    });
    float l[64], r[64];
    int gesehen = 0;
    for (int b = 0; b < 3000; ++b) {
        k->rechne(l, r, 64);
        const int n = k->stepCount;
        if (n == 7)
            continue; // the engine's own state before the first record
        ++gesehen;
        ASSERT_EQ(k->root, n % 12);
        ASSERT_EQ(k->scaleIndex, n % 10);
        ASSERT_EQ(k->follow, n % 2 == 1);
        ASSERT_FLOAT_EQ(k->periodCents, 1000.0f + n);
        for (int i = 0; i < 72; ++i)
            ASSERT_EQ(k->stepCents[i], n * 10.0f) << b;
    }
    stop = true;
    schreiber.join();
    EXPECT_GT(gesehen, 0);
}

TEST(HettleRender, AllocatesNothingOnceRunning)
{
    auto k = neu();
    k->ladePreset(58);
    for (int i : {pFocusMix, pSweepDepth, pSweepBlur, pTameAmt, pHalo, pSparkle, pNoise, pDrive})
        k->setzeParam(i, 0.5f);
    k->setzeParam(pTameHold, 1.0f);
    k->setzeParam(pFltMode, 6);
    std::vector<float> l(1024), r(1024);
    k->rechne(l.data(), r.data(), 1024);
    const size_t n = qiv::allokzaehler::zaehle([&] {
        for (int j = 0; j < 10; ++j)
            an(*k, 36 + 4 * j);
        for (int b = 0; b < 120; ++b) {
            if (b == 20)
                k->setzeParam(pHold, 1.0f);
            if (b == 40)
                k->setzeParam(pFocusWin, 3);
            if (b == 60)
                k->setzeParam(pTameWin, 2);
            if (b == 70)
                k->setzeParam(pFltMode, 7);
            if (b % 10 == 0) {
                Tonart t;
                t.stepCount = 5 + b % 7;
                k->reicheTonart(t); // staged before, taken inside the render
            }
            if (b == 90) {
                UiCmd c{1, 70, 0.9f};
                k->pushUiCmd(c);
            }
            k->rechne(l.data(), r.data(), b % 3 == 0 ? 1024 : 333);
        }
    });
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(k->stageA.fftSize, 8192);
}

TEST(HettleRender, PlaysAUserSourceFromASample)
{
    // A bright saw at 220 Hz against the built-in first source.
    std::vector<float> x(48000);
    for (size_t i = 0; i < x.size(); ++i) {
        double v = 0;
        for (int h = 1; h <= 30; ++h)
            v += std::sin(2 * kPi * 220.0 * h * i / 48000.0) / h;
        x[i] = (float)(0.4 * v);
    }
    const HettleDNA quelle = extractSampleDNA(x.data(), (int)x.size(), 48000.0, "SAW");
    ASSERT_TRUE(quelle.valid);
    auto mit = [&](int source) {
        auto k = neu();
        k->setzeUserDNA(quelle);
        k->setzeParam(pSource, (float)source);
        an(*k, 45);
        Stereo s = spiele(*k, 9600);
        return std::make_pair(s, k->leseAnzeige());
    };
    const auto [eigen, anzeige] = mit(6);
    const auto [eingebaut, anzeige0] = mit(0);
    EXPECT_GT(spitze(eigen.l), 0.01f);
    for (float v : eigen.l)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NE(eigen.l, eingebaut.l);
    // The display's envelope bands come from the user source.
    auto k = neu();
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(anzeige.ceps[i],
                    k->evalCepstralGain(quelle, 60.0f * std::pow(233.33333f, i / 31.0f), k->leseParam(pShift),
                                        k->leseParam(pFormant), 440.0f * std::pow(2.0f, -9.0f / 12.0f)),
                    1e-5f)
            << i;
}
