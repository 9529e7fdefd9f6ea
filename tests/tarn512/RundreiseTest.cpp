// A saved project comes back as it was saved, whatever locale the host runs
// in: every row of the device table, played with notes and edits inside the
// built tarn512, saved, restored into a fresh tarn512 and played on, keeps its
// bytes, and the state saved in the C locale is the one saved under a German
// locale (which writes a decimal comma through printf). Where a device's
// sound depends on its record alone, the restored instance plays on as the
// one that never stopped.
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "Lader.h"
#include "PanthalZustand.h"
#include "ZahlText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

KPRUEF_UMGEBUNG("rundreise");

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

std::unique_ptr<juce::AudioPluginInstance> ladeOffline()
{
    const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
    juce::String fehler;
    auto p = qivhost::ladeBundle(pfad.getFullPathName(), kRate, kBlock, fehler);
    EXPECT_NE(p, nullptr) << fehler;
    if (p != nullptr) {
        p->setPlayConfigDetails(0, 2, kRate, kBlock);
        qivhost::vorbereiten(*p, kRate, kBlock, true);
    }
    return p;
}

// The device with what the user would have changed: a program, and what the
// device learns or chooses outside its parameters.
pruef::Bytes bearbeitet(const std::string& id)
{
    return kpruef::geraetBytes(id, [&id](qivvst::QivProcessor& g) {
        if (g.getNumPrograms() > 2) g.setCurrentProgram(2);
        auto* k = g.holeKern();
        if (k == nullptr) return;
        for (int i = 0; i < k->anzahlParam(); ++i)
            if (const auto* row = k->param(i); row != nullptr && row->id != nullptr && id == "mockel" &&
                                               std::strcmp(row->id, "learn") == 0)
                g.setzeRohWert(i, 1.0f, false);
        if (id == "colvane") k->extra("scale_fb", "3");
        if (id == "snarel") k->extra("mask_vorgabe", "");
    });
}

// What an edit left in the device's record, which playing on must keep.
const char* behalten(const std::string& id)
{
    if (id == "colvane") return "COLVANELAT1 3 ";  // the fallback scale chosen
    return nullptr;
}

// An instrument alone, a MIDI device into Nimsel, an effect after Nimsel.
struct Kette {
    pruef::Bytes bytes;
    size_t satz = 0;
};

Kette kette(const qivvst::ModulDef& d)
{
    const pruef::Bytes g = bearbeitet(d.id);
    switch (d.art) {
    case qivvst::ModulArt::midi: return { pruef::block({ { d.id, g }, { "nimsel", {} } }, 1, { 0, 1 }, { 0, 0 }), 0 };
    case qivvst::ModulArt::effekt: return { pruef::block({ { "nimsel", {} }, { d.id, g } }, 1, { 0, 1 }, { 0, 0 }), 1 };
    default: return { pruef::block({ { d.id, g } }, 0, { 0 }, { 0 }), 0 };
    }
}

// A few notes over `sekunden` from quarter note `ppq` on, the transport running.
qivhost::Lauf lauf(double sekunden, double ppq)
{
    qivhost::Lauf l;
    l.rate = kRate;
    l.block = kBlock;
    l.bloecke = int(std::ceil(sekunden * kRate / kBlock));
    l.transport.spielt = true;
    l.transport.tempo = 120.0;
    l.transport.ppq = ppq;
    const int noten[] = { 48, 55, 60, 64, 67, 62 };
    const int64_t n = int64_t(l.bloecke) * kBlock;
    for (int i = 0; i < 6; ++i) {
        const int64_t an = int64_t(i) * n / 6;
        qivhost::Ereignis e;
        e.zeit = an;
        e.midi = juce::MidiMessage::noteOn(1, noten[i], juce::uint8(70 + 9 * i));
        l.ereignisse.push_back(e);
        e.zeit = an + n / 9;
        e.midi = juce::MidiMessage::noteOff(1, noten[i]);
        l.ereignisse.push_back(e);
    }
    return l;
}

// Restores as a DAW's project load does and lets the messages that follow run.
void setze(juce::AudioPluginInstance& p, const void* daten, size_t groesse)
{
    pruef::setzeGastZustand(p, daten, groesse);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

std::string geraetSatz(const juce::MemoryBlock& m, size_t satz)
{
    qivvst::PnthInhalt in;
    if (!qivvst::liesPnth(m.getData(), m.getSize(), in) || in.saetze.size() <= satz) return "<unreadable>";
    return std::string(reinterpret_cast<const char*>(in.saetze[satz].daten), in.saetze[satz].groesse);
}

struct Ergebnis {
    std::string gespeichert;  // the device's record after the first run
};

constexpr double kErst = 0.5, kDann = 0.25;
const double kDannPpq = std::ceil(kErst * kRate / kBlock) * kBlock / kRate * 2.0;

// The devices whose sound after notes have rung out depends on their record
// alone: restored, they play on as the instance that never stopped. (The
// others run oscillators, LFOs, noise or learning on between notes.)
bool spieltGleichWeiter(const std::string& id) { return id == "quillon" || id == "harlume" || id == "scrivel"; }

// Played, left to ring out, saved and restored: the next second from the
// restored instance is the never-stopped instance's, sample for sample.
void weiterWieNieGestoppt(const Kette& k)
{
    constexpr double kRuhe = 2.0, kWeiter = 1.0;
    const double ruhePpq = kDannPpq;
    const double weiterPpq = ruhePpq + std::ceil(kRuhe * kRate / kBlock) * kBlock / kRate * 2.0;
    auto a = ladeOffline();
    auto b = ladeOffline();
    if (a == nullptr || b == nullptr) return;
    setze(*a, k.bytes.data(), k.bytes.size());
    qivhost::spiele(*a, lauf(kErst, 0.0));
    qivhost::Lauf still = lauf(kRuhe, ruhePpq);
    still.ereignisse.clear();
    qivhost::spiele(*a, still);
    const juce::MemoryBlock s = pruef::holeGastZustand(*a);
    setze(*b, s.getData(), s.getSize());
    const auto ta = qivhost::spiele(*a, lauf(kWeiter, weiterPpq)).audio;
    const auto tb = qivhost::spiele(*b, lauf(kWeiter, weiterPpq)).audio;
    ASSERT_EQ(ta.getNumSamples(), tb.getNumSamples());
    double energie = 0.0, fehler = 0.0;
    for (int ch = 0; ch < ta.getNumChannels(); ++ch)
        for (int i = 0; i < ta.getNumSamples(); ++i) {
            energie += double(ta.getSample(ch, i)) * ta.getSample(ch, i);
            fehler = std::max(fehler, double(std::fabs(ta.getSample(ch, i) - tb.getSample(ch, i))));
        }
    EXPECT_GT(energie, 1.0) << "the notes sound";
    EXPECT_LT(fehler, 1e-6) << "the restored instance plays apart from the one that never stopped";
}

Ergebnis rundreise(const qivvst::ModulDef& d, const char* ort)
{
    SCOPED_TRACE(d.id + " in " + ort);
    const Kette k = kette(d);
    auto a = ladeOffline();
    if (a == nullptr) return {};
    setze(*a, k.bytes.data(), k.bytes.size());
    qivhost::spiele(*a, lauf(kErst, 0.0));
    const juce::MemoryBlock s1 = pruef::holeGastZustand(*a);

    auto b = ladeOffline();
    auto c = ladeOffline();
    if (b == nullptr || c == nullptr) return {};
    setze(*b, s1.getData(), s1.getSize());
    setze(*c, s1.getData(), s1.getSize());

    const auto ta = qivhost::spiele(*a, lauf(kDann, kDannPpq)).audio;
    const auto tb = qivhost::spiele(*b, lauf(kDann, kDannPpq)).audio;
    const auto tc = qivhost::spiele(*c, lauf(kDann, kDannPpq)).audio;
    EXPECT_TRUE(kpruef::endlich(tb));
    // What the device keeps across a save: the instance that never stopped and
    // the restored one hold the same record after playing on. Surlow's worlds
    // run on the host's sample clock, which this bench starts again at 0 for
    // the second run: the instance that played on sees it jump back, the
    // restored one does not, so their worlds part (its runtime record has
    // tests of its own).
    const std::string sa = geraetSatz(pruef::holeGastZustand(*a), k.satz);
    const std::string sb = geraetSatz(pruef::holeGastZustand(*b), k.satz);
    if (d.id != "surlow") {
        EXPECT_EQ(sa, sb);
    }
    if (const char* bleibt = behalten(d.id)) {
        EXPECT_NE(sa.find(bleibt), std::string::npos) << "the edit was lost while playing";
        EXPECT_NE(sb.find(bleibt), std::string::npos) << "the edit was lost after the restore";
    }
    int anders = 0;
    for (int ch = 0; ch < tb.getNumChannels(); ++ch)
        for (int i = 0; i < tb.getNumSamples(); ++i)
            if (tb.getSample(ch, i) != tc.getSample(ch, i)) ++anders;
    EXPECT_EQ(anders, 0) << "two restores of one save play apart";
    (void)ta;
    if (spieltGleichWeiter(d.id)) weiterWieNieGestoppt(k);
    return { geraetSatz(s1, k.satz) };
}

class Rundreise : public ::testing::TestWithParam<std::string> {};

TEST_P(Rundreise, InBeidenOrten)
{
    const qivvst::ModulDef* d = qivvst::modulDef(GetParam());
    ASSERT_NE(d, nullptr);
    kpruef::busSchreiben({}, false);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    const Ergebnis c = rundreise(*d, "C");
    // A host sets the user's locale for its own interface.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        std::setlocale(LC_ALL, "C");
        if (std::getenv("RUNDREISE_ORT_PFLICHT") != nullptr) FAIL() << "de_DE.UTF-8 is missing";
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    }
    char b[16];
    std::snprintf(b, sizeof b, "%.1f", 0.5);
    EXPECT_STREQ(b, "0,5") << "the German locale is in force";
    // The shared conversions stay with the dot whatever the locale.
    qivtarn::formatC(b, sizeof b, "%.2f", 0.5);
    EXPECT_STREQ(b, "0.50");
    EXPECT_EQ(qivtarn::strtofC("0.5", nullptr), 0.5f);
    const Ergebnis de = rundreise(*d, "de_DE.UTF-8");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(c.gespeichert, de.gespeichert) << "the state depends on the locale";
}

std::vector<std::string> alleIds()
{
    std::vector<std::string> v;
    for (const auto& d : qivvst::modulListe()) v.push_back(d.id);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Tafel, Rundreise, ::testing::ValuesIn(alleIds()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

} // namespace
