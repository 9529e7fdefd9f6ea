// tarn512 as a DAW sees it: the built bundles loaded through their VST3 factory.
#include "Allokzaehler.h"
#include "HostZustand.h"
#include "Lader.h"
#include "PanthalZustand.h"
#include "PnthBau.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <cstring>
#include <thread>

namespace {

std::unique_ptr<juce::AudioPluginInstance> lade(const char* ordner, const char* name)
{
    const auto pfad = qivhost::bundlePfad(ordner, name);
    juce::String fehler;
    // A failed load is recorded with the loader's message and null is returned, so each test has
    // to assert on the pointer before using it. The tests' buffers match the 256 samples prepared
    // here.
    auto p = qivhost::ladeBundle(pfad.getFullPathName(), 48000.0, 256, fehler);
    EXPECT_NE(p, nullptr) << fehler;
    if (p != nullptr) {
        p->setPlayConfigDetails(0, 2, 48000.0, 256);
        p->prepareToPlay(48000.0, 256);
    }
    return p;
}

std::vector<juce::AudioProcessorParameter*> eigene(juce::AudioPluginInstance& p)
{
    std::vector<juce::AudioProcessorParameter*> v;
    for (auto* x : p.getParameters())
        if (!x->getName(100).startsWith("MIDI CC")) v.push_back(x);
    return v;
}

void setze(juce::AudioPluginInstance& p, const pruef::Bytes& b)
{
    pruef::setzeGastZustand(p, b.data(), b.size());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

qivvst::PnthInhalt lies(juce::AudioPluginInstance& p, juce::MemoryBlock& m)
{
    // The block belongs to the caller, so the bytes from which the content was read outlive this
    // call and can be compared or restored later.
    m = pruef::holeGastZustand(p);
    qivvst::PnthInhalt inhalt;
    EXPECT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    return inhalt;
}

float geraeteWert(const qivvst::PnthSatz& s, int i)
{
    // The values follow an 8-byte header, four bytes each: value 39 lies at offset 164 and needs a
    // record of at least 168 bytes. A shorter record gives -1, which cannot be mistaken for a
    // value, as the tests store numbers from 0 to 1.
    if (s.groesse < size_t(8 + 4 * (i + 1))) return -1.0f;
    float f;
    std::memcpy(&f, s.daten + 8 + 4 * i, 4);
    return f;
}

void block(juce::AudioPluginInstance& p, juce::AudioBuffer<float>& a, juce::MidiBuffer& m)
{
    a.clear();
    // m goes in as the host's MIDI and comes back as the plug-in's output. A caller that reuses it
    // has to clear it first, or the output would be played as input in the next block.
    p.processBlock(a, m);
}

} // namespace

TEST(Bundle, Tarn512ZeigtSichWieVorgesehen)
{
    auto p = lade(TARN512_ARTEFAKTE, "tarn512");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getName(), "tarn512");
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_TRUE(p->producesMidi());
    EXPECT_EQ(p->getTotalNumInputChannels(), 0);
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    const auto par = eigene(*p);
    ASSERT_EQ(par.size(), 385u);
    for (int i = 0; i < 384; ++i) {
        // The first 256 parameters are 32 slots for each of eight blocks, and the next 128 add 16
        // more to each. Parameter 295 is 39 into the second part: 39 / 16 = 2 gives M3, and 32 +
        // 39 % 16 = 39 gives slot 40.
        const int b = i < 256 ? i / 32 : (i - 256) / 16;
        const int s = i < 256 ? i % 32 : 32 + (i - 256) % 16;
        EXPECT_EQ(par[(size_t)i]->getName(100), "M" + juce::String(b + 1) + " Slot " + juce::String(s + 1)) << i;
        EXPECT_EQ(par[(size_t)i]->getValue(), 0.0f);
    }
    EXPECT_EQ(par[384]->getName(100), "Bypass");

    // An empty chain is silent and does not echo its MIDI.
    juce::AudioBuffer<float> a(2, 256);
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    block(*p, a, m);
    EXPECT_EQ(a.getMagnitude(0, 256), 0.0f);
    EXPECT_TRUE(m.isEmpty());

    // Ids the table does not know are left out; known ones restore.
    setze(*p, pruef::block({ { "nimsel", {} }, { "keingeraet", {} } }, 1, { 0, 3 }, { 0, 1 }));
    juce::MemoryBlock mb;
    const auto inhalt = lies(*p, mb);
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    EXPECT_EQ(inhalt.saetze[0].id, "nimsel");
}

TEST(Bundle, SlotParameterDesBlocks2LesenSchreibenUndBenennen)
{
    auto p = lade(PRUEF_ARTEFAKTE, "tarn512pruef");
    ASSERT_NE(p, nullptr);
    std::vector<float> werte(40, 0.0f);
    werte[0] = 0.25f;
    werte[39] = 0.75f;
    setze(*p, pruef::block({ { "pfx", {} }, { "pfx", {} }, { "pinst", pruef::geraeteWerte(werte) } }, 2, { 0, 1, 2 },
                           { 0, 0, 0 }));
    const auto par = eigene(*p);
    ASSERT_EQ(par.size(), 385u);
    EXPECT_EQ(par[64]->getName(100), "M3 P Inst Param 0");
    EXPECT_EQ(par[295]->getName(100), "M3 P Inst Param 39");
    EXPECT_EQ(par[296]->getName(100), "M3 Slot 41");
    EXPECT_EQ(par[96]->getName(100), "M4 Slot 1");

    // Block 2 begins at 2 * 32 = 64, and its value 39 sits in the second range at 256 + 2 * 16 + 7
    // = 295. The values written are exact in binary, so they can be compared without a tolerance
    // below.
    par[64]->setValue(0.5f);
    par[295]->setValue(0.125f);
    par[296]->setValue(0.9f); // unmapped: goes nowhere
    juce::AudioBuffer<float> a(2, 256);
    juce::MidiBuffer m;
    block(*p, a, m);
    juce::MemoryBlock mb;
    const auto inhalt = lies(*p, mb);
    ASSERT_EQ(inhalt.saetze.size(), 3u);
    EXPECT_EQ(geraeteWert(inhalt.saetze[2], 0), 0.5f);
    EXPECT_EQ(geraeteWert(inhalt.saetze[2], 39), 0.125f);
    // Value 1 was never written and must still be 0, which shows that the writes hit their own
    // slots and not a neighbour.
    EXPECT_EQ(geraeteWert(inhalt.saetze[2], 1), 0.0f);
}

TEST(Bundle, MidiUndAudioLaufenDurchDieKette)
{
    auto p = lade(PRUEF_ARTEFAKTE, "tarn512pruef");
    ASSERT_NE(p, nullptr);
    setze(*p, pruef::block({ { "pmidi", {} }, { "pinst", pruef::geraeteWerte({ 0.5f }) }, { "pfx", {} } }, 0,
                           { 0, 1, 2 }, { 0, 0, 0 }));
    juce::AudioBuffer<float> a(2, 256);
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 10);
    block(*p, a, m);
    // Instrument writes 0.5 while a note is held, the effect halves it.
    EXPECT_NEAR(a.getSample(0, 200), 0.25f, 1e-6);
    EXPECT_NEAR(a.getSample(1, 200), 0.25f, 1e-6);
    std::vector<int> noten;
    for (const auto e : m)
        if (e.getMessage().isNoteOn()) noten.push_back(e.getMessage().getNoteNumber());
    // Both notes may carry the same time, and their order is not what is tested, so they are
    // sorted before the comparison.
    std::sort(noten.begin(), noten.end());
    EXPECT_EQ(noten, (std::vector<int> { 60, 72 }));
}

TEST(Bundle, AenderungImGeraetErreichtDenHost)
{
    auto p = lade(PRUEF_ARTEFAKTE, "tarn512pruef");
    ASSERT_NE(p, nullptr);
    setze(*p, pruef::block({ { "pfx", {} }, { "pinst", {} } }, 0, { 0, 7 }, { 0, 0 }));
    // The parameters follow the block number, not the place in the chain: pinst is second in the
    // chain but sits in block 7, so its value 1 is parameter 225.
    auto* par = eigene(*p)[7 * 32 + 1];
    EXPECT_EQ(par->getName(100), "M8 P Inst Param 1");
    EXPECT_EQ(par->getValue(), 0.0f);
    juce::AudioBuffer<float> a(2, 256);
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0);
    block(*p, a, m);
    // The host object learns of the change by way of the message thread, so the loop has to run
    // before the value is read. Nothing in this test sets the parameter from the host's side.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_NEAR(par->getValue(), 0.5f, 0.01f);
}

TEST(Bundle, ZustandKommtUnveraendertZurueck)
{
    auto p = lade(PRUEF_ARTEFAKTE, "tarn512pruef");
    ASSERT_NE(p, nullptr);
    // The unknown "weg" is dropped together with its entries in both lists, so the blocks { 5, 0,
    // 2, 6 } become { 5, 2, 6 } and the switches { 0, 0, 1, 1 } become { 0, 1, 1 }. Removing the
    // record without its entries would shift the later devices' settings.
    const auto gespeichert = pruef::block({ { "pmidi", pruef::geraeteWerte({ 0, 0, 0, 0 }) }, { "weg", { 9, 9 } },
                                            { "pinst", pruef::geraeteWerte(std::vector<float>(40, 0.5f)) },
                                            { "slabbe", pruef::geraeteWerte({ 0.25f, 0, 0, 0 }) } },
                                          2, { 5, 0, 2, 6 }, { 0, 0, 1, 1 });
    setze(*p, gespeichert);
    juce::MemoryBlock mb;
    const auto inhalt = lies(*p, mb);
    ASSERT_EQ(inhalt.saetze.size(), 3u);
    const std::vector<std::string> ids { "pmidi", "pinst", "slabbe" };
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(inhalt.saetze[i].id, ids[i]);
    EXPECT_EQ(inhalt.aktiv, 2);
    EXPECT_EQ(inhalt.bloecke, (std::vector<int32_t> { 5, 2, 6 }));
    EXPECT_EQ(inhalt.aus, (std::vector<int32_t> { 0, 1, 1 }));
    EXPECT_EQ(geraeteWert(inhalt.saetze[1], 39), 0.5f);
    EXPECT_EQ(geraeteWert(inhalt.saetze[2], 0), 0.25f);
    // Restoring what it wrote gives the same block again.
    setze(*p, pruef::Bytes(static_cast<const uint8_t*>(mb.getData()), static_cast<const uint8_t*>(mb.getData()) + mb.getSize()));
    juce::MemoryBlock wieder;
    lies(*p, wieder);
    EXPECT_EQ(wieder, mb);
}

TEST(Bundle, LatenzIstDieSummeDerGeraete)
{
    auto p = lade(PRUEF_ARTEFAKTE, "tarn512pruef");
    ASSERT_NE(p, nullptr);
    setze(*p, pruef::block({ { "plat", {} }, { "pinst", {} }, { "plat", {} } }, 0, { 0, 1, 2 }, { 0, 0, 0 }));
    EXPECT_EQ(p->getLatencySamples(), 128);
}

TEST(Bundle, AutomationWartetNichtAufDieBelegteKette)
{
    auto p = lade(PRUEF_ARTEFAKTE, "tarn512pruef");
    ASSERT_NE(p, nullptr);
    // "plang" takes 300 ms to write its state, and the host holds the chain
    // meanwhile; the audio thread keeps getting automation all the while.
    setze(*p, pruef::block({ { "plang", {} } }, 0, { 0 }, { 0 }));
    auto* par = eigene(*p)[0];
    std::atomic<bool> speichert { false }, fertig { false };
    std::atomic<double> laengster { 0.0 };
    std::atomic<int> bloecke { 0 };
    std::thread audio([&] {
        while (!speichert) std::this_thread::yield();
        // Waits until the save is well under way. Of its 300 ms about 240 are then left, in which
        // all ten blocks have to finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        juce::AudioBuffer<float> a(2, 256);
        for (int k = 0; k < 10 && !fertig; ++k) {
            par->setValue(0.1f * (float)(k + 1));
            juce::MidiBuffer m;
            const auto t0 = std::chrono::steady_clock::now();
            block(*p, a, m);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (ms > laengster) laengster = ms;
            // A block counts only if the save is still running when it returns. Had the first one
            // waited for the chain, it would come back after fertig was set, and the loop would
            // end with fewer than ten counted.
            if (!fertig) ++bloecke;
        }
    });
    speichert = true;
    juce::MemoryBlock mb;
    p->getStateInformation(mb);
    fertig = true;
    audio.join();
    EXPECT_EQ(bloecke.load(), 10);   // all of them ran while the chain was held
    // 256 samples at 48 kHz last 5.33 ms, so a block that stays below this limit also keeps up
    // with real time.
    EXPECT_LT(laengster.load(), 5.0);
}

TEST(Bundle, VerdorbeneZustaendeLassenDasPluginLaufen)
{
    auto p = lade(PRUEF_ARTEFAKTE, "tarn512pruef");
    ASSERT_NE(p, nullptr);
    const auto gut = pruef::block({ { "pmidi", pruef::geraeteWerte({ 0.5f }) }, { "pinst", pruef::geraeteWerte({ 0.5f }) },
                                    { "plat", {} } },
                                  1, { 0, 1, 2 }, { 0, 0, 1 });
    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so a
    // failing round can be repeated.
    std::mt19937 zufall(99);
    juce::AudioBuffer<float> a(2, 256);
    for (int runde = 0; runde < 150; ++runde) {
        auto b = gut;
        // The right side of an assignment is evaluated first, so the new byte is drawn before its
        // position. Rewriting this line in another order would change the damage in all rounds.
        for (int k = 0; k < 4; ++k) b[zufall() % b.size()] = (uint8_t)zufall();
        if (runde % 3 == 0) b.resize(zufall() % b.size());
        // The state is set without dispatching messages, so the block and the save follow directly
        // on the restore. What the rounds post to the message thread is run once after the loop.
        pruef::setzeGastZustand(*p, b.data(), b.size());
        juce::MidiBuffer m;
        m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
        block(*p, a, m);
        juce::MemoryBlock mb;
        const auto inhalt = lies(*p, mb);
        // Damage may cost devices but must not add any to the three saved. lies also checks that
        // whatever was restored is written out as a readable state.
        ASSERT_LE(inhalt.saetze.size(), 3u);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

TEST(Bundle, RoutingNachGeraeteArt)
{
    auto p = lade(PRUEF_ARTEFAKTE, "tarn512pruef");
    ASSERT_NE(p, nullptr);
    const auto halb = pruef::geraeteWerte({ 0.5f });
    struct Fall {
        const char* name;
        std::vector<pruef::Satz> kette;
        float pegel;               // output level while the note is held
        std::vector<int> ausNoten; // note-ons of the host MIDI output
    };
    // The levels of two instruments add up, 0.5 + 0.25 = 0.75. An instrument alone sends no notes
    // on to the host, while pverb swallows the 60 and passes 72, which both reaches the host and
    // makes the instrument sound.
    const Fall faelle[] = {
        { "leer", {}, 0.0f, {} },
        { "instrument", { { "pinst", halb } }, 0.5f, {} },
        { "zwei instrumente", { { "pinst", halb }, { "pinst", pruef::geraeteWerte({ 0.25f }) } }, 0.75f, {} },
        { "verbrauchendes midi", { { "pverb", {} }, { "pinst", halb } }, 0.5f, { 72 } },
        { "begleitung", { { "pbegl", {} } }, 0.0f, { 61 } },
    };
    for (const auto& f : faelle) {
        std::vector<int32_t> bloecke, aus;
        for (int i = 0; i < (int)f.kette.size(); ++i) {
            bloecke.push_back(i);
            aus.push_back(0);
        }
        setze(*p, pruef::block(f.kette, 0, bloecke, aus));
        juce::AudioBuffer<float> a(2, 256);
        juce::MidiBuffer m;
        m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
        block(*p, a, m);
        EXPECT_NEAR(a.getSample(0, 100), f.pegel, 1e-6) << f.name;
        EXPECT_NEAR(a.getSample(1, 255), f.pegel, 1e-6) << f.name;
        std::vector<int> noten;
        for (const auto e : m)
            if (e.getMessage().isNoteOn()) noten.push_back(e.getMessage().getNoteNumber());
        EXPECT_EQ(noten, f.ausNoten) << f.name;
        // The instance is kept for the next case, so the held note is ended here. The buffer still
        // contains the plug-in's output and is cleared before the message is added.
        m.clear();
        m.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        block(*p, a, m);
    }
}

TEST(Bundle, EchtesInstrumentKlingtOhneMidiEcho)
{
    auto p = lade(TARN512_ARTEFAKTE, "tarn512");
    ASSERT_NE(p, nullptr);
    setze(*p, pruef::block({ { "nimsel", {} } }, 0, { 0 }, { 0 }));
    juce::AudioBuffer<float> a(2, 256);
    juce::MidiBuffer m;
    float pegel = 0.0f;
    for (int b = 0; b < 40; ++b) {
        m.clear();
        if (b == 0) m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)110), 0);
        block(*p, a, m);
        // The peak is taken over all 40 blocks, about 213 ms, so an instrument with a slow attack
        // passes as well.
        pegel = std::max(pegel, a.getMagnitude(0, 256));
        for (const auto e : m) EXPECT_FALSE(e.getMessage().isNoteOn());
    }
    EXPECT_GT(pegel, 0.0f);
}

TEST(Bundle, RendernOhneAllokationMitEchtemGeraet)
{
    // Through the VST3 wrapper and the hosting layer, with Nimsel in the chain:
    // the thread that renders allocates nothing once it runs.
    ASSERT_TRUE(qiv::allokzaehler::wirkt());
    auto p = lade(TARN512_ARTEFAKTE, "tarn512");
    ASSERT_NE(p, nullptr);
    setze(*p, pruef::block({ { "nimsel", {} } }, 0, { 0 }, { 0 }));
    juce::AudioBuffer<float> a(2, 256);
    juce::MidiBuffer m;
    const auto par = eigene(*p);
    std::size_t anzahl = 0, erste = 0;
    float spitze = 0.0f;
    for (int k = 0; k < 80; ++k) {
        m.clear();
        if (k % 8 == 0) m.addEvent(juce::MidiMessage::noteOn(1, 48 + k % 12, (juce::uint8)100), 17);
        // Ends the note begun five blocks earlier: at k = 13 it is 48 + 8 = 56, the note started
        // at k = 8. The MIDI is filled in before the counter z exists, so its allocations are not
        // charged to the rendering.
        if (k % 8 == 5) m.addEvent(juce::MidiMessage::noteOff(1, 48 + (k - 5) % 12, (juce::uint8)0), 90);
        a.clear();
        qiv::allokzaehler::Zaehlung z;
        // Automation of the device's proxied parameters, on the rendering thread.
        for (int i = 0; i < 4; ++i) par[(size_t)i]->setValue((float)((k * 11 + i * 23) % 100) / 100.0f);
        p->processBlock(a, m);
        // The first 16 blocks, two full cycles of note on and off, are warm-up in which buffers
        // may still grow. Their allocations are ignored, but their sound counts towards the peak.
        if (k >= 16) {
            if (z.anzahl() > 0 && erste == 0) erste = z.ersteGroesse();
            anzahl += z.anzahl();
        }
        spitze = std::max(spitze, a.getMagnitude(0, 256));
    }
    EXPECT_GT(spitze, 0.0f); // it really played
    EXPECT_EQ(anzahl, 0u) << "first allocation " << erste << " bytes";
}
