// Trisk inside tarn512 as a DAW sees it: the built bundle restores a chain
// whose device carries a recorded gesture and plays it the same after a save,
// and the device snaps its notes to the key of a bus channel.
#include "Bus.h"
#include "Geraete.h"
#include "Host.h"
#include "HostZustand.h"
#include "Lader.h"
#include "PnthBau.h"
#include "QivProcessor.h"
#include "TriskInstrument.h"
#include "KernAdapter.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The process id keeps test runs at the same time from sharing one memory segment.
const std::string kBusName = "/qivtest_trisk_" + std::to_string(::getpid());
qivvst::BusRaum* gBus = nullptr;
// Read by the input callback in spiele, which refreshes the heartbeat only while this is true.
bool gLebt = false;

// Channel A in C major; a dead heartbeat when off.
void busSchreiben(bool an)
{
    gLebt = an;
    if (gBus == nullptr) return;
    qivvst::BusKanal k;
    // Zeroes the whole struct first, so fields not set below are published as 0 and not as stack
    // contents.
    std::memset(&k, 0, sizeof k);
    k.a4 = 440.0f;
    k.basis.grundton = 0;
    k.basis.stufen = 7;
    k.basis.periode = 1200.0f;
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    for (int i = 0; i < 7; ++i) k.basis.cents[i] = dur[i];
    k.herzschlag = an ? qivvst::busJetztMs() : 0;
    qivvst::busSchreiben(gBus->kanal[0], k);
}

class Umgebung : public ::testing::Environment {
public:
    // The variable must be set before any bundle is loaded, so that the bundle maps the same bus
    // as gBus; the unlink first removes a segment left under this name.
    void SetUp() override
    {
        ::shm_unlink(kBusName.c_str());
        ::setenv("QIVVST_BUS_NAME", kBusName.c_str(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        gBus = qivvst::busAbbilden(kBusName.c_str());
    }
    void TearDown() override
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        if (gBus != nullptr) qivvst::busFreigeben(gBus);
        juce.reset();
        ::shm_unlink(kBusName.c_str());
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
[[maybe_unused]] const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new Umgebung);

std::unique_ptr<juce::AudioPluginInstance> lade(double rate)
{
    const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
    juce::String fehler;
    auto p = qivhost::ladeBundle(pfad.getFullPathName(), rate, 512, fehler);
    EXPECT_NE(p, nullptr) << fehler;
    if (p != nullptr) {
        p->setPlayConfigDetails(0, 2, rate, 512);
        p->prepareToPlay(rate, 512);
    }
    return p;
}

// The state block of a Trisk device built by the table row, with a gesture
// text and a slow chain; snap on when asked.
std::vector<uint8_t> geraeteZustand(const std::string& geste, bool snap)
{
    auto roh = qivvst::modulDef("trisk")->fabrik();
    auto& p = dynamic_cast<qivvst::QivProcessor&>(*roh);
    p.setPlayConfigDetails(0, 2, 48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    using Basis = qivvst::KernInstrumentT<qivtarn::TriskInstrument, qivtarn::Instrument>;
    auto& e = dynamic_cast<Basis&>(*p.holeKern()).eng();
    p.setzeRohWert(e.paramIndex("speed"), 0.05f, false);
    p.setzeRohWert(e.paramIndex("snap"), snap ? 1.0f : 0.0f, false);
    p.holeKern()->setzeZustand(geste);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    // One block runs between setting and saving, so that the state is read from an engine that has
    // processed with these values.
    p.processBlock(b, m);
    juce::MemoryBlock z;
    p.getStateInformation(z);
    return {(const uint8_t*)z.getData(), (const uint8_t*)z.getData() + z.getSize()};
}

void setze(juce::AudioPluginInstance& p, const pruef::Bytes& b)
{
    pruef::setzeGastZustand(p, b.data(), b.size());
    // Work that the restore posts to the message thread gets 50 ms before the first block is
    // played.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

// A note-on at the start unless note is negative.
juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden, int note)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    // Rounded up to whole blocks: 0.5 s at 48000 Hz is 46.875 blocks, so 47 are played, 24064
    // samples.
    lauf.bloecke = int(std::ceil(sekunden * rate / 512));
    if (note >= 0) {
        qivhost::Ereignis e;
        e.zeit = 0;
        e.midi = juce::MidiMessage::noteOn(1, note, juce::uint8(100));
        lauf.ereignisse.push_back(e);
    }
    // Leaves the input audio as it is and renews the heartbeat during the run, so the key does not
    // go stale while rendering.
    lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) {
        if (gLebt) busSchreiben(true);
    };
    return qivhost::spiele(p, lauf).audio;
}

// One bin of a Fourier sum at frequency f, over both channels from sample von on. It is not
// normalised, so values compare only between calls with the same length.
double betrag(const juce::AudioBuffer<float>& a, int von, double f, double rate)
{
    double re = 0, im = 0;
    const int n = a.getNumSamples() - von;
    for (int i = 0; i < n; ++i) {
        // The Hann window falls to 0 at both ends, which keeps the cut edges of the note from
        // smearing into neighbouring frequencies.
        const double h = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        const double x = h * (a.getSample(0, von + i) + a.getSample(1, von + i));
        re += x * std::cos(2 * M_PI * f * i / rate);
        im -= x * std::sin(2 * M_PI * f * i / rate);
    }
    return std::hypot(re, im);
}

// Strongest frequency between two notes' pitches around `ziel`.
double tonhoehe(const juce::AudioBuffer<float>& a, double rate, double ziel)
{
    double best = ziel, wert = -1;
    // Tries 301 frequencies one cent apart and skips the first quarter second, the attack; on a
    // tie the lowest wins.
    for (double c = -150; c <= 150; c += 1) {
        const double f = ziel * std::pow(2.0, c / 1200);
        const double m = betrag(a, int(rate / 4), f, rate);
        if (m > wert) {
            wert = m;
            best = f;
        }
    }
    return best;
}

const char* const kGeste = "0:1;1:0.3;2:1.2;3:1;4:0.3;5:1.2;300:1;301:0.7;302:-1;";

TEST(TriskKette, GesteSpieltNachDemSichernGleich)
{
    busSchreiben(false);
    const auto block = pruef::block({{"trisk", geraeteZustand(kGeste, false)}}, 0, {0}, {0});
    auto a = lade(48000.0);
    ASSERT_NE(a, nullptr);
    setze(*a, block);
    const auto erst = spiele(*a, 48000.0, 0.5, 48);
    ASSERT_GT(erst.getMagnitude(0, 0, erst.getNumSamples()), 0.01f);
    EXPECT_LE(erst.getMagnitude(0, 0, erst.getNumSamples()), 1.0f);
    // Saved after playing, so b starts from a state taken from a used instance, while d starts
    // from the original block.
    const juce::MemoryBlock gespeichert = pruef::holeGastZustand(*a);

    auto b = lade(48000.0);
    ASSERT_NE(b, nullptr);
    pruef::setzeGastZustand(*b, gespeichert.getData(), gespeichert.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    auto d = lade(48000.0);
    setze(*d, block);
    auto c = lade(48000.0);
    setze(*c, pruef::block({{"trisk", geraeteZustand("", false)}}, 0, {0}, {0}));
    const auto tb = spiele(*b, 48000.0, 1.0, 60), td = spiele(*d, 48000.0, 1.0, 60), tc = spiele(*c, 48000.0, 1.0, 60);
    ASSERT_GT(tb.getMagnitude(0, 0, tb.getNumSamples()), 0.01f);
    // One second is rounded up to 94 blocks, so 2 times 48128 samples are compared, each adding 1
    // when it differs.
    int anders = 0, andersOhne = 0;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < tb.getNumSamples(); ++i) {
            anders += tb.getSample(k, i) != td.getSample(k, i);
            andersOhne += tb.getSample(k, i) != tc.getSample(k, i);
        }
    EXPECT_EQ(anders, 0);
    EXPECT_GT(andersOhne, 1000); // without the gesture nothing pulls the chain
}

TEST(TriskKette, RastetAufDieTonartDesBus)
{
    for (const bool lebt : {true, false}) {
        busSchreiben(lebt);
        auto p = lade(48000.0);
        ASSERT_NE(p, nullptr);
        // Snap is on in both rounds; only the bus differs, so the dead bus shows that the shift
        // comes from its key.
        setze(*p, pruef::block({{"trisk", geraeteZustand("", true)}}, 0, {0}, {0}));
        spiele(*p, 48000.0, 0.1, -1); // the key arrives with the first blocks
        const auto a = spiele(*p, 48000.0, 1.0, 61);
        ASSERT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 0.01f);
        const double ziel = lebt ? 261.6256 : 277.1826; // C4 on the key, else C sharp 4
        // The search centre lies midway between the two targets, 50 cents from each, so it favours
        // neither; they are 100 cents apart, and the limit of 25 tells them apart.
        const double f = tonhoehe(a, 48000.0, 269.29);
        EXPECT_NEAR(1200 * std::log2(f / ziel), 0, 25.0) << lebt << " " << f;
    }
    // Leaves no live key or refresh behind for tests that follow.
    busSchreiben(false);
}

} // namespace
