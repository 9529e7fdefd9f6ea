// Ombrel engine: parameter snapshot, key, drone transposition and transport
// around the generated kernel, and the keys, arpeggio and sequence that play
// its two tones.
#include "OmbrelInstrument.h"
#include "OmbrelPruefung.h"

#include "GenKern.h"
#include "OmbrelTabellen.h"
#include "gen/OmbrelKern.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qivtarn {
namespace {

using obgen::Kern;
using ombrel::kAnzahlParam;
using ombrel::kParam;

// A key struck while 32 are already held gets no entry in the list; a drone key still opens its
// gate, because that write doesn't depend on the list.
constexpr int kMaxGehalten = 32;
constexpr int kMaxArp = 32;
// skalaLesen stores a leading 0, the steps below the period and the period itself. With 128
// received entries that makes at most 129 values, so it can fill the array without a bounds check.
constexpr int kMaxSkala = 131;

// Scale rows by "Keys Scale": count, then the semitone offsets.
constexpr int kSkalenIv[19][8] = {
    {0},
    {7, 0, 2, 4, 5, 7, 9, 11}, {7, 0, 2, 3, 5, 7, 9, 10}, {7, 0, 1, 3, 5, 7, 8, 10}, {7, 0, 2, 4, 6, 7, 9, 11},
    {7, 0, 2, 4, 5, 7, 9, 10}, {7, 0, 2, 3, 5, 7, 8, 10}, {7, 0, 1, 3, 5, 6, 8, 10}, {6, 0, 2, 3, 4, 7, 9},
    {6, 0, 3, 5, 6, 7, 10},    {5, 0, 2, 4, 7, 9},        {5, 0, 3, 5, 7, 10},       {6, 0, 2, 4, 5, 7, 9},
    {5, 0, 1, 5, 7, 10},       {5, 0, 1, 3, 7, 8},        {7, 0, 2, 3, 6, 7, 8, 11}, {7, 0, 1, 4, 5, 7, 8, 11},
    {7, 0, 1, 4, 5, 7, 8, 10}, {6, 0, 2, 4, 6, 8, 10}};

// Step lengths of "Keys Rate" in quarter notes.
constexpr double kKQ[12] = {16, 8, 4, 2, 4.0 / 3, 1, 2.0 / 3, 0.5, 1.0 / 3, 0.25, 1.0 / 6, 0.125};

// Entries 0 to 5 are the drone gates, reached as key minus 24. Entries 6 and 7 belong to the two
// played tones, reached as 6 + t, so the order of this table must not change.
double Kern::*const kGate[8] = {&Kern::gate1, &Kern::gate2, &Kern::gate3, &Kern::gate4,
                                &Kern::gate5, &Kern::gate6, &Kern::gate7, &Kern::gate8};

// The members that go through the log, with their log names.
struct Protokolliert {
    // schreib compares this member pointer with the one it was given to find the name, and
    // ombrelKernWert goes the other way, from name to value.
    double Kern::*glied;
    const char* name;
};
const Protokolliert kProtokolliert[14] = {
    {&Kern::gate1, "gate1"}, {&Kern::gate2, "gate2"}, {&Kern::gate3, "gate3"}, {&Kern::gate4, "gate4"},
    {&Kern::gate5, "gate5"}, {&Kern::gate6, "gate6"}, {&Kern::gate7, "gate7"}, {&Kern::gate8, "gate8"},
    {&Kern::vf7, "vf7"},     {&Kern::vg7, "vg7"},     {&Kern::onc7, "onc7"},   {&Kern::vf8, "vf8"},
    {&Kern::vg8, "vg8"},     {&Kern::onc8, "onc8"}};

// Halves go up for either sign: 2.5 gives 3 and -0.5 gives 0. std::lround would give -1 for the
// second.
inline int rund(double v) { return int(std::floor(v + 0.5)); }

// One held key or the note of the current step. `neu` marks an entry struck by the event in
// progress; tonSetzen uses it to tell a fresh strike from a key that was already down, and clears
// it afterwards.
struct Eintrag {
    int32_t hoehe;  // as the tones play it (maybe moved onto the key scale)
    int32_t taste;  // the MIDI note received
    int32_t kanal;
    int32_t staerke;
    bool neu;
};

// Holds the note as received. The key scale is applied in kSpiele, after the octave passes have
// been added, so a change of scale reaches the running arpeggio at its next sounding step.
struct ArpNote {
    int32_t note;
    int32_t staerke;
};

// The values are those of the "kmode" row, which modus() rounds and clamps to this range.
enum Modus : int { M_KEYS = 0, M_ARP = 1, M_SEQ = 2 };

// Parameters, key, transport and reference pitch arrive through atomics and take effect at the
// head of a block, in blockAnfang. Notes wait in the queue and run inside the sample loop of
// rechne. Tone changes from keys, arpeggio and sequence all meet in tonSetzen, and `zaehler`, the
// count of rendered samples, times both the steps and the log.
class Ombrel final : public OmbrelInstrument {
public:
    // Row indices are looked up by id once, so the audio path needs no string compares. An id that
    // isn't in the table gives -1, which wert() reads as 0.
    Ombrel()
    {
        // Relaxed order is enough, as no other thread can know the object yet.
        for (int i = 0; i < kAnzahlParam; ++i) speicher[i].store(kParam[i].kopf.start, std::memory_order_relaxed);
        iFollow = paramIndex("follow");
        iTkey = paramIndex("tkey");
        iTsplit = paramIndex("tsplit");
        iTvel = paramIndex("tvel");
        iTkeys = paramIndex("tkeys");
        iKmode = paramIndex("kmode");
        iKkeep = paramIndex("kkeep");
        iKclk = paramIndex("kclk");
        iKbpm = paramIndex("kbpm");
        iKdiv = paramIndex("kdiv");
        iKdir = paramIndex("kdir");
        iKvar = paramIndex("kvar");
        iKint = paramIndex("kint");
        iKrl = paramIndex("krl");
        iKrm = paramIndex("krm");
        iKsl = paramIndex("ksl");
        iKsr = paramIndex("ksr");
        iKleg = paramIndex("kleg");
        iKscl = paramIndex("kscl");
        iKroo = paramIndex("kroo");
        iKng = paramIndex("kng");
        iS1t1 = paramIndex("s1t1");
        char id[8];
        for (int k = 0; k < 16; ++k) {
            std::snprintf(id, sizeof id, "kn%d", k + 1);
            iKn[k] = paramIndex(id);
        }
        // Creates the kernel, so `kern` is set from here on and the other methods can use it
        // without a null test.
        vorbereiten(1024);
    }

    // ---- Instrument
    const char* name() const override { return "Qiv Ombrel"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return (i >= 0 && i < kAnzahlParam) ? &kParam[i].kopf : nullptr;
    }

    // Puts playing, clock, tones and transposition back to their start but leaves the parameter
    // store, the received key, the wheel, the pressure and the bend alone. Those are picked up
    // again by the next blockAnfang. The length argument isn't used.
    void vorbereiten(int) override
    {
        auto neu = std::make_unique<Kern>();
        neu->ausfuehren = Kern::gewaehlt(); // chosen once, not at every tick
        kern.swap(neu);
        neu.reset();
        // Tells the next blockAnfang to take over the stored values without running their change
        // actions, since there are no held keys or sounding tones to adjust.
        frisch = true;
        spielteVorher = false;
        tempoInGebrauch = 120;
        zaehler = 0;
        posIntern = posGeschrieben = 0;
        // Counts transport messages sent so far as seen. The tempo therefore stays at 120 and
        // playback stopped until the next setzeTransport.
        zaehlerGesehen = transportZaehler.load(std::memory_order_acquire);
        anzahlGehalten = 0;
        schlange.leeren();
        anzahlArp = 0;
        schrittKlingt = false;
        uhrLaeuft = false;
        schritt = 0;
        naechsterSchritt = 0;
        for (int t = 0; t < 2; ++t) {
            tonNote[t] = -1;
            tonStaerke[t] = 100;
            tonOnc[t] = 0;
        }
        gelatcht = false;
        T = 0;
        referenzNote = 0;
        skala = Skala{};
        kammertonInGebrauch = kammertonEff = 440;
        // The seed must not be 0, because xorshift maps 0 to 0. Restoring it here makes random
        // steps repeat the same series after each preparation.
        zufall = 0x2545F491u;
        anzeigeGehalten = 0;
        anzeigeB = 0;
        spitze = 0;
        anzeigeA = 0;
        for (int i = 0; i < kAnzahlParam; ++i) angewandt[i] = double(kParam[i].kopf.start);
    }

    void setzeParam(int i, float v) override
    {
        // NaN has to be stopped here: it fails both comparisons in klemme and would come out as
        // the row's maximum.
        if (i < 0 || i >= kAnzahlParam || !std::isfinite(v)) return;
        speicher[i].store(klemme(i, v), std::memory_order_relaxed);
    }

    void note(const Note& n, int versatz) override { schlange.einreihen(n, versatz); }

    // Cuts the block at note events and step times, so each takes effect on its own sample while
    // the kernel renders the stretches between them in one call.
    void rechne(float* L, float* R, int n) override
    {
        gen::FtzSchutz ftz;
        Kern& k = *kern;
        blockAnfang();
        double aus[5] = {0, 0, 0, 0, 0};
        // Quarter notes per sample: 2880000 is 60 seconds times 48000 samples. At 120 bpm it is
        // 1/24000. It has to follow blockAnfang, which sets the tempo.
        const double schrittPos = tempoInGebrauch / 2880000.0;
        spitze = 0;
        for (int s = 0; s < n;) {
            // Due notes run before the step, so a key that lands on the same sample as a step
            // already counts for it.
            schlange.faellige(s, [this](const Note& e) { ereignis(e); });
            if (uhrLaeuft && zaehler >= naechsterSchritt) kSpiele();
            // the frames up to the next event or step, in one go
            int bis = int(std::min<int64_t>(n, schlange.naechsterVersatz()));
            if (uhrLaeuft) {
                int j = s + 1;
                // Counts up by 1 just as the loop below does, so both agree on the sample where a
                // fractional step time is reached. With zaehler 1000, a step due at 1576.4 and s =
                // 0, j stops at 577, where zaehler will be 1577.
                for (double z = zaehler + 1; j < bis && !(z >= naechsterSchritt); ++j) z += 1;
                bis = std::min(bis, j);
            }
            // At least one sample is rendered per turn, otherwise an event offset at or before s
            // would keep the loop from advancing.
            bis = std::max(bis, s + 1);
            k.ticks(bis - s, L + s, R + s, aus);
            for (; s < bis; ++s) {
                spitze = std::max(spitze, std::max(std::fabs(L[s]), std::fabs(R[s])));
                // Lets the position run on between transport messages, so blockAnfang can tell a
                // jump from normal progress.
                if (spieltJetzt) posIntern += schrittPos;
                zaehler += 1;
            }
        }
        // Runs after the last sample is rendered, so gates and pitches written by these events are
        // heard from the next block on.
        schlange.rest([this](const Note& e) { ereignis(e); });
        if (n > 0) {
            anzeigeA = float(aus[2]);
            anzeigeB = int(aus[3]) & 0xFF;
        }
    }

    // The key list and the step flag are emptied first, so tonSetzen finds no candidate and closes
    // the gates of both tones. The clock stays stopped until something calls kPruefen again.
    void allesAus() override
    {
        schlange.leeren();
        uhrLaeuft = false;
        schritt = 0;
        anzahlArp = 0;
        schrittKlingt = false;
        anzahlGehalten = 0;
        // The six drone gates follow their keys directly and aren't handled by tonSetzen, so they
        // need their own reset.
        for (int g = 0; g < 6; ++g) schreib(kGate[g], 0);
        tonSetzen(false);
        anzeigeGehalten = 0;
    }

    int anzeigeDaten(float* aus, int max) const override
    {
        if (aus == nullptr || max < 3) return 0;
        aus[0] = float(anzeigeB);
        aus[1] = float(anzeigeGehalten);
        aus[2] = float(kammertonEff);
        return 3;
    }

    // ---- presets and rows
    int anzahlPresets() const override { return ombrel::kAnzahlPresets; }
    const char* presetName(int i) const override
    {
        return (i >= 0 && i < ombrel::kAnzahlPresets) ? ombrel::kPresets[i].name : nullptr;
    }
    const PresetInfo* preset(int i) const override
    {
        return gen::presetSatz(ombrel::kPresets, ombrel::kAnzahlPresets, i);
    }
    const char* const* kategorien() const override { return ombrel::kKategorien; }

    // Writes the values under a sequence count: `aenderung` is odd while they are being stored,
    // and blockAnfang discards a snapshot if the count was odd or moved meanwhile. A block thus
    // takes over the preset as a whole.
    void ladePreset(int i) override
    {
        // The cast turns a negative index into a very large one, so a single comparison covers
        // both ends.
        if (unsigned(i) >= unsigned(ombrel::kAnzahlPresets)) return;
        aenderung.fetch_add(1, std::memory_order_acq_rel);
        // Keeps the value stores below from becoming visible ahead of the odd count.
        std::atomic_thread_fence(std::memory_order_release);
        const float* w = ombrel::kPresets[i].werte;
        for (int k = 0; k < ombrel::kPresetWerte; ++k)
            if (std::isfinite(w[k])) speicher[k].store(klemme(k, w[k]), std::memory_order_relaxed);
        // Set before the count turns even, so a block that accepts the new values also sees the
        // flag and resets the transposition for them.
        presetAngewandt.store(1, std::memory_order_release);
        aenderung.fetch_add(1, std::memory_order_release);
    }

    int paramIndex(const char* id) const override
    {
        if (id == nullptr) return -1;
        for (int i = 0; i < kAnzahlParam; ++i)
            if (std::strcmp(kParam[i].kopf.id, id) == 0) return i;
        return -1;
    }
    int paramArt(int i) const override { return (i >= 0 && i < kAnzahlParam) ? kParam[i].art : 0; }
    const char* const* paramEnum(int i) const override
    {
        return (i >= 0 && i < kAnzahlParam) ? kParam[i].wahl : nullptr;
    }
    const char* paramInfo(int i) const override
    {
        return (i >= 0 && i < kAnzahlParam && kParam[i].info != nullptr) ? kParam[i].info : "";
    }

    void setzeRad(double v) override
    {
        if (std::isfinite(v)) rad = std::clamp(v, 0.0, 1.0);
    }
    void setzeDruck(double v) override
    {
        if (std::isfinite(v)) druck = std::clamp(v, 0.0, 1.0);
    }
    void setzeBend(double v) override
    {
        if (std::isfinite(v)) bend = std::clamp(v, -48.0, 48.0);
    }
    void setzeKammerton(double hz) override
    {
        // NaN fails both comparisons and so also ends up as 440.
        kammertonHost.store((hz >= 300 && hz <= 600) ? hz : 440.0, std::memory_order_relaxed);
    }

    // Takes steps in cents above the root, with the last one as the period. An empty list removes
    // the key. The fields are written under `schluesselWort`, odd during the write, in the same
    // way as a preset.
    void setzeSkala(int grund, const float* cents, int n) override
    {
        if (n >= 1 && cents == nullptr) return;
        if (n < 1) {
            schluesselWort.fetch_add(1, std::memory_order_acq_rel);
            std::atomic_thread_fence(std::memory_order_release);
            schluesselAnzahl.store(0, std::memory_order_relaxed);
            schluesselWort.fetch_add(1, std::memory_order_release);
            return;
        }
        double liste[128];
        int m = std::min(n, 128);
        for (int i = 0; i < m; ++i) {
            // a non-finite step would leave the sort without an order: the key is ignored
            if (!std::isfinite(cents[i])) return;
            liste[i] = double(cents[i]);
        }
        int von = 0;
        // A leading 0 is the root itself, which skalaLesen adds on its own. From {0, 200, 400,
        // 500, 700, 900, 1100, 1200} the entries from 200 on remain, so m is 7 and the period
        // 1200.
        if (m >= 2 && liste[0] == 0) {
            von = 1;
            m = std::min(n - 1, 127);
        }
        const double periode = liste[von + m - 1];
        schluesselWort.fetch_add(1, std::memory_order_acq_rel);
        std::atomic_thread_fence(std::memory_order_release);
        // A period of 0 or less can't be repeated up the keyboard, so such a list removes the key
        // just as an empty one does.
        if (periode > 0) {
            for (int i = 0; i < m; ++i) schluesselStufen[i].store(liste[von + i], std::memory_order_relaxed);
            schluesselAnzahl.store(m, std::memory_order_relaxed);
            schluesselGrund.store(double(grund), std::memory_order_relaxed);
        } else {
            schluesselAnzahl.store(0, std::memory_order_relaxed);
        }
        schluesselWort.fetch_add(1, std::memory_order_release);
    }

    void setzeTransport(bool spielt, double tempo, double position, double) override
    {
        // A non-finite tempo drops the whole message. The position is passed on as it is, since
        // blockAnfang checks it itself.
        if (!std::isfinite(tempo)) return;
        tTempo.store(tempo, std::memory_order_relaxed);
        tPosition.store(position, std::memory_order_relaxed);
        tSpielt.store(spielt, std::memory_order_relaxed);
        // Raised last and with release order: a block that sees the new count also sees the fields
        // stored above.
        transportZaehler.fetch_add(1, std::memory_order_release);
    }
    using OmbrelInstrument::setzeTransport;

    void anzeige(int& b, float& p, float& a) const override
    {
        b = anzeigeB;
        p = spitze;
        a = anzeigeA;
    }
    int gehalten() const override { return anzeigeGehalten; }
    double kammertonWirksam() const override { return kammertonEff; }

    void protokollAn(int zeilen) override
    {
        // All lines are allocated here, so schreib can log from the audio path without allocating.
        // Zero or a negative count turns the log off.
        protokoll.assign(size_t(std::max(0, zeilen)), OmbrelLogZeile{});
        protokollAnzahl = 0;
    }
    // Copies from the start of the log and removes nothing, so a second call returns the same
    // lines again.
    int protokollLies(OmbrelLogZeile* aus, int max) const override
    {
        const int n = std::min(protokollAnzahl, max);
        if (n <= 0 || aus == nullptr) return 0;
        std::copy(protokoll.begin(), protokoll.begin() + n, aus);
        return n;
    }

    // for the checking functions
    const Kern& kernLesen() const { return *kern; }
    double angewandtLesen(int i) const { return angewandt[i]; }

private:
    float klemme(int i, float v) const
    {
        const ombrel::Zeile& z = kParam[i];
        v = v < z.kopf.min ? z.kopf.min : (v < z.kopf.max ? v : z.kopf.max);
        // Rows of the other kinds hold whole numbers, so 2.5 is stored as 3. The modes and
        // switches read through gerundet rely on this.
        if (z.art != gen::Stetig) v = std::floor(v + 0.5f);
        return v;
    }

    double wert(int i) const { return i >= 0 ? angewandt[i] : 0.0; }
    int gerundet(int i) const { return rund(wert(i)); }
    int modus() const { return std::clamp(gerundet(iKmode), 0, 2); }
    bool tkeysAn() const { return gerundet(iTkeys) == 1; }
    // Keys 24 to 29 are drone keys only while "tkeys" is 1; otherwise they play the tones like
    // other keys.
    bool droneTaste(int k) const { return k >= 24 && k <= 29 && tkeysAn(); }

    // The kernel writer: every write of a gate or tone member is logged.
    void schreib(double Kern::*glied, double v)
    {
        // The write happens in any case; only the logging below ends once the prepared lines are
        // used up.
        kern.get()->*glied = v;
        if (protokollAnzahl >= int(protokoll.size())) return;
        for (const Protokolliert& p : kProtokolliert)
            if (p.glied == glied) {
                OmbrelLogZeile& z = protokoll[size_t(protokollAnzahl++)];
                z.zeit = zaehler;
                std::memset(z.name, 0, sizeof z.name);
                std::strncpy(z.name, p.name, sizeof z.name - 1);
                z.wert = v;
                return;
            }
    }

    // ---- block start
    void blockAnfang()
    {
        Kern& k = *kern;
        // 2. snapshot of the stored values
        float schnapp[kAnzahlParam];
        bool stimmig = false;
        // Tries up to four times and then goes on, because the audio thread must not wait for a
        // writer. If no try succeeds, the block keeps the values already applied.
        for (int versuch = 0; versuch < 4 && !stimmig; ++versuch) {
            const int32_t c1 = aenderung.load(std::memory_order_acquire);
            if (c1 & 1) continue;
            for (int i = 0; i < kAnzahlParam; ++i) schnapp[i] = speicher[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            stimmig = aenderung.load(std::memory_order_relaxed) == c1;
        }
        const bool presetNeu = presetAngewandt.exchange(0, std::memory_order_acq_rel) != 0 && stimmig;

        // 3. changes and their actions
        const bool folgeAlt = wert(iFollow) >= 0.5;
        if (stimmig) {
            for (int i = 0; i < kAnzahlParam; ++i) {
                if (double(schnapp[i]) == angewandt[i]) continue;
                // Stored before the action is called, because the actions read the new value back
                // through wert().
                angewandt[i] = double(schnapp[i]);
                if (frisch) continue;
                if (i == iKmode)
                    modusGeaendert();
                else if (i == iKkeep)
                    latchGeaendert();
                else if (i == iKsr)
                    kPruefen();
                else if (i == iKscl || i == iKroo)
                    skalaTastenGeaendert();
            }
        }

        // 4. reference pitch
        const double host = kammertonHost.load(std::memory_order_relaxed);
        kammertonInGebrauch = (host >= 300 && host <= 600) ? host : 440.0;

        // 5. the key in force
        const bool skalaNeu = skalaLesen();

        // 6. follow, reference and the drone transposition
        const bool folge = wert(iFollow) >= 0.5;
        const double effAlt = kammertonEff;
        kammertonEff = folge ? kammertonInGebrauch : 440.0;
        if (!frisch) {
            const bool folgeNeu = folge != folgeAlt;
            // Switching follow on or off drops the latched reference, so transpositionRechnen
            // takes it anew from the current first tuning.
            if (folgeNeu) gelatcht = false;
            if (presetNeu) {
                gelatcht = false;
                T = 0;
            }
            // If nothing but the reference pitch moved, the drone shift stays and only the
            // sounding tones are retuned. A new key, follow switch or preset also needs the shift
            // computed again.
            if (!skalaNeu && !folgeNeu && !presetNeu) {
                if (kammertonEff != effAlt) stimmenUmstimmen();
            } else {
                transpositionRechnen(folge);
                stimmenUmstimmen();
            }
        } else {
            gelatcht = false;
            transpositionRechnen(folge);
        }

        // 7. rows into the kernel
        for (const ombrel::KernGlied& g : ombrel::kKernGlieder) k.*g.glied = angewandt[g.zeile];
        // The rows were copied afresh just above, so the shift doesn't build up from block to
        // block. The tunings are frequencies and are multiplied, while the two pitch rows are in
        // semitones and are added to. With T = -5 the factor is 0.749, and 110 Hz becomes 82.4 Hz.
        if (T != 0) {
            const double f = std::exp2(T / 12);
            double Kern::*const tunes[20] = {
                &Kern::s1t1, &Kern::s1t2, &Kern::s1t3, &Kern::s1t4, &Kern::s1t5, &Kern::s2t1, &Kern::s2t2,
                &Kern::s2t3, &Kern::s2t4, &Kern::s2t5, &Kern::s3t1, &Kern::s3t2, &Kern::s3t3, &Kern::s3t4,
                &Kern::s3t5, &Kern::s4t1, &Kern::s4t2, &Kern::s4t3, &Kern::s4t4, &Kern::s4t5};
            for (auto t : tunes) k.*t *= f;
            k.b1pit += T;
            k.b2pit += T;
        }
        // the kernel keeps what it derives from these until the next block
        k.eingabeStand += 1;
        // 8. wheel, pressure, bend
        k.press = druck;
        k.wheel = rad;
        k.bend = bend;
        // Cleared this late because steps 3 and 6 above both test it.
        frisch = false;

        // 9. transport
        const int32_t tz = transportZaehler.load(std::memory_order_acquire);
        if (tz != zaehlerGesehen) {
            zaehlerGesehen = tz;
            const double tempo = tTempo.load(std::memory_order_relaxed);
            const double pos = tPosition.load(std::memory_order_relaxed);
            const bool spielt = tSpielt.load(std::memory_order_relaxed);
            tempoInGebrauch = tempo;
            // The kernel's beat is set only on a start or when the host's position is more than
            // 0.02 quarter notes from our own count. Smaller differences are left to run on.
            if (spielt && (!spielteVorher || (std::isfinite(pos) && std::fabs(pos - posIntern) > 0.02))) {
                posIntern = std::isfinite(pos) ? pos : 0.0;
                double b = posIntern;
                // A start at the position last written would store the same number again. The tiny
                // offset makes the value differ, so 4.0 is followed by 4.000000001.
                if (b == posGeschrieben) b += 1e-9;
                k.beat = b;
                posGeschrieben = b;
            }
            spielteVorher = spielt;
        }
        spieltJetzt = spielteVorher;
        k.tempo = tempoInGebrauch;
        k.playing = spieltJetzt ? 1 : 0;
    }

    // Reads the received key under its sequence word; true when the scale in
    // use changed.
    bool skalaLesen()
    {
        // One try per block: if a write is in progress or the word moves before the recheck below,
        // the scale in use stays and the next block tries again.
        const int32_t w1 = schluesselWort.load(std::memory_order_acquire);
        if (w1 & 1) return false;
        const int anzahl = schluesselAnzahl.load(std::memory_order_relaxed);
        const double grund = schluesselGrund.load(std::memory_order_relaxed);
        double roh[128];
        const int m = std::clamp(anzahl, 0, 128);
        for (int i = 0; i < m; ++i) roh[i] = schluesselStufen[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (schluesselWort.load(std::memory_order_relaxed) != w1) return false;

        Skala neu{};
        if (m >= 1 && roh[m - 1] > 0) {
            const double P = roh[m - 1];
            const double p = P / 100;
            neu.gueltig = true;
            neu.periode = P;
            // Brings the root into the lowest period, in semitones. With root 62 and a period of
            // 1200 cents, p is 12 and the result 2, so the same key sent in another octave
            // compares as equal.
            neu.grund = grund - p * std::floor(grund / p);
            // Sorting comes after the period has been read, since it is defined as the last entry
            // received and not as the largest.
            std::sort(roh, roh + m);
            neu.stufen[0] = 0;
            int z = 1;
            // Keeps steps more than 0.5 cents above the previous one and below the period. From
            // 0.3, 200, 200.2 and 1200 the list becomes 0, 200, 1200.
            for (int i = 0; i < m; ++i)
                if (roh[i] < P - 0.5 && roh[i] > neu.stufen[z - 1] + 0.5) neu.stufen[z++] = roh[i];
            // The period closes the list, so a key just below the next root can snap up to it.
            neu.stufen[z++] = P;
            neu.anzahl = z;
        }
        bool gleich;
        if (!neu.gueltig || !skala.gueltig)
            gleich = neu.gueltig == skala.gueltig;
        else
            gleich = neu.periode == skala.periode && neu.grund == skala.grund && neu.anzahl == skala.anzahl &&
                     std::equal(neu.stufen, neu.stufen + neu.anzahl, skala.stufen);
        // An unchanged key must report false: otherwise blockAnfang would recompute the
        // transposition and retune the tones each block.
        if (gleich) return false;
        skala = neu;
        return true;
    }

    void transpositionRechnen(bool folge)
    {
        // Without follow or without a valid key the drones stay at their set tuning.
        if (!folge || !skala.gueltig) {
            T = 0;
            return;
        }
        // The reference is the note nearest to the first tuning, 45 for 110 Hz, or 36 if that
        // tuning is 0. Once latched it stays, so turning the tuning by hand later doesn't change
        // the transposition.
        if (!gelatcht) {
            const double f = wert(iS1t1);
            referenzNote = f > 0 ? std::floor(12 * std::log2(f / 440) + 69 + 0.5) : 36;
            gelatcht = true;
        }
        // The inner fmod can be negative, hence the + 12 and the second one. Root 9 with reference
        // 36 gives -27, then -3, then 9.
        const double x = std::fmod(std::fmod(skala.grund - referenzNote, 12.0) + 12, 12.0);
        // Takes the shorter way to the root, so 9 becomes -3. The small margin keeps a distance of
        // 6 going upward even if rounding puts it slightly above.
        T = x > 6.000000001 ? x - 12 : x;
    }

    // ---- keys
    int q(int k) const
    {
        const int sc = gerundet(iKscl);
        if (sc < 1 || sc > 18) return k;
        const int r = gerundet(iKroo);
        const int d = k - r;
        // floor keeps c within 0 to 11 for keys below the root too: d = -1 gives o = -12 and c =
        // 11, where integer division would give -1.
        const int o = 12 * int(std::floor(d / 12.0));
        const int c = d - o;
        const int* zeile = kSkalenIv[sc];
        int best = zeile[1];
        // The extra round tries 12, the root above. In row 10 with root 0, key 71 has c = 11,
        // closer to 12 than to 9, and becomes 72. The strict comparison leaves ties on the lower
        // step, so in row 1 key 61 becomes 60.
        for (int j = 1; j <= zeile[0] + 1; ++j) {
            const int kand = j <= zeile[0] ? zeile[j] : 12;
            if (std::abs(kand - c) < std::abs(best - c)) best = kand;
        }
        return r + o + best;
    }

    double frequenz(int E) const
    {
        // F is the distance in semitones between the key and its place in the received scale. It
        // stays 0 without follow or key, so key 69 gives 440 Hz.
        double A = 440, F = 0;
        if (wert(iFollow) >= 0.5) {
            A = kammertonInGebrauch;
            if (skala.gueltig) {
                const double O = (E - skala.grund) * 100;
                // Splits the distance from the root into whole periods and a rest of at least 0,
                // also for keys below the root.
                const double basis = std::floor(O / skala.periode) * skala.periode;
                const double rest = O - basis;
                double s = skala.stufen[0];
                for (int i = 1; i < skala.anzahl; ++i)
                    if (std::fabs(skala.stufen[i] - rest) < std::fabs(s - rest)) s = skala.stufen[i];
                // With root 0, period 1200 and a step at 386, key 64 lies 6400 cents up: basis
                // 6000, rest 400, nearest step 386. F is then -0.14 semitones.
                F = skala.grund + (basis + s) / 100 - E;
            }
        }
        return A * std::exp2((E + F - 69) / 12);
    }

    void zaehleGehalten() { anzeigeGehalten = anzahlGehalten; }

    // Stopping at the first match is enough, because ereignis removes a key before adding it. The
    // list keeps the order of striking, newest last, which tonSetzen and the sequence rely on.
    void entferneGehalten(int k)
    {
        for (int i = 0; i < anzahlGehalten; ++i)
            if (gehaltenListe[i].taste == k) {
                std::copy(gehaltenListe + i + 1, gehaltenListe + anzahlGehalten, gehaltenListe + i);
                --anzahlGehalten;
                return;
            }
    }
    void entferneArp(int k)
    {
        for (int i = 0; i < anzahlArp; ++i)
            if (arp[i].note == k) {
                std::copy(arp + i + 1, arp + anzahlArp, arp + i);
                --anzahlArp;
                return;
            }
    }
    // Takes over the held keys in the order they were struck, without the drone keys and without
    // notes that were only latched.
    void arpNeuAufbauen()
    {
        anzahlArp = 0;
        for (int i = 0; i < anzahlGehalten && anzahlArp < kMaxArp; ++i)
            if (!droneTaste(gehaltenListe[i].taste))
                arp[anzahlArp++] = {gehaltenListe[i].taste, gehaltenListe[i].staerke};
    }
    bool tasteGehalten() const
    {
        for (int i = 0; i < anzahlGehalten; ++i)
            if (!droneTaste(gehaltenListe[i].taste)) return true;
        return false;
    }

    void ereignis(const Note& e)
    {
        const int k = e.hoehe;
        const int m = modus();
        if (e.art != Note::Aus) {
            // The event type alone decides between on and off here, so a strike with velocity 0
            // still sounds, at 1.
            const int v = e.staerke == 0 ? 1 : e.staerke;
            const bool drone = droneTaste(k);
            // Has to be read before the key enters the list, as it asks whether this is the first
            // tone key down.
            const bool latchStart = !tasteGehalten();
            // A repeated key is taken out and added again at the end, so it counts as the newest
            // and isn't listed twice.
            entferneGehalten(k);
            if (anzahlGehalten < kMaxGehalten)
                gehaltenListe[anzahlGehalten++] = {(m == M_KEYS && !drone) ? q(k) : k, k, e.kanal, v, true};
            if (drone) {
                schreib(kGate[k - 24], 1);
            } else if (m == M_KEYS) {
                tonSetzen(true);
            } else if (m == M_ARP) {
                // With latch on, the first key after a full release starts a new pattern; further
                // keys join the present one.
                if (wert(iKkeep) >= 0.5 && latchStart)
                    anzahlArp = 0;
                else
                    entferneArp(k);
                if (anzahlArp < kMaxArp) arp[anzahlArp++] = {k, v};
                kPruefen();
            } else {
                kPruefen();
            }
            // In modes other than M_KEYS tonSetzen may not have run for this event, so the mark is
            // cleared here as well.
            for (int i = 0; i < anzahlGehalten; ++i) gehaltenListe[i].neu = false;
        } else {
            entferneGehalten(k);
            // Tests the key range and not droneTaste, so a drone gate opened before "tkeys" was
            // switched off still closes on release.
            if (k >= 24 && k <= 29) schreib(kGate[k - 24], 0);
            if (m == M_KEYS) {
                // Without retrigger the tone falls back to a key still held and changes its pitch,
                // with no new onset.
                tonSetzen(false);
            } else if (m == M_ARP) {
                if (wert(iKkeep) < 0.5) entferneArp(k);
                kPruefen();
            } else {
                kPruefen();
            }
        }
        zaehleGehalten();
    }

    void uhrStopp()
    {
        uhrLaeuft = false;
        schritt = 0;
        // Must be cleared before tonSetzen, which would otherwise still take the step's note as a
        // candidate and hold it.
        schrittKlingt = false;
        tonSetzen(false);
    }

    void kPruefen()
    {
        const int m = modus();
        const int sr = gerundet(iKsr);
        // The arpeggio runs while it has notes, the sequence either freely ("ksr" 1) or while a
        // tone key is held ("ksr" 2).
        const bool soll = (m == M_ARP && anzahlArp > 0) || (m == M_SEQ && (sr == 1 || (sr == 2 && tasteGehalten())));
        if (soll && !uhrLaeuft) {
            uhrLaeuft = true;
            schritt = 0;
            // The first step comes 576 samples, 12 ms, later, so the keys of a chord struck within
            // that time are all in the list when it plays.
            naechsterSchritt = zaehler + 576;
        } else if (!soll && uhrLaeuft) {
            uhrStopp();
        }
    }

    uint32_t xorshift()
    {
        uint32_t x = zufall;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return zufall = x;
    }

    // Positions of one pass through n notes in the direction dir (0 .. 2).
    static int ordnung(int dir, int n, int* o)
    {
        if (dir == 1) {
            for (int i = 0; i < n; ++i) o[i] = n - 1 - i;
            return n;
        }
        for (int i = 0; i < n; ++i) o[i] = i;
        // Goes up and back without repeating the end notes: n = 4 gives 0 1 2 3 2 1. That is 2n -
        // 2 entries, at most 62 for 32 notes, which fits the caller's array of 64.
        if (dir == 2 && n > 2) {
            int z = n;
            for (int i = n - 2; i >= 1; --i) o[z++] = i;
            return z;
        }
        return n;
    }

    // Plays one step and sets the time of the next. If the source has run dry it stops the clock
    // and returns before counting the step.
    void kSpiele()
    {
        const int m = modus();
        const int s = schritt;
        const int dir = std::clamp(gerundet(iKdir), 0, 3);
        const int rl = std::clamp(gerundet(iKrl), 1, 8);
        const int rm = gerundet(iKrm);
        int o[64];
        bool spielt = false;
        int note = 0, staerke = 100;
        if (m == M_SEQ) {
            const int L = std::clamp(gerundet(iKsl), 2, 16);
            int i;
            if (dir == 3) {
                i = int(std::min<uint32_t>(xorshift() % uint32_t(L), uint32_t(L - 1)));
            } else {
                const int len = ordnung(dir, L, o);
                i = o[s % len];
            }
            const Eintrag* taste = nullptr;
            // In this mode the newest held tone key transposes the sequence and gives it its
            // velocity.
            if (gerundet(iKsr) == 2) {
                for (int j = anzahlGehalten - 1; j >= 0; --j)
                    if (!droneTaste(gehaltenListe[j].taste)) {
                        taste = &gehaltenListe[j];
                        break;
                    }
                if (taste == nullptr) {
                    uhrStopp();
                    return;
                }
            }
            const int kng = gerundet(iKng);
            // A step sounds if its own bit and the rhythm bit are both set. The rhythm repeats
            // after rl steps independently of the sequence length: rl = 3 with rm = 5 plays steps
            // 0 and 2 and rests on 1.
            if (((kng >> i) & 1) && ((rm >> (s % rl)) & 1)) {
                spielt = true;
                note = gerundet(iKn[i]);
                if (taste != nullptr) {
                    // The first step's note is the reference: if it is 48, holding key 55 moves
                    // the whole sequence up by 7.
                    note += taste->taste - gerundet(iKn[0]);
                    staerke = taste->staerke;
                }
            }
        } else if (m == M_ARP) {
            ArpNote sortiert[kMaxArp];
            const int n = anzahlArp;
            // insertion sort: stable, in place, and no temporary buffer on the audio thread
            for (int x = 0; x < n; ++x) {
                int y = x;
                while (y > 0 && sortiert[y - 1].note > arp[x].note) {
                    sortiert[y] = sortiert[y - 1];
                    --y;
                }
                sortiert[y] = arp[x];
            }
            if (n == 0) {
                uhrStopp();
                return;
            }
            const int P = gerundet(iKvar) + 1;
            const int I = std::clamp(gerundet(iKint), 1, 12);
            int j, pass;
            if (dir == 3) {
                j = int(std::min<uint32_t>(xorshift() % uint32_t(n), uint32_t(n - 1)));
                pass = (s % (P * n)) / n;
            } else {
                const int len = ordnung(dir, n, o);
                const int u = s % (P * len);
                pass = u / len;
                j = o[u % len];
            }
            if ((rm >> (s % rl)) & 1) {
                spielt = true;
                note = sortiert[j].note + pass * I;
                staerke = sortiert[j].staerke;
            }
        } else {
            uhrStopp();
            return;
        }
        schritt = s + 1;
        if (spielt) {
            while (note > 127) note -= 12;
            while (note < 0) note += 12;
            // The scale is applied after folding into 0 to 127; the clamp catches a top note that
            // it moves above 127. `taste` keeps the unscaled note, which is what tonSetzen tests
            // for the drone range.
            schrittNote = {std::clamp(q(note), 0, 127), note, 0, staerke, true};
            schrittKlingt = true;
            tonSetzen(true);
        } else if (schrittKlingt) {
            // The first rest after a sounding step closes the tones; further rests have nothing to
            // do.
            schrittKlingt = false;
            tonSetzen(false);
        }
        if (uhrLaeuft) {
            const int rate = std::clamp(gerundet(iKdiv), 0, 11);
            const double tempo = wert(iKclk) >= 0.5 ? std::clamp(wert(iKbpm), 10.0, 300.0)
                                                    : (tempoInGebrauch > 0 ? tempoInGebrauch : 120.0);
            // Step length in samples, at 48 per millisecond. Half a quarter note at 120 bpm is 0.5
            // * 60000 / 120 * 48 = 12000.
            const double laenge = kKQ[rate] * 60000 / tempo * 48;
            // Added to the planned time and not to the current sample, so fractions of a sample
            // don't add up to drift.
            naechsterSchritt += laenge;
            // If the clock is still more than one step behind, the backlog is dropped and counting
            // resumes from now.
            if (zaehler - laenge > naechsterSchritt) naechsterSchritt = zaehler;
        }
    }

    // Decides which note each tone should play and writes only the differences into the kernel.
    // Callers change the key list or step first and then call it; `retrigger` says whether newly
    // struck entries may start a new onset.
    void tonSetzen(bool retrigger)
    {
        const Eintrag* kand[kMaxGehalten];
        int n = 0;
        const int m = modus();
        if (m == M_KEYS) {
            for (int i = 0; i < anzahlGehalten; ++i)
                if (!droneTaste(gehaltenListe[i].taste)) kand[n++] = &gehaltenListe[i];
        } else if (schrittKlingt && !droneTaste(schrittNote.taste)) {
            kand[n++] = &schrittNote;
        }
        const Eintrag* fuer[2] = {nullptr, nullptr};
        const int tk = gerundet(iTkey);
        if (n > 0) {
            if (tk == 1) {
                // The newest key goes to the second tone and the one before it to the first: with
                // 60, 64 and 67 held they play 64 and 67. A single key plays the first tone alone.
                fuer[0] = kand[n >= 2 ? n - 2 : 0];
                if (n >= 2) fuer[1] = kand[n - 1];
            } else if (tk == 0) {
                fuer[0] = fuer[1] = kand[n - 1];
            } else {
                const int sp = gerundet(iTsplit);
                // Later keys overwrite earlier ones, so each side of the split plays its newest
                // key. The split key itself belongs to the upper side.
                for (int i = 0; i < n; ++i) {
                    if (kand[i]->hoehe < sp)
                        fuer[0] = kand[i];
                    else
                        fuer[1] = kand[i];
                }
            }
        }
        const bool legato = wert(iKleg) >= 0.5 && m != M_SEQ;
        static double Kern::*const vf[2] = {&Kern::vf7, &Kern::vf8};
        static double Kern::*const vg[2] = {&Kern::vg7, &Kern::vg8};
        static double Kern::*const onc[2] = {&Kern::onc7, &Kern::onc8};
        for (int t = 0; t < 2; ++t) {
            const Eintrag* e = fuer[t];
            if (e != nullptr) {
                // A tone that already plays this note is left alone unless the key was struck anew
                // outside legato.
                if (e->hoehe != tonNote[t] || (retrigger && e->neu && !legato)) {
                    const int vorher = tonNote[t];
                    tonNote[t] = e->hoehe;
                    tonStaerke[t] = e->staerke;
                    schreib(vf[t], frequenz(e->hoehe));
                    // A legato change from a sounding note keeps the velocity gain of the first
                    // one.
                    if (!(legato && vorher >= 0)) {
                        const double tv = std::clamp(wert(iTvel), 0.0, 1.0);
                        // Blends between full gain and velocity: at sensitivity 0 the result is 1,
                        // at 1 it is v / 127. Velocity 64 at 0.5 gives about 0.75.
                        schreib(vg[t], std::clamp(tonStaerke[t] / 127.0, 0.0, 1.0) * tv + (1 - tv));
                    }
                    // The onset is a running count rather than a pulse, so two strikes in a row
                    // show up as two different values even though the gate stays at 1.
                    if (retrigger && (vorher < 0 || (e->neu && !legato))) {
                        ++tonOnc[t];
                        schreib(onc[t], tonOnc[t]);
                    }
                    schreib(kGate[6 + t], 1);
                }
            } else if (tonNote[t] >= 0) {
                tonNote[t] = -1;
                schreib(kGate[6 + t], 0);
            }
        }
        // Clears the marks in all modes, so the next call without a new strike can't take these
        // keys for fresh ones.
        for (int i = 0; i < anzahlGehalten; ++i) gehaltenListe[i].neu = false;
        schrittNote.neu = false;
    }

    // Writes nothing but the frequency, so sounding tones glide or jump to the new tuning without
    // a new onset or gate change.
    void stimmenUmstimmen()
    {
        if (tonNote[0] >= 0) schreib(&Kern::vf7, frequenz(tonNote[0]));
        if (tonNote[1] >= 0) schreib(&Kern::vf8, frequenz(tonNote[1]));
    }

    // ---- change actions
    void modusGeaendert()
    {
        uhrLaeuft = false;
        schritt = 0;
        schrittKlingt = false;
        anzahlArp = 0;
        const int m = modus();
        if (m == M_ARP) arpNeuAufbauen();
        for (int i = 0; i < anzahlGehalten; ++i) {
            Eintrag& e = gehaltenListe[i];
            // Worked out from the received key and not from the previous `hoehe`, so repeated
            // scale or mode changes don't add up.
            e.hoehe = (m == M_KEYS && !droneTaste(e.taste)) ? q(e.taste) : e.taste;
            e.neu = m == M_KEYS;
        }
        // Entering M_KEYS starts the held keys with an onset. In the other modes there is no step
        // note yet, so this call closes the tones until the clock plays one.
        tonSetzen(m == M_KEYS);
        kPruefen();
    }
    void latchGeaendert()
    {
        // Switching latch off drops the notes whose keys are no longer held, and kPruefen stops
        // the clock if none remain. Switching it on needs no work here.
        if (wert(iKkeep) < 0.5 && modus() == M_ARP) {
            arpNeuAufbauen();
            kPruefen();
        }
    }
    void skalaTastenGeaendert()
    {
        // The arpeggio and the sequence apply the scale at each step, so only directly played keys
        // have to be moved here.
        if (modus() != M_KEYS) return;
        for (int i = 0; i < anzahlGehalten; ++i) {
            Eintrag& e = gehaltenListe[i];
            if (!droneTaste(e.taste)) e.hoehe = q(e.taste);
        }
        tonSetzen(false);
    }

    // A valid key has its steps in cents, rising from 0 to the period as the last entry, and its
    // root in semitones, reduced to the lowest period.
    struct Skala {
        bool gueltig = false;
        double grund = 0;
        double periode = 0;
        int anzahl = 0;
        double stufen[kMaxSkala]{};
    };

    // parameter store and applied values
    std::atomic<float> speicher[kAnzahlParam];
    // The values in force for the current block, changed from the store in blockAnfang and reset
    // in vorbereiten. wert() reads these, so a row doesn't change in the middle of a block.
    double angewandt[kAnzahlParam];
    int iFollow, iTkey, iTsplit, iTvel, iTkeys, iKmode, iKkeep, iKclk, iKbpm, iKdiv, iKdir, iKvar, iKint, iKrl,
        iKrm, iKsl, iKsr, iKleg, iKscl, iKroo, iKng, iS1t1;
    int iKn[16];
    std::atomic<int32_t> aenderung{0};
    std::atomic<uint8_t> presetAngewandt{0};
    double rad = 0, druck = 0, bend = 0;
    std::atomic<double> kammertonHost{440.0};
    // received key
    std::atomic<int32_t> schluesselWort{0};
    std::atomic<int32_t> schluesselAnzahl{0};
    std::atomic<double> schluesselGrund{0};
    std::atomic<double> schluesselStufen[128];
    // transport
    std::atomic<double> tTempo{120}, tPosition{0};
    std::atomic<bool> tSpielt{false};
    std::atomic<int32_t> transportZaehler{0};
    int32_t zaehlerGesehen = 0;
    double posIntern = 0, posGeschrieben = 0;
    bool spielteVorher = false, spieltJetzt = false;
    double tempoInGebrauch = 120;
    // keys
    Eintrag gehaltenListe[kMaxGehalten]{};
    int anzahlGehalten = 0;
    Eintrag schrittNote{};
    bool schrittKlingt = false;
    ArpNote arp[kMaxArp]{};
    int anzahlArp = 0;
    gen::Schlange<512> schlange;
    int tonNote[2] = {-1, -1}, tonStaerke[2] = {100, 100}, tonOnc[2] = {0, 0};
    bool uhrLaeuft = false;
    int schritt = 0;
    double naechsterSchritt = 0, zaehler = 0;
    double kammertonInGebrauch = 440, kammertonEff = 440, T = 0, referenzNote = 0;
    bool gelatcht = false;
    Skala skala;
    uint32_t zufall = 0x2545F491u;
    bool frisch = true;
    int anzeigeGehalten = 0, anzeigeB = 0;
    float spitze = 0, anzeigeA = 0;
    std::unique_ptr<Kern> kern;
    std::vector<OmbrelLogZeile> protokoll;
    int protokollAnzahl = 0;
};

} // namespace

std::unique_ptr<OmbrelInstrument> macheOmbrelInstrument() { return std::make_unique<Ombrel>(); }

// Looks among the fixed inputs first, then the logged members, then the parameter ids. A null or
// unknown name, or an instrument of another class, gives NaN.
double ombrelKernWert(const OmbrelInstrument& e, const char* glied)
{
    const auto* o = dynamic_cast<const Ombrel*>(&e);
    if (o == nullptr || glied == nullptr) return std::nan("");
    const Kern& k = o->kernLesen();
    if (std::strcmp(glied, "beat") == 0) return k.beat;
    if (std::strcmp(glied, "tempo") == 0) return k.tempo;
    if (std::strcmp(glied, "playing") == 0) return k.playing;
    if (std::strcmp(glied, "press") == 0) return k.press;
    if (std::strcmp(glied, "wheel") == 0) return k.wheel;
    if (std::strcmp(glied, "bend") == 0) return k.bend;
    for (const Protokolliert& p : kProtokolliert)
        if (std::strcmp(p.name, glied) == 0) return k.*p.glied;
    // This is the value inside the kernel, so a tuning row includes the drone transposition, while
    // ombrelAngewandt returns it without.
    for (const ombrel::KernGlied& g : ombrel::kKernGlieder)
        if (std::strcmp(kParam[g.zeile].kopf.id, glied) == 0) return k.*g.glied;
    return std::nan("");
}

double ombrelAngewandt(const OmbrelInstrument& e, int zeile)
{
    const auto* o = dynamic_cast<const Ombrel*>(&e);
    if (o == nullptr || zeile < 0 || zeile >= kAnzahlParam) return std::nan("");
    return o->angewandtLesen(zeile);
}

} // namespace qivtarn
