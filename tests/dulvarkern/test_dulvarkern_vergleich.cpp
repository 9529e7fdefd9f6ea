// The plate sounds as it did before its step got cheaper: every Dulvar and
// Slabbe preset's kernel inputs, and a table of harder cases, rendered by
// today's kernel and by the kept earlier one agree within -120 dB of the
// signal, sample by sample; the baseline step and the one for this CPU's
// vector instructions agree within -140 dB. A kept copy of the output itself
// pins the sound as well: QIV_ABGLEICH_SCHREIBE=1 writes it again after an
// intended change of sound.
#include "DulvarInstrument.h"
#include "DulvarKern.h"
#include "SlabbeEffekt.h"
#include "vorher/DulvarKernVorher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace dk = qivtarn::dulvarkern;
namespace dv = qivtarn::dulvarvorher;

namespace {

// What happens during a render: strikes, gate, rubbing and audio drive.
struct Ablauf {
    const char* name;
    double ein[dk::kEingaenge];
    int ticks;
    double audio;     // level of the noise fed in (0: none)
    bool schlaege;    // strikes at the start and a third of the way
    bool losslassen;  // gate off at the half
    int gleitenBei;   // tick at which shape, profile and tune move (0: never)
};

struct Spur {
    std::vector<double> L, R;
};

// Deterministic noise, the same for every kernel.
struct Rauschen {
    uint32_t s = 12345;
    double operator()()
    {
        s = s * 1664525u + 1013904223u;
        return double(int32_t(s)) / 2147483648.0;
    }
};

template <class K>
Spur rendere(K& k, const Ablauf& a)
{
    for (int i = 0; i < dk::kEingaenge; ++i) k.ein[i] = a.ein[i];
    Spur s;
    s.L.reserve(size_t(a.ticks));
    s.R.reserve(size_t(a.ticks));
    Rauschen r;
    double tief = 0;
    for (int t = 0; t < a.ticks; ++t) {
        if (a.schlaege && (t == 0 || t == a.ticks / 3)) {
            k.ein[dk::eOrt] = t == 0 ? 0.2 : 0.7;
            k.ein[dk::eStaerke] = t == 0 ? 0.9 : 0.5;
            k.ein[dk::eTor] = 1;
            k.ein[dk::eAusloeser] += 1;
        }
        if (a.losslassen && t == a.ticks / 2) k.ein[dk::eTor] = 0;
        if (a.gleitenBei > 0 && t == a.gleitenBei) {
            k.ein[dk::eForm] = 1 - a.ein[dk::eForm];
            k.ein[dk::eProfil] = 1 - a.ein[dk::eProfil];
            k.ein[dk::eTune] = a.ein[dk::eTune] * 1.3;
        }
        if (a.audio > 0) {
            tief += (r() - tief) * 0.3;
            k.eingangswert = a.audio * tief;
        }
        k.tick();
        s.L.push_back(k.aus[0]);
        s.R.push_back(k.aus[1]);
    }
    return s;
}

// The largest distance a test found, printed as it ends: a change that is
// meant to move renders only by rounding shows by how much it moved them.
double gGroessterAbstand = -400;
double merke(double db)
{
    gGroessterAbstand = std::max(gGroessterAbstand, db);
    return db;
}
struct Bericht {
    ~Bericht()
    {
        std::printf("largest distance: %.1f dB\n", gGroessterAbstand);
        gGroessterAbstand = -400;
    }
};

// Largest difference over both channels against the peak, in dB.
double abstandDb(const Spur& a, const Spur& b)
{
    double d = 0, p = 0;
    for (size_t i = 0; i < a.L.size(); ++i) {
        d = std::max({d, std::fabs(a.L[i] - b.L[i]), std::fabs(a.R[i] - b.R[i])});
        p = std::max({p, std::fabs(b.L[i]), std::fabs(b.R[i])});
    }
    if (d == 0) return -400;
    return p > 0 ? 20 * std::log10(d / p) : 400;
}

// Difference energy against signal energy, in dB.
double energieAbstandDb(const Spur& a, const Spur& b)
{
    double d = 0, e = 0;
    for (size_t i = 0; i < a.L.size(); ++i) {
        d += (a.L[i] - b.L[i]) * (a.L[i] - b.L[i]) + (a.R[i] - b.R[i]) * (a.R[i] - b.R[i]);
        e += b.L[i] * b.L[i] + b.R[i] * b.R[i];
    }
    if (d == 0) return -400;
    return e > 0 ? 10 * std::log10(d / e) : 400;
}

double spitze(const Spur& s)
{
    double p = 0;
    for (size_t i = 0; i < s.L.size(); ++i) p = std::max({p, std::fabs(s.L[i]), std::fabs(s.R[i])});
    return p;
}

// The chosen variant, and where asked the baseline too, against the earlier
// kernel's same variant.
template <class Neu, class Alt>
void wieVorher(const Ablauf& a, bool mitBasis = true)
{
    for (bool basis : {false, true}) {
        if (basis && !mitBasis) break;
        auto neu = std::make_unique<Neu>();
        auto alt = std::make_unique<Alt>();
        if (basis) {
            neu->schrittWahl = Neu::basisSchritt();
            alt->schrittWahl = Alt::basisSchritt();
        }
        const Spur sn = rendere(*neu, a), sa = rendere(*alt, a);
        ASSERT_GT(spitze(sa), 1e-4) << a.name;
        EXPECT_LE(merke(abstandDb(sn, sa)), -120.0)
            << a.name << (Neu::N == 16 ? " (16 nodes" : " (11 nodes") << (basis ? ", baseline)" : ")");
    }
}

template <class K>
void variantenGleich(const Ablauf& a, typename K::Schritt andere)
{
    auto vektor = std::make_unique<K>();
    auto basis = std::make_unique<K>();
    basis->schrittWahl = andere;
    const Spur sv = rendere(*vektor, a), sb = rendere(*basis, a);
    ASSERT_GT(spitze(sb), 1e-4) << a.name;
    EXPECT_LE(merke(energieAbstandDb(sv, sb)), -140.0) << a.name << (K::N == 16 ? " (16 nodes)" : " (11 nodes)");
}

Ablauf ausEingaengen(const std::string& name, const double* ein, bool slabbe, int ticks)
{
    // keeps the names alive for the messages; a deque moves none of them as it
    // grows (a vector's short strings would move with their characters)
    static std::deque<std::string> namen;
    namen.push_back(name);
    Ablauf a {};
    a.name = namen.back().c_str();
    std::copy_n(ein, dk::kEingaenge, a.ein);
    a.ticks = ticks;
    a.audio = slabbe ? 0.6 : 0.0;
    a.schlaege = !slabbe;
    a.losslassen = !slabbe;
    return a;
}

std::vector<Ablauf> jedesPreset(bool eco)
{
    std::vector<Ablauf> v;
    auto d = qivtarn::macheDulvar();
    for (int i = 0; i < d->anzahlPresets(); ++i) {
        d->ladePreset(i);
        v.push_back(ausEingaengen(std::string("Dulvar ") + d->preset(i)->name, d->kernEingaenge(eco), false, 7200));
    }
    auto s = qivtarn::macheSlabbe();
    for (int i = 0; i < s->anzahlPresets(); ++i) {
        s->ladePreset(i);
        v.push_back(ausEingaengen(std::string("Slabbe ") + s->preset(i)->name, s->kernEingaenge(eco), true, 7200));
    }
    return v;
}

// The owner's starting inputs with a few changed.
Ablauf fall(const char* name, std::initializer_list<std::pair<int, double>> werte, int ticks, double audio,
            bool schlaege, bool losslassen, int gleitenBei)
{
    Ablauf a {};
    a.name = name;
    a.ein[dk::eTune] = 70;
    a.ein[dk::eBloom] = 0.6;
    a.ein[dk::eHart] = 0.5;
    a.ein[dk::eDecay] = 8000;
    a.ein[dk::eTon] = 0.7;
    a.ein[dk::eBreite] = 0.6;
    for (const auto& [i, w] : werte) a.ein[i] = w;
    a.ticks = ticks;
    a.audio = audio;
    a.schlaege = schlaege;
    a.losslassen = losslassen;
    a.gleitenBei = gleitenBei;
    return a;
}

std::vector<Ablauf> harteFaelle()
{
    return {
        // The strongly nonlinear plate lets rounding grow: at bloom 1 after a
        // hard strike the earlier kernel's own baseline and vector steps part
        // after about a quarter of a second, so this case ends there.
        fall("bloom 1, hard mallet, long decay", {{dk::eBloom, 1.0}, {dk::eHart, 1.0}, {dk::eDecay, 60000}}, 12000, 0,
             true, false, 0),
        fall("bloom 0", {{dk::eBloom, 0.0}}, 24000, 0, true, true, 0),
        fall("shape, profile and tune glide while ringing", {{dk::eForm, 0.2}, {dk::eProfil, 0.1}}, 24000, 0, true,
             false, 3000),
        fall("rubbed and rolled with mute", {{dk::eReiben, 0.7}, {dk::eWirbel, 0.5}, {dk::eDaempf, 0.8}}, 24000, 0,
             true, true, 0),
        fall("loud audio drive, bloom 1, energy guard", {{dk::eBloom, 1.0}, {dk::eDecay, 60000}, {dk::eTon, 1.0}},
             24000, 8.0, false, false, 0),
        fall("short ring: strike, sleep, a second strike wakes it", {{dk::eDecay, 300}}, 72000, 0, true, true, 0),
    };
}

} // namespace

TEST(PlattenVergleich, JedesPresetWieVorher)
{
    const Bericht bericht;
    // the baseline on every sixth preset, which keeps the test short
    const auto voll = jedesPreset(false), eco = jedesPreset(true);
    for (size_t i = 0; i < voll.size(); ++i) {
        wieVorher<dk::KernVoll, dv::KernVoll>(voll[i], i % 6 == 0);
        wieVorher<dk::KernEco, dv::KernEco>(eco[i], i % 6 == 0);
    }
}

TEST(PlattenVergleich, HarteFaelleWieVorher)
{
    const Bericht bericht;
    for (const Ablauf& a : harteFaelle()) {
        wieVorher<dk::KernVoll, dv::KernVoll>(a);
        wieVorher<dk::KernEco, dv::KernEco>(a);
    }
}

// Where a CPU has just the baseline, both are it. The two round apart
// (fused multiply-adds), which the nonlinear plate lets grow (see above), so
// the hard cases are compared over their first 0.2 s.
TEST(PlattenVergleich, BasisUndVektorKlingenGleich)
{
    const Bericht bericht;
    for (Ablauf a : harteFaelle()) {
        a.ticks = std::min(a.ticks, 9600);
        variantenGleich<dk::KernVoll>(a, dk::KernVoll::basisSchritt());
        variantenGleich<dk::KernEco>(a, dk::KernEco::basisSchritt());
    }
    const auto voll = jedesPreset(false), eco = jedesPreset(true);
    for (size_t i = 0; i < voll.size(); i += 9) {
        variantenGleich<dk::KernVoll>(voll[i], dk::KernVoll::basisSchritt());
        variantenGleich<dk::KernEco>(eco[i], dk::KernEco::basisSchritt());
    }
}

namespace {

// The kept output: every preset of both devices at both sizes and the hard
// cases, 0.1 s each, every 48th sample of both channels, as floats (their
// rounding lies far below the bound).
constexpr int kAbgleichTicks = 4800;
constexpr int kAbgleichSchritt = 48;

template <class K>
void abgleichSpur(const Ablauf& a, bool basis, std::vector<float>& aus)
{
    Ablauf kurz = a;
    kurz.ticks = kAbgleichTicks;
    auto k = std::make_unique<K>();
    if (basis) k->schrittWahl = K::basisSchritt();
    const Spur s = rendere(*k, kurz);
    for (int t = kAbgleichSchritt - 1; t < kAbgleichTicks; t += kAbgleichSchritt) {
        aus.push_back(float(s.L[size_t(t)]));
        aus.push_back(float(s.R[size_t(t)]));
    }
}

struct AbgleichFall {
    std::string name;
    Ablauf voll, eco;
};

std::vector<AbgleichFall> abgleichFaelle()
{
    std::vector<AbgleichFall> v;
    const auto voll = jedesPreset(false), eco = jedesPreset(true);
    for (size_t i = 0; i < voll.size(); ++i) v.push_back({voll[i].name, voll[i], eco[i]});
    for (const Ablauf& a : harteFaelle()) v.push_back({a.name, a, a});
    return v;
}

// Largest difference against the peak of the kept piece, in dB.
double stueckAbstandDb(const float* neu, const float* alt, size_t n)
{
    double d = 0, p = 0;
    for (size_t i = 0; i < n; ++i) {
        d = std::max(d, std::fabs(double(neu[i]) - double(alt[i])));
        p = std::max(p, std::fabs(double(alt[i])));
    }
    if (d == 0) return -400;
    return p > 0 ? 20 * std::log10(d / p) : 400;
}

} // namespace

// The baseline step is the same build on every x86-64 CPU, so the kept copy
// is its output; the step chosen for this CPU is held to it as well.
TEST(PlattenVergleich, WieDieGespeicherteAusgabe)
{
    const Bericht bericht;
    const auto faelle = abgleichFaelle();
    constexpr size_t proSpur = 2 * kAbgleichTicks / kAbgleichSchritt;
    std::vector<float> basis;
    for (const AbgleichFall& f : faelle) {
        abgleichSpur<dk::KernVoll>(f.voll, true, basis);
        abgleichSpur<dk::KernEco>(f.eco, true, basis);
    }
    ASSERT_EQ(basis.size(), faelle.size() * 2 * proSpur);
    const std::string datei = QIV_ABGLEICH_DATEI;
    if (std::getenv("QIV_ABGLEICH_SCHREIBE")) {
        FILE* d = std::fopen(datei.c_str(), "wb");
        ASSERT_NE(d, nullptr);
        std::fwrite(basis.data(), sizeof(float), basis.size(), d);
        std::fclose(d);
        GTEST_SKIP() << "written " << datei;
    }
    std::vector<float> alt(basis.size() + 1);
    FILE* d = std::fopen(datei.c_str(), "rb");
    ASSERT_NE(d, nullptr) << datei;
    const size_t gelesen = std::fread(alt.data(), sizeof(float), alt.size(), d);
    std::fclose(d);
    ASSERT_EQ(gelesen, basis.size()) << "the kept copy does not match the cases: write it again";
    for (size_t i = 0; i < faelle.size(); ++i)
        for (int g = 0; g < 2; ++g) {
            const size_t o = (2 * i + size_t(g)) * proSpur;
            EXPECT_LE(merke(stueckAbstandDb(basis.data() + o, alt.data() + o, proSpur)), -120.0)
                << faelle[i].name << (g == 0 ? " (16 nodes" : " (11 nodes") << ", baseline)";
        }
    // the presets through the step chosen for this CPU
    std::vector<float> gewaehlt;
    for (size_t i = 0; i + harteFaelle().size() < faelle.size(); ++i) {
        gewaehlt.clear();
        abgleichSpur<dk::KernVoll>(faelle[i].voll, false, gewaehlt);
        abgleichSpur<dk::KernEco>(faelle[i].eco, false, gewaehlt);
        for (int g = 0; g < 2; ++g)
            EXPECT_LE(merke(stueckAbstandDb(gewaehlt.data() + size_t(g) * proSpur,
                                            alt.data() + (2 * i + size_t(g)) * proSpur, proSpur)),
                      -120.0)
                << faelle[i].name << (g == 0 ? " (16 nodes)" : " (11 nodes)");
    }
}
