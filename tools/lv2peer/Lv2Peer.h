// Hosts another product's plug-in (LV2 by URI, or DSSI by file and label) so
// that a benchmark can time it beside one of our devices in the same run.
//
// Usage (link the CMake target `qiv_lv2peer`):
//
//   std::string fehler;
//   auto p = qivpeer::macheLv2Peer("http://synthv1.sourceforge.net/lv2", 48000, 512, fehler);
//   if (!p) { std::printf("synthv1: skipped (%s)\n", fehler.c_str()); ... }
//   auto muster = qivpeer::akkordMuster(48000, 20.0);          // MIDI pattern
//   double rr = qivpeer::renderReal(qivpeer::laufVon(*p), muster, 512);
//
// An effect takes audio instead: `qivpeer::rosaRauschen(frames, seed)` fills
// both inputs with pink noise (`Muster::ein`). To compare in one run, wrap our
// own device in a `Lauf` too and call `abwechselnd`, which alternates the
// candidates round by round so that a drifting machine hits all alike; ratios
// are then taken within each round (`rundenVerhaeltnis`).
//
// The figure is this thread's CPU time for the render calls divided by the
// audio time, as every bench/ benchmark reports it (`render/real`). A peer
// that does its work on threads of its own shows there only in
// `Messung::prozess` (whole-process CPU time).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qivpeer {

struct MidiEreignis {
    int64_t frame = 0; // from the start of the pattern
    uint8_t bytes[3] = { 0, 0, 0 };
    uint8_t laenge = 3;
};

// A pattern: MIDI events and/or stereo input audio, `frames` long.
struct Muster {
    double rate = 48000;
    int64_t frames = 0;
    std::vector<MidiEreignis> ereignisse; // sorted by frame
    std::vector<float> ein[2]; // empty: silence in
};

class Peer {
public:
    virtual ~Peer() = default;
    virtual const std::string& name() const = 0;
    // n <= the block size given at load; events' frames are within the block.
    virtual void rechne(const float* einL, const float* einR, float* ausL, float* ausR, int n,
                        const MidiEreignis* ev, int nEv) = 0;
    // Sets a control input by its symbol (LV2) or name (DSSI); false when absent.
    virtual bool setzeRegler(const std::string& symbol, float wert) = 0;
};

// nullptr and a reason in `fehler` when the plug-in is not installed or wants
// a host feature this runner lacks.
std::unique_ptr<Peer> macheLv2Peer(const std::string& uri, double rate, int block, std::string& fehler);
std::unique_ptr<Peer> macheDssiPeer(const std::string& datei, const std::string& label, double rate, int block,
                                    std::string& fehler);

// Chords of `noten` struck together at `staerke`, held `halten` s, then
// released for `loslassen` s, repeated for `sekunden`; everything ends released.
Muster akkordMuster(double rate, double sekunden, std::vector<int> noten = { 60, 64, 67, 71, 74 },
                    int staerke = 100, double halten = 1.5, double loslassen = 0.5);
// Silence in, no events: what a device costs doing nothing.
Muster stilleMuster(double rate, double sekunden);
// Stereo pink noise (-1..1 peak about 0.5), deterministic for a seed.
Muster rauschMuster(double rate, double sekunden, uint32_t seed = 1);

// One block of a candidate: frames [frame0, frame0+n) of the pattern.
using Lauf = std::function<void(const Muster& m, int64_t frame0, int n, const MidiEreignis* ev, int nEv,
                                float* ausL, float* ausR)>;
Lauf laufVon(Peer& p);

struct Messung {
    double renderReal = 0; // this thread's CPU time / audio time
    double prozess = 0;    // whole-process CPU time / audio time
};
// Renders the whole pattern once in `block`-frame blocks.
Messung miss(const Lauf& lauf, const Muster& m, int block);
inline double renderReal(const Lauf& lauf, const Muster& m, int block) { return miss(lauf, m, block).renderReal; }

// figuren[runde][kandidat]; each round runs every candidate once, in turn.
std::vector<std::vector<Messung>> abwechselnd(const std::vector<Lauf>& kandidaten, const Muster& m, int block,
                                              int runden);
// Median over rounds of figuren[r][a] / figuren[r][b] (render/real).
double rundenVerhaeltnis(const std::vector<std::vector<Messung>>& figuren, int a, int b);
// Smallest render/real of one candidate over the rounds.
double bester(const std::vector<std::vector<Messung>>& figuren, int k);

// Keeps this thread on one core (false where the system refuses).
bool pinne(int kern);

} // namespace qivpeer
