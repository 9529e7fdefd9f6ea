// Framing between editor and helper: frames survive any chunking, large
// payloads cross whole, and a broken stream stops instead of misreading.
#include "Rahmen.h"

#include <gtest/gtest.h>

#include <random>

using namespace qivweb;

// Builds byte streams with Schreiber, feeds them to Zerleger in pieces and takes the frames out
// with naechster, then reads each payload with Leser. Writer and reader are thus checked against
// each other, and fields must be read in the order they were written. The tests cover random piece
// sizes, a damaged header in the middle of a stream, and payloads cut off inside a field.
TEST(Rahmen, BeliebigeStueckelungLiefertDieselbenRahmen)
{
    std::string strom;
    strom += Schreiber().zahl(7).text("/dulvar/index.html?x=1").fertig(Art::Anfrage);
    strom += Schreiber().fertig(Art::Ende);
    std::string gross(3 * 1024 * 1024 + 17, '\0');
    // 131 is odd, so any 256 consecutive bytes take on all 256 values, zero included.
    for (size_t i = 0; i < gross.size(); ++i)
        gross[i] = static_cast<char>(i * 131);
    strom += Schreiber().zahl(9).zahl(1).text("image/png").bytes(gross.data(), gross.size()).fertig(Art::Ressource);

    std::mt19937 zufall(5);
    for (int durchgang = 0; durchgang < 4; ++durchgang) {
        Zerleger z;
        size_t pos = 0;
        while (pos < strom.size()) {
            // The first pass uses pieces of 1 to 3 bytes, so even the header arrives split; later
            // passes use up to 200000 bytes.
            const size_t n = std::min(strom.size() - pos, size_t(1 + zufall() % (durchgang == 0 ? 3 : 200000)));
            ASSERT_TRUE(z.fuettere(strom.data() + pos, n));
            pos += n;
        }
        Rahmen r;
        ASSERT_TRUE(z.naechster(r));
        EXPECT_EQ(r.art, Art::Anfrage);
        Leser l(r.nutzlast);
        uint64_t id = 0;
        std::string pfad;
        ASSERT_TRUE(l.zahl(id) && l.text(pfad));
        EXPECT_EQ(id, 7u);
        EXPECT_EQ(pfad, "/dulvar/index.html?x=1");
        EXPECT_TRUE(l.amEnde());
        ASSERT_TRUE(z.naechster(r));
        EXPECT_EQ(r.art, Art::Ende);
        EXPECT_TRUE(r.nutzlast.empty());
        ASSERT_TRUE(z.naechster(r));
        Leser l2(r.nutzlast);
        uint64_t gefunden = 0;
        std::string mime, daten;
        // What bytes() wrote is read back with text(), so both share one field layout.
        ASSERT_TRUE(l2.zahl(id) && l2.zahl(gefunden) && l2.text(mime) && l2.text(daten));
        EXPECT_EQ(daten, gross);
        EXPECT_FALSE(z.naechster(r));
    }
}

TEST(Rahmen, KaputterKopfBrichtDenStromAb)
{
    struct Fall {
        const char* was;
        std::string kopf;
    };
    std::string zuLang = Schreiber().fertig(Art::Ende);
    // Bytes 4 to 7 carry the length, lowest byte first: 0x40 in byte 7 means 0x40 << 24 =
    // 1073741824.
    zuLang[4] = 0;
    zuLang[5] = 0;
    zuLang[6] = 0;
    zuLang[7] = 0x40; // 1 GiB
    std::string unbekannt = Schreiber().fertig(Art::Ende);
    unbekannt[0] = 77;
    for (const auto& f : { Fall{ "oversized", zuLang }, Fall{ "unknown kind", unbekannt } }) {
        Zerleger z;
        const auto gut = Schreiber().text("a").fertig(Art::Laden);
        EXPECT_TRUE(z.fuettere(gut.data(), gut.size())) << f.was;
        EXPECT_FALSE(z.fuettere(f.kopf.data(), f.kopf.size())) << f.was;
        EXPECT_TRUE(z.kaputt()) << f.was;
        // The damage is final: even a valid frame is refused afterwards.
        EXPECT_FALSE(z.fuettere(gut.data(), gut.size())) << f.was;
        Rahmen r;
        EXPECT_TRUE(z.naechster(r)) << f.was; // the frame before the damage is kept
        EXPECT_FALSE(z.naechster(r)) << f.was;
    }
}

TEST(Rahmen, LeserPrueftJedeFeldlaenge)
{
    const auto voll = Schreiber().zahl(3).text("hallo").nutzlast();
    // Tries each proper prefix, so the cut falls once at every position in the number and in the
    // text.
    for (size_t n = 0; n < voll.size(); ++n) {
        const std::string kurz = voll.substr(0, n);
        Leser l(kurz);
        uint64_t z = 0;
        std::string t;
        EXPECT_FALSE(l.zahl(z) && l.text(t)) << n;
    }
    std::string luege = Schreiber().zahl(~0ull).nutzlast(); // a text claiming 2^64-1 bytes
    Leser l(luege);
    std::string t;
    EXPECT_FALSE(l.text(t));
}
