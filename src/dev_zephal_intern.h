// The Zephal kernel's class, visible to its tests.
#pragma once

#include "JsKontext.h"
#include "Kern.h"
#include "MaestrelMeldung.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qivvst {

// The pieces between separator bytes, empty pieces included.
std::vector<std::string> teile(const std::string& text, char trenner);
// The text as a double-quoted script string literal.
std::string jstr(const std::string& text);

// The extra shim and device script every new kernel loads: the embedded
// texts unless a test replaced them. Replace only while no kernel exists.
struct ZephalTexte {
    const char* zusatz = nullptr;
    std::size_t zusatzLaenge = 0;
    const char* skript = nullptr;
    std::size_t skriptLaenge = 0;
};
ZephalTexte& zephalTexte();
ZephalTexte zephalTexteEingebaut();

class K_zephal final : public Kern {
public:
    static constexpr int kAnzahl = 23;
    static constexpr int kPresets = 78;
    static constexpr uint32_t kRing = 1024;
    static constexpr std::size_t kBefehleMax = 4096;
    static constexpr std::size_t kAnzeigeMax = 1024;
    static constexpr std::size_t kDialogeMax = 64;
    static constexpr std::size_t kOeffnenMax = 600000;
    static constexpr std::size_t kHoleMax = 98304;
    static constexpr int64_t kSeiteOffenUs = 3000000;
    static constexpr int kStartMs = 400;
    // Cycles at least this far apart; without anything due the thread still
    // looks at parameters and the key ring this often.
    static constexpr int64_t kAbstandUs = 2000;
    static constexpr int64_t kNachsehenUs = 10000;
    static constexpr int64_t kPosUs = 10000;
    static constexpr int64_t kKetteUs = 500000;
    static constexpr int64_t kAufgabeWartetUs = 1000;

    struct Cmd {
        int32_t art = 0; // 0 calls a script function, 1 is a file operation
        std::vector<std::string> worte;
    };

    // The logic thread's handle on its script context.
    class Lauf {
    public:
        explicit Lauf(qivtarn::JsKontext& k) : k(k) {}
        ~Lauf();
        Lauf(const Lauf&) = delete;
        Lauf& operator=(const Lauf&) = delete;
        // The script's collected output; a direct call, not parsed anew every cycle.
        std::string alles();
        void js(const std::string& text);
        bool ruf(const std::string& name, const std::vector<qivtarn::JsWert>& args = {});
        // One cycle's fixed calls in one script entry: the tasks due up to t
        // (when `aufgaben`), then __now = t; when `ganz` also "tempo", "run"
        // and "pos" (NaN: not this cycle) and the collected output into
        // `aus`. Returns the due time of the next task, -1 when none.
        double takt(double t, bool aufgaben, bool ganz, double tp, double rn, double ps, std::string& aus);
        // The same after the calls that came between the two halves.
        double schluss(double tp, double rn, double ps, std::string& aus);
        static std::vector<qivtarn::JsWert> meldung(const std::vector<std::string>& worte, std::size_t erstes);
        qivtarn::JsKontext& k;

    private:
        double rufe(JSObjectRef& fn, const char* name, int anzahl, const double* werte, std::string& aus);
        // Finishes by separate calls what an aborted combined call left undone.
        double rest(int stufe, double t, bool ganz, double tp, double rn, double ps, std::string& aus);
        JSObjectRef allesFn = nullptr;
        JSObjectRef taktFn = nullptr;
        JSObjectRef schlussFn = nullptr;
    };

    K_zephal();
    ~K_zephal() override;

    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return kAnzahl; }
    const qivtarn::ParamInfo* param(int i) const override;
    void vorbereiten(int) override {}
    void setzeParam(int i, float wert) override;
    void rechne(float* links, float* rechts, int n) override;
    void leeren() override {}
    int anzahlPresets() const override { return kPresets; }
    const char* presetName(int i) const override;
    void ladePreset(int i) override;
    bool hatFolge() const override { return true; }
    void setzeFolge(bool, int, int) override { meldungen.setzeFolge(); }
    void setzeTonart(int grund, const float* cents, int stufen, float periode, double) override
    {
        meldungen.setzeTonart(grund, cents, stufen, periode);
    }
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    void setzeTransport4(bool spielt, double tempo, double position, double) override;
    bool ganz(int) const override { return true; }
    void extra(const std::string& key, const std::string& wert) override;
    std::string hole(int n) override;
    bool erzeugtMidi() const override { return true; }
    int holeMidi(MidiOut* aus, int max) override;
    // Offline a block waits until the script has run up to its end.
    int holeMidiBlock(MidiOut* aus, int max, int64_t zeit, int n, bool offline) override;
    void setzeOffline(bool b) override { offlineModus.store(b); }
    void setzeAbtastrate(double r) override
    {
        if (r > 0) hostRate.store(r);
    }

    // Logic thread: one command, and the distribution of the script's output.
    void befehlAus(Lauf& l, const Cmd& c);
    void verteile(Lauf& l, const std::string& alles);

    // What the tests look at.
    bool kontextErzeugt() const { return erzeugt.load(); }
    // Script contexts every kernel of the process has created so far.
    static int kontexteGesamt() { return kontexte.load(); }
    bool laeuft() const { return bereit.load(); }
    // Cycles the logic thread has run, and the wall time (steady clock, µs)
    // of the script's time zero.
    long zyklenBisher() const { return zyklen.load(); }
    int64_t nullpunktUs() const { return nullpunkt.load(); }
    std::size_t befehleWartend();
    std::size_t anzeigeWartend();
    // Queues display texts as if the script had sent them while the page was open.
    void anzeigeLegen(const std::string& text);

private:
    void arbeit();
    void kette(Lauf& l);
    void kette(Lauf& l, std::string t);
    void datei(Lauf& l, const Cmd& c);
    void midi(int status, int d1, int d2);
    bool legeBefehl(Cmd c, bool grenze, bool wecken = true);
    // Wakes the logic thread for work another thread handed it; never from
    // the audio thread. The caller holds sperre.
    void weckeGesperrt() { geweckt = true; }
    static std::string verbinde(std::deque<std::string>& q, std::size_t grenze);
    static int64_t jetztUs();

    std::atomic<float> werte[kAnzahl];
    float gesendet[kAnzahl] = {}; // logic thread

    std::atomic<bool> spielt{false};
    std::atomic<double> tempo{120.0};
    std::atomic<double> position{0.0};
    std::atomic<int64_t> stand{0};

    MidiOut ring[kRing] = {};
    int64_t ringProbe[kRing] = {}; // offline: the host sample each message is due at; -1 the block start
    int64_t zyklusProbe = -1;      // logic thread: that sample for the cycle running now
    std::atomic<uint32_t> ringSchreib{0}, ringLies{0}; // wrap modulo 2^32

    mutable std::mutex sperre;
    std::condition_variable wecker;
    bool stop = false; // under sperre
    bool geweckt = false; // under sperre: work waits, run a cycle now

    MaestrelMeldung meldungen{sperre};
    std::vector<Cmd> befehle;      // under sperre
    std::deque<std::string> anzeige; // under sperre
    std::deque<std::string> dialoge; // under sperre
    std::string zustandText;         // under sperre
    std::atomic<int64_t> letzteAbfrage{0};

    // Logic thread only.
    std::string letzteKette;
    std::string erlaubnis; // the one path a "write" may go to

    static std::atomic<int> kontexte;
    std::atomic<bool> erzeugt{false};
    std::atomic<bool> bereit{false};
    std::atomic<long> zyklen{0};
    std::atomic<int64_t> nullpunkt{0};

    // Offline the script's clock follows the host's samples.
    std::atomic<bool> offlineModus{false}, ersterBlock{false};
    std::atomic<int64_t> ersterBlockUs{0}; // steady clock when the first block came
    std::atomic<double> hostRate{48000.0};
    std::atomic<int64_t> standProbe{0}; // block start of the last transport report
    int64_t audioZaehler = 0;           // audio thread: the next block's start
    int64_t audioAnfang = 0, audioZiel = 0, logikBis = 0; // under sperre, host samples
    bool logikAktiv = true;                                // under sperre
    std::condition_variable fortschritt;
    std::thread faden;
};

} // namespace qivvst
