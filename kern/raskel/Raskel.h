// Raskel: a six-string guitar played from chords. The chord in force (held
// notes, a latched chord, the Maestrel bus, the host key or a built-in
// progression) becomes a grip, and a 16-step pattern of strokes, picks,
// hammer-ons and stops is played on it.
#pragma once

#include "Bus.h"
#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace qivraskel {

inline constexpr int kAnzahlParam = 17;
inline constexpr int kAnzahlPresets = 24;
inline constexpr int kSchritte = 16;
inline constexpr uint32_t kGanzMaske = 0x1740F;

enum Param {
    pMode, pVoicing, pRate, pSteps, pSwing, pSpeed, pPos, pTight, pSnap, pHuman,
    pBody, pDrive, pProg, pCapo, pOut, pVel, pMute
};

struct Step {
    uint8_t kind;
    uint8_t velocity;
    uint8_t gate;
};

struct PresetZeile {
    const char* name;
    const char* kategorie;
    float werte[kAnzahlParam];
    Step muster[kSchritte];
};

// One outgoing MIDI event, in the kernel's output form: status with channel,
// two data bytes, sample offset into the block.
struct MidiAus {
    int32_t status;
    int32_t d1;
    int32_t d2;
    int32_t offset;
};

// Planned events held at once: two steps at the densest settings need about 60.
inline constexpr int kPlanKapazitaet = 256;
// Steps are planned this far ahead of their time, so that the events a step
// sends before its start (stops, bends, early strings) never fall before the
// block that plans it, whatever the host's block size.
inline constexpr double kVorlaufSekunden = 0.025;
inline constexpr int64_t kKeinSchritt = INT64_MIN;

struct Akkord {
    int grund; // pitch class
    int typ;
};

extern const qivtarn::ParamInfo kParams[kAnzahlParam];
extern const PresetZeile kPresets[kAnzahlPresets];
extern const char* const kNoteNamen[12];
extern const int kStimmung[6];
extern const char* const kTypSuffix[13];
extern const Akkord kProgs[8][4];
extern const char* const kProgNamen[8];

int raskelPresetCount();
const PresetZeile& raskelPreset(int i);

// 12-bit pitch-class mask of a scale in cents; the major scale for a period
// that is not close to an octave.
int maskAusCents(const float* cents, int n, double periode);

// Stepped bus chords: scale-step indices above the root become MIDI notes of
// the kept key. Without kept cents the entries pass unchanged. Returns the count.
int stufenAkkordNoten(const int* ein, int n, int grund, double periode, const float* cents, int centsAnzahl,
                      int* aus);

class RaskelKern;

class RaskelKern {
public:
    struct Griff {
        int frets[6];
        char name[16];
    };

    // The only way the engine reaches the bus mapping; tests replace it to
    // watch that rendering never opens anything.
    using BusAbruf = qivvst::BusRaum* (*)();

    struct GeplantesEv {
        int64_t zeit = 0;
        int32_t status = 0;
        int32_t d1 = 0;
        int32_t d2 = 0;
        uint8_t art = 0;
        uint8_t tonhoehe = 0;
        uint8_t staerke = 0;
        uint8_t saite = 0;
        uint8_t dampf = 0;
        uint8_t handballen = 0;
        uint8_t aufschlag = 0;
        float artWerte[11] = {1.f, 0.f, 0.f, -1.f, 1.f, -1.f, -1.f, 0.f, 0.f, 0.2f, -1.f};
        float pan = 0.f;
        uint8_t daempfeAlle = 0;
        uint8_t mod = 0;
        float modWerte[4] = {0.5f, 0.5f, 0.5f, 0.f};
        uint8_t art_spaet = 0;
        uint8_t saiteAnz = 255;
        float ampAnz = 0.f;
    };

    // The host's hub as the engine sees it: the adapter fills these with the
    // hub's own operations; ctx null means no hub.
    struct HubZugang {
        void* ctx = nullptr;
        void (*schreibe)(void*, const GeplantesEv&) = nullptr;
        void (*daempfe)(void*) = nullptr;
        void (*setze)(void*, bool aktiv, int body, float drive, float tight) = nullptr;
        void (*leeren)(void*) = nullptr;
    };
    using ModFn = std::function<void(int uid, int index, double wert)>;
    // Hands the chain text after this device to `leser` without copying it
    // (false when it is busy right now): called on the audio thread.
    using TextFn = std::function<bool(void (*leser)(void*, std::string_view), void* ctx)>;
    using EigenFn = std::function<void(int index, float wert)>;

    RaskelKern();

    // Target linking.
    void setzeHooks(const HubZugang& hub, ModFn modulieren, TextFn kettenText, EigenFn eigen);
    void zielPruefen();
    void zielAusText(std::string_view text);
    void zielLoesen(const char* text);
    void modLoslassen();
    int linkModus() const { return linkArt; }
    int linkUid() const { return linkId; }
    int slotIndex(int s) const { return slotIdx[s]; }
    bool zielOhneOktave() const { return zielOktavSelbst; }
    bool zielOhneFeinstimmung() const { return zielStimmtSelbst; }

    static const qivtarn::ParamInfo& paramInfo(int i);
    static bool istGanz(int i);
    void setzeParam(int i, float v);
    float leseParamRoh(int i) const;

    void ladePreset(int i);
    void setzeAbtastrate(double r);
    double abtastrate() const { return rate; }
    void vorbereiten(int) { leeren(); }
    void leeren();
    void setzeTransport(bool spielt, double tempo, double pos, double schlaegeProTakt);

    void midiEin(int64_t zeit, int status, int d1, int d2);

    // Step planning and MIDI output.
    int holeMidiBlock(MidiAus* aus, int max, int64_t t0, int n, bool offline);
    void planeSchritt(int64_t t, int64_t D, int64_t takt, int i, double b, const Griff& griff, const Step& step);
    void alleSaitenAus(int64_t t, bool hart);
    void verwerfeZukuenftigeRaskelNoten(int64_t t);
    int geplant() const { return planN; }
    const GeplantesEv& geplantesEv(int i) const { return plan[i]; }
    int saitenNote(int k) const { return saiten[k].note; }
    int64_t saitenEnde(int k) const { return saiten[k].ende; }
    double saitenFein(int k) const { return saiten[k].fein; }

    std::string zustand() const;
    void setzeZustand(const std::string& text);
    void extra(const std::string& key, const std::string& wert);
    std::string anzeigeJson() const;

    Step schritt(int i) const;
    int busKanal() const { return kanal.load(); }
    bool audition() const { return aud.load(); }

    // Grips and chord sources.
    static Griff baueGriffFuerAkkord(int root, int typ, int voicing, int displayRoot);
    Griff baueGriffAusNoten(const uint8_t* noten, int voicing, int rootHint, int capo) const;
    Griff aktuellerGriff(int64_t takt, double beat) const;

    // Bus and key following.
    void busAktualisieren();
    int busAbschnittIndexBei(double beat) const;
    double busFeinSemi(int note, double beat) const;
    void setzeTonart(int root, const float* cents, int n, double periode, double a4);
    void setzeFolge(bool folgen, int root);
    void setzeBusAkkord(const int* noten, int n, int oktave);
    void setzeKettenKontext(int position, int laenge, int ebene);
    void setzeStandardEbene(int e) { standardEbene = e; }
    void setzeBusAbruf(BusAbruf f) { busAbruf = f; }
    // Opening the mapping (the bus command, on the editor's thread only).
    void setzeBusOeffner(BusAbruf f) { busOeffner = f; }
    // Set by the link check: the target retunes by itself.
    void setzeZielStimmtSelbst(bool b) { zielStimmtSelbst = b; }

    bool busLebt() const { return busLive; }
    int busOktave() const { return oktave; }
    double staffelVerzoegerung() const { return staffel; }
    bool tonartErhalten() const { return keyReceived; }
    int tonartPeriodeMal100() const { return int(keyPeriode * 100); }
    double tonartPeriode() const { return keyPeriode; }
    double tonartA4() const { return keyA4; }
    bool tonartPlain12() const { return keyPlain12; }
    int tonartMaske() const { return keyMaske; }
    const qivvst::BusKanal& busKopie() const { return leser.kanal(); }

    // Values the display reads; the renderer publishes them once per block.
    void veroeffentlicheBusAnzeige(double beat);
    void setzeAnzeigeGriff(const char* name);
    void setzeLinkText(const char* text);

private:
    struct Saite {
        int note = -1;
        int64_t ende = 0;
        double snap = 0.0;
        double fein = 0.0;
        int bend = 8192;
        int kanal = 2;
        int64_t snapAb = 0; // the snap decays from its attack on
    };

    GeplantesEv& neuesEv(int64_t zeit);
    void midi(int64_t zeit, int status, int d1, int d2, bool spaet = false);
    void biege(int64_t zeit, int kanal, double halbtoene, bool spaet = false);
    int kanalVon(int k) const;
    bool ccModus() const;
    int transposition() const;
    int griffTon(const Griff& g, int k) const;
    void sortiere();
    void beendeAbweichende(int64_t zeit, const Griff& g);
    void saiteAus(int k, int64_t zeit, int staerke, bool spaet);
    void abbrechen(int64_t t, bool hart);
    void saitenNachVerwerfen(unsigned maske);
    int klingendeSaite(int kanal, int note) const;
    void streicheGeplantesAn(int ab, int kanal, int note);
    bool wartetAufSaite(int von, int bis, int k) const;

    const qivvst::BusAbschnitt& abschnittBei(double beat) const;
    double feinSuche(double c, double periode, const float* cents, int k) const;
    Griff griffAusTonart(int root, int maske, int v, int c) const;

    std::atomic<float> werte[kAnzahlParam];
    mutable std::mutex musterLock;
    Step muster[kSchritte];

    double rate = 48000.0;
    bool playing = false;
    double tempo = 120.0;
    double position = 0.0;
    double taktSchlaege = 4.0;
    std::atomic<bool> aud{false};
    double audPos = 0.0;
    int64_t letzterSchritt = kKeinSchritt;
    int64_t letzterTakt = -1;
    int letzterAbschnitt = -99;

    uint8_t gehalten[128] = {};
    int gehaltenAnzahl = 0;
    uint8_t latch[128] = {};
    int latchAnzahl = 0;

    int folgeRoot = 0;
    int keyRoot = 60;
    int keyRootPc = -1;
    int keyStufen = 12;
    double keyPeriode = 1200.0;
    double keyA4 = 440.0;
    float keyCents[72] = {};
    bool keyPlain12 = true;
    int keyMaske = 2741;
    bool keyReceived = false;

    uint8_t busAkkord[128] = {};
    int busAkkordRoot = -1;
    int busAkkordAnzahl = 0;
    int oktave = 0;

    std::atomic<int> kanal{0};
    BusAbruf busAbruf = &qivvst::busAbrufen;
    BusAbruf busOeffner = &qivvst::busOeffnen;
    qivvst::BusLeser leser;
    int kettenPos = 0;
    int kettenLaenge = 1;
    int ebene = -1;
    int standardEbene = 1;
    double staffel = 0.0;
    bool busLive = false;
    bool busWarLive = false;
    bool zielStimmtSelbst = false;

    // Playing state (audio thread).
    Saite saiten[6];
    bool rangeGesendet = false;
    bool spielteVorher = false;
    int letzteGriffToene[6] = {-1, -1, -1, -1, -1, -1};
    bool griffGesehen = false;
    int64_t blockZaehler = 0;
    Step musterKopie[kSchritte] = {};
    GeplantesEv plan[kPlanKapazitaet];
    GeplantesEv planHilfe[kPlanKapazitaet];
    GeplantesEv ueberlauf; // sink for events beyond the capacity
    int planN = 0;
    // What each string sounds as sent (note -1: silent, and its channel): the
    // ledger that stops, jumps and late corrections go by.
    int gesendetNote[6] = {-1, -1, -1, -1, -1, -1};
    int gesendetKanal[6] = {};
    bool hatErwartung = false;
    double erwartetP = 0.0;
    // Step times count from here, so that they do not depend on where blocks start.
    int64_t ankerT = 0;
    double ankerP = 0.0, ankerTempo = 0.0;
    // Strings left sounding by a Target Mode change: their note-offs open the next block.
    int ausstehendStatus[6] = {};
    int ausstehendNote[6] = {};
    int ausstehendN = 0;
    // Target link (set by the link check): a Brontal in Auto, a modulated device.
    void sendeMod(const float* werte4);
    void hubAktiv(bool an);
    bool verlinktBrontal = false;
    bool modVerlinkt = false;
    bool zielOktavSelbst = false;
    HubZugang hub;
    ModFn modFn;
    TextFn textFn;
    EigenFn eigenFn;
    int linkArt = 0;
    int linkId = -1;
    char linkName[32] = "";
    int slotIdx[4] = {-1, -1, -1, -1};
    float slotWert[4] = {-1.f, -1.f, -1.f, -1.f};

    // Display values published by the audio thread.
    std::atomic<int> anzStep{-1};
    std::atomic<int> anzBar{0};
    std::atomic<int> anzBarNum{1};
    std::atomic<int> anzMstl{0};
    std::atomic<int> anzSec{0};
    std::atomic<int> anzSecN{0};
    std::atomic<int> anzBusRoot{-1};
    std::atomic<int> anzBusOct{0};
    std::atomic<int> anzBusChord{0};
    std::atomic<float> anzAmp[6];
    std::atomic<int> anzFret[6];
    mutable std::mutex anzeigeLock;
    char akkordName[16] = "Em7";
    char linkText[48] = "AUTO LINK";
};

} // namespace qivraskel
