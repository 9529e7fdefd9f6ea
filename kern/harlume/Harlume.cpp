// Harlume engine: voice slots, pitch and the partial table around the
// generated additive kernel, and the resynthesis entry point.
#include "HarlumeInstrument.h"

#include "GenKern.h"
#include "HarlumeResyn.h"
#include "HarlumeTabellen.h"
#include "gen/HarlumeKern.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qivtarn {
namespace {

using hlgen::kStimmen;
// Finite on purpose: subtracting it from the clock gives a huge age, so a free slot counts as long
// faded.
constexpr double kLange = -1e18; // note-on and release time of a free slot

// One voice's bookkeeping. gehalten is the key held down, or -1; klingt keeps the key after
// release so that the tail can still be retuned. Times are in milliseconds of the engine clock,
// versatz is in semitones.
struct Slot {
    int32_t gehalten = -1;
    double an = kLange, los = kLange;
    int32_t zaehler = 0;
    int32_t klingt = -1;
    double versatz = 0;
};

// Setters write into speicher or plain fields, and rechne carries them into the kernel at the
// start of a block. Notes pass through the queue and take effect at their sample.
class Harlume final : public HarlumeInstrument {
public:
    Harlume()
    {
        for (int i = 0; i < harlume::kAnzahlParam; ++i) speicher[i] = harlume::kParam[i].kopf.start;
        // Indices are looked up once here. Readers test for a negative index and then use a fixed
        // fallback.
        iVoices = paramIndex("voices");
        iOctave = paramIndex("octave");
        iBend = paramIndex("bend");
        iFollow = paramIndex("follow");
        iArel = paramIndex("arel");
        iEnvspeed = paramIndex("envspeed");
        iGain = paramIndex("gain");
        iTb0 = paramIndex("tb0");
        // The kernel has to exist before vorbereiten, which writes through the pointer.
        kern = std::make_unique<hlgen::Kern>();
        vorbereiten(1024);
    }

    // ---- Instrument
    const char* name() const override { return "Qiv Harlume"; }
    int anzahlParam() const override { return harlume::kAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return (i >= 0 && i < harlume::kAnzahlParam) ? &harlume::kParam[i].kopf : nullptr;
    }
    void setzeParam(int i, float v) override
    {
        gen::setzeInSpeicher(harlume::kParam, harlume::kAnzahlParam, speicher, i, v);
    }
    bool leseParam(int i, float& v) const override
    {
        if (i < 0 || i >= harlume::kAnzahlParam) return false;
        v = speicher[i];
        return true;
    }
    void note(const Note& n, int versatz) override { schlange.einreihen(n, versatz); }

    void vorbereiten(int) override
    {
        // The kernel works on arrays owned by this object. kern is the last member, so it is
        // destroyed first.
        kern->tabelle = arbeit;
        kern->anzeige = anzeigeBlock;
        kern->zuruecksetzen();
        std::memset(anzeigeBlock, 0, sizeof anzeigeBlock);
        std::memset(anzeigeKopie, 0, sizeof anzeigeKopie);
        for (Slot& s : slot) {
            s.gehalten = -1;
            s.los = kLange;
            s.an = kLange;
            s.klingt = -1;
        }
        schlange.leeren();
        zaehler = 0;
        ersterBlock = true;
        resetAnfrage = false;
        gehaltenZahl = 0;
        // Counter and last seen value are reset together; otherwise the next block would find a
        // difference and carry out a panic nobody asked for.
        panikZaehler.store(0);
        panikGesehen = 0;
        pegelAus = 0;
    }

    void rechne(float* L, float* R, int n) override
    {
        gen::FtzSchutz ftz;
        hlgen::Kern& k = *kern;
        const float* tb = speicher + harlume::kTabellenStart;
        // The kernel reads this copy, so the table stays the same for the whole block.
        std::memcpy(arbeit, tb, sizeof arbeit);
        double laengste = 0;
        for (int j = 0; j < 64; ++j)
            if (arbeit[hlgen::T_REL_T + j] > laengste) laengste = arbeit[hlgen::T_REL_T + j];
        globalsInKern();
        const double es = iEnvspeed >= 0 ? speicher[iEnvspeed] : 1;
        const double ar = iArel >= 0 ? speicher[iArel] : 300;
        // Time in milliseconds after which a released voice counts as silent: the longest partial
        // release, scaled, plus the amplifier release. 500 ms at speed 2 plus 300 ms gives 1300
        // ms. Retuning and slot choice depend on it.
        schwanz = laengste * es + ar;

        const bool folgt = iFollow >= 0 && speicher[iFollow] >= 0.5f;
        const double A = (folgt && einstellung >= 300 && einstellung <= 600) ? einstellung : 440;
        int zahl = iVoices >= 0 ? int(std::floor(speicher[iVoices] + 0.5f)) : 8;
        zahl = zahl < 1 ? 1 : (zahl > kStimmen ? kStimmen : zahl);
        const int okt = iOctave >= 0 ? int(std::floor(speicher[iOctave] + 0.5f)) : 0;
        const double bendHt = bendPos * (iBend >= 0 ? speicher[iBend] : 2);
        // The first block adopts the settings directly, without comparing them against defaults
        // that were never in effect.
        if (ersterBlock) {
            refWirksam = A;
            oktave = okt;
            bendWirksam = bendHt;
            stimmenZahl = zahl;
            ersterBlock = false;
        } else {
            if (zahl != stimmenZahl) {
                stimmenZahl = zahl;
                // Held notes in slots beyond the new count are released rather than cut, so they
                // fade out normally.
                for (int v = zahl; v < kStimmen; ++v)
                    if (slot[v].gehalten >= 0) loese(v);
                zaehleGehaltene();
            }
            // A change of reference, octave or bend retunes the voices that are held or still
            // within their tail. Others get a fresh frequency at their next note-on.
            if (A != refWirksam || okt != oktave || bendHt != bendWirksam) {
                refWirksam = A;
                oktave = okt;
                bendWirksam = bendHt;
                for (int v = 0; v < kStimmen; ++v)
                    if (slot[v].klingt >= 0 && (slot[v].gehalten >= 0 || jetzt() - slot[v].los < schwanz))
                        k.frequenz[v] = frequenzVon(slot[v].klingt, slot[v].versatz);
            }
        }
        kammertonInUse = A;
        const int32_t p = panikZaehler.load(std::memory_order_relaxed);
        // Several panics between two blocks count as one. The slots are freed here, while the
        // kernel learns of it through the reset on its next tick.
        if (p != panikGesehen) {
            panikGesehen = p;
            for (Slot& s : slot) {
                s.gehalten = -1;
                s.los = kLange;
                s.klingt = -1;
            }
            gehaltenZahl = 0;
            resetAnfrage = true;
        }

        // A pending reset rules out the shortcut, because only the sample loop hands it to the
        // kernel. The clock must advance by the full block here too, or release ages would stand
        // still.
        if (!resetAnfrage && gen::ruheBlock(schlange, k, L, R, n)) {
            if (n > 0) zaehler += n;
        } else {
            double aus[3] = {0, 0, 0};
            for (int s = 0; s < n; ++s) {
                // Events due at this sample are applied before the tick, so a note already sounds
                // in its own sample.
                schlange.faellige(s, [this](const Note& e) { ereignis(e); });
                // The reset is raised for a single tick and then withdrawn.
                k.reset = resetAnfrage ? 1.0 : 0.0;
                resetAnfrage = false;
                k.tick(aus);
                L[s] = float(aus[0]);
                R[s] = float(aus[1]);
                zaehler += 1;
            }
            // Events handed out here act after the last sample, so they become audible with the
            // next block.
            schlange.rest([this](const Note& e) { ereignis(e); });
        }
        // The display reads this copy and therefore sees the state at the end of a finished block.
        std::memcpy(anzeigeKopie, anzeigeBlock, sizeof anzeigeKopie);
        pegelAus = float(k.pegel);
    }

    // Unlike a panic, which leaves queued notes in place, this also empties the queue.
    void allesAus() override
    {
        schlange.leeren();
        for (Slot& s : slot) {
            s.gehalten = -1;
            s.los = kLange;
            s.klingt = -1;
        }
        gehaltenZahl = 0;
        resetAnfrage = true;
    }

    int anzeigeDaten(float* aus, int max) const override
    {
        if (aus == nullptr || max <= 0) return 0;
        // The last three places follow the kernel's display values, so kAnzeige must not exceed
        // 68. A smaller max returns just the leading values.
        float w[71];
        std::memcpy(w, anzeigeKopie, sizeof anzeigeKopie);
        w[68] = pegelAus;
        w[69] = float(gehaltenZahl);
        w[70] = float(kammertonInUse);
        const int n = max < 71 ? max : 71;
        std::memcpy(aus, w, sizeof(float) * size_t(n));
        return n;
    }

    int anzahlPufferSlots() const override { return 1; }

    void setzePuffer(int nr, const AudioPuffer* p) override
    {
        // Slot 0 is the sole one accepted; an absent or empty buffer leaves both sound and status
        // as they are.
        if (nr != 0 || p == nullptr || p->links == nullptr || p->laenge == 0) return;
        try {
            const std::vector<double> x = harlume::rs::signal(*p);
            setzeResynText(2, "Analysing");
            const harlume::rs::Ergebnis r = harlume::rs::analysiere(x);
            if (!r.ok) {
                setzeResynText(-1, r.meldung);
                return;
            }
            // Parameters are written only after a successful analysis, so a failed one keeps the
            // current sound. The new values are picked up by the next rendered block.
            if (iOctave >= 0) setzeParam(iOctave, float(r.oktave));
            if (iGain >= 0) setzeParam(iGain, float(r.gainDb));
            for (int i = 0; i < harlume::kTabelle; ++i) setzeParam(harlume::kTabellenStart + i, float(r.tabelle[i]));
            setzeResynText(100, r.meldung);
        } catch (...) {
            // Whatever is thrown during analysis ends here as status -1 and does not reach the
            // caller.
            setzeResynText(-1, "Analysis failed");
        }
    }

    // ---- own operations
    int anzahlPresets() const override { return harlume::kAnzahlPresets; }
    const char* presetName(int i) const override
    {
        return (i >= 0 && i < harlume::kAnzahlPresets) ? harlume::kPresets[i].name : nullptr;
    }
    const HarlumePresetInfo* preset(int i) const override
    {
        return (i >= 0 && i < harlume::kAnzahlPresets) ? &harlume::kPresets[i] : nullptr;
    }
    void ladePreset(int i) override
    {
        if (i < 0 || i >= harlume::kAnzahlPresets) return;
        const HarlumePresetInfo& p = harlume::kPresets[i];
        // The preset's own count and the table limit both bound the loop. Parameters it does not
        // cover keep their values.
        for (int j = 0; j < p.anzahl && j < harlume::kPresetWerte; ++j)
            gen::setzeInSpeicher(harlume::kParam, harlume::kAnzahlParam, speicher, j, p.werte[j]);
        for (int j = 0; j < p.tabAnzahl && j < harlume::kTabelle; ++j)
            gen::setzeInSpeicher(harlume::kParam, harlume::kAnzahlParam, speicher, harlume::kTabellenStart + j,
                                 p.tabelle[j]);
    }
    int paramIndex(const char* id) const override
    {
        return gen::suchParam(harlume::kParam, harlume::kAnzahlParam, id);
    }
    int paramArt(int i) const override
    {
        return (i >= 0 && i < harlume::kAnzahlParam) ? harlume::kParam[i].art : 0;
    }
    const char* const* paramEnum(int i) const override
    {
        return (i >= 0 && i < harlume::kAnzahlParam) ? harlume::kParam[i].wahl : nullptr;
    }
    int tabellenStart() const override { return harlume::kTabellenStart; }
    void setzeBend(double b) override
    {
        if (!std::isfinite(b)) return;
        // Halved before clamping, so inputs of -2 and 2 reach the full bend: 1 becomes 0.5, which
        // is one semitone at a bend range of 2.
        b *= 0.5;
        bendPos = b < -1 ? -1 : (b > 1 ? 1 : b);
    }
    void setzeKammerton(double hz) override
    {
        if (!std::isfinite(hz)) return;
        // A finite value outside 300..600 Hz selects 440, whereas a non-finite one leaves the
        // setting alone.
        einstellung = (hz >= 300 && hz <= 600) ? hz : 440;
    }
    // Just counts up atomically; rechne notices the change and does the work, so no voice state is
    // touched here.
    void panik() override { panikZaehler.fetch_add(1); }
    int gehalten() const override { return gehaltenZahl; }
    double kammerton() const override { return kammertonInUse; }
    float pegel() const override { return pegelAus; }
    int resynStand() const override { return resynStatus.load(); }
    std::string resynText() const override
    {
        std::lock_guard<std::mutex> g(resynSperre);
        return resynTextWert;
    }

private:
    // Engine time in milliseconds, derived from rendered samples and not from a wall clock; 48000
    // samples are 1000 ms.
    double jetzt() const { return zaehler * 1000.0 / 48000.0; }

    void setzeResynText(int status, const std::string& t)
    {
        {
            std::lock_guard<std::mutex> g(resynSperre);
            resynTextWert = t;
        }
        // The status follows the text, so a reader that sees the new status finds a text at least
        // as recent.
        resynStatus.store(status);
    }

    void globalsInKern()
    {
        hlgen::Kern& k = *kern;
        // The order must match the first parameter rows, since position alone links value and
        // target. A missing entry would leave a null pointer that the loop writes through.
        double* ziel[hlgen::kAnzahlGlobal] = {
            &k.hrange, &k.velsens, &k.velcurve, &k.loop,    &k.envspeed, &k.morph,  &k.mt1,   &k.mt2,    &k.mt3,
            &k.mloop,  &k.fbias,   &k.fmode,    &k.fdepth,  &k.fatk,     &k.fdec,   &k.fsus,  &k.frel,   &k.frate,
            &k.fshape, &k.hlo,     &k.hhi,      &k.evenodd, &k.ksgain,   &k.stretch, &k.drift, &k.spread, &k.ftype,
            &k.cutoff, &k.reso,    &k.aatk,     &k.adec,    &k.asus,     &k.arel,   &k.glide, &k.gain};
        for (int i = 0; i < hlgen::kAnzahlGlobal; ++i) *ziel[i] = speicher[i];
    }

    double frequenzVon(int tonhoehe, double versatz) const
    {
        // Key 69 gives the reference pitch when octave, offset and bend are 0; one octave up, key
        // 57 gives the same.
        return refWirksam * std::exp2((12.0 * oktave + tonhoehe + versatz + bendWirksam - 69.0) / 12.0);
    }

    void loese(int v)
    {
        // klingt stays set so that the tail follows retuning. The count of held notes is not
        // updated here; callers do that afterwards.
        slot[v].gehalten = -1;
        slot[v].los = jetzt();
        kern->staerke[v] = 0;
    }

    void zaehleGehaltene()
    {
        gehaltenZahl = 0;
        for (const Slot& s : slot)
            if (s.gehalten >= 0) ++gehaltenZahl;
    }

    // Only note-ons and note-offs play; anything else is not a key.
    void ereignis(const Note& e)
    {
        if (e.art == Note::Aus)
            noteAus(e.hoehe);
        else if (e.art == Note::An)
            noteAn(e.hoehe, e.staerke, std::isfinite(e.wert) ? double(e.wert) : 0.0);
    }

    // Picks a slot in order of least harm: the one already holding this key, then one that has
    // faded out, then the longest released, and finally the oldest held note, which is stolen.
    // Equal ages go to the lower index. The voice count is at least 1, so slot 0 is a valid last
    // resort.
    int waehleSlot(int p) const
    {
        const int n = stimmenZahl;
        for (int v = 0; v < n; ++v)
            if (slot[v].gehalten == p) return v;
        for (int v = 0; v < n; ++v)
            if (slot[v].gehalten < 0 && jetzt() - slot[v].los >= schwanz) return v;
        int w = -1;
        for (int v = 0; v < n; ++v)
            if (slot[v].gehalten < 0 && (w < 0 || slot[v].los < slot[w].los)) w = v;
        if (w >= 0) return w;
        w = 0;
        for (int v = 1; v < n; ++v)
            if (slot[v].an < slot[w].an) w = v;
        return w;
    }

    void noteAn(int p, int u, double x)
    {
        const int v = waehleSlot(p);
        Slot& s = slot[v];
        s.gehalten = s.klingt = p;
        s.an = jetzt();
        s.versatz = x;
        // Counting up gives the kernel a changed trigger value even when the same key is struck
        // again with the same strength.
        s.zaehler += 1;
        kern->frequenz[v] = frequenzVon(p, x);
        // The lower bound of 1 keeps a note-on apart from strength 0, which loese uses for a
        // release.
        u = u < 1 ? 1 : (u > 127 ? 127 : u);
        kern->staerke[v] = u / 127.0;
        kern->ausloeser[v] = s.zaehler;
        zaehleGehaltene();
    }

    void noteAus(int p)
    {
        // Goes through all slots, not just those within the current voice count, and releases each
        // one holding the key.
        for (int v = 0; v < kStimmen; ++v)
            if (slot[v].gehalten == p) loese(v);
        zaehleGehaltene();
    }

    float speicher[harlume::kAnzahlParam];
    int iVoices = -1, iOctave = -1, iBend = -1, iFollow = -1, iArel = -1, iEnvspeed = -1, iGain = -1, iTb0 = -1;
    double bendPos = 0;
    double einstellung = 440, kammertonInUse = 440;
    std::atomic<int32_t> panikZaehler{0};
    int32_t panikGesehen = 0;
    float arbeit[harlume::kTabelle]{};
    float anzeigeBlock[hlgen::kAnzeige]{};
    float anzeigeKopie[hlgen::kAnzeige]{};
    // Samples rendered since vorbereiten; a double counts them exactly up to 2^53.
    double zaehler = 0;
    // Reference and bend (in semitones) as last applied, kept so that rechne can detect a change.
    double refWirksam = 440, bendWirksam = 0;
    int32_t oktave = 0, stimmenZahl = 8;
    double schwanz = 600;
    bool ersterBlock = true, resetAnfrage = false;
    int32_t gehaltenZahl = 0;
    float pegelAus = 0;
    mutable std::mutex resynSperre;
    std::string resynTextWert;
    std::atomic<int32_t> resynStatus{0};
    gen::Schlange<512> schlange;
    Slot slot[kStimmen];
    std::unique_ptr<hlgen::Kern> kern;
};

} // namespace

std::unique_ptr<HarlumeInstrument> macheHarlumeInstrument() { return std::make_unique<Harlume>(); }
std::unique_ptr<HarlumeInstrument> macheHarlume() { return macheHarlumeInstrument(); }

} // namespace qivtarn
