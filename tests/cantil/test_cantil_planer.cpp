// The Cantil scheduler through the engine's factory, with the real kernels
// and catalogue and synthetic set audio: what a note becomes (layer, jump,
// vowels, choir, delays, places) read back from the voice input rows.
#include "CantilBlick.h"
#include "SynthSaetze.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using cantiltest::gehalten;
using cantiltest::Stimme;
using qivtarn::AudioPuffer;
using qivtarn::Cantil;
using qivtarn::Note;
namespace ct = qivtarn::ctgen;
using namespace qivtarn;  // parameter numbers

// Synthetic audio of a set, made on first use and then shared by all engines of the test program.
// The static storage keeps the sample pointers handed to the engines valid; satz must lie in 0 to
// 8.
const std::vector<float>& audio(int satz)
{
    static std::vector<float> a[9];
    if (a[satz].empty()) a[satz] = cantiltest::synthSatz(satz);
    return a[satz];
}

// An engine with the chosen sets loaded and short helpers to play it. The engine comes from the
// public factory and is cast to Cantil so that tests can read its inner state; e must stay
// declared before c, which refers to it.
struct Motor {
    std::unique_ptr<qivtarn::CantilInstrument> e = qivtarn::macheCantilInstrument();
    Cantil& c = static_cast<Cantil&>(*e);
    std::vector<float> l = std::vector<float>(4096), r = std::vector<float>(4096);
    AudioPuffer p[9] = {};
    explicit Motor(std::initializer_list<int> saetze = {0})
    {
        for (int s : saetze) {
            p[s] = AudioPuffer{audio(s).data(), audio(s).data(), audio(s).size(), 1, 48000.0, "set"};
            c.setzePuffer(s, &p[s]);
        }
    }
    // n must not exceed 4096, the size of the two output buffers.
    void block(int n = 256) { c.rechne(l.data(), r.data(), n); }
    // Renders ms milliseconds in blocks of n.
    void ms(double d, int n = 480)
    {
        // 48 samples make a millisecond, and the last block is shortened to land exactly on the
        // end: ms(101) renders 4848 samples as ten blocks of 480 and one of 48.
        const int64_t ende = c.jetzt + int64_t(d * 48);
        while (c.jetzt < ende) block(int(std::min<int64_t>(n, ende - c.jetzt)));
    }
    void an(int k, int vel = 127, int versatz = 0)
    {
        Note n;
        n.art = Note::An;
        n.hoehe = uint8_t(k);
        n.staerke = uint8_t(vel);
        c.note(n, versatz);
    }
    void aus(int k, int versatz = 0)
    {
        Note n;
        n.art = Note::Aus;
        n.hoehe = uint8_t(k);
        c.note(n, versatz);
    }
    void p_(int i, float v) { c.setzeParam(i, v); }
};

// Looks the take up in the set the layer holds now, so an index is meaningful only as long as that
// set stays in place.
const CtTon& tonVon(const Cantil& c, int schicht, int ton) { return c.ks[schicht].daten->satz->toene[ton]; }

TEST(CantilPlaner, ChoirOfFourSharesTheGainAndLoosensAllButTheFirst)
{
    Motor m;
    m.p_(P_CHOIR, 4);
    m.block(16);
    m.an(60);
    m.block(16);
    auto v = gehalten(m.c, Cantil::A, 60);
    ASSERT_EQ(v.size(), 4u);
    // Cycle picks the key's first four takes in list order
    const SatzDaten& d = *m.c.ks[Cantil::A].daten;
    // The takes of key 60 lie one after another in tonListe from tonAb[60] on; voice i must have
    // taken entry i.
    for (int i = 0; i < 4; ++i) {
        const int ton = d.tonListe[size_t(d.tonAb[60] + i)];
        EXPECT_EQ(v[size_t(i)].platz->v.ton, ton);
        EXPECT_EQ(v[size_t(i)][ct::E_TONSTART], float(d.satz->toene[ton].start));
        EXPECT_EQ(v[size_t(i)][ct::E_PERIODE], float(d.satz->toene[ton].periode));
        // Four voices share the level by power: 1 / √4 = 0.5 each.
        EXPECT_FLOAT_EQ(v[size_t(i)][ct::E_STIMMPEGEL], 0.5f);
        EXPECT_EQ(v[size_t(i)][ct::E_GATE], 1.0f);
    }
    EXPECT_EQ(v[0][ct::E_HALBTOENE], 0.0f);
    EXPECT_EQ(v[0][ct::E_VERZOEGERUNG], 0.0f);
    int verstimmt = 0;
    for (int i = 1; i < 4; ++i) {
        const double cent = v[size_t(i)].platz->v.cent;
        EXPECT_LE(std::fabs(cent), 8.0);
        EXPECT_NEAR(v[size_t(i)][ct::E_HALBTOENE], cent / 100.0, 1e-6);
        EXPECT_GE(v[size_t(i)][ct::E_VERZOEGERUNG], 0.0f);
        EXPECT_LE(v[size_t(i)][ct::E_VERZOEGERUNG], 30.0f);
        verstimmt += cent != 0;
    }
    // A detune of exactly 0 would satisfy the bounds above, so the three added voices are counted
    // as truly detuned.
    EXPECT_EQ(verstimmt, 3);
    // the same key again at once releases the first four and starts afresh
    m.an(60);
    m.an(60);
    m.block(16);
    EXPECT_EQ(gehalten(m.c, Cantil::A, 60).size(), 4u);
    // The entries of v read the live input rows, which is why the gates that were 1 above now show
    // 0.
    for (const auto& s : v) EXPECT_EQ(s[ct::E_GATE], 0.0f);
    // velocity 0 counts as 1, 24 dB below full
    m.an(62, 0);
    m.block(16);
    // Velocity 1 lies 24 * (1 - 1/127) = 23.81 dB down, a gain of 0.06448; the choir of four
    // halves it.
    EXPECT_NEAR(gehalten(m.c, Cantil::A, 62)[0][ct::E_STIMMPEGEL], 0.06448353222932021 / 2, 1e-7);
}

TEST(CantilPlaner, SloppyChordStartsLateAndReleasesEachVoiceItsOwnDelayLater)
{
    Motor m;
    m.p_(P_SLOPPY, 100);
    m.block(16);
    for (int k : {60, 64, 67, 71}) m.an(k);
    m.block(16);
    std::vector<Stimme> v;
    for (int k : {60, 64, 67, 71}) {
        auto s = gehalten(m.c, Cantil::A, k);
        ASSERT_EQ(s.size(), 1u);
        v.push_back(s[0]);
    }
    EXPECT_EQ(v[0].platz->spaet, 0.0);  // the first note follows a long silence
    int spaet = 0;
    for (const auto& s : v) {
        EXPECT_GE(s.platz->spaet, 0.0);
        EXPECT_LE(s.platz->spaet, 60.0);
        EXPECT_NEAR(s[ct::E_VERZOEGERUNG], s.platz->spaet, 1e-4);
        EXPECT_EQ(s[ct::E_DRIFT], 4.0f);
        EXPECT_LE(std::fabs(s.platz->v.cent), 15.0);
        spaet += s.platz->spaet > 0;
    }
    // The first note is on time, so all three others must have drawn a delay above zero.
    EXPECT_EQ(spaet, 3);
    // 30 ms later a single note starts on time
    m.ms(30, 48);
    m.an(74);
    m.block(16);
    EXPECT_EQ(gehalten(m.c, Cantil::A, 74)[0].platz->spaet, 0.0);

    for (int k : {60, 64, 67, 71}) m.aus(k);
    m.block(1);
    // The one-sample block has already moved the clock on, so one sample is taken off to get the
    // time at which the releases arrived.
    const double t0 = m.c.jetztMs() - 1.0 / 48;
    std::vector<int64_t> soll, ist(v.size(), -1);
    // Expected release sample for each late voice, rounded up to a whole sample: with t0 = 40 ms
    // and a delay of 10.01 ms, 48 * 50.01 = 2400.48 gives 2401. Voices that started on time get -1
    // and must already be released.
    for (const auto& s : v) soll.push_back(s.platz->spaet > 0 ? int64_t(std::ceil(48 * (t0 + s.platz->spaet))) : -1);
    for (size_t i = 0; i < v.size(); ++i)
        if (soll[i] < 0) {
            EXPECT_EQ(v[i][ct::E_GATE], 0.0f);
        }
    // Single-sample blocks find the exact sample at which a gate falls. 62 ms are enough because a
    // delay is at most 60 ms.
    while (m.c.jetzt < int64_t(48 * (t0 + 62))) {
        // Taken before the block is rendered, so ist holds the sample in which the gate dropped
        // and not the one after it.
        const int64_t vor = m.c.jetzt;
        m.block(1);
        for (size_t i = 0; i < v.size(); ++i)
            if (ist[i] < 0 && v[i][ct::E_GATE] == 0.0f) ist[i] = vor;
    }
    for (size_t i = 0; i < v.size(); ++i)
        if (soll[i] >= 0) {
            EXPECT_EQ(ist[i], soll[i]) << i;
        }
    // After the last late release the waiting list must be empty and its due time back at -1.
    EXPECT_EQ(m.c.spaetZahl, 0);
    EXPECT_EQ(m.c.faellig[0], -1);
}

TEST(CantilPlaner, JumpBlendAndLayerChoice)
{
    Motor m({0, 1});
    m.p_(P_JUMP, 100);
    m.p_(P_JMODE, 2);
    m.block(16);
    std::set<int> ziele;
    for (int i = 0; i < 60; ++i) {
        m.an(120);
        m.block(16);
        // The jump target is read from the note, while the voices stay filed under the played key
        // 120, as the next line checks.
        ziele.insert(m.c.no[120].ziel);
        EXPECT_FALSE(gehalten(m.c, Cantil::A, 120).empty());
        m.aus(120);
        m.block(16);
    }
    // The targets are 120 - 12, 120 - 7 and 120 + 7. An octave up would be 132, beyond the highest
    // MIDI key 127, and must not appear.
    EXPECT_EQ(ziele, (std::set<int>{108, 113, 127}));

    // Blend 100 with B equal to A: layer A, although the Blend draw is made
    Motor b({0, 1});
    b.p_(P_BLEND, 100);
    b.block(16);
    b.an(60);
    b.block(16);
    // The flag shows that the draw took place even though its result changes nothing.
    EXPECT_TRUE(b.c.stromBereit[6]);
    EXPECT_EQ(b.c.no[60].schicht, Cantil::A);
    EXPECT_EQ(gehalten(b.c, Cantil::A, 60).size(), 1u);
    // with Female on B every note goes there
    b.p_(P_SETB, 2);
    b.ms(200);
    b.an(64);
    b.block(16);
    EXPECT_EQ(b.c.no[64].schicht, Cantil::B);
    EXPECT_EQ(gehalten(b.c, Cantil::B, 64).size(), 1u);
}

// vokal is the position set on the control, klassen the expected vowel classes counted from 1, and
// gain the expected level of each voice. Halfway between two classes the pair shares the level by
// cosine and sine, 0.7071 each; within 0.05 of a class a single voice at full level remains.
TEST(CantilPlaner, VowelPositionsGiveOneOrTwoClassLists)
{
    struct Fall {
        float vokal;
        std::vector<int> klassen;
        std::vector<double> gain;
    } faelle[] = {{2.5f, {2, 3}, {std::cos(M_PI / 4), std::sin(M_PI / 4)}}, {2.05f, {2}, {1}}, {2.95f, {3}, {1}},
                  {5.0f, {5}, {1}}};
    for (const auto& f : faelle) {
        Motor m;
        m.p_(P_VOWEL, f.vokal);
        m.block(16);
        m.an(60);
        m.block(16);
        auto v = gehalten(m.c, Cantil::A, 60);
        ASSERT_EQ(v.size(), f.klassen.size()) << f.vokal;
        for (size_t i = 0; i < v.size(); ++i) {
            // Takes store their vowel from 0, the classes count from 1.
            EXPECT_EQ(tonVon(m.c, 0, v[i].platz->v.ton).vokal + 1, f.klassen[i]) << f.vokal;
            EXPECT_NEAR(v[i][ct::E_STIMMPEGEL], f.gain[i], 1e-6) << f.vokal;
        }
        EXPECT_FALSE(m.c.modLaeuft);
        EXPECT_EQ(m.c.no[60].lfoMitte, 0.0);
    }
    // Vowel 0 with depth but no walk moves nothing; with the walk it does
    Motor m;
    m.p_(P_LDEPTH, 50);
    m.block(16);
    m.an(60);
    m.block(16);
    EXPECT_FALSE(m.c.modLaeuft);
    EXPECT_EQ(m.c.no[60].lfoMitte, 0.0);
    m.p_(P_WALK, 1);
    m.block(16);
    m.an(62);
    m.block(16);
    EXPECT_TRUE(m.c.modLaeuft);
    // lfoMitte stays 0 while nothing moves the vowel; with the walk on, the note carries the class
    // the movement is centred on.
    EXPECT_EQ(m.c.no[62].lfoMitte, 3.0);  // the walk starts on A
    EXPECT_GE(m.c.no[62].klasse, 1);
    const int vorher = int(cantiltest::startSumme(m.c, Cantil::A));
    // Three seconds without a new key: further starts can come only from vowel changes on the held
    // notes.
    m.ms(3000);
    // the held notes keep moving between vowels on fresh takes
    EXPECT_GT(cantiltest::startSumme(m.c, Cantil::A), vorher);
    EXPECT_GE(m.c.anzeigeVokal.load(), 1.0f);
}

TEST(CantilPlaner, AVowelChangeCrossFadesToATakeOfTheNewClass)
{
    Motor m;
    m.p_(P_VOWEL, 3);
    m.p_(P_LDEPTH, 100);
    m.p_(P_LRATE, 2);
    m.p_(P_LGLIDE, 50);
    m.block(16);
    m.an(60);
    m.block(16);
    ASSERT_TRUE(m.c.modLaeuft);
    const auto alt = gehalten(m.c, Cantil::A, 60);
    ASSERT_EQ(alt.size(), 1u);
    // The start count rises by one for each voice started, so it serves here to notice the moment
    // of the change.
    const long s0 = cantiltest::startSumme(m.c, Cantil::A);
    // Steps of 1 ms, at most 2 s, stopping at the first new start so that the rows can be read
    // before another change overwrites them.
    for (int i = 0; i < 2000 && cantiltest::startSumme(m.c, Cantil::A) == s0; ++i) m.block(48);
    ASSERT_EQ(cantiltest::startSumme(m.c, Cantil::A), s0 + 1);
    const auto neu = gehalten(m.c, Cantil::A, 60);
    ASSERT_EQ(neu.size(), 1u);
    ASSERT_NE(neu[0].nummer, alt[0].nummer);
    const double t = m.c.no[60].klasseSeit;
    // With a glide of 50 ms the shortest wait is max(60, 2 * 50) = 100 ms.
    EXPECT_GE(t, 100.0);  // no change within max(60, 2 g) of the note-on
    // The partner is written as voice number plus one and names the old voice, which fades out
    // over the same 50 ms as the new one fades in.
    EXPECT_EQ(neu[0][ct::E_PARTNER], float(alt[0].nummer + 1));
    EXPECT_EQ(neu[0][ct::E_EINBLEND], 50.0f);
    EXPECT_EQ(neu[0][ct::E_VERZOEGERUNG], 0.0f);
    EXPECT_GE(neu[0][ct::E_STARTPEGEL], 0.001f);
    EXPECT_LE(neu[0][ct::E_STARTPEGEL], 1.0f);
    Cantil::Liste l;
    // Rebuilds the candidate list of the note's current class, in which the new take has to be
    // found.
    m.c.lfoListe(m.c.ks[0], 60, m.c.no[60].klasse, l);
    bool drin = false;
    for (int i = 0; i < l.zahl; ++i) drin = drin || l.e[i].ton == neu[0].platz->v.ton;
    EXPECT_TRUE(drin);
    EXPECT_FALSE(alt[0].platz->gehalten);
    // The old voice gives up its key at once although it still sounds, so a later release of the
    // key does not reach it.
    EXPECT_EQ(alt[0].platz->taste, -1);
    EXPECT_EQ(alt[0][ct::E_AUSBLENDMS], 50.0f);
    // The place stays blocked for the 50 ms fade plus 5 ms more; the stolen places tested further
    // down keep the same 5 ms.
    EXPECT_DOUBLE_EQ(alt[0].platz->gesperrtBis, t + 55);
}

TEST(CantilPlaner, SyllableIntervalsAndSpeechMix)
{
    Motor m({0, 8});
    m.p_(P_SPMIX, 50);
    m.p_(P_SPSYNC, 2);  // 1/16 at 120
    m.block(16);
    EXPECT_DOUBLE_EQ(m.c.silbenAbstand(), 125.0);
    m.an(60);
    m.block(1);
    const double t0 = m.c.jetztMs() - 1.0 / 48;
    const long s0 = cantiltest::startSumme(m.c, Cantil::SPRACHE);
    EXPECT_EQ(s0, 1);
    m.ms(1000, 48);
    EXPECT_EQ(cantiltest::startSumme(m.c, Cantil::SPRACHE), 9);  // 0, 125, ... 1000 on the 10 ms tick
    // The next syllable is nine full intervals after the first, 9 * 125 = 1125 ms. Waiting for the
    // 10 ms tick delays a start but is not added to the following due time.
    EXPECT_DOUBLE_EQ(m.c.no[60].naechsteSilbe, t0 + 1125);
    // the sung voice is ducked by cos(m pi / 2), the syllable rises with sin
    const auto sung = gehalten(m.c, Cantil::A, 60);
    ASSERT_EQ(sung.size(), 1u);
    // Speech Mix 50 is m = 0.5, which leaves the sung voice at cos(π/4) = 0.7071.
    EXPECT_NEAR(sung[0][ct::E_STIMMPEGEL], std::cos(M_PI / 4), 1e-6);
    const auto silbe = gehalten(m.c, Cantil::SPRACHE, 60);
    ASSERT_EQ(silbe.size(), 1u);
    EXPECT_EQ(silbe[0][ct::E_EINMAL], 1.0f);
    const CtTon& t = tonVon(m.c, Cantil::SPRACHE, silbe[0].platz->v.ton);
    const SatzDaten& sd = *m.c.ks[Cantil::SPRACHE].daten;
    // The syllable's level is also multiplied by the gain stored for its singer, which evens
    // nothing out in the sung voice checked above.
    EXPECT_NEAR(silbe[0][ct::E_STIMMPEGEL], sd.saengerGain[t.saenger] * std::sin(M_PI / 4), 1e-6);
    m.aus(60);
    m.block(16);
    // A syllable plays once through by itself, but releasing the key still closes its gate early.
    EXPECT_EQ(silbe[0][ct::E_GATE], 0.0f);

    // With sync 0 the rate counts: 4 per second gives 250 ms, 0.01 would give 100 s and is held at
    // 20 s, and 0 gives 0, no repetition. Sync 7 ignores the rate and gives 0 as well; sync 6 is
    // 2000 ms, four beats at 120.
    struct Fall {
        int sync;
        float rate;
        double abstand;
    } faelle[] = {{0, 4, 250}, {0, 0.01f, 20000}, {0, 0, 0}, {7, 4, 0}, {6, 4, 2000}};
    for (const auto& f : faelle) {
        m.p_(P_SPSYNC, float(f.sync));
        m.p_(P_SPRATE, f.rate);
        m.block(16);
        EXPECT_DOUBLE_EQ(m.c.silbenAbstand(), f.abstand) << f.sync << " " << f.rate;
    }
    // Per Note: one syllable however long the key is held
    m.p_(P_SPSYNC, 7);
    m.block(16);
    const long vor = cantiltest::startSumme(m.c, Cantil::SPRACHE);
    m.an(62);
    m.ms(800);
    EXPECT_EQ(cantiltest::startSumme(m.c, Cantil::SPRACHE), vor + 1);
    m.aus(62);
    // Speech Mix 100 sings nothing
    m.p_(P_SPMIX, 100);
    m.block(16);
    m.an(64);
    m.block(16);
    EXPECT_TRUE(gehalten(m.c, Cantil::A, 64).empty());
    EXPECT_EQ(gehalten(m.c, Cantil::SPRACHE, 64).size(), 1u);
    // The key counts as held although no sung voice exists for it.
    EXPECT_TRUE(m.c.gehaltenTaste[64]);
}

TEST(CantilPlaner, LayerBWakesForAVoiceAndSleepsAfterItsTail)
{
    Motor m({0, 1});
    m.p_(P_BLEND, 100);
    m.p_(P_SETB, 2);
    m.p_(P_RELEASE, 10);
    m.block(16);
    // The layer has its source while it sleeps, so a note can wake it without loading.
    ASSERT_TRUE(m.c.ks[Cantil::B].quelle);
    EXPECT_TRUE(m.c.ks[Cantil::B].schlaeft);
    EXPECT_EQ(m.c.eingabe[Cantil::B][ct::kRuheFlagge], 1.0f);
    m.ms(2000);
    m.an(60);
    const int64_t t = m.c.jetzt;
    m.block(16);
    ASSERT_EQ(gehalten(m.c, Cantil::B, 60).size(), 1u);
    EXPECT_FALSE(m.c.ks[Cantil::B].schlaeft);
    EXPECT_EQ(m.c.eingabe[Cantil::B][ct::kRuheFlagge], 0.0f);
    // The wake-up sets the time of the next sleep check to 72000 samples, 1.5 s, after the note.
    EXPECT_EQ(m.c.faellig[5], t + 72000);
    m.ms(100);
    m.aus(60);
    // The clock now stands at t + 16 + 4800 + 62400 = t + 67216, still before the check. The next
    // 101 ms lead to t + 72064, just past it.
    m.ms(1300);
    EXPECT_FALSE(m.c.ks[Cantil::B].schlaeft);
    m.ms(101);
    EXPECT_TRUE(m.c.ks[Cantil::B].schlaeft);
    EXPECT_EQ(m.c.eingabe[Cantil::B][ct::kRuheFlagge], 1.0f);
    EXPECT_EQ(m.c.faellig[5], -1);
    // Layer A stays awake through the same silence.
    EXPECT_FALSE(m.c.ks[Cantil::A].schlaeft);
    EXPECT_EQ(m.c.eingabe[Cantil::A][ct::kRuheFlagge], 0.0f);
}

TEST(CantilPlaner, SeedLockReplaysTheSameChoir)
{
    auto spiel = [](Motor& m) {
        std::vector<float> z;
        for (int k : {60, 64, 67}) m.an(k);
        m.block(16);
        // Only the fields before E_STARTZAEHLER are kept, without the fade-out counter, because
        // counters run on from hit to hit and would differ even in a perfect replay.
        for (int k : {60, 64, 67})
            for (const auto& s : gehalten(m.c, Cantil::A, k))
                for (int i = 0; i < ct::E_STARTZAEHLER; ++i)
                    if (i != ct::E_AUSBLENDZAEHLER) z.push_back(s[i]);
        // Releases the keys and lets 50 ms pass, so the next run does not start with voices held
        // from this one.
        for (int k : {60, 64, 67}) m.aus(k);
        m.ms(50);
        return z;
    };
    auto stellen = [](Motor& m, bool lock) {
        for (auto [i, v] : {std::pair{P_CHOIR, 4.f}, {P_SLOPPY, 60.f}, {P_SPAN, 80.f}, {P_SSTART, 40.f},
                            {P_LVL, 50.f}, {P_SCATTER, 100.f}, {P_MODE, 1.f}, {P_REV, 30.f}})
            m.p_(i, v);
        m.p_(P_LOCK, lock ? 1.f : 0.f);
    };
    Motor m;
    stellen(m, true);
    m.c.setzeTransport(120, true);
    m.block(16);
    // A block is rendered after each transport change, so the engine sees stop and start as
    // separate states; the restart is what puts the locked draws back to their beginning.
    m.c.setzeTransport(120, false);
    m.block(16);
    m.c.setzeTransport(120, true);
    m.block(16);
    const auto eins = spiel(m);
    m.c.setzeTransport(120, false);
    m.block(16);
    m.c.setzeTransport(120, true);
    m.block(16);
    const auto zwei = spiel(m);
    ASSERT_FALSE(eins.empty());
    EXPECT_EQ(eins, zwei);
    const auto drei = spiel(m);  // without a restart the next hits differ
    EXPECT_NE(eins, drei);

    // Two engines without the lock, set and played alike, must still choose differently.
    Motor a, b;
    stellen(a, false);
    stellen(b, false);
    a.block(16);
    b.block(16);
    EXPECT_NE(spiel(a), spiel(b));
}

// --- take choice and places on a small hand-made set

struct KleinSatz {
    std::vector<CtTon> toene;
    std::vector<CtNote> noten;
    CtSatz satz{};
    SatzDaten daten;
    void bauen(int saenger)
    {
        satz = CtSatz{"klein", 100000, 48000, int32_t(toene.size()), toene.data(), int32_t(noten.size()),
                      noten.data(), saenger, -11.86, 0, nullptr, nullptr};
        int n = 0;
        baueSatzDaten(daten, satz, n);
    }
    void einsetzen(Cantil& c)
    {
        // Puts the set straight into layer A past the normal loading and drops the ranking made
        // for the earlier set. The engine keeps a pointer to daten, so the object must outlive its
        // use; the tests then call the choice functions directly and render nothing.
        c.ks[Cantil::A].daten = &daten;
        c.ks[Cantil::A].geplant = true;
        c.ks[Cantil::A].rangOk = false;
        c.ks[Cantil::A].saengerDa = daten.saengerOk;
    }
};

// Takes as (key, vowel) on keys 50 .. 70, all mapped to themselves.
KleinSatz klein(std::initializer_list<std::pair<int, int>> t)
{
    KleinSatz s;
    int i = 0;
    // A braced list is evaluated from left to right, so i % 3 already sees the increased i: the
    // first three takes start at 0, 1000 and 2000 and get 1, 2 and 0 there, below the 3 passed to
    // bauen().
    for (auto [k, v] : t) s.toene.push_back(CtTon{k, 1000 * i++, 900, 400, uint8_t(v), int16_t(i % 3), 100});
    for (int k = 50; k <= 70; ++k) s.noten.push_back(CtNote{uint16_t(k), int16_t(k), 0});
    s.bauen(3);
    return s;
}

std::vector<std::pair<int, int>> eintraege(const Cantil::Liste& l)
{
    // Pairs of take index and transposition in semitones, in list order.
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < l.zahl; ++i) v.push_back({l.e[i].ton, l.e[i].versatz});
    return v;
}

TEST(CantilWahl, CandidatesLookNearbyForAMissingVowel)
{
    using P = std::vector<std::pair<int, int>>;
    Motor m;
    m.block(16);
    Cantil::Liste l;
    // tones: 0 key 59 I, 1 key 60 U, 2 key 60 A, 3 key 61 I, 4 key 58 I, 5 key 62 I
    auto s = klein({{59, 4}, {60, 0}, {60, 2}, {61, 4}, {58, 4}, {62, 4}});
    s.einsetzen(m.c);
    // Key 60 has no take of class 5, so its neighbours are searched: 59 is raised by 1 and 61
    // lowered by 1. Keys 58 and 62 hold the class too but are farther away and stay out.
    m.c.kandidaten(m.c.ks[0], 60, 5, l);
    EXPECT_EQ(eintraege(l), (P{{0, 1}, {3, -1}}));
    m.c.kandidaten(m.c.ks[0], 60, 3, l);
    EXPECT_EQ(eintraege(l), (P{{2, 0}}));
    // Class 0 asks for no particular vowel and returns all takes of the key, untransposed.
    m.c.kandidaten(m.c.ks[0], 60, 0, l);
    EXPECT_EQ(eintraege(l), (P{{1, 0}, {2, 0}}));
    auto z = klein({{60, 0}, {60, 2}, {58, 4}, {62, 4}});
    z.einsetzen(m.c);
    m.c.kandidaten(m.c.ks[0], 60, 5, l);
    EXPECT_EQ(eintraege(l), (P{{2, 2}, {3, -2}}));
    auto w = klein({{60, 0}, {60, 2}, {55, 4}});
    w.einsetzen(m.c);
    // Key 55 is five semitones away and out of reach, so the key's own takes are used whatever
    // their vowel. From key 59 it is four away and is accepted, raised by 4.
    m.c.kandidaten(m.c.ks[0], 60, 5, l);
    EXPECT_EQ(eintraege(l), (P{{0, 0}, {1, 0}}));
    m.c.kandidaten(m.c.ks[0], 59, 5, l);
    EXPECT_EQ(eintraege(l), (P{{2, 4}}));
}

TEST(CantilWahl, CycleRandomAndDoubling)
{
    Motor m;
    m.block(16);
    auto s = klein({{60, 0}, {60, 1}, {60, 2}});
    s.einsetzen(m.c);
    Cantil::KS& k = m.c.ks[0];
    Cantil::Liste q, aus;
    m.c.kandidaten(k, 60, 0, q);
    ASSERT_EQ(q.zahl, 3);
    std::vector<int> folge;
    for (int i = 0; i < 4; ++i) {
        m.c.waehle(k, q, 480, 1, aus);
        ASSERT_EQ(aus.zahl, 1);
        folge.push_back(aus.e[0].ton);
    }
    // The fourth choice wraps around to the first take.
    EXPECT_EQ(folge, (std::vector<int>{0, 1, 2, 0}));
    // four voices from two candidates: both, then two repeats
    q.zahl = 2;
    for (int n = 0; n < 20; ++n) {
        // No note is played here, so the hit counter and the cleared flags stand in for a new hit
        // and let the following draws come out anew.
        ++m.c.trefferZaehler;
        std::fill_n(m.c.stromBereit, 17, false);
        m.c.waehle(k, q, 490, 4, aus);
        ASSERT_EQ(aus.zahl, 4);
        EXPECT_NE(aus.e[0].ton, aus.e[1].ton);
        for (int i = 2; i < 4; ++i) EXPECT_TRUE(aus.e[i].ton == 0 || aus.e[i].ton == 1);
    }
    // Random never repeats the previous first take while there is a choice
    m.c.paramWert[P_MODE] = 1;
    // With two takes the rule forces strict alternation; with three, all of them must have turned
    // up after 200 rounds.
    for (int zahl : {2, 3}) {
        q.zahl = zahl;
        // -1 matches no take, so the first draw is unrestricted.
        int vorher = -1;
        std::set<int> gesehen;
        for (int n = 0; n < 200; ++n) {
            ++m.c.trefferZaehler;
            std::fill_n(m.c.stromBereit, 17, false);
            m.c.waehle(k, q, 500 + zahl, 1, aus);
            EXPECT_NE(aus.e[0].ton, vorher);
            vorher = aus.e[0].ton;
            gesehen.insert(vorher);
        }
        EXPECT_EQ(int(gesehen.size()), zahl);
    }
}

TEST(CantilWahl, ScatterFollowsTheRankingOrAvoidsTheLastSinger)
{
    Motor m;
    m.p_(P_SCATTER, 100);
    m.p_(P_CHOIR, 4);
    m.p_(P_SEED, 7);
    m.block(16);
    m.an(60);
    m.block(16);
    const signed char* rang = nullptr;
    // Returns how many singers are ranked for the key and points rang at them; at least four are
    // required because the loop below reads four entries.
    ASSERT_GE(m.c.rangFuer(m.c.ks[0], 60, rang), 4);
    auto v = gehalten(m.c, Cantil::A, 60);
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[size_t(i)].platz->v.saenger, rang[i]) << i;
    EXPECT_EQ(m.c.letzterSaenger, rang[0]);
    // Each Hit: a new lead singer for every note, never the previous one
    m.p_(P_SMODE, 1);
    m.p_(P_CHOIR, 1);
    m.block(16);
    std::set<int> saenger;
    for (int i = 0; i < 40; ++i) {
        // Read before the note, since the note itself replaces it with its own lead singer.
        const int vorher = m.c.letzterSaenger;
        m.an(60);
        m.block(16);
        const auto s = gehalten(m.c, Cantil::A, 60);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_NE(s[0].platz->v.saenger, vorher);
        EXPECT_EQ(m.c.letzterSaenger, s[0].platz->v.saenger);
        saenger.insert(s[0].platz->v.saenger);
    }
    EXPECT_GT(saenger.size(), 4u);
}

TEST(CantilWahl, VowelWalk)
{
    Motor m;
    m.block(16);
    // All three cases walk the same ring 3, 4, 5, 2, 1 and differ in the start: position 0 begins
    // at class 3, position 2 at 2, and 4.6 is rounded to 5.
    struct Fall {
        float vokal;
        std::vector<int> folge;
    } faelle[] = {{0, {3, 4, 5, 2, 1, 3}}, {2, {2, 1, 3, 4, 5, 2}}, {4.6f, {5, 2, 1, 3, 4, 5}}};
    for (const auto& f : faelle) {
        m.c.paramWert[P_VOWEL] = f.vokal;
        // Puts the walk back to before its first step; without this a case would continue where
        // the previous one stopped.
        m.c.walkZaehler = -1;
        std::vector<int> folge;
        for (size_t i = 0; i < f.folge.size(); ++i) folge.push_back(m.c.walkGruppe(1));
        EXPECT_EQ(folge, f.folge) << f.vokal;
    }
    // Starts from the last class of the ordered walk, so even the first random step has to differ
    // from it.
    int vorher = m.c.walkLetzte;
    std::set<int> gesehen;
    for (int i = 0; i < 200; ++i) {
        ++m.c.trefferZaehler;
        std::fill_n(m.c.stromBereit, 17, false);
        const int c = m.c.walkGruppe(2);
        EXPECT_NE(c, vorher);
        vorher = c;
        gesehen.insert(c);
    }
    EXPECT_EQ(gesehen.size(), 5u);
}

TEST(CantilWahl, RankingIsStableAndRotatesTheLead)
{
    Motor a, b;
    a.p_(P_SEED, 7);
    b.p_(P_SEED, 7);
    a.block(16);
    b.block(16);
    Cantil::KS& ka = a.c.ks[0];
    ASSERT_TRUE(ka.daten->saengerOk);
    ASSERT_EQ(ka.daten->satz->saengerZahl, 20);
    const signed char* ra = nullptr;
    const signed char* rb = nullptr;
    int vorher = -1, schluessel = 0;
    std::vector<int> erste(20, 0);
    for (int key = 0; key < 128; ++key) {
        // Keys without an entry in the set have nothing to rank.
        if (!ka.daten->hatNote[key]) continue;
        const int n = a.c.rangFuer(ka, key, ra);
        ASSERT_EQ(b.c.rangFuer(b.c.ks[0], key, rb), n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(ra[i], rb[i]) << key;
        Cantil::Liste l;
        a.c.kandidaten(ka, key, 0, l);
        std::set<int> saenger;
        for (int i = 0; i < l.zahl; ++i) saenger.insert(ka.daten->satz->toene[l.e[i].ton].saenger);
        // The ranking must name exactly the singers found among the key's candidates, none missing
        // and none added.
        EXPECT_EQ(std::set<int>(ra, ra + n), saenger) << key;
        if (n == 0) continue;
        if (n > 1) {
            // With a choice of singers, a key must not have the same lead as the ranked key before
            // it; a key with a single singer is exempt.
            EXPECT_NE(ra[0], vorher) << key;
        }
        vorher = ra[0];
        ++erste[size_t(ra[0])];
        ++schluessel;
    }
    EXPECT_GT(schluessel, 20);
    for (int e : erste) EXPECT_GE(e, 1);  // every singer leads somewhere
    // another seed gives another ranking; the key map shows 1 + the lead
    a.p_(P_SEED, 8);
    a.p_(P_SCATTER, 50);
    a.block(16);
    int anders = 0;
    for (int key = 40; key < 86; ++key) {
        const int n = a.c.rangFuer(ka, key, ra);
        const int m = b.c.rangFuer(b.c.ks[0], key, rb);
        // Counts keys whose lead differs between seed 8 in a and the unchanged seed 7 in b; more
        // than 10 of the 46 keys must differ.
        anders += n > 0 && m > 0 && ra[0] != rb[0];
    }
    EXPECT_GT(anders, 10);
    int von = 0, bis = 0, karte[72];
    ASSERT_GT(a.c.tastenKarte(von, bis, karte, 72), 0);
    for (int key = von; key <= bis; ++key) {
        const int n = a.c.rangFuer(ka, key, ra);
        // Bits 7 to 12 of an entry carry the lead singer plus one, so 0 can mean none: singer 4 is
        // stored as 5 << 7 = 640.
        EXPECT_EQ((karte[key - von] >> 7) & 63, n > 0 ? 1 + ra[0] : 0) << key;
    }
}

Cantil::Platz leer(int l, int p)
{
    // A fresh place still has to know its layer and voice number, because platz() hands back such
    // places and the voice number locates the input row.
    Cantil::Platz x;
    x.schicht = l;
    x.stimme = p;
    return x;
}

TEST(CantilWahl, PlacesShareThe32VoicesOfAAndB)
{
    Motor m;
    m.block(16);
    const double t = 5000;
    // Marks a place as held by key 60. reihe is the age order, the smallest being the oldest;
    // gesperrtBis 0 leaves the place unblocked.
    auto halten = [&](int l, int p, double reihe) {
        auto& x = m.c.ks[l].platz[p];
        x.gehalten = true;
        x.taste = 60;
        x.reihe = reihe;
        x.zeit = -1e9;
        x.gesperrtBis = 0;
    };
    // The cases are: oldest note on B, oldest note on A, and a released voice on B, which must be
    // chosen even though an older held note exists. -1 means that no voice is released.
    struct Fall {
        int aeltesteSchicht, aeltesterPlatz, loslassenSchicht;
    } faelle[] = {{Cantil::B, 3, -1}, {Cantil::A, 7, -1}, {Cantil::B, 3, Cantil::B}};
    for (const auto& f : faelle) {
        for (int l = 0; l < 2; ++l)
            for (int p = 0; p < 32; ++p) m.c.ks[l].platz[p] = leer(l, p);
        // Sixteen voices on A at places 4 to 19 and sixteen on B at 0 to 15 make the full 32;
        // places 0 to 3 of A stay free.
        for (int p = 0; p < 16; ++p) {
            halten(Cantil::A, p + 4, 10 + p);
            halten(Cantil::B, p, 30 + p);
        }
        // All other order numbers are 10 or more, so 1 makes this place the oldest.
        m.c.ks[f.aeltesteSchicht].platz[f.aeltesterPlatz].reihe = 1;
        if (f.loslassenSchicht >= 0) {
            auto& x = m.c.ks[f.loslassenSchicht].platz[9];
            x.gehalten = false;
            x.zeit = t - 100;
        }
        auto& opfer = f.loslassenSchicht >= 0 ? m.c.ks[f.loslassenSchicht].platz[9]
                                              : m.c.ks[f.aeltesteSchicht].platz[f.aeltesterPlatz];
        // Remembered before the call, since taking a voice from the other layer must raise the
        // stamp by exactly one.
        const int32_t stempel = opfer.ausStempel;
        Cantil::Platz* p = m.c.platz(Cantil::A, t, nullptr, false);
        ASSERT_NE(p, nullptr);
        if (opfer.schicht == Cantil::A) {
            EXPECT_EQ(p, &opfer);
        } else {
            // faded out over 8 ms, blocked 13 ms; the voice takes a free place of A
            EXPECT_EQ(p->schicht, Cantil::A);
            // A has free places of its own, but 32 voices already sound, so one on B has to go
            // before the lowest free place of A is used.
            EXPECT_EQ(p->stimme, 0);
            EXPECT_FALSE(opfer.gehalten);
            EXPECT_EQ(opfer.taste, -1);
            EXPECT_EQ(opfer.gesperrtBis, t + 13);
            EXPECT_EQ(opfer.ausStempel, stempel + 1);
            const float* z = m.c.eingabe[Cantil::B] + opfer.stimme * ct::kZeilenBreite;
            EXPECT_EQ(z[ct::E_AUSBLENDMS], 8.0f);
            EXPECT_EQ(z[ct::E_AUSBLENDZAEHLER], float(stempel + 1));
        }
    }
    // below 32 sounding voices A's own free place is taken
    for (int l = 0; l < 2; ++l)
        for (int p = 0; p < 32; ++p) m.c.ks[l].platz[p] = leer(l, p);
    // Ten voices on B are below the shared limit, so nothing is taken away.
    for (int p = 0; p < 10; ++p) halten(Cantil::B, p, p);
    EXPECT_EQ(m.c.platz(Cantil::A, t, nullptr, false), &m.c.ks[Cantil::A].platz[0]);

    // the speech layer: the oldest release, then the oldest note, then place 0
    auto& sp = m.c.ks[Cantil::SPRACHE];
    for (int p = 0; p < 16; ++p) {
        sp.platz[p] = leer(Cantil::SPRACHE, p);
        // The order numbers fall from 100 to 85, which makes place 15 the oldest held note.
        // Releases win over it: place 11 was let go 30 ms ago, place 6 only 20.
        halten(Cantil::SPRACHE, p, 100 - p);
    }
    sp.platz[6].gehalten = false;
    sp.platz[6].zeit = t - 20;
    sp.platz[11].gehalten = false;
    sp.platz[11].zeit = t - 30;
    EXPECT_EQ(m.c.platz(Cantil::SPRACHE, t, nullptr, false), &sp.platz[11]);
    sp.platz[6].gehalten = sp.platz[11].gehalten = true;
    EXPECT_EQ(m.c.platz(Cantil::SPRACHE, t, nullptr, false), &sp.platz[15]);
    for (int p = 0; p < 16; ++p) {
        sp.platz[p].gehalten = false;
        // All places are released but still blocked, so neither rule finds one and place 0 is the
        // last resort.
        sp.platz[p].gesperrtBis = t + 5;
        sp.platz[p].zeit = t;
    }
    EXPECT_EQ(m.c.platz(Cantil::SPRACHE, t, nullptr, false), &sp.platz[0]);
}

// --- syllables and consonants

std::string satzJson(const std::vector<std::string>& toene, bool karte)
{
    // Builds the description of a user set whose 20000 frames match the sample vectors the tests
    // pass along. With karte it also maps keys 50 and 60 to themselves.
    std::string j = "{\"sr\":48000,\"frames\":20000,\"toene\":[";
    for (size_t i = 0; i < toene.size(); ++i) j += (i ? "," : "") + toene[i];
    j += "]";
    if (karte) j += ",\"noten\":{\"50\":[50,0],\"60\":[60,0]}";
    return j + "}";
}

TEST(CantilSilben, NearestIndexKeyAndNoDirectRepeat)
{
    Motor m({0, 8});
    m.p_(P_SPMIX, 50);
    m.p_(P_SPSRC, 0);  // Ads
    m.block(16);
    ASSERT_TRUE(m.c.ks[Cantil::SPRACHE].geplant);
    Cantil::No n;
    n.taste = n.ziel = 50;
    // A fixed seed makes the draw repeatable; the note is filled in by hand and not played.
    n.sprachSaat = 12345;
    Cantil::SilbenPlan plan;
    ASSERT_TRUE(m.c.silbenPlan(n, plan));
    // the index has keys 49 and 51 around 50: the lower one, one semitone up
    EXPECT_EQ(tonVon(m.c, Cantil::SPRACHE, plan.ton).taste, 49);
    EXPECT_EQ(plan.halbtoene, 1);
    EXPECT_EQ(plan.werte.einmal, 1.0);
    // The chosen take is remembered in the note, which is what the next choice compares against to
    // avoid a direct repeat.
    EXPECT_EQ(n.letzteSilbe, plan.ton);

    // a user speech set with two takes on key 60 alternates; one take repeats
    Motor u({0});
    std::vector<float> a(20000, 0.1f);
    std::string fehler;
    ASSERT_TRUE(u.c.setzeUserSatz(0, "Worte",
                                  satzJson({"{\"n\":60,\"a\":0,\"l\":4000}", "{\"n\":60,\"a\":5000,\"l\":4000}",
                                            "{\"n\":50,\"a\":10000,\"l\":4000}"},
                                           true),
                                  a.data(), 20000, fehler))
        << fehler;
    u.p_(P_SPMIX, 50);
    u.p_(P_SPSRC, 3);
    u.block(16);
    ASSERT_NE(u.c.ks[Cantil::SPRACHE].user, nullptr);
    Cantil::No x;
    x.ziel = 60;
    x.sprachSaat = 99;
    std::vector<int> folge;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(u.c.silbenPlan(x, plan));
        folge.push_back(plan.ton);
    }
    for (size_t i = 1; i < folge.size(); ++i) EXPECT_NE(folge[i], folge[i - 1]);
    // Key 52 is nearer to 50 than to 60, so take 2 is raised by two semitones; as the only take
    // there it may repeat.
    x.ziel = 52;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(u.c.silbenPlan(x, plan));
        EXPECT_EQ(plan.ton, 2);
        EXPECT_EQ(plan.halbtoene, 2);
    }
}

TEST(CantilSilben, ConsonantLeadsTheVowel)
{
    Motor m({0});
    std::vector<float> a(20000, 0.1f);
    std::string fehler;
    // part 0 "Hard": 2880 frames = 60 ms; part 1 "Hiss": 4800 frames = 100 ms
    ASSERT_TRUE(m.c.setzeUserSatz(4, "",
                                  satzJson({"{\"n\":60,\"a\":0,\"l\":2880,\"g\":0}",
                                            "{\"n\":60,\"a\":3000,\"l\":4800,\"g\":1}"},
                                           false),
                                  a.data(), 20000, fehler))
        << fehler;
    m.p_(P_SPMIX, 50);
    m.p_(P_SPSRC, 4);
    m.p_(P_SPCONS, 1);  // Hard
    m.block(16);
    ASSERT_NE(m.c.ks[Cantil::SPRACHE].user, nullptr);
    // vorlauf is how long the consonant leads the vowel, ende its closing fade, both in ms. At mix
    // 0.5 they fill the 60 ms take, 44 + 16; at 0.25 both halve, and a decay of 200 shortens them
    // to 23 ms together. Mix 0, and the indices 2 and -1 outside the two takes, give no lead at
    // all.
    struct Fall {
        int ton;
        double mix, decay, vorlauf, ende;
    } faelle[] = {{0, 0.5, 10000, 44, 16},   {0, 0.25, 10000, 22, 8}, {0, 0.5, 200, 12.65, 10.35},
                  {1, 1.0, 10000, 65, 35},   {0, 0.0, 10000, 0, 0},   {2, 0.5, 10000, 0, 0},
                  {-1, 0.5, 10000, 0, 0}};
    for (const auto& f : faelle) {
        m.c.paramWert[P_SPDECAY] = f.decay;
        // Started at -1, so a result that was not written cannot pass for the expected 0.
        double v = -1, e = -1;
        m.c.konsUebergabe(f.ton, f.mix, v, e);
        EXPECT_NEAR(v, f.vorlauf, 1e-9) << f.ton << " " << f.mix;
        EXPECT_NEAR(e, f.ende, 1e-9) << f.ton << " " << f.mix;
    }
    m.c.paramWert[P_SPDECAY] = 10000;
    m.an(60);
    m.block(16);
    const auto sung = gehalten(m.c, Cantil::A, 60);
    ASSERT_EQ(sung.size(), 1u);
    // The consonant starts at once and the vowel 44 ms later, exactly where the consonant's last
    // 16 ms begin to fade.
    EXPECT_NEAR(sung[0][ct::E_VERZOEGERUNG], 44.0f, 1e-4);
    const auto kons = gehalten(m.c, Cantil::SPRACHE, 60);
    ASSERT_EQ(kons.size(), 1u);
    EXPECT_EQ(kons[0].platz->v.ton, 0);
    EXPECT_NEAR(kons[0][ct::E_ENDBLEND], 16.0f, 1e-4);
    EXPECT_EQ(kons[0][ct::E_VERZOEGERUNG], 0.0f);
}

} // namespace

namespace {

// Once no voice sounds and the reverb has idled, stretches pass over the
// kernels; beside an engine that renders every stretch in full, a note, its
// tail, the silence and the next note give the same samples bit for bit, and
// the kernels' glides and phases end where the full ticks leave them.
TEST(CantilRuhe, RestingStretchesRenderAsInFull)
{
    Motor a({0}), b({0});
    // Engine b takes no shortcut and serves as the reference for a.
    b.c.ruhePfad = false;
    for (Motor* m : {&a, &b}) m->p_(P_RELEASE, 10);
    int abweichend = 0;
    uint64_t ruhteVorher = 0;
    for (int blk = 0; blk < 1400; ++blk) {
        for (Motor* m : {&a, &b}) {
            if (blk == 10) m->an(60);
            if (blk == 60) m->aus(60);
            if (blk == 900) {
                m->p_(P_CUTOFF, 3000); // the cutoff and output glides move while resting
                m->p_(P_VOL, -3);
            }
            if (blk == 1200) m->an(64, 90);
        }
        // Read before the second note is rendered, so it counts the stretches passed over in the
        // silence before it.
        if (blk == 1200) ruhteVorher = a.c.ruheStrecken;
        // Block lengths vary from 200 to 256, so the stretches do not share one size.
        const int n = 200 + blk % 57;
        a.block(n);
        b.block(n);
        for (int i = 0; i < n; ++i)
            if (!(a.l[size_t(i)] == b.l[size_t(i)]) || !(a.r[size_t(i)] == b.r[size_t(i)])) ++abweichend;
    }
    EXPECT_EQ(abweichend, 0);
    EXPECT_GT(ruhteVorher, 100u);
    // Proves that the reference really rendered in full; otherwise both engines could share the
    // same mistake unnoticed.
    EXPECT_EQ(b.c.ruheStrecken, 0u);
    // Equal sound does not prove equal state, so glides, counters and phases are compared directly
    // as well.
    EXPECT_EQ(a.c.kernA.tonGlatt, b.c.kernA.tonGlatt);
    EXPECT_EQ(a.c.kernA.schrittZaehler, b.c.kernA.schrittZaehler);
    EXPECT_EQ(a.c.hall.globalPhase, b.c.hall.globalPhase);
    for (int k = 0; k < ct::kHallLinien; ++k) EXPECT_EQ(a.c.hall.linie[k][ct::HallKern::L_MODPH], b.c.hall.linie[k][ct::HallKern::L_MODPH]);
    for (int i = 0; i < ct::HallKern::kGeglaettet; ++i) EXPECT_EQ(a.c.hall.glatt[i], b.c.hall.glatt[i]);
    float spitze = 0;
    for (float x : a.l) spitze = std::max(spitze, std::fabs(x));
    EXPECT_GT(spitze, 1e-3f); // the last note sounds
}

} // namespace
