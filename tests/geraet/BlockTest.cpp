// Block processing of the device processor against a recording kernel: event
// order and offsets, the MIDI table, parameter glides, following a private
// shared bus written by the test, and the switch to converted mode.
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using qivvst::BusAbschnitt;
using qivvst::BusKanal;
using qivvst::BusRaum;

// The process id keeps test processes that run side by side off each other's bus.
const std::string kBusName = "/qivtest_block_" + std::to_string(::getpid());

class Umgebung : public ::testing::Environment {
public:
    // Unlinking first removes a segment left by a crashed run with the same process id, so each
    // run begins with a new one. JUCE starts last, once the name is in the environment.
    void SetUp() override
    {
        // Set before any device maps the bus: the mapping is made once per process.
        ::shm_unlink(kBusName.c_str());
        ::setenv("QIVVST_BUS_NAME", kBusName.c_str(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce.reset();
        ::shm_unlink(kBusName.c_str());
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new Umgebung);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One call the kernel saw, with the number of frames rendered before it.
struct Ruf {
    enum Art { Note, Tonart, Bend, Druck, Leeren, Folge, Akkord } art;
    // Taken from gerechnet, hence an absolute position since construction and not an offset in the
    // block.
    int64_t bei = 0;
    // Arguments by kind: Note holds time, kind, pitch, strength, channel and value; Tonart root,
    // step count and a4; Bend and Druck the note and its amount; Folge on/off and root; Akkord
    // whether the pointer was set, count and octave; Leeren nothing. The tests index these
    // positions directly, so the order must not change.
    std::vector<double> w;
};

// The tuning default 0.3 differs from both ends of its range, so the tests can tell the host's own
// value from a forced 1.0.
const qivtarn::ParamInfo kZeilen[] = {
    { "p0", "P0", 0.0f, 10.0f, 0.0f, 1.0f, "" },
    { "tuning", "Tuning", 0.0f, 1.0f, 0.3f, 1.0f, "" },
};

// Writes calls down without acting on them. rufe keeps those that are compared in time, in the
// order they came; parameters, transport and piece sizes go to lists of their own without a
// position.
class Aufzeichner : public qivvst::Kern {
public:
    explicit Aufzeichner(bool inst) : instrument(inst) {}
    bool istInstrument() const override { return instrument; }
    int anzahlParam() const override { return 2; }
    const qivtarn::ParamInfo* param(int i) const override { return i >= 0 && i < 2 ? &kZeilen[i] : nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int i, float v) override { gesendet.emplace_back(i, v); }
    // gerechnet grows only after the piece is written, so a call made before the piece carries the
    // position of its first frame. An instrument writes a constant; an effect copies the left
    // input to both sides.
    void rechne(float* l, float* r, int n) override
    {
        stuecke.push_back(n);
        for (int k = 0; k < n; ++k) l[k] = r[k] = instrument ? 0.1f : l[k];
        gerechnet += n;
    }
    void leeren() override { rufe.push_back({ Ruf::Leeren, gerechnet, {} }); }
    void note(const qivtarn::Note& n) override
    {
        rufe.push_back({ Ruf::Note, gerechnet, { double(n.zeit), double(n.art), double(n.hoehe), double(n.staerke),
                                                 double(n.kanal), double(n.wert) } });
    }
    void bendLaufend(int note, float st) override { rufe.push_back({ Ruf::Bend, gerechnet, { double(note), double(st) } }); }
    void druckLaufend(int note, float d) override { rufe.push_back({ Ruf::Druck, gerechnet, { double(note), double(d) } }); }
    bool hatFolge() const override { return true; }
    void setzeFolge(bool an, int grund, int) override { rufe.push_back({ Ruf::Folge, gerechnet, { double(an), double(grund) } }); }
    void setzeTonart(int grund, const float*, int stufen, float, double a4) override
    {
        rufe.push_back({ Ruf::Tonart, gerechnet, { double(grund), double(stufen), a4 } });
    }
    void setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave) override
    {
        rufe.push_back({ Ruf::Akkord, gerechnet, { double(noten != nullptr), double(anzahl), double(oktave) } });
    }
    void setzeTransport4(bool spielt, double tempo, double position, double schlaege) override
    {
        transport.push_back({ spielt ? 1.0 : 0.0, tempo, position, schlaege });
    }
    void setzeAbtastrate(double r) override { rate = r; }

    std::vector<Ruf> nur(Ruf::Art a) const
    {
        std::vector<Ruf> v;
        for (const auto& r : rufe)
            if (r.art == a) v.push_back(r);
        return v;
    }

    bool instrument;
    int64_t gerechnet = 0;
    std::vector<int> stuecke;
    std::vector<Ruf> rufe;
    std::vector<std::pair<int, float>> gesendet;
    std::vector<std::vector<double>> transport; // playing, tempo, position, beats per bar
    double rate = 0.0;
};

std::unique_ptr<qivvst::QivProcessor> baue(const std::string& id = "dulvar", bool instrument = true)
{
    return std::make_unique<qivvst::QivProcessor>(
        qivvst::GeraetInfo { [instrument] { return std::make_unique<Aufzeichner>(instrument); }, id, id, instrument });
}

Aufzeichner& kern(qivvst::QivProcessor& p) { return *static_cast<Aufzeichner*>(p.holeKern()); }

// A play head that stands still: nothing here moves ppq, so a test that wants a running song must
// advance it between blocks.
class Kopf : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo i;
        i.setPpqPosition(ppq);
        i.setBpm(tempo);
        i.setIsPlaying(spielt);
        return i;
    }
    double ppq = 0.0, tempo = 120.0;
    bool spielt = true;
};

// An equal-tempered key valid from the given beat: twelve steps 100 cents apart in a period of
// 1200. All else, the chord count included, is zero. The kernel is given 60 + grund, so 2 shows up
// as root 62.
BusAbschnitt tonart(double start, int grund)
{
    BusAbschnitt a;
    std::memset(&a, 0, sizeof a);
    a.start = start;
    a.grundton = grund;
    a.stufen = 12;
    a.periode = 1200.0f;
    for (int i = 0; i < 12; ++i) a.cents[i] = float(100 * i);
    return a;
}

// The test is the Maestrel: it writes channel A of the process's bus.
class BusBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        raum = qivvst::busAbbilden(kBusName.c_str());
        ASSERT_NE(raum, nullptr);
        std::memset(&privat, 0, sizeof privat);
        privat.a4 = 440.0f;
        privat.basis = tonart(0.0, 0);
        // The segment outlives a single test, so an octave left by an earlier one has to be
        // cleared here.
        raum->oktave[0] = 0;
    }
    void TearDown() override
    {
        // Silences the channel before the mapping goes, or the next test could find a heartbeat
        // that still counts as alive.
        stumm();
        qivvst::busFreigeben(raum);
    }
    // alter is the age in milliseconds that the heartbeat shall have. Ages below 1500 make a
    // device follow, so the default of 10 counts as alive. Edits to privat reach the devices only
    // through a further call to this.
    void schreiben(int64_t alter = 10)
    {
        privat.herzschlag = qivvst::busJetztMs() - alter;
        qivvst::busSchreiben(raum->kanal[0], privat);
    }
    // A heartbeat of 0 makes the devices treat the channel as abandoned, while the keys in it stay
    // as they were.
    void stumm()
    {
        privat.herzschlag = 0;
        qivvst::busSchreiben(raum->kanal[0], privat);
    }
    std::unique_ptr<qivvst::QivProcessor> geraet(const std::string& id = "nimsel", bool instrument = true, int n = 512)
    {
        auto p = baue(id, instrument);
        // The processor is handed a pointer into the fixture, so it must not outlive kopf.
        p->setPlayHead(&kopf);
        p->prepareToPlay(48000.0, n);
        return p;
    }
    void block(qivvst::QivProcessor& p, int n = 512, juce::MidiBuffer m = {})
    {
        juce::AudioBuffer<float> b(2, n);
        b.clear();
        p.processBlock(b, m);
    }

    BusRaum* raum = nullptr;
    BusKanal privat {};
    Kopf kopf;
};

TEST(GeraetBlock, StueckeHoechstens1024UndEreignisseAnIhremVersatz)
{
    auto p = baue();
    p->prepareToPlay(48000.0, 3000);
    juce::AudioBuffer<float> b(2, 3000);
    juce::MidiBuffer m;
    // 1500 is not a multiple of 1024, so a note there proves that rendering is cut at the event:
    // the kernel has rendered exactly 1500 frames when it arrives. After the event at 2999 a
    // single frame is left.
    m.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(90)), 1500);
    m.addEvent(juce::MidiMessage::noteOff(1, 60), 2999);
    p->processBlock(b, m);
    auto& k = kern(*p);
    for (int s : k.stuecke) EXPECT_LE(s, 1024);
    EXPECT_EQ(k.gerechnet, 3000);
    const auto noten = k.nur(Ruf::Note);
    ASSERT_EQ(noten.size(), 2u);
    EXPECT_EQ(noten[0].bei, 1500);
    EXPECT_EQ(noten[0].w[0], 1500.0);
    EXPECT_EQ(noten[1].bei, 2999);
}

TEST(GeraetBlock, DirektBis0Komma49HzDaruberUmgesetzt)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Fall {
        // Direct means less than 0.5 Hz away from 48000: 47999.51 is, 47999.5 is not. For rates
        // that are not finite or lie outside 8000 to 768000 the kernel is told 48000, and they run
        // direct too.
        double rate;
        bool direkt;
        int versatz = 100;
    } faelle[] = { { 48000.0, true }, { 48000.49, true }, { 47999.51, true }, { 48000.5, false }, { 47999.5, false },
                   { 44100.0, false }, { 8000.0, false }, { 768000.0, false },
                   // Rates no host runs at: direct at 48 kHz, events at their own sample.
                   { 4000.0, true, 400 }, { 7999.9, true }, { 768001.0, true }, { 0.0, true }, { -44100.0, true },
                   { kInf, true }, { std::nan(""), true } };
    for (const auto& c : faelle) {
        auto p = baue();
        p->prepareToPlay(c.rate, 512);
        EXPECT_EQ(p->istDirekt(), c.direkt) << c.rate;
        EXPECT_EQ(p->getLatencySamples() > 0, !c.direkt) << c.rate;
        const bool hostRate = std::isfinite(c.rate) && c.rate >= 8000.0 && c.rate <= 768000.0;
        EXPECT_EQ(kern(*p).rate, hostRate ? c.rate : 48000.0) << c.rate;
        juce::AudioBuffer<float> b(2, 512);
        juce::MidiBuffer m;
        m.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(90)), c.versatz);
        p->processBlock(b, m);
        auto& k = kern(*p);
        // Converted mode runs the kernel in whole quanta of 32 frames, at most 17 together.
        for (int s : k.stuecke) EXPECT_LE(s, c.direkt ? 1024 : 544) << c.rate;
        if (!c.direkt) {
            // Checked on the sum, since a single piece may be cut short at an event.
            int64_t summe = 0;
            for (int s : k.stuecke) summe += s;
            EXPECT_EQ(summe % 32, 0) << c.rate;
        }
        const auto noten = k.nur(Ruf::Note);
        ASSERT_EQ(noten.size(), 1u) << c.rate;
        // In converted mode offset and latency are both turned into 48 kHz frames, the offset
        // rounded to nearest and the latency rounded up. At 44100 with a latency of 51 samples,
        // 100 becomes 108.8, so 109, and 51 becomes 55.5, so 56; the note comes at 165.
        const int64_t zeit = int64_t(noten[0].w[0]);
        if (c.direkt) EXPECT_EQ(zeit, c.versatz) << c.rate;
        else EXPECT_EQ(zeit, std::llround(c.versatz * 48000.0 / c.rate) + int64_t(std::ceil(p->getLatencySamples() * 48000.0 / c.rate)))
            << c.rate;
        EXPECT_EQ(noten[0].bei, zeit) << "dispatched at its 48 kHz frame, " << c.rate;
    }
}

// A play head that gives only what the case sets.
class TeilKopf : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!da) return {};
        PositionInfo i;
        if (ppq) i.setPpqPosition(*ppq);
        if (bpm) i.setBpm(*bpm);
        i.setIsPlaying(spielt);
        return i;
    }
    bool da = true, spielt = false;
    juce::Optional<double> ppq, bpm;
};

TEST(GeraetBlock, TransportMitFehlendenAngabenDesHosts)
{
    struct Fall {
        const char* was;
        bool da, spielt;
        juce::Optional<double> ppq, bpm;
        std::vector<double> erwartet; // playing, tempo, position, beats per bar; empty: no call
    } faelle[] = {
        { "everything", true, true, 7.5, 90.0, { 1, 90, 7.5, 4 } },
        { "no quarter notes", true, true, {}, 90.0, { 1, 90, 0, 4 } },
        { "no tempo", true, false, 3.0, {}, { 0, 120, 3, 4 } },
        { "neither", true, true, {}, {}, { 1, 120, 0, 4 } },
        { "no position at all", false, true, 7.5, 90.0, {} },
    };
    for (const auto& f : faelle) {
        TeilKopf kopf;
        auto p = baue();
        p->setPlayHead(&kopf);
        p->prepareToPlay(48000.0, 256);
        // A first block with a full position sets the display values.
        kopf.ppq = 1.0;
        kopf.bpm = 100.0;
        juce::AudioBuffer<float> b(2, 256);
        juce::MidiBuffer m;
        p->processBlock(b, m);
        kern(*p).transport.clear();
        kopf.da = f.da;
        kopf.spielt = f.spielt;
        kopf.ppq = f.ppq;
        kopf.bpm = f.bpm;
        // Gaps are filled with fixed values, 0 for the position and 120 for the tempo, not with
        // the 1.0 and 100 of the block before. Without any position the kernel gets no transport
        // call at all.
        p->processBlock(b, m);
        const auto& t = kern(*p).transport;
        if (f.erwartet.empty()) {
            EXPECT_TRUE(t.empty()) << f.was;
            EXPECT_EQ(p->hostTempo(), 100.0) << f.was; // the display keeps the last values
            EXPECT_EQ(p->hostPosition(), 1.0) << f.was;
            continue;
        }
        ASSERT_EQ(t.size(), 1u) << f.was;
        EXPECT_EQ(t[0], f.erwartet) << f.was;
        EXPECT_EQ(p->hostSpielt(), f.erwartet[0] != 0.0) << f.was;
        EXPECT_EQ(p->hostTempo(), f.erwartet[1]) << f.was;
        EXPECT_EQ(p->hostPosition(), f.erwartet[2]) << f.was;
    }
}

// Each case is a list of blocks (bus octave, upstream flags, MIDI) and the note,
// bend and pressure calls expected, as (art, note, velocity or pressure, channel, value).
struct MidiFall {
    const char* name;
    bool mpe = false, sequenzer = false;
    struct Block {
        int oktave;
        std::vector<juce::MidiMessage> midi;
    };
    // Run in order on one device, so a case can change the octave between a note-on and its
    // note-off.
    std::vector<Block> bloecke;
    std::vector<std::vector<double>> erwartet;
    int geleert = 0;
};

TEST_F(BusBlock, MidiTabelle)
{
    using M = juce::MidiMessage;
    const auto an = [](int ch, int note, int v) { return M::noteOn(ch, note, juce::uint8(v)); };
    const auto aus = [](int ch, int note) { return M::noteOff(ch, note); };
    // Octave +1 turns 60 into 72, and the note-off goes to 72 although the octave is 0 again: the
    // device remembers where the note went. 120 + 12 = 132 is above 127, so neither half of that
    // pair may arrive. With per-note input the bend range starts at 48 semitones: wheel 12288 is
    // (12288 - 8192) / 8192 * 48 = 24 at note-on, and later bends count from there, merged into
    // one call. Controllers 101 and 100 at 0 select the bend range, so data entry 12 makes the
    // same wheel 6.
    const std::vector<MidiFall> faelle = {
        { "octave up, note-off after the octave returned", false, false,
          { { 1, { an(1, 60, 100) } }, { 0, { aus(1, 60), an(1, 60, 1) } } },
          { { 1, 72, 100, 0, 0 }, { 0, 72, 64, 0, 0 }, { 1, 60, 1, 0, 0 } } },
        { "pushed out of range: note-on and its note-off dropped", false, false,
          { { 1, { an(2, 120, 90) } }, { 0, { aus(2, 120) } } },
          {} },
        { "octave down", false, false, { { -2, { an(3, 30, 50), aus(3, 30) } } }, { { 1, 6, 50, 2, 0 }, { 0, 6, 64, 2, 0 } } },
        { "per-note input: wheel at note-on, later bends coalesce", true, false,
          { { 0, { M::pitchWheel(3, 12288), an(3, 64, 80), M::pitchWheel(3, 14000), M::pitchWheel(3, 16383),
                   M::channelPressureChange(3, 99), aus(3, 64), M::pitchWheel(3, 0) } } },
          { { 1, 64, 80, 0, 24.0 }, { 6, 64, 0, 0, 48.0 * (16383 - 12288) / 8192.0 }, { 7, 64, 99.0 / 127.0, 0, 0 },
            { 0, 64, 64, 0, 0 } } },
        { "data entry sets the bend range", true, false,
          { { 0, { M::controllerEvent(5, 101, 0), M::controllerEvent(5, 100, 0), M::controllerEvent(5, 6, 12),
                   M::pitchWheel(5, 16384 - 4096), an(5, 70, 60) } } },
          { { 1, 70, 60, 0, 6.0 } } },
        { "data entry for another parameter leaves the range", true, false,
          { { 0, { M::controllerEvent(5, 101, 0), M::controllerEvent(5, 100, 1), M::controllerEvent(5, 6, 12),
                   M::pitchWheel(5, 12288), an(5, 70, 60) } } },
          { { 1, 70, 60, 0, 24.0 } } },
        { "sequencer upstream: wheel offsets the note, keeps its channel", false, true,
          { { 0, { an(2, 50, 70), M::pitchWheel(2, 4096), an(2, 51, 70) } } },
          { { 1, 50, 70, 1, 0 }, { 1, 51, 70, 1, -24.0 } } },
        { "all notes off and all sound off", false, false,
          { { 0, { an(1, 60, 90), M::controllerEvent(1, 123, 0), M::controllerEvent(1, 120, 0) } } },
          { { 1, 60, 90, 0, 0 } }, 2 },
    };
    for (const auto& c : faelle) {
        // A new device per case, so held notes and a changed bend range do not carry over.
        auto p = geraet("dulvar");
        p->upstreamMpe = c.mpe;
        // With this flag a wheel of 4096 means (4096 - 8192) / 8192 * 48 = -24 and applies to
        // notes that start after it; the one already sounding gets no bend call.
        p->upstreamSequenzer = c.sequenzer;
        kopf.spielt = false;
        for (const auto& b : c.bloecke) {
            raum->oktave[0] = int8_t(b.oktave);
            schreiben();
            juce::MidiBuffer m;
            // One sample apart, so the order in the table is the order in the buffer.
            int s = 0;
            for (const auto& x : b.midi) m.addEvent(x, s++);
            block(*p, 64, m);
        }
        std::vector<std::vector<double>> gesehen;
        int geleert = 0;
        for (const auto& r : kern(*p).rufe) {
            // Brings three kinds of call into the table's five columns: time is dropped, and bends
            // and pressures get kinds 6 and 7. A pressure stands in the strength column, a bend in
            // the value column.
            if (r.art == Ruf::Note) gesehen.push_back({ r.w[1], r.w[2], r.w[3], r.w[4], r.w[5] });
            if (r.art == Ruf::Bend) gesehen.push_back({ 6, r.w[0], 0, 0, r.w[1] });
            if (r.art == Ruf::Druck) gesehen.push_back({ 7, r.w[0], r.w[1], 0, 0 });
            if (r.art == Ruf::Leeren) ++geleert;
        }
        // Has to stop on a mismatch, since the loop below indexes both lists with one counter.
        ASSERT_EQ(gesehen.size(), c.erwartet.size()) << c.name;
        for (size_t i = 0; i < gesehen.size(); ++i)
            for (size_t j = 0; j < 5; ++j) EXPECT_NEAR(gesehen[i][j], c.erwartet[i][j], 1e-4) << c.name << " call " << i;
        EXPECT_EQ(geleert, c.geleert + 1) << c.name; // one from prepare
    }
}

TEST(GeraetBlock, ModulationGleitetUndLandetGenauAufDemZiel)
{
    auto p = baue();
    p->prepareToPlay(48000.0, 48);
    juce::AudioBuffer<float> b(2, 48);
    juce::MidiBuffer m;
    p->processBlock(b, m);
    auto& k = kern(*p);
    EXPECT_EQ(k.gesendet.size(), 2u); // every parameter once
    k.gesendet.clear();
    p->processBlock(b, m);
    EXPECT_TRUE(k.gesendet.empty()); // unchanged ones stay

    p->setzeModulation(0, 1.0f);
    // One block's share of the remaining way, with a time constant of 240 samples: 1 - exp(-0.2)
    // is about 0.181, so the first value sent is about 1.81 of 10.
    const double g = 1.0 - std::exp(-48.0 / 240.0);
    // Mirrors the glide to learn when it ends. The gap shrinks to exp(-0.2 n), which falls below
    // 0.0001 at n = 47, and there the value snaps to the target; without the snap the last call
    // could miss exactly 10.
    double s = 0.0;
    for (int i = 0; i < 100; ++i) {
        p->processBlock(b, m);
        s += (1.0 - s) * g;
        if (std::abs(s - 1.0) < 0.0001) s = 1.0;
        if (s == 1.0) break;
    }
    for (int i = 0; i < 3; ++i) p->processBlock(b, m); // float rounding may need a block more
    ASSERT_GE(k.gesendet.size(), 10u);
    EXPECT_NEAR(k.gesendet[0].second, 10.0 * g, 1e-4);
    for (size_t i = 1; i < k.gesendet.size(); ++i) EXPECT_GT(k.gesendet[i].second, k.gesendet[i - 1].second);
    EXPECT_EQ(k.gesendet.back(), std::make_pair(0, 10.0f));
    EXPECT_EQ(p->rohWert(0), 0.0f); // the host parameter keeps its own value
    k.gesendet.clear();
    p->processBlock(b, m);
    EXPECT_TRUE(k.gesendet.empty());
    p->setzeModulation(0, kNaN); // released: back to the parameter's own value
    // The release does not glide: the parameter's own 0.0 arrives in one call.
    p->processBlock(b, m);
    EXPECT_EQ(k.gesendet, (std::vector<std::pair<int, float>> { { 0, 0.0f } }));
}

TEST(GeraetBlock, GezwungeneStimmungKehrtNachDemSequenzerZurueck)
{
    auto p = baue("nimsel");
    p->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    p->upstreamSequenzer = true;
    p->processBlock(b, m);
    p->processBlock(b, m);
    auto& k = kern(*p);
    std::vector<float> tuning;
    // Two blocks give two calls: a forced value is sent again in each block, unlike the other
    // parameters, which go out only on change.
    for (auto [i, v] : k.gesendet)
        if (i == 1) tuning.push_back(v);
    EXPECT_EQ(tuning, (std::vector<float> { 1.0f, 1.0f })); // never the host's 0.3 while forced
    k.gesendet.clear();
    p->upstreamSequenzer = false;
    p->processBlock(b, m);
    // Two blocks but one call, as sending on change applies again. Were 0.3 still remembered as
    // the last value sent, nothing would go out and the kernel would stay at 1.0.
    p->processBlock(b, m);
    EXPECT_EQ(k.gesendet, (std::vector<std::pair<int, float>> { { 1, 0.3f } }));

    auto anders = baue("dulvar"); // only Nimsel's tuning is forced
    anders->prepareToPlay(48000.0, 64);
    anders->upstreamSequenzer = true;
    anders->processBlock(b, m);
    for (auto [i, v] : kern(*anders).gesendet) {
        if (i == 1) {
            EXPECT_FLOAT_EQ(v, 0.3f);
        }
    }
}

TEST_F(BusBlock, TonartVorNoteAmSelbenVersatz)
{
    privat.abschnittAnzahl = 2;
    privat.abschnitte[0] = tonart(0.0, 2);
    // 0.01 beat after the block start: at 120 bpm and 48 kHz a beat is 24000 frames, so the change
    // falls on frame 240, where the note is placed too.
    privat.abschnitte[1] = tonart(10.01, 7);
    schreiben();
    kopf.ppq = 10.0;
    auto p = geraet();
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(90)), 240);
    block(*p, 512, m);
    EXPECT_TRUE(p->busFolgt());
    // Only keys and notes are compared; -1 marks the note. Its place after 67 is the point: a note
    // must start under the key valid from its own frame.
    std::vector<std::pair<int, int64_t>> folge; // (kind, frames before it)
    for (const auto& r : kern(*p).rufe)
        if (r.art == Ruf::Tonart || r.art == Ruf::Note) folge.emplace_back(r.art == Ruf::Tonart ? int(r.w[0]) : -1, r.bei);
    EXPECT_EQ(folge, (std::vector<std::pair<int, int64_t>> { { 62, 0 }, { 67, 240 }, { -1, 240 } }));
    EXPECT_TRUE(kern(*p).nur(Ruf::Folge).empty()); // the bus decides the key
}

TEST_F(BusBlock, EffektTeiltDenBlockAmTonartWechsel)
{
    privat.abschnittAnzahl = 2;
    privat.abschnitte[0] = tonart(0.0, 2);
    privat.abschnitte[1] = tonart(10.01, 7);
    schreiben();
    kopf.ppq = 10.0;
    auto p = geraet("hazz", false);
    block(*p);
    const auto t = kern(*p).nur(Ruf::Tonart);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].bei, 240);
    // An effect gets its new key between two pieces of audio, so the block is cut into 240 frames
    // under the old key and 512 - 240 = 272 under the new one.
    EXPECT_EQ(kern(*p).stuecke, (std::vector<int> { 240, 272 }));
}

TEST_F(BusBlock, HerzschlagGrenze)
{
    for (int64_t alter : { 1499, 1500, 5000 }) {
        auto p = geraet();
        bool gefolgt = false;
        for (int versuch = 0; versuch < 5; ++versuch) {
            // Only a block inside the same millisecond as the write counts.
            const int64_t vorher = qivvst::busJetztMs();
            privat.herzschlag = vorher - alter;
            qivvst::busSchreiben(raum->kanal[0], privat);
            block(*p);
            gefolgt = p->busFolgt();
            // If the clock ticked meanwhile, an age of 1499 may have been judged as 1500, so the
            // attempt is repeated, up to five times in all.
            if (qivvst::busJetztMs() == vorher) break;
        }
        EXPECT_EQ(gefolgt, alter < 1500) << alter;
    }
}

TEST_F(BusBlock, VerlassenLoeschtDenAkkordEinmalUndSendetDieEigeneTonart)
{
    auto p = geraet();
    p->setzeRootWert(5);
    schreiben();
    block(*p);
    ASSERT_TRUE(p->busFolgt());
    auto& k = kern(*p);
    k.rufe.clear();
    stumm();
    block(*p);
    // A second block after leaving must add nothing: clearing the chord and sending the device's
    // own key happen once, at the change.
    block(*p);
    EXPECT_FALSE(p->busFolgt());
    const auto akk = k.nur(Ruf::Akkord);
    ASSERT_EQ(akk.size(), 1u);
    EXPECT_EQ(akk[0].w, (std::vector<double> { 0, 0, 0 }));
    const auto f = k.nur(Ruf::Folge);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].w, (std::vector<double> { 1, 5 }));
}

TEST_F(BusBlock, StaffelVerzoegertNachKettenplatz)
{
    // Entry 1 at 8 beats; the stagger word delays by 8 quarter beats across a chain.
    privat.abschnittAnzahl = 2;
    privat.abschnitte[0] = tonart(0.0, 2);
    privat.abschnitte[1] = tonart(8.0, 7);
    // The stagger word lies over the bytes of privat.basis, so the key that SetUp put there is
    // overwritten; the keys expected here come from the two entries.
    auto* w = reinterpret_cast<qivvst::StaffelWort*>(&privat.basis);
    std::memset(w, 0, sizeof *w);
    struct Fall {
        // The second entry starts at 8 + D beats. D is 2 beats (8 quarters) times position /
        // (laenge - 1); mode 3 counts the position from the other end. Place 1 of 3 gives D = 1,
        // so from beat 8.99 the change lies 0.01 beat or 240 frames ahead. A chain of one has
        // nothing to spread the delay over.
        int modus, position, laenge;
        double ppq;
        std::vector<std::pair<int, int64_t>> erwartet; // (root note, frames before it)
    } faelle[] = {
        { 2, 0, 3, 7.99, { { 62, 0 }, { 67, 240 } } },  // D = 0
        { 2, 1, 3, 8.99, { { 62, 0 }, { 67, 240 } } },  // D = 1 beat
        { 2, 2, 3, 9.99, { { 62, 0 }, { 67, 240 } } },  // D = 2 beats
        { 3, 0, 3, 9.99, { { 62, 0 }, { 67, 240 } } },  // chain down: first gets the most
        { 2, 2, 1, 7.99, { { 62, 0 }, { 67, 240 } } },  // chain of one: no delay
        { 2, 2, 3, 8.5, { { 62, 0 } } },                // still the first key
    };
    for (const auto& c : faelle) {
        w->verzoegerung[0] = 8;
        w->modus = uint8_t(0x10 | c.modus);
        w->pruef = 0x4B;
        schreiben();
        auto p = geraet();
        p->setzeKettenKontext(c.position, c.laenge, -1);
        kopf.ppq = c.ppq;
        block(*p);
        std::vector<std::pair<int, int64_t>> t;
        for (const auto& r : kern(*p).nur(Ruf::Tonart)) t.emplace_back(int(r.w[0]), r.bei);
        EXPECT_EQ(t, c.erwartet) << "mode " << c.modus << " at " << c.position << " of " << c.laenge;
    }
    // Per role: harmony waits 1 beat.
    w->verzoegerung[0] = 0;
    // Index 0 is zeroed above and index 1 holds 4 quarter beats, so the change moves to 8 + 1 = 9
    // beats, 240 frames after 8.99, only if this device reads index 1.
    w->verzoegerung[1] = 4;
    w->modus = 0x11;
    schreiben();
    auto p = geraet("sorvel");
    kopf.ppq = 8.99;
    block(*p);
    const auto t = kern(*p).nur(Ruf::Tonart);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].bei, 240);
}

TEST_F(BusBlock, MidiGeraetBekommtTonartUndAkkordAmBlockanfang)
{
    privat.basis = tonart(0.0, 4);
    privat.basis.akkordAnzahl = 3;
    privat.basis.akkord[0] = 64, privat.basis.akkord[1] = 68, privat.basis.akkord[2] = 71;
    raum->oktave[0] = 2;
    schreiben();
    // A MIDI device: the recording kernel becomes one by its flag.
    struct MidiAufzeichner : Aufzeichner {
        MidiAufzeichner() : Aufzeichner(false) {}
        bool erzeugtMidi() const override { return true; }
    };
    // Built by hand because baue makes a plain Aufzeichner; kern() still works, since this type
    // derives from it.
    auto q = std::make_unique<qivvst::QivProcessor>(
        qivvst::GeraetInfo { [] { return std::make_unique<MidiAufzeichner>(); }, "pinnet", "pinnet", true });
    q->prepareToPlay(48000.0, 64);
    block(*q, 64);
    const auto t = kern(*q).nur(Ruf::Tonart);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].w[0], 64.0);
    // tonartAnwenden's chord, then the per-block chord with the octave.
    const auto akk = kern(*q).nur(Ruf::Akkord);
    ASSERT_EQ(akk.size(), 2u);
    EXPECT_EQ(akk[1].w, (std::vector<double> { 1, 3, 2 }));
}

} // namespace

namespace {

TEST_F(BusBlock, ZerwuerfelterKanalUndZufaelligesMidiStuerzenNicht)
{
    // Another process owns the bus: any bytes may stand in the channel. MIDI
    // from the host may be any length and any status.
    std::mt19937 zufall(7);
    // The generator's fixed seed makes each run repeat the same bytes, so a failure can be
    // reproduced.
    for (int runde = 0; runde < 40; ++runde) {
        auto* roh = reinterpret_cast<uint8_t*>(&privat);
        // Scrambles the whole channel, floating-point fields included, so NaN, infinities and wild
        // counts can turn up.
        for (size_t i = 0; i < sizeof privat; ++i) roh[i] = uint8_t(zufall());
        if (runde % 2 == 0) privat.abschnittAnzahl = int32_t(zufall() % 70); // often in range, so entries are read
        raum->oktave[0] = int8_t(zufall());
        // Replaces the random heartbeat with a fresh one; otherwise a round could look abandoned
        // and its scrambled keys would go unread.
        schreiben();
        auto p = geraet(runde % 3 == 0 ? "hazz" : "nimsel", runde % 3 != 0);
        p->upstreamMpe = runde % 4 == 1;
        p->upstreamSequenzer = runde % 4 == 2;
        // Each argument runs from -2 to 6, so negative values and a position beyond the chain
        // length can occur.
        p->setzeKettenKontext(int(zufall() % 9) - 2, int(zufall() % 9) - 2, int(zufall() % 9) - 2);
        kopf.ppq = double(int(zufall() % 2000)) / 7.0;
        kopf.spielt = true;
        for (int b = 0; b < 4; ++b) {
            juce::MidiBuffer m;
            for (int k = 0; k < 30; ++k) {
                // A random status with one to three bytes, so the length need not fit the message.
                uint8_t bytes[3] = { uint8_t(zufall()), uint8_t(zufall()), uint8_t(zufall()) };
                m.addEvent(bytes, 1 + int(zufall() % 3), int(zufall() % 256));
            }
            juce::AudioBuffer<float> puffer(2, 256);
            puffer.clear();
            p->processBlock(puffer, m);
            // The kernel writes 0.1 or copies the cleared input, so a value that is not finite
            // would come from the processor.
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < 256; ++k) ASSERT_TRUE(std::isfinite(puffer.getSample(ch, k)));
            ASSERT_GE(p->busAkkordAnzahl(), 0);
            ASSERT_LE(p->busAkkordAnzahl(), 8);
            kopf.ppq += 256.0 / 48000.0 * 2.0;
        }
        // Octave shifts taken from a random int8 must not push a pitch above 127, and channels
        // stay 0-based, so 15 is the highest.
        for (const auto& r : kern(*p).nur(Ruf::Note)) {
            ASSERT_LE(r.w[2], 127.0);
            ASSERT_LE(r.w[4], 15.0);
        }
    }
}

} // namespace
