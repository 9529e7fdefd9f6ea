// The device the table's Stripel row builds: its kernel, display text, host
// parameters, programs, and key following of the bands.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "Hilfe.h"
#include "KettenPruefstand.h"
#include "KernAdapter.h"
#include "PanthalProcessor.h"
#include "QivProcessor.h"
#include "StripelEffekt.h"
#include "dev_stripel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::unique_ptr<qivvst::QivProcessor> neuesGeraet() { return kpruef::neuesGeraet("stripel"); }

// Reaches through the kernel adapter to the engine, for values the kernel interface does not hand
// out. The reference points into the kernel, so the kernel must outlive it.
const qivtarn::StripelEffekt& engineVon(const qivvst::Kern* k)
{
    auto* s = dynamic_cast<const qivvst::KernEffektT<qivtarn::StripelEffekt>*>(k);
    EXPECT_NE(s, nullptr);
    return s->eng();
}

// Slots 0 to 19 hold the band frequencies in Hz and slot 20 the carrier's, as the key tests below
// read them.
std::vector<float> baender(const qivvst::Kern* k)
{
    std::vector<float> b(21);
    engineVon(k).baender(b.data(), 21);
    return b;
}

// Looks a parameter up by its id, so the tests don't depend on its position. An unknown id gives
// -1, which also fails the check that an index lies at 34 or above.
int index(const qivvst::Kern* k, const char* id)
{
    for (int i = 0; i < k->anzahlParam(); ++i)
        if (std::strcmp(k->param(i)->id, id) == 0) return i;
    return -1;
}

// Renders 512 silent frames straight through the kernel. The tests read bands and display text
// after it, because new settings are expected to show there only once a block has run.
void einBlock(qivvst::Kern& k)
{
    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    k.rechne(l.data(), r.data(), 512);
}

// One block through the device processor, as the host calls it.
void einBlock(qivvst::QivProcessor& p)
{
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    // A new juce::AudioBuffer has undefined contents, so it must be cleared before it can serve as
    // silent input.
    b.clear();
    p.processBlock(b, m);
}

TEST(StripelGeraet, DisplayTextIsZeroUntilTheFirstBlock)
{
    auto k = qivvst::macheKern_stripel();
    const std::string null = "{\"env\":[0.00000,0.00000,0.00000,0.00000,0.00000,0.00000,0.00000,0.00000,0.00000,"
                             "0.00000],\"pk\":0.0000,\"eg\":0.0000,\"af\":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],"
                             "\"sf\":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],\"vf\":0.00}";
    // The zero text must already hold before vorbereiten, and preparing and clearing must not
    // change it; only a rendered block fills in the frequencies.
    EXPECT_EQ(k->anzeige(), null);
    EXPECT_TRUE(juce::JSON::parse(juce::String(k->anzeige()))["env"].isArray());
    k->vorbereiten(1024);
    k->leeren();
    EXPECT_EQ(k->anzeige(), null);

    einBlock(*k);
    const juce::var d = juce::JSON::parse(juce::String(k->anzeige()));
    const auto* af = d["af"].getArray();
    const auto* sf = d["sf"].getArray();
    ASSERT_NE(af, nullptr);
    ASSERT_NE(sf, nullptr);
    ASSERT_EQ(af->size(), 10);
    ASSERT_EQ(sf->size(), 10);
    ASSERT_EQ(d["env"].getArray()->size(), 10);
    EXPECT_EQ(double((*af)[0]), 230.0);
    EXPECT_EQ(double((*af)[9]), 5400.0);
    EXPECT_EQ(double(d["vf"]), 110.0);
    // Parsing turns the figures into numbers and hides how they were written, so the raw text is
    // searched too: one decimal for the bands, two for the carrier, and no spaces.
    const std::string t = k->anzeige();
    EXPECT_NE(t.find("\"af\":[230.0,"), std::string::npos) << t;
    EXPECT_NE(t.find(",5400.0],\"sf\""), std::string::npos) << t;
    EXPECT_NE(t.find("\"vf\":110.00}"), std::string::npos) << t;
    EXPECT_EQ(t.find(' '), std::string::npos) << t;
}

TEST(StripelGeraet, KernelForwardsAndCarriesThePresetPrefix)
{
    auto k = qivvst::macheKern_stripel();
    EXPECT_FALSE(k->istInstrument());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_FALSE(k->brauchtEingang());
    EXPECT_EQ(k->latenzKern(), 0);
    EXPECT_EQ(k->zustand(), "");
    EXPECT_EQ(k->anzahlParam(), 38);
    ASSERT_EQ(k->anzahlPresets(), 72);
    // A second engine, built directly, is the reference: the kernel must hand on its preset names
    // and values unchanged.
    auto e = qivtarn::macheStripelEffekt();
    for (int i = 0; i < 72; ++i) {
        int n = 0;
        const float* w = k->presetWerte(i, n);
        // A preset carries 34 of the 38 values, the first ones in parameter order. Loading it can
        // therefore reach indices 0 to 33 only.
        ASSERT_EQ(n, 34) << i;
        EXPECT_STREQ(k->presetName(i), e->presetName(i));
        for (int j = 0; j < n; ++j) EXPECT_EQ(w[j], e->preset(i)->werte[j]) << i << " " << j;
    }
    EXPECT_STREQ(k->presetName(0), "Classic Robot");
    // The four values a program must never move lie behind the prefix.
    for (const char* id : {"drywet", "root", "ext", "g_folgen"}) EXPECT_GE(index(k.get(), id), 34) << id;
}

TEST(StripelGeraet, RowBuildsAnEffectWithItsParameters)
{
    const qivvst::ModulDef* d = qivvst::modulDef("stripel");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Stripel");
    EXPECT_EQ(d->art, qivvst::ModulArt::effekt);
    // Its place: after the effects before it in the table.
    const auto& t = qivvst::modulListe();
    // Gives a row's position in the table. An id that isn't found gives the table's size, so a
    // missing neighbour fails the comparisons below.
    const auto wo = [&](const char* id) {
        return std::find_if(t.begin(), t.end(), [&](const auto& r) { return r.id == id; }) - t.begin();
    };
    EXPECT_LT(wo("hallorn"), wo("stripel"));
    EXPECT_LT(wo("ruckvel"), wo("stripel"));
    EXPECT_LT(wo("hazz"), wo("stripel"));

    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->acceptsMidi());
    EXPECT_EQ(p->getTotalNumInputChannels(), 2);
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    const auto& par = p->getParameters();
    // The kernel's 38 parameters come first and the device adds three behind them, at 38 to 40.
    // The assertion stops the test before the loop could index past a shorter list.
    ASSERT_EQ(par.size(), 41);
    auto* k = p->holeKern();
    for (int i = 0; i < 38; ++i) EXPECT_EQ(par[i]->getName(100), juce::String(k->param(i)->name)) << i;
    EXPECT_EQ(par[38]->getName(100), "Follow");
    EXPECT_EQ(par[39]->getName(100), "Root");
    EXPECT_EQ(par[40]->getName(100), "Maestrel Channel");
    ASSERT_EQ(p->getNumPrograms(), 72);
    EXPECT_EQ(p->getProgramName(0), "Classic Robot");
}

TEST(StripelGeraet, ProgramsLeaveMixRootCarrierAndFollow)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    auto* k = p->holeKern();
    const int drywet = index(k, "drywet"), root = index(k, "root"), ext = index(k, "ext"),
              folgen = index(k, "g_folgen");
    p->setzeRohWert(drywet, 0.25f, false);
    p->setzeRohWert(root, 7.0f, false);
    p->setzeRohWert(ext, 1.0f, false);
    p->setzeRohWert(folgen, 0.0f, false);
    // Takes in the first and the last program. The 34 preset values may differ by 1e-4 after
    // passing through the parameters, but the four others were not to be written at all and must
    // compare exactly.
    for (int prog : {0, 5, 33, 71}) {
        p->setCurrentProgram(prog);
        int n = 0;
        const float* w = k->presetWerte(prog, n);
        for (int j = 0; j < n; ++j) EXPECT_NEAR(p->rohWert(j), w[j], 1e-4f) << prog << " " << j;
        EXPECT_EQ(p->rohWert(drywet), 0.25f) << prog;
        EXPECT_EQ(p->rohWert(root), 7.0f) << prog;
        EXPECT_EQ(p->rohWert(ext), 1.0f) << prog;
        EXPECT_EQ(p->rohWert(folgen), 0.0f) << prog;
    }
}

// Scale mode through the device processor without a live bus: the device's
// own major key on the follow root, until the engine's own follow is off.
TEST(StripelGeraet, BandsFollowTheDevicesKeyWithoutABus)
{
    // Has to come before the devices run, so that the root given to setzeRootWert decides the key
    // and not one left on the bus.
    kpruef::busSchreiben({}, false);
    struct Fall {
        const char* name;
        int qivRoot;
        float skind, root, folgen;
    };
    // The first two rows differ only in the engine's own scale and root and must give equal bands.
    // The third turns the engine's follow off, so 3 and 5 begin to count; the last moves the
    // device's root to D, pitch class 2.
    const Fall faelle[] = {{"C, defaults", 0, 0, 0, 1}, {"C, own scale moved", 0, 3, 5, 1},
                           {"C, own scale, engine follow off", 0, 3, 5, 0}, {"D", 2, 0, 0, 1}};
    std::vector<std::vector<float>> b;
    for (const Fall& f : faelle) {
        auto p = neuesGeraet();
        ASSERT_NE(p, nullptr);
        auto* k = p->holeKern();
        p->setzeRohWert(index(k, "scal"), 1.0f, false);
        p->setzeRohWert(index(k, "skind"), f.skind, false);
        p->setzeRohWert(index(k, "root"), f.root, false);
        p->setzeRohWert(index(k, "g_folgen"), f.folgen, false);
        p->setzeRootWert(f.qivRoot);
        p->prepareToPlay(48000.0, 512);
        einBlock(*p);
        einBlock(*p);
        b.push_back(baender(k));
    }
    // C major at 440 Hz: A stays, so the 110 Hz carrier stays.
    EXPECT_NEAR(b[0][20], 110.0, 1e-3);
    EXPECT_EQ(b[0], b[1]) << "skind and root count only without the engine's follow";
    EXPECT_NE(b[1], b[2]);
    // D major: every band on a D-major note.
    const int dur[7] = {0, 2, 4, 5, 7, 9, 11};
    for (int i = 0; i < 20; ++i) {
        // Turns Hz into a MIDI note number: 110 Hz gives 69 + 12 * log2(0.25) = 45. A band on the
        // 100-cent grid comes out whole.
        const double note = 69.0 + 12.0 * std::log2(double(b[3][size_t(i)]) / 440.0);
        EXPECT_NEAR(note, std::round(note), 1e-3) << i;
        // Counts the pitch class from D instead of C: A at 220 Hz is note 57, and 55 % 12 = 7, the
        // fifth. Adding 12 before the second % keeps the result in 0 to 11, since % in C++ gives a
        // negative remainder for a negative note difference.
        const int pc = ((int(std::lround(note)) - 2) % 12 + 12) % 12;
        EXPECT_TRUE(std::find(dur, dur + 7, pc) != dur + 7) << i << " note " << note;
    }
    EXPECT_NE(b[0], b[3]);
}

TEST(StripelGeraet, ConcertPitchIsIgnoredAndFollowOffKeepsTheBusKey)
{
    const float moll[] = {0, 200, 300, 500, 700, 800, 1000};
    // Builds a fresh kernel per concert pitch, in scale mode with E minor from the bus call, and
    // renders one block so that the bands can be read.
    auto mit = [&](double a4) {
        auto k = qivvst::macheKern_stripel();
        k->vorbereiten(1024);
        k->setzeParam(index(k.get(), "scal"), 1.0f);
        k->setzeTonart(64, moll, 7, 1200.0f, a4);
        einBlock(*k);
        return k;
    };
    auto a = mit(440.0), b = mit(432.0);
    const auto ba = baender(a.get());
    // Exact equality is meant: 432 Hz must not move a band even by rounding.
    EXPECT_EQ(ba, baender(b.get()));

    // Off after a bus key: the key stays; on would bring the major scale.
    a->setzeFolge(false, 5, 0);
    // The block gives the follow call its chance to change the bands; comparing without it could
    // pass merely because nothing had been rendered.
    einBlock(*a);
    EXPECT_EQ(baender(a.get()), ba);
    a->setzeFolge(true, 5, 0);
    einBlock(*a);
    EXPECT_NE(baender(a.get()), ba);
}

// Pink noise through the chain with Stripel at its defaults: the 110 Hz carrier's
// harmonics stand out; dry passes the input untouched; the output stays
// under the ceiling.
TEST(StripelGeraet, NoiseInGivesTheCarrierCombAndDryPassesIt)
{
    kpruef::busSchreiben({}, false);
    const int n = 48000, block = 512;
    // Pink-ish noise: white noise through Paul Kellet's three-pole filter.
    std::vector<float> ein = sptest::rauschen(n, 1.0, 11);
    // The three filter states run on from sample to sample, so they live outside the loop; the
    // last term adds the white noise directly.
    double b0 = 0, b1 = 0, b2 = 0;
    for (auto& s : ein) {
        b0 = 0.99765 * b0 + s * 0.0990460;
        b1 = 0.96300 * b1 + s * 0.2965164;
        b2 = 0.57000 * b2 + s * 1.0526913;
        s = float(0.25 * (b0 + b1 + b2 + s * 0.1848));
    }
    // Peaks at 0.85: the dry path passes this unchanged.
    float gross = 0;
    for (float s : ein) gross = std::max(gross, std::fabs(s));
    // One factor for the whole signal keeps its shape: a peak of 1.7 would halve every sample.
    for (auto& s : ein) s *= 0.85f / gross;
    // Through the effect host core, with Stripel alone in its chain.
    auto spiele = [&](float drywet, std::vector<double>& aus) {
        // Each run gets its own host, so the dry pass can't inherit anything that the wet pass
        // left sounding.
        qivvst::PanthalProcessor h(false);
        EXPECT_TRUE(h.fuegeEin("stripel", -1));
        auto* p = dynamic_cast<qivvst::QivProcessor*>(h.proc(0));
        EXPECT_NE(p, nullptr);
        // ASSERT macros can't be used in a lambda that returns a value, hence the plain return.
        // 1.0 lies above both limits checked below, so a missing device fails there too.
        if (p == nullptr) return 1.0f;
        p->setzeRohWert(index(p->holeKern(), "drywet"), drywet, false);
        h.prepareToPlay(48000.0, block);
        juce::AudioBuffer<float> b(2, block);
        juce::MidiBuffer m;
        float spitze = 0;
        aus.clear();
        // Only whole blocks are played: 93 of 512 make 47616 samples, and the last 384 of the
        // input go unused.
        for (int i = 0; i + block <= n; i += block) {
            // processBlock writes its output over the input, so the buffer is refilled each time.
            for (int c = 0; c < 2; ++c) b.copyFrom(c, 0, ein.data() + i, block);
            h.processBlock(b, m);
            for (int j = 0; j < block; ++j) aus.push_back(b.getSample(0, j));
            spitze = std::max(spitze, b.getMagnitude(0, block));
        }
        return spitze;
    };
    std::vector<double> nass, trocken;
    EXPECT_LE(spiele(1.0f, nass), 0.98f);
    // Drops the first half second, so that the start of the sound does not enter the measurement.
    std::vector<double> hinten(nass.begin() + 24000, nass.end());
    double kamm = 0, dazwischen = 0;
    // Sums the harmonics from 220 to 880 Hz against the points halfway to the next one, 275 to 935
    // Hz. Unshaped noise would give sums of similar size, far from a ratio of 8.
    for (int h = 2; h <= 8; ++h) {
        kamm += sptest::betrag(hinten, 110.0 * h);
        dazwischen += sptest::betrag(hinten, 110.0 * h + 55.0);
    }
    EXPECT_GT(kamm, 8.0 * dazwischen) << kamm << " " << dazwischen;

    EXPECT_LE(spiele(0.0f, trocken), 0.9f);
    // Widening a float to double is exact, so this demands the input bit for bit in value, with no
    // tolerance.
    for (size_t i = 0; i < trocken.size(); ++i) ASSERT_EQ(trocken[i], double(ein[i])) << i;
}

TEST(StripelGeraet, RendersWithoutAllocatingAfterPrepare)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    const auto x = sptest::rauschen(512, 0.3);
    // These blocks run before counting starts, so anything set up on the first calls is not
    // counted. The level check after them shows that the device really renders.
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 2; ++c) b.copyFrom(c, 0, x.data(), 512);
        p->processBlock(b, m);
    }
    EXPECT_GT(b.getMagnitude(0, 512), 0.0f);
    // Where counting has no effect a total of 0 would prove nothing, so the test is skipped
    // instead of passing.
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available in this build";
    qiv::allokzaehler::Zaehlung z;
    for (int i = 0; i < 40; ++i) {
        for (int c = 0; c < 2; ++c) b.copyFrom(c, 0, x.data(), 512);
        // A reset halfway through falls inside the counted stretch, so it must not allocate
        // either, nor may the blocks that follow it.
        if (i == 20) p->reset();
        p->processBlock(b, m);
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

} // namespace
