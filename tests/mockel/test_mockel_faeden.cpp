// Mockel's published memory under load: one thread renders blocks and learns
// the notes it is fed (trimming its memory as it fills) while another polls
// the display and the state text. Every state text taken must load back into
// the same memory, and the thread sanitizer must find no race.
#include "Mockel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

TEST(MockelFaeden, ZustandUndAnzeigeWaehrendDesLernens)
{
    auto k = std::make_unique<mockel::MockelKern>();
    k->setzeParam(mockel::pMemory, 1); // 32 notes: the front is trimmed often
    k->setzeParam(mockel::pJump, 80);
    k->setzeParam(mockel::pRun, 1);
    k->setzeParam(mockel::pCtx, 1);
    std::atomic<bool> fertig { false };
    std::thread audio([&] {
        std::vector<mockel::Ev> aus(256);
        for (int b = 0; b < 6000; ++b) {
            const int64_t t0 = int64_t(b) * 256;
            k->setzeTransport(true, 120, double(t0) / 24000.0, 4);
            k->midiEin(t0, 0x90, 48 + (b * 7) % 30, 100);
            k->midiEin(t0 + 100, 0x80, 48 + (b * 7) % 30, 0);
            k->holeMidiBlock(aus.data(), 256, t0, 256);
        }
        fertig.store(true);
    });
    int texte = 0;
    std::string fehler;
    while (!fertig.load()) {
        const std::string j = k->anzeigeJson();
        if (j.empty() || j.front() != '{' || j.back() != '}') fehler = j;
        const std::string z = k->zustand();
        mockel::MockelKern zurueck;
        if (!zurueck.setzeZustand(z) || !zurueck.uebernimmZustand()) {
            fehler = z;
            break;
        }
        zurueck.veroeffentliche();
        if (zurueck.zustand() != z) {
            fehler = z;
            break;
        }
        ++texte;
    }
    audio.join();
    EXPECT_EQ(fehler, "");
    EXPECT_GT(texte, 10);
    EXPECT_GT(k->modell.anzahl, 20);
}
