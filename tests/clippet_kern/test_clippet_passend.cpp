// Clippet's key matching against real sample indexes written into temporary
// own and seed folders: the shared holder and its reloads, the pick with its
// refusals and repeat memory, what a pick changes, the folder transposition,
// the scan start, and the key copy while the audio thread rewrites the key.
// The holder lives once per process, so the cases run in this order.
#include "dev_clippet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace qivvst;
namespace feld = ohr::feld;

namespace {

struct Umgebung {
    fs::path wurzel;
    Umgebung()
    {
        char muster[] = "/tmp/clippet_passend_XXXXXX";
        wurzel = mkdtemp(muster);
        // Both variables point into the temporary tree before any index folder is asked for, so
        // per-user paths built from them stay away from the real home.
        setenv("XDG_CONFIG_HOME", (wurzel / "cfg").c_str(), 1);
        setenv("HOME", (wurzel / "home").c_str(), 1);
        fs::create_directories(wurzel / "wav");
    }
    ~Umgebung()
    {
        std::error_code ec;
        fs::remove_all(wurzel, ec);
    }
    std::string wav(const std::string& name) const { return (wurzel / "wav" / name).string(); }
};

// Built on the first call and removed at process exit, so all cases share one tree and later ones
// find the files and indexes of earlier ones. The first test calls it before it creates a
// K_clippet.
Umgebung& umg()
{
    static Umgebung u;
    return u;
}

void schreibeWav(const std::string& pfad)
{
    // 4800 frames are 0.1 s, enough for a readable file and quick to write.
    const uint32_t n = 4800;
    std::ofstream f(pfad, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + 2 * n);
    f.write("WAVEfmt ", 8);
    u32(16), u16(1), u16(1), u32(48000), u32(96000), u16(2), u16(16);
    f.write("data", 4);
    u32(2 * n);
    for (uint32_t i = 0; i < n; ++i) u16(uint16_t(int16_t(8000.0 * std::sin(i * 0.05))));
}

// The common base of both record kinds: zeroed bytes plus defaults, of which schlag() and
// schleife() overwrite what they need.
std::vector<uint8_t> grundSatz()
{
    std::vector<uint8_t> b(ohr::kSatzLaenge, 0);
    // Copies the bytes instead of casting the pointer, since a field offset need not be aligned
    // for a float.
    auto f = [&](int o, float v) { std::memcpy(b.data() + o, &v, 4); };
    b[feld::hist] = 255;
    f(feld::f0, -1), f(feld::stab, 999), f(feld::dauer, 1), f(feld::pegel, -20), f(feld::spitze, -6);
    b[feld::nkey] = 255;
    b[feld::ton] = 255;
    return b;
}

// A percussive one-shot: a drums candidate.
std::vector<uint8_t> schlag()
{
    auto b = grundSatz();
    b[feld::klasse] = 0;
    const float d = 0.3f;
    std::memcpy(b.data() + feld::dauer, &d, 4);
    return b;
}

// A loop keyed by its name, its pitch classes drawn as 8-cent wide partials.
std::vector<uint8_t> schleife(int ton, int modus)
{
    auto b = grundSatz();
    b[feld::klasse] = 2, b[feld::tquelle] = 2, b[feld::ton] = uint8_t(ton), b[feld::tmodus] = uint8_t(modus),
    b[feld::tkonf] = 255;
    // Scale steps in cents above the root. Only modus 2 selects the minor row; any other value
    // gets major.
    const double dur[7] = { 0, 200, 400, 500, 700, 900, 1100 }, moll[7] = { 0, 200, 300, 500, 700, 800, 1000 };
    double hist[240] = {}, grob[24] = {};
    for (double s : modus == 2 ? moll : dur) {
        // Folds each step into one octave: ton 2 with step 1100 gives 1300, which becomes 100
        // cents.
        const double c = std::fmod(ton * 100.0 + s, 1200.0);
        for (int k = 0; k < 240; ++k) {
            double d = std::fmod(std::abs(5.0 * k - c), 1200.0);
            // Distance runs round the octave, not along a line: bin 239 lies at 1195 cents, and
            // against a partial at 0 the 1195 becomes 5.
            d = std::min(d, 1200.0 - d);
            hist[k] += std::exp(-0.5 * (d / 8.0) * (d / 8.0));
        }
        // The coarse histogram has 24 bins of 50 cents, so 100 cents lands in bin 2. The modulo
        // brings a value rounded up to 24 back to bin 0, and seven steps of 1/7 sum to 1.
        grob[int(std::lround(c / 50.0)) % 24] += 1.0 / 7.0;
    }
    const double hoch = *std::max_element(hist, hist + 240);
    // Scaled to the highest bin, so the peak is stored as 255 whatever the partials add up to.
    for (int k = 0; k < 240; ++k) b[size_t(feld::hist + k)] = uint8_t(std::lround(hist[k] / hoch * 255.0));
    for (int k = 0; k < 24; ++k) {
        const float g = float(grob[k]);
        std::memcpy(b.data() + feld::grob + 4 * k, &g, 4);
    }
    return b;
}

void schreibeIndex(const fs::path& ordner, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& liste)
{
    std::vector<ohr::Eintrag> e(liste.size());
    for (size_t i = 0; i < liste.size(); ++i) e[i].pfad = liste[i].first, e[i].satz = liste[i].second;
    std::string fehler;
    // A failed ASSERT returns from this helper only; the calling test carries on after it.
    ASSERT_TRUE(ohr::schreibeIndex(ordner.string(), e, {}, 0.0, fehler)) << fehler;
}

fs::path eigen() { return clippet::eigenerIndexOrdner(); }
fs::path saat() { return clippet::ohrSeedOrdner(); }

// The condition is tried before the clock, so it is tested at least once. False means the time ran
// out.
bool bis(const std::function<bool()>& f, double sek = 20)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sek);
    while (!f()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A forced reload, waited for.
void neuLaden()
{
    auto& h = clippet::halter();
    // The count must be read before the request. State alone could still show the result of an
    // earlier run, so the wait needs both a higher count and a state other than 1.
    const int vor = h.durchlaeufe.load();
    h.laden(true);
    ASSERT_TRUE(bis([&] { return h.durchlaeufe.load() > vor && h.ladeZustand.load() != 1; }));
}

std::unique_ptr<K_clippet> neu()
{
    auto k = macheKern_clippet();
    return std::unique_ptr<K_clippet>(static_cast<K_clippet*>(k.release()));
}

// One matching run, waited for.
std::string passe(K_clippet& k)
{
    k.passendStarten();
    // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
    // returns a string. After a timeout the message may still be that of an unfinished run.
    EXPECT_TRUE(bis([&] { return !k.passendAktiv(); }, 70));
    return k.meldungJetzt();
}

} // namespace

TEST(ClippetPassend, OhneIndexMeldet)
{
    umg();
    auto k = neu();
    // This case depends on neither folder holding an index yet, so it has to come before the ones
    // that write them.
    EXPECT_EQ(passe(*k), "No index yet: add a folder and press Scan");
    EXPECT_EQ(clippet::halter().ladeZustand.load(), 3);
    EXPECT_EQ(k->pfadJetzt(0), "");
}

TEST(ClippetPassend, SeedIndexOhneEigenenUndGeteilt)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> l;
    for (int i = 0; i < 3; ++i) {
        l.push_back({ umg().wav("s" + std::to_string(i) + ".wav"), schlag() });
        schreibeWav(l.back().first);
    }
    schreibeIndex(saat(), l);
    neuLaden();
    auto& h = clippet::halter();
    EXPECT_EQ(h.ladeZustand.load(), 2);
    EXPECT_EQ(h.vonSeed.load(), 1);
    // Holding this copy lets the end of the test compare pointers: both objects picked from the
    // same loaded index, and no pick replaced it.
    const auto gehalten = h.kopie();
    auto a = neu(), b = neu();
    for (auto* k : { a.get(), b.get() }) {
        k->setzeZustand("art schlag\n");
        const std::string m = passe(*k);
        // rfind with position 0 is a prefix test. The picked files are s0.wav to s2.wav, and the
        // message is just the file name.
        EXPECT_EQ(m.rfind("s", 0), 0u) << m;
        EXPECT_EQ(k->passendAnzahl(), 1);
        EXPECT_EQ(fs::path(k->pfadJetzt(0)).filename().string(), m);
    }
    EXPECT_EQ(h.kopie(), gehalten);
}

TEST(ClippetPassend, ErzwungenWaehrendEinesDurchlaufsLaeuftEinMalNach)
{
    auto& h = clippet::halter();
    const int vor = h.durchlaeufe.load();
    h.laden(true);
    h.laden(true);
    ASSERT_TRUE(bis([&] { return h.ladeZustand.load() != 1 && h.durchlaeufe.load() >= vor + 2; }));
    // The wait above ends as soon as two runs are counted. This pause gives a wrongly queued third
    // run time to show before the exact count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(h.durchlaeufe.load(), vor + 2);
    EXPECT_EQ(h.ladeZustand.load(), 2);
}

TEST(ClippetPassend, FehlgeschlagenesNeuladenBehaeltDenIndex)
{
    auto& h = clippet::halter();
    const auto vorher = h.kopie();
    ASSERT_NE(vorher, nullptr);
    fs::create_directories(eigen());
    // Both folders get unreadable data, so neither can serve as a fallback for the other. The
    // holder must then keep the very index object it had, including its seed origin.
    std::ofstream(eigen() / "index.bin") << "kaputt";
    std::ofstream(saat() / "index.bin", std::ios::trunc) << "auch kaputt";
    neuLaden();
    EXPECT_EQ(h.ladeZustand.load(), 2);
    EXPECT_EQ(h.kopie(), vorher);
    EXPECT_EQ(h.vonSeed.load(), 1);
}

// From here on the own index: drums d0..d19, loops in D major, and entries
// whose files cannot be read.
TEST(ClippetPassend, WahlAusDemEigenenIndex)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> l;
    for (int i = 0; i < 20; ++i) {
        l.push_back({ umg().wav("d" + std::to_string(i) + ".wav"), schlag() });
        schreibeWav(l.back().first);
    }
    l.push_back({ umg().wav("loopD.wav"), schleife(2, 1) });
    schreibeWav(l.back().first);
    // Replaces the broken own index left by the previous case. From now on the own folder wins
    // over the seed folder, which still holds garbage.
    schreibeIndex(eigen(), l);
    neuLaden();
    auto& h = clippet::halter();
    ASSERT_EQ(h.vonSeed.load(), 0);
    ASSERT_EQ(h.kopie()->anzahl, 21);

    auto k = neu();
    k->setzeZustand("art schlag\n");
    // Two quick presses: one run. Under the thread sanitizer the new run's
    // thread can be scheduled first and end before the second press.
    k->passendStarten();
    k->passendStarten();
    ASSERT_TRUE(bis([&] { return !k->passendAktiv(); }));
    const int erste = k->passendAnzahl();
#if defined(__SANITIZE_THREAD__)
    EXPECT_GE(erste, 1);
    EXPECT_LE(erste, 2);
#else
    EXPECT_EQ(erste, 1);
#endif

    // No file again among the last 16 picks.
    std::set<std::string> gesehen { k->meldungJetzt() };
    // Fifteen more picks after the first make 16, and all must differ. With 20 drum files there
    // are always at least four left outside the repeat memory.
    for (int i = 1; i < 16; ++i) gesehen.insert(passe(*k));
    EXPECT_EQ(gesehen.size(), 16u);
    EXPECT_EQ(k->passendAnzahl(), erste + 15);
}

TEST(ClippetPassend, StammSlotsGeleertUndDrumsOhneVerschiebung)
{
    auto k = neu();
    k->setzeZustand("art schlag\npfad 0 @start\n");
    ohr::Treffer t;
    // Sets a shift of 3 semitones first, so the 0 expected after the drums pick proves a reset and
    // not just an untouched default.
    t.eintrag = 0, t.cents = 300.0f;
    k->passendAnwenden(t, umg().wav("d0.wav"), 0);
    EXPECT_FLOAT_EQ(k->engineWert("a0_semi"), 3.0f);
    // Gives slot 2 a loaded file for the pick to clear; slot 3 stays empty throughout and must
    // remain so.
    k->laden(2, umg().wav("d1.wav"));
    ASSERT_TRUE(bis([&] { return k->ladeStatus(2) == 2; }));
    const std::string m = passe(*k);
    EXPECT_EQ(m.find(" st)"), std::string::npos) << m;
    EXPECT_FLOAT_EQ(k->engineWert("a0_semi"), 0.0f);
    EXPECT_TRUE(k->echoOffen());
    EXPECT_EQ(k->pfadJetzt(2), "");
    EXPECT_EQ(k->ladeStatus(2), 0);
    EXPECT_EQ(k->pfadJetzt(3), "");
    EXPECT_EQ(k->ladeStatus(3), 0);
}

TEST(ClippetPassend, MeldungUndVerschiebungNachDerWahl)
{
    struct Fall {
        float cents;
        int rolle;
        float semi;
        const char* ende;
    } faelle[] = {
        { -250, 2, -2.5f, "d0.wav (-2 st)" }, { 0, 2, 0, "d0.wav" },      { 300, 0, 3, "d0.wav (+3 st)" },
        { 2600, 2, 24, "d0.wav (+24 st)" },   { -250, 3, 0, "d0.wav" },   { 40, 2, 0.4f, "d0.wav (+0 st)" },
    };
    auto k = neu();
    k->laden(3, umg().wav("d3.wav"));
    for (const auto& f : faelle) {
        ohr::Treffer t;
        t.eintrag = 0, t.cents = f.cents;
        k->passendAnwenden(t, umg().wav("d0.wav"), f.rolle);
        EXPECT_FLOAT_EQ(k->engineWert("a0_semi"), f.semi) << f.cents;
        EXPECT_EQ(k->meldungJetzt(), f.ende);
        EXPECT_EQ(k->pfadJetzt(0), umg().wav("d0.wav"));
        EXPECT_EQ(k->pfadJetzt(3), "");
    }
}

TEST(ClippetPassend, DieLaufendeDateiIstAusgenommen)
{
    // Only one loop: with it in slot 0 nothing else is tonal in D major.
    auto k = neu();
    // Uses the own index of the earlier case, whose only loop is this file. The refused run must
    // leave the path in slot 0 alone.
    k->setzeZustand("art loop\npfad 0 " + umg().wav("loopD.wav") + "\n");
    EXPECT_EQ(passe(*k), "No readable file found");
    EXPECT_EQ(k->pfadJetzt(0), umg().wav("loopD.wav"));
    // "@start" counts as no file: the loop is picked, its key from its own entry.
    k->setzeZustand("art loop\npfad 0 @start\n");
    // The target key comes from the picked loop itself, so there is nothing to shift and the
    // message has no suffix.
    EXPECT_EQ(passe(*k), "loopD.wav");
    EXPECT_EQ(k->pfadJetzt(0), umg().wav("loopD.wav"));
}

TEST(ClippetPassend, UnlesbareDateienWerdenAbgelehnt)
{
    const std::string gross = umg().wav("gross.wav");
    {
        std::ofstream f(gross, std::ios::binary);
    }
    // 512 MiB exactly, set without writing data. The three drum entries then fail in different
    // ways: too large, a directory, and missing.
    fs::resize_file(gross, 536870912);
    fs::create_directories(umg().wav("ordner.wav"));
    schreibeIndex(eigen(), { { gross, schlag() }, { umg().wav("ordner.wav"), schlag() },
                             { umg().wav("fehlt.wav"), schlag() }, { umg().wav("loopD.wav"), schleife(2, 1) } });
    neuLaden();
    auto k = neu();
    k->setzeZustand("art schlag\npfad 0 @start\n");
    // Lets the start set finish loading first, so the run begins from a settled slot 0.
    ASSERT_TRUE(bis([&] { return k->ladeStatus(0) == 2; }));
    EXPECT_EQ(passe(*k), "No readable file found");
    // A run without a result changes nothing: the path, the pick count and the echo state stay as
    // they were.
    EXPECT_EQ(k->pfadJetzt(0), "@start");
    EXPECT_EQ(k->passendAnzahl(), 0);
    EXPECT_FALSE(k->echoOffen());
    // No drum entry at all.
    schreibeIndex(eigen(), { { umg().wav("loopD.wav"), schleife(2, 1) } });
    neuLaden();
    // The message tells the two failures apart: here no entry is of the wanted kind, while above
    // there were candidates but none could be read.
    EXPECT_EQ(passe(*k), "No Drums files match");
    fs::remove(gross);
}

TEST(ClippetPassend, OrdnerVerschiebungAusDemIndex)
{
    auto k = neu();
    const std::string loop = umg().wav("loopD.wav");
    EXPECT_EQ(k->ordnerSemi(loop, 0), 0.0); // no key yet
    int n = 0;
    // durCents stores the number of steps in n, which must be filled before setzeTonart reads it
    // on the next line.
    const float* dur = durCents(n);
    k->setzeTonart(60, dur, n, 1200.0f, 440.0);
    ohr::Ziel ziel;
    ASSERT_TRUE(k->maestrelZiel(ziel));
    EXPECT_EQ(ziel.stufen, (std::vector<double> { 0, 200, 400, 500, 700, 900, 1100 }));
    double cents = 0;
    // Entry 0 is loopD.wav, because the previous case left an index with that one entry. The
    // expected shift is worked out directly from the index and compared with what ordnerSemi
    // returns.
    ASSERT_TRUE(clippet::halter().kopie()->verschiebung(0, 6, ziel, cents));
    EXPECT_DOUBLE_EQ(k->ordnerSemi(loop, 0), std::clamp(cents / 100.0, -24.0, 24.0));
    // Without this the comparison above could pass with 0 on both sides.
    EXPECT_NE(cents, 0.0);
    EXPECT_EQ(k->ordnerSemi(loop, 1), 0.0);                      // drums slot
    EXPECT_EQ(k->ordnerSemi(umg().wav("d0.wav"), 0), 0.0);        // not in the index
    double bass = 0;
    const bool mitBass = clippet::halter().kopie()->verschiebung(0, 0, ziel, bass);
    // Slot 2 is checked with role 0, unlike slot 0 with role 6. If the index finds no shift for
    // that role, ordnerSemi must give 0.
    EXPECT_DOUBLE_EQ(k->ordnerSemi(loop, 2), mitBass ? std::clamp(bass / 100.0, -24.0, 24.0) : 0.0);
    // A key without steps counts as none.
    k->setzeTonart(60, dur, 0, 1200.0f, 440.0);
    EXPECT_FALSE(k->maestrelZiel(ziel));
}

TEST(ClippetPassend, ScanStart)
{
    auto k = neu();
    k->scannerRef().hintergrund = false;
    // The availability check is a replaceable function, so both answers can be tested on any
    // platform.
    k->scanVerfuegbar = [] { return false; };
    k->scanStarten();
    EXPECT_EQ(k->scannerRef().stand.meldung(), "Scanning is available on macOS only");
    k->scanVerfuegbar = [] { return true; };
    k->scanStarten();
    EXPECT_EQ(k->scannerRef().stand.meldung(), "Add a folder first");

    fs::create_directories(umg().wurzel / "scan");
    const std::string datei = (umg().wurzel / "scan" / "ton.wav").string();
    schreibeWav(datei);
    k->setzeZustand("scanordner " + (umg().wurzel / "scan").string() + "\n");
    auto& h = clippet::halter();
    const int vor = h.durchlaeufe.load();
    // No reload is requested here: the finished scan has to make the holder load the new own
    // index, which the higher run count shows.
    k->scanStarten();
    ASSERT_TRUE(bis([&] { return h.durchlaeufe.load() > vor && h.ladeZustand.load() != 1; }, 120));
    const auto idx = h.kopie();
    ASSERT_NE(idx, nullptr);
    EXPECT_EQ(h.vonSeed.load(), 0);
    // The index is searched by full path, and a result of 0 or more means the scanned file was
    // found.
    EXPECT_GE(idx->indexVonPfad(datei), 0);
}

TEST(ClippetPassend, TonartKopieWaehrendDesSchreibens)
{
    auto k = neu();
    // The scales differ in the third and seventh step, 400 against 300 and 1100 against 1000, so a
    // copy mixing two writes would equal neither a nor b.
    const float dur[7] = { 0, 200, 400, 500, 700, 900, 1100 }, dorisch[7] = { 0, 200, 300, 500, 700, 900, 1000 };
    const std::vector<double> a(dur, dur + 7), b(dorisch, dorisch + 7);
    std::atomic<bool> fertig { false };
    std::atomic<int> gelesen { 0 };
    // The writer goes on until the reader has taken copies while it wrote:
    // on a busy machine the reader may first run after a fixed count of writes.
    std::thread audio([&] {
        const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // At least 200000 writes, then more until 100 copies were read. The 60 s limit ends the
        // thread even if the reader never gets that far.
        for (int i = 0; i < 200000 || (gelesen.load() < 100 && std::chrono::steady_clock::now() < bis); ++i)
            k->setzeTonart(60, (i & 1) ? dorisch : dur, 7, 1200.0f, 440.0);
        fertig.store(true);
    });
    while (!fertig.load()) {
        ohr::Ziel z;
        // No key is available before the first write, so a false result is skipped and not counted
        // as a read.
        if (!k->maestrelZiel(z)) continue;
        ++gelesen;
        ASSERT_TRUE(z.stufen == a || z.stufen == b);
        ASSERT_EQ(z.grundton, 60.0);
    }
    // The thread uses k and the local arrays by reference, so it must end before they go out of
    // scope.
    audio.join();
    EXPECT_GE(gelesen.load(), 100);
}
