// The Scrivel device kernel: the table resynthesis engine in the chain, with
// the page's hidden command channel, a sample analysis thread and the table
// display with change detection.
#pragma once

#include "Kern.h"
#include "KernAdapter.h"
#include "SampleOrdner.h"
#include "ScrivelInstrument.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qivvst {

inline constexpr const char* kGeraeteId_scrivel = "scrivel";
inline constexpr const char* kGeraeteName_scrivel = "Scrivel";

std::unique_ptr<Kern> macheKern_scrivel();

class K_scrivel : public KernInstrumentT<qivtarn::ScrivelInstrument, qivtarn::Instrument> {
public:
    K_scrivel();
    ~K_scrivel() override;

    void setzeParam(int i, float wert) override;
    bool hatFolge() const override { return true; }
    void setzeTonart(int, const float*, int, float, double a4) override { engine->setzeKammerton(a4); }
    bool paramVersteckt(int i) const override { return i == 29 || (i >= idxCmd && i <= idxCseq); }
    void ladePreset(int i) override;
    void zustandParam(int i, float gespeichert) override;
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    std::string anzeige() const override;
    void extra(const std::string& key, const std::string& wert) override;

    void sampleAnalysieren(const std::string& pfad);
    void statusSetzen(const std::string& text);
    void analysiere(const std::string& pfad, int modus, double hopMs);

    // Waits until a factory-sound change handed off by the audio thread has
    // reached the engine (for callers off the audio thread).
    void werkAbwarten();
    bool analyseLaeuft() const { return beschaeftigt.load() != 0; }
    std::string statusText() const;
    // The command sequence number, readable and settable for checks of its wrap.
    int32_t befehlsNummer();
    void befehlsNummerSetzen(int32_t n);

    int32_t idxAmode = -1, idxAhop = -1, idxWerk = -1, idxCmd = -1, idxCa0 = -1, idxCseq = -1;

private:
    void analyseSchleife(std::string pfad);
    void werkSchleife();
    void werkVerwerfen();

    std::atomic<float> werkWert;
    std::mutex befehlSperre;
    int32_t befehlZaehler = 0;
    std::atomic<int32_t> sichtbar { 0 };
    std::atomic<int32_t> tabelle { 0 };
    std::atomic<int32_t> art { 0 };
    mutable std::atomic<int32_t> voll { 1 };
    mutable std::mutex tabellenSperre;
    mutable std::vector<float> tabellen;
    mutable uint64_t letzterHash = 0;
    std::thread analyseFaden;
    std::atomic<int32_t> beschaeftigt { 0 };
    std::atomic<int32_t> statusZaehler { 0 };
    mutable std::mutex statusSperre;
    std::string status;
    std::atomic<int32_t> amodeWert { 0 };
    std::atomic<float> ahopWert { 10.0f };
    std::mutex analyseSperre;
    std::string wartend;
    bool endet = false; // under analyseSperre: no waiting request starts any more

    // Factory-sound changes from the audio thread: the newest value and a
    // counter go across by atomics; a worker of its own rebuilds the tables.
    std::atomic<float> werkZiel { 0.0f };
    std::atomic<uint32_t> werkNr { 0 };
    uint32_t werkErledigt = 0; // under werkArbeit
    std::atomic<uint32_t> werkErledigtSicht { 0 };
    std::mutex werkArbeit;     // held while the worker calls the engine
    std::mutex werkWecker;
    std::condition_variable werkCv;
    std::atomic<bool> werkStop { false };
    std::thread werkFaden;

    std::unique_ptr<OrdnerFaden> ordner_;
};

namespace scrivel_anzeige {
// Display helpers, exposed for tests.
uint8_t pegelByte(float v);
uint8_t verhaeltnisByte(float v);
// Invalid UTF-8 becomes U+FFFD; then control bytes go, quotes and backslashes are escaped.
std::string jsonText(const std::string& s);
} // namespace scrivel_anzeige

} // namespace qivvst
