// The Colvane device kernel: the partial-lattice engine in the chain, with a
// one-slot sample folder and a worker that fits samples (or reads fit files)
// and hands the results to the message thread.
#pragma once

#include "ColvaneFit.h"
#include "ColvaneKern.h"
#include "Kern.h"
#include "SampleOrdner.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qivvst {

inline constexpr const char* kGeraeteId_colvane = "colvane";
inline constexpr const char* kGeraeteName_colvane = "Colvane";

std::unique_ptr<Kern> macheKern_colvane();

class K_colvane : public Kern, public juce::AsyncUpdater {
public:
    struct Request {
        juce::String path;     // a file path, or the legal name of a dropped file
        std::string payload;   // base64 of a dropped file, else empty
        int64_t generation = 0;
    };
    struct Completion {
        qivcolvane::FitResult result;
        juce::String label;
    };

    K_colvane();
    ~K_colvane() override;

    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return qivcolvane::kAnzahlParam; }
    const qivtarn::ParamInfo* param(int i) const override { return &engine.paramInfo(i); }
    void vorbereiten(int n) override { engine.vorbereiten(n); }
    void setzeParam(int i, float v) override { engine.setzeParam(i, v); }
    void rechne(float* L, float* R, int n) override { engine.rechne(L, R, n); }
    void note(const qivtarn::Note& ev) override { engine.note(ev); }
    void leeren() override { engine.leeren(); }
    int anzahlPresets() const override { return qivcolvane::colvanePresetCount(); }
    const char* presetName(int i) const override { return qivcolvane::colvanePreset(i).name; }
    const float* presetWerte(int i, int& n) const override
    {
        n = qivcolvane::kAnzahlParam;
        return qivcolvane::colvanePreset(i).werte;
    }
    bool hatFolge() const override { return true; }
    void setzeFolge(bool f, int root, int skala) override { engine.setzeFolge(f, root, skala); }
    std::string zustand() const override { return engine.zustand() + ordner_->anhang(); }
    void setzeZustand(const std::string& text) override;
    bool brauchtEingang() const override { return true; }
    void eingang(const float* L, const float* R, int n) override { engine.eingang(L, R, n); }
    void setzeTransport4(bool spielt, double tempo, double pos, double x) override
    {
        engine.setzeTransport(spielt, tempo, pos, x);
    }
    bool ganz(int i) const override { return engine.istGanz(i); }
    void ladePreset(int i) override;
    void setzeTonart(int root, const float* cents, int n, float period, double a4) override
    {
        engine.setzeTonart(root, cents, n, period, a4);
    }
    std::string anzeige() const override { return ordner_->mitOd(engine.anzeigeJson()); }
    void extra(const std::string& key, const std::string& wert) override;
    bool nimmtRad() const override { return true; }
    void bendLaufend(int n, float v) override { engine.bendLaufend(n, v); }
    void druckLaufend(int n, float v) override { engine.druckLaufend(n, v); }

    void handleAsyncUpdate() override;

    void anfordern(Request r);
    static Completion compute(const Request& r, const std::atomic<bool>* cancel);

    qivcolvane::ColvaneKern engine;

private:
    void processRequests();
    // Under the request mutex: newer generation, cancel, drop both slots.
    void verwerfen();

    std::mutex anfrageSperre;
    std::condition_variable anfrageSignal;
    std::optional<Request> wartend;
    std::optional<Completion> fertig;
    std::thread arbeiter;
    std::atomic<bool> abbruch { false };
    std::atomic<int64_t> generation { 0 };
    bool stop = false;
    std::unique_ptr<OrdnerFaden> ordner_;
};

} // namespace qivvst
