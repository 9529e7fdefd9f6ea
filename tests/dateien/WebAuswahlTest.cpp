// A table made from a small fixture folder with a prefix filter and replacements.
#include "WebDateien.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qivvst;

TEST(WebAuswahl, FilterUndErsatz)
{
    int n = 0;
    const WebDatei* t = webDateien(n);
    std::vector<std::string> pfade;
    for (int i = 0; i < n; ++i)
        pfade.push_back(t[i].pfad);
    // "/ab/" does not start the folder "/a/"; hidden folders and "/b/" are left out.
    EXPECT_EQ(pfade, (std::vector<std::string>{"/a/b.js", "/a/index.html", "/a/leer.txt", "/a/mit leer.txt",
                                               "/neu.txt"}));
    const WebDatei* b = webDatei("/a/b.js");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->daten), b->groesse), "neu();\n");
    const WebDatei* leer = webDatei("/a/leer.txt");
    ASSERT_NE(leer, nullptr);
    EXPECT_EQ(leer->groesse, 0);
    EXPECT_EQ(leer->daten[0], 0);
    const WebDatei* neu = webDatei("/neu.txt");
    ASSERT_NE(neu, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(neu->daten), "neu\n");
    EXPECT_EQ(webDatei("/b/x.css"), nullptr);
    EXPECT_EQ(webDatei("/ab/y.txt"), nullptr);
}
