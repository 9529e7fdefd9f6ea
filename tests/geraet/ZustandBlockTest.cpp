// The device state block's bytes: layout, and reading of bad and cut blocks.
#include "QivZustand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace qivvst::zustand;

namespace {

// Writes sample blocks with schreibe, damages or cuts the bytes, and checks what lies makes of
// them. beispiel gives the same content with or without the follow fields, so both layouts are
// covered. A bad header gives its own Ergebnis; behind the header and id, missing bytes are no
// error but leave the remaining fields unset. The cut and random tests use vectors of exact size,
// so a memory checker can notice a read past the end.
Block beispiel(bool mitFolge)
{
    Block b;
    b.geraet = "dulvar";
    b.programm = 3;
    b.werte = { { "tune", 57.5f }, { "decay", 8000.0f }, { "vol", -3.0f } };
    b.hatFolge = mitFolge;
    if (mitFolge) {
        b.folgeGrund = std::make_pair(1, 7);
        b.bus = 2;
    }
    b.kernZustand = "DULV1;abc";
    b.zoom = 125;
    return b;
}

TEST(ZustandBlock, BytesFolgenDemFormat)
{
    const auto v = schreibe(beispiel(true));
    ASSERT_GE(v.size(), 16u);
    EXPECT_EQ(std::memcmp(v.data(), "VVIQ", 4), 0);
    EXPECT_EQ(v[4], 1);
    // Seven bytes: the six letters of the id and its closing zero.
    EXPECT_EQ(std::memcmp(v.data() + 8, "dulvar\0", 7), 0);
    // The last eight bytes are the 'RGIU' tag and the zoom.
    EXPECT_EQ(std::memcmp(v.data() + v.size() - 8, "RGIU", 4), 0);
    // The zoom fills the last four bytes, low byte first, so 125 stands in the first of them.
    EXPECT_EQ(v[v.size() - 4], 125);
}

TEST(ZustandBlock, HinUndZurueck)
{
    for (bool folge : { false, true }) {
        const Block b = beispiel(folge);
        const auto v = schreibe(b);
        Block r;
        ASSERT_EQ(lies(v.data(), v.size(), r), Ergebnis::Gelesen);
        EXPECT_EQ(r.geraet, b.geraet);
        EXPECT_EQ(r.programm, 3);
        EXPECT_EQ(r.werte, b.werte);
        EXPECT_EQ(r.hatFolge, folge);
        EXPECT_EQ(r.folgeGrund, b.folgeGrund);
        EXPECT_EQ(r.kernZustand, b.kernZustand);
        EXPECT_EQ(r.bus, b.bus);
        EXPECT_EQ(r.zoom, b.zoom);
    }
}

TEST(ZustandBlock, SchlechteKoepfe)
{
    auto gut = schreibe(beispiel(false));
    auto falscheMagie = gut;
    falscheMagie[0] = 'W';
    auto falscheVersion = gut;
    falscheVersion[4] = 2;
    // One byte below the minimum of 16. The magic in it is intact, so the length alone must
    // decide.
    std::vector<uint8_t> kurz(gut.begin(), gut.begin() + 15);
    struct Fall {
        std::vector<uint8_t> bytes;
        Ergebnis e;
    } faelle[] = {
        { {}, Ergebnis::ZuKurz },
        { kurz, Ergebnis::ZuKurz },
        { falscheMagie, Ergebnis::FalscheMagie },
        { falscheVersion, Ergebnis::FalscheVersion },
    };
    for (const auto& f : faelle) {
        Block r;
        EXPECT_EQ(lies(f.bytes.data(), f.bytes.size(), r), f.e);
    }
}

TEST(ZustandBlock, AbgeschnittenAnJedemByteLiestEinenAnfang)
{
    for (bool folge : { false, true }) {
        const Block b = beispiel(folge);
        const auto v = schreibe(b);
        Block voll;
        ASSERT_EQ(lies(v.data(), v.size(), voll), Ergebnis::Gelesen);
        size_t werteVorher = 0;
        // Stops one byte before the full size. The zoom is the last field, so each of these cuts
        // damages it and it must stay unset.
        for (size_t n = 0; n < v.size(); ++n) {
            std::vector<uint8_t> teil(v.begin(), v.begin() + long(n)); // exact size: ASan sees overreads
            Block r;
            const auto e = lies(teil.data(), teil.size(), r);
            if (e != Ergebnis::Gelesen) continue;
            EXPECT_EQ(r.geraet, "dulvar");
            // What was read is a prefix of the whole and never wrong.
            ASSERT_LE(r.werte.size(), b.werte.size());
            // One more byte may add a record but must not lose one that a shorter cut already
            // gave.
            EXPECT_GE(r.werte.size(), werteVorher);
            werteVorher = r.werte.size();
            for (size_t i = 0; i < r.werte.size(); ++i) EXPECT_EQ(r.werte[i], b.werte[i]);
            // The text is either there in full or absent; a shortened text would fail the
            // comparison.
            if (r.kernZustand) {
                EXPECT_EQ(*r.kernZustand, *b.kernZustand);
            }
            if (r.bus) {
                EXPECT_EQ(*r.bus, *b.bus);
            }
            EXPECT_FALSE(r.zoom.has_value()) << "zoom read from a cut block at " << n;
        }
    }
}

TEST(ZustandBlock, FolgefelderNachDemEigenenSchalterDesBlocks)
{
    // A block from a device without follow never lends its kernel text to the
    // follow fields, and the bus field is read only where the writer put one.
    const auto ohne = schreibe(beispiel(false));
    Block r;
    ASSERT_EQ(lies(ohne.data(), ohne.size(), r), Ergebnis::Gelesen);
    EXPECT_FALSE(r.folgeGrund.has_value());
    EXPECT_FALSE(r.bus.has_value());
    // The text must arrive whole: had the reader looked for follow fields here, it would have
    // taken the text's first bytes for them.
    EXPECT_EQ(r.kernZustand, std::string("DULV1;abc"));
    EXPECT_EQ(r.zoom, 125);
}

TEST(ZustandBlock, FremdeZoomMarkeLaesstZoomWeg)
{
    auto v = schreibe(beispiel(true));
    // The first byte of the 'RGIU' tag, eight bytes from the end.
    v[v.size() - 8] = 'X';
    Block r;
    // An unknown tag drops the zoom and nothing else: the block still counts as read and the bus
    // before it stays.
    ASSERT_EQ(lies(v.data(), v.size(), r), Ergebnis::Gelesen);
    EXPECT_EQ(r.bus, 2);
    EXPECT_FALSE(r.zoom.has_value());
}

TEST(ZustandBlock, ZufallsbytesUndRiesigeAnzahlen)
{
    std::mt19937 zufall(1234);
    for (int runde = 0; runde < 2000; ++runde) {
        std::vector<uint8_t> v(size_t(zufall() % 200));
        for (auto& b : v) b = uint8_t(zufall());
        // Every other round gets a valid header; otherwise nearly all random blocks would stop at
        // the magic and not reach the records.
        if (runde % 2 == 0 && v.size() >= 8) std::memcpy(v.data(), "VVIQ\1\0\0\0", 8);
        Block r;
        lies(v.data(), v.size(), r);
        // A record takes at least five bytes, the closing zero of its id and a four-byte float, so
        // 199 bytes hold 39 at most, whatever count the block claims.
        EXPECT_LE(r.werte.size(), v.size() / 5);
    }
    // N = 2^31 - 1 with nothing after it ends at the stream's end.
    std::vector<uint8_t> v = { 'V', 'V', 'I', 'Q', 1, 0, 0, 0, 'x', 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f };
    // These 18 bytes are the eight-byte header, the id "x" with its zero, four zero bytes and the
    // count, low byte first. Reserving room for the claimed count up front would ask for
    // gigabytes.
    Block r;
    EXPECT_EQ(lies(v.data(), v.size(), r), Ergebnis::Gelesen);
    EXPECT_TRUE(r.werte.empty());
}

} // namespace
