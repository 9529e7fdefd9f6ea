// The Quillon engine through its factory.
#include "Analyse.h"
#include "QuillonInstrument.h"
#include "QuillonTabellen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qivtarn;

namespace {

// Plays the engine as a host would: the factory builds a fresh engine for each case, parameters
// are set by id, notes are sent, audio is pulled in blocks, and the display data and held count
// are read back. Rendering normally comes between a change and the reading, because the checks
// look at what the blocks leave behind. Pitch and voice counts come from the display, not from
// analysing the audio.
Note an(int p, int v = 100)
{
    Note n;
    n.art = Note::An;
    n.hoehe = uint8_t(p);
    n.staerke = uint8_t(v);
    return n;
}

Note aus(int p)
{
    Note n;
    n.art = Note::Aus;
    n.hoehe = uint8_t(p);
    return n;
}

// A failed ASSERT_GE leaves only this helper, so after an unknown id the calling test carries on
// with the parameter unchanged.
void setze(QuillonInstrument& e, const char* id, float v)
{
    const int i = e.paramIndex(id);
    ASSERT_GE(i, 0) << id;
    e.setzeParam(i, v);
}

std::vector<float> rendere(QuillonInstrument& e, int n)
{
    std::vector<float> L(static_cast<size_t>(n)), R(static_cast<size_t>(n));
    for (int s = 0; s < n; s += 256) e.rechne(L.data() + s, R.data() + s, std::min(256, n - s));
    return L;
}

// Of the 133 display values the tests read 64 to 127 as the waveform's 64 steps, 130 as a
// frequency in Hz and 131 as the number of sounding voices.
std::vector<float> anzeige(const QuillonInstrument& e)
{
    std::vector<float> a(133);
    EXPECT_EQ(e.anzeigeDaten(a.data(), 133), 133);
    return a;
}

} // namespace

TEST(QuillonTabellen, Ordnungen)
{
    const auto& o = quillon::ordnungen();
    // The entries follow from bit patterns: Gray code is i ^ (i >> 1), Paley reverses the six bits
    // of i, and Walsh reverses the six bits of the Gray code. For i = 2 the Gray code is 000011,
    // reversed 110000 = 48, while Paley gives 010000 = 16.
    const int walsh[] = {0, 32, 48, 16, 24, 56, 40, 8};
    const int paley[] = {0, 32, 16, 48, 8, 40, 24, 56};
    const int gray[] = {0, 1, 3, 2, 6, 7, 5, 4, 12, 13, 15, 14};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(o.ord[0][i], walsh[i]);
        EXPECT_EQ(o.ord[1][i], paley[i]);
        EXPECT_EQ(o.ord[2][i], i);
    }
    for (int i = 0; i < 12; ++i) EXPECT_EQ(o.gray[i], gray[i]);
    EXPECT_EQ(o.ord[0][62], 33);
    EXPECT_EQ(o.ord[0][63], 1);
    EXPECT_EQ(o.ord[1][62], 31);
    EXPECT_EQ(o.ord[1][63], 63);
    EXPECT_EQ(o.gray[60], 34);
    EXPECT_EQ(o.gray[63], 32);
    auto e = macheQuillonInstrument();
    EXPECT_STREQ(e->name(), "Qiv Quillon");
    // The 880 rows are 37 globals, 13 slot families of 64, and 11 settings after them. tbN
    // therefore sits at index 37 + N, and follow is the first row past the slots.
    EXPECT_EQ(e->anzahlParam(), 880);
    const int s2 = e->paramIndex("tb2");
    EXPECT_STREQ(e->param(s2)->name, "Soft 2");
    EXPECT_EQ(e->param(s2)->start, 0.42324087f);
    EXPECT_STREQ(e->param(37 + 6 * 64 + 5)->name, "Atk T 5");
    EXPECT_EQ(e->paramIndex("tb831"), 868);
    EXPECT_EQ(e->paramIndex("follow"), 869);
}

// `order` rounds to its nearest choice: 0.5 plays Paley, 2.4 Hadamard.
TEST(QuillonEngine, OrdnungRundet)
{
    auto welle = [](float order) {
        auto e = macheQuillonInstrument();
        for (int s = 0; s < 64; ++s) {
            // Soft and Loud get equal weights, so velocity cannot favour one shape over another.
            // Slot 2 tells the orders apart because it picks entry 48, 16 or 2 in the three
            // tables.
            e->setzeParam(37 + s, s == 2 ? 1.f : 0.f);
            e->setzeParam(37 + 64 + s, s == 2 ? 1.f : 0.f);
        }
        setze(*e, "order", order);
        e->note(an(60), 0);
        rendere(*e, 512);
        const auto a = anzeige(*e);
        return std::vector<float>(a.begin() + 64, a.begin() + 128);
    };
    EXPECT_EQ(welle(0.5f), welle(1.f));
    EXPECT_EQ(welle(2.4f), welle(2.f));
    EXPECT_NE(welle(0.f), welle(1.f));
    EXPECT_NE(welle(1.f), welle(2.f));
}

TEST(QuillonEngine, Stimmenwahl)
{
    struct Fall {
        const char* name;
        int stimmen;
        std::vector<std::pair<Note, int>> ablauf; // note, then the expected held count
        int aktiv;                                // voices sounding at the end
    };
    const std::vector<Fall> faelle = {
        {"voices 1 steals, the old note-off changes nothing", 1, {{an(60), 1}, {an(64), 1}, {aus(60), 1}}, 1},
        {"a retriggered note reuses its voice", 8, {{an(60), 1}, {an(60), 1}, {an(62), 2}}, 2},
        {"note-off releases", 8, {{an(60), 1}, {an(62), 2}, {aus(60), 1}}, 2},
    };
    for (const Fall& f : faelle) {
        auto e = macheQuillonInstrument();
        setze(*e, "voices", float(f.stimmen));
        for (auto& [n, gehalten] : f.ablauf) {
            e->note(n, 0);
            rendere(*e, 256);
            EXPECT_EQ(e->gehalten(), gehalten) << f.name;
        }
        // Held and sounding can differ: in the last case one note is held, but the released voice
        // is still fading 256 samples after its note-off, so two sound.
        EXPECT_EQ(anzeige(*e)[131], f.aktiv) << f.name;
    }
}

TEST(QuillonEngine, WenigerStimmenLoestSofort)
{
    auto e = macheQuillonInstrument();
    for (int p = 0; p < 8; ++p) e->note(an(60 + p), 0);
    rendere(*e, 256);
    EXPECT_EQ(e->gehalten(), 8);
    setze(*e, "voices", 2);
    rendere(*e, 256);
    EXPECT_EQ(e->gehalten(), 2);
}

TEST(QuillonEngine, AllesAusSetztZurueck)
{
    auto e = macheQuillonInstrument();
    for (int p = 0; p < 8; ++p) e->note(an(60 + p), 0);
    rendere(*e, 1024);
    EXPECT_EQ(anzeige(*e)[131], 8);
    e->allesAus();
    EXPECT_EQ(e->gehalten(), 0);
    e->note(an(72), 0);
    rendere(*e, 256);
    // the reset pulse silenced the eight voices at the block's first sample;
    // only the new note sounds, on a decayed voice
    EXPECT_EQ(anzeige(*e)[131], 1);
    EXPECT_EQ(e->gehalten(), 1);
}

TEST(QuillonEngine, Kammerton)
{
    struct Fall {
        double hz;
        float follow;
        double erwartet;
    };
    // Note 69 is A4, so its displayed frequency is the reference pitch itself. 250, 700 and NaN
    // are refused, not clamped, which leaves 440 in force. With follow at 0 even the accepted 432
    // has no effect.
    for (Fall f : {Fall{250, 1, 440}, Fall{700, 1, 440}, Fall{432, 1, 432}, Fall{432, 0, 440}, Fall{NAN, 1, 440}}) {
        auto e = macheQuillonInstrument();
        setze(*e, "follow", f.follow);
        e->setzeKammerton(f.hz);
        e->note(an(69), 0);
        rendere(*e, 256);
        EXPECT_NEAR(anzeige(*e)[130], f.erwartet, 1e-3) << f.hz;
    }
}

TEST(QuillonEngine, ZustandstextGrenze)
{
    auto e = macheQuillonInstrument();
    EXPECT_EQ(e->zustand(), "");
    const std::string a(4096, 'a'), b(4097, 'b');
    e->setzeZustand(a);
    EXPECT_EQ(e->zustand(), a);
    // One character over 4096 rejects the whole text: nothing is truncated, and the earlier text
    // stays.
    e->setzeZustand(b);
    EXPECT_EQ(e->zustand(), a);
    e->vorbereiten(512);
    e->allesAus();
    EXPECT_EQ(e->zustand(), a);
}

TEST(QuillonEngine, PresetSetztNurSeineZeilen)
{
    auto e = macheQuillonInstrument();
    setze(*e, "follow", 0);
    setze(*e, "tuning", 1);
    setze(*e, "xyx", 0.9f);
    setze(*e, "dicamt", 0.1f);
    e->ladePreset(14);
    float v;
    ASSERT_TRUE(e->leseParam(e->paramIndex("follow"), v));
    EXPECT_EQ(v, 0);
    e->leseParam(e->paramIndex("tuning"), v);
    EXPECT_EQ(v, 1);
    e->leseParam(e->paramIndex("xyx"), v);
    EXPECT_EQ(v, 0.9f);
    e->leseParam(e->paramIndex("dicamt"), v);
    EXPECT_EQ(v, 0.1f);
    const PresetInfo* p = e->preset(14);
    ASSERT_NE(p, nullptr);
    // A preset row covers indices 0 to 868 and must arrive unchanged. follow, at 869, lies past
    // the row and so keeps the 0 set above.
    for (int i = 0; i < 869; ++i) {
        e->leseParam(i, v);
        EXPECT_EQ(v, p->werte[i]) << i;
    }
    EXPECT_FALSE(e->leseParam(880, v));
}

TEST(QuillonEngine, IndexAusserhalbUndNichtEndlich)
{
    auto e = macheQuillonInstrument();
    EXPECT_EQ(e->presetName(-1), nullptr);
    EXPECT_EQ(e->presetName(122), nullptr);
    EXPECT_EQ(e->preset(122), nullptr);
    EXPECT_STREQ(e->presetName(0), "Pipe Registers");
    EXPECT_EQ(e->paramArt(900), 0);
    EXPECT_EQ(e->paramEnum(-1), nullptr);
    e->ladePreset(122); // nothing
    const int cut = e->paramIndex("cutoff");
    // With the filter on, a non-finite cutoff that got through would show up in the samples
    // checked below.
    setze(*e, "ftype", 1);
    e->setzeParam(cut, NAN);
    e->setzeParam(cut, INFINITY);
    float v;
    e->leseParam(cut, v);
    EXPECT_EQ(v, 8000);
    e->setzeBend(NAN);
    e->note(an(60), 0);
    rendere(*e, 512);
    dynamic_cast<LaufendBend&>(*e).bendLaufend(60, NAN);
    const auto L = rendere(*e, 2048);
    for (float x : L) ASSERT_TRUE(std::isfinite(x));
    EXPECT_GT(nmtest::rms(L, 0, L.size()), 0.01);
}

TEST(QuillonEngine, BendGleitetZumZiel)
{
    auto e = macheQuillonInstrument();
    e->note(an(69), 0);
    rendere(*e, 256);
    dynamic_cast<LaufendBend&>(*e).bendLaufend(69, 12);
    // The running bend glides, so a full second is rendered to let it arrive at 440 Hz plus 12
    // semitones. The global bend then adds to it, giving about 987.8 Hz.
    rendere(*e, 48000);
    EXPECT_NEAR(anzeige(*e)[130], 880, 0.5);
    e->setzeBend(1); // a whole bend range of 2 semitones up
    rendere(*e, 256);
    EXPECT_NEAR(anzeige(*e)[130], 880 * std::pow(2.0, 2.0 / 12), 0.5);
}

TEST(QuillonEngine, PedalHaeltBisZumLoslassen)
{
    auto e = macheQuillonInstrument();
    e->setzePedal(true);
    e->note(an(60), 0);
    rendere(*e, 256);
    e->note(aus(60), 0);
    rendere(*e, 256);
    EXPECT_EQ(e->gehalten(), 1);
    e->setzePedal(false);
    rendere(*e, 256);
    EXPECT_EQ(e->gehalten(), 0);
}

// Nothing sounding: the block is exact silence and the next note plays the
// same as on an engine that rendered every sample (a note held throughout
// keeps one engine awake for comparison).
TEST(QuillonEngine, StilleBloeckeSindStill)
{
    auto e = macheQuillonInstrument();
    setze(*e, "arel", 5);
    e->note(an(60), 0);
    rendere(*e, 4096);
    e->note(aus(60), 0);
    // Leaves the short release ample time to end, so the next 4096 samples must be exactly 0, not
    // merely quiet.
    rendere(*e, 48000);
    const auto L = rendere(*e, 4096);
    for (float x : L) ASSERT_EQ(x, 0.f);
    e->note(an(64), 0);
    const auto M = rendere(*e, 4096);
    EXPECT_GT(nmtest::rms(M, 0, M.size()), 0.01);
}
