// Zoom choice, zoom-step texts and the shared look file.
#include "WebHelfer.h"

#include <gtest/gtest.h>

using namespace qivvst;

namespace {
// Checks the zoom arithmetic with tables of areas, wishes and page sizes, then the storing of the
// light or dark theme. wirksam picks the zoom that takes effect, stufen describes the zoom buttons
// as JSON using the same choice, and huelle scales an extra width with the page. The theme tests
// write to temporary folders, first through schreibeLook and leseLook directly, then through the
// native function that mitQivLook registers.
const juce::Rectangle<int> kGross{ 0, 0, 100000, 100000 };
const juce::Rectangle<int> kLaptop{ 0, 0, 1440, 900 };
} // namespace

TEST(Zoom, WirksameGroesseNachFlaecheUndWunsch)
{
    struct Fall {
        juce::Rectangle<int> flaeche;
        int zusatz, z, w, h, erwartet;
    };
    // A wish is lowered to the next step that exists and fits: 130 becomes 125, and 109 becomes
    // 100. On kLaptop with 192 extra, 1280 + 192 = 1472 exceeds 1440, so 100 drops to 80, where
    // 1024 + 154 = 1178 fits. 75 is the floor and is returned even where it does not fit.
    const Fall faelle[] = {
        { kGross, 0, 130, 1200, 760, 125 }, { kGross, 0, 150, 1200, 760, 150 }, { kGross, 0, 200, 1200, 760, 150 },
        { kGross, 0, 109, 1200, 760, 100 }, { kLaptop, 192, 150, 1280, 800, 80 }, { kLaptop, 0, 100, 1280, 800, 100 },
        { { 0, 0, 800, 500 }, 0, 100, 1280, 800, 75 }, // not even 80 fits
        { { 0, 0, 10, 10 }, 0, 60, 1280, 800, 60 },    // below the floor: taken as asked
        { kGross, 0, 77, 1280, 800, 75 },              { kGross, 0, 80, 1280, 800, 80 },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(zoom::wirksam(f.flaeche, f.zusatz, f.z, f.w, f.h), f.erwartet) << f.z << " " << f.flaeche.toString();
}

TEST(Zoom, HuelleWaechstMitDerSeitenbreite)
{
    // The factor is the zoomed page width over 1280, and the result is rounded: 192 * 1.1 = 211.2
    // gives 211, 192 * 0.9 = 172.8 gives 173. A width of 400 would give 0.3125 and is raised to
    // 0.75.
    EXPECT_EQ(zoom::huelle(192, 1280, 110), 211);
    EXPECT_EQ(zoom::huelle(192, 1280, 100), 192);
    EXPECT_EQ(zoom::huelle(192, 1280, 90), 173);
    EXPECT_EQ(zoom::huelle(192, 1280, 80), 154);
    EXPECT_EQ(zoom::huelle(192, 400, 100), 144);  // clamped at 0.75
    EXPECT_EQ(zoom::huelle(192, 4000, 100), 288); // clamped at 1.5
    EXPECT_EQ(zoom::huelle(0, 1280, 150), 0);
}

TEST(Zoom, StufenTexte)
{
    // "n" is the button, "l" the zoom it would really give, "ok" whether it can be chosen, and
    // "an" marks the one in effect. A button may offer a smaller step, as 100 offers 80 on
    // kLaptop.
    EXPECT_EQ(zoom::stufen(kGross, 0, 130, 1200, 760),
              R"({"wirksam":125,"stufen":[{"n":75,"l":75,"ok":true,"an":false},{"n":100,"l":100,"ok":true,"an":false},)"
              R"({"n":125,"l":125,"ok":true,"an":true},{"n":150,"l":150,"ok":true,"an":false}]})");
    EXPECT_EQ(zoom::stufen(kLaptop, 192, 150, 1280, 800),
              R"({"wirksam":80,"stufen":[{"n":75,"l":75,"ok":true,"an":false},{"n":100,"l":80,"ok":true,"an":true},)"
              R"({"n":125,"l":125,"ok":false,"an":false},{"n":150,"l":150,"ok":false,"an":false}]})");
    // 110 and 100 fit, 125 does not: the 125 button offers 110.
    EXPECT_EQ(zoom::stufen({ 0, 0, 1500, 1000 }, 0, 100, 1280, 800),
              R"({"wirksam":100,"stufen":[{"n":75,"l":75,"ok":true,"an":false},{"n":100,"l":100,"ok":true,"an":true},)"
              R"({"n":125,"l":110,"ok":true,"an":false},{"n":150,"l":150,"ok":false,"an":false}]})");
    // Nothing from 80 up fits.
    EXPECT_EQ(zoom::stufen({ 0, 0, 800, 500 }, 0, 100, 1280, 800),
              R"({"wirksam":75,"stufen":[{"n":75,"l":75,"ok":true,"an":true},{"n":100,"l":100,"ok":false,"an":false},)"
              R"({"n":125,"l":125,"ok":false,"an":false},{"n":150,"l":150,"ok":false,"an":false}]})");
}

TEST(Zoom, OhneAnsichtWirdNichtsGesendet)
{
    juce::Component k;
    juce::String letzter = "x";
    sendeStufen(nullptr, k, 100, 1200, 760, letzter, true);
    // The remembered text is left alone, so nothing counts as sent.
    EXPECT_EQ(letzter, "x");
    EXPECT_FALSE(setzeVerdeckungsErkennung(nullptr, true));
}

TEST(Look, SchreibenLesenUndUnbekanntesWort)
{
    juce::TemporaryFile ort;
    const auto wurzel = ort.getFile();
    ASSERT_TRUE(wurzel.createDirectory());
    // The folders a and b do not exist yet; writing has to create them.
    const auto datei = wurzel.getChildFile("a/b/look_plugin.json");
    EXPECT_EQ(leseLook(datei), "dark"); // missing
    ASSERT_TRUE(schreibeLook(datei, "light"));
    juce::MemoryBlock roh;
    datei.loadFileAsData(roh);
    EXPECT_EQ(roh.toString(), "{\"version\":1,\"theme\":\"light\"}\r\n");
    EXPECT_EQ(leseLook(datei), "light");

    struct Fall {
        const char* inhalt;
        const char* thema;
    };
    // The exact lower-case word as a string inside an object is accepted; other case, a number, a
    // cut-off file or another JSON type falls back to dark.
    for (const auto& f : { Fall{ "{\"theme\":\"light\"}", "light" }, Fall{ "{\"theme\":\"LIGHT\"}", "dark" },
                           Fall{ "{\"theme\":1}", "dark" }, Fall{ "{\"version\":1,\"theme\":\"li", "dark" },
                           Fall{ "", "dark" }, Fall{ "[\"light\"]", "dark" }, Fall{ "\"light\"", "dark" } }) {
        ASSERT_TRUE(datei.replaceWithText(f.inhalt));
        EXPECT_EQ(leseLook(datei), f.thema) << f.inhalt;
    }
    wurzel.deleteRecursively();
}

TEST(Look, QivLookUeberDieNativeFunktion)
{
    juce::TemporaryFile ort;
    ASSERT_TRUE(ort.getFile().createDirectory());
    // Has to come before lookDatei, which derives its path from the home folder. The assertion
    // below stops the test before it could write to the user's real settings.
    setenv("HOME", ort.getFile().getFullPathName().toRawUTF8(), 1);
    const auto datei = lookDatei();
    ASSERT_TRUE(datei.isAChildOf(ort.getFile()));
    EXPECT_EQ(datei.getFileName(), "look_plugin.json");
    EXPECT_EQ(datei.getParentDirectory().getFileName(), "QIV");

    auto optionen = mitQivLook(WebAnsicht::Options());
    ASSERT_EQ(optionen.funktionen.size(), 1u);
    EXPECT_EQ(optionen.funktionen[0].first, "qiv_look");
    // Calls the registered function as the page would and insists on exactly one answer, given
    // before the call returns. Answers are JSON texts, hence the inner quotes.
    auto ruf = [&](juce::Array<juce::var> a) {
        juce::var antwort;
        int anzahl = 0;
        optionen.funktionen[0].second(a, [&](juce::var v) {
            antwort = v;
            ++anzahl;
        });
        EXPECT_EQ(anzahl, 1);
        return antwort.toString();
    };
    EXPECT_EQ(ruf({}), "\"dark\"");
    // Asking without an argument must not create the file.
    EXPECT_FALSE(datei.exists());
    EXPECT_EQ(ruf({ "light" }), "\"light\"");
    EXPECT_EQ(datei.loadFileAsString(), "{\"version\":1,\"theme\":\"light\"}\r\n");
    // An unknown word or a number changes nothing; the answer is the theme still in force.
    EXPECT_EQ(ruf({ "blue" }), "\"light\"");
    EXPECT_EQ(ruf({ 1 }), "\"light\"");
    EXPECT_EQ(ruf({ "dark" }), "\"dark\"");
    EXPECT_EQ(datei.loadFileAsString(), "{\"version\":1,\"theme\":\"dark\"}\r\n");
    ort.getFile().deleteRecursively();
}
