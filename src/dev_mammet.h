// The Mammet device kernel: one chosen sound (a file, a folder slot's file,
// a dropped file, the newest file of its own folder or the built-in drone)
// handed to the Mammet engine, which re-renders it and plays the result in
// the Maestrel's key.
#pragma once

#include "Dateien.h"
#include "KernAdapter.h"
#include "MammetInstrument.h"
#include "SampleOrdner.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qivvst {

inline constexpr const char* kGeraeteId_mammet = "mammet";
inline constexpr const char* kGeraeteName_mammet = "Mammet";

class K_mammet final : public KernInstrumentT<qivtarn::MammetInstrument, qivtarn::Instrument> {
public:
    // The processor passes at most this many key steps.
    static constexpr int kStufenMax = 72;
    static constexpr int kAnzeigeWerte = 210;

    K_mammet();
    ~K_mammet() override;

    int anzahlPresets() const override { return 0; }
    const char* presetName(int) const override { return ""; }
    const float* presetWerte(int, int& anzahl) const override
    {
        anzahl = 0;
        return nullptr;
    }

    // The newest audio file of the Mammet support folder; empty when none.
    static std::string neueste();
    // Loads the current path (empty: the built-in drone) on a fresh loader thread.
    void starten();
    void ordnerLaden(const std::string& pfad);

    bool hatFolge() const override { return true; }
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    std::string anzeige() const override;
    void extra(const std::string& key, const std::string& wert) override;

    // What the tests look at.
    OrdnerFaden& ordnerRef() { return ordner_; }
    // Waits for the last loader thread.
    void warteLader();
    // Offline a block first waits for the sound being loaded and for its render.
    void setzeOffline(bool b) override
    {
        offline.store(b, std::memory_order_relaxed);
        engine->setzeOffline(b);
    }
    void rechne(float* l, float* r, int n) override
    {
        if (offline.load(std::memory_order_relaxed) && laedt.load()) warteLader();
        engine->rechne(l, r, n);
    }

private:
    std::vector<std::unique_ptr<GeladeneDatei>> geladen;
    std::string pfad;
    std::thread lader;
    bool leer = true;
    std::string neuester;
    mutable std::mutex sperre;
    bool ende = false; // under sperre: no loader starts once the kernel goes
    std::atomic<bool> laedt{false};
    std::atomic<bool> offline{false};
    OrdnerFaden ordner_;
};

std::unique_ptr<Kern> macheKern_mammet();

} // namespace qivvst
