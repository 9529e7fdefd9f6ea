// The Zirkov kernel's class, visible to its tests.
#pragma once

#include "KernAdapter.h"
#include "PanthalHubs.h"
#include "SampleOrdner.h"
#include "Taktfunk.h"
#include "ZirkovInstrument.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qivvst {

// The text as a double-quoted script string literal.
std::string jstr(const std::string& text);
// A word as the script gets it: a number when strtod takes all of it.
qivtarn::JsWert zirkovWort(const std::string& wort);
// The name the script writes an export to: ".json" added when the file name
// has no extension of 1..5 letters or digits.
std::string zirkovExportName(const std::string& pfad);
// At most `grenze` bytes of the text, never ending inside a UTF-8 sequence.
std::string zirkovSchnitt(std::string text, std::size_t grenze);

class K_zirkov final : public KernInstrumentT<qivtarn::ZirkovInstrument, qivtarn::Instrument> {
public:
    static constexpr int kRing = 64;
    static constexpr int kBegleitMax = 256;
    static constexpr int32_t kNotenDauer = 1920;
    static constexpr int32_t kVerwerfen = 8192;
    static constexpr std::size_t kOeffnenMax = 600000;

    K_zirkov();
    ~K_zirkov() override;

    void rechne(float* L, float* R, int n) override;
    void leeren() override;
    int anzahlPresets() const override { return engine->anzahlPresets(); }
    const char* presetName(int i) const override { return engine->presetName(i); }
    void ladePreset(int i) override { engine->ladePreset(i); }
    const float* presetWerte(int, int& anzahl) const override
    {
        anzahl = 0;
        return nullptr;
    }
    bool hatFolge() const override { return false; }
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    void setzeTransport4(bool spielt, double tempo, double, double) override;
    void setzeOffline(bool b) override
    {
        offline.store(b);
        engine->setzeOffline(b);
    }
    void extra(const std::string& key, const std::string& wert) override;
    std::string hole(int i) override;
    void busEin(const std::vector<std::string>& worte) override;
    bool hatBegleitMidi() const override { return true; }
    int holeBegleitMidi(MidiOut* aus, int max, int n) override;
    void bendLaufend(int, float) override {}
    void druckLaufend(int, float) override {}

    // Script text evaluated on the logic thread, in order with the commands.
    void js(const std::string& text);

    static std::vector<std::pair<int, std::string>> lies(const std::string& text);
    static std::string browserDatei();

    // What the tests look at.
    int begleitZahl() const { return begleitAnzahl; }
    const MidiOut* begleitListe() const { return begleit; }
    int32_t maske() const { return abwurfMaske.load(); }
    SampleOrdner& ordnerRef() { return ordner; }
    std::string gemerkterOrdner() const { return gemerkt; }
    std::string exportErlaubnis() const { return erlaubnis; }

private:
    void wortAus(const std::vector<qivtarn::JsWert>& m);
    void wortEin(const std::vector<std::string>& w);
    void arbeit();
    // Loads what the script asked for, on the loader or (offline) the logic thread.
    void wuenscheBedienen();
    void browserMerken();
    void abwurf(const std::string& pfad);
    void datei(const std::string& wert);
    void legBegleit(int32_t status, int32_t note, int32_t staerke, int32_t zeit);

    std::thread lader;
    std::mutex ladeSperre;
    std::mutex worteSperre;
    std::condition_variable ladeWecker;
    bool stop = false; // under ladeSperre

    std::shared_ptr<SchlagHub> hub;

    std::mutex kanalSperre;
    std::shared_ptr<taktfunk::Anschluss> kanal; // under kanalSperre

    struct Schlag {
        int32_t bahn;
        int32_t staerke;
    };
    Schlag ring[kRing] = {};
    // Wrap modulo 2^32; in use = schreib - lies.
    std::atomic<uint32_t> ringSchreib{0}, ringLies{0};

    MidiOut begleit[kBegleitMax] = {};
    int32_t begleitAnzahl = 0;
    int32_t versatz = 0;
    int32_t restDauer[4] = {0, 0, 0, 0};

    bool spielt = false;
    std::atomic<bool> offline{false}; // then the logic thread serves the sample wishes

    std::string gemerkt;
    std::string erlaubnis; // message thread only

    std::atomic<int32_t> abwurfMaske{0};
    std::atomic<int32_t> abwurfZaehler{0};

    SampleOrdner ordner;
};

} // namespace qivvst
