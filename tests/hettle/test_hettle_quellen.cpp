// Sources: the built-in fingerprints, the analysis of samples and the
// hand-over of a user source to the audio thread.
#include "Allokzaehler.h"
#include "HettleKern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace qivhettle;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A decaying harmonic tone: partials 1..12 with falling levels.
std::vector<float> ton(double hz, double rate, double sekunden)
{
    // The length is cut to whole samples: 0.5 s at 48000 gives 24000.
    std::vector<float> x((size_t)(rate * sekunden));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = i / rate;
        double v = 0;
        // Level 1/h gives harmonic 2 half the strength of harmonic 1, which the pitch test relies
        // on.
        for (int h = 1; h <= 12; ++h)
            v += std::sin(2 * kPi * hz * h * t) / h;
        // The factor 0.5 keeps the summed partials below full scale. The decay is slow, leaving
        // about 67 % after one second.
        x[i] = (float)(0.5 * v * std::exp(-0.4 * t));
    }
    return x;
}

// Equality here is bit for bit over the float block, plus flag and name. Two records with the same
// sound data but different names are therefore not equal.
bool gleich(const HettleDNA& a, const HettleDNA& b)
{
    return a.valid == b.valid && a.name == b.name
           && std::memcmp(a.block(), b.block(), sizeof(float) * kDnaFloats) == 0;
}

// Runs n blocks of 32 frames and discards the audio. The tests call it to reach a block start,
// where a staged source is taken over; n = 1 gives exactly one attempt.
void bloecke(HettleKern& k, int n)
{
    float l[32], r[32];
    for (int i = 0; i < n; ++i)
        k.rechne(l, r, 32);
}

} // namespace

TEST(HettleQuellen, UnusableInputGivesTheDefaultRecord)
{
    const float wenig[63] = {0.5f};
    std::vector<float> lang(4800, 0.3f);
    struct Fall { const float* x; int n; double rate; std::string name; std::string erwartet; };
    // The cases cover a null pointer despite a count of 4800, 63 samples, a rate of 1000 and a
    // rate that is not a number. The names "snare", "x" and "y" must survive although the audio is
    // rejected.
    const Fall faelle[] = {
        {nullptr, 4800, 48000.0, "snare", "snare"},
        {wenig, 63, 48000.0, "", "USER"},
        {lang.data(), 4800, 1000.0, "x", "x"},
        {lang.data(), 4800, std::nan(""), "y", "y"},
    };
    for (const auto& f : faelle) {
        const HettleDNA d = extractSampleDNA(f.x, f.n, f.rate, f.name);
        // The default record counts as valid, so it can be staged like an analysed one. The
        // hand-over tests below use that to get a source without any audio.
        EXPECT_TRUE(d.valid);
        EXPECT_EQ(d.name, f.erwartet);
        EXPECT_EQ(d.baseHz, 110.0f);
        for (float v : d.bandEnv)
            EXPECT_EQ(v, 0.85f);
        for (int p = 0; p < 64; ++p) {
            EXPECT_EQ(d.partialDetune[p], 0.0f);
            for (int f2 = 0; f2 < 8; ++f2)
                EXPECT_EQ(d.partialAmp[f2][p], 0.0f);
        }
        for (float v : d.attackWave)
            EXPECT_EQ(v, 0.0f);
    }
}

TEST(HettleQuellen, DamagedInputGivesFiniteSources)
{
    auto x = ton(180.0, 48000.0, 0.5);
    auto kaputt = x;
    // Replaces 24 of the 24000 samples, at 100, 1097, 2094 and so on, alternating between infinity
    // and NaN.
    for (size_t i = 100; i < kaputt.size(); i += 997)
        kaputt[i] = (i / 997) % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    struct Fall { const std::vector<float>* s; double rate; };
    // The damaged tone runs at a normal rate; the intact tone runs at absurd rates, so samples and
    // rate are tested separately.
    for (const Fall f : {Fall{&kaputt, 48000.0}, Fall{&x, 1e12}, Fall{&x, std::numeric_limits<double>::infinity()}}) {
        const HettleDNA d = extractSampleDNA(f.s->data(), (int)f.s->size(), f.rate, "X");
        for (int i = 0; i < kDnaFloats; ++i)
            ASSERT_TRUE(std::isfinite(d.block()[i])) << f.rate << " float " << i;
        EXPECT_GE(d.baseHz, 45.0f);
        EXPECT_LE(d.baseHz, 600.0f);
    }
    // Finite output alone would also be met by the default record with its 110 Hz. Finding 180 Hz
    // shows that the intact samples are still analysed.
    const HettleDNA d = extractSampleDNA(kaputt.data(), (int)kaputt.size(), 48000.0, "X");
    EXPECT_NEAR(d.baseHz, 180.0f, 4.0f);
}

TEST(HettleQuellen, SilenceGivesTheFloorAndBinFour)
{
    std::vector<float> still(48000, 0.0f);
    const HettleDNA d = extractSampleDNA(still.data(), (int)still.size(), 48000.0, "SILENT");
    // Bin 4 on a grid of 23.4375 Hz (48000 / 2048) is 93.75 Hz. Silence must land there exactly,
    // and not on the default 110 Hz, because it is analysed and not rejected.
    EXPECT_EQ(d.baseHz, 93.75f);
    for (int f = 0; f < 8; ++f)
        for (int p = 0; p < 64; ++p)
            ASSERT_EQ(d.partialAmp[f][p], 0.002f) << f << " " << p;
    for (float v : d.bandEnv)
        EXPECT_NEAR(v, 1.0f, 0.05f);
}

TEST(HettleQuellen, HarmonicSamplesAtBothRatesFindTheirPitch)
{
    for (double rate : {44100.0, 48000.0})
        for (double hz : {110.0, 220.0}) {
            const auto x = ton(hz, rate, 1.0);
            const HettleDNA d = extractSampleDNA(x.data(), (int)x.size(), rate, "TONE");
            // The tolerance of 4 Hz is much finer than the 23.4375 Hz grid, so the nearest bin
            // alone is not enough: 110 Hz lies between bins at 93.75 and 117.1875.
            EXPECT_NEAR(d.baseHz, hz, 4.0) << rate << " " << hz;
            // Partial 0 is harmonic 2, which the tone has at half the level of 1.
            EXPECT_GT(d.partialAmp[0][0], d.partialAmp[0][10]) << rate << " " << hz;
            // Harmonics 2..6 (whose search windows of ±8 % miss the neighbours)
            // deviate from baseHz·h by the pitch error and the bin grid at most.
            const float tonFehler = std::fabs(d.baseHz / (float)hz - 1.0f);
            for (int p = 0; p <= 4; ++p) {
                // c is the expected position of the harmonic in bins, and the same bin width
                // applies at both rates. With baseHz 110, harmonic 2 lies at 9.39 and harmonic 6
                // at 28.16.
                const float c = d.baseHz * partialHarmonicNumber(p) / 23.4375f;
                // An offset of 0.6 bin weighs more at low c. Without pitch error the limit is
                // about 0.066 for harmonic 2 and 0.023 for harmonic 6 at 110 Hz.
                EXPECT_LT(std::fabs(d.partialDetune[p]), 0.6f / c + tonFehler + 0.002f) << rate << " " << hz << " " << p;
            }
            float peak = 0;
            for (float v : d.attackWave)
                peak = std::max(peak, std::fabs(v));
            // Rules out an all-zero attack, as in the default record, which would pass the next
            // check too.
            EXPECT_GT(peak, 0.1f);
            EXPECT_EQ(d.attackWave[0], 0.0f); // faded in
        }
}

TEST(HettleQuellen, LongFilesUseTheirFirstThreeSeconds)
{
    auto x = ton(150.0, 44100.0, 10.0);
    // Overwrites everything from sample 132300 on, so any use of the tail would change the first
    // record.
    for (size_t i = 3 * 44100; i < x.size(); ++i)
        x[i] = (i % 7 == 0) ? 1.0f : -0.3f; // loud and different after 3 s
    const HettleDNA lang = extractSampleDNA(x.data(), (int)x.size(), 44100.0, "LONG");
    // Both calls pass the same name because gleich compares it as well.
    const HettleDNA kurz = extractSampleDNA(x.data(), 3 * 44100, 44100.0, "LONG");
    EXPECT_TRUE(gleich(lang, kurz));
    // Two default records would also be equal; the pitch shows that the tone was analysed.
    EXPECT_NEAR(lang.baseHz, 150.0f, 4.0f);
}

TEST(HettleQuellen, BuiltInSources)
{
    auto k = std::make_unique<HettleKern>();
    const char* namen[6] = {"OIL DRUM", "DJENT", "THROAT", "AMEN", "IRON", "PLASMA"};
    for (int s = 0; s < 6; ++s) {
        const HettleDNA& d = k->dna[s];
        EXPECT_TRUE(d.valid);
        EXPECT_EQ(d.name, namen[s]);
        EXPECT_EQ(d.baseHz, 65.41f);
        for (float v : d.bandEnv) {
            EXPECT_GE(v, 0.2f);
            EXPECT_LE(v, 1.95f);
        }
        for (int f = 0; f < 8; ++f) {
            // Each of the eight frames must have unit energy. If all 64 partials were equally
            // strong, each would be 0.125, since 64 times 0.015625 is 1.
            double e = 0;
            for (int p = 0; p < 64; ++p)
                e += (double)d.partialAmp[f][p] * d.partialAmp[f][p];
            EXPECT_NEAR(e, 1.0, 1e-4) << s << " " << f;
        }
        EXPECT_EQ(d.attackWave[0], 0.0f);
        EXPECT_NEAR(d.attackWave[1023], 0.0f, 1e-3f);
        // Compares with the earlier sources only, so each of the 15 pairs is checked once.
        for (int t = 0; t < s; ++t)
            EXPECT_FALSE(std::memcmp(d.attackWave, k->dna[t].attackWave, sizeof d.attackWave) == 0) << s << " " << t;
    }
    for (int p = 0; p < 64; ++p) {
        const int h = partialHarmonicNumber(p);
        // Source 4 detunes by parity: odd harmonics up by 0.01, even ones down by 0.007. Partial 0
        // is harmonic 2 and so gets -0.007.
        EXPECT_EQ(k->dna[4].partialDetune[p], h % 2 ? 0.01f : -0.007f) << h;
        // The detune of source 1 reaches 0.03 at harmonic 18 and stays there; below that it must
        // be strictly smaller.
        if (h >= 18) {
            EXPECT_EQ(k->dna[1].partialDetune[p], 0.03f) << h;
        } else {
            EXPECT_LT(k->dna[1].partialDetune[p], 0.03f) << h;
        }
    }
    // The user slot starts as an invalid copy of source 0.
    EXPECT_FALSE(k->userDna.valid);
    EXPECT_EQ(k->userDna.name, "DROP WAV");
    EXPECT_EQ(std::memcmp(k->userDna.block(), k->dna[0].block(), sizeof(float) * kDnaFloats), 0);
    EXPECT_TRUE(gleich(k->userDna, k->pendingUserDna));
    // Built-in sources are the same in every engine.
    auto k2 = std::make_unique<HettleKern>();
    for (int s = 0; s < 6; ++s)
        EXPECT_TRUE(gleich(k->dna[s], k2->dna[s])) << s;
}

TEST(HettleQuellen, UserSourceChangesOnlyAtTheNextBlock)
{
    auto k = std::make_unique<HettleKern>();
    const auto x = ton(220.0, 48000.0, 0.5);
    HettleDNA d = extractSampleDNA(x.data(), (int)x.size(), 48000.0, "a rather long sample name beyond short storage");
    d.valid = false; // staging marks it valid whatever it says
    // A copy of the live slot from before staging, to show that setzeUserDNA leaves it untouched.
    const HettleDNA alt = k->userDna;
    k->setzeUserDNA(d);
    EXPECT_TRUE(gleich(k->userDna, alt));
    // Status and text change at staging already, before any block has run.
    EXPECT_EQ(k->loadStatus.load(), 2);
    EXPECT_EQ(k->loadText, d.name);
    bloecke(*k, 1);
    // Flag, name and block are checked one by one: gleich against d would fail, because d.valid
    // was set to false above.
    EXPECT_TRUE(k->userDna.valid);
    EXPECT_EQ(k->userDna.name, d.name);
    EXPECT_EQ(std::memcmp(k->userDna.block(), d.block(), sizeof(float) * kDnaFloats), 0);
    EXPECT_FALSE(k->userDnaPending.load());
}

TEST(HettleQuellen, BusyMutexDefersTheHandOverByOneBlock)
{
    auto k = std::make_unique<HettleKern>();
    k->setzeUserDNA(extractSampleDNA(nullptr, 0, 48000.0, "DEFERRED"));
    std::mutex m;
    std::condition_variable cv;
    bool gesperrt = false, los = false;
    // Holds dnaMutex until los is set. The wait on cv gives up only m, so dnaMutex stays locked
    // throughout.
    std::thread halter([&] {
        std::lock_guard<std::mutex> dna(k->dnaMutex);
        std::unique_lock<std::mutex> l(m);
        gesperrt = true;
        cv.notify_all();
        cv.wait(l, [&] { return los; });
    });
    {
        // The block below must not start before dnaMutex is really held. The predicate also covers
        // a notification sent before this wait began.
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return gesperrt; });
    }
    const auto start = std::chrono::steady_clock::now();
    bloecke(*k, 1);
    // A kernel that waited for dnaMutex would hang here, since los is set only further down on
    // this same thread.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)); // did not wait
    EXPECT_EQ(k->userDna.name, "DROP WAV");
    // The flag must stay set, or the next block would not know that a source is still waiting.
    EXPECT_TRUE(k->userDnaPending.load());
    {
        std::lock_guard<std::mutex> l(m);
        los = true;
    }
    cv.notify_all();
    // Joining first guarantees that dnaMutex is free again, so the next block has no reason to
    // defer.
    halter.join();
    bloecke(*k, 1);
    EXPECT_EQ(k->userDna.name, "DEFERRED");
    EXPECT_TRUE(k->userDna.valid);
}

// The audio thread's block start, notes, bends, pressure and parameter writes
// allocate nothing, also while another thread keeps staging sources with long
// names.
TEST(HettleQuellen, HandOverAllocatesNothingWhileAnotherThreadStages)
{
    auto k = std::make_unique<HettleKern>();
    std::vector<HettleDNA> quellen;
    for (int i = 0; i < 4; ++i) {
        // The names are 20, 50, 80 and 110 characters of one letter each. With baseHz 100 to 103,
        // every name has its own number, so a mix of two sources can be recognised.
        quellen.push_back(extractSampleDNA(nullptr, 0, 48000.0, std::string(20 + 30 * i, (char)('A' + i))));
        quellen.back().baseHz = 100.0f + i;
    }
    std::atomic<bool> fertig{false};
    std::atomic<int> gestellt{0};
    std::thread lader([&] {
        for (int i = 0; i < 400; ++i) {
            k->setzeUserDNA(quellen[i % 4]);
            gestellt.fetch_add(1);
            std::this_thread::yield();
        }
        fertig.store(true);
    });
    size_t anzahl = 0;
    {
        // The sources and the thread are created before counting starts, so their allocations stay
        // out of the result.
        qiv::allokzaehler::Zaehlung z;
        float l[64], r[64];
        int i = 0;
        qivtarn::Note n;
        // The number of rounds depends on how long the other thread takes to stage its 400
        // sources.
        while (!fertig.load()) {
            k->rechne(l, r, 64);
            k->setzeParam(i % kAnzahlParam, 0.5f);
            n.art = (uint8_t)(i % 2 ? qivtarn::Note::Aus : qivtarn::Note::An);
            n.hoehe = (uint8_t)(40 + i % 24);
            n.staerke = 90;
            k->note(n);
            k->bendLaufend(n.hoehe, 1.5f);
            k->druckLaufend(n.hoehe, 0.4f);
            ++i;
        }
        // One more block after the last staging, still inside the counted section.
        k->rechne(l, r, 64);
        anzahl = z.anzahl();
    }
    lader.join();
    // The count is judged only if wirkt() returns true.
    if (qiv::allokzaehler::wirkt()) {
        EXPECT_EQ(anzahl, 0u);
    }
    // With the other thread joined nothing contends for the mutex, so this block takes over
    // whatever is still pending. The last index is 399 and 399 % 4 is 3: the 110-character name
    // with 103 Hz.
    bloecke(*k, 1);
    // The last staged source arrived whole: name and block belong together.
    EXPECT_EQ(k->userDna.name, quellen[399 % 4].name);
    EXPECT_EQ(k->userDna.baseHz, quellen[399 % 4].baseHz);
}
