// Mammet playback on hand-made renders: loop, crossfade, voices, scale snap,
// bends, event timing, and that the audio thread neither allocates nor locks.
#include "Allokzaehler.h"
#include "MammetMotorHilfe.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cmath>
#include <limits>

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer intercepts pthread_mutex_lock itself, so the replacement below is left out, and
// the test that relies on it goes too.
#define MAMMET_SPERRHAKEN 0
#else
#define MAMMET_SPERRHAKEN 1
#endif

namespace {
// Above 0 while the current thread is armed. All three are per thread, so locks taken by other
// threads never enter the count.
thread_local int tlSperrenScharf = 0;
thread_local int tlSperren = 0;
// Set while dlsym runs, so that locks taken by the lookup itself are not counted.
thread_local bool tlImHaken = false;
} // namespace

#if MAMMET_SPERRHAKEN
// Counts mutex locks on armed threads; std::mutex locks through here.
extern "C" int pthread_mutex_lock(pthread_mutex_t* m)
{
    using Fn = int (*)(pthread_mutex_t*);
    // The constant initial value needs no guarded initialisation, which could itself take a lock
    // and come back in here.
    static Fn echt = nullptr;
    if (!echt) {
        tlImHaken = true;
        // RTLD_NEXT skips this definition and finds the real one; looking the name up normally
        // could return this function and recurse without end.
        echt = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        tlImHaken = false;
    }
    if (tlSperrenScharf > 0 && !tlImHaken) ++tlSperren;
    return echt(m);
}
#endif

namespace {

using namespace mammettest;
using qivtarn::Note;

// Drives one instrument block by block. Notes are queued with a sample offset (versatz) into the
// next block, and L and R hold the output of the latest block only.
struct Spieler {
    std::unique_ptr<MammetInstrument> m = motor(Art::Echo);
    std::vector<float> L, R;

    void block(int n)
    {
        // 9 lies outside the output range of -1 to 1, so a sample that rechne leaves unwritten
        // shows up in the comparisons.
        L.assign(size_t(n), 9.0f);
        R.assign(size_t(n), 9.0f);
        m->rechne(L.data(), R.data(), n);
    }
    void an(int hoehe, int staerke = 127, int versatz = 0, float wert = 0)
    {
        Note n;
        n.art = Note::An;
        n.hoehe = uint8_t(hoehe);
        n.staerke = uint8_t(staerke);
        n.wert = wert;
        m->note(n, versatz);
    }
    void aus(int hoehe, int versatz = 0)
    {
        Note n;
        n.art = Note::Aus;
        n.hoehe = uint8_t(hoehe);
        m->note(n, versatz);
    }
    void zeige(std::vector<std::vector<float>> audio) { mammet::pruef::veroeffentliche(*m, ergebnis(std::move(audio))); }
    // The cast to a reference throws std::bad_cast if the instrument does not offer LaufendBend.
    void bend(int hoehe, double halbtoene) { dynamic_cast<qivtarn::LaufendBend&>(*m).bendLaufend(hoehe, halbtoene); }
    mammet::pruef::StimmeSicht stimme(int k) const { return mammet::pruef::stimme(*m, k); }
};

// Each sample tells its own position, and the first is not 0, so it differs from silence. With the
// default step the ramp reaches full scale at 10000 samples; longer ones go beyond it.
std::vector<float> rampe(size_t n, float schritt = 1e-4f)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = schritt * float(i + 1);
    return x;
}

TEST(MammetSpiel, SchleifeBrauchtTransportOderVorhoeren)
{
    Spieler s;
    s.block(64);
    for (float v : s.L) EXPECT_EQ(v, 0.0f); // nothing published
    s.zeige({rampe(1000), std::vector<float>(1000, -0.25f)});
    s.m->setzeParam(0, 1);
    s.m->setzeParam(31, 0.5f);
    s.block(256);
    for (float v : s.L) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(anzeige(*s.m)[9], 0.0f);
    s.m->setzeParam(38, 1);
    s.block(256);
    // The loop starts at its first sample, so the silent block before did not advance it.
    // Parameter 31 scales the output by 0.5.
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_FLOAT_EQ(s.L[i], 0.5f * 1e-4f * float(i + 1));
        EXPECT_FLOAT_EQ(s.R[i], -0.125f);
    }
    EXPECT_EQ(anzeige(*s.m)[9], 1.0f);
    EXPECT_FLOAT_EQ(anzeige(*s.m)[8], 0.256f);
    // Transport playing without Audition plays too; its start restarts the loop.
    s.m->setzeParam(38, 0);
    s.m->setzeTransport(120, true);
    s.block(1);
    // Sample 0 again, not sample 256 where the previous block stopped.
    EXPECT_FLOAT_EQ(s.L[0], 0.5f * 1e-4f);
    // Mono render: the right channel reads channel 0.
    s.zeige({rampe(1000)});
    s.m->setzeParam(25, 5); // 240 samples
    s.block(400);
    // Sample 399 lies past the 240 samples of crossfade, so only the mono render is left in it.
    EXPECT_FLOAT_EQ(s.R[399], s.L[399]);
}

TEST(MammetSpiel, UeberblendungZwischenRenders)
{
    Spieler s;
    s.m->setzeParam(0, 1);
    s.m->setzeParam(38, 1);
    s.zeige({std::vector<float>(5000, 0.2f)});
    s.block(8);
    EXPECT_FLOAT_EQ(s.L[0], 0.2f); // the first render plays at once
    s.zeige({std::vector<float>(3000, 0.6f)});
    s.block(2000);
    for (size_t k = 0; k < 2000; ++k) {
        // Without a setting the fade lasts 1920 samples, 40 ms, and is linear: at k = 960 the
        // output is 0.4. Constant renders keep the loop position out of the sum.
        const double t = std::min(double(k) / 1920, 1.0);
        EXPECT_NEAR(s.L[k], t * 0.6 + (1 - t) * 0.2, 1e-6) << k;
    }
    // Two renders published before one block: only the second is heard.
    s.zeige({std::vector<float>(3000, -0.9f)});
    s.zeige({std::vector<float>(3000, 0.3f)});
    // Set after both renders were published, and still it decides the length of this fade.
    s.m->setzeParam(25, 5);
    s.block(400);
    for (size_t k = 0; k < 400; ++k) {
        const double t = std::min(double(k) / 240, 1.0);
        EXPECT_NEAR(s.L[k], t * 0.3 + (1 - t) * 0.6, 1e-6) << k;
    }
}

TEST(MammetSpiel, NoteUnterbrichtDieSchleife)
{
    Spieler s;
    s.m->setzeParam(0, 1);
    s.m->setzeParam(38, 1);
    s.zeige({rampe(20000, 2e-5f)});
    s.block(1000);
    s.an(60);
    s.block(100);
    EXPECT_FLOAT_EQ(s.L[0], 0.0f); // the voice starts from silence, the loop pauses
    // The voice reads the render from its start, not from the loop position, and its level climbs
    // by 1/240 per sample: 99/240 * 0.002 = 0.000825.
    EXPECT_NEAR(s.L[99], 99.0 / 240 * 2e-5 * 100, 1e-6);
    EXPECT_FLOAT_EQ(anzeige(*s.m)[8], 1000.0f / 20000);
    s.aus(60);
    s.block(5000);
    EXPECT_FALSE(s.stimme(0).aktiv);
    // After the release (about 1600 samples from 100/240) the loop goes on at sample 1000.
    size_t k = 0;
    while (k < s.L.size() && s.L[k] != 2e-5f * 1001) ++k;
    // From level 100/240, 1600 samples mean a fall of 1/3840 per sample, or 80 ms from full level.
    // If the loop never returns, k ends at 5000 and this check fails.
    EXPECT_NEAR(double(k), 1600, 3);
    for (size_t j = 0; k + j < s.L.size(); j += 97) EXPECT_FLOAT_EQ(s.L[k + j], 2e-5f * float(1001 + j));
}

TEST(MammetSpiel, FuenfteNoteUebernimmtDieLeiseste)
{
    Spieler s;
    s.zeige({std::vector<float>(48000, 0.01f)});
    for (int k = 0; k < 4; ++k) {
        s.an(60 + k);
        s.block(50);
    }
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(s.stimme(k).aktiv);
    // The notes start 50 samples apart, so the levels stand at 200, 150, 100 and 50 of 240 and the
    // newest voice is the quietest.
    EXPECT_LT(s.stimme(3).huelle, s.stimme(2).huelle);
    const float h3 = s.stimme(3).huelle;
    s.an(70);
    s.block(1);
    EXPECT_EQ(s.stimme(3).taste, 70);
    EXPECT_NEAR(s.stimme(3).huelle, h3 + 1.0f / 240, 1e-6); // rises from where it was
    EXPECT_EQ(s.stimme(0).taste, 60);
    // A note-off releases only held voices of its note.
    s.aus(61);
    s.block(1);
    EXPECT_FALSE(s.stimme(1).gehalten);
    EXPECT_TRUE(s.stimme(0).gehalten);
    // allesAus: everything silent at once, levels kept.
    const float h0 = s.stimme(0).huelle;
    s.m->allesAus();
    EXPECT_FALSE(s.stimme(0).aktiv);
    EXPECT_EQ(s.stimme(0).huelle, h0);
}

TEST(MammetSpiel, TonhoeheAusNoteUndSkala)
{
    const double dur[] = {0, 200, 400, 500, 700, 900, 1100};
    // wert is the initial bend in semitones, and rate is 2^(cents / 1200) measured from the root.
    struct Fall {
        const char* name;
        bool skala;
        int wurzel;
        int note;
        float wert;
        double rate;
    };
    const Fall faelle[] = {
        {"root plays as rendered", false, 60, 60, 0, 1.0},
        {"a semitone without key", false, 60, 61, 0, std::exp2(100.0 / 1200)},
        {"initial bend counts", false, 60, 60, 0.5f, std::exp2(50.0 / 1200)},
        {"non-finite bend counts as 0", false, 60, 60, std::numeric_limits<float>::quiet_NaN(), 1.0},
        {"61 snaps down on a tie", true, 60, 61, 0, 1.0},
        {"66 ties 500 and 700", true, 60, 66, 0, std::exp2(500.0 / 1200)},
        {"below the root", true, 60, 59, 0, std::exp2(-100.0 / 1200)},
        {"period as the top candidate", true, 60, 71, 0.8f, 2.0},
        {"100 semitones up clamps to 8", false, 20, 120, 0, 8.0},
        {"far down clamps to 1/8", false, 127, 0, 0, 0.125},
    };
    // The bend is added before snapping: 71 with 0.8 is 1180 cents, nearer to 1200 than to 1100,
    // hence rate 2. Note 59 folds to the step 1100 of the octave below, which is -100 cents.
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Spieler s;
        s.zeige({std::vector<float>(1000, 0.01f)});
        if (f.skala) s.m->setzeGrundtonSkala(true, f.wurzel, 1200, 7, dur, 4);
        else s.m->setzeParam(40, float(f.wurzel));
        s.an(f.note, 127, 0, f.wert);
        s.block(1);
        EXPECT_NEAR(s.stimme(0).rate, f.rate, 1e-12);
        // No running bend is set, so the base rate and the sounding rate must agree exactly.
        EXPECT_EQ(s.stimme(0).grundRate, s.stimme(0).rate);
    }
}

TEST(MammetSpiel, BendGleitetInSechzehnerSchritten)
{
    Spieler s;
    s.zeige({std::vector<float>(48000, 0.01f)});
    s.an(60);
    s.an(62);
    // Starts both voices first, so that the bend meets a sounding note and has to glide.
    s.block(16);
    s.bend(60, 12);
    s.block(16 * 10);
    EXPECT_LT(s.stimme(0).bendIst, 6.0);
    s.block(16);
    // Half the way is done in the 11th step, yet the whole takes 177: the steps shrink towards the
    // target, and the last one lands on it exactly.
    EXPECT_GE(s.stimme(0).bendIst, 6.0);
    s.block(16 * 165);
    EXPECT_NE(s.stimme(0).bendIst, 12.0);
    s.block(16);
    EXPECT_EQ(s.stimme(0).bendIst, 12.0); // step 177, 2832 samples
    EXPECT_DOUBLE_EQ(s.stimme(0).rate, 2.0);
    // A bend is addressed by note, so the voice of note 62 keeps its own pitch.
    EXPECT_EQ(s.stimme(1).bendIst, 0.0);
    EXPECT_DOUBLE_EQ(s.stimme(1).rate, std::exp2(200.0 / 1200));
    // Far bends clamp to 96 semitones, the rate to 8; NaN is ignored.
    s.bend(60, 200);
    s.bend(60, std::numeric_limits<double>::quiet_NaN());
    s.block(48000);
    // 96 and not 12 shows that the NaN left the earlier target in place.
    EXPECT_EQ(s.stimme(0).bendIst, 96.0);
    EXPECT_EQ(s.stimme(0).rate, 8.0);
    EXPECT_EQ(s.stimme(1).bendIst, 0.0);
}

TEST(MammetSpiel, EreignisseImBlock)
{
    Spieler s;
    s.zeige({std::vector<float>(1000, 0.5f)});
    // Offsets out of order start in offset order; one beyond the block after it.
    s.an(64, 127, 300);
    s.an(60, 127, 10);
    s.block(256);
    EXPECT_EQ(s.L[10], 0.0f); // starts at 10 from level 0
    EXPECT_FLOAT_EQ(s.L[11], 0.5f / 240);
    // Note 60 was queued second but has the smaller offset, so it gets the first voice.
    EXPECT_EQ(s.stimme(0).taste, 60);
    EXPECT_EQ(s.stimme(1).taste, 64);
    // Offset 300 lies beyond the 256 samples: the voice is already assigned after the block but
    // has not yet played a sample.
    EXPECT_EQ(s.stimme(1).pos, 0.0);
    EXPECT_EQ(s.stimme(1).huelle, 0.0f);

    // The 65th event of a block is dropped.
    for (int fuell : {63, 64}) {
        Spieler t;
        t.zeige({std::vector<float>(1000, 0.5f)});
        // No voice plays note 100, so these events only fill the queue. After 63 of them the
        // note-on is the 64th and counts; after 64 it is dropped.
        for (int k = 0; k < fuell; ++k) t.aus(100);
        t.an(60);
        t.block(4);
        EXPECT_EQ(t.stimme(0).aktiv, fuell == 63) << fuell;
    }
}

TEST(MammetSpiel, AusgabeBegrenztUndNaNWirdMinusEins)
{
    Spieler s;
    s.m->setzeParam(0, 1);
    s.m->setzeParam(38, 1);
    std::vector<float> x = {0.5f, std::numeric_limits<float>::quiet_NaN(), 3.0f, -std::numeric_limits<float>::infinity()};
    s.zeige({x, x});
    s.block(4);
    EXPECT_EQ(s.L, (std::vector<float>{0.5f, -1.0f, 1.0f, -1.0f}));
    EXPECT_EQ(s.R, s.L);
    // A render shorter than two samples is not played.
    s.zeige({{0.5f}});
    s.an(60);
    s.block(4);
    // Zeros rather than the 9 of the buffers: the block is still written, and the loop falls
    // silent along with the note.
    EXPECT_EQ(s.L, std::vector<float>(4, 0.0f));
    EXPECT_FALSE(s.stimme(0).aktiv);
}

TEST(MammetSpiel, StimmeHinterDemEndeEinesKuerzerenRenders)
{
    Spieler s;
    s.zeige({rampe(10000), rampe(10000)});
    s.an(72); // rate 2
    s.block(4000);
    // Note 72 is an octave above the root, so 4000 samples of output advance the position by 8000.
    EXPECT_NEAR(s.stimme(0).pos, 8000, 1e-9);
    s.zeige({rampe(100), rampe(100)});
    s.block(64);
    EXPECT_LT(s.stimme(0).pos, 100.0);
    // The old ramp stands at 0.8 near position 8000, while the new one ends at 0.01. The position
    // must therefore be brought inside the shorter render before the first read.
    for (float v : s.L) EXPECT_LE(std::fabs(v), 100 * 1e-4f + 1e-6f);
}

#if MAMMET_SPERRHAKEN
TEST(MammetSpiel, RechneOhneAllokationUndOhneSperre)
{
    // The hook itself sees std::mutex.
    {
        // Checks the hook first: if it were not linked in, the count of 0 at the end would pass
        // without proving anything.
        std::mutex probe;
        ++tlSperrenScharf;
        probe.lock();
        probe.unlock();
        --tlSperrenScharf;
        ASSERT_EQ(tlSperren, 1);
        tlSperren = 0;
    }
    Spieler s;
    s.m->setzeParam(0, 1);
    s.m->setzeParam(38, 1);
    s.zeige({rampe(30000), rampe(30000)});
    s.block(512);
    // A second render right before the measurement puts the takeover of a new render into the
    // measured blocks.
    s.zeige({rampe(20000), rampe(20000)});
    std::atomic<bool> gehalten{false};
    // Another thread holds the engine's mutex during the measurement, so a rechne that waited for
    // it would show up as one very long call. Its own lock is not counted, as that thread is not
    // armed.
    std::thread halter([&] {
        std::lock_guard<std::mutex> l(mammet::pruef::motorMutex(*s.m));
        gehalten = true;
        schlafe(100);
    });
    while (!gehalten) std::this_thread::yield();
    // Allocated before counting starts; Spieler::block is avoided below because its assign may
    // allocate.
    std::vector<float> L(256), R(256);
    double laengste = 0;
    ++tlSperrenScharf;
    // The count covers the whole loop, so notes, bends, parameters and transport changes must do
    // without allocation and locks as well as rechne.
    const size_t allok = qiv::allokzaehler::zaehle([&] {
        for (int b = 0; b < 40; ++b) {
            if (b == 3) s.an(60);
            if (b == 5) s.an(67);
            if (b == 7) s.bend(60, 2);
            if (b == 9) s.aus(60);
            s.m->setzeParam(1, 40.0f + float(b)); // render parameter: lock-free
            s.m->setzeTransport(120 + b, b % 2 == 0);
            const auto t0 = Uhr::now();
            s.m->rechne(L.data(), R.data(), 256);
            laengste = std::max(laengste, msSeit(t0, Uhr::now()));
        }
    });
    --tlSperrenScharf;
    // Joined before s goes out of scope, since the thread still uses the mutex inside the
    // instrument.
    halter.join();
    EXPECT_EQ(allok, 0u);
    EXPECT_EQ(tlSperren, 0);
    EXPECT_LT(laengste, 50.0);
}
#endif

} // namespace
