// The engine's one-line status: a table of display-word pairs with the line
// each must give, and a real engine from fresh to its first planned set.
#include "Cantil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qivtarn::Cantil;

// Display word: layer A's set, layer B's set (-1 none), held keys and flags.
int32_t wort(int a, int b, int gehalten, int32_t bits)
{
    int32_t w = bits | (std::min(gehalten, 255) << 16);
    if (a >= 0) w |= (a + 1) & 15;
    if (b >= 0) w |= ((b + 1) & 15) << 12;
    return w;
}

constexpr int32_t QUELLE = 1 << 4, SAENGER = 1 << 5, BLEND = 1 << 6, GLEICH = 1 << 7, BZEIGT = 1 << 8,
                  SPMIX = 1 << 9, SPRICHT = 1 << 10, SCATTER = 1 << 11;

int32_t plan(int a, int b, int sprache, int gruppe) { return a | (b << 2) | (sprache << 4) | (gruppe << 7); }

std::unique_ptr<Cantil> engine()
{
    auto e = qivtarn::macheCantilInstrument();
    return std::unique_ptr<Cantil>(static_cast<Cantil*>(e.release()));
}

TEST(CantilStatus, LinesFromTheDisplayWords)
{
    auto e = engine();
    std::string fehler;
    // a user set in slot 1 whose name needs care in any later quoting
    const std::string json = "{\"sr\":48000,\"frames\":4800,\"toene\":[{\"n\":60,\"a\":0,\"l\":4800,\"s\":2400,"
                             "\"v\":2,\"p\":183.5}],\"noten\":{\"60\":[60,0],\"61\":[60,1]}}";
    std::vector<float> audio(4800, 0.1f);
    const std::string name = "Q\"B\\T\tL\nX";
    ASSERT_TRUE(e->setzeUserSatz(0, name, json, audio.data(), 4800, fehler)) << fehler;

    const std::string vs = "VocalSet | 349 tones | 48 keys";
    struct Fall {
        int32_t w, p;
        std::string text;
    };
    const std::vector<Fall> faelle = {
        {0, 0, "Loading"},
        {0 | QUELLE | BLEND | SCATTER, plan(1, 1, 3, 2), "Loading"},
        {wort(0, -1, 0, QUELLE), 0, vs + " | held 0"},
        {wort(0, -1, 2, QUELLE), plan(1, 0, 0, 0), "VocalSet (factory) | 349 tones | 48 keys | held 2 | no user set yet - click IMPORT"},
        {wort(1, -1, 0, QUELLE | BLEND), 0, "Female | 140 tones | 24 keys | B loading | held 0"},
        {wort(0, -1, 0, 0), 0, vs + " | loading"},
        {wort(0, -1, 300, QUELLE), 0, vs + " | held 255"},
        // scatter without singer numbers: only the hint, whatever else is on
        {wort(0, 2, 3, QUELLE | BLEND | BZEIGT | SPMIX | SCATTER), plan(1, 1, 5, 2), "Scatter needs singer ids - import again"},
        {wort(0, -1, 0, QUELLE | SAENGER | SCATTER), 0, vs + " | held 0"},
        // Blend 0: no B part even though B holds a set
        {wort(0, 2, 0, QUELLE | BZEIGT), plan(0, 1, 0, 0), vs + " | held 0"},
        {wort(0, 0, 0, QUELLE | BLEND | GLEICH | BZEIGT), plan(0, 1, 0, 0), "VocalSet | B = A | " + vs.substr(11) + " | held 0"},
        {wort(0, -1, 0, QUELLE | BLEND | GLEICH), plan(1, 0, 0, 0), "VocalSet (factory) | B = A | 349 tones | 48 keys | held 0 | no user set yet - click IMPORT"},
        {wort(0, 2, 1, QUELLE | BLEND | BZEIGT), 0, vs + " | B Male | held 1"},
        {wort(0, 2, 1, QUELLE | BLEND | BZEIGT), plan(0, 1, 0, 0), vs + " | B Male (factory) | held 1 | B: no user set yet - click IMPORT"},
        // the B hint only when A has none
        {wort(0, 2, 1, QUELLE | BLEND | BZEIGT), plan(1, 1, 0, 0), "VocalSet (factory) | 349 tones | 48 keys | B Male (factory) | held 1 | no user set yet - click IMPORT"},
        {wort(0, 2, 1, QUELLE | BLEND), 0, vs + " | B loading | held 1"},
        {wort(0, -1, 1, QUELLE | BLEND | BZEIGT), 0, vs + " | B loading | held 1"},
        {wort(0, 10, 1, QUELLE | BLEND | BZEIGT), 0, vs + " | B loading | held 1"},
        {wort(0, 9, 0, QUELLE | BLEND | BZEIGT), 0, vs + " | B " + name + " | held 0"},
        {wort(9, -1, 0, QUELLE), 0, name + " | 1 tones | 2 keys | held 0"},
        {wort(10, -1, 0, QUELLE), 0, "Loading"},
        {wort(0, -1, 0, QUELLE | SPMIX), 0, vs + " | speech loading | held 0"},
        {wort(0, -1, 0, QUELLE | SPMIX | SPRICHT), 0, vs + " | held 0"},
        {wort(0, -1, 0, QUELLE | SPMIX), plan(0, 0, 3, 0), vs + " | held 0 | Import your own speech or vocal set"},
        {wort(0, -1, 0, QUELLE | SPMIX), plan(0, 0, 2, 0), vs + " | held 0 | No consonants yet - IMPORT cuts them from your vocals"},
        {wort(0, -1, 0, QUELLE), plan(0, 0, 5, 1), vs + " | held 0 | No Hard consonants in this import"},
        {wort(0, -1, 0, QUELLE), plan(0, 0, 5, 2), vs + " | held 0 | No Hiss consonants in this import"},
        {wort(0, -1, 0, QUELLE), plan(0, 0, 5, 3), vs + " | held 0 | No Soft consonants in this import"},
        {wort(0, -1, 0, QUELLE), plan(0, 0, 5, 7), vs + " | held 0 | No Breath consonants in this import"},
        {wort(0, -1, 0, QUELLE), plan(0, 0, 1, 2), vs + " | held 0"},
    };
    for (const Fall& f : faelle) {
        e->anzeigeWort.store(f.w);
        e->anzeigePlan.store(f.p);
        EXPECT_EQ(e->statusText(), f.text) << std::hex << f.w << " " << f.p;
    }
}

TEST(CantilStatus, FreshEngineAndFirstPlannedSet)
{
    auto e = engine();
    EXPECT_EQ(e->statusText(), "Loading");
    e->vorbereiten(256);
    float l[256], r[256];
    for (int i = 0; i < 20; ++i) e->rechne(l, r, 256);
    // no factory audio and no user sets: set 0 is planned but never sounds
    EXPECT_EQ(e->statusText(), "VocalSet | 349 tones | 48 keys | loading");

    // the consonant group "Mix" is never named: with Cons and group 0 the
    // plan carries no group hint
    e->setzeParam(e->paramIndex("spsrc"), 4.0f);
    e->setzeParam(e->paramIndex("spcons"), 0.0f);
    for (int i = 0; i < 4; ++i) e->rechne(l, r, 256);
    EXPECT_EQ(e->statusText().find("Mix"), std::string::npos) << e->statusText();
}

} // namespace
