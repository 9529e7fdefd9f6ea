// Renders of one chain in the built tarn512 at any host rate and block size,
// offline, with the transport running, and what they are compared by: the
// note-ons in seconds less the reported latency, the level of each 50 ms
// frame, the peak and the onset.
#pragma once

#include "KettenPruefstand.h"

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kraten {

struct Fall {
    std::string name;
    std::function<pruef::Bytes()> kette; // the chain's state
    double sekunden = 4.0;
    bool noten = false;                 // compare the chain's note-ons
    bool audio = false;                 // compare its level over time and onset
    std::vector<std::pair<double, int>> tasten; // notes played in: (seconds, note)
    double tastenDauer = 0.2;           // seconds each is held
    double huelleDb = 0.5;              // per 50 ms frame
    double einsatzToleranz = 0.0;       // seconds beyond two host samples
    double tempo = 120.0;
    bool jeRate = false;                // level against the same rate's 512-frame render
};

inline void PrintTo(const Fall& f, std::ostream* os) { *os << f.name; }

struct Bild {
    bool leer = true;
    double rate = 48000.0;
    int latenz = 0;                           // reported, host samples
    std::vector<std::pair<double, int>> notenAn; // (seconds, note) as sent
    std::vector<double> huelle;               // dB per 50 ms frame, from the reported latency on
    float spitze = 0.0f;
    std::vector<float> betrag;                // the larger magnitude of the two channels, per sample
};

// Seconds of the first sample above `schwelle`, -1 when none is.
double einsatz(const Bild& b, float schwelle);

// The chain of `f` restored into a fresh tarn512 prepared offline at this rate and block.
Bild spieleFall(const Fall& f, double rate, int block);

// Same notes, each within one host sample of both renders once the latencies are taken off.
bool gleicheNoten(const Bild& ref, const Bild& b, std::string& grund);
// Every frame the reference sounds in (above -50 dBFS) within `db`.
bool gleicheHuelle(const Bild& ref, const Bild& b, double db, std::string& grund);

// The devices that follow the transport or send notes, as the matrix plays them.
std::vector<Fall> alleFaelle();

// Tamberl's state with an empty kernel text: it plays its example pattern.
pruef::Bytes tamberlBeispiel();

// Device `id`'s bytes with the factory program called `programm` (empty: its row's own).
pruef::Bytes mitProgramm(const std::string& id, const std::string& programm);

} // namespace kraten
