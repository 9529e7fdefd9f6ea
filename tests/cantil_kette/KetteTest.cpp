// Cantil inside tarn512 as a DAW sees it: the built bundle restores a chain
// with the device singing a user set from its slot folder or the factory set
// from the factory folder, keeps its values and state text over save and
// restore, and a device removed while its factory loader runs waits for it.
#include "KettenPruefstand.h"
#include "Messung.h"
#include "PanthalZustand.h"
#include "QivProcessor.h"
#include "CantilInstrument.h"
#include "SynthSaetze.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

KPRUEF_UMGEBUNG("cantil");

namespace fs = std::filesystem;
using kpruef::setze;

struct Ordner {
    fs::path wurzel;
    Ordner()
    {
        wurzel = fs::temp_directory_path() /
                 ("cantil_kette_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(wurzel);
        fs::create_directories(wurzel);
        ::setenv("QIVCANTIL_USER_WURZEL", (wurzel / "user").c_str(), 1);
        ::setenv("QIVCANTIL_WERKSATZ", "", 1);
    }
    ~Ordner() { fs::remove_all(wurzel); }
};

int index(const char* id) { return qivtarn::macheCantilInstrument()->paramIndex(id); }

pruef::Bytes kette(const pruef::Bytes& geraet) { return pruef::block({ { "cantil", geraet } }, 0, { 0 }, { 0 }); }

// The restored values reach the kernel with the first blocks; its worker
// threads then load the sets in real time, and the engine takes a newly
// installed set over a short load time before the note is played.
juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double sekunden = 1.5, int wartenMs = 400)
{
    kpruef::spieleNote(p, 48000.0, 0.05, 20, 1, 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(wartenMs));
    kpruef::spieleNote(p, 48000.0, 0.3, 20, 1, 0.0);
    return kpruef::spieleNote(p, 48000.0, sekunden, 60, 100);
}

void pruefeTon(const juce::AudioBuffer<float>& a)
{
    ASSERT_TRUE(kpruef::endlich(a));
    const float spitze = std::max(a.getMagnitude(0, 0, a.getNumSamples()), a.getMagnitude(1, 0, a.getNumSamples()));
    EXPECT_GT(spitze, std::pow(10.0f, -30.0f / 20.0f));
    EXPECT_LE(spitze, std::pow(10.0f, -0.5f / 20.0f));
    EXPECT_NEAR(nkette::cent(nkette::tonhoehe(a, 48000.0, 261.63), 261.63), 0.0, 5.0);
}

TEST(CantilKette, UserSetFromItsSlotFolderSingsInTune)
{
    Ordner o;
    ASSERT_TRUE(cantiltest::schreibeUserPlatz((o.wurzel / "user/User").string(), "Chor"));
    const auto geraet = kpruef::geraetBytes("cantil", [](qivvst::QivProcessor& g) {
        g.setzeRohWert(index("satz"), 1.0f, false);
        g.holeKern()->setzeParam(index("satz"), 1.0f);  // as its audio path had handed it on
    });
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(geraet));
    pruefeTon(spiele(*p));
}

TEST(CantilKette, DefaultDeviceSingsTheFactorySet)
{
    Ordner o;
    const fs::path werk = o.wurzel / "werk";
    fs::create_directories(werk);
    ASSERT_TRUE(cantiltest::schreibeWav((werk / "Qiv Cantil Set.wav").string(), cantiltest::synthSatz(0)));
    ::setenv("QIVCANTIL_WERKSATZ", werk.c_str(), 1);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    // a device at its defaults that had its factory sets
    setze(*p, kette(kpruef::geraetBytes("cantil", [](qivvst::QivProcessor& g) { g.holeKern()->extra("werk", ""); })));
    pruefeTon(spiele(*p, 1.5, 2500));
}

TEST(CantilKette, SaveAndRestoreKeepValuesAndStateText)
{
    Ordner o;
    ASSERT_TRUE(cantiltest::schreibeUserPlatz((o.wurzel / "user/User 3").string(), "Drei"));
    auto g = kpruef::neuesGeraet("cantil");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getNumPrograms(), 70);
    EXPECT_EQ(g->holeKern()->anzahlParam(), 48);
    g->setzeRohWert(index("satz"), 11.0f, false);
    g->setzeRohWert(index("choir"), 2.0f, false);
    g->holeKern()->setzeParam(index("satz"), 11.0f);  // as the audio path hands it on
    EXPECT_EQ(g->holeKern()->zustand(), "@geladen:u");
    juce::MemoryBlock m;
    g->getStateInformation(m);
    auto h = kpruef::neuesGeraet("cantil");
    h->setStateInformation(m.getData(), int(m.getSize()));
    EXPECT_EQ(h->holeKern()->zustand(), "@geladen:u");
    auto* a = g->holeKern();
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(g->getParameters()[i]->getValue(), h->getParameters()[i]->getValue()) << a->param(i)->id;

    const auto geraet = kpruef::geraetBytes("cantil", [](qivvst::QivProcessor& x) {
        x.setzeRohWert(index("satz"), 11.0f, false);
        x.holeKern()->setzeParam(index("satz"), 11.0f);
    });
    kpruef::pruefeSpeichernLaden(kette(geraet), 0, [](juce::AudioPluginInstance& p) { return spiele(p, 0.5); });
}

TEST(CantilKette, RemovingTheDeviceWaitsForItsFactoryLoader)
{
    Ordner o;
    const fs::path werk = o.wurzel / "werk";
    fs::create_directories(werk);
    ASSERT_TRUE(cantiltest::schreibeWav((werk / "Qiv Cantil Set.wav").string(), cantiltest::synthSatz(0)));
    ::setenv("QIVCANTIL_WERKSATZ", werk.c_str(), 1);
    for (int i = 0; i < 2; ++i) {
        auto g = kpruef::neuesGeraet("cantil");
        ASSERT_NE(g, nullptr);
        g->holeKern()->extra("werk", "");
        g.reset();
    }
}

} // namespace
