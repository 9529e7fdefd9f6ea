/*
 * Checks two hubs that pass events between parts of the program. SchlagHub calls its registered
 * listeners with a list of words and hands out handles counting up from 1. RaskelHub is a ring
 * whose entries are taken out by pitch, with schreibIndex counting the writes and leseIndex
 * following behind. The last test covers the current SchlagHub, which is published for one thread
 * and one scope.
 */
#include "PanthalHubs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

TEST(Hub, HandlesWerdenNieWiederVergeben)
{
    qivvst::SchlagHub hub;
    std::vector<std::string> gehoert;
    EXPECT_EQ(hub.anmelden([&](const std::vector<std::string>& w) { gehoert.push_back("a" + w[0]); }), 1);
    hub.abmelden(1);
    EXPECT_EQ(hub.anmelden([&](const std::vector<std::string>& w) { gehoert.push_back("b" + w[0]); }), 2);
    EXPECT_EQ(hub.anmelden([&](const std::vector<std::string>& w) { gehoert.push_back("c" + w[0]); }), 3);
    // Handle 7 was never given out; removing it must leave b and c registered.
    hub.abmelden(7);
    hub.sende({ "1" });
    hub.abmelden(2);
    hub.sende({ "2" });
    EXPECT_EQ(gehoert, (std::vector<std::string> { "b1", "c1", "c2" }));
}

TEST(Hub, RaskelRingBeginntMitNeutralerArtikulation)
{
    auto hub = std::make_unique<qivvst::RaskelHub>();
    const float neutral[11] = { 1, 0, 0, -1, 1, -1, -1, 0, 0, 0.2f, -1 };
    for (const auto& e : hub->ring) {
        EXPECT_EQ(e.bereit.load(), 0);
        EXPECT_EQ(e.tonhoehe + e.staerke + e.saite + e.chuck + e.daempfung + e.hammer, 0);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(e.werte[i], neutral[i]);
        EXPECT_EQ(e.pan, 0.0f);
    }
    EXPECT_EQ(hub->schreibIndex, 0);
    EXPECT_EQ(hub->leseIndex, 0);
    EXPECT_EQ(hub->anschlaege.load(), 0);
    EXPECT_EQ(hub->verbunden, 0);
}

namespace {

void schreibe(qivvst::RaskelHub& hub, int hoehe, int staerke)
{
    qivvst::RaskelEintrag e;
    e.tonhoehe = (uint8_t)hoehe;
    e.staerke = (uint8_t)staerke;
    e.saite = (uint8_t)(hoehe % 6);
    e.hammer = 1;
    e.werte[4] = 0.5f;
    e.pan = -0.25f;
    hub.schreibe(e);
}

} // namespace

TEST(Hub, RaskelRingNurDieNeuesten128)
{
    auto hub = std::make_unique<qivvst::RaskelHub>();
    for (int k = 0; k < 200; ++k) schreibe(*hub, k, k % 100 + 1);
    EXPECT_EQ(hub->schreibIndex, 200);
    qivvst::RaskelEintrag aus;
    // 200 writes into 128 places leave pitches 72 to 199, and even this failed take moves
    // leseIndex up to 72.
    EXPECT_FALSE(hub->nimm(71, aus)); // written, but overwritten since
    EXPECT_EQ(hub->leseIndex, 72);
    ASSERT_TRUE(hub->nimm(72, aus));
    EXPECT_EQ(aus.staerke, 73);
    EXPECT_EQ(aus.saite, 0);
    EXPECT_EQ(aus.hammer, 1);
    EXPECT_EQ(aus.werte[4], 0.5f);
    EXPECT_EQ(aus.pan, -0.25f);
    EXPECT_EQ(hub->leseIndex, 73); // taken entries at the start are passed over
    EXPECT_FALSE(hub->nimm(72, aus)); // taken once only
    ASSERT_TRUE(hub->nimm(199, aus));
    EXPECT_EQ(hub->leseIndex, 73); // older ready entries still wait
    hub->leeren();
    EXPECT_FALSE(hub->nimm(100, aus));
    // Emptying brings the reader level with the writer, so the next write is number 200 and taking
    // it leads to 201.
    EXPECT_EQ(hub->leseIndex, 200);
    schreibe(*hub, 100, 5);
    EXPECT_TRUE(hub->nimm(100, aus));
    EXPECT_EQ(hub->leseIndex, 201);
}

TEST(Hub, RaskelZaehlerUeberDenUeberlauf)
{
    auto hub = std::make_unique<qivvst::RaskelHub>();
    // The third of the six writes steps past 2147483647, so finding an entry and comparing the
    // counters must both work across the wrap.
    hub->schreibIndex = hub->leseIndex = 0x7fffffff - 2;
    for (int k = 0; k < 6; ++k) schreibe(*hub, 40 + k, 1);
    qivvst::RaskelEintrag aus;
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(hub->nimm(40 + k, aus)) << k;
    EXPECT_EQ(hub->leseIndex, hub->schreibIndex);
}

TEST(Hub, SchlagHubUnterThreads)
{
    qivvst::SchlagHub hub;
    std::atomic<int> gehoert { 0 };
    std::atomic<bool> ende { false };
    std::thread sender([&] {
        while (!ende) hub.sende({ "hit", "1" });
    });
    // Listeners come and go while the other thread sends. How many words arrive depends on timing,
    // so gehoert is not checked.
    for (int k = 0; k < 2000; ++k) {
        const int h = hub.anmelden([&](const std::vector<std::string>& w) { gehoert += (int)w.size(); });
        hub.abmelden(h);
    }
    // Must come before join, or the sender would loop forever.
    ende = true;
    sender.join();
    // 2000 handles were given out above, so the next is 2001 even under concurrent sending.
    EXPECT_EQ(hub.anmelden([](const std::vector<std::string>&) {}), 2001);
}

TEST(Hub, SlotsGeltenNurImEigenenThread)
{
    auto s = std::make_shared<qivvst::SchlagHub>();
    {
        qivvst::HubVeroeffentlichung v(s, nullptr);
        EXPECT_EQ(qivvst::SchlagHub::aktuell(), s);
        // Starts out non-null, so the null seen after the join must have come from the other
        // thread.
        std::shared_ptr<qivvst::SchlagHub> anderer = s;
        std::thread([&] { anderer = qivvst::SchlagHub::aktuell(); }).join();
        EXPECT_EQ(anderer, nullptr);
    }
    // The end of the scope has withdrawn the hub, though s still holds it.
    EXPECT_EQ(qivvst::SchlagHub::aktuell(), nullptr);
}
