// State text, page commands, load status and display JSON of the engine.
#include "HettleKern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qivhettle;

namespace {

std::unique_ptr<HettleKern> neu() { return std::make_unique<HettleKern>(); }

// Page commands and restored states take effect inside rechne, so tests run a block before they
// look at the engine's fields.
void block(HettleKern& k, int n = 64)
{
    std::vector<float> l(n), r(n);
    k.rechne(l.data(), r.data(), n);
}

// Half a second of a 150 Hz tone with its third harmonic at half the strength. The signal is the
// same on each call, so two sources differ in their name alone.
HettleDNA quelle(const std::string& name)
{
    std::vector<float> x(24000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.4f * (float)std::sin(2 * 3.14159265 * 150.0 * i / 48000.0)
               + 0.2f * (float)std::sin(2 * 3.14159265 * 450.0 * i / 48000.0);
    return extractSampleDNA(x.data(), (int)x.size(), 48000.0, name);
}

std::string wert(const std::string& text, const std::string& key)
{
    const size_t p = text.find(";" + key + "=");
    if (p == std::string::npos)
        return "<none>";
    // Skips the semicolon, the key and the equals sign. For the last field the search finds no
    // further semicolon, and substr then cuts the huge length down to the end of the text.
    const size_t a = p + key.size() + 2;
    return text.substr(a, text.find(';', a) - a);
}

// Compares bits, not values, so a state text that rounds a float or turns -0 into 0 fails.
bool gleicherBlock(const HettleDNA& a, const HettleDNA& b)
{
    return std::memcmp(a.block(), b.block(), sizeof(float) * kDnaFloats) == 0;
}

} // namespace

TEST(HettleZustand, StateTextAsATable)
{
    auto k = neu();
    // Without a user source the text carries neither a name nor a data field.
    EXPECT_EQ(k->zustand(), "HETL4;sc=0;uv=0");

    // Quotes, semicolons, equals signs, backslashes and control characters are dropped from names,
    // since semicolons and equals signs delimit the fields. Thirty letters are cut to 24, and a
    // name with nothing left becomes USER. The last row joins two literals because a B directly
    // after \x7f would be read as one more hex digit.
    struct Fall {
        std::string name, gespeichert;
    } faelle[] = {
        {"BASS \"ONE\"; a=b\\c", "BASS ONE abc"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"\";=\\", "USER"},
        {std::string("A\x01\x7f") + "B", "AB"},
    };
    for (const auto& f : faelle) {
        auto e = neu();
        e->setzeUserDNA(quelle(f.name));
        const std::string t = e->zustand();
        // rfind with position 0 only matches at the start, so this is a prefix test.
        EXPECT_EQ(t.rfind("HETL4;sc=0;uv=1;un=", 0), 0u) << t.substr(0, 40);
        EXPECT_EQ(wert(t, "un"), f.gespeichert) << f.name;
        // Two hex digits a byte make 6532 bytes, the room of 1633 four-byte floats.
        EXPECT_EQ(wert(t, "ud").size(), 13064u);
        EXPECT_EQ(wert(t, "ud").find_first_not_of("0123456789abcdef"), std::string::npos);
    }

    // Round trip: the same floats, the same name, installed at the next block.
    const HettleDNA q = quelle("LOOP 7");
    auto a = neu();
    a->setzeUserDNA(q);
    const std::string text = a->zustand();
    auto b = neu();
    b->setzeZustand(text);
    block(*b);
    EXPECT_TRUE(b->userDna.valid);
    EXPECT_TRUE(gleicherBlock(b->userDna, q));
    EXPECT_EQ(b->userDna.name, "LOOP 7");
    EXPECT_EQ(b->loadStatus.load(), 2);
    // Saving a restored engine must give the same text again, so repeated saving and loading does
    // not drift.
    EXPECT_EQ(b->zustand(), text);
}

TEST(HettleZustand, RestoreRules)
{
    // A valid text built by the engine itself; the rows below break its data field in single,
    // known ways.
    const std::string gut = [] {
        auto k = neu();
        k->setzeUserDNA(quelle("KEEP"));
        return k->zustand();
    }();
    const std::string daten = wert(gut, "ud");
    // Scale 12 is limited to 9. Of a repeated field the last one counts, so sc=-3;sc=4 gives 4 and
    // a trailing empty ud drops the source. Data one digit short or with a capital hex digit is
    // refused, and uv=0 drops even good data. A wrong tag, version 5 or a missing semicolon after
    // the tag rejects the whole text.
    struct Fall {
        std::string text;
        bool quelleBleibt; // the user source is installed from the text
        int skala;         // -1: nothing changes
    } faelle[] = {
        {"HETL2;sc=5", false, 5},
        {"HETL4;sc=12;uv=1;un=X;ud=" + daten, true, 9},
        {"HETL1;sc=-3;sc=4;uv=1;ud=" + daten, true, 4},
        {"HETL4;sc=2;uv=1;ud=" + daten.substr(1), false, 2},
        {"HETL4;sc=3;uv=1;ud=" + std::string("A") + daten.substr(1), false, 3},
        {"HETL4;sc=3;uv=0;ud=" + daten, false, 3},
        {"HETL4;sc=3;uv=1;ud=" + daten + ";ud=", false, 3},
        {"HETL5;sc=5;uv=1;ud=" + daten, false, -1},
        {"XETL4;sc=5", false, -1},
        {"HETL", false, -1},
        {"HETL3sc=5", false, -1},
    };
    for (const auto& f : faelle) {
        auto k = neu();
        const HettleDNA alt = quelle("OLD");
        // An older source is installed first, so that each row shows whether the text replaces it,
        // removes it or leaves it alone.
        k->setzeUserDNA(alt);
        block(*k);
        k->setzeZustand(f.text);
        block(*k);
        const std::string kurz = f.text.substr(0, 24);
        // A rejected text changes neither source nor scale. The loop has to move on here, because
        // -1 must not index kScales below.
        if (f.skala < 0) {
            EXPECT_TRUE(k->userDna.valid) << kurz;
            EXPECT_EQ(k->userDna.name, "OLD") << kurz;
            EXPECT_EQ(k->scaleIndex, 0) << kurz;
            continue;
        }
        EXPECT_EQ(k->scaleIndex, f.skala) << kurz;
        // The step count shows that the scale was really installed and not just its index stored.
        EXPECT_EQ(k->stepCount, kScales[f.skala].count) << kurz;
        EXPECT_EQ(k->userDna.valid, f.quelleBleibt) << kurz;
        // An accepted text without a usable source removes the old one; name and load status
        // return to those of a new engine.
        if (!f.quelleBleibt) {
            EXPECT_EQ(k->userDna.name, "DROP WAV") << kurz;
            EXPECT_EQ(k->loadStatus.load(), 0) << kurz;
            // The version written is 4 even when the text read was older.
            EXPECT_EQ(k->zustand(), "HETL4;sc=" + std::to_string(f.skala) + ";uv=0") << kurz;
        }
    }
    // sc=5 without a host key installs MAJOR.
    auto k = neu();
    k->setzeZustand("HETL2;sc=5");
    block(*k);
    EXPECT_NE(k->anzeigeJson().find("\"scLabel\":\"C MAJOR\""), std::string::npos);
}

TEST(HettleZustand, PageCommands)
{
    auto k = neu();
    k->setzeParam(55, 0.0f); // poly, so that the notes keep their keys
    // The ring holds 64 commands, so the last of these is dropped.
    for (int i = 0; i < 65; ++i)
        k->extra("note_on", std::to_string(i));
    // Both counters run on without wrapping to a slot number; their difference is the number of
    // waiting commands.
    EXPECT_EQ(k->uiWrite.load() - k->uiRead.load(), 64u);
    block(*k);
    EXPECT_EQ(k->uiWrite.load(), k->uiRead.load());

    // The value is a key with an optional velocity after a colon. Keys are limited to 0 to 127 and
    // velocities to 0.05 to 1, so 64:0 is a very soft note and not a note-off. A missing velocity
    // becomes 0.9, and text that is no number gives key 0.
    struct Fall {
        std::string wert;
        int key;
        float vel;
    } faelle[] = {{"200:2", 127, 1.0f}, {"64:0", 64, 0.05f}, {"64", 64, 0.9f}, {"x", 0, 0.9f}, {"-5:0.5", 0, 0.5f}};
    for (const auto& f : faelle) {
        auto e = neu();
        e->extra("note_on", f.wert);
        // No block has run, so the command still waits in the first slot.
        const UiCmd c = e->uiRing[0];
        EXPECT_EQ(c.type, 1) << f.wert;
        EXPECT_EQ(c.key, f.key) << f.wert;
        EXPECT_FLOAT_EQ(c.value, f.vel) << f.wert;
    }

    auto b = neu();
    b->extra("note_on", "45");
    block(*b);
    const float vorher = b->voices[0].targetHz;
    // 30 is limited to 24 semitones, two octaves, which makes the target four times the unbent
    // one.
    b->extra("pitch_bend", "30");
    block(*b);
    EXPECT_EQ(b->globalBend, 24.0f);
    EXPECT_NEAR(b->voices[0].targetHz / vorher, 4.0f, 1e-3f);
    b->extra("note_off", "45");
    block(*b);
    EXPECT_FALSE(b->voices[0].gate);

    // clear_stem echoes Hold = 0 even when the ring is full.
    auto c = neu();
    std::vector<std::pair<int, float>> echo;
    c->paramEcho = [&](int i, float v) { echo.emplace_back(i, v); };
    // No block runs in between, so the ring is still full when clear_stem arrives.
    for (int i = 0; i < 64; ++i)
        c->extra("note_on", "60");
    c->extra("clear_stem", "");
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0], std::make_pair(42, 0.0f));
    c->extra("unknown", "1");
    EXPECT_EQ(c->uiWrite.load(), 64u);
}

TEST(HettleZustand, ScaleLabels)
{
    auto k = neu();
    const float chrom[12] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    const float sieben[7] = {0, 200, 400, 500, 700, 900, 1100};
    const float micro[13] = {0, 146, 293, 439, 585, 732, 878, 1024, 1170, 1317, 1463, 1609, 1756};
    // The seven steps are those of a major scale, yet the label says MAESTREL, not MAJOR: a key
    // set by the host does not get the name of a built-in scale. Root 2 gives the D.
    struct Fall {
        const float* cents;
        int n;
        float period;
        const char* label;
    } faelle[] = {{chrom, 12, 1200, "D CHROMATIC"}, {sieben, 7, 1200, "D MAESTREL"}, {micro, 13, 1902, "D MICRO"}};
    for (const auto& f : faelle) {
        k->setzeTonart(2, f.cents, f.n, f.period, 440.0);
        const std::string j = k->anzeigeJson();
        EXPECT_NE(j.find(std::string("\"scLabel\":\"") + f.label + "\""), std::string::npos) << f.label;
    }
    // With the host key only the index is remembered.
    k->extra("scale", "4");
    block(*k);
    EXPECT_EQ(k->scaleIndex, 4);
    // 1902 is the period of the last host key in the table, so scale 4 has not been installed.
    EXPECT_EQ(k->periodCents, 1902.0f);
    EXPECT_NE(k->anzeigeJson().find("\"fbScale\":4,"), std::string::npos);

    auto e = neu();
    e->setzeFolge(true, 2, 0);
    // Here no host key is set, so the next block installs the chosen scale and keeps root 2, the D
    // in the label.
    e->extra("scale", "9");
    block(*e);
    EXPECT_EQ(e->periodCents, 1902.0f);
    EXPECT_NE(e->anzeigeJson().find("\"scLabel\":\"D BOHLEN-P\""), std::string::npos);
}

TEST(HettleZustand, DisplayJson)
{
    auto k = neu();
    std::string j = k->anzeigeJson();
    // Compared as text, so field order and number of decimals count as well as the values. Before
    // the first note, note is -1 and f0 shows 55.
    EXPECT_EQ(j.rfind("{\"f0\":55.00,\"note\":-1,\"vox\":0,\"focusZ\":0.00,\"tameDb\":0.00,\"scanPos\":0.360,", 0), 0u)
        << j.substr(0, 120);
    EXPECT_NE(j.find("\"fltCut\":6500.0,\"envNow\":0.000,\"corr\":1.00,\"capOn\":0,\"capHead\":0.000,\"lat\":0,"
                     "\"fbScale\":0,\"scRoot\":0,\"scLabel\":\"C PHRYGIAN\",\"userValid\":0,\"loadState\":0,"
                     "\"userName\":\"DROP WAV\",\"ceps\":["),
              std::string::npos);
    EXPECT_EQ(j.substr(j.size() - 2), "]}");
    EXPECT_EQ(std::count(j.begin(), j.end(), ' '), 2); // only inside "C PHRYGIAN" and "DROP WAV"
    k->setzeLoadStatus(1, "LOADING...");
    EXPECT_NE(k->anzeigeJson().find("\"loadState\":1,\"userName\":\"LOADING...\""), std::string::npos);
    k->setzeLoadStatus(3, "LOAD ERR");
    EXPECT_NE(k->anzeigeJson().find("\"loadState\":3,\"userName\":\"LOAD ERR\""), std::string::npos);
    // A new source ends the error state by itself: the status becomes 2 and the cleaned name
    // replaces LOAD ERR.
    k->setzeUserDNA(quelle("MY \"Q\\ UOTE"));
    EXPECT_NE(k->anzeigeJson().find("\"userValid\":1,\"loadState\":2,\"userName\":\"MY Q UOTE\""), std::string::npos);
    // A played note shows in the published frame; non-finite values print as 0.
    qivtarn::Note n{};
    n.art = qivtarn::Note::An;
    n.hoehe = 45;
    n.staerke = 100;
    k->note(n);
    block(*k, 512);
    j = k->anzeigeJson();
    // Key 45 is two octaves below A4: 440 / 4 = 110 Hz.
    EXPECT_NE(j.find("\"f0\":110.00,\"note\":45,\"vox\":1,"), std::string::npos) << j.substr(0, 80);
    // No block has been published since that read, so the next read takes the same slot and meets
    // the NaN.
    k->published[k->leseSlot].tameDb = NAN; // the slot the last read took
    EXPECT_NE(k->anzeigeJson().find("\"tameDb\":0.00,"), std::string::npos);
}
