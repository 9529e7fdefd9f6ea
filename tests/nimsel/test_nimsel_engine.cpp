// The Nimsel engine through its factory and public getters.
#include "Analyse.h"
#include "GenKern.h"
#include "KernAdapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace nmtest;
using qivtarn::macheNimselInstrument;
using qivtarn::NimselInstrument;

namespace {

// One row of the pitch table: parameters to set on a fresh engine, then the frequency a key 69
// must sound at.
struct TonFall {
    const char* name;
    std::vector<std::pair<const char*, float>> param;
    double kammerton; // 0: leave alone
    // Per-note detuning in semitones: 0.5 on key 69 means hz(69.5), provided the tuning parameter
    // is on.
    float notenWert;
    double erwartet;
};

class Tonhoehe : public ::testing::TestWithParam<TonFall> {};

TEST_P(Tonhoehe, KlingtAufBerechneterFrequenz)
{
    const TonFall& f = GetParam();
    auto e = macheNimselInstrument();
    for (auto& [id, v] : f.param) setze(*e, id, v);
    if (f.kammerton != 0) e->setzeKammerton(f.kammerton);
    e->note(an(69, 100, f.notenWert), 0);
    std::vector<float> L;
    rendere(*e, 48000, L);
    // The first 12000 samples, a quarter of a second, are left out so that the onset does not blur
    // the measurement.
    std::vector<float> fenster(L.begin() + 12000, L.end());
    // The search covers 15 % to either side. A tone that is an octave off has its fundamental
    // outside it, so the peak found will not match the expected one.
    const double gemessen = spitze(fenster, f.erwartet * 0.85, f.erwartet * 1.15);
    EXPECT_NEAR(cent(gemessen, f.erwartet), 0.0, 1.0) << f.name << ": " << gemessen << " Hz";
}

// Seven equal-tempered semitones, about 1.4983. A pure fifth of 1.5 is almost 2 cents higher, and
// the tolerance of 1 cent tells them apart.
const double kQuinte = std::pow(2.0, 7.0 / 12.0);

// Octave settings of voice and engine add up, so +1 and -1 cancel and leave the bare fifth. A
// reference of 250 is refused and keeps 440, and with follow at 0 a valid 432 has no effect on the
// pitch.
INSTANTIATE_TEST_SUITE_P(
    Faelle, Tonhoehe,
    ::testing::Values(
        TonFall{"defaults", {}, 0, 0, 440.0},
        TonFall{"octave up", {{"v1wave", 4}, {"octave", 1}}, 0, 0, 880.0},
        TonFall{"octave down 2", {{"v1wave", 4}, {"octave", -2}}, 0, 0, 110.0},
        TonFall{"voice octave", {{"v1wave", 4}, {"v1oct", -1}}, 0, 0, 220.0},
        TonFall{"voice fifth", {{"v1wave", 4}, {"v1fifth", 1}}, 0, 0, 440.0 * kQuinte},
        TonFall{"fifth and octave", {{"v1wave", 4}, {"v1fifth", 1}, {"v1oct", 1}, {"octave", -1}}, 0, 0,
                440.0 * kQuinte},
        TonFall{"reference 432", {{"v1wave", 4}}, 432, 0, 432.0},
        TonFall{"reference out of range", {{"v1wave", 4}}, 250, 0, 440.0},
        TonFall{"reference not followed", {{"v1wave", 4}, {"follow", 0}}, 432, 0, 440.0},
        TonFall{"per-note tuning", {{"v1wave", 4}, {"tuning", 1}}, 0, 0.5f, hz(69.5)},
        TonFall{"value ignored without tuning", {{"v1wave", 4}}, 0, 0.5f, 440.0}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "octave down 2" becomes
        // octave_down_2. The cast matters because isalnum is undefined for negative char values.
        std::string s = info.param.name;
        for (auto& c : s)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return s;
    });

// Level in dB of one held note. A new engine per call keeps earlier notes out of the result, and
// only the second half second is measured, when the onset is over.
double pegel(std::vector<std::pair<const char*, float>> param, int vel)
{
    auto e = macheNimselInstrument();
    for (auto& [id, v] : param) setze(*e, id, v);
    e->note(an(57, vel), 0);
    std::vector<float> L;
    rendere(*e, 48000, L);
    return db(rms(L, 24000, 48000));
}

TEST(NimselPegel, AnschlagUndGainFolgenIhrenKurven)
{
    // vg = (v / 127)^1.5
    const double anschlag = pegel({}, 127) - pegel({}, 64);
    // A power of 1.5 in amplitude makes 30 dB per factor of ten, so going from velocity 127 to 64
    // costs about 8.9 dB.
    EXPECT_NEAR(anschlag, -30.0 * std::log10(64.0 / 127.0), 0.05);
    // The gain parameter is in dB, so -6 against -12 must differ by 6 at the output as well.
    const double gain = pegel({{"gain", -6}}, 100) - pegel({{"gain", -12}}, 100);
    EXPECT_NEAR(gain, 6.0, 0.05);
}

// Voice of the kernel whose frequency is f, or -1.
int stimmeMit(const NimselInstrument& e, double f)
{
    // The gate is checked too, because a released voice can still carry the frequency of its last
    // note.
    for (int v = 0; v < 5; ++v)
        if (std::fabs(e.kernWert("vf", v) - f) < 1e-6 && e.kernWert("gate", v) == 1) return v;
    return -1;
}

// Renders n frames and throws the audio away. Tests call it so that queued events and new settings
// reach the kernel before kernWert is read; n must not exceed 1024.
void block(NimselInstrument& e, int n = 64)
{
    float l[1024], r[1024];
    e.rechne(l, r, n);
}

TEST(NimselStimmen, RundlaufVorwaertsUndRueckwaerts)
{
    for (int modus : {0, 1}) {
        auto e = macheNimselInstrument();
        setze(*e, "pmode", float(modus));
        // Changing the mode releases all notes, so one block lets the change take effect before
        // the first key goes down.
        block(*e);
        std::vector<int> reihe;
        // Six keys for five voices: the sixth has to wrap around and take the voice of the first.
        for (int p = 60; p < 66; ++p) {
            e->note(an(p), 0);
            block(*e);
            reihe.push_back(stimmeMit(*e, hz(p)));
        }
        if (modus == 0)
            EXPECT_EQ(reihe, (std::vector<int>{0, 1, 2, 3, 4, 0}));
        else
            EXPECT_EQ(reihe, (std::vector<int>{4, 3, 2, 1, 0, 4}));
        // The note whose voice was taken stays held but silent.
        EXPECT_EQ(e->gehalten(), 6);
        // Key 60 lost its voice to key 65. Letting it go lowers the held count to 5 but must not
        // silence the new owner, so all five bits of the mask stay set.
        e->note(aus(60), 0);
        block(*e);
        EXPECT_EQ(e->stimmenMaske(), 31);
        EXPECT_EQ(e->gehalten(), 5);
    }
}

TEST(NimselStimmen, ZufallWiederholtNieUndNimmtFreieStimmen)
{
    auto e = macheNimselInstrument();
    setze(*e, "pmode", 2);
    block(*e);
    std::vector<int> gewaehlt;
    for (int p = 40; p < 45; ++p) {
        e->note(an(p), 0);
        block(*e);
        gewaehlt.push_back(stimmeMit(*e, hz(p)));
    }
    // Sorting removes the random order. What remains must be a permutation of 0 to 4, meaning no
    // voice was taken twice while another was free.
    std::vector<int> sortiert = gewaehlt;
    std::sort(sortiert.begin(), sortiert.end());
    EXPECT_EQ(sortiert, (std::vector<int>{0, 1, 2, 3, 4})) << "free voices first";
    int letzte = gewaehlt.back();
    for (int i = 0; i < 200; ++i) {
        const int p = 50 + i % 30;
        // The previous key is released before the new one arrives, so its voice has just been let
        // go and must still not be picked. When p wraps from 79 to 50 this release hits a key
        // other than the last one.
        e->note(aus(p - 1), 0);
        e->note(an(p), 0);
        block(*e, 16);
        // Frequency and gate identify the chosen voice, so the test does not depend on how the
        // random choice is made.
        const int v = stimmeMit(*e, hz(p));
        ASSERT_GE(v, 0);
        EXPECT_NE(v, letzte);
        letzte = v;
    }
}

TEST(NimselStimmen, UnisonLegatoOhneNeuenAnschlag)
{
    auto e = macheNimselInstrument();
    setze(*e, "pmode", 4);
    block(*e);
    e->note(an(60), 0);
    block(*e);
    // One key drives all five voices in this mode, and onc counts how often a voice has been
    // struck.
    for (int v = 0; v < 5; ++v) EXPECT_EQ(e->kernWert("onc", v), 1);
    EXPECT_EQ(e->stimmenMaske(), 31);
    e->note(an(64), 0);
    block(*e);
    // two held notes are dealt across the voices in turn
    EXPECT_DOUBLE_EQ(e->kernWert("vf", 0), hz(60));
    // Voices 0, 2 and 4 stay on key 60 while 1 and 3 move to 64. The pitch changes but onc stays
    // at 1, so the move is no new strike.
    EXPECT_DOUBLE_EQ(e->kernWert("vf", 1), hz(64));
    EXPECT_DOUBLE_EQ(e->kernWert("vf", 4), hz(60));
    for (int v = 0; v < 5; ++v) EXPECT_EQ(e->kernWert("onc", v), 1);
    e->note(aus(64), 0);
    block(*e);
    for (int v = 0; v < 5; ++v) {
        // With key 64 gone its voices return to the key still held, again without a strike.
        EXPECT_DOUBLE_EQ(e->kernWert("vf", v), hz(60));
        EXPECT_EQ(e->kernWert("onc", v), 1);
    }
    // Only the release of the last held key closes the gates.
    e->note(aus(60), 0);
    block(*e);
    EXPECT_EQ(e->stimmenMaske(), 0);
}

TEST(NimselStimmen, MonoTiefsteNoteHatVorrang)
{
    auto e = macheNimselInstrument();
    setze(*e, "pmode", 5);
    setze(*e, "mprio", 1);
    block(*e);
    e->note(an(60), 0);
    block(*e);
    e->note(an(67), 0);
    block(*e);
    // Key 67 is higher than the held 60, so with priority for the lowest key it changes neither
    // the pitch nor the strike count.
    EXPECT_DOUBLE_EQ(e->kernWert("vf", 3), hz(60));
    EXPECT_EQ(e->kernWert("onc", 3), 1);
    e->note(an(55), 0);
    block(*e);
    for (int v = 0; v < 5; ++v) {
        EXPECT_DOUBLE_EQ(e->kernWert("vf", v), hz(55));
        // A lower key takes over all voices and strikes them, which raises onc from 1 to 2.
        EXPECT_EQ(e->kernWert("onc", v), 2);
    }
    e->note(aus(55), 0);
    block(*e);
    EXPECT_DOUBLE_EQ(e->kernWert("vf", 0), hz(60)) << "back to the lowest held key";
    // Falling back to key 60 changes the pitch only, so the count stays at 2.
    EXPECT_EQ(e->kernWert("onc", 0), 2);
}

// A glide setting, the two keys played one after the other, and the glide time in ms the kernel
// should be given.
struct GleitFall {
    float glide;
    int von, nach;
    double ms;
};

TEST(NimselStimmen, GleitzeitNachFormel)
{
    // The time grows with the square of the setting and with the interval: 0.5² × 3000 × 7/12 =
    // 437.5 ms for a fifth. A setting of 0.01 over one semitone gives 0.025 ms and is reported as
    // 0.
    const GleitFall faelle[] = {
        {0.25f, 48, 60, 187.5},        // 0.25² × 3000 per octave
        {0.25f, 60, 48, 187.5 * 1.1},  // downward is 10 % slower
        {0.5f, 60, 67, 437.5},
        {0.01f, 60, 61, 0.0},          // below 0.6 ms counts as none
        {0.0f, 60, 72, 0.0},
    };
    for (const GleitFall& f : faelle) {
        auto e = macheNimselInstrument();
        setze(*e, "pmode", 5);
        setze(*e, "glide", f.glide);
        block(*e);
        e->note(an(f.von), 0);
        block(*e);
        EXPECT_EQ(e->kernWert("gl", 0), 0.0) << "a first note never glides";
        // Release and new key share offset 0, and the queue keeps their order. The glide must
        // start from the old pitch although no key is held any more.
        e->note(aus(f.von), 0);
        e->note(an(f.nach), 0);
        block(*e);
        EXPECT_NEAR(e->kernWert("gl", 0), f.ms, 1e-3) << f.glide << " " << f.von << "->" << f.nach;
    }
}

TEST(NimselStimmen, GleicheTasteGibtAlteStimmeFreiUndAnschlagNullZaehltAlsEins)
{
    auto e = macheNimselInstrument();
    block(*e);
    e->note(an(60), 0);
    block(*e);
    // The same key again without a release: the old voice is let go and the next one takes over,
    // so the held count stays at 1. Velocity 0 is no note-off here but plays as velocity 1, a gain
    // of about 0.0007.
    e->note(an(60, 0), 0);
    block(*e);
    EXPECT_EQ(e->gehalten(), 1);
    EXPECT_EQ(e->kernWert("gate", 0), 0);
    EXPECT_EQ(e->kernWert("gate", 1), 1);
    EXPECT_DOUBLE_EQ(e->kernWert("vg", 1), std::pow(1.0 / 127.0, 1.5));
}

TEST(NimselStimmen, ModuswechselGibtAllesFrei)
{
    auto e = macheNimselInstrument();
    block(*e);
    e->note(an(60), 0);
    e->note(an(64), 0);
    block(*e);
    // Mask 3 stands for voices 0 and 1, one bit per voice.
    EXPECT_EQ(e->stimmenMaske(), 3);
    // Held keys are dropped along with their voices, so a later note in the new mode starts from
    // an empty set. In this mode a single key then opens all five voices.
    setze(*e, "pmode", 3);
    block(*e);
    EXPECT_EQ(e->stimmenMaske(), 0);
    EXPECT_EQ(e->gehalten(), 0);
    e->note(an(62), 0);
    block(*e);
    EXPECT_EQ(e->stimmenMaske(), 31);
}

TEST(NimselStimmen, PedalHaeltBisZumLoslassen)
{
    auto e = macheNimselInstrument();
    block(*e);
    e->setzePedal(127);
    e->note(an(60), 0);
    block(*e);
    // The key is up but the pedal is down, so voice 0 keeps its gate until the pedal is released.
    e->note(aus(60), 0);
    block(*e);
    EXPECT_EQ(e->stimmenMaske(), 1);
    e->setzePedal(0);
    block(*e);
    EXPECT_EQ(e->stimmenMaske(), 0);
    EXPECT_EQ(e->gehalten(), 0);
}

TEST(NimselStimmen, BendLaufendGleitetZumZiel)
{
    auto e = macheNimselInstrument();
    block(*e);
    e->note(an(60), 0);
    block(*e);
    e->bendLaufend(60, 2.0);
    // 100 blocks of 256 frames are about half a second, long enough for the smoothed bend to
    // arrive.
    for (int i = 0; i < 100; ++i) block(*e, 256);
    EXPECT_NEAR(e->kernWert("vf", 0), hz(62), 1e-3);
    // The common bend adds to the bend of the key: 60 + 2 - 1 = 61. It has arrived after a single
    // block, unlike the running one.
    e->setzeBend(-1.0);
    block(*e);
    EXPECT_NEAR(e->kernWert("vf", 0), hz(61), 1e-3);
}

TEST(NimselRobust, NichtEndlicheWerteWerdenIgnoriert)
{
    auto e = macheNimselInstrument();
    const float nan = std::nanf(""), inf = INFINITY;
    const int cut = e->paramIndex("cutoff");
    // The bad values are sent before the note, so anything that slipped into the state would show
    // in the rendered audio or in the values read below.
    e->setzeParam(cut, nan);
    e->setzeParam(cut, inf);
    e->setzeDruck(nan);
    e->setzeBend(nan);
    e->setzeBend(-inf);
    e->druckLaufend(0, nan);
    e->bendLaufend(60, nan);
    e->setzeKammerton(nan);
    e->setzeTransport(true, nan, 0, 4);
    e->note(an(60, 100, nan), 0);
    std::vector<float> L, R;
    rendere(*e, 24000, L, &R);
    for (size_t i = 0; i < L.size(); ++i) ASSERT_TRUE(std::isfinite(L[i]) && std::isfinite(R[i])) << i;
    // Finite output alone would also be satisfied by silence, so the note has to be audible.
    EXPECT_GT(rms(L, 12000, 24000), 1e-3);
    EXPECT_EQ(e->kammertonWirksam(), 440.0);
    EXPECT_DOUBLE_EQ(e->kernWert("vf", 0), hz(60));
    EXPECT_EQ(e->kernWert("bpm", 0), 120.0);
}

TEST(NimselRobust, ParameterindexUndBereich)
{
    auto e = macheNimselInstrument();
    const int cut = e->paramIndex("cutoff");
    // The driver and the seeds address rows by number, and the checks below do too, so a moved row
    // shows up here.
    ASSERT_EQ(cut, 26);
    e->setzeParam(cut, 1e9f);
    e->setzeParam(-1, 5.0f);
    e->setzeParam(90, 5.0f);
    block(*e);
    EXPECT_EQ(e->paramIndex("nichts"), -1);
    EXPECT_EQ(e->paramIndex(nullptr), -1);
    EXPECT_EQ(e->paramArt(90), 0);
    EXPECT_EQ(e->paramArt(-1), 0);
    EXPECT_EQ(e->paramEnum(90), nullptr);
    EXPECT_EQ(e->param(90), nullptr);
    // The list of names ends with a null pointer: six modes at 0 to 5, then the end marker at 6.
    EXPECT_STREQ(e->paramEnum(75)[5], "Uni Mono");
    EXPECT_EQ(e->paramEnum(75)[6], nullptr);
    EXPECT_EQ(e->paramArt(10), qivtarn::gen::Ganzzahl);
    EXPECT_EQ(e->param(cut)->max, 20000.0f);
}

TEST(NimselRobust, Ereignis513WirdVerworfen)
{
    auto e = macheNimselInstrument();
    block(*e);
    // 513 note-ons of one key: each takes the next voice in turn.
    for (int i = 0; i < 513; ++i) e->note(an(60), 0);
    // Up to here nothing has been rendered, so all 513 events met in the queue and the last one
    // found it full.
    block(*e, 0);
    // 512 accepted strikes over five voices are 102 each and two more for voices 0 and 1. Had
    // number 513 been taken, voice 2 would also show 103.
    const double erwartet[5] = {103, 103, 102, 102, 102};
    for (int v = 0; v < 5; ++v) EXPECT_EQ(e->kernWert("onc", v), erwartet[v]) << v;
    // n = 0 still applied them and left the queue empty
    block(*e);
    EXPECT_EQ(e->kernWert("onc", 0), 103);
}

TEST(NimselRobust, GleitkommaSteuerungBleibtUnveraendert)
{
    auto e = macheNimselInstrument();
    const uint64_t vorher = qivtarn::gen::FtzSchutz::zustand();
    e->note(an(60), 0);
    block(*e, 512);
    // The kernel's floating-point mode must not leak into the calling thread, whose own arithmetic
    // would otherwise change.
    EXPECT_EQ(qivtarn::gen::FtzSchutz::zustand(), vorher);
}

TEST(NimselRobust, AllesAusWirdSchnellStill)
{
    for (float mix : {0.0f, 0.15f}) {
        auto e = macheNimselInstrument();
        setze(*e, "rvmix", mix);
        setze(*e, "pmode", 3);
        e->note(an(48), 0);
        e->note(an(60), 0);
        std::vector<float> L, R;
        rendere(*e, 24000, L, &R);
        // Without a clearly audible sound beforehand, the silence checked below would prove
        // nothing.
        ASSERT_GT(rms(L, 12000, 24000), 0.01);
        e->allesAus();
        // Mask and held count are clear at once, before another block is rendered. Only the sound
        // itself gets time to fade.
        EXPECT_EQ(e->stimmenMaske(), 0);
        EXPECT_EQ(e->gehalten(), 0);
        L.clear();
        R.clear();
        // dry: within 50 ms; with the default reverb its tail within 2 s
        const int frist = mix == 0 ? 2400 : 96000;
        rendere(*e, frist + 4800, L, &R);
        double spitzeNach = 0;
        // Everything before the deadline is ignored, and the peak is taken over the 4800 samples
        // after it.
        for (size_t i = frist; i < L.size(); ++i)
            spitzeNach = std::max({spitzeNach, double(std::fabs(L[i])), double(std::fabs(R[i]))});
        // The added 1e-30 gives complete silence a finite level of -600 dB instead of the
        // logarithm of zero.
        EXPECT_LT(db(spitzeNach + 1e-30), -80.0) << "reverb mix " << mix;
    }
}

TEST(NimselRobust, RadUndReglerSpielenKeineNote)
{
    auto e = macheNimselInstrument();
    // Both start out as note-ons and have only their kind changed, so the kind alone must keep
    // them from opening a voice.
    qivtarn::Note rad = an(60), regler = an(64);
    rad.art = qivtarn::Note::Rad;
    regler.art = qivtarn::Note::Regler;
    e->note(rad, 0);
    e->note(regler, 0);
    block(*e);
    EXPECT_EQ(e->stimmenMaske(), 0);
    EXPECT_EQ(e->gehalten(), 0);
}

TEST(NimselAdapter, ReichtPresetsUndLaufendenBendDurch)
{
    qivvst::KernInstrumentT<NimselInstrument> k(macheNimselInstrument());
    EXPECT_EQ(k.anzahlParam(), 90);
    EXPECT_EQ(k.anzahlPresets(), 129);
    EXPECT_STREQ(k.presetName(35), "Mono Sub");
    EXPECT_STREQ(k.presetName(500), "");
    // Starts at -1 so the test can see that a failed lookup writes 0 to the count as well as
    // returning null.
    int n = -1;
    EXPECT_EQ(k.presetWerte(500, n), nullptr);
    EXPECT_EQ(n, 0);
    ASSERT_NE(k.presetWerte(1, n), nullptr);
    // Presets carry 88 values for 90 parameters, so the last two rows lie behind what a preset
    // covers.
    EXPECT_EQ(n, 88);
    k.note(an(60));
    float l[64], r[64];
    k.rechne(l, r, 64);
    k.bendLaufend(60, 12.0f);
    // 6400 frames, about 133 ms, for the bend of one octave to settle.
    for (int i = 0; i < 100; ++i) k.rechne(l, r, 64);
    EXPECT_NEAR(k.eng().kernWert("vf", 0), hz(72), 1e-3);
    k.druckLaufend(60, 0.5f);
    k.rechne(l, r, 64);
    EXPECT_EQ(k.eng().kernWert("at", 0), 0.5);
    // Clearing through the adapter takes effect without another rendered block.
    k.leeren();
    EXPECT_EQ(k.eng().stimmenMaske(), 0);
}

TEST(NimselRobust, AnzeigeDaten)
{
    auto e = macheNimselInstrument();
    e->setzeKammerton(432);
    e->note(an(60), 0);
    e->note(an(62), 0);
    block(*e);
    float aus[3] = {-1, -1, -1};
    // Two slots are too few for the three values. The call then returns 0 and leaves the array
    // untouched, not partly filled.
    EXPECT_EQ(e->anzeigeDaten(aus, 2), 0);
    EXPECT_EQ(aus[0], -1);
    ASSERT_EQ(e->anzeigeDaten(aus, 3), 3);
    // Mask 3 for voices 0 and 1, then the number of active voices, then the reference pitch in
    // use.
    EXPECT_EQ(aus[0], 3);
    EXPECT_EQ(aus[1], 2);
    EXPECT_EQ(aus[2], 432);
    EXPECT_EQ(e->aktiveStimmen(), 2);
    EXPECT_STREQ(e->name(), "Qiv Nimsel");
}

} // namespace
