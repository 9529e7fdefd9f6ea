// Prints a hash of the plate's output, bit for bit, for every Dulvar and
// Slabbe preset and a few harder cases, at both sizes, through each step this
// CPU has (chosen and baseline): two builds whose lines agree render
// the same bits. The stored-output tests hold a bound in dB; a speed-up meant
// to change no bit is checked with this instead.
#include "DulvarInstrument.h"
#include "DulvarKern.h"
#include "SlabbeEffekt.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace dk = qivtarn::dulvarkern;

struct Fall {
    std::string name;
    double ein[dk::kEingaenge];
    double audio;   // level of the noise fed in (0: none)
    bool schlaege;  // strikes at the start and a third of the way, gate off at the half
    int gleitenBei; // tick at which shape, profile and tune move (0: never)
};

constexpr int kTicks = 7200;

struct Hash {
    uint64_t h = 1469598103934665603ull;
    void add(double x)
    {
        uint64_t b;
        std::memcpy(&b, &x, 8);
        for (int i = 0; i < 8; ++i) {
            h ^= (b >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
};

template <class K>
uint64_t rendere(const Fall& f, typename K::Schritt schritt)
{
    auto k = std::make_unique<K>();
    if (schritt != nullptr) k->schrittWahl = schritt;
    for (int i = 0; i < dk::kEingaenge; ++i) k->ein[i] = f.ein[i];
    uint32_t s = 12345;
    double tief = 0;
    Hash h;
    for (int t = 0; t < kTicks; ++t) {
        if (f.schlaege && (t == 0 || t == kTicks / 3)) {
            k->ein[dk::eOrt] = t == 0 ? 0.2 : 0.7;
            k->ein[dk::eStaerke] = t == 0 ? 0.9 : 0.5;
            k->ein[dk::eTor] = 1;
            k->ein[dk::eAusloeser] += 1;
        }
        if (f.schlaege && t == kTicks / 2) k->ein[dk::eTor] = 0;
        if (f.gleitenBei > 0 && t == f.gleitenBei) {
            k->ein[dk::eForm] = 1 - f.ein[dk::eForm];
            k->ein[dk::eProfil] = 1 - f.ein[dk::eProfil];
            k->ein[dk::eTune] = f.ein[dk::eTune] * 1.3;
        }
        if (f.audio > 0) {
            s = s * 1664525u + 1013904223u;
            tief += (double(int32_t(s)) / 2147483648.0 - tief) * 0.3;
            k->eingangswert = f.audio * tief;
        }
        k->tick();
        h.add(k->aus[0]);
        h.add(k->aus[1]);
    }
    return h.h;
}

Fall fall(const char* name, std::initializer_list<std::pair<int, double>> werte, double audio, bool schlaege,
          int gleitenBei)
{
    Fall f {};
    f.name = name;
    f.ein[dk::eTune] = 70;
    f.ein[dk::eBloom] = 0.6;
    f.ein[dk::eHart] = 0.5;
    f.ein[dk::eDecay] = 8000;
    f.ein[dk::eTon] = 0.7;
    f.ein[dk::eBreite] = 0.6;
    for (const auto& [i, w] : werte) f.ein[i] = w;
    f.audio = audio;
    f.schlaege = schlaege;
    f.gleitenBei = gleitenBei;
    return f;
}

} // namespace

int main()
{
    for (bool eco : {false, true}) {
        std::vector<Fall> faelle = {
            fall("bloom 1, hard mallet", {{dk::eBloom, 1.0}, {dk::eHart, 1.0}, {dk::eDecay, 60000}}, 0, true, 0),
            fall("bloom 0", {{dk::eBloom, 0.0}}, 0, true, 0),
            fall("glide while ringing", {{dk::eForm, 0.2}, {dk::eProfil, 0.1}}, 0, true, 3000),
            fall("rubbed, rolled, muted", {{dk::eReiben, 0.7}, {dk::eWirbel, 0.5}, {dk::eDaempf, 0.8}}, 0, true, 0),
            fall("loud drive, bloom 1", {{dk::eBloom, 1.0}, {dk::eDecay, 60000}, {dk::eTon, 1.0}}, 8.0, false, 0),
        };
        auto d = qivtarn::macheDulvar();
        for (int i = 0; i < d->anzahlPresets(); ++i) {
            d->ladePreset(i);
            Fall f {};
            f.name = std::string("Dulvar ") + d->preset(i)->name;
            std::memcpy(f.ein, d->kernEingaenge(eco), sizeof f.ein);
            f.schlaege = true;
            faelle.push_back(f);
        }
        auto s = qivtarn::macheSlabbe();
        for (int i = 0; i < s->anzahlPresets(); ++i) {
            s->ladePreset(i);
            Fall f {};
            f.name = std::string("Slabbe ") + s->preset(i)->name;
            std::memcpy(f.ein, s->kernEingaenge(eco), sizeof f.ein);
            f.audio = 0.6;
            faelle.push_back(f);
        }
        for (const Fall& f : faelle) {
            uint64_t g, b;
            if (eco) {
                g = rendere<dk::KernEco>(f, nullptr);
                b = rendere<dk::KernEco>(f, dk::KernEco::basisSchritt());
            } else {
                g = rendere<dk::KernVoll>(f, nullptr);
                b = rendere<dk::KernVoll>(f, dk::KernVoll::basisSchritt());
            }
            std::printf("%s %-40s chosen %016llx baseline %016llx\n", eco ? "eco " : "full", f.name.c_str(),
                        (unsigned long long)g, (unsigned long long)b);
        }
    }
    return 0;
}
