// The Clippet loader on real files in a temporary folder: load states, the
// start set, stale requests, a new full mix clearing its stems, the re-check
// of a file that appears later or fails, replaced files kept alive a while,
// and teardown during a decode.
#include "dev_clippet.h"
#include "dev_clippet_start.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using qivvst::K_clippet;

namespace {

// Takes over what the factory made under the concrete type, so the tests can reach K_clippet's own
// methods. The static cast checks nothing at run time and holds only as long as the factory really
// builds a K_clippet.
std::unique_ptr<K_clippet> neu()
{
    auto k = qivvst::macheKern_clippet();
    return std::unique_ptr<K_clippet>(static_cast<K_clippet*>(k.release()));
}

// Each test declares its folder before its K_clippet. Locals are destroyed in reverse order, so
// the loader is gone before the files are removed.
struct Ordner {
    fs::path wurzel;
    Ordner()
    {
        char muster[] = "/tmp/clippet_lader_XXXXXX";
        // mkdtemp overwrites the six X in place and creates the directory, so the pattern must be
        // a writable array, not a pointer to a literal.
        wurzel = mkdtemp(muster);
    }
    ~Ordner()
    {
        // With an error code passed in, remove_all reports filesystem errors there instead of
        // throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(wurzel, ec);
    }
    std::string operator/(const char* name) const { return (wurzel / name).string(); }
};

// A 16-bit mono WAV of the given length at 48 kHz.
void schreibeWav(const std::string& pfad, double sekunden)
{
    // Mono, so n counts frames of two bytes each: 1.5 s gives 72000 frames and 144000 data bytes.
    const uint32_t n = uint32_t(sekunden * 48000);
    std::ofstream f(pfad, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make the 36.
    u32(36 + 2 * n);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(48000);
    u32(96000);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(2 * n);
    for (uint32_t i = 0; i < n; ++i) u16(uint16_t(int16_t(8000.0 * std::sin(i * 0.05))));
}

// Polls until the state is no longer 1 and returns whatever it is then. On timeout that is still
// 1, which fails the caller's comparison. It relies on laden() having left the previous state
// before it returns.
int warte(K_clippet& k, int slot, double sekunden = 10)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sekunden);
    while (k.ladeStatus(slot) == 1 && std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return k.ladeStatus(slot);
}

TEST(ClippetLader, ZustaendeJeDatei)
{
    Ordner o;
    schreibeWav(o / "gut.wav", 1.5);
    {
        std::ofstream f(o / "kaputt.wav", std::ios::binary);
        f << "RIFF\x10\0\0\0WAVEdata nothing useful here";
    }
    {
        std::ofstream f(o / "riesig.wav", std::ios::binary);
    }
    // Growing the empty file gives it 600,000,000 bytes without writing any samples.
    fs::resize_file(o / "riesig.wav", uint64_t(600) * 1000 * 1000);
    fs::create_directory(o / "verz");
    struct Fall {
        std::string pfad;
        int stand;
        float sekunden;
    };
    // Missing files and directories share state 3, while content that cannot be decoded gives 4
    // and excessive size 5.
    const Fall faelle[] = {
        { o / "gut.wav", 2, 1.5f }, { "@start", 2, 8.0f },      { o / "verz", 3, 0.0f },
        { o / "fehlt.wav", 3, 0.0f }, { o / "riesig.wav", 5, 0.0f }, { o / "kaputt.wav", 4, 0.0f },
        { "", 0, 0.0f },
    };
    auto k = neu();
    for (const Fall& f : faelle) {
        // Every case starts from a loaded 1.5 s file, so an expected length of 0 also proves that
        // the earlier length was cleared.
        k->laden(0, o / "gut.wav");
        ASSERT_EQ(warte(*k, 0), 2);
        k->laden(0, f.pfad);
        EXPECT_EQ(warte(*k, 0), f.stand) << f.pfad;
        // An empty path reads 0 from the moment it is queued; give the loader its turn.
        if (f.pfad.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_NEAR(k->ladeSekunden(0), f.sekunden, 1e-4) << f.pfad;
    }
    // Slots past the five stems take the start set's files in turn: slot 7 plays file 2 itself.
    k->laden(7, "@start");
    EXPECT_EQ(warte(*k, 7), 2);
    EXPECT_NEAR(k->ladeSekunden(7), 8.0f, 1e-4);
    // Comparing addresses shows that the slot refers to the start set's own object, not to an
    // equal copy.
    EXPECT_EQ(k->dateiVon(7).lock().get(), &qivvst::clippet::startSatz()->datei[2]);
}

TEST(ClippetLader, KaputteDateiHoechstensDreimalNeuVersucht)
{
    Ordner o;
    {
        std::ofstream f(o / "kaputt.wav", std::ios::binary);
        f << "RIFF\x10\0\0\0WAVEdata nothing useful here";
    }
    auto k = neu();
    k->setzePruefAbstand(0); // a re-check in every quiet second of the loader
    k->laden(3, o / "kaputt.wav");
    ASSERT_EQ(warte(*k, 3), 4);
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (k->dekodiert(3) < 4 && std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(k->dekodiert(3), 4) << "the first decode and three retries";
    // Mended now, but the retries are spent: it stays unreadable until asked for again.
    schreibeWav(o / "kaputt.wav", 0.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    // The decode counter is checked beside the state, because a further failed attempt would also
    // leave the state at 4.
    EXPECT_EQ(k->dekodiert(3), 4);
    EXPECT_EQ(k->ladeStatus(3), 4);
    k->laden(3, o / "kaputt.wav");
    EXPECT_EQ(warte(*k, 3), 2);
}

TEST(ClippetLader, ErsetzteDateiLebtVierSekunden)
{
    Ordner o;
    schreibeWav(o / "alt.wav", 0.5);
    schreibeWav(o / "neu.wav", 0.25);
    auto k = neu();
    k->laden(1, o / "alt.wav");
    ASSERT_EQ(warte(*k, 1), 2);
    // This is a weak reference, so the test itself does not prolong the life of the old file.
    const auto alt = k->dateiVon(1);
    ASSERT_FALSE(alt.expired());
    k->laden(1, o / "neu.wav");
    ASSERT_EQ(warte(*k, 1), 2);
    // The clock starts only once polling has seen the new file loaded, slightly after the swap.
    // The lower bound therefore sits just under four seconds.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(k->dateiVon(1).lock(), alt.lock());
    while (!alt.expired() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(8))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double lebte = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(alt.expired()) << "a replaced file is let go in the end";
    EXPECT_GE(lebte, 3.95);
    EXPECT_LE(lebte, 6.5);
}

TEST(ClippetLader, NurDieLetzteAnfrageErscheint)
{
    Ordner o;
    schreibeWav(o / "lang.wav", 30.0);
    schreibeWav(o / "kurz.wav", 0.5);
    auto k = neu();
    k->laden(0, o / "lang.wav");
    k->laden(0, o / "kurz.wav");
    EXPECT_EQ(warte(*k, 0), 2);
    EXPECT_NEAR(k->ladeSekunden(0), 0.5f, 1e-4);
    // Leaves time for a late result of the 30 s file to show up; it must not replace the short
    // one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NEAR(k->ladeSekunden(0), 0.5f, 1e-4);
}

TEST(ClippetLader, NeuerMixLeertDieStems)
{
    Ordner o;
    schreibeWav(o / "mix.wav", 1.0);
    auto k = neu();
    for (int s = 1; s <= 4; ++s) k->ordnerLaden(s, "@start");
    for (int s = 1; s <= 4; ++s) ASSERT_EQ(warte(*k, s), 2);
    EXPECT_TRUE(k->echoOffen());
    // Only slot 0 is asked for here; slots 1 to 4 must drop from 2 to 0 as a side effect.
    k->ordnerLaden(0, o / "mix.wav");
    EXPECT_EQ(warte(*k, 0), 2);
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(warte(*k, s), 0) << s;
        EXPECT_EQ(k->ladeSekunden(s), 0.0f);
    }
}

TEST(ClippetLader, SpaeterAngelegteDateiWirdNachgeladen)
{
    Ordner o;
    auto k = neu();
    k->laden(2, o / "spaeter.wav");
    EXPECT_EQ(warte(*k, 2), 3);
    schreibeWav(o / "spaeter.wav", 0.25);
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    // warte() would return at once on state 3, so this loop waits for 2 itself. No second laden()
    // is made: only the loader's own re-check can bring the file in.
    while (k->ladeStatus(2) != 2 && std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(k->ladeStatus(2), 2);
    EXPECT_NEAR(k->ladeSekunden(2), 0.25f, 1e-4);
}

TEST(ClippetLader, AbbauWaehrendDesDekodierens)
{
    Ordner o;
    schreibeWav(o / "lang.wav", 60.0);
    for (int i = 0; i < 3; ++i) {
        auto k = neu();
        k->laden(0, o / "lang.wav");
        // Waits of 0, 5 and 10 ms put the teardown at different points of the load. There is no
        // expectation: the test passes if each destructor returns without a crash or hang.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * i));
    }
}

} // namespace
