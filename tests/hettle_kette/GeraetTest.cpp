// The device the table's Hettle row builds: its host rows and programs, the
// display's pitch of a played note, and a steady render that allocates
// nothing while notes, per-note bend, automation and a file load go on.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "dev_hettle.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives null when the processor holds a kernel of another type.
qivvst::K_hettle* kernVon(qivvst::QivProcessor& p) { return dynamic_cast<qivvst::K_hettle*>(p.holeKern()); }

// The events go into the first block only; the others run without MIDI. The buffer is cleared each
// time because processBlock leaves its output in it.
void bloecke(qivvst::QivProcessor& p, int n, juce::MidiBuffer erster = {})
{
    juce::AudioBuffer<float> b(2, 512);
    for (int i = 0; i < n; ++i) {
        b.clear();
        juce::MidiBuffer m;
        if (i == 0) m = erster;
        p.processBlock(b, m);
    }
}

TEST(HettleGeraet, RowBuildsAnInstrumentWithItsRowsAndPrograms)
{
    const qivvst::ModulDef* d = qivvst::modulDef("hettle");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Hettle");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    // After the rows before it in the table (those that exist), before Tamberl.
    const auto& t = qivvst::modulListe();
    // A missing row gives -1, so the comparisons with the rows before Hettle pass when one of them
    // is not in the table. A missing Tamberl row would fail, as no position is below -1.
    const auto platz = [&](const char* id) {
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i].id == id) return int(i);
        return -1;
    };
    for (const char* vor : { "clippet", "vrell", "colvane", "raskel" }) EXPECT_GT(platz("hettle"), platz(vor)) << vor;
    EXPECT_LT(platz("hettle"), platz("tamberl"));
    auto p = kpruef::neuesGeraet("hettle");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    auto* k = kernVon(*p);
    ASSERT_NE(k, nullptr);
    std::vector<std::string> namen;
    for (auto* x : p->getParameters()) namen.push_back(x->getName(100).toStdString());
    // The kernel's 56 parameters come first, followed by three that belong to the host side. The
    // test stops here on a wrong count because the checks below index the list.
    ASSERT_EQ(namen.size(), 59u);
    for (int i = 0; i < 56; ++i) EXPECT_EQ(namen[size_t(i)], k->param(i)->name) << i;
    EXPECT_EQ(namen[56], "Follow");
    EXPECT_EQ(namen[57], "Root");
    EXPECT_EQ(namen[58], "Maestrel Channel");
    ASSERT_EQ(p->getNumPrograms(), 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p->getProgramName(i), juce::String(k->presetName(i))) << i;
}

TEST(HettleGeraet, NoteFortyFiveShowsOneHundredTenHertz)
{
    auto p = kpruef::neuesGeraet("hettle");
    // No inputs and two outputs; rate and block size match both the prepareToPlay call and the
    // buffers that bloecke passes in.
    p->setPlayConfigDetails(0, 2, 48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 45, juce::uint8(100)), 0);
    bloecke(*p, 40, m);
    const std::string j = kernVon(*p)->anzeige();
    const size_t a = j.find("\"f0\":");
    ASSERT_NE(a, std::string::npos);
    // The number starts five characters after the match, the length of the quoted key with its
    // colon, and atof stops at the comma behind it.
    EXPECT_NEAR(std::atof(j.c_str() + a + 5), 110.0, 0.1) << j.substr(0, 60);
}

// Notes, per-note bend, automation and a file load finishing meanwhile.
TEST(HettleGeraet, SteadyRenderAllocatesNothing)
{
    // Without a working counter the total would stay 0 and the test would pass without having
    // measured a thing.
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not in place";
    // The process number keeps test runs at the same time out of each other's folder.
    const fs::path ordner = fs::temp_directory_path() / ("hettle_geraet_" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    const fs::path datei = ordner / "pad.wav";
    {
        // The writer lives in this inner block, so it is destroyed and the file finished before
        // the kernel is told to load it.
        const int n = 24000;
        juce::AudioBuffer<float> b(1, n);
        for (int i = 0; i < n; ++i) b.setSample(0, i, float(0.4 * std::sin(2 * M_PI * 165.0 * i / 48000.0)));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w(
            wav.createWriterFor(new juce::FileOutputStream(juce::File(datei.string())), 48000.0, 1u, 16, {}, 0));
        ASSERT_NE(w, nullptr);
        w->writeFromAudioSampleBuffer(b, 0, n);
    }
    auto p = kpruef::neuesGeraet("hettle");
    p->setPlayConfigDetails(0, 2, 48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    auto* k = kernVon(*p);
    juce::MidiBuffer m;
    for (int n = 0; n < 6; ++n) m.addEvent(juce::MidiMessage::noteOn(1, 40 + 5 * n, juce::uint8(100)), n);
    // Eight blocks with the six held notes run before counting begins, so their allocations are
    // not part of the total.
    bloecke(*p, 8, m);
    k->extra("sample", datei.string());
    juce::AudioBuffer<float> b(2, 512);
    size_t anzahl = 0;
    // The intervals differ, so bends, pressure and automation meet in changing combinations. The
    // largest wheel value is 8192 + 40 * 115 = 12792, within the 14-bit range.
    for (int i = 0; i < 120; ++i) {
        juce::MidiBuffer mm;
        if (i % 7 == 3) mm.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + 40 * i), 5);
        if (i % 11 == 4) mm.addEvent(juce::MidiMessage::channelPressureChange(1, i % 128), 9);
        if (i == 60) mm.addEvent(juce::MidiMessage::noteOff(1, 45), 3);
        if (i == 70) mm.addEvent(juce::MidiMessage::noteOn(1, 52, juce::uint8(90)), 100);
        if (i % 10 == 5) p->setzeRohWert(12, float(i % 3) * 0.3f, false);
        b.clear();
        // Only processBlock is counted; filling the MIDI buffer may allocate and stays outside.
        anzahl += qiv::allokzaehler::zaehle([&] { p->processBlock(b, mm); });
        // Waiting here, outside the counted call, guarantees that the load has ended while 69
        // blocks are still to come, so taking over the new source falls under the count as well.
        if (i == 50) k->ladenAbwarten();
    }
    EXPECT_EQ(anzahl, 0u);
    // Loading a sample sets parameter 0 to 6. This proves that the load succeeded, without which a
    // count of 0 would say nothing about it.
    EXPECT_EQ(k->kern.leseParam(0), 6.0f);
    fs::remove_all(ordner);
}

} // namespace
