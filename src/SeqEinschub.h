// The sequencer insert: runs a sequencer engine on a worker thread ahead of
// the audio. The audio thread hands each block's transport and MIDI to the
// worker through a lock-free FIFO and writes the worker's MIDI into its
// blocks at their sample offsets; it never waits on the worker except when
// the host renders offline.
#pragma once

#include "SeqMotor.h"
#include "SeqProfil.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qivvst {

struct SeqTransport {
    bool laeuft = false;
    bool schleife = false;
    double ppq = 0;
    double bpm = 120;
    double schleifeStart = 0;
    double schleifeEnde = 0;
    int32_t zaehler = 4;
    int32_t nenner = 4;
};

// The host transport of this block; no play head gives the defaults, and a
// tempo outside 1..2000 (exclusive) counts as 120.
SeqTransport seqTransportAus(juce::AudioPlayHead* head);

class SeqEinschub {
public:
    struct Anbindung {
        std::function<float(int)> paramWert;
        std::function<int()> kanalWahl;
        std::function<void(int, float)> paramSetzen;
        std::function<void()> programmGeaendert;
        std::function<float(int, float)> paramRunden;
    };

    // Audio thread to worker.
    struct AufWerk {
        int32_t art = 2; // 1 block, 2 MIDI event
        int64_t zeit = 0;
        int32_t anzahl = 0;
        int32_t generation = 0;
        bool laeuft = false;
        bool schleife = false;
        bool offline = false;
        double ppq = 0;
        double bpm = 120;
        double rate = 48000;
        double schleifeStart = 0;
        double schleifeEnde = 0;
        int32_t zaehler = 4;
        int32_t nenner = 4;
        uint8_t midi[4] = {0, 0, 0, 0}; // bytes 0..2, count in 3
    };

    // Worker to audio thread.
    struct Ereignis {
        int32_t generation = 0;
        int64_t zeit = 0; // host sample
        uint8_t daten[3] = {0, 0, 0};
        uint8_t laenge = 0;
    };

    struct Werk;

    static constexpr int kEinGroesse = 8192;
    static constexpr int kAusGroesse = 32768;
    // Output events one block can carry without the audio thread allocating.
    static constexpr int kBlockRaum = 4096;

    SeqEinschub(Anbindung anbindung, const SeqProfil* profil);
    ~SeqEinschub();
    SeqEinschub(const SeqEinschub&) = delete;
    SeqEinschub& operator=(const SeqEinschub&) = delete;

    void starte();
    bool warteBereit(int ms);
    bool beenden(int ms);
    void wecken();

    void bereit(double rate);
    void verarbeite(const SeqTransport& t, bool offline, int numSamples, juce::MidiBuffer& midi);
    void allesAus(juce::MidiBuffer& aus, int sampleOffset);

    int anzahlParam() const;
    std::string idVon(int index) const;
    int indexVon(const juce::String& id) const;
    bool istBereit() const { return bereit_.load(); }
    // "QIV engine: ..." when the engine did not load.
    std::string motorFehler() const;
    int64_t spaeteEreignisse() const { return spaet_.load(); }

    // Written by the host at the start of every block.
    int32_t kettenPos = 0;
    int32_t kettenAnzahl = 0;
    int32_t ebeneUeber = -1;

private:
    void arbeiterLauf();
    void werkLauf();
    void liefere(const Ereignis& e, int64_t blockStart, int& belegt);
    void bearbeiteBlock(const AufWerk& r);
    void bearbeiteMidi(const AufWerk& r);
    bool rechneBisHost(int64_t h);
    void ernte();

    Anbindung anbindung_;
    const SeqProfil* profil_;

    juce::AbstractFifo einFifo_{kEinGroesse};
    std::vector<AufWerk> ein_;
    juce::AbstractFifo ausFifo_{kAusGroesse};
    std::vector<Ereignis> aus_;

    // Audio thread only.
    int64_t hostZeit_ = 0;
    int32_t generation_ = 1;
    bool vorLaeuft_ = false;
    double vorPpq_ = 0, vorBpm_ = 120;
    int vorAnzahl_ = 0;
    bool vorSchleife_ = false;
    double vorStart_ = 0, vorEnde_ = 0;
    double rate_ = 48000;
    Ereignis gehalten_;
    bool haelt_ = false;
    uint8_t noten_[16][128] = {};
    juce::MidiBuffer ausPuffer_;

    std::atomic<bool> laeuftPub_{false};
    std::atomic<double> tempoPub_{120};
    std::atomic<double> ppqPub_{0};
    std::atomic<int64_t> spaet_{0};
    std::atomic<int64_t> fertigBis_{-1};
    std::atomic<int32_t> fertigGen_{0};

    std::thread faden_;
    std::atomic<bool> gestartet_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> bereit_{false};
    std::atomic<bool> beendet_{false};
    std::mutex weckMutex_;
    std::condition_variable weckCv_;
    bool weck_ = false;

    std::unique_ptr<Werk> werk_;
    std::vector<float> paramKopie_;

    mutable std::mutex zustandMutex_;
    std::string zustandCache_;
    std::string motorFehler_;
    std::atomic<bool> editorOffen_{false};
};

} // namespace qivvst
