// The Maestrel's channel of the shared bus: building the channel content from
// the effective section list, and the per-block decision when to rewrite it.
// Audio thread only; nothing here allocates.
#pragma once

#include "Bus.h"
#include "MaestrelProcessor.h"

#include <cstdint>
#include <memory>

namespace qivvst::mbus {

// 32-bit FNV-1a over 32-bit values; the lowest bit is set so that 0 can mean "off".
struct Fnv {
    uint32_t h = 2166136261u;
    Fnv& operator<<(int32_t v)
    {
        h = (h ^ (uint32_t)v) * 16777619u;
        return *this;
    }
    uint32_t wert() const { return h | 1u; }
};

// Nearest integer, halves away from zero.
int32_t runde(double x);

// Everything one channel build reads.
struct KanalQuelle {
    const Abschn* abschnitte = nullptr;
    int anzahl = 0;
    int grundton = 0;           // rounded Root
    int skala = 0;              // rounded Scale
    float a4 = 440.0f;
    int wirksamOvr = 0;         // 0 = the song's scales, k = table row k - 1
    int wartendOvr = -1;        // -1 = nothing pending
    double wartendBeat = 0.0;
    double staffel = 0.0;       // stagger amount in beats
    int staffelOrd = 0;
    double anteile[6] = {};     // bass, harmony, melody, rhythm, texture, effects
    const diamant::Zustand* dia = nullptr;  // diamond state of the block
    const mos::Skala* mos = nullptr;        // set while the MOS follower runs
    const MaestrelProcessor* proc = nullptr; // derived scales; null = table rows only
};

// Counts of a loop layout over a section list: sections before the loop, and
// the segments of one pass (the section in effect at the start plus those inside).
void loopZaehlen(const Abschn* liste, int anzahl, double beatsProTakt, double start, double laenge, int& vor,
                 int& seg);
// Whole passes that fit into the channel's entries, 0 when a pass has more than
// 32 segments; vorMit: how many sections before the loop are written with them.
int loopPassen(int vor, int seg, bool mitVorher, int* vorMit = nullptr);

// Scale and chord of one entry.
void fuelleEintrag(BusAbschnitt& e, const Abschn& a, double start, int ovr, const KanalQuelle& q);

// Clears k and fills it: A4, base entry with the stagger word, section entries
// (loop passes laid out one after another when plan is active), and an entry of
// its own for a Scale Override waiting for its bar line.
void bauKanal(BusKanal& k, const KanalQuelle& q, double beatsProTakt, const MaestrelProcessor::LoopPlan* plan);

// Keeps one channel of the shared bus current; one per processor.
class Schreiber {
public:
    Schreiber();

    // Per block. kanalWahl and oktave are the rounded parameter values;
    // revision = the UI revision last copied, neuZaehler = the rebuild counter
    // of the effective list, extraHash = diamond or MOS inputs. Returns true
    // when the channel content was rewritten.
    bool aktualisiere(BusRaum* raum, const KanalQuelle& q, int kanalWahl, int oktave, int32_t revision,
                      int32_t neuZaehler, uint32_t extraHash, double beatsProTakt, double hostBeats,
                      const MaestrelProcessor::LoopPlan& plan, int64_t jetztMs);

    // After prepare: the next block rewrites the channel.
    void vorbereiten();
    // Readers stop following: heartbeat and octave byte of the current channel 0.
    void freigeben(BusRaum* raum);

    int kanal() const { return kanalIndex; }
    const BusKanal& puffer() const { return *buf; }
    // Stagger record as last written: mode 0..3 and six delays in quarter beats.
    uint8_t staffelModus = 0;
    uint8_t staffelVerz[6] = {};
    int32_t schreibungen = 0;

private:
    std::unique_ptr<BusKanal> buf;
    int kanalIndex = -1;
    int32_t rev = 0, neu = 0;
    uint32_t staffelHash = 0;
    int32_t grundton = -1, skala = -1;
    float a4 = 0.0f;
    double bpbLetzt = 0.0;
    bool loopAktiv = false;
    double loopStart = 0.0, loopLaenge = 0.0;
    int32_t ovrWirksam = -1, ovrWartend = -2;
    double ovrBeat = 0.0;
    uint32_t extra = 0;
    double minAbstandMs = 20.0;
    double letzteExtraMs = -1e300;
    int32_t erstePassage = 0, passen = 0;
    bool vorLoop = false;
};

} // namespace qivvst::mbus
