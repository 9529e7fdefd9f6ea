// The analysis script context of the folder scanner: one JavaScriptCore
// group and context per worker thread, the natives under "__nat" that hand
// the embedded analysis modules, tables and decoded audio to the scripts, and
// the prelude that turns them into a small module system ending in the
// global "__analysiere(path)", which returns one 404-byte index record.
#pragma once

#include "SampleIndex.h"

#include <JavaScriptCore/JavaScript.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace juce {
class AudioFormatManager;
}

namespace qivvst::ohr {

// One embedded text or table, named by its file name.
struct Eingebettet {
    const char* name;
    const char* daten;
    std::size_t groesse;
};

// What a context runs: the prelude, the module texts ("quelle") and the data
// tables ("lese"). The built-in one comes from scripts/ohr; tests may hand
// their own, which must outlive the contexts using it.
struct Modultabelle {
    Eingebettet vorspann;
    std::vector<Eingebettet> module;
    std::vector<Eingebettet> tabellen;
};

const Modultabelle& eingebauteTabelle();

// A script call may run this long; the time-limit check comes this often.
constexpr double kHoechstSekunden = 240.0;
constexpr double kPruefSekunden = 0.25;
// Longest read block of "readAudio", with the cancel check after each.
constexpr int kLeseBlock = 65536;
// Sample rates the reader takes from a file; anything else is damage.
constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 384000.0;

class Kontext {
public:
    struct Lauf {
        const std::atomic<bool>* abbruch = nullptr;
        std::chrono::steady_clock::time_point start{};
        std::unique_ptr<juce::AudioFormatManager> formate;
        JSContextGroupRef gruppe = nullptr;
        JSGlobalContextRef global = nullptr;
        JSObjectRef analysiereFn = nullptr;
        std::string fehler;
    };

    explicit Kontext(const std::atomic<bool>* abbruch, const Modultabelle* tabelle = nullptr);
    ~Kontext();
    Kontext(const Kontext&) = delete;
    Kontext& operator=(const Kontext&) = delete;

    // The file's record, or false with the error text.
    bool analysiere(const std::string& pfad, std::vector<uint8_t>& satz, std::string& fehler);

    // Empty when the context can analyse.
    const std::string& fehler() const { return lauf.fehler; }

    // Runs a script text in the context as one timed call (checks and tools):
    // true with the result as text, or false with the exception's text.
    bool auswerten(const std::string& text, std::string& ergebnis);

    // First, so that the natives and the time-limit check find it.
    Lauf lauf;

    // For the natives: the table and this context's writable table copies.
    const Modultabelle* tabelle = nullptr;
    std::map<std::string, JSObjectRef> kopien;

private:
    bool rufe(JSObjectRef fn, JSValueRef arg, JSValueRef& ergebnis, std::string& fehler);
};

// Progress of a scan, readable at any time: phase 0 idle, 1 collecting,
// 2 analysing, 3 writing, 4 done, 5 cancelled, 6 failed.
struct ScanStand {
    std::atomic<int32_t> phase{0};
    std::atomic<int32_t> gesamt{0};     // files found so far
    std::atomic<int32_t> fertig{0};     // settled: reused or analysed
    std::atomic<int32_t> analysiert{0}; // analysed in this scan
    std::atomic<int32_t> defekt{0};     // marked defect, reused ones too
    std::atomic<int32_t> sekunden{0};   // whole seconds since the start

    void setzeMeldung(const std::string& text);
    std::string meldung() const;

private:
    mutable std::mutex meldungMutex;
    std::string text;
};

// Scans folders into an index folder in the background: collects the audio
// files, reuses the records of unchanged ones, analyses the rest on a pool
// of workers with one analysis context each, and writes the index at the
// end and as a checkpoint during long scans.
class Scanner {
public:
    Scanner() = default;
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // False, doing nothing, while a scan runs. fertigRuf runs on the control
    // thread at the end of the scan; it must not call starte or beenden.
    bool starte(const std::vector<std::string>& ordner, const std::string& indexOrdner,
                const std::string& saatOrdner, int arbeiter, std::function<void()> fertigRuf);
    // Cancels and waits for the control thread.
    void beenden();
    bool laeuft() const { return laufend.load(); }

    // Whether this build can scan: the analysis contexts run wherever the
    // library builds, so always.
    static bool verfuegbar() { return true; }
    // Whether the decoders of an analysis context read ".ogg" files.
    static bool oggLesbar();
    // One file in a fresh context without cancel flag.
    static bool analysiereDatei(const std::string& pfad, std::vector<uint8_t>& satz, std::string& fehler);

    // For tests: the workers' module table (null: the built-in one), the
    // checkpoint interval, and whether the threads drop to background
    // priority (on a busy test machine they would barely run). Set before starte.
    const Modultabelle* modultabelle = nullptr;
    double pruefpunktSekunden = 480.0;
    bool hintergrund = true;

private:
    std::thread faden;
    std::atomic<bool> abbruch{false};
    std::atomic<bool> laufend{false};
    std::function<void()> fertigRuf;

public:
    ScanStand stand;

private:
    void lauf(std::vector<std::string> ordner, std::string indexOrdner, std::string saatOrdner, int arbeiter);
    void ende(int phase);
};

} // namespace qivvst::ohr
