// The converted rendering path: latencies, event timing at 48 kHz, the soft
// limit, the effect delay, and that nothing grows or hangs on the audio thread.
#include "Umsetzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using qivvst::Umsetzer;

namespace {

struct Ev {
    // Tests fill these in order, so Ev{62, 1} is a note-on at frame 62 of the block. Kind 0 is a
    // note-off and kind 3 a key change, which has its value in hoehe.
    int32_t versatz = 0, art = 1, hoehe = 60, staerke = 100, kanal = 0;
    // Stays 0 in the events handed in; the converter works the time out from the offset and the
    // frame count, and the kernel receives the result.
    int64_t zeit48 = 0;
    float wert = 0;
};

// A kernel stand-in: outputs `pegel` once a note-on arrived (a step), records the
// sizes it was asked for and the events it got; as an effect it passes input on
// plus `pegel`.
struct Kern : Umsetzer::Ziel {
    float pegel = 0.0f;
    // The level being rendered now. Effect tests may set it directly to make the kernel add a
    // constant without any note.
    float an = 0.0f;
    bool effekt = false;
    int groesstes = 0;
    int64_t gerechnet = 0;
    std::vector<Umsetzer::Ereignis> bekommen;
    // Runs parallel to bekommen: entry i is the number of frames rendered before event i arrived.
    std::vector<int64_t> beiUhr;
    void rechne(float* l, float* r, int n) override
    {
        groesstes = std::max(groesstes, n);
        for (int i = 0; i < n; ++i) {
            // An effect finds its input in the buffers and adds to it. An instrument must
            // overwrite them, since their earlier contents are not its own.
            l[i] = (effekt ? l[i] : 0.0f) + an;
            r[i] = (effekt ? r[i] : 0.0f) + an;
        }
        gerechnet += n;
    }
    void abgabe(const Umsetzer::Ereignis& e) override
    {
        bekommen.push_back(e);
        beiUhr.push_back(gerechnet);
        if (e.art == 1)
            an = pegel;
        if (e.art == 0)
            an = 0;
    }
};

} // namespace

TEST(Umsetzer, DirectOnlyWithinHalfAHertz)
{
    // The distance from 48000 must be below 0.5, so 48000.49 runs direct and 48000.5 is converted.
    const std::pair<double, bool> faelle[] = {
        {48000.0, true}, {48000.4, true}, {48000.49, true}, {47999.51, true},
        {48000.5, false}, {47999.5, false}, {44100.0, false}, {96000.0, false},
        {8000.0, false}, {768000.0, false},
        // No converter serves rates outside 8-768 kHz: such devices run direct at 48 kHz.
        {4000.0, true}, {7999.9, true}, {768000.1, true}, {0.0, true}, {-48000.0, true}, {std::nan(""), true},
    };
    for (auto [rate, direkt] : faelle) {
        EXPECT_EQ(Umsetzer::direkt(rate), direkt) << rate;
        const bool imBereich = std::isfinite(rate) && rate >= 8000.0 && rate <= 768000.0;
        // A usable rate comes back unrounded, 48000.4 included although it runs direct. Only rates
        // out of range or not finite are replaced by 48000.
        EXPECT_EQ(Umsetzer::wirksameRate(rate), imBereich ? rate : 48000.0) << rate;
    }
}

TEST(Umsetzer, LatencyAndDelayPerRate)
{
    struct Fall {
        double rate;
        int instrument, verzug, effekt, puffer;
    };
    // latenz counts host frames and ereignisVerzug kernel frames. 51 frames at 44100 Hz are 55.5
    // at 48 kHz, which gives 56; 105 frames at 96 kHz are 52.5, which gives 53.
    for (const Fall& f : {Fall{44100, 51, 56, 69, 568}, Fall{96000, 105, 53, 138, 266}}) {
        Umsetzer i, e;
        i.vorbereiten(f.rate, true);
        e.vorbereiten(f.rate, false);
        EXPECT_EQ(i.latenz(), f.instrument) << f.rate;
        EXPECT_EQ(i.ereignisVerzug(), f.verzug) << f.rate;
        EXPECT_EQ(e.latenz(), f.effekt) << f.rate;
        EXPECT_EQ(i.ausgabePufferLaenge(), f.puffer) << f.rate;
    }
}

TEST(Umsetzer, InstrumentEventsLandAtTheirTimeAndOutputIsLateByTheLatency)
{
    for (double rate : {44100.0, 96000.0, 32000.0}) {
        Umsetzer u;
        u.vorbereiten(rate, true);
        Kern k;
        k.pegel = 0.5f;
        // Frame 1234 lies in the block from 1200 to 1499, so the event is handed over with offset
        // 34.
        const int n = 300, s = 1234; // note-on in the fifth block
        std::vector<float> l(n), r(n), alles;
        int64_t zaehler = 0;
        for (int b = 0; b < 12; ++b) {
            std::vector<Ev> ev;
            if (zaehler <= s && s < zaehler + n)
                ev.push_back(Ev{int32_t(s - zaehler)});
            u.instrument(ev.data(), int(ev.size()), zaehler, l.data(), r.data(), n, k);
            alles.insert(alles.end(), l.begin(), l.end());
            zaehler += n;
        }
        // Quanta run together only where no event falls between them.
        EXPECT_LE(k.groesstes, Umsetzer::kMeisteQuanten * Umsetzer::kQuantum);
        ASSERT_EQ(k.bekommen.size(), 1u);
        // At 44100 Hz the note falls on 1234 * 48000 / 44100 = 1343 after rounding, and the delay
        // of 56 moves it to kernel frame 1399.
        const int64_t t = std::llround(s * 48000.0 / rate) + u.ereignisVerzug();
        EXPECT_EQ(k.bekommen[0].zeit48, t);
        EXPECT_EQ(k.beiUhr[0], t) << "the kernel had rendered exactly up to the event";
        // The step crosses half its height at the note's host time plus the
        // latency; the whole-sample event delay can add up to one kernel sample.
        size_t kreuz = 0;
        // The step goes from 0 to 0.5, so 0.25 is half its height; the converter's filter rises
        // through that point at the moment of the step.
        while (kreuz < alles.size() && alles[kreuz] < 0.25f)
            ++kreuz;
        EXPECT_GE(double(kreuz), double(s + u.latenz()) - 1.0) << rate;
        // At 44100 Hz with latency 51 the crossing has to lie between frames 1284 and about
        // 1286.9.
        EXPECT_LE(double(kreuz), double(s + u.latenz()) + rate / 48000.0 + 1.0) << rate;
    }
}

TEST(Umsetzer, SoftLimitKeepsConvertedInstrumentsBelowOne)
{
    for (float pegel : {2.0f, -2.0f, 0.9f}) {
        Umsetzer u;
        u.vorbereiten(44100, true);
        Kern k;
        k.pegel = pegel;
        std::vector<float> l(512), r(512);
        Ev an{0};
        u.instrument(&an, 1, 0, l.data(), r.data(), 512, k);
        // Six more blocks without events let the filter settle, so l ends up holding a steady
        // level and not the attack.
        for (int b = 0; b < 6; ++b)
            u.instrument<Ev>(nullptr, 0, 512 * (b + 1), l.data(), r.data(), 512, k);
        // Levels up to 0.95 pass unchanged, as 0.9 does here. For 2.0 the excess of 1.05 times 20
        // gives tanh(21), practically 1, so the result comes very close to 1. The sign is put back
        // at the end.
        const float soll = std::fabs(pegel) > 0.95f ? std::copysign(0.95f + 0.05f * std::tanh((std::fabs(pegel) - 0.95f) * 20.0f), pegel) : pegel;
        EXPECT_NEAR(l[400], soll, 2e-4) << pegel;
        for (float x : l)
            EXPECT_LE(std::fabs(x), 1.0f);
    }
    EXPECT_FLOAT_EQ(Umsetzer::weichBegrenzt(2.0f), 0.95f + 0.05f * std::tanh(21.0f));
    EXPECT_FLOAT_EQ(Umsetzer::weichBegrenzt(-2.0f), -(0.95f + 0.05f * std::tanh(21.0f)));
    EXPECT_EQ(Umsetzer::weichBegrenzt(0.95f), 0.95f);
    // However large the input, tanh does not exceed 1, so the sum of 0.95 and 0.05 is the ceiling.
    EXPECT_LE(Umsetzer::weichBegrenzt(1e30f), 1.0f);
}

// A square wave clipped just below full scale rings over it in the output
// converter; the effect path bends it back below 1 as the instrument path does.
TEST(Umsetzer, SoftLimitKeepsConvertedEffectsBelowOne)
{
    for (double rate : {44100.0, 96000.0}) {
        Umsetzer u;
        u.vorbereiten(rate, false);
        Kern k;
        k.effekt = true;
        float spitze = 0.0f;
        for (int b = 0; b < 40; ++b) {
            std::vector<float> l(512), r(512);
            // The phase is taken from the running frame number, so the wave goes on across block
            // borders without an extra jump.
            for (int i = 0; i < 512; ++i)
                l[size_t(i)] = r[size_t(i)] = ((b * 512 + i) / 50) % 2 ? 0.99f : -0.99f;
            u.effekt<Ev>(nullptr, 0, 512 * b, l.data(), r.data(), 512, k);
            for (float x : l)
                spitze = std::max(spitze, std::fabs(x));
        }
        // Even the flat parts at 0.99 lie above the knee and are bent to about 0.983. The lower
        // bound shows that the wave came through at all and was not simply turned down.
        EXPECT_GT(spitze, 0.95f) << rate;
        EXPECT_LE(spitze, 1.0f) << rate;
    }
}

TEST(Umsetzer, EffectDelaysByExactlyItsLatencyAlsoAfterReset)
{
    for (double rate : {44100.0, 96000.0}) {
        Umsetzer u;
        u.vorbereiten(rate, false);
        Kern k;
        k.effekt = true;
        k.an = 0.5f; // every processed frame is non-zero, below the soft limit
        // The second pass counts frames from 0 again, so after the reset the same leading silence
        // must appear, with nothing left over from the first pass.
        for (int durchgang = 0; durchgang < 2; ++durchgang) {
            std::vector<float> alles;
            for (int b = 0; b < 4; ++b) {
                // The input is silent, so the first non-zero output frame marks exactly where the
                // kernel's first frame arrives.
                std::vector<float> l(256, 0.0f), r(256, 0.0f);
                u.effekt<Ev>(nullptr, 0, 256 * b, l.data(), r.data(), 256, k);
                alles.insert(alles.end(), l.begin(), l.end());
            }
            const int lat = u.latenz();
            for (int i = 0; i < lat; ++i)
                ASSERT_EQ(alles[size_t(i)], 0.0f) << rate << " frame " << i;
            EXPECT_NE(alles[size_t(lat)], 0.0f) << rate;
            // 200 frames past the start the filter has settled on the constant 0.5.
            EXPECT_NEAR(alles[size_t(lat) + 200], 0.5f, 1e-3);
            u.zuruecksetzen();
        }
    }
}

TEST(Umsetzer, EffectPassesASineDelayedByTheLatency)
{
    Umsetzer u;
    u.vorbereiten(44100, false);
    Kern k;
    k.effekt = true;
    const double f = 1000;
    std::vector<float> ein(44100), aus;
    for (size_t i = 0; i < ein.size(); ++i)
        ein[i] = float(0.5 * std::sin(2 * M_PI * f * double(i) / 44100));
    // 441 frames divide the second of input into exactly 100 blocks, so no remainder is lost at
    // the end.
    for (size_t p = 0; p + 441 <= ein.size(); p += 441) {
        std::vector<float> l(ein.begin() + long(p), ein.begin() + long(p) + 441), r = l;
        u.effekt<Ev>(nullptr, 0, int64_t(p), l.data(), r.data(), 441, k);
        aus.insert(aus.end(), l.begin(), l.end());
    }
    double schlimmst = 0;
    // Skips the start-up, then sets each output frame against the input frame that lies latenz()
    // frames earlier.
    for (size_t i = 2000; i < aus.size(); ++i)
        schlimmst = std::max(schlimmst, double(std::fabs(aus[i] - ein[i - size_t(u.latenz())])));
    EXPECT_LT(schlimmst, 5e-3) << "after input and output converters";
}

TEST(Umsetzer, EffectKeyEventsApplyOnQuantumBoundaries)
{
    Umsetzer u;
    u.vorbereiten(44100, false);
    Kern k;
    k.effekt = true;
    std::vector<float> l(512), r(512);
    u.effekt<Ev>(nullptr, 0, 0, l.data(), r.data(), 512, k);
    Ev taste{300, 3, 7};
    u.effekt(&taste, 1, 512, l.data(), r.data(), 512, k);
    ASSERT_EQ(k.bekommen.size(), 1u);
    // Host frame 812 becomes 884 at 48 kHz. With 18 for halb, as the resampler tests expect from
    // 44100 to 48000, the key change is due at 866. The instrument's event delay plays no part
    // here.
    const int64_t t = std::llround((512 + 300) * 48000.0 / 44100) - u.eingangsWandler().halb;
    EXPECT_EQ(k.bekommen[0].zeit48, t);
    // The three checks together say that the event arrives at the start of the quantum that
    // contains t: on a multiple of kQuantum, not after t, and less than one quantum before it.
    EXPECT_EQ(k.beiUhr[0] % Umsetzer::kQuantum, 0);
    EXPECT_LE(k.beiUhr[0], t);
    EXPECT_GT(k.beiUhr[0] + Umsetzer::kQuantum, t);
}

TEST(Umsetzer, NonFiniteKernelOutputNeverReachesTheHost)
{
    struct Kaputt : Umsetzer::Ziel {
        void rechne(float* l, float* r, int n) override
        {
            // Produces both kinds of bad value, because limiting alone is not enough: NaN fails
            // every comparison and would slip past a plain bound check.
            for (int i = 0; i < n; ++i)
                l[i] = r[i] = (i % 3) ? NAN : INFINITY;
        }
        void abgabe(const Umsetzer::Ereignis&) override {}
    } k;
    for (bool instrument : {true, false}) {
        Umsetzer u;
        u.vorbereiten(96000, instrument);
        std::vector<float> l(512, 0.25f), r(512, 0.25f);
        for (int b = 0; b < 4; ++b) {
            if (instrument)
                u.instrument<Ev>(nullptr, 0, 512 * b, l.data(), r.data(), 512, k);
            else
                u.effekt<Ev>(nullptr, 0, 512 * b, l.data(), r.data(), 512, k);
            for (float x : l)
                ASSERT_TRUE(std::isfinite(x));
        }
    }
}

TEST(Umsetzer, PendingEventsStayBoundedUnderSteadyMidi)
{
    // A note at the very end of every block is always still ahead of the engine
    // when the block ends; the pending list must not pile up.
    Umsetzer u;
    u.vorbereiten(44100, true);
    Kern k;
    std::vector<float> l(64), r(64);
    for (int b = 0; b < 20000; ++b) {
        // Note-on and note-off sit on the last two frames of the 64-frame block, so their delayed
        // times fall into a later one.
        Ev e[2] = {Ev{62, 1}, Ev{63, 0}};
        u.instrument(e, 2, int64_t(b) * 64, l.data(), r.data(), 64, k);
        ASSERT_LE(u.offeneEreignisse(), 8);
    }
    // 40000 events go in and only a few may still be waiting at the end, so a much smaller number
    // would mean events were dropped to keep the list short.
    EXPECT_GT(k.bekommen.size(), 39000u);
    for (size_t i = 1; i < k.bekommen.size(); ++i)
        ASSERT_LE(k.bekommen[i - 1].zeit48, k.bekommen[i].zeit48);
}

TEST(Umsetzer, OddBlockSizesAndRatesKeepTheStream)
{
    // Whatever the host block size, the instrument delivers one host frame per
    // frame asked for and keeps its latency.
    for (double rate : {22050.0, 44100.0, 88200.0, 192000.0, 48000.5}) {
        Umsetzer u;
        u.vorbereiten(rate, true);
        Kern k;
        k.pegel = 0.5f;
        Ev an{0};
        std::vector<float> l(1500), r(1500), alles;
        int64_t z = 0;
        // The sizes run from a single frame to the full 1500 and add up to 2931 frames per round,
        // 17586 in all.
        const int groessen[] = {1, 7, 1500, 333, 64, 1024, 2};
        for (int runde = 0; runde < 6; ++runde)
            for (int n : groessen) {
                // Only the very first call, one frame long, carries the note-on. Everything after
                // it has to come from state kept between calls.
                u.instrument(z == 0 ? &an : nullptr, z == 0 ? 1 : 0, z, l.data(), r.data(), n, k);
                // The buffers hold 1500 frames, but only the first n belong to this call.
                alles.insert(alles.end(), l.begin(), l.begin() + n);
                z += n;
            }
        size_t kreuz = 0;
        while (kreuz < alles.size() && alles[kreuz] < 0.25f)
            ++kreuz;
        // The note starts at host frame 0, so the step has to cross half its height at the latency
        // itself.
        EXPECT_GE(double(kreuz), double(u.latenz()) - 1.0) << rate;
        EXPECT_LE(double(kreuz), double(u.latenz()) + rate / 48000.0 + 1.0) << rate;
        EXPECT_NEAR(alles.back(), 0.5f, 1e-3) << rate;
    }
}

TEST(Umsetzer, ImpossibleRatesStaySmallAndSafe)
{
    // Values far outside the range and values that are not finite must not set the size of buffers
    // or filter tables, which the two limits below check.
    for (double rate : {1.0, 100.0, 1e9, -5.0, double(NAN), double(INFINITY)}) {
        Umsetzer u;
        u.vorbereiten(rate, true);
        EXPECT_LT(u.ausgabePufferLaenge(), 4000) << rate;
        EXPECT_LT(u.ausgangsWandler().tabelle.size(), 200000u) << rate;
        Kern k;
        std::vector<float> l(512), r(512);
        u.instrument<Ev>(nullptr, 0, 0, l.data(), r.data(), 512, k);
    }
}

TEST(Umsetzer, EventsKeepTheirOrderAtEqualTimes)
{
    // A key change merged ahead of a note at the same offset reaches the kernel
    // first, across the 48 kHz conversion too.
    Umsetzer u;
    u.vorbereiten(44100, true);
    Kern k;
    std::vector<float> l(512), r(512);
    // All three share offset 100 and therefore the kernel time 109 + 56 = 165, so nothing but the
    // order they were handed in can decide which comes first.
    Ev e[3] = {Ev{100, 3, 5}, Ev{100, 1, 60}, Ev{100, 0, 60}};
    u.instrument(e, 3, 0, l.data(), r.data(), 512, k);
    u.instrument<Ev>(nullptr, 0, 512, l.data(), r.data(), 512, k);
    ASSERT_EQ(k.bekommen.size(), 3u);
    EXPECT_EQ(k.bekommen[0].art, 3);
    EXPECT_EQ(k.bekommen[0].hoehe, 5);
    EXPECT_EQ(k.bekommen[1].art, 1);
    EXPECT_EQ(k.bekommen[2].art, 0);
    // Equal frame counts show that the kernel rendered nothing between the first and the last of
    // the three.
    EXPECT_EQ(k.beiUhr[0], k.beiUhr[2]);
}

TEST(Umsetzer, QuantaRunTogetherGiveTheSameSoundAndEventTimes)
{
    for (double rate : {44100.0, 96000.0, 32000.0}) {
        for (bool effekt : {false, true}) {
            Umsetzer zusammen, einzeln;
            zusammen.vorbereiten(rate, !effekt);
            einzeln.vorbereiten(rate, !effekt);
            // Limits this converter to one quantum per kernel call, which makes it the reference
            // for the one that may join several.
            einzeln.einzeln();
            Kern a, b;
            a.pegel = b.pegel = 0.5f;
            a.effekt = b.effekt = effekt;
            std::vector<float> al, ar, bl, br;
            int64_t zaehler = 0;
            const int groessen[] = {512, 100, 1, 777, 64, 2048, 333};
            for (int block = 0; block < 21; ++block) {
                const int n = groessen[block % 7];
                std::vector<Ev> ev;
                // Every third block has no events, which leaves room for joined quanta. Offsets
                // wrap at the block length and need not rise: block 1 with 100 frames gets 31, 28
                // and 25.
                for (int k = 0; k < 3 && block % 3 != 2; ++k)
                    ev.push_back(Ev{int32_t((k * 97 + block * 31) % n), effekt ? 3 : (k + block) % 2});
                std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i)
                    l[size_t(i)] = r[size_t(i)] = float(std::sin(double(zaehler + i) * 0.01));
                // Copied before either converter runs, because both write their output over the
                // input.
                std::vector<float> l2 = l, r2 = r;
                if (effekt) {
                    zusammen.effekt(ev.data(), int(ev.size()), zaehler, l.data(), r.data(), n, a);
                    einzeln.effekt(ev.data(), int(ev.size()), zaehler, l2.data(), r2.data(), n, b);
                } else {
                    zusammen.instrument(ev.data(), int(ev.size()), zaehler, l.data(), r.data(), n, a);
                    einzeln.instrument(ev.data(), int(ev.size()), zaehler, l2.data(), r2.data(), n, b);
                }
                al.insert(al.end(), l.begin(), l.end());
                bl.insert(bl.end(), l2.begin(), l2.end());
                ar.insert(ar.end(), r.begin(), r.end());
                br.insert(br.end(), r2.begin(), r2.end());
                zaehler += n;
            }
            EXPECT_EQ(b.groesstes, Umsetzer::kQuantum);
            // Without this check the comparison would also pass if quanta were never joined at
            // all.
            EXPECT_GT(a.groesstes, Umsetzer::kQuantum) << rate << " " << effekt;
            // Both kernels must have rendered the same number of frames before each event, so
            // joining stops wherever an event is due.
            EXPECT_EQ(a.beiUhr, b.beiUhr) << rate << " " << effekt;
            EXPECT_EQ(a.gerechnet, b.gerechnet) << rate << " " << effekt;
            ASSERT_EQ(al.size(), bl.size());
            size_t anders = 0;
            // The samples have to be identical and not just close, since joining only changes how
            // many frames a kernel call covers.
            for (size_t i = 0; i < al.size(); ++i)
                anders += (al[i] != bl[i]) + (ar[i] != br[i]);
            EXPECT_EQ(anders, 0u) << rate << " " << effekt;
        }
    }
}
