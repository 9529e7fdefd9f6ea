// Every Ombrel preset sounds as it did before the kernel's tick got cheaper:
// each preset's rows written into today's kernel and into the kept earlier
// one, all voices played and released, agree within -120 dB of the signal,
// sample by sample; so do a table of harder settings.
#include "OmbrelTabellen.h"
#include "gen/OmbrelKern.h"
#include "vorher/OmbrelKernVorher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ob = qivtarn::obgen;
namespace ov = qivtarn::obvorher;

namespace {

// The earlier kernel has the same inputs at the same places; a value is
// written to both through today's member.
struct Paar {
    std::unique_ptr<ob::Kern> neu = std::make_unique<ob::Kern>();
    std::unique_ptr<ov::Kern> alt = std::make_unique<ov::Kern>();
    void setze(double ob::Kern::*glied, double wert)
    {
        neu.get()->*glied = wert;
        const auto versatz = reinterpret_cast<const char*>(&(neu.get()->*glied)) - reinterpret_cast<const char*>(neu.get());
        std::memcpy(reinterpret_cast<char*>(alt.get()) + versatz, &wert, sizeof wert);
    }
};

// Largest difference over both channels against the peak, in dB; the peak
// goes to `spitze`.
double rendereUndVergleiche(Paar& p, int ticks, const std::function<void(Paar&, int)>& schritt, double& spitze)
{
    double d = 0;
    spitze = 0;
    double a[5], b[5];
    for (int t = 0; t < ticks; ++t) {
        schritt(p, t);
        const double in = t % 480 < 240 ? 0.3 : -0.3; // a square wave at 100 Hz for the input path
        p.neu->tick(in, -in, a);
        p.alt->tick(in, -in, b);
        for (int c = 0; c < 2; ++c) {
            d = std::max(d, std::fabs(a[c] - b[c]));
            spitze = std::max(spitze, std::fabs(b[c]));
        }
    }
    if (d == 0) return -400;
    return spitze > 0 ? 20 * std::log10(d / spitze) : 400;
}

// Every voice opened (the tones as two held keys), then released.
void spielen(Paar& p, int t, int loslassen)
{
    double ob::Kern::*const tore[8] = {&ob::Kern::gate1, &ob::Kern::gate2, &ob::Kern::gate3, &ob::Kern::gate4,
                                       &ob::Kern::gate5, &ob::Kern::gate6, &ob::Kern::gate7, &ob::Kern::gate8};
    if (t == 0) {
        for (auto g : tore) p.setze(g, 1);
        p.setze(&ob::Kern::vf7, 220);
        p.setze(&ob::Kern::vf8, 330);
        p.setze(&ob::Kern::onc7, 1);
        p.setze(&ob::Kern::onc8, 1);
    }
    if (t == loslassen)
        for (auto g : tore) p.setze(g, 0);
}

} // namespace

TEST(OmbrelVergleich, JedesPresetWieVorher)
{
    namespace om = qivtarn::ombrel;
    for (int i = 0; i < om::kAnzahlPresets; ++i) {
        Paar p;
        // rows a preset leaves alone keep their starting value
        const auto& pr = om::kPresets[i];
        for (const om::KernGlied& g : om::kKernGlieder)
            p.setze(g.glied, g.zeile < pr.anzahl ? pr.werte[g.zeile] : om::kParam[g.zeile].kopf.start);
        double spitze = 0;
        const double db = rendereUndVergleiche(p, 9600, [](Paar& q, int t) { spielen(q, t, 7200); }, spitze);
        EXPECT_GT(spitze, 1e-4) << om::kPresets[i].name;
        EXPECT_LE(db, -120.0) << om::kPresets[i].name;
    }
}

namespace {

struct Fall {
    const char* name;
    std::vector<std::pair<double ob::Kern::*, double>> werte;
};

std::vector<Fall> harteFaelle()
{
    return {
        {"defaults", {}},
        {"Halo and Vault, drift 1, tone FM",
         {{&ob::Kern::fxl, 1}, {&ob::Kern::fxr, 2}, {&ob::Kern::drift, 1}, {&ob::Kern::t1fm, 0.5}, {&ob::Kern::t2fm, 0.5}}},
        {"Glimmer and Ascend", {{&ob::Kern::fxl, 13}, {&ob::Kern::fxr, 14}}},
        {"glide, vibrato, loop envelope, sync, cross-mod",
         {{&ob::Kern::tglide, 0.3}, {&ob::Kern::kvd, 0.5}, {&ob::Kern::kvp, 0.3}, {&ob::Kern::tloop, 1},
          {&ob::Kern::tsync, 1}, {&ob::Kern::txmod, 0.5}, {&ob::Kern::tfmmode, 0}, {&ob::Kern::t1fm, 0.4}}},
        {"buzz FM and rate mod, noise, sub",
         {{&ob::Kern::b1fm, 1}, {&ob::Kern::b2fm, 1}, {&ob::Kern::b1rr, 1}, {&ob::Kern::bnoi, 0.3}, {&ob::Kern::tsub, 0.5},
          {&ob::Kern::m1src, 2}, {&ob::Kern::m1dst, 12}, {&ob::Kern::m1amt, 0.7}}},
        {"input through preamp and follower, drive, moving filters",
         {{&ob::Kern::xlev, 0.5}, {&ob::Kern::plev, 0.6}, {&ob::Kern::ppan, 0.3}, {&ob::Kern::drgain, 0.8},
          {&ob::Kern::m2src, 3}, {&ob::Kern::m2dst, 4}, {&ob::Kern::m2amt, 0.5}, {&ob::Kern::m3src, 25},
          {&ob::Kern::m3dst, 14}, {&ob::Kern::m3amt, 0.4}, {&ob::Kern::flink, 1}}},
        {"swarm mods off, sag, every wave",
         {{&ob::Kern::s1mo, 0}, {&ob::Kern::s2mo, 5}, {&ob::Kern::s3sag, 0.9}, {&ob::Kern::s1wave, 1},
          {&ob::Kern::s2wave, 2}, {&ob::Kern::s3wave, 3}, {&ob::Kern::t1wave, 3}, {&ob::Kern::t2wave, 4},
          {&ob::Kern::b1wave, 3}, {&ob::Kern::b2wave, 1}}},
    };
}

} // namespace

TEST(OmbrelVergleich, HarteEinstellungenWieVorher)
{
    for (const Fall& f : harteFaelle()) {
        Paar p;
        for (const auto& [glied, wert] : f.werte) p.setze(glied, wert);
        double spitze = 0;
        const double db = rendereUndVergleiche(p, 48000, [](Paar& q, int t) { spielen(q, t, 36000); }, spitze);
        EXPECT_GT(spitze, 1e-4) << f.name;
        EXPECT_LE(db, -120.0) << f.name;
    }
}

// Closed and released voices are not formed, yet sound as if they had run
// all along: buzz voices and tones that reopen after falling silent, and the
// noise, whose draws share one sequence with the closed swarms' drift.
TEST(OmbrelVergleich, GeschlosseneStimmenOeffnenWieDurchgelaufen)
{
    using Werte = std::vector<std::pair<double ob::Kern::*, double>>;
    const Werte kurz = {{&ob::Kern::s1hold, 0}, {&ob::Kern::brel, 5}, {&ob::Kern::b2rel, 5}, {&ob::Kern::trel, 5},
                        {&ob::Kern::t2rel, 5}, {&ob::Kern::drift, 1}};
    const std::vector<std::pair<const char*, Werte>> faelle = {
        {"saw tones, pulse buzz", {}},
        {"morph and sine-morph tones with sub, saw and triangle buzz",
         {{&ob::Kern::t1wave, 3}, {&ob::Kern::t2wave, 4}, {&ob::Kern::tsub, 0.5}, {&ob::Kern::b1wave, 1},
          {&ob::Kern::b2wave, 2}}},
        {"noisy buzz beside closed swarms", {{&ob::Kern::bnoi, 0.5}, {&ob::Kern::b2noi, 0.7}}},
    };
    for (const bool basis : {false, true}) {
        for (const auto& [name, werte] : faelle) {
            Paar p;
            if (basis) p.neu->ausfuehren = ob::Kern::basis();
            for (const auto& [glied, wert] : kurz) p.setze(glied, wert);
            for (const auto& [glied, wert] : werte) p.setze(glied, wert);
            double ob::Kern::*const tore[4] = {&ob::Kern::gate5, &ob::Kern::gate6, &ob::Kern::gate7, &ob::Kern::gate8};
            double spitze = 0;
            const double db = rendereUndVergleiche(
                p, 24000,
                [&](Paar& q, int t) {
                    if (t == 0) {
                        q.setze(&ob::Kern::vf7, 220);
                        q.setze(&ob::Kern::vf8, 330);
                    }
                    // open, closed long enough to fall silent, open again
                    if (t == 0 || t == 12000)
                        for (auto g : tore) q.setze(g, 1);
                    if (t == 4800 || t == 20000)
                        for (auto g : tore) q.setze(g, 0);
                    if (t == 12000) {
                        q.setze(&ob::Kern::onc7, 2);
                        q.setze(&ob::Kern::onc8, 2);
                    }
                },
                spitze);
            EXPECT_GT(spitze, 1e-4) << name << (basis ? " (baseline)" : "");
            EXPECT_LE(db, -120.0) << name << (basis ? " (baseline)" : "");
            EXPECT_EQ(p.neu->zufall, p.alt->zufall) << name << (basis ? " (baseline)" : "");
        }
    }
}

// The baseline tick and the one for this CPU's vector instructions (where a
// CPU has just the baseline, both are it).
TEST(OmbrelVergleich, BasisUndVektorKlingenGleich)
{
    for (const Fall& f : harteFaelle()) {
        auto vektor = std::make_unique<ob::Kern>();
        auto basis = std::make_unique<ob::Kern>();
        basis->ausfuehren = ob::Kern::basis();
        for (const auto& [glied, wert] : f.werte) vektor.get()->*glied = basis.get()->*glied = wert;
        double d = 0, e = 0, a[5], b[5];
        for (int t = 0; t < 24000; ++t) {
            if (t == 0)
                for (ob::Kern* k : {vektor.get(), basis.get()}) {
                    k->gate1 = k->gate2 = k->gate3 = k->gate4 = k->gate5 = k->gate6 = k->gate7 = k->gate8 = 1;
                    k->vf7 = 220;
                    k->vf8 = 330;
                    k->onc7 = k->onc8 = 1;
                }
            const double in = t % 480 < 240 ? 0.3 : -0.3;
            vektor->tick(in, -in, a);
            basis->tick(in, -in, b);
            for (int c = 0; c < 2; ++c) {
                d += (a[c] - b[c]) * (a[c] - b[c]);
                e += b[c] * b[c];
            }
        }
        ASSERT_GT(e, 0.0) << f.name;
        EXPECT_LE(d == 0 ? -400 : 10 * std::log10(d / e), -140.0) << f.name;
    }
}

// Every preset's render against a kept copy of its output, in the baseline
// and the chosen tick: every 120th frame of both channels, then the last 64
// frames. QIV_ABGLEICH_SCHREIBE=1 writes the copy again after an intended
// change of sound.
TEST(OmbrelVergleich, JedesPresetWieDieKopie)
{
    namespace om = qivtarn::ombrel;
    constexpr int kTicks = 9600, kRoh = 64;
    auto rendere = [&](int i, bool basis) {
        auto k = std::make_unique<ob::Kern>();
        if (basis) k->ausfuehren = ob::Kern::basis();
        const auto& pr = om::kPresets[i];
        for (const om::KernGlied& g : om::kKernGlieder)
            k.get()->*g.glied = g.zeile < pr.anzahl ? pr.werte[g.zeile] : om::kParam[g.zeile].kopf.start;
        std::vector<float> aus;
        double o[5];
        for (int t = 0; t < kTicks; ++t) {
            if (t == 0) {
                k->gate1 = k->gate2 = k->gate3 = k->gate4 = k->gate5 = k->gate6 = k->gate7 = k->gate8 = 1;
                k->vf7 = 220;
                k->vf8 = 330;
                k->onc7 = k->onc8 = 1;
            }
            if (t == 7200) k->gate1 = k->gate2 = k->gate3 = k->gate4 = k->gate5 = k->gate6 = k->gate7 = k->gate8 = 0;
            const double in = t % 480 < 240 ? 0.3 : -0.3;
            k->tick(in, -in, o);
            if (t % 120 == 0 || t >= kTicks - kRoh) aus.insert(aus.end(), {float(o[0]), float(o[1])});
        }
        return aus;
    };
    std::vector<std::vector<float>> neu;
    for (int i = 0; i < om::kAnzahlPresets; ++i) neu.push_back(rendere(i, false));
    const std::string datei = QIV_ABGLEICH_DATEI;
    if (std::getenv("QIV_ABGLEICH_SCHREIBE")) {
        FILE* d = std::fopen(datei.c_str(), "wb");
        ASSERT_NE(d, nullptr);
        for (const auto& v : neu) std::fwrite(v.data(), sizeof(float), v.size(), d);
        std::fclose(d);
        GTEST_SKIP() << "written " << datei;
    }
    FILE* d = std::fopen(datei.c_str(), "rb");
    ASSERT_NE(d, nullptr) << datei;
    auto abstand = [](const std::vector<float>& a, const std::vector<float>& b) {
        double dd = 0, p = 0;
        for (size_t j = 0; j < a.size(); ++j) {
            dd = std::max(dd, double(std::fabs(a[j] - b[j])));
            p = std::max(p, double(std::fabs(b[j])));
        }
        return dd == 0 ? -400.0 : p > 0 ? 20 * std::log10(dd / p) : 400.0;
    };
    for (int i = 0; i < om::kAnzahlPresets; ++i) {
        std::vector<float> alt(neu[size_t(i)].size());
        ASSERT_EQ(std::fread(alt.data(), sizeof(float), alt.size(), d), alt.size()) << datei;
        EXPECT_GT(*std::max_element(alt.begin(), alt.end()), 1e-4f) << om::kPresets[i].name;
        EXPECT_LE(abstand(neu[size_t(i)], alt), -120.0) << om::kPresets[i].name;
        EXPECT_LE(abstand(rendere(i, true), alt), -120.0) << om::kPresets[i].name << " (baseline)";
    }
    std::fclose(d);
}
