// A chain restored on another thread while editors open and close: the
// change callback the editor sets must never be seen half written.
#include "EditorGeraete.h"
#include "EditorUmgebung.h"

#include <gtest/gtest.h>

#include <atomic>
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
