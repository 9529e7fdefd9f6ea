/*
 * Tests how PanthalProcessor keeps its device chain: inserting, moving, removing and switching off
 * devices, and what follows for latency, bus layouts and MIDI output. Each test builds its own
 * host, mostly over the test devices of pruef::tafel. The counters in pruef outlive a single test,
 * so tests read them first and compare against that value. A device removed on another thread is
 * destroyed only once the message loop runs, which is why some tests pump it.
 */
#include "PanthalProcessor.h"
#include "PruefGeraete.h"

#include <gtest/gtest.h>

#include <thread>

using qivvst::PanthalProcessor;

namespace {

// With midi false the host is the effect variant, which takes stereo input and has no MIDI output.
std::unique_ptr<PanthalProcessor> neuerHost(bool midi = true)
{
    return std::make_unique<PanthalProcessor>(midi, &pruef::tafel);
}

std::vector<std::string> ids(const PanthalProcessor& h)
{
    std::vector<std::string> v;
    for (int i = 0; i < h.anzahl(); ++i) v.push_back(h.idVon(i));
    return v;
}

// The test itself runs on the message thread, so work posted to that thread waits until this is
// called.
void pumpen(int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

} // namespace

TEST(Kette, AchtEinfuegenGelingenDasNeunteBautNichts)
{
    auto h = neuerHost();
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(h->fuegeEin("pinst", -1)) << i;
    // Both counters must stand still: a full chain has to refuse before the factory is called, not
    // build a device and drop it.
    const int aufrufe = pruef::fabrikAufrufe.load();
    const int lebend = pruef::lebende.load();
    EXPECT_FALSE(h->fuegeEin("pinst", -1));
    EXPECT_FALSE(h->fuegeEinGeordnet("pfx", -1));
    EXPECT_EQ(pruef::fabrikAufrufe.load(), aufrufe);
    EXPECT_EQ(pruef::lebende.load(), lebend);
    EXPECT_EQ(h->anzahl(), 8);
    // Eight distinct values in the set show that no two devices share a block number.
    std::set<int> bloecke;
    for (int i = 0; i < 8; ++i) bloecke.insert(h->blockVon(i));
    EXPECT_EQ(bloecke.size(), 8u);
}

TEST(Kette, UnbekannteIdAendertNichts)
{
    auto h = neuerHost();
    int geaendert = 0;
    h->beiAenderung = [&] { ++geaendert; };
    EXPECT_FALSE(h->fuegeEin("gibtsnicht", 0));
    // Ids are case-sensitive: "Pinst" is not "pinst".
    EXPECT_FALSE(h->fuegeEinGeordnet("Pinst", 0));
    EXPECT_EQ(h->anzahl(), 0);
    EXPECT_EQ(geaendert, 0);
}

TEST(Kette, PositionenAusserhalbHaengenAn)
{
    auto h = neuerHost();
    for (int i = 0; i < 3; ++i) h->fuegeEin("pinst", -1);
    // 99 lies past the end and -1 means the end, so both append. Index 1 is valid and pushes the
    // later devices back.
    ASSERT_TRUE(h->fuegeEin("pfx", 99));
    EXPECT_EQ(h->idVon(3), "pfx");
    ASSERT_TRUE(h->fuegeEin("pmidi", -1));
    EXPECT_EQ(h->idVon(4), "pmidi");
    ASSERT_TRUE(h->fuegeEin("pgross", 1));
    EXPECT_EQ(h->idVon(1), "pgross");
    EXPECT_EQ(h->aktiv.load(), 1);
    EXPECT_EQ(h->idVon(-1), "");
    // Six devices fill indices 0 to 5, so 6 is the first invalid one; queries there return neutral
    // values.
    EXPECT_EQ(h->proc(6), nullptr);
    EXPECT_EQ(h->blockVon(6), -1);
    EXPECT_FALSE(h->aus(6));
}

TEST(Kette, FreieBlockNummernNiedrigsteZuerst)
{
    auto h = neuerHost();
    for (int i = 0; i < 4; ++i) h->fuegeEin("pinst", -1);
    // Blocks are 0, 1, 2, 3. Removing index 2 frees block 2, which the next device gets, giving 0,
    // 1, 3, 2. Removing the first two then frees 0 and 1, and 0 is taken first.
    h->entferne(2);
    ASSERT_TRUE(h->fuegeEin("pfx", -1));
    EXPECT_EQ(h->blockVon(3), 2);
    h->entferne(0);
    h->entferne(0);
    ASSERT_TRUE(h->fuegeEin("pfx", -1));
    EXPECT_EQ(h->blockVon(h->anzahl() - 1), 0);
}

TEST(Kette, GeordnetesEinfuegenFolgtDerArtOrdnung)
{
    struct Fall {
        std::vector<std::string> kette;
        std::string neu;
        int pos;
        int erwartet;
    };
    // The kinds rank MIDI, instrument, effect. In this chain an instrument may go to 1 or 2, so a
    // wish for 0 becomes 1, and -1 picks the last allowed place, 2.
    const std::vector<std::string> ordentlich { "pmidi", "pinst", "pfx" };
    const std::vector<Fall> faelle {
        { ordentlich, "pfx", -1, 3 },
        { ordentlich, "pinst", -1, 2 },
        { ordentlich, "pmidi", -1, 1 },
        { ordentlich, "pinst", 0, 1 },
        { ordentlich, "pmidi", 3, 1 },
        { ordentlich, "pfx", 0, 2 },
        { {}, "pinst", -1, 0 },
        { { "pfx", "pmidi" }, "pinst", 0, 0 },    // out of order: taken as asked
        { { "pfx", "pmidi" }, "pinst", 7, 2 },
    };
    for (const auto& f : faelle) {
        auto h = neuerHost();
        for (const auto& id : f.kette) ASSERT_TRUE(h->fuegeEin(id, -1));
        ASSERT_TRUE(h->fuegeEinGeordnet(f.neu, f.pos));
        EXPECT_EQ(h->idVon(f.erwartet), f.neu) << f.neu << " at " << f.pos;
    }
}

TEST(Kette, VerschiebenNurWennDieOrdnungNichtSchlechterWird)
{
    struct Fall {
        std::vector<std::string> kette;
        int von, nach;
        bool erlaubt;
    };
    // A move may keep or lower the number of wrongly ordered pairs. Taking pmidi from 2 to 0 in
    // pfx, pinst, pmidi cuts them from three to one. A move onto itself or to an index outside the
    // chain is refused.
    const std::vector<Fall> faelle {
        { { "pinst", "pfx" }, 1, 0, false },
        { { "pfx", "pinst" }, 0, 1, true },
        { { "pinst", "pfx" }, 0, 0, false },
        { { "pinst", "pinst", "pfx" }, 0, 1, true },
        { { "pinst", "pinst", "pfx" }, 0, 2, false },
        { { "pfx", "pinst", "pmidi" }, 2, 0, true },
        { { "pinst", "pfx" }, 0, 2, false },
        { { "pinst", "pfx" }, -1, 0, false },
    };
    for (const auto& f : faelle) {
        auto h = neuerHost();
        for (const auto& id : f.kette) h->fuegeEin(id, -1);
        const auto vorher = ids(*h);
        EXPECT_EQ(h->verschiebeErlaubt(f.von, f.nach), f.erlaubt) << f.von << "->" << f.nach;
        EXPECT_EQ(h->verschiebeGeprueft(f.von, f.nach), f.erlaubt);
        if (f.erlaubt) {
            // The target is the index the device has after the move, and the moved device becomes
            // the active one.
            EXPECT_EQ(h->idVon(f.nach), vorher[(size_t)f.von]);
            EXPECT_EQ(h->aktiv.load(), f.nach);
        } else {
            EXPECT_EQ(ids(*h), vorher);
        }
    }
}

TEST(Kette, EntfernenSetztDasAktiveGeraetZurueck)
{
    auto h = neuerHost();
    for (int i = 0; i < 3; ++i) h->fuegeEin("pinst", -1);
    // Each insert makes the new device active, so the third leaves index 2. Removals pull the
    // index back, and it rests at 0 even when the chain is empty.
    EXPECT_EQ(h->aktiv.load(), 2);
    h->entferne(2);
    EXPECT_EQ(h->aktiv.load(), 1);
    h->entferne(0);
    h->entferne(0);
    EXPECT_EQ(h->aktiv.load(), 0);
    EXPECT_EQ(h->anzahl(), 0);
    int geaendert = 0;
    h->beiAenderung = [&] { ++geaendert; };
    // On an empty chain these calls must do nothing, and so must not report a change.
    h->entferne(0);
    h->setzeAus(0, true);
    h->verschiebe(0, 1);
    EXPECT_EQ(geaendert, 0);
}

TEST(Kette, EntfernenAufDemNachrichtenThreadZerstoertSofort)
{
    auto h = neuerHost();
    int vorAbbau = 0;
    h->vorAbbau = [&] { ++vorAbbau; };
    h->fuegeEin("pinst", -1);
    const int lebend = pruef::lebende.load();
    h->entferne(0);
    EXPECT_EQ(pruef::lebende.load(), lebend - 1);
    EXPECT_EQ(vorAbbau, 1);
}

TEST(Kette, EntfernenVonEinemArbeiterZerstoertSpaeterAufDemNachrichtenThread)
{
    auto h = neuerHost();
    int vorAbbau = 0;
    h->vorAbbau = [&] { ++vorAbbau; };
    h->fuegeEin("pinst", -1);
    const int lebend = pruef::lebende.load();
    const int aufNachricht = pruef::aufNachrichtenThreadZerstoert.load();
    // Joining at once makes the order certain: the chain is already shorter, but the device lives
    // on until this thread pumps its messages.
    std::thread([&] { h->entferne(0); }).join();
    EXPECT_EQ(h->anzahl(), 0);
    EXPECT_EQ(pruef::lebende.load(), lebend);
    pumpen();
    EXPECT_EQ(pruef::lebende.load(), lebend - 1);
    EXPECT_EQ(pruef::aufNachrichtenThreadZerstoert.load(), aufNachricht + 1);
    EXPECT_EQ(vorAbbau, 1);
}

TEST(Kette, HostZuerstZerstoertZerstoertDasGeraetTrotzdem)
{
    auto h = neuerHost();
    int vorAbbau = 0;
    h->vorAbbau = [&] { ++vorAbbau; };
    h->fuegeEin("pinst", -1);
    h->fuegeEin("pfx", -1);
    const int lebend = pruef::lebende.load();
    std::thread([&] { h->entferne(0); }).join();
    // The removed device must not depend on the host for its destruction: its pending message
    // outlives the host. vorAbbau belongs to the host and is not called after it is gone.
    h.reset();
    EXPECT_EQ(pruef::lebende.load(), lebend - 1);  // the chain's own went with the host
    pumpen();
    EXPECT_EQ(pruef::lebende.load(), lebend - 2);
    EXPECT_EQ(vorAbbau, 0);
}

TEST(Kette, WerfendeFabrikLiefertFalseUndLeertDieHubSlots)
{
    auto h = neuerHost();
    EXPECT_FALSE(h->fuegeEin("pwirf", -1));
    EXPECT_EQ(h->anzahl(), 0);
    // The hub slots are set only while a factory runs. They must be cleared on the exception path
    // too, or a later device could pick up this host's hubs.
    EXPECT_EQ(qivvst::SchlagHub::aktuell(), nullptr);
    EXPECT_EQ(qivvst::RaskelHub::aktuell(), nullptr);
    EXPECT_TRUE(h->fuegeEin("pinst", -1));
}

TEST(Kette, FabrikSiehtDieHubsDesHosts)
{
    // Static, so that the factory lambda can reach it without a capture.
    static std::shared_ptr<qivvst::SchlagHub> gesehen;
    static const std::vector<qivvst::ModulDef> tafel = [] {
        qivvst::ModulDef d;
        d.id = "spaeher";
        d.name = "Spaeher";
        d.art = qivvst::ModulArt::instrument;
        d.fabrik = [] {
            gesehen = qivvst::SchlagHub::aktuell();
            return std::unique_ptr<juce::AudioProcessor>(std::make_unique<pruef::Geraet>("spaeher", pruef::Bauart {}));
        };
        return std::vector<qivvst::ModulDef> { d };
    }();
    PanthalProcessor h(true, [] () -> const std::vector<qivvst::ModulDef>& { return tafel; });
    ASSERT_TRUE(h.fuegeEin("spaeher", -1));
    EXPECT_EQ(gesehen, h.holeSchlagHub());
    EXPECT_EQ(qivvst::SchlagHub::aktuell(), nullptr);
    // The static pointer would otherwise keep the hub alive after its host.
    gesehen.reset();
}

TEST(Kette, ZweiThreadsMachenNieEinNeuntesGeraet)
{
    for (int runde = 0; runde < 20; ++runde) {
        auto h = neuerHost();
        for (int i = 0; i < 6; ++i) h->fuegeEin("pinst", -1);
        std::atomic<int> erfolge { 0 };
        std::vector<std::thread> t;
        // Twelve attempts compete for two free places. Exactly two may succeed, so the limit has
        // to hold at the moment of insertion and not just at an earlier check.
        for (int k = 0; k < 4; ++k)
            t.emplace_back([&] {
                for (int j = 0; j < 3; ++j)
                    if (h->fuegeEin("pfx", -1)) ++erfolge;
            });
        for (auto& x : t) x.join();
        EXPECT_EQ(h->anzahl(), 8);
        EXPECT_EQ(erfolge.load(), 2);
        pumpen(1);
    }
    pumpen();
}

TEST(Kette, VorbereitenUndLatenz)
{
    auto h = neuerHost();
    h->fuegeEin("plat", -1);
    // A block size of 0 reaches the device as 1.
    h->prepareToPlay(44100.0, 0);
    auto* g = dynamic_cast<pruef::Geraet*>(h->proc(0));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->vorbereitetMit.load(), 1);
    EXPECT_EQ(g->getTotalNumInputChannels(), 2);
    EXPECT_EQ(h->getLatencySamples(), 64);
    h->prepareToPlay(48000.0, 256);
    h->fuegeEin("plat", -1);
    h->fuegeEin("pinst", -1);
    // Devices inserted after prepareToPlay are prepared at once with the host's block size.
    EXPECT_EQ(dynamic_cast<pruef::Geraet*>(h->proc(2))->vorbereitetMit.load(), 256);
    EXPECT_EQ(h->proc(2)->getTotalNumInputChannels(), 0);
    // Latencies in series add up: two plat devices of 64 samples give 128, and removing one brings
    // it back to 64.
    EXPECT_EQ(h->getLatencySamples(), 128);
    h->entferne(0);
    EXPECT_EQ(h->getLatencySamples(), 64);
}

TEST(Kette, BusLayoutsUndName)
{
    using L = juce::AudioProcessor::BusesLayout;
    const auto st = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    auto inst = neuerHost(true);
    auto fx = neuerHost(false);
    EXPECT_EQ(inst->getName(), "tarn512");
    EXPECT_EQ(fx->getName(), "tarn512 FX");
    EXPECT_TRUE(inst->producesMidi());
    EXPECT_FALSE(fx->producesMidi());
    L ohneEingang;
    ohneEingang.outputBuses.add(st);
    L stereoEin = ohneEingang;
    stereoEin.inputBuses.add(st);
    L monoEin = ohneEingang;
    monoEin.inputBuses.add(mono);
    L monoAus;
    monoAus.outputBuses.add(mono);
    EXPECT_TRUE(inst->checkBusesLayoutSupported(ohneEingang));
    EXPECT_FALSE(inst->checkBusesLayoutSupported(stereoEin));
    EXPECT_FALSE(inst->checkBusesLayoutSupported(monoAus));
    EXPECT_TRUE(fx->checkBusesLayoutSupported(stereoEin));
    EXPECT_FALSE(fx->checkBusesLayoutSupported(monoEin));
}

TEST(Kette, UidsSindProzessweitEindeutig)
{
    auto a = neuerHost();
    auto b = neuerHost();
    a->fuegeEin("pinst", -1);
    b->fuegeEin("pinst", -1);
    // Uids keep rising across hosts and are not reused, so the device that replaces the removed
    // one ranks above b's.
    a->entferne(0);
    a->fuegeEin("pinst", -1);
    EXPECT_GT(b->uidVon(0), 0);
    EXPECT_GT(a->uidVon(0), b->uidVon(0));
}

TEST(Kette, HatMidiAusgangNurMitEingeschaltetemMidiGeraet)
{
    auto h = neuerHost();
    h->fuegeEin("pinst", -1);
    EXPECT_FALSE(h->hatMidiAusgang());
    h->fuegeEin("pmidi", 0);
    EXPECT_TRUE(h->hatMidiAusgang());
    // A device that is switched off stays in the chain but no longer counts as a MIDI source.
    h->setzeAus(0, true);
    EXPECT_FALSE(h->hatMidiAusgang());
    auto fx = neuerHost(false);
    fx->fuegeEin("pmidi", 0);
    EXPECT_FALSE(fx->hatMidiAusgang());
}
