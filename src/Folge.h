// Key and bus following of a kernel-based device: once per block, before anything
// else, decide whether the device follows a live Maestrel channel of the shared
// bus, find the section in effect at the host position (delayed by the channel's
// stagger plan), and turn every change of key into a key event at its sample
// offset. Each key event names a slot of a table of key copies; rendering hands
// the slot to the kernel at the event's place. No JUCE here.
//
// Integration into the device's block processing:
//     constructor (kernel follows a key):  folge = std::make_unique<Folge>(deviceId);
//     prepareToPlay / a message-thread timer while "qiv_follow" is on:  busOeffnen();
//     prepareToPlay:  folge->zuruecksetzen();   // and last sent follow code = -2
//     processBlock, first thing:
//         Folge::Block b;
//         b.folgen = followSwitch >= 0.5f;  b.kanal = busChoice;
//         b.bus = busAbrufen();  b.jetztMs = busJetztMs();
//         b.position/tempo/spielt from the play head (0, 120, false when absent);
//         b.hostRate = rate;  b.n = n;  b.kettenPosition/kettenLaenge/ebene = chain context;
//         if (folge->planen(*kern, b)) lastSentFollowCode = -2;   // left the bus: resend own key
//     then merge folge->ereignisse() (art 3, hoehe = slot, versatz) ahead of MIDI at equal
//     offsets; dispatching a key event calls folge->tonartAnwenden(*kern, slot).
//     MIDI devices: apply every key event at the block start, then, while
//     folge->folgtBus(): kern->setzeBusAkkord(folge->akkordNoten(), folge->akkordAnzahl(), folge->oktave()).
//     Incoming notes are shifted by folge->oktave() octaves; the parameter
//     transfer sends the device's own "Follow"/"Root" only while !folge->lebendig().
#pragma once

#include "Bus.h"
#include "Kern.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qivvst {

class Folge {
public:
    static constexpr int kTabelle = 256;     // key copies, reused in turn
    static constexpr int kEreignisse = 256;  // key events per block
    static constexpr double kEps = 1e-9;     // beats

    // A key copy: the whole section entry and the reference pitch it came with.
    struct TabEintrag {
        BusAbschnitt abschnitt;
        double a4;
    };

    // A key change at a sample offset of the host block.
    struct TonartEreignis {
        int32_t versatz;
        int32_t slot;
    };

    // What one block tells the follower.
    struct Block {
        bool folgen = false;        // follow switch present and at least 0.5
        int kanal = 0;              // bus choice 0..3 (A..D)
        const BusRaum* bus = nullptr;
        int64_t jetztMs = 0;        // busJetztMs()
        bool offline = false;       // the host renders offline: a live bus stays live until cleared
        double position = 0.0;      // quarter notes
        double tempo = 120.0;       // beats per minute
        bool spielt = false;
        double hostRate = 48000.0;
        int n = 0;                  // samples in the block
        int kettenPosition = 0;
        int kettenLaenge = 1;
        int ebene = -1;             // layer override; -1: the device id's layer
    };

    explicit Folge(std::string_view geraetId);

    // Forgets everything followed so far, so that the next following block applies
    // its key again.
    void zuruecksetzen();

    // Plans the block: fills ereignisse(), refreshes the flags, octave and chord
    // state. When following ends it tells the kernel once (no bus chord) and
    // returns true: the device's own follow and root are to be sent again.
    bool planen(Kern& kern, const Block& b);

    // Hands key copy slot & 255 to the kernel: key, step-marker flag, chord.
    void tonartAnwenden(Kern& kern, int slot);

    const TonartEreignis* ereignisse() const { return liste.data(); }
    int anzahlEreignisse() const { return static_cast<int>(liste.size()); }
    const TabEintrag& eintrag(int slot) const { return tabelle[static_cast<size_t>(slot & (kTabelle - 1))]; }

    bool folgtBus() const { return folgend; }                    // followed in the previous block
    bool lebendig() const { return live.load(std::memory_order_relaxed); }
    int oktave() const { return busOktaveJetzt; }
    const uint8_t* akkordNoten() const { return akkord; }
    int akkordAnzahl() const { return akkordZahl.load(std::memory_order_relaxed); }
    int ebene() const { return eigeneEbene; }

private:
    bool nichtFolgen(Kern& kern);
    int aktuellerEintrag(const BusKanal& k, double p, double verzoegert) const;
    bool gleicheTonart(const BusKanal& k, const BusAbschnitt& e) const;
    void bauen(const BusKanal& k, int index, int versatz);

    int eigeneEbene;
    std::unique_ptr<BusLeser> leser;
    std::vector<TabEintrag> tabelle;
    std::vector<TonartEreignis> liste;
    int slotZaehler = 0;

    int32_t letzterZaehler = -1;
    int letzterIndex = -2;      // -1 base entry, -2 nothing applied
    int letzterKanal = -1;
    BusAbschnitt letzter{};
    double letzteA4 = 0.0;

    bool folgend = false;
    std::atomic<bool> live{false};
    int busOktaveJetzt = 0;
    uint8_t akkord[kBusAkkordNoten] = {};
    std::atomic<int> akkordZahl{0};
};

} // namespace qivvst
