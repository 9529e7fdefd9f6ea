// Mumbel in the sequencer insert, on its real profile: harp gestures reach
// the script as page commands through the insert's queue and end up in the
// saved state, and two devices in one process hear each other's clock
// words through the in-process channel.
#include "SeqEinschub.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qivvst;

namespace {

// A bus of the test's own, named before any insert maps one.
const std::string kBusName = "/qivtest_mumbel_" + std::to_string(::getpid());
[[maybe_unused]] const bool kGesetzt = [] {
    ::shm_unlink(kBusName.c_str());
    ::setenv("QIVVST_BUS_NAME", kBusName.c_str(), 1);
    return true;
}();

template <typename F>
bool warte(F f, int ms = 3000)
{
    for (int i = 0; i < ms / 5; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return f();
}

struct Einschub {
    const SeqProfil* profil = seqProfilMumbel();
    std::vector<std::atomic<float>> werte;
    std::unique_ptr<SeqEinschub> e;
    double ppq = 0;

    explicit Einschub(const std::map<std::string, float>& anders = {}) : werte(profil->params.size())
    {
        for (std::size_t i = 0; i < werte.size(); ++i) {
            const auto it = anders.find(profil->params[i].id);
            werte[i] = it != anders.end() ? it->second : float(profil->params[i].vorgabe);
        }
        SeqEinschub::Anbindung a;
        a.paramWert = [this](int i) { return i >= 0 && i < int(werte.size()) ? werte[i].load() : 0.0f; };
        a.kanalWahl = [] { return 0; };
        e = std::make_unique<SeqEinschub>(std::move(a), profil);
        e->bereit(48000);
        e->starte();
        EXPECT_TRUE(e->warteBereit(5000)) << e->motorFehler();
    }
    ~Einschub()
    {
        e->beenden(1500);
        e.reset();
    }
    void setze(const std::string& id, float v) { werte[e->indexVon(id)] = v; }
    // Offline blocks of 1024 samples at 120 bpm up to the quarter note `bis`.
    void spiele(double bis)
    {
        SeqTransport t;
        t.laeuft = true;
        t.bpm = 120;
        const double schritt = 1024 * 120.0 / (48000.0 * 60.0);
        for (; ppq < bis - 1e-9; ppq += schritt) {
            t.ppq = ppq;
            juce::MidiBuffer midi;
            e->verarbeite(t, true, 1024, midi);
        }
    }
    // One offline block with the transport stopped.
    void stehe()
    {
        SeqTransport t;
        juce::MidiBuffer midi;
        e->verarbeite(t, true, 1024, midi);
    }
    void befehl(const char* name, const juce::StringArray& args = {})
    {
        e->befehl(name, args);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    // The "r" entries of the editor pictures that arrived, by key, the latest kept.
    std::map<std::string, juce::var> bilder()
    {
        std::map<std::string, juce::var> r;
        for (const auto& z : e->holeUi(1000, 0, 0)) {
            const juce::var zeile = juce::JSON::parse(z);
            if (!zeile.isArray() || zeile.size() < 2 || zeile[0].toString() != "bild")
                continue;
            const juce::var b = juce::JSON::parse(zeile[1].toString());
            if (auto* o = b.getProperty("r", {}).getDynamicObject())
                for (const auto& p : o->getProperties())
                    r[p.name.toString().toStdString()] = p.value;
            if (b.hasProperty("status"))
                r["status"] = b.getProperty("status", {});
        }
        return r;
    }
};

struct Aufraeumen {
    ~Aufraeumen() { ::shm_unlink(kBusName.c_str()); }
} aufraeumen;

} // namespace

TEST(MumbelEinschub, HarpCommandsRecordATrackIntoTheState)
{
    Einschub x({{"v_vorz", 0}, {"v_laenge", 0}, {"v_folgen", 0}});
    x.spiele(1);
    x.befehl("aufnehmen");
    x.spiele(4.5); // the take begins at the bar line at quarter 4
    x.befehl("harfe", {"down", "0.5", "0.8", "0"});
    x.spiele(5.5);
    x.befehl("harfe", {"drag", "0.6", "0.7", "0"});
    x.spiele(6.5);
    x.befehl("harfe", {"up", "0.6", "0", "0"});
    x.spiele(9);
    ASSERT_TRUE(x.e->abgleichen(2000));
    const std::string z = x.e->zustandCache();
    ASSERT_EQ(z.rfind("{\"v\":1,\"presets\":\"\",\"tracks\":\"M1", 0), 0u) << z;
    EXPECT_NE(z.find(",,,\"}"), std::string::npos) << z; // only track 1

    // The state goes into a fresh insert, which plays the track's notes.
    Einschub y({{"v_folgen", 0}});
    y.e->setzeZustand(z);
    ASSERT_TRUE(warte([&] { return y.e->abgleichen(200) && y.e->zustandCache() == z; }));
    int an = 0;
    SeqTransport t;
    t.laeuft = true;
    t.bpm = 120;
    for (double q = 0; q < 8; q += 1024 * 120.0 / (48000.0 * 60.0)) {
        t.ppq = q;
        juce::MidiBuffer midi;
        y.e->verarbeite(t, true, 1024, midi);
        for (const auto m : midi) {
            const auto msg = m.getMessage();
            if (msg.isNoteOn()) {
                ++an;
                EXPECT_GE(msg.getChannel(), 2);
            }
        }
    }
    EXPECT_GE(an, 4); // two notes per one-bar loop
}

TEST(MumbelEinschub, TwoDevicesHearEachOthersListenerWords)
{
    Einschub a({{"v_folgen", 0}});
    a.e->editorOffen(true);
    Einschub b({{"v_folgen", 0}});
    b.e->editorOffen(true);
    // Each asks a second (of engine time) after its start; the other answers as a listener.
    auto hoerer = [](Einschub& x) {
        x.stehe(); // the editor's picture is fetched with the blocks
        const auto r = x.bilder();
        const auto it = r.find("takt");
        return it != r.end() && it->second.isArray() && it->second.size() == 2 && int(it->second[1]) == 1;
    };
    EXPECT_TRUE(warte([&] { return hoerer(b); }));
    EXPECT_TRUE(warte([&] { return hoerer(a); }));
}
