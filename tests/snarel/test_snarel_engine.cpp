// The Snarel engine through its factory: the step clock on a simulated host
// transport, chord building, step playing, presets, state text and the
// allocation-free audio thread. Voice starts and note-offs are watched
// through the engine's note hook.
#include "Allokzaehler.h"
#include "SnarelInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace snarel;

namespace {

// Drives the engine with no plug-in around it and judges it chiefly by the note events it reports.
// A fixture builds and prepares an engine and hooks a recorder into it; a simulated host then
// passes transport and loop before each render call and moves its own position on by the samples
// played. Starts and ends arrive in the recorder with sample, voice, pitch and level, and the
// tests compare them with positions worked out by hand, at 6000 samples a sixteenth. The
// allocation test relies on the recorder never growing while the engine renders.
struct Mitschrift {
    std::vector<NotenEreignis> ev;
    // Room for 65536 events is taken up front, so that recording allocates nothing during the
    // allocation test.
    Mitschrift() { ev.reserve(1 << 16); }
    // The hook is a plain function with a context pointer; `p` is the recorder's address handed
    // over in `Aufbau`.
    static void melde(void* p, const NotenEreignis& e)
    {
        auto* m = static_cast<Mitschrift*>(p);
        // A full recorder drops further events instead of growing.
        if (m->ev.size() < m->ev.capacity()) m->ev.push_back(e);
    }
    // Returns a copy, so a result taken earlier does not follow later blocks.
    std::vector<NotenEreignis> starts() const
    {
        std::vector<NotenEreignis> r;
        for (const auto& e : ev)
            if (e.art == NotenEreignis::Start) r.push_back(e);
        return r;
    }
    std::vector<NotenEreignis> enden() const
    {
        std::vector<NotenEreignis> r;
        for (const auto& e : ev)
            if (e.art == NotenEreignis::Ende) r.push_back(e);
        return r;
    }
    // Start samples in order, each once.
    std::vector<int64_t> onsets() const
    {
        // The set merges the notes of a chord, which share a sample, into one onset and sorts
        // them.
        std::set<int64_t> s;
        for (const auto& e : ev)
            if (e.art == NotenEreignis::Start) s.insert(e.sample);
        return {s.begin(), s.end()};
    }
};

// A host that plays on: position at each block start from the samples played.
struct Host {
    SnarelInstrument& e;
    double tempo = 120.0;
    // Position in quarter notes, as are the loop bounds below.
    double pos = 0.0;
    bool spielt = true;
    bool schleife = false;
    double ls = 0.0, le = 0.0;
    std::vector<float> l, r;

    explicit Host(SnarelInstrument& en) : e(en), l(8192), r(8192) {}
    // `n` may not exceed 8192, the size of the two buffers.
    void block(int n)
    {
        // The host wraps only at a block start. A loop end inside a block is therefore the
        // engine's to handle, sample by sample.
        if (schleife && pos >= le) pos -= le - ls;
        // Transport and loop go in before the render call, and `pos` is the position of the
        // block's first sample.
        e.setzeTransport4(spielt, tempo, pos, 4.0);
        e.setzeSchleife(schleife, ls, le);
        e.rechne(l.data(), r.data(), n);
        // A stopped host stands still. At 120 BPM, 480 samples move it by 0.02 quarter notes.
        if (spielt) pos += n * tempo / 60.0 / 48000.0;
    }
    void samples(int64_t gesamt, int n = 480)
    {
        // The last block is cut short, so exactly `gesamt` samples are played whatever the block
        // size.
        for (int64_t s = 0; s < gesamt; s += n) block(int(std::min<int64_t>(n, gesamt - s)));
    }
};

struct Aufbau {
    std::unique_ptr<SnarelInstrument> e = macheSnarel();
    Mitschrift m;
    Aufbau()
    {
        e->vorbereiten(1024);
        // The engine gets the address of `m`, so a fixture must stay where it was built.
        e->setzeNotenMelder(&Mitschrift::melde, &m);
    }
    void setze(const char* id, float v)
    {
        const int i = e->paramIndex(id);
        // A fatal assertion leaves only this method: with an unknown id the test fails but still
        // runs on without the setting.
        ASSERT_GE(i, 0) << id;
        e->setzeParam(i, v);
    }
    void maske(float v)
    {
        float m16[kSchritte];
        for (float& x : m16) x = v;
        e->setzeMaske(m16);
    }
};

constexpr double kSechzehntel = 6000.0; // samples per 1/16 at 120 BPM

} // namespace

TEST(SnarelTakt, StartMittenImTaktFeuertDenNaechstenSchritt)
{
    Aufbau a;
    Host h(*a.e);
    h.pos = 1.3;
    // From 1.3 to 1.5 quarter notes are 0.2 x 24000 = 4800 samples, so the step falls on the first
    // sample of the extra block.
    h.samples(4800 + 480);
    const auto on = a.m.onsets();
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on.front(), 4800); // step 6 at quarter note 1.5
    EXPECT_EQ(a.e->aktuellerSchritt(), 6);
    // The counter names the step due next, one past the step being shown.
    EXPECT_EQ(a.e->stepZaehler(), 7);
}

TEST(SnarelTakt, SchritteAufDemRasterUndSwing)
{
    for (float swing : {0.0f, 100.0f}) {
        Aufbau a;
        a.setze("swing", swing);
        Host h(*a.e);
        h.samples(int64_t(16 * kSechzehntel));
        const auto on = a.m.onsets();
        ASSERT_EQ(on.size(), 16u) << swing;
        for (int k = 0; k < 16; ++k) {
            // 100 % swing: odd steps half a step (62.5 ms) late.
            const double soll = k * kSechzehntel + ((k & 1) && swing > 0 ? 3000.0 : 0.0);
            // Compared exactly, with no tolerance: at full swing step 3 must start at 18000 + 3000
            // = 21000.
            EXPECT_EQ(double(on[k]), soll) << "swing " << swing << " step " << k;
        }
    }
}

TEST(SnarelTakt, TempoEinsOderWenigerZaehltNicht)
{
    Aufbau a;
    Host h(*a.e);
    h.tempo = 1.0;
    a.e->setzeTransport4(true, 0.5, 0.0, 4.0);
    // The host keeps saying tempo 1 but moves as at 120: the engine keeps 120.
    for (int b = 0; b < 50; ++b) {
        // Each block moves the position by 0.02 quarter notes, as 120 BPM would. Were tempo 1
        // taken over, a sixteenth would last 720000 samples.
        a.e->setzeTransport4(true, 1.0, b * 480 * 120.0 / 60.0 / 48000.0, 4.0);
        a.e->rechne(h.l.data(), h.r.data(), 480);
    }
    const auto on = a.m.onsets();
    // 50 blocks are 24000 samples, with steps at 0, 6000, 12000 and 18000.
    ASSERT_GE(on.size(), 4u);
    for (size_t k = 1; k < on.size(); ++k) EXPECT_EQ(on[k] - on[k - 1], 6000) << k;
}

TEST(SnarelTakt, SprungLoestUndSuchtNeuKleinerUnterschiedNicht)
{
    const struct {
        // The jump is in quarter notes, so its length in time depends on the tempo: 0.019 at 60
        // BPM is 19 ms and still tolerated, while 0.032 at 120 BPM is 16 ms and is not.
        double tempo, sprung;
        bool loest;
    } faelle[] = {
        {120.0, 0.028, false}, // 14 ms
        {120.0, 0.032, true},  // 16 ms
        {60.0, 0.019, false},  // below 80 BPM the tolerance is 0.02 quarter notes
        {60.0, 0.021, true},
        {120.0, -0.5, true},
    };
    for (const auto& f : faelle) {
        Aufbau a;
        a.setze("gate", 100);
        Host h(*a.e);
        h.tempo = f.tempo;
        // 12240 samples end 240 past a step at either tempo: step 2 at 120 BPM, step 1 at 60. With
        // the gate at 100 its chord is still held.
        h.samples(48000 / 4 + 240);
        const size_t endenVorher = a.m.enden().size();
        int gehalten = 0;
        for (int i = 0; i < SnarelInstrument::kStimmen; ++i) gehalten += a.e->stimme(i).gehalten ? 1 : 0;
        ASSERT_GT(gehalten, 0);
        h.pos += f.sprung;
        const double nach = h.pos;
        // 16 samples are too few to reach another step, so any note-off seen here comes from the
        // jump.
        h.block(16);
        const auto enden = a.m.enden();
        EXPECT_EQ(enden.size() - endenVorher, size_t(f.loest ? gehalten : 0)) << f.tempo << " " << f.sprung;
        if (f.loest) {
            const double L = 0.25;
            // The next step is the first at or after the new position: 0.542 / 0.25 = 2.168 gives
            // 3. Taking off 1e-9 keeps a position on the grid from being rounded up a step too
            // far.
            EXPECT_EQ(a.e->stepZaehler(), int64_t(std::ceil(nach / L - 1e-9))) << f.sprung;
        }
    }
}

TEST(SnarelTakt, SchleifeSpringtZumAnfangOhneSchrittAmEnde)
{
    Aufbau a;
    Host h(*a.e);
    h.schleife = true;
    h.ls = 4.0;
    h.le = 8.0;
    // The loop end comes after 9360 samples, 19.5 blocks of 480, so the wrap falls in the middle
    // of a block and before the host itself wraps.
    h.pos = 7.61;
    a.setze("gate", 100);
    h.samples(480 * 40);
    // Quarter note 8 lies 0.39 quarter notes (9360 samples) after the start.
    const int64_t wrap = 9360;
    std::vector<NotenEreignis> amWrap;
    for (const auto& e : a.m.starts())
        if (e.sample == wrap) amWrap.push_back(e);
    ASSERT_EQ(amWrap.size(), 3u) << "one chord at the loop start, nothing for the loop end";
    EXPECT_NEAR(amWrap[0].freq, 261.6256, 1e-3);
    int endenAmWrap = 0;
    for (const auto& e : a.m.enden()) endenAmWrap += e.sample == wrap ? 1 : 0;
    EXPECT_EQ(endenAmWrap, 3) << "the chord of step 31 is let go at the wrap";
    // 9840 samples are left after the wrap: step 17 comes 6000 after it, step 18 would need 12000.
    EXPECT_EQ(a.e->stepZaehler(), 18); // step 16 at quarter note 4, then step 17
    // The host wraps too: the next steps follow on the grid after quarter note 4.
    int nachher = 0;
    for (int64_t o : a.m.onsets())
        if (o > wrap) {
            EXPECT_EQ((o - wrap) % 6000, 0) << o;
            ++nachher;
        }
    EXPECT_EQ(nachher, 1);
}

TEST(SnarelTakt, GestopptSpieltNichtsUndTastenStartenNichts)
{
    Aufbau a;
    Host h(*a.e);
    h.spielt = false;
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = 60;
    n.staerke = 100;
    // A held key only supplies the chord tones; without a running transport it starts no voice.
    a.e->note(n, 0);
    h.samples(48000);
    EXPECT_TRUE(a.m.ev.empty());
    EXPECT_EQ(a.e->aktuellerSchritt(), -1);
    // Playing then stopping lets everything go and shows no step.
    h.spielt = true;
    a.setze("gate", 100);
    // Half a sixteenth: with the gate at 100 the first chord is still held when the transport
    // stops.
    h.samples(3000);
    EXPECT_GT(a.m.starts().size(), 0u);
    h.spielt = false;
    h.block(480);
    // Equal counts mean that stopping sent a note-off for each note started.
    EXPECT_EQ(a.m.starts().size(), a.m.enden().size());
    EXPECT_EQ(a.e->aktuellerSchritt(), -1);
    EXPECT_GT(a.e->aktiveStimmen(), 0) << "releasing";
    // 100 ms must be enough for the release to finish and free the voices.
    h.samples(48000 / 10);
    EXPECT_EQ(a.e->aktiveStimmen(), 0);
    EXPECT_EQ(a.m.starts().size(), a.m.enden().size());
}

TEST(SnarelTakt, NotenEndenSampleGenauNachGate)
{
    Aufbau a;
    a.setze("gate", 50);
    Host h(*a.e);
    // 512 does not divide 3000 or 6000, so the note-offs fall inside blocks and would show any
    // rounding to a block border.
    h.samples(3 * 6000, 512);
    const auto s = a.m.starts();
    const auto e = a.m.enden();
    ASSERT_GE(e.size(), 6u);
    // Six events are the first two chords. Ends are paired with starts by index, so they have to
    // arrive in the order of the starts.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(e[i].sample, s[i].sample + 3000) << i; // half a sixteenth
        EXPECT_EQ(e[i].stimme, s[i].stimme);
    }
}

TEST(SnarelAkkord, VorgabeSpieltCDurDreiklang)
{
    Aufbau a;
    double f[8], c[8];
    // Fills frequencies and cents side by side and returns how many tones the chord has.
    ASSERT_EQ(a.e->akkordBauen(f, c, 8), 3);
    EXPECT_NEAR(f[0], 261.63, 0.005);
    EXPECT_NEAR(f[1], 329.63, 0.005);
    EXPECT_NEAR(f[2], 392.00, 0.005);
    Host h(*a.e);
    h.samples(6000);
    const auto s = a.m.starts();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[0].freq, 261.63, 0.005);
    EXPECT_NEAR(s[1].freq, 329.63, 0.005);
    EXPECT_NEAR(s[2].freq, 392.00, 0.005);
    EXPECT_EQ(s[0].level, 1.0f) << "step 0 is an accent";
    float anz[8];
    ASSERT_EQ(a.e->akkordAnzeige(anz, 8), 3);
    EXPECT_EQ(anz[2], 700.0f);
    // 7th and 9th extend the scale's own chord; the octave shift moves it.
    a.setze("color", 2);
    a.setze("shift", -1);
    ASSERT_EQ(a.e->akkordBauen(f, c, 8), 5);
    EXPECT_EQ(c[3], 1100.0);
    EXPECT_EQ(c[4], 1400.0);
    // The shift by an octave halves the frequency, while the cents above still read 1100 and 1400:
    // it is applied to the frequencies alone.
    EXPECT_NEAR(f[0], 130.8128, 1e-3);
    // The cents array may be null, and the last argument caps the tones: 2 of the 5 are returned.
    EXPECT_EQ(a.e->akkordBauen(f, nullptr, 2), 2);
}

TEST(SnarelAkkord, GehalteneTastenBleibenWieGespielt)
{
    Aufbau a;
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.staerke = 90;
    for (int p : {72, 60}) {
        n.hoehe = uint8_t(p);
        a.e->note(n, 0);
    }
    double f[8], c[8];
    // 72 was pressed first yet comes second: the tones are sorted by pitch, in cents from key 60.
    ASSERT_EQ(a.e->akkordBauen(f, c, 8), 2);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 1200.0);
    // Keys within 30 cents of one already held add nothing; a float value bends the key.
    n.hoehe = 67;
    // The float value is in semitones: 67 + 0.5 lies 750 cents above key 60, between the two keys
    // already held.
    n.wert = 0.5f;
    a.e->note(n, 0);
    ASSERT_EQ(a.e->akkordBauen(f, c, 8), 3);
    EXPECT_EQ(c[1], 750.0);

    // 16 keys at most; the 17th and releasing a key not held change nothing.
    Aufbau b;
    n.wert = 0.0f;
    for (int p = 40; p < 56; ++p) {
        n.hoehe = uint8_t(p);
        b.e->note(n, 0);
    }
    EXPECT_EQ(b.e->gehalteneNoten(), 16);
    n.hoehe = 90;
    b.e->note(n, 0);
    EXPECT_EQ(b.e->gehalteneNoten(), 16);
    qivtarn::Note aus;
    aus.art = qivtarn::Note::Aus;
    aus.hoehe = 90;
    b.e->note(aus, 0);
    EXPECT_EQ(b.e->gehalteneNoten(), 16);
    aus.hoehe = 40;
    b.e->note(aus, 0);
    EXPECT_EQ(b.e->gehalteneNoten(), 15);
    // 15 keys are held, but the chord stops at the 8 entries asked for.
    ASSERT_EQ(b.e->akkordBauen(f, c, 8), 8);
    // With key 40 gone the lowest is 41, at -1900 cents.
    EXPECT_EQ(c[0], (41 - 60) * 100.0) << "order kept, the gap closed";
}

TEST(SnarelAkkord, BusAkkordInEinePeriodeGefaltetUndErweitert)
{
    Aufbau a;
    const uint8_t cegc[4] = {60, 64, 67, 72};
    // 72 folds onto 60 and drops out as a duplicate, which leaves three tones; 7th and 9th then
    // make five.
    a.e->setzeAkkord(cegc, 4, 0);
    a.setze("color", 2);
    double f[8], c[8];
    ASSERT_EQ(a.e->akkordBauen(f, c, 8), 5);
    const double soll[5] = {0, 400, 700, 1100, 1400};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c[i], soll[i]) << i;
    // Triad: the folded chord as it is; an octave below moves it all.
    a.setze("color", 0);
    a.e->setzeAkkord(cegc, 4, -1);
    ASSERT_EQ(a.e->akkordBauen(f, c, 8), 3);
    // Unlike the octave shift parameter, the octave given with the bus chord shows up in the
    // cents.
    EXPECT_EQ(c[0], -1200.0);
    // Source "MIDI" ignores the bus chord.
    a.setze("source", 1);
    ASSERT_EQ(a.e->akkordBauen(f, c, 8), 3);
    EXPECT_EQ(c[0], 0.0);
    // In a 12-degree key the extension walks by 3 degrees.
    a.setze("source", 0);
    a.setze("color", 1);
    float chrom[12];
    // Twelve degrees of 100 cents; the last one, 1200, is the octave itself.
    for (int i = 0; i < 12; ++i) chrom[i] = 100.0f * (i + 1);
    a.e->setzeTonart(62, chrom, 12, 0.0);
    const uint8_t dfa[2] = {62, 65};
    a.e->setzeAkkord(dfa, 2, 0);
    ASSERT_EQ(a.e->akkordBauen(f, c, 8), 4);
    EXPECT_EQ(c[2], 900.0);
    EXPECT_EQ(c[3], 1200.0);
    EXPECT_NEAR(f[0], 293.6648, 1e-3);
}

namespace {
// The chord-lane frequency of each of the first `schritte` steps (one note each).
std::vector<double> arpeggio(Aufbau& a, int schritte)
{
    // Starts from position 0 with a recorder that is not emptied, so call it once for each
    // fixture.
    Host h(*a.e);
    h.samples(int64_t(schritte * kSechzehntel));
    std::map<int64_t, double> erste;
    // Where several notes start on one sample the first reported counts, so the chord lane has to
    // be reported before the other layers.
    for (const auto& e : a.m.starts())
        if (!erste.count(e.sample)) erste[e.sample] = e.freq;
    std::vector<double> r;
    // Silent steps leave no entry, so the size of the result is the number of steps that sounded.
    for (const auto& [s, f] : erste) r.push_back(f);
    return r;
}
} // namespace

TEST(SnarelSchritt, ArpeggioModi)
{
    const double C = 261.6256, E = 329.6276, G = 391.9954;
    {
        Aufbau a;
        a.setze("mode", 1);
        a.setze("octaves", 2);
        const auto f = arpeggio(a, 32);
        ASSERT_EQ(f.size(), 32u);
        const double liste[6] = {C, E, G, 2 * C, 2 * E, 2 * G};
        // The list starts over with each bar: step 16 plays C again, although 16 % 6 would go on
        // with the fifth tone.
        for (int k = 0; k < 32; ++k) EXPECT_NEAR(f[k], liste[(k % 16) % 6], 1e-3) << k;
    }
    {
        Aufbau a;
        a.setze("mode", 3);
        const auto f = arpeggio(a, 8);
        // Neither the top nor the bottom tone repeats at the turn, so three tones make a cycle of
        // four steps.
        const double soll[8] = {C, E, G, E, C, E, G, E};
        ASSERT_EQ(f.size(), 8u);
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(f[k], soll[k], 1e-3) << k;
    }
    {
        Aufbau a;
        a.setze("mode", 2);
        const auto f = arpeggio(a, 4);
        ASSERT_EQ(f.size(), 4u);
        EXPECT_NEAR(f[0], G, 1e-3);
        EXPECT_NEAR(f[1], E, 1e-3);
        EXPECT_NEAR(f[3], G, 1e-3);
    }
    {
        Aufbau a; // Ping: each tone twice, the second time an octave up
        a.setze("mode", 5);
        const auto f = arpeggio(a, 6);
        const double soll[6] = {C, 2 * C, E, 2 * E, G, 2 * G};
        ASSERT_EQ(f.size(), 6u);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(f[k], soll[k], 1e-3) << k;
    }
    {
        // Random: a pure function of step and seed, and another seed differs.
        Aufbau a, b, c;
        // `a` and `b` keep the default seed and must agree tone for tone; only `c` gets another.
        for (Aufbau* x : {&a, &b, &c}) x->setze("mode", 4), x->setze("octaves", 3);
        c.setze("seed", 7);
        const auto fa = arpeggio(a, 32), fb = arpeggio(b, 32), fc = arpeggio(c, 32);
        EXPECT_EQ(fa, fb);
        EXPECT_NE(fa, fc);
        std::set<double> verschieden(fa.begin(), fa.end());
        // Three tones over three octaves give nine pitches; 32 steps have to reach at least five
        // of them.
        EXPECT_GE(verschieden.size(), 5u);
    }
    {
        Aufbau a; // Up/Dn with one held tone plays that tone
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = 57;
        n.staerke = 100;
        a.e->note(n, 0);
        a.setze("mode", 3);
        for (double f : arpeggio(a, 5)) EXPECT_NEAR(f, 220.0, 1e-3);
    }
}

TEST(SnarelSchritt, ChanceMaskeUndPausen)
{
    {
        Aufbau a;
        a.setze("chance", 0);
        // The bass line is on to show that chance decides over the whole step and not only over
        // the chord.
        a.setze("l_bass", 1);
        EXPECT_TRUE(arpeggio(a, 16).empty());
    }
    {
        Aufbau a;
        a.setze("chance", 100);
        EXPECT_EQ(arpeggio(a, 16).size(), 16u);
    }
    {
        Aufbau a, b;
        a.setze("chance", 50);
        b.setze("chance", 50);
        b.setze("seed", 3);
        const auto fa = arpeggio(a, 64), fb = arpeggio(b, 64);
        // At 50 % about 32 of 64 steps are expected. The bounds are wide because the choice is
        // fixed by the seed, not averaged.
        EXPECT_GT(fa.size(), 16u);
        EXPECT_LT(fa.size(), 48u);
        EXPECT_NE(a.m.onsets(), b.m.onsets()) << "the seed picks other steps";
    }
    {
        // A rest plays nothing, not even bass and top line, and is never ratcheted.
        Aufbau a;
        float m[kSchritte];
        for (float& x : m) x = 1.0f;
        // A small value above zero is a rest too, just like the plain 0 on step 4.
        m[0] = 0.1f;
        m[4] = 0.0f;
        a.e->setzeMaske(m);
        a.setze("l_bass", 1);
        a.setze("l_top", 1);
        a.setze("ratchet", 100);
        a.setze("fill", 1);
        Host h(*a.e);
        h.samples(int64_t(16 * kSechzehntel));
        for (const auto& e : a.m.starts()) {
            // Integer division assigns a repeat inside a sixteenth to its step, so ratchets on a
            // rest would be caught as well.
            const int64_t schritt = e.sample / 6000;
            EXPECT_NE(schritt, 0);
            EXPECT_NE(schritt, 4);
        }
    }
}

TEST(SnarelSchritt, RatschenLeiserWerdendImTeilraster)
{
    Aufbau a;
    // Full values make every step an accent, and so every step open to ratcheting.
    a.maske(1.0f);
    a.setze("ratchet", 100);
    // One note a step, so that each recorded event is exactly one repeat.
    a.setze("mode", 1);
    Host h(*a.e);
    h.samples(int64_t(16 * kSechzehntel));
    const auto s = a.m.starts();
    std::map<int64_t, std::vector<NotenEreignis>> jeSchritt;
    for (const auto& e : s) jeSchritt[e.sample / 6000].push_back(e);
    ASSERT_EQ(jeSchritt.size(), 16u);
    int dreier = 0;
    for (const auto& [k, v] : jeSchritt) {
        ASSERT_GE(v.size(), 2u) << "every accent is ratcheted at 100 %";
        ASSERT_LE(v.size(), 3u);
        const double sub = 6000.0 / double(v.size());
        const float stufen[3] = {1.0f, 0.88f, 0.76f};
        for (size_t i = 0; i < v.size(); ++i) {
            // Three repeats lie 2000 samples apart, two lie 3000 apart. The small amount taken off
            // before rounding up keeps a value just over a whole sample from moving on by one.
            EXPECT_EQ(double(v[i].sample), k * 6000.0 + std::ceil(i * sub - 1e-6)) << k;
            EXPECT_FLOAT_EQ(v[i].level, stufen[i]) << k;
            EXPECT_EQ(v[i].freq, v[0].freq);
        }
        if (v.size() == 3) {
            ++dreier;
            EXPECT_NEAR((v[1].sample - v[0].sample) / 48.0, 41.7, 0.05);
        }
    }
    // Both kinds must occur: some steps with three repeats, but not all sixteen.
    EXPECT_GT(dreier, 0);
    EXPECT_LT(dreier, 16);
}

TEST(SnarelSchritt, LagenAkzentUndFuellTakt)
{
    Aufbau a;
    a.setze("l_bass", 1);
    a.setze("l_top", 1);
    a.setze("l_oct", 1);
    Host h(*a.e);
    h.samples(6000);
    const auto s = a.m.starts();
    // Step 0 (a downbeat, accented): 3 chord tones, 3 octave copies, bass, top.
    ASSERT_EQ(s.size(), 8u);
    // A multiset, because the octave copy of G and the top line share a pitch and must count
    // twice. Rounding to 0.01 Hz makes the frequencies comparable with the literals.
    std::multiset<double> f;
    for (const auto& e : s) f.insert(std::round(e.freq * 100.0) / 100.0);
    EXPECT_EQ(f.count(130.81), 1u);          // bass an octave below the lowest tone
    EXPECT_EQ(f.count(783.99), 2u);          // octave copy of G, and the top line G5
    EXPECT_EQ(f.count(523.25), 1u);
    for (const auto& e : s)
        if (std::fabs(e.freq - 130.81) < 0.01) {
            EXPECT_FLOAT_EQ(e.level, 0.95f);
            EXPECT_FLOAT_EQ(e.amplitude, 1.1f);
            // In quarter notes: the bass is let go 3.5 sixteenths after its step, well after the
            // chord.
            EXPECT_DOUBLE_EQ(e.ausZeit, 3.5 * 0.25);
        }
    // An unaccented step: level 1 - 0.5 x accent amount; accent layer off: 1 - 0.2 x.
    Aufbau b;
    Host hb(*b.e);
    hb.samples(2 * 6000);
    // The last start belongs to step 1, which is unaccented. With an accent amount of 0.5 its
    // level is 1 - 0.5 x 0.5 = 0.75.
    EXPECT_FLOAT_EQ(b.m.starts().back().level, 0.75f);
    EXPECT_FLOAT_EQ(b.m.starts().front().boost, 1.3f);
    Aufbau c;
    c.setze("l_accent", 0);
    Host hc(*c.e);
    hc.samples(6000);
    // With the accent layer off even the downbeat is lowered: 1 - 0.2 x 0.5 = 0.9.
    EXPECT_FLOAT_EQ(c.m.starts().front().level, 0.9f);
    EXPECT_FLOAT_EQ(c.m.starts().front().boost, 1.0f);

    // Fill "4 bars": bar 4 opens the cutoff by 2.2 and doubles up with copies.
    Aufbau d;
    d.setze("fill", 1);
    Host hd(*d.e);
    // 64 sixteenths are four bars; bar 4 starts at step 48.
    hd.samples(int64_t(64 * kSechzehntel));
    int offen = 0, vorher = 0;
    for (const auto& e : d.m.starts()) {
        const bool takt4 = e.sample >= 48 * 6000;
        if (takt4) offen += e.cutoffFaktor == 2.2f ? 1 : 0;
        else vorher += e.cutoffFaktor != 1.0f ? 1 : 0;
    }
    EXPECT_EQ(vorher, 0);
    // Three tones and three copies on 16 steps would give 96 events; the fill must bring more than
    // that.
    EXPECT_GT(offen, 16 * 6);
}

TEST(SnarelSchritt, GlideVonVorigerEinzelnote)
{
    // Glide 10: time constant 20 ms, within 0.1 % (under 2 cents) of the
    // target after about 6.2 of them, then the pitch snaps onto it.
    Aufbau a;
    a.setze("mode", 1);
    a.setze("glide", 10);
    a.setze("gate", 100);
    Host h(*a.e);
    // Played as one block that ends a single sample after step 1, so the new voice has made just
    // its first glide tick.
    h.samples(6000 + 1, 6001);
    const auto s = a.m.starts();
    ASSERT_EQ(s.size(), 2u);
    // A reference to the live voice, not a copy: the checks further down read its state after more
    // blocks.
    const auto& v = a.e->stimme(s[1].stimme);
    // A tick is 16 samples and the time constant 960, so c is about 0.0165 and the first tick
    // moves the pitch from 261.63 to about 262.75 Hz.
    const double c = 1.0 - std::exp(-16.0 / (20.0 * 48.0));
    EXPECT_NEAR(v.glideKoeff, c, 1e-7);
    EXPECT_NEAR(v.glideZiel, 329.6276, 1e-3);
    EXPECT_NEAR(v.freq, 261.6256 + c * (329.6276 - 261.6256), 1e-3) << "one tick from the previous note";
    h.samples(48 * 100, 48);
    // After five time constants about 0.46 Hz of the 68 Hz interval is left, more than 0.1 % of
    // the target (0.33 Hz), so the glide still runs.
    EXPECT_GT(v.glideKoeff, 0.0f);
    h.samples(48 * 26, 48);
    EXPECT_EQ(v.glideKoeff, 0.0f);
    EXPECT_EQ(v.freq, v.glideZiel);

    // Glide 0 starts the note at its own pitch.
    Aufbau b;
    b.setze("mode", 1);
    Host hb(*b.e);
    hb.samples(6001, 6001);
    EXPECT_EQ(b.e->stimme(b.m.starts()[1].stimme).glideKoeff, 0.0f);
}

TEST(SnarelMaske, SetzenKlemmtUndWuerfeln)
{
    Aufbau a;
    float m[kSchritte];
    for (float& x : m) x = 0.3f;
    m[0] = std::nanf("");
    m[1] = INFINITY;
    m[2] = -0.5f;
    m[3] = 1.7f;
    m[4] = -INFINITY;
    const int32_t rev = a.e->maskenRevision();
    a.e->setzeMaske(m);
    // One call raises the revision by one, however many of the 16 values change.
    EXPECT_EQ(a.e->maskenRevision(), rev + 1);
    float aus[kSchritte];
    a.e->holeMaske(aus);
    EXPECT_EQ(aus[0], 0.0f);
    // Infinity becomes 0 like NaN and is not clamped to 1; only finite values such as 1.7 and -0.5
    // go to the nearest limit.
    EXPECT_EQ(aus[1], 0.0f);
    EXPECT_EQ(aus[2], 0.0f);
    EXPECT_EQ(aus[3], 1.0f);
    EXPECT_EQ(aus[4], 0.0f);
    EXPECT_EQ(aus[5], 0.3f);

    std::set<std::vector<float>> muster;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        float w[kSchritte], w2[kSchritte];
        wuerfelMaske(seed, w);
        wuerfelMaske(seed, w2);
        // The pattern must depend on the seed alone, down to the last bit.
        EXPECT_EQ(std::memcmp(w, w2, sizeof w), 0) << seed;
        // Step 0 is an accent for every seed, so a diced pattern keeps its downbeat.
        EXPECT_GT(w[0], 0.6f) << seed;
        int pausen = 0, akzente = 0;
        for (int i = 0; i < kSchritte; ++i) {
            pausen += w[i] < 0.2f;
            akzente += w[i] > 0.6f;
            EXPECT_TRUE(w[i] == 0.0f || w[i] == 0.5f || w[i] == 0.8f || w[i] == 1.0f) << seed;
        }
        EXPECT_GE(pausen, 1) << seed;
        EXPECT_LE(pausen, 6) << seed;
        EXPECT_GE(akzente, 1) << seed;
        muster.insert(std::vector<float>(w, w + kSchritte));
    }
    // Different seeds may share a pattern; more than 150 of the 200 have to be distinct.
    EXPECT_GT(muster.size(), 150u);
}

TEST(SnarelParameter, ZeilenIndexKlemmenUndNaN)
{
    Aufbau a;
    EXPECT_STREQ(a.e->name(), "Snarel");
    EXPECT_EQ(a.e->anzahlParam(), 52);
    // Looking up a row clamps the index to the first or last row, while looking up an unknown or
    // null id gives -1.
    EXPECT_STREQ(a.e->param(99)->id, "rise");
    EXPECT_STREQ(a.e->param(99)->name, "Rise");
    EXPECT_STREQ(a.e->param(-3)->id, "rate");
    EXPECT_EQ(a.e->paramIndex("rise"), 51);
    EXPECT_EQ(a.e->paramIndex("cutoff"), 23);
    EXPECT_EQ(a.e->paramIndex("nope"), -1);
    EXPECT_EQ(a.e->paramIndex(nullptr), -1);
    EXPECT_EQ(a.e->param(23)->exp, 3.0f);
    EXPECT_STREQ(a.e->paramEnum(1)[3], "Up/Dn");
    EXPECT_STREQ(a.e->paramEnum(48)[2], "8 bars");

    float v = 0;
    a.e->setzeParam(37, 10.0f);
    ASSERT_TRUE(a.e->leseParam(37, v));
    EXPECT_EQ(v, 6.0f);
    a.e->setzeParam(37, std::nanf(""));
    a.e->setzeParam(37, INFINITY);
    a.e->leseParam(37, v);
    EXPECT_EQ(v, 6.0f) << "a non-finite value is ignored";
    a.e->setzeParam(52, 1.0f);
    a.e->setzeParam(-1, 1.0f);
    // Reading and writing values do not clamp the index: a write outside the table is ignored and
    // a read returns false.
    EXPECT_FALSE(a.e->leseParam(52, v));
    EXPECT_FALSE(a.e->leseParam(-1, v));
    a.e->leseParam(0, v);
    // Row 0 still holds its default, so the write to index -1 did not land there.
    EXPECT_EQ(v, 3.0f);
    // The clock keeps running after a NaN was offered for the rate.
    a.e->setzeParam(0, std::nanf(""));
    Host h(*a.e);
    h.samples(12000);
    EXPECT_EQ(a.m.onsets().size(), 2u);
}

TEST(SnarelPresets, NamenWerteUndMasken)
{
    const char* namen[32] = {
        "Space Flutter", "Trance Pluck", "Supersaw Lead", "Offbeat Stab", "Gated Pad", "Acid Line",
        "Rolling Bass Arp", "Glass Cascade", "Night Drive", "Hollow Pulse", "Octave Bounce", "Slow Bloom",
        "Neon Steps", "Wide Open", "Tight Sixteenths", "Dub Chord", "Rising Tide", "Square Dance",
        "Sub Anchor", "Silk Sweep", "Staccato Rain", "Deep Fifth", "Triplet Drift", "Morning Haze",
        "Gate Pump", "Turnaround", "Build Lift", "Acid Glide", "Chance Flutter", "Pumped Pad",
        "Trance Lift", "Dice Snarel"};
    Aufbau a;
    ASSERT_EQ(a.e->anzahlPresets(), 32);
    std::set<std::vector<float>> zeilen;
    for (int i = 0; i < 32; ++i) {
        const auto* p = a.e->preset(i);
        EXPECT_STREQ(p->name, namen[i]) << i;
        ASSERT_EQ(p->anzahl, 52);
        std::vector<float> z(p->werte, p->werte + 52);
        // The mask is part of the key, so programs that differ only in rhythm count as different.
        z.insert(z.end(), a.e->presetMaske(i), a.e->presetMaske(i) + 16);
        zeilen.insert(z);
        for (int j = 0; j < 52; ++j) {
            EXPECT_GE(p->werte[j], a.e->param(j)->min) << i << " " << j;
            EXPECT_LE(p->werte[j], a.e->param(j)->max) << i << " " << j;
        }
    }
    EXPECT_EQ(zeilen.size(), 32u);
    // The same pointer: an index past the end is clamped to the last program.
    EXPECT_EQ(a.e->preset(99), a.e->preset(31));
    const auto* turn = a.e->preset(25);
    EXPECT_FLOAT_EQ(turn->werte[pLevel], 4.9f);
    EXPECT_EQ(turn->werte[pFill], 1.0f);
    EXPECT_EQ(turn->werte[pRate], 3.0f) << "untouched rows keep their defaults";
    const float* m = a.e->presetMaske(3); // "Offbeat Stab" 0909...
    EXPECT_EQ(m[0], 0.0f);
    EXPECT_EQ(m[1], 1.0f);
    // Each mask digit is divided by 9: 9 gives 1, 7 gives 0.778.
    EXPECT_FLOAT_EQ(a.e->presetMaske(1)[4], 7.0f / 9.0f);

    // Building: defaults, known pairs clamped, unknown ids skipped, odd mask characters 0.5.
    const PresetPaar paare[] = {{"level", 10.0f}, {"nope", 3.0f}, {"gate", 1.0f}, {"mode", 2.0f}};
    const PresetQuelle q{"Probe", "9x5", paare, 4};
    SnarelPreset s{};
    baueVoreinstellung(q, s);
    EXPECT_EQ(s.werte[pLevel], 6.0f);
    // Clamping works at the lower end too: the gate asked for is 1, its minimum is 5.
    EXPECT_EQ(s.werte[pGate], 5.0f);
    EXPECT_EQ(s.werte[pMode], 2.0f);
    // No pair names the cutoff, so the row keeps its default.
    EXPECT_EQ(s.werte[pCutoff], 3000.0f);
    EXPECT_EQ(s.maske[0], 1.0f);
    EXPECT_EQ(s.maske[1], 0.5f);
    EXPECT_FLOAT_EQ(s.maske[2], 5.0f / 9.0f);
    EXPECT_EQ(s.maske[3], 0.5f) << "a short mask text reads no further than its end";
    EXPECT_EQ(s.maske[15], 0.5f);
    EXPECT_STREQ(s.kopf.name, "Probe");
    // The header points at the values inside the same struct, so a plain copy would go on pointing
    // at the original's.
    EXPECT_EQ(s.kopf.werte, s.werte);
}

TEST(SnarelZustand, TextDerMaske)
{
    Aufbau a;
    const std::string vorgabe =
        "snarel1;1,0.5,0.5,0.5,0.800000012,0.5,0.5,0.5,1,0.5,0.5,0.5,0.800000012,0.5,0.5,0.5";
    EXPECT_EQ(a.e->zustand(), vorgabe);

    std::string gut = "snarel1;";
    // Cut to six characters each sixteenth is still exact: 0.062500 becomes 0.0625.
    for (int i = 0; i < 16; ++i) gut += (i ? "," : "") + std::to_string(i / 16.0).substr(0, 6);
    // Surplus values, and whatever follows the next semicolon, are ignored.
    a.e->setzeZustand(gut + ",7,8;trailing");
    float m[kSchritte];
    a.e->holeMaske(m);
    EXPECT_FLOAT_EQ(m[8], 0.5f);
    EXPECT_FLOAT_EQ(m[15], 0.9375f);
    const std::string nachGut = a.e->zustand();

    const std::string schlecht[] = {
        "snarel1;1,0.5",
        "snarel1;1,0.5,0.5,0.5,nan,0.5,0.5,0.5,1,0.5,0.5,0.5,0.8,0.5,0.5,0.5",
        "snarel1;1,0.5,0.5,0.5,inf,0.5,0.5,0.5,1,0.5,0.5,0.5,0.8,0.5,0.5,0.5",
        "snarel2;1,0.5,0.5,0.5,0.8,0.5,0.5,0.5,1,0.5,0.5,0.5,0.8,0.5,0.5,0.5",
        "snarel1;1,0.5,0.5,0.5,x,0.5,0.5,0.5,1,0.5,0.5,0.5,0.8,0.5,0.5,0.5",
        "snarel1",
        "",
        std::string("snarel1;1,0.5,0.5\0,0.5,0.8", 26),
    };
    for (const auto& t : schlecht) {
        a.e->setzeZustand(t);
        // A text is taken whole or not at all: a bad fifth value must not leave the first four
        // behind.
        EXPECT_EQ(a.e->zustand(), nachGut) << t;
    }
    // Out-of-range values are clamped, and the text reads back.
    a.e->setzeZustand("snarel1;2,-1,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25");
    a.e->holeMaske(m);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[1], 0.0f);
    auto b = macheSnarel();
    b->setzeZustand(a.e->zustand());
    EXPECT_EQ(b->zustand(), a.e->zustand());
}

TEST(SnarelEchtzeit, RechneAllokiertNichts)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available";
    Aufbau a;
    a.setze("ratchet", 100);
    a.setze("fill", 2);
    a.setze("l_bass", 1);
    a.setze("l_top", 1);
    a.setze("l_oct", 1);
    a.setze("rise", 80);
    a.setze("glide", 30);
    a.setze("color", 2);
    a.setze("chance", 70);
    const uint8_t akk[4] = {60, 63, 67, 70};
    a.e->setzeAkkord(akk, 4, 0);
    Host h(*a.e);
    h.schleife = true;
    h.ls = 0.0;
    // 34 quarter notes are eight bars and a half, so the loop runs through bar 8 and wraps in the
    // middle of a bar. At 2 quarter notes a second, the 19 s up to the key presses include that
    // wrap.
    h.le = 34.0;
    // One second played before counting starts.
    h.samples(48000);
    {
        qiv::allokzaehler::Zaehlung z;
        for (int mode = 0; mode <= 5; ++mode) {
            // The count also covers parameter changes made between blocks.
            a.setze("mode", float(mode));
            h.samples(48000 * 3, 256);
        }
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.staerke = 80;
        for (int p = 48; p < 60; ++p) {
            n.hoehe = uint8_t(p);
            a.e->note(n, 0);
        }
        // An odd block size moves the block borders against the step grid.
        h.samples(48000 * 2, 333);
        // Far beyond the jump tolerance, so letting go and finding the step again are counted as
        // well.
        h.pos += 3.0;
        h.samples(48000, 1024);
        EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    }
    // Shows that the run really played; an engine that stayed silent would pass the count
    // trivially.
    EXPECT_GT(a.m.starts().size(), 500u);
}
