/*
 * Builds the complete parameter vector of a factory program and answers its name, category and
 * sample from the same tables. A vector starts from the initial value of every parameter row.
 * Programs 0 to 5 then lay short lists of id and value over it, while programs 6 to 105 run one
 * row of numbers through the formulas of schreibeSystem, once for system A and once for B. Ids are
 * resolved to rows through a lookup built on first use, and an unknown id throws.
 */
#include "Programme.h"

#include <cmath>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace murv {

namespace {

// Must stay kFeste plus the number of rows in kKlaenge (6 + 100), because the range checks against
// it are all that guards the table index.
constexpr int kProgramme = 106;
constexpr int kFeste = 6;

const char* const kFesteNamen[kFeste] = {"First Crossing", "Understory", "Shallow Water",
                                         "Tilt Table",     "Slow Weather", "Film Teeth"};

// Per category: amplitude envelope bases and the mixer gain of system B.
struct Kategorie {
    const char* name;
    // The three times are multiplied by a factor that grows with the program's length, sustain is
    // only shifted by it, and gainB stands where system A uses a fixed -8.
    float attack, decay, sustain, release, gainB;
};
const Kategorie kKategorien[10] = {
    {"Bass", 0.004f, 0.23f, 0.77f, 0.12f, -16.0f}, // 0
    {"Leads", 0.018f, 0.35f, 0.78f, 0.28f, -18.0f}, // 1
    {"Keys", 0.006f, 0.67f, 0.48f, 0.49f, -14.0f}, // 2
    {"Pads", 0.64f, 1.4f, 0.86f, 1.8f, -13.0f}, // 3
    {"Plucks", 0.002f, 0.31f, 0.18f, 0.38f, -15.0f}, // 4
    {"Bells & Mallets", 0.002f, 1.5f, 0.27f, 1.2f, -16.0f}, // 5
    {"Voices & Reeds", 0.082f, 0.48f, 0.82f, 0.59f, -17.0f}, // 6
    {"Grains", 0.008f, 0.49f, 0.72f, 0.62f, -17.0f}, // 7
    {"Pulses", 0.005f, 0.28f, 0.83f, 0.25f, -17.0f}, // 8
    {"Atmospheres", 0.39f, 1.3f, 0.81f, 1.65f, -12.0f}, // 9
};

// Per generated program: sound kinds of A and B, A's world kind, and
// brightness, length and space.
struct Klang {
    const char* name;
    // Sound kinds run from 0 to 17 and are split into engines by engineVon; world kinds run from 0
    // to 21.
    int artA, artB, welt;
    // All three lie between 0 and 1, which the ranges of the formulas in schreibeSystem rely on.
    float hell, laenge, raum;
};
// The position of a row decides its category: ten rows in a block share one entry of kKategorien.
// Program 56 is row 50, so category 5, row 0 within it. Inserting or moving a row therefore
// changes the category and number of the programs behind it.
const Klang kKlaenge[100] = {
    {"Undertow Sub", 0, 1, 0, 0.12f, 0.25f, 0.02f}, // 6
    {"Rubber Mooring", 1, 9, 15, 0.37f, 0.38f, 0.1f}, // 7
    {"Brass Keel", 2, 0, 4, 0.63f, 0.46f, 0.13f}, // 8
    {"Dockside Pulse", 3, 1, 14, 0.49f, 0.14f, 0.04f}, // 9
    {"Wire Bass", 9, 0, 13, 0.46f, 0.3f, 0.08f}, // 10
    {"Night Ferry", 5, 0, 2, 0.28f, 0.65f, 0.16f}, // 11
    {"Salt Circuit", 4, 1, 12, 0.71f, 0.2f, 0.06f}, // 12
    {"Timber Hull", 15, 9, 17, 0.33f, 0.43f, 0.11f}, // 13
    {"Low Pressure", 10, 0, 8, 0.18f, 0.79f, 0.22f}, // 14
    {"Black Buoy", 11, 5, 16, 0.58f, 0.35f, 0.09f}, // 15
    {"Beacon Wire", 2, 1, 4, 0.73f, 0.27f, 0.33f}, // 16
    {"Kite String", 9, 3, 5, 0.64f, 0.18f, 0.24f}, // 17
    {"Neon Channel", 5, 2, 13, 0.81f, 0.42f, 0.31f}, // 18
    {"Reed Lantern", 13, 1, 9, 0.49f, 0.45f, 0.28f}, // 19
    {"Silver Trace", 4, 0, 1, 0.76f, 0.32f, 0.41f}, // 20
    {"Horizon Line", 1, 10, 2, 0.38f, 0.67f, 0.47f}, // 21
    {"Signal Flare", 3, 4, 14, 0.87f, 0.22f, 0.19f}, // 22
    {"Glass Needle", 6, 0, 19, 0.7f, 0.37f, 0.37f}, // 23
    {"Vapour Trail", 2, 14, 8, 0.54f, 0.72f, 0.55f}, // 24
    {"Bent Aerial", 11, 5, 15, 0.6f, 0.51f, 0.3f}, // 25
    {"Felt Tines", 4, 6, 15, 0.32f, 0.54f, 0.26f}, // 26
    {"Porcelain Keys", 6, 1, 9, 0.68f, 0.61f, 0.33f}, // 27
    {"Deck Piano", 9, 15, 0, 0.41f, 0.34f, 0.22f}, // 28
    {"Rain Quenner", 1, 4, 21, 0.46f, 0.77f, 0.52f}, // 29
    {"Signal Organ", 3, 0, 13, 0.57f, 0.92f, 0.34f}, // 30
    {"Amber Bexel", 5, 1, 4, 0.53f, 0.46f, 0.21f}, // 31
    {"Soft Celeste", 7, 0, 19, 0.39f, 0.68f, 0.45f}, // 32
    {"Harbour Drisk", 11, 3, 12, 0.75f, 0.18f, 0.12f}, // 33
    {"Sea Glass Piano", 4, 9, 7, 0.67f, 0.42f, 0.36f}, // 34
    {"Reed Cabinet", 13, 0, 8, 0.35f, 0.85f, 0.29f}, // 35
    {"Distant Shoal", 2, 10, 2, 0.28f, 0.82f, 0.76f}, // 36
    {"Estuary Choir", 12, 1, 8, 0.45f, 0.73f, 0.7f}, // 37
    {"Frosted Window", 4, 16, 19, 0.56f, 0.68f, 0.82f}, // 38
    {"Blue Hour", 1, 0, 10, 0.23f, 0.94f, 0.6f}, // 39
    {"Folded Sails", 3, 10, 5, 0.63f, 0.72f, 0.65f}, // 40
    {"Glass Horizon", 7, 2, 7, 0.61f, 0.88f, 0.79f}, // 41
    {"Night Orchard", 10, 12, 18, 0.37f, 0.79f, 0.62f}, // 42
    {"Deep Reservoir", 5, 1, 0, 0.18f, 0.96f, 0.72f}, // 43
    {"Aerial Bloom", 14, 4, 17, 0.73f, 0.63f, 0.81f}, // 44
    {"Warm Front", 2, 13, 3, 0.49f, 0.58f, 0.54f}, // 45
    {"Driftwood Koto", 9, 15, 17, 0.53f, 0.52f, 0.39f}, // 46
    {"Copper Harp", 11, 1, 15, 0.64f, 0.71f, 0.45f}, // 47
    {"Paper Strings", 9, 14, 6, 0.27f, 0.28f, 0.19f}, // 48
    {"Glass Plectrum", 4, 9, 19, 0.8f, 0.34f, 0.48f}, // 49
    {"Jetty Nylon", 9, 0, 0, 0.35f, 0.61f, 0.24f}, // 50
    {"Salt Dulcimer", 6, 11, 16, 0.7f, 0.55f, 0.37f}, // 51
    {"Wicker Pick", 15, 9, 20, 0.46f, 0.19f, 0.21f}, // 52
    {"Harbour Zither", 11, 7, 14, 0.74f, 0.67f, 0.51f}, // 53
    {"Mute Current", 1, 9, 4, 0.24f, 0.12f, 0.13f}, // 54
    {"Rain Mandolin", 9, 4, 21, 0.59f, 0.41f, 0.43f}, // 55
    {"Porcelain Cup", 7, 6, 9, 0.69f, 0.38f, 0.42f}, // 56
    {"Harbour Bell", 7, 0, 0, 0.38f, 0.92f, 0.65f}, // 57
    {"Quartz Chimes", 6, 4, 19, 0.88f, 0.76f, 0.64f}, // 58
    {"Mallet Glass", 4, 7, 15, 0.71f, 0.46f, 0.45f}, // 59
    {"Tin Roof", 8, 17, 21, 0.72f, 0.31f, 0.27f}, // 60
    {"Bronze Plate", 6, 11, 4, 0.49f, 0.8f, 0.57f}, // 61
    {"Low Gong", 7, 5, 12, 0.2f, 0.97f, 0.75f}, // 62
    {"Ice Drops", 0, 7, 7, 0.78f, 0.35f, 0.69f}, // 63
    {"Buoy Chime", 7, 9, 14, 0.53f, 0.6f, 0.49f}, // 64
    {"Ceramic Bowl", 6, 8, 18, 0.44f, 0.69f, 0.52f}, // 65
    {"Open Vowel", 12, 0, 8, 0.64f, 0.53f, 0.37f}, // 66
    {"Whisper Reed", 14, 13, 10, 0.52f, 0.46f, 0.4f}, // 67
    {"Hollow Choir", 12, 10, 20, 0.29f, 0.78f, 0.64f}, // 68
    {"Nasal Wire", 13, 4, 13, 0.81f, 0.31f, 0.29f}, // 69
    {"Low Humming", 12, 1, 0, 0.18f, 0.82f, 0.47f}, // 70
    {"Breath Column", 14, 0, 5, 0.57f, 0.69f, 0.58f}, // 71
    {"Formant Relay", 13, 3, 12, 0.72f, 0.4f, 0.36f}, // 72
    {"Dawn Chorus", 12, 14, 18, 0.6f, 0.88f, 0.7f}, // 73
    {"Salt Flute", 13, 1, 2, 0.46f, 0.56f, 0.5f}, // 74
    {"Sung Glass", 12, 7, 19, 0.75f, 0.64f, 0.61f}, // 75
    {"Water Stitches", 16, 1, 9, 0.54f, 0.31f, 0.55f}, // 76
    {"Wood Shavings", 15, 6, 20, 0.46f, 0.23f, 0.24f}, // 77
    {"Film Perforations", 17, 4, 11, 0.78f, 0.16f, 0.34f}, // 78
    {"Reverse Spray", 16, 14, 21, 0.69f, 0.73f, 0.68f}, // 79
    {"Shell Dust", 15, 7, 19, 0.57f, 0.47f, 0.45f}, // 80
    {"Tape Scraps", 17, 5, 16, 0.34f, 0.62f, 0.36f}, // 81
    {"Riverbed", 16, 10, 0, 0.21f, 0.84f, 0.63f}, // 82
    {"Pine Splinters", 15, 9, 17, 0.73f, 0.18f, 0.27f}, // 83
    {"Silver Halide", 17, 6, 11, 0.84f, 0.4f, 0.52f}, // 84
    {"Rain on Glass", 16, 4, 3, 0.62f, 0.58f, 0.67f}, // 85
    {"Beacon Eighths", 3, 0, 14, 0.53f, 0.33f, 0.39f}, // 86
    {"Tern Steps", 9, 4, 16, 0.64f, 0.29f, 0.34f}, // 87
    {"Triplet Wake", 4, 1, 9, 0.71f, 0.48f, 0.47f}, // 88
    {"Five Lights", 1, 7, 12, 0.46f, 0.55f, 0.43f}, // 89
    {"Dry Relay", 5, 15, 13, 0.77f, 0.21f, 0.17f}, // 90
    {"Tidal Gate", 2, 12, 6, 0.48f, 0.77f, 0.52f}, // 91
    {"Seven Pilings", 6, 9, 15, 0.66f, 0.38f, 0.31f}, // 92
    {"Foam Shuffle", 13, 16, 21, 0.61f, 0.65f, 0.59f}, // 93
    {"Shortwave Clock", 3, 5, 11, 0.82f, 0.27f, 0.25f}, // 94
    {"Late Reflection", 4, 10, 4, 0.39f, 0.83f, 0.64f}, // 95
    {"Fog Signal", 13, 10, 8, 0.25f, 0.88f, 0.81f}, // 96
    {"Shoreline Static", 17, 14, 11, 0.7f, 0.66f, 0.63f}, // 97
    {"Cavern Water", 16, 7, 9, 0.41f, 0.91f, 0.89f}, // 98
    {"Hull Resonance", 10, 5, 15, 0.2f, 0.79f, 0.71f}, // 99
    {"Wind Through Wire", 14, 11, 5, 0.59f, 0.75f, 0.76f}, // 100
    {"Polar Halo", 4, 0, 19, 0.54f, 0.95f, 0.85f}, // 101
    {"Root Network", 9, 16, 20, 0.36f, 0.62f, 0.66f}, // 102
    {"Radio Buoy", 5, 13, 14, 0.67f, 0.51f, 0.6f}, // 103
    {"Drifting Embers", 6, 2, 17, 0.48f, 0.81f, 0.73f}, // 104
    {"Last Light", 1, 12, 18, 0.32f, 0.98f, 0.83f}, // 105
};

// Step modulator of the "Pulses" programs, by row.
const int kSchrittZahl[10] = {8, 6, 6, 5, 8, 12, 7, 8, 4, 16};
// One bit per step, lowest bit first. Row 3 has 5 steps and the mask 21, binary 10101, so steps 1,
// 3 and 5 are strong. Bits at or above the step count would never be read.
const int kSchrittMuster[10] = {85, 41, 25, 21, 147, 2377, 73, 177, 9, 35145};

// Ids to rows, once; views into the parameter table, which never changes.
struct Indizes {
    std::unordered_map<std::string_view, int> voll;
    std::unordered_map<std::string_view, int> relativ; // system rows without "a."
};

const Indizes& indizes()
{
    // A function-local static is built once, on the first call, and the language makes that safe
    // across threads; afterwards the maps are only read.
    static const Indizes ix = [] {
        Indizes i;
        const auto& t = specs();
        for (int k = 0; k < kParamAnzahl; ++k) {
            const std::string& id = t[size_t(k)].id;
            // Rows without an id can't be addressed by name. Skipping them also protects the
            // substr(2) below, which throws on a string shorter than two characters.
            if (id.empty()) continue;
            i.voll.emplace(id, k);
            // Only system A's rows are entered, as offsets from its start. System adds either base
            // to such an offset, so both systems must keep their rows in the same order.
            if (k >= kSystemA && k < kSystemA + kSystemGroesse)
                i.relativ.emplace(std::string_view(id).substr(2), k - kSystemA);
        }
        return i;
    }();
    return ix;
}

// The throw turns a misspelt id into an error when the program using it is built, instead of a
// value landing in a wrong row.
int finde(const std::unordered_map<std::string_view, int>& m, std::string_view id)
{
    const auto it = m.find(id);
    if (it == m.end()) throw std::logic_error("surlow program names an unknown parameter");
    return it->second;
}

void setze(Werte& w, std::string_view id, float v) { w[size_t(finde(indizes().voll, id))] = v; }

// Writes one system's rows by their suffix.
struct System {
    // A reference to the caller's vector: a System writes straight into it and must not outlive
    // it.
    Werte& w;
    int basis;
    void operator()(std::string_view suffix, float v) const
    {
        w[size_t(basis + finde(indizes().relativ, suffix))] = v;
    }
    // Fills the first four of a route's eight rows; the other four keep what they had. k counts
    // from 1.
    void route(int k, float von, float nach, float tiefe, float bipolar) const
    {
        // Route 1 starts at offset 239, route 2 at 247 and route 10 at 311. These are raw offsets,
        // so unlike the named rows they don't follow if the table's order changes.
        const int r = basis + 239 + 8 * (k - 1);
        w[size_t(r)] = von;
        w[size_t(r + 1)] = nach;
        w[size_t(r + 2)] = tiefe;
        w[size_t(r + 3)] = bipolar;
    }
};

float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

struct Paar {
    const char* id;
    float wert;
};

// Common ground of all six written programs and the whole of program 0. The lists below are laid
// over it and name only what differs.
const Paar kFesteBasis[] = {
    {"a.route.1.from", 3},    {"a.route.1.to", 4},       {"a.route.1.depth", 0.5253338f},
    {"a.route.2.from", 1},    {"a.route.2.to", 3},       {"a.route.2.depth", 0.6f},
    {"a.route.2.bipolar", 1}, {"a.route.3.from", 27},    {"a.route.3.to", 16},
    {"a.route.3.depth", 0.35f}, {"a.route.4.from", 14},  {"a.route.4.to", 4},
    {"a.route.4.depth", 0.3f}, {"a.route.5.from", 17},   {"a.route.5.to", 6},
    {"a.route.5.depth", 0.3f}, {"b.voice.cutoff", 8500}, {"b.route.1.from", 28},
    {"b.route.1.to", 8},      {"b.route.1.depth", 0.6944019f}, {"b.route.2.from", 28},
    {"b.route.2.to", 21},     {"b.route.2.depth", 0.25f},
};

// Entries can be partial: A's route 4 gets a new target and depth here but keeps source 14 from
// kFesteBasis. A change to the base thus reaches into this program too.
const Paar kUnderstory[] = {
    {"crossing.direction", 2}, {"a.motion.mode", 20},     {"a.source.type", 1},     {"a.motion.input", 2},
    {"a.route.1.from", 10},    {"a.route.1.to", 8},       {"a.route.1.depth", 0.55f}, {"a.route.4.to", 9},
    {"a.route.4.depth", -0.3f}, {"a.route.5.to", 10},     {"a.route.5.depth", 0.35f}, {"a.route.6.from", 28},
    {"a.route.6.to", 8},       {"a.route.6.depth", 0.58f}, {"b.motion.mode", 21},    {"b.source.type", 4},
    {"b.motion.input", 1},     {"b.emit.gate", 0.085f},   {"b.source.sample.grain", 1}, {"b.route.1.to", 4},
    {"b.route.1.depth", 0.38f},
};

// A's route 6 and B's route 3 are spelt out with source, target and depth because the base doesn't
// set them. System A uses source type 4 here, which goes with the water sample programSample gives
// program 2.
const Paar kShallowWater[] = {
    {"a.motion.mode", 9},      {"a.source.type", 4},      {"a.motion.input", 2},    {"a.emit.gate", 0.065f},
    {"a.amp.attack", 0.004f},  {"a.amp.release", 0.006f}, {"a.source.sample.grain", 1}, {"a.route.5.to", 14},
    {"a.route.5.depth", 0.25f}, {"a.route.6.from", 27},   {"a.route.6.to", 14},     {"a.route.6.depth", 0.23f},
    {"b.motion.mode", 14},     {"b.source.type", 3},      {"b.motion.input", 1},    {"b.emit.gate", 0.29f},
    {"b.amp.attack", 0.045f},  {"b.route.1.to", 12},      {"b.route.1.depth", -0.43f}, {"b.route.3.from", 15},
    {"b.route.3.to", 11},      {"b.route.3.depth", 0.6f}, {"b.route.3.bipolar", 1},
};

// Route 1 of A keeps source 3 and route 1 of B keeps source 28 from the base; only their targets
// and depths change.
const Paar kTiltTable[] = {
    {"crossing.direction", 2}, {"a.motion.mode", 15},     {"a.source.type", 1},     {"a.motion.input", 2},
    {"a.tune.octaves", 2},     {"a.voice.cutoff", 9000},  {"a.source.model.algorithm", 0}, {"a.route.1.to", 9},
    {"a.route.1.depth", -0.32f}, {"a.route.4.to", 9},     {"a.route.4.depth", -0.3f}, {"a.route.5.to", 10},
    {"a.route.5.depth", 0.35f}, {"b.motion.mode", 13},    {"b.source.type", 2},     {"b.motion.input", 1},
    {"b.tune.register", 2},    {"b.source.recoil.self1", 0.17f}, {"b.source.recoil.cross12", 0.13f},
    {"b.route.1.to", 20},      {"b.route.1.depth", 0.5f}, {"b.route.3.from", 27},   {"b.route.3.to", 16},
    {"b.route.3.depth", 0.64f},
};

// The bipolar 0 for A's route 2 is needed: the base sets it to 1, and leaving the entry out would
// keep that. The route's depth of 0.6 does come from the base.
const Paar kSlowWeather[] = {
    {"keyboard.mode", 1},      {"a.motion.mode", 8},      {"a.source.type", 3},     {"a.amp.attack", 0.18f},
    {"a.amp.release", 0.8f},   {"a.route.1.from", 15},    {"a.route.1.to", 11},     {"a.route.1.depth", 0.65f},
    {"a.route.1.bipolar", 1},  {"a.route.2.from", 8},     {"a.route.2.to", 12},     {"a.route.2.bipolar", 0},
    {"a.route.4.to", 12},      {"a.route.5.to", 11},      {"a.route.5.depth", 0.34f}, {"a.route.6.from", 27},
    {"a.route.6.to", 11},      {"a.route.6.depth", -0.44f}, {"b.motion.mode", 18},  {"b.source.type", 0},
    {"b.motion.input", 1},     {"b.emit.gate", 0.65f},    {"b.amp.attack", 0.28f},  {"b.route.1.to", 5},
    {"b.route.1.depth", 0.38f}, {"b.route.3.from", 1},    {"b.route.3.to", 3},      {"b.route.3.depth", 0.85f},
    {"b.route.3.bipolar", 1},
};

// System A has source type 4 here, matched by the teeth sample programSample returns for program
// 5.
const Paar kFilmTeeth[] = {
    {"crossing.grid", 2},      {"a.motion.mode", 11},     {"a.source.type", 4},     {"a.motion.input", 2},
    {"a.emit.gate", 0.078f},   {"a.source.sample.grain", 1}, {"a.route.1.from", 8}, {"a.route.1.depth", 0.35f},
    {"a.route.3.to", 14},      {"a.route.3.depth", 0.28f}, {"a.route.5.to", 13},    {"a.route.5.depth", 0.22f},
    {"b.motion.mode", 16},     {"b.source.type", 2},      {"b.motion.input", 1},    {"b.route.1.to", 20},
    {"b.route.1.depth", 0.48f}, {"b.route.3.from", 27},   {"b.route.3.to", 16},     {"b.route.3.depth", 0.5f},
};

template <size_t N>
void setzeAlle(Werte& w, const Paar (&liste)[N])
{
    // Entries are applied in order, so a later one for the same id wins, and a list laid on after
    // another overrides it.
    for (const auto& p : liste) setze(w, p.id, p.wert);
}

// The sound engine of a sound kind (the value of source.type).
int engineVon(int art)
{
    // The kinds aren't in engine order: 0 to 4 give engine 0, 5 gives 2, 6 to 11 give 1, 12 to 14
    // give 3, and the rest give 4. The switch in schreibeSystem and its index arithmetic depend on
    // these bounds.
    if (art <= 4) return 0;
    if (art == 5) return 2;
    if (art <= 11) return 1;
    if (art <= 14) return 3;
    return 4;
}

// Writes one system of a generated program: first the rows common to all engines, then those of
// the chosen engine, then the routes and the modulator of the category. Rows of the other engines
// keep their initial values. p must satisfy erzeugt, with c and r its category and row within the
// category.
void schreibeSystem(Werte& w, int p, int c, int r, bool istB)
{
    const Klang& z = kKlaenge[p - kFeste];
    const Kategorie& kat = kKategorien[c];
    const System s{w, istB ? kSystemB : kSystemA};
    // B's brightness runs against A's, squeezed into 0.18 to 0.78. Undertow Sub with 0.12 gives
    // 0.12 for A and 0.88 * 0.6 + 0.18 = 0.708 for B.
    const float G = istB ? (1.0f - z.hell) * 0.6f + 0.18f : z.hell;
    // B's length follows A's in the narrower range 0.24 to 0.91, so 0.25 becomes 0.4075.
    const float Q = istB ? z.laenge * 0.67f + 0.24f : z.laenge;
    const int art = istB ? z.artB : z.artA;
    // The shift by 7 gives B a world kind different from A's, and the modulo keeps it within 0 to
    // 21: 0 becomes 7, 17 becomes 2.
    const int m = istB ? (z.welt + 7) % 22 : z.welt;
    const int E = engineVon(art);
    const float e = z.raum;

    s("motion.mode", float(m));
    s("source.type", float(E));
    s("motion.input", !istB && c == 7 ? 2.0f : 0.0f);
    s("motion.rate", c == 3 ? (2.3f * G + 0.39f) * 0.55f : 2.3f * G + 0.39f);
    s("motion.force", 0.51f * G + 0.25f);
    // Grains get gates of 0.041 to 0.141, the other categories 0.12 to 0.55.
    s("emit.gate", c == 7 ? 0.1f * Q + 0.041f : 0.43f * Q + 0.12f);
    s("emit.limit", c == 7 ? 8.0f : 5.0f);
    // The length scales the category's attack by 0.45 to 2.25. A of Undertow Sub: (1.8 * 0.25 +
    // 0.45) * 0.004 = 0.0036.
    s("amp.attack", (1.8f * Q + 0.45f) * kat.attack);
    s("amp.decay", (1.5f * Q + 0.52f) * kat.decay);
    // The length moves sustain by at most 0.07 either way. With the present bases the sum stays
    // inside 0 to 1; the clamp matters for a base nearer the ends.
    s("amp.sustain", clamp01((Q - 0.5f) * 0.14f + kat.sustain));
    s("amp.release", (1.75f * Q + 0.45f) * kat.release);
    // Exponential, so equal steps of brightness are equal musical intervals: 0.12 gives about 492,
    // and 1 would give about 7430.
    s("voice.cutoff", 340.0f * std::exp2(4.45f * G));
    s("voice.resonance", 0.26f * G + 0.06f);
    // Engine 2 gets a curve from 290 to about 8080, the others a straight line from 4800 to 18900.
    s("mix.cutoff", E == 2 ? 290.0f * std::exp2(4.8f * G) : 14100.0f * G + 4800.0f);
    // At most one of the two engine offsets applies. Open Vowel: A is engine 3 and gets -8 + 5 =
    // -3, B is engine 0 and stays at -17.
    s("mix.gain", (istB ? kat.gainB : -8.0f) + (E == 3 ? 5.0f : 0.0f) + (E == 1 ? 3.0f : 0.0f));
    // The signs differ, so more space moves the two systems apart.
    s("mix.pan", istB ? 0.23f * e + 0.16f : -0.1f * e);
    // Replaces the send level factory put in beforehand, as does the reverb line below.
    s("mix.delay", 34.0f * e - 43.0f);
    s("mix.reverb", 39.0f * e - 42.0f);
    // Programs 6 to 25 are Bass and Leads; the others keep the initial values of these three rows.
    if (p <= 25) {
        s("tune.portamento", 1);
        s("tune.mono", 1);
        s("tune.glide", 0.23f * Q + 0.012f);
    }

    switch (E) {
    case 0: {
        const float morph[5] = {0.025f, 0.31f, 0.66f, 0.97f, 0.14f};
        // The index is in range because engine 0 means kinds 0 to 4. The clamp does act: Signal
        // Flare's A has kind 3 and brightness 0.87, which gives 0.0444 + 0.97 = 1.0144 and is cut
        // to 1.
        s("source.tone.morph", clamp01((G - 0.5f) * 0.12f + morph[art]));
        s("source.tone.symmetry", 0.62f * G + 0.18f);
        s("source.tone.ratio", art == 4 ? (G < 0.45f ? 1.0f : (G < 0.7f ? 2.0f : 3.5f)) : 2.0f);
        s("source.tone.index", art == 4 ? 0.6f * G + 0.16f : 0.1f * G);
        s("source.tone.fold", (art == 0 ? 0.06f : 0.38f) * G);
        s("source.tone.ensemble", c == 3 || c == 9 ? 0.27f * Q + 0.68f : 0.18f * G);
        break;
    }
    case 1:
        // Kinds 6 to 11 become algorithms 0 to 5.
        s("source.model.algorithm", float(art - 6));
        s("source.model.exciter", art == 8 && G > 0.5f ? 1.0f : 0.0f);
        s("source.model.material", 0.78f * G + 0.16f);
        // Squared, so long programs ring out of proportion longer: a length of 0.5 gives 1.15, a
        // length of 1 gives 4.15.
        s("source.model.decay", 4.0f * Q * Q + 0.15f);
        s("source.model.strike", 0.55f * G + 0.16f);
        s("source.model.damp", 0.78f - 0.64f * G);
        s("source.model.pick", 0.61f * Q + 0.11f);
        break;
    case 2:
        s("source.recoil.self1", 0.59f * G + 0.1f);
        // Changes sign at a length of about 0.65, while cross21 below stays negative throughout.
        s("source.recoil.self2", 0.65f * Q - 0.42f);
        s("source.recoil.cross12", 0.54f * G + 0.12f);
        s("source.recoil.cross21", -0.46f * Q - 0.19f);
        s("source.recoil.ratio", G < 0.4f ? 0.5f : (G < 0.65f ? 1.5f : 2.0f));
        s("source.recoil.damp", 0.74f - 0.57f * G);
        s("source.recoil.drive", 0.51f * G + 0.13f);
        break;
    case 3:
        s("source.mouth.exciter", art == 12 ? 0.0f : (art == 13 ? 2.0f : 1.0f));
        s("source.mouth.tongue", 0.73f * G + 0.13f);
        s("source.mouth.constriction", 0.49f * Q + 0.3f);
        s("source.mouth.lips", 0.73f * G + 0.2f);
        s("source.mouth.breath", art == 14 ? 0.48f : 0.12f * Q + 0.04f);
        break;
    default:
        // Which recording is played isn't a parameter: programSample derives it from the same
        // sound kind, 15 to 17, so the two must be changed together.
        s("source.sample.mode", 2);
        s("source.sample.start", art == 15 ? 0.015f * G : 0.09f * G);
        // At most 0.09, while the end below is at least 0.43, so the start stays before the end.
        s("source.sample.end", 0.55f * Q + 0.43f);
        // Kind 16 runs backwards when long, kind 17 when dark. A of Reverse Spray is kind 16 with
        // length 0.73 and is reversed.
        s("source.sample.reverse", (art == 16 && Q > 0.68f) || (art == 17 && G < 0.45f) ? 1.0f : 0.0f);
        s("source.sample.crossfade", 0.034f * Q + 0.006f);
        s("source.sample.grain", c == 7 || c == 9 ? 1.0f : 0.0f);
        s("source.sample.spray", 0.075f * G + 0.018f);
        break;
    }

    // The kind's own target and depth for the routes that follow it.
    float t = 4, d = 0.37f;
    // Kinds 0 to 4 and 15 to 17 keep target 4. Only kinds 6 to 11 change the depth, and their
    // negative sign carries into every route scaled by d: route 3 gets 1.35 * -0.44 = -0.594.
    if (art == 5) t = 17;
    else if (art >= 6 && art <= 11) t = 9, d = -0.44f;
    else if (art >= 12 && art <= 14) t = 11;

    // The source follows the world kind, for B the shifted one: world 0 gives source 3 in A, but
    // kind 7 and thus source 8 in B.
    s.route(1, m < 6 ? 3.0f : (m < 17 ? 8.0f : 10.0f), t, d, 0);
    s.route(2, 1, 3, 0.29f * e + 0.31f, 1);
    s.route(3, 27, t, 1.35f * d, 0);
    s.route(4, 14, t, 0.85f * d, 0);
    s.route(5, 15, E == 3 ? 12.0f : (E == 1 ? 10.0f : 3.0f), 0.42f, 1);
    // The greater depth is for Bass, programs 6 to 15.
    s.route(6, 28, 21, p <= 15 ? 0.62f : 0.42f, 0);
    s.route(7, 17, E == 0 ? 6.0f : (E == 1 ? 8.0f : 17.0f), 0.36f, 0);
    const float yZiel = art <= 4 ? 5.0f : (art == 5 ? 17.0f : (art <= 11 ? 10.0f : (art <= 14 ? 12.0f : 4.0f)));
    // Routes 8 and 9 are left to the category branches below; route 9 is written only for Pulses.
    s.route(10, 2, yZiel, 0.48f, 1);

    if (c == 8) {
        const int n = kSchrittZahl[r];
        s("step.count", float(n));
        s("step.div", r == 2 ? 5.0f : (r == 0 || r == 3 ? 2.0f : 1.0f));
        for (int k = 1; k <= n; ++k) {
            // Step rows start at offset 111, four to a step. The third row of each step, and all
            // steps beyond the count, keep their initial values.
            const int z0 = s.basis + 111 + 4 * (k - 1);
            w[size_t(z0)] = (kSchrittMuster[r] >> (k - 1)) & 1 ? 0.94f : (istB ? 0.34f : 0.18f);
            w[size_t(z0 + 1)] = 0.4f * Q + 0.49f;
            // Row 7 alternates 1.23 and 0.77. Each pair adds up to 2, so its eight steps total the
            // same as eight even ones.
            w[size_t(z0 + 3)] = r == 7 ? (k % 2 == 1 ? 1.23f : 0.77f) : 1.0f;
        }
        s.route(8, 22, 15, 0.84f, 1);
        s.route(9, 22, t, 0.79f * d, 0);
    } else if (c == 3 || c == 6 || c == 9) {
        // Longer programs move more slowly, from 0.511 down towards 0.061.
        s("lfo1.rate", 0.45f * (1.0f - Q) + 0.061f);
        // B starts at another phase, so the two systems don't begin in step.
        s("lfo1.phase", istB ? 0.37f : 0.0f);
        s.route(8, 18, t, 0.44f * d, 0);
    } else {
        s("env1.attack", 0.018f * Q + 0.002f);
        s("env1.decay", 0.64f * Q + 0.09f);
        s("env1.sustain", 0.11f);
        s.route(8, 20, t, 0.63f * d, 0);
    }
}

// Must hold before kFeste is subtracted to index kKlaenge.
bool erzeugt(int p) { return p >= kFeste && p < kProgramme; }

} // namespace

int programCount() { return kProgramme; }

// The pointers lead to string literals: they stay valid for the whole run and are not to be freed.
const char* programName(int p)
{
    if (p < 0 || p >= kProgramme) return "";
    return p < kFeste ? kFesteNamen[p] : kKlaenge[p - kFeste].name;
}

const char* programCategory(int p)
{
    if (p < 0 || p >= kProgramme) return "";
    return p < kFeste ? "Originals" : kKategorien[(p - kFeste) / 10].name;
}

const char* programSample(int p, int system)
{
    // Catches indices outside the programs as well, which then get program 0's sample, in line
    // with factory.
    if (!erzeugt(p)) {
        if (system != 0) return "factory:wood";
        return p == 2 ? "factory:water" : (p == 5 ? "factory:teeth" : "factory:wood");
    }
    const Klang& z = kKlaenge[p - kFeste];
    // Answers even when the kind uses no sample: kind 0, for instance, gives wood.
    const int art = system == 0 ? z.artA : z.artB;
    return art == 16 ? "factory:water" : (art == 17 ? "factory:teeth" : "factory:wood");
}

std::array<float, kParamAnzahl> factory(int p)
{
    Werte w{};
    const auto& t = specs();
    for (int i = 0; i < kParamAnzahl; ++i) w[size_t(i)] = t[size_t(i)].initial;
    // These sends hold for the six written programs, whose lists don't touch them. Generated
    // programs overwrite all four, so this has to come before schreibeSystem.
    setze(w, "a.mix.delay", -42);
    setze(w, "a.mix.reverb", -42);
    setze(w, "b.mix.delay", -42);
    setze(w, "b.mix.reverb", -24);

    // An index outside the programs also enters here, matches no case and leaves with the base
    // alone, which is program 0.
    if (!erzeugt(p)) {
        setzeAlle(w, kFesteBasis);
        switch (p) {
        case 1: setzeAlle(w, kUnderstory); break;
        case 2: setzeAlle(w, kShallowWater); break;
        case 3: setzeAlle(w, kTiltTable); break;
        case 4: setzeAlle(w, kSlowWeather); break;
        case 5: setzeAlle(w, kFilmTeeth); break;
        default: break;
        }
        return w;
    }

    // Program 93 is row 87, so category 8 and row 7 within it.
    const int c = (p - kFeste) / 10;
    const int r = (p - kFeste) % 10;
    const float e = kKlaenge[p - kFeste].raum;
    setze(w, "keyboard.mode", 1);
    setze(w, "crossing.link", c == 7 || c == 9 ? 1.0f : 0.0f);
    setze(w, "crossing.direction", 2);
    setze(w, "crossing.grid", c == 7 ? 2.0f : 0.0f);
    // Row 2 of Pulses has its own value; otherwise rows 0, 3, 6 and 9 get 4 and the rest 1.
    setze(w, "fx.delay.sync", c == 8 && r == 2 ? 6.0f : (r % 3 == 0 ? 4.0f : 1.0f));
    setze(w, "fx.delay.feedback", 0.41f * e + 0.16f);
    setze(w, "fx.reverb.room", 0.62f * e + 0.3f);
    setze(w, "fx.reverb.decay", 5.5f * e + 0.57f);
    schreibeSystem(w, p, c, r, false);
    schreibeSystem(w, p, c, r, true);
    return w;
}

} // namespace murv
