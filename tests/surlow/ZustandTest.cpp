// The state tree: what a patch and a host block carry, what a load accepts,
// clamps or refuses, the saved runtime and its digest, the capture slots and
// the folder browser; host blocks whose structure does not hold are refused.
#include "Geraete.h"
#include "Processor.h"
#include "Programme.h"
#include "Sha256.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Each test builds its processors with neues(), changes them by hand or through load() and
// setStateInformation(), and reads the result back from current(), a snapshot or the Runtime
// record inside one. snapshot(false, true) yields the host form as a tree that a test can edit
// before loading it again; snapshot(false, false) yields the patch form. bloecke() advances the
// engine's clock, laufzeit() unpacks the stored record and block() takes the serialised route a
// host takes. All of it runs inside one JUCE environment that is set up before the first test and
// released after the last.
struct JuceUmgebung : ::testing::Environment {
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
// Initialising this pointer registers the environment before main runs, which googletest needs, as
// it must know of it before the tests start. Googletest owns and deletes the object, so nothing
// here may.
const auto* const kUmgebung = ::testing::AddGlobalTestEnvironment(new JuceUmgebung);

std::unique_ptr<murv::Processor> neues()
{
    auto p = std::make_unique<murv::Processor>(nullptr);
    // No inputs, two outputs, 48 kHz, 512 frames: bloecke() relies on the same channel count and
    // block length.
    p->setPlayConfigDetails(0, 2, 48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    return p;
}

// Each round moves the engine's clock on by 512 samples, so 30 rounds make 15360. The MidiBuffer
// is new per round, so no event carries over into the next block.
void bloecke(murv::Processor& p, int n)
{
    juce::AudioBuffer<float> b(2, 512);
    for (int i = 0; i < n; ++i) {
        juce::MidiBuffer m;
        p.processBlock(b, m);
    }
}

juce::MemoryBlock block(murv::Processor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation(m);
    return m;
}

// Returns null when the node or its data is missing or has another length than Runtime: a missing
// child gives an invalid tree, whose property is void and has no binary data. The digest is not
// looked at here.
std::unique_ptr<murv::Runtime> laufzeit(const juce::ValueTree& t)
{
    auto r = std::make_unique<murv::Runtime>();
    const auto* d = t.getChildWithName("Runtime").getProperty("data").getBinaryData();
    if (d == nullptr || d->getSize() != sizeof(murv::Runtime)) return nullptr;
    // The record is stored as the raw bytes of the struct, so only a build with the same layout
    // can read it. The cast tells the compiler that overwriting the object bytewise is meant.
    std::memcpy(static_cast<void*>(r.get()), d->getData(), sizeof(murv::Runtime));
    return r;
}

TEST(SurlowZustand, PatchLacksTheBusChannelHostBlockHasIt)
{
    auto p = neues();
    // Index 14 is the value stored as "tuning.bus"; the 3 set here is what the host form must show
    // below.
    p->set(14, 3.0f);
    const auto patch = p->snapshot(false, false);
    const auto voll = p->snapshot(false, true);
    EXPECT_FALSE(patch.getChildWithName("Parameters").hasProperty("tuning.bus"));
    EXPECT_EQ((double)voll.getChildWithName("Parameters").getProperty("tuning.bus"), 3.0);
    // A fixed count, so a parameter added to or dropped from the host form shows up here.
    EXPECT_EQ(voll.getChildWithName("Parameters").getNumProperties(), 858);
    const auto lauf = voll.getChildWithName("Runtime");
    EXPECT_EQ((int)lauf.getProperty("format"), 1);
    EXPECT_TRUE((bool)lauf.getProperty("gesturePositionsAtTickEnd"));
    const auto* d = lauf.getProperty("data").getBinaryData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(lauf.getProperty("sha256").toString(), juce::String(murv::Sha256::von(d->getData(), d->getSize())));

    // A patch keeps the channel it is loaded into, a host block brings its own.
    p->set(14, 1.0f);
    // The second argument tells a patch (false) from a host block (true). The channel was moved to
    // 1 just before, so 1 means it was kept and 3 means it was read from the tree.
    ASSERT_TRUE(p->load(patch, false));
    EXPECT_EQ(p->current()[14], 1.0f);
    ASSERT_TRUE(p->load(voll, true));
    EXPECT_EQ(p->current()[14], 3.0f);
    // A host block without the channel takes the program's.
    auto ohne = voll.createCopy();
    // A ValueTree is a handle to shared data; without the deep copy this would remove the channel
    // from voll as well.
    ohne.getChildWithName("Parameters").removeProperty("tuning.bus", nullptr);
    ASSERT_TRUE(p->load(ohne, true));
    EXPECT_EQ(p->current()[14], murv::factory(0)[14]);
}

TEST(SurlowZustand, LoadClampsAndRefuses)
{
    auto p = neues();
    auto t = p->snapshot(false, true);
    // The values from here on lie outside what a load keeps: size 60 comes back as 75, page 7 as
    // 3, seed 10 as 11, tool 99 as 13 and ccx 300 as 127.
    t.setProperty("program", 9, nullptr);
    auto ed = t.getChildWithName("Editor");
    ed.setProperty("size", 60, nullptr);
    ed.setProperty("page", 7, nullptr);
    ed.setProperty("seed", 10, nullptr);
    ed.getChild(0).setProperty("tool", 99, nullptr);
    ed.getChild(1).setProperty("ccx", 300, nullptr);
    // A third System node whose s is 2, while the tree's own are children 0 and 1. It must be
    // passed over, which the check of tool[1] confirms: that still equals child 1's tool and not
    // one taken from here.
    juce::ValueTree fremd("System");
    fremd.setProperty("s", 2, nullptr);
    fremd.setProperty("tool", 5, nullptr);
    ed.appendChild(fremd, nullptr);
    ASSERT_TRUE(p->load(t, true));
    EXPECT_EQ(p->getCurrentProgram(), 9);
    auto s = p->snapshot(false, true).getChildWithName("Editor");
    EXPECT_EQ((int)s.getProperty("size"), 75);
    EXPECT_EQ((int)s.getProperty("page"), 3);
    EXPECT_EQ((juce::int64)s.getProperty("seed"), 11);
    EXPECT_EQ(p->settings().tool[0], 13);
    EXPECT_EQ((int)s.getChild(1).getProperty("ccx"), 127);
    EXPECT_EQ(p->settings().tool[1], (int)t.getChildWithName("Editor").getChild(1).getProperty("tool"));
    // ed refers to the same node as the one inside t, so this edit reaches the load without being
    // put back. It tries the upper end: 200 becomes 150.
    ed.setProperty("size", 200, nullptr);
    ASSERT_TRUE(p->load(t, true));
    EXPECT_EQ((int)p->snapshot(false, true).getChildWithName("Editor").getProperty("size"), 150);

    // Another version or type changes nothing.
    const int64_t revision = p->requestRevision();
    // Moves a value after t was taken, so that a load wrongly applied could show in current(). The
    // revision read above stays valid, since set() does not raise it.
    p->set(20, 0.0f);
    const auto vorher = p->current();
    auto v2 = t.createCopy();
    v2.setProperty("version", 2, nullptr);
    // A tree's type is fixed when it is built, so another type needs a new root with the content
    // copied in.
    auto anders = juce::ValueTree("QivSurlowX");
    anders.copyPropertiesAndChildrenFrom(t, nullptr);
    for (const auto& f : {v2, anders}) {
        EXPECT_FALSE(p->load(f, true));
        EXPECT_EQ(p->current(), vorher);
        EXPECT_EQ(p->requestRevision(), revision);
    }
}

TEST(SurlowZustand, SavedRuntimeNeedsItsLowerCaseDigest)
{
    auto p = neues();
    bloecke(*p, 30);
    auto t = p->snapshot(false, true);
    const auto gespeichert = laufzeit(t);
    ASSERT_NE(gespeichert, nullptr);
    ASSERT_GT(gespeichert->clock, 0);

    auto q = neues();
    ASSERT_TRUE(q->load(t, true));
    // No block has run on q yet: the snapshot already reports the loaded record, and the engine
    // takes it over with the next block, ending at the stored clock plus 512.
    auto nachher = laufzeit(q->snapshot(false, true));
    EXPECT_EQ(nachher->clock, gespeichert->clock);
    bloecke(*q, 1);
    EXPECT_EQ(q->engine().runtime.clock, gespeichert->clock + 512);

    auto gross = t.createCopy();
    auto lauf = gross.getChildWithName("Runtime");
    // The same digest in capitals counts as a mismatch. The load still succeeds, but without the
    // stored record.
    lauf.setProperty("sha256", lauf.getProperty("sha256").toString().toUpperCase(), nullptr);
    auto r = neues();
    // Gives r a clock above zero, so that the 0 expected below proves a reset and not merely a new
    // processor.
    bloecke(*r, 10);
    ASSERT_TRUE(r->load(gross, true));
    nachher = laufzeit(r->snapshot(false, true));
    EXPECT_EQ(nachher->clock, 0);  // the program's reset, not the stored run
    bloecke(*r, 1);
    EXPECT_EQ(std::memcmp(&r->engine().runtime.worldSeeds, &nachher->worldSeeds, sizeof nachher->worldSeeds), 0);

    // A patch starts its time afresh.
    auto s = neues();
    ASSERT_TRUE(s->load(p->snapshot(false, false), false));
    EXPECT_EQ(laufzeit(s->snapshot(false, true))->clock, 0);
}

TEST(SurlowZustand, SnapshotShowsThePendingProgram)
{
    auto p = neues();
    bloecke(*p, 4);
    for (int prog : {7, 40, 88}) {
        // No block runs between the change and the snapshot, so the engine is still on what it
        // played before, and the record must come from the program just chosen.
        p->setCurrentProgram(prog);
        const auto r = laufzeit(p->snapshot(false, true));
        const auto w = murv::factory(prog);
        EXPECT_EQ(r->worldA.kind, std::clamp((int)w[murv::kSystemA], 0, 21)) << prog;
        EXPECT_EQ(r->worldB.kind, std::clamp((int)w[murv::kSystemB], 0, 21)) << prog;
        // The first seed follows from the program number: program 7 gives 7 * 137 + 64937 = 65896.
        EXPECT_EQ(r->worldSeeds[0], prog * 137 + 64937);
    }
}

TEST(SurlowZustand, HostBlockRoundTripAndCaptureSlots)
{
    auto p = neues();
    p->setCurrentProgram(12);
    p->set(20, 0.5f);
    bloecke(*p, 8);
    const auto a = block(*p);
    auto q = neues();
    q->setStateInformation(a.getData(), (int)a.getSize());
    EXPECT_EQ(q->getCurrentProgram(), 12);
    EXPECT_EQ(q->current(), p->current());
    EXPECT_FALSE(q->capture(0));
    EXPECT_FALSE(q->capture(1));

    // A block with X and no Y fills X only, without the tuning settings.
    auto t = p->snapshot(false, true);
    auto x = juce::ValueTree("X");
    // A node can have only one parent, so the capture gets a snapshot of its own rather than t,
    // which would also end up inside itself.
    x.appendChild(p->snapshot(false, true), nullptr);
    t.appendChild(x, nullptr);
    juce::MemoryOutputStream aus;
    t.writeToStream(aus);
    q->setStateInformation(aus.getData(), (int)aus.getDataSize());
    EXPECT_TRUE(q->capture(0));
    EXPECT_FALSE(q->capture(1));
    const auto wieder = block(*q);
    const auto baum = juce::ValueTree::readFromData(wieder.getData(), wieder.getSize());
    const auto fang = baum.getChildWithName("X").getChild(0);
    ASSERT_TRUE(fang.hasType("QivSurlow"));
    EXPECT_FALSE(fang.getChildWithName("Parameters").hasProperty("a.tune.root"));
    EXPECT_TRUE(fang.getChildWithName("Parameters").hasProperty("a.tune.register"));
    EXPECT_FALSE(baum.getChildWithName("Y").isValid());

    // Nothing and empty blocks are ignored.
    q->set(20, 0.1f);
    const auto geaendert = q->current();
    q->setStateInformation(nullptr, 10);
    q->setStateInformation(a.getData(), 0);
    q->setStateInformation(a.getData(), -5);
    EXPECT_EQ(q->current(), geaendert);
}

// Forged counts, cut blocks and deep nesting: refused before parsing,
// nothing changes; every block the processor writes passes.
TEST(SurlowZustand, BlocksWhoseStructureFailsAreRefused)
{
    auto p = neues();
    p->set(20, 0.25f);
    const auto gut = block(*p);
    EXPECT_TRUE(murv::Processor::baumGeprueft(gut.getData(), gut.getSize()));
    auto q = neues();
    // Differs from the 0.25 in the good block, so both a wrongly accepted block and the final good
    // load can be told from the state before.
    q->set(20, 0.75f);
    const auto stand = q->current();
    const int64_t revision = q->requestRevision();

    auto bytes = [](const juce::MemoryBlock& m) {
        return std::vector<uint8_t>((const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize());
    };
    std::vector<std::vector<uint8_t>> boese;
    {
        // Root "QivSurlow", then a property count of 2^31 - 1.
        std::vector<uint8_t> b = {'Q', 'i', 'v', 'S', 'u', 'r', 'l', 'o', 'w', 0, 4, 0xFF, 0xFF, 0xFF, 0x7F};
        boese.push_back(b);
        // No properties, a child count of 2^31 - 1.
        boese.push_back({'Q', 'i', 'v', 'S', 'u', 'r', 'l', 'o', 'w', 0, 0, 4, 0xFF, 0xFF, 0xFF, 0x7F});
        // A binary property claiming 1 GiB.
        boese.push_back({'Q', 'i', 'v', 'S', 'u', 'r', 'l', 'o', 'w', 0, 1, 1, 'd', 0, 4, 0, 0, 0, 0x40, 8, 0});
        // An array of 2^31 - 1 elements.
        boese.push_back({'Q', 'i', 'v', 'S', 'u', 'r', 'l', 'o', 'w', 0, 1, 1, 'a', 0, 1, 6, 7, 4, 0xFF, 0xFF, 0xFF, 0x7F, 0});
        // An "undefined" value claiming two bytes: JUCE skips the second, so what follows is
        // a child whose property count of 2^31 - 1 it would read on and on from the end.
        boese.push_back({'Q', 'i', 'v', 'S', 'u', 'r', 'l', 'o', 'w', 0, 1, 1, 'u', 0, 1, 2, 9, 0,
                         1, 1, 'T', 0, 4, 0xFF, 0xFF, 0xFF, 0x7F});
        // Trees nested 10000 deep.
        std::vector<uint8_t> tief;
        // Five bytes a level: the name and its terminator, no properties, one child. That makes
        // 50000 bytes, and the data ends where the innermost child should begin.
        for (int i = 0; i < 10000; ++i) tief.insert(tief.end(), {'T', 0, 0, 1, 1});
        boese.push_back(tief);
        // The good block cut short.
        auto kurz = bytes(gut);
        kurz.resize(kurz.size() / 2);
        boese.push_back(kurz);
    }
    for (size_t i = 0; i < boese.size(); ++i) {
        EXPECT_FALSE(murv::Processor::baumGeprueft(boese[i].data(), boese[i].size())) << i;
        // setStateInformation() returns nothing, so a refusal is seen from the unchanged values
        // and revision.
        q->setStateInformation(boese[i].data(), (int)boese[i].size());
        EXPECT_EQ(q->current(), stand) << i;
        EXPECT_EQ(q->requestRevision(), revision) << i;
    }
    q->setStateInformation(gut.getData(), (int)gut.getSize());
    EXPECT_EQ(q->current(), p->current());
}

// The folder browser follows the state; the same state twice does not rescan.
TEST(SurlowZustand, FoldersFollowTheStateWithoutRescanning)
{
    // createTempFile() only picks an unused name; the directory is made by the next call.
    const auto ordner = juce::File::createTempFile("surlow_ordner");
    ASSERT_TRUE(ordner.createDirectory());
    for (const char* n : {"a.wav", "b.wav", "c.txt"}) ASSERT_TRUE(ordner.getChildFile(n).replaceWithText("x"));
    auto p = neues();
    auto t = p->snapshot(false, true);
    auto sys = t.getChildWithName("Editor").getChild(0);
    sys.setProperty("dir", ordner.getFullPathName(), nullptr);
    sys.setProperty("cur", ordner.getChildFile("b.wav").getFullPathName(), nullptr);
    ASSERT_TRUE(p->load(t, true));
    // The search runs beside the test, so this waits up to 200 * 10 ms = 2 s and stops as soon as
    // it is done. tick() has to come before the count and position are read.
    for (int i = 0; i < 200 && p->ordner().stand(0).sucht; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    p->ordner().tick();
    EXPECT_EQ(p->ordner().stand(0).anzahl, 2);
    // Positions count from 1: b.wav is the second of the two listed files, and c.txt is left out.
    EXPECT_EQ(p->ordner().stand(0).pos, 2);
    const auto s = p->snapshot(false, true).getChildWithName("Editor").getChild(0);
    EXPECT_EQ(s.getProperty("dir").toString(), ordner.getFullPathName());
    EXPECT_EQ(s.getProperty("cur").toString(), ordner.getChildFile("b.wav").getFullPathName());
    ASSERT_TRUE(p->load(t, true));
    // Read straight after the load with no waiting, since a new scan would still show as
    // searching.
    EXPECT_FALSE(p->ordner().stand(0).sucht);
    EXPECT_EQ(p->ordner().stand(0).anzahl, 2);
    // Without a folder in the state the slot is emptied.
    sys.removeProperty("dir", nullptr);
    ASSERT_TRUE(p->load(t, true));
    EXPECT_EQ(p->ordner().stand(0).anzahl, 0);
    EXPECT_FALSE(p->snapshot(false, true).getChildWithName("Editor").getChild(0).hasProperty("dir"));
    ordner.deleteRecursively();
}

TEST(SurlowZustand, StoredValuesAreClampedAndSnapped)
{
    auto p = neues();
    auto t = p->snapshot(false, true);
    auto werte = t.getChildWithName("Parameters");
    werte.setProperty("keyboard.split", 60.4, nullptr);
    werte.setProperty("a.tune.register", 1000.0, nullptr);
    // NaN fails every comparison, so it cannot be clamped to an end of the range; the program's
    // value stands in for it.
    werte.setProperty("crossing.x1", std::nan(""), nullptr);
    werte.setProperty("fx.delay.time", 0.5, nullptr);
    ASSERT_TRUE(p->load(t, true));
    const auto c = p->current();
    const auto& s = murv::specs();
    // current() and specs() share one order, so the row found here indexes both. An unknown id
    // gives -1, which must not be used as an index.
    auto zeile = [&](const char* id) {
        for (int i = 0; i < murv::kParamAnzahl; ++i)
            if (s[(size_t)i].id == id) return i;
        return -1;
    };
    EXPECT_EQ(c[(size_t)zeile("keyboard.split")], 60.0f);
    EXPECT_EQ(c[(size_t)zeile("a.tune.register")], s[(size_t)zeile("a.tune.register")].max);
    EXPECT_EQ(c[(size_t)zeile("crossing.x1")], murv::factory(0)[(size_t)zeile("crossing.x1")]);
    EXPECT_NEAR(c[(size_t)zeile("fx.delay.time")], 0.5f, 1e-6f);
}

} // namespace
