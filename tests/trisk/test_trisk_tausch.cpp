// The gesture text read and written on another thread while the audio thread
// renders and records into the same gesture.
#include "EngineHilfe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace trtest;

TEST(TriskTausch, TexteAufAnderemFadenWaehrendRechne)
{
    auto e = qivtarn::macheTriskInstrument();
    setze(*e, "grec", 1);
    setze(*e, "pullon", 2);
    setze(*e, "pullamt", 0.5f);
    e->note(noteAn(60), 0);
    std::atomic<bool> fertig{false};
    std::atomic<int> gelesen{0};
    std::thread anderer([&] {
        for (int i = 0; !fertig.load(); ++i) {
            e->setzeGesteText("3:1;4:0.5;5:" + std::to_string(i % 7) + ";");
            const std::string t = e->gesteText();
            // whole entries only: a torn copy would show as a broken text
            if (!t.empty()) {
                EXPECT_EQ(t.back(), ';');
            }
            gelesen.fetch_add(1);
        }
    });
    for (int b = 0; b < 400 || gelesen.load() < 20; ++b) rendere(*e, 256);
    fertig.store(true);
    anderer.join();
    setze(*e, "grec", 0);
    e->setzeGesteText("3:1;4:0.25;");
    rendere(*e, 256);
    EXPECT_EQ(e->gesteText(), "3:1;4:0.25;");
    EXPECT_EQ(e->kernWert("geste", 4), 0.25);
}

} // namespace
