/*
 * Runs the built tarn512 bundle in the test process as a host would: load and prepare it, restore
 * a chain, render blocks, then compare what came out. The environment first points QIVVST_BUS_NAME
 * at a shared-memory name of this process and keeps its own mapping in gBus, which the bus writers
 * use. They write channel 0 only, and gBusLebt tells busPuls whether its heartbeat may be renewed
 * during a render. Restores and pauses run JUCE's message loop, so callers belong on the message
 * thread. The checks report through gtest, except the live comparison, which returns a text.
 */
#include "KettenPruefstand.h"

#include "Geraete.h"
#include "PanthalZustand.h"
#include "Weckverzug.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kpruef {
namespace {

// Set in SetUp and null again after TearDown; busSchreiben and busPuls do nothing while it is
// null.
qivvst::BusRaum* gBus = nullptr;
bool gBusLebt = false; // channel A last written live: its stand-in Maestrel runs

class Umgebung : public ::testing::Environment {
public:
    explicit Umgebung(std::string n) : name(std::move(n)) {}
    void SetUp() override
    {
        ::shm_unlink(name.c_str());
        ::setenv("QIVVST_BUS_NAME", name.c_str(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // Mapped under the name the environment variable already carries, so a later reader of the
        // variable in this process arrives at the same memory.
        gBus = qivvst::busAbbilden(name.c_str());
    }
    void TearDown() override
    {
        // Lets queued messages run while the bus mapping and JUCE both still exist; after this the
        // mapping goes first, then JUCE, then the name.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        if (gBus != nullptr) qivvst::busFreigeben(gBus);
        gBus = nullptr;
        // gtest destroys the environment object later than TearDown, so JUCE is shut down here
        // explicitly.
        juce.reset();
        ::shm_unlink(name.c_str());
    }
    std::string name;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

} // namespace

// gtest takes ownership of the environment, hence the bare new. The process id keeps executables
// that run at the same time on separate buses. The returned true only gives the macro's static
// constant a value, so the registration happens before main starts the tests.
bool umgebung(const char* name)
{
    ::testing::AddGlobalTestEnvironment(
        new Umgebung("/qivtest_" + std::string(name) + "_" + std::to_string(::getpid())));
    return true;
}

qivvst::BusRaum* bus() { return gBus; }

void busSchreiben(const std::vector<float>& cents, bool lebendig, float a4, int grundton)
{
    if (gBus == nullptr) return;
    qivvst::BusKanal k;
    // Clears the fields and cents entries not set below, so that no stack leftovers reach the bus.
    std::memset(&k, 0, sizeof k);
    k.a4 = a4;
    k.basis.grundton = grundton;
    k.basis.stufen = int32_t(cents.size());
    k.basis.periode = 1200.0f;
    for (size_t i = 0; i < cents.size(); ++i) k.basis.cents[i] = cents[i];
    // A heartbeat of 0 is what makes the channel stale; a live one starts at the current bus time.
    k.herzschlag = lebendig ? qivvst::busJetztMs() : 0;
    qivvst::busSchreiben(gBus->kanal[0], k);
    // Without this flag the next busPuls would revive a channel written as stale.
    gBusLebt = lebendig;
}

void busPuls()
{
    // Stores the heartbeat alone, atomically; the steps, A4 and root stay as busSchreiben left
    // them.
    if (gBus != nullptr && gBusLebt) __atomic_store_n(&gBus->kanal[0].herzschlag, qivvst::busJetztMs(), __ATOMIC_RELEASE);
}

// Twelve steps at 0, 100, up to 1100 cents. With a4 at 0 or below the same steps are written stale
// and with 440, so the record still holds a usable pitch.
void busGleichstufig(float a4)
{
    std::vector<float> c;
    for (int i = 0; i < 12; ++i) c.push_back(float(100 * i));
    busSchreiben(c, a4 > 0, a4 > 0 ? a4 : 440.0f);
}

// A failed load is recorded as a test failure with the loader's text, and null comes back, so
// callers still have to check the pointer.
std::unique_ptr<juce::AudioPluginInstance> ladeTarn512(double rate, int block)
{
    const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
    juce::String fehler;
    auto p = qivhost::ladeBundle(pfad.getFullPathName(), rate, block, fehler);
    EXPECT_NE(p, nullptr) << fehler;
    if (p != nullptr) {
        p->setPlayConfigDetails(0, 2, rate, block);
        p->prepareToPlay(rate, block);
    }
    return p;
}

// The message loop runs for 50 ms after the restore, because work posted to the message thread
// would otherwise still be pending when the caller plays or saves.
void setze(juce::AudioPluginInstance& p, const pruef::Bytes& b)
{
    pruef::setzeGastZustand(p, b.data(), b.size());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

void setze(juce::AudioPluginInstance& p, const juce::MemoryBlock& m)
{
    pruef::setzeGastZustand(p, m.getData(), m.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

// Gives null for an id without a table row and for a device that is not a QivProcessor.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet(const std::string& id)
{
    const qivvst::ModulDef* d = qivvst::modulDef(id);
    if (d == nullptr) return nullptr;
    auto p = d->fabrik();
    auto* q = dynamic_cast<qivvst::QivProcessor*>(p.get());
    if (q == nullptr) return nullptr;
    // Both pointers name the same object, so the base pointer lets go before the typed one takes
    // over. On the failed cast above, p still owns the device and deletes it.
    p.release();
    return std::unique_ptr<qivvst::QivProcessor>(q);
}

pruef::Bytes geraetBytes(const std::string& id, const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    auto p = neuesGeraet(id);
    if (p == nullptr) return {};
    anpassen(*p);
    juce::MemoryBlock m;
    p->getStateInformation(m);
    return { (const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize() };
}

// Keeps the host's order, so one index means the same parameter in two instances of the bundle;
// pruefeSpeichernLaden compares them that way.
std::vector<juce::AudioProcessorParameter*> eigene(juce::AudioPluginInstance& p)
{
    std::vector<juce::AudioProcessorParameter*> v;
    for (auto* x : p.getParameters())
        if (!x->getName(100).startsWith("MIDI CC")) v.push_back(x);
    return v;
}

juce::AudioBuffer<float> spieleNote(juce::AudioPluginInstance& p, double rate, double sekunden, int note,
                                    int staerke, double dauer)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    // Rounded up so the render covers the whole time asked for: 1 s at 48000 is 93.75 blocks, so
    // 94 are played, 48128 frames.
    lauf.bloecke = int(std::ceil(sekunden * rate / 512));
    lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) { busPuls(); };
    qivhost::Ereignis an;
    an.zeit = 0;
    an.midi = juce::MidiMessage::noteOn(1, note, juce::uint8(staerke));
    lauf.ereignisse.push_back(an);
    if (dauer >= 0.0) {
        qivhost::Ereignis aus;
        aus.zeit = int64_t(dauer * rate);
        aus.midi = juce::MidiMessage::noteOff(1, note);
        lauf.ereignisse.push_back(aus);
    }
    return qivhost::spiele(p, lauf).audio;
}

bool endlich(const juce::AudioBuffer<float>& a)
{
    for (int k = 0; k < a.getNumChannels(); ++k)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (!std::isfinite(a.getSample(k, i))) return false;
    return true;
}

// Instance a takes the given chain and saves it; b and c both restore that save. The reference is
// therefore what the bundle itself wrote, not the bytes in kette. A failed ASSERT leaves only this
// function, and the calling test goes on.
void pruefeSpeichernLaden(const pruef::Bytes& kette, size_t satz, const Spiel& spiel, double rate)
{
    auto a = ladeTarn512(rate);
    ASSERT_NE(a, nullptr);
    setze(*a, kette);
    const juce::MemoryBlock gespeichert = pruef::holeGastZustand(*a);

    auto b = ladeTarn512(rate);
    ASSERT_NE(b, nullptr);
    setze(*b, gespeichert);
    auto pa = eigene(*a), pb = eigene(*b);
    ASSERT_EQ(pa.size(), pb.size());
    for (size_t i = 0; i < pa.size() && i < 384; ++i) EXPECT_FLOAT_EQ(pa[i]->getValue(), pb[i]->getValue()) << i;

    qivvst::PnthInhalt ia, ib;
    // Saved before b plays, so the comparison sees the restore alone.
    const juce::MemoryBlock mb = pruef::holeGastZustand(*b);
    ASSERT_TRUE(qivvst::liesPnth(gespeichert.getData(), gespeichert.getSize(), ia));
    ASSERT_TRUE(qivvst::liesPnth(mb.getData(), mb.getSize(), ib));
    ASSERT_GT(ia.saetze.size(), satz);
    ASSERT_EQ(ib.saetze.size(), ia.saetze.size());
    // Built with explicit lengths, so zero bytes inside the data do not end the comparison early.
    EXPECT_EQ(std::string((const char*)ia.saetze[satz].daten, ia.saetze[satz].groesse),
              std::string((const char*)ib.saetze[satz].daten, ib.saetze[satz].groesse));

    // Both fresh from their restore: the same notes render the same samples.
    auto c = ladeTarn512(rate);
    ASSERT_NE(c, nullptr);
    setze(*c, gespeichert);
    const auto tb = spiel(*b);
    const auto tc = spiel(*c);
    // Two silent renders would also be equal, so the sound has to reach a minimum level first.
    ASSERT_GT(tb.getMagnitude(0, 0, tb.getNumSamples()), 0.001f);
    // Counted rather than checked one by one: a mismatch gives a single failure that shows its
    // extent. There is no tolerance.
    int anders = 0;
    for (int k = 0; k < tb.getNumChannels(); ++k)
        for (int i = 0; i < tb.getNumSamples(); ++i)
            if (tb.getSample(k, i) != tc.getSample(k, i)) ++anders;
    EXPECT_EQ(anders, 0);
}

void pruefeBeschaedigteBytes(const pruef::Bytes& gut, const std::function<pruef::Bytes(const pruef::Bytes&)>& kette,
                             const Spiel& spiel, int runden)
{
    // nextInt needs a bound above zero, so there must be at least one byte to damage.
    ASSERT_FALSE(gut.empty());
    auto p = ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    // The fixed seed repeats the same damage on every run, so a reported round can be reproduced.
    juce::Random r(81);
    for (int runde = 0; runde < runden; ++runde) {
        auto b = gut;
        // Every third round cuts the bytes to a length from 0 to one less than the full size. The
        // others overwrite 1 + runde % 7 positions: one in round 7, seven in round 13.
        if (runde % 3 == 0) b.resize(size_t(r.nextInt(int(b.size()))));
        else
            for (int k = 0; k < 1 + runde % 7; ++k) b[size_t(r.nextInt(int(b.size())))] = uint8_t(r.nextInt(256));
        setze(*p, kette(b));
        ASSERT_TRUE(endlich(spiel(*p))) << "round " << runde;
    }
}

pruef::Bytes seqZustand(const std::string& xml)
{
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), m);
    return pruef::Bytes(static_cast<const uint8_t*>(m.getData()), static_cast<const uint8_t*>(m.getData()) + m.getSize());
}

qivhost::Ausgabe spieleMitNimsel(const std::string& id, bool offline, double rate, int pauseMs)
{
    auto p = ladeTarn512(rate);
    if (p == nullptr) return {};
    if (offline) {
        p->setNonRealtime(true);
        // ladeTarn512 has already prepared the bundle in realtime mode, so it is prepared again
        // once the offline flag is set.
        p->prepareToPlay(rate, 512);
    }
    setze(*p, pruef::block({ { id, {} }, { "nimsel", {} } }, 0, { 0, 1 }, { 0, 0 }));
    // Waits by dispatching messages, not by sleeping, so posted work goes on during the pause.
    if (pauseMs > 0) juce::MessageManager::getInstance()->runDispatchLoopUntil(pauseMs);
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(8.0 * rate / 512);
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    lauf.getaktet = !offline;
    auto aus = qivhost::spiele(*p, lauf);
    p->releaseResources();
    // Destroyed before the last dispatch, so that messages left by its teardown are handled before
    // the next instance is loaded; liveWieOffline may load three in a row.
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return aus;
}

std::vector<std::pair<int64_t, int>> notenAn(const qivhost::Ausgabe& a)
{
    std::vector<std::pair<int64_t, int>> v;
    for (const auto& m : a.midi)
        if (m.msg.isNoteOn()) v.emplace_back(m.zeit, m.msg.getNoteNumber());
    return v;
}

std::string liveWieOffline(const std::string& id, double rate, const NotenFolge& soll, double mehrMinder,
                           int64_t ersteFrames, int64_t sonstFrames, const std::function<NotenFolge(NotenFolge)>& schnitt,
                           int pauseMs)
{
    // A script on a machine too busy for it may drop or change a note now and
    // then (the audio thread never waits for it); it must not play another
    // pattern. So the notes are matched in order, and one in fifty (at least
    // one) may go unmatched on either side.
    const size_t erlaubt = std::max<size_t>(1, soll.size() / 50);
    std::string abweichung;
    for (int lauf = 0; lauf < 3; ++lauf) {
        // How late the machine woke a thread while the run played: a script's
        // wall-clock cycle can come that much later, and its note with it.
        pruefzeit::Weckverzug fuehler;
        NotenFolge ist = notenAn(spieleMitNimsel(id, false, rate, pauseMs));
        fuehler.halte();
        // Milliseconds become frames: a thread woken 10 ms late at 48000 widens each bound by 480.
        const int64_t verzug = int64_t(fuehler.groessteMs() * 1e-3 * rate);
        if (schnitt) ist = schnitt(std::move(ist));
        abweichung.clear();
        if (ist.empty() || std::fabs(double(ist.size()) - double(soll.size())) > mehrMinder + double(erlaubt))
            abweichung = "live " + std::to_string(ist.size()) + " notes, offline " + std::to_string(soll.size());
        size_t i = 0, j = 0, fehlt = 0, extra = 0;
        std::string erste;
        // Walks both lists like a merge. Each pass advances at least one index, so it ends; a
        // failed count check above skips it.
        while (abweichung.empty() && (i < soll.size() || j < ist.size())) {
            const int64_t grenze = (i == 0 ? ersteFrames : sonstFrames) + verzug;
            if (i < soll.size() && j < ist.size() && soll[i].second == ist[j].second
                && std::llabs(soll[i].first - ist[j].first) <= grenze) {
                ++i, ++j;
                continue;
            }
            if (erste.empty())
                erste = i < soll.size() && j < ist.size()
                            ? "note " + std::to_string(i) + ": live " + std::to_string(ist[j].second) + " at "
                                  + std::to_string(ist[j].first) + ", offline " + std::to_string(soll[i].second)
                                  + " at " + std::to_string(soll[i].first)
                            : "note " + std::to_string(i) + ": " + (i < soll.size() ? "missing live" : "extra live");
            // The earlier of the two is the one without a partner.
            if (j >= ist.size() || (i < soll.size() && soll[i].first <= ist[j].first)) ++i, ++fehlt;
            else ++j, ++extra;
        }
        // Missing and extra notes are judged separately. With 100 offline notes two of each pass,
        // and a note of changed pitch usually costs one on either side.
        if (abweichung.empty() && (fehlt > erlaubt || extra > erlaubt))
            abweichung = erste + " (" + std::to_string(fehlt) + " missing, " + std::to_string(extra)
                         + " extra; a thread woke up to " + std::to_string(verzug) + " frames late)";
        if (abweichung.empty()) {
            if (!erste.empty()) std::printf("live run %d of %s: %s, within what a busy machine may drop\n", lauf + 1, id.c_str(), erste.c_str());
            break;
        }
        std::printf("live run %d of %s: %s\n", lauf + 1, id.c_str(), abweichung.c_str());
    }
    return abweichung;
}

qivhost::Ausgabe spieleSeq(const std::string& id, const std::string& xml, double rate, double sekunden)
{
    qivhost::Ausgabe aus;
    auto p = ladeTarn512(rate);
    if (p == nullptr)
        return aus;
    p->setNonRealtime(true);
    setze(*p, pruef::block({{id, seqZustand(xml)}}, 0, {0}, {0}));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    // Rounded down, unlike in spieleNote: 1 s at 48000 gives 93 blocks, 47616 frames.
    lauf.bloecke = int(sekunden * rate / 512);
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) { busPuls(); };
    aus = qivhost::spiele(*p, lauf);
    p->releaseResources();
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    return aus;
}

} // namespace kpruef
