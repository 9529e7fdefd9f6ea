#include "PanthalHubs.h"

#include <gtest/gtest.h>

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
    hub.abmelden(7);
    hub.sende({ "1" });
    hub.abmelden(2);
    hub.sende({ "2" });
    EXPECT_EQ(gehoert, (std::vector<std::string> { "b1", "c1", "c2" }));
}

TEST(Hub, RaskelRingBeginntMitNeutralerArtikulation)
{
    auto hub = std::make_unique<qivvst::RaskelHub>();
    const float neutral[12] = { 1, 0, 0, -1, 1, -1, -1, 0, 0, 0.2f, -1, 0 };
    for (const auto& e : hub->ring) {
        EXPECT_EQ(e.bereit.load(), 0);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(e.werte[i], neutral[i]);
    }
    EXPECT_EQ(hub->schreibIndex, 0);
    EXPECT_EQ(hub->anschlaege.load(), 0);
}

TEST(Hub, SlotsGeltenNurImEigenenThread)
{
    auto s = std::make_shared<qivvst::SchlagHub>();
    {
        qivvst::HubVeroeffentlichung v(s, nullptr);
        EXPECT_EQ(qivvst::SchlagHub::aktuell(), s);
        std::shared_ptr<qivvst::SchlagHub> anderer = s;
        std::thread([&] { anderer = qivvst::SchlagHub::aktuell(); }).join();
        EXPECT_EQ(anderer, nullptr);
    }
    EXPECT_EQ(qivvst::SchlagHub::aktuell(), nullptr);
}
