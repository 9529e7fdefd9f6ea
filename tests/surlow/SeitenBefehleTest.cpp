// The page commands on a real processor: clamps and answers, the engine
// commands they queue, the crossing line put back by undo, learning's
// answer, mutation and patch files on real files.
#include "ProzessorFixtur.h"

#include "Mischung.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace surlowpruefung;

namespace {

// A directory of its own for each test, removed with its contents when the object goes out of
// scope, also after a failed assertion has left the test early.
struct Temp {
    // This just picks a free name; nothing exists on disk until the constructor creates the
    // directory.
    juce::File ordner = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("surlowbef", "", false);
    Temp() { ordner.createDirectory(); }
    ~Temp() { ordner.deleteRecursively(); }
    juce::File datei(const char* n) const { return ordner.getChildFile(n); }
};

} // namespace

// An out-of-range value is still answered with 1 and stored clamped. An unknown name is what gets
// refused.
TEST(SurlowBefehle, KlemmenUndAntworten)
{
    Geraet g;
    struct Fall {
        const char* name;
        int system;
        int wert;
        // Reads the setting back when called, after the action has run; the device is captured by
        // reference, so the table must not outlive it.
        std::function<int()> lies;
        int erwartet;
    };
    // The rows give the limits: selection −1..63, tool 0..13, collector 0..2, line handle up to 1,
    // page 0..3, mutation seed at least 1. In the focus row the value is 0 and the result 1,
    // because focus takes the system number and not the value.
    const std::vector<Fall> faelle = {
        {"selectObject", 0, -5, [&] { return g.p->settings().selected[0]; }, -1},
        {"selectObject", 1, 100, [&] { return g.p->settings().selected[1]; }, 63},
        {"tool", 0, 20, [&] { return g.p->settings().tool[0]; }, 13},
        {"tool", 1, -3, [&] { return g.p->settings().tool[1]; }, 0},
        {"collector", 0, -1, [&] { return g.p->settings().collector[0]; }, 0},
        {"collector", 1, 7, [&] { return g.p->settings().collector[1]; }, 2},
        {"lineHandle", 1, 5, [&] { return g.p->settings().lineHandle[1]; }, 1},
        {"page", 0, 9, [&] { return (int)g.editor("page"); }, 3},
        {"page", 0, -2, [&] { return (int)g.editor("page"); }, 0},
        {"focus", 1, 0, [&] { return (int)g.editor("focus"); }, 1},
        {"mutationSeed", 0, 0, [&] { return (int)g.editor("seed"); }, 1},
        {"mutationSeed", 0, -9, [&] { return (int)g.editor("seed"); }, 1},
        {"mutationSeed", 0, 77, [&] { return (int)g.editor("seed"); }, 77},
    };
    for (const auto& f : faelle) {
        const juce::var a = g.p->action(f.name, f.system, f.wert);
        EXPECT_EQ((int)a, 1) << f.name;
        EXPECT_EQ(f.lies(), f.erwartet) << f.name << " " << f.wert;
    }
    g.p->action("amount", 0, 3.0);
    EXPECT_FLOAT_EQ((float)(double)g.editor("amount"), 1.0f);
    // Names are matched exactly, so "Tool" is as unknown as the empty name.
    for (const char* unbekannt : {"", "Tool", "delete", "matchsample"}) {
        // The type is checked too, since a plain 0 would also convert to false.
        const juce::var a = g.p->action(unbekannt, 0, 1);
        EXPECT_TRUE(a.isBool() && !(bool)a) << unbekannt;
    }
}

// Each action is answered with 1 whether or not it queues something, so the queue itself has to be
// looked at to tell the two apart.
TEST(SurlowBefehle, MaschinenBefehle)
{
    Geraet g;
    struct Fall {
        const char* name;
        int system;
        juce::var wert;
        int art, sys, wertImBefehl; // art -1: nothing queued
    };
    // Seeds are raised to at least 1 (−4 becomes 1) and hold turns a bool into 1 or 0. Command
    // numbers 0 and 9 queue nothing, nor does a gesture with three numbers or a text in place of
    // its seven.
    const std::vector<Fall> faelle = {
        {"seed", 0, 0, murv::Engine::kSaat, 0, 1},
        {"seed", 1, -4, murv::Engine::kSaat, 1, 1},
        {"seed", 0, 99, murv::Engine::kSaat, 0, 99},
        {"bars", 1, 4, murv::Engine::kTakte, 1, 4},
        {"hold", 0, true, murv::Engine::kHalten, 0, 1},
        {"hold", 0, false, murv::Engine::kHalten, 0, 0},
        {"playNote", 1, {}, murv::Engine::kNoteSpielen, 1, 0},
        {"poles", 0, {}, murv::Engine::kPole, 0, 0},
        {"command", 0, 0, -1, 0, 0},
        {"command", 0, 9, -1, 0, 0},
        {"command", 1, 3, murv::Engine::kSchritt, 1, 0},
        {"command", 0, 4, -1, 0, 0}, // panic raises a flag instead
        {"gesture", 0, juce::Array<juce::var>{1, 0, 2}, -1, 0, 0},
        {"gesture", 0, "7 numbers", -1, 0, 0},
    };
    for (const auto& f : faelle) {
        // The queue grows across the rows on this one device, so each row is measured against the
        // length just before it.
        const size_t vorher = g.p->queued().size();
        EXPECT_EQ((int)g.p->action(f.name, f.system, f.wert), 1) << f.name;
        const auto q = g.p->queued();
        if (f.art < 0) {
            EXPECT_EQ(q.size(), vorher) << f.name << " " << f.wert.toString();
            // The last entry would belong to an earlier row, so the checks on it must be skipped.
            continue;
        }
        ASSERT_EQ(q.size(), vorher + 1) << f.name;
        EXPECT_EQ(q.back().kind, f.art) << f.name;
        EXPECT_EQ(q.back().system, f.sys) << f.name;
        EXPECT_EQ(q.back().value, f.wertImBefehl) << f.name;
        // Commands that are not gestures carry object −1, which keeps them from pointing at body
        // 0.
        EXPECT_EQ(q.back().gesture.object, -1) << f.name;
    }
    // A gesture's fields are clamped.
    g.p->action("gesture", 1, juce::Array<juce::var>{20, 5, 100, -1.0, 2.0, 9.0, -9.0});
    // The seven numbers are tool, phase, object, x, y, vx and vy, and the system comes from the
    // call. So 20 becomes 13, 5 becomes 2, 100 becomes 63, the position is held to 0..1 and the
    // speed to −3..3.
    const auto c = g.p->queued().back();
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.gesture.system, 1);
    EXPECT_EQ(c.gesture.tool, 13);
    EXPECT_EQ(c.gesture.phase, 2);
    EXPECT_EQ(c.gesture.object, 63);
    EXPECT_FLOAT_EQ(c.gesture.x, 0.0f);
    EXPECT_FLOAT_EQ(c.gesture.y, 1.0f);
    EXPECT_FLOAT_EQ(c.gesture.vx, 3.0f);
    EXPECT_FLOAT_EQ(c.gesture.vy, -3.0f);
}

// Undo has two parts: the engine gets its undo command, and the processor puts back the four line
// parameters. The second part happens only if the line drag was the latest gesture, hence the two
// runs with and without another gesture in between.
TEST(SurlowBefehle, UndoSetztDieGezogeneLinieZurueck)
{
    const char* ids[4] = {"crossing.x1", "crossing.y1", "crossing.x2", "crossing.y2"};
    for (bool andereGeste : {false, true}) {
        Geraet g;
        float alt[4];
        // Has to be read before lineBegin and the drag, since these are the values undo must bring
        // back.
        for (int k = 0; k < 4; ++k) alt[k] = g.wert(ids[k]);
        g.p->action("lineBegin", 0, {});
        g.p->action("gesture", 0, juce::Array<juce::var>{2, 0, 0, 0.1, 0.9, 0, 0});
        // The drag itself arrives as plain parameter changes, here 0.25, 0.35, 0.45 and 0.55.
        for (int k = 0; k < 4; ++k) g.p->set(zeile(ids[k]), 0.25f + 0.1f * k);
        // This later gesture uses tool 0, not the line's tool 2. From here on undo belongs to it,
        // and the dragged line stays where it is.
        if (andereGeste) g.p->action("gesture", 0, juce::Array<juce::var>{0, 0, 0, 0.5, 0.5, 0, 0});
        // Taken after the gestures, so the undo must account for exactly one new entry in either
        // run.
        const size_t vorher = g.p->queued().size();
        g.p->action("command", 0, 2);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(g.wert(ids[k]), andereGeste ? 0.25f + 0.1f * k : alt[k]) << ids[k] << andereGeste;
        const auto q = g.p->queued();
        ASSERT_EQ(q.size(), vorher + 1);
        EXPECT_EQ(q.back().kind, murv::Engine::kUndo);
        // The line is put back once only.
        for (int k = 0; k < 4; ++k) g.p->set(zeile(ids[k]), 0.5f);
        g.p->action("command", 0, 2);
        EXPECT_FLOAT_EQ(g.wert(ids[0]), 0.5f);
    }
}

// With amount 0 the values must not move, yet the mutation still counts as one: the seed moves on
// from 5 and the state before it is kept.
TEST(SurlowBefehle, MutationMitMengeNull)
{
    Geraet g;
    g.p->action("amount", 0, 0.0);
    g.p->action("mutationSeed", 0, 5);
    const auto vorher = g.p->current();
    g.p->action("mutate", 0, {});
    EXPECT_EQ(g.p->current(), vorher);
    EXPECT_NE((int)g.editor("seed"), 5);
    // Undo and audition both hold the state before: changing a value and
    // auditioning brings it back.
    g.p->set(zeile("a.voice.cutoff"), 100.0f);
    g.p->action("audition", 0, {});
    EXPECT_FLOAT_EQ(g.wert("a.voice.cutoff"), vorher[(size_t)zeile("a.voice.cutoff")]);
    // Audition swaps the two states and does not discard one, so the second call brings back the
    // 100 set in between.
    g.p->action("audition", 0, {});
    EXPECT_FLOAT_EQ(g.wert("a.voice.cutoff"), 100.0f);
}

// Mutates four times at full amount and then sorts the parameters into those that must not have
// moved and those that may have.
TEST(SurlowBefehle, MutationLaesstBusUndGesperrteGruppen)
{
    Geraet g;
    g.p->action("amount", 0, 1.0);
    // Index 14 is the bus channel. It belongs to no locked group here unless its group is 1 or 5,
    // so it is named separately in the check below.
    g.p->set(14, 2.0f);
    g.p->action("lock", 0, 1); // sound engine
    g.p->action("lock", 0, 5); // output
    // Must be ignored: a group number out of range may neither fail nor lock something else.
    g.p->action("lock", 0, 9); // no such group
    const auto vorher = g.p->current();
    int bewegt = 0;
    for (int n = 0; n < 4; ++n) g.p->action("mutate", 0, {});
    const auto nachher = g.p->current();
    for (int i = 0; i < murv::kParamAnzahl; ++i) {
        const int grp = murv::gruppeVon(i);
        if (i == 14 || grp == 1 || grp == 5) EXPECT_EQ(nachher[(size_t)i], vorher[(size_t)i]) << i;
        else bewegt += nachher[(size_t)i] != vorher[(size_t)i];
    }
    // Without this count the test would also pass if mutation did nothing at all.
    EXPECT_GT(bewegt, 100);
    g.p->action("undo", 0, {});
    // Undo holds the state before the last mutation only.
    EXPECT_NE(g.p->current(), nachher);
}

// An empty juce::File is refused for each kind of action, known or not. An unknown kind is refused
// with a usable path as well.
TEST(SurlowPatch, LeereDateiScheitertImmer)
{
    Geraet g;
    for (const char* art : {"sample", "video", "open", "save", "portable", "other"})
        EXPECT_FALSE(g.p->fileAction(art, 0, juce::File())) << art;
    Temp t;
    EXPECT_FALSE(g.p->fileAction("other", 0, t.datei("x.surlow")));
}

TEST(SurlowPatch, GespeichertUndWiederGeoeffnet)
{
    Temp t;
    Geraet a;
    // The program comes first because choosing one sets the parameters; the single values after it
    // would otherwise be overwritten.
    a.p->setCurrentProgram(3);
    a.p->set(zeile("a.voice.cutoff"), 1234.0f);
    a.p->set(zeile("b.motion.mode"), 5.0f);
    a.p->set(14, 2.0f);
    const auto datei = t.datei("p.surlow");
    ASSERT_TRUE(a.p->fileAction("save", 0, datei));
    Geraet b;
    // Differs from the 2 saved by the first device, so a bus value taken from the patch would
    // show.
    b.p->set(14, 1.0f);
    ASSERT_TRUE(b.p->fileAction("open", 1, datei));
    auto wa = a.p->current(), wb = b.p->current();
    EXPECT_FLOAT_EQ(wb[14], 1.0f) << "a patch leaves the bus channel alone";
    // The one value that may differ is made equal, so the two sets can be compared whole.
    wa[14] = wb[14];
    EXPECT_EQ(wa, wb);
    EXPECT_EQ(b.p->getCurrentProgram(), 3);
    const auto ra = laufzeit(a.p->snapshot(false, false)), rb = laufzeit(b.p->snapshot(false, false));
    ASSERT_TRUE(ra && rb);
    // Compares the worlds byte for byte, which is stricter than comparing what the page shows of
    // them.
    EXPECT_EQ(std::memcmp(&ra->worldA, &rb->worldA, sizeof(murv::World)), 0);
    EXPECT_EQ(std::memcmp(&ra->worldB, &rb->worldB, sizeof(murv::World)), 0);
    // What opened can be undone.
    b.p->action("undo", 0, {});
    // The second device never chose a program of its own, so undo must lead back to 0. The program
    // number is thus part of what undo keeps.
    EXPECT_EQ(b.p->getCurrentProgram(), 0);
}

// Starts from a patch that was really saved and changes one thing per case, so that each refusal
// has a single cause.
TEST(SurlowPatch, OeffnenPrueftDieDatei)
{
    Temp t;
    Geraet g;
    const auto gut = t.datei("gut.surlow");
    ASSERT_TRUE(g.p->fileAction("save", 0, gut));
    juce::MemoryBlock roh;
    gut.loadFileAsData(roh);
    auto schreibe = [&](const char* name, const void* d, size_t n) {
        auto f = t.datei(name);
        f.replaceWithData(d, n);
        return f;
    };
    // Counts that promise more than the file holds, a tree of another type,
    // plain junk, and a truncated patch all fail.
    juce::MemoryBlock gross(roh);
    static_cast<uint8_t*>(gross.getData())[10] ^= 0x7F;
    juce::MemoryOutputStream fremd;
    // A well-formed tree that reads without error, so it can be refused only for its type.
    juce::ValueTree("Other").writeToStream(fremd);
    const char junk[] = "\x01\x02\x03 not a tree";
    struct Fall {
        const char* name;
        juce::File f;
    };
    const std::vector<Fall> faelle = {
        {"verfaelscht", schreibe("v.surlow", gross.getData(), gross.getSize())},
        {"fremd", schreibe("f.surlow", fremd.getData(), fremd.getDataSize())},
        {"muell", schreibe("m.surlow", junk, sizeof junk)},
        {"halb", schreibe("h.surlow", roh.getData(), roh.getSize() / 2)},
        {"fehlt", t.datei("fehlt.surlow")},
    };
    for (const auto& f : faelle) EXPECT_FALSE(g.p->fileAction("open", 0, f.f)) << f.name;

    // The size limit: a patch padded to exactly 192 MiB is read, one byte
    // more is refused without reading.
    for (int64_t mehr : {0, 1}) {
        auto f = t.datei("gross.surlow");
        {
            // FileOutputStream continues at the end of an existing file. Without the delete, the
            // second round would append to the large file of the first.
            f.deleteFile();
            juce::FileOutputStream aus(f);
            aus.write(roh.getData(), roh.getSize());
        }
        // Here truncate lengthens the file, filling it with zero bytes. The stream has to be
        // closed by then, which the inner block sees to, or buffered data could be written later.
        ASSERT_EQ(::truncate(f.getFullPathName().toRawUTF8(), murv::Processor::kHoechsterZustand + mehr), 0);
        EXPECT_EQ(g.p->fileAction("open", 0, f), mehr == 0) << mehr;
    }
}

TEST(SurlowPatch, PortabelNurWennDieMedienBereitSind)
{
    Temp t;
    Geraet g;
    // Choosing a sample succeeds even though the file does not exist: the path is kept, and the
    // medium simply does not become ready. The sample of system 1 sits at media index 2.
    ASSERT_TRUE(g.p->fileAction("sample", 1, t.datei("fehlt.wav")));
    EXPECT_EQ(g.p->media().path(2), t.datei("fehlt.wav").getFullPathName());
    const auto ziel = t.datei("port.surlow");
    EXPECT_FALSE(g.p->fileAction("portable", 0, ziel));
    // A refused export must not leave a file behind, not even an empty one.
    EXPECT_FALSE(ziel.exists());
    g.p->action("clearSample", 1, {});
    // Readiness may come a little after the clear, so this waits up to 200 × 5 ms = 1 s. If it
    // runs out, the export below fails the test.
    for (int n = 0; n < 200 && !g.p->media().portableReady(); ++n) juce::Thread::sleep(5);
    EXPECT_TRUE(g.p->fileAction("portable", 0, ziel));
    EXPECT_TRUE(ziel.existsAsFile());
}

// Damaged patch files, as a disk, a download or a hand edit leaves them: each
// is refused with the earlier patch kept as it was, or loads and plays finite
// samples; none takes long.
TEST(SurlowPatch, BeschaedigteDateienTabelle)
{
    Temp t;
    Geraet g;
    // No inputs and two outputs, matching the two-channel buffer used in spiele; the processor has
    // to be prepared before the first block.
    g.p->setPlayConfigDetails(0, 2, 48000.0, 512);
    g.p->prepareToPlay(48000.0, 512);
    // Plays the given number of blocks and tells whether each sample was finite. A note starts in
    // the first block, so the loaded state is heard with a voice sounding and not just in silence.
    auto spiele = [&](int bloecke) {
        juce::AudioBuffer<float> b(2, 512);
        bool endlich = true;
        for (int i = 0; i < bloecke; ++i) {
            juce::MidiBuffer m;
            if (i == 0) m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)110), 0);
            b.clear();
            g.p->processBlock(b, m);
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 512; ++s) endlich = endlich && std::isfinite(b.getSample(c, s));
        }
        return endlich;
    };
    g.p->setCurrentProgram(5);
    g.p->set(zeile("a.voice.cutoff"), 2345.0f);
    spiele(20);
    const auto gut = t.datei("gut.surlow");
    ASSERT_TRUE(g.p->fileAction("save", 0, gut));
    juce::MemoryBlock roh;
    ASSERT_TRUE(gut.loadFileAsData(roh));
    const auto* b0 = static_cast<const uint8_t*>(roh.getData());
    const size_t n = roh.getSize();
    // Keeps the lengths below meaningful: n − 16 must not wrap around, and the short cuts must be
    // real cuts.
    ASSERT_GT(n, 64u);

    struct Fall {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Fall> faelle;
    faelle.push_back({ "empty", {} });
    for (size_t l : { size_t(1), size_t(4), size_t(16), n / 4, n / 2, n - 16, n - 1 })
        faelle.push_back({ "truncated to " + std::to_string(l), std::vector<uint8_t>(b0, b0 + l) });
    // Bit flips spread over the whole file, a different bit each time.
    constexpr int kFlips = 160;
    for (int k = 0; k < kFlips; ++k) {
        std::vector<uint8_t> v(b0, b0 + n);
        // Multiplying by a large odd number scatters the places over the file, the same ones in
        // each run for the same file. The product needs 64 bits, as 159 × 2654435761 is far beyond
        // 32.
        const size_t at = size_t((uint64_t(k) * 2654435761u) % n);
        v[at] ^= uint8_t(1u << (k % 8));
        faelle.push_back({ "bit " + std::to_string(k % 8) + " flipped at " + std::to_string(at), std::move(v) });
    }
    // And densely where the tree's names, types and counts are.
    for (size_t at = 0; at < std::min<size_t>(n, 768); at += 5) {
        std::vector<uint8_t> v(b0, b0 + n);
        v[at] ^= uint8_t(0x80u >> (at % 8));
        faelle.push_back({ "head bit flipped at " + std::to_string(at), std::move(v) });
    }
    {
        std::vector<uint8_t> v(b0, b0 + n);
        v.insert(v.end(), 4096, 0xA5);
        faelle.push_back({ "junk after the patch", std::move(v) });
        std::vector<uint8_t> z(1 << 20);
        // A fixed start value makes the noise the same in each run, so a failure can be repeated.
        uint32_t x = 12345;
        for (auto& c : z) c = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
        faelle.push_back({ "a megabyte of noise", std::move(z) });
        faelle.push_back({ "zeros of the patch's length", std::vector<uint8_t>(n, 0) });
    }

    int geladen = 0, abgelehnt = 0;
    for (const Fall& f : faelle) {
        // A patch of its own before each case, so that a refused one is seen to keep it.
        g.p->setCurrentProgram(2);
        // Program 2 and 777 differ from the saved 5 and 2345, so even a partly applied patch would
        // be noticed.
        g.p->set(zeile("a.voice.cutoff"), 777.0f);
        spiele(2);
        const auto vorher = g.p->current();
        const auto datei = t.datei("fall.surlow");
        datei.deleteFile();
        ASSERT_TRUE(datei.create());
        // replaceWithData with no bytes would delete the file. The empty case therefore keeps the
        // zero-length file just created and tests that, not a missing one.
        if (!f.bytes.empty()) ASSERT_TRUE(datei.replaceWithData(f.bytes.data(), f.bytes.size()));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const bool ok = g.p->fileAction("open", 0, datei);
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 5000.0) << f.name;
        // Either outcome is accepted, since a flipped bit may hit a plain value. A refusal must
        // leave the parameters and the program as they were.
        if (ok) {
            ++geladen;
        } else {
            ++abgelehnt;
            EXPECT_EQ(g.p->current(), vorher) << f.name;
            EXPECT_EQ(g.p->getCurrentProgram(), 2) << f.name;
        }
        // Played after a refusal too: the failed attempt must not have disturbed the running
        // engine.
        EXPECT_TRUE(spiele(8)) << f.name << (ok ? " (loaded)" : " (refused)");
    }
    // The table holds both kinds: what breaks the structure and what a value flip leaves readable.
    EXPECT_GT(abgelehnt, 10);
    std::cout << geladen << " damaged patches of " << n << " bytes loaded, " << abgelehnt << " refused\n";
}
