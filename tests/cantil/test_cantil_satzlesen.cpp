// The Cantil set-map reader: the format's checks, defaults and texts.
#include "CantilSatzLesen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qivtarn;

// A map with the given tone entries (JSON) and extra top-level members.
std::string karte(const std::string& toene, const std::string& mehr = "")
{
    // The fixed "sr" and "frames" come before the extra members, so a repeated "sr" in mehr is the
    // second one the reader meets. A non-empty mehr has to bring its own leading comma.
    return "{\"sr\":48000,\"frames\":1000,\"toene\":[" + toene + "]" + mehr + "}";
}

// Covers frames 0 to 99, well inside the 1000 that lies assumes, so a map built on it fails only
// through what a case adds.
const std::string kTon = "{\"n\":60,\"a\":0,\"l\":100}";

struct Ergebnis {
    bool ok;
    std::string fehler;
    CantilSatzRoh roh;
};

// The frames argument is separate from the "frames" member in the text: with 0 here the reader
// reports missing audio although the map says 1000.
Ergebnis lies(const std::string& text, int64_t frames = 1000)
{
    Ergebnis e;
    e.ok = cantilSatzLesen(text, frames, e.roh, e.fehler);
    return e;
}

TEST(CantilSatzLesen, FailuresInOrder)
{
    struct Fall {
        std::string text;
        int64_t frames;
        const char* fehler;
    };
    std::string viele, zuviele;
    // 32767 tones is the largest count that passes; the one tone added next makes 32768 and must
    // be refused.
    for (int i = 0; i < 32767; ++i) viele += (i ? "," : "") + kTon;
    zuviele = viele + "," + kTon;
    // a number 24 levels below the top-level object, and one 25 below
    std::string tief = "1";
    for (int i = 0; i < 23; ++i) tief = "[" + tief + "]";
    const std::string zuTief = "[" + tief + "]";
    // Each row pairs a text with the exact message expected. Tones are bounded by their end: 900 +
    // 101 = 1001 runs past 1000 frames. Key map names must be plain numbers from 0 to 127, so a
    // trailing space is refused, and each value needs two numbers, with 128 too large for either.
    const Fall faelle[] = {
        {"", 1000, "set file unreadable (json)"},
        {"[1]", 1000, "set file unreadable (json)"},
        {karte(kTon) + " x", 1000, "set file unreadable (json)"},
        {karte(kTon, ",\"d\":" + zuTief), 1000, "set file unreadable (json)"},
        {karte(kTon, ",\"z\":12345678901234567890123456789012345678901"), 1000, "set file unreadable (json)"},
        {karte(""), 1000, "set has no tones"},
        {"{\"toene\":{}}", 1000, "set has no tones"},
        {karte(zuviele, ""), 1000000000, "set has too many tones"},
        {karte(kTon), 0, "set audio missing"},
        {karte("7"), 1000, "set has a broken tone entry"},
        {karte("{\"n\":60,\"a\":0}"), 1000, "set has a broken tone entry"},
        {karte("{\"n\":60,\"a\":\"0\",\"l\":10}"), 1000, "set has a broken tone entry"},
        {karte("{\"n\":60,\"a\":900,\"l\":101}"), 1000, "set tones lie outside the audio file"},
        {karte("{\"n\":60,\"a\":0,\"l\":0}"), 1000, "set tones lie outside the audio file"},
        {karte("{\"n\":128,\"a\":0,\"l\":10}"), 1000, "set tones lie outside the audio file"},
        {karte(kTon, ",\"noten\":[]"), 1000, "set has a broken key map"},
        {karte(kTon, ",\"noten\":{\"60 \":[60,0]}"), 1000, "set has a broken key map"},
        {karte(kTon, ",\"noten\":{\"-1\":[60,0]}"), 1000, "set has a broken key map"},
        {karte(kTon, ",\"noten\":{\"128\":[60,0]}"), 1000, "set has a broken key map"},
        {karte(kTon, ",\"noten\":{\"x\":[60,0]}"), 1000, "set has a broken key map"},
        {karte(kTon, ",\"noten\":{\"60\":[60]}"), 1000, "set has a broken key map"},
        {karte(kTon, ",\"noten\":{\"60\":[60,\"0\"]}"), 1000, "set has a broken key map"},
        {karte(kTon, ",\"noten\":{\"60\":[128,0]}"), 1000, "set has a broken key map"},
        {karte(kTon, ",\"noten\":{\"60\":[60,128]}"), 1000, "set has a broken key map"},
    };
    // The text is cut to 80 characters because the map with too many tones is over 700,000
    // characters long.
    for (const Fall& f : faelle) {
        const Ergebnis e = lies(f.text, f.frames);
        EXPECT_FALSE(e.ok) << f.text.substr(0, 80);
        EXPECT_EQ(e.fehler, f.fehler) << f.text.substr(0, 80);
    }
    // the passing neighbours
    EXPECT_TRUE(lies(karte(viele), 1000000000).ok);
    EXPECT_TRUE(lies(karte(kTon, ",\"d\":" + tief)).ok);
    EXPECT_TRUE(lies(karte(kTon, ",\"z\":1234567890123456789012345678901234567890")).ok); // 40 bytes
    // 900 + 100 = 1000 ends exactly at the last frame, one less than the failing case.
    EXPECT_TRUE(lies(karte("{\"n\":60,\"a\":900,\"l\":100}")).ok);
    // Whitespace around the object is allowed, while the stray x in the table is not.
    EXPECT_TRUE(lies(" \n" + karte(kTon) + " \t\r\n").ok);
}

TEST(CantilSatzLesen, DefaultsAndConversions)
{
    // One map mixes valid, missing, mistyped and out-of-range members; all of them must be
    // repaired or skipped without failing the read.
    const Ergebnis e = lies(karte("{\"n\":60,\"a\":0,\"l\":100},"
                                  "{\"n\":61,\"a\":100,\"l\":50,\"s\":80,\"v\":7,\"p\":null,\"k\":1e300,\"g\":2},"
                                  "{\"n\":62,\"a\":200,\"l\":50,\"v\":-3},{\"n\":63,\"a\":300,\"l\":50,\"v\":4.9,\"p\":163.25}",
                                  ",\"sr\":7999,\"noten\":{\"060\":[60,-127,5],\"61\":[60,1]},\"saenger\":[\"a\",3],"
                                  "\"teile\":[{\"name\":\"Ads\",\"saenger\":[0,\"x\",2.9],\"ziel_rms_dbfs\":-15.06},5],"
                                  "\"kons\":[1,\"y\",3],\"ziel_rms_dbfs\":-18.37"));
    ASSERT_TRUE(e.ok) << e.fehler;
    const auto& t = e.roh.toene;
    ASSERT_EQ(t.size(), 4u);
    // The first tone gives only n, a and l, so these four show the defaults.
    EXPECT_EQ(t[0].s, 0);
    EXPECT_EQ(t[0].v, -1);
    EXPECT_EQ(t[0].g, -1);
    EXPECT_EQ(t[0].p, 0.0);
    EXPECT_EQ(t[1].s, 80); // beyond "l": accepted
    // Both 7 and, in the next tone, -3 fall back to the same -1 that a missing "v" gives.
    EXPECT_EQ(t[1].v, -1);
    EXPECT_EQ(t[1].p, 0.0);
    // Casting 1e300 straight to a 32-bit integer is undefined in C++, so the reader has to settle
    // the result before converting.
    EXPECT_EQ(t[1].k, INT32_MIN); // out of range: defined, not undefined
    EXPECT_EQ(t[1].g, 2);
    EXPECT_EQ(t[2].v, -1);
    // Fractions are cut off, not rounded: 4.9 becomes 4.
    EXPECT_EQ(t[3].v, 4);
    EXPECT_EQ(t[3].p, 163.25);
    EXPECT_EQ(e.roh.sr, 48000); // the first "sr" counts: 48000
    EXPECT_EQ(e.roh.frames, 1000);
    EXPECT_EQ(e.roh.ziel_rms_dbfs, -18.37);
    ASSERT_EQ(e.roh.noten.size(), 2u);
    // The key "060" reads as 60, and the surplus third element 5 is ignored.
    EXPECT_EQ(e.roh.noten[0].note, 60);
    EXPECT_EQ(e.roh.noten[0].quellNote, 60);
    EXPECT_EQ(e.roh.noten[0].verschiebung, -127);
    // An entry that is not a string becomes "?" and keeps its place, so later entries do not
    // shift.
    EXPECT_EQ(e.roh.saenger, (std::vector<std::string>{"a", "?"}));
    // The bare 5 in "teile" is not an object and is dropped.
    ASSERT_EQ(e.roh.teile.size(), 1u);
    EXPECT_EQ(e.roh.teile[0].name, "Ads");
    // Here the string is left out and the list shrinks, unlike "kons" below, where "y" turns into
    // 0 and holds its position.
    EXPECT_EQ(e.roh.teile[0].saenger, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(e.roh.teile[0].ziel_rms_dbfs, -15.06);
    EXPECT_EQ(e.roh.kons, (std::vector<int32_t>{1, 0, 3}));
    // sample rates: the first member counts, outside 8000 .. 192000 48000 stays
    for (const auto& [text, sr] : std::vector<std::pair<std::string, int>>{
             {"{\"sr\":44100,\"sr\":96000,\"toene\":[" + kTon + "]}", 44100},
             {"{\"sr\":192001,\"toene\":[" + kTon + "]}", 48000},
             {"{\"sr\":192000,\"toene\":[" + kTon + "]}", 192000}}) {
        // With 44100 before 96000 both rates are in range, so only the order decides.
        const Ergebnis r = lies(text);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.roh.sr, sr);
    }
    // An empty object or null means no key map, whereas an empty array is an error in the failure
    // table.
    for (const char* noten : {",\"noten\":{}", ",\"noten\":null"}) {
        const Ergebnis r = lies(karte(kTon, noten));
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.roh.noten.empty());
    }
    // frames far beyond int64: defined
    const Ergebnis r = lies("{\"frames\":1e300,\"toene\":[" + kTon + "]}");
    ASSERT_TRUE(r.ok);
    // The read still succeeds because tones are measured against the frames argument, not this
    // member.
    EXPECT_EQ(r.roh.frames, INT64_MIN);
}

TEST(CantilSatzLesen, StringEscapes)
{
    const Ergebnis e = lies(karte(kTon, ",\"saenger\":[\"q\\\"b\\\\s\\/n\\nr\\rt\\tb\\bf\\f\\u0001\\u00fc\\u20ac\\ud83d\"]"));
    ASSERT_TRUE(e.ok) << e.fehler;
    ASSERT_EQ(e.roh.saenger.size(), 1u);
    // Code points come out as UTF-8: U+00FC gives c3 bc, U+20AC gives e2 82 ac. The lone surrogate
    // d83d is neither refused nor replaced but encoded the same way, as ed a0 bd.
    EXPECT_EQ(e.roh.saenger[0], "q\"b\\s/n\nr\rt\tb\bf\f\x01\xc3\xbc\xe2\x82\xac\xed\xa0\xbd");
}

} // namespace
