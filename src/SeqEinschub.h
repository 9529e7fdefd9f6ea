// The sequencer insert: runs a sequencer engine on a worker thread ahead of
// the audio. The audio thread hands each block's transport and MIDI to the
// worker through a lock-free FIFO and writes the worker's MIDI into its
// blocks at their sample offsets; it never waits on the worker except when
// the host renders offline.
#pragma once

#include "EinwegFifo.h"
#include "SeqMotor.h"
#include "SeqProfil.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <deque>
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

// The 337 QIVS preset names in preset order.
const char* const* qivPresetNamen(int& anzahl);

class SeqEinschub : private juce::Timer {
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
        uint64_t nr = 0; // blocks: counted from 1 on
        uint8_t midi[4] = {0, 0, 0, 0}; // bytes 0..2, count in 3
    };

    // Worker to audio thread.
    struct Ereignis {
        int32_t generation = 0;
        int64_t zeit = 0; // host sample
        uint8_t daten[3] = {0, 0, 0};
        uint8_t laenge = 0;
    };

    // A command that only the worker may run on the engine.
    struct Befehl {
        std::string name;
        std::vector<std::string> args;
        int32_t art = 0; // 0 call, 1 preset, 2 state, 4 editor opened, 5 sync, 6 bus check timing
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
    // Cuts the worker loose from the processor it was made for: a worker that
    // did not end in time outlives it, and from then on reads none of its
    // parameters. Waits for a read in progress.
    void loesen();
    void wecken();
    // The same from the audio thread: no lock.
    void weckenFrei() noexcept;

    void bereit(double rate);
    void verarbeite(const SeqTransport& t, bool offline, int numSamples, juce::MidiBuffer& midi);
    // The device's Mute as the host set it for the next block: what sounds
    // ends at that block's start and nothing starts while it holds, whatever
    // the worker computed ahead before the script learnt of it.
    void setzeStumm(bool s) { stumm_ = s; }
    void allesAus(juce::MidiBuffer& aus, int sampleOffset);

    int nParam() const;
    std::string idVon(int index) const;
    int indexVon(const juce::String& id) const;
    int nPresets() const;
    std::string presetName(int i) const;
    // The QIVS engine's parameter count, before any insert exists.
    static int anzahlParam();
    bool istBereit() const { return bereit_.load(); }
    int64_t spaeteEreignisse() const { return spaet_.load(); }
    // How often the audio thread woke the worker.
    int64_t weckungen() const { return weckungen_.load(); }
    int aktuellesPreset() const { return preset_.load(); }
    // The index only: a restored state carries the preset's values itself.
    void setzePresetIndex(int i) { preset_ = i; }

    // Message thread.
    void befehl(const juce::String& name, const juce::StringArray& args);
    void preset(int i);
    void setzeZustand(const std::string& text);
    std::string zustandCache() const;
    // "QIV engine: ..." when the engine did not load, else its last error.
    juce::String motorFehler() const;
    void editorOffen(bool offen);
    // Waits until the worker has echoed the engine's values and refreshed
    // the state; false at once when the worker is not ready.
    bool abgleichen(int ms);
    juce::StringArray holeUi(int maxLines, int maxChars, int keepAtMost);
    // For benchmarks: queues an editor line as the worker does.
    void uiEinreihen(const juce::String& zeile)
    {
        std::lock_guard<std::mutex> g(uiMutex_);
        ui_.push_back(zeile);
    }
    // For benchmarks: the worker runs n bus checks in a row; their mean cost
    // in nanoseconds, or -1 when the worker did not answer within ms.
    double messeBusPruefung(int n, int ms);
    // Delivers the engine's parameter values to the host (30 Hz).
    void timerCallback() override;

    // The transport the audio thread last handed over, for the editor.
    bool laeuft() const { return laeuftPub_.load(); }
    double tempo() const { return tempoPub_.load(); }
    double position() const { return ppqPub_.load(); }

    // What the bus follower last told the engine, for the editor.
    bool busLebt() const { return busLebtPub_.load(); }
    int folgeStufen() const { return stufenPub_.load(); }
    float folgePeriode() const { return periodePub_.load(); }
    int folgeGrund() const { return grundPub_.load(); }
    bool folgeZwoelf() const { return zwoelfPub_.load(); }
    std::string folgeSkala() const;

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
    void reihe(Befehl b);
    void fuehreAus(const Befehl& b);
    void hostNachMotor();
    void echo();
    void uiZeile(const std::vector<qivtarn::JsWert>& l);
    // Bus follower and clock relay (SeqFolger.cpp).
    void busPruefen();
    void abschnittPlanen(int64_t k);
    void abschnittSenden(int u, int64_t versatz, bool zwingend);
    void folgenStoppen();
    double staffel() const;
    double gestaffelt(double p) const;
    int abschnittBei(double p) const;
    std::string abschnittText(int i) const;
    std::string versatzWort(int64_t ticks) const;
    void taktOeffnen();
    void taktAus(const std::vector<qivtarn::JsWert>& l);
    bool taktWeiter();

    Anbindung anbindung_;
    // The worker's reads of the processor's parameters go through this gate.
    std::mutex anbindungMutex_;
    bool geloest_ = false;
    float hostWert(int i);
    int hostKanal();
    float hostGerundet(int i, float v);
    const SeqProfil* profil_;

    EinwegFifo einFifo_{kEinGroesse};
    std::vector<AufWerk> ein_;
    EinwegFifo ausFifo_{kAusGroesse};
    std::vector<Ereignis> aus_;

    // Audio thread only, on lines of its own: the worker's writes elsewhere
    // do not take them away between blocks.
    alignas(64) int64_t hostZeit_ = 0;
    // End of the block that began the current generation: its events could
    // not be computed before that block arrived, so they come a block later
    // without counting as late.
    int64_t anlaufEnde_ = 0;
    int32_t generation_ = 1;
    bool vorLaeuft_ = false;
    double vorPpq_ = 0, vorBpm_ = 120;
    int vorAnzahl_ = 0;
    bool vorSchleife_ = false;
    double vorStart_ = 0, vorEnde_ = 0;
    double rate_ = 48000;
    Ereignis gehalten_;
    bool haelt_ = false;
    bool stumm_ = false, vorStumm_ = false;
    juce::MidiBuffer ausPuffer_;
    // Blocks handed to the worker.
    uint64_t blockNr_ = 0;
    int64_t weckHorizont_ = -2; // the worker's progress at this thread's last wake of it
    uint8_t noten_[16][128] = {};

    // Written by the audio thread, read by the editor.
    std::atomic<bool> laeuftPub_{false};
    std::atomic<double> tempoPub_{120};
    std::atomic<double> ppqPub_{0};
    std::atomic<int64_t> spaet_{0};
    std::atomic<int64_t> weckungen_{0};
    // The worker's progress, read by the audio thread at every block: the
    // worker alone writes this line while playing.
    alignas(64) std::atomic<int64_t> fertigBis_{-1};
    std::atomic<int32_t> fertigGen_{0};
    std::atomic<uint64_t> fertigNr_{0}; // the last block it has run to its end

    std::thread faden_;
    std::atomic<bool> gestartet_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> bereit_{false};
    std::atomic<bool> beendet_{false};
    std::mutex weckMutex_;
    std::condition_variable weckCv_;
    bool weck_ = false;
    // Bumped by every wake; the worker sleeps on it. The audio thread may
    // bump it too: that costs one system call and never waits.
    alignas(64) std::atomic<uint32_t> weckWort_{0};

    std::unique_ptr<Werk> werk_;

    std::mutex befehlMutex_;
    std::deque<Befehl> befehle_;
    std::mutex antwortMutex_;
    std::condition_variable antwortCv_;
    uint64_t tickets_ = 0;
    uint64_t beantwortet_ = 0;
    std::mutex uiMutex_;
    std::deque<juce::String> ui_;
    std::atomic<bool> editorOffen_{false};
    std::unique_ptr<std::atomic<float>[]> paramKopie_;
    std::unique_ptr<std::atomic<int32_t>[]> echoOffen_;
    std::mutex echoMutex_;
    std::vector<std::pair<int32_t, float>> echos_;
    mutable std::mutex zustandMutex_;
    std::string zustandCache_;
    std::string motorFehler_;
    std::atomic<int32_t> preset_{0};

    std::atomic<bool> busLebtPub_{false};
    std::atomic<int32_t> stufenPub_{0};
    std::atomic<float> periodePub_{1200.0f};
    std::atomic<int32_t> grundPub_{-1};
    std::atomic<bool> zwoelfPub_{true};
    mutable std::mutex skalaMutex_;
    std::string skalaPub_;
    std::atomic<double> busPruefNs_{-1};
};

} // namespace qivvst
