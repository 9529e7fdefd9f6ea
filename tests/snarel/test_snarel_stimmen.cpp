// Snarel voices and output chain: stealing, cutoff limits, quick release,
// tempo-synced delay, effect layer, pump, clipper, rise, and sound from
// every preset.
#include "SnarelInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace snarel;

namespace {

// Plays the engine directly, without the kernel: voices are started by hand with stimmeStart, or
// the transport is run so that a preset plays its own pattern. The tests build prepared engines
// with neu, set parameters by their text id, render with rechne and then read voice state or
// measure the collected samples. Engines are not shared between tests, and a second one often
// serves as the reference. Times are converted at 48 samples per millisecond.
std::unique_ptr<SnarelInstrument> neu()
{
    auto e = macheSnarel();
    e->vorbereiten(1024);
    return e;
}

void setze(SnarelInstrument& e, const char* id, float v)
{
    // Looking the index up by id keeps these tests independent of the order of the parameters.
    e.setzeParam(e.paramIndex(id), v);
}

void rechne(SnarelInstrument& e, int samples, std::vector<float>* l = nullptr, std::vector<float>* r = nullptr)
{
    std::vector<float> a(512), b(512);
    // Renders in pieces of at most 512, within the prepared 1024; 960 samples become 512 and 448.
    // Output is appended to l and r, and without them the engine still advances.
    for (int s = 0; s < samples; s += 512) {
        const int n = std::min(512, samples - s);
        e.rechne(a.data(), b.data(), n);
        if (l) l->insert(l->end(), a.begin(), a.begin() + n);
        if (r) r->insert(r->end(), b.begin(), b.begin() + n);
    }
}

// Covers the half-open range from von up to but not including bis; bis must be larger than von,
// since their difference is the divisor.
double rms(const std::vector<float>& x, size_t von, size_t bis)
{
    double s = 0.0;
    for (size_t i = von; i < bis; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(bis - von));
}

} // namespace

TEST(SnarelStimmen, Die33VerdraengtLeisesteOderAusklingende)
{
    auto e = neu();
    // Free voices are handed out in ascending order and the return value is the index. The last
    // two arguments are the bend in cents and the cutoff factor.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(e->stimmeStart(220.0, 1, -1, 1, 1, 0, 1), i);
    rechne(*e, 480); // these 16 reach full level
    for (int i = 16; i < 32; ++i) EXPECT_EQ(e->stimmeStart(330.0, 1, -1, 1, 1, 0, 1), i);
    // None releasing: the quietest (the new ones, still at 0), lowest index first.
    EXPECT_EQ(e->stimmeStart(440.0, 1, -1, 1, 1, 0, 1), 16);
    // A releasing voice goes before any sounding one, however loud.
    auto f = neu();
    // Only 31 voices, so index 31 is still free: the next start must take it before any releasing
    // voice is cut off.
    for (int i = 0; i < 31; ++i) f->stimmeStart(220.0, 1, -1, 1, 1, 0, 1);
    rechne(*f, 480);
    f->alleLoslassen(false);
    EXPECT_EQ(f->stimmeStart(330.0, 1, -1, 1, 1, 0, 1), 31);
    // Now all 32 are in use. Voice 31 has only just started and is the quietest, yet one of the
    // releasing voices 0 to 30 has to give way.
    const int v = f->stimmeStart(440.0, 1, -1, 1, 1, 0, 1);
    EXPECT_LT(v, 31);
    EXPECT_EQ(f->stimme(v).phase, 0);
    EXPECT_NEAR(f->stimme(v).freq, 440.0, 1e-9);
    // A bend in cents moves the start frequency.
    EXPECT_NEAR(f->stimme(f->stimmeStart(440.0, 1, -1, 1, 1, 1200.0, 1)).freq, 880.0, 1e-9);
}

TEST(SnarelStimmen, CutoffGrenzenUndUnisonGesamtPegel)
{
    // Requests of 10 Hz and 30000 Hz (3000 Hz times the cutoff factor) are held at 25 and 18000.
    for (auto [faktor, soll] : {std::pair{1.0f / 300.0f, 25.0f}, std::pair{10.0f, 18000.0f}}) {
        auto e = neu();
        // Envelope amount and key tracking are zeroed so that only the base cutoff times the
        // factor reaches the limits.
        setze(*e, "f_amt", 0);
        setze(*e, "keytrack", 0);
        const int v = e->stimmeStart(261.6256, 1, -1, 1, 1, 0, faktor);
        rechne(*e, 64);
        EXPECT_FLOAT_EQ(e->stimme(v).cutoffHz, soll) << faktor;
    }
    // Each filter type and unison count renders finite, audible sound.
    for (int typ = 0; typ < 4; ++typ)
        for (int u : {1, 7}) {
            auto e = neu();
            setze(*e, "f_type", float(typ));
            setze(*e, "unison", float(u));
            setze(*e, "l_fx", 0);
            e->stimmeStart(220.0, 1, -1, 1, 1, 0, 1);
            std::vector<float> l;
            rechne(*e, 9600, &l);
            for (float x : l) ASSERT_TRUE(std::isfinite(x));
            // Measures the second 100 ms only, which leaves the attack out of the level.
            EXPECT_GT(rms(l, 4800, 9600), 0.01) << typ << " " << u;
        }
}

TEST(SnarelStimmen, SchnellesLoslassenUnterSechzigDezibel)
{
    // A quick release lasts at most 40 ms: a release of 6000 ms is cut to 40, while one of 20 ms
    // keeps its own time.
    for (auto [rel, ms] : {std::pair{6000.0f, 40.0}, std::pair{20.0f, 20.0}}) {
        auto e = neu();
        setze(*e, "rel", rel);
        const int v = e->stimmeStart(220.0, 1, -1, 1, 1, 0, 1);
        rechne(*e, 4800);
        ASSERT_NEAR(e->stimme(v).huell, 1.0f, 1e-3f);
        e->alleLoslassen(true);
        // The envelope should then stand near 0.001, which is -60 dB. The lower bound below
        // catches a release that falls too fast.
        rechne(*e, int(ms * 48.0) + 1);
        EXPECT_LE(e->stimme(v).huell, 1.001e-3f) << rel;
        EXPECT_GT(e->stimme(v).huell, 0.5e-3f) << rel;
        rechne(*e, 48 * 20);
        EXPECT_FALSE(e->stimme(v).aktiv) << rel;
    }
}

TEST(SnarelEffekte, DelayFolgtDemTempoUndGleitet)
{
    const struct {
        // A quarter at 120 BPM is 60 / 120 * 48000 = 24000 samples, at 30 BPM 96000. At 20 BPM it
        // would be 144000, but the delay is held at 105592.
        double tempo, samples;
    } faelle[] = {{120, 24000}, {30, 96000}, {20, 105592}};
    for (const auto& f : faelle) {
        auto e = neu();
        setze(*e, "dly_time", 2); // 1/4
        e->setzeTransport4(false, f.tempo, 0, 4);
        // Two seconds give the gliding delay time room to settle within the tolerance of 0.01
        // samples.
        rechne(*e, 48000 * 2);
        EXPECT_NEAR(e->delayGlatt(), f.samples, 0.01) << f.tempo;
    }
    auto e = neu();
    setze(*e, "dly_time", 2);
    rechne(*e, 480);
    e->setzeTransport4(false, 60, 0, 4);
    // One sample covers 0.0008 of the way from 24000 to the new target 48000, so the delay reads
    // 24019.2.
    rechne(*e, 1);
    EXPECT_NEAR(e->delayGlatt(), 24000.0 + 0.0008 * 24000.0, 1e-6) << "a tempo change glides";
}

TEST(SnarelEffekte, EffektLageAusNimmtNurDieEffekte)
{
    auto e = neu();
    // Full sustain keeps the voice at a steady level, so the later comparison shows the effects
    // alone and not a decay.
    setze(*e, "sus", 100);
    setze(*e, "dly_mix", 80);
    setze(*e, "rev_mix", 80);
    setze(*e, "chorus", 100);
    e->stimmeStart(220.0, 1, -1, 1, 1, 0, 1);
    std::vector<float> nass;
    rechne(*e, 48000, &nass);
    setze(*e, "l_fx", 0);
    // 960 samples are one time constant, leaving e^-1 = 0.37 of the layer. The further 100 ms make
    // six in all, about 0.0025.
    rechne(*e, 960);
    EXPECT_LT(e->effektLage(), 0.4f) << "20 ms time constant";
    rechne(*e, 48 * 100);
    EXPECT_LT(e->effektLage(), 0.01f);
    std::vector<float> trocken;
    rechne(*e, 4800, &trocken);
    // The same voice alone, without effects from the start.
    auto d = neu();
    setze(*d, "sus", 100);
    setze(*d, "l_fx", 0);
    d->stimmeStart(220.0, 1, -1, 1, 1, 0, 1);
    std::vector<float> allein;
    // The total equals everything rendered from e, 58560 samples, so the last 4800 of both runs
    // cover the same stretch of the voice's life.
    rechne(*d, 48000 + 960 + 4800 + 4800, &allein);
    const double a = rms(allein, allein.size() - 4800, allein.size());
    // Without this floor, two silent signals would pass the comparison that follows.
    EXPECT_GT(rms(trocken, 0, 4800), 0.01);
    EXPECT_NEAR(rms(trocken, 0, 4800), a, 0.02 * a) << "the dry signal stays";
}

TEST(SnarelAusgang, PumpeClipperUndRise)
{
    auto e = neu();
    setze(*e, "level", 0);
    setze(*e, "l_fx", 0);
    setze(*e, "pump", 100);
    rechne(*e, 48000); // settle level and effect layer
    ASSERT_NEAR(e->ausgangsGain(), 1.0f, 1e-4f);
    e->setzeTransport4(true, 120, 0, 4);
    // Quarter notes per sample at 120 BPM: 120 / (60 * 48000).
    const double G = 120.0 / 2880000.0;
    // Sends a single sample of 0.5 through the chain and divides it out again, which yields the
    // gain at that point of the beat. 0.5 stays below the clipper's 0.6, so only the pump shows.
    auto gainBei = [&](double phi) {
        float l = 0.5f, r = 0.5f;
        e->ausgangsKette(&l, &r, 1, 8.0 + phi, G);
        return l / 0.5f;
    };
    e->setzeParam(e->paramIndex("chorus"), 0);
    e->setzeParam(e->paramIndex("dly_mix"), 0);
    e->setzeParam(e->paramIndex("rev_mix"), 0);
    EXPECT_NEAR(gainBei(0.0), 1.0, 1e-3);
    // The gain drops to 0.086 shortly after the beat and has recovered to 0.895 by the middle of
    // it.
    EXPECT_NEAR(gainBei(0.02), 0.086, 1e-3);
    EXPECT_NEAR(gainBei(0.5), 0.895, 1e-3);
    e->setzeTransport4(false, 120, 0, 4);
    EXPECT_NEAR(gainBei(0.02), 1.0, 1e-3) << "no pump with the transport stopped";

    // The clipper: below 0.6 untouched, a peak of 2.0 at 0.98, never beyond.
    auto c = neu();
    setze(*c, "level", 0);
    setze(*c, "l_fx", 0);
    rechne(*c, 48000);
    // Only the left side of the last pair is NAN; the finite 0.3 on the right shows that both
    // sides are silenced together.
    float l[5] = {0.5f, 2.0f, -2.0f, 100.0f, NAN}, r[5] = {0.5f, 2.0f, -2.0f, 100.0f, 0.3f};
    c->ausgangsKette(l, r, 5, 0.0, G);
    EXPECT_NEAR(l[0], 0.5f, 1e-3f);
    EXPECT_NEAR(l[1], 0.98f, 1e-4f);
    EXPECT_NEAR(l[2], -0.98f, 1e-4f);
    EXPECT_NEAR(l[3], 0.98f, 1e-4f);
    EXPECT_EQ(l[4], 0.0f);
    EXPECT_EQ(r[4], 0.0f) << "a non-finite side silences the pair";

    float z = 0, w = 0;
    SnarelInstrument::hallWerte(50, 20, 100, z, w);
    EXPECT_NEAR(z, 0.8f, 1e-6f);
    EXPECT_NEAR(w, 0.56f, 1e-6f);
}

TEST(SnarelPresetsKlang, JedesPresetKlingtEndlichUndBegrenzt)
{
    auto e = neu();
    for (int p = 0; p < e->anzahlPresets(); ++p) {
        // A new engine for each preset, so no tail or smoothed value from the one before counts
        // towards its sound.
        auto x = neu();
        const auto* row = x->preset(p);
        for (int i = 0; i < row->anzahl; ++i) x->setzeParam(i, row->werte[i]);
        // The preset row holds parameter values only; the step mask has to be loaded separately.
        x->setzeMaske(x->presetMaske(p));
        std::vector<float> l, r;
        double pos = 0.0;
        std::vector<float> a(480), b(480);
        for (int blk = 0; blk < 100; ++blk) { // 1 s at 120 BPM
            // No voice is started here, so the sound must come from the pattern that the running
            // transport drives. Each block moves 0.02 quarter notes, two in total.
            x->setzeTransport4(true, 120, pos, 4);
            x->rechne(a.data(), b.data(), 480);
            l.insert(l.end(), a.begin(), a.end());
            r.insert(r.end(), b.begin(), b.end());
            pos += 480 * 120.0 / 60.0 / 48000.0;
        }
        double spitze = 0.0;
        for (size_t i = 0; i < l.size(); ++i) {
            // Checked before the peak is taken, because std::max would keep the old peak and hide
            // a NaN.
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << p;
            spitze = std::max(spitze, double(std::max(std::fabs(l[i]), std::fabs(r[i]))));
        }
        EXPECT_LE(spitze, 0.98 + 1e-6) << row->name;
        EXPECT_GT(rms(l, 0, l.size()), 0.003) << row->name;
    }
}
