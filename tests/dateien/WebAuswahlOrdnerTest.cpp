// A table that takes every folder whole except one chosen file by file and
// one dropped, and of the root only the file it names.
#include "WebDateien.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qivvst;

TEST(WebAuswahl, JederOrdnerAusserEinzelnGewaehltenUndWeggelassenen)
{
    int n = 0;
    const WebDatei* t = webDateien(n);
    std::vector<std::string> pfade;
    for (int i = 0; i < n; ++i)
        pfade.push_back(t[i].pfad);
    // "/a/" is chosen file by file, "/b/" and "/c/" come whole, "/ab/" is dropped,
    // "/uebrig.txt" is not named and hidden folders never count.
    EXPECT_EQ(pfade, (std::vector<std::string>{"/a/index.html", "/b/x.css", "/c/d.txt", "/wurzel.txt"}));
}
