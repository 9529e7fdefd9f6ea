// Concurrent first path lookups on a large index: the map is built once and
// every thread gets the right entries. Run under ThreadSanitizer as well.
#include "IndexFixtur.h"
#include "SampleIndex.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qivvst::ohr;
using namespace indexfixtur;

TEST(IndexFaden, ErsteSucheAusAchtFaedenZugleich)
{
    constexpr int kN = 100000;
    TempOrdner t;
    std::vector<Eintrag> liste(kN);
    const std::vector<uint8_t> satz = Satz().u8(feld::klasse, 1).b;
    for (int i = 0; i < kN; ++i) {
        // The running number makes each path unique although the 97 folder names repeat. The
        // lookups below expect entry i for path i, which a duplicate would break.
        liste[i].pfad = "/Samples/Ordner " + std::to_string(i % 97) + "/Datei " + std::to_string(i) + ".wav";
        liste[i].satz = satz;
    }
    std::string fehler;
    ASSERT_TRUE(schreibeIndex(t.pfad(), liste, {"/Samples"}, 1.0, fehler)) << fehler;
    const auto idx = Index::oeffnen(t.pfad(), true, fehler, nullptr);
    ASSERT_TRUE(idx) << fehler;
    ASSERT_EQ(idx->anzahl, kN);

    // A starting gate: each thread adds one and spins until all eight have arrived, so that their
    // first lookups overlap.
    std::atomic<int> los{0};
    // One slot per thread, so the plain counters need no lock. They are read after the joins.
    std::vector<int> falsch(8, 0);
    std::vector<std::thread> faeden;
    for (int f = 0; f < 8; ++f)
        faeden.emplace_back([&, f] {
            los.fetch_add(1);
            while (los.load() < 8) {
            }
            // Steps of 61 from a different start give each thread about 1640 entries that no other
            // thread asks for.
            for (int i = f; i < kN; i += 61)
                if (idx->indexVonPfad(liste[i].pfad) != i)
                    ++falsch[f];
            if (idx->indexVonPfad("/Samples/fehlt.wav") != -1)
                ++falsch[f];
        });
    for (auto& f : faeden)
        f.join();
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(falsch[f], 0) << f;
    EXPECT_TRUE(idx->karteFertig.load());
    EXPECT_EQ(idx->pfadKarte.size(), static_cast<size_t>(kN));
}

TEST(IndexFaden, DoppelterPfadBehaeltSeinenErstenEintrag)
{
    TempOrdner t;
    const auto satz = Satz().b;
    std::vector<Eintrag> liste(3);
    liste[0].pfad = "/a";
    liste[1].pfad = "/b";
    liste[2].pfad = "/a";
    for (auto& e : liste)
        e.satz = satz;
    std::string fehler;
    ASSERT_TRUE(schreibeIndex(t.pfad(), liste, {}, 0.0, fehler));
    const auto idx = Index::oeffnen(t.pfad(), true, fehler, nullptr);
    ASSERT_TRUE(idx);
    // Entries 0 and 2 share this path; a map build that overwrote earlier keys would answer 2.
    EXPECT_EQ(idx->indexVonPfad("/a"), 0);
    EXPECT_EQ(idx->indexVonPfad("/b"), 1);
    EXPECT_EQ(idx->indexVonPfad(""), -1);
}
