// The Clippet engine's state text, its display block and every factory
// preset rendered.
#include "ClippetImpl.h"
#include "Pruefling.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using cltest::Lauf;
using cltest::Puffer;

TEST(ClippetZustand, SchreibenUndLesen)
{
    auto e = qivtarn::macheClippetInstrument();
    Puffer a(cltest::sinus(4800, 200)), b(cltest::sinus(4800, 300)), leer(cltest::sinus(4800, 100));
    a.p.name = "/daten/ein lied.wav";
    b.p.name = "/daten/bass.flac";
    e->setzePuffer(0, &a.p);
    e->setzePuffer(7, &b.p);
    e->setzePuffer(3, &leer.p); // empty path text: no line
    e->setzeAuswahlStufe(1, 3);
    e->setzeAuswahlStufe(3, 7);
    // The two buffers were set in slot order 0, 7 and the selections only for zones 1 and 3, so
    // the untouched zones print 0. The path with a blank in it is written as it is, without
    // quoting.
    EXPECT_EQ(e->zustand(), "clippet1\nsel 0 3 0 7\npfad 0 /daten/ein lied.wav\npfad 7 /daten/bass.flac\n");

    // Each row gives the text, the four zone selections expected after it, and the one slot that
    // should hold a path, with -1 for none. Numbers are clamped to 0..7, so 9 becomes 7 and -2
    // becomes 0, and a missing fourth number leaves that zone at 0. A number too long for an int
    // voids its whole line: the 1 in front of it is not taken over either.
    const struct {
        const char* text;
        int sel[4];
        int slot;
        const char* pfad;
    } faelle[] = {
        {"clippet1\nsel 9 -2 3\n", {7, 0, 3, 0}, -1, ""},
        {"clippet1\nsel 1 2 3 4\npfad 5 /a b/c d.wav\n", {1, 2, 3, 4}, 5, "/a b/c d.wav"},
        {"clippet1\npfad 19 x", {0, 0, 0, 0}, 19, "x"},                        // no closing newline
        {"clippet1\nsel 2 2 2 2\nsel \npfad 25 /x\n", {2, 2, 2, 2}, -1, ""},   // no number: unchanged
        {"clippet1\npfad -1 /x\npfad 3\n", {0, 0, 0, 0}, -1, ""},              // negative; no second blank
        {"clippet1\npfad 123456789012345678901234567890 /x\n", {0, 0, 0, 0}, -1, ""},
        {"clippet1\nsel 1 99999999999999999999 2\n", {0, 0, 0, 0}, -1, ""},   // too long for an int
        {"sel 5 5 5 5\n", {0, 0, 0, 0}, -1, ""},                               // the first line is the header
    };
    // A new engine per row, so a row that expects zeros cannot see selections or paths of the row
    // before.
    for (const auto& f : faelle) {
        auto g = qivtarn::macheClippetInstrument();
        g->setzeZustand(f.text);
        for (int z = 0; z < 4; ++z) {
            std::string ist = g->zustand();
            // Position 9 is the first character after the header "clippet1" and its newline; the
            // comparison ends before the next newline and so ignores any path lines.
            EXPECT_EQ(ist.substr(9, ist.find('\n', 9) - 9),
                      "sel " + std::to_string(f.sel[0]) + " " + std::to_string(f.sel[1]) + " " +
                          std::to_string(f.sel[2]) + " " + std::to_string(f.sel[3]))
                << f.text;
        }
        // All 20 slots are read, so a path with slot 25 or -1 would also be noticed if it landed
        // in some other slot.
        for (int s = 0; s < 20; ++s) EXPECT_EQ(g->zustandPfad(s), s == f.slot ? f.pfad : "") << f.text << s;
    }
    // A later text clears the earlier paths.
    e->setzeZustand("clippet1\npfad 2 /p\n");
    EXPECT_EQ(e->zustandPfad(2), "/p");
    e->setzeZustand("clippet1\n");
    EXPECT_EQ(e->zustandPfad(2), "");
}

TEST(ClippetZustand, ZufallsTexteSindHarmlos)
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    const std::string teile[] = {"sel ", "pfad ", "\n", " ", "-", "7", "19", "20", "0", "99999999999", "x", "\t"};
    // One engine takes all 3000 texts, so each text also meets the state left by those before it.
    auto e = qivtarn::macheClippetInstrument();
    for (int k = 0; k < 3000; ++k) {
        std::string t = "clippet1\n";
        const int n = int(rng() % 20);
        // Three picks in four are pieces of the real format, which gets the text past the first
        // checks of the reader; the rest are single bytes of any value, including zero.
        for (int i = 0; i < n; ++i)
            t += rng() % 4 ? teile[rng() % 12] : std::string(1, char(rng() % 256));
        e->setzeZustand(t);
        // A path is part of the text it came from and cannot be longer than it.
        for (int s = 0; s < 20; ++s) ASSERT_LE(e->zustandPfad(s).size(), t.size());
        const std::string z = e->zustand();
        ASSERT_EQ(z.compare(0, 13, "clippet1\nsel "), 0);
    }
}

namespace {

// The block has 12 header values, then for each of four zones 72 fixed values and m columns. With
// m = 400 zone 2 starts at 12 + 2 * 472 = 956 and the whole block is 1900 long; with m = 0 it is
// 300.
int zoneStart(int z, int m) { return 12 + z * (72 + m); }

} // namespace

TEST(ClippetAnzeige, GroessenUndKopf)
{
    auto e = qivtarn::macheClippetInstrument();
    std::vector<float> buf(2000, 7.0f);
    // One value less than the smallest block of 12 + 4 * 72 = 300 must return 0 and leave the
    // buffer untouched, which the filler 7 shows.
    EXPECT_EQ(e->anzeigeDaten(buf.data(), 299), 0);
    for (float x : buf) ASSERT_EQ(x, 7.0f);
    EXPECT_EQ(e->anzeigeDaten(buf.data(), 300), 300);
    EXPECT_EQ(buf[4], 0.0f); // no columns
    EXPECT_EQ(buf[300], 7.0f);
    EXPECT_EQ(e->anzeigeDaten(buf.data(), 1900), 1900);
    EXPECT_EQ(buf[4], 400.0f);
    EXPECT_EQ(buf[1900], 7.0f);
    // More room does not give more columns: 400 per zone is the limit.
    EXPECT_EQ(e->anzeigeDaten(buf.data(), 5000), 1900);
    // Entry 4 is the column count, entry 6 the tempo and entry 7 the lane's step counted from 1.
    const float kopf[12] = {1, 0, 0, 0, 400, 32, 120, 1, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(buf[size_t(i)], kopf[i]) << i;
    // No buffer: every zone block starts 0, 0 and holds no analysis.
    for (int z = 0; z < 4; ++z) {
        const int a = zoneStart(z, 400);
        EXPECT_EQ(buf[size_t(a)], 0.0f);
        EXPECT_EQ(buf[size_t(a + 1)], 0.0f);
        for (int i = 16; i < 72 + 400; ++i) ASSERT_EQ(buf[size_t(a + i)], 0.0f) << z << " " << i;
    }
}

TEST(ClippetAnzeige, SpaltenUndSchlaege)
{
    // 12 s with 45 clicks 250 ms apart; a 1 s tone in zone C.
    std::vector<int64_t> orte;
    // The last click starts at 4800 + 44 * 12000 = 532800, inside the 576000 frames. 45 onsets are
    // more than the 32 a zone block can show.
    for (int k = 0; k < 45; ++k) orte.push_back(4800 + k * 12000);
    Puffer datei(cltest::klicks(48000 * 12, orte));
    Puffer kurz(cltest::sinus(48000, 300));
    Puffer stem(cltest::sinus(4800, 100));
    auto e = qivtarn::macheClippetInstrument();
    e->setzePuffer(0, &datei.p);
    e->setzePuffer(10, &kurz.p);
    e->setzePuffer(7, &stem.p); // zone B's bass stem
    const auto* impl = dynamic_cast<qivtarn::ClippetImpl*>(e.get());
    ASSERT_NE(impl, nullptr);
    const auto* rec = impl->analyse(0);
    ASSERT_EQ(rec->schlaege.size(), 45u);
    ASSERT_EQ(rec->spalten.size(), 400u);
    ASSERT_EQ(impl->analyse(2)->spalten.size(), 200u);
    std::vector<float> buf(1900);
    ASSERT_EQ(e->anzeigeDaten(buf.data(), 1900), 1900);
    for (int z = 0; z < 4; ++z) {
        const int a = zoneStart(z, 400);
        // Zones without a file of their own describe zone A's.
        const auto* d = impl->analyse(z == 2 ? 2 : 0);
        EXPECT_EQ(buf[size_t(a)], 1.0f) << z;
        EXPECT_FLOAT_EQ(buf[size_t(a + 1)], z == 2 ? 1.0f : 12.0f) << z;
        EXPECT_EQ(buf[size_t(a + 5)], float(d->schlaege.size())) << z;
        EXPECT_EQ(buf[size_t(a + 15)], z == 1 ? 2.0f : 0.0f) << z;
        // Three rows of eight positions lie one after the other: k = 9 is orte[1][1].
        for (int k = 0; k < 24; ++k) EXPECT_EQ(buf[size_t(a + 16 + k)], float(d->orte[k / 8][k % 8])) << z << k;
        const int n = int(d->schlaege.size());
        for (int j = 0; j < 32; ++j) {
            float soll = 0.0f;
            if (j < n) {
                // Up to 32 onsets are shown as they are. More are thinned evenly: with 45, j = 3
                // gives 135 / 32 = 4, so onset 3 is skipped.
                const int idx = n <= 32 ? j : j * n / 32;
                const double x = double(d->schlaege[size_t(idx)]) * d->rahmenMs / d->dateiMs;
                // Onsets are shown as a fraction of the file, rounded to four decimals: frame 20
                // of 5 ms in 12000 ms is 0.00833 and shows as 0.0083.
                soll = float(std::floor(x * 10000.0 + 0.5) / 10000.0);
            }
            EXPECT_EQ(buf[size_t(a + 40 + j)], soll) << z << " " << j;
        }
        const size_t c = d->spalten.size();
        // Zone C's record has only 200 columns, so its second half must be filled with zeros.
        for (size_t j = 0; j < 400; ++j) ASSERT_EQ(buf[size_t(a + 72) + j], j < c ? d->spalten[j] : 0.0f) << z << j;
    }
    // 45 onsets show 0, 1, 2, 4, 5, 7 ... of the record.
    const double rahmen = rec->rahmenMs / rec->dateiMs;
    const int idx[6] = {0, 1, 2, 4, 5, 7};
    for (int j = 0; j < 6; ++j)
        EXPECT_NEAR(buf[size_t(12 + 40 + j)], rec->schlaege[size_t(idx[j])] * rahmen, 1e-4) << j;
    // Single-zone mode: only zone A describes a file.
    e->setzeEinSpur(true);
    e->anzeigeDaten(buf.data(), 1900);
    EXPECT_EQ(buf[size_t(zoneStart(0, 400))], 1.0f);
    for (int z = 1; z < 4; ++z) EXPECT_EQ(buf[size_t(zoneStart(z, 400))], 0.0f);
    // Fewer display columns than record columns: each is the largest of its range.
    const int n = 12 + 4 * (72 + 50);
    ASSERT_EQ(e->anzeigeDaten(buf.data(), n), 300 + 4 * 50);
    std::vector<float> voll(1900);
    e->anzeigeDaten(voll.data(), 1900);
    for (int j = 0; j < 50; ++j) {
        float gross = 0;
        // 400 columns go into 50, eight each: display column 1 covers 8..15. Zone A starts at 12
        // for any column count, so both buffers use the same offset.
        for (int k = j * 8; k < j * 8 + 8; ++k) gross = std::max(gross, voll[size_t(12 + 72 + k)]);
        EXPECT_EQ(buf[size_t(12 + 72 + j)], gross) << j;
    }
}

TEST(ClippetAnzeige, LaufenUndStoppen)
{
    Lauf l;
    Puffer datei(cltest::sinus(96000, 220));
    l.e->setzePuffer(0, &datei.p);
    l.setze("m_dest", 1);
    l.setze("m_s1", 30);
    l.setze("m_s2", -20);
    l.e->setzeTransport(100, true);
    // Samples per tick at 192 ticks a beat: 48000 * 60 / (100 * 192) = 150, so 200 ticks are 30000
    // frames.
    const double periode = 2880000.0 / (100.0 * 192.0);
    l.rendere(int64_t(periode * 200), 128); // into tick 200, the lane on its second step
    std::vector<float> buf(1900);
    l.e->anzeigeDaten(buf.data(), 1900);
    EXPECT_EQ(buf[1], 1.0f);
    EXPECT_NEAR(buf[2], 199.0, 1.0);
    EXPECT_EQ(buf[3], -20.0f);
    EXPECT_EQ(buf[6], 100.0f);
    EXPECT_EQ(buf[7], 2.0f);
    EXPECT_GE(buf[12 + 3], 1.0f); // a stage is playing
    EXPECT_GE(buf[12 + 6], 1.0f); // and has triggered
    EXPECT_EQ(buf[12 + 12], 1.0f);
    l.e->setzeTransport(100, false);
    l.rendere(256);
    l.e->anzeigeDaten(buf.data(), 1900);
    EXPECT_EQ(buf[1], 0.0f);
    EXPECT_EQ(buf[2], 0.0f);
    EXPECT_EQ(buf[3], -20.0f); // the lane keeps its last value
    EXPECT_EQ(buf[12 + 3], 0.0f);
    // No stage plays after the stop; index 4 lies past the four zones and also reads -1.
    EXPECT_EQ(l.e->stufe(0), -1);
    EXPECT_EQ(l.e->stufe(4), -1);
}

// Every row, loaded in single-zone mode with a file in zone A at 120 BPM,
// sounds and stays finite.
TEST(ClippetPresets, JedeZeileKlingt)
{
    std::vector<float> l(48000 * 3), r(48000 * 3);
    for (size_t i = 0; i < l.size(); ++i) {
        // a tone with a drum-like accent every quarter note
        const double t = double(i) / 48000.0;
        // 24000 frames are half a second, one quarter note at the 120 BPM set below.
        const double klopf = std::exp(-double(i % 24000) / 800.0);
        l[i] = float(0.3 * std::sin(2 * M_PI * 196 * t) + 0.5 * klopf * std::sin(2 * M_PI * 60 * t));
        r[i] = float(0.3 * std::sin(2 * M_PI * 247 * t) + 0.5 * klopf * std::sin(2 * M_PI * 60 * t));
    }
    Puffer datei(l, r);
    for (int p = 0; p < 90; ++p) {
        // Each preset gets its own engine, so no voices or parameters carry over; the file
        // outlives them all.
        Lauf lauf;
        lauf.e->setzeEinSpur(true);
        lauf.e->setzePuffer(0, &datei.p);
        lauf.e->ladePreset(p);
        lauf.e->setzeTransport(120, true);
        lauf.rendere(48000 * 4, 512);
        double spitze = 0;
        for (size_t i = 0; i < lauf.L.size(); ++i) {
            ASSERT_TRUE(std::isfinite(lauf.L[i]) && std::isfinite(lauf.R[i])) << p;
            spitze = std::max(spitze, double(std::fabs(lauf.L[i])));
        }
        // The energy of both channels per frame; 1e-5 is about 0.002 RMS in each, enough to tell
        // sound from silence.
        EXPECT_GT(lauf.energie(0, int64_t(lauf.L.size())) / double(lauf.L.size()), 1e-5) << p;
        EXPECT_LT(spitze, 8.0) << p;
    }
}
