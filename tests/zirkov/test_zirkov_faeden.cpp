// The engine's threads together: its 4 ms logic thread runs the stand-in
// script, which writes hits into the ring, while one thread renders blocks
// and changes parameters and another loads samples and sends commands.
#include "TestSkript.h"
#include "ZirkovIntern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using qivtarn::JsWert;

TEST(ZirkovFaeden, LogicThreadAgainstRenderingAndLoading)
{
    zirkovtest::MitTestSkript skript;
    auto z = qivtarn::macheZirkovInstrument(0, true);
    std::atomic<int> bus{0};
    z->busAus = [&](const std::vector<JsWert>&) { bus.fetch_add(1); };
    z->befehl("__auswerten", {JsWert("ready = 1")}); // waits: the script is not ready yet
    z->auswerten("ready = 1");
    z->vorbereiten(1024);
    z->vorbereiten(1024); // a second call starts nothing

    std::atomic<bool> fertig{false};
    float spitze = 0;
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        int block = 0;
        while (!fertig.load()) {
            z->setzeParam(3, static_cast<float>(-10 + block % 8));
            if (block % 50 == 0)
                z->ladePreset(block % 5);
            z->setzeTransport(120 + block % 3, true);
            z->rechne(l.data(), r.data(), 256);
            for (float x : l)
                spitze = std::max(spitze, std::fabs(x));
            ++block;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::vector<float> probe(20000);
    for (std::size_t i = 0; i < probe.size(); ++i)
        probe[i] = std::sin(i * 0.05f);
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    int runde = 0;
    while (std::chrono::steady_clock::now() < ende) {
        qivtarn::AudioPuffer p{probe.data(), nullptr, probe.size() - runde, 1, 48000, "probe.wav"};
        z->setzePuffer(runde % 4, &p);
        z->befehl("u_x", {JsWert(runde)});
        z->anzeigeHole();
        z->zustandHole();
        ++runde;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fertig.store(true);
    audio.join();
    EXPECT_GT(bus.load(), 0); // about one hit per 125 ms of wall time
    EXPECT_GT(z->midiAnzahl(), 0);
    EXPECT_GT(spitze, 0.01f);
    z.reset(); // joins the logic thread
}

// The real script: it gets ready on its own, plays, takes bus input and
// samples from other threads while blocks render.
TEST(ZirkovFaeden, RealScriptAgainstRenderingBusAndLoading)
{
    auto z = qivtarn::macheZirkovInstrument(0, true);
    std::atomic<int> schlaege{0};
    z->busAus = [&](const std::vector<JsWert>& l) {
        if (!l.empty() && l[0].wort == "schlag")
            schlaege.fetch_add(1);
    };
    z->setzeTransport(120, true);
    z->ladePreset(0);
    z->vorbereiten(1024);
    std::atomic<bool> fertig{false};
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        while (!fertig.load()) {
            z->rechne(l.data(), r.data(), 256);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<float> probe(9600);
    for (std::size_t i = 0; i < probe.size(); ++i)
        probe[i] = 0.5f * std::sin(i * 0.05f);
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int runde = 0;
    while (std::chrono::steady_clock::now() < ende) {
        if (runde % 20 == 0) {
            qivtarn::AudioPuffer p{probe.data(), nullptr, probe.size(), 1, 48000, "/probe.wav"};
            z->setzePuffer(runde / 20 % 4, &p);
        }
        z->busEin({JsWert("takthoerer"), JsWert(runde % 3), JsWert("drubb"), JsWert("Spur_1")});
        z->befehl("u_sel", {JsWert(1)});
        z->anzeigeHole();
        z->dialogeHole();
        z->zustandHole();
        ++runde;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fertig.store(true);
    audio.join();
    EXPECT_EQ(z->auswerten("ready"), "1");
    EXPECT_GT(schlaege.load(), 0);
    EXPECT_EQ(z->jsFehler(), 0) << z->letzterFehler();
    z.reset();
}
