// The Amblet kernel driven directly: note timing and the output delay, the
// bend before each note-on, rebuilds, transport reports, pictures, page
// calls, ignored MIDI, a script that fails to load, and host rates.
#include "Fixtur.h"
#include "dev_amblet_intern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using qivvst::K_amblet;
using qivvst::Kern;

namespace {

// Notes at chosen ticks, page calls that leave their arguments in g_bend,
// and picture texts queued on request.
const char* const kSkript = R"(
var KONFIG = { params: __AMBLET.params.map(function (q) { return q.id; }) };
var __w = {};
function pv(k, d) { return Object.prototype.hasOwnProperty.call(__w, k) ? __w[k] : d; }
function p(id, v) { __w[id] = v; }
function presetListe() { return [{n: "One", b: "first"}, {n: "Two", b: "second"}, {n: "Three", b: "third"}]; }
var modus = "";
function bang() {}
function preset(i) { __w.g_art = i; }
function notifydeleted() {}
function run(x) {}
function tempo(b) {}
function zeit() {}
function msg_int(v) {}
function fern() {}
function aus() { for (var i = 0; i < arguments.length; i++) outlet(0, arguments[i]); }
function pos(t) {
    if (modus === "bei8" && t === 8) aus(0x90, 60, 100);
    if (modus === "viertel" && t % 192 === 0) aus(0x90, 60 + (t / 192) % 12, 100);
    if (modus === "bend" && t === 8) aus(0xE1, 0x55, 0x40, 0x91, 60, 100);
    if (modus === "weit" && t === 8) aus(0xB2, 101, 0, 0xB2, 100, 0, 0xB2, 6, 96, 0xE2, 0x7F, 0x7F, 0x92, 62, 100);
}
function setze(m) { modus = m; }
function waehle() {
    var a = Array.prototype.slice.call(arguments);
    __w.g_bend = a.length === 0 ? 1 : (typeof a[0] === "number" ? a[0] : -100) + (a[1] === "x" ? 10 : 0);
}
var __bq = [];
function bilder() { __bq.push('[{"k":"a"}]', "[]", '[{"k":"b"}]'); }
function haenge() { for (;;) {} }
)";

// The shim's half of the fixture: __startwerte gives each parameter its start value, and
// __bildHole hands out one queued text per call, in the order bilder pushed them, and "[]" once
// the queue is empty.
const char* const kShim = R"(
function __startwerte() { __AMBLET.params.forEach(function (q) { __w[q.id] = q.start; }); }
function __bildHole() { return __bq.length ? __bq.shift() : "[]"; }
)";

// Puts the given script and the shim into the process-wide texts. Text and length belong together,
// so a changed shim must set both. A kernel has to be built after this constructor has run, which
// Geraet gets by deriving from it.
struct Texte : ambletfixtur::MitFixtur {
    explicit Texte(const char* skript = kSkript) : MitFixtur(skript)
    {
        qivtarn::AmbletTexte& t = qivtarn::ambletTexte();
        t.geraeteShim = kShim;
        t.geraeteShimLaenge = std::strlen(kShim);
    }
};

// A kernel on the texts above; blocks are fetched offline, so every
// block waits for the logic thread and timing is exact.
struct Geraet : Texte {
    // With vor at 0 vorbereiten is not called at all, so a test can see the kernel's delay before
    // any block size is known.
    explicit Geraet(double rate = 48000, int vor = 512, const char* skript = kSkript) : Texte(skript)
    {
        k = std::make_unique<K_amblet>();
        k->setzeAbtastrate(rate);
        if (vor > 0) k->vorbereiten(vor);
        k->paramEcho = [this](int i, float v) { echos.push_back({i, v}); };
    }
    // Members die in reverse order, so k, declared first, would outlive echos and ereignisse. The
    // explicit reset ends the kernel while the vector that paramEcho writes to still exists.
    ~Geraet() { k.reset(); }
    struct Ereignis {
        int64_t zeit;
        int status, d1, d2;
    };
    // Blocks of n from the counter on until `bis`; the events with their
    // absolute time.
    void laufe(int64_t bis, int n, bool spielt = true, double tempo = 120)
    {
        // The counter moves in whole blocks and may stop past bis: from 0 to 48000 in blocks of
        // 512 it ends at 48128. The next call goes on from there, and does nothing if bis is
        // already reached.
        while (zaehler < bis) {
            k->setzeTransport4(spielt, tempo, 0, 4);
            Kern::MidiOut aus[256];
            const int m = k->holeMidiBlock(aus, 256, zaehler, n, true);
            for (int i = 0; i < m; ++i) {
                EXPECT_GE(aus[i].versatz, 0);
                EXPECT_LT(aus[i].versatz, n);
                ereignisse.push_back({zaehler + aus[i].versatz, aus[i].status, aus[i].daten1, aus[i].daten2});
            }
            zaehler += n;
        }
    }
    // The first piece of wert is the script function, the others its arguments, parted by the
    // character 1F.
    void ruf(const std::string& wert) { k->extra("ruf", wert); }
    // Waits until the logic thread has served everything queued so far.
    void warte()
    {
        // Calls are logged only while this is on, and it stays on afterwards. The wait works by
        // queueing a call with a new mark, "-1", "-2" and so on, and looking for it in the log, so
        // an earlier wait's entry cannot end it. The call goes to setze and so replaces modus: a
        // test that still needs its notes must not wait this way.
        k->mitschreiben = true;
        const std::string marke = "-" + std::to_string(++wartend);
        ruf("setze\x1F" + marke);
        const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < ende) {
            for (const std::string& s : protokoll())
                if (s == "ruf setze " + marke) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the logic thread did not answer";
    }
    std::vector<std::string> protokoll()
    {
        // The log is copied under the kernel's lock, so callers can loop over the copy while the
        // logic thread goes on writing.
        std::lock_guard<std::mutex> g(k->rahmen.haupt);
        return k->protokoll;
    }
    std::unique_ptr<K_amblet> k;
    int64_t zaehler = 0;
    int wartend = 0;
    std::vector<Ereignis> ereignisse;
    std::vector<std::pair<int, float>> echos;
};

// Keeps the note-ons of all channels, in order of delivery.
std::vector<Geraet::Ereignis> noten(const std::vector<Geraet::Ereignis>& e)
{
    std::vector<Geraet::Ereignis> v;
    for (const auto& x : e)
        if ((x.status & 0xF0) == 0x90) v.push_back(x);
    return v;
}

// The catalogue is built once per process, from the first kernel's texts.
class Katalog : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The texts need to be in place only while kat() builds the catalogue; later kernels in
        // this process share the result.
        Texte t;
        K_amblet::kat();
    }
};
// GoogleTest owns the environment and deletes it. Registering it during static initialisation puts
// SetUp before the first test.
const auto* const kKatalog = ::testing::AddGlobalTestEnvironment(new Katalog);

} // namespace

TEST(AmbletKern, CatalogueAndAnswers)
{
    Geraet g;
    ASSERT_EQ(g.k->anzahlParam(), 2);
    EXPECT_STREQ(g.k->param(0)->id, "g_bend");
    EXPECT_FLOAT_EQ(g.k->param(0)->start, 2.0f);
    EXPECT_FALSE(g.k->ganz(0));
    EXPECT_TRUE(g.k->ganz(1));
    EXPECT_FALSE(g.k->ganz(2));
    // Two parameters exist, so index 2 is the first one outside: ganz answers false and param
    // null.
    EXPECT_EQ(g.k->param(2), nullptr);
    ASSERT_EQ(g.k->anzahlPresets(), 3);
    EXPECT_STREQ(g.k->presetName(1), "Two");
    EXPECT_STREQ(g.k->presetName(-1), "");
    EXPECT_STREQ(g.k->presetName(3), "");
    EXPECT_TRUE(g.k->erzeugtMidi() && g.k->verbrauchtMidi() && g.k->mpe() && g.k->hatFolge());
    float L[4] = {1, 1, 1, 1}, R[4] = {1, 1, 1, 1};
    g.k->rechne(L, R, 4);
    // The buffers start at 1, so the sum would be 2 if rechne left them untouched.
    EXPECT_EQ(L[3] + R[0], 0.0f);
}

TEST(AmbletKern, NotesArriveOneDelayLater)
{
    struct Fall {
        int vor;
        int64_t erwartet;
    };
    // At 120 BPM and 48000 Hz a quarter is 24000 samples or 192 ticks, so one tick is 125 samples
    // and tick 8 lies at 1000. Each expected time is that plus the delay: 1000 + 512, 1000 + 1024
    // and 1000 + 2048.
    for (const Fall f : {Fall{512, 1512}, Fall{0, 2024}, Fall{2048, 3048}}) {
        Geraet g(48000, f.vor);
        EXPECT_EQ(g.k->verzoegerung(), f.vor == 0 ? 1024 : std::max(512, f.vor));
        // The literal is split because b is a hex digit: written in one piece, the escape would
        // swallow it.
        g.ruf("setze\x1F" "bei8");
        g.laufe(4096, 256);
        const auto n = noten(g.ereignisse);
        ASSERT_EQ(n.size(), 1u) << f.vor;
        EXPECT_EQ(n[0].zeit, f.erwartet);
        EXPECT_EQ(n[0].d1, 60);
    }
}

TEST(AmbletKern, BendBeforeEachNoteOn)
{
    struct Fall {
        const char* modus;
        int kanal, d1, d2;
    };
    for (const Fall f : {Fall{"bend", 1, 0x55, 0x40}, Fall{"weit", 2, 0x7F, 0x7F}}) {
        Geraet g;
        g.ruf(std::string("setze\x1F") + f.modus);
        g.laufe(4096, 512);
        // Exactly two events, also for "weit": the three controller messages that set its bend
        // range to 96 semitones are not delivered, only the bend and the note.
        ASSERT_EQ(g.ereignisse.size(), 2u) << f.modus;
        EXPECT_EQ(g.ereignisse[0].status, 0xE0 + f.kanal);
        EXPECT_EQ(g.ereignisse[0].d1, f.d1);
        EXPECT_EQ(g.ereignisse[0].d2, f.d2);
        EXPECT_EQ(g.ereignisse[1].status, 0x90 + f.kanal);
        EXPECT_EQ(g.ereignisse[0].zeit, g.ereignisse[1].zeit);
        EXPECT_EQ(g.ereignisse[1].zeit, 1512);
    }
}

TEST(AmbletKern, TransportReportsRebuildsAndStops)
{
    Geraet g;
    g.k->mitschreiben = true;
    g.laufe(2048, 512, true, 120);
    g.laufe(3072, 512, true, 90);  // tempo change: reported, no alleAus
    g.laufe(4096, 512, false, 90); // stop: alleAus before takt
    // The counter starts again below the computed time: a new engine.
    g.zaehler = 0;
    g.laufe(512, 512, false, 90);
    g.warte();
    std::vector<std::string> p = g.protokoll();
    p.pop_back(); // the wait's own call
    while (!p.empty() && p[0] == "neu") p.erase(p.begin()); // construction and reset
    // Nine blocks give four takt entries, because only a change of tempo, of playing or of the
    // engine is reported. The times are the block starts at which the change was seen.
    const std::vector<std::string> soll = {"takt 0 1 120",   "takt 2048 1 90", "alleAus 3072",
                                           "takt 3072 0 90", "neu",            "takt 0 0 90"};
    EXPECT_EQ(p, soll);
}

TEST(AmbletKern, PicturesJoinInOrder)
{
    Geraet g;
    g.ruf("bilder");
    g.laufe(8192, 1024, false);
    // The three queued texts come out as one array, the empty one leaving no gap or stray comma.
    // Reading takes the pictures away, so the second call finds none; a number other than 0 gives
    // an empty text.
    EXPECT_EQ(g.k->hole(0), "[{\"k\":\"a\"},{\"k\":\"b\"}]");
    EXPECT_EQ(g.k->hole(0), "[]");
    EXPECT_EQ(g.k->hole(1), "");
}

TEST(AmbletKern, PageCallsSplitAtUnitSeparatorAndEcho)
{
    struct Fall {
        std::string wert;
        float bend;
    };
    // waehle tells the cases apart: no argument gives 1, the number 3 with "x" gives 3 + 10, and
    // an empty first piece with "x" gives -100 + 10. The last shows that an empty piece keeps its
    // place as an argument and is not read as the number 0, which would give 10.
    for (const Fall& f : {Fall{"waehle", 1}, Fall{"waehle\x1F" "3\x1Fx", 13}, Fall{"waehle\x1F\x1F" "x", -90}}) {
        Geraet g;
        g.laufe(1024, 512, false);
        g.ruf(f.wert);
        g.warte();
        EXPECT_FLOAT_EQ(g.k->wert(0), f.bend) << f.wert.size();
        bool gemeldet = false;
        // The value must also have been echoed for index 0, not just be readable through wert.
        for (auto [i, v] : g.echos) gemeldet |= i == 0 && v == f.bend;
        EXPECT_TRUE(gemeldet);
    }
    Geraet g;
    g.k->mitschreiben = true;
    // A call without a function name, then a valid name under a key other than "ruf": neither may
    // show up as a call of waehle.
    g.k->extra("ruf", "\x1F" "3");
    g.k->extra("anders", "waehle");
    g.warte();
    for (const std::string& s : g.protokoll()) EXPECT_EQ(s.rfind("ruf waehle", 0), std::string::npos) << s;
}

TEST(AmbletKern, OnlyNotesControlsAndBendsReachTheScript)
{
    Geraet g;
    g.k->mitschreiben = true;
    for (int s : {0xA0, 0xC0, 0x90, 0xD3, 0xB1, 0xE2, 0x80, 0xF8}) g.k->midiEin(100, s, 60, 10);
    g.warte();
    std::vector<std::string> midi;
    for (const std::string& s : g.protokoll())
        if (s.rfind("midi", 0) == 0) midi.push_back(s);
    // 144, 177, 226 and 128 are 0x90, 0xB1, 0xE2 and 0x80: the channel stays in the status and the
    // order is kept, while 0xA0, 0xC0, 0xD3 and 0xF8 are dropped.
    EXPECT_EQ(midi, (std::vector<std::string>{"midi 100 144", "midi 100 177", "midi 100 226", "midi 100 128"}));
    // A preset moves a control; the echo brings it back, clamped presets too.
    g.k->ladePreset(2);
    // The script sets the value on the logic thread, so it can be read only after the wait. Preset
    // 99 ends at 2 as well, the last of the three.
    g.warte();
    EXPECT_FLOAT_EQ(g.k->wert(1), 2.0f);
    g.k->ladePreset(99);
    g.warte();
    EXPECT_FLOAT_EQ(g.k->wert(1), 2.0f);
}

TEST(AmbletKern, AScriptThatFailsLeavesOfflineBlocksEmptyAndQuick)
{
    Geraet g(48000, 512, "throw new Error('kaputt');");
    const auto t0 = std::chrono::steady_clock::now();
    g.ruf("setze\x1F" "bei8");
    g.laufe(48000, 512);
    // These are 94 blocks, so a wait of little more than 21 ms in each would already break the
    // limit.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(g.ereignisse.empty());
}

TEST(AmbletKern, HostRateMapsToEngineTime)
{
    // At 44100 Hz a quarter at 120 BPM is 22050 host samples.
    Geraet g(44100, 512);
    g.ruf("setze\x1F" "viertel");
    g.laufe(44100 * 3, 512);
    const auto n = noten(g.ereignisse);
    ASSERT_GE(n.size(), 5u);
    // 22050 is a whole number, so the gaps must match exactly, with no allowance for rounding.
    for (size_t i = 1; i < n.size(); ++i) EXPECT_EQ(n[i].zeit - n[i - 1].zeit, 22050) << i;
}

TEST(AmbletKern, LongOfflineBlocksKeepExactOffsets)
{
    Geraet g(48000, 512);
    g.ruf("setze\x1F" "viertel");
    g.laufe(4096 * 30, 4096);
    const auto n = noten(g.ereignisse);
    ASSERT_GE(n.size(), 5u);
    // The blocks are eight times the prepared size. The second note, at 24512, falls into the
    // block starting at 20480 with offset 4032, which a block of 512 could not hold.
    for (size_t i = 0; i < n.size(); ++i) EXPECT_EQ(n[i].zeit, int64_t(i) * 24000 + 512) << i;
}

TEST(AmbletKern, RandomOutsideInputNeverBreaksTheKernel)
{
    // Page calls, bus words, MIDI and presets of any shape, with blocks in
    // between; every delivered event stays inside its block.
    Geraet g;
    uint32_t z = 12345;
    auto zufall = [&](uint32_t n) {
        // A generator with a fixed seed, wrapping at 32 bits, so the numbers repeat from run to
        // run. The low bits of such a generator have short periods, hence the shift.
        z = z * 1664525u + 1013904223u;
        return (z >> 8) % n;
    };
    auto wort = [&] {
        std::string w;
        const int n = int(zufall(6));
        // The second set has 15 characters, the separator among them, so one word can split into
        // several arguments.
        for (int i = 0; i < n; ++i) w += char(zufall(2) ? 'a' + zufall(26) : "0123456789.-e\x1F "[zufall(15)]);
        return w;
    };
    // The list holds an empty name and "tu", which the script does not define. Adding haenge would
    // cost the script time limit at each hit.
    const char* namen[] = {"setze", "waehle", "bilder", "preset", "p", "tu", "", "pos", "fern"};
    for (int runde = 0; runde < 300; ++runde) {
        switch (zufall(5)) {
        case 0: g.ruf(std::string(namen[zufall(9)]) + "\x1F" + wort() + "\x1F" + wort()); break;
        case 1: g.k->busEin({wort(), wort(), wort()}); break;
        case 2: g.k->midiEin(g.zaehler, int(zufall(256)), int(zufall(256)), int(zufall(256))); break;
        // Presets run from -5 to 14 and parameter indices from -1 to 2, so both ends are overshot.
        case 3: g.k->ladePreset(int(zufall(20)) - 5); break;
        default: g.k->setzeParam(int(zufall(4)) - 1, float(zufall(1000)) - 500.0f); break;
        }
        // Block lengths run from 1 to 1024; laufe checks each offset against its own block.
        g.laufe(g.zaehler + 512, int(1 + zufall(1024)), zufall(2) == 0, 30.0 + zufall(200));
    }
    // After 300 rounds the logic thread must still answer within the wait's five seconds.
    g.warte();
    EXPECT_EQ(g.k->hole(2), "");
}

// A page call that never ends is cut off by the script time limit: the
// offline blocks after it wait no longer than that, the track plays on,
// and the kernel goes away at once.
TEST(AmbletKern, AnEndlessScriptCallIsCutOff)
{
    // Held by pointer so that the kernel's end can be timed below.
    auto g = std::make_unique<Geraet>();
    g->ruf("setze\x1F" "viertel");
    g->laufe(24000, 512);
    const auto t0 = std::chrono::steady_clock::now();
    g->ruf("haenge");
    g->laufe(48000, 512);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(s, 4.0) << s; // the 1.5 s limit, on a busy machine
    const size_t vorher = noten(g->ereignisse).size();
    g->laufe(48000 * 3, 512);
    const auto n = noten(g->ereignisse);
    // The 96000 samples since the cut-off hold four quarters. Three more notes show that modus
    // survived it, which is why this test never calls warte.
    EXPECT_GE(n.size(), vorher + 3);
    const auto a = std::chrono::steady_clock::now();
    g.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - a, std::chrono::milliseconds(500));
}
