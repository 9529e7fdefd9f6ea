/*
 * Holds the fixed data of the effect: the parameter rows and the presets, both addressed by
 * position. A preset is written as a short list of changes; von starts from the Init row,
 * overwrites the listed slots and returns a full row. These rows are computed at compile time into
 * kWerte, and kPresets adds a name and points into them. Order therefore carries meaning: the Init
 * row must follow kParams, and kPresets must follow kWerte.
 */
#include "TinctorEffekt.h"

#include <array>

namespace tinctor {

// A row's position is the parameter's index, so a row inserted in the middle shifts those after
// it. The first two numbers are the range and the third is the start value; up to snap the start
// values equal the Init row in von, and a change to one needs the same change in the other.
const qivtarn::ParamInfo kParams[kAnzahlParam] = {
    {"source", "Source", 0, 2, 0, 1, ""},
    {"notes", "Notes", 1, 8, 4, 1, ""},
    {"color", "Color", 0, 3, 1, 1, ""},
    {"octave", "Octave", -2, 2, 0, 1, ""},
    {"spread", "Spread", 0, 2, 1, 1, ""},
    {"glide", "Glide", 0, 8000, 60, 3, "ms"},
    {"engine", "Engine", 0, 3, 0, 1, ""},
    {"decay", "Decay", 20, 4000, 400, 3, "ms"},
    {"tone", "Tone", -100, 100, 0, 1, "%"},
    {"odd", "Odd", 0, 100, 0, 1, "%"},
    {"partials", "Partials", 1, 8, 6, 1, ""},
    {"drive", "Drive", 0, 24, 6, 1, "dB"},
    {"split", "Split", 40, 300, 120, 2, "Hz"},
    {"air", "Air", 2000, 20000, 20000, 2, "Hz"},
    {"punch", "Punch", 0, 100, 50, 1, "%"},
    {"rate", "Rate", 0, 8, 4, 1, ""},
    {"wobble", "Wobble", -100, 100, 0, 1, "%"},
    {"arp", "Arp", 0, 8, 0, 1, ""},
    {"drift", "Drift", 0, 100, 20, 1, "%"},
    {"width", "Width", 0, 100, 60, 1, "%"},
    {"shift", "Shift", -100, 100, 0, 1, "Hz"},
    {"ott", "OTT", 0, 100, 30, 1, "%"},
    {"sub", "Sub", 0, 200, 100, 1, "%"},
    {"mix", "Mix", 0, 100, 100, 1, "%"},
    {"output", "Output", -24, 12, 0, 1, "dB"},
    {"follow", "Follow", 0, 100, 0, 1, "%"},
    {"trackbands", "Track Bands", 0, 100, 0, 1, "%"},
    {"excite", "Excite", 0, 100, 0, 1, "%"},
    {"detune", "Detune", 0, 100, 0, 1, "%"},
    {"arpoffset", "Arp Offset", 0, 7, 0, 1, ""},
    {"vowel", "Vowel", 0, 100, 0, 1, "%"},
    {"crush", "Crush", 0, 100, 0, 1, "%"},
    {"snap", "SNAP", 0, 100, 100, 1, "%"},
    {"vox_lane", "Vox Notes", 0, 1, 0, 1, ""},
    {"bass_lane", "Bass Notes", 0, 1, 0, 1, ""},
    {"lane_rate", "Lane Rate", 0, 4, 2, 1, ""},
    {"lane_length", "Lane Length", 1, 16, 8, 1, ""},
    {"bass_oct", "Bass Octave", -2, 1, 0, 1, ""},
};

namespace {

using Reihe = std::array<float, kPresetWerte>;
// One changed slot: the parameter index i and its value v in the units of kParams, so a decay of
// 700 means 700 ms.
struct Aenderung {
    int i;
    float v;
};

// Every preset is "Init" with a few values changed.
template <size_t N>
constexpr Reihe von(const Aenderung (&a)[N])
{
    // Positional, in the order of kParams, and ending at snap; the lane rows from vox_lane on get
    // no value here. von(kSub) overwrites five of these slots and keeps the rest.
    Reihe r{0, 4, 1, 0, 1, 60, 0, 400, 0, 0, 6, 6, 120, 20000, 50, 4, 0, 0, 20, 60,
            0, 30, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 100};
    // If an index were listed twice, the later value would stand. The rows are built as constant
    // expressions, so an index outside the array stops the build.
    for (const auto& x : a) r[size_t(x.i)] = x.v;
    return r;
}
constexpr Reihe init()
{
    // Standard C++ has no arrays of length zero, so Init passes one change that writes the 0
    // already standing there.
    const Aenderung keine[1] = {{pSource, 0}};
    return von(keine);
}

constexpr Aenderung kNeon[] = {{pNotes, 5}, {pGlide, 120}, {pDecay, 700}, {pTone, -20}, {pDrive, 9},
                               {pPunch, 40}, {pDrift, 30}, {pWidth, 70}, {pOtt, 40}};
constexpr Aenderung kGlass[] = {{pGlide, 40}, {pEngine, 1}, {pDecay, 300}, {pTone, 30},
                                {pSplit, 140}, {pPunch, 60}, {pDrift, 15}};
// Odd at 100 switches off the full-period comb in rechneKamm, so the inverted half-period line
// carries the tone.
constexpr Aenderung kHollow[] = {{pColor, 0}, {pGlide, 40}, {pEngine, 1}, {pDecay, 500},
                                 {pTone, -10}, {pOdd, 100}, {pDrive, 8}, {pWidth, 50}};
constexpr Aenderung kVocal[] = {{pNotes, 6}, {pColor, 2}, {pGlide, 80}, {pEngine, 2}, {pDecay, 250}, {pTone, 10},
                                {pOdd, 20}, {pDrive, 4}, {pPunch, 30}, {pDrift, 25}, {pWidth, 80}};
// Without an engine entry the preset keeps Init's engine 0, the resonators.
constexpr Aenderung kWobble[] = {{pDecay, 500}, {pDrive, 10}, {pWobble, 70}, {pOtt, 50}};
constexpr Aenderung kTalking[] = {{pSpread, 0}, {pGlide, 40}, {pEngine, 2}, {pDecay, 150}, {pTone, 20},
                                  {pPunch, 40}, {pRate, 5}, {pWobble, -80}, {pWidth, 50}, {pOtt, 50}};
// Glide 0 lies below the 1 ms limit in koeffizienten, so the pitches jump to their targets.
constexpr Aenderung kArpGlitter[] = {{pNotes, 6}, {pColor, 2}, {pOctave, 1}, {pSpread, 2}, {pGlide, 0},
                                     {pDecay, 180}, {pTone, 30}, {pPartials, 5}, {pSplit, 150}, {pPunch, 40},
                                     {pRate, 2}, {pArp, 1}, {pDrift, 10}, {pWidth, 90}};
constexpr Aenderung kGated[] = {{pGlide, 0}, {pEngine, 1}, {pDecay, 250}, {pOdd, 30}, {pDrive, 8},
                                {pPunch, 60}, {pRate, 2}, {pArp, 5}, {pDrift, 10}, {pOtt, 40}};
constexpr Aenderung kWide[] = {{pNotes, 8}, {pColor, 3}, {pSpread, 2}, {pGlide, 300}, {pDecay, 2000},
                               {pTone, -30}, {pDrive, 4}, {pSplit, 100}, {pPunch, 20}, {pDrift, 40},
                               {pWidth, 100}, {pOtt, 20}};
constexpr Aenderung kTrack[] = {{pSource, 1}, {pNotes, 3}, {pColor, 0}, {pSpread, 0},
                                {pGlide, 30}, {pEngine, 1}, {pDrift, 10}, {pWidth, 50}};
constexpr Aenderung kShifted[] = {{pDecay, 600}, {pTone, 20}, {pPartials, 8}, {pDrive, 8}, {pPunch, 40},
                                  {pDrift, 0}, {pWidth, 70}, {pShift, 23}, {pOtt, 40}};
constexpr Aenderung kSub[] = {{pEngine, 1}, {pSplit, 160}, {pPunch, 80}, {pSub, 120}, {pMix, 70}};
// With one partial and detune left at 0, the resonator engine runs a single harmonic per voice and
// channel.
constexpr Aenderung kYoi[] = {{pNotes, 5}, {pOctave, -1}, {pGlide, 20}, {pDecay, 180}, {pPartials, 1},
                              {pDrive, 4}, {pPunch, 40}, {pRate, 2}, {pArp, 8}, {pDrift, 10},
                              {pOtt, 20}, {pFollow, 80}, {pVowel, 30}};
constexpr Aenderung kOffset[] = {{pNotes, 5}, {pGlide, 40}, {pDecay, 500}, {pTone, -20}, {pPartials, 3},
                                 {pPunch, 40}, {pRate, 1}, {pArp, 1}, {pDrift, 25}, {pWidth, 80},
                                 {pDetune, 50}, {pArpoffset, 2}};
constexpr Aenderung kFm9[] = {{pNotes, 5}, {pColor, 3}, {pGlide, 40}, {pEngine, 1}, {pDecay, 250},
                              {pDrift, 15}, {pFollow, 85}, {pTrackbands, 60}};
// A glide of 4000 ms covers about 32 / 192000 = 0.00017 of the remaining distance per update, so a
// chord change takes seconds to arrive.
constexpr Aenderung kSlow[] = {{pNotes, 6}, {pColor, 2}, {pGlide, 4000}, {pDecay, 3000}, {pTone, -20},
                               {pDrive, 3}, {pSplit, 100}, {pPunch, 20}, {pDrift, 40}, {pWidth, 100},
                               {pOtt, 25}, {pExcite, 10}, {pDetune, 40}};
constexpr Aenderung kExciter[] = {{pNotes, 5}, {pColor, 2}, {pGlide, 80}, {pEngine, 2}, {pDecay, 300},
                                  {pTone, 10}, {pDrive, 5}, {pPunch, 40}, {pDrift, 25}, {pWidth, 80},
                                  {pOtt, 50}, {pExcite, 40}, {pDetune, 30}};
// Engine 3 has no branch of its own in rechneEngine, which hands back the caller's snapAus value
// for it. The same holds for kSnapGlue.
constexpr Aenderung kSnapChoir[] = {{pNotes, 5}, {pGlide, 80}, {pEngine, 3}, {pDecay, 300},
                                    {pDrift, 15}, {pWidth, 70}, {pDetune, 12}};
constexpr Aenderung kSnapGlue[] = {{pColor, 2}, {pGlide, 120}, {pEngine, 3}, {pDecay, 500}, {pTone, 10},
                                   {pPartials, 8}, {pDrive, 8}, {pPunch, 60}, {pOtt, 40},
                                   {pExcite, 15}, {pDetune, 25}, {pSnap, 85}};

// The position here is the preset number. One entry too many fails to compile, but a missing one
// would silently leave a last row of zeros.
constexpr Reihe kWerte[kAnzahlPresets] = {
    init(), von(kNeon), von(kGlass), von(kHollow), von(kVocal), von(kWobble), von(kTalking),
    von(kArpGlitter), von(kGated), von(kWide), von(kTrack), von(kShifted), von(kSub), von(kYoi),
    von(kOffset), von(kFm9), von(kSlow), von(kExciter), von(kSnapChoir), von(kSnapGlue)};

} // namespace

// The data pointers lead into kWerte, which lives as long as the program, so nothing is copied or
// freed. The indices are written by hand: a swapped pair still compiles and gives a preset another
// one's values. A new preset needs its entry at the same position in both tables.
const qivtarn::PresetInfo kPresets[kAnzahlPresets] = {
    {"Init", "", nullptr, kWerte[0].data(), kPresetWerte},
    {"Neon Choir", "", nullptr, kWerte[1].data(), kPresetWerte},
    {"Glass Comb", "", nullptr, kWerte[2].data(), kPresetWerte},
    {"Hollow Square", "", nullptr, kWerte[3].data(), kPresetWerte},
    {"Vocal Stack", "", nullptr, kWerte[4].data(), kPresetWerte},
    {"Wobble Chords", "", nullptr, kWerte[5].data(), kPresetWerte},
    {"Talking Saw", "", nullptr, kWerte[6].data(), kPresetWerte},
    {"Arp Glitter", "", nullptr, kWerte[7].data(), kPresetWerte},
    {"Gated Pulse", "", nullptr, kWerte[8].data(), kPresetWerte},
    {"Wide Bloom", "", nullptr, kWerte[9].data(), kPresetWerte},
    {"Track Follow", "", nullptr, kWerte[10].data(), kPresetWerte},
    {"Shifted Metal", "", nullptr, kWerte[11].data(), kPresetWerte},
    {"Sub Keeper", "", nullptr, kWerte[12].data(), kPresetWerte},
    {"Yoi Converge", "", nullptr, kWerte[13].data(), kPresetWerte},
    {"Offset Choir", "", nullptr, kWerte[14].data(), kPresetWerte},
    {"Tracked Fm9", "", nullptr, kWerte[15].data(), kPresetWerte},
    {"Slow Bloom", "", nullptr, kWerte[16].data(), kPresetWerte},
    {"Exciter Choir", "", nullptr, kWerte[17].data(), kPresetWerte},
    {"Snap Choir", "", nullptr, kWerte[18].data(), kPresetWerte},
    {"Snap Glue", "", nullptr, kWerte[19].data(), kPresetWerte},
};

} // namespace tinctor
