// The sequencer worker's bus follower and clock relay, against the real
// shared bus (a private name, written by a test writer) and the real
// in-process message channel, with a recording fake engine.
#include "Bus.h"
#include "SeqEinschub.h"
#include "Skalen.h"
#include "Taktfunk.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace qivvst;
using Worte = std::vector<std::string>;

namespace {

// The process id keeps two test runs on one machine from sharing a bus.
const std::string kBusName = "/qivtest_seqfolger_" + std::to_string(::getpid());

// SetUp runs before the first test, so the name is in the environment before an insert exists.
// Unlinking first drops a segment left under the same name by a run that did not reach TearDown.
class Umgebung : public ::testing::Environment {
public:
    void SetUp() override
    {
        ::shm_unlink(kBusName.c_str());
        ::setenv("QIVVST_BUS_NAME", kBusName.c_str(), 1);
    }
    void TearDown() override { ::shm_unlink(kBusName.c_str()); }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object and deletes it.
[[maybe_unused]] const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new Umgebung);

double msJetzt()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Polls f about every 2 ms on the calling thread until it holds or ms have passed. f is tried
// before the clock is looked at, so a condition that already holds returns true without a sleep.
bool warte(const std::function<bool()>& f, int ms = 2000)
{
    const double ende = msJetzt() + ms;
    while (!f()) {
        if (msJetzt() > ende)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One remote message as the engine got it, with the tick position it had
// last been given and the wall time.
struct Fern {
    Worte w;
    long long pos;
    double ms;
};

// The log shared by a test and its engine through a shared_ptr, so that it outlives whichever of
// them goes first. m guards fern; the other fields are atomic and are used without the lock.
struct Protokoll {
    std::mutex m;
    std::vector<Fern> fern;
    // Last tick given by "__pos". It stays -1 until the first one, which marks messages sent
    // before the transport gave a position.
    std::atomic<long long> pos{-1};
    // One-shot switch: the next "fern" call, whatever its word, clears it and stalls the engine
    // for 600 ms. haelt is true during the stall.
    std::atomic<bool> haltErsterPuls{false};
    std::atomic<bool> haelt{false};

    std::vector<Fern> kopie()
    {
        std::lock_guard<std::mutex> l(m);
        return fern;
    }
    // Returns copies of the messages whose first word is kopf, in order of arrival. The lock is
    // held just for the copy, so the engine can go on logging while the test looks at the result.
    std::vector<Fern> mit(const std::string& kopf)
    {
        std::vector<Fern> r;
        for (auto& f : kopie())
            if (f.w.size() > 0 && f.w[0] == kopf)
                r.push_back(f);
        return r;
    }
};

class FolgeMotor : public SeqMotor {
public:
    explicit FolgeMotor(std::shared_ptr<Protokoll> p) : p_(std::move(p)) {}
    bool bereit() const override { return true; }
    std::string letzterFehler() const override { return {}; }
    int jsFehler() const override { return 0; }
    void init() override {}
    void setzeParam(const std::string&, double) override {}
    void setzePreset(int) override {}
    // The worker's calls arrive here. "fern" is logged with the tick of the last "__pos", so a
    // message sent ahead of its own tick's position call carries the tick before. "sende" takes
    // the opposite way and hands its words to nachBus.
    void rufe(const std::string& f, const std::vector<std::string>& a) override
    {
        if (f == "__pos") {
            p_->pos = std::atoll(a[0].c_str());
        } else if (f == "fern") {
            // The stall comes before the lock, so the test can still read the log meanwhile; the
            // message that caused it is logged after the stall.
            if (p_->haltErsterPuls.exchange(false)) {
                p_->haelt = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
                p_->haelt = false;
            }
            std::lock_guard<std::mutex> l(p_->m);
            p_->fern.push_back({a, p_->pos.load(), msJetzt()});
        } else if (f == "sende" && nachBus) {
            std::vector<qivtarn::JsWert> l;
            for (const auto& x : a)
                l.emplace_back(x);
            nachBus(l);
        }
    }
    void setzeTempo(double) override {}
    // Time moves forward at once and no MIDI is made: these tests look at the messages, not at
    // notes.
    void rechneBis(int64_t t) override { jetzt_ = std::max(jetzt_, t); }
    int64_t jetzt() const override { return jetzt_; }
    std::vector<SeqMidi> holeMidi() override { return {}; }
    std::string zustand() const override { return "{\"v\":1,\"presets\":\"\"}"; }
    void setzeZustand(const std::string&) override {}
    std::string js(const char*) const override { return {}; }
    double wert(const std::string&) const override { return 0; }
    std::string werteJson() const override { return "{}"; }
    // Like QIVS with a scale it does not know.
    std::string skalaName(const std::string&) override { return {}; }

private:
    std::shared_ptr<Protokoll> p_;
    int64_t jetzt_ = 0;
};

// The Maestrel side: writes channels of the test bus and keeps their
// heartbeats fresh until told to stop.
class Schreiber {
public:
    // Each channel is published with heartbeat 0 before the thread starts, so a test begins with
    // no sender present, whatever an earlier one left on the bus.
    Schreiber() : raum_(busAbbilden(kBusName.c_str()))
    {
        for (auto& k : privat_)
            std::memset(static_cast<void*>(&k), 0, sizeof k);
        for (int c = 0; c < kBusKanaele; ++c)
            busSchreiben(raum_->kanal[c], privat_[c]); // heartbeat 0: nobody there
        faden_ = std::thread([this] {
            while (!ende_) {
                {
                    // setze changes and publishes the same private copies from the test's thread.
                    // The lock keeps the two threads from writing one channel at the same time.
                    std::lock_guard<std::mutex> l(m_);
                    for (int c = 0; c < kBusKanaele; ++c)
                        if (herz_[c]) {
                            privat_[c].herzschlag = busJetztMs();
                            busSchreiben(raum_->kanal[c], privat_[c]);
                        }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    // The thread is joined first, or it could publish a fresh heartbeat again after the channels
    // were cleared. The mapping is released last because the clearing still writes through it.
    ~Schreiber()
    {
        ende_ = true;
        faden_.join();
        for (auto& k : privat_)
            std::memset(static_cast<void*>(&k), 0, sizeof k);
        for (int c = 0; c < kBusKanaele; ++c)
            busSchreiben(raum_->kanal[c], privat_[c]);
        busFreigeben(raum_);
    }
    // Changes channel c and publishes it with a fresh heartbeat.
    void setze(int c, const std::function<void(BusKanal&)>& f, bool herz = true)
    {
        std::lock_guard<std::mutex> l(m_);
        f(privat_[c]);
        herz_[c] = herz;
        if (herz)
            privat_[c].herzschlag = busJetztMs();
        busSchreiben(raum_->kanal[c], privat_[c]);
    }
    // Leaves the channel as last published. Once this returns the thread does not write the
    // channel again, so a test may change the shared memory by hand.
    void stopHerz(int c)
    {
        std::lock_guard<std::mutex> l(m_);
        herz_[c] = false;
    }
    BusRaum* raum() { return raum_; }

private:
    BusRaum* raum_;
    BusKanal privat_[kBusKanaele];
    bool herz_[kBusKanaele] = {};
    std::mutex m_;
    std::atomic<bool> ende_{false};
    std::thread faden_;
};

// Fills the scale fields of one section and leaves the others, such as start, alone. kDur gives 7
// steps; the first is the root at 0 cents and the period is kept apart from the list.
void skala(BusAbschnitt& a, int grund, const std::vector<float>& cents, float periode = 1200)
{
    a.grundton = grund;
    a.stufen = static_cast<int32_t>(cents.size());
    a.periode = periode;
    for (std::size_t i = 0; i < cents.size(); ++i)
        a.cents[i] = cents[i];
}

const std::vector<float> kDur = {0, 200, 400, 500, 700, 900, 1100};

// Lays eight bytes over the beginning of the base section; bytes must hold at least that many. The
// tests put delays in quarter beats in the first six, so 12 means 3 beats, then a mode byte and
// the check byte 'K'.
void staffelWort(BusKanal& k, std::vector<uint8_t> bytes)
{
    std::memcpy(&k.basis, bytes.data(), 8);
}

// One insert running on the logging engine, with the host's side played by two atomics: folgen
// answers parameter reads and kanal the channel choice. A test changes them while the worker runs.
struct Einschub {
    std::shared_ptr<Protokoll> p = std::make_shared<Protokoll>();
    SeqProfil profil;
    std::unique_ptr<SeqEinschub> e;
    std::atomic<float> folgen{1};
    std::atomic<int> kanal{0};

    // follow: with a "g_folgen" parameter; grund: a script profile.
    explicit Einschub(const std::string& id = "fake", bool grund = false, bool mitFolgen = true,
                      std::function<void(SeqEinschub&)> vorStart = {}, float folgenStart = 1)
    {
        // Set before the worker starts, so a test with following switched off never shows it the
        // value 1.
        folgen = folgenStart;
        profil.id = id;
        profil.name = "FAKE";
        profil.grundSenden = grund;
        if (mitFolgen)
            profil.params = {{"g_folgen", "Follow", "MAIN", 0, 1, 1, true}};
        // The factory keeps its own reference to the log and does not capture this object.
        auto pp = p;
        profil.fabrik = [pp] { return std::make_unique<FolgeMotor>(pp); };
        SeqEinschub::Anbindung a;
        a.paramWert = [this](int) { return folgen.load(); };
        a.kanalWahl = [this] { return kanal.load(); };
        e = std::make_unique<SeqEinschub>(std::move(a), &profil);
        e->bereit(48000);
        // Runs after bereit and before starte, so what it sets, such as a chain position or a host
        // beat, is there when the worker first looks.
        if (vorStart)
            vorStart(*e);
        e->starte();
        // An ASSERT returns from its function and cannot be used in a constructor, hence EXPECT.
        EXPECT_TRUE(e->warteBereit(3000));
    }
    ~Einschub()
    {
        e->beenden(1500);
        // Must happen here: folgen and kanal are declared after e, so without this they would be
        // destroyed first while the insert's callbacks still refer to them.
        e.reset();
    }
    // Feeds blocks back to back at 120 bpm without pacing them. 3000 samples are 0.125 beats, so 0
    // to 6.5 makes 52 blocks. With a loop end of 4, q = 4.5 is sent as beat 0.5.
    void spiele(double vonPpq, double bisPpq, int n = 3000, double schleifeEnde = 0, bool offline = true)
    {
        SeqTransport t;
        t.laeuft = true;
        t.bpm = 120;
        t.schleife = schleifeEnde > 0;
        t.schleifeEnde = schleifeEnde;
        const double schritt = n * 120.0 / (48000.0 * 60.0);
        // The small margin keeps rounding in the summed steps from adding a block that starts at
        // the end itself.
        for (double q = vonPpq; q < bisPpq - 1e-9; q += schritt) {
            t.ppq = schleifeEnde > 0 ? std::fmod(q, schleifeEnde) : q;
            juce::MidiBuffer midi;
            e->verarbeite(t, offline, n, midi);
        }
    }
};

// Builds the full "leiter" message a test expects. Word 5 is the offset, 6 the root note, 7 the
// period, which is the last step, and 8 the number of steps. Seven steps make 9 + 7 + 3 = 19
// words. stufen must not be empty.
Worte leiterWorte(const std::string& id, const std::string& versatz, const std::string& wurzel, const Worte& stufen,
                  const std::string& kanal = "A")
{
    Worte w = {"leiter", id, "0", "3", "1", versatz, wurzel, stufen.back(), std::to_string(stufen.size())};
    w.insert(w.end(), stufen.begin(), stufen.end());
    w.insert(w.end(), {"QIV_Maestrel", "Maestrel_" + kanal, "Maestrel_scale"});
    return w;
}

} // namespace

TEST(SeqFolger, ExactWordsForAQivsLikeAndAScriptEngine)
{
    Schreiber s;
    s.setze(0, [](BusKanal& k) { skala(k.basis, 2, kDur); });
    for (const bool grund : {false, true}) {
        Einschub x("fake", grund);
        ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 1; }));
        // "grund" comes after "leiter", so the wait above can end before it arrives. The pause
        // also gives an unwanted one time to show up in the other case.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const auto f = x.p->kopie();
        ASSERT_GE(f.size(), grund ? 3u : 2u);
        EXPECT_EQ(f[0].w, (Worte{"dirigent", "1990000001", "1", "1", ""}));
        // The root note is 48 plus the key, here 48 + 2 = 50. The steps leave out the 0 of the
        // root and end with the period, so seven scale steps still give seven entries.
        EXPECT_EQ(f[1].w, leiterWorte("1990000001", "0", "50", {"200", "400", "500", "700", "900", "1100", "1200"}));
        if (grund) {
            EXPECT_EQ(f[2].w, (Worte{"grund", "1990000001", "0", "2", "2"}));
        } else {
            EXPECT_TRUE(x.p->mit("grund").empty());
        }
        EXPECT_TRUE(x.e->busLebt());
        EXPECT_EQ(x.e->folgeStufen(), 7);
        EXPECT_EQ(x.e->folgeGrund(), 2);
        EXPECT_FLOAT_EQ(x.e->folgePeriode(), 1200);
        EXPECT_TRUE(x.e->folgeZwoelf());
        // The fake engine's skalaName returns an empty text, so this name cannot have come from
        // the engine.
        EXPECT_EQ(x.e->folgeSkala(), "Major (Ionian)");
    }
}

TEST(SeqFolger, PublishedScaleNamesAndTheTwelveToneFlag)
{
    Schreiber s;
    std::vector<float> edo19, ableton;
    for (int i = 0; i < 19; ++i)
        edo19.push_back(float(i * 1200.0 / 19.0));
    int zeile = -1;
    // Takes the first table row with this prefix rather than a fixed index, so reordering the
    // table does not break the test. The prefix has 8 characters, which substr(8) below cuts off
    // the expected name.
    for (int i = 0; i < kAnzahlSkalen && zeile < 0; ++i)
        if (std::string(kSkalen[i].name).rfind("Ableton/", 0) == 0)
            zeile = i;
    ASSERT_GE(zeile, 0);
    ableton.assign(kSkalen[zeile].cents, kSkalen[zeile].cents + kSkalen[zeile].stufen);
    struct Fall {
        std::vector<float> cents;
        float periode;
        bool zwoelf;
        std::string name;
    };
    // The last row shows that the two results have different tolerances: 200.1 cents still counts
    // as twelve-tone but no longer matches a named scale.
    const std::vector<Fall> faelle = {
        {kDur, 1200, true, "Major (Ionian)"},
        {edo19, 1200, false, "19-step tuning, series i (19-EDO)"},
        {ableton, kSkalen[zeile].periode, false, std::string(kSkalen[zeile].name).substr(8)},
        // A tenth of a cent off every table row: no name.
        {{0, 200.1f, 400, 500, 700, 900, 1100}, 1200, true, ""},
    };
    for (const auto& fall : faelle) {
        // Published before the insert is made, so the first "leiter" it logs already belongs to
        // this row's scale.
        s.setze(0, [&](BusKanal& k) { skala(k.basis, 0, fall.cents, fall.periode); });
        Einschub x;
        ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 1; }));
        EXPECT_EQ(x.e->folgeZwoelf(), fall.zwoelf) << fall.name;
        EXPECT_EQ(x.e->folgeSkala(), fall.name);
        EXPECT_EQ(x.e->folgeStufen(), int(fall.cents.size()));
    }
}

TEST(SeqFolger, FollowOffSendsAndPublishesNothing)
{
    Schreiber s;
    s.setze(0, [](BusKanal& k) { skala(k.basis, 2, kDur); });
    // Follow switched off, and a device without a follow switch.
    Einschub aus("fake", true, true, {}, 0);
    Einschub ohne("fake", true, false);
    // Nothing is expected to arrive, so there is no condition to wait for; the time has to pass
    // before the empty logs mean anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (Einschub* x : {&aus, &ohne}) {
        EXPECT_TRUE(x->p->kopie().empty());
        // The channel is still seen as alive. Following decides just whether its scale is sent and
        // shown, so the getters below give their resting values.
        EXPECT_TRUE(x->e->busLebt());
        EXPECT_EQ(x->e->folgeStufen(), 0);
        EXPECT_EQ(x->e->folgeGrund(), -1);
        EXPECT_FLOAT_EQ(x->e->folgePeriode(), 1200);
        EXPECT_TRUE(x->e->folgeZwoelf());
        EXPECT_EQ(x->e->folgeSkala(), "");
    }
    // Switched on, it follows at once.
    aus.folgen = 1;
    EXPECT_TRUE(warte([&] { return !aus.p->mit("leiter").empty(); }));
}

TEST(SeqFolger, OldHeartbeatWithdrawsOnceAndSwitchingChannelsSendsBothIds)
{
    Schreiber s;
    s.setze(0, [](BusKanal& k) { skala(k.basis, 2, kDur); });
    s.setze(1, [](BusKanal& k) { skala(k.basis, 4, kDur); });
    {
        Einschub x;
        ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 1; }));
        x.kanal = 1;
        ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 2; }));
        const auto f = x.p->kopie();
        // Periodic repeats for the first channel may stand before the change, so the test looks
        // for the first "leiterweg" instead of using a fixed index.
        std::size_t i = 0;
        while (i < f.size() && f[i].w[0] != "leiterweg")
            ++i;
        ASSERT_LT(i + 3, f.size());
        // The old id is withdrawn completely before the new one is introduced. The id is
        // 1990000001 plus the channel index, so channel 1 gives 1990000002, and its key 4 gives
        // root 52.
        EXPECT_EQ(f[i].w, (Worte{"leiterweg", "1990000001"}));
        EXPECT_EQ(f[i + 1].w, (Worte{"weg", "1990000001"}));
        EXPECT_EQ(f[i + 2].w, (Worte{"dirigent", "1990000002", "1", "1", ""}));
        EXPECT_EQ(f[i + 3].w, leiterWorte("1990000002", "0", "52", {"200", "400", "500", "700", "900", "1100", "1200"},
                                          "B"));
    }
    {
        Einschub x;
        ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 1; }));
        // The false keeps the writer thread from renewing the heartbeat, which would undo its age
        // of 1500 ms. Channel 1 goes on beating, so busLebt turning false shows that it speaks of
        // the chosen channel.
        s.setze(0, [](BusKanal& k) { k.herzschlag = busJetztMs() - 1500; }, false);
        ASSERT_TRUE(warte([&] { return !x.e->busLebt(); }));
        // Leaves room for a repeated withdrawal, which the counts of exactly one would reveal.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(x.p->mit("leiterweg").size(), 1u);
        EXPECT_EQ(x.p->mit("weg").size(), 1u);
        EXPECT_EQ(x.e->folgeStufen(), 0);
        EXPECT_EQ(x.e->folgeGrund(), -1);
    }
}

TEST(SeqFolger, OneStepScaleSendsThePeriodOnly)
{
    Schreiber s;
    s.setze(0, [](BusKanal& k) { skala(k.basis, 11, {0}, 1901.955f); });
    Einschub x;
    ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 1; }));
    // With the root left out nothing but the period remains, so the count is 1. 1901.955 has no
    // exact float, and its nearest value prints as 1901.954956 with six decimals.
    EXPECT_EQ(x.p->mit("leiter")[0].w, leiterWorte("1990000001", "0", "59", {"1901.954956"}));
}

TEST(SeqFolger, TornReadKeepsTheOldCopy)
{
    Schreiber s;
    s.setze(0, [](BusKanal& k) { skala(k.basis, 2, kDur); });
    Einschub x;
    ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 1; }));
    // Otherwise the writer thread would publish the channel again within about 100 ms and end the
    // half-written state set up below.
    s.stopHerz(0);
    BusKanal& k = s.raum()->kanal[0];
    // A writer that never finishes: the sequence stays odd while the key changes.
    const int32_t seq = __atomic_load_n(&k.seq, __ATOMIC_ACQUIRE);
    // An odd count marks a write in progress. stopHerz took the writer's lock, so no write was
    // under way when seq was read and seq + 1 is odd.
    __atomic_store_n(&k.seq, seq + 1, __ATOMIC_RELEASE);
    __atomic_store_n(&k.basis.grundton, 4, __ATOMIC_RELEASE);
    __atomic_store_n(&k.herzschlag, busJetztMs(), __ATOMIC_RELEASE);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(x.e->busLebt());
    EXPECT_TRUE(x.p->mit("leiterweg").empty());
    // Repeats of the scale are allowed here, but they must still carry the old root 48 + 2.
    for (const auto& f : x.p->mit("leiter"))
        EXPECT_EQ(f.w[6], "50");
    // The count is even again, which completes the write. The release order makes the key stored
    // before it visible to a reader that sees the new count, and the root becomes 48 + 4 = 52.
    __atomic_store_n(&k.seq, seq + 2, __ATOMIC_RELEASE);
    ASSERT_TRUE(warte([&] {
        const auto l = x.p->mit("leiter");
        return l.back().w[6] == "52";
    }));
}

TEST(SeqFolger, StaggerDelayByRoleAndChainPosition)
{
    Schreiber s;
    // Sections every quarter of a beat; the host stands at beat 15.
    struct Fall {
        std::string id;
        std::vector<uint8_t> wort;
        int kette, pos;
        std::string abschnitt; // section number heard at 15 - D
    };
    // Section numbers count from 1. A melody delay of 12 quarter beats is 3 beats, so beat 12 is
    // heard: 12 / 0.25 + 1 = 49. In the chain rows 8 quarters are 2 beats, spread over 5 devices:
    // position 3 waits 2 * 3 / 4 = 1.5 beats going up and 2 * 1 / 4 = 0.5 going down. A delay that
    // does not apply leaves beat 15, section 61.
    const std::vector<Fall> faelle = {
        {"fake", {4, 8, 12, 16, 20, 24, 0x11, 'K'}, 0, 0, "49"},    // melody: 3 beats
        {"wexen", {4, 8, 12, 16, 20, 24, 0x11, 'K'}, 0, 0, "57"},   // bass: 1 beat
        {"slabbe", {4, 8, 12, 16, 20, 24, 0x11, 'K'}, 0, 0, "37"},  // effects: 6 beats
        {"fake", {8, 0, 0, 0, 0, 0, 0x12, 'K'}, 5, 3, "55"},        // up the chain: 1.5 beats
        {"fake", {8, 0, 0, 0, 0, 0, 0x13, 'K'}, 5, 3, "59"},        // down the chain: 0.5 beats
        {"fake", {8, 0, 0, 0, 0, 0, 0x12, 'K'}, 1, 0, "61"},        // a chain of one
        {"fake", {4, 8, 12, 16, 20, 24, 0x11, 'X'}, 0, 0, "61"},    // no check byte
        {"fake", {4, 8, 12, 16, 20, 24, 0x21, 'K'}, 0, 0, "61"},    // wrong high nibble
    };
    for (const auto& fall : faelle) {
        s.setze(0, [&](BusKanal& k) {
            k.abschnittAnzahl = 64;
            for (int i = 0; i < 64; ++i) {
                k.abschnitte[i].start = i * 0.25;
                skala(k.abschnitte[i], i % 12, kDur);
            }
            skala(k.basis, 0, kDur);
            staffelWort(k, fall.wort);
        });
        // One block with the transport stopped at beat 15, given before the start, so the worker
        // has position and chain place from the outset.
        Einschub x(fall.id, false, true, [&](SeqEinschub& e) {
            e.kettenAnzahl = fall.kette;
            e.kettenPos = fall.pos;
            SeqTransport t;
            t.ppq = 15;
            juce::MidiBuffer midi;
            e.verarbeite(t, false, 256, midi);
        });
        ASSERT_TRUE(warte([&] {
            for (const auto& f : x.p->mit("dirigent"))
                if (f.w[2] == fall.abschnitt)
                    return true;
            return false;
        })) << fall.id << " " << fall.abschnitt << " got " << x.p->mit("dirigent").back().w[2];
        // Word 3 is the total number of sections, whichever of them is being heard.
        EXPECT_EQ(x.p->mit("dirigent").back().w[3], "64");
    }
}

TEST(SeqFolger, SectionChangesAreAnnouncedAheadInTicksOrFourHundredEightieths)
{
    Schreiber s;
    // The second section starts at 4.8 and the melody layer waits half a beat.
    s.setze(0, [](BusKanal& k) {
        k.abschnittAnzahl = 2;
        k.abschnitte[0].start = 0;
        skala(k.abschnitte[0], 0, kDur);
        k.abschnitte[1].start = 4.8;
        skala(k.abschnitte[1], 7, kDur);
        staffelWort(k, {0, 0, 2, 0, 0, 0, 0x11, 'K'});
    });
    // Beat 4.8 plus the half beat is 5.3, or 1017.6 ticks at 192 per beat, taken up to 1018. From
    // position 957 that is 61 ticks. The script profile gets the same distance in 480ths of a
    // beat: 61 * 480 / 192 = 152.5, sent as 153.
    for (const auto& [grund, versatz] : std::vector<std::pair<bool, std::string>>{{false, "61"}, {true, "153"}}) {
        Einschub x("fake", grund);
        ASSERT_TRUE(warte([&] { return !x.p->mit("leiter").empty(); }));
        x.spiele(0, 6.5);
        std::vector<Fern> zweite;
        for (const auto& f : x.p->kopie())
            if (f.w[0] == "dirigent" && f.w[2] == "2")
                zweite.push_back(f);
        ASSERT_FALSE(zweite.empty());
        EXPECT_EQ(zweite[0].pos, 957); // sent at tick 958, before its own position call
        // Once while standing, once at the start of the transport.
        int amStart = 0;
        // Position -1 is the log's starting value, so this counts messages sent before the first
        // "__pos".
        for (const auto& f : x.p->mit("dirigent"))
            amStart += f.pos == -1;
        EXPECT_EQ(amStart, 2);
        const auto l = x.p->mit("leiter");
        bool gefunden = false;
        // Root 55 is 48 + 7, the key of the second section. The position picks the early
        // announcement out of later repeats, which would have other offsets.
        for (const auto& f : l)
            if (f.w[6] == "55" && f.pos == 957) {
                EXPECT_EQ(f.w[5], versatz);
                gefunden = true;
            }
        EXPECT_TRUE(gefunden);
        if (grund) {
            bool g = false;
            for (const auto& f : x.p->mit("grund"))
                if (f.w[3] == "7" && f.pos == 957) {
                    EXPECT_EQ(f.w[2], "153");
                    g = true;
                }
            EXPECT_TRUE(g);
        }
    }
}

TEST(SeqFolger, SameKeyNeighboursAndLoopWrapSendNothingAtTheBorder)
{
    Schreiber s;
    s.setze(0, [](BusKanal& k) {
        k.abschnittAnzahl = 3;
        for (int i = 0; i < 3; ++i)
            k.abschnitte[i].start = 2.0 * i;
        skala(k.abschnitte[0], 0, kDur);
        skala(k.abschnitte[1], 0, kDur);
        skala(k.abschnitte[2], 5, kDur);
    });
    {
        Einschub x;
        ASSERT_TRUE(warte([&] { return !x.p->mit("leiter").empty(); }));
        x.spiele(0, 5);
        std::vector<std::string> folge;
        // Repeats of the same section number are folded together, since the start of the transport
        // and the periodic resend send it again.
        for (const auto& f : x.p->mit("dirigent"))
            if (folge.empty() || folge.back() != f.w[2])
                folge.push_back(f.w[2]);
        // Section 2 has the same key as section 1, so passing beat 2 announces nothing and the
        // next number seen is 3.
        EXPECT_EQ(folge, (std::vector<std::string>{"1", "3"}));
    }
    // The section starts and the key of section 1 stay from the first part, because setze works on
    // the kept copy: section 2 still starts at beat 2 but now has key 5.
    s.setze(0, [](BusKanal& k) {
        k.abschnittAnzahl = 2;
        skala(k.abschnitte[1], 5, kDur);
    });
    {
        // Loop over beats 0..4: near its end the look-ahead wraps to the start.
        Einschub x;
        ASSERT_TRUE(warte([&] { return !x.p->mit("leiter").empty(); }));
        x.spiele(0, 6, 3000, 4);
        std::vector<Fern> wechsel;
        for (const auto& f : x.p->mit("dirigent"))
            if (wechsel.empty() || wechsel.back().w[2] != f.w[2])
                wechsel.push_back(f);
        // The six beats run once through the loop and then up to beat 2 again, where section 2 may
        // be announced a second time; hence at least three changes.
        ASSERT_GE(wechsel.size(), 3u);
        EXPECT_EQ(wechsel[1].w[2], "2");
        // Beat 2 is tick 384, and the announcement leaves with 323 as the last position. The loop
        // ends at tick 768, so 767 below is the last tick before the wrap.
        EXPECT_EQ(wechsel[1].pos, 2 * 192 - 61);
        EXPECT_EQ(wechsel[2].w[2], "1");
        EXPECT_EQ(wechsel[2].pos, 767); // at the wrap itself, not announced ahead
    }
}

TEST(SeqTakt, TwoInsertsExchangeClockWordsAndForeignWordsStayHome)
{
    Einschub a("mumbel", false, false), b("mumbel", false, false);
    // befehl brings the words to the engine's rufe on the worker, which hands them to nachBus;
    // what is relayed reaches the other insert's engine as "fern". "hallo" goes first, so it has
    // had its chance by the time "takthoerer" arrives.
    a.e->befehl("sende", {"hallo", "x", "1"});
    a.e->befehl("sende", {"takthoerer", "x", "7"});
    b.e->befehl("sende", {"puls", "x", "960"});
    ASSERT_TRUE(warte([&] { return !b.p->mit("takthoerer").empty() && !a.p->mit("puls").empty(); }));
    const auto t = b.p->mit("takthoerer")[0].w;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "takthoerer");
    // The sender wrote "x" in this place; the relay has put the connection id there instead.
    EXPECT_EQ(t[1].size(), 10u); // the sender's connection id
    EXPECT_EQ(t[2], "7");
    EXPECT_EQ(a.p->mit("puls")[0].w[2], "960"); // not playing: unchanged
    // Extra time for a stray "hallo" before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(b.p->mit("hallo").empty());
}

TEST(SeqTakt, ProfileDeviceWithoutConnectionPostsNothingAndItsQuestionResends)
{
    Schreiber s;
    s.setze(0, [](BusKanal& k) { skala(k.basis, 2, kDur); });
    std::mutex m;
    std::vector<Worte> gehoert;
    // Declared after the mutex and the list, so it is destroyed before the things its callback
    // uses.
    taktfunk::Anschluss ohr([&](std::vector<std::string>&& w) {
        std::lock_guard<std::mutex> l(m);
        gehoert.push_back(w);
    });
    Einschub x("fake", true);
    ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 1; }));
    const double t0 = x.p->mit("leiter")[0].ms;
    x.e->befehl("sende", {"frage", "x"});
    x.e->befehl("sende", {"puls", "x", "5"});
    ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 2; }));
    // Below 900 ms the second scale cannot be the once-per-second repeat; the "frage" brought it.
    EXPECT_LT(x.p->mit("leiter")[1].ms - t0, 900.0);
    std::lock_guard<std::mutex> l(m);
    EXPECT_TRUE(gehoert.empty());
}

TEST(SeqTakt, InboundQueueHoldsAtMostFourThousand)
{
    Einschub b("mumbel", false, false);
    taktfunk::Anschluss sender([](std::vector<std::string>&&) {});
    b.p->haltErsterPuls = true;
    sender.aus({"puls", "x", "1"});
    // Once the stall has begun, the first message has left the queue and does not count towards
    // its limit. The flood has to be posted within the 600 ms that the engine stands still.
    ASSERT_TRUE(warte([&] { return b.p->haelt.load(); }));
    for (int i = 0; i < 5000; ++i)
        sender.aus({"puls", "x", std::to_string(i)});
    ASSERT_TRUE(warte([&] { return b.p->mit("puls").size() >= 4001; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto p = b.p->mit("puls");
    // The stalled message plus 4000 queued ones. The values 0 to 3999 show that the oldest are
    // kept in order and that what arrives at a full queue is dropped.
    ASSERT_EQ(p.size(), 4001u);
    EXPECT_EQ(p[1].w[2], "0");
    EXPECT_EQ(p.back().w[2], "3999");
}

TEST(SeqTakt, PulseCountLosesTheEnginesLeadAndNeverGoesNegative)
{
    Einschub b("mumbel", false, false);
    taktfunk::Anschluss sender([](std::vector<std::string>&&) {});
    // Three blocks of 4096 samples, sent live and without pacing, so the engine's time runs ahead
    // of the clock by nearly their whole length.
    b.spiele(0, 3 * 4096 * 120.0 / 2880000.0, 4096, 0, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    sender.aus({"puls", "x", "10000"});
    sender.aus({"puls", "x", "5"});
    // None of these is a usable count: not a number, beyond the range of a double, hugely
    // negative, and plain text. Each must still arrive, as "0".
    for (const char* kaputt : {"nan", "1e400", "-1e300", "zehn"})
        sender.aus({"puls", "x", kaputt});
    ASSERT_TRUE(warte([&] { return b.p->mit("puls").size() >= 6; }));
    const auto p = b.p->mit("puls");
    // The engine runs about 3 blocks and 12 ms ahead: at most about 257 480ths.
    const long long r = std::atoll(p[0].w[2].c_str());
    EXPECT_LT(r, 10000);
    // 12288 samples are 256 ms; with 12 ms more that is 268 ms, or 0.536 beats at 120 bpm, about
    // 257 parts of 480. The bound of 262 leaves a little room.
    EXPECT_GE(r, 10000 - 262);
    // A count of 5 is smaller than the lead taken from it, so the result stops at 0.
    EXPECT_EQ(p[1].w[2], "0");
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_EQ(p[i].w[2], "0") << i;
}

TEST(SeqFolger, ResendsWhenTheEditorOpensAndOncePerSecond)
{
    Schreiber s;
    s.setze(0, [](BusKanal& k) { skala(k.basis, 2, kDur); });
    Einschub x;
    ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 1; }));
    const double t0 = x.p->mit("leiter")[0].ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.e->editorOffen(true);
    ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 2; }));
    const double t1 = x.p->mit("leiter")[1].ms;
    // Sooner than the one-second repeat could come, so opening the editor caused it.
    EXPECT_LT(t1 - t0, 500.0);
    ASSERT_TRUE(warte([&] { return x.p->mit("leiter").size() >= 3; }, 2000));
    const double t2 = x.p->mit("leiter")[2].ms;
    // The second is counted from the latest send. Counted from the first one it would end about
    // 900 ms after t1, as the editor opened some 100 ms after t0, and would miss this lower bound.
    EXPECT_GT(t2 - t1, 950.0);
    EXPECT_LT(t2 - t1, 1200.0);
    EXPECT_EQ(x.p->mit("leiter")[2].w, x.p->mit("leiter")[0].w);
}

TEST(SeqFolger, DamagedChannelContentIsFollowedWithoutHarm)
{
    Schreiber s;
    // A fixed seed gives the same damaged bytes in each run, so a failure can be repeated.
    std::mt19937 z(11);
    for (int runde = 0; runde < 6; ++runde) {
        s.setze(0, [&](BusKanal& k) {
            auto* b = reinterpret_cast<uint8_t*>(&k);
            // The first four bytes are left alone. The heartbeat is overwritten too, but setze
            // puts a fresh one in after this function returns, so the channel still counts as
            // alive.
            for (std::size_t i = 4; i < sizeof k; ++i)
                b[i] = uint8_t(z());
            // Rounds 0 to 2 use an arbitrary 32-bit count, which may be negative or huge. Rounds 3
            // to 5 stay within 0 to 64, so that the damaged sections themselves are read.
            k.abschnittAnzahl = runde < 3 ? int32_t(z()) : int32_t(z() % 65);
            if (runde % 2)
                for (auto& a : k.abschnitte)
                    a.start = runde == 1 ? std::nan("") : (z() % 2 ? -1e300 : 1e300);
        });
        Einschub x("fake", true);
        x.spiele(0, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const auto& f : x.p->mit("leiter")) {
            // The shortest message has one step: 9 + 1 + 3 = 13 words. This check must stop the
            // test, since the lines after it read words 5 and 8.
            ASSERT_GE(f.w.size(), 13u);
            const long n = std::atol(f.w[8].c_str());
            EXPECT_GE(n, 1);
            EXPECT_LE(n, 72);
            // The announced count must match the steps really present, or a reader would take the
            // closing names for steps.
            EXPECT_EQ(f.w.size(), std::size_t(9 + n + 3));
            EXPECT_GE(std::atoll(f.w[5].c_str()), 0);
        }
    }
}
