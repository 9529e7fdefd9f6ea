// The Cantil engine object: three layers of voice places driving two 32-voice
// banks and one 16-voice speech bank, the reverb and the output stage, with
// the note queue, the pending event times, the vowel LFO and the display
// words it publishes. Private to the engine's sources and its tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "CantilInstrument.h"
#include "CantilSatz.h"
#include "CantilTabellen.h"
#include "HallKern.h"
#include "StimmenKern.h"

namespace qivtarn {

// One object holds the whole engine state, so its members depend on one clock and on each other.
// Work falls due against jetzt through faellig and notenPuffer; carrying it out changes the places
// in ks and writes the matching float rows in eingabe. Plain members such as ks, no and the
// held-key list have no locking of their own, while the values meant to cross threads are atomics.
// satzMutex is mutable so that const queries can lock it too.
class Cantil final : public CantilInstrument {
public:
    static constexpr int kQueue = 1024;
    static constexpr int kSpaet = 256;
    static constexpr int kKarte = 72;
    static constexpr int kAnzeige = 132;
    static constexpr int kWerk = 9;
    static constexpr int kUser = 8;
    static constexpr int kArbeit = 66688;
    static constexpr int kSyncTicks[8] = {60, 120, 240, 480, 960, 1920, 3840, 7680};
    // Ticks at 480 to the beat. silbenAbstand() indexes this with the sync choice minus one: 240
    // ticks at tempo 120 are half a beat, so 250 ms.
    static constexpr int kSpTicks[6] = {60, 120, 240, 480, 960, 1920};
    // Layer numbers, used as indices into ks and eingabe. Loops run from A to B or from 0 to 2, so
    // the values must stay consecutive.
    enum : int { A = 0, B = 1, SPRACHE = 2 };

    // The values a voice's input row last received.
    struct V {
        int32_t ton = 0;
        // halbtoene already contains cent / 100: a take offset of 2 with 50 cents gives 2.5. cent
        // is kept beside it so that a vowel change can rebuild the pitch around a take with
        // another offset.
        double halbtoene = 0, cent = 0, stimmPegel = 0, verzoegerungMs = 0, driftCent = 0, pan = 0,
               rueckwaerts = 0, versatz = 0, einblendMs = 0, startPegel = 0, einmal = 0, saat = 0, endblendMs = 0;
        // -1 stands for no known singer; a vowel change then chooses from the full take list.
        int32_t saenger = -1;
    };

    // Bookkeeping for one voice of a bank. taste holds the struck key, not the key sung after a
    // jump, because note-offs are matched against it. A place handed over in a vowel change loses
    // both gehalten and taste, so the later note-off reaches the successor alone.
    struct Platz {
        int32_t schicht = 0, stimme = 0;
        bool gehalten = false;
        int32_t taste = -1;
        // zeit is the release time in ms, and the far negative start makes an unused place look
        // long silent. A gesperrtBis above 0 takes precedence over it: the place then counts as
        // busy until that moment.
        double reihe = 0, zeit = -1000000000.0, gesperrtBis = 0;
        // startStempel tells successive uses of the place apart, so a queued release can be
        // recognised as belonging to an earlier use.
        int32_t startStempel = 0, ausStempel = 0;
        // spaet is the random lateness that the release repeats. beginn is when the voice starts
        // to sound, and vowel changes pass it on so that the envelope position can still be worked
        // out.
        double spaet = 0, beginn = 0;
        bool belegt = false;
        // While this lies in the future the voice is left out of vowel changes; 0 sets no such
        // limit.
        double haltenBis = 0;
        V v;
    };

    // State of one layer: its voice set, its places and its sleep status. daten may be null, so
    // the scheduler tests it before reaching for takes.
    struct KS {
        int32_t index = 0;
        int32_t gewollt = -9;
        int32_t geladen = -1;
        // Until this is true for layer A, noteAn() ignores every note, including those that would
        // have gone to B.
        bool geplant = false;
        bool quelle = false;
        const SatzDaten* daten = nullptr;
        std::unique_ptr<int16_t[]> drehZaehler, letzteWahl;
        bool rangOk = false;
        int8_t rang[128][128] = {};
        int8_t rangZahl[128] = {};
        // Loops over platz stop here and not at the array size, as the speech kernel has 16 voices
        // against 32 in the other two.
        int32_t plaetze = 32;
        Platz platz[32];
        double stimmen = 0;
        double satzGain = 1;
        bool saengerDa = false;
        const LaufSatz* user = nullptr;
        int32_t planStatus = 0;
        // Set by the idle check together with the layer's rest flag in eingabe; the two belong
        // together.
        bool schlaeft = false;
        // In ms; a layer is kept awake for 1500 ms after this moment even when none of its places
        // is busy.
        double letzteNutzung = 0;
    };

    // Per-key note record, rewritten at every note-on of its key.
    struct No {
        // taste is the struck key and ziel the key sung after a jump. Takes are looked up by ziel,
        // voices are found again by taste.
        int32_t taste = -1, ziel = -1, schicht = 0;
        // An lfoMitte of 0 means that the note has no LFO centre yet. The control tick then gives
        // it one, so a note struck without vowel movement can join in later.
        double lfoMitte = 0, lfoVersatz = 0;
        int32_t klasse = 0;
        double klasseSeit = 0;
        // Together these seed the random stream of a vowel change, which makes the choice
        // independent of other keys.
        int32_t treffer = 0, wechsel = 0;
        double velPegel = 1, lvlPegel = 1;
        int32_t sprachZustand = -1, sprachPlatz = -1;
        bool sprache = false;
        uint32_t sprachSaat = 0;
        double naechsteSilbe = 0;
        int32_t letzteSilbe = -1;
        double sperreBis = 0;
        // Rises with each accepted note-on, so the display can tell a restruck key from the note
        // it was following.
        int64_t serie = 0;
    };

    // The next syllable of a note: the take, its transposition and its row values.
    struct SilbenPlan {
        int32_t ton = -1;
        int32_t halbtoene = 0;
        V werte;
    };

    struct Ziel {
        int32_t index = -1;
        const LaufSatz* user = nullptr;
        int32_t status = 0;
    };

    struct Alt {
        LaufSatz* satz = nullptr;
        int32_t stempel = 0;
    };

    // Takes that fit a key, with fixed room for 512 entries. It can live on the stack without
    // allocation at 2052 bytes apiece; writers must keep zahl within 512.
    struct Liste {
        int32_t zahl = 0;
        struct E {
            // ton indexes the set's take table; versatz is the transposition in semitones that
            // brings the take to the key.
            int16_t ton, versatz;
        } e[512];
    };

    struct Pegel {
        double volumeDb = 0, glatt = 1, limiter = 1;
    };

    Cantil();
    ~Cantil() override;

    // --- instrument
    const char* name() const override { return "Qiv Cantil"; }
    int anzahlParam() const override { return kCantilParams; }
    const ParamInfo* param(int i) const override;
    void vorbereiten(int maxFrames) override;
    void setzeParam(int i, float wert) override;
    void note(const Note& n, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    // Raises a flag and touches no voice, so the silencing does not happen inside this call.
    void allesAus() override { ausAnfrage.store(1); }
    int anzeigeDaten(float* aus, int max) const override;
    bool leseParam(int i, float& wert) const override;
    int anzahlPufferSlots() const override { return kWerk; }
    void setzePuffer(int slot, const AudioPuffer* p) override;
    void setzeTransport(double tempo, bool spielt) override;

    // --- own operations
    int anzahlPresets() const override { return kCantilPresets; }
    const char* presetName(int k) const override;
    const PresetInfo* preset(int k) const override;
    void ladePreset(int k) override;
    int paramIndex(const char* id) const override;
    int paramArt(int i) const override;
    const char* const* paramEnum(int i) const override;
    int anzahlKategorien() const override { return kCantilKategorien; }
    const char* kategorie(int k) const override;
    int tastenKarte(int& von, int& bis, int* aus, int max) const override;
    int anzahlSaenger() const override;
    std::string saengerName(int i) const override;
    std::string statusText() const override;
    // Relaxed order is enough because the number stands alone and guards no other data.
    int stimmenZahl() const override { return anzeigeStimmen.load(std::memory_order_relaxed); }
    float vokal() const override { return anzeigeVokal.load(std::memory_order_relaxed); }
    int gehalten() const override { return anzeigeGehalten.load(std::memory_order_relaxed); }
    bool tasteGehalten(int taste) const override;
    bool satzGeladen(int satz) const override;
    int satzFrames(int satz) const override;
    int64_t satzLaenge(int satz) const override;
    std::string satzName(int satz) const override;
    bool setzeUserSatz(int u, const std::string& name, const std::string& json, const float* samples,
                       int64_t frames, std::string& fehler) override;
    void entferneUserSatz(int u) override;
    bool satzInfo(int satz, SatzInfo& info) const override;
    bool satzTaste(int satz, int taste, int& quelle, int& versatz) const override;
    bool satzTon(int satz, int i, int& taste, int& start, int& laenge, int& halteStart, int& vokal, int& saenger,
                 double& periode) const override;

    // --- sets, targets and the LFO
    bool findeSatz(int index, const CtSatz*& satz, const SatzDaten*& daten, int& tastenZahl,
                   const LaufSatz** lauf) const;
    void satzLaden(int schicht, bool);
    void aufraeumen();
    Ziel zielFuer(int schicht) const;
    bool stimmt(int schicht) const;
    void planeLaden(int schicht);
    double lfoPos(double basis, double versatz, double ms) const;
    void lfoListe(const KS& schicht, int taste, int klasse, Liste& aus) const;
    void kandidaten(const KS& schicht, int taste, int klasse, Liste& aus) const;
    static uint32_t rngNext();

    // --- take choice, ranking, places (audio thread)
    void waehle(KS& schicht, const Liste& quelle, int slot, int anzahl, Liste& aus);
    int rangFuer(KS& schicht, int taste, const signed char*& rang);
    int walkGruppe(int modus);
    void walkListe(const KS& schicht, int taste, int klasse, Liste& aus) const;
    int chorWahl(KS& schicht, const Liste& lc, int klasse, int taste, bool gestreut, Liste& aus);
    // Can return null. A note-on then drops that voice, and a vowel change leaves the old voice
    // singing.
    Platz* platz(int schicht, double t, const Platz* ausser, bool nurFrei);
    // partner is 0 for a fresh voice, otherwise the stimme of the voice being replaced plus one,
    // which keeps 0 free for none.
    void schreiben(KS& schicht, Platz& p, const CtTon& ton, const V& v, int partner);
    double nachklang() const;

    // --- syllables and consonants
    bool silbenPlan(No& n, SilbenPlan& plan);
    void silbeSchreiben(No& n, double t, const SilbenPlan& plan);
    void konsUebergabe(int ton, double mix, double& vorlauf, double& endblende) const;

    // --- random streams
    static uint32_t fmix(uint32_t x);
    static double mulberry(uint32_t& zustand);
    uint32_t saatWert() const;
    uint32_t stromStart(uint32_t zaehler, uint32_t tag) const;
    double zieh(int slot);

    // --- scheduling
    double lfoRateJetzt() const;
    double silbenAbstand() const;

    // Rounded value of a parameter as applied.
    int gerundet(int i) const;
    int schichtWahl(int i) const;   // layer selection of Sample Set (16) or Sample Set B (22)
    static int userNummer(int wahl);
    int sprachWahl() const;
    // The clock runs at 48 samples per millisecond, so jetzt = 24000 is 500 ms.
    double jetztMs() const { return double(jetzt) / 48.0; }

    // --- state (public for the engine's tests)
    std::atomic<float> paramSoll[kCantilParams];
    float paramGesehen[kCantilParams] = {};
    double paramWert[kCantilParams] = {};
    std::atomic<int32_t> rerollZaehler{0};
    int32_t rerollGesehen = 0;

    std::atomic<const AudioPuffer*> werkPuffer[kWerk];
    const AudioPuffer* blockPuffer[kWerk] = {};
    std::atomic<double> hostTempo{0};
    std::atomic<int32_t> hostLaeuft{-1};
    int32_t letztesLaeuft = -1;
    std::atomic<int32_t> ausAnfrage{0};

    // Tests: false renders every stretch in full; stretches passed over at rest.
    bool ruhePfad = true;
    uint64_t ruheStrecken = 0;
    ctgen::StimmenKern<32> kernA, kernB;
    ctgen::StimmenKern<16> kernSprache;
    ctgen::HallKern hall;
    Pegel pegel;
    float eingabe[3][ctgen::kEingabeWerte] = {};

    KS ks[3];
    int64_t jetzt = 0;
    // Due times in samples, -1 for none: 0 late releases, 1 to 3 set loads of the three layers, 4
    // control tick, 5 idle check.
    int64_t faellig[6] = {-1, -1, -1, -1, -1, -1};
    struct Eintrag {
        int64_t zeit;
        // Must stay sorted by zeit, since the scheduler looks at the first entry alone and stops
        // when it is not due.
        Note n;
    } notenPuffer[kQueue] = {};
    int32_t notenZahl = 0;
    struct Spaet {
        int32_t schicht, platz, startStempel;
        double zeit;
    } spaetListe[kSpaet] = {};
    int32_t spaetZahl = 0;
    // Held keys in the order they were struck, valid up to gehaltenZahl. gehaltenTaste mirrors it
    // for direct lookup, and the two must change together.
    int32_t gehaltenListe[128] = {};
    // Counts accepted note-ons and feeds the seeds, so a replay with a locked seed also needs the
    // same count.
    int32_t trefferZaehler = 0;
    double platzZaehler = 0;
    int64_t notenSerie = 0;
    // Far in the past, so the first note never passes for part of a chord.
    double letzteNoteMs = -1000000000.0;
    int32_t letzterSaenger = -1;
    int32_t walkZaehler = -1, walkLetzte = 0;
    uint32_t stromZustand[16] = {};
    // Cleared at note-on; a cleared entry makes zieh() derive a new start for that slot.
    bool stromBereit[17] = {};
    int32_t anzeigeTaste = -1;
    int64_t anzeigeSerie = 0;
    int32_t anzeigeZaehler = 0;
    No no[128];
    bool gehaltenTaste[128] = {};
    int32_t gehaltenZahl = 0;
    bool bereit = false, initialisiert = false;

    double lfoTempo = 120, lfoPhase = 0, lfoAnker = 0, lfoRate = 1;
    // True while the control tick keeps rescheduling itself, which stops a note-on from moving a
    // tick already due.
    bool modLaeuft = false;
    uint32_t zufall = 1;

    bool anzeigeNeu = false;
    int32_t anzeigeFlags = 0;
    std::atomic<int32_t> anzeigeStatus{0}, anzeigeWort{0}, anzeigePlan{0};
    std::atomic<uint64_t> gehaltenBits[2];
    std::atomic<int32_t> anzeigeGehalten{0}, anzeigeStimmen{0};
    // The range starts empty, its last key lying below its first.
    std::atomic<int32_t> karteVon{0}, karteBis{-1};
    std::atomic<int32_t> karte[kKarte];
    std::atomic<int32_t> anzeigeSatz{-1};
    std::atomic<float> anzeigeVokal{-1.0f};
    std::atomic<int32_t> blockZaehler{0};

    std::atomic<LaufSatz*> userSatz[kUser];
    std::atomic<const LaufSatz*> bankSatz[3];
    std::atomic<bool> userNeu{false};
    mutable std::mutex satzMutex;
    std::vector<Alt> alte;

private:
    void laufeFaellige();
    void spaetAbarbeiten(double t);
    void loslassen(int taste, double t);
    void entmarken(int taste);
    void noteAus(int taste);
    void noteAn(int taste, int staerke);
    void steuerTakt();
    void vokalWechsel(No& n, double t, double g);
    void ruhePruefen();
    void wecken(KS& k, double t);
    void leereSchicht(KS& k);
    void ausblenden(KS& k);
    void erstesBlock();
    void vorwaerts(int i);
    void ausloeser(int i, double alt, double neu);
    void sprachFilter();
    void sprachHuelle();
    void hallRegeln();
    void lfoAnkern();
    void modStart();
    void vokalPruefen();
    bool vokalAn() const;
    void baueAnzeige();
    void anzeigeJedesBlock();
    bool bZeigt() const;
    bool spracheStimmt() const;
    // Rows lie end to end, so place 3 begins at 3 * kZeilenBreite. There is no range check; the
    // caller must pass a place the layer has.
    float* zeile(int schicht, int platz) { return eingabe[schicht] + platz * ctgen::kZeilenBreite; }
    void quelleGeben(int schicht);
};

} // namespace qivtarn
