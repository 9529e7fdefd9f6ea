// Drubb inside tarn512 as a DAW sees it: the device the table row builds
// takes presets through the device processor, and the built bundle restores
// a chain with it, plays a chain note with the figure off, and saves and
// restores all its values.
#include "DrubbListe.h"
#include "Host.h"
#include "KettenPruefstand.h"
#include "PanthalZustand.h"
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("drubb");

int index(qivvst::QivProcessor& p, const char* id)
{
    for (int i = 0; i < p.holeKern()->anzahlParam(); ++i)
        if (std::strcmp(p.holeKern()->param(i)->id, id) == 0) return i;
    return -1;
}

int programm(qivvst::QivProcessor& p, const char* name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName(i) == name) return i;
    return -1;
}

TEST(DrubbGeraet, PresetsThroughTheDeviceProcessor)
{
    auto g = kpruef::neuesGeraet("drubb");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->holeKern()->anzahlParam(), 285);
    const int pat = 85 + 10;
    g->setzeRohWert(pat, 7.0f, false);
    g->setzeRohWert(278, 200.0f, false);
    g->setzeRohWert(284, 1.0f, false);

    // An engine preset keeps the pattern and resets weights and Filter Post.
    g->setCurrentProgram(3);
    EXPECT_FLOAT_EQ(g->rohWert(pat), 7.0f);
    const float w[6] = {120, 0, 0, 0, 30, 0};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(g->rohWert(278 + i), w[i]) << i;
    EXPECT_FLOAT_EQ(g->rohWert(284), 0.0f);

    const int s = programm(*g, "Sliding Sub Stab");
    ASSERT_GE(s, 0);
    g->setCurrentProgram(s);
    EXPECT_FLOAT_EQ(g->rohWert(index(*g, "y_glide")), 40.0f);
    EXPECT_FLOAT_EQ(g->rohWert(index(*g, "y_bend")), 7.0f);
    EXPECT_FLOAT_EQ(g->rohWert(index(*g, "y_bendt")), 60.0f);
    // Everything else of the engine at its default, whatever preset 3 set.
    const auto& gs = qivtarn::drubb::kGSound[19];
    for (int i = 0; i < 85; ++i) {
        bool gesetzt = false;
        for (int j = 0; j < gs.anzahl; ++j) gesetzt |= gs.paare[j].index == i;
        if (!gesetzt) {
            EXPECT_FLOAT_EQ(g->rohWert(i), g->holeKern()->param(i)->start) << i;
        }
    }
    const float sw[6] = {100, 0, 20, 40, 60, 0};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(g->rohWert(278 + i), sw[i]) << i;
}

pruef::Bytes drubbBytes(float patAn)
{
    return kpruef::geraetBytes("drubb", [&](qivvst::QivProcessor& g) {
        g.setzeRohWert(277, patAn, false);
        g.setzeRohWert(85 + 40, 3.0f, false);
        g.setzeRohWert(281, 55.0f, false);
    });
}

pruef::Bytes kette(const pruef::Bytes& d) { return pruef::block({{"drubb", d}}, 0, {0}, {0}); }

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double sekunden)
{
    return kpruef::spieleNote(p, 48000.0, sekunden, 36, 110, 0.3);
}

TEST(DrubbKette, RestoredChainPlaysNote36WithTheFigureOff)
{
    kpruef::busSchreiben({}, false);
    for (float patAn : {0.0f, 1.0f}) {
        auto p = kpruef::ladeTarn512(48000.0);
        ASSERT_NE(p, nullptr);
        kpruef::setze(*p, kette(drubbBytes(patAn)));
        juce::MemoryBlock m = pruef::holeGastZustand(*p);
        qivvst::PnthInhalt inhalt;
        ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
        ASSERT_EQ(inhalt.saetze.size(), 1u);
        EXPECT_EQ(inhalt.saetze[0].id, "drubb");
        const auto a = spiele(*p, 0.5);
        EXPECT_TRUE(kpruef::endlich(a));
        const float spitze = a.getMagnitude(0, 0, a.getNumSamples());
        // With the figure on, the note is the script's, and with the transport
        // stopped the figure is silent.
        if (patAn < 0.5f) EXPECT_GT(spitze, 0.01f);
        else EXPECT_LT(spitze, 1e-6f);
    }
}

// The fundamental of a stretch of sound by autocorrelation, 30..400 Hz.
double grundton(const float* x, int n, double rate)
{
    const int a = int(rate / 400), b = int(rate / 30);
    std::vector<double> r(size_t(b + 2), 0.0);
    double m = 0;
    for (int d = a; d <= b + 1; ++d) {
        double s = 0;
        for (int i = 0; i + d < n; ++i) s += double(x[i]) * x[i + d];
        r[size_t(d)] = s / double(n - d);
        if (d <= b) m = std::max(m, r[size_t(d)]);
    }
    // The shortest lag whose peak comes near the highest.
    for (int d = a + 1; d <= b; ++d)
        if (r[size_t(d)] >= 0.9 * m && r[size_t(d)] >= r[size_t(d - 1)] && r[size_t(d)] >= r[size_t(d + 1)])
            return rate / d;
    return 0;
}

// The figure plays with the transport, and with the bus key in A minor its
// root moves to A and the device's own scale is set to Minor.
TEST(DrubbKette, FigurePlaysAndFollowsTheBusKey)
{
    for (const bool moll : {false, true}) {
        if (moll) kpruef::busSchreiben({0, 200, 300, 500, 700, 800, 1000}, true, 440.0f, 9);
        else kpruef::busSchreiben({}, false);
        for (const double rate : {48000.0, 44100.0}) {
            auto p = kpruef::ladeTarn512(rate);
            ASSERT_NE(p, nullptr);
            p->setNonRealtime(true);
            kpruef::setze(*p, kette(kpruef::geraetBytes("drubb", [](qivvst::QivProcessor&) {})));
            qivhost::Lauf lauf;
            lauf.rate = rate;
            lauf.block = 512;
            lauf.bloecke = int(4.0 * rate / 512);
            lauf.transport.spielt = true;
            lauf.transport.tempo = 120;
            // A playing Maestrel renews its heartbeat every block: on a loaded machine a
            // render can outlast the heartbeat written once before it.
            if (moll)
                lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) {
                    kpruef::busSchreiben({0, 200, 300, 500, 700, 800, 1000}, true, 440.0f, 9);
                };
            const auto aus = qivhost::spiele(*p, lauf);
            const auto& a = aus.audio;
            EXPECT_TRUE(kpruef::endlich(a));
            const float spitze = a.getMagnitude(0, 0, a.getNumSamples());
            EXPECT_GT(spitze, 0.01f) << rate;
            EXPECT_LT(spitze, 1.0f) << rate;
            // Inside the third second's first note.
            const int von = int(2.0 * rate + 0.02 * rate);
            const double f = grundton(a.getReadPointer(0) + von, int(0.12 * rate), rate);
            const double soll = moll ? 110.0 : 82.407;
            bool passt = false;
            for (double k : {0.5, 1.0, 2.0, 3.0}) passt |= std::fabs(f / (soll * k) - 1.0) < 0.03;
            EXPECT_TRUE(passt) << rate << " " << f << " Hz";
            juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
            qivvst::PnthInhalt inhalt;
            const juce::MemoryBlock m = pruef::holeGastZustand(*p);
            ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
            ASSERT_EQ(inhalt.saetze.size(), 1u);
            auto g = kpruef::neuesGeraet("drubb");
            g->setStateInformation(inhalt.saetze[0].daten, int(inhalt.saetze[0].groesse));
            EXPECT_FLOAT_EQ(g->rohWert(index(*g, "scale_mode")), moll ? 1.0f : 0.0f) << rate;
            p->releaseResources();
        }
    }
    kpruef::busSchreiben({}, false);
}

TEST(DrubbKette, SaveAndRestoreKeepValuesAndSound)
{
    kpruef::busSchreiben({}, false);
    kpruef::pruefeSpeichernLaden(kette(drubbBytes(0.0f)), 0,
                                 [](juce::AudioPluginInstance& p) { return spiele(p, 0.4); });
}

TEST(DrubbKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(drubbBytes(0.0f), kette,
                                    [](juce::AudioPluginInstance& p) { return spiele(p, 0.05); });
}

} // namespace

// The figure's note-ons leave on the host's 16th grid within a sample (after
// the reported latency, with their audio), at 48 and 44.1 kHz, rendered
// offline and paced as a live callback. Live the
// logic thread learns of the start only with its first block, so what is
// due in that block comes with the next one (on a loaded machine its first
// script cycle can take several blocks more: live never waits).
TEST(DrubbKette, FigureNotesLandOnTheHostGrid)
{
    for (const bool offline : {true, false})
        for (const double rate : {48000.0, 44100.0}) {
            auto p = kpruef::ladeTarn512(rate);
            ASSERT_NE(p, nullptr);
            if (offline) {
                p->setNonRealtime(true);
                p->prepareToPlay(rate, 512);
            }
            kpruef::setze(*p, kette(kpruef::geraetBytes("drubb", [](qivvst::QivProcessor&) {})));
            qivhost::Lauf lauf;
            lauf.rate = rate;
            lauf.block = 512;
            lauf.bloecke = int(3.0 * rate / 512);
            lauf.transport.spielt = true;
            lauf.transport.tempo = 120;
            lauf.getaktet = !offline;
            const auto aus = qivhost::spiele(*p, lauf);
            const double sechzehntel = rate / 8.0;
            // Converted, the notes go out with their audio: the reported latency late.
            const double latenz = p->getLatencySamples();
            int an = 0;
            for (const auto& m : aus.midi) {
                if (!m.msg.isNoteOn()) continue;
                ++an;
                if (!offline && (m.zeit < 2048 || (an == 1 && m.zeit < 12288))) continue;
                const double zeit = double(m.zeit) - latenz;
                const double raster = std::round(zeit / sechzehntel) * sechzehntel;
                // Live, a note the logic thread made late leaves with a later
                // block, some blocks after its grid step at most (never early):
                // eight, less than a 16th, as a machine under load took nearly five.
                const double davor = std::floor(zeit / sechzehntel) * sechzehntel;
                const bool spaet = !offline && zeit - davor <= 8.0 * 512;
                EXPECT_TRUE(std::fabs(zeit - raster) <= 1.0 || spaet)
                    << (offline ? "offline " : "paced ") << rate << ": note-on at " << m.zeit;
            }
            EXPECT_GE(an, 8) << rate;
            p->releaseResources();
        }
}
