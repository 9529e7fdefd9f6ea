// The sample loader, the message thread and the audio thread together: the
// page keeps swapping the tracks' samples and kits while the loader decodes
// and publishes them and the audio thread plays 32 voices that steal from
// each other. No race, no lock and no allocation on the audio thread.
#include "TamberlProben.h"

#include "Allokzaehler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tamberlprobe;
using qivvst::K_tamberl;
using Uhr = std::chrono::steady_clock;

TEST(TamberlSmpFaeden, LoaderPublishesWhileVoicesPlay)
{
    Ordner o;
    const std::string a = o / "A/Hits", b = o / "B/Hits";
    for (int i = 0; i < 24; ++i) {
        schreibeWav(a + "/" + std::to_string(i) + ".wav", ton(12000 + 97 * i, 0.7f, 110.0 + 13 * i));
        schreibeWav(b + "/" + std::to_string(i) + ".wav", ton(16000 + 31 * i, 0.6f, 330.0 + 7 * i));
    }
    // Two set-ups that share some files and differ in others; the second
    // names folder B's files through its display name Hits~2.
    auto setup = [&](int art) {
        std::vector<std::string> haupt;
        std::vector<std::vector<std::string>> kits(5);
        const std::string root = art ? "Hits~2\n" : "Hits\n";
        for (int t = 0; t < 5; ++t) {
            haupt.push_back(root + std::to_string((t * 3 + art) % 24) + ".wav");
            for (int j = 0; j < 4 + t; ++j) kits[size_t(t)].push_back(root + std::to_string((t + j * 5 + art * 2) % 24) + ".wav");
        }
        return dokument({ a, b }, haupt, kits, [&](int t, juce::DynamicObject& s) {
            s.setProperty("blend", 0.5 + 0.1 * t);
            s.setProperty("perHit", t % 2 == 0);
            s.setProperty("choke", t >= 3);
            s.setProperty("stune", 0.3 + 0.1 * t);
            s.setProperty("sdecay", t == 1 ? 0.4 : 1.0);
        });
    };
    const std::string docs[2] = { setup(0), setup(1) };
    auto k = neuerKern();
    k->vorbereiten(512);
    k->muster(docs[0], false);
    ASSERT_TRUE(warte([&] { return k->hauptSample(4) != nullptr; }));

    std::atomic<bool> halt { false };
    std::atomic<int> angewandt { 0 };
    std::thread seite([&] {
        while (!halt.load()) {
            k->muster(docs[angewandt.load() % 2], false);
            ++angewandt;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    std::vector<float> l(512), r(512);
    int maxAktiv = 0, bloecke = 0;
    std::size_t allok = 0, frei = 0;
    std::thread audio([&] {
        qiv::allokzaehler::Zaehlung z;
        const auto start = Uhr::now();
        qivtarn::Note n {};
        n.art = qivtarn::Note::An;
        n.staerke = 100;
        for (; Uhr::now() - start < std::chrono::milliseconds(1500) || bloecke < 300; ++bloecke) {
            for (int t = 0; t < 5; ++t) {
                n.hoehe = 36 + t;
                k->note(n);
            }
            k->rechne(l.data(), r.data(), 512);
            maxAktiv = std::max(maxAktiv, k->aktiveStimmen());
            if (bloecke % 97 == 13) k->cutMask.fetch_or(1 << (bloecke % 5));
            qivvst::Kern::MidiOut aus[256];
            k->holeBegleitMidi(aus, 256, 512);
        }
        allok = z.anzahl();
        frei = z.freigaben();
    });
    audio.join();
    halt.store(true);
    seite.join();
    EXPECT_GT(angewandt.load(), 20);
    // Three tracks start a voice every block on samples of 20 blocks and more:
    // every voice is taken and they steal; the two choking tracks free a
    // voice or two within each block.
    EXPECT_GE(maxAktiv, 29);
    EXPECT_GE(k->cacheGroesse(), 30);
    if (qiv::allokzaehler::wirkt()) {
        EXPECT_EQ(allok, 0u);
        EXPECT_EQ(frei, 0u);
    }
    // Destroyed while the loader may still be in a pass.
    k->muster(docs[1], false);
    k.reset();
}

} // namespace
