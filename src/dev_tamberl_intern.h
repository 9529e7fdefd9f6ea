// The Tamberl kernel's class, visible to its tests.
#pragma once

#include "Kern.h"
#include "TamberlEngine.h"
#include "TamberlHitCtl.h"
#include "TamberlScheduler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace juce {
class var;
}

namespace qivvst {

// One loaded percussion sample, never changed once made; the loader's cache
// and the kernel's voices share it.
struct Smp {
    std::vector<float> pcm; // 48000 Hz mono, silent start removed, peak 1
    double dur = 0.0;       // seconds of pcm
    std::string info;       // the envelope text for the page
    double srcDur = 0.0;    // seconds of the whole decoded file
};

class K_tamberl final : public Kern {
public:
    static constexpr int kSpuren = 5;
    static constexpr int kParam = 48;
    static constexpr int kBegleitMax = 256;
    static constexpr int32_t kVerwerfen = 8192;
    static constexpr int32_t kNotenDauer = 1920;
    static constexpr int kVorschau = 16;
    static constexpr int kKit = 16;
    static constexpr int kStimmen = 32;
    static constexpr int kSmpMax = 283200; // 5.9 s
    static constexpr int kCacheMax = 300;
    static constexpr int kFade = 384;

    using Uhr = std::chrono::steady_clock;

    // One sample player of the kernel.
    struct SmpVoice {
        const Smp* smp = nullptr;
        double position = 0.0; // source frames
        double rate = 1.0;     // source frames per output frame
        float gain = 0.0f, gainL = 1.0f, gainR = 1.0f;
        int delay = 0; // frames before it sounds
        int track = 0;
        int fade = -1; // frames of the cut fade; -1 none
        double played = 0.0;
        double limit = 0.0; // output frames; 0 plays to the end
        bool active = false;
    };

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
    // The page: commands, the display text, drops and folder assignments.
    void extra(const std::string& key, const std::string& wert) override;
    std::string anzeige() const override;
    void abwurf(const std::string& pfad);
    void ordnerSpur(int track, const std::string& ordner);
    int gewaehlteSpur() const { return gewaehlt.load(); }
    uint32_t abwurfZahl() const { return abwuerfe.load(); }
    const PreviewHit& ringEintrag(int i) const { return ring[i % kVorschau]; }
    // Parameters 0..2: space, couple, life.
    float globalWert(int i) const { return i == 0 ? space.load() : i == 1 ? couple.load() : life.load(); }
    float knopfWert(int t, int k) const { return knob[t][k].load(); }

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

    // The sample loader. rootName and resolve want the state lock held;
    // republish takes it itself.
    std::string rootName(int index) const;
    // The display name of folder `index` of a list: its last component
    // ("root" for none), with "~2", "~3" for later folders of the same name.
    static std::string rootNameIn(const std::vector<std::string>& ordner, int index);
    std::string resolve(const std::string& key) const;
    void republish();
    // A record from a file: decoded, trimmed, normalised, its envelope
    // measured; null when the file is unreadable, empty or silent.
    static std::shared_ptr<Smp> macheSmp(const std::string& pfad);
    static std::shared_ptr<Smp> macheSmp(const float* werte, int64_t anzahl);
    // The 32-bit MurmurHash3 finaliser of x ^ 0x9E3779B9.
    static uint32_t mix(uint32_t x);

    // The folder scan. One pool entry: the file's folder by display name, its
    // path below that folder, its sample class and how it got it (0 by name,
    // 1 by sound or still to be analysed, 2 rings over 2 s, 3 unreadable or
    // silent).
    struct Item {
        std::string root, rel;
        int32_t type = 9;
        int32_t how = 1;
    };
    static constexpr int kPoolMax = 20000;
    static constexpr int kAnalyseMax = 600;
    static constexpr int kStapel = 500;
    // Stops a running scan and waits for it, clears the pool and scans the
    // current folder list on a thread of its own. Message thread, without
    // the state lock.
    void startScan();
    // What the page reads; each takes the state lock itself.
    std::vector<Item> scanPool() const;
    std::vector<std::string> scanFehlend() const;
    std::vector<int32_t> scanZahlen() const;
    bool scanKappe() const;
    int32_t poolVersion() const { return poolV.load(); }
    int32_t scanGelistet() const { return gelistetN.load(); }
    bool scanBeschaeftigt() const { return scanBusy.load(); }
    bool scanAnalyse() const { return scanAna.load(); }
    // Test hooks, to be set while no scan runs: a lower pool limit, and a
    // call on the scan thread after each analysed entry (its pool index).
    void setzePoolGrenze(int n) { poolGrenze = n; }
    void setzeNachAnalyse(std::function<void(int)> f) { nachAnalyse = std::move(f); }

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
    int sampleVersion() const { return smpVersion.load(); }
    const Smp* hauptSample(int t) const { return hauptSmp[t].load(); }
    const Smp* kitSample(int t, int i) const { return kitSmp[t][i].load(); }
    int kitAnzahl(int t) const { return kitZahl[t].load(); }
    // Publishes records the test holds itself, as republish would.
    void setzeSamples(int t, const Smp* haupt, const std::vector<const Smp*>& kit);
    const SmpVoice& stimme(int i) const { return stimmen[i]; }
    int aktiveStimmen() const;
    // The loader's cache and failed set (under the state lock), its retired
    // records, and a clock the tests may move on.
    std::shared_ptr<Smp> imCache(const std::string& pfad) const;
    int cacheGroesse() const;
    bool gescheitert(const std::string& pfad) const;
    int ausgemustertZahl() const { return ausgemustertN.load(); }
    void uhrVorstellen(std::chrono::seconds s) { uhrVorlauf.fetch_add(int64_t(s.count())); }
    // Called on the loader thread after each file it tried.
    void setzeNachDatei(std::function<void(const std::string&)> f);
    // Sets the loader's stop flag without joining it.
    void halteLader();
    // Asks the loader for a pass, as a document does, without republishing.
    void stoesseLaderAn();
    bool laderLaeuft() const { return laeuft.load(); }
    int laderDurchgaenge() const { return durchgaenge.load(); }
    // resolve under the state lock.
    std::string loeseAuf(const std::string& key) const;
    std::atomic<float> form[kSpuren], blend[kSpuren], level[kSpuren], pan[kSpuren];
    std::atomic<float> stune[kSpuren], sdecay[kSpuren];
    std::atomic<bool> mute[kSpuren], solo[kSpuren], choke[kSpuren], perHit[kSpuren];
    std::atomic<int> soundIndex[kSpuren];
    std::atomic<int> cutMask { 0 };

private:
    struct Dokument;
    // Construction's last step: the document held and the empty example applied.
    void startZustand();
    // The folder scan: stopped first by the destructor.
    void beendeScan();
    void scanRun(std::vector<std::string> ordner);
    void starteLader();
    void weckeLader();
    void loaderRun();
    Uhr::time_point jetzt() const { return Uhr::now() + std::chrono::seconds(uhrVorlauf.load()); }
    const Smp* ausCache(const std::string& pfad) const;
    const Smp* waehleSample(int track, int kitIndex, bool shuffle, uint32_t shuffleSeed, uint32_t seed) const;
    void starteStimme(const Smp* s, int track, int offset, float velocity, float blend, float pitch, float decay,
                      float panOffset);
    void mischeStimmen(float* links, float* rechts, int n);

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

    // The sample loader. Cache, failed set and stop flag are under the state
    // lock; the retired records are the loader thread's own.
    std::map<std::string, std::shared_ptr<Smp>> cache;
    std::set<std::string> fehlgeschlagen;
    std::vector<std::pair<std::shared_ptr<Smp>, Uhr::time_point>> ausgemustert;
    bool laderStopp = false;
    std::condition_variable wecker;
    std::thread lader;
    std::function<void(const std::string&)> nachDatei;
    std::atomic<int> smpVersion { 0 }, ausgemustertN { 0 }, durchgaenge { 0 };
    std::atomic<int64_t> uhrVorlauf { 0 };
    std::atomic<bool> laeuft { false };
    // Published for the audio thread, which holds them without a share: a
    // record leaving the cache is kept 30 s longer than any voice plays it.
    std::atomic<const Smp*> hauptSmp[kSpuren];
    std::atomic<const Smp*> kitSmp[kSpuren][kKit];
    std::atomic<int> kitZahl[kSpuren];
    SmpVoice stimmen[kStimmen];

    // The folder scan. Pool, missing folders, counts and cap flag are under
    // the state lock; starting and stopping are serialised by their own lock,
    // since the state document may start a scan from the host's thread and
    // the page's at once.
    std::mutex scanStartLock;
    std::thread scanFaden;
    std::atomic<bool> scanAbbruch { false }, scanBusy { false }, scanAna { false };
    std::atomic<int32_t> poolV { 0 }, gelistetN { 0 };
    std::vector<Item> pool;
    std::vector<std::string> fehlend;
    int32_t klassenZahl[11] {};
    bool kappe = false;
    int poolGrenze = kPoolMax;
    std::function<void(int)> nachAnalyse;

    // The page's: "preview" with its per-hit values, folder commands
    // (0 rescan, 1 add, 2 remove by display name), the selected track and
    // the count of drops and folder assignments.
    void vorschauBefehl(const std::string& wert);
    void ordnerBefehl(int art, const std::string& wert);
    std::atomic<int> gewaehlt { 0 };
    std::atomic<uint32_t> abwuerfe { 0 };
    uint32_t vorschauZahl = 0;

    std::unique_ptr<tamberl::Engine> envEngine;
    std::string envKey[kSpuren], envText[kSpuren];
    int renders = 0;
};

// True when the text after the last "." of a file name is, case aside, one
// of the audio endings the scan and the drop command take.
bool audioDatei(const std::string& name);

// JSON string escaping, without the quotes: control bytes as \u00xx, a
// backslash before quotes and backslashes, every other byte kept.
std::string jesc(const std::string& text);

} // namespace qivvst
