// Yendle in the built tarn512 bundle, in the headless host.
#include "Geraete.h"
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

KPRUEF_UMGEBUNG("yendle");

TEST(YendleBundle, RowSitsAfterMabrikAmongTheMidiDevices)
{
    const auto& t = qivvst::modulListe();
    auto platz = [&](const char* id) {
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i].id == id)
                return int(i);
        return -1;
    };
    ASSERT_GE(platz("mabrik"), 0);
    EXPECT_GT(platz("yendle"), platz("mabrik"));
    EXPECT_LT(platz("yendle"), platz("dulvar"));
    EXPECT_EQ(qivvst::modulDef("yendle")->art, qivvst::ModulArt::midi);
}
