// Raskel's threads: the renderer's bus and key work allocates nothing and
// never opens the bus; the editor's thread polls the display and switches the
// bus channel while another thread renders (run under ThreadSanitizer too).
#include "Allokzaehler.h"
#include "RaskelPruefBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using qivraskel::RaskelKern;

namespace {

// Becomes true only in the lambda that runs the renderer thread. Being thread_local, it stays
// false on the test's own thread, which is how the counting hooks tell the two callers apart.
thread_local bool istRenderer = false;
std::atomic<int> oeffnungenRenderer{0};
std::atomic<int> oeffnungenSonst{0};
std::atomic<int> abrufeRenderer{0};

// Installed in place of the plain open call: it books the call under the calling thread's counter,
// then passes it on, so the kernel still gets the real result.
qivvst::BusRaum* zaehlendesOeffnen()
{
    (istRenderer ? oeffnungenRenderer : oeffnungenSonst).fetch_add(1);
    return qivvst::busOeffnen();
}

qivvst::BusRaum* zaehlendesAbrufen()
{
    if (istRenderer)
        abrufeRenderer.fetch_add(1);
    return qivvst::busAbrufen();
}

// A live channel with all 64 sections, alternating chords and plain keys.
void fuelle(PrivaterBus& b, int kanal)
{
    auto& k = *b.kanal;
    PrivaterBus::dur(k.basis, 0, 0);
    k.abschnittAnzahl = 64;
    for (int i = 0; i < 64; ++i) {
        // Since 5 and 12 share no factor, twelve sections in a row get twelve different third
        // arguments: i = 3 gives 6.0 and 3.
        PrivaterBus::dur(k.abschnitte[i], 2.0 * i, (i * 5) % 12);
        // Odd sections get three notes on top; i = 13 gives 58, 61, 65.
        if (i % 2) {
            k.abschnitte[i].akkordAnzahl = 3;
            k.abschnitte[i].akkord[0] = uint8_t(57 + i % 12);
            k.abschnitte[i].akkord[1] = uint8_t(60 + i % 12);
            k.abschnitte[i].akkord[2] = uint8_t(64 + i % 12);
        }
    }
    b.schreibe(kanal);
}

// One block as the device processor drives it: parameters, key, transport,
// then the block itself (which refreshes the bus and picks the grip).
void blockArbeit(RaskelKern& e, double beat, const float* cents)
{
    // Runs on across calls and across both tests, while beat may jump back to 0. It is a plain
    // static, so only one thread at a time may call this function.
    static int64_t t0 = 0;
    e.setzeParam(qivraskel::pSwing, float(int(beat * 4) % 30));
    e.setzeTonart(60, cents, 7, 1200, 440);
    e.setzeTransport(true, 120, beat, 4);
    qivraskel::MidiAus aus[256];
    e.holeMidiBlock(aus, 256, t0, 256, false);
    t0 += 256;
    const auto g = e.aktuellerGriff(int64_t(beat / 4), beat);
    (void)g;
    (void)e.busFeinSemi(61, beat);
}

const float kDur[7] = {0, 200, 400, 500, 700, 900, 1100};

} // namespace

TEST(RaskelFaeden, BusUndTonartOhneAllokation)
{
    PrivaterBus& b = bus();
    ASSERT_NE(b.raum, nullptr);
    fuelle(b, 0);
    auto e = std::make_unique<RaskelKern>();
    // A first note and two blocks run before the counter exists, so one-time set-up work is not
    // counted.
    e->midiEin(0, 0x90, 60, 100);
    e->midiEin(0, 0x80, 60, 0);
    blockArbeit(*e, 0, kDur);
    blockArbeit(*e, 1, kDur);
    ASSERT_TRUE(e->busLebt());
    // If the counter did not work, a count of zero below would prove nothing.
    ASSERT_TRUE(qiv::allokzaehler::wirkt());
    {
        qiv::allokzaehler::Zaehlung z;
        for (int i = 0; i < 200; ++i) {
            // 256 samples at 24000 samples a beat, so i = 199 reaches about beat 2.12.
            blockArbeit(*e, i * (256.0 / 24000.0), kDur);
            if (i % 10 == 0)
                b.schreibe(0); // a fresh copy to read now and then
            e->midiEin(0, 0x90, 48 + i % 24, 90);
            e->midiEin(0, 0x80, 48 + i % 24, 0);
        }
        EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    }
    EXPECT_TRUE(e->busLebt());
}

TEST(RaskelFaeden, EditorPolltUndWechseltKanalWaehrendGerendert)
{
    PrivaterBus& b = bus();
    ASSERT_NE(b.raum, nullptr);
    fuelle(b, 0);
    fuelle(b, 2);
    auto e = std::make_unique<RaskelKern>();
    // Both hooks are set before the renderer thread starts, so no block runs with the default
    // ones.
    e->setzeBusOeffner(&zaehlendesOeffnen);
    e->setzeBusAbruf(&zaehlendesAbrufen);

    std::atomic<bool> fertig{false};
    std::atomic<int> bloecke{0};
    std::thread renderer([&] {
        istRenderer = true;
        double beat = 0;
        while (!fertig.load()) {
            blockArbeit(*e, beat, kDur);
            beat += 256.0 / 24000.0;
            if (beat > 120)
                beat = 0;
            bloecke.fetch_add(1);
        }
    });
    int polls = 0;
    std::string letztes;
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    // Both conditions must be met: a slow run goes on past 400 ms until 200 blocks have overlapped
    // with the polling.
    while (std::chrono::steady_clock::now() < ende || bloecke.load() < 200) {
        e->extra("raskel_bus", (polls % 2) ? "2" : "0");
        letztes = e->anzeigeJson();
        ASSERT_EQ(letztes.substr(letztes.size() - 2), "]}");
        ASSERT_LT(letztes.size(), 2048u);
        e->extra("step", std::to_string(polls % 16) + ":1:100:100");
        ++polls;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    fertig.store(true);
    renderer.join();
    EXPECT_GT(polls, 10);
    EXPECT_EQ(oeffnungenRenderer.load(), 0);
    // Exactly one open for each pass of the loop, all from this thread.
    EXPECT_EQ(oeffnungenSonst.load(), polls);
    EXPECT_GT(abrufeRenderer.load(), 0);
    EXPECT_NE(letztes.find("\"mstl\":1"), std::string::npos) << letztes;
}
