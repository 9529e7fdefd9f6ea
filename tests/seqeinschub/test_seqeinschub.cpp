// The sequencer insert with a recording fake engine: the order of the
// worker's engine calls, the timing of the engine's MIDI in host blocks,
// note bookkeeping, and the offline wait.
#include "FakeMotor.h"

#include <gtest/gtest.h>

TEST(SeqTransport, WithoutPlayHeadAndOddTempi)
{
    const SeqTransport t = seqTransportAus(nullptr);
    EXPECT_FALSE(t.laeuft);
    EXPECT_FALSE(t.schleife);
    EXPECT_EQ(t.ppq, 0);
    EXPECT_EQ(t.bpm, 120);
    EXPECT_EQ(t.zaehler, 4);
    EXPECT_EQ(t.nenner, 4);

    struct Kopf : juce::AudioPlayHead {
        juce::AudioPlayHead::PositionInfo info;
        juce::Optional<PositionInfo> getPosition() const override { return info; }
    };
    for (const auto& [bpm, soll] : std::vector<std::pair<double, double>>{{1, 120}, {2000, 120}, {1.5, 1.5}, {1999, 1999}}) {
        Kopf k;
        k.info.setBpm(bpm);
        k.info.setIsPlaying(true);
        k.info.setIsLooping(true);
        EXPECT_EQ(seqTransportAus(&k).bpm, soll);
        // Playing counts only with a position, looping only with loop points.
        EXPECT_FALSE(seqTransportAus(&k).laeuft);
        EXPECT_FALSE(seqTransportAus(&k).schleife);
    }
    Kopf k;
    k.info.setPpqPosition(3.5);
    k.info.setIsPlaying(true);
    k.info.setIsLooping(true);
    k.info.setLoopPoints(juce::AudioPlayHead::LoopPoints{2, 6});
    k.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{7, 8});
    const SeqTransport u = seqTransportAus(&k);
    EXPECT_TRUE(u.laeuft);
    EXPECT_TRUE(u.schleife);
    EXPECT_EQ(u.ppq, 3.5);
    EXPECT_EQ(u.schleifeStart, 2);
    EXPECT_EQ(u.schleifeEnde, 6);
    EXPECT_EQ(u.zaehler, 7);
    EXPECT_EQ(u.nenner, 8);
}

TEST(SeqEinschub, StartSyncAndCallOrder)
{
    Aufbau a;
    ASSERT_TRUE(a.e->warteBereit(3000));
    juce::MidiBuffer midi;
    a.block(SeqTransport(), 480, midi);
    a.block(spielt(2.5), 480, midi);
    const auto r = a.p->kopie();
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[0], "init");
    // Only the parameter that differs from the engine's value is sent.
    EXPECT_EQ(r[1], "param b 3.000000");
    const auto v = ohneParam(r);
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[0], "__zeit 4 4");
    EXPECT_EQ(v[1], "tempo 120");
    EXPECT_EQ(v[2], "__run 1");
    EXPECT_EQ(v[3], "__pos 480");
    EXPECT_EQ(a.e->indexVon("b"), 1);
    EXPECT_EQ(a.e->indexVon("c"), -1);
}

TEST(SeqEinschub, TempoWhileStoppedNewLoopPointsAndTheCallingThread)
{
    Aufbau a;
    ASSERT_TRUE(a.e->warteBereit(3000));
    juce::MidiBuffer midi;
    SeqTransport t;
    a.block(t, 256, midi);
    t.bpm = 90;
    a.block(t, 256, midi);
    // The worker may take the record after this block returned (it was ahead).
    auto v = ohneParam(a.p->kopie());
    for (int i = 0; i < 500 && v.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        v = ohneParam(a.p->kopie());
    }
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], "tempo 90");

    // Playing in a loop 0..4, then the loop moves to 8..12 while the host goes on.
    double ppq = 1;
    const double schritt = 256 * 90.0 / (48000 * 60.0);
    for (int b = 0; b < 40; ++b, ppq += schritt) {
        SeqTransport s = spielt(ppq, 90);
        s.schleife = true;
        s.schleifeStart = b < 20 ? 0 : 8;
        s.schleifeEnde = b < 20 ? 4 : 12;
        a.block(s, 256, midi);
    }
    v = ohneParam(a.p->kopie());
    int vorher = -1;
    for (const auto& s : v) {
        EXPECT_NE(s, "panik");
        EXPECT_NE(s, "__run 0");
        if (s.rfind("__pos ", 0) == 0) {
            const int p = std::stoi(s.substr(6));
            // The host did not jump: the position just goes on.
            if (vorher >= 0) {
                EXPECT_EQ(p, vorher + 1);
            }
            vorher = p;
        }
    }
    EXPECT_GT(vorher, 192);
    // Every engine call came from the worker, none from this (audio) thread.
    std::lock_guard<std::mutex> l(a.p->m);
    for (const auto& f : a.p->faeden)
        EXPECT_NE(f, std::this_thread::get_id());
}

TEST(SeqEinschub, LoopWrapsThePositionWithoutNewGeneration)
{
    Aufbau a;
    ASSERT_TRUE(a.e->warteBereit(3000));
    juce::MidiBuffer midi;
    const int n = 512;
    double ppq = 4;
    for (int b = 0; b < 600; ++b) {
        SeqTransport t = spielt(ppq);
        t.schleife = true;
        t.schleifeStart = 4;
        t.schleifeEnde = 8;
        a.block(t, n, midi);
        ppq += n * 120.0 / (48000 * 60.0);
        if (ppq >= 8)
            ppq = 4 + std::fmod(ppq - 8, 4.0);
    }
    const auto v = ohneParam(a.p->kopie());
    int vorher = -1, wraps = 0, hoechster = 0;
    for (const auto& s : v) {
        EXPECT_NE(s, "panik");
        EXPECT_NE(s, "__run 0");
        if (s.rfind("__pos ", 0) != 0)
            continue;
        const int p = std::stoi(s.substr(6));
        if (vorher >= 0 && p != vorher + 1) {
            EXPECT_EQ(vorher, 1535);
            EXPECT_EQ(p, 768);
            ++wraps;
        }
        hoechster = std::max(hoechster, p);
        vorher = p;
    }
    EXPECT_GE(wraps, 2);
    EXPECT_EQ(hoechster, 1535);
}

TEST(SeqEinschub, EngineMidiLandsOnItsSample)
{
    for (const double rate : {48000.0, 44100.0}) {
        const std::vector<int64_t> zeiten = {100, 4799, 4800, 12345, 30000};
        Aufbau a(rate, [&](Protokoll& p) {
            for (int64_t z : zeiten)
                p.plan.push_back({z, 3, 0x90, 60, 100});
        });
        ASSERT_TRUE(a.e->warteBereit(3000));
        juce::MidiBuffer midi;
        std::vector<int64_t> gefunden;
        const int n = 256;
        for (int b = 0; b < 200; ++b) {
            for (const auto& m : a.block(SeqTransport(), n, midi))
                gefunden.push_back(int64_t(b) * n + m.samplePosition);
        }
        std::vector<int64_t> soll;
        for (int64_t z : zeiten)
            soll.push_back(std::llround(rate * double(z) / 48000.0));
        // The first block starts the generation at engine time 0.
        EXPECT_EQ(gefunden, soll) << rate;
        EXPECT_EQ(a.e->spaeteEreignisse(), 0);
    }
}

TEST(SeqEinschub, NoteBookkeepingAndAllNotesOff)
{
    Aufbau a(48000, [](Protokoll& p) {
        p.plan = {{10, 3, 0x80, 61, 0}, {20, 3, 0x91, 62, 0}, {30, 3, 0x90, 60, 100}, {40, 3, 0x93, 64, 90},
                  {50, 2, 0xC0, 5, 0}};
    });
    ASSERT_TRUE(a.e->warteBereit(3000));
    juce::MidiBuffer midi;
    auto r = a.block(SeqTransport(), 256, midi);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].getMessage().getNoteNumber(), 60);
    EXPECT_EQ(r[1].getMessage().getNoteNumber(), 64);
    EXPECT_TRUE(r[2].getMessage().isProgramChange());

    juce::MidiBuffer aus;
    a.e->allesAus(aus, 7);
    std::vector<std::string> t;
    for (const auto m : aus) {
        EXPECT_EQ(m.samplePosition, 7);
        t.push_back(m.getMessage().getDescription().toStdString());
    }
    const std::vector<std::string> soll = {
        "Note off C3 Velocity 0 Channel 1", "Pitch wheel 8192 Channel 1", "Channel pressure 0 Channel 1",
        "Note off E3 Velocity 0 Channel 4", "Pitch wheel 8192 Channel 4", "Channel pressure 0 Channel 4"};
    EXPECT_EQ(t, soll);
    juce::MidiBuffer leer;
    a.e->allesAus(leer, 0);
    EXPECT_TRUE(leer.isEmpty());
}

TEST(SeqEinschub, JumpSendsPanicAndEndsNotes)
{
    Aufbau a(48000, [](Protokoll& p) { p.plan = {{300, 3, 0x90, 60, 100}}; });
    ASSERT_TRUE(a.e->warteBereit(3000));
    juce::MidiBuffer midi;
    a.block(spielt(0), 512, midi);
    double ppq = 512 * 120.0 / (48000 * 60.0);
    a.block(spielt(ppq), 512, midi);
    // Half a quarter note away from where the transport should be.
    const auto r = a.block(spielt(ppq + 0.5), 512, midi);
    ASSERT_GE(r.size(), 3u);
    EXPECT_TRUE(r[0].getMessage().isNoteOff());
    EXPECT_EQ(r[0].samplePosition, 0);
    const auto v = ohneParam(a.p->kopie());
    int runs = 0, paniken = 0;
    for (const auto& s : v) {
        runs += s.rfind("__run", 0) == 0;
        paniken += s == "panik";
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(paniken, 1);
}

TEST(SeqEinschub, InputIsForwardedToTheEngineAndNotPassedOn)
{
    Aufbau a;
    ASSERT_TRUE(a.e->warteBereit(3000));
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(2, 64, static_cast<juce::uint8>(90)), 5);
    midi.addEvent(juce::MidiMessage::midiClock(), 6);
    auto r = a.block(SeqTransport(), 256, midi);
    EXPECT_TRUE(r.empty());
    a.block(SeqTransport(), 256, midi);
    const auto v = ohneParam(a.p->kopie());
    const std::vector<std::string> soll = {"midi 145 -1", "midi 64 -1", "midi 90 -1"};
    EXPECT_EQ(v, soll);
}

TEST(SeqEinschub, EngineThatFailsNeverBecomesReady)
{
    Aufbau a(48000, [](Protokoll& p) { p.laden = false; });
    EXPECT_FALSE(a.e->warteBereit(500));
    EXPECT_EQ(a.e->motorFehler(), "QIV engine: laden qiv.js: kaputt");
    juce::MidiBuffer midi;
    // Offline blocks do not wait for an engine that will never come.
    const auto t0 = std::chrono::steady_clock::now();
    a.block(spielt(0), 256, midi);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
}

TEST(SeqEinschub, HeldEventPlaysNextBlockUnlessAJumpComesFirst)
{
    // A live block lets the worker run ahead past the next block's end (offline it
    // stops at each block's end): the event at 600 comes during the block that
    // ends at 576 and waits for the next.
    for (const bool sprung : {false, true}) {
        Aufbau a(48000, [](Protokoll& p) { p.plan = {{600, 3, 0x90, 60, 100}}; });
        ASSERT_TRUE(a.e->warteBereit(3000));
        juce::MidiBuffer midi;
        const double proProbe = 120.0 / (48000 * 60.0);
        EXPECT_TRUE(a.block(spielt(0), 64, midi, false).empty());
        EXPECT_TRUE(a.block(spielt(64 * proProbe), 512, midi).empty());
        const auto r = a.block(spielt(sprung ? 3.0 : 576 * proProbe), 512, midi);
        if (sprung) {
            EXPECT_TRUE(r.empty());
        } else {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].samplePosition, 600 - 576);
        }
    }
}

TEST(SeqEinschub, OfflineRendersDoNotDependOnEngineSpeed)
{
    std::vector<int64_t> laeufe[2];
    std::vector<int64_t> soll;
    for (int64_t z = 0; z < 20 * 48000; z += 997)
        soll.push_back(z);
    for (auto& l : laeufe) {
        // Now and then a computation runs past the 60 ms cap.
        Aufbau a(48000, [&](Protokoll& p) {
            p.schlafMs = 70;
            p.schlafJede = 60;
            for (int64_t z : soll)
                p.plan.push_back({z, 3, 0x90, 60, 100});
        });
        ASSERT_TRUE(a.e->warteBereit(3000));
        juce::MidiBuffer midi;
        const int n = 512;
        for (int b = 0; b * n < 20 * 48000; ++b)
            for (const auto& m : a.block(SeqTransport(), n, midi))
                l.push_back(int64_t(b) * n + m.samplePosition);
        EXPECT_EQ(a.e->spaeteEreignisse(), 0);
    }
    EXPECT_EQ(laeufe[0], soll);
    EXPECT_EQ(laeufe[1], soll);
}

TEST(SeqEinschub, SmallRealTimeBlocksGetEveryEventInTime)
{
    // The worker sleeps between its duties; small blocks paced as a live
    // host runs them must still find each event computed before they need it.
    // A worker that oversleeps misses every time; a machine busy with other
    // work can make one pass late, so each case has five tries.
    for (const bool spielen : {false, true}) {
        std::vector<int64_t> soll;
        for (int64_t z = 4800; z < 72000; z += 1187)
            soll.push_back(z);
        std::vector<int64_t> gefunden;
        int spaet = -1;
        for (int versuch = 0; versuch < 5 && !(gefunden == soll && spaet == 0); ++versuch) {
            Aufbau a(48000, [&](Protokoll& p) {
                for (int64_t z : soll)
                    p.plan.push_back({z, 3, 0x90, 60, 100});
            });
            ASSERT_TRUE(a.e->warteBereit(3000));
            juce::MidiBuffer midi;
            gefunden.clear();
            const int n = 64;
            const auto start = std::chrono::steady_clock::now();
            for (int b = 0; b * n < 76800; ++b) {
                const SeqTransport t = spielen ? spielt(double(b) * n / 24000.0) : SeqTransport();
                for (const auto& m : a.block(t, n, midi, false))
                    gefunden.push_back(int64_t(b) * n + m.samplePosition);
                std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(b + 1) * 4000 / 3));
            }
            spaet = a.e->spaeteEreignisse();
        }
        EXPECT_EQ(gefunden, soll) << spielen;
        EXPECT_EQ(spaet, 0) << spielen;
    }
}

TEST(SeqEinschub, BlocksLongerThanTenMsWakeTheWorkerOnlyWhenItsLeadRunsShort)
{
    // 512 frames at 48 kHz, paced: the worker keeps its lead by its own wakes,
    // so the audio thread wakes it for the start and when it falls behind, not
    // at every block (a system call each, and a thread it set running beside
    // the rest of the chain). Each event still comes in time. Five tries on a
    // busy machine, where a worker can fall behind for real.
    std::vector<int64_t> soll;
    for (int64_t z = 4800; z < 72000; z += 1187)
        soll.push_back(z);
    const int n = 512, bloecke = 150;
    std::vector<int64_t> gefunden;
    int64_t spaet = -1, weckungen = -1;
    for (int versuch = 0; versuch < 5 && !(gefunden == soll && spaet == 0 && weckungen <= bloecke / 10); ++versuch) {
        Aufbau a(48000, [&](Protokoll& p) {
            for (int64_t z : soll)
                p.plan.push_back({z, 3, 0x90, 60, 100});
        });
        ASSERT_TRUE(a.e->warteBereit(3000));
        juce::MidiBuffer midi;
        gefunden.clear();
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < bloecke; ++b) {
            midi.clear(); // no MIDI in: that would wake the worker
            for (const auto& m : a.block(spielt(double(b) * n / 24000.0), n, midi, false))
                gefunden.push_back(int64_t(b) * n + m.samplePosition);
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(b + 1) * n * 1000000 / 48000));
        }
        spaet = a.e->spaeteEreignisse();
        weckungen = a.e->weckungen();
    }
    EXPECT_EQ(gefunden, soll);
    EXPECT_EQ(spaet, 0);
    EXPECT_LE(weckungen, bloecke / 10);
}

TEST(SeqEinschub, EventsOfTheBlockThatStartsPlayComeByTheNextBlockWithoutCountingLate)
{
    // Live, the worker learns of a start from the block that carries it, so
    // what is due inside that block leaves at the start of the next; that is
    // no engine falling behind. The audio thread wakes the worker before it
    // reads the worker's output, so a worker that ran at once has some or all
    // of them there already, each at its own sample. Playing from the very
    // first block, as a host that starts with its transport running.
    for (const int stillBloecke : {0}) {
        const int n = 480;
        const int64_t beginn = int64_t(stillBloecke) * n;
        const std::vector<int64_t> plan = {0, 100, 479, 9600};
        Aufbau a(48000, [&](Protokoll& p) {
            for (int64_t z : plan)
                p.plan.push_back({z, 3, 0x90, 60, 100});
        });
        ASSERT_TRUE(a.e->warteBereit(3000));
        juce::MidiBuffer midi;
        std::vector<int64_t> gefunden;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < 40; ++b) {
            const SeqTransport t = b < stillBloecke ? SeqTransport() : spielt(double(b - stillBloecke) * n / 24000.0);
            for (const auto& m : a.block(t, n, midi, false))
                gefunden.push_back(int64_t(b) * n + m.samplePosition);
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (b + 1)));
        }
        ASSERT_GE(gefunden.size(), 4u) << stillBloecke;
        const std::vector<int64_t> erste(gefunden.end() - 4, gefunden.end() - 1);
        for (std::size_t i = 0; i < erste.size(); ++i)
            EXPECT_TRUE(erste[i] == beginn + plan[i] || erste[i] == beginn + n)
                << stillBloecke << ": due at " << beginn + plan[i] << ", came at " << erste[i];
        EXPECT_EQ(gefunden.back(), beginn + 9600) << stillBloecke;
        EXPECT_EQ(a.e->spaeteEreignisse(), 0) << stillBloecke;
    }
}

TEST(SeqEinschub, SlowEngineNeverHoldsTheAudioThread)
{
    Aufbau a(48000, [](Protokoll& p) {
        p.schlafMs = 50;
        for (int i = 0; i < 40; ++i)
            p.plan.push_back({int64_t(i) * 240, 3, 0x90, 60, 100});
    });
    ASSERT_TRUE(a.e->warteBereit(3000));
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    double laengster = 0;
    int noten = 0;
    for (int b = 0; b < 300; ++b) {
        const auto t0 = std::chrono::steady_clock::now();
        a.e->verarbeite(SeqTransport(), false, 64, midi);
        laengster = std::max(laengster, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        noten += midi.getNumEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(1333));
    }
    EXPECT_LT(laengster, 0.002);
    EXPECT_GT(a.e->spaeteEreignisse(), 0);
    EXPECT_GT(noten, 0);
}

namespace {

// A fake engine whose values the test sets, for the parameter exchange.
struct WerteMotor : FakeMotor {
    using FakeMotor::FakeMotor;
    static inline std::mutex m;
    static inline std::string json = "{}";
    std::string werteJson() const override
    {
        std::lock_guard<std::mutex> l(m);
        return json;
    }
};

struct BefehlsAufbau {
    juce::ScopedJuceInitialiser_GUI juce;
    std::shared_ptr<Protokoll> p = std::make_shared<Protokoll>();
    SeqProfil profil;
    std::unique_ptr<SeqEinschub> e;
    std::mutex hm;
    std::vector<float> host = {0.0f, 3.0f};
    std::vector<std::pair<int, float>> gesetzt;
    int programme = 0;
    std::atomic<int> gelesen{0};

    BefehlsAufbau()
    {
        profil.id = "fake";
        profil.params = {{"a", "A", "MAIN", 0, 1, 0, false}, {"b", "B", "MAIN", 0, 10, 3, true}};
        for (int i = 0; i < 5; ++i)
            profil.presets.push_back("P" + std::to_string(i));
        auto pp = p;
        profil.fabrik = [pp] { return std::make_unique<WerteMotor>(pp); };
        SeqEinschub::Anbindung a;
        a.paramWert = [this](int i) {
            std::lock_guard<std::mutex> l(hm);
            ++gelesen;
            return host[static_cast<std::size_t>(i)];
        };
        a.paramSetzen = [this](int i, float v) {
            std::lock_guard<std::mutex> l(hm);
            gesetzt.emplace_back(i, v);
            host[static_cast<std::size_t>(i)] = v;
        };
        a.programmGeaendert = [this] { ++programme; };
        a.paramRunden = [](int i, float v) { return i == 1 ? std::round(std::clamp(v, 0.0f, 10.0f)) : v; };
        e = std::make_unique<SeqEinschub>(std::move(a), &profil);
        e->bereit(48000);
    }
    ~BefehlsAufbau()
    {
        e->beenden(1500);
        e.reset();
    }
    void warte(int ms = 30) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void hostSetzt(int i, float v)
    {
        std::lock_guard<std::mutex> l(hm);
        host[static_cast<std::size_t>(i)] = v;
    }
};

} // namespace

TEST(SeqEinschubBefehle, PresetsCommandsAndStateRequests)
{
    BefehlsAufbau a;
    // Queued before the worker is ready: run in order once it is.
    a.e->befehl("preset", {"400"});
    a.e->starte();
    ASSERT_TRUE(a.e->warteBereit(3000));
    EXPECT_EQ(a.e->aktuellesPreset(), 0);
    a.e->befehl("preset", {"3"});
    EXPECT_EQ(a.e->aktuellesPreset(), 3);
    a.e->preset(9);
    EXPECT_EQ(a.e->aktuellesPreset(), 3);
    a.e->befehl("tempo", {"1", "x"});
    ASSERT_TRUE(a.e->abgleichen(2000));
    const auto v = ohneParam(a.p->kopie());
    const std::vector<std::string> soll = {"preset 400", "preset 3", "tempo 1 x"};
    EXPECT_EQ(v, soll);
    EXPECT_EQ(a.e->presetName(-1), "");
    EXPECT_EQ(a.e->presetName(5), "");
    EXPECT_EQ(a.e->presetName(4), "P4");

    // Stored at once (the worker's periodic refresh may replace it any time).
    a.e->setzeZustand("{\"v\":1,\"neu\":2}");
    ASSERT_TRUE(a.e->abgleichen(2000));
    // The engine's own state text replaces it once the worker ran the command.
    EXPECT_EQ(a.e->zustandCache(), "{\"v\":1,\"presets\":\"\",\"fake\":1}");
}

TEST(SeqEinschubBefehle, CommandsStartingWithPRefreshTheState)
{
    BefehlsAufbau a;
    a.e->starte();
    ASSERT_TRUE(a.e->warteBereit(3000));
    auto zustaende = [&] {
        std::lock_guard<std::mutex> l(a.p->m);
        return a.p->zustaende;
    };
    // With a profile the state also refreshes every 500 ms, at most once in
    // each of these short windows.
    auto zaehle = [&](const char* name) {
        const int z0 = zustaende();
        for (int i = 0; i < 10; ++i) {
            a.e->befehl(name, {"1"});
            EXPECT_TRUE(a.e->abgleichen(2000));
        }
        // One more, so that the last pass's own refresh is counted too.
        EXPECT_TRUE(a.e->abgleichen(2000));
        return zustaende() - z0 - 11; // abgleichen refreshes once each
    };
    EXPECT_LE(zaehle("tempo"), 1);
    EXPECT_GE(zaehle("pattern"), 10);
}

TEST(SeqEinschubBefehle, QivsPresetNames)
{
    SeqEinschub e(SeqEinschub::Anbindung(), nullptr);
    EXPECT_EQ(e.nPresets(), 337);
    EXPECT_EQ(e.presetName(-1), "");
    EXPECT_EQ(e.presetName(337), "");
    EXPECT_EQ(e.presetName(0), "First Sound");
    EXPECT_EQ(e.presetName(336), "Blank slate");
    EXPECT_EQ(e.nParam(), 276);
    EXPECT_EQ(SeqEinschub::anzahlParam(), 276);
    EXPECT_EQ(e.indexVon("g_skala"), 244);
    EXPECT_EQ(e.indexVon("nicht_da"), -1);
    // Never started: nothing to wait for.
    EXPECT_FALSE(e.abgleichen(1000));
    EXPECT_TRUE(e.beenden(10));
}

TEST(SeqEinschubBefehle, EngineValuesReachTheHostAndWinOverOldHostValues)
{
    BefehlsAufbau a;
    a.e->starte();
    ASSERT_TRUE(a.e->warteBereit(3000));
    {
        std::lock_guard<std::mutex> l(WerteMotor::m);
        WerteMotor::json = "{\"a\": true, \"b\": 7.4, \"c\": 1}";
    }
    a.e->befehl("zufall", {});
    a.warte(100);
    // Not delivered yet: a different host value for b is not sent meanwhile.
    a.hostSetzt(1, 5.0f);
    a.warte(50);
    for (const auto& s : a.p->kopie())
        EXPECT_NE(s, "param b 5.000000");
    a.e->timerCallback();
    {
        std::lock_guard<std::mutex> l(a.hm);
        const std::vector<std::pair<int, float>> soll = {{0, 1.0f}, {1, 7.0f}};
        EXPECT_EQ(a.gesetzt, soll);
    }
    EXPECT_EQ(a.programme, 1);
    // Delivered: host changes go to the engine again.
    a.hostSetzt(1, 2.0f);
    a.warte(50);
    const auto r = a.p->kopie();
    EXPECT_NE(std::find(r.begin(), r.end(), "param b 2.000000"), r.end());
    {
        std::lock_guard<std::mutex> l(WerteMotor::m);
        WerteMotor::json = "[1, 2]";
    }
}

// A worker that did not end in time outlives its processor: cut loose first,
// it reads none of that processor's parameters any more.
TEST(SeqEinschubBefehle, ACutLooseWorkerReadsNoMoreParameters)
{
    BefehlsAufbau a;
    a.e->starte();
    ASSERT_TRUE(a.e->warteBereit(3000));
    for (int i = 0; i < 2000 && a.gelesen.load() < 2; ++i)
        a.warte(5);
    ASSERT_GE(a.gelesen.load(), 2);
    a.e->loesen();
    const int danach = a.gelesen.load();
    a.hostSetzt(1, 9.0f);
    a.warte(200);
    EXPECT_EQ(a.gelesen.load(), danach);
    for (const auto& s : a.p->kopie())
        EXPECT_NE(s, "param b 9.000000");
}

TEST(SeqEinschubBefehle, UiLines)
{
    BefehlsAufbau a;
    a.e->starte();
    ASSERT_TRUE(a.e->warteBereit(3000));
    // Closed editor: lines are dropped.
    a.e->befehl("sprich", {"5", "49"});
    ASSERT_TRUE(a.e->abgleichen(2000));
    EXPECT_EQ(a.e->holeUi(10, 0, 0).size(), 0);

    a.e->editorOffen(true);
    ASSERT_TRUE(a.e->abgleichen(2000));
    const auto v = ohneParam(a.p->kopie());
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[v.size() - 2], "editoroffen");
    EXPECT_EQ(v[v.size() - 1], "bildStand");

    // Lines of 60 characters: ["bild", "x…"].
    a.e->befehl("sprich", {"3", "48"});
    ASSERT_TRUE(a.e->abgleichen(2000));
    auto l = a.e->holeUi(10, 100, 0);
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0].length(), 60);
    EXPECT_TRUE(l[0].startsWith("[\"bild\""));
    EXPECT_EQ(a.e->holeUi(10, 0, 0).size(), 2);

    a.e->befehl("sprich", {"7000", "49"});
    ASSERT_TRUE(a.e->abgleichen(5000));
    EXPECT_EQ(a.e->holeUi(100000, 0, 0).size(), 6001);

    a.e->befehl("sprich", {"20", "1"});
    ASSERT_TRUE(a.e->abgleichen(2000));
    EXPECT_EQ(a.e->holeUi(100, 0, 4).size(), 4);
    // Opening empties the queue.
    a.e->befehl("sprich", {"3", "1"});
    ASSERT_TRUE(a.e->abgleichen(2000));
    a.e->editorOffen(true);
    EXPECT_EQ(a.e->holeUi(100, 0, 0).size(), 0);
}

TEST(SeqEinschubBefehle, JumpsCommandsAndStateSavesAtOnce)
{
    BefehlsAufbau a;
    a.e->starte();
    ASSERT_TRUE(a.e->warteBereit(3000));
    a.e->editorOffen(true);
    std::atomic<bool> fertig{false};
    // The audio thread: real-time blocks, jumping every 50th block.
    std::thread audio([&] {
        juce::MidiBuffer midi;
        midi.ensureSize(64 * 1024);
        double ppq = 0;
        for (int b = 0; !fertig.load(); ++b) {
            midi.clear();
            midi.addEvent(juce::MidiMessage::noteOn(1, 60 + b % 12, 0.5f), 1);
            SeqTransport t = spielt(ppq);
            t.laeuft = (b / 200) % 2 == 0;
            a.e->verarbeite(t, false, 128, midi);
            ppq += 128 * 120.0 / (48000 * 60.0);
            if (b % 50 == 49)
                ppq += 3;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int i = 0; std::chrono::steady_clock::now() < ende; ++i) {
        a.e->befehl(i % 2 ? "pattern" : "sprich", {"2", "5"});
        a.e->preset(i % 5);
        if (i % 7 == 0)
            a.e->setzeZustand("{\"v\":1,\"i\":" + std::to_string(i) + "}");
        a.e->zustandCache();
        a.e->holeUi(4, 0, 100);
        a.e->timerCallback();
        if (i % 10 == 0)
            a.e->abgleichen(500);
        a.hostSetzt(1, float(i % 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fertig = true;
    audio.join();
    EXPECT_TRUE(a.e->abgleichen(2000));
}
