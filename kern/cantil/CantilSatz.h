// Voice sets of Cantil: the set row, its takes, key map and parts, the
// lookup data built once per set, the run-time user set and the factory
// catalogue shared by every engine of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QivTarn.h"

namespace qivtarn {

struct CtTon {
    int32_t taste;
    int32_t start;
    int32_t laenge;
    int32_t halteStart;
    uint8_t vokal;   // 0 U, 1 O, 2 A, 3 E, 4 I, 255 none
    int16_t saenger;
    double periode;  // frames; below 2 unknown
};

struct CtNote {
    uint16_t taste;
    int16_t quelle;
    int16_t versatz;
};

struct CtTeil {
    const char* name;
    int32_t saengerZahl;
    const int16_t* saenger;
    double pegel;
};

struct CtSatz {
    const char* name;
    int64_t frames;
    int32_t rate;
    int32_t tonZahl;
    const CtTon* toene;
    int32_t notenZahl;
    const CtNote* noten;
    int32_t saengerZahl;
    double pegel;  // dB; 0 or above unknown
    int32_t teilZahl;
    const CtTeil* teile;
    const char* const* saengerNamen;
};

struct SatzDaten {
    const CtSatz* satz = nullptr;
    bool hatNote[128] = {};
    int16_t quellTaste[128] = {};
    int16_t halbtonVersatz[128] = {};
    uint16_t naechsteTaste[128] = {};
    int32_t tonAb[129] = {};
    std::vector<int16_t> tonListe;
    bool saengerOk = false;
    double satzGain = 1.0;
    double saengerGain[128] = {};
    bool saengerGainDa[128] = {};
};

struct TonIndex {
    int32_t ab[128] = {};
    int32_t zahl = 0;
    std::vector<int16_t> liste;
    std::vector<int32_t> tasten;
};

struct LaufSatz {
    int32_t user = 0;
    std::string name;
    std::vector<CtTon> toene;
    std::vector<int8_t> teilVon;
    std::vector<CtNote> noten;
    std::vector<std::string> saengerNamen;
    std::vector<const char*> saengerZeiger;
    std::vector<std::string> teilNamen;
    std::vector<std::vector<int16_t>> teilSaenger;
    std::vector<CtTeil> teile;
    CtSatz satz{};
    SatzDaten daten;
    int32_t tastenZahl = 0;
    TonIndex alle;
    TonIndex jeTeil[5];
    int32_t kons[4] = {};
    std::vector<float> audioDaten;
    int32_t abtastrate = 48000;
};

constexpr int kCtWerkSaetze = 9;
extern const CtSatz kCtSaetze[kCtWerkSaetze];

struct Katalog {
    SatzDaten werk[kCtWerkSaetze];
    TonIndex sprachGruppen[3];
    int32_t tastenZahl[kCtWerkSaetze] = {};
};

// Built on the first call, thread-safe; immutable afterwards.
const Katalog& katalog();
void baueSatzDaten(SatzDaten& d, const CtSatz& s, int& tastenZahl);
// A per-key index over the tones for which `nimm` says yes.
template <class F>
void baueTonIndex(TonIndex& x, const CtSatz& s, F nimm);
// Gain that brings a level in dB to -11.86 dB, by at most +-12 dB.
double pegelGain(double db);

template <class F>
void baueTonIndex(TonIndex& x, const CtSatz& s, F nimm)
{
    int32_t zahl[128] = {};
    for (int i = 0; i < s.tonZahl; ++i) {
        const int k = s.toene[i].taste;
        if (k >= 0 && k <= 127 && nimm(i)) ++zahl[k];
    }
    int32_t summe = 0;
    x.tasten.clear();
    for (int k = 0; k < 128; ++k) {
        x.ab[k] = summe;
        summe += zahl[k];
        if (zahl[k] > 0) x.tasten.push_back(k);
    }
    x.zahl = summe;
    x.liste.assign(size_t(summe), 0);
    int32_t platziert[128] = {};
    for (int i = 0; i < s.tonZahl; ++i) {
        const int k = s.toene[i].taste;
        if (k >= 0 && k <= 127 && nimm(i)) x.liste[size_t(x.ab[k] + platziert[k]++)] = int16_t(i);
    }
}

} // namespace qivtarn
