// The Vosk engine through its factory: syllable advance, voices, lyrics from
// the byte rows, jumps, transport and the lyrics hand-over.
#include "VoskInstrument.h"

#include "Analyse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using qivtarn::Note;
using qivtarn::VoskInstrument;

namespace {

// Prepared for 512 samples, the largest block that rendere below asks for.
std::unique_ptr<VoskInstrument> neu()
{
    auto e = qivtarn::macheVoskInstrument();
    e->vorbereiten(512);
    return e;
}

void setze(VoskInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

Note an(int p, int v = 100, int kanal = 0)
{
    Note n;
    n.art = Note::An;
    n.hoehe = uint8_t(p);
    n.staerke = uint8_t(v);
    n.kanal = uint8_t(kanal);
    return n;
}

Note aus(int p, int kanal = 0)
{
    Note n;
    n.art = Note::Aus;
    n.hoehe = uint8_t(p);
    n.kanal = uint8_t(kanal);
    return n;
}

// Renders n samples in blocks of up to 512, appending to y.
void rendere(VoskInstrument& e, int n, std::vector<float>* y = nullptr)
{
    float L[512], R[512];
    // With n at 0 nothing is rendered, so spiele with danach 0 only hands the note over; the next
    // rendere call plays it.
    while (n > 0) {
        const int m = std::min(n, 512);
        e.rechne(L, R, m);
        if (y) y->insert(y->end(), L, L + m);
        n -= m;
    }
}

void spiele(VoskInstrument& e, const Note& n, int danach, std::vector<float>* y = nullptr)
{
    e.note(n, 0);
    rendere(e, danach, y);
}

// Milliseconds to samples at 48 kHz: ms(40) is 1920. The tests set no rate of their own, so every
// duration here rests on that one.
int ms(double t) { return int(t * 48); }

} // namespace

TEST(VoskEngine, KopfUndTabellen)
{
    auto e = neu();
    EXPECT_STREQ(e->name(), "Qiv Vosk");
    EXPECT_EQ(e->anzahlParam(), 118);
    // The 96 text rows tx0 to tx95 take indices 21 to 116, and txn follows as the last row.
    EXPECT_STREQ(e->param(21)->id, "tx0");
    EXPECT_STREQ(e->param(116)->id, "tx95");
    EXPECT_STREQ(e->param(117)->id, "txn");
    EXPECT_EQ(e->param(118), nullptr);
    EXPECT_EQ(e->param(-1), nullptr);
    EXPECT_EQ(e->presetName(76), nullptr);
    EXPECT_EQ(e->preset(-1), nullptr);
    EXPECT_EQ(e->text(), ""); // until the first setzeText
    EXPECT_EQ(e->naechsteSilbe(), 0);
    EXPECT_EQ(e->aktuelleSilbe(), -1);
    float v = 0;
    // A NaN must not be stored: size still reads 1 afterwards.
    setze(*e, "size", std::nanf(""));
    ASSERT_TRUE(e->leseParam(e->paramIndex("size"), v));
    EXPECT_EQ(v, 1.f);
    e->setzeKammerton(INFINITY);
    e->setzeBend(NAN);
    dynamic_cast<qivtarn::LaufendBend&>(*e).bendLaufend(60, NAN);
    // The tuning is read only after a rendered block, so a bad value taken over during rendering
    // would show as well.
    rendere(*e, 512);
    EXPECT_EQ(e->kammerton(), 440.0);
    float d[9];
    // The result is the number of values written, limited by the room given and by the nine there
    // are, so asking for 20 does not overrun d.
    EXPECT_EQ(e->anzeigeDaten(d, 4), 4);
    EXPECT_EQ(e->anzeigeDaten(d, 20), 9);
    EXPECT_EQ(d[6], 0.f); // next syllable
    EXPECT_EQ(d[8], 440.f);
}

TEST(VoskEngine, AkkordfensterUndSilbenfolge)
{
    struct Fall {
        int abstandMs, silbeNachZweiter;
    } faelle[] = {{20, 0}, {40, 1}};
    // Notes 20 ms apart count as one chord and share syllable 0; at 40 ms the second note moves on
    // to syllable 1. Both keys stay held either way.
    for (const auto& f : faelle) {
        auto e = neu();
        spiele(*e, an(60), ms(f.abstandMs));
        spiele(*e, an(64), ms(50));
        EXPECT_EQ(e->aktuelleSilbe(), f.silbeNachZweiter) << f.abstandMs;
        EXPECT_EQ(e->gehalten(), 2);
    }
    // After the last syllable comes the first.
    auto e = neu();
    e->setzeText("la li lo");
    std::vector<int> gesungen;
    // Onsets lie 110 ms apart, well outside the chord window, so each note advances by one and the
    // fourth wraps from 2 to 0.
    for (int i = 0; i < 4; ++i) {
        spiele(*e, an(60), ms(100));
        gesungen.push_back(e->aktuelleSilbe());
        spiele(*e, aus(60), ms(10));
    }
    EXPECT_EQ(gesungen, (std::vector<int>{0, 1, 2, 0}));
}

TEST(VoskEngine, ZweiteNoteSchneidetDieErsteNicht)
{
    // 40 ms apart with four voices the first pitch sounds on; with one voice
    // the second note takes voice 0 away from it.
    double energie[2];
    for (int fall = 0; fall < 2; ++fall) {
        auto e = neu();
        e->setzeText("ah");
        setze(*e, "voices", fall == 0 ? 4 : 1);
        // Without vibrato the pitch stands still, and its energy stays on the one frequency that
        // dtft measures.
        setze(*e, "vibdepth", 0);
        spiele(*e, an(45), ms(40));
        spiele(*e, an(52), ms(200));
        std::vector<float> y;
        // The 200 ms rendered before this are not recorded, so the handover between the notes does
        // not count towards the energy.
        rendere(*e, ms(200), &y);
        energie[fall] = nmtest::dtft(y, nmtest::hz(45));
    }
    EXPECT_GT(energie[0], 20 * energie[1]);
}

TEST(VoskEngine, SprungUndTransport)
{
    // Targets wrap around the eight syllables of the default text: -1 gives 7, and 17 gives 17 - 2
    // * 8 = 1.
    struct Fall {
        int ziel, naechste;
    } faelle[] = {{-1, 7}, {17, 1}, {3, 3}, {0, 0}};
    for (const auto& f : faelle) {
        auto e = neu();
        rendere(*e, 64);
        e->springe(f.ziel);
        // The jump is read back after a rendered block, and the note that follows must sing
        // exactly the syllable announced as next.
        rendere(*e, 64);
        EXPECT_EQ(e->naechsteSilbe(), f.naechste) << f.ziel;
        spiele(*e, an(60), 64);
        EXPECT_EQ(e->aktuelleSilbe(), f.naechste);
    }
    for (const float restart : {0.f, 1.f}) {
        auto e = neu();
        setze(*e, "restart", restart);
        for (int i = 0; i < 3; ++i) {
            spiele(*e, an(60), ms(50));
            spiele(*e, aus(60), ms(10));
        }
        EXPECT_EQ(e->naechsteSilbe(), 3);
        // Starting the transport goes back to syllable 0 only with restart on; otherwise the count
        // stays at 3.
        e->setzeTransport(true);
        rendere(*e, 64);
        EXPECT_EQ(e->naechsteSilbe(), restart > 0 ? 0 : 3);
        e->setzeTransport(true); // still playing: no new start
        spiele(*e, an(60), 64);
        rendere(*e, 64);
        EXPECT_EQ(e->aktuelleSilbe(), restart > 0 ? 0 : 3);
    }
}

TEST(VoskEngine, StimmenStehlenUndVerringern)
{
    {
        auto e = neu();
        setze(*e, "voices", 2);
        spiele(*e, an(60), ms(50));
        spiele(*e, an(62), ms(50));
        // Both voices are taken, so this key steals the one singing 60. The later note-off for 60
        // must not release the voice that now sings 64.
        spiele(*e, an(64), ms(50));
        EXPECT_EQ(e->gehalten(), 2);
        spiele(*e, aus(60), ms(10)); // the stolen key is no longer held
        EXPECT_EQ(e->gehalten(), 2);
        spiele(*e, aus(62), ms(10));
        EXPECT_EQ(e->gehalten(), 1);
    }
    {
        // Four keys held, then one voice: voices 1 to 3 fall silent.
        auto e = neu();
        e->setzeText("ah");
        setze(*e, "vibdepth", 0);
        // An overtone of the remaining voice falling on another key's pitch would look like a
        // voice that had not stopped.
        const int noten[4] = {45, 50, 54, 59}; // none a harmonic of another
        // The four onsets span 15 ms, inside the chord window.
        for (int p : noten) spiele(*e, an(p), ms(5)); // one chord
        rendere(*e, ms(200));
        EXPECT_EQ(e->gehalten(), 4);
        setze(*e, "voices", 1);
        // The dropped voices get 100 ms to fade, and a further 200 ms are then measured against
        // the surviving lowest key.
        rendere(*e, ms(100));
        EXPECT_EQ(e->gehalten(), 1);
        std::vector<float> y;
        rendere(*e, ms(200), &y);
        const double grund = nmtest::dtft(y, nmtest::hz(45));
        for (int i = 1; i < 4; ++i) EXPECT_LT(nmtest::dtft(y, nmtest::hz(noten[i])), 0.05 * grund) << noten[i];
    }
}

TEST(VoskEngine, LetzteLosgelasseneTasteKlingtAus)
{
    auto e = neu();
    e->setzeText("ab");
    spiele(*e, an(57), ms(150));
    // Nothing is rendered here, so the recording below begins with the block in which the release
    // takes effect.
    spiele(*e, aus(57), 0);
    std::vector<float> y, phase;
    // The phase is sampled every 10 ms over 400 ms, to catch coda and release as they pass and to
    // end at idle, 0.
    for (int i = 0; i < 40; ++i) {
        rendere(*e, ms(10), &y);
        float d[9];
        e->anzeigeDaten(d, 9);
        phase.push_back(d[4]);
    }
    EXPECT_GT(nmtest::rms(y, 0, size_t(ms(50))), 1e-3); // nucleus still sung
    EXPECT_NE(std::find(phase.begin(), phase.end(), 3.f), phase.end());  // coda
    EXPECT_NE(std::find(phase.begin(), phase.end(), 4.f), phase.end());  // release
    EXPECT_EQ(phase.back(), 0.f);
    EXPECT_EQ(e->gehalten(), 0);
}

TEST(VoskEngine, TextAusDenByteZeilen)
{
    auto e = neu();
    // A row packs three bytes, highest first: 0x68656C is "hel" and 0x6C6F00 is "lo" plus a filler
    // byte. txn gives the byte count, so 5 leaves the filler out.
    setze(*e, "tx0", float(0x68656C));
    setze(*e, "tx1", float(0x6C6F00));
    setze(*e, "txn", 5);
    EXPECT_EQ(e->text(), "hello");
    EXPECT_EQ(e->silbenZahl(), 2);
    // 96 rows of three bytes make 288 bytes and 96 syllables. A txn of 400 reaches no further than
    // those bytes, and only 64 syllables are kept, which sets the shortened flag.
    for (int i = 0; i < 96; ++i) setze(*e, ("tx" + std::to_string(i)).c_str(), float(0x6C6120)); // "la "
    setze(*e, "txn", 400);
    EXPECT_EQ(e->silbenZahl(), 64);
    EXPECT_TRUE(e->textGekuerzt());
    EXPECT_EQ(e->text().size(), 287u); // 288 bytes, the last blank trimmed
    // Setting the length back to 0 brings back the default text.
    setze(*e, "txn", 0);
    EXPECT_EQ(e->text(), "do re mi fa so la ti do");
    EXPECT_EQ(e->silbenZahl(), 8);
}

TEST(VoskEngine, TextUeberstehtVorbereitenUndErstenBlock)
{
    auto e = neu();
    e->setzeText("la li lo");
    e->vorbereiten(512);
    // Writing the start values, with a length of 0, must not replace lyrics that came through
    // setzeText.
    for (int i = 0; i < e->anzahlParam(); ++i) e->setzeParam(i, e->param(i)->start); // txn 0 among them
    rendere(*e, 64);
    EXPECT_EQ(e->text(), "la li lo");
    EXPECT_EQ(e->silbenZahl(), 3);
    std::vector<int> gesungen;
    for (int i = 0; i < 4; ++i) {
        spiele(*e, an(60), ms(60));
        gesungen.push_back(e->aktuelleSilbe());
        spiele(*e, aus(60), ms(10));
    }
    EXPECT_EQ(gesungen, (std::vector<int>{0, 1, 2, 0}));
}

TEST(VoskEngine, TextwechselWaehrendDesRechnens)
{
    // One thread writes lyrics in a loop while the audio thread renders and
    // plays notes; the audio thread must never read a buffer being written.
    auto e = neu();
    std::atomic<bool> fertig{false};
    std::thread schreiber([&] {
        // The texts differ in length and syllable count, so the position has to stay valid while
        // the lyrics change under it.
        const char* texte[] = {"la", "hello world singing", "do re mi fa so la ti do", "/ə.ɹaʊnd/ Straße"};
        for (int i = 0; !fertig.load(); ++i) e->setzeText(texte[i % 4]);
    });
    float L[256], R[256];
    bool endlich = true;
    for (int b = 0; b < 400; ++b) {
        // A note lasts two blocks. The note-off subtracts 2 to find its key again: block 6
        // releases key 52, started in block 4.
        if (b % 4 == 0) e->note(an(48 + b % 24), 0);
        if (b % 4 == 2) e->note(aus(48 + (b - 2) % 24), 10);
        e->rechne(L, R, 256);
        for (int i = 0; i < 256; ++i) endlich = endlich && std::isfinite(L[i]) && std::fabs(L[i]) < 1.f;
        ASSERT_LT(e->naechsteSilbe(), 64);
        ASSERT_LT(e->aktuelleSilbe(), 64);
    }
    // The writer loops until it sees this flag, so it must be set before join.
    fertig = true;
    schreiber.join();
    EXPECT_TRUE(endlich);
    // With the writer gone, one last text must still arrive whole.
    e->setzeText("canary one two");
    rendere(*e, 64);
    EXPECT_EQ(e->text(), "canary one two");
}

TEST(VoskEngine, ZufaelligeEinstellungenBleibenEndlich)
{
    // Rows 0 to 17 at random values of their ranges (ends included), random
    // chords and bends: the output stays finite and below 1.
    uint32_t z = 987654321u;
    // The fixed seed repeats the same sequence in every run. The shift leaves 24 bits, and
    // dividing by 2^24 gives values from 0 to just below 1.
    auto zufall = [&] { return double((z = z * 1664525u + 1013904223u) >> 8) / 16777216.0; };
    for (int lauf = 0; lauf < 12; ++lauf) {
        auto e = neu();
        e->setzeText(lauf % 2 ? "/stɹɛŋkθs/ hello Straße _ brr" : "ah oh la li lo");
        for (int i = 0; i < 18; ++i) {
            const auto* p = e->param(i);
            const double u = zufall();
            // About 15 percent of the draws land on each end of the range; the rest use a second
            // draw in between.
            const double v = u < 0.15 ? p->min : (u > 0.85 ? p->max : p->min + (p->max - p->min) * zufall());
            e->setzeParam(i, float(v));
        }
        float L[256], R[256];
        bool gut = true;
        for (int b = 0; b < 190; ++b) {
            // The chord size is drawn again on each pass, giving one to four notes, with keys from
            // 24 to 103 and velocities from 1 to 126.
            if (b % 10 == 0)
                for (int k = 0; k < 1 + int(zufall() * 4); ++k) e->note(an(24 + int(zufall() * 80), 1 + int(zufall() * 126)), k);
            // All 128 keys are released, including those that were never pressed.
            if (b % 10 == 7)
                for (int p = 0; p < 128; ++p) e->note(aus(p), 0);
            if (b % 13 == 0) e->setzeBend(zufall() * 96 - 48);
            e->rechne(L, R, 256);
            // Both channels must also carry identical samples.
            for (int i = 0; i < 256; ++i) gut = gut && std::isfinite(L[i]) && std::fabs(L[i]) < 1.f && L[i] == R[i];
        }
        EXPECT_TRUE(gut) << lauf;
    }
}
