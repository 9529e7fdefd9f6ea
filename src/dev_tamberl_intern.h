// The Tamberl kernel's class, visible to its tests.
#pragma once

#include "Kern.h"
#include "TamberlEngine.h"
#include "TamberlHitCtl.h"
#include "TamberlScheduler.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace juce {
class var;
}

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
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    bool hatBegleitMidi() const override { return true; }
    int holeBegleitMidi(MidiOut* aus, int max, int hostFrames) override;
    bool verbrauchtMidi() const override { return false; }
    std::string hole(int i) override;

    // Applies a state document; `reset` gives absent set-up members their
    // defaults. A text the pattern editor refuses changes nothing.
    void muster(const std::string& text, bool reset);
    static std::string leeresMuster();
    // The example document with its hits.
    static const char* beispielMuster();
    static float fl(const juce::var& objekt, const char* key, float ersatz);
    static std::string refKey(const juce::var& objekt);

    void rebuild();
    void hit(int track, int offset, float velocity, float place, uint32_t seed, const tamberlseq::HitCtl* ctl);
    void bmAlleAus(int64_t position);
    std::string synthEnv();
    // One track's envelope text from its points (each the peak of 480 frames).
    static std::string huellText(const float* punkte, int anzahl);
    // The page's preview: fills the next ring entry unless it is still busy.
    bool vorschau(int track, float velocity, uint32_t seed, float place, const tamberlseq::HitCtl* ctl);

    // The default sound's preset id of track t.
    static const char* standardKlang(int t);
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
    std::vector<std::string> ordnerListe() const;
    std::string hauptKey(int t) const;
    std::vector<std::string> kitKeys(int t) const;
    std::string letzterText() const;
    bool laderAnfrage() const;
    int scanStarts() const { return scans.load(); }
    int laderWeckrufe() const { return weckrufe.load(); }
    std::atomic<float> form[kSpuren], blend[kSpuren], level[kSpuren], pan[kSpuren];
    std::atomic<float> stune[kSpuren], sdecay[kSpuren];
    std::atomic<bool> mute[kSpuren], solo[kSpuren], choke[kSpuren], perHit[kSpuren];
    std::atomic<int> soundIndex[kSpuren];
    std::atomic<int> cutMask { 0 };

private:
    struct Dokument;
    // Construction's last step: the document held and the empty example applied.
    void startZustand();
    // What the sample loader and the folder scan will do; no-ops until they come.
    void startScan();
    void weckeLader();
    void republish();

    void reihe(int status, int note, int staerke, int64_t versatz);
    tamberl::SlotParams klangVon(int t) const;

    tamberl::Engine engine;
    // The editor outlives the scheduler that reads it (members die in reverse).
    tamberlseq::Editor editor;
    std::unique_ptr<tamberlseq::Scheduler> scheduler;
    std::atomic<float> knob[kSpuren][5];
    std::atomic<float> space { 0.0f }, couple { 0.0f }, life { 0.5f };
    std::atomic<bool> rebuildFlag { false };
    std::atomic<int> pending[kSpuren];
    PreviewHit ring[kVorschau];
    std::atomic<uint32_t> ringSchreib { 0 };
    uint32_t ringLies = 0;

    double ppq = 0.0, tempo = 120.0, seitTransport = 0.0, schleifeStart = 0.0, schleifeEnde = 0.0;
    bool spielt = false, schleife = false;
    double laufBeat = 0.0; // the beat the next block starts on, by the running count
    bool laufGueltig = false;
    uint32_t seedState = 12345;

    MidiOut begleit[kBegleitMax] {};
    int begleitAnzahl = 0;
    int64_t position = 0;
    int notenAus[kSpuren] {};

    // The state lock guards the document below; the sample loader and the
    // folder scan share it. Never taken on the audio thread.
    mutable std::mutex zustandLock;
    std::shared_ptr<Dokument> dok;
    // muster, zustand and setzeZustand all reach the editor, which allows no
    // overlapping callers: they exclude each other with this lock of their
    // own, released before the scan and the loader are started.
    mutable std::mutex musterLock;
    std::atomic<int> scans { 0 }, weckrufe { 0 };

    std::unique_ptr<tamberl::Engine> envEngine;
    std::string envKey[kSpuren], envText[kSpuren];
    int renders = 0;
};

} // namespace qivvst
