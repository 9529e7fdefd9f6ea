// Clippet inside tarn512 as a DAW sees it: a saved chain whose Clippet state
// names the start set in slot 0 restores playing it on a running transport,
// and save, restore, save keeps the device's state text; a sample whose
// header lies about its length sounds as soon as its honest twin.
#include "KettenPruefstand.h"
#include "LuegenKoepfe.h"
#include "PanthalZustand.h"
#include "QivZustand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace {

KPRUEF_UMGEBUNG("clippet");

pruef::Bytes clippetBytes()
{
    return kpruef::geraetBytes("clippet", [](qivvst::QivProcessor& g) {
        g.holeKern()->setzeZustand("clippetA\nsel 0 0 0 0\npfad 0 @start\nart loop\n");
    });
}

std::string kernText(const qivvst::PnthSatz& s)
{
    qivvst::zustand::Block b;
    if (qivvst::zustand::lies(s.daten, s.groesse, b) != qivvst::zustand::Ergebnis::Gelesen || !b.kernZustand)
        return "(unreadable)";
    return *b.kernZustand;
}

qivvst::PnthSatz ersterSatz(const juce::MemoryBlock& m, qivvst::PnthInhalt& inhalt)
{
    EXPECT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    EXPECT_EQ(inhalt.saetze.size(), 1u);
    return inhalt.saetze.empty() ? qivvst::PnthSatz {} : inhalt.saetze[0];
}

} // namespace

TEST(ClippetKette, RestoredStartSetPlaysAndTheStateTextSurvives)
{
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    p->setNonRealtime(true);
    kpruef::setze(*p, pruef::block({ { "clippet", clippetBytes() } }, 0, { 0 }, { 0 }));
    // The start set is built and published on the loader thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(3000);
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(4.0 * 48000.0 / 512));
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    const auto a = qivhost::spiele(*p, lauf).audio;
    ASSERT_TRUE(kpruef::endlich(a));
    const int halb = a.getNumSamples() / 2;
    EXPECT_GT(a.getMagnitude(0, halb, a.getNumSamples() - halb), 0.01f);

    const juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt i1;
    const std::string text = kernText(ersterSatz(m, i1));
    EXPECT_EQ(text.rfind("clippetA\nsel 0 0 0 0\npfad 0 @start\nhid ", 0), 0u) << text;
    EXPECT_NE(text.find("\nart loop\n"), std::string::npos) << text;

    auto q = kpruef::ladeTarn512(48000.0);
    kpruef::setze(*q, m);
    qivvst::PnthInhalt i2;
    EXPECT_EQ(kernText(ersterSatz(pruef::holeGastZustand(*q), i2)), text);
}

// Seconds from restoring a chain whose Clippet names the file in slot 0 until
// a note sounds; negative when it stays silent for ten seconds.
static double bisZumKlang(const std::string& datei)
{
    auto p = kpruef::ladeTarn512(48000.0);
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return -1.0;
    const auto bytes = kpruef::geraetBytes("clippet", [&](qivvst::QivProcessor& g) {
        g.holeKern()->setzeZustand("clippetA\nsel 0 0 0 0\npfad 0 " + datei + "\nart loop\n");
    });
    const auto t0 = std::chrono::steady_clock::now();
    kpruef::setze(*p, pruef::block({ { "clippet", bytes } }, 0, { 0 }, { 0 }));
    for (;;) {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t > 10.0) return -1.0;
        const auto a = kpruef::spieleNote(*p, 48000.0, 0.02, 60, 110, 0.015);
        if (a.getMagnitude(0, a.getNumSamples()) > 0.01f) return t;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
}

TEST(ClippetKette, LyingLengthSoundsAsSoonAsTheHonestFile)
{
    const juce::File ordner = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getNonexistentChildFile("qivclippetkopf", "", false);
    ASSERT_TRUE(ordner.createDirectory());
    auto pfad = [&](const char* name) { return ordner.getChildFile(name).getFullPathName().toStdString(); };
    juce::FlacAudioFormat flac;
    struct Fall {
        const char* name;
        std::string ehrlich;
        std::function<void(std::vector<uint8_t>&)> luege;
    };
    const std::vector<Fall> faelle = {
        { "FLAC", luegen::mitJuce(pfad("a.flac"), flac, 16, 96000),
          [](std::vector<uint8_t>& b) { luegen::setzeFlacFrames(b, (uint64_t(1) << 28) - 16); } },
        { "MP3", luegen::mitFfmpeg(pfad("a.mp3"), "-c:a libmp3lame -b:a 128k", 3.0),
          [](std::vector<uint8_t>& b) { luegen::setzeMp3Frames(b, 200000); } },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.ehrlich.empty());
        auto bytes = luegen::lies(f.ehrlich);
        f.luege(bytes);
        const std::string luegner = f.ehrlich + ".luege" + juce::File(f.ehrlich).getFileExtension().toStdString();
        luegen::schreibe(luegner, bytes);
        // Each pair is timed on the wall clock: on a busy machine a pair
        // whose lying file came late is timed again, three pairs at most.
        double e = bisZumKlang(f.ehrlich), l = bisZumKlang(luegner);
        for (int paar = 1; paar < 3 && e >= 0.0 && l >= e + 0.2; ++paar) {
            e = bisZumKlang(f.ehrlich);
            l = bisZumKlang(luegner);
        }
        EXPECT_GE(e, 0.0) << "the honest file never sounded";
        EXPECT_GE(l, 0.0) << "the lying file never sounded";
        EXPECT_LT(l, e + 0.2) << "honest " << e << " s, lying " << l << " s";
        std::printf("%s: honest sounds after %.3f s, lying after %.3f s\n", f.name, e, l);
    }
    ordner.deleteRecursively();
}
