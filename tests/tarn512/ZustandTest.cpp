/*
 * Restores host states, written by the host itself or built byte by byte, and compares the
 * resulting chain. A state is a header of magic, version and record count, then one record per
 * device with a zero-terminated id, a length and the device's own bytes, then sections for the
 * active index, block numbers and bypass flags. The helpers convert between a host and plain
 * bytes, and kette reduces a host to a value that can be compared. The later tests cut or corrupt
 * such states and demand that the chain stays within its limits.
 */
#include "PanthalProcessor.h"
#include "PanthalZustand.h"
#include "PnthBau.h"
#include "PruefGeraete.h"

#include <gtest/gtest.h>

#include <random>

using qivvst::PanthalProcessor;

namespace {

using pruef::block;
using pruef::Bytes;
using pruef::le;
using pruef::text;

Bytes geraetZustand(juce::AudioProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation(m);
    const auto* d = static_cast<const uint8_t*>(m.getData());
    return Bytes(d, d + m.getSize());
}

Bytes zustand(PanthalProcessor& h)
{
    juce::MemoryBlock m;
    h.getStateInformation(m);
    const auto* d = static_cast<const uint8_t*>(m.getData());
    return Bytes(d, d + m.getSize());
}

void setze(PanthalProcessor& h, const Bytes& b)
{
    h.setStateInformation(b.data(), (int)b.size());
}

std::unique_ptr<PanthalProcessor> host()
{
    return std::make_unique<PanthalProcessor>(true, &pruef::tafel);
}

// What a restore has to reproduce. The three vectors run in parallel, entry i standing for chain
// position i; the devices' own bytes are not part of the comparison.
struct Kette {
    std::vector<std::string> ids;
    std::vector<int> bloecke;
    std::vector<bool> aus;
    int aktiv;
    bool operator==(const Kette& o) const
    {
        return ids == o.ids && bloecke == o.bloecke && aus == o.aus && aktiv == o.aktiv;
    }
};

Kette kette(const PanthalProcessor& h)
{
    Kette k { {}, {}, {}, h.aktiv.load() };
    for (int i = 0; i < h.anzahl(); ++i) {
        k.ids.push_back(h.idVon(i));
        k.bloecke.push_back(h.blockVon(i));
        k.aus.push_back(h.aus(i));
    }
    return k;
}

// Gives work posted to the message thread 10 ms to run.
void pumpen()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

} // namespace

TEST(Zustand, BeispielketteGibtGenauDieseBytes)
{
    auto h = host();
    h->fuegeEin("nimsel", -1);
    h->fuegeEin("pfx", -1);
    h->fuegeEin("pfx", -1);
    h->fuegeEin("slabbe", -1);
    // The four devices hold blocks 0 to 3. Removing position 1 twice takes out both "pfx", which
    // leaves "nimsel" on 0 and "slabbe" on 3: block numbers stay with their device and do not
    // close up.
    h->entferne(1);
    h->entferne(1);
    h->setzeAus(1, true);
    // 0.625 is 5/8 and exact in a float, so the comparison after the restore can use equality.
    dynamic_cast<pruef::Geraet*>(h->proc(0))->param(1)->setValueNotifyingHost(0.625f);
    ASSERT_EQ(h->blockVon(1), 3);
    const int aktiv = h->aktiv.load();

    Bytes soll;
    for (uint8_t c : { 'P', 'N', 'T', 'H' }) soll.push_back(c);
    le(soll, 1);
    le(soll, 2);
    for (int i = 0; i < 2; ++i) {
        text(soll, i == 0 ? "nimsel" : "slabbe");
        const auto eigen = geraetZustand(*h->proc(i));
        le(soll, (int32_t)eigen.size());
        soll.insert(soll.end(), eigen.begin(), eigen.end());
    }
    // The section markers are spelled out as bytes here instead of using the constants, so a
    // changed constant would make this test fail.
    for (uint8_t c : { 0x56, 0x54, 0x4B, 0x41 }) soll.push_back(c);
    le(soll, aktiv);
    for (uint8_t c : { 0x53, 0x4B, 0x4C, 0x42 }) soll.push_back(c);
    le(soll, 2);
    le(soll, 0);
    le(soll, 3);
    for (uint8_t c : { 0x53, 0x53, 0x55, 0x41 }) soll.push_back(c);
    le(soll, 2);
    le(soll, 0);
    le(soll, 1);
    const auto ist = zustand(*h);
    EXPECT_EQ(ist, soll);

    auto neu = host();
    // Starts the target with another device, which shows that a restore replaces the chain and
    // does not add to it.
    neu->fuegeEin("pmidi", -1);
    setze(*neu, ist);
    pumpen();
    EXPECT_TRUE(kette(*neu) == kette(*h));
    EXPECT_EQ(dynamic_cast<pruef::Geraet*>(neu->proc(0))->param(1)->get(), 0.625f);
    EXPECT_EQ(zustand(*neu), ist);
}

TEST(Zustand, GeraeteBytesReisenUngelesen)
{
    const Bytes fremd { 1, 2, 3, 0, 255, 7 };
    auto h = host();
    // The arguments of block are the records, the active index, the block numbers and the bypass
    // flags.
    setze(*h, block({ { "pinst", fremd }, { "pfx", {} } }, 0, { 0, 1 }, { 0, 0 }));
    ASSERT_EQ(h->anzahl(), 2);
    auto* g0 = dynamic_cast<pruef::Geraet*>(h->proc(0));
    auto* g1 = dynamic_cast<pruef::Geraet*>(h->proc(1));
    // The bytes contain 0 and 255, so treating them as text on the way would cut or change them.
    EXPECT_EQ(g0->zuletztEmpfangen, fremd);
    // An empty record reaches its device too, as zero bytes.
    EXPECT_EQ(g1->setzeZustandAufrufe.load(), 1);
    EXPECT_TRUE(g1->zuletztEmpfangen.empty());
}

TEST(Zustand, Wiederherstellungsfaelle)
{
    struct Fall {
        const char* was;
        Bytes daten;
        Kette erwartet;
    };
    // Section entries belong to records, not to surviving devices. In the first case "weg" is
    // dropped together with its 5 and 0, so "pfx" keeps block 6. A bad block number voids the
    // whole block section: with { 3, 8 } "pinst" does not keep 3, and both devices get the
    // defaults 0 and 1. Numbers of skipped records are left out of the check for repeats, so { 2,
    // 2, 5 } is accepted as 2 and 5. The active index is clamped to the devices that remain: 9
    // becomes 2 with three of them, and -4 becomes 0.
    const std::vector<Fall> faelle {
        { "unknown middle id keeps its values with it",
          block({ { "pinst", {} }, { "weg", {} }, { "pfx", {} } }, 1, { 4, 5, 6 }, { 1, 0, 0 }),
          { { "pinst", "pfx" }, { 4, 6 }, { true, false }, 1 } },
        { "repeated block numbers are ignored",
          block({ { "pinst", {} }, { "pfx", {} } }, 0, { 0, 0 }, { 0, 1 }),
          { { "pinst", "pfx" }, { 0, 1 }, { false, true }, 0 } },
        { "block number out of range is ignored",
          block({ { "pinst", {} }, { "pfx", {} } }, 0, { 3, 8 }, { 0, 0 }),
          { { "pinst", "pfx" }, { 0, 1 }, { false, false }, 0 } },
        { "repeat among skipped records does not count",
          block({ { "pinst", {} }, { "weg", {} }, { "pfx", {} } }, 0, { 2, 2, 5 }, { 0, 0, 0 }),
          { { "pinst", "pfx" }, { 2, 5 }, { false, false }, 0 } },
        { "active index clamped high",
          block({ { "pinst", {} }, { "pinst", {} }, { "pfx", {} } }, 9, { 0, 1, 2 }, { 0, 0, 0 }),
          { { "pinst", "pinst", "pfx" }, { 0, 1, 2 }, { false, false, false }, 2 } },
        { "active index clamped low",
          block({ { "pinst", {} }, { "pinst", {} }, { "pfx", {} } }, -4, { 0, 1, 2 }, { 0, 0, 0 }),
          { { "pinst", "pinst", "pfx" }, { 0, 1, 2 }, { false, false, false }, 0 } },
        { "ninth record is skipped with its values",
          block({ { "pinst", {} }, { "pinst", {} }, { "pinst", {} }, { "pinst", {} }, { "pinst", {} },
                  { "pinst", {} }, { "pinst", {} }, { "pinst", {} }, { "pfx", {} } },
                7, { 7, 6, 5, 4, 3, 2, 1, 0, 0 }, { 0, 0, 0, 0, 0, 0, 0, 1, 1 }),
          { std::vector<std::string>(8, "pinst"), { 7, 6, 5, 4, 3, 2, 1, 0 },
            { false, false, false, false, false, false, false, true }, 7 } },
        { "a throwing device is skipped and the chain goes on",
          block({ { "pinst", {} }, { "pwirf", {} }, { "pfx", {} } }, 1, { 1, 2, 0 }, { 0, 1, 1 }),
          { { "pinst", "pfx" }, { 1, 0 }, { false, true }, 1 } },
        { "a count that does not match skips the section",
          [] {
              // Three block numbers stand against two records. The expected chain has the default
              // numbers, and the bypass flags that follow are not applied either.
              auto b = block({ { "pinst", {} }, { "pfx", {} } }, 0, { 3, 4, 5 }, { 1, 1 });
              return b;
          }(),
          { { "pinst", "pfx" }, { 0, 1 }, { false, false }, 0 } },
    };
    for (const auto& f : faelle) {
        auto h = host();
        setze(*h, f.daten);
        pumpen();
        const auto k = kette(*h);
        EXPECT_TRUE(k == f.erwartet) << f.was;
    }
}

TEST(Zustand, GeraetDasNichtSpeichernKannVerliertNurSeineEigenenBytes)
{
    auto h = host();
    h->fuegeEin("pinst", -1);
    h->fuegeEin("pzwirf", -1);
    h->fuegeEin("pfx", -1);
    h->setzeAus(2, true);
    const auto b = zustand(*h);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(b.data(), b.size(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 3u);
    // The record stays in place with length 0, so the third record and the section entries, which
    // are matched by position, still reach the right device.
    EXPECT_EQ(inhalt.saetze[1].groesse, 0u);
    EXPECT_GT(inhalt.saetze[2].groesse, 0u);
    auto neu = host();
    setze(*neu, b);
    EXPECT_TRUE(kette(*neu) == kette(*h));
}

TEST(Zustand, ZwoelfBytesMitNullLeerenDieKette)
{
    auto h = host();
    h->fuegeEin("pinst", -1);
    h->fuegeEin("pfx", -1);
    // Magic, version and a count of zero make 3 * 4 = 12 bytes. That is a complete state without
    // any section, and it empties the chain.
    Bytes b;
    le(b, qivvst::kPnthMagie);
    le(b, 1);
    le(b, 0);
    setze(*h, b);
    pumpen();
    EXPECT_EQ(h->anzahl(), 0);
}

TEST(Zustand, FalscheMagieVersionOderZuKurzAendertNichts)
{
    const auto gut = block({ { "pfx", {} } }, 0, { 5 }, { 1 });
    std::vector<Bytes> schlecht;
    auto b = gut;
    // Three kinds of damage: one flipped bit in the magic, a 2 in the low byte of the version, and
    // 11 bytes, one fewer than the header needs.
    b[0] ^= 1;
    schlecht.push_back(b);
    b = gut;
    b[4] = 2;
    schlecht.push_back(b);
    schlecht.push_back(Bytes(gut.begin(), gut.begin() + 11));
    schlecht.push_back({});
    for (const auto& s : schlecht) {
        auto h = host();
        h->fuegeEin("pinst", -1);
        h->setzeAus(0, true);
        // A rejected state must not be reported as a change either, so the callback count has to
        // stay at zero.
        int geaendert = 0;
        h->beiAenderung = [&] { ++geaendert; };
        const auto vorher = kette(*h);
        setze(*h, s);
        EXPECT_TRUE(kette(*h) == vorher);
        EXPECT_EQ(geaendert, 0);
    }
    auto h = host();
    // The host is empty, so a device taken from the valid bytes in spite of the negative size
    // would show in the count.
    h->setStateInformation(nullptr, 100);
    h->setStateInformation(gut.data(), -5);
    EXPECT_EQ(h->anzahl(), 0);
}

TEST(Zustand, AbgeschnitteneBloeckeStuerzenNichtAbUndErfindenNichts)
{
    auto quelle = host();
    quelle->fuegeEin("pinst", -1);
    quelle->fuegeEin("pmidi", 0);
    quelle->fuegeEin("pfx", -1);
    quelle->setzeAus(2, true);
    const auto voll = zustand(*quelle);
    // Begins at 12, where the header is just complete; shorter input is covered by the test above.
    for (size_t n = 12; n < voll.size(); ++n) {
        auto h = host();
        const Bytes teil(voll.begin(), voll.begin() + (long)n);
        setze(*h, teil);
        ASSERT_LE(h->anzahl(), 3);
        // Every restored device is one whose record was complete.
        for (int i = 0; i < h->anzahl(); ++i) EXPECT_EQ(h->idVon(i), quelle->idVon(i)) << n;
    }
    pumpen();
}

TEST(Zustand, NachDerIdAbgeschnittenFuegtNichtsEin)
{
    Bytes b;
    le(b, qivvst::kPnthMagie);
    le(b, 1);
    le(b, 1);
    text(b, "pinst");
    // Zero to three of the four length bytes follow the id. A fourth zero would complete a valid
    // record with no content.
    for (int rest = 0; rest < 4; ++rest) {
        auto h = host();
        Bytes t = b;
        for (int k = 0; k < rest; ++k) t.push_back(0);
        setze(*h, t);
        EXPECT_EQ(h->anzahl(), 0) << rest;
    }
    // Without the terminating 0 byte the id is not read at all.
    auto h = host();
    Bytes t(b.begin(), b.end() - 1);
    setze(*h, t);
    EXPECT_EQ(h->anzahl(), 0);
}

TEST(Zustand, ZufaelligVerdorbeneBloecke)
{
    auto quelle = host();
    quelle->fuegeEin("pmidi", -1);
    quelle->fuegeEin("pinst", -1);
    quelle->fuegeEin("plat", -1);
    const auto voll = zustand(*quelle);
    std::mt19937 zufall(1234);
    auto h = host();
    // One host serves all rounds, so each restore also tears down what the previous one built, and
    // processBlock then runs on the result.
    h->prepareToPlay(48000.0, 64);
    for (int runde = 0; runde < 400; ++runde) {
        auto b = voll;
        const int aenderungen = 1 + (int)(zufall() % 6);
        // Offsets start at 8, behind magic and version. The header is still accepted and the
        // damage reaches the count, the records and the sections.
        for (int k = 0; k < aenderungen; ++k) b[8 + zufall() % (b.size() - 8)] = (uint8_t)zufall();
        // About one round in three is also cut, to between 12 bytes and one less than the full
        // length.
        if (zufall() % 3 == 0) b.resize(12 + zufall() % (b.size() - 12));
        setze(*h, b);
        ASSERT_LE(h->anzahl(), 8);
        std::set<int> bloecke;
        for (int i = 0; i < h->anzahl(); ++i) {
            const int bl = h->blockVon(i);
            EXPECT_TRUE(bl >= 0 && bl <= 7);
            bloecke.insert(bl);
        }
        // A set drops repeats, so equal sizes mean that no two devices share a block number.
        EXPECT_EQ((int)bloecke.size(), h->anzahl());
        EXPECT_GE(h->aktiv.load(), 0);
        juce::AudioBuffer<float> a(2, 64);
        juce::MidiBuffer m;
        h->processBlock(a, m);
    }
    pumpen();
}

TEST(ZustandLeser, GrenzenDerAbschnitte)
{
    // Huge N with no records, negative sizes and counts: the reader stays in bounds.
    for (int32_t n : { -7, 0, 1, 1000000, 2147483647 }) {
        Bytes b;
        le(b, qivvst::kPnthMagie);
        le(b, 1);
        // The header promises n records, but section markers follow at once. Whatever n says, none
        // of these bytes may come out as a record.
        le(b, n);
        le(b, qivvst::kPnthAktiv);
        le(b, 3);
        le(b, qivvst::kPnthBloecke);
        le(b, n);
        qivvst::PnthInhalt inhalt;
        ASSERT_TRUE(qivvst::liesPnth(b.data(), b.size(), inhalt));
        EXPECT_TRUE(inhalt.saetze.empty());
    }
    Bytes b;
    le(b, qivvst::kPnthMagie);
    le(b, 1);
    le(b, 1);
    text(b, "pinst");
    // The id is complete but its length is negative. The header is valid, so reading succeeds,
    // just without a record.
    le(b, -1);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(b.data(), b.size(), inhalt));
    EXPECT_TRUE(inhalt.saetze.empty());
}
