// The Drubb kernel's class, visible to its tests.
#pragma once

#include "DrubbInstrument.h"
#include "DrubbListe.h"
#include "DrubbStufen.h"
#include "KernAdapter.h"
#include "PanthalHubs.h"
#include "JsKontext.h"
#include "SkriptRahmen.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qivvst {

class K_drubb final : public KernInstrumentT<qivtarn::DrubbInstrument, qivtarn::Instrument> {
public:
    static constexpr int kRing = 4096;
    static constexpr int kAusMax = 256;

    explicit K_drubb(std::unique_ptr<qivtarn::DrubbInstrument> e);
    ~K_drubb() override;

    // A command for the logic thread.
    struct Cmd {
        int32_t art = 0;
        int64_t zeit = 0;
        int32_t ganz = 0;
        bool spielt = false;
        double tempo = 0;
        double position = 0;
        std::string text;
        std::vector<std::string> worte;
        // A block, offline: how many of the other threads' commands had been
        // queued when it came; those are served right after it.
        uint64_t fremdBis = 0;
    };

    int anzahlParam() const override { return qivtarn::drubb::kListe; }
    const qivtarn::ParamInfo* param(int i) const override { return liste.zeile(i); }
    void vorbereiten(int m) override;
    void setzeParam(int i, float wert) override;
    void rechne(float* L, float* R, int n) override;
    void note(const qivtarn::Note& e) override;
    void leeren() override;
    int anzahlPresets() const override { return liste.anzahlPresets(); }
    const char* presetName(int i) const override { return liste.presetName(i); }
    const float* presetWerte(int i, int& anzahl) const override;
    bool hatFolge() const override { return true; }
    std::string zustand() const override { return "BM1WP"; }
    void setzeZustand(const std::string& text) override;
    void setzeTransport(double tempo, bool) override { engine->setzeTempo(tempo); }
    void setzeTransport4(bool spielt, double tempo, double position, double) override;
    bool ganz(int i) const override { return qivtarn::drubb::Liste::ganz(i); }
    void ladePreset(int) override { gewichtReset.store(true); }
    std::string anzeige() const override;
    void extra(const std::string& key, const std::string& wert) override;
    std::string hole(int n) override;
    bool hatBegleitMidi() const override { return patAn() || ausZahl > 0; }
    int holeBegleitMidi(MidiOut* aus, int max, int hostN) override;
    void setzeOffline(bool b) override
    {
        offline.store(b);
        rahmen.offline.store(b, std::memory_order_relaxed);
    }
    // Called on the audio thread: the key goes to the logic thread, which
    // builds and queues the words.
    void setzeFolge(bool, int, int) override;
    void setzeTonart(int grund, const float* cents, int n, float periode, double) override;
    void busEin(const std::vector<std::string>& w) override { rahmen.legBus(w); }

    SkriptRahmen<Cmd> rahmen;

    // Engine samples up to which the logic thread has run (under rahmen.haupt).
    int64_t verarbeitet = 0;
    std::condition_variable fortschritt;
    // Test seam: when on, the logic thread keeps every command it serves.
    std::atomic<bool> mitschreiben{false};
    std::vector<Cmd> protokoll; // under rahmen.haupt

    bool patAn() const { return muster[qivtarn::drubb::kPatAn - qivtarn::drubb::kMusterAb].load() > 0.5f; }

    // The script's notes: one writer (the logic thread), one reader (audio).
    struct RingEintrag {
        int64_t zeit;
        qivtarn::Note note;
        uint32_t stopps; // the stops the script had heard of when it planned this
    };
    bool ringLeg(int64_t zeit, const qivtarn::Note& n);

    // Called with (list index, value) when a restore resets a parameter.
    std::function<void(int, float)> echo;
    // Notes written to the log: {time, on, pitch, velocity, channel, bend}.
    void logLeg(int64_t zeit, const qivtarn::Note& n);

    // Test seam: when not empty, loaded in place of the built-in figure
    // script by every fresh context (set before the kernel is built).
    static inline std::string ersatzFigur;
    // Reports a parameter change the device made itself to the host.
    void melde(int i, float v)
    {
        if (echo) echo(i, v);
        if (paramEcho) paramEcho(i, v);
    }

    std::string anzeigeText = "{\"kopf\":null,\"figur\":null,\"wurzel\":null}";
    // The user library's listing, under userSperre.
    std::string userJson = "{}";
    mutable std::mutex userSperre;
    void userLeg(std::array<std::string, 4> befehl);
    int32_t verzoegerung() const { return D; }
    int64_t blockStart() const { return start; }

private:
    void rendere(float* L, float* R, int von, int bis, bool seite);
    void ausLeg(int32_t status, int32_t hoehe, int32_t staerke, int32_t versatz);
    void gewichtZurueck();
    void arbeit();
    // The logic thread's script side (dev_drubb_logik.cpp).
    void kontextStart();
    void aufgabenBis(double ms);
    void setzeJetzt(int64_t t);
    void parameterPass();
    void echoPass();
    void midiVomSkript(int a, int b, int c);
    void block(const Cmd& c);
    JSContextGroupRef gruppe = nullptr;
    std::unique_ptr<qivtarn::JsKontext> kontext;
    int64_t jetzt = 0;
    float gesendet[qivtarn::drubb::kAnzahlMuster - 1];
    bool laeuft = false;
    int64_t letzterTick = -1;
    int64_t blockBis = 0; // logic thread: the end of the last block seen
    // The stops known to the command being served: written by the logic thread, read
    // where notes are planned (the logic thread, or a caller of ringLeg).
    std::atomic<uint32_t> gehoerteStopps{0};
    int64_t letzteAnzeige = -1000000;
    float biege[16] = {};
    void tonartenWeiter();

    // Key events from the audio thread, in order; full: the event is dropped.
    static constexpr int kTonarten = 16;
    static constexpr int kCents = 72;
    struct TonartEreignis {
        bool weg;
        int32_t grund, n;
        float periode;
        float cents[kCents];
    };
    TonartEreignis tonarten[kTonarten];

    // Commands from the audio thread (block, MIDI in, clear, restart), one
    // writer and one reader; full: the command is dropped.
    static constexpr int kAudioBefehle = 512;
    struct AudioBefehl {
        int32_t art;
        int64_t zeit;
        int32_t ganz;
        bool spielt;
        double tempo, position;
        uint64_t fremdBis;
        uint32_t stopps = 0; // the audio thread's count of stops, stamped when queued
    };
    void audioLeg(const AudioBefehl& b);
    void diene(Cmd& c);
    AudioBefehl audioBefehle[kAudioBefehle];
    std::atomic<int32_t> audioSchreib{0}, audioLies{0};
    std::atomic<int32_t> tonartSchreib{0}, tonartLies{0};
    bool stop = false; // under rahmen.haupt
    std::thread logik;

    void userArbeit();
    std::condition_variable userWecker;
    std::deque<std::array<std::string, 4>> userSchlange;
    bool userStop = false;
    std::thread userFaden;
    std::shared_ptr<SchlagHub> hub;
    int hubNr = 0;
    qivtarn::drubb::Liste liste;
    std::array<std::atomic<float>, qivtarn::drubb::kAnzahlMuster> muster;
    std::array<std::atomic<float>, 6> gewicht;
    std::atomic<float> fpost{0};
    std::atomic<bool> gewichtReset{false};
    std::atomic<bool> offline{false};
    std::atomic<bool> allesAusWunsch{false};
    std::atomic<bool> logAn{false};

    qivtarn::drubbgewicht::Stufe stufeG;
    qivtarn::drubbpost::Stufe stufeP;
    std::vector<float> seite1, seite2, seite3;

    RingEintrag ring[kRing];
    std::atomic<int32_t> ringSchreib{0}, ringLies{0};

    int32_t D = 1024;
    int64_t start = 0;
    MidiOut ausListe[kAusMax];
    int ausZahl = 0;
    int64_t gerendert = 0;
    bool klingt[128] = {};

    bool spielt = false;
    uint32_t stopps = 0; // audio thread: the transport's stops seen
    double tempo = 120;
    double hostPos = 0;
    bool hostPosDa = false;
    double endPos = 0;
    bool spieltePos = false; // audio thread: the last block played

    mutable std::mutex logSperre;
    std::vector<std::array<double, 6>> log;
    mutable std::mutex anzeigeSperre;
};

} // namespace qivvst
