// The Amblet kernel's class, visible to its tests.
#pragma once

#include "Amblet.h"
#include "Kern.h"
#include "PanthalHubs.h"
#include "SkriptRahmen.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qivvst {

class K_amblet final : public Kern {
public:
    static constexpr int kRing = 8192;
    static constexpr int kBilderMax = 512;

    // The parameter catalogue, one per process, read from a first engine.
    struct Katalog {
        std::vector<qivtarn::ParamInfo> zeilen;
        std::vector<std::string> ids, namen;
        std::vector<uint8_t> ganz;
        std::vector<std::string> presets;
        std::unordered_map<std::string, int> index;
    };
    static const Katalog& kat();

    struct Cmd {
        int32_t art = 0;
        int64_t zeit = 0;
        int32_t a = 0, b = 0, c = 0;
        bool spielt = false;
        double tempo = 0;
        double position = 0;
        std::string text;
        std::vector<std::string> worte;
        // Arrival order across the audio thread's and the other queue; 0
        // (bus words) is served as soon as seen.
        uint64_t folge = 0;
    };

    K_amblet();
    ~K_amblet() override;

    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return anzahl; }
    const qivtarn::ParamInfo* param(int i) const override
    {
        return i >= 0 && i < anzahl ? &katalog->zeilen[size_t(i)] : nullptr;
    }
    void vorbereiten(int m) override;
    void setzeAbtastrate(double r) override;
    void setzeParam(int i, float wert) override;
    void rechne(float* L, float* R, int n) override;
    void leeren() override;
    int anzahlPresets() const override { return int(katalog->presets.size()); }
    const char* presetName(int i) const override
    {
        return i >= 0 && i < anzahlPresets() ? katalog->presets[size_t(i)].c_str() : "";
    }
    bool hatFolge() const override { return true; }
    void setzeFolge(bool, int, int) override;
    void setzeTonart(int grund, const float* cents, int n, float periode, double) override;
    void setzeTransport4(bool spielt, double tempo, double position, double) override;
    bool ganz(int i) const override { return i >= 0 && i < anzahl && katalog->ganz[size_t(i)] != 0; }
    void ladePreset(int i) override;
    void extra(const std::string& key, const std::string& wert) override;
    std::string hole(int n) override;
    void busEin(const std::vector<std::string>& w) override { rahmen.legBus(w); }
    bool erzeugtMidi() const override { return true; }
    bool verbrauchtMidi() const override { return true; }
    bool mpe() const override { return true; }
    int holeMidi(MidiOut*, int) override { return 0; }
    int holeMidiBlock(MidiOut* aus, int max, int64_t zeit, int n, bool offline) override;
    void midiEin(int64_t zeit, int status, int d1, int d2) override;

    float wert(int i) const { return werte[size_t(i)].load(std::memory_order_relaxed); }
    int32_t verzoegerung() const { return D.load(std::memory_order_relaxed); }
    // Host samples to engine samples (48000 per second) at the host rate.
    int64_t motorZeit(int64_t hostZeit) const;

    SkriptRahmen<Cmd> rahmen;

    // Test seam: when on, the logic thread writes the facade calls it makes
    // ("neu", "alleAus t", "takt t spielt tempo ticks", "ruf name args").
    std::atomic<bool> mitschreiben{false};
    std::vector<std::string> protokoll; // under rahmen.haupt

private:
    struct RingEintrag {
        int64_t zeit;
        int32_t status, d1, d2;
        uint32_t stopps; // the stops the script had heard of when it planned this
    };
    // Commands from the audio thread, one writer and one reader.
    static constexpr int kAudioBefehle = 1024;
    static constexpr int kTonarten = 16;
    static constexpr int kCents = 72;
    struct TonartEreignis {
        bool weg;
        int32_t grund, n;
        float periode;
        float cents[kCents];
    };

    void arbeit();
    void baue();
    void diene(const Cmd& c);
    void echo();
    void schreibe(const std::string& s);
    void noteAus(const qivtarn::AmbletNotesNote& n);
    void audioLeg(const Cmd& c);
    void tonartenWeiter();

    const Katalog* katalog;
    int anzahl = 0;
    std::unique_ptr<std::atomic<float>[]> werte;
    std::vector<float> gesendet; // logic thread

    std::condition_variable fortschritt;
    std::vector<std::string> bilder; // under rahmen.haupt
    bool stop = false;               // under rahmen.haupt
    int64_t bedient = 0;             // end of the last block served, under rahmen.haupt

    struct AudioBefehl {
        int32_t art;
        int64_t zeit;
        int32_t a, b, c;
        bool spielt;
        double tempo, position;
        uint64_t folge;
        uint32_t stopps; // the audio thread's count of stops when it queued this
    };
    void leg(Cmd c);
    std::atomic<uint64_t> folgeZaehler{1};
    AudioBefehl audioBefehle[kAudioBefehle];
    std::atomic<int32_t> audioSchreib{0}, audioLies{0};
    TonartEreignis tonarten[kTonarten];
    std::atomic<int32_t> tonartSchreib{0}, tonartLies{0};

    RingEintrag ring[kRing];
    std::atomic<int32_t> ringSchreib{0}, ringLies{0};
    std::atomic<int32_t> D{1024};
    std::atomic<double> rate{48000.0};

    // The audio thread's transport, and the stops it has seen.
    bool spielt = false;
    uint32_t stopps = 0;
    double tempo = 120;
    double position = 0;

    // The logic thread's engine and its view of the transport.
    std::unique_ptr<qivtarn::AmbletNotes> motor;
    int64_t zuletzt = 0; // the engine's time reached
    int64_t audioBis = 0; // the end of the last block seen
    bool erster = true;
    bool letztSpielt = false;
    double letztTempo = -1;
    // The stops known to the command being served: written by the logic thread, read
    // where its notes are planned.
    std::atomic<uint32_t> gehoerteStopps{0};

    std::shared_ptr<SchlagHub> hub;
    int hubNr = 0;
    std::thread logik;
};

} // namespace qivvst
