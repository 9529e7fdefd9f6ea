// The Amblet kernel with the real device script, driven the way the audio
// thread drives it: fetching blocks, feeding notes, parameters, transport
// and the host key never allocate on that thread, while the logic thread
// plays chords behind it.
#include "Allokzaehler.h"
#include "dev_amblet_intern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using qivvst::K_amblet;
using qivvst::Kern;

namespace {

TEST(AmbletAllok, AudioThreadAllocatesNothing)
{
    K_amblet k;
    k.setzeAbtastrate(48000);
    k.vorbereiten(256);
    Kern::MidiOut aus[512];
    float l[256], r[256];
    const float moll[7] = {200, 300, 500, 700, 800, 1000, 1200};
    int64_t zeit = 0;
    size_t noten = 0;
    const auto block = [&](int i) {
        k.setzeTransport4(true, 120.0, double(zeit) / 24000.0, 4.0);
        if (i % 50 == 7) k.midiEin(0, 0x90, 57 + i % 12, 100);
        if (i % 50 == 20) k.midiEin(0, 0x80, 57 + i % 12, 0);
        if (i % 100 == 30) k.setzeParam(0, float(i % 3) / 2.0f);
        if (i % 200 == 40) k.setzeTonart(9, moll, 7, 1200.0f, 0.0);
        const int m = k.holeMidiBlock(aus, 512, zeit, 256, false);
        for (int j = 0; j < m; ++j)
            noten += (aus[j].status & 0xF0) == 0x90 && aus[j].daten2 > 0;
        k.rechne(l, r, 256);
        zeit += 256;
        std::this_thread::sleep_for(std::chrono::microseconds(800));
    };
    // Warm-up: the logic thread loads the script and starts playing, which
    // takes much longer under the sanitizers: blocks run until a note comes.
    const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int erster = 0;
    for (; erster < 400 || (noten == 0 && std::chrono::steady_clock::now() < frist); ++erster) block(erster);
    const size_t a = qiv::allokzaehler::zaehle([&] {
        for (int i = erster; i < erster + 1000; ++i) block(i);
    });
    if (qiv::allokzaehler::wirkt()) {
        EXPECT_EQ(a, 0u);
    }
    EXPECT_GT(noten, 0u) << "the real script played no notes";
}

} // namespace
