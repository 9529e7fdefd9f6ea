// Slow: a folder with one accepted file more than the listing limit.
#include "OrdnerFixtur.h"

using namespace ordnerfixtur;

TEST(SampleOrdnerLangsam, ListingStopsAtTheFileLimitWithTheCutFlag) {
    Baum b;
    // One file more than the limit is the smallest tree that must be cut. With a limit of 500000,
    // folders d0 to d49 hold 10000 files each and d50 holds the last one.
    const int n = qivvst::SampleOrdner::maxDateien + 1;
    for (int d = 0; d * 10000 < n; ++d) {
        const fs::path dir = b.wurzel / ("d" + std::to_string(d));
        fs::create_directories(dir);
        for (int i = d * 10000; i < std::min(n, (d + 1) * 10000); ++i) std::ofstream(dir / (std::to_string(i) + ".wav"));
    }
    Rekorder r;
    qivvst::OrdnerFaden f([](const std::string&) {});
    f.ordner.starte(0, b.pfad(), "", false);
    // Waits up to two minutes; the status read afterwards is checked whether or not the scan has
    // ended.
    for (int i = 0; i < 1200 && f.ordner.stand(0).sucht; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto s = f.ordner.stand(0);
    EXPECT_EQ(s.anzahl, qivvst::SampleOrdner::maxDateien);
    EXPECT_TRUE(s.abgeschnitten);
    EXPECT_NE(f.odJson().find("\"n\":500000,\"su\":0,\"bg\":1,"), std::string::npos) << f.odJson();
}
