// The Tamberl kernel's class, visible to its tests.
#pragma once

#include "Kern.h"
#include "TamberlEngine.h"
#include "TamberlHitCtl.h"
#include "TamberlScheduler.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qivvst {

class K_tamberl final : public Kern {
public:
    static constexpr int kSpuren = 5;
    static constexpr int kParam = 48;
    static constexpr int kBegleitMax = 256;
    static constexpr int32_t kVerwerfen = 8192;
    static constexpr int32_t kNotenDauer = 1920;
    static constexpr int kVorschau = 16;

    struct PreviewHit {
        tamberlseq::HitCtl ctl;
        int track = 0;
        float velocity = 0.0f;
        uint32_t seed = 0;
        float place = 0.5f;
        bool hasCtl = false;
        std::atomic<int> ready { 0 };
    };

    // What the pattern scheduler calls for each hit of the block.
    struct Rueckruf {
        K_tamberl* kern;
        int n;
        void operator()(int track, int offset, float velocity, float place, uint32_t seed,
                        const tamberlseq::HitCtl* ctl) const;
    };

    K_tamberl();
    ~K_tamberl() override;

    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return kParam; }
    const qivtarn::ParamInfo* param(int i) const override;
    void vorbereiten(int maxFrames) override;
    void setzeParam(int i, float wert) override;
    void rechne(float* links, float* rechts, int n) override;
    void note(const qivtarn::Note& n) override;
    void leeren() override;
    void setzeTransport4(bool spielt, double tempo, double ppq, double) override;
    void setzeSchleife(bool an, double start, double ende) override;
    bool hatBegleitMidi() const override { return true; }
    int holeBegleitMidi(MidiOut* aus, int max, int hostFrames) override;
    bool verbrauchtMidi() const override { return false; }
    std::string hole(int i) override;

    void rebuild();
    void hit(int track, int offset, float velocity, float place, uint32_t seed, const tamberlseq::HitCtl* ctl);
    void bmAlleAus(int64_t position);
    std::string synthEnv();
    // One track's envelope text from its points (each the peak of 480 frames).
    static std::string huellText(const float* punkte, int anzahl);
    // The page's preview: fills the next ring entry unless it is still busy.
    bool vorschau(int track, float velocity, uint32_t seed, float place, const tamberlseq::HitCtl* ctl);

    static float pegelKurve(float x);
    static float panKurve(float p);
    static tamberl::SlotParams ersatzKlang();
    static tamberl::SlotParams stillerKlang();

    // What the tests look at and set.
    tamberl::Engine& engineRef() { return engine; }
    int begleitZahl() const { return begleitAnzahl; }
    const MidiOut* begleitListe() const { return begleit; }
    int64_t begleitPosition() const { return position; }
    int wartend(int t) const { return pending[t].load(); }
    int countdown(int t) const { return notenAus[t]; }
    int envRenders() const { return renders; }
    tamberlseq::Editor& editorRef() { return editor; }
    std::atomic<bool> mute[kSpuren], solo[kSpuren], choke[kSpuren], perHit[kSpuren];
    std::atomic<int> soundIndex[kSpuren];
    std::atomic<int> cutMask { 0 };

private:
    void reihe(int status, int note, int staerke, int64_t versatz);
    tamberl::SlotParams klangVon(int t) const;

    tamberl::Engine engine;
    // The editor outlives the scheduler that reads it (members die in reverse).
    tamberlseq::Editor editor;
    std::unique_ptr<tamberlseq::Scheduler> scheduler;
    std::atomic<float> knob[kSpuren][5];
    std::atomic<float> space { 0.0f }, couple { 0.0f }, life { 0.5f };
    std::atomic<float> form[kSpuren], blend[kSpuren], level[kSpuren], pan[kSpuren];
    std::atomic<float> stune[kSpuren], sdecay[kSpuren];
    std::atomic<bool> rebuildFlag { false };
    std::atomic<int> pending[kSpuren];
    PreviewHit ring[kVorschau];
    std::atomic<uint32_t> ringSchreib { 0 };
    uint32_t ringLies = 0;

    double ppq = 0.0, tempo = 120.0, seitTransport = 0.0, schleifeStart = 0.0, schleifeEnde = 0.0;
    bool spielt = false, schleife = false;
    uint32_t seedState = 12345;

    MidiOut begleit[kBegleitMax] {};
    int begleitAnzahl = 0;
    int64_t position = 0;
    int notenAus[kSpuren] {};

    std::unique_ptr<tamberl::Engine> envEngine;
    std::string envKey[kSpuren], envText[kSpuren];
    int renders = 0;
};

} // namespace qivvst
