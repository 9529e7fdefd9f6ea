// The Clippet device kernel: the four-zone sample player in single-zone mode,
// with its own host catalogue (English labels, host order, hidden rows), 80
// host presets computed on a second engine, bend per note and the kept key.
#pragma once

#include "ClippetInstrument.h"
#include "KernAdapter.h"
#include "SampleIndex.h"
#include "SampleOrdner.h"
#include "SampleScan.h"
#include "dev_clippet_start.h"

#include <array>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qivvst {

namespace clippet {

// The sample index every Clippet kernel of the process matches against,
// opened once on its own thread: the own index folder first, else the seed
// index of the family's analyser. A failed reload keeps what is held.
struct IndexHalter {
    std::mutex indexMutex;
    std::mutex startMutex;
    std::shared_ptr<const ohr::Index> index;
    std::atomic<int> ladeZustand { 0 }; // 0 never, 1 loading, 2 held, 3 none could be opened
    std::atomic<int> vonSeed { 0 };
    std::atomic<bool> ende { false };
    std::atomic<bool> nochmal { false };
    std::thread faden;
    std::atomic<int> durchlaeufe { 0 }; // finished load passes, for the tests

    ~IndexHalter();
    // Starts a pass when none ran yet or when forced; a forced call during a
    // pass runs one more pass after it.
    void laden(bool erzwingen);
    std::shared_ptr<const ohr::Index> kopie();

private:
    void lauf();
};

IndexHalter& halter();
std::string eigenerIndexOrdner();
std::string ohrSeedOrdner();

} // namespace clippet

inline constexpr const char* kGeraeteId_clippet = "clippet";
inline constexpr const char* kGeraeteName_clippet = "Clippet";

class K_clippet final : public KernInstrumentT<qivtarn::ClippetInstrument, qivtarn::Instrument> {
public:
    static constexpr int kZeilen = 434;
    static constexpr int kSichtbar = 417;
    static constexpr int kHostPresets = 80;
    static constexpr int kTonartMax = 64;

    // One catalogue row: the engine parameter k as the host sees it.
    struct KatZeile {
        std::string id, label;
        float min, max, start;
        const char* einheit;
        int art; // 0 continuous, 1 stepped, 2 choice
        bool versteckt;
    };
    // The catalogue in engine order and the host order (visible, then hidden).
    static const std::vector<KatZeile>& katalog();
    static const int* katOrdnung();

    static constexpr int kSlots = 20;
    static constexpr int64_t kGroesstDatei = 536870912;

    explicit K_clippet(std::unique_ptr<qivtarn::ClippetInstrument> e);
    ~K_clippet() override;

    int anzahlParam() const override { return kZeilen; }
    const qivtarn::ParamInfo* param(int h) const override;
    void setzeParam(int h, float wert) override;
    void note(const qivtarn::Note& n) override;
    void leeren() override;
    int anzahlPresets() const override { return kHostPresets; }
    const char* presetName(int p) const override;
    const float* presetWerte(int p, int& anzahl) const override;
    void ladePreset(int p) override;
    bool hatFolge() const override { return true; }
    void setzeTransport(double bpm, bool laeuft) override;
    void setzeTransport4(bool laeuft, double bpm, double position, double taktLaenge) override;
    bool paramVersteckt(int h) const override;
    bool ganz(int h) const override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    std::string hole(int i) override;

    // What the tests look at.
    int engineIndex(int h) const { return h >= 0 && h < kZeilen ? ordnung[h] : -1; }
    float wert(int k) const { return k >= 0 && k < kZeilen ? werte[k].load(std::memory_order_relaxed) : 0.0f; }
    double tempoJetzt() const { return tempo.load(); }
    bool tonartDa() const { return hatTonart.load(); }
    int tonartStufen() const { return tonartAnzahl.load(); }
    float tonartPeriodeJetzt() const { return tonartPeriode.load(); }
    bool katalogStimmt() const { return !katalogFehler; }

    // Load states: 0 none, 1 queued, 2 loaded, 3 no such file, 4 unreadable, 5 too large.
    int ladeStatus(int slot) const { return status[size_t(slot)].load(); }
    float ladeSekunden(int slot) const { return sekunden[size_t(slot)].load(); }
    // A file chosen for folder slot 0..4; a new full mix clears the stems.
    void ordnerLaden(int slot, const std::string& pfad);
    // Transposition fitting the file to the key; 0 until the sample index is wired in.
    double ordnerSemi(const std::string& pfad, int slot);
    // Requests a path for any buffer slot (empty: none, "@start": the start set).
    void laden(int slot, const std::string& pfad);
    SampleOrdner& ordnerRef() { return *ordner; }
    bool echoOffen() const { return echoFaellig.load(); }
    // The file a slot plays now, without keeping it alive.
    std::weak_ptr<const GeladeneDatei> dateiVon(int slot);
    // Decodes started for a slot since the kernel was built.
    int dekodiert(int slot) const { return dekodierungen[size_t(slot)].load(); }
    // Tests shorten the wait between re-checks of failed files (3 s).
    void setzePruefAbstand(int64_t ns) { pruefAbstandNs.store(ns); }

    // Key matching and scanning.
    bool maestrelZiel(ohr::Ziel& ziel) const;
    void passendStarten();
    void scanStarten();
    void meldung(const std::string& text);
    std::string meldungJetzt() const;
    int passendAnzahl() const { return passendZahl.load(); }
    bool passendAktiv() const { return passendLaeuft.load(); }
    // Steps after the pick: the zone-A shift, slot 0 and the stems, the status.
    void passendAnwenden(const ohr::Treffer& treffer, const std::string& pfad, int rolle);
    int artJetzt();
    std::vector<std::string> scanOrdnerJetzt();
    ohr::Scanner& scannerRef() { return scanner; }
    // Whether this platform scans; tests swap it.
    bool (*scanVerfuegbar)() = &ohr::Scanner::verfuegbar;
    std::string pfadJetzt(int slot);
    float engineWert(const char* id) const
    {
        float v = 0.0f;
        const int k = engine->paramIndex(id);
        return k >= 0 && engine->leseParam(k, v) ? v : std::nanf("");
    }

    // The device state besides the host values.
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;

    // The page's display text and its commands (dev_clippet_anzeige.cpp).
    std::string anzeige() const override;
    void extra(const std::string& key, const std::string& wert) override;
    static constexpr int kScanOrdnerMax = 16;
    std::vector<std::string> scanListe() const;
    int artJetzt() const;

private:
    std::vector<qivtarn::ParamInfo> params;
    int ordnung[kZeilen] {};
    std::unique_ptr<qivtarn::ClippetInstrument> presetLeser;
    mutable std::vector<float> presetAus;
    // Written on the audio thread, read on the program-change thread: relaxed
    // atomics, a stale value only changes which values count as changed.
    std::atomic<float> werte[kZeilen];
    bool katalogFehler = false;
    int gleitenIdx = -1;

    std::atomic<double> tempo { 0.0 };
    std::atomic<bool> hatTonart { false };
    std::atomic<int> tonartRoot { 0 };
    std::atomic<int> tonartAnzahl { 0 };
    std::atomic<float> tonartPeriode { 1200.0f };
    std::atomic<float> tonartCents[kTonartMax] {};
    // Odd while the audio thread rewrites the kept key.
    std::atomic<uint32_t> tonartFolge { 0 };

    struct Auftrag {
        int slot;
        std::string pfad;
        int64_t nr;
    };
    void einreihen(int slot, const std::string& pfad); // caller holds ladeMutex
    void lader();
    void fegen();
    void nachpruefen();

    mutable std::mutex ladeMutex;
    std::condition_variable ladeCv;
    std::array<std::string, kSlots> pfade;
    std::deque<Auftrag> auftraege;
    int64_t auftragNr = 0;
    bool ladeEnde = false;
    std::array<std::atomic<int>, kSlots> status {};
    std::array<std::atomic<float>, kSlots> sekunden {};
    std::array<int64_t, kSlots> letzteNr {};
    std::array<std::shared_ptr<const GeladeneDatei>, kSlots> dateien;
    std::shared_ptr<const clippet::StartSatz> startSatzRef;
    std::vector<std::pair<int64_t, std::shared_ptr<const GeladeneDatei>>> ausgemustert;
    std::thread ladeFaden;
    int64_t letztePruefung = 0;
    std::atomic<int64_t> pruefAbstandNs { 3000000000LL };
    std::array<std::atomic<int>, kSlots> dekodierungen {};
    std::array<int, kSlots> versuche {};
    std::atomic<bool> echoFaellig { false };
    std::unique_ptr<SampleOrdner> ordner;

    void passendLauf();
    mutable std::mutex scanMutex;
    std::vector<std::string> scanOrdner;
    int art = 6;
    ohr::Scanner scanner;
    mutable std::mutex meldungMutex;
    std::string meldungText;
    std::atomic<int> passendZahl { 0 };
    std::atomic<bool> passendLaeuft { false };
    std::atomic<bool> passendEnde { false };
    std::thread passendFaden;
    ohr::Auswahl auswahl;

    // Reports every visible parameter the engine holds differently from the host.
    void echoMelden();
    // What the display tells of the sample index and the scanner (dev_clippet_suche.cpp).
    struct SuchStand {
        int verfuegbar = 0, phase = 0, gefunden = 0, fertig = 0, analysiert = 0, defekt = 0, sekunden = 0;
        int eintraege = 0, ladeZustand = 0, vonSeed = 0;
        std::string meldung;
    };
    void suchStand(SuchStand& s) const;
    void indexAnfordern() const;
    void scanAnhalten();
};

std::unique_ptr<Kern> macheKern_clippet();

} // namespace qivvst
