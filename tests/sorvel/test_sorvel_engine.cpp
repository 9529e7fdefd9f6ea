// Sorvel engine through its factory: parameters, presets, state, clock and
// the two-layer voices, read at 96 kHz through the scratch-buffer hook.
#include "SorvelInstrument.h"

#include "Allokzaehler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using sorvel::SorvelInstrument;

namespace {

// Test bench around one engine. The engine keeps this object's address as hook context, so an
// Aufbau must stay where it was built while its engine renders.
struct Aufbau {
    std::unique_ptr<SorvelInstrument> e = sorvel::macheSorvel();
    std::vector<float> l, r;     // 96 kHz scratch as the hook saw it
    // Switch off for allocation counts and long runs: the growing vectors would allocate inside
    // rechne().
    bool sammeln = true;
    std::vector<float> aus = std::vector<float>(4096);

    // Passing false leaves out vorbereiten() but still installs the hook, so a test can see that
    // an unprepared engine reports nothing.
    explicit Aufbau(bool vorbereiten = true)
    {
        if (vorbereiten) e->vorbereiten(1024);
        // A lambda without captures, with the object passed as a separate pointer and cast back
        // inside. The hook delivers two entries per output sample, so 4800 rendered samples add
        // 9600 to each vector.
        e->setzeKratzMelder(
            [](void* c, const float* kl, const float* kr, int n) {
                auto* a = static_cast<Aufbau*>(c);
                if (!a->sammeln) return;
                a->l.insert(a->l.end(), kl, kl + n);
                a->r.insert(a->r.end(), kr, kr + n);
            },
            this);
    }
    // An unknown id becomes index -1, which setzeParam ignores. A misspelt id therefore changes
    // nothing and raises no error here.
    void setze(const char* id, float v) { e->setzeParam(SorvelInstrument::paramIndex(id), v); }
    // The note takes effect at once: tests read the voice state right after this call, before
    // rendering. versatz is in semitones, and vel 0 acts as a release.
    void an(int note, int vel = 100, float versatz = 0.0f)
    {
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = uint8_t(note);
        n.staerke = uint8_t(vel);
        n.wert = versatz;
        e->note(n, 0);
    }
    void aus_(int note)
    {
        qivtarn::Note n;
        n.art = qivtarn::Note::Aus;
        n.hoehe = uint8_t(note);
        n.staerke = 64;
        e->note(n, 0);
    }
    // Renders n samples in calls of at most block, the last one shorter: 300 becomes 256 and 44.
    // The output is dropped; tests read the scratch vectors or the voices instead.
    void samples(int n, int block = 256)
    {
        std::vector<float> a(static_cast<size_t>(block)), b(static_cast<size_t>(block));
        while (n > 0) {
            const int m = std::min(n, block);
            e->rechne(a.data(), b.data(), m);
            n -= m;
        }
    }
    // Counts occupied slots, including voices that are released or fading out, so the result can
    // exceed the voices parameter.
    int aktive() const
    {
        int z = 0;
        for (int i = 0; i < SorvelInstrument::kStimmen; ++i) z += e->stimme(i).aktiv ? 1 : 0;
        return z;
    }
};

// Phase step in cycles per sample at 96 kHz for a fractional MIDI note: 69 gives 440 / 96000,
// about 0.00458.
double inc(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0) / 96000.0; }

// Peak frequency of a 96 kHz signal (radix-2 FFT, Hann window, parabolic peak).
double spitze(const std::vector<float>& x, size_t ab)
{
    // Uses the largest power of two that fits behind ab: 96000 entries less 9600 leave 86400, so n
    // is 65536 and a bin is about 1.46 Hz wide. ab must be less than x.size(), as the subtraction
    // is unsigned.
    size_t n = 1;
    while (n * 2 <= x.size() - ab) n *= 2;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = x[ab + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n)));
    // Bit-reversal order for the in-place FFT: j counts with its bits mirrored. Swapping only when
    // i < j exchanges each pair once; for n = 8 these are 1 with 4 and 3 with 6.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterflies over blocks of 2, 4, 8 and so on up to n. Each pass needs the finished result of
    // the one before.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> z = 1.0;
            for (size_t k = 0; k < len / 2; ++k, z *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * z;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    // Starts at bin 1 to leave out DC and stops before n / 2, so both neighbours of the peak exist
    // below.
    size_t best = 1;
    for (size_t k = 1; k < n / 2; ++k)
        if (std::abs(a[k]) > std::abs(a[best])) best = k;
    const double y0 = std::abs(a[best - 1]), y1 = std::abs(a[best]), y2 = std::abs(a[best + 1]);
    // Vertex of the parabola through the three magnitudes, as an offset in bins. Magnitudes 1, 4,
    // 3 give 0.5 * -2 / -4 = 0.25, a quarter bin up. Silence gives 0 / 0, and the NaN fails the
    // caller's comparison.
    const double d = 0.5 * (y0 - y2) / (y0 - 2.0 * y1 + y2);
    return (double(best) + d) * 96000.0 / double(n);
}

} // namespace

TEST(SorvelParameter, ZeilenKlemmenIndexUndNaN)
{
    Aufbau a;
    EXPECT_STREQ(a.e->name(), "Sorvel");
    ASSERT_EQ(a.e->anzahlParam(), 45);
    float v = 0;
    // Row 44 is level, with a range of -24 to 6, so values outside are pulled to the nearer end.
    a.e->setzeParam(44, 20.0f);
    ASSERT_TRUE(a.e->leseParam(44, v));
    EXPECT_EQ(v, 6.0f);
    a.e->setzeParam(44, -99.0f);
    a.e->leseParam(44, v);
    EXPECT_EQ(v, -24.0f);
    // Outside the table or not finite: nothing changes.
    float vorher[45];
    for (int i = 0; i < 45; ++i) a.e->leseParam(i, vorher[i]);
    a.e->setzeParam(45, 1.0f);
    a.e->setzeParam(-1, 1.0f);
    // Infinities are ignored like NaN rather than clamped to an end of the range.
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()})
        for (int i = 0; i < 45; ++i) a.e->setzeParam(i, x);
    for (int i = 0; i < 45; ++i) {
        a.e->leseParam(i, v);
        EXPECT_EQ(v, vorher[i]) << i;
    }
    EXPECT_FALSE(a.e->leseParam(45, v));
    EXPECT_FALSE(a.e->leseParam(-1, v));
    // param() clamps its index to the first or last row, unlike leseParam(), which refuses it, and
    // paramIndex(), which answers -1. The lookup is case-sensitive, hence no match for "Level".
    EXPECT_STREQ(a.e->param(-3)->id, "wave");
    EXPECT_STREQ(a.e->param(99)->id, "level");
    EXPECT_STREQ(a.e->param(23)->id, "voices");
    EXPECT_EQ(SorvelInstrument::paramIndex("scrub_seed"), 41);
    EXPECT_EQ(SorvelInstrument::paramIndex("Level"), -1);
    EXPECT_EQ(SorvelInstrument::paramIndex(nullptr), -1);
    // Defaults as the rows give them.
    Aufbau frisch;
    // The moved engine still holds frisch as its hook context, so it is only read from here on,
    // not rendered.
    a.e = std::move(frisch.e);
    for (int i = 0; i < 45; ++i) {
        a.e->leseParam(i, v);
        EXPECT_EQ(v, a.e->param(i)->start);
    }
}

TEST(SorvelParameter, GlideFaktor)
{
    // The factor is the share of the remaining distance covered per 16-sample tick. Glide 100 has
    // a time constant of 48000 samples, one second; glide 50 has sqrt(200) * 240, about 3394
    // samples or 71 ms. At 0.4 glide still counts as off, and factor 1 jumps straight to the
    // target.
    struct Fall { float glide; double faktor; } faelle[] = {
        {0.0f, 1.0}, {0.4f, 1.0}, {100.0f, 1.0 - std::exp(-16.0 / 48000.0)},
        {50.0f, 1.0 - std::exp(-16.0 / (std::sqrt(200.0) * 240.0))},
    };
    for (const Fall& f : faelle) {
        Aufbau a;
        a.setze("glide", f.glide);
        // One full tick, because the factor is taken over from the parameter at a tick.
        a.samples(16);
        EXPECT_NEAR(a.e->glideFaktor(), f.faktor, 1e-9) << f.glide;
    }
}

TEST(SorvelUhr, TempoGeklemmtUndAnker)
{
    // Beats per sample are tempo / (60 * 48000). Tempo is held within 40 to 300, so 20 counts as
    // 40 and 500 as 300.
    struct Fall { double tempo, bps; } faelle[] = {{20, 40.0 / 2880000}, {500, 300.0 / 2880000}, {120, 1.0 / 24000}};
    for (const Fall& f : faelle) {
        Aufbau a;
        a.e->setzeTransport4(true, f.tempo, 8.0, 4.0);
        a.samples(64);
        EXPECT_DOUBLE_EQ(a.e->beatsProSample(), f.bps) << f.tempo;
        EXPECT_NEAR(a.e->uhrPosition(), 8.0 + 64 * f.bps, 1e-12);
    }
    // A tempo of 1 or less is ignored; a jump beyond the tolerance re-anchors,
    // a small drift does not.
    Aufbau a;
    a.e->setzeTransport4(true, 120, 0.0, 4.0);
    a.samples(480);
    // The clock stands at 480 / 24000 = 0.02 beats and the host reports 0.03. Following such small
    // differences would make the position jump, so the clock keeps its own count.
    a.e->setzeTransport4(true, 1.0, 480.0 / 24000 + 0.01, 4.0);
    a.samples(16);
    EXPECT_DOUBLE_EQ(a.e->beatsProSample(), 1.0 / 24000);
    EXPECT_NEAR(a.e->uhrPosition(), 496.0 / 24000, 1e-12); // 0.01 beats off: kept
    a.e->setzeTransport4(true, 120, 4.0, 4.0);
    a.samples(16);
    EXPECT_NEAR(a.e->uhrPosition(), 4.0 + 16.0 / 24000, 1e-12);
    // Stopped: a tempo change moves the anchor to the free-running position.
    a.e->setzeTransport4(false, 60, 0.0, 4.0);
    a.samples(16);
    EXPECT_NEAR(a.e->uhrPosition(), 4.0 + 16.0 / 24000 + 16.0 / 48000, 1e-12);
    EXPECT_DOUBLE_EQ(a.e->beatsProSample(), 60.0 / 2880000);
    // A NaN position is taken as 0, not carried into the clock.
    a.e->setzeTransport4(true, 120, std::numeric_limits<double>::quiet_NaN(), 4.0);
    a.samples(16);
    EXPECT_TRUE(std::isfinite(a.e->uhrPosition()));
}

TEST(SorvelPresets, BankNamenUndWerte)
{
    const char* namen[] = {"Twin Keys", "Wide Double", "Close Double", "Worn Double", "Plain Keys", "Soft Pulse",
                           "Round Saw", "Mono Line", "Tine Keys", "Glass Tine", "Low Tine", "Bell Top", "Bar Swell",
                           "Half Breather", "Note Bloom", "Slow Tide", "Cut Tape", "Backwards", "Stutter Bed",
                           "Shuffled Halves", "Bright Lid", "Dark Lid", "Narrow Pulse", "Growl Mod", "Sub Floor"};
    ASSERT_EQ(SorvelInstrument::anzahlPresets(), 25);
    for (int i = 0; i < 25; ++i) {
        const auto& p = *SorvelInstrument::preset(i);
        EXPECT_STREQ(p.name, namen[i]);
        ASSERT_EQ(p.anzahl, 45);
        for (int k = 0; k < 45; ++k) {
            // Values inside the table's limits reach the engine unchanged, since setzeParam would
            // otherwise clamp them.
            EXPECT_GE(p.werte[k], sorvel::kInfo[k].min);
            EXPECT_LE(p.werte[k], sorvel::kInfo[k].max);
        }
        // Compares with the earlier programs only, which covers each pair once: 300 pairs for 25
        // programs. One differing value is enough to pass.
        for (int j = 0; j < i; ++j) {
            bool gleich = true;
            for (int k = 0; k < 45; ++k) gleich = gleich && p.werte[k] == SorvelInstrument::preset(j)->werte[k];
            EXPECT_FALSE(gleich) << namen[i] << " repeats " << namen[j];
        }
    }
    // The preset index is clamped like a parameter index: 30 gives the last program, -1 the first.
    EXPECT_STREQ(SorvelInstrument::preset(30)->name, "Sub Floor");
    EXPECT_STREQ(SorvelInstrument::preset(-1)->name, "Twin Keys");
    const auto& twin = *SorvelInstrument::preset(0);
    // The first program equals the defaults except for level, the last row, which is checked
    // separately.
    for (int k = 0; k < 44; ++k) EXPECT_EQ(twin.werte[k], sorvel::kInfo[k].start) << k;
    EXPECT_EQ(twin.werte[44], -8.4f);
    const auto& mono = *SorvelInstrument::preset(7);
    EXPECT_EQ(mono.werte[sorvel::pVoices], 1.0f);
    EXPECT_EQ(mono.werte[sorvel::pOsc2Tune], -12.0f);
    EXPECT_EQ(mono.werte[sorvel::pGlide], 35.0f);
}

TEST(SorvelPresets, FehlendeIdMeldetEinmalUndLaedt)
{
    // Every row of the bank builds without the message.
    testing::internal::CaptureStderr();
    float w[45];
    for (int i = 0; i < 25; ++i) sorvel::baueVoreinstellung(sorvel::kPresetQuellen[i], w);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The unknown id sits between two known ones, so the build must skip it and carry on to
    // cutoff. Comparing the whole stderr text also proves that the message comes exactly once.
    // wave is not listed and must still come out with a value.
    const sorvel::PresetPaar paare[] = {{"level", 20.0f}, {"glitter", 5.0f}, {"cutoff", 70.0f}};
    const sorvel::PresetQuelle q{"Probe", paare, 3};
    testing::internal::CaptureStderr();
    sorvel::baueVoreinstellung(q, w);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sorvel-Preset Probe: Parameter glitter fehlt\n");
    EXPECT_EQ(w[sorvel::pLevel], 6.0f); // clamped
    EXPECT_EQ(w[sorvel::pCutoff], 70.0f);
    EXPECT_EQ(w[sorvel::pWave], 50.0f);
}

TEST(SorvelZustand, TextOhneDatenAendertNichts)
{
    Aufbau a;
    a.setze("cutoff", 77);
    a.an(60);
    a.samples(100);
    // cutoff has been moved and a note is sounding, yet the text is just the tag: it carries no
    // parameter values.
    EXPECT_STREQ(a.e->zustand(), "sorvel1;");
    // The last text has a zero byte inside, so through c_str() the engine sees only "sor".
    const std::string texte[] = {"sorvel1;", "sorvel1;1,2,3", "", "snarel1;", "sorvel2;", std::string("sor\0vel", 7)};
    // Copied while the note sounds and compared byte by byte at the end, so a restarted or reset
    // voice would show even if the parameters were intact.
    SorvelInstrument::Stimme vorher = a.e->stimme(0);
    float w[45];
    for (int i = 0; i < 45; ++i) a.e->leseParam(i, w[i]);
    for (const auto& t : texte) a.e->setzeZustand(t.c_str());
    a.e->setzeZustand(nullptr);
    EXPECT_TRUE(a.e->setzeZustand("sorvel1;"));
    EXPECT_FALSE(a.e->setzeZustand("sorvel2;"));
    for (int i = 0; i < 45; ++i) {
        float v;
        a.e->leseParam(i, v);
        EXPECT_EQ(v, w[i]);
    }
    EXPECT_EQ(std::memcmp(&vorher, &a.e->stimme(0), sizeof vorher), 0);
}

TEST(SorvelLauf, OhneVorbereitenStille)
{
    Aufbau a(false);
    a.an(60);
    // Filled with 7 so that the test can tell silence written by rechne() from a buffer left
    // untouched.
    std::vector<float> l(300, 7.0f), r(300, 7.0f);
    a.e->rechne(l.data(), r.data(), 300);
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(l[i] == 0.0f && r[i] == 0.0f);
    EXPECT_TRUE(a.l.empty());
    // Pieces of at most 16 samples, two scratch entries per output sample.
    Aufbau b;
    b.an(60);
    std::vector<float> x(37);
    // 37 samples split into 16, 16 and 5, which arrive at the hook as 32 + 32 + 10 = 74 entries.
    b.e->rechne(x.data(), x.data(), 37);
    EXPECT_EQ(b.l.size(), 74u);
}

TEST(SorvelStimmen, BreiteNullGleicheKanaeleOhneSchichtB)
{
    Aufbau a;
    a.setze("width", 0);
    a.an(60);
    a.an(67);
    a.samples(4800);
    // With width 0 only the first layer runs. The second layer's phase must stand still over the
    // next 480 samples, which shows that it is skipped rather than rendered and muted.
    const double phB = a.e->stimme(0).s[1].ph1;
    a.samples(480);
    ASSERT_EQ(a.l.size(), a.r.size());
    double energie = 0;
    for (size_t i = 0; i < a.l.size(); ++i) {
        ASSERT_EQ(a.l[i], a.r[i]) << i;
        energie += double(a.l[i]) * a.l[i];
    }
    // Two silent channels would be equal as well, so the sound itself has to be shown.
    EXPECT_GT(energie, 1.0);
    EXPECT_EQ(a.e->stimme(0).schichten, 1);
    EXPECT_EQ(a.e->stimme(0).s[1].ph1, phB);

    Aufbau b; // full width: the layers differ, the channels too
    b.an(60);
    b.samples(4800);
    EXPECT_EQ(b.e->stimme(0).schichten, 2);
    double diff = 0;
    for (size_t i = 0; i < b.l.size(); ++i) diff += std::fabs(b.l[i] - b.r[i]);
    EXPECT_GT(diff, 1.0);
}

TEST(SorvelStimmen, SiebzehnteNoteNimmtDieAmMeistenVerblassteStimme)
{
    Aufbau a;
    a.setze("voices", 1);
    a.an(40);        // slot 0
    a.an(41);        // slot 1, slot 0 fades
    a.samples(300);  // the fade of slot 0 has ended
    ASSERT_FALSE(a.e->stimme(0).aktiv);
    // Each note fades the one before it. Slot 1 starts fading at the first of these notes and has
    // faded for 150 samples at the end, slot 0 for 140. Both are short of the 240-sample fade, so
    // all 16 slots are still taken.
    for (int k = 0; k < 15; ++k) { // slots 0, 2..15; slot 1 fades first
        a.an(42 + k);
        a.samples(10, 10);
    }
    ASSERT_EQ(a.aktive(), 16);
    for (int i = 0; i < 15; ++i) {
        EXPECT_TRUE(a.e->stimme(i).blende) << i;
    }
    // With no free slot, the note takes slot 1, the furthest into its fade. Slot 15, until now the
    // one voice not fading, then has to fade as well because voices is 1.
    a.an(90);
    EXPECT_EQ(a.e->stimme(1).note, 90);
    EXPECT_TRUE(a.e->stimme(1).gate);
    EXPECT_FALSE(a.e->stimme(1).blende);
    EXPECT_TRUE(a.e->stimme(15).blende);
}

TEST(SorvelStimmen, EineStimmeBlendetInFuenfMsAus)
{
    Aufbau a;
    a.setze("voices", 1);
    a.an(60);
    a.samples(100);
    a.an(64);
    EXPECT_TRUE(a.e->stimme(0).blende);
    EXPECT_TRUE(a.e->stimme(0).gate); // still held, only fading
    EXPECT_EQ(a.e->stimme(1).note, 64);
    // Five milliseconds are 240 samples at 48 kHz: after 235 the voice is still active, after 245
    // it is gone. Calls of 5 samples also split the fade across tick borders.
    a.samples(235, 5);
    EXPECT_TRUE(a.e->stimme(0).aktiv);
    a.samples(10, 5);
    EXPECT_FALSE(a.e->stimme(0).aktiv);
    EXPECT_TRUE(a.e->stimme(1).aktiv);
    EXPECT_EQ(a.e->lebendeStimmen(), 1);

    // Repeating a sounding note fades the old voice instead of layering it.
    Aufbau b;
    b.an(60);
    b.samples(100);
    b.an(60);
    EXPECT_TRUE(b.e->stimme(0).blende);
    EXPECT_FALSE(b.e->stimme(1).blende);
    EXPECT_EQ(b.e->stimme(1).note, 60);

    // Five voices by default: a sixth note fades the oldest released one first.
    Aufbau c;
    // The notes fill slots 0 to 4. Slot 2 is released, so it gives way to the sixth note although
    // slots 0 and 1 are older.
    for (int k = 0; k < 5; ++k) c.an(60 + k);
    c.aus_(62);
    c.an(70);
    EXPECT_TRUE(c.e->stimme(2).blende);
    EXPECT_FALSE(c.e->stimme(0).blende);
}

TEST(SorvelStimmen, MonoLineGleitetVomVorigenTon)
{
    Aufbau a;
    const auto& p = *SorvelInstrument::preset(7);
    for (int k = 0; k < 45; ++k) a.e->setzeParam(k, p.werte[k]);
    // Two ticks let the program's values reach the control state before the first note.
    a.samples(32);
    a.an(60);
    a.samples(4800);
    a.an(72);
    // The new note goes to slot 1, as slot 0 still fades. Its target is 72 from the start, while
    // the sounding pitch has barely left 60, the previous note.
    const auto& v = a.e->stimme(1);
    EXPECT_EQ(v.tonZiel, 72.0);
    EXPECT_GT(v.tonJetzt, 60.0);
    EXPECT_LT(v.tonJetzt, 61.0);
    // One second is many glide time constants at this setting, so the pitch has settled.
    a.samples(48000);
    EXPECT_NEAR(a.e->stimme(1).tonJetzt, 72.0, 0.01);

    Aufbau b; // without glide the voice starts on its pitch
    b.an(60);
    b.an(72);
    EXPECT_EQ(b.e->stimme(1).tonJetzt, 72.0);
}

TEST(SorvelStimmen, AnschlagNullLaesstLosUndNotenModulo128)
{
    Aufbau a;
    a.an(60);
    a.samples(100);
    a.an(60, 0);
    EXPECT_FALSE(a.e->stimme(0).gate);
    // Stage 2 is the release. Amp and filter envelopes of both layers are expected to enter it
    // together, so the test looks at one of each.
    EXPECT_EQ(a.e->stimme(0).s[0].ampStufe, 2);
    EXPECT_EQ(a.e->stimme(0).s[1].filStufe, 2);
    a.samples(48000);
    EXPECT_FALSE(a.e->stimme(0).aktiv);

    Aufbau b;
    // 188 modulo 128 is 60.
    b.an(60 + 128);
    EXPECT_EQ(b.e->stimme(0).note, 60);

    // The sustain pedal holds released notes until it lifts.
    Aufbau c;
    qivtarn::Note pedal;
    // Controller 64 is the MIDI sustain pedal, with its value in staerke: 127 is down, 0 is up.
    pedal.art = qivtarn::Note::Regler;
    pedal.hoehe = 64;
    pedal.staerke = 127;
    c.e->note(pedal, 0);
    c.an(60);
    c.aus_(60);
    // The note-off is only remembered in the pedal flag and the envelope stays in its first stage.
    // Lifting the pedal clears the flag and starts the release.
    EXPECT_TRUE(c.e->stimme(0).pedal);
    EXPECT_EQ(c.e->stimme(0).s[0].ampStufe, 0);
    pedal.staerke = 0;
    c.e->note(pedal, 0);
    EXPECT_FALSE(c.e->stimme(0).pedal);
    EXPECT_EQ(c.e->stimme(0).s[0].ampStufe, 2);
}

TEST(SorvelSkala, KorrekturNurAbseitsDesRasters)
{
    // Steps are in cents above the root note 60.
    const float zwoelf[12] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    const float sieben[7] = {0, 190, 390, 500, 700, 890, 1090};
    const float weit[2] = {0.7f, 600.7f};
    // Note 62 lies 200 cents above the root; the nearest of the 7 steps is 190, giving 61.9. Note
    // 59 lies at -100; step 1090 one period down is -110, giving 58.9. For note 63 the nearest of
    // the two wide steps is more than 299 cents away, past the 200-cent limit, so it keeps its
    // pitch.
    struct Fall {
        const char* was;
        const float* stufen;
        int anzahl;
        float periode;
        int note;
        float versatz;
        double ton;
    } faelle[] = {
        {"12-tone equal: untouched", zwoelf, 12, 1200, 61, 0.0f, 61.0},
        {"7 steps off the grid: nearest step", sieben, 7, 1200, 62, 0.0f, 61.9},
        {"7 steps, next period", sieben, 7, 1200, 71, 0.0f, 70.9},
        {"7 steps, below the root", sieben, 7, 1200, 59, 0.0f, 58.9},
        {"nearest step beyond 200 cents: untouched", weit, 2, 1200, 63, 0.0f, 63.0},
        {"offset bypasses the scale", sieben, 7, 1200, 62, 0.5f, 62.5},
        {"no key", nullptr, 0, 1200, 62, 0.0f, 62.0},
    };
    for (const Fall& f : faelle) {
        Aufbau a;
        a.setze("age", 0);
        a.setze("detune", 0);
        // Age and detune must be taken over at a tick before the note starts, otherwise they would
        // shift inc1 away from the exact value.
        a.samples(16);
        a.e->setzeSkala(60, f.stufen, f.anzahl, f.periode);
        a.an(f.note, 100, f.versatz);
        EXPECT_NEAR(a.e->stimme(0).tonZiel, f.ton, 1e-9) << f.was;
        EXPECT_NEAR(a.e->stimme(0).s[0].inc1, inc(f.ton), 1e-12) << f.was;
    }
    // Heard: note 69 with an offset of 0.5 sounds half a semitone above 440 Hz.
    Aufbau a;
    a.setze("age", 0);
    a.setze("detune", 0);
    a.setze("width", 0);
    a.setze("cutoff", 100);
    a.e->setzeSkala(60, sieben, 7, 1200);
    // The scale would pull note 69, at 900 cents, down to 890. The offset bypasses it, so about
    // 452.9 Hz is expected. Width 0 leaves a single layer, so one clear peak remains.
    a.an(69, 100, 0.5f);
    a.samples(48000);
    // Skips the first 0.1 s. The 0.5 Hz tolerance is finer than an FFT bin, which is why the peak
    // is interpolated.
    EXPECT_NEAR(spitze(a.l, 9600), 440.0 * std::pow(2.0, 0.5 / 12.0), 0.5);
}

TEST(SorvelStimmen, TineHarmonischeUndAlter)
{
    // The harmonic falls as the note rises and stops at 14 below and 1 above, as the pairs 0 and
    // 21, and 108 and 127, show. The bound of 0.45 cycles per sample is 43200 Hz at 96 kHz, under
    // the Nyquist limit of 48000.
    struct Fall { int note, k; } faelle[] = {{69, 11}, {21, 14}, {108, 1}, {0, 14}, {127, 1}};
    for (const Fall& f : faelle) {
        Aufbau a;
        a.an(f.note);
        EXPECT_EQ(a.e->stimme(0).harmonische, f.k) << f.note;
        EXPECT_LE(a.e->stimme(0).s[0].incMod, 0.2);
        EXPECT_LE(a.e->stimme(0).s[0].inc1, 0.45);
    }
    // Age 0: no card deviations and no drift, whatever card and time.
    Aufbau a;
    a.setze("age", 0);
    a.setze("detune", 0);
    // Five notes match the default voice limit, so none of them fades and slot k keeps note 57 + k
    // throughout.
    for (int k = 0; k < 5; ++k) a.an(57 + k);
    for (int t = 0; t < 3; ++t) {
        a.samples(24000);
        for (int k = 0; k < 5; ++k)
            for (int l = 0; l < 2; ++l) {
                const auto& s = a.e->stimme(k).s[l];
                EXPECT_NEAR(s.inc1, inc(57 + k), 1e-12);
                EXPECT_NEAR(s.inc2, inc(57 + k), 1e-12);
            }
    }
    // Age 100: the layers and cards differ and drift.
    Aufbau b;
    b.setze("age", 100);
    b.setze("detune", 0);
    b.samples(16); // control values are taken at the next tick
    b.an(60);
    b.an(61);
    // Copied by value, to compare with the same layer after half a second of drift. Detune is 0,
    // so the differences come from age.
    const double a0 = b.e->stimme(0).s[0].inc1;
    EXPECT_NE(a0, b.e->stimme(0).s[1].inc1);
    EXPECT_NE(a0, inc(60));
    b.samples(24000);
    EXPECT_NE(a0, b.e->stimme(0).s[0].inc1);
}

TEST(SorvelStimmen, SechzehnStimmenOhneAllokation)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available";
    Aufbau a;
    a.sammeln = false;
    a.setze("voices", 8);
    a.setze("tine", 60);
    a.setze("sub", 40);
    a.setze("noise", 20);
    a.setze("pmod", 40);
    // At most 8 voices stay live; a note every 16 samples keeps the other
    // slots busy with voices fading out.
    std::vector<float> l(16), r(16);
    // One note per 16-sample tick. A fade lasts 240 samples, or 15 ticks, so 8 live voices plus
    // the fading ones demand more than 16 slots and voices are stolen continually.
    auto lauf = [&](int bloecke) {
        for (int b = 0; b < bloecke; ++b) {
            a.an(36 + (b % 40));
            a.e->rechne(l.data(), r.data(), 16);
        }
    };
    // Fills the slots before the count starts, so that the 6000 measured ticks, two seconds, run
    // under full load.
    lauf(64);
    EXPECT_EQ(a.aktive(), 16);
    qiv::allokzaehler::Zaehlung z;
    lauf(6000);
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    EXPECT_EQ(a.aktive(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.e->stimme(i).schichten, 2);
}

TEST(SorvelPresets, JedesPresetKlingtEndlich)
{
    for (int i = 0; i < SorvelInstrument::anzahlPresets(); ++i) {
        Aufbau a;
        const auto& p = *SorvelInstrument::preset(i);
        for (int k = 0; k < p.anzahl; ++k) a.e->setzeParam(k, p.werte[k]);
        // A tick before the notes, so that they start with the program's control values.
        a.samples(16);
        for (int n : {48, 55, 64}) a.an(n, 90);
        a.samples(9600);
        for (int n : {48, 55, 64}) a.aus_(n);
        a.samples(4800);
        double energie = 0, spitzeWert = 0;
        for (size_t k = 0; k < a.l.size(); ++k) {
            ASSERT_TRUE(std::isfinite(a.l[k]) && std::isfinite(a.r[k])) << p.name;
            energie += double(a.l[k]) * a.l[k] + double(a.r[k]) * a.r[k];
            // Sum of both channels' magnitudes in the scratch signal. The limit of 10 is there to
            // catch runaway filters or levels and is no output ceiling.
            spitzeWert = std::max(spitzeWert, double(std::fabs(a.l[k])) + std::fabs(a.r[k]));
        }
        EXPECT_GT(energie, 1.0) << p.name;
        EXPECT_LT(spitzeWert, 10.0) << p.name;
    }
}

TEST(SorvelStimmen, RadBiegtUmHoechstensZweiHalbtoene)
{
    // The wheel is a 14-bit value, hi * 128 + lo, with its centre at 8192, and the bend is 2 *
    // (value - 8192) / 8192 semitones. {0, 96} is 12288 and gives 1; the top value 16383 just
    // misses 2.
    struct Fall { uint8_t lo, hi; double bend; } faelle[] = {
        {0, 64, 0.0}, {127, 127, 2.0 * 8191.0 / 8192.0}, {0, 0, -2.0}, {0, 96, 1.0}};
    for (const Fall& f : faelle) {
        Aufbau a;
        a.setze("age", 0);
        a.setze("detune", 0);
        qivtarn::Note rad;
        rad.art = qivtarn::Note::Rad;
        rad.hoehe = f.lo;
        rad.staerke = f.hi;
        a.e->note(rad, 0);
        a.an(60);
        a.samples(48000); // the bend is smoothed at control rate
        EXPECT_NEAR(a.e->stimme(0).s[0].inc1, inc(60.0 + f.bend), 1e-9) << f.bend;
        // The bend acts on the phase step and leaves the note's target pitch alone.
        EXPECT_EQ(a.e->stimme(0).tonZiel, 60.0);
    }
}

// The voices' layers in vector lanes give the very bits of the voice-by-voice
// render: every preset, and the sources that run lane by lane (sub, noise,
// tine, filter FM), one layer, voices stolen and faded, pedal and glide.
TEST(SorvelStimmen, BahnenGleichEinzeln)
{
    if (!SorvelInstrument::hatAvx2()) GTEST_SKIP() << "no AVX2 here";
    struct Fall {
        int preset;
        std::vector<std::pair<const char*, float>> werte;
    };
    std::vector<Fall> faelle;
    for (int i = 0; i < SorvelInstrument::anzahlPresets(); ++i) faelle.push_back({i, {}});
    faelle.push_back({0, {{"sub", 70}, {"noise", 40}, {"tine", 80}, {"pmod", 60}, {"reso", 90}}});
    faelle.push_back({0, {{"width", 0}, {"wave", 0}, {"osc2", 0}, {"osc2_wave", 0}, {"voices", 8}}});
    faelle.push_back({0, {{"voices", 2}, {"glide", 40}, {"a_release", 5}, {"age", 100}, {"detune", 100}}});
    for (const Fall& f : faelle) {
        // Index 0 is the voice-by-voice path, 1 the AVX2 path; both get the same events and block
        // lengths.
        std::vector<float> aus[2];
        std::vector<SorvelInstrument::Stimme> ende[2];
        for (int pfad = 0; pfad < 2; ++pfad) {
            Aufbau a;
            a.sammeln = false;
            a.e->setzeStimmPfad(pfad ? SorvelInstrument::StimmPfad::avx2 : SorvelInstrument::StimmPfad::einzeln);
            const sorvel::SorvelPreset& p = *SorvelInstrument::preset(f.preset);
            // The program first, then the case's own values, which must win over it.
            for (int k = 0; k < p.anzahl; ++k) a.e->setzeParam(k, p.werte[k]);
            for (const auto& [id, v] : f.werte) a.setze(id, v);
            float l[200], r[200];
            for (int b = 0; b < 300; ++b) {
                // Six-note chords start every 40 blocks, a semitone higher and louder each time,
                // and are released 25 blocks later. With a small voice limit this forces steals
                // within one chord.
                if (b % 40 == 0)
                    for (int t : {48, 55, 60, 64, 67, 71}) a.an(t + b / 40, 30 + 15 * (b / 40));
                if (b % 40 == 25)
                    for (int t : {48, 55, 60, 64, 67, 71}) a.aus_(t + b / 40);
                // The pedal is down from block 100 to 180, so the note-offs at blocks 105 and 145
                // are held back and take effect together when it lifts.
                if (b == 100) a.e->note(qivtarn::Note{0, qivtarn::Note::Regler, 64, 127, 0, 0.0f}, 0);
                if (b == 180) a.e->note(qivtarn::Note{0, qivtarn::Note::Regler, 64, 0, 0, 0.0f}, 0);
                // Lengths range from 37 to 199, which fits the 200-sample buffers. The first three
                // are 37, 90 and 143.
                const int n = 37 + (b * 53) % 163; // ticks split at odd places
                a.e->rechne(l, r, n);
                aus[pfad].insert(aus[pfad].end(), l, l + n);
                aus[pfad].insert(aus[pfad].end(), r, r + n);
            }
            for (int i = 0; i < SorvelInstrument::kStimmen; ++i) ende[pfad].push_back(a.e->stimme(i));
        }
        ASSERT_EQ(aus[0].size(), aus[1].size());
        // Index of the first sample whose bits differ, or the size if there is none. memcmp also
        // tells 0 from -0, which == would treat as equal.
        size_t erste = aus[0].size();
        for (size_t i = 0; i < aus[0].size() && erste == aus[0].size(); ++i)
            if (std::memcmp(&aus[0][i], &aus[1][i], sizeof(float)) != 0) erste = i;
        EXPECT_EQ(erste, aus[0].size()) << "preset " << f.preset << " case of " << f.werte.size() << " values";
        // The final voice states must match too, to catch a difference that has not yet reached
        // the output.
        for (int i = 0; i < SorvelInstrument::kStimmen; ++i)
            EXPECT_EQ(std::memcmp(&ende[0][size_t(i)], &ende[1][size_t(i)], sizeof(SorvelInstrument::Stimme)), 0)
                << "voice " << i << ", preset " << f.preset;
    }
}

// The envelope rates a voice keeps between ticks follow their controls: a
// release time changed while the key is held releases as if set before.
TEST(SorvelStimmen, HuellenzeitenFolgenDemRegler)
{
    for (const char* id : {"a_release", "f_release"}) {
        std::vector<float> aus[2];
        // Run 0 has the long release from the start; run 1 starts with 5 and switches to 1500 at
        // block 2, while the key is held.
        for (int spaet = 0; spaet < 2; ++spaet) {
            Aufbau a;
            a.sammeln = false;
            // Gives the filter envelope an audible share, so that a wrong f_release would change
            // the output.
            a.setze("env_amt", 60);
            a.setze(id, spaet ? 5.0f : 1500.0f);
            a.an(60);
            float l[256], r[256];
            for (int b = 0; b < 60; ++b) {
                if (b == 2 && spaet) a.setze(id, 1500.0f);
                if (b == 20) a.aus_(60);
                a.e->rechne(l, r, 256);
                // Comparison starts at block 3, after the switch, and covers the release that
                // begins at block 20. Up to there the release time must have no effect on the
                // sound.
                if (b >= 3) aus[spaet].insert(aus[spaet].end(), l, l + 256);
            }
        }
        ASSERT_EQ(aus[0].size(), aus[1].size());
        EXPECT_EQ(std::memcmp(aus[0].data(), aus[1].data(), aus[0].size() * sizeof(float)), 0) << id;
    }
}
