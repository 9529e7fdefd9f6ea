// The Cantil voice bank ticked directly, with takes the tests write.
#include "StimmenKern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace qivtarn::ctgen;
using Bank = StimmenKern<32>;

constexpr double kPi = 3.14159265358979323846;

// A harmonic tone with a period of `periode` frames (five partials, 1/k).
std::vector<float> ton(int frames, double periode)
{
    // The five amplitudes add up to at most 1 + 1/2 + 1/3 + 1/4 + 1/5 = 2.283, so the factor 0.4
    // keeps samples within ±0.914. With 48000 frames and a period of 100 the take holds 480 whole
    // periods.
    std::vector<float> a(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        double s = 0;
        for (int k = 1; k <= 5; ++k) s += std::sin(2.0 * kPi * k * i / periode) / k;
        a[size_t(i)] = float(0.4 * s);
    }
    return a;
}

// Test bench around one 32-voice bank. The bank gets raw pointers into block and audio, so neither
// vector may be resized or replaced while the bank still ticks. Tests steer voices by writing rows
// of block, advance with tick() and then read the voice state directly.
struct Pruefstand {
    std::unique_ptr<Bank> bank = std::make_unique<Bank>();
    std::vector<float> block = std::vector<float>(kEingabeWerte, 0.0f);
    std::vector<float> audio;
    // Last counter values written per voice: [0] for starts, [1] for fade-outs. A changed value in
    // the row is what signals the event, so these must persist between calls.
    float zaehler[32][2] = {};

    // The default take is a constant 0.5 over one second at 48 kHz, so changes in the output come
    // from envelope, filter and fades rather than from the waveform.
    explicit Pruefstand(std::vector<float> a = std::vector<float>(48000, 0.5f)) : audio(std::move(a))
    {
        bank->eingabe = block.data();
        bank->eingabeLaenge = kEingabeWerte;
        bank->audio = audio.data();
        bank->audioLaenge = int64_t(audio.size());
    }
    // No bounds check: v has to be 0 to 31.
    float* zeile(int v) { return block.data() + v * kZeilenBreite; }
    // A held, plainly looping take over the whole audio at unit gain.
    void starte(int v, std::initializer_list<std::pair<int, float>> werte = {})
    {
        // Slots not written here keep what an earlier start put in the same row, so a test that
        // restarts a voice must reset such slots itself.
        float* z = zeile(v);
        z[E_TONSTART] = 0;
        z[E_TONLAENGE] = float(audio.size());
        z[E_HALTESTART] = float(audio.size()) / 2;
        z[E_STIMMPEGEL] = 1;
        z[E_GATE] = 1;
        // The overrides come after the defaults so that a test can replace any of them, for
        // instance a shorter E_TONLAENGE.
        for (auto [slot, wert] : werte) z[slot] = wert;
        // Wrapping at 1000000 (999999 is followed by 0) keeps the counter a whole number that a
        // float holds exactly, so successive starts differ.
        zaehler[v][0] = float(int(zaehler[v][0] + 1) % 1000000);
        z[E_STARTZAEHLER] = zaehler[v][0];
    }
    void ausblenden(int v, float ms)
    {
        zeile(v)[E_AUSBLENDMS] = ms;
        zaehler[v][1] = float(int(zaehler[v][1] + 1) % 1000000);
        zeile(v)[E_AUSBLENDZAEHLER] = zaehler[v][1];
    }
    // Returns left, right and the number of sounding voices. The third value lets a test tell a
    // silent voice from an ended one.
    std::array<double, 3> tick()
    {
        std::array<double, 3> o{};
        bank->tick(o.data());
        return o;
    }
    // A live view into the bank's flat state array, kStimmFelder doubles per voice; the values
    // change with the next tick.
    const double* stimme(int v) const { return bank->st + v * kStimmFelder; }
};

TEST(CantilStimmen, EnvelopeStartsAndFades)
{
    {
        // attack 0: the 24-sample floor
        Pruefstand p;
        p.starte(0);
        // The attack rises by 1/24 per tick: 23/24 after this loop, then exactly 1 on the next
        // tick, which also moves the voice on to stage 2.
        for (int i = 0; i < 23; ++i) p.tick();
        EXPECT_LT(p.stimme(0)[S_PEGEL], 1.0);
        p.tick();
        EXPECT_EQ(p.stimme(0)[S_PEGEL], 1.0);
        EXPECT_EQ(p.stimme(0)[S_STUFE], 2.0);
    }
    {
        // a start level begins in the decay stage
        Pruefstand p;
        p.starte(0, {{E_STARTPEGEL, 0.5f}});
        p.tick();
        // The decay constant for 800 ms at 48 samples per ms, 38400 samples in all. One step
        // covers about 0.00018 of the distance to the sustain level 0.85, here upwards from 0.5.
        const double koeff = 1.0 - std::exp(-6.9078 / (800.0 * 48.0));
        EXPECT_EQ(p.stimme(0)[S_STUFE], 2.0);
        EXPECT_DOUBLE_EQ(p.stimme(0)[S_PEGEL], 0.5 + (0.85 - 0.5) * koeff);
    }
    {
        // an 8 ms fade-out: a quarter cosine over 384 samples, then the voice ends
        Pruefstand p;
        p.starte(0);
        for (int i = 0; i < 1000; ++i) p.tick();
        p.ausblenden(0, 8);
        const double vorher = p.tick()[0];
        EXPECT_GT(vorher, 0.0);
        // Starts at 1 because the tick that filled vorher was already the first of the fade; 8 ms
        // * 48 = 384 ticks in total.
        int gezaehlt = 1;
        while (p.tick()[2] > 0 && gezaehlt < 2000) ++gezaehlt;
        EXPECT_EQ(gezaehlt, 384);
        EXPECT_EQ(p.stimme(0)[S_AKTIV], 0.0);
    }
    {
        // release: the voice ends below 0.0001 and stops counting
        Pruefstand p;
        p.bank->release = 10;
        p.starte(0);
        for (int i = 0; i < 100; ++i) p.tick();
        // Dropping the gate leaves the start counter alone, so this is a release and not a new
        // note.
        p.zeile(0)[E_GATE] = 0;
        int n = 0;
        while (p.tick()[2] > 0 && n < 48000) ++n;
        // Shows that the loop stopped because the voice ended, not because it ran into the cap.
        EXPECT_LT(n, 48000);
        EXPECT_EQ(p.stimme(0)[S_AKTIV], 0.0);
        EXPECT_EQ(p.tick()[0], 0.0);
    }
}

TEST(CantilStimmen, RestartDeclicksOnlyASoundingVoice)
{
    Pruefstand p;
    p.starte(0);
    for (int i = 0; i < 500; ++i) p.tick();
    const double pegel = p.stimme(0)[S_PEGEL];
    p.starte(0, {{E_STARTPEGEL, 0.0f}});
    // 63 ticks of the old note at a falling gain, then the new start
    for (int i = 1; i <= 63; ++i) {
        p.tick();
        // S_NEUSTART counts 63 down to 1 here. It reaches 0 on the 64th tick, and that same tick
        // takes the first attack step of the new note.
        EXPECT_EQ(p.stimme(0)[S_NEUSTART], 64.0 - i);
    }
    // The declick gain is kept apart from the envelope: S_PEGEL still holds the old note's level
    // while the output is faded.
    EXPECT_GT(p.stimme(0)[S_PEGEL], pegel * 0.9);
    p.tick();
    EXPECT_EQ(p.stimme(0)[S_NEUSTART], 0.0);
    EXPECT_DOUBLE_EQ(p.stimme(0)[S_PEGEL], 1.0 / 24.0);

    // a voice that has not sounded starts on the same tick
    p.starte(1);
    p.tick();
    EXPECT_DOUBLE_EQ(p.stimme(1)[S_PEGEL], 1.0 / 24.0);
}

TEST(CantilStimmen, GateDroppedDuringDelayNeverSounds)
{
    Pruefstand p;
    p.starte(0, {{E_VERZOEGERUNG, 10.0f}});
    for (int i = 0; i < 100; ++i) EXPECT_EQ(p.tick()[2], 0.0);
    p.zeile(0)[E_GATE] = 0;
    // 10 ms is 480 samples and 100 have passed, so these ticks run well beyond the point where the
    // note would have begun.
    for (int i = 0; i < 2000; ++i) {
        const auto o = p.tick();
        ASSERT_EQ(o[0], 0.0);
        ASSERT_EQ(o[2], 0.0);
    }
    EXPECT_EQ(p.stimme(0)[S_AKTIV], 0.0);

    // with the gate held, the voice begins after exactly the delay
    Pruefstand q;
    q.starte(0, {{E_VERZOEGERUNG, 10.0f}});
    int i = 0;
    while (q.tick()[2] == 0 && i < 1000) ++i;
    // 480 silent ticks, so the voice is first counted on the 481st.
    EXPECT_EQ(i, 480);
}

TEST(CantilStimmen, PanGains)
{
    struct Fall {
        float pan;
        double links, rechts;
    };
    // The side panned towards stays at 1 and the other falls linearly, so -0.5 gives 1 and 0.5.
    // The last case checks the clamp: -7 must act as -1, not yield a right gain of -6.
    for (const Fall f : {Fall{-1, 1, 0}, Fall{0, 1, 1}, Fall{1, 0, 1}, Fall{-0.5f, 1, 0.5}, Fall{-7, 1, 0}}) {
        Pruefstand p;
        p.bank->cutoff = 20000;
        p.starte(0, {{E_PAN, f.pan}});
        p.tick();
        EXPECT_DOUBLE_EQ(p.stimme(0)[S_LINKS], f.links) << f.pan;
        EXPECT_DOUBLE_EQ(p.stimme(0)[S_RECHTS], f.rechts) << f.pan;
        std::array<double, 3> o{};
        for (int i = 0; i < 4000; ++i) o = p.tick();
        // Keeps the ratio check below from passing on mere silence.
        EXPECT_GT(std::max(o[0], o[1]), 0.1);
        // Cross-multiplied instead of divided, since one of the gains is 0 at hard left or right.
        EXPECT_NEAR(o[0] * f.rechts, o[1] * f.links, 1e-12) << f.pan;
        if (f.links == 0) {
            EXPECT_EQ(o[0], 0.0);
        }
        if (f.rechts == 0) {
            EXPECT_EQ(o[1], 0.0);
        }
    }
}

// Renders a bank's left output over n ticks.
std::vector<double> rendere(Pruefstand& p, int n)
{
    // Advances the bank, so a second call continues where the first one stopped.
    std::vector<double> aus(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) aus[size_t(i)] = p.tick()[0];
    return aus;
}

TEST(CantilStimmen, EnvelopeMovesTheCutoffByUpTo48Semitones)
{
    struct Fall {
        double cutoff, envamt, gleichCutoff;
    };
    // +48 semitones at full level; beyond 20000 Hz it is held there
    for (const Fall f : {Fall{100, 1, 1600}, Fall{2000, 1, 20000}, Fall{8000, 0, 8000}}) {
        Pruefstand a(ton(48000, 100)), b(ton(48000, 100));
        for (Pruefstand* p : {&a, &b}) {
            // Full sustain holds the envelope at 1 after the attack, so the modulated cutoff
            // settles to a constant that a plain cutoff can match.
            p->bank->sustain = 1;
            p->bank->reso = 0.5;
        }
        a.bank->cutoff = f.cutoff;
        a.bank->envamt = f.envamt;
        b.bank->cutoff = f.gleichCutoff;
        a.starte(0);
        b.starte(0);
        const auto ya = rendere(a, 24000), yb = rendere(b, 24000);
        double fehler = 0, pegel = 0;
        // The first 12000 samples are left out because the two banks reach the same cutoff by
        // different paths.
        for (int i = 12000; i < 24000; ++i) {
            fehler = std::max(fehler, std::fabs(ya[size_t(i)] - yb[size_t(i)]));
            pegel = std::max(pegel, std::fabs(yb[size_t(i)]));
        }
        EXPECT_GT(pegel, 0.01);
        EXPECT_LT(fehler, 1e-9 * std::max(pegel, 1.0)) << f.cutoff;
    }
}

TEST(CantilStimmen, BackwardsFadesOverTheLast240Samples)
{
    std::vector<float> a(4000, 0.5f);
    Pruefstand p(a);
    p.bank->cutoff = 20000;
    p.bank->sustain = 1;
    p.starte(0, {{E_RUECKWAERTS, 1.0f}, {E_TONLAENGE, 1000.0f}});
    std::vector<double> y;
    for (int i = 0; i < 2000; ++i) {
        const auto o = p.tick();
        if (o[2] == 0) break;
        y.push_back(o[0]);
    }
    // from 997 down to 1 at unit speed: 997 samples, the last 240 fading
    ASSERT_EQ(y.size(), 997u);
    EXPECT_EQ(p.stimme(0)[S_POS], 1.0);
    EXPECT_EQ(p.stimme(0)[S_AKTIV], 0.0);
    EXPECT_EQ(y.back(), 0.0);
    // A reference from before the fade, which begins near index 757.
    const double voll = y[700];
    // Counts back from the next-to-last sample. For k = 121 the expected gain is 120/240, half of
    // voll, at index 875.
    for (int k = 1; k <= 240; ++k) EXPECT_NEAR(y[y.size() - 1 - size_t(k)], voll * (k - 1) / 240.0, voll * 1e-3) << k;
}

TEST(CantilStimmen, SilentAudioStillCountsUntilTheEnvelopeEnds)
{
    Pruefstand p;
    // Without audio the voice has nothing to read, yet its envelope must run on so that its end is
    // still reported.
    p.bank->audio = nullptr;
    p.bank->release = 20;
    p.starte(0);
    for (int i = 0; i < 1000; ++i) {
        const auto o = p.tick();
        ASSERT_EQ(o[0], 0.0);
        ASSERT_EQ(o[2], 1.0);
    }
    p.zeile(0)[E_GATE] = 0;
    int n = 0;
    while (p.tick()[2] == 1.0 && n < 48000) ++n;
    // The lower bound shows that the release really ran instead of the voice being cut off at
    // once.
    EXPECT_GT(n, 100);
    EXPECT_LT(n, 48000);
}

double rms(const std::vector<double>& y, size_t von, size_t bis)
{
    // Covers the half-open range [von, bis); bis must be greater than von and within y.
    double s = 0;
    for (size_t i = von; i < bis; ++i) s += y[i] * y[i];
    return std::sqrt(s / double(bis - von));
}

TEST(CantilStimmen, GrainSustainHoldsTheLevelOfThePlainLoop)
{
    const int W = 100;
    const auto take = ton(48000, W);
    Pruefstand korn(take), schlicht(take);
    for (Pruefstand* p : {&korn, &schlicht}) {
        p->bank->cutoff = 20000;
        p->bank->sustain = 1;
    }
    // Both voices enter the sustain at frame 4800, exactly 48 periods in. A period of 0 is what
    // keeps the second on the plain loop.
    korn.starte(0, {{E_HALTESTART, 4800.0f}, {E_PERIODE, float(W)}});
    schlicht.starte(0, {{E_HALTESTART, 4800.0f}, {E_PERIODE, 0.0f}});
    const auto yk = rendere(korn, 2 * 48000), ys = rendere(schlicht, 2 * 48000);
    EXPECT_EQ(korn.stimme(0)[S_KORNMODUS], 1.0);
    EXPECT_EQ(korn.stimme(0)[S_ZYKLUS], 2880.0);
    EXPECT_EQ(schlicht.stimme(0)[S_KORNMODUS], 0.0);
    // the switch at the sustain start makes no step
    double schrittUm = 0, schrittSonst = 0;
    for (size_t i = 1; i < 9600; ++i) {
        const double s = std::fabs(yk[i] - yk[i - 1]);
        // Sorts the largest sample-to-sample step into two bins, one for the 199 samples around
        // frame 4800 and one for the rest as the yardstick.
        double& m = (i > 4700 && i < 4900) ? schrittUm : schrittSonst;
        m = std::max(m, s);
    }
    EXPECT_LE(schrittUm, schrittSonst * 1.05);
    // Windows of 4800 samples hold 48 whole periods, so the level hardly depends on where a window
    // begins. 3 dB allows an amplitude ratio between about 0.71 and 1.41.
    for (size_t t = 24000; t + 4800 <= yk.size(); t += 4800) {
        const double db = 20 * std::log10(rms(yk, t, t + 4800) / rms(ys, t, t + 4800));
        EXPECT_LT(std::fabs(db), 3.0) << t;
    }
}

TEST(CantilStimmen, TakesWithoutAGrainCycleLoopPlainly)
{
    struct Fall {
        float periode, halteStart;
    };
    // no period; a sustain region too short for a 576-sample cycle
    for (const Fall f : {Fall{1.5f, 4800}, Fall{100, 47400}}) {
        // A halteStart of 47400 leaves 600 samples before the end of the take. The 96000 ticks are
        // twice its length, so the voice must have looped to be still active.
        Pruefstand p(ton(48000, 100));
        p.starte(0, {{E_HALTESTART, f.halteStart}, {E_PERIODE, f.periode}});
        rendere(p, 96000);
        EXPECT_EQ(p.stimme(0)[S_ZYKLUS], 0.0);
        EXPECT_EQ(p.stimme(0)[S_KORNMODUS], 0.0);
        EXPECT_GE(p.stimme(0)[S_POS], f.halteStart - 1);
        EXPECT_EQ(p.stimme(0)[S_AKTIV], 1.0);
    }
}

TEST(CantilStimmen, IdleFlagFreezesTheBank)
{
    Pruefstand a(ton(48000, 100)), b(ton(48000, 100));
    for (Pruefstand* p : {&a, &b}) {
        // The two voices bring grain sustain, drift, transposition and pan into play, so that the
        // comparison after the pause covers their state too.
        p->starte(0, {{E_HALTESTART, 4800.0f}, {E_PERIODE, 100.0f}, {E_DRIFT, 20.0f}});
        p->starte(3, {{E_HALBTOENE, 7.0f}, {E_PAN, -0.3f}});
    }
    const auto vorher = rendere(a, 6000);
    // Confirms that both banks agree before the pause; otherwise the last comparison would prove
    // nothing.
    EXPECT_EQ(vorher, rendere(b, 6000));
    b.block[kRuheFlagge] = 1;
    for (int i = 0; i < 5000; ++i) {
        const auto o = b.tick();
        ASSERT_EQ(o[0], 0.0);
        ASSERT_EQ(o[1], 0.0);
        ASSERT_EQ(o[2], 0.0);
    }
    b.block[kRuheFlagge] = 0;
    // the cutoff smoother runs on while idle; with a steady cutoff it stands
    EXPECT_EQ(rendere(a, 20000), rendere(b, 20000));
}

TEST(CantilStimmen, PartnerCrossfade)
{
    for (const bool gegenphasig : {false, true}) {
        // voice 0 plays the take; voice 1 plays the same take, optionally
        // inverted, and fades in against voice 0 as voice 0 fades out
        std::vector<float> take = ton(48000, 100), umgekehrt = take;
        for (float& x : umgekehrt) x = -x;
        // The inverted copy follows the take in one buffer, so E_TONSTART 48000 selects it. The
        // lengths are then given explicitly, as the bench default would span both copies.
        std::vector<float> audio = take;
        audio.insert(audio.end(), umgekehrt.begin(), umgekehrt.end());
        Pruefstand p(audio);
        p.bank->cutoff = 20000;
        p.bank->sustain = 1;
        p.starte(0, {{E_TONLAENGE, 48000.0f}, {E_HALTESTART, 24000.0f}});
        rendere(p, 2000);
        // The fade-out and the new start are both written before the next tick, so the bank sees
        // them together. E_VERSATZ 2000 matches the 2000 ticks voice 0 has played, and E_PARTNER
        // is the voice index plus one, with 0 meaning none.
        p.ausblenden(0, 50);
        p.starte(1, {{E_TONSTART, gegenphasig ? 48000.0f : 0.0f}, {E_TONLAENGE, 48000.0f},
                     {E_HALTESTART, 24000.0f}, {E_VERSATZ, 2000.0f}, {E_EINBLEND, 50.0f}, {E_PARTNER, 1.0f}});
        for (int i = 0; i < 576; ++i) {
            p.tick();
            ASSERT_EQ(p.stimme(1)[S_EIN], 0.0) << i;
            ASSERT_EQ(p.stimme(0)[S_AUS], 0.0) << i; // the partner plays on unfaded
        }
        p.tick();
        EXPECT_GT(p.stimme(1)[S_EIN], 0.0);
        EXPECT_GT(p.stimme(0)[S_AUS], 0.0);
        // An inverted partner gets polarity -1, so that the two add up during the crossfade
        // instead of cancelling.
        EXPECT_EQ(p.stimme(1)[S_POLARITAET], gegenphasig ? -1.0 : 1.0);
        // 50 ms * 48 = 2400 ticks, the whole length of the crossfade.
        rendere(p, 50 * 48);
        EXPECT_EQ(p.stimme(1)[S_EIN], 1.0);
        EXPECT_EQ(p.stimme(0)[S_AKTIV], 0.0);
    }
}

TEST(CantilStimmen, PartnerOutsideTheBankTouchesNothing)
{
    // Guard arrays directly before and after the bank make a stray write to neighbouring memory
    // visible as a changed 7.25.
    struct Umgeben {
        double vor[64];
        StimmenKern<16> bank;
        double nach[64];
    };
    auto u = std::make_unique<Umgeben>();
    for (double& x : u->vor) x = 7.25;
    for (double& x : u->nach) x = 7.25;
    std::vector<float> block(kEingabeWerte, 0.0f), audio = ton(48000, 100);
    u->bank.eingabe = block.data();
    u->bank.eingabeLaenge = kEingabeWerte;
    u->bank.audio = audio.data();
    u->bank.audioLaenge = 48000;
    float* z = block.data() + 15 * kZeilenBreite;
    z[E_TONLAENGE] = 48000;
    z[E_STIMMPEGEL] = 1;
    z[E_GATE] = 1;
    z[E_EINBLEND] = 20;
    // Stands for voice index 20, while this bank has 0 to 15.
    z[E_PARTNER] = 16 + 5;
    z[E_STARTZAEHLER] = 1;
    double o[3];
    for (int i = 0; i < 5000; ++i) u->bank.tick(o);
    for (double x : u->vor) ASSERT_EQ(x, 7.25);
    for (double x : u->nach) ASSERT_EQ(x, 7.25);
    // without a partner it fades in plainly
    EXPECT_EQ(u->bank.st[15 * kStimmFelder + S_EIN], 1.0);
}

TEST(CantilStimmen, RunsFromAResetAreBitIdentical)
{
    Pruefstand p(ton(48000, 100));
    auto lauf = [&p]() {
        p.bank->reset();
        std::fill(p.block.begin(), p.block.end(), 0.0f);
        // Both runs must write the same counter values into the block, so the bench's own counters
        // go back to zero along with the bank.
        std::memset(p.zaehler, 0, sizeof p.zaehler);
        // Set inside the run so that both runs have it, whatever reset() does to parameters.
        p.bank->envamt = 0.4;
        p.starte(0, {{E_HALTESTART, 4800.0f}, {E_PERIODE, 100.0f}, {E_DRIFT, 30.0f}});
        p.starte(5, {{E_HALBTOENE, -5.0f}, {E_EINMAL, 1.0f}, {E_ENDBLEND, 30.0f}});
        p.starte(9, {{E_RUECKWAERTS, 1.0f}, {E_VERZOEGERUNG, 3.0f}});
        std::vector<double> y;
        for (int i = 0; i < 60000; ++i) {
            const auto o = p.tick();
            y.insert(y.end(), o.begin(), o.end());
        }
        return y;
    };
    // Compares all 180000 values of each run exactly, with no tolerance.
    EXPECT_EQ(lauf(), lauf());
}

TEST(CantilStimmen, MissingOrShortBlockReadsAsZeros)
{
    Bank b;
    // Preset to 1 so that the check fails if tick() leaves the outputs unwritten.
    double o[3] = {1, 1, 1};
    b.tick(o);
    EXPECT_EQ(o[2], 0.0);
    std::vector<float> kurz(20, 1.0f); // only part of row 0: no start counter
    b.eingabe = kurz.data();
    b.eingabeLaenge = 20;
    for (int i = 0; i < 100; ++i) b.tick(o);
    EXPECT_EQ(o[0], 0.0);
    EXPECT_EQ(o[2], 0.0);
}

} // namespace
