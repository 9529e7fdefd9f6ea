// The analysis script context of the folder scanner: one JavaScriptCore
// group and context per worker thread, the natives under "__nat" that hand
// the embedded analysis modules, tables and decoded audio to the scripts, and
// the prelude that turns them into a small module system ending in the
// global "__analysiere(path)", which returns one 404-byte index record.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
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
constexpr std::size_t kSatzLaenge = 404;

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

// The statics the scanner's workers and the owner use.
class Scanner {
public:
    // Whether the decoders of an analysis context read ".ogg" files.
    static bool oggLesbar();
    // One file in a fresh context without cancel flag.
    static bool analysiereDatei(const std::string& pfad, std::vector<uint8_t>& satz, std::string& fehler);
};

} // namespace qivvst::ohr
