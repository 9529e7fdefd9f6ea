/*
 * Holds the table from webDateien against the web folder it mirrors, in both directions: each
 * entry must match a file on disk byte for byte, and the files on disk that belong in the table
 * must be found there. The lookup webDatei is tested with the table's own paths and with near
 * misses. The last two tests turn to the font and notice resources, which have their own lookup by
 * name, and require the fonts to equal the table's copies. Tests that walk the disk start at
 * QIV_WEB_WURZEL, so that folder must exist when they run.
 */
#include "Dateien.h"
#include "QivNoticesData.h"
#include "QivSchriftenData.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace qivvst;

TEST(WebTabelle, PfadeSortiertEindeutigUndAbsolut)
{
    // Starts at -1 so that a call which leaves the count unwritten fails the check for n > 0.
    int n = -1;
    const WebDatei* t = webDateien(n);
    ASSERT_NE(t, nullptr);
    ASSERT_GT(n, 0);
    std::set<std::string> gesehen;
    for (int i = 0; i < n; ++i) {
        const std::string p = t[i].pfad;
        EXPECT_EQ(p.front(), '/') << p;
        EXPECT_NE(p.back(), '/') << p;
        EXPECT_EQ(p.find("//"), std::string::npos) << p;
        EXPECT_TRUE(gesehen.insert(p).second) << "twice: " << p;
        // Order is by bytes, as strcmp sees it: "/a.js" comes before "/a/b.js" because '.' is 0x2E
        // and '/' is 0x2F. The set above names a repeated path even where the two entries are not
        // neighbours.
        if (i > 0) {
            EXPECT_LT(std::strcmp(t[i - 1].pfad, t[i].pfad), 0) << p;
        }
        ASSERT_GE(t[i].groesse, 0);
        ASSERT_NE(t[i].daten, nullptr);
        // The terminator lies one past the content and is not counted in groesse: a file of 4
        // bytes has it at daten[4]. The two assertions before this keep the index and the pointer
        // valid.
        EXPECT_EQ(t[i].daten[t[i].groesse], 0) << "no NUL after " << p;
        // Compares addresses, so the lookup must hand out the table's own entry and not an equal
        // copy.
        EXPECT_EQ(webDatei(t[i].pfad), &t[i]);
    }
}

TEST(WebTabelle, InhaltGleichtDerQuelldatei)
{
    int n = 0;
    const WebDatei* t = webDateien(n);
    const juce::File wurzel(QIV_WEB_WURZEL);
    for (int i = 0; i < n; ++i) {
        juce::MemoryBlock b;
        // pfad + 1 drops the leading slash. JUCE takes a child path that starts with one as
        // absolute and would leave wurzel.
        ASSERT_TRUE(wurzel.getChildFile(juce::String(t[i].pfad + 1)).loadFileAsData(b)) << t[i].pfad;
        // Must stop the test on a mismatch, since the memcmp below reads b.getSize() bytes from
        // both sides.
        ASSERT_EQ(b.getSize(), static_cast<size_t>(t[i].groesse)) << t[i].pfad;
        EXPECT_EQ(std::memcmp(b.getData(), t[i].daten, b.getSize()), 0) << t[i].pfad;
    }
}

TEST(WebTabelle, NurWasTarn512Traegt)
{
    // The root and the shared folder by name; every other folder whole but
    // the Maestrel's, which has its own table.
    const std::set<std::string> wurzel = {"/host.html", "/host.js", "/m4l_editoren.js", "/m4l_mgraphics.js",
                                          "/qiv_design.js", "/qiv_hell_browser.js", "/qiv_logo.js", "/qiv_regler.js",
                                          "/skalen_tone.js"};
    // A new shared file that enters the table has to be added here, or the loop over the table
    // reports it. A name listed here but absent from disk does no harm.
    std::set<std::string> gemeinsam;
    for (const char* d : {"buehne.js", "harm.js", "hell.js", "look.css", "muster/index.html", "muster/tarn2-entwurf.html",
                          "kreisseite.js", "punkte.css", "punkte.js", "qiv_ordner.js", "qiv_start.js", "seitenteile.js", "schriften/Anton-Regular.ttf",
                          "schriften/PermanentMarker-Regular.ttf", "schriften/SpaceGrotesk-Bold.ttf",
                          "schriften/SpaceGrotesk-Medium.ttf", "schriften/SpaceGrotesk-Regular.ttf",
                          "schriften/SpecialElite-Regular.ttf", "t512-wand.js", "t512.css", "t512.js", "zeichen.js"})
        gemeinsam.insert(std::string("/gemeinsam/") + d);
    int n = 0;
    const WebDatei* t = webDateien(n);
    std::set<std::string> inTabelle;
    for (int i = 0; i < n; ++i) {
        const std::string p = t[i].pfad;
        inTabelle.insert(p);
        EXPECT_NE(p.rfind("/maestrel/", 0), 0u) << p;
        EXPECT_NE(p.rfind("/surlow/", 0), 0u) << p;
        // The search starts behind the leading slash, so only root files have no further one:
        // "/host.js" gives npos, "/juce/x.js" gives 5.
        if (p.find('/', 1) == std::string::npos) { EXPECT_EQ(wurzel.count(p), 1u) << "root file not carried: " << p; }
        if (p.rfind("/gemeinsam/", 0) == 0) { EXPECT_EQ(gemeinsam.count(p), 1u) << "shared file not carried: " << p; }
    }
    // What is on disk: every folder but the two above (and Surlow's, which has
    // its own asset set) lands whole, with no list to edit.
    const juce::File web(QIV_WEB_WURZEL);
    int ordner = 0;
    for (const auto& o : web.findChildFiles(juce::File::findDirectories, false)) {
        const std::string name = o.getFileName().toStdString();
        if (name == "maestrel" || name == "surlow" || name == "gemeinsam" || name.front() == '.') continue;
        ++ordner;
        for (const auto& f : o.findChildFiles(juce::File::findFiles, true)) {
            if (f.getFileName().startsWith(".")) continue;
            const std::string p = "/" + f.getRelativePathFrom(web).toStdString();
            EXPECT_EQ(inTabelle.count(p), 1u) << "missing: " << p;
        }
    }
    // Without this count an empty or wrong web folder would pass, as the loops above would have
    // nothing to check.
    EXPECT_GE(ordner, 2); // juce/ and at least one device
    for (const auto& g : gemeinsam)
        if (web.getChildFile(juce::String(g.substr(1))).existsAsFile()) { EXPECT_EQ(inTabelle.count(g), 1u) << g; }
    for (const auto& w : wurzel)
        if (web.getChildFile(juce::String(w.substr(1))).existsAsFile()) { EXPECT_EQ(inTabelle.count(w), 1u) << w; }
    EXPECT_EQ(inTabelle.count("/gemeinsam/muster/seite.js"), 0u);
    EXPECT_EQ(inTabelle.count("/gemeinsam/muster/nachbau.js"), 0u);
}

TEST(WebTabelle, JederGeteilteVerweisDerSeitenWirdGetragen)
{
    // A device page names the shared files it loads; the bundle must carry each.
    int n = 0;
    const WebDatei* t = webDateien(n);
    std::set<std::string> inTabelle;
    for (int i = 0; i < n; ++i) inTabelle.insert(t[i].pfad);
    const juce::File web(QIV_WEB_WURZEL);
    int verweise = 0;
    for (const auto& seite : web.findChildFiles(juce::File::findFiles, true, "index.html")) {
        const juce::String rel = seite.getRelativePathFrom(web);
        if (rel.startsWith("maestrel") || rel.startsWith("surlow") || rel.startsWith("gemeinsam")) continue;
        const juce::String text = seite.loadFileAsString();
        // pos is the opening quote, ende the closing one. With pos 10, "/gemeinsam/t512.js" fills
        // 11 to 28, ende is 29, and substring leaves out its end index. Only references in double
        // quotes are seen, and whatever stands between the quotes must be a table path exactly.
        for (int pos = text.indexOf("\"/gemeinsam/"); pos >= 0; pos = text.indexOf(pos + 1, "\"/gemeinsam/")) {
            const int ende = text.indexOfChar(pos + 1, '"');
            if (ende < 0) break;
            const std::string ziel = text.substring(pos + 1, ende).toStdString();
            ++verweise;
            EXPECT_EQ(inTabelle.count(ziel), 1u) << rel << " loads " << ziel;
        }
    }
    // Counts repeats across pages too; it fails if the search pattern no longer fits how the pages
    // write their references.
    EXPECT_GT(verweise, 20);
}

TEST(WebTabelle, UnbekanntePfadeGebenNichts)
{
    // Near misses: folders with and without a slash, wrong case, no leading slash, a slash too
    // many, a name one letter short. The last check of this test finds the correct spelling, so it
    // is these differences that make the lookup refuse.
    for (const char* p : {"", "/", "/gemeinsam", "/gemeinsam/", "/gemeinsam/schriften/anton-regular.ttf",
                          "gemeinsam/schriften/Anton-Regular.ttf", "/gemeinsam/schriften/Anton-Regular.ttf/",
                          "/gemeinsam/schriften/Anton-Regular.tt", "/zzz", "/nicht/da.html"})
        EXPECT_EQ(webDatei(p), nullptr) << p;
    EXPECT_EQ(webDatei(nullptr), nullptr);
    EXPECT_NE(webDatei("/gemeinsam/schriften/Anton-Regular.ttf"), nullptr);
}

TEST(WebTabelle, JedeSchriftLaedtAlsTypeface)
{
    // JUCE's font code needs this set up first; as the first local it is also destroyed last,
    // after the typefaces.
    juce::ScopedJuceInitialiser_GUI juce;
    int n = 0;
    const WebDatei* t = webDateien(n);
    int schriften = 0;
    for (int i = 0; i < n; ++i) {
        const juce::String p(t[i].pfad);
        if (!p.endsWithIgnoreCase(".ttf") && !p.endsWithIgnoreCase(".otf"))
            continue;
        ++schriften;
        auto tf = juce::Typeface::createSystemTypefaceFor(t[i].daten, static_cast<size_t>(t[i].groesse));
        ASSERT_TRUE(tf != nullptr) << p;
        EXPECT_TRUE(tf->getName().isNotEmpty()) << p;
        juce::GlyphArrangement ga;
        ga.addLineOfText(juce::Font(tf), "Qiv 512", 0, 0);
        // Loading is not enough, the text must also take up room. -1 means up to the last glyph,
        // and true counts the space as well.
        EXPECT_FALSE(ga.getBoundingBox(0, -1, true).isEmpty()) << p;
    }
    // Exact, so adding or removing a font anywhere in the table means changing this number.
    EXPECT_EQ(schriften, 6);
}

TEST(Ressourcen, SchriftenSindDieDateienDerWebTabelle)
{
    juce::ScopedJuceInitialiser_GUI juce;
    struct {
        const char* name;
        const char* datei;
        const char* daten;
        int groesse;
    } faelle[] = {
        {"AntonRegular_ttf", "Anton-Regular.ttf", QivSchriftenData::AntonRegular_ttf,
         QivSchriftenData::AntonRegular_ttfSize},
        {"SpaceGroteskMedium_ttf", "SpaceGrotesk-Medium.ttf", QivSchriftenData::SpaceGroteskMedium_ttf,
         QivSchriftenData::SpaceGroteskMedium_ttfSize},
        {"SpaceGroteskBold_ttf", "SpaceGrotesk-Bold.ttf", QivSchriftenData::SpaceGroteskBold_ttf,
         QivSchriftenData::SpaceGroteskBold_ttfSize},
        {"SpecialEliteRegular_ttf", "SpecialElite-Regular.ttf", QivSchriftenData::SpecialEliteRegular_ttf,
         QivSchriftenData::SpecialEliteRegular_ttfSize},
    };
    // Each embedded font needs a row above; the table's other two fonts, PermanentMarker-Regular
    // and SpaceGrotesk-Regular, are not among these resources.
    EXPECT_EQ(QivSchriftenData::namedResourceListSize, 4);
    for (const auto& f : faelle) {
        const WebDatei* w = webDatei((std::string("/gemeinsam/schriften/") + f.datei).c_str());
        ASSERT_NE(w, nullptr) << f.datei;
        ASSERT_EQ(w->groesse, f.groesse);
        EXPECT_EQ(std::memcmp(w->daten, f.daten, static_cast<size_t>(f.groesse)), 0) << f.datei;
        int g = -1;
        // Both sides are char pointers, so this compares addresses, not text.
        EXPECT_EQ(QivSchriftenData::getNamedResource(f.name, g), f.daten);
        EXPECT_EQ(g, f.groesse);
        EXPECT_STREQ(QivSchriftenData::getNamedResourceOriginalFilename(f.name), f.datei);
        EXPECT_TRUE(juce::Typeface::createSystemTypefaceFor(f.daten, static_cast<size_t>(f.groesse)) != nullptr);
    }
    for (const char* falsch : {"", "AntonRegular", "antonregular_ttf", "ThirdPartyNotices_txt"}) {
        // 99 shows that a failed lookup itself sets the size to 0.
        int g = 99;
        EXPECT_EQ(QivSchriftenData::getNamedResource(falsch, g), nullptr) << falsch;
        EXPECT_EQ(g, 0);
        EXPECT_EQ(QivSchriftenData::getNamedResourceOriginalFilename(falsch), nullptr);
    }
    int g = 99;
    EXPECT_EQ(QivSchriftenData::getNamedResource(nullptr, g), nullptr);
    EXPECT_EQ(g, 0);
}

TEST(Ressourcen, HinweiseNennenWasDerBauEnthaelt)
{
    int g = -1;
    const char* d = QivNoticesData::getNamedResource("ThirdPartyNotices_txt", g);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(g, QivNoticesData::ThirdPartyNotices_txtSize);
    EXPECT_STREQ(QivNoticesData::getNamedResourceOriginalFilename("ThirdPartyNotices_txt"), "ThirdPartyNotices.txt");
    g = 5;
    EXPECT_EQ(QivNoticesData::getNamedResource("AntonRegular_ttf", g), nullptr);
    EXPECT_EQ(g, 0);

    const juce::String text = thirdPartyNotices();
    // Counted in bytes, not characters: an é is one character but two bytes. Text cut short, or
    // UTF-8 read as Latin-1, where that é would grow to four bytes, would miss the size.
    EXPECT_EQ(text.getNumBytesAsUTF8(), static_cast<size_t>(QivNoticesData::ThirdPartyNotices_txtSize));
    // These names may appear in any case, while the unwanted ones below are only found in exactly
    // the case given.
    for (const char* teil : {"JUCE 7", "VST 3 SDK", "GNU GENERAL PUBLIC LICENSE", "Anton", "Space Grotesk",
                             "Special Elite", "Permanent Marker", "SIL OPEN FONT LICENSE", "Apache License"})
        EXPECT_TRUE(text.containsIgnoreCase(teil)) << teil;
    // Only what this build contains: no platform SDKs or libraries it does not ship.
    for (const char* fremd : {"AudioUnitSDK", "MTS-ESP", "VocalSet"})
        EXPECT_FALSE(text.contains(fremd)) << fremd;
}
