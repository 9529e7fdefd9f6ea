// Tamberl as the table row builds it and inside the built tarn512 bundle:
// notes 36..40 sound on both channels and are not echoed, a steady render
// takes no allocation, and damaged device bytes are safe.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "PanthalZustand.h"
#include "PanthalProcessor.h"
#include "QivProcessor.h"
#include "dev_tamberl_intern.h"
#include "TamberlProben.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

namespace {

// Drives the Tamberl kernel at three levels: a lone QivProcessor, a PanthalProcessor holding that
// device, and the loaded bundle fed with serialized state. The helpers render 512-frame blocks and
// collect audio together with whatever MIDI the processor leaves in the buffer, so the tests can
// compare hits by frame, note and velocity. The allocation tests warm the processor up first and
// then count around the block loop, some of them while a second thread keeps changing the kernel.
// Saved state travels as device bytes, wrapped by kette into a chain and read back through
// kernText.
KPRUEF_UMGEBUNG("tamberl");

// The cast yields null when the processor holds another kind of kernel, so tests that must not go
// on without one assert the result.
qivvst::K_tamberl* kernVon(qivvst::QivProcessor& p) { return dynamic_cast<qivvst::K_tamberl*>(p.holeKern()); }

// The five notes start at frames 0, 40, 80, 120 and 160, so all of them fall into a first block of
// 512.
juce::MidiBuffer alleFuenf()
{
    juce::MidiBuffer m;
    for (int t = 0; t < 5; ++t) m.addEvent(juce::MidiMessage::noteOn(1, 36 + t, juce::uint8(110)), 40 * t);
    return m;
}

struct Ergebnis {
    juce::AudioBuffer<float> audio;
    int notenAn = 0;
};

// Plays `erster` in block 0 and empty MIDI afterwards. The buffer is as wide as the processor's
// larger channel count, since processBlock works in place on inputs and outputs alike, but just
// the first two channels are kept.
Ergebnis spiele(juce::AudioProcessor& p, int bloecke, juce::MidiBuffer erster)
{
    const int kanaele = std::max({ 2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels() });
    juce::AudioBuffer<float> b(kanaele, 512);
    Ergebnis e;
    e.audio.setSize(2, bloecke * 512);
    for (int i = 0; i < bloecke; ++i) {
        b.clear();
        juce::MidiBuffer m;
        if (i == 0) m = erster;
        p.processBlock(b, m);
        for (int c = 0; c < 2; ++c) e.audio.copyFrom(c, i * 512, b, c, 0, 512);
        // After processBlock the buffer holds the outgoing MIDI, so an input note left in it is
        // counted here as an echo.
        for (const auto x : m) e.notenAn += x.getMessage().isNoteOn();
    }
    return e;
}

TEST(TamberlGeraet, RowBuildsTheInstrument)
{
    const qivvst::ModulDef* d = qivvst::modulDef("tamberl");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Tamberl");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    auto p = kpruef::neuesGeraet("tamberl");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    auto* k = kernVon(*p);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->anzahlParam(), 48);
    EXPECT_TRUE(k->hatBegleitMidi());
}

TEST(TamberlGeraet, SteadyRenderAllocatesNothing)
{
    // Without a working counter the result would be zero whatever the render did, and the test
    // would pass without proving anything.
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not in place";
    auto p = kpruef::neuesGeraet("tamberl");
    ASSERT_NE(p, nullptr);
    p->setPlayConfigDetails(0, 2, 48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    auto* k = kernVon(*p);
    // Eight blocks with all five tracks struck run before the count, which leaves first-use work
    // out of the steady state.
    spiele(*p, 8, alleFuenf());
    juce::AudioBuffer<float> b(2, 512);
    qivvst::Kern::MidiOut aus[256];
    juce::MidiBuffer m;
    // The storage is reserved here because clear() keeps it; adding the note inside the counted
    // loop then needs no growth.
    m.ensureSize(4096);
    const size_t n = qiv::allokzaehler::zaehle([&] {
        for (int i = 0; i < 48; ++i) {
            // Every sixth block moves one parameter: i = 0 sets number 3 to 0.2, i = 6 sets number
            // 9 to 0.26, and i = 30 wraps to number 8 with 0.5.
            if (i % 6 == 0) p->setzeRohWert(3 + i % 25, 0.2f + 0.01f * float(i), false);
            m.clear();
            m.addEvent(juce::MidiMessage::noteOn(1, 36 + i % 5, juce::uint8(100)), (i * 13) % 512);
            // Calls the kernel's hit callback directly with track, frame in the block and
            // velocity, so accompaniment arises without a running transport. The frame stays below
            // 512: i = 20 gives 580 % 512 = 68.
            qivvst::K_tamberl::Rueckruf { k, 512 }(i % 5, (i * 29) % 512, 0.8f, 0.5f, uint32_t(i), nullptr);
            b.clear();
            p->processBlock(b, m);
            // Fetching after odd blocks alone lets the accompaniment of two blocks gather before
            // it is taken, so the count covers blocks with and without a fetch.
            if (i % 2) k->holeBegleitMidi(aus, 256, 512);
        }
    });
    EXPECT_EQ(n, 0u);
    EXPECT_GT(b.getMagnitude(0, 0, 512) + b.getMagnitude(1, 0, 512), 0.0f);
}

pruef::Bytes geraet() { return kpruef::geraetBytes("tamberl", [](qivvst::QivProcessor&) {}); }
pruef::Bytes kette(const pruef::Bytes& d) { return pruef::block({ { "tamberl", d } }, 0, { 0 }, { 0 }); }

TEST(TamberlKette, NotesSoundOnBothChannelsAndAreNotEchoed)
{
    // The render lasts just under a second: 86 blocks at 44.1 kHz and 93 at 48 kHz.
    for (double rate : { 44100.0, 48000.0 }) {
        auto p = kpruef::ladeTarn512(rate);
        ASSERT_NE(p, nullptr);
        kpruef::setze(*p, kette(geraet()));
        const auto e = spiele(*p, int(rate / 512), alleFuenf());
        EXPECT_TRUE(kpruef::endlich(e.audio));
        const float spitzeL = e.audio.getMagnitude(0, 0, e.audio.getNumSamples());
        const float spitzeR = e.audio.getMagnitude(1, 0, e.audio.getNumSamples());
        EXPECT_GT(spitzeL, 0.0316f) << rate; // -30 dBFS
        EXPECT_GT(spitzeR, 0.0316f) << rate;
        EXPECT_LE(std::max(spitzeL, spitzeR), 1.0f) << rate;
        EXPECT_EQ(e.notenAn, 0) << rate;
    }
}

// The chain fetches the kernel's accompaniment after each block and sends it
// out, as no MIDI device ran before it; the notes that went in stay inside.
struct Kopf final : juce::AudioPlayHead {
    int64_t probe = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setBpm(120.0);
        p.setTimeInSamples(probe);
        // 120 BPM is two beats a second, so frame 24000 gives ppq 1.0. The formula has the 48 kHz
        // of prepareToPlay and the tempo above built in; all three must change together.
        p.setPpqPosition(double(probe) / 48000.0 * 2.0);
        return p;
    }
};

TEST(TamberlKette, AccompanimentLeavesTheChain)
{
    // Declared before the processor, the play head outlives it, because locals are destroyed in
    // reverse order.
    Kopf kopf; // pattern hits come only while the transport plays
    qivvst::PanthalProcessor h(true);
    h.setPlayHead(&kopf);
    ASSERT_TRUE(h.fuegeEin("tamberl", -1));
    h.prepareToPlay(48000.0, 512);
    auto* q = dynamic_cast<qivvst::QivProcessor*>(h.proc(0));
    ASSERT_NE(q, nullptr);
    auto* k = kernVon(*q);
    ASSERT_NE(k, nullptr);
    juce::AudioBuffer<float> b(2, 512);
    std::vector<std::pair<int, int>> an, aus; // (frame in the run, note)
    int notenEcho = 0;
    for (int i = 0; i < 12; ++i) {
        juce::MidiBuffer m;
        if (i == 0) m.addEvent(juce::MidiMessage::noteOn(1, 38, juce::uint8(90)), 0);
        // The hit enters just before block 2 is rendered, at frame 100 of that block, so its
        // note-on belongs at 2 * 512 + 100 = 1124 in the run. Its note-off is due near 3043, in
        // block 5, well inside the twelve blocks.
        if (i == 2) qivvst::K_tamberl::Rueckruf { k, 512 }(1, 100, 0.75f, 0.5f, 5, nullptr);
        b.clear();
        h.processBlock(b, m);
        kopf.probe += 512;
        for (const auto x : m) {
            const auto n = x.getMessage();
            // Note 38 is the one sent in, while the injected hit is on track 1 and comes out as
            // 37, so a 38 at the output can be told apart as an echo.
            if (n.isNoteOn() && n.getNoteNumber() == 38) ++notenEcho;
            else if (n.isNoteOn()) an.push_back({ i * 512 + x.samplePosition, n.getNoteNumber() * 1000 + n.getVelocity() });
            else if (n.isNoteOff()) aus.push_back({ i * 512 + x.samplePosition, n.getNoteNumber() });
        }
    }
    EXPECT_EQ(notenEcho, 0);
    // Exactly one note-on is wanted, so a pattern hit slipping in would fail here; the assertion
    // also guards the indexing below.
    ASSERT_EQ(an.size(), 1u);
    EXPECT_EQ(an[0].second, 37 * 1000 + 95); // 0.75 × 127 rounded
    EXPECT_NEAR(an[0].first, 2 * 512 + 100, 2);
    ASSERT_EQ(aus.size(), 1u);
    EXPECT_EQ(aus[0].second, 37);
    EXPECT_NEAR(aus[0].first - an[0].first, 1919, 2);
    h.setPlayHead(nullptr);
}

TEST(TamberlKette, DamagedDeviceBytesAreSafe)
{
    // The callback strikes all five tracks in the first of eight blocks, so a device that still
    // loads has to render as well.
    kpruef::pruefeBeschaedigteBytes(geraet(), kette,
                                    [](juce::AudioPluginInstance& p) { return spiele(p, 8, alleFuenf()).audio; }, 12);
}

// A device state whose kernel text is empty, as a host that saved nothing of
// the kernel hands it back: the kernel takes the example document with its hits.
pruef::Bytes leererKern()
{
    pruef::Bytes b;
    // Writes the low byte first whatever the host's byte order, so 100 becomes 64 00 00 00 in hex.
    auto zahl = [&](uint32_t x) {
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(x >> (8 * k)));
    };
    // The terminating zero is written too, which is how a reader finds the end of the text:
    // "tamberl" takes eight bytes. Fields carry no names, so the order of the calls below is the
    // format.
    auto text = [&](const char* t) { b.insert(b.end(), t, t + std::strlen(t) + 1); };
    zahl(0x51495656); // 'QIVV'
    zahl(1);
    text("tamberl");
    zahl(0); // program
    zahl(0); // no parameter values
    zahl(0); // no follow
    text("");
    zahl(0x55494752); // zoom
    zahl(100);
    return b;
}

// The transport at a tempo from ppq 0, optionally looping; ppq advances per block.
struct Band final : juce::AudioPlayHead {
    double rate = 48000.0, bpm = 120.0, ppq = 0.0, schleifeEnde = 0.0;
    int64_t probe = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setBpm(bpm);
        p.setTimeInSamples(probe);
        p.setPpqPosition(ppq);
        p.setTimeSignature(juce::AudioPlayHead::TimeSignature {});
        // Loop points are reported only for a positive loop end; zero means the transport runs
        // straight on.
        if (schleifeEnde > 0.0) {
            p.setIsLooping(true);
            p.setLoopPoints(juce::AudioPlayHead::LoopPoints { 0.0, schleifeEnde });
        }
        return p;
    }
    void weiter(int n)
    {
        probe += n;
        // The beat position is accumulated rather than computed from the frame count, so a change
        // of bpm affects later blocks and causes no jump. 512 frames at 48 kHz and 120 BPM add
        // about 0.0213 beats.
        ppq += double(n) / rate * bpm / 60.0;
        // The overshoot is kept, so 3.01 in a loop of 3 continues at 0.01. One subtraction is
        // enough while a block is shorter than the loop; the frame count is not wrapped.
        if (schleifeEnde > 0.0 && ppq >= schleifeEnde) ppq -= schleifeEnde;
    }
};

// One outgoing note event, with its frame counted from the start of the run rather than of its
// block.
struct Note {
    int64_t frame;
    int note, staerke;
    bool an;
};

// Runs the transport from beat 0 at 120 BPM with no MIDI going in, so every note returned was made
// by the processor. Events keep the order in which they were sent, and the search for note-offs
// relies on that.
std::vector<Note> spieleBand(juce::AudioProcessor& p, double rate, int bloecke, juce::AudioBuffer<float>* audio = nullptr)
{
    Band band;
    band.rate = rate;
    p.setPlayHead(&band);
    const int kanaele = std::max({ 2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels() });
    juce::AudioBuffer<float> b(kanaele, 512);
    if (audio) audio->setSize(2, bloecke * 512);
    std::vector<Note> aus;
    for (int i = 0; i < bloecke; ++i) {
        b.clear();
        juce::MidiBuffer m;
        p.processBlock(b, m);
        if (audio)
            for (int c = 0; c < 2; ++c) audio->copyFrom(c, i * 512, b, c, 0, 512);
        for (const auto x : m) {
            const auto n = x.getMessage();
            if (n.isNoteOnOrOff())
                aus.push_back({ int64_t(i) * 512 + x.samplePosition, n.getNoteNumber(), n.getVelocity(), n.isNoteOn() });
        }
        // Advanced after rendering, because the play head must report the position of the block's
        // first frame while processBlock runs.
        band.weiter(512);
    }
    // The play head is a local of this function, so the processor must let go of its pointer
    // before the return.
    p.setPlayHead(nullptr);
    return aus;
}

// The example pattern's hits: track, beat and velocity, each track in its own
// loop, for the beats below `bis`.
struct Schlag {
    int track;
    double beat;
    float vel;
};
std::vector<Schlag> beispielSchlaege(double bis)
{
    struct Spur {
        double loop;
        std::vector<std::pair<double, float>> ev;
    };
    // The loop lengths differ, so the tracks drift against each other. The closest pairs, 2.994
    // and 3 on track 1 and 1 and 1.004 on track 3, lie 144 and 96 frames apart at 48 kHz.
    const Spur spuren[5] = { { 4, { { 0, 1 }, { 1.5, 0.55f }, { 2, 0.9f }, { 3.5, 0.7f } } },
                             { 4, { { 1, 0.9f }, { 2.994, 0.4f }, { 3, 0.95f } } },
                             { 1.75, { { 0, 0.6f }, { 0.875, 0.4f } } },
                             { 10.0 / 3.0, { { 1, 0.8f }, { 1.004, 0.5f }, { 2.2, 0.7f } } },
                             { 5, { { 2.5, 0.8f }, { 4.25, 0.5f } } } };
    std::vector<Schlag> s;
    // The middle loop repeats the track's loop while it starts below `bis`, and the inner test
    // trims the last round. For `bis` = 8 the 1.75-beat track starts at 0, 1.75, 3.5, 5.25 and 7
    // and gives ten hits. The result is sorted by track, not by time.
    for (int t = 0; t < 5; ++t)
        for (int n = 0; n * spuren[t].loop < bis; ++n)
            for (const auto& [beat, vel] : spuren[t].ev)
                if (n * spuren[t].loop + beat < bis) s.push_back({ t, n * spuren[t].loop + beat, vel });
    return s;
}

TEST(TamberlKette, RestoredChainPlaysTheExamplePattern)
{
    for (double rate : { 48000.0, 44100.0 }) {
        auto p = kpruef::ladeTarn512(rate);
        ASSERT_NE(p, nullptr);
        kpruef::setze(*p, kette(leererKern()));
        const int bloecke = int(4.0 * rate / 512); // 8 beats at 120 BPM
        juce::AudioBuffer<float> audio;
        const auto noten = spieleBand(*p, rate, bloecke, &audio);
        EXPECT_TRUE(kpruef::endlich(audio));
        EXPECT_GT(audio.getRMSLevel(0, 0, audio.getNumSamples()), 1e-3f) << rate;
        EXPECT_GT(audio.getRMSLevel(1, 0, audio.getNumSamples()), 1e-3f) << rate;

        // A beat lasts half a second at 120 BPM: 24000 frames at 48 kHz, 22050 at 44.1 kHz. One
        // kernel frame is 1/48000 s, which is 0.91875 host frames at 44.1 kHz.
        const double proBeat = rate / 2.0, proKernFrame = rate / 48000.0;
        // At any rate each note goes out with its audio, the reported latency
        // after the host time of its beat (none at 48 kHz): the notes rendered
        // ahead wait for their block.
        const double latenz = p->getLatencySamples();
        const double frueh = 1.0, spaet = 1.0, abstand = 1.0;
        // The last beat whose notes can still come out before the render ends, since latency
        // pushes them back. At 48 kHz this is beat 8, and with the margin of 0.01 the list holds
        // 35 hits. The margin must contain no hit of the pattern, or the counts below would
        // differ.
        const double letzter = (double(bloecke * 512) - latenz) / proBeat;
        std::vector<Schlag> erwartet = beispielSchlaege(letzter - 0.01);
        std::vector<Note> an;
        std::vector<size_t> stelle; // where each note-on is in what was sent
        for (size_t i = 0; i < noten.size(); ++i)
            if (noten[i].an) {
                an.push_back(noten[i]);
                stelle.push_back(i);
            }
        ASSERT_EQ(an.size(), erwartet.size()) << rate;
        // Each sent note may satisfy one expected hit. Together with the equal counts this pairs
        // the two lists one to one, and the closest hits of a track lie far outside the one-frame
        // window.
        std::vector<bool> benutzt(an.size());
        double kleinste = 1e9, groesste = -1e9;
        for (const auto& s : erwartet) {
            const double frame = s.beat * proBeat + latenz;
            // 0.55 gives 69.85 and so 70. The lower bound is 1 because MIDI reads a note-on with
            // velocity 0 as a note-off.
            const int staerke = std::clamp(int(std::lround(s.vel * 127.0f)), 1, 127);
            bool gefunden = false;
            for (size_t i = 0; i < an.size() && !gefunden; ++i)
                if (!benutzt[i] && an[i].note == 36 + s.track && double(an[i].frame) - frame >= -frueh
                    && double(an[i].frame) - frame <= spaet) {
                    benutzt[i] = gefunden = true;
                    kleinste = std::min(kleinste, double(an[i].frame) - frame);
                    groesste = std::max(groesste, double(an[i].frame) - frame);
                    EXPECT_EQ(an[i].staerke, staerke) << rate << " track " << s.track << " beat " << s.beat;
                }
            EXPECT_TRUE(gefunden) << rate << " track " << s.track << " beat " << s.beat;
        }
        // The window alone would let one note be a frame early and another a frame late. This
        // demands that all deviations lie within one frame of each other, so the spacing between
        // notes holds too.
        EXPECT_LE(groesste - kleinste, 1.0 + 1e-6) << rate << ": " << kleinste << ".." << groesste;
        // Each note ends 1919 kernel frames after it began, or where the next
        // hit of its track begins when that comes first.
        for (size_t i = 0; i < an.size(); ++i) {
            // An end of -1 stays when no note-off follows, and the comparison below then fails.
            int64_t naechstes = INT64_MAX, ende = -1;
            for (size_t j = 0; j < an.size(); ++j)
                if (an[j].note == an[i].note && an[j].frame > an[i].frame) naechstes = std::min(naechstes, an[j].frame);
            // The search goes by sending order, not by frame: when a hit cuts the previous one
            // short, the old note's end and the new note's start can share a frame, and the end
            // sent before this note-on belongs to the older note.
            for (size_t j = stelle[i] + 1; j < noten.size(); ++j)
                if (!noten[j].an && noten[j].note == an[i].note) {
                    ende = noten[j].frame;
                    break;
                }
            // On track 3 at 48 kHz the hit at beat 1 starts at 24000 and the next at 24096, so the
            // first ends at 24096 and not at 25919.
            const double soll = std::min(double(an[i].frame) + 1919.0 * proKernFrame, double(naechstes));
            // An end at or past the last rendered frame cannot have been sent, so it is not
            // demanded.
            if (soll >= double(bloecke * 512) - 1.0) continue;
            EXPECT_NEAR(double(ende), soll, abstand) << rate << " note " << an[i].note << " at " << an[i].frame;
        }
    }
}

// Takes the kernel text from the first entry of a saved chain and copies it, so the result does
// not depend on the memory block. Unreadable state or a chain without entries gives an empty
// string.
std::string kernText(const juce::MemoryBlock& m)
{
    qivvst::PnthInhalt inhalt;
    if (!qivvst::liesPnth(m.getData(), m.getSize(), inhalt) || inhalt.saetze.empty()) return {};
    return std::string((const char*)inhalt.saetze[0].daten, inhalt.saetze[0].groesse);
}

TEST(TamberlKette, SaveAndRestoreKeepTheDocument)
{
    auto a = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(a, nullptr);
    kpruef::setze(*a, kette(leererKern()));
    spieleBand(*a, 48000.0, 20);
    const juce::MemoryBlock gespeichert = pruef::holeGastZustand(*a);
    const std::string s = kernText(gespeichert);
    // Finding these texts also shows that `s` is not empty, so the equality at the end compares
    // real documents.
    EXPECT_NE(s.find("\"seed\":3907149205"), std::string::npos); // the example's hits were saved
    EXPECT_NE(s.find("\"ui\":{\"bpm\":120"), std::string::npos);

    auto b = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(b, nullptr);
    kpruef::setze(*b, gespeichert);
    // A hundred blocks are a little over two beats, enough for hits to come out. Saving after this
    // playback shows that playing does not alter the document.
    EXPECT_FALSE(spieleBand(*b, 48000.0, 100).empty());
    EXPECT_EQ(kernText(pruef::holeGastZustand(*b)), s);
}

// The device's processBlock with the example's hits carrying ratchets and
// flams, across a host loop and a tempo change, while the message thread
// keeps applying documents: nothing is allocated on the audio side.
TEST(TamberlGeraet, PlaybackAllocatesNothingWhileDocumentsApply)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not in place";
    Band band;
    band.rate = 44100.0;
    // With the warm-up, 208 blocks run at 120 BPM and cover about 4.83 beats, then 200 at 97 BPM
    // cover about 3.75, so the loop wraps once at each tempo.
    band.schleifeEnde = 3.0;
    qivvst::PanthalProcessor h(true);
    h.setPlayHead(&band);
    ASSERT_TRUE(h.fuegeEin("tamberl", -1));
    h.prepareToPlay(44100.0, 512);
    auto* q = dynamic_cast<qivvst::QivProcessor*>(h.proc(0));
    ASSERT_NE(q, nullptr);
    auto* k = kernVon(*q);
    ASSERT_NE(k, nullptr);
    std::string a = qivvst::K_tamberl::beispielMuster();
    for (const char* seed : { "\"seed\":1390851129", "\"seed\":311111476", "\"seed\":2301595692" }) {
        // The three seeds mark three hits in the text, and the extra member goes in right behind
        // the number, inside the same JSON object. A seed missing from the example would leave its
        // hit plain, hence the assertion.
        const auto i = a.find(seed);
        ASSERT_NE(i, std::string::npos);
        a.insert(i + std::strlen(seed), ",\"x\":{\"ra\":3,\"rt\":50,\"fl\":25,\"wb\":[2,0.3]}");
    }
    const std::string b = qivvst::K_tamberl::leeresMuster();
    k->setzeZustand(a);

    juce::AudioBuffer<float> puffer(2, 512);
    juce::MidiBuffer m;
    m.ensureSize(8192);
    auto block = [&] {
        puffer.clear();
        m.clear();
        h.processBlock(puffer, m);
        band.weiter(512);
    };
    for (int i = 0; i < 8; ++i) block();

    std::atomic<bool> halt { false };
    std::atomic<int> angewandt { 0 };
    std::thread nachrichten([&] {
        while (!halt.load()) {
            // The order is a, a, b and again from the start, so a document is replaced by an equal
            // one, by the empty one and back again.
            k->muster(angewandt % 3 == 2 ? b : a, false);
            ++angewandt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int toene = 0;
    const size_t n = qiv::allokzaehler::zaehle([&] {
        for (int i = 0; i < 400; ++i) {
            if (i == 200) band.bpm = 97.0;
            block();
            for (const auto x : m) toene += x.getMessage().isNoteOn();
        }
    });
    // The thread is stopped and joined before anything is checked, as it uses locals by reference
    // and destroying a joinable std::thread ends the program.
    halt.store(true);
    nachrichten.join();
    h.setPlayHead(nullptr);
    EXPECT_EQ(n, 0u);
    // Three rounds are the least that include the empty document.
    EXPECT_GT(angewandt.load(), 2);
    EXPECT_GT(toene, 20);
}

// The device's processBlock with sample voices on every track, 32 of them
// busy and stealing, while the loader decodes and publishes what the message
// thread's documents keep changing: nothing is allocated on the audio side.
TEST(TamberlGeraet, SampleVoicesAllocateNothingWhileTheLoaderPublishes)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not in place";
    // Declared ahead of the processor, the folder is removed after the processor is gone, so the
    // files exist as long as the kernel may read them.
    tamberlprobe::Ordner o;
    const std::string dir = o / "Hits";
    for (int i = 0; i < 30; ++i) tamberlprobe::schreibeWav(dir + "/" + std::to_string(i) + ".wav", tamberlprobe::ton(20000 + 101 * i));
    // Variant 0 uses files 0..4 as main samples and 10..24 in the kits; variant 1 uses 5..9 and
    // 17..29 followed by 0 and 1. Every main sample changes on a switch, while some kit files stay
    // in use.
    auto doc = [&](int art) {
        std::vector<std::string> haupt;
        std::vector<std::vector<std::string>> kits(5);
        for (int t = 0; t < 5; ++t) {
            haupt.push_back("Hits\n" + std::to_string((t + art * 5) % 30) + ".wav");
            for (int j = 0; j < 3; ++j) kits[size_t(t)].push_back("Hits\n" + std::to_string((10 + t * 3 + j + art * 7) % 30) + ".wav");
        }
        return tamberlprobe::dokument({ dir }, haupt, kits, [](int t, juce::DynamicObject& s) {
            s.setProperty("blend", 0.7);
            s.setProperty("perHit", t != 2);
        });
    };
    const std::string docs[2] = { doc(0), doc(1) };
    auto p = kpruef::neuesGeraet("tamberl");
    ASSERT_NE(p, nullptr);
    p->setPlayConfigDetails(0, 2, 48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    auto* k = kernVon(*p);
    k->muster(docs[0], false);
    // The last track's main sample and last kit entry are awaited, so the count begins with
    // samples loaded rather than with an empty kernel.
    ASSERT_TRUE(tamberlprobe::warte([&] { return k->hauptSample(4) && k->kitSample(4, 2); }));

    std::atomic<bool> halt { false };
    std::atomic<int> angewandt { 0 };
    std::thread nachrichten([&] {
        while (!halt.load()) {
            k->muster(docs[angewandt.load() % 2], false);
            ++angewandt;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    m.ensureSize(4096);
    int voll = 0;
    const size_t n = qiv::allokzaehler::zaehle([&] {
        for (int i = 0; i < 300; ++i) {
            m.clear();
            // Five hits a block on samples of at least 20000 frames, about 39 blocks each, start
            // new voices far faster than old ones can run out.
            for (int t = 0; t < 5; ++t) m.addEvent(juce::MidiMessage::noteOn(1, 36 + t, juce::uint8(90 + t)), 0);
            b.clear();
            p->processBlock(b, m);
            voll += k->aktiveStimmen() >= 30;
        }
    });
    halt.store(true);
    nachrichten.join();
    EXPECT_EQ(n, 0u);
    EXPECT_GT(angewandt.load(), 10);
    EXPECT_GT(voll, 100) << "the voices were all busy and stealing";
    EXPECT_GT(b.getMagnitude(0, 0, 512), 0.0f);
}

// The device end to end: the page's commands assign a sample folder to a
// track (its scan's counts in the display text) and drop a file on another;
// the saved device restored into the bundle plays the example pattern with
// the dropped sample sounding on its track and the pattern's MIDI at the
// bundle's output, and saves the same document again.
TEST(TamberlKette, PageCommandsEndToEnd)
{
    tamberlprobe::Ordner o;
    const std::string dir = o / "Hits";
    tamberlprobe::schreibeWav(dir + "/Kick 01.wav", tamberlprobe::ton(4800));
    tamberlprobe::schreibeWav(dir + "/Snare 2.wav", tamberlprobe::ton(4800, 0.5f, 400.0));
    const std::string wav = o / "drop/Clank.wav";
    tamberlprobe::schreibeWav(wav, tamberlprobe::ton(24000, 0.9f, 900.0));
    std::string anzeige;
    // Builds the device twice with the same folder on track 1, with and without the dropped file,
    // so the two renders below can differ through the drop alone. Each call overwrites `anzeige`,
    // so its contents are checked before the second one.
    auto bytes = [&](bool mitAbwurf) {
        return kpruef::geraetBytes("tamberl", [&](qivvst::QivProcessor& q) {
            auto* k = kernVon(q);
            k->extra("muster", "");
            k->extra("spur_ordner", "1|" + dir);
            // The scan runs in the background; the counts in the display text are read once it no
            // longer reports being busy.
            EXPECT_TRUE(tamberlprobe::warte([&] { return k->anzeige().find("\"busy\":0") != std::string::npos; }));
            anzeige = k->anzeige();
            if (!mitAbwurf) return;
            // Selects the track that the following drop lands on, so the order of the two commands
            // matters. Index 3 is the fourth track, note 39.
            k->extra("spur", "3");
            k->extra("abwurf", wav);
            EXPECT_TRUE(tamberlprobe::warte([&] { return k->hauptSample(3) != nullptr; }));
            // The blend's echo reaches the host parameter on the message thread.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
            EXPECT_NEAR(q.getParameters()[41]->getValue(), 0.5f, 1e-6);
        });
    };
    const pruef::Bytes mit = bytes(true);
    EXPECT_NE(anzeige.find("\"n\":2,"), std::string::npos) << anzeige;
    EXPECT_NE(anzeige.find("\"counts\":[1,1,0,0,0,0,0,0,0,0,0]"), std::string::npos) << anzeige;
    EXPECT_NE(anzeige.find("\"folders\":[\"Hits\"]"), std::string::npos) << anzeige;
    const pruef::Bytes ohne = bytes(false);

    auto spiel = [&](const pruef::Bytes& geraet, juce::AudioBuffer<float>& audio, std::string* text) {
        auto p = kpruef::ladeTarn512(48000.0);
        // ASSERT_NE needs a function returning void and this lambda returns the notes, so the
        // check is an EXPECT.
        EXPECT_NE(p, nullptr);
        kpruef::setze(*p, kette(geraet));
        // the loader decodes the dropped file on its own thread (slow on a loaded machine)
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        auto noten = spieleBand(*p, 48000.0, 4 * 48000 / 512, &audio);
        if (text) *text = kernText(pruef::holeGastZustand(*p));
        return noten;
    };
    juce::AudioBuffer<float> a, b;
    std::string gespeichert;
    const auto noten = spiel(mit, a, &gespeichert);
    spiel(ohne, b, nullptr);
    // Alike up to track 4's first hit at beat 1, then the sample adds to it.
    const int hit = 24000;
    double vorher = 0.0, nachher = 0.0;
    for (int i = 0; i < a.getNumSamples(); ++i) {
        const double d = std::fabs(a.getSample(0, i) - b.getSample(0, i));
        (i < hit ? vorher : nachher) = std::max(i < hit ? vorher : nachher, d);
    }
    EXPECT_LT(vorher, 1e-6);
    EXPECT_GT(nachher, 0.05);
    std::set<int> gespielt;
    for (const auto& n : noten)
        if (n.an) gespielt.insert(n.note);
    EXPECT_EQ(gespielt, std::set<int>({ 36, 37, 38, 39, 40 }));
    EXPECT_NE(gespeichert.find("\"ordner\":\"Hits\""), std::string::npos);
    EXPECT_NE(gespeichert.find("\"path\":\"" + wav + "\""), std::string::npos);
    EXPECT_NE(gespeichert.find("\"folders\":[\"" + dir + "\"]"), std::string::npos);

    auto c = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(c, nullptr);
    kpruef::setze(*c, mit);
    juce::MemoryBlock m = pruef::holeGastZustand(*c);
    auto d = kpruef::ladeTarn512(48000.0);
    kpruef::setze(*d, m);
    EXPECT_EQ(kernText(pruef::holeGastZustand(*d)), kernText(m));
}

// processBlock allocates nothing while the page sends previews (simple and
// with per-hit values), documents, and polls the display and the queries.
TEST(TamberlGeraet, PageTrafficAllocatesNothingInProcessBlock)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not in place";
    tamberlprobe::Ordner o;
    const std::string wav = o / "Hits/Tom.wav";
    tamberlprobe::schreibeWav(wav, tamberlprobe::ton(30000));
    Band band;
    band.rate = 44100.0;
    qivvst::PanthalProcessor h(true);
    h.setPlayHead(&band);
    ASSERT_TRUE(h.fuegeEin("tamberl", -1));
    h.prepareToPlay(44100.0, 512);
    auto* q = dynamic_cast<qivvst::QivProcessor*>(h.proc(0));
    ASSERT_NE(q, nullptr);
    auto* k = kernVon(*q);
    k->extra("muster", "");
    k->extra("spur", "2");
    k->extra("abwurf", wav);
    ASSERT_TRUE(tamberlprobe::warte([&] { return k->hauptSample(2) != nullptr; }));
    // The document is taken after the drop has loaded, so sending it again later names the sample
    // as well.
    const std::string doc = k->zustand();
    juce::AudioBuffer<float> puffer(2, 512);
    juce::MidiBuffer m;
    m.ensureSize(8192);
    for (int i = 0; i < 4; ++i) {
        puffer.clear();
        m.clear();
        h.processBlock(puffer, m);
        band.weiter(512);
    }
    std::atomic<bool> halt { false };
    std::atomic<int> runden { 0 };
    // This thread builds strings throughout the counted stretch, so the expected zero can hold
    // only if zaehle counts the calling thread alone.
    std::thread seite([&] {
        while (!halt.load()) {
            const int r = runden.load();
            k->extra("preview", std::to_string(r % 5) + ":0.8");
            // A preview is the track, a colon and the velocity, optionally followed by a bar and a
            // JSON object with per-hit values. Round 7 sends "2:0.8" and then track 4 at 0.6 with
            // seed 7, so the two previews of a round always strike different tracks.
            k->extra("preview", std::to_string((r + 2) % 5) + ":0.6|{\"seed\":" + std::to_string(r) + ",\"x\":{\"tn\":3,\"sk\":0}}");
            if (r % 10 == 0) k->extra("muster", doc);
            const std::string a = k->anzeige();
            const std::string h4 = k->hole(4);
            EXPECT_FALSE(a.empty() || h4.empty());
            ++runden;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int toene = 0;
    const size_t n = qiv::allokzaehler::zaehle([&] {
        for (int i = 0; i < 400; ++i) {
            puffer.clear();
            m.clear();
            h.processBlock(puffer, m);
            band.weiter(512);
            for (const auto x : m) toene += x.getMessage().isNoteOn();
        }
    });
    halt.store(true);
    seite.join();
    h.setPlayHead(nullptr);
    EXPECT_EQ(n, 0u);
    // Shows that the page was really active alongside the render; a stalled thread would make the
    // zero above say little.
    EXPECT_GT(runden.load(), 20);
    EXPECT_GT(toene, 20);
}

} // namespace
