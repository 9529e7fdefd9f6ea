// Races with the host editor open: a chain restored on another thread while
// editors open and close (the change callback the editor sets must never be
// seen half written), and two insertions racing for the last place.
#include "EditorGeraete.h"
#include "EditorUmgebung.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

TEST(HostEditorRennen, WiederherstellenAufAnderemThreadWaehrendDerEditorSchliesst)
{
    EDITOR_BRAUCHT_ANZEIGE();
    edpruef::Aufbau a(&edpruef::vollTafel);
    ASSERT_TRUE(a.fuege("midi1"));
    ASSERT_TRUE(a.fuege("sound4"));
    juce::MemoryBlock zustand;
    a.host->getStateInformation(zustand);
    std::atomic<bool> fertig { false };
    std::thread t([&] {
        for (int i = 0; i < 30; ++i) a.host->setStateInformation(zustand.getData(), (int)zustand.getSize());
        fertig = true;
    });
    int runden = 0;
    while (!fertig.load()) {
        a.oeffne();
        edpruef::pumpe(2);
        a.schliesse();
        edpruef::pumpe(1);
        ++runden;
    }
    t.join();
    edpruef::pumpe(50);
    EXPECT_GT(runden, 0);
    EXPECT_EQ(a.host->anzahl(), 2);
    EXPECT_FALSE((bool)a.host->beiAenderung);
}

namespace {

// The full test table plus "warte": its factory lets two insertions pass the
// first room check together and makes the second one finish last.
std::atomic<int> warteAufrufe { 0 };

const std::vector<qivvst::ModulDef>& renntafel()
{
    static const std::vector<qivvst::ModulDef> t = [] {
        auto v = edpruef::vollTafel();
        const auto* vorbild = qivvst::modulDefIn(&edpruef::vollTafel, "sound4");
        auto fabrik = vorbild != nullptr ? vorbild->fabrik : nullptr;
        v.push_back({ "warte", "Warte", qivvst::ModulArt::instrument, [fabrik]() {
                         const int n = ++warteAufrufe;
                         const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                         while (warteAufrufe.load() < 2 && std::chrono::steady_clock::now() < bis) std::this_thread::yield();
                         if (n == 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                         return fabrik();
                     } });
        return v;
    }();
    return t;
}

} // namespace

TEST(HostEditorRennen, AbgewieseneEinfuegungLaesstDenEingebettetenEditorStehen)
{
    EDITOR_BRAUCHT_ANZEIGE();
    edpruef::Aufbau a(&renntafel);
    for (int i = 4; i < 11; ++i) ASSERT_TRUE(a.fuege(("sound" + std::to_string(i)).c_str()));
    a.oeffne();
    edpruef::pumpe(50);
    ASSERT_TRUE(a.pruefer->modulDa());

    // Both pass the first check while the chain has room for one; the later
    // one is refused after its device was built.
    warteAufrufe = 0;
    std::atomic<int> eingefuegt { 0 };
    std::thread t1([&] { eingefuegt += a.host->fuegeEin("warte", -1) ? 1 : 0; });
    std::thread t2([&] { eingefuegt += a.host->fuegeEin("warte", -1) ? 1 : 0; });
    t1.join();
    t2.join();
    edpruef::pumpe(200);
    EXPECT_EQ(warteAufrufe.load(), 2);
    EXPECT_EQ(eingefuegt.load(), 1);
    EXPECT_EQ(a.host->anzahl(), 8);
    EXPECT_EQ(a.host->aktiv.load(), 7);
    EXPECT_TRUE(a.pruefer->modulDa()) << "the active device's editor was dropped";
}
