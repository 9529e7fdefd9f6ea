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
    double zyklus(qivtarn::ZirkovNotes& e, int64_t t0, bool& erster);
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
