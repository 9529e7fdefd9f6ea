// The Clippet start set: its timing, level, stems and names; and the two
// display text helpers.
#include "dev_clippet_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace cl = qivvst::clippet;

namespace {

TEST(ClippetStartSatz, KicksPegelUndStems)
{
    const auto s = cl::startSatz();
    ASSERT_NE(s, nullptr);
    // Two calls must return the same object, so the set is shared and not generated anew for each
    // user.
    EXPECT_EQ(s.get(), cl::startSatz().get());
    const char* namen[5] = { "(generated start set)", "(generated start set: drums)", "(generated start set: bass)",
                             "(generated start set: lead)", "(generated start set: chords)" };
    for (int f = 0; f < 5; ++f) {
        const auto& d = s->datei[f];
        // 384000 samples at 48 kHz are 8 seconds.
        EXPECT_EQ(d.puffer.laenge, 384000u);
        EXPECT_EQ(d.puffer.kanaele, 2);
        EXPECT_EQ(d.puffer.abtastrate, 48000.0);
        EXPECT_STREQ(d.puffer.name, namen[f]);
        ASSERT_EQ(d.links.size(), 384000u);
        ASSERT_EQ(d.rechts.size(), 384000u);
    }
    double spitze = 0, abweichung = 0;
    for (size_t i = 0; i < 384000; ++i) {
        spitze = std::max({ spitze, double(std::abs(s->datei[0].links[i])), double(std::abs(s->datei[0].rechts[i])) });
        // File 0 is the mix and files 1 to 4 are its stems. Added up sample by sample they must
        // give the mix again, so a level change to the mix has to reach the stems as well.
        double l = 0, r = 0;
        for (int f = 1; f < 5; ++f) {
            l += s->datei[f].links[i];
            r += s->datei[f].rechts[i];
        }
        abweichung = std::max({ abweichung, std::abs(l - s->datei[0].links[i]), std::abs(r - s->datei[0].rechts[i]) });
    }
    EXPECT_NEAR(spitze, 0.89, 0.001);
    EXPECT_LT(abweichung, 1e-6);

    // Every kick starts out of silence in the drums and carries its low body.
    const auto& tr = s->datei[1].links;
    // One kick per second, plus an extra one at 360000, half a second after the last regular one.
    for (int start : { 0, 48000, 96000, 144000, 192000, 240000, 288000, 336000, 360000 }) {
        int erster = -1;
        // The search begins 2000 samples early to prove the silence before the kick. For the kick
        // at 0 that would be a negative index, hence the lower limit.
        for (int i = std::max(0, start - 2000); i < start + 2000; ++i)
            if (std::abs(tr[size_t(i)]) > 1e-6f) {
                erster = i;
                break;
            }
        // 64 samples are about 1.3 ms of tolerance.
        EXPECT_NEAR(erster, start, 64);
        // 20 ms in: the kick's body dominates the decayed hat.
        double koerper = 0;
        for (int i = start + 960; i < start + 4800; ++i) koerper = std::max(koerper, double(std::abs(tr[size_t(i)])));
        EXPECT_GT(koerper, 0.3) << start;
    }
    // The snare beats carry no such body once their noise has decayed.
    for (int start : { 24000, 72000 }) {
        double spaet = 0;
        // The window runs from 200 to 240 ms after the beat.
        for (int i = start + 9600; i < start + 11520; ++i) spaet = std::max(spaet, double(std::abs(tr[size_t(i)])));
        EXPECT_LT(spaet, 0.1) << start;
    }
}

TEST(ClippetTexte, JsonTextUndDateiName)
{
    struct Fall {
        std::string ein, aus;
    };
    // Control characters turn into spaces, quotes and backslashes are escaped, and valid UTF-8 of
    // two to four bytes passes unchanged. In a broken, overlong or surrogate sequence each byte is
    // replaced by itself, so ED A0 80 gives three replacement characters.
    const Fall json[] = {
        { "a\tb\"c\\d", "a b\\\"c\\\\d" },
        { "x y\n", "x y " },
        { "Zw\xC3\xB6lf \xE2\x82\xAC \xF0\x9F\x8E\xB5", "Zw\xC3\xB6lf \xE2\x82\xAC \xF0\x9F\x8E\xB5" },
        { "a\xFFz", "a\xEF\xBF\xBDz" },
        { "\xC3", "\xEF\xBF\xBD" },
        { "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "", "" },
    };
    for (const Fall& f : json) EXPECT_EQ(cl::jsonText(f.ein), f.aus) << f.ein;
    // The marker "@start" gets a readable name, both kinds of slash end the folder part, and a
    // trailing slash leaves an empty name.
    const Fall namen[] = { { "@start", "Start set" }, { "/a/b/c.wav", "c.wav" }, { "x.wav", "x.wav" },
                           { "C:\\s\\d.wav", "d.wav" }, { "/a/", "" } };
    for (const Fall& f : namen) EXPECT_EQ(cl::dateiName(f.ein), f.aus) << f.ein;
}

} // namespace
