// Gemmel parameter rows and the factory preset bank.
#include "GemmelInstrument.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace gemmel {

namespace {

constexpr int kAnzahlParam = GemmelInstrument::kAnzahlParam;
constexpr int kAnzahlPresets = GemmelInstrument::kAnzahlPresets;

struct Paar {
    const char* id;
    float wert;
};

struct PresetQuelle {
    const char* name;
    const Paar* paare;
    int anzahl;
    float a[16];
    float b[16];
};

#include "GemmelTabellen.inc"

// Owns the name and arrays that the preset rows point into.
struct Eintrag {
    std::string name;
    float werte[kAnzahlParam];
    float radien[32];
};

// Built once, on first use. Each preset starts from the parameters' start values and then takes
// its own pairs, so a preset lists only what differs.
const std::array<Eintrag, kAnzahlPresets>& bank() {
    static const std::array<Eintrag, kAnzahlPresets> b = [] {
        std::array<Eintrag, kAnzahlPresets> aus;
        for (int k = 0; k < kAnzahlPresets; ++k) {
            const PresetQuelle& q = kQuellen[k];
            Eintrag& e = aus[k];
            e.name = q.name;
            for (int i = 0; i < kAnzahlParam; ++i) e.werte[i] = kParam[i].start;
            // An id that matches no parameter is passed over, and of two pairs with one id the
            // later wins.
            for (int j = 0; j < q.anzahl; ++j)
                for (int i = 0; i < kAnzahlParam; ++i)
                    if (std::strcmp(kParam[i].id, q.paare[j].id) == 0) e.werte[i] = q.paare[j].wert;
            std::copy(q.a, q.a + 16, e.radien);
            std::copy(q.b, q.b + 16, e.radien + 16);
        }
        return aus;
    }();
    return b;
}

const std::array<GemmelPreset, kAnzahlPresets>& zeilen() {
    static const std::array<GemmelPreset, kAnzahlPresets> z = [] {
        std::array<GemmelPreset, kAnzahlPresets> aus;
        // Must stay a reference: the rows keep pointers into these entries, and those of a local
        // copy would dangle once the lambda returns.
        const auto& b = bank();
        for (int k = 0; k < kAnzahlPresets; ++k)
            aus[k] = {{b[k].name.c_str(), "", nullptr, b[k].werte, kAnzahlParam}, b[k].radien};
        return aus;
    }();
    return z;
}

} // namespace

const qivtarn::ParamInfo* gemmelParam() { return kParam; }

int GemmelInstrument::anzahlPresets() {
    // Asking for the count already builds the bank, so later preset calls only look up.
    zeilen();
    return kAnzahlPresets;
}

// Never null: indices outside the bank give the first or last preset, and the row stays valid
// until the program ends.
const GemmelPreset* GemmelInstrument::preset(int i) {
    return &zeilen()[static_cast<size_t>(std::clamp(i, 0, kAnzahlPresets - 1))];
}

} // namespace gemmel
