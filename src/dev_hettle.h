// The Hettle device kernel: the resynthesis engine in the chain, with the
// sample-folder browser and a loader thread that turns a dropped or chosen
// file into the engine's user source.
#pragma once

#include "HettleKern.h"
#include "Kern.h"
#include "SampleOrdner.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qivvst {

inline constexpr const char* kGeraeteId_hettle = "hettle";
inline constexpr const char* kGeraeteName_hettle = "Hettle";

std::unique_ptr<Kern> macheKern_hettle();

class K_hettle : public Kern {
public:
    K_hettle();
    ~K_hettle() override;

    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return qivhettle::kAnzahlParam; }
    const qivtarn::ParamInfo* param(int i) const override;
    void vorbereiten(int maxFrames) override;
    void setzeParam(int i, float wert) override { kern.setzeParam(i, wert); }
    void rechne(float* links, float* rechts, int n) override { kern.rechne(links, rechts, n); }
    void note(const qivtarn::Note& n) override { kern.note(n); }
    void leeren() override { kern.leeren(); }
    int anzahlPresets() const override;
    const char* presetName(int i) const override;
    const float* presetWerte(int i, int& anzahl) const override;
    bool hatFolge() const override { return true; }
    void setzeFolge(bool folgen, int grundton, int x) override { kern.setzeFolge(folgen, grundton, x); }
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    void setzeTransport4(bool spielt, double tempo, double position, double schlaege) override
    {
        kern.setzeTransport(spielt, tempo, position, schlaege);
    }
    bool ganz(int i) const override { return kern.istGanz(i); }
    void ladePreset(int i) override { kern.ladePreset(i); }
    void setzeTonart(int grund, const float* cents, int stufen, float periode, double a4) override
    {
        kern.setzeTonart(grund, cents, stufen, periode, a4);
    }
    std::string anzeige() const override;
    void extra(const std::string& key, const std::string& wert) override;
    bool nimmtRad() const override { return true; }
    void bendLaufend(int n, float halbtoene) override { kern.bendLaufend(n, halbtoene); }
    void druckLaufend(int n, float druck) override { kern.druckLaufend(n, druck); }

    // Starts loading an audio file as the user source; returns once the loader
    // runs (after the previous loader has ended).
    void ladeSample(const std::string& pfad);
    // The display name the loader gives a file path.
    static std::string anzeigeName(const std::string& pfad);
    // Waits until no loader runs (for callers off the audio thread).
    void ladenAbwarten();

    // The engine's message-thread operations are not const (they refresh the
    // message thread's view of the key state), so the const entry points go
    // through this.
    mutable qivhettle::HettleKern kern;

private:
    void laderKoerper(std::string pfad);

    std::mutex laderMutex;
    std::thread laderFaden;
    std::atomic<bool> laderAbbruch { false };
    std::unique_ptr<OrdnerFaden> ordner_;
};

} // namespace qivvst
