// The page commands on a real processor: clamps and answers, the engine
// commands they queue, the crossing line put back by undo, learning's
// answer, mutation and patch files on real files.
#include "ProzessorFixtur.h"

#include "Mischung.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace surlowpruefung;

namespace {

struct Temp {
    juce::File ordner = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("surlowbef", "", false);
    Temp() { ordner.createDirectory(); }
    ~Temp() { ordner.deleteRecursively(); }
    juce::File datei(const char* n) const { return ordner.getChildFile(n); }
};

} // namespace

TEST(SurlowBefehle, KlemmenUndAntworten)
{
    Geraet g;
    struct Fall {
        const char* name;
        int system;
        int wert;
        std::function<int()> lies;
        int erwartet;
    };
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
    for (const char* unbekannt : {"", "Tool", "delete", "matchsample"}) {
        const juce::var a = g.p->action(unbekannt, 0, 1);
        EXPECT_TRUE(a.isBool() && !(bool)a) << unbekannt;
    }
}

TEST(SurlowBefehle, MaschinenBefehle)
{
    Geraet g;
    struct Fall {
        const char* name;
        int system;
        juce::var wert;
        int art, sys, wertImBefehl; // art -1: nothing queued
    };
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
        const size_t vorher = g.p->queued().size();
        EXPECT_EQ((int)g.p->action(f.name, f.system, f.wert), 1) << f.name;
        const auto q = g.p->queued();
        if (f.art < 0) {
            EXPECT_EQ(q.size(), vorher) << f.name << " " << f.wert.toString();
            continue;
        }
        ASSERT_EQ(q.size(), vorher + 1) << f.name;
        EXPECT_EQ(q.back().kind, f.art) << f.name;
        EXPECT_EQ(q.back().system, f.sys) << f.name;
        EXPECT_EQ(q.back().value, f.wertImBefehl) << f.name;
        EXPECT_EQ(q.back().gesture.object, -1) << f.name;
    }
    // A gesture's fields are clamped.
    g.p->action("gesture", 1, juce::Array<juce::var>{20, 5, 100, -1.0, 2.0, 9.0, -9.0});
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

TEST(SurlowBefehle, UndoSetztDieGezogeneLinieZurueck)
{
    const char* ids[4] = {"crossing.x1", "crossing.y1", "crossing.x2", "crossing.y2"};
    for (bool andereGeste : {false, true}) {
        Geraet g;
        float alt[4];
        for (int k = 0; k < 4; ++k) alt[k] = g.wert(ids[k]);
        g.p->action("lineBegin", 0, {});
        g.p->action("gesture", 0, juce::Array<juce::var>{2, 0, 0, 0.1, 0.9, 0, 0});
        for (int k = 0; k < 4; ++k) g.p->set(zeile(ids[k]), 0.25f + 0.1f * k);
        if (andereGeste) g.p->action("gesture", 0, juce::Array<juce::var>{0, 0, 0, 0.5, 0.5, 0, 0});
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
    g.p->action("audition", 0, {});
    EXPECT_FLOAT_EQ(g.wert("a.voice.cutoff"), 100.0f);
}

TEST(SurlowBefehle, MutationLaesstBusUndGesperrteGruppen)
{
    Geraet g;
    g.p->action("amount", 0, 1.0);
    g.p->set(14, 2.0f);
    g.p->action("lock", 0, 1); // sound engine
    g.p->action("lock", 0, 5); // output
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
    EXPECT_GT(bewegt, 100);
    g.p->action("undo", 0, {});
    // Undo holds the state before the last mutation only.
    EXPECT_NE(g.p->current(), nachher);
}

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
    a.p->setCurrentProgram(3);
    a.p->set(zeile("a.voice.cutoff"), 1234.0f);
    a.p->set(zeile("b.motion.mode"), 5.0f);
    a.p->set(14, 2.0f);
    const auto datei = t.datei("p.surlow");
    ASSERT_TRUE(a.p->fileAction("save", 0, datei));
    Geraet b;
    b.p->set(14, 1.0f);
    ASSERT_TRUE(b.p->fileAction("open", 1, datei));
    auto wa = a.p->current(), wb = b.p->current();
    EXPECT_FLOAT_EQ(wb[14], 1.0f) << "a patch leaves the bus channel alone";
    wa[14] = wb[14];
    EXPECT_EQ(wa, wb);
    EXPECT_EQ(b.p->getCurrentProgram(), 3);
    const auto ra = laufzeit(a.p->snapshot(false, false)), rb = laufzeit(b.p->snapshot(false, false));
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(std::memcmp(&ra->worldA, &rb->worldA, sizeof(murv::World)), 0);
    EXPECT_EQ(std::memcmp(&ra->worldB, &rb->worldB, sizeof(murv::World)), 0);
    // What opened can be undone.
    b.p->action("undo", 0, {});
    EXPECT_EQ(b.p->getCurrentProgram(), 0);
}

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
            f.deleteFile();
            juce::FileOutputStream aus(f);
            aus.write(roh.getData(), roh.getSize());
        }
        ASSERT_EQ(::truncate(f.getFullPathName().toRawUTF8(), murv::Processor::kHoechsterZustand + mehr), 0);
        EXPECT_EQ(g.p->fileAction("open", 0, f), mehr == 0) << mehr;
    }
}

TEST(SurlowPatch, PortabelNurWennDieMedienBereitSind)
{
    Temp t;
    Geraet g;
    ASSERT_TRUE(g.p->fileAction("sample", 1, t.datei("fehlt.wav")));
    EXPECT_EQ(g.p->media().path(2), t.datei("fehlt.wav").getFullPathName());
    const auto ziel = t.datei("port.surlow");
    EXPECT_FALSE(g.p->fileAction("portable", 0, ziel));
    EXPECT_FALSE(ziel.exists());
    g.p->action("clearSample", 1, {});
    for (int n = 0; n < 200 && !g.p->media().portableReady(); ++n) juce::Thread::sleep(5);
    EXPECT_TRUE(g.p->fileAction("portable", 0, ziel));
    EXPECT_TRUE(ziel.existsAsFile());
}
