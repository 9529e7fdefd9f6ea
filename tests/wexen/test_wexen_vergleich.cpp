// The Wexen model sounds as it did before its band-pass loop got cheaper:
// its defaults and a table of parameter points, rendered by today's model and
// by the kept earlier one, agree within -120 dB of the signal, sample by
// sample; the baseline loop and the one for this CPU's vector instructions
// agree within -140 dB.
#include "Modell.h"
#include "BahnenMathe.h"
#include "vorher/WexenFaustVorher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wf = qivtarn::wexen_faust;
namespace wv = qivtarn::wexen_vorher;

namespace {

// Zone values of one point; both models take the same.
struct Punkt {
    const char* name;
    std::function<void(float* const* zonen)> setze; // zonen in the order of `zonenVon`
};

template <class M>
std::vector<float*> zonenVon(M& m)
{
    return {&m.fBandpassF, &m.fBandpassG,  &m.fBandpassQ,    &m.fDamping,    &m.fForcing,
            &m.fFrequency, &m.fInteraction, &m.fSmooth,      &m.fExtGain,    &m.fExtInEnable,
            &m.fExtMode,   &m.fMidiImpulse, &m.fSpaceAmount, &m.fSpaceEnable, &m.fFilter[0],
            &m.fFilter[1], &m.fFilter[2],  &m.fFilter[3],    &m.fFilter[4],  &m.fFilter[5],
            &m.fFilter[6], &m.fFilter[7]};
}
enum { F, G, Q, DAMP, FORC, FREQ, INTER, SMOOTH, EXTG, EXTAN, EXTMODE, IMPULS, RAUM, RAUMAN, FILTER0 };

// Renders 0.5 s in 128-frame calls with a noise input and an impulse every
// 0.1 s, the point's zones set after init.
template <class M>
std::vector<float> rendere(M& m, const Punkt& p)
{
    auto z = zonenVon(m);
    p.setze(z.data());
    wxtest::OhneDenormale ftz;
    std::vector<float> aus;
    float inL[128], inR[128], l[128], r[128];
    float* ein[2] = {inL, inR};
    float* au[2] = {l, r};
    uint32_t s = 7;
    const float impuls = *z[IMPULS];
    for (int b = 0; b < 24000 / 128; ++b) {
        for (int i = 0; i < 128; ++i) {
            s = s * 1664525u + 1013904223u;
            inL[i] = float(int32_t(s)) / 2147483648.0f * 0.3f;
            inR[i] = -inL[i];
        }
        *z[IMPULS] = b % 37 == 0 ? std::max(impuls, 1.0f) : impuls;
        m.compute(128, ein, au);
        aus.insert(aus.end(), l, l + 128);
        aus.insert(aus.end(), r, r + 128);
    }
    return aus;
}

std::vector<Punkt> punkte()
{
    return {
        {"defaults", [](float* const*) {}},
        {"space on, filters spread",
         [](float* const* z) {
             *z[RAUMAN] = 1;
             *z[RAUM] = 0.7f;
             for (int k = 0; k < 8; ++k) *z[FILTER0 + k] = float(1 + 2 * k);
         }},
        {"external input, stereo, strong coupling",
         [](float* const* z) {
             *z[EXTAN] = 1;
             *z[EXTG] = 3;
             *z[INTER] = 1;
             *z[DAMP] = 0.9f;
         }},
        {"external input, mono, narrow band, low frequency",
         [](float* const* z) {
             *z[EXTAN] = 1;
             *z[EXTMODE] = 1;
             *z[Q] = 200;
             *z[F] = -0.8f;
             *z[FREQ] = 20;
         }},
        {"wide band, high drive, no forcing, fast smoothing",
         [](float* const* z) {
             *z[Q] = 0.3f;
             *z[G] = 1.9f;
             *z[F] = 0.9f;
             *z[FORC] = 0;
             *z[SMOOTH] = 0.01f;
             *z[IMPULS] = 0.5f;
         }},
    };
}

double abstandDb(const std::vector<float>& a, const std::vector<float>& b)
{
    double d = 0, p = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        d = std::max(d, double(std::fabs(a[i] - b[i])));
        p = std::max(p, double(std::fabs(b[i])));
    }
    if (d == 0) return -400;
    return p > 0 ? 20 * std::log10(d / p) : 400;
}

} // namespace

TEST(WexenVergleich, PunkteWieVorher)
{
    for (const Punkt& p : punkte())
        for (bool basis : {false, true}) {
            auto neu = wxtest::neuesModell();
            auto alt = std::make_unique<wv::CoupledCSG>();
            alt->init(48000);
            if (basis) neu->rechnung = wf::CoupledCSG::basis();
            const auto a = rendere(*neu, p), b = rendere(*alt, p);
            EXPECT_GT(*std::max_element(b.begin(), b.end()), 1e-4f) << p.name;
            EXPECT_LE(abstandDb(a, b), -120.0) << p.name << (basis ? " (baseline)" : "");
        }
}

namespace {

// Every 16th value of a render, then its last 1024 values as they are.
std::vector<float> auszug(const std::vector<float>& a)
{
    std::vector<float> aus;
    for (size_t i = 0; i < a.size(); i += 16) aus.push_back(a[i]);
    aus.insert(aus.end(), a.end() - 1024, a.end());
    return aus;
}

} // namespace

// Each point's render against a kept copy of its output, in the baseline and
// the chosen loop. QIV_ABGLEICH_SCHREIBE=1 writes the copy again after an
// intended change of sound.
TEST(WexenVergleich, PunkteWieDieKopie)
{
    std::vector<std::vector<float>> neu;
    for (const Punkt& p : punkte()) {
        auto m = wxtest::neuesModell();
        neu.push_back(auszug(rendere(*m, p)));
    }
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
    std::vector<std::vector<float>> alt;
    for (const auto& v : neu) {
        alt.emplace_back(v.size());
        ASSERT_EQ(std::fread(alt.back().data(), sizeof(float), v.size(), d), v.size()) << datei;
    }
    std::fclose(d);
    const auto pu = punkte();
    for (size_t i = 0; i < pu.size(); ++i) {
        EXPECT_LE(abstandDb(neu[i], alt[i]), -120.0) << pu[i].name;
        auto m = wxtest::neuesModell();
        m->rechnung = wf::CoupledCSG::basis();
        EXPECT_LE(abstandDb(auszug(rendere(*m, pu[i])), alt[i]), -120.0) << pu[i].name << " (baseline)";
    }
}

// Where a CPU has just the baseline, both are it.
TEST(WexenVergleich, BasisUndVektorKlingenGleich)
{
    for (const Punkt& p : punkte()) {
        auto vektor = wxtest::neuesModell();
        auto basis = wxtest::neuesModell();
        basis->rechnung = wf::CoupledCSG::basis();
        const auto a = rendere(*vektor, p), b = rendere(*basis, p);
        double d = 0, e = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            d += double(a[i] - b[i]) * double(a[i] - b[i]);
            e += double(b[i]) * double(b[i]);
        }
        ASSERT_GT(e, 0.0) << p.name;
        EXPECT_LE(d == 0 ? -400 : 10 * std::log10(d / e), -140.0) << p.name;
    }
}

namespace {
#pragma GCC diagnostic ignored "-Wpsabi"
void tanhBasis(const float* x, float* y) { wf::tanhAcht(x, y); }
void tanBasis(const float* x, float* y) { wf::tanAcht(x, y); }
void atanBasis(const float* x, float* y) { wf::atanAcht(x, y); }
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("arch=x86-64-v3"))) void tanhV3(const float* x, float* y) { wf::tanhAcht(x, y); }
__attribute__((target("arch=x86-64-v3"))) void tanV3(const float* x, float* y) { wf::tanAcht(x, y); }
__attribute__((target("arch=x86-64-v3"))) void atanV3(const float* x, float* y) { wf::atanAcht(x, y); }
#endif
} // namespace

// The eight-lane tanh of the leak factors, atan of the drives and tan of the
// band-pass tunings give the C library's bits: a sweep across every sign,
// exponent and many mantissas, and densely the range the model drives them
// through.
TEST(WexenVergleich, BahnenWieDieBibliothek)
{
    struct Funktion {
        const char* name;
        float (*bibliothek)(float);
        std::vector<void (*)(const float*, float*)> varianten;
    };
    std::vector<Funktion> funktionen{{"tanh", [](float x) { return std::tanh(x); }, {tanhBasis}},
                                     {"tan", [](float x) { return std::tan(x); }, {tanBasis}},
                                     {"atan", [](float x) { return std::atan(x); }, {atanBasis}}};
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (__builtin_cpu_supports("avx2")) {
        funktionen[0].varianten.push_back(tanhV3);
        funktionen[1].varianten.push_back(tanV3);
        funktionen[2].varianten.push_back(atanV3);
    }
#endif
    auto pruefe = [](const Funktion& fu, uint32_t von, uint32_t schritt, uint64_t anzahl) {
        float x[8], y[8];
        uint64_t falsch = 0;
        for (auto f : fu.varianten)
            for (uint64_t n = 0; n < anzahl; n += 8) {
                for (int i = 0; i < 8; ++i) {
                    const uint32_t b = von + uint32_t(n + uint64_t(i)) * schritt;
                    std::memcpy(&x[i], &b, 4);
                }
                f(x, y);
                for (int i = 0; i < 8; ++i) {
                    const float r = fu.bibliothek(x[i]);
                    if (std::memcmp(&r, &y[i], 4) != 0 && !(std::isnan(r) && std::isnan(y[i])) && falsch++ < 5)
                        ADD_FAILURE() << fu.name << std::hexfloat << "(" << x[i] << "): " << y[i] << " instead of " << r;
                }
            }
        EXPECT_EQ(falsch, 0u) << fu.name;
    };
    for (const Funktion& fu : funktionen) {
        pruefe(fu, 0, 4099, (uint64_t(1) << 32) / 4099);
        // |x| from 2^-8 to 4, both signs, every 7th float
        for (uint32_t vorz : {0u, 0x80000000u}) pruefe(fu, vorz | 0x3b800000u, 7, (0x40800000u - 0x3b800000u) / 7);
    }
}
