// The device the table's Glazard row builds: its kernel's display text, curve
// commands, state text, presets, key following, latency and allocations.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "Hilfe.h"
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "dev_glazard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace glazardtest;

namespace {

// Gives the tests the concrete kernel behind the general interface, so that they can question its
// engine. The reference is valid only while the kernel that k points to lives.
qivvst::K_glazard& glaz(qivvst::Kern* k)
{
    auto* g = dynamic_cast<qivvst::K_glazard*>(k);
    EXPECT_NE(g, nullptr);
    return *g;
}

// Parses the display text anew on each call, so the result is a snapshot that later commands to
// the kernel do not change.
juce::var json(const qivvst::Kern& k) { return juce::JSON::parse(juce::String(k.anzeige())); }

// The curve count from the display text, used to tell whether an input was taken. A new kernel
// shows 2, one accepted curve command makes it 3, and loading a preset adds 5.
unsigned kv(const qivvst::Kern& k) { return unsigned(int(json(k)["kv"])); }

// Copies the 64 points of curve i out of the engine. The cast is to a reference, so a kernel of
// another type throws std::bad_cast.
std::vector<float> kurve(const qivvst::Kern& k, int i)
{
    std::vector<float> v(64);
    dynamic_cast<const qivvst::K_glazard&>(k).eng().holeKurve(i, v.data());
    return v;
}

// Builds the text of a curve command, with std::to_string's six decimals: (2, 2, 0.2f) gives
// "2:0.200000,0.200000". Index and count are free, so that the tests can also build texts the
// kernel has to refuse.
std::string kurvenText(int index, int anzahl, float wert)
{
    std::string t = std::to_string(index) + ":";
    for (int j = 0; j < anzahl; ++j) t += (j ? "," : "") + std::to_string(wert);
    return t;
}

// Feeds a stereo signal through the device in blocks of 512 and returns the left output.
std::vector<float> durch(qivvst::QivProcessor& p, const std::vector<float>& ein)
{
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    // Only whole blocks are processed; a rest shorter than 512 stays 0 in the result. An input of
    // 1000 samples would come back with 488 zeros at its end, which is why callers round their
    // lengths down to a multiple of 512.
    std::vector<float> aus(ein.size(), 0.0f);
    for (size_t i = 0; i + 512 <= ein.size(); i += 512) {
        // Both channels get the same signal, copied afresh for each block because processBlock
        // overwrites the buffer with its output.
        for (int c = 0; c < 2; ++c) b.copyFrom(c, 0, ein.data() + i, 512);
        p.processBlock(b, m);
        std::copy(b.getReadPointer(0), b.getReadPointer(0) + 512, aus.begin() + long(i));
    }
    return aus;
}

TEST(GlazardGeraet, NewDeviceDisplayText)
{
    auto k = qivvst::macheKern_glazard();
    const std::string t = k->anzeige();
    EXPECT_EQ(t.find(' '), std::string::npos);
    // rfind from position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(t.rfind("{\"sp\":[-120.0,-120.0,", 0), 0u);
    const juce::var d = json(*k);
    const auto* sp = d["sp"].getArray();
    ASSERT_NE(sp, nullptr);
    ASSERT_EQ(sp->size(), 96);
    for (const auto& v : *sp) EXPECT_EQ(double(v), -120.0);
    EXPECT_EQ(int(d["n"]), 2048);
    EXPECT_EQ(int(d["kv"]), 2);
    const auto* kk = d["k"].getArray();
    ASSERT_NE(kk, nullptr);
    ASSERT_EQ(kk->size(), 5);
    for (int c = 0; c < 5; ++c) {
        const auto* a = (*kk)[c].getArray();
        ASSERT_EQ(a->size(), 64);
        // Exact equality holds because the text carries decimals: "0.350" parses to the double
        // 0.35, while the float 0.35f widened to double would differ.
        for (const auto& v : *a) EXPECT_EQ(double(v), c == 0 ? 0.35 : 0.5);
    }
    EXPECT_NE(t.find("[0.350,0.350,"), std::string::npos);
    EXPECT_NE(t.find("[0.500,0.500,"), std::string::npos);
}

TEST(GlazardGeraet, CurveCommands)
{
    auto k = qivvst::macheKern_glazard();
    // The yardstick for the refused texts. Indices 5 and -1 lie outside curves 0 to 4, lists of 2
    // and 63 values miss the required 64, and "2", "2,0.2,0.2", ":0.2" and "x:0.2" have no number
    // followed by a colon.
    const unsigned r0 = kv(*k);
    // Each of these is ignored.
    for (const std::string& w : {kurvenText(5, 64, 0.2f), kurvenText(-1, 64, 0.2f), std::string("2"),
                                 std::string("2,0.2,0.2"), kurvenText(2, 2, 0.2f), kurvenText(2, 63, 0.2f),
                                 std::string("2:") + "nan" + kurvenText(0, 63, 0.2f).substr(1), std::string(":0.2"),
                                 std::string("x:0.2")}) {
        k->extra("kurve", w);
        EXPECT_EQ(kv(*k), r0) << w;
    }
    // A well-formed curve under another command name: the name alone decides that it is ignored.
    k->extra("andere", kurvenText(2, 64, 0.2f));
    EXPECT_EQ(kv(*k), r0);
    EXPECT_EQ(kurve(*k, 2), std::vector<float>(64, 0.5f));

    std::string w = "2:";
    // Finite values out of range are clamped and do not spoil the command: point 5 goes from 1.7
    // to 1, point 6 from -0.3 to 0, and the other 62 stay at 0.25.
    for (int j = 0; j < 64; ++j) w += (j ? "," : "") + std::string(j == 5 ? "1.7" : j == 6 ? "-0.3" : "0.25");
    k->extra("kurve", w);
    EXPECT_EQ(kv(*k), r0 + 1);
    const auto c = kurve(*k, 2);
    EXPECT_EQ(c[0], 0.25f);
    EXPECT_EQ(c[5], 1.0f);
    EXPECT_EQ(c[6], 0.0f);
    k->extra("kurven_vorgabe", "");
    // Restoring the defaults counts as one change although it covers all five curves; a preset
    // load counts five.
    EXPECT_EQ(kv(*k), r0 + 2);
    EXPECT_EQ(kurve(*k, 2), std::vector<float>(64, 0.5f));
}

TEST(GlazardGeraet, WholeParametersAndPresetCurves)
{
    auto k = qivvst::macheKern_glazard();
    // Runs one index past either end of the 33 parameters, so -1 and 33 must answer false as well.
    for (int i = -1; i < 34; ++i) {
        const bool soll = i == 0 || i == 5 || i == 10 || i == 15 || i == 20 || i == 25 || i == 27 || i == 29 || i == 31;
        EXPECT_EQ(k->ganz(i), soll) << i;
    }
    EXPECT_EQ(k->latenzKern(), 4160);
    EXPECT_FALSE(k->istInstrument());
    EXPECT_FALSE(k->brauchtEingang());
    EXPECT_TRUE(k->hatFolge());
    ASSERT_EQ(k->anzahlPresets(), 44);
    int n = 0;
    EXPECT_NE(k->presetWerte(35, n), nullptr);
    EXPECT_EQ(n, 33);
    EXPECT_STREQ(k->presetName(23), "Chaos Chain");

    const unsigned r0 = kv(*k);
    // 44 and -1 lie just outside presets 0 to 43. Loading ignores them, whereas the engine's
    // preset() clamps such an index to the nearest row.
    k->ladePreset(44);
    k->ladePreset(-1);
    EXPECT_EQ(kv(*k), r0);
    k->ladePreset(7);
    EXPECT_EQ(kv(*k), r0 + 5);
    // Curve 0 of preset 7 is the ramp 0.1 + 0.8 * j / 63, so its ends are 0.1 and 0.9.
    EXPECT_NEAR(kurve(*k, 0)[0], 0.1f, 1e-6f);
    EXPECT_NEAR(kurve(*k, 0)[63], 0.9f, 1e-6f);
}

TEST(GlazardGeraet, StateTextKeepsTheCurves)
{
    auto k = qivvst::macheKern_glazard();
    k->ladePreset(35);
    // More digits than the state text keeps: 0.123456 is written as 0.1235.
    k->extra("kurve", kurvenText(1, 64, 0.123456f));
    const std::string z = k->zustand();
    ASSERT_EQ(z.rfind("glazard2;", 0), 0u);
    // Five curves of 64 points are 320 numbers, hence 319 commas and none at the end.
    EXPECT_EQ(std::count(z.begin(), z.end(), ','), 319);
    EXPECT_NE(z.find("0.1235,"), std::string::npos);
    EXPECT_NE(z.back(), ',');

    auto b = qivvst::macheKern_glazard();
    b->setzeZustand(z);
    // Compares texts, not curves. The rounding to four decimals happens in the first writing;
    // after that, reading and writing must reproduce the text exactly.
    EXPECT_EQ(b->zustand(), z);
    EXPECT_EQ(kv(*b), 7u);  // five curves set

    // The earlier four-curve form: Filter becomes 0.5.
    std::string alt = "glazard1;";
    // 256 numbers are four curves of 64, here with a space before each number, which the reader
    // has to accept. Before this, b held preset 35's Filter curve, so the 0.5 found below was set
    // by the old form and not left over.
    for (int j = 0; j < 256; ++j) alt += (j ? ", " : " ") + std::string("0.7");
    b->setzeZustand(alt);
    EXPECT_EQ(kurve(*b, 0), std::vector<float>(64, 0.7f));
    EXPECT_EQ(kurve(*b, 3), std::vector<float>(64, 0.7f));
    EXPECT_EQ(kurve(*b, 4), std::vector<float>(64, 0.5f));

    // Short, non-finite or foreign texts change nothing.
    const std::string vorher = b->zustand();
    const unsigned r = kv(*b);
    // Cuts off the last number, leaving 319 of 320.
    const std::string kurz = z.substr(0, z.rfind(','));
    std::string unendlich = z;
    // The head "glazard2;" is 9 characters long, so this overwrites the first number, "0.3500",
    // and leaves the count of values right. Only the infinity can be the reason for refusal.
    unendlich.replace(9, 6, "inf");
    for (const std::string& t : {kurz, unendlich, std::string("glazard3;") + z.substr(9), std::string("hazz;1,2"),
                                 std::string(""), std::string("glazard2;")}) {
        b->setzeZustand(t);
        EXPECT_EQ(b->zustand(), vorher) << t.substr(0, 20);
        // The count is checked besides the text, since writing the same values again would leave
        // the text equal.
        EXPECT_EQ(kv(*b), r);
    }
}

TEST(GlazardGeraet, KeyFollowingThroughTheKernel)
{
    auto k = qivvst::macheKern_glazard();
    const auto& e = glaz(k.get()).eng();
    // Root 2 is counted from 60, giving 62, and the key has seven steps.
    k->setzeFolge(true, 2, 0);
    EXPECT_EQ(e.tonart().grundton, 62);
    EXPECT_TRUE(e.tonart().hatSkala);
    EXPECT_EQ(e.tonart().stufen, 7);
    EXPECT_FLOAT_EQ(e.tonart().periode, 1200.0f);

    k->setzeBusAkkordStufig(true);
    const uint8_t noten[2] = {60, 64};
    k->setzeBusAkkord(noten, 2, 0);
    // With following off the 2 has no effect: the root goes back to 60 and the table to twelve
    // steps without a scale.
    k->setzeFolge(false, 2, 0);
    EXPECT_EQ(e.tonart().grundton, 60);
    EXPECT_FALSE(e.tonart().hatSkala);
    EXPECT_EQ(e.tonart().stufen, 12);

    // The bus list: a leading 0, a step out of order and one within half a cent of the period are dropped.
    const float cents[6] = {0.0f, 200.0f, 150.0f, 400.0f, 1199.7f, 700.0f};
    k->setzeTonart(64, cents, 6, 1200.0f, 442.0);
    const auto& t = e.tonart();
    EXPECT_EQ(t.grundton, 64);
    // The root counts as step 0, followed by 200, 400 and 700. 700 survives although it comes
    // after 1199.7, because order is judged against the last step kept, which is 400.
    ASSERT_EQ(t.stufen, 4);
    EXPECT_EQ(t.stufenCent[1], 200.0f);
    EXPECT_EQ(t.stufenCent[2], 400.0f);
    EXPECT_EQ(t.stufenCent[3], 700.0f);
    // Note 64 is five semitones below A4, so the second factor is its pitch at 440 Hz. What
    // remains is the shift of the reference: 1200 * log2(442 / 440) = 7.85 cents.
    EXPECT_NEAR(1200.0 * std::log2(t.grundHz / (440.0 * std::pow(2.0, -5 / 12.0))), 7.85, 0.01);
    // No list: nothing changes.
    k->setzeTonart(60, nullptr, 3, 1200.0f, 440.0);
    k->setzeTonart(60, cents, 0, 1200.0f, 440.0);
    EXPECT_EQ(e.tonart().grundton, 64);
    // A period of 1 or less means 1200.
    const float zwei[2] = {300.0f, 900.0f};
    // Two steps plus the root make three. The period of 0.5 is replaced before the steps are
    // judged, otherwise 300 and 900 would lie beyond it.
    k->setzeTonart(60, zwei, 2, 0.5f, 440.0);
    EXPECT_FLOAT_EQ(e.tonart().periode, 1200.0f);
    EXPECT_EQ(e.tonart().stufen, 3);
}

TEST(GlazardGeraet, RowBuildsTheEffectAtItsPlace)
{
    const qivvst::ModulDef* d = qivvst::modulDef("glazard");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Glazard");
    EXPECT_EQ(d->art, qivvst::ModulArt::effekt);
    const auto& t = qivvst::modulListe();
    // Place of a row in the module table. Only the order among rows is tested, so other rows can
    // be added without changing numbers here.
    const auto wo = [&](const char* id) {
        return std::find_if(t.begin(), t.end(), [&](const auto& r) { return r.id == id; }) - t.begin();
    };
    EXPECT_LT(wo("vrell"), wo("glazard"));
    EXPECT_LT(wo("stripel"), wo("glazard"));
    EXPECT_LT(wo("tamberl"), wo("glazard"));
    EXPECT_LT(wo("glazard"), wo("caromel"));
    EXPECT_LT(wo("glazard"), wo("snarel"));

    auto p = kpruef::neuesGeraet("glazard");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->acceptsMidi());
    const auto& par = p->getParameters();
    // The kernel's 33 parameters come first, in their own order; three of the device follow,
    // starting with "Follow" at index 33.
    ASSERT_EQ(par.size(), 36);
    auto* k = p->holeKern();
    for (int i = 0; i < 33; ++i) EXPECT_EQ(par[i]->getName(100), juce::String(k->param(i)->name)) << i;
    EXPECT_EQ(par[33]->getName(100), "Follow");
    ASSERT_EQ(p->getNumPrograms(), 44);
    EXPECT_EQ(p->getProgramName(35), "Talking Chord");

    p->prepareToPlay(48000.0, 512);
    EXPECT_EQ(p->getLatencySamples(), 4160);
    // stripel has no latency of its own, so at 44100 Hz it reports just what the device around a
    // kernel adds. Glazard must report that plus its own 4160 samples scaled to the rate: 4160 *
    // 44100 / 48000 = 3822.
    auto s = kpruef::neuesGeraet("stripel");
    s->prepareToPlay(44100.0, 512);
    p->prepareToPlay(44100.0, 512);
    EXPECT_EQ(p->getLatencySamples(), int(std::ceil(4160.0 * 44100.0 / 48000.0)) + s->getLatencySamples());
}

TEST(GlazardGeraet, TalkingChordAfterInitSetsEveryValueAndItsCurves)
{
    auto p = kpruef::neuesGeraet("glazard");
    auto* k = p->holeKern();
    const auto& e = glaz(k).eng();
    p->prepareToPlay(48000.0, 512);
    // Starts from Init and runs a block, so that preset 35 has to replace values already in force.
    // Each program change takes effect only with the next block.
    p->setCurrentProgram(0);
    durch(*p, std::vector<float>(512, 0.0f));
    p->setCurrentProgram(35);
    durch(*p, std::vector<float>(512, 0.0f));
    int n = 0;
    const float* w = k->presetWerte(35, n);
    ASSERT_EQ(n, 33);
    for (int i = 0; i < 33; ++i) {
        // A value no parameter holds, so a read that wrote nothing would fail the comparison
        // below.
        float v = -999;
        ASSERT_TRUE(e.leseParam(i, v));
        EXPECT_EQ(v, w[i]) << i;
    }
    // The five curves lie one after another, 64 points each: curve 4 starts at 256.
    const float* soll = e.presetKurven(35);
    for (int c = 0; c < 5; ++c)
        for (int j = 0; j < 64; ++j) EXPECT_EQ(kurve(*k, c)[size_t(j)], soll[c * 64 + j]) << c << " " << j;
}

// Three partials at once, through every preset: finite and not silent.
TEST(GlazardGeraet, EveryPresetProcessesAChord)
{
    // Integer division rounds half a second down to whole blocks: 24000 / 512 is 46, so 23552
    // samples.
    std::vector<float> ein(48000 / 2 / 512 * 512);
    for (size_t i = 0; i < ein.size(); ++i) {
        const double t = double(i) / kRate;
        ein[i] = float(0.2 * (std::sin(2 * kPi * 261.63 * t) + std::sin(2 * kPi * 329.63 * t) + std::sin(2 * kPi * 392.0 * t)));
    }
    auto p = kpruef::neuesGeraet("glazard");
    p->prepareToPlay(48000.0, 512);
    for (int i = 0; i < 44; ++i) {
        p->setCurrentProgram(i);
        // Clears what the preceding preset left sounding, so that its tail cannot pass for output
        // of this one.
        p->reset();
        const auto aus = durch(*p, ein);
        double e = 0;
        bool endlich = true;
        for (float v : aus) {
            endlich = endlich && std::isfinite(v);
            e += double(v) * v;
        }
        // A reversing block stays silent until its first segment plays back.
        if (e <= 1e-3 && p->getProgramName(i).contains("Rewind")) {
            // Up to four more passes, about two seconds, ending as soon as there is enough energy.
            for (int r = 0; r < 4 && e <= 1e-3; ++r)
                for (float v : durch(*p, ein)) e += double(v) * v;
        }
        EXPECT_TRUE(endlich) << i;
        EXPECT_GT(e, 1e-3) << i << " " << p->getProgramName(i);
    }
}

// "Init" with its wet share at 0: the dry sine comes out 4160 samples late at
// the row's +3 dB.
TEST(GlazardGeraet, InitPassesASineAtItsGainAfterTheLatency)
{
    auto p = kpruef::neuesGeraet("glazard");
    p->prepareToPlay(48000.0, 512);
    p->setCurrentProgram(0);
    durch(*p, std::vector<float>(512, 0.0f));
    // Has to come after the first block: the program is applied there and would overwrite the 0
    // with its own value.
    p->holeKern()->setzeParam(23, 0.0f);
    p->reset();
    const auto ein = sinus(48000 / 512 * 512, 1000.0, 0.2);
    const auto aus = durch(*p, ein);
    const double g = std::pow(10.0, 3.0 / 20.0);
    // Exactly zero, not merely small: with no wet share nothing may sound before the delayed sine.
    for (size_t i = 0; i < 4160; ++i) ASSERT_EQ(aus[i], 0.0f) << i;
    double fehler = 0;
    for (size_t i = 8000; i < aus.size(); ++i) fehler = std::max(fehler, std::fabs(aus[i] - g * ein[i - 4160]));
    EXPECT_LT(fehler, 1e-4);

}

// "Init" is Smear 50/50/50 at +3 dB. Its wet path carries a sine at exactly
// +3 dB while the slot changes nothing, and the sustain keeps that level once
// its memory has settled on the sine. The blur (radius 2 bins) hands the
// sine's energy to neighbouring bins at their own centre frequencies, and a
// memory still gliding towards a new tone lets the bins' phases drift apart:
// less stays at the sine's frequency, though the sound keeps most of its energy.
TEST(GlazardGeraet, InitsWetPathKeepsItsGainAndItsBlurSpreadsTheSine)
{
    const double g = std::pow(10.0, 3.0 / 20.0), soll = 0.2 * g;
    // 47616 samples, the whole blocks in a second. That is also exactly 992 periods of 1000 Hz, so
    // the level measurements over one such stretch are free of cut-off periods.
    const int sek = 48000 / 512 * 512;
    auto init = [](float menge, float unschaerfe) {
        auto p = kpruef::neuesGeraet("glazard");
        p->prepareToPlay(48000.0, 512);
        p->setCurrentProgram(0);
        durch(*p, std::vector<float>(512, 0.0f));  // the program lands with the first block
        p->holeKern()->setzeParam(1, menge);
        p->holeKern()->setzeParam(3, unschaerfe);
        p->reset();
        return p;
    };
    const auto ein = sinus(2 * sek, 1000.0, 0.2);
    const auto db = [&](double v) { return 20 * std::log10(v / soll); };
    {
        // Amount 0, Blur 0: the slot runs and leaves the frame as it is
        auto p = init(0, 0);
        const auto aus = durch(*p, ein);
        // before the latency only the trace of the frame's removed DC and sub-20 Hz bins
        float vorher = 0;
        for (size_t i = 0; i < 4160; ++i) vorher = std::max(vorher, std::fabs(aus[i]));
        EXPECT_LT(vorher, 3e-3f);
        double fehler = 0;
        for (size_t i = 12000; i < aus.size(); ++i) fehler = std::max(fehler, std::fabs(aus[i] - g * ein[i - 4160]));
        EXPECT_LT(fehler, 2e-4);
    }
    {
        // the sustain switched on over a sine its memory already follows
        auto p = init(0, 0);
        durch(*p, ein);
        p->holeKern()->setzeParam(1, 50);
        // Takes up the phase where ein ended after 2 * sek samples. A jump there would be a new
        // event for the memory, which this case needs settled.
        const auto weiter = sinus(2 * sek, 1000.0, 0.2, 2 * kPi * 1000.0 * 2 * sek / kRate);
        const auto aus = durch(*p, weiter);
        EXPECT_NEAR(db(pegel(aus, size_t(sek), aus.size(), 1000.0)), 0.0, 0.1);
    }
    {
        // the preset as it stands, from a cleared device
        auto p = init(50, 50);
        const auto aus = durch(*p, sinus(3 * sek, 1000.0, 0.2));
        const double amSinus = db(pegel(aus, size_t(2 * sek), aus.size(), 1000.0));
        // The square root of 2 turns rms into the amplitude of a sine of equal energy, so both
        // figures share one reference: a clean sine at 0.2825 gives 0 dB in each.
        const double gesamt = db(rms(aus, size_t(2 * sek), aus.size()) * std::sqrt(2.0));
        EXPECT_LT(amSinus, -3.0);
        EXPECT_GT(amSinus, -9.0);
        EXPECT_GT(gesamt, -3.0);
        EXPECT_LT(gesamt, 0.5);
    }
}

TEST(GlazardGeraet, RendersChaosChainWithoutAllocatingAfterPrepare)
{
    auto p = kpruef::neuesGeraet("glazard");
    ASSERT_NE(p, nullptr);
    p->setCurrentProgram(23);
    p->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    const auto x = rauschen(512, 0.3, 7);
    // Four blocks run before the counting starts, so that the program change and the first frames
    // are already behind.
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 2; ++c) b.copyFrom(c, 0, x.data(), 512);
        p->processBlock(b, m);
    }
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available in this build";
    qiv::allokzaehler::Zaehlung z;
    for (int i = 0; i < 60; ++i) {
        for (int c = 0; c < 2; ++c) b.copyFrom(c, 0, x.data(), 512);
        // A reset in the middle of the counted blocks must manage without allocating, too.
        if (i == 30) p->reset();
        p->processBlock(b, m);
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    // Guards against an empty success: a device that did nothing would not allocate either.
    EXPECT_GT(b.getMagnitude(0, 512), 0.0f);
}

} // namespace
