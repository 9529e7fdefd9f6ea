// Trains the Tamberl sample classifier's forest on hits rendered with the
// Tamberl engine and on hits made by other means, and writes it as a C++
// source file.
//
//   tamberl_wald --schreibe src/dev_tamberl_wald.cpp   write the forest
//   tamberl_wald --pruefe src/dev_tamberl_wald.cpp     exit 1 when the file differs
//
// Every one of the 28 sound presets is drawn many times with its knobs and
// form moved about its values and with random velocity, seed, life, room,
// level, pan, lead and low noise; each hit is prepared as the folder scan
// prepares a file and measured with the scan's own features. The label is
// the preset's sample class. The hits of the workshop family
// (tamberl_fremd.h: filtered noise, swept sines, layered bursts, recording
// marks) join them with their own class. Three sets are held out and only
// measured, their confusion matrices printed: the engine's and the
// workshop's from other seeds, and the stranger family's, whose means the
// training never saw; a blind family's hits are only reported.
#include "TamberlEngine.h"
#include "TamberlPresets.h"
#include "dev_tamberl_klass.h"
#include "tamberl_fremd.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace kl = qivvst::tamberlklass;
namespace wald = qivvst::tamberlforest;

constexpr double kRate = 48000.0;
constexpr int kBlock = 1024;
constexpr int kLernenJeKlasse = 320;
constexpr int kPruefenJeKlasse = 110;
constexpr int kWerkstattJeKlasse = 240;
constexpr int kFremdJeKlasse = 60;
constexpr int kMerkmaleGenutzt = 18; // the length of the file says nothing about its class
constexpr int kTiefe = 10;
constexpr int kVersuchsMerkmale = 6;

// SplitMix64: the same numbers on every machine, unlike the standard
// library's distributions.
using Zufall = tamberlfremd::Zufall;

float klemme(double x) { return float(std::clamp(x, 0.0, 1.0)); }

struct Zug {
    int preset;
    tamberl::SlotParams slot;
    tamberl::Globals globals;
    float velocity, place;
    unsigned seed;
    int vorlauf;
    double rauschDb;
    std::uint64_t rauschSaat;
    double kuerzung; // seconds kept of a sound that rings that long
};

Zug ziehe(int preset, Zufall& z)
{
    int n = 0;
    const tamberl::Preset* p = tamberl::presets(n);
    Zug h {};
    h.preset = preset;
    h.slot = p[preset].slot;
    h.slot.tune = klemme(h.slot.tune + z.zwischen(-0.08, 0.08));
    h.slot.body = klemme(h.slot.body + z.zwischen(-0.1, 0.1));
    h.slot.hit = klemme(h.slot.hit + z.zwischen(-0.15, 0.15));
    h.slot.material = klemme(h.slot.material + z.zwischen(-0.1, 0.1));
    h.slot.snap = klemme(h.slot.snap + z.zwischen(-0.15, 0.15));
    h.slot.form = klemme(h.slot.form + z.zwischen(-0.15, 0.15));
    h.slot.gain *= float(std::pow(10.0, z.zwischen(-12.0, 6.0) / 20.0));
    h.slot.pan = float(z.zwischen(-1.0, 1.0));
    h.globals.space = z.gleich() < 0.5 ? 0.0f : float(z.zwischen(0.0, 0.3));
    h.globals.couple = 0.0f;
    h.globals.life = float(z.gleich());
    h.globals.noiseless = false;
    h.velocity = float(z.zwischen(0.25, 1.0));
    h.place = float(z.zwischen(0.3, 0.7));
    h.seed = unsigned(z.next() >> 32);
    h.vorlauf = int(z.unter(2001));
    h.rauschDb = z.zwischen(-80.0, -52.0);
    h.rauschSaat = z.next();
    h.kuerzung = z.zwischen(0.8, 1.95);
    return h;
}

// The hit as a mono file would hold it, ending once the sound and its room
// have died away. A sound still ringing at its drawn length (below 2 s) is
// faded out there, as a trimmed sample is: one that rings on past 2 s is a
// loop to the scan, which never asks the forest about it.
std::vector<float> rendere(tamberl::Engine& e, const Zug& h)
{
    e.reset();
    e.setGlobals(h.globals);
    e.setSlot(0, h.slot);
    for (int s = 1; s < 8; ++s) {
        tamberl::SlotParams still = h.slot;
        still.gain = 0.0f;
        still.coupleSend = 0.0f;
        e.setSlot(s, still);
    }
    e.trigger(0, h.vorlauf, h.velocity, h.place, h.seed, nullptr);
    const std::size_t grenze = std::size_t(h.vorlauf) + std::size_t(h.kuerzung * kRate);
    std::vector<float> mono;
    mono.reserve(grenze + kBlock);
    float l[kBlock], r[kBlock], spitze = 0.0f;
    int leise = 0;
    while (mono.size() < grenze) {
        e.process(l, r, kBlock);
        float block = 0.0f;
        for (int i = 0; i < kBlock; ++i) {
            const float v = 0.5f * (l[i] + r[i]);
            mono.push_back(v);
            block = std::max(block, std::fabs(v));
        }
        spitze = std::max(spitze, block);
        // The features look no further than the last 10 ms above 3 % of
        // the peak: 0.1 s below 1 % ends the file.
        leise = block < 0.01f * spitze ? leise + kBlock : 0;
        if (mono.size() > std::size_t(h.vorlauf + kBlock) && leise >= 4800) break;
    }
    if (mono.size() >= grenze) {
        const std::size_t blende = (grenze - std::size_t(h.vorlauf)) * 3 / 10;
        mono.resize(grenze);
        for (std::size_t i = 0; i < blende; ++i) mono[grenze - 1 - i] *= float(double(i) / double(blende));
    }
    Zufall z { h.rauschSaat };
    const double a = spitze * std::pow(10.0, h.rauschDb / 20.0);
    for (float& v : mono) v += float(a * (2.0 * z.gleich() - 1.0));
    return mono;
}

struct Satz {
    std::vector<std::array<double, kl::kMerkmale>> x;
    std::vector<int> y;
};

// Draws every hit first (one random stream), then renders them on a few
// threads; each result lands at its own index, so the set does not depend
// on the threads.
Satz baueSatz(std::uint64_t saat, int jeKlasse)
{
    int n = 0;
    const tamberl::Preset* p = tamberl::presets(n);
    int jeTyp[kl::kWaldKlassen] = {};
    for (int i = 0; i < n; ++i) ++jeTyp[kl::klangTyp(p[i].id)];
    Zufall z { saat };
    std::vector<Zug> zuege;
    for (int i = 0; i < n; ++i) {
        const int c = kl::klangTyp(p[i].id);
        const int anzahl = (jeKlasse + jeTyp[c] - 1) / jeTyp[c];
        for (int k = 0; k < anzahl; ++k) zuege.push_back(ziehe(i, z));
    }
    Satz s;
    s.x.resize(zuege.size());
    s.y.resize(zuege.size());
    const unsigned faeden = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> arbeiter;
    for (unsigned f = 0; f < faeden; ++f)
        arbeiter.emplace_back([&, f] {
            tamberl::Engine e;
            e.prepare(kRate, kBlock);
            for (std::size_t i = f; i < zuege.size(); i += faeden) {
                const std::vector<float> roh = rendere(e, zuege[i]);
                const std::vector<float> y = kl::bereite(roh.data(), roh.size());
                s.x[i] = kl::merkmale(y, kRate, 0);
                s.y[i] = kl::klangTyp(p[zuege[i].preset].id);
            }
        });
    for (std::thread& t : arbeiter) t.join();
    return s;
}

// Hits of a family without the engine, drawn one after another from one
// stream; a hit the scan would call a loop (longer than 2 s above 3 % of
// its peak) or silence is drawn again.
template <class Familie>
void fuegeHinzu(Satz& s, std::uint64_t saat, int jeKlasse, Familie schlag)
{
    Zufall z { saat };
    for (int c = 0; c < kl::kWaldKlassen; ++c)
        for (int k = 0; k < jeKlasse;) {
            const std::vector<float> roh = schlag(c, z);
            const std::vector<float> y = kl::bereite(roh.data(), roh.size());
            if (y.empty()) continue;
            const kl::Merkmale F = kl::merkmale(y, kRate, 0);
            if (F[15] > 2.0) continue;
            s.x.push_back(F);
            s.y.push_back(c);
            ++k;
        }
}

Satz werkstatt(std::uint64_t saat, int jeKlasse)
{
    Satz s;
    fuegeHinzu(s, saat, jeKlasse, tamberlfremd::werkstatt::schlag);
    return s;
}

Satz fremd(std::uint64_t saat, int jeKlasse)
{
    Satz s;
    fuegeHinzu(s, saat, jeKlasse, tamberlfremd::fremd::schlag);
    return s;
}

Satz blind(std::uint64_t saat, int jeKlasse)
{
    Satz s;
    fuegeHinzu(s, saat, jeKlasse, tamberlfremd::blind::schlag);
    return s;
}

// The decimal with the fewest digits in [a, b): every value up to a goes
// left, every value from b right, and a tiny change of the features in
// the last bits does not change the text.
double schwelleZwischen(double a, double b)
{
    const double mitte = a + (b - a) * 0.5;
    for (int stellen = 1; stellen <= 17; ++stellen) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.*e", stellen - 1, mitte);
        const double d = std::strtod(buf, nullptr);
        if (d >= a && d < b) return d;
    }
    return a;
}

int mehrheit(const int* zahl)
{
    int beste = 0;
    for (int c = 1; c < kl::kWaldKlassen; ++c)
        if (zahl[c] > zahl[beste]) beste = c;
    return beste;
}

struct Lerner {
    const Satz& satz;
    Zufall& z;
    std::vector<wald::Knoten> baum;

    void blatt(const int* zahl) { baum.push_back(wald::Knoten { -1, 0.0, std::int16_t(mehrheit(zahl)) }); }

    // Pre-order: the node, its left subtree, then its right subtree.
    void wachse(std::vector<std::size_t>& idx, int tiefe)
    {
        int zahl[kl::kWaldKlassen] = {};
        for (std::size_t i : idx) ++zahl[satz.y[i]];
        int vertreten = 0;
        for (int c : zahl) vertreten += c > 0;
        if (tiefe >= kTiefe || vertreten <= 1) return blatt(zahl);

        int merkmale[kMerkmaleGenutzt];
        for (int f = 0; f < kMerkmaleGenutzt; ++f) merkmale[f] = f;
        for (int k = 0; k < kMerkmaleGenutzt - 1; ++k) std::swap(merkmale[k], merkmale[k + z.unter(std::size_t(kMerkmaleGenutzt - k))]);

        const double N = double(idx.size());
        double besteGuete = 1e300, besteSchwelle = 0.0;
        int bestesMerkmal = -1;
        std::vector<std::pair<double, std::size_t>> werte(idx.size());
        // The drawn features first; only when none of them splits, the rest.
        for (int k = 0; k < kMerkmaleGenutzt; ++k) {
            if (k == kVersuchsMerkmale && bestesMerkmal >= 0) break;
            const int f = merkmale[k];
            for (std::size_t i = 0; i < idx.size(); ++i) werte[i] = { satz.x[idx[i]][std::size_t(f)], idx[i] };
            std::sort(werte.begin(), werte.end());
            int links[kl::kWaldKlassen] = {};
            for (std::size_t i = 0; i + 1 < werte.size(); ++i) {
                ++links[satz.y[werte[i].second]];
                if (!(werte[i].first < werte[i + 1].first)) continue;
                const double nl = double(i + 1), nr = N - nl;
                double gl = 0.0, gr = 0.0;
                for (int c = 0; c < kl::kWaldKlassen; ++c) {
                    const double a = links[c], b = zahl[c] - links[c];
                    gl += a * a;
                    gr += b * b;
                }
                // Weighted Gini impurity of the two sides, up to constants.
                const double guete = -(gl / nl + gr / nr);
                if (guete < besteGuete) {
                    besteGuete = guete;
                    bestesMerkmal = f;
                    besteSchwelle = schwelleZwischen(werte[i].first, werte[i + 1].first);
                }
            }
        }
        if (bestesMerkmal < 0) return blatt(zahl);

        std::vector<std::size_t> l, r;
        for (std::size_t i : idx) (satz.x[i][std::size_t(bestesMerkmal)] <= besteSchwelle ? l : r).push_back(i);
        const std::size_t hier = baum.size();
        baum.push_back(wald::Knoten { std::int16_t(bestesMerkmal), besteSchwelle, 0 });
        idx.clear();
        idx.shrink_to_fit();
        wachse(l, tiefe + 1);
        const std::size_t rechts = baum.size();
        if (rechts > 32767) throw std::runtime_error("a tree outgrew the int16 child index");
        baum[hier].kind = std::int16_t(rechts);
        wachse(r, tiefe + 1);
    }
};

struct Wald {
    std::vector<wald::Knoten> knoten;
    std::vector<std::int32_t> start;
};

Wald lerne(const Satz& s)
{
    Zufall z { 0x7A3B5E1D2C4F6A89ull };
    Wald w;
    for (int t = 0; t < wald::kBaeume; ++t) {
        std::vector<std::size_t> idx(s.y.size());
        for (std::size_t& i : idx) i = z.unter(s.y.size());
        Lerner l { s, z, {} };
        l.wachse(idx, 0);
        w.start.push_back(std::int32_t(w.knoten.size()));
        w.knoten.insert(w.knoten.end(), l.baum.begin(), l.baum.end());
    }
    w.start.push_back(std::int32_t(w.knoten.size()));
    return w;
}

std::string zahlText(double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string quelle(const Wald& w)
{
    std::ostringstream o;
    o << "// Written by tools/tamberl/tamberl_wald.cpp, which trains it on hits of the Tamberl\n"
         "// engine's sound presets and on hits made by other means; do not edit.\n"
         "#include \"dev_tamberl_klass.h\"\n\n"
         "namespace qivvst::tamberlforest {\n\n"
         "const Knoten kNodes[] = {\n";
    for (const wald::Knoten& k : w.knoten)
        o << "    { " << k.merkmal << ", " << zahlText(k.schwelle) << ", " << k.kind << " },\n";
    o << "};\n\nconst std::int32_t kStart[kBaeume + 1] = {";
    for (std::size_t i = 0; i < w.start.size(); ++i) o << (i % 10 ? " " : "\n    ") << w.start[i] << ",";
    o << "\n};\n\n} // namespace qivvst::tamberlforest\n";
    return o.str();
}

// A held-out set through the written table and the classifier's own vote;
// false when the forest misses `gesamtMin` overall or `klasseMin` in any class.
bool berichte(const char* name, const Wald& w, const Satz& pruef, double gesamtMin, double klasseMin)
{
    static const char* wort[kl::kWaldKlassen] = { "kick", "snare", "clap", "hat", "ohat", "cym", "tom", "perc", "shaker" };
    int matrix[kl::kWaldKlassen][kl::kWaldKlassen] = {};
    int richtig = 0;
    bool gut = true;
    for (std::size_t i = 0; i < pruef.y.size(); ++i) {
        const int c = wald::abstimmen(w.knoten.data(), w.start.data(), wald::kBaeume, pruef.x[i].data());
        ++matrix[pruef.y[i]][c];
        richtig += c == pruef.y[i];
    }
    std::printf("%s: %zu hits (rows: true class, columns: forest)\n%8s", name, pruef.y.size(), "");
    for (const char* c : wort) std::printf("%7s", c);
    std::printf("   correct\n");
    for (int r = 0; r < kl::kWaldKlassen; ++r) {
        int summe = 0;
        std::printf("%8s", wort[r]);
        for (int c = 0; c < kl::kWaldKlassen; ++c) {
            std::printf("%7d", matrix[r][c]);
            summe += matrix[r][c];
        }
        const double anteil = summe ? double(matrix[r][r]) / summe : 0.0;
        std::printf("   %5.1f %%\n", 100.0 * anteil);
        gut = gut && anteil >= klasseMin;
    }
    const double gesamt = double(richtig) / double(pruef.y.size());
    std::printf("overall %.1f %% (at least %.0f %% wanted, %.0f %% in every class)\n\n", 100.0 * gesamt,
                100.0 * gesamtMin, 100.0 * klasseMin);
    if (!(gut && gesamt >= gesamtMin))
        std::fprintf(stderr, "tamberl_wald: %s: the forest misses %.0f %% overall or %.0f %% in a class\n", name,
                     100.0 * gesamtMin, 100.0 * klasseMin);
    return gut && gesamt >= gesamtMin;
}

void beschreibe(const Wald& w, const Satz& lern)
{
    std::size_t groesste = 0, kleinste = SIZE_MAX;
    for (int t = 0; t < wald::kBaeume; ++t) {
        const std::size_t g = std::size_t(w.start[std::size_t(t + 1)] - w.start[std::size_t(t)]);
        groesste = std::max(groesste, g);
        kleinste = std::min(kleinste, g);
    }
    std::printf("trained on %zu hits; %zu nodes, trees of %zu to %zu nodes\n\n", lern.y.size(), w.knoten.size(),
                kleinste, groesste);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "--schreibe") != 0 && std::strcmp(argv[1], "--pruefe") != 0)) {
        std::cerr << "usage: tamberl_wald --schreibe|--pruefe dev_tamberl_wald.cpp\n";
        return 2;
    }
    try {
        Satz lern = baueSatz(0x5EED0137A11CE5ull, kLernenJeKlasse);
        const Satz werk = werkstatt(0x3E4C57A77ull, kWerkstattJeKlasse);
        lern.x.insert(lern.x.end(), werk.x.begin(), werk.x.end());
        lern.y.insert(lern.y.end(), werk.y.begin(), werk.y.end());
        const Satz pruef = baueSatz(0xC0FFEE0137B0B5ull, kPruefenJeKlasse);
        const Satz werkPruef = werkstatt(0x9A11E7B0A2Dull, kFremdJeKlasse);
        const Satz fremdPruef = fremd(0xF7E3D0C0FFEEull, kFremdJeKlasse);
        const Satz blindPruef = blind(0xB11D5EEDull, kFremdJeKlasse);
        Wald vorher;
        vorher.knoten.assign(wald::kNodes, wald::kNodes + wald::kStart[wald::kBaeume]);
        vorher.start.assign(wald::kStart, wald::kStart + wald::kBaeume + 1);
        berichte("stranger hits through the forest in the source tree", vorher, fremdPruef, 0.0, 0.0);
        berichte("blind hits through the forest in the source tree", vorher, blindPruef, 0.0, 0.0);
        const Wald w = lerne(lern);
        beschreibe(w, lern);
        bool gut = berichte("held-out engine hits", w, pruef, 0.9, 0.75);
        gut = berichte("held-out workshop hits", w, werkPruef, 0.9, 0.75) && gut;
        // Lower marks for sounds made by means the training never saw.
        gut = berichte("stranger hits (a family the training never saw)", w, fremdPruef, 0.8, 0.5) && gut;
        // Only shown: the family no one tuned anything against.
        berichte("blind hits (a third family, only reported)", w, blindPruef, 0.0, 0.0);
        const std::string text = quelle(w);
        if (std::strcmp(argv[1], "--schreibe") == 0) {
            std::ofstream f(argv[2], std::ios::binary);
            f << text;
            return f && gut ? 0 : 1;
        }
        std::ifstream f(argv[2], std::ios::binary);
        std::stringstream alt;
        alt << f.rdbuf();
        if (alt.str() != text) {
            std::cerr << argv[2] << " is not what the training writes: run tamberl_wald --schreibe\n";
            return 1;
        }
        std::cout << argv[2] << " is current\n";
        return gut ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "tamberl_wald: " << e.what() << "\n";
        return 1;
    }
}
