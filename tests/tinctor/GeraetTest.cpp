// The device the table's Tinctor row builds: its kernel's key and chord
// handling, lane commands, display text, latency, programs, and what it makes
// of noise with a chord on the test's own bus.
#include "Allokzaehler.h"
#include "Bus.h"
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "dev_tinctor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Checks the Tinctor device at three levels: the bare kernel from macheKern_tinctor, its row in
// the module table, and the complete device processor from kpruef::neuesGeraet. The kernel tests
// push keys, chords, lane text and parameters in and read the outcome through eng(), zustand() or
// anzeige(). The processor tests send repeatable noise from rauschen() through processBlock in
// 512-frame blocks and judge what comes out. The bus outlives a single test, so the chord test,
// which makes channel A live, has to switch it off again at its end.
constexpr double kPi = 3.14159265358979323846;

// Goes past the Kern interface by a checked cast, so that tests can read scale and lanes as
// numbers instead of parsing the kernel's text. Read access is enough for most tests; the one that
// plans voices itself makes its own mutable cast.
const tinctor::TinctorEffekt& eng(const qivvst::Kern* k)
{
    auto* t = dynamic_cast<const qivvst::K_tinctor*>(k);
    EXPECT_NE(t, nullptr);
    return t->eng();
}

// Copies just the first `anzahl` steps, the ones that belong to the scale. The tests can compare
// them exactly because the cents they pass in are whole numbers, which a float holds without
// rounding.
std::vector<float> stufen(const tinctor::TinctorEffekt& e)
{
    const auto& s = e.skala();
    return std::vector<float>(s.stufe, s.stufe + s.anzahl);
}

// Repeatable noise: the same seed x gives the same samples, so the limits in the tests do not
// depend on chance. The shift leaves 24 bits, the division maps them to 0 up to just under 2, and
// the result lies in [-a, a). With a = 0.3, a shifted value of 12582912 gives 1.5 - 1 = 0.5 and so
// 0.15.
std::vector<float> rauschen(int n, double a, uint32_t x)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& s : v) {
        // The product is meant to wrap at 32 bits; unsigned overflow is well defined.
        x = x * 1664525u + 1013904223u;
        s = float(a * (double(x >> 8) / 8388608.0 - 1.0));
    }
    return v;
}

// Plays `ein` on both channels through the device processor in 512-frame
// blocks; gives the left output.
std::vector<float> durch(qivvst::QivProcessor& p, const std::vector<float>& ein)
{
    std::vector<float> aus(ein.size());
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    // Whole blocks only: a tail shorter than 512 samples is not played and stays zero in the
    // output. Callers therefore round their length down to a multiple of 512.
    for (size_t o = 0; o + 512 <= ein.size(); o += 512) {
        // processBlock works in place, so the input has to be copied in again for each block, or
        // the last output would be fed back.
        for (int c = 0; c < 2; ++c) b.copyFrom(c, 0, ein.data() + o, 512);
        kpruef::busPuls(); // a live key stays live however slowly the blocks come
        p.processBlock(b, m);
        std::copy(b.getReadPointer(0), b.getReadPointer(0) + 512, aus.data() + o);
    }
    return aus;
}

// Magnitude of the Hann-windowed Fourier sum at f Hz over x[a, b).
double betrag(const std::vector<float>& x, size_t a, size_t b, double f)
{
    double re = 0, im = 0;
    const double n = double(b - a);
    for (size_t i = a; i < b; ++i) {
        // The weight is 0 at the start of the range and 1 in its middle, which keeps a strong
        // partial from leaking far into neighbouring frequencies.
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i - a) / n);
        // The phase counts from the start of x and not from a. That turns the angle of the sum but
        // not its magnitude. The rate is fixed, so x must be at 48 kHz.
        const double ph = 2 * kPi * f * double(i) / 48000.0;
        re += w * x[i] * std::cos(ph);
        im -= w * x[i] * std::sin(ph);
    }
    // Not divided by the length, so two results compare only when they cover the same range.
    return std::hypot(re, im);
}

// Channel A live with C major and this chord on the test's bus.
void busMitAkkord(std::initializer_list<uint8_t> akkord)
{
    // The key goes in first. The channel is then read back whole, changed and written again, so
    // that the key fields stay as busSchreiben laid them down.
    kpruef::busSchreiben({0, 200, 400, 500, 700, 900, 1100}, true);
    qivvst::BusRaum* r = kpruef::bus();
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_NE(r, nullptr);
    qivvst::BusKanal k;
    int32_t seq = 0;
    ASSERT_TRUE(qivvst::busLesen(r->kanal[0], k, seq));
    k.basis.akkordAnzahl = int32_t(akkord.size());
    std::copy(akkord.begin(), akkord.end(), k.basis.akkord);
    // A fresh time stamp marks the channel as live from now on; durch() keeps it so with
    // busPuls().
    k.herzschlag = qivvst::busJetztMs();
    qivvst::busSchreiben(r->kanal[0], k);
}

// Steps are cents above the root, and the reference pitch follows from the root and the tuning of
// A4: MIDI 62 at 440 Hz gives 440 * 2^(-7/12) = 293.665 Hz.
TEST(TinctorGeraet, BusKeyReachesTheEngine)
{
    auto k = qivvst::macheKern_tinctor();
    const auto& e = eng(k.get());
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    k->setzeTonart(62, dur, 7, 1200.0f, 440.0);
    EXPECT_EQ(stufen(e), (std::vector<float>{0, 200, 400, 500, 700, 900, 1100}));
    EXPECT_EQ(e.skala().periode, 1200.0f);
    EXPECT_EQ(e.skala().grund, 62);
    EXPECT_NEAR(e.skala().bezugHz, 293.665, 0.001);

    // A step within half a cent of the period is dropped, as is one out of order.
    const float nah[5] = {0, 300, 250, 700, 1199.6f};
    // 250 lies below the 300 kept before it. The 700 after it is still taken, so one bad step does
    // not end the list.
    k->setzeTonart(60, nah, 5, 1200.0f, 440.0);
    EXPECT_EQ(stufen(e), (std::vector<float>{0, 300, 700}));

    // The deviation is measured against MIDI 60 at 440 Hz. A tuning of 442 Hz raises it by 1200 *
    // log2(442 / 440) = 7.85 cents, while 100, 50 and 0 Hz are not accepted and leave the
    // reference at 440.
    struct Fall {
        double a4, cent;
    } faelle[] = {{442.0, 7.85}, {440.0, 0.0}, {100.0, 0.0}, {50.0, 0.0}, {0.0, 0.0}};
    for (const Fall& f : faelle) {
        k->setzeTonart(60, dur, 7, 1200.0f, f.a4);
        EXPECT_NEAR(1200.0 * std::log2(e.skala().bezugHz / 261.6255653), f.cent, 0.005) << f.a4;
    }
    // No list: the key stays.
    k->setzeTonart(64, nullptr, 7, 1200.0f, 440.0);
    // Both calls ask for root 64, one with a null list and one with a count of 0, so a root still
    // at 60 shows that neither was taken.
    k->setzeTonart(64, dur, 0, 1200.0f, 440.0);
    EXPECT_EQ(e.skala().grund, 60);
    // A period of 1 or less means 1200.
    const float zwei[2] = {300, 900};
    // This list does not start at 0 either: the root step is put in front of it.
    k->setzeTonart(60, zwei, 2, 0.5f, 440.0);
    EXPECT_EQ(e.skala().periode, 1200.0f);
    EXPECT_EQ(stufen(e), (std::vector<float>{0, 300, 900}));
}

// With one voice and no spread, voice 0 alone shows what the plan follows. Its target is a base-2
// logarithm of the frequency, hence exp2 in the checks.
TEST(TinctorGeraet, FollowOffClearsTheChordAndReturnsToCMajor)
{
    auto k = qivvst::macheKern_tinctor();
    auto& e = dynamic_cast<qivvst::K_tinctor&>(*k).eng();
    k->setzeParam(tinctor::pNotes, 1);
    k->setzeParam(tinctor::pSpread, 0);
    // Root 5 counts semitones above MIDI 60, so the scale's root becomes 65.
    k->setzeFolge(true, 5, 0);
    EXPECT_EQ(e.skala().grund, 65);
    EXPECT_EQ(stufen(e), (std::vector<float>{0, 200, 400, 500, 700, 900, 1100}));

    const uint8_t akkord[3] = {57, 60, 64};
    k->setzeTonart(57, std::vector<float>{0, 200, 300, 500, 700, 800, 1000}.data(), 7, 1200.0f, 440.0);
    k->setzeBusAkkordStufig(true);
    k->setzeBusAkkord(akkord, 3, 0);
    EXPECT_TRUE(e.tonartStufig());
    k->setzeBusAkkordStufig(false);
    // No block is rendered in this test, so the voices have to be planned by hand before a target
    // is read. The lowest chord note, 57, is 220 Hz.
    e.stimmenPlanen();
    EXPECT_NEAR(std::exp2(e.zielTonhoehe(0)), 220.0, 0.01);

    // Follow off, whatever the root: no chord, C major on MIDI 60.
    k->setzeBusAkkordStufig(true);
    k->setzeFolge(false, 9, 0);
    EXPECT_FALSE(e.tonartStufig());
    EXPECT_EQ(e.skala().grund, 60);
    EXPECT_EQ(stufen(e), (std::vector<float>{0, 200, 400, 500, 700, 900, 1100}));
    // Without the chord, voice 0 falls back to the scale's root an octave below MIDI 60: 261.63 /
    // 2 = 130.81 Hz.
    e.stimmenPlanen();
    EXPECT_NEAR(std::exp2(e.zielTonhoehe(0)), 130.81, 0.01);
}

// "vox" writes lane 0 and "bass" lane 1. A command counts only with 16 readable numbers and a
// known key; otherwise lane and revision stay as they were.
TEST(TinctorGeraet, LaneCommands)
{
    auto k = qivvst::macheKern_tinctor();
    const auto& e = eng(k.get());
    int l[16];
    const int rev = e.laufRevision();
    k->extra("vox", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14");          // 15 numbers
    k->extra("vox", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,x");
    k->extra("lane", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");     // no such key
    k->extra("follow", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
    EXPECT_EQ(e.laufRevision(), rev);
    e.laufLesen(0, l);
    EXPECT_EQ(std::vector<int>(l, l + 16), std::vector<int>(16, -99));

    // Spaces separate as well as commas do, and 20 is held to the top value 14.
    k->extra("vox", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 20");
    EXPECT_EQ(e.laufRevision(), rev + 1);
    e.laufLesen(0, l);
    EXPECT_EQ(std::vector<int>(l, l + 16), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14}));
    // Nine numbers are read before the gap, too few for a lane, so the whole command is dropped
    // and not applied in part.
    k->extra("bass", "-99,-8,-7,0,1,2,-99,-99,3,,4,5,6,7,8,9,10");  // a doubled comma ends the reading
    e.laufLesen(1, l);
    EXPECT_EQ(std::vector<int>(l, l + 16), std::vector<int>(16, -99));
    // -99 marks an empty step and passes unchanged, whereas -8 is raised to -7. The last number is
    // too large for an int and still ends at 14.
    k->extra("bass", "-99,-8,-7,0,1,2,-99,-99,3,4,5,6,7,8,9,99999999999");
    e.laufLesen(1, l);
    EXPECT_EQ(std::vector<int>(l, l + 16), (std::vector<int>{-99, -7, -7, 0, 1, 2, -99, -99, 3, 4, 5, 6, 7, 8, 9, 14}));

    // The state text carries both lanes to a new kernel; a bad one changes nothing.
    auto k2 = qivvst::macheKern_tinctor();
    k2->setzeZustand(k->zustand());
    EXPECT_EQ(k2->zustand(), k->zustand());
    // The head "tinctor1;" is 9 characters long, so only the version digit differs here and the 32
    // numbers stay valid.
    k2->setzeZustand("tinctor2;" + k->zustand().substr(9));
    k2->setzeZustand("tinctor1;1,2,3");
    EXPECT_EQ(k2->zustand(), k->zustand());
    EXPECT_EQ(qivvst::macheKern_tinctor()->zustand().substr(0, 13), "tinctor1;-99,");
}

// The text is compared literally for its number format and then parsed, so both the exact spelling
// and the JSON structure are covered.
TEST(TinctorGeraet, NewDeviceDisplayText)
{
    auto k = qivvst::macheKern_tinctor();
    const std::string t = k->anzeige();
    // rfind with position 0 can match only at the very start.
    EXPECT_EQ(t.rfind("{\"hz\":[", 0), 0u) << t;
    EXPECT_NE(t.find("\"sc\":[0.00,200.00,400.00,500.00,700.00,900.00,1100.00],\"f0\":261.626,\"per\":1200.00,"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("\"lv\":[-99,-99,-99,-99,-99,-99,-99,-99,-99,-99,-99,-99,-99,-99,-99,-99],\"lb\":["), std::string::npos)
        << t;
    EXPECT_EQ(t.back(), '}');
    EXPECT_EQ(t.find(' '), std::string::npos) << t;
    const juce::var d = juce::JSON::parse(juce::String(t));
    ASSERT_TRUE(d.isObject()) << t;
    const char* schluessel[] = {"hz", "g", "st", "tr", "wob", "n", "eng", "snap", "sc", "f0", "per", "pos", "bhz", "lver", "lv", "lb"};
    for (const char* s : schluessel) EXPECT_TRUE(d.hasProperty(s)) << s;
    // The lists have 8 entries however many voices are planned.
    EXPECT_EQ(d["hz"].getArray()->size(), 8);
    EXPECT_EQ(d["st"].getArray()->size(), 8);

    // After a block: the planned voices, their degrees and the engine in use.
    k->setzeParam(tinctor::pEngine, 3);
    k->setzeParam(tinctor::pVoxLane, 1);
    k->vorbereiten(1024);
    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    // Silent input is enough: voices are planned whether or not there is sound.
    k->rechne(l.data(), r.data(), 512);
    const juce::var n = juce::JSON::parse(juce::String(k->anzeige()));
    EXPECT_EQ(int(n["n"]), 4);
    EXPECT_EQ(int(n["eng"]), 3);
    EXPECT_EQ(double(n["snap"]), 100.0);
    EXPECT_EQ(int(n["pos"]), 0);
    k->setzeParam(tinctor::pVoxLane, 0);
    k->rechne(l.data(), r.data(), 512);
    // With the lane off there is no current step, shown as -1.
    EXPECT_EQ(int(juce::JSON::parse(juce::String(k->anzeige()))["pos"]), -1);
    // n was taken before the lane was switched off. Four voices are planned, so entry 7 is unused
    // and shows degree -1 and 0 Hz.
    const auto* st = n["st"].getArray();
    EXPECT_EQ(int((*st)[0]), 0);
    EXPECT_EQ(int((*st)[7]), -1);
    EXPECT_NEAR(double((*n["hz"].getArray())[0]), 130.81, 0.5);
    EXPECT_EQ(double((*n["hz"].getArray())[7]), 0.0);
}

// Only engine 3, Snap, delays the sound, and the latency has to drop back to 0 when another engine
// is chosen.
TEST(TinctorGeraet, LatencyWholeParametersAndPrograms)
{
    auto k = qivvst::macheKern_tinctor();
    EXPECT_FALSE(k->istInstrument());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_FALSE(k->brauchtEingang());
    EXPECT_EQ(k->latenzKern(), 0);
    k->setzeParam(tinctor::pEngine, 3);
    EXPECT_EQ(k->latenzKern(), 1919);
    k->setzeParam(tinctor::pEngine, 2);
    EXPECT_EQ(k->latenzKern(), 0);
    const std::vector<int> ganz = {0, 1, 2, 3, 4, 6, 10, 15, 17, 29, 33, 34, 35, 36, 37};
    // Runs past both ends of the 38 parameters: -1, 38 and 39 must answer false.
    for (int i = -1; i < 40; ++i)
        EXPECT_EQ(k->ganz(i), std::find(ganz.begin(), ganz.end(), i) != ganz.end()) << i;
    ASSERT_EQ(k->anzahlParam(), 38);
    ASSERT_EQ(k->anzahlPresets(), 20);
    for (int i = 0; i < 20; ++i) {
        int n = 0;
        const float* w = k->presetWerte(i, n);
        // 33 of the 38 values: the last five, the lane switches and settings, do not belong to a
        // preset.
        ASSERT_EQ(n, 33) << i;
        EXPECT_STREQ(k->presetName(i), tinctor::kPresets[i].name);
        for (int j = 0; j < n; ++j) EXPECT_EQ(w[j], tinctor::kPresets[i].werte[j]) << i << " " << j;
    }
}

TEST(TinctorGeraet, RowBuildsTheEffectAtItsPlace)
{
    const qivvst::ModulDef* d = qivvst::modulDef("tinctor");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Tinctor");
    EXPECT_EQ(d->art, qivvst::ModulArt::effekt);
    const auto& t = qivvst::modulListe();
    // An id that is not in the table gives the table's size. A missing "tinctor" would then fail
    // the comparisons below, since no position is larger.
    const auto wo = [&](const char* id) {
        return std::find_if(t.begin(), t.end(), [&](const auto& r) { return r.id == id; }) - t.begin();
    };
    EXPECT_EQ(wo("glazard") + 1, wo("tinctor"));
    EXPECT_LT(wo("vrell"), wo("tinctor"));
    EXPECT_LT(wo("tinctor"), wo("caromel"));
    EXPECT_LT(wo("tinctor"), wo("sorvel"));

    auto p = kpruef::neuesGeraet("tinctor");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->acceptsMidi());
    const auto& par = p->getParameters();
    // The kernel's 38 parameters come first in their own order, followed by the three the device
    // adds: Follow, Root and the channel.
    ASSERT_EQ(par.size(), 41);
    auto* k = p->holeKern();
    for (int i = 0; i < 38; ++i) EXPECT_EQ(par[i]->getName(100), juce::String(k->param(i)->name)) << i;
    EXPECT_EQ(par[38]->getName(100), "Follow");
    EXPECT_EQ(par[39]->getName(100), "Root");
    EXPECT_EQ(par[40]->getName(100), "Maestrel Channel");
    ASSERT_EQ(p->getNumPrograms(), 20);
    EXPECT_EQ(p->getProgramName(1), "Neon Choir");
}

// Noise through every engine, Snap included, after prepare: nothing allocated.
TEST(TinctorGeraet, EveryEngineRendersWithoutAllocatingAfterPrepare)
{
    auto p = kpruef::neuesGeraet("tinctor");
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    const auto x = rauschen(512, 0.3, 7);
    // A few blocks run before the count, so that work done once at the start is not counted.
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 2; ++c) b.copyFrom(c, 0, x.data(), 512);
        p->processBlock(b, m);
    }
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available in this build";
    for (int e = 0; e < 4; ++e) {
        // Switching to or from Snap changes the latency, which the device
        // processor reports to the host through a message of its own: the
        // switch's block stays outside the count.
        p->holeKern()->setzeParam(tinctor::pEngine, float(e));
        for (int c = 0; c < 2; ++c) b.copyFrom(c, 0, x.data(), 512);
        p->processBlock(b, m);
        // Created after the switch's block, so that block is not part of its count.
        qiv::allokzaehler::Zaehlung z;
        for (int i = 0; i < 30; ++i) {
            for (int c = 0; c < 2; ++c) b.copyFrom(c, 0, x.data(), 512);
            // A reset in the middle of the run is counted too.
            if (i == 15) p->reset();
            p->processBlock(b, m);
        }
        EXPECT_EQ(z.anzahl(), 0u) << "engine " << e << " " << z.bericht();
        // Guards against an engine passing simply because it renders nothing.
        EXPECT_GT(b.getMagnitude(0, 512), 0.0f) << e;
    }
}

TEST(TinctorGeraet, EveryPresetProcessesNoiseBelowTheLimit)
{
    for (double rate : {48000.0, 44100.0}) {
        auto p = kpruef::neuesGeraet("tinctor");
        p->prepareToPlay(rate, 512);
        // Evaluated from the left in integers: 48000 / 2 / 512 is 46 blocks, so 23552 samples.
        const auto ein = rauschen(int(rate) / 2 / 512 * 512, 0.5, 3);
        for (int i = 0; i < 20; ++i) {
            p->setCurrentProgram(i);
            // Clears what still rings from the preset before, so each one is judged by its own
            // sound.
            p->reset();
            const auto aus = durch(*p, ein);
            float spitze = 0;
            bool endlich = true;
            double e = 0;
            for (float v : aus) {
                // Checked apart from the peak, because std::max(spitze, NaN) keeps spitze and
                // would hide a NaN.
                endlich = endlich && std::isfinite(v);
                spitze = std::max(spitze, std::fabs(v));
                e += double(v) * v;
            }
            EXPECT_TRUE(endlich) << p->getProgramName(i) << " " << rate;
            // The soft ceiling at the kernel's rate; converted back to 44.1 kHz
            // a band-limited peak may ring a few percent above it.
            EXPECT_LE(spitze, rate == 48000.0 ? 0.9885532f : 1.09f) << p->getProgramName(i) << " " << rate;
            // A lower bound on the energy, so that a silent preset fails.
            EXPECT_GT(e, 1e-3) << p->getProgramName(i) << " " << rate;
        }
    }
}

// D F A on the bus in C major: noise rings at those pitches. Long rings, so
// that each resonance is narrower than the 5 cents it must hit.
TEST(TinctorGeraet, BusChordTurnsNoiseIntoItsPitches)
{
    // The notes are 293.665, 349.228 and 440 Hz, the three targets searched for below.
    busMitAkkord({62, 65, 69});
    auto p = kpruef::neuesGeraet("tinctor");
    p->setzeRohWert(tinctor::pNotes, 3, false);
    p->setzeRohWert(tinctor::pColor, 0, false);
    p->setzeRohWert(tinctor::pSpread, 0, false);
    p->setzeRohWert(tinctor::pDrift, 0, false);
    p->setzeRohWert(tinctor::pWidth, 0, false);
    p->setzeRohWert(tinctor::pSub, 0, false);
    p->setzeRohWert(tinctor::pOctave, 1, false);
    p->setzeRohWert(tinctor::pDecay, 4000, false);
    p->prepareToPlay(48000.0, 512);
    const auto ein = rauschen(48000 * 4 / 512 * 512, 0.3, 11);
    const auto aus = durch(*p, ein);
    // The first second is left out so the resonances can build up. The remaining three seconds
    // also resolve finely enough: 5 cents at 293.665 Hz are about 0.85 Hz.
    const size_t a = 48000, b = aus.size();
    for (double soll : {293.665, 349.228, 440.0}) {
        double beste = 0, besteB = -1;
        // Steps of 0.5 are exact in binary, so the search meets 0 and 40 cents precisely.
        for (double c = -40; c <= 40; c += 0.5) {
            const double f = soll * std::exp2(c / 1200.0);
            const double m = betrag(aus, a, b, f);
            if (m > besteB) {
                besteB = m;
                beste = c;
            }
        }
        EXPECT_LE(std::fabs(beste), 5.0) << soll;
        // Well above the noise between the chord's notes.
        EXPECT_GT(besteB, 4.0 * betrag(aus, a, b, soll * std::exp2(0.5 / 12.0))) << soll;
    }
    // Takes the channel off the air again, so that no later test finds this chord live.
    kpruef::busSchreiben({}, false);
}

} // namespace
