// Tamberl's sample classes: from the words of a sample's name and folders,
// else from 19 features of its sound and a forest of 25 trees. Pure
// functions without JUCE; any thread may call them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qivvst {

namespace tamberlklass {

// 0 kick, 1 snare, 2 clap, 3 hat, 4 ohat, 5 cym, 6 tom, 7 perc, 8 shaker,
// 9 unknown (not classified yet), 10 loop (also long sounds, unusable files).
constexpr int kKlassen = 11;
constexpr int kWaldKlassen = 9;
constexpr int kUnbekannt = 9;
constexpr int kSchleife = 10;

// Search order of the word groups: the class each group gives.
constexpr int rt[9] = { 4, 3, 0, 1, 2, 5, 6, 8, 7 };

std::vector<std::string> toks(const std::string& text);
bool has(const std::string& text, const std::string& word);
// A class 0..10, or -1 when no rule applies.
int typAusTokens(const std::vector<std::string>& tokens);
// A class for a path relative to a sample folder ("/" between parts), or -1.
int nameType(const std::string& relPfad);

struct Baender {
    double anteil[5]; // power shares: <150, <500, <3000, <8000 Hz, above
    double schwerpunkt;
    double flachheit;
    double rms;
};

// One frame of n samples (a power of two) from `start`; outside the data
// counts as 0.
Baender baender(const float* x, std::size_t laenge, double rate, std::int64_t start, int n);

constexpr int kMerkmale = 19;
using Merkmale = std::array<double, kMerkmale>;
Merkmale merkmale(const float* x, std::size_t laenge, double rate, std::int64_t start);
inline Merkmale merkmale(const std::vector<float>& x, double rate, std::int64_t start)
{
    return merkmale(x.data(), x.size(), rate, start);
}

// The audio the features are meant for: the first 5.9 s, cut at the onset
// (0.5 % of the peak) and normalised to peak 1. Empty when there is nothing
// or the peak is below 0.00001.
constexpr std::size_t kAnalyseMax = 283200;
std::vector<float> bereite(const float* x, std::size_t laenge);

// The class 0..8 of a sound preset id.
int klangTyp(const std::string& id);

} // namespace tamberlklass

namespace tamberlforest {

// A split tests F[merkmal] <= schwelle: the left child is the next node,
// the right one `kind` nodes from the tree's first. A leaf has merkmal -1
// and its class in `kind`.
struct Knoten {
    std::int16_t merkmal;
    double schwelle;
    std::int16_t kind;
};

constexpr int kBaeume = 25;
extern const Knoten kNodes[];
extern const std::int32_t kStart[kBaeume + 1];

// The vote of `baeume` trees of a table; ties go to the lowest class. A
// value that is not a number goes to the right child.
int abstimmen(const Knoten* knoten, const std::int32_t* start, int baeume, const double* F);
// The vote of the built-in forest.
inline int klasse(const tamberlklass::Merkmale& F) { return abstimmen(kNodes, kStart, kBaeume, F.data()); }

} // namespace tamberlforest

} // namespace qivvst
