/*
 * Finds a sample's class by two independent routes. For names, nameType cuts a path at "/" and
 * sends the file name through toks and typAusTokens, then the folders around it from the nearest
 * outwards, until one gives a class. For sound, bereite cuts and scales the samples, merkmale
 * measures them with two baender frames and some measures in time, and abstimmen lets a table of
 * trees vote on the result. The places merkmale fills are the ones the trees' nodes index, so
 * their order is part of the table's format. Nothing is kept between calls; the static tables are
 * constant.
 */
#include "dev_tamberl_klass.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace qivvst {

namespace tamberlklass {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Adds a letter to the token (capitals lowered) and returns true; anything
// but a..z, ä, ö, ü and ß returns false and ends the token.
bool haengeAn(std::string& token, std::uint32_t cp)
{
    // Lowering comes before the tests, so the ranges below need only the small letters.
    if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    // Ä, Ö and Ü lie 0x20 below their small forms: 0xC4 + 0x20 = 0xE4.
    if (cp == 0xC4 || cp == 0xD6 || cp == 0xDC) cp += 0x20;
    if (cp >= 'a' && cp <= 'z') {
        token += char(cp);
        return true;
    }
    if (cp == 0xE4 || cp == 0xF6 || cp == 0xFC || cp == 0xDF) {
        // Written back as two UTF-8 bytes: ä is 0xE4, which gives 0xC0 | 3 = 0xC3 and 0x80 | 0x24
        // = 0xA4.
        token += char(0xC0 | (cp >> 6));
        token += char(0x80 | (cp & 0x3F));
        return true;
    }
    return false;
}

// A word in `ganz` must equal a token; one in `enthalten` may also stand inside a longer token. A
// short word belongs in `ganz`, since "tom" would otherwise be found in "custom".
struct Gruppe {
    std::vector<std::string> ganz, enthalten;
};

// The order carries meaning: entry k stands for class rt[k], and the search stops at the first
// group that hits. A group added or moved here needs the same change in rt.
const std::vector<Gruppe>& gruppen()
{
    static const std::vector<Gruppe> g = {
        { { "oh", "ohh", "ohat", "ohhat", "openhh", "openhat", "openhihat", "offen", "offene", "offenehihat" }, {} },
        { { "hh", "chh", "hat", "hats", "chat", "closedhat", "closedhh" }, { "hihat" } },
        { { "bd", "kck", "kik", "bassdr", "grossetrommel" }, { "kick", "bassdrum" } },
        { { "sd", "sn", "snr" }, { "snare", "schnarr" } },
        { { "cp", "clp" }, { "clap", "klatsch" } },
        { { "cym", "ride", "rides", "china", "splash", "becken" }, { "crash", "cymbal" } },
        { { "tom", "toms", "tomi", "tomtom", "lotom", "lowtom", "midtom", "hitom", "hightom", "floortom" }, {} },
        { { "shake", "egg", "cabasa", "rassel" }, { "shaker", "maraca" } },
        { { "perc", "percs", "conga", "congas", "bongo", "bongos", "rim", "rimshot", "cowbell", "clave", "claves",
            "tamb", "tambourine", "woodblock", "block", "agogo", "triangle", "timbale", "timbales", "guiro", "glocke",
            "bell", "bells", "tabla", "djembe", "cajon", "snap", "snaps", "stick", "sticks" },
          { "percussion" } },
    };
    return g;
}

bool einesVon(const std::string& t, std::initializer_list<const char*> woerter)
{
    for (const char* w : woerter)
        if (t == w) return true;
    return false;
}

// The separator decides whether a search can match across tokens: "hi" and "hat" joined with ""
// contain "hihat", joined with a space they do not.
std::string verbunden(const std::vector<std::string>& tokens, const char* zwischen)
{
    std::string s;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i) s += zwischen;
        s += tokens[i];
    }
    return s;
}

// In-place radix-2 transform, bit-reversed order first.
void fft(std::vector<std::complex<double>>& a)
{
    // Both loops rely on n being a power of two. With n = 0 or 1 neither does anything.
    const std::size_t n = a.size();
    // j follows i with its bits reversed, by adding 1 at the top bit and carrying downwards: for n
    // = 8, i = 1, 2, 3 gives j = 4, 2, 6.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Swapping only when i < j handles each pair once; the second visit would undo the first.
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins two spectra of length h into one of length L, so it needs the finished
    // results of the pass before. With k outside and s inside, one factor f serves all blocks.
    for (std::size_t L = 2; L <= n; L <<= 1) {
        const std::size_t h = L / 2;
        for (std::size_t k = 0; k < h; ++k) {
            const double w = 2.0 * kPi * double(k) / double(L);
            const std::complex<double> f(std::cos(w), -std::sin(w));
            for (std::size_t s = 0; s < n; s += L) {
                // Both values are copied before either place is overwritten.
                const std::complex<double> u = a[s + k], v = a[s + k + h] * f;
                a[s + k] = u + v;
                a[s + k + h] = u - v;
            }
        }
    }
}

} // namespace

// Reads the text as UTF-8, one character at a time. Whatever haengeAn refuses, such as a digit, a
// space or "_", ends the token and is dropped: "Kick_01 Öl" gives "kick" and "öl". A change of
// case does not split, so "OpenHat" becomes "openhat".
std::vector<std::string> toks(const std::string& text)
{
    std::vector<std::string> aus;
    std::string token;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        std::size_t laenge = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // A character cut off by the end of the text takes only the bytes that are left, which
        // keeps text[i + k] in range.
        laenge = std::min(laenge, n - i);
        std::uint32_t cp = b;
        if (laenge > 1) {
            static const unsigned char kopf[5] = { 0, 0xFF, 0x1F, 0x0F, 0x07 };
            // The mask removes the length bits of the first byte and each further byte adds six
            // bits: C3 B6 gives 3, then (3 << 6) | 0x36 = 0xF6, which is ö.
            cp = b & kopf[laenge];
            for (std::size_t k = 1; k < laenge; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += laenge;
        if (!haengeAn(token, cp)) {
            if (!token.empty()) aus.push_back(token);
            token.clear();
        }
    }
    if (!token.empty()) aus.push_back(token);
    return aus;
}

bool has(const std::string& text, const std::string& word) { return text.find(word) != std::string::npos; }

// The rules run in a fixed order and the first hit returns. Loop words lead, so "kick loop" is a
// loop and not a kick.
int typAusTokens(const std::vector<std::string>& t)
{
    for (const std::string& w : t)
        if (einesVon(w, { "loop", "loops", "bpm", "break", "breaks", "groove", "grooves", "fill", "fills", "riff",
                          "riffs", "melody", "melodie", "stem", "stems", "song", "songs" }))
            return kSchleife;
    // Must precede the groups: there "hat" alone would turn "open hat" into 3. Writing i + 1 <
    // size keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == "open" && einesVon(t[i + 1], { "hh", "hat", "hats", "hihat", "hihats" })) return 4;
    // Here "open" may stand anywhere in the name, so "hi hat open" gives 4 as well.
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == "hi" && einesVon(t[i + 1], { "hat", "hats" })) return has(verbunden(t, " "), "open") ? 4 : 3;
    // Neither "bass" nor "drum" is a group word by itself, so without this rule the pair would
    // find nothing.
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == "bass" && t[i + 1] == "drum") return 0;
    const std::vector<Gruppe>& g = gruppen();
    // Group order outranks word order: every token is tried against one group before the next
    // group is looked at, so "snare kick" gives 0.
    for (std::size_t k = 0; k < g.size(); ++k)
        for (const std::string& w : t) {
            for (const std::string& ganz : g[k].ganz)
                if (w == ganz) return rt[k];
            for (const std::string& teil : g[k].enthalten)
                if (has(w, teil)) return rt[k];
        }
    // Catches a hihat that only appears once the tokens are joined, such as "hi hatclosed". It
    // comes last so that a word of any group wins over it.
    if (has(verbunden(t, ""), "hihat")) return 3;
    return -1;
}

int nameType(const std::string& relPfad)
{
    std::vector<std::string> teile;
    std::size_t von = 0;
    for (;;) {
        // Empty parts are kept, so there is a last part even for an empty path. They yield no
        // tokens but still use up one of the folder steps below.
        const std::size_t bis = relPfad.find('/', von);
        teile.push_back(relPfad.substr(von, bis == std::string::npos ? std::string::npos : bis - von));
        if (bis == std::string::npos) break;
        von = bis + 1;
    }
    std::string name = teile.back();
    const std::size_t punkt = name.rfind('.');
    // An ending is cut only when it consists of letters and digits: "kick.wav" becomes "kick",
    // while "snare. soft" keeps all its words.
    if (punkt != std::string::npos && punkt + 1 < name.size()) {
        bool endung = true;
        for (std::size_t i = punkt + 1; i < name.size(); ++i) {
            const char c = name[i];
            endung = endung && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        }
        if (endung) name.resize(punkt);
    }
    int c = typAusTokens(toks(name));
    if (c >= 0) return c;
    const int ordner = int(teile.size()) - 1;
    // At most the three nearest folders are asked: for a/b/c/d/01.wav these are d, c and b. In
    // Snares/01.wav the name has no letters, so the folder gives 1.
    for (int k = ordner - 1; k >= 0 && k >= ordner - 3; --k) {
        c = typAusTokens(toks(teile[std::size_t(k)]));
        if (c >= 0) return c;
    }
    return -1;
}

Baender baender(const float* x, std::size_t laenge, double rate, std::int64_t start, int n)
{
    // A negative n would become a huge size without the clamp.
    std::vector<std::complex<double>> a(std::size_t(std::max(n, 0)));
    double S = 0.0;
    for (int i = 0; i < n; ++i) {
        const std::int64_t k = start + i;
        const double v = k >= 0 && std::uint64_t(k) < laenge ? double(x[k]) : 0.0;
        S += v * v;
        // A Hann window fades both ends to 0, which limits how far a tone spreads over the bins.
        // For n = 1 its divisor would be 0. S above takes the value before the window, so rms is
        // not lowered by it.
        const double fenster = n > 1 ? 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n - 1)) : 0.0;
        a[std::size_t(i)] = std::complex<double>(v * fenster, 0.0);
    }
    Baender b {};
    if (n <= 0) return b;
    b.rms = std::sqrt(S / double(n));
    fft(a);
    double band[5] = {}, T = 0.0, M = 0.0, L = 0.0, Q = 0.0;
    int c = 0;
    // Bin 0 is left out, so a constant offset changes no share. At 48000 Hz and n = 1024 the bins
    // are 46.875 Hz apart, which puts bins 1 to 3 in the lowest band.
    for (int k = 1; k < n / 2; ++k) {
        const double p = std::norm(a[std::size_t(k)]);
        const double f = double(k) * rate / double(n);
        band[f < 150.0 ? 0 : f < 500.0 ? 1 : f < 3000.0 ? 2 : f < 8000.0 ? 3 : 4] += p;
        T += p;
        M += f * p;
        if (f >= 500.0 && f < 12000.0) {
            // The small addend keeps the logarithm finite for an empty bin.
            L += std::log(p + 1e-12);
            Q += p;
            ++c;
        }
    }
    if (T > 0.0) {
        for (int i = 0; i < 5; ++i) b.anteil[i] = band[i] / T;
        b.schwerpunkt = M / T;
    }
    // Geometric mean over arithmetic mean: powers 1 and 4 give 2 / 2.5 = 0.8. Near 1 means noise,
    // near 0 a tone. Q > 0 implies c > 0, so neither division meets a zero.
    b.flachheit = Q > 0.0 ? std::exp(L / c) / (Q / c) : 0.0;
    return b;
}

Merkmale merkmale(const float* x, std::size_t laenge, double rate, std::int64_t start)
{
    Merkmale F {};
    // The second frame starts 50 ms later: at 48000 Hz frame A covers samples 0 to 1023 from
    // `start` and B 2400 to 4447.
    const std::int64_t d = std::llround(0.05 * rate);
    const Baender A = baender(x, laenge, rate, start, 1024);
    const Baender B = baender(x, laenge, rate, start + d, 2048);
    for (int i = 0; i < 5; ++i) {
        F[std::size_t(i)] = A.anteil[i];
        F[std::size_t(7 + i)] = B.anteil[i];
    }
    F[5] = A.schwerpunkt;
    F[6] = A.flachheit;
    F[12] = B.schwerpunkt;
    F[13] = B.flachheit;
    // Level change from A to B in dB. The addend keeps division and logarithm finite in silence;
    // two silent frames give 0.
    F[14] = 20.0 * std::log10((B.rms + 0.000001) / (0.000001 + A.rms));

    // Outside the data counts as silence.
    auto wert = [&](std::int64_t i) { return i >= 0 && std::uint64_t(i) < laenge ? x[i] : 0.0f; };
    const std::int64_t m = std::int64_t(laenge) - start;
    const std::int64_t e = std::llround(0.01 * rate);
    // Only whole 10 ms blocks count; a remainder is not measured.
    const std::int64_t K = e >= 1 ? m / e : 0;
    if (e >= 1 && K >= 1) {
        std::vector<double> p(std::size_t(K), 0.0);
        double P = 0.0;
        for (std::int64_t k = 0; k < K; ++k) {
            double spitze = 0.0;
            for (std::int64_t i = start + k * e; i < start + k * e + e; ++i)
                spitze = std::max(spitze, std::fabs(double(wert(i))));
            p[std::size_t(k)] = spitze;
            P = std::max(P, spitze);
        }
        // Block peaks 1, 0.5, 0.05, 0.2, 0.01 show the two measures: block 3 is the last above 3
        // %, so F[15] = 0.04, while block 2 is the first below 10 %, so F[16] = 0.02 despite the
        // later rise.
        std::int64_t letzter = 0;
        for (std::int64_t k = 0; k < K; ++k)
            if (p[std::size_t(k)] > 0.03 * P) letzter = k;
        F[15] = double(letzter + 1) * 0.01;
        // Stays K when no block after the first falls below 10 %.
        std::int64_t u = K;
        for (std::int64_t k = 1; k < K; ++k)
            if (p[std::size_t(k)] < 0.1 * P) {
                u = k;
                break;
            }
        if (K == 1) u = 1;
        F[16] = double(u) * 0.01;
    } else {
        F[15] = 0.01;
        F[16] = 0.0;
    }

    // The share of neighbouring pairs that change sign, over at most 1024 pairs; zero counts as
    // positive. With fewer than two samples F[17] keeps its 0.
    if (m - 1 > 0) {
        const std::int64_t w = std::min<std::int64_t>(m - 1, 1024);
        std::int64_t wechsel = 0;
        for (std::int64_t k = 0; k < w; ++k)
            if ((wert(start + k) < 0.0f) != (wert(start + k + 1) < 0.0f)) ++wechsel;
        F[17] = double(wechsel) / double(w);
    }
    F[18] = double(m) / rate;
    return F;
}

std::vector<float> bereite(const float* x, std::size_t laenge)
{
    // Peak and onset are sought in this part only, so a louder moment later does not affect the
    // scale.
    const std::size_t m = std::min(laenge, kAnalyseMax);
    float P = 0.0f;
    for (std::size_t i = 0; i < m; ++i) P = std::max(P, std::fabs(x[i]));
    if (m == 0 || double(P) < 0.00001) return {};
    std::size_t j = 0;
    while (j < m && !(std::fabs(x[j]) > 0.005f * P)) ++j;
    if (j == m) j = 0;
    const double faktor = 1.0 / double(P);
    std::vector<float> y(m - j);
    for (std::size_t i = j; i < m; ++i) y[i - j] = float(double(x[i]) * faktor);
    return y;
}

// Tests for parts of the id, so order matters: "ohat" also contains "hat" and must be tried first.
// Capitals are not lowered here, and an id without a known part gives 7.
int klangTyp(const std::string& id)
{
    if (has(id, "ohat") || has(id, "hat_offen")) return 4;
    if (has(id, "hat")) return 3;
    if (has(id, "kick")) return 0;
    if (has(id, "snare")) return 1;
    if (has(id, "clap")) return 2;
    if (has(id, "ride") || has(id, "becken")) return 5;
    if (has(id, "shaker")) return 8;
    if (has(id, "tom") || has(id, "membran") || has(id, "floeten") || has(id, "holz")) return 6;
    return 7;
}

} // namespace tamberlklass

namespace tamberlforest {

// `start` needs baeume + 1 entries, since the size of tree t is the distance to the next start,
// and F needs kMerkmale values.
int abstimmen(const Knoten* knoten, const std::int32_t* start, int baeume, const double* F)
{
    int stimmen[tamberlklass::kWaldKlassen] = {};
    for (int t = 0; t < baeume; ++t) {
        const Knoten* baum = knoten + start[t];
        const std::int32_t groesse = start[t + 1] - start[t];
        // Node numbers count from the tree's own first node. Since an intact walk meets no node
        // twice, the step limit ends only a walk that goes in circles.
        std::int32_t i = 0;
        // A broken table ends the tree's walk without a vote rather than
        // reading past it.
        for (int schritt = 0; i >= 0 && i < groesse && schritt <= groesse; ++schritt) {
            const Knoten& k = baum[i];
            if (k.merkmal < 0) {
                // The class is checked before it is used as an index, so a leaf outside 0..8 casts
                // no vote.
                if (k.kind >= 0 && k.kind < tamberlklass::kWaldKlassen) ++stimmen[k.kind];
                break;
            }
            if (k.merkmal >= tamberlklass::kMerkmale) break;
            const double v = F[k.merkmal];
            i = v <= k.schwelle ? i + 1 : k.kind; // NaN compares false: right
        }
    }
    // Without a single vote the result is 0.
    int beste = 0;
    for (int c = 1; c < tamberlklass::kWaldKlassen; ++c)
        if (stimmen[c] > stimmen[beste]) beste = c;
    return beste;
}

} // namespace tamberlforest

} // namespace qivvst
