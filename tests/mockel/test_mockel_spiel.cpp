// The Mockel walk and renderer, driven directly: the draws and jump weights,
// the walk's order, jumps, restarts and timing, block rendering with its MPE
// set-up, transport, loop, pass-through and voices, and the display JSON.
#include "Mockel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using mockel::MockelKern;
using mockel::Note;

// With 96 ticks to the quarter a tick is 250 samples and a sixteenth 6000; the expected times
// below are built on these numbers.
constexpr int64_t kViertel = 24000; // samples per quarter at 48 kHz, 120 bpm

std::unique_ptr<MockelKern> neu() { return std::make_unique<MockelKern>(); }

// Looks a phrase up by its exact name, so the tests do not depend on its index; -1 when no phrase
// has that name.
int phrasenIndex(const char* name)
{
    for (int i = 0; i < MockelKern::anzahlPhrasen(); ++i)
        if (std::string(MockelKern::phrasenName(i)) == name) return i;
    return -1;
}

// A memory of its own that the phrase parameter does not replace.
void gedaechtnis(MockelKern& k, const std::vector<Note>& noten)
{
    k.modell.modellAus(noten.data(), int32_t(noten.size()));
    // Marks phrase 0 as loaded already; otherwise the kernel would load the built-in phrase over
    // these notes. Tests that call ladePhrase themselves set it for the same reason.
    k.geladenePhrase = 0;
}

// The symbols rise by 3 from -20, so no two notes are alike and no two places in the memory share
// a context. Tests use this to rule jumps out. The default gap of 24 ticks is a sixteenth.
std::vector<Note> verschiedene(int n, int gap = 24)
{
    std::vector<Note> v;
    for (int i = 0; i < n; ++i) v.push_back(Note { int16_t(i * 3 - 20), int16_t(gap), 20, 90 });
    return v;
}

// The walk alone: the parameters taken, restarted at t.
void bereit(MockelKern& k, int64_t t = 0)
{
    // The parameters set so far only count for the walk once the snapshot is taken, so this comes
    // before the restart, which already picks its first note by them.
    k.setzeSnap(k.snap());
    k.neuStart(t);
}

// An output event with its absolute sample time; the kernel's own events carry an offset into
// their block.
struct Ev {
    int64_t zeit;
    int status, d1, d2;
};

// Plays the host: keeps the sample clock and the position in quarters in step over successive
// blocks and collects the output. A test fakes a host jump by changing ppq alone, leaving t
// running on.
struct Lauf {
    explicit Lauf(MockelKern& kern) : k(kern) {}
    MockelKern& k;
    int64_t t = 0;
    double ppq = 0;
    std::vector<mockel::Ev> puffer = std::vector<mockel::Ev>(256);
    std::vector<Ev> alle;

    // Renders the next n samples and returns that block's events. max is the room offered to the
    // kernel and must not exceed the 256 entries of puffer. On return t and ppq already stand at
    // the next block, so callers subtract n to get back to this one.
    std::vector<Ev> block(int n = 512, int max = 256, bool spielt = true)
    {
        k.setzeTransport(spielt, 120, ppq, 4);
        const int m = k.holeMidiBlock(puffer.data(), max, t, n);
        std::vector<Ev> aus;
        for (int i = 0; i < m; ++i) {
            const auto& e = puffer[size_t(i)];
            aus.push_back(Ev { t + e.versatz, e.status, e.daten1, e.daten2 });
        }
        alle.insert(alle.end(), aus.begin(), aus.end());
        t += n;
        // 512 samples are 512 / 24000 = 0.0213 quarters. The position moves on in stopped blocks
        // too.
        ppq += double(n) / double(kViertel);
        return aus;
    }
};

// A note-on with velocity 0 counts neither as an on here nor as an off in noteAus, which accepts
// status 0x80 alone.
bool noteAn(const Ev& e) { return (e.status & 0xF0) == 0x90 && e.d2 > 0; }
bool noteAus(const Ev& e) { return (e.status & 0xF0) == 0x80; }

} // namespace

TEST(MockelWurf, ZahlenUndGewichte)
{
    auto k = neu();
    k->setzeSnap(k->snap()); // seed 1, step 0, bar 0
    const uint32_t e = k->wurf(mockel::kSaltPause);
    // Fixes the draw bit for bit, since a changed draw would change the walk for a given seed. The
    // signed value below equals the upper half less 32768: 0x3DE0 is 15840, and 15840 - 32768 =
    // -16928.
    EXPECT_EQ(e, 0x3DE0B10Fu);
    EXPECT_EQ(MockelKern::promille(e), 180);
    EXPECT_EQ(MockelKern::vorzeichen(e), -16928);
    struct Fall {
        int kontext, bias, gewicht;
    };
    // The weights fit 16 + 32 * (kontext - 4) * bias / 100, held at 1 or more. Context 32 at bias
    // 100 gives 16 + 896 = 912; context 1 gives 16 - 96 = -80 and so 1, while bias -100 turns it
    // round to 112. Context 4 or bias 0 leaves 16.
    for (const Fall& f : { Fall { 32, 100, 912 }, Fall { 1, 100, 1 }, Fall { 4, 100, 16 }, Fall { 4, -100, 16 },
                           Fall { 1, -100, 112 }, Fall { 32, 0, 16 }, Fall { 2, 30, 1 }, Fall { 3, 49, 1 } })
        EXPECT_EQ(MockelKern::gewicht(f.kontext, f.bias), f.gewicht) << f.kontext << " " << f.bias;
}

TEST(MockelGang, OhneSprungSpieltDasGedaechtnisImKreis)
{
    auto k = neu();
    gedaechtnis(*k, verschiedene(16));
    k->setzeParam(mockel::pJump, 0);
    k->setzeParam(mockel::pStart, 40); // 40 mod 16 = 8: note 9
    bereit(*k);
    std::vector<int> folge;
    // pos is the note about to be played, so it is read before spieleAnstehende moves on. 24 steps
    // are one and a half rounds of the 16 notes and so cross the wrap: step 7 plays note 16, step
    // 8 note 1.
    for (int i = 0; i < 24; ++i) {
        folge.push_back(k->gang().pos);
        k->spieleAnstehende();
    }
    std::vector<int> erwartet;
    for (int i = 0; i < 24; ++i) erwartet.push_back((8 + i) % 16 + 1);
    EXPECT_EQ(folge, erwartet);
    EXPECT_EQ(k->sprungZahl(), 0u);
}

TEST(MockelGang, EineNoteWiederholtSichImAbstand)
{
    auto k = neu();
    gedaechtnis(*k, { Note { 2, 36, 20, 90 } });
    k->setzeParam(mockel::pJump, 0);
    bereit(*k, 100); // the next sixteenth after sample 100 is 6000
    for (int i = 0; i < 6; ++i) {
        // The only note follows itself at its own gap: 36 ticks are 9000 samples, giving 6000,
        // 15000, 24000 and so on, exact to the sample.
        EXPECT_EQ(k->gang().naechste, 6000 + int64_t(i) * 36 * kViertel / 96);
        EXPECT_EQ(k->gang().pos, 1);
        k->spieleAnstehende();
    }
}

TEST(MockelGang, LangerKontextFindetNieUndBeginntZufaellig)
{
    auto k = neu();
    gedaechtnis(*k, verschiedene(16));
    k->setzeParam(mockel::pJump, 100);
    k->setzeParam(mockel::pRun, 1);
    // A jump now needs 16 matching symbols, which a memory of different notes cannot offer. Even
    // at jump 100 the walk can only step on until it runs out of notes.
    k->setzeParam(mockel::pCtx, 16);
    bereit(*k);
    std::set<int> nachEnde;
    for (int i = 0; i < 400; ++i) {
        const int p = k->gang().pos;
        k->spieleAnstehende();
        // After the last note the walk goes to a drawn note, not back to note 1 as it does with
        // jump 0. This is not counted as a jump, so sprungZahl stays 0.
        if (p == 16) nachEnde.insert(k->gang().pos);
        else EXPECT_EQ(k->gang().pos, p + 1);
    }
    EXPECT_EQ(k->sprungZahl(), 0u);
    EXPECT_GT(nachEnde.size(), 3u);
}

TEST(MockelGang, SprungLandetHinterGleichemKontext)
{
    auto k = neu();
    k->modell.ladePhrase(phrasenIndex("Steps"));
    k->geladenePhrase = 0;
    k->setzeParam(mockel::pJump, 100);
    k->setzeParam(mockel::pRun, 1);
    k->setzeParam(mockel::pCtx, 2);
    bereit(*k);
    const auto& o = k->modell.orakel;
    uint32_t zuvor = 0;
    for (int i = 0; i < 300; ++i) {
        const int p = k->gang().pos;
        k->spieleAnstehende();
        if (k->sprungZahl() != zuvor) {
            zuvor = k->sprungZahl();
            // A jump lands on the note after the matching state, hence the - 1. In Steps, landing
            // on 13 from note 4 would pass: states 4 and 12 both end in 0 1 2 3, a context of 4.
            const int ziel = k->gang().pos - 1; // the state with the shared context
            EXPECT_GE(o.kontext(ziel, p), 2) << p << " -> " << ziel + 1;
            // Were the target p itself, the jump would be no more than the ordinary step to p + 1.
            EXPECT_NE(ziel, p);
        }
    }
    // Without enough jumps the checks in the loop would hardly have run.
    EXPECT_GT(zuvor, 20u);
}

TEST(MockelGang, NeustartWiederholtUndMenschlichBleibtImRahmen)
{
    std::vector<Note> noten;
    for (int i = 0; i < 12; ++i) noten.push_back(Note { int16_t(i % 4), int16_t(i % 2 ? 48 : 24), 20, 90 });
    const auto folge = [&](MockelKern& k) {
        std::vector<std::pair<int, int64_t>> f;
        for (int i = 0; i < 200; ++i) {
            f.emplace_back(k.gang().pos, k.gang().naechste);
            const int64_t raster = k.gang().rasterZeit;
            // The shift is measured against the grid time, which stays unshifted, so shifts do not
            // add up from note to note. The limit is 6 ticks, 1500 samples either way.
            const int64_t schub = k.gang().naechste - raster;
            EXPECT_LE(std::abs(schub), 6 * kViertel / 96) << i;
            k.spieleAnstehende();
        }
        return f;
    };
    auto a = neu();
    gedaechtnis(*a, noten);
    a->setzeParam(mockel::pHuman, 50);
    a->setzeParam(mockel::pJump, 60);
    a->setzeParam(mockel::pRun, 1);
    a->setzeParam(mockel::pCtx, 1);
    bereit(*a, 48000);
    const auto erste = folge(*a);
    // The same start sample and parameters must give the same draws again, so notes and shifted
    // times are compared exactly.
    bereit(*a, 48000);
    EXPECT_EQ(folge(*a), erste);
    std::set<int64_t> schuebe;
    // The gaps of 24 and 48 ticks keep the grid on multiples of 6000, so the remainder is the
    // shift alone; an early note shows as a value just under 6000.
    for (size_t i = 1; i < erste.size(); ++i) schuebe.insert(erste[i].second % 6000);
    EXPECT_GT(schuebe.size(), 3u) << "human moves notes off the grid";
}

TEST(MockelTon, BereichFaltungUndOktaven)
{
    struct Fall {
        int symbol, bereich, faltung, stufe;
    };
    // A range of 24 holds the steps -12 to 11. Mode 0 mirrors at the edge and plays the edge step
    // twice (12 gives 11, 20 gives 3), mode 1 wraps by the range (20 - 24 = -4), mode 2 stops at
    // the edge.
    for (const Fall& f : { Fall { 20, 24, 0, 3 }, Fall { 20, 24, 1, -4 }, Fall { 20, 24, 2, 11 }, Fall { -13, 24, 2, -12 },
                           Fall { 0, 3, 0, 0 }, Fall { -14, 24, 0, -11 } })
        EXPECT_EQ(MockelKern::stufeImBereich(f.symbol, f.bereich, f.faltung), f.stufe)
            << f.symbol << " " << f.bereich << " " << f.faltung;
    auto k = neu();
    const float zwoelf[11] = { 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 };
    // The 11 values and the 1200 cent period make twelve steps to the octave. Step 24 above 106 is
    // key 130, past the MIDI limit of 127, so it drops an octave to 118 with the bend centred.
    k->setzeTonart(106, zwoelf, 11, 1200, 440);
    int note = 0, bend = 0;
    k->tonS(24, false, note, bend);
    EXPECT_EQ(note, 118);
    EXPECT_EQ(bend, 8192);
    const float viertel[1] = { 650 };
    k->setzeTonart(60, viertel, 1, 1200, 440);
    k->tonS(1, false, note, bend); // 650 cents: 7 semitones less 50 cents
    EXPECT_EQ(note, 67);
    // The bend spans 48 semitones each way: 50 / 4800 * 8192 = 85.3, taken as 85 below the centre.
    EXPECT_EQ(bend, 8192 - 85);
}

TEST(MockelBlock, MpeEinrichtungWartetAufPlatz)
{
    auto k = neu();
    Lauf l { *k };
    // The set-up is 45 events and must go out whole. With room for 32 none of it is sent, and it
    // stays due for the next block, where 64 is enough.
    auto b = l.block(512, 32);
    EXPECT_TRUE(std::none_of(b.begin(), b.end(), [](const Ev& e) { return e.status == 0xB1; }));
    b = l.block(512, 64);
    ASSERT_GE(b.size(), 45u);
    // Three controllers for each of the 15 channels 0xB1 to 0xBF, at the block start and ahead of
    // the notes. 101 and 100 select the parameter that 6 then sets, so their order matters.
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(b[size_t(i)].zeit, 512);
        EXPECT_EQ(b[size_t(i)].status, 0xB1 + i / 3);
        static const int regler[3] = { 101, 100, 6 };
        EXPECT_EQ(b[size_t(i)].d1, regler[i % 3]);
    }
    b = l.block();
    EXPECT_TRUE(std::none_of(b.begin(), b.end(), [](const Ev& e) { return (e.status & 0xF0) == 0xB0; }));
    k->setzeParam(mockel::pOut, 1);
    b = l.block();
    EXPECT_TRUE(std::none_of(b.begin(), b.end(), [](const Ev& e) { return (e.status & 0xF0) == 0xB0; }));
    k->setzeParam(mockel::pOut, 0);
    b = l.block();
    // Leaving MPE output and coming back makes the set-up due again; otherwise it is sent once.
    EXPECT_EQ(std::count_if(b.begin(), b.end(), [](const Ev& e) { return (e.status & 0xF0) == 0xB0; }), 45);
}

TEST(MockelBlock, GestopptLerntUndReichtDurch)
{
    auto k = neu();
    k->setzeParam(mockel::pThru, 1);
    Lauf l { *k };
    // The first block loads the phrase into the memory, so the note count is taken after it and
    // then grows by the played note alone.
    l.block(512, 256, false);
    const int vorher = k->modell.anzahl;
    k->midiEin(l.t + 10, 0x90, 64, 100);
    auto b = l.block(512, 256, false);
    EXPECT_EQ(k->modell.anzahl, vorher + 1);
    ASSERT_EQ(std::count_if(b.begin(), b.end(), noteAn), 1);
    const Ev an = *std::find_if(b.begin(), b.end(), noteAn);
    // l.t has already moved to the next block; less 512 it is the start of the block just
    // rendered.
    EXPECT_EQ(an.zeit, l.t - 512 + 10);
    EXPECT_EQ(an.d2, 100);
    // The key stays down for 20 blocks: its note must neither end by itself nor start again, and
    // the stopped walk adds none.
    for (int i = 0; i < 20; ++i) {
        b = l.block(512, 256, false);
        EXPECT_TRUE(std::none_of(b.begin(), b.end(), [](const Ev& e) { return noteAn(e) || noteAus(e); }));
    }
    k->midiEin(l.t + 3, 0x80, 64, 0);
    b = l.block(512, 256, false);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_TRUE(noteAus(b[0]));
    // The note-off has to use the channel and pitch its note-on was given, or the receiver would
    // leave the note sounding.
    EXPECT_EQ(b[0].status & 15, an.status & 15);
    EXPECT_EQ(b[0].d1, an.d1);
    EXPECT_EQ(b[0].zeit, l.t - 512 + 3);
}

TEST(MockelBlock, KleineAbweichungHaeltGrosseStartetNeu)
{
    auto k = neu();
    k->setzeParam(mockel::pJump, 0);
    Lauf l { *k };
    for (int i = 0; i < 400; ++i) l.block();
    const int64_t schritte = k->gang().schritte;
    ASSERT_GT(schritte, 5);
    l.ppq += 12.0 / double(kViertel); // within max(0.02 * 512 + 2, 3)
    l.block();
    EXPECT_GE(k->gang().schritte, schritte);
    // The tolerance for 512 samples is 0.02 * 512 + 2 = 12.24, so 13 counts as a host jump and the
    // walk starts over, its step count with it.
    l.ppq += 13.0 / double(kViertel);
    const int64_t t0 = l.t;
    const auto b = l.block();
    EXPECT_LT(k->gang().schritte, 3);
    const int64_t naechste = k->gang().naechste;
    // A restart cuts every note at the block start and aligns on a sixteenth.
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [&](const Ev& e) { return !noteAus(e) || e.zeit == t0 || noteAn(e); }));
    const double p = l.ppq - 512.0 / double(kViertel);
    // Rounds up to the next sixteenth; the small allowance keeps a position that floating point
    // put just past one from slipping to the next. Here the block starts at 205337 samples and the
    // next sixteenth is at 210000, 4663 later and so beyond this block.
    const double erster = std::ceil(4.0 * p - 0.000001) / 4.0;
    const int64_t ausgerichtet = t0 + int64_t(std::ceil((erster - p) * double(kViertel) - 0.000001));
    const auto an = std::find_if(b.begin(), b.end(), noteAn);
    if (an != b.end()) EXPECT_EQ(an->zeit, ausgerichtet);
    else EXPECT_GE(naechste, ausgerichtet);
}

TEST(MockelBlock, SchleifeSchneidetUndWiederholtJedenDurchgang)
{
    auto k = neu();
    k->setzeParam(mockel::pJump, 60);
    k->setzeParam(mockel::pRun, 1);
    k->setzeParam(mockel::pCtx, 1);
    k->setzeParam(mockel::pHuman, 30);
    k->rahmenB().schleifeAn = true;
    k->rahmenB().schleifeVon = 4.0;
    k->rahmenB().schleifeBis = 8.0;
    Lauf l { *k };
    l.ppq = 4.0;
    // Sample clock and position start in step, at quarter 4.
    l.t = 4 * kViertel;
    // Three passes of the loop; the host jumps back after the loop end.
    std::vector<int64_t> wenden;
    // Notes by pass, as offset from the pass start and key, so that passes can be compared
    // although they lie at different sample times.
    std::map<int, std::vector<std::pair<int64_t, int>>> durchgang;
    int64_t passStart = l.t;
    int pass = 0;
    while (pass < 3) {
        const double p0 = l.ppq;
        const int64_t t0 = l.t;
        const auto b = l.block(512);
        if (p0 + 512.0 / kViertel > 8.0) {
            // The sample where the loop ends inside this block. The first pass is 96000 samples or
            // 187.5 blocks, so it ends 256 samples into a block; the kernel wraps there itself,
            // and later events belong to the next pass.
            const int64_t ende = t0 + int64_t(std::ceil((8.0 - p0) * kViertel - 0.000001));
            for (const Ev& e : b) {
                if (e.zeit < ende) {
                    if (noteAn(e)) durchgang[pass].emplace_back(e.zeit - passStart, e.d1);
                } else if (noteAn(e)) {
                    durchgang[pass + 1].emplace_back(e.zeit - ende, e.d1);
                }
            }
            // Every note that sounded is cut at the loop end.
            int offen = 0;
            for (const Ev& e : l.alle) {
                if (noteAn(e) && e.zeit < ende) ++offen;
                // Note-offs exactly at the loop end still count, note-ons there do not: they open
                // the next pass.
                if (noteAus(e) && e.zeit <= ende) --offen;
            }
            EXPECT_EQ(offen, 0);
            // The host comes back with the overshoot kept: 256 samples past 8.0 becomes 256
            // samples past 4.0. The kernel has already wrapped and must not take this for a jump.
            l.ppq = 4.0 + (l.ppq - 8.0);
            passStart = ende;
            ++pass;
        } else {
            for (const Ev& e : b)
                if (noteAn(e)) durchgang[pass].emplace_back(e.zeit - passStart, e.d1);
        }
    }
    ASSERT_GT(durchgang[0].size(), 4u);
    // Equal to the sample and key despite jumps and shifted timing: the loop start has to bring
    // back the same walk and draws, wherever it falls in a block.
    EXPECT_EQ(durchgang[1], durchgang[0]);
    EXPECT_EQ(durchgang[2], durchgang[0]);
    ASSERT_FALSE(durchgang[1].empty());
    EXPECT_EQ(durchgang[1][0].first, 0) << "the loop start is on a sixteenth";
}

TEST(MockelBlock, FuenfzehnGehalteneTastenUndEineWalkNote)
{
    auto k = neu();
    k->setzeParam(mockel::pThru, 1);
    // Without learning, the held keys do not enter the memory the walk plays from.
    k->setzeParam(mockel::pLearn, 0);
    for (int i = 0; i < 15; ++i) k->midiEin(0, 0x90, 40 + i, 80);
    Lauf l { *k };
    const auto b = l.block(512, 256);
    std::vector<Ev> null;
    for (const Ev& e : b)
        if (e.zeit == 0 && (noteAn(e) || noteAus(e))) null.push_back(e);
    // 15 keys and the walk's first note all start at sample 0, but there are 15 voices. The
    // sixteenth note takes the voice of the earliest key, which costs one note-off and a second
    // note-on on 0x91.
    ASSERT_EQ(std::count_if(null.begin(), null.end(), noteAn), 16);
    ASSERT_EQ(std::count_if(null.begin(), null.end(), noteAus), 1);
    const Ev aus = *std::find_if(null.begin(), null.end(), noteAus);
    EXPECT_EQ(aus.status, 0x81); // voice 0 held the earliest key
    EXPECT_EQ(std::count_if(null.begin(), null.end(), [](const Ev& e) { return e.status == 0x91 && e.d2 > 0; }), 2);
}

TEST(MockelBlock, EinKanalUeberlapptGleicheToeneNie)
{
    auto k = neu();
    // Notes last 200 ticks but come 24 apart, so the same pitch is due again long before it ends.
    // On one channel the old note must be closed before the new one starts.
    gedaechtnis(*k, { Note { 0, 24, 200, 90 }, Note { 0, 24, 200, 90 }, Note { 2, 0, 200, 90 } });
    k->setzeParam(mockel::pOut, 1);
    k->setzeParam(mockel::pJump, 0);
    Lauf l { *k };
    for (int i = 0; i < 1000; ++i) l.block();
    std::map<int, int> an;
    int noten = 0;
    for (const Ev& e : l.alle) {
        EXPECT_EQ(e.status & 15, 0);
        EXPECT_NE(e.status & 0xF0, 0xE0) << "no bends in single output";
        if (noteAn(e)) {
            EXPECT_EQ(an[e.d1], 0) << "note " << e.d1 << " at " << e.zeit;
            an[e.d1] = 1;
            ++noten;
        } else if (noteAus(e)) {
            an[e.d1] = 0;
        }
    }
    EXPECT_GT(noten, 60);
}

// When the gaps add no time, a walk that only summed them would stay on one sample and the block
// would never return. Getting through the 20 blocks is half the test.
TEST(MockelBlock, NurNullAbstaendeHaengenNicht)
{
    auto k = neu();
    ASSERT_TRUE(k->setzeZustand(std::string(mockel::kZustandTag) + "003;" + "800000001460" + "820000001460" +
                                "840000001460"));
    Lauf l { *k };
    for (int i = 0; i < 20; ++i) l.block();
    EXPECT_GT(std::count_if(l.alle.begin(), l.alle.end(), noteAn), 10);
}

TEST(MockelAnzeige, LeerUndNachLoeschen)
{
    auto k = neu();
    // Before the first block the memory is empty, as the phrase is loaded while rendering.
    // Comparing the whole text also fixes the order and number format of the fields.
    EXPECT_EQ(k->anzeigeJson(), "{\"play\":0,\"pos\":0.0000,\"m\":7,\"R\":24,\"root\":0,\"ptr\":0,\"hit\":0,\"mem\":128,"
                                "\"ctx\":2,\"learn\":1,\"nj\":0,\"n\":0,\"tr\":0,\"s\":[],\"d\":[],\"e\":[],\"v\":[],"
                                "\"l\":[],\"c\":[],\"j\":[]}");
    Lauf l { *k };
    for (int i = 0; i < 20; ++i) l.block();
    std::string j = k->anzeigeJson();
    EXPECT_NE(j.find("\"n\":" + std::to_string(k->modell.anzahl) + ",\"tr\":"), std::string::npos) << j;
    const int ptr = k->letztePosition();
    ASSERT_GT(ptr, 0);
    k->extra("clear", "");
    // The clear request takes effect in the next block. The last played position stays in the
    // display although no notes are left.
    l.block();
    j = k->anzeigeJson();
    EXPECT_NE(j.find("\"ptr\":" + std::to_string(ptr) + ","), std::string::npos) << j;
    EXPECT_NE(j.find("\"n\":0,\"tr\":0,\"s\":[],\"d\":[],\"e\":[],\"v\":[],\"l\":[],\"c\":[]"), std::string::npos) << j;
}

TEST(MockelAnzeige, AkkordNoteUndOrakel)
{
    auto k = neu();
    k->setzeParam(mockel::pPhrase, float(phrasenIndex("Pairs")));
    Lauf l { *k };
    l.block();
    const std::string j = k->anzeigeJson();
    // The first three notes as symbol, gap, length and velocity are 0 24 40 92, 2 0 40 92 and 1 72
    // 20 66, spread over one array per property. The gap of 0 puts the second note in a chord with
    // the first.
    EXPECT_NE(j.find("\"s\":[0,2,1,"), std::string::npos) << j;
    EXPECT_NE(j.find("\"d\":[24,0,72,"), std::string::npos) << j;
    EXPECT_NE(j.find("\"e\":[40,40,20,"), std::string::npos) << j;
    EXPECT_NE(j.find("\"v\":[92,92,66,"), std::string::npos) << j;
    EXPECT_NE(j.find("\"l\":[0,0,0,"), std::string::npos) << j;
    EXPECT_NE(j.find("\"tr\":" + std::to_string(k->modell.orakel.used) + ","), std::string::npos) << j;
}

namespace {

// Reads the jump pairs from the display text, moving past one closing bracket per pair; the
// bracket that ends the list stops the loop.
std::vector<std::pair<int, int>> paare(const std::string& j)
{
    std::vector<std::pair<int, int>> v;
    size_t p = j.find("\"j\":[") + 5;
    while (j[p] == '[' || j[p] == ',') {
        if (j[p] == ',') ++p;
        int a = 0, b = 0;
        if (std::sscanf(j.c_str() + p, "[%d,%d]", &a, &b) != 2) break;
        v.emplace_back(a, b);
        p = j.find(']', p) + 1;
    }
    return v;
}

// Reads a number field, or -999 if the key is missing. The search includes the closing quote, so
// "n" does not match "nj"; the 3 skips both quotes and the colon.
int feld(const std::string& j, const char* key)
{
    const size_t p = j.find(std::string("\"") + key + "\":");
    return p == std::string::npos ? -999 : std::atoi(j.c_str() + p + std::strlen(key) + 3);
}

} // namespace

TEST(MockelAnzeige, DreissigSpruengeUndKuerzen)
{
    auto k = neu();
    k->modell.ladePhrase(phrasenIndex("Steps"));
    k->geladenePhrase = 0;
    k->setzeParam(mockel::pJump, 100);
    k->setzeParam(mockel::pRun, 1);
    k->setzeParam(mockel::pCtx, 1);
    bereit(*k);
    std::vector<std::pair<int, int>> alle;
    while (k->sprungZahl() < 30) {
        const int von = k->gang().pos;
        const uint32_t vor = k->sprungZahl();
        k->spieleAnstehende();
        if (k->sprungZahl() != vor) alle.emplace_back(von, k->gang().pos);
    }
    std::string j = k->anzeigeJson();
    EXPECT_EQ(feld(j, "nj"), 30);
    const auto p = paare(j);
    ASSERT_EQ(p.size(), 24u);
    // The count runs on to 30 while the list keeps the newest 24, newest first.
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(p[i], alle[alle.size() - 1 - i]) << i;
    const int ptr = feld(j, "ptr");
    k->modell.kuerzen(3);
    j = k->anzeigeJson();
    EXPECT_EQ(feld(j, "ptr"), std::max(0, ptr - 3));
    std::vector<std::pair<int, int>> erwartet;
    // Dropping three notes from the front moves positions down by 3. A pair 5 to 13 becomes 2 to
    // 10, while 3 to 12 would start at 0, a note that is gone, and leaves the list.
    for (const auto& [a, b] : p)
        if (a - 3 >= 1 && b - 3 >= 1) erwartet.emplace_back(a - 3, b - 3);
    EXPECT_EQ(paare(j), erwartet);
    EXPECT_LT(erwartet.size(), 24u);
}

// Voices started and released at one sample: the release came first, so a
// note-off went out for a key not yet sounding and the note-on hung.
TEST(MockelBlock, NoteAnVorIhremAusAmSelbenSample)
{
    struct Fall {
        int out;
        std::vector<std::pair<int, int>> tasten; // status, key at sample 0
    };
    std::vector<Fall> faelle = {
        { 1, { { 0x90, 64 }, { 0x91, 64 } } }, // one pitch twice on the single channel
    };
    Fall mpe { 0, {} };
    // 17 keys for 15 voices: two voices are taken over at the very sample they started on.
    for (int i = 0; i < 17; ++i) mpe.tasten.emplace_back(0x90, 40 + i);
    faelle.push_back(mpe);
    for (const Fall& f : faelle) {
        auto k = neu();
        k->setzeParam(mockel::pThru, 1);
        k->setzeParam(mockel::pLearn, 0);
        k->setzeParam(mockel::pOut, float(f.out));
        for (const auto& [status, taste] : f.tasten) k->midiEin(0, status, taste, 90);
        Lauf l { *k };
        for (int i = 0; i < 4; ++i) l.block(512, 256, false);
        // All notes off must release whatever still sounds, so the count below can end at zero.
        k->midiEin(l.t, 0xB0, 123, 0);
        l.block(512, 256, false);
        std::map<int, int> klingt;
        for (const Ev& e : l.alle) {
            // Channel and pitch together, since with one channel per voice the same pitch may
            // sound on two channels at once.
            const int schluessel = (e.status & 15) * 128 + e.d1;
            if (noteAn(e)) {
                EXPECT_EQ(klingt[schluessel], 0) << "out " << f.out << ": second note-on, key " << e.d1;
                klingt[schluessel] = 1;
            } else if (noteAus(e)) {
                EXPECT_EQ(klingt[schluessel], 1) << "out " << f.out << ": note-off for a key not sounding, " << e.d1;
                klingt[schluessel] = 0;
            }
        }
        for (const auto& [schluessel, an] : klingt) EXPECT_EQ(an, 0) << "out " << f.out << ": left on, " << schluessel;
    }
}
