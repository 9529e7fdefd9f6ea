// The shared bus: one block of POSIX shared memory through which the Maestrel
// publishes its song (sections, scales, chords, reference pitch, octave shift,
// stagger plan) to every tarn512 instance on the machine. No JUCE here, so
// engines and tools can use it too.
//
// Writer (Maestrel, once per block on its audio thread):
//     BusRaum* bus = busAbrufen();            // or busOeffnen() off the audio thread
//     if (bus) {
//         meinKanal.herzschlag = busJetztMs();
//         ... fill meinKanal ...
//         busSchreiben(bus->kanal[k], meinKanal);
//         bus->oktave[k] = oktave;             // outside the sequence protocol
//     }
//
// Reader (a following device):
//     BusLeser leser;                          // member: holds a 20 KB private copy
//     // per block, audio thread:
//     if (leser.aktualisiere(busAbrufen(), kanalWahl)) {
//         const BusKanal& k = leser.kanal();   // consistent copy, counts still raw
//         int n = busAbschnittAnzahl(k);       // always clamp counts before indexing
//         float a4 = busA4(k);
//         ...
//     }
//
// Every count read from the bus comes from another process: use the clamping
// accessors (busAbschnittAnzahl, busStufen, busAkkordAnzahl) before indexing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qivvst {

constexpr int32_t kBusMagie = 0x51495642;   // 'QIVB'
constexpr int32_t kBusGroesse = 83312;
constexpr int32_t kBusVersion = 1;
constexpr int kBusKanaele = 4;              // A..D
constexpr int kBusAbschnitte = 64;
constexpr int kBusStufen = 72;
constexpr int kBusAkkordNoten = 8;
constexpr int64_t kBusLebendMs = 1500;      // a heartbeat this old or older is dead
constexpr const char* kBusStandardName = "/qivtrone_bus_v1";

// One section: start, key, scale in cents and chord.
struct BusAbschnitt {
    double start;               // beats on the host timeline
    int32_t grundton;           // root pitch class 0..11
    int32_t stufen;             // scale steps, at most 72
    float periode;              // repeat interval in cents
    float cents[kBusStufen];    // steps above the root; first is 0
    int32_t akkordAnzahl;       // chord notes, 0..8
    uint8_t akkord[kBusAkkordNoten]; // MIDI notes; slots 4..7 may hold step markers (top bit set)
};

// Stagger setting, stored in the first 8 bytes of a channel's base entry.
struct StaffelWort {
    uint8_t verzoegerung[6];    // quarter beats: bass, harmony, melody, rhythm, texture, effects
    uint8_t modus;              // 0x10 | mode (1 per role, 2 chain up, 3 chain down)
    uint8_t pruef;              // 0x4B
};

// One channel, written by one Maestrel under the sequence word.
struct BusKanal {
    int32_t seq;                // odd while a write is in progress
    int32_t schreibZaehler;     // number of writes so far
    int64_t herzschlag;         // busJetztMs() of the writer's last block, 0 = no writer
    float a4;                   // reference pitch in Hz
    int32_t abschnittAnzahl;    // section entries, 0..64
    BusAbschnitt basis;         // global key; start bytes carry the StaffelWort
    BusAbschnitt abschnitte[kBusAbschnitte];
};

// The whole shared object.
struct BusRaum {
    int32_t magie;
    int32_t groesse;
    int32_t version;
    int8_t oktave[kBusKanaele]; // octave shift per channel, -3..3
    BusKanal kanal[kBusKanaele];
};

static_assert(sizeof(BusAbschnitt) == 320, "bus entry layout");
static_assert(offsetof(BusAbschnitt, cents) == 20 && offsetof(BusAbschnitt, akkordAnzahl) == 308
                  && offsetof(BusAbschnitt, akkord) == 312, "bus entry layout");
static_assert(sizeof(StaffelWort) == 8, "stagger word layout");
static_assert(sizeof(BusKanal) == 20824, "bus channel layout");
static_assert(offsetof(BusKanal, herzschlag) == 8 && offsetof(BusKanal, a4) == 16
                  && offsetof(BusKanal, abschnittAnzahl) == 20 && offsetof(BusKanal, basis) == 24
                  && offsetof(BusKanal, abschnitte) == 344, "bus channel layout");
static_assert(offsetof(BusRaum, oktave) == 12 && offsetof(BusRaum, kanal) == 16, "bus header layout");
static_assert(sizeof(BusRaum) == 83312, "bus size");

constexpr size_t kBusNutzlast = sizeof(BusKanal) - 4; // everything but seq

// steady_clock now in whole milliseconds: the clock of herzschlag.
int64_t busJetztMs();

// The shared-memory name: QIVVST_BUS_NAME when set and not empty, else "/qivtrone_bus_v1".
const char* busName();

// Maps the bus once per plug-in image and returns the same pointer afterwards;
// null when shared memory is unavailable. Takes a mutex and makes system calls,
// so call it off the audio thread (prepare, a timer). A failed attempt is not
// repeated for a second: calls in between return null at once.
BusRaum* busOeffnen();

// Audio-thread access: the mapping made by busOeffnen(), or null. Never blocks,
// never opens anything.
BusRaum* busAbrufen();

// Maps the object `name` afresh (creating or reinitialising it as needed) without
// remembering it; for tools and tests. Release with busFreigeben.
BusRaum* busAbbilden(const char* name);
void busFreigeben(BusRaum* raum);

// Writer: copies privat's payload (all but seq) into the shared channel under the
// sequence word; the shared write counter advances by one. Lock-free, no allocation.
void busSchreiben(BusKanal& geteilt, const BusKanal& privat);

// Reader: copies the shared payload into privat when a consistent copy can be had
// in 4 attempts; then stores the sequence word seen in letzteSeq and returns true.
// On false privat may be torn and letzteSeq is unchanged. privat.seq is never written.
bool busLesen(const BusKanal& geteilt, BusKanal& privat, int32_t& letzteSeq);

// Reader rules. The shared-channel overloads read the live shared words directly.
int32_t busSeq(const BusKanal& geteilt);
bool busLebendig(const BusKanal& geteilt, int64_t jetztMs);
inline bool busLebendig(const BusKanal& geteilt) { return busLebendig(geteilt, busJetztMs()); }
// As busLebendig, for a reader that renders offline: a channel it saw live stays live
// while its writer has not cleared the heartbeat, however old the heartbeat grows. An
// export runs at the machine's pace, and a slow block elsewhere in it (a script starting,
// a busy machine) must not make the reader drop the Maestrel for a block: the render
// would then depend on the machine.
bool busLebendigOffline(const BusKanal& geteilt, int64_t jetztMs, bool warLebendig);
float busA4(const BusKanal& k);                 // a4 when finite and > 100, else 440
int busOktave(const BusRaum& raum, int kanal);  // -3..3, anything else 0
int busAbschnittAnzahl(const BusKanal& k);      // clamped to 0..64
int busStufen(const BusAbschnitt& a);           // clamped to 0..72
int busAkkordAnzahl(const BusAbschnitt& a);     // clamped to 0..8

// Step markers: chord note k (0..3) of a microtonal chord of at most 4 notes may carry
// its scale-step number in akkord[4 + k] with the top bit set. -1 when there is none.
int busStufenMarke(const BusAbschnitt& a, int k);

// The stagger word of a channel; false when it is not valid (wrong check byte or mode).
bool busStaffel(const BusKanal& k, StaffelWort& aus);

// Delay in beats for a device: ebene = its role 0..5 (layer override or the layer of
// its id), kettenLaenge / position = its chain context. 0 without a valid stagger word.
double busStaffelSchlaege(const BusKanal& k, int ebene, int kettenLaenge, int position);

// A reader's private copy of one channel, refreshed only when the shared sequence
// word moved. Lock-free and allocation-free; keep it as a member (about 20 KB).
class BusLeser {
public:
    BusLeser();

    // Refreshes from channel `kanalWahl` (0..3) of `raum`. True when the channel is
    // live and kanal() holds a consistent copy (fresh or kept from before).
    // Offline, a channel seen live stays live until its writer clears the heartbeat.
    bool aktualisiere(const BusRaum* raum, int kanalWahl, int64_t jetztMs, bool offline = false);
    bool aktualisiere(const BusRaum* raum, int kanalWahl) { return aktualisiere(raum, kanalWahl, busJetztMs()); }

    const BusKanal& kanal() const { return puffer[aktiv]; }
    bool hatKopie() const { return gueltig; }
    void vergessen();   // drop the copy (e.g. when the bus is switched off)

private:
    // Reads land in the spare buffer, so a failed (torn) read never spoils the kept copy.
    BusKanal puffer[2];
    int aktiv = 0;
    int32_t letzteSeq = 0;
    int letzterKanal = -1;
    bool gueltig = false;
    bool lebte = false;   // live at the last refresh of this channel
};

} // namespace qivvst
