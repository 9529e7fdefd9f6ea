// The Zirkov Notes kernel's class, visible to its tests and benchmark.
#pragma once

#include "Kern.h"
#include "MaestrelMeldung.h"
#include "PanthalHubs.h"
#include "ZirkovNotes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qivvst {

extern const qivtarn::ParamInfo kP[20];

// A message word as the script gets it: a number when strtod takes all of it.
qivtarn::JsWert zirkovNotesWort(const std::string& wort);

class K_zirkovnotes final : public Kern {
public:
    static constexpr int kParam = 20;
    static constexpr uint32_t kRing = 1024;
    static constexpr std::size_t kAnzeigeMax = 512;
    static constexpr int kZyklusMs = 2; // cycles at least this far apart
    static constexpr int kRuheMs = 10;  // and at most this far, for the polls
    static constexpr int64_t kVorlaufUs = 1500;    // a cycle's lead on the block read
    static constexpr int64_t kBlockMaxUs = 200000; // longer gaps are no block clock

    K_zirkovnotes();
    ~K_zirkovnotes() override;

    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return kParam; }
    const qivtarn::ParamInfo* param(int i) const override { return &kP[i]; }
    void vorbereiten(int) override {}
    void setzeParam(int i, float wert) override;
    void rechne(float* L, float* R, int n) override;
    void leeren() override {}
    bool hatFolge() const override { return true; }
    void setzeFolge(bool, int, int) override { meldung.setzeFolge(); }
    void setzeTonart(int grund, const float* cents, int stufen, float periode, double) override
    {
        meldung.setzeTonart(grund, cents, stufen, periode);
    }
    void setzeTransport4(bool spielt, double tempo, double ppq, double) override;
    void setzeAbtastrate(double r) override
    {
        if (r > 0) hostRate.store(r);
    }
    void setzeOffline(bool b) override
    {
        offlineModus.store(b);
        wecker.notify_all();
    }
    // Offline the logic thread runs up to the block's end before its notes are read.
    int holeMidiBlock(MidiOut* aus, int max, int64_t zeit, int n, bool offline) override;
    bool ganz(int) const override { return true; }
    std::string hole(int n) override;
    bool erzeugtMidi() const override { return true; }
    int holeMidi(MidiOut* aus, int max) override;

    // What the tests look at.
    bool laeuft() const { return logikLaeuft.load(); }
    bool skriptOk() const { return engineOk.load(); }
    // Runs fn on the logic thread with the engine before its next cycle's
    // work and waits until it ran; false when the thread has ended.
    bool aufLogik(const std::function<void(qivtarn::ZirkovNotes&)>& fn);
    // The ring writer and the display queue, as the logic thread feeds them.
    void schreibeNote(int32_t status, int32_t d1, int32_t d2);
    void anzeige(const std::string& text);
    std::size_t anzeigeWartend();
    MaestrelMeldung& meldungRef() { return meldung; }
    // CPU seconds the logic thread has used so far (for the benchmark).
    double logikCpuSekunden();
    // Cycles the logic thread has run so far.
    uint64_t zyklusZahl() const { return zyklen.load(); }

private:
    void arbeit();
    // Gives the next task's due time in script milliseconds, -1 when none.
    double zyklus(qivtarn::ZirkovNotes& e, int64_t t0, bool& erster, int64_t jetzt);
    // The logic time (µs) of a host sample while offline.
    int64_t vonProbe(int64_t probe) const
    {
        return basisUs + int64_t(double(probe - basisS) * 1e6 / hostRate.load());
    }
    void wecken();
    // The time to do what is due at d (steady clock, µs), the last cycle
    // having run at zuletzt.
    int64_t ausrichten(int64_t d, int64_t zuletzt) const;

    std::shared_ptr<SchlagHub> hub;
    int abo = -1;

    std::atomic<float> werte[kParam];
    std::atomic<bool> spielt{false};
    std::atomic<double> tempo{120.0};
    std::atomic<double> position{0.0};
    std::atomic<int64_t> stand{0}; // steady clock, µs
    // Offline the logic clock follows the host's samples: the block the audio thread
    // waits in, how far the logic has run, and the block start of the last transport.
    std::atomic<bool> offlineModus{false}, ersterBlock{false};
    std::atomic<double> hostRate{48000.0};
    std::condition_variable fortschritt;
    int64_t audioAnfang = 0, audioZiel = 0, logikBis = 0; // under sperre, host samples
    int64_t audioZaehler = 0;                             // audio thread
    bool meldungNeu = false;                              // under sperre: a message came offline
    std::atomic<int64_t> standProbe{0};
    bool imOffline = false;             // logic thread
    int64_t basisUs = 0, basisS = 0;    // logic thread: sample basisS is logic time basisUs

    MidiOut ring[kRing] = {};
    std::atomic<uint32_t> ringSchreib{0}, ringLies{0}; // pending = schreib - lies
    std::atomic<int64_t> abrufZeit{0}, abrufAbstand{0};  // the audio thread's last read, its period (µs)

    std::mutex sperre;
    std::condition_variable wecker;
    MaestrelMeldung meldung{sperre};
    std::vector<std::string> anzeigen; // under sperre
    bool stop = false;                 // under sperre
    int64_t frist = 0;                 // under sperre: the next cycle's time (µs)
    int64_t letzter = 0;               // under sperre: the last cycle's
    std::function<void(qivtarn::ZirkovNotes&)> auftrag; // under sperre
    bool auftragFertig = false;                          // under sperre
    std::condition_variable auftragWecker;

    // Logic thread only.
    std::vector<qivtarn::ZirkovNotes::Aufruf> aufrufe;
    float gesendet[kParam] = {};
    double letztesTempo = -1;
    int64_t letzteTaktZeit = 0;
    bool letztesSpielt = false;

    std::atomic<uint64_t> zyklen{0};
    std::atomic<bool> logikLaeuft{false};
    std::atomic<bool> engineOk{false};
    std::thread faden;
};

} // namespace qivvst
