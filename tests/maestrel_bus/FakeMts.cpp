// A stand-in for the MTS-ESP library: records what a master sends, so tests can
// load it through the same run-time path as the installed library. Its client
// side answers from the tunings the master sent.
#include <cmath>
#include <cstring>

namespace {
struct Stand {
    int kann = 1;
    int registrierungen = 0;
    int abmeldungen = 0;
    int stimmungen = 0;
    int namen = 0;
    int klienten = 0;
    int klientenAb = 0;
    double letzte[128] = {};
    char name[64] = {};
} stand;
} // namespace

extern "C" {
__attribute__((visibility("default"))) bool MTS_CanRegisterMaster() { return stand.kann != 0; }
__attribute__((visibility("default"))) void MTS_RegisterMaster() { ++stand.registrierungen; stand.kann = 0; }
__attribute__((visibility("default"))) void MTS_DeregisterMaster() { ++stand.abmeldungen; stand.kann = 1; }
__attribute__((visibility("default"))) void MTS_SetNoteTunings(const double* f)
{
    ++stand.stimmungen;
    std::memcpy(stand.letzte, f, sizeof stand.letzte);
}
__attribute__((visibility("default"))) void MTS_SetScaleName(const char* n)
{
    ++stand.namen;
    std::strncpy(stand.name, n, sizeof stand.name - 1);
}

// Client side: the master's frequency of a key against its equal-tempered one.
__attribute__((visibility("default"))) void* MTS_RegisterClient()
{
    ++stand.klienten;
    return &stand;
}
__attribute__((visibility("default"))) void MTS_DeregisterClient(void*) { ++stand.klientenAb; }
__attribute__((visibility("default"))) bool MTS_HasMaster(void*) { return stand.kann == 0; }
__attribute__((visibility("default"))) double MTS_RetuningInSemitones(void*, char note, char)
{
    const int k = note & 127;
    const double f = stand.letzte[k];
    if (!(f > 0.0)) return 0.0;
    return 12.0 * std::log2(f / (440.0 * std::pow(2.0, (k - 69) / 12.0)));
}

// Test controls.
__attribute__((visibility("default"))) void fakeMtsZuruecksetzen(int kann)
{
    stand = Stand {};
    stand.kann = kann;
}
__attribute__((visibility("default"))) void fakeMtsBelegen(int belegt) { stand.kann = belegt ? 0 : 1; }
__attribute__((visibility("default"))) int fakeMtsZahl(int welche)
{
    switch (welche) {
    case 0: return stand.registrierungen;
    case 1: return stand.abmeldungen;
    case 2: return stand.stimmungen;
    case 4: return stand.klienten;
    case 5: return stand.klientenAb;
    default: return stand.namen;
    }
}
__attribute__((visibility("default"))) const double* fakeMtsStimmung() { return stand.letzte; }
__attribute__((visibility("default"))) const char* fakeMtsName() { return stand.name; }
}
