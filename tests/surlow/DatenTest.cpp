// Surlow's asset set through its generated lookup, against the device
// web-file table it shares files with.
#include "SurlowData.h"
#include "WebDateien.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Lookup goes by identifier, not by file name: SpaceGrotesk-Bold.ttf is found only as
// SpaceGroteskBold_ttf, and the reverse lookup takes that same identifier. A miss returns null and
// sets the size to 0.
TEST(SurlowDaten, LookupByWholeName)
{
    int n = -1;
    ASSERT_NE(SurlowData::getNamedResource("film_gray", n), nullptr);
    EXPECT_EQ(n, 589824);
    // A dotted file name, a name with the hash of an identifier, empty and null: nothing.
    for (const char* name : {"film.gray", "jOdex_html", "", static_cast<const char*>(nullptr)}) {
        // Set back to -1 for each name, so the 0 expected below can only have been written by the
        // lookup.
        n = -1;
        EXPECT_EQ(SurlowData::getNamedResource(name, n), nullptr) << (name ? name : "null");
        EXPECT_EQ(n, 0);
    }
    EXPECT_STREQ(SurlowData::getNamedResourceOriginalFilename("SpaceGroteskBold_ttf"), "SpaceGrotesk-Bold.ttf");
    EXPECT_EQ(SurlowData::getNamedResourceOriginalFilename("SpaceGrotesk-Bold.ttf"), nullptr);
    // Fatal on a mismatch, because index 22 below would read past the end of a shorter list.
    ASSERT_EQ(SurlowData::namedResourceListSize, 23);
    EXPECT_STREQ(SurlowData::namedResourceList[0], "index_html");
    EXPECT_STREQ(SurlowData::namedResourceList[22], "film_gray");
}

TEST(SurlowDaten, FactoryMediaSizes)
{
    // The file size is 44 header bytes plus two bytes per mono frame: wood has 21600 * 2 + 44 =
    // 43244.
    const struct { const char* name; int groesse; int frames; } faelle[] = {
        {"wood_wav", 43244, 21600}, {"water_wav", 78764, 39360}, {"teeth_wav", 46124, 23040}};
    for (const auto& f : faelle) {
        int n = 0;
        const char* d = SurlowData::getNamedResource(f.name, n);
        ASSERT_NE(d, nullptr) << f.name;
        EXPECT_EQ(n, f.groesse) << f.name;
        EXPECT_EQ(std::memcmp(d, "RIFF", 4), 0);
        // These fixed offsets hold only while the data chunk directly follows a 16-byte format
        // chunk; an extra chunk in a re-exported file would shift them. Copying with memcpy avoids
        // misaligned reads from the byte array.
        uint16_t kanaele, bits;
        uint32_t rate, datenBytes;
        std::memcpy(&kanaele, d + 22, 2);
        std::memcpy(&rate, d + 24, 4);
        std::memcpy(&bits, d + 34, 2);
        std::memcpy(&datenBytes, d + 40, 4);
        EXPECT_EQ(kanaele, 1);
        EXPECT_EQ(rate, 48000u);
        EXPECT_EQ(bits, 16);
        EXPECT_EQ(datenBytes, uint32_t(f.frames * 2));
    }
}

TEST(SurlowDaten, SharedEntriesEqualTheWebTable)
{
    const struct { const char* name; const char* pfad; } geteilt[] = {
        {"index_js", "/juce/index.js"},
        {"check_native_interop_js", "/juce/check_native_interop.js"},
        {"buehne_js", "/gemeinsam/buehne.js"},
        {"t512_css", "/gemeinsam/t512.css"},
        {"t512_js", "/gemeinsam/t512.js"},
        {"qiv_ordner_js", "/gemeinsam/qiv_ordner.js"},
        {"qiv_start_js", "/gemeinsam/qiv_start.js"},
        {"AntonRegular_ttf", "/gemeinsam/schriften/Anton-Regular.ttf"},
        {"PermanentMarkerRegular_ttf", "/gemeinsam/schriften/PermanentMarker-Regular.ttf"},
        {"SpecialEliteRegular_ttf", "/gemeinsam/schriften/SpecialElite-Regular.ttf"},
        {"SpaceGroteskRegular_ttf", "/gemeinsam/schriften/SpaceGrotesk-Regular.ttf"},
        {"SpaceGroteskMedium_ttf", "/gemeinsam/schriften/SpaceGrotesk-Medium.ttf"},
        {"SpaceGroteskBold_ttf", "/gemeinsam/schriften/SpaceGrotesk-Bold.ttf"},
    };
    for (const auto& g : geteilt) {
        int n = 0;
        const char* d = SurlowData::getNamedResource(g.name, n);
        const qivvst::WebDatei* w = qivvst::webDatei(g.pfad);
        ASSERT_NE(d, nullptr) << g.name;
        ASSERT_NE(w, nullptr) << g.pfad;
        // Must stop the test on a difference, since the memcmp below reads n bytes from both
        // sides.
        ASSERT_EQ(n, w->groesse) << g.name;
        EXPECT_EQ(std::memcmp(d, w->daten, size_t(n)), 0) << g.name;
    }
    // Surlow's own look scripts are other files than the table's of the same name.
    int n = 0;
    const char* d = SurlowData::getNamedResource("qiv_design_js", n);
    const qivvst::WebDatei* w = qivvst::webDatei("/qiv_design.js");
    ASSERT_NE(w, nullptr);
    // The sizes are compared first, so memcmp runs only when both blocks have n bytes. A
    // difference in either length or content is enough.
    EXPECT_FALSE(n == w->groesse && std::memcmp(d, w->daten, size_t(n)) == 0);
    // Surlow's page is not in the device table.
    int zeilen = 0;
    const qivvst::WebDatei* t = qivvst::webDateien(zeilen);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
    // path starts with /surlow/.
    for (int i = 0; i < zeilen; ++i) EXPECT_NE(std::string(t[i].pfad).rfind("/surlow/", 0), 0u) << t[i].pfad;
}
