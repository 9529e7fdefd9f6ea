// The Amblet engine: up to eight tracks, each one instance of the device
// script in a JavaScript context of its own, on a virtual clock of 48000
// engine samples per second. Inputs from any thread are queued; all script
// work happens inside rechneBis on the caller's thread. Notes the scripts
// send reach the owner through a lock-free ring per track (hole).
#pragma once

#include "JsKontext.h"
#include "QivTarn.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qivtarn {

// A transport report of the owner.
struct Takt {
    double tempo = 120.0;
    int32_t zaehler = 4;
    int32_t nenner = 4;
    bool laeuft = false;
    int64_t position = 0;
};

// One row of the parameter catalogue.
struct AmbletParamInfo {
    std::string id;
    std::string name;
    double min = 0.0;
    double max = 0.0;
    double start = 0.0;
    int32_t typ = 0;
    std::vector<std::string> enums;
};

// The four texts every context loads. A null text fails to load.
struct AmbletTexte {
    const char* daten = nullptr;
    std::size_t datenLaenge = 0;
    const char* shim = nullptr;
    std::size_t shimLaenge = 0;
    const char* skript = nullptr;
    std::size_t skriptLaenge = 0;
    const char* geraeteShim = nullptr;
    std::size_t geraeteShimLaenge = 0;
};

// The table every new engine reads: the embedded texts unless replaced.
// Replace it only while no engine is being built or run.
AmbletTexte& ambletTexte();
AmbletTexte ambletTexteEingebaut();

class Amblet {
public:
    struct Statistik {
        int64_t notenAn = 0;
        int64_t notenAus = 0;
        int64_t spaet = 0;
        int64_t ueberlauf = 0;
        int64_t busNachrichten = 0;
        int64_t jsFehler = 0;
        int64_t bendBeiKlang = 0;
        int64_t minVorlauf = 0;
    };

    // The flag changes nothing: the engine never starts a thread of its own.
    explicit Amblet(bool eigenerFaden = false);
    ~Amblet();
    Amblet(const Amblet&) = delete;
    Amblet& operator=(const Amblet&) = delete;

    void taktMelden(const Takt& takt);
    int spurAnlegen(int preset);
    void spurEntfernen(int spur);
    void setzePreset(int spur, int preset);
    void setzeParam(int spur, const char* id, double wert);
    void midiEin(int spur, int status, int d1, int d2);
    void busEin(const std::string& text);
    std::string busAus();
    void rufe(int spur, const char* name, const std::vector<std::string>& worte);
    std::string bildAus(int spur);
    std::string auswerten(int spur, const char* ausdruck);
    void start(int64_t sample);
    void stopp();

    int anzahlPresets() const;
    const char* presetName(int i) const;
    const char* presetGruppe(int i) const;
    int anzahlParam() const;
    const AmbletParamInfo* paramInfo(int i) const;
    double paramWert(int spur, const char* id) const;
    int anzahlSkalen() const;
    const char* skalaName(int i) const;

    // Up to max note events of the track due before bound; their number.
    int hole(int spur, int64_t grenze, Note* aus, int max);
    void rechneBis(int64_t sample);

    Statistik statistik() const;
    std::string jsFehlerText() const;
    void protokollEin(bool ein);
    std::string aufrufProtokoll() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A note handed out by AmbletNotes.
struct AmbletNotesNote {
    int64_t zeit = 0;
    int32_t status = 0;
    int32_t note = 0;
    int32_t velocity = 0;
    float bend = 0.0f;
};

// One engine running one track of the script as track number "slot", driven
// synchronously: every input carries its engine sample, and what the script
// produces on the way reaches the callbacks inside the call. Not thread-safe.
class AmbletNotes {
public:
    std::function<void(const AmbletNotesNote&)> aufNote;
    std::function<void(const std::vector<JsWert>&)> aufBus;
    std::function<void(const std::string&)> aufBild;

    AmbletNotes(int slot, double rate = 48000.0);
    ~AmbletNotes();
    AmbletNotes(const AmbletNotes&) = delete;
    AmbletNotes& operator=(const AmbletNotes&) = delete;

    bool bereit() const { return bereit_; }
    int spur() const { return spur_; }

    void setzeParam(int64_t t, const char* id, double wert);
    void setzePreset(int64_t t, int index);
    void midi(int64_t t, int status, int d1, int d2);
    void bus(int64_t t, const std::vector<JsWert>& werte);
    void roh(int64_t t, const char* name, const std::vector<JsWert>& werte);
    void takt(int64_t t, bool laeuft, double tempo, int64_t ungenutzt = 0);
    void alleAus(int64_t t);
    void rechneBis(int64_t t);
    void vor(int64_t t);
    void entleere(int64_t t);
    std::string werte() const;
    std::string auswerten(const char* ausdruck);
    int jsFehler() const;
    std::string letzterFehler() const;
    Amblet::Statistik statistik() const;

    int anzahlPresets() const { return engine_->anzahlPresets(); }
    const char* presetName(int i) const { return engine_->presetName(i); }
    int anzahlParam() const { return engine_->anzahlParam(); }
    const AmbletParamInfo* paramInfo(int i) const { return engine_->paramInfo(i); }
    int anzahlSkalen() const { return engine_->anzahlSkalen(); }
    const char* skalaName(int i) const { return engine_->skalaName(i); }

private:
    void voran(int64_t t);

    std::unique_ptr<Amblet> engine_;
    int spur_ = -1;
    int64_t bis_ = 0;
    int64_t letztesBild_ = -1000000;
    double tempo_ = 120.0;
    bool laeuft_ = false;
    bool bereit_ = false;
};

} // namespace qivtarn
