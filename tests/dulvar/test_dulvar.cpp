// The Dulvar engine through its factory, with read-only views of both
// kernels' input blocks.
#include "DulvarInstrument.h"

#include "DulvarKern.h"
#include "GenKern.h"
#include "PlattenAnalyse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using qivtarn::DulvarInstrument;
using qivtarn::Note;
namespace dk = qivtarn::dulvarkern;

namespace {

// Sets a parameter by its id. An unknown id gives index -1, which setzeParam ignores, so a
// mistyped id here has no effect and raises no error.
void setze(DulvarInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

Note an(int hoehe, int staerke = 100)
{
    Note n;
    n.art = Note::An;
    n.hoehe = uint8_t(hoehe);
    n.staerke = uint8_t(staerke);
    return n;
}

Note aus(int hoehe)
{
    Note n;
    n.art = Note::Aus;
    n.hoehe = uint8_t(hoehe);
    return n;
}

// Renders n frames in pieces of at most stueck and returns the left channel, plus the right one on
// request. The piece size is more than a detail: new parameter values reach the kernels when a
// piece is rendered, and note offsets count from the start of the next piece.
std::vector<float> rendere(DulvarInstrument& e, int n, std::vector<float>* rechts = nullptr, int stueck = 512)
{
    std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
    for (int o = 0; o < n; o += stueck) e.rechne(l.data() + o, r.data() + o, std::min(stueck, n - o));
    if (rechts) *rechts = r;
    return l;
}

// Shows the input block of the full or the eco kernel without changing it. The entries are indexed
// with the dk constants.
const double* ein(DulvarInstrument& e, bool eco = false) { return e.kernEingaenge(eco); }

// Presets of these two categories sound for as long as a key is held, so letting go at once would
// leave hardly anything to measure.
bool gehaltenesPreset(const char* kategorie)
{
    return std::strcmp(kategorie, "Played") == 0 || std::strcmp(kategorie, "Rolls") == 0;
}

// The loudest 50 ms (RMS over both channels) in the first second of note 60
// at velocity 100, held for the played categories and let go at once otherwise.
double lautheit(int preset, bool* endlich = nullptr)
{
    auto e = qivtarn::macheDulvar();
    e->ladePreset(preset);
    e->note(an(60, 100), 0);
    // The release comes one frame after the strike.
    if (!gehaltenesPreset(e->preset(preset)->kategorie)) e->note(aus(60), 1);
    std::vector<float> R;
    const auto L = rendere(*e, 48000, &R, 480);
    bool ok = true;
    double best = 0;
    // Windows of 2400 frames advance by 240, so they overlap heavily and the loudest moment is not
    // split between two of them. The last one starts at 45600 and ends exactly at 48000, so no
    // frame is left out.
    for (size_t s = 0; s + 2400 <= L.size(); s += 240) {
        double q = 0;
        for (size_t i = s; i < s + 2400; ++i) {
            // Finiteness needs its own flag: a window whose sum is not a number loses the
            // comparison in std::max and would vanish from the result unnoticed.
            ok = ok && std::isfinite(L[i]) && std::isfinite(R[i]);
            q += 0.5 * (double(L[i]) * L[i] + double(R[i]) * R[i]);
        }
        best = std::max(best, std::sqrt(q / 2400));
    }
    if (endlich) *endlich = ok;
    // The tiny addend keeps the logarithm finite; complete silence gives -600 dB.
    return 20 * std::log10(best + 1e-30);
}

} // namespace

TEST(Dulvar, Parameter)
{
    auto e = qivtarn::macheDulvar();
    EXPECT_STREQ(e->name(), "QIV Dulvar");
    ASSERT_EQ(e->anzahlParam(), 15);
    // The last column is the kernel input a parameter is written to. It is -1 for spot, vary and
    // eco, which are not passed on directly: the first two take part in working out a strike, the
    // last selects the kernel.
    struct Zeile { const char* id; const char* label; float lo, hi, start, skew; const char* einheit; int kern; };
    const Zeile soll[] = {
        {"tune", "Tune", 40, 110, 70, 2, "Hz", 0},       {"bloom", "Bloom", 0, 1, 0.6f, 1, "%", 1},
        {"hard", "Hardness", 0, 1, 0.5f, 1, "%", 2},     {"decay", "Decay", 300, 60000, 8000, 5, "ms", 3},
        {"tone", "Tone", 0, 1, 0.7f, 1, "%", 4},         {"spot", "Spot", 0, 1, 0.5f, 1, "%", -1},
        {"width", "Width", 0, 1, 0.6f, 1, "%", 6},       {"mute", "Mute", 0, 1, 0, 1, "%", 7},
        {"vol", "Volume", -36, 6, 0, 1, "dB", 8},        {"shape", "Shape", 0, 1, 0, 1, "%", 9},
        {"profile", "Profile", 0, 1, 0, 0.5f, "%", 10}, {"roll", "Roll", 0, 1, 0, 1, "%", 11},
        {"rub", "Rub", 0, 1, 0, 1, "%", 12},             {"vary", "Variation", 0, 1, 0, 1, "%", -1},
        {"eco", "Eco", 0, 1, 0, 1, "", -1},
    };
    for (int i = 0; i < 15; ++i) {
        const auto* p = e->param(i);
        EXPECT_STREQ(p->id, soll[i].id);
        EXPECT_STREQ(p->name, soll[i].label);
        EXPECT_EQ(p->min, soll[i].lo) << soll[i].id;
        EXPECT_EQ(p->max, soll[i].hi) << soll[i].id;
        EXPECT_EQ(p->start, soll[i].start) << soll[i].id;
        EXPECT_EQ(p->exp, soll[i].skew) << soll[i].id;
        EXPECT_STREQ(p->einheit, soll[i].einheit);
        EXPECT_EQ(qivtarn::kDulvarKern[i], soll[i].kern) << soll[i].id;
        EXPECT_EQ(e->paramIndex(soll[i].id), i);
    }
    // The lookup is exact: a capital letter, a blank at the end or the start of a label does not
    // match.
    for (const char* falsch : {"Tune", "", "eco ", "volume"}) EXPECT_EQ(e->paramIndex(falsch), -1) << falsch;
    EXPECT_EQ(e->paramIndex(nullptr), -1);
    EXPECT_EQ(e->param(15), nullptr);
    EXPECT_EQ(e->param(-1), nullptr);
}

TEST(Dulvar, Presets)
{
    auto e = qivtarn::macheDulvar();
    ASSERT_EQ(e->anzahlPresets(), 72);
    // A list of pairs rather than a map, because the order counts: the running index i below must
    // meet each name at its place in the preset table.
    const std::vector<std::pair<std::string, std::vector<std::string>>> soll = {
        {"Gongs", {"Temple Gong", "Deep Tam", "Dark Swell", "Soft Mallet"}},
        {"Plates", {"Crash Plate", "Thin Sheet", "Wide Shimmer", "Linear Bell"}},
        {"Short", {"Short Hit"}},
        {"Shapes", {"Long Plate", "Thin Rim", "Uneven Sheet", "Narrow Swell"}},
        {"Played", {"Mallet Roll", "Fast Roll", "Rubbed Plate"}},
        {"Bells", {"Glass Bell", "Small Chime", "Temple Bell", "Tower Bell", "Pocket Bell", "Hollow Bell", "Cracked Bell", "Ice Bell"}},
        {"Deep", {"Sub Tam", "Cave Gong", "Tide", "Boom Hit", "Hull", "Basin", "Low Tremor"}},
        {"Damped", {"Tick", "Dry Knock", "Muted Gong", "Clank", "Pat", "Snap Sheet", "Stopped Bell"}},
        {"Swells", {"Slow Bloom", "Rising Haze", "Shimmer Wash", "Storm Plate", "Dusk Bloom", "Aurora", "Thunder Sheet", "Gentle Flare"}},
        {"Metal", {"Sizzle Plate", "Tin Roof", "Anvil Plate", "Brass Disc", "Drum Lid", "Iron Gate", "Foil Sheet", "Copper Pan"}},
        {"Rolls", {"Soft Tremolo", "Slow Mallets", "Thunder Roll", "Metal Rain", "Slow Rub", "Singing Edge", "Bowed Drone", "Ripple Bell"}},
        {"Odd", {"Wobble Plate", "Human Hands", "Cracked Plate", "Gravity Well", "Narrow Rod", "Pinpoint Edge", "Ghost Plate", "Rust", "Warped Sheet", "Slow Shudder"}},
    };
    int i = 0;
    for (const auto& [kat, namen] : soll)
        for (const auto& n : namen) {
            const auto* p = e->preset(i++);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->name, n);
            EXPECT_EQ(p->kategorie, kat);
            EXPECT_EQ(p->anzahl, 14) << n; // "eco" in none
            ASSERT_NE(p->beschreibung, nullptr);
        }
    EXPECT_EQ(i, 72);
    EXPECT_EQ(e->preset(72), nullptr);
    EXPECT_EQ(e->preset(-1), nullptr);

    struct Gegeben { const char* name; std::vector<float> werte; const char* text; };
    // The values stand in parameter order from tune to vary, with eco left out.
    const Gegeben gegeben[] = {
        {"Temple Gong", {55, 0.75f, 0.35f, 20000, 0.65f, 0.5f, 0.7f, 0, 0.7f, 0, 0, 0, 0, 0},
         "Large, slow plate. Strike hard and the highs bloom after about a second."},
        {"Linear Bell", {80, 0, 0.7f, 9000, 0.9f, 0.6f, 0.6f, 0, -8.8f, 0, 0, 0, 0, 0},
         "Bloom off: a plain linear plate for comparison."},
        {"Mallet Roll", {50, 0.7f, 0.25f, 16000, 0.6f, 0.5f, 0.7f, 0, 1.1f, 0, 0, 0.6f, 0, 0},
         "Hold a key: a soft mallet keeps striking a large plate, about 12 strokes per second. Let go and it rings out."},
        {"Rubbed Plate", {58, 0.8f, 0.4f, 18000, 0.6f, 0.5f, 0.7f, 0, 1.1f, 0, 0, 0, 1, 0},
         "Hold a key: the plate is rubbed instead of struck and keeps sounding until you let go. Velocity sets the pressure."},
        {"Tick", {108, 0.2f, 0.9f, 350, 0.8f, 0.5f, 0.3f, 1, 0.3f, 0, 0, 0, 0, 0}, "Tiny, fully damped click."},
        {"Human Hands", {75, 0.5f, 0.4f, 9000, 0.6f, 0.5f, 0.7f, 0, -3.8f, 0, 0, 0, 0, 1},
         "A normal plate, but every strike lands differently."},
    };
    for (const auto& g : gegeben) {
        const qivtarn::PresetInfo* p = nullptr;
        // These rows carry no index, so each preset is searched for by name.
        for (int k = 0; k < 72; ++k)
            if (std::strcmp(e->preset(k)->name, g.name) == 0) p = e->preset(k);
        ASSERT_NE(p, nullptr) << g.name;
        EXPECT_EQ(std::vector<float>(p->werte, p->werte + 14), g.werte) << g.name;
        EXPECT_STREQ(p->beschreibung, g.text);
    }

    // ladePreset writes the 14 values and leaves "eco"; 72 is ignored.
    setze(*e, "eco", 1);
    // Preset 0 is Temple Gong, with tune 55 and decay 20000. The input block shows the new values
    // only after a piece has been rendered.
    e->ladePreset(0);
    rendere(*e, 64);
    EXPECT_EQ(ein(*e, true)[dk::eTune], 55);
    EXPECT_EQ(ein(*e, true)[dk::eDecay], 20000);
    e->ladePreset(72);
    e->ladePreset(-1);
    // Rendering again makes sure that a wrongly accepted index would show up in the input block.
    rendere(*e, 64);
    EXPECT_EQ(ein(*e, true)[dk::eTune], 55);
}

TEST(Dulvar, JedesPresetGleichLautEndlichUndHoerbar)
{
    const char* gegeben[] = {"Temple Gong", "Linear Bell", "Mallet Roll", "Rubbed Plate", "Tick", "Human Hands"};
    auto e = qivtarn::macheDulvar();
    // Works in two passes. The six named presets set the loudness window from lo to hi, then each
    // of the 72 presets has to lie within 2 dB of it.
    double lo = 1e9, hi = -1e9;
    for (int p = 0; p < 72; ++p)
        for (const char* g : gegeben)
            if (std::strcmp(e->preset(p)->name, g) == 0) {
                const double l = lautheit(p);
                lo = std::min(lo, l);
                hi = std::max(hi, l);
            }
    // A window of 12 dB or more would make the second pass too lenient to mean anything, so the
    // test stops here in that case.
    ASSERT_LT(hi - lo, 12.0);
    for (int p = 0; p < 72; ++p) {
        bool endlich = false;
        const double l = lautheit(p, &endlich);
        EXPECT_TRUE(endlich) << e->preset(p)->name;
        EXPECT_GE(l, lo - 2.0) << e->preset(p)->name;
        EXPECT_LE(l, hi + 2.0) << e->preset(p)->name;
    }
}

TEST(Dulvar, OrtUndStaerke)
{
    struct Fall { float spot; int hoehe; int staerke; double ort; double g; };
    // The positions fit (key - 24) / (24 + 72 * spot), limited to 0 to 1. Key 36 at spot 0 gives
    // 12 / 24 = 0.5, key 72 at spot 1 gives 48 / 96 = 0.5, and key 60 at spot 0.5 gives 36 / 60 =
    // 0.6. Key 100 at spot 0 would exceed 1 and key 10 would be negative, so both are limited.
    // Strength is velocity / 127, with velocity 0 counted as 1.
    const Fall faelle[] = {
        {0, 36, 127, 0.5, 1.0}, {0, 48, 127, 1.0, 1.0}, {0, 100, 127, 1.0, 1.0}, {1, 120, 127, 1.0, 1.0},
        {1, 72, 127, 0.5, 1.0}, {0.5f, 24, 127, 0.0, 1.0}, {1, 10, 127, 0.0, 1.0}, {0.5f, 60, 0, 0.6, 1.0 / 127},
        {0.5f, 60, 64, 0.6, 64.0 / 127},
    };
    for (const Fall& f : faelle) {
        auto e = qivtarn::macheDulvar();
        setze(*e, "spot", f.spot);
        e->note(an(f.hoehe, f.staerke), 0);
        // The note is only queued until something is rendered; the input block shows the strike
        // afterwards.
        rendere(*e, 4);
        EXPECT_NEAR(ein(*e)[dk::eOrt], f.ort, 1e-12) << f.spot << " " << f.hoehe;
        EXPECT_NEAR(ein(*e)[dk::eStaerke], f.g, 1e-12) << f.staerke;
        EXPECT_NEAR(ein(*e, true)[dk::eOrt], f.ort, 1e-12);
        EXPECT_EQ(ein(*e)[dk::eAusloeser], 1.0);
        EXPECT_EQ(ein(*e)[dk::eTor], 1.0);
    }
}

TEST(Dulvar, Variation)
{
    auto e = qivtarn::macheDulvar();
    for (int i = 0; i < 20; ++i) e->note(an(60, 100), 0);
    rendere(*e, 64);
    // With vary at 0 the strikes must not draw random numbers, so the generator still holds its
    // start value.
    EXPECT_EQ(e->zufallsStand(), 2463534242u);

    auto v = qivtarn::macheDulvar();
    setze(*v, "vary", 1);
    // The undisturbed values: key 60 at the default spot of 0.5 gives 36 / 60, and velocity 100
    // gives 100 / 127.
    const double ortSoll = 36.0 / 60.0, gSoll = 100.0 / 127.0;
    std::vector<double> orte;
    for (int i = 0; i < 200; ++i) {
        v->note(an(60, 100), 0);
        // One frame per note, so that the values of each strike are read before the next one
        // replaces them.
        rendere(*v, 1);
        const double o = ein(*v)[dk::eOrt], g = ein(*v)[dk::eStaerke];
        // The position may move 0.08 to either side, while the strength may only drop, by at most
        // 30 percent.
        EXPECT_LE(std::fabs(o - ortSoll), 0.08 + 1e-12);
        EXPECT_GE(g, 0.7 * gSoll - 1e-12);
        EXPECT_LE(g, gSoll + 1e-12);
        orte.push_back(o);
    }
    std::sort(orte.begin(), orte.end());
    // The widest possible spread is 0.16. Asking for more than 0.1 over 200 strikes rules out a
    // variation that hardly moves.
    EXPECT_GT(orte.back() - orte.front(), 0.1); // they do move
    EXPECT_NE(v->zufallsStand(), 2463534242u);
}

TEST(Dulvar, Warteschlange)
{
    // Two note-ons at one offset strike on consecutive frames; a note-off
    // queued between them applies in the first frame.
    auto e = qivtarn::macheDulvar();
    // At spot 0 the keys 36 and 48 give the positions 0.5 and 1.0, so the position tells which
    // note has struck.
    setze(*e, "spot", 0);
    e->note(an(36), 0);
    e->note(aus(36), 0);
    e->note(an(48), 0);
    rendere(*e, 1);
    // The trigger input is a running count of strikes, not a pulse, so two strikes in a row stay
    // distinguishable.
    EXPECT_EQ(ein(*e)[dk::eAusloeser], 1.0);
    EXPECT_NEAR(ein(*e)[dk::eOrt], 0.5, 1e-12);
    // The release of key 36 has already been applied although key 48 still waits for its frame.
    // One frame later the gate is open again.
    EXPECT_EQ(ein(*e)[dk::eTor], 0.0);
    rendere(*e, 1);
    EXPECT_EQ(ein(*e)[dk::eAusloeser], 2.0);
    EXPECT_NEAR(ein(*e)[dk::eOrt], 1.0, 1e-12);
    EXPECT_EQ(ein(*e)[dk::eTor], 1.0);

    // Offsets: an event at offset 300 in a piece of 256 comes 44 frames into the next.
    auto o = qivtarn::macheDulvar();
    o->note(an(60), 300);
    rendere(*o, 256, nullptr, 256);
    EXPECT_EQ(ein(*o)[dk::eAusloeser], 0.0);
    // 300 - 256 = 44, so the note belongs to the frame with index 44. After 44 more frames it is
    // still pending, and the next single frame strikes it.
    rendere(*o, 44, nullptr, 44);
    EXPECT_EQ(ein(*o)[dk::eAusloeser], 0.0);
    rendere(*o, 1, nullptr, 1);
    EXPECT_EQ(ein(*o)[dk::eAusloeser], 1.0);

    // The 257th event is dropped.
    auto q = qivtarn::macheDulvar();
    for (int i = 0; i < 257; ++i) q->note(an(40 + i % 80), 0);
    // At one strike per frame, 256 notes need 256 frames. Rendering 600 leaves time for a 257th,
    // so its absence means it was dropped and is not merely late.
    rendere(*q, 600, nullptr, 600);
    EXPECT_EQ(q->schlagZaehler(), 256.0);

    // A note-off of a key never held: the gate closes only when no key is
    // held, and the count of held keys never goes below zero.
    auto g = qivtarn::macheDulvar();
    g->note(an(60), 0);
    rendere(*g, 2);
    g->note(aus(61), 0);
    rendere(*g, 2);
    EXPECT_EQ(ein(*g)[dk::eTor], 1.0);
    g->note(aus(60), 0);
    // Key 61 is not held and the count is already 0. Had this release taken it to -1, letting go
    // of only one of the two keys further down would already close the gate.
    g->note(aus(61), 0);
    rendere(*g, 2);
    EXPECT_EQ(ein(*g)[dk::eTor], 0.0);
    // Pressed and released at the same offset: the strike still happens, but the gate ends up
    // closed.
    g->note(an(62), 0);
    g->note(aus(62), 0);
    rendere(*g, 2);
    EXPECT_EQ(ein(*g)[dk::eTor], 0.0);
    // Of two held keys, releasing one keeps the gate open.
    g->note(an(60), 0);
    g->note(an(64), 0);
    rendere(*g, 4);
    g->note(aus(60), 0);
    rendere(*g, 2);
    EXPECT_EQ(ein(*g)[dk::eTor], 1.0);
    g->note(aus(64), 0);
    rendere(*g, 2);
    EXPECT_EQ(ein(*g)[dk::eTor], 0.0);
}

TEST(Dulvar, EcoUmschalten)
{
    auto e = qivtarn::macheDulvar();
    // Neither key is released, so both are still held when the kernel is switched.
    e->note(an(60), 0);
    e->note(an(64), 0);
    rendere(*e, 4800);
    EXPECT_EQ(e->schlagZaehler(), 2.0);
    setze(*e, "eco", 1);
    const auto l = rendere(*e, 1024);
    for (float x : l) ASSERT_EQ(x, 0.0f); // the newly chosen kernel starts silent
    // The strike count restarts with the new kernel, while the gate keeps following the held keys.
    EXPECT_EQ(e->schlagZaehler(), 0.0);
    EXPECT_EQ(ein(*e, true)[dk::eAusloeser], 0.0);
    EXPECT_EQ(ein(*e, true)[dk::eTor], 1.0); // keys still held
    e->note(an(67), 0);
    rendere(*e, 4);
    // Counting from 0 again, the first strike after the switch is number 1.
    EXPECT_EQ(ein(*e, true)[dk::eAusloeser], 1.0);
    // Back to the full kernel: it was left ringing but is cleared now.
    setze(*e, "eco", 0);
    const auto v = rendere(*e, 1024);
    for (float x : v) ASSERT_EQ(x, 0.0f);

    // "eco" written with its current value changes nothing.
    auto a = qivtarn::macheDulvar();
    auto b = qivtarn::macheDulvar();
    // Two engines get identical input up to here, so any later difference must come from the extra
    // write to b.
    for (auto* x : {a.get(), b.get()}) {
        x->note(an(60), 0);
        rendere(*x, 2048);
    }
    setze(*b, "eco", 0);
    const auto ra = rendere(*a, 4096), rb = rendere(*b, 4096);
    EXPECT_EQ(ra, rb);
    for (auto* x : {a.get(), b.get()}) x->note(an(70), 0);
    const auto sa = rendere(*a, 4096), sb = rendere(*b, 4096);
    EXPECT_EQ(sa, sb);
    // A switch would have reset the count, so 2 confirms that none took place.
    EXPECT_EQ(b->schlagZaehler(), 2.0);
}

TEST(Dulvar, LeerenNachUeberlaufSchlaegtWieder)
{
    auto e = qivtarn::macheDulvar();
    setze(*e, "eco", 1);
    // Lets the switch to the eco kernel take effect before the long series, so that it does not
    // reset the strike count later.
    rendere(*e, 16);
    // Each round queues as many notes as the queue holds and renders one frame for each. The last
    // round has only 63 notes, since 999999 = 3906 * 256 + 63.
    for (int n = 0; n < 999999; n += 256) {
        const int k = std::min(256, 999999 - n);
        for (int i = 0; i < k; ++i) e->note(an(60, 1), 0);
        rendere(*e, 256, nullptr, 256);
    }
    ASSERT_EQ(e->schlagZaehler(), 999999.0);
    // Resets the strike count, so the next note is strike 1 and has to be audible even after this
    // long series.
    e->leeren();
    e->note(an(60, 100), 0);
    const auto l = rendere(*e, 2400);
    double s = 0;
    for (float x : l) s += std::fabs(x);
    EXPECT_GT(s, 0.0);
    EXPECT_EQ(ein(*e, true)[dk::eAusloeser], 1.0);
}

TEST(Dulvar, AllesAusUndLeeren)
{
    auto e = qivtarn::macheDulvar();
    e->note(an(60), 0);
    rendere(*e, 4800);
    e->allesAus();
    // Checked without rendering in between: allesAus closes the gate in the input block at once,
    // whereas the plate itself goes on sounding.
    EXPECT_EQ(ein(*e)[dk::eTor], 0.0);
    const auto l = rendere(*e, 4800);
    EXPECT_GT(plattentest::rms(l, 4000, 4800), 1e-4); // rings on
    e->note(an(60), 0);
    rendere(*e, 4800);
    e->leeren();
    // leeren resets both kernels, not only the one in use, and leaves no strike behind that could
    // sound in the next piece.
    EXPECT_EQ(ein(*e)[dk::eAusloeser], 0.0);
    EXPECT_EQ(ein(*e, true)[dk::eAusloeser], 0.0);
    const auto s = rendere(*e, 4800);
    for (float x : s) ASSERT_EQ(x, 0.0f);
}

TEST(Dulvar, Uebergabe)
{
    // The first piece pushes every value, also the ones set before it.
    auto e = qivtarn::macheDulvar();
    setze(*e, "tune", 90);
    setze(*e, "mute", 0.25f);
    rendere(*e, 1);
    // Expected values by kernel input index. Entry 5 is only there to keep the places aligned and
    // is skipped below, because that input comes from a strike and not from a parameter.
    const double soll[] = {90, 0.6, 0.5, 8000, 0.7, 0, 0.6, 0.25, 0, 0, 0, 0, 0};
    const int idx[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int k = 0; k < 13; ++k) {
        if (idx[k] == 5) continue;
        // Parameters are float and kernel inputs are double, so 0.6f does not equal 0.6 exactly;
        // hence the tolerance. Both kernels receive the values, whichever of them is sounding.
        EXPECT_NEAR(ein(*e)[idx[k]], soll[k], 1e-6) << idx[k];
        EXPECT_NEAR(ein(*e, true)[idx[k]], soll[k], 1e-6) << idx[k];
    }
    // Values are clamped; non-finite ones are ignored.
    setze(*e, "decay", 1e9f);
    setze(*e, "tune", std::numeric_limits<float>::quiet_NaN());
    setze(*e, "tone", std::numeric_limits<float>::infinity());
    // 15 and -1 lie just outside the parameter list and must be ignored.
    e->setzeParam(15, 1);
    e->setzeParam(-1, 1);
    rendere(*e, 1);
    EXPECT_EQ(ein(*e)[dk::eDecay], 60000);
    // Still 90 from before, since the NaN was not taken over. In the same way tone keeps its start
    // value.
    EXPECT_EQ(ein(*e)[dk::eTune], 90);
    EXPECT_NEAR(ein(*e)[dk::eTon], 0.7, 1e-6);

    const uint64_t vorher = qivtarn::gen::FtzSchutz::zustand();
    rendere(*e, 64);
    // Whatever rechne changes in this state while it works has to be restored before it returns,
    // or it would affect the calling thread's later calculations.
    EXPECT_EQ(qivtarn::gen::FtzSchutz::zustand(), vorher);
}

// Writes parameters and loads presets on one thread while another plays notes and renders. No
// values are checked: the test passes if both run to the end, and it gives a thread checker
// something to observe.
TEST(Dulvar, ParameterVonAnderemFaden)
{
    auto e = qivtarn::macheDulvar();
    std::atomic<bool> fertig {false};
    std::thread t([&] {
        for (int i = 0; !fertig.load(); ++i) {
            // Index 14, eco, is left out, so the kernel is not switched meanwhile. The values run
            // from 40 to 89.5, far beyond the range of most parameters, so clamping is exercised
            // as well.
            e->setzeParam(i % 14, float((i * 37) % 100) / 100.0f * 50.0f + 40.0f);
            if (i % 100 == 0) e->ladePreset(i % 72);
        }
    });
    for (int i = 0; i < 200; ++i) {
        if (i % 10 == 0) e->note(an(40 + i % 60), 0);
        rendere(*e, 256, nullptr, 256);
    }
    // Has to be set before join, as the writing thread loops until it sees the flag.
    fertig = true;
    t.join();
}
