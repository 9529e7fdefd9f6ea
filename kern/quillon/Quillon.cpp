// Quillon engine: voice allocation, pitch, pedal and bends around the
// generated Walsh-function kernel.
#include "QuillonInstrument.h"

#include "GenKern.h"
#include "QuillonTabellen.h"
#include "gen/QuillonKern.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace qivtarn {
namespace {

using qlgen::kStimmen;
// So far in the past that verklungen() treats a fresh or silenced voice as finished under ordinary
// release settings.
constexpr double kLange = -1e18; // note-on and release time of a fresh record

// Engine-side record of one voice. note is -1 once the voice is released, while klingt keeps the
// pitch so that the release tail still follows bends and tuning.
struct Stimme {
    int32_t note = -1;
    bool pedal = false;
    double an = kLange, los = kLange;
    // Counts note-ons. The kernel starts a note when this number changes, so the same key at the
    // same velocity still retriggers.
    double zaehler = 0;
    int32_t klingt = -1;
    double versatz = 0;
};

// The setters for bend, pedal and tuning only store a value. rechne() brings it into effect at the
// start of a block, while queued notes act at their own sample inside it.
class Quillon final : public QuillonInstrument, public LaufendBend {
public:
    Quillon()
    {
        for (int i = 0; i < quillon::kAnzahlParam; ++i) speicher[i] = quillon::kParam[i].kopf.start;
        iVoices = paramIndex("voices");
        iOctave = paramIndex("octave");
        iFollow = paramIndex("follow");
        iBend = paramIndex("bend");
        iOrder = paramIndex("order");
        iArel = paramIndex("arel");
        iEnvspeed = paramIndex("envspeed");
        const quillon::Ordnungen& o = quillon::ordnungen();
        std::memcpy(ordnung, o.ord, sizeof ordnung);
        std::memcpy(gray, o.gray, sizeof gray);
        vorbereiten(1024);
    }

    // ---- Instrument
    const char* name() const override { return "Qiv Quillon"; }
    int anzahlParam() const override { return quillon::kAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return (i >= 0 && i < quillon::kAnzahlParam) ? &quillon::kParam[i].kopf : nullptr;
    }
    void setzeParam(int i, float v) override
    {
        gen::setzeInSpeicher(quillon::kParam, quillon::kAnzahlParam, speicher, i, v);
    }
    bool leseParam(int i, float& v) const override
    {
        if (i < 0 || i >= quillon::kAnzahlParam) return false;
        v = speicher[i];
        return true;
    }
    void note(const Note& n, int versatz) override { schlange.einreihen(n, versatz); }

    // Builds a new kernel and forgets voices and queued notes, but leaves speicher alone, so
    // parameter settings survive. The argument is unused.
    void vorbereiten(int) override
    {
        kern = std::make_unique<qlgen::Kern>();
        for (int i = 0; i < qlgen::kAnzahlGlobal; ++i) kern->ein[i] = quillon::kParam[i].kopf.start;
        for (int i = 0; i < qlgen::kSlotWerte; ++i)
            kern->ein[qlgen::SLOT0 + i] = quillon::kParam[quillon::kErsterSlot + i].kopf.start;
        schlange.leeren();
        zaehler = 0;
        for (Stimme& s : stimme) s = Stimme{};
        ersterBlock = true;
        gehaltenZahl = 0;
        std::memset(anzeige, 0, sizeof anzeige);
    }

    void rechne(float* L, float* R, int n) override
    {
        gen::FtzSchutz ftz;
        qlgen::Kern& k = *kern;
        for (int i = 0; i < qlgen::kAnzahlGlobal; ++i) k.ein[i] = speicher[i];
        for (int i = 0; i < qlgen::kSlotWerte; ++i) k.ein[qlgen::SLOT0 + i] = speicher[quillon::kErsterSlot + i];
        int o = iOrder >= 0 ? int(std::floor(speicher[iOrder] + 0.5f)) : 0;
        o = o < 0 ? 0 : (o > 2 ? 2 : o);
        for (int j = 0; j < 64; ++j) {
            k.ein[qlgen::ORDNUNG + j] = ordnung[o][j];
            k.ein[qlgen::GRAY + j] = gray[j];
        }
        // Must precede the notes: noteAn() relies on the voice count and pitch values set here.
        blockWerte();

        // An idle kernel can skip the sample loop, but a reset pulse or a moving bend is handled
        // only inside that loop, so either one rules the shortcut out.
        if (!resetPuls && !bendBewegt && gen::ruheBlock(schlange, k, L, R, n)) {
            // Voice ages are measured on this counter, so it must advance through silence too.
            if (n > 0) zaehler += n;
            kopiereAnzeige();
            return;
        }
        double aus[2] = {0, 0};
        for (int s = 0; s < n; ++s) {
            schlange.faellige(s, [this](const Note& e) { ereignis(e); });
            // The kernel resets on a rise from 0 to 1, so the pulse lasts one sample and drops
            // back to arm the next one.
            k.ein[qlgen::RESET] = resetPuls ? 1.0 : 0.0;
            resetPuls = false;
            if (bendBewegt) bendStufe();
            k.tick(aus);
            L[s] = float(aus[0] * 0.71);
            R[s] = float(aus[1] * 0.71);
            zaehler += 1;
        }
        schlange.rest([this](const Note& e) { ereignis(e); });
        kopiereAnzeige();
    }

    // Silences through the kernel's reset pulse at the next rendered sample. Setting los to kLange
    // lets waehleStimme() reuse the voices at once, and zaehler is kept so that the next note-on
    // still shows the kernel a changed count.
    void allesAus() override
    {
        schlange.leeren();
        for (Stimme& s : stimme) {
            s.note = -1;
            s.pedal = false;
            s.los = kLange;
            s.klingt = -1;
        }
        for (int v = 0; v < kStimmen; ++v) vBend[v] = vBendZiel[v] = 0;
        // If the pedal is still down, blockWerte() picks it up again as a new press.
        pedalGesehen = false;
        resetPuls = true;
        gehaltenZahl = 0;
        bendBewegt = false;
    }

    int anzeigeDaten(float* aus, int max) const override
    {
        if (aus == nullptr || max <= 0) return 0;
        const int n = max < qlgen::kAnzeige ? max : qlgen::kAnzeige;
        std::memcpy(aus, anzeige, sizeof(float) * size_t(n));
        return n;
    }

    // ---- own operations
    int anzahlPresets() const override { return quillon::kAnzahlPresets; }
    const char* presetName(int i) const override
    {
        return (i >= 0 && i < quillon::kAnzahlPresets) ? quillon::kPresets[i].name : nullptr;
    }
    const PresetInfo* preset(int i) const override
    {
        return gen::presetSatz(quillon::kPresets, quillon::kAnzahlPresets, i);
    }
    void ladePreset(int i) override
    {
        gen::wendePresetAn(quillon::kParam, quillon::kAnzahlParam, quillon::kPresets, quillon::kAnzahlPresets, i,
                           quillon::kPresetWerte, speicher);
    }
    int paramIndex(const char* id) const override
    {
        return gen::suchParam(quillon::kParam, quillon::kAnzahlParam, id);
    }
    int paramArt(int i) const override
    {
        return (i >= 0 && i < quillon::kAnzahlParam) ? quillon::kParam[i].art : 0;
    }
    const char* const* paramEnum(int i) const override
    {
        return (i >= 0 && i < quillon::kAnzahlParam) ? quillon::kParam[i].wahl : nullptr;
    }
    void setzeBend(double b) override
    {
        // A non-finite value leaves the last bend in place.
        if (std::isfinite(b)) bend = b < -1 ? -1 : (b > 1 ? 1 : b);
    }
    void setzePedal(bool unten) override { pedal = unten; }
    void setzeKammerton(double hz) override { kammerton = (hz >= 300 && hz <= 600) ? hz : 440; }
    int gehalten() const override { return gehaltenZahl; }
    std::string zustand() const override
    {
        std::lock_guard<std::mutex> g(textSperre);
        return text;
    }
    void setzeZustand(const std::string& t) override
    {
        // Longer text is ignored and the stored state stays as it was.
        if (t.size() > 4096) return;
        std::lock_guard<std::mutex> g(textSperre);
        text = t;
    }
    // x is in semitones. Only voices whose note matches get the new target; bendStufe() then moves
    // them there gradually, so the pitch does not jump.
    void bendLaufend(int note, double x) override
    {
        if (!std::isfinite(x)) return;
        x = x < -96 ? -96 : (x > 96 ? 96 : x);
        for (int v = 0; v < kStimmen; ++v)
            if (stimme[v].note == note) {
                vBendZiel[v] = x;
                bendBewegt = true;
            }
    }

private:
    // Milliseconds at 48 samples each: 96000 samples give 2000.
    double jetzt() const { return zaehler / 48.0; }
    // A released voice counts as finished after the longest slot release plus the amplitude
    // release: 500 ms at envspeed 2 with arel 300 makes 1300 ms.
    bool verklungen(int v) const { return jetzt() - stimme[v].los >= laengsteRel * envspeed + arel; }

    // Adds all offsets in semitones and converts them relative to note 69 at the reference: klingt
    // 60 with no offsets at 440 Hz gives about 261.6 Hz. Using klingt keeps released voices in
    // tune as well.
    void schreibeFrequenz(int v)
    {
        const Stimme& s = stimme[v];
        kern->ein[qlgen::kVf[v]] =
            refWirksam *
            std::exp2((s.klingt + s.versatz + vBend[v] + 12.0 * oktave + bendWirksam * bendBereich - 69.0) / 12.0);
    }

    // Velocity 0 with an unchanged count is what the kernel takes as a release. klingt stays, and
    // los starts the clock for verklungen(). Callers recount the held notes afterwards.
    void loese(int v)
    {
        stimme[v].note = -1;
        stimme[v].pedal = false;
        stimme[v].los = jetzt();
        kern->ein[qlgen::kVv[v]] = 0;
    }

    void zaehleGehaltene()
    {
        gehaltenZahl = 0;
        for (const Stimme& s : stimme)
            if (s.note != -1) ++gehaltenZahl;
    }

    void blockWerte()
    {
        laengsteRel = 0;
        for (int k = 0; k < 64; ++k) {
            const double r = speicher[quillon::kErsterSlot + 12 * 64 + k];
            if (r > laengsteRel) laengsteRel = r;
        }
        arel = iArel >= 0 ? speicher[iArel] : 300;
        envspeed = iEnvspeed >= 0 ? speicher[iEnvspeed] : 1;
        const bool folgt = iFollow >= 0 && speicher[iFollow] >= 0.5f;
        const double ref = (folgt && kammerton >= 300 && kammerton <= 600) ? kammerton : 440;
        const int okt = iOctave >= 0 ? int(std::floor(speicher[iOctave] + 0.5f)) : 0;
        const double bereich = iBend >= 0 ? std::floor(speicher[iBend] + 0.5f) : 2;
        int zahl = iVoices >= 0 ? int(std::floor(speicher[iVoices] + 0.5f)) : 8;
        zahl = zahl < 1 ? 1 : (zahl > kStimmen ? kStimmen : zahl);
        // No voice has sounded yet, so the values are adopted without writing any frequency.
        if (ersterBlock) {
            refWirksam = ref;
            oktave = okt;
            bendWirksam = bend;
            bendBereich = bereich;
            stimmenZahl = zahl;
            ersterBlock = false;
        } else {
            if (ref != refWirksam || okt != oktave || bend != bendWirksam || bereich != bendBereich) {
                refWirksam = ref;
                oktave = okt;
                bendWirksam = bend;
                bendBereich = bereich;
                // Voices in their release tail are retuned too; finished ones are skipped.
                for (int v = 0; v < kStimmen; ++v)
                    if (stimme[v].klingt != -1 && (stimme[v].note != -1 || !verklungen(v))) schreibeFrequenz(v);
            }
            if (zahl != stimmenZahl) {
                stimmenZahl = zahl;
                // Voices above a lowered count are released, not cut: going from 8 to 5 lets
                // voices 5 to 7 ring out while waehleStimme() no longer picks them.
                for (int v = zahl; v < kStimmen; ++v)
                    if (stimme[v].note != -1) loese(v);
                zaehleGehaltene();
            }
        }
        if (pedal != pedalGesehen) {
            pedalGesehen = pedal;
            if (!pedal) {
                // Only voices whose key is already up carry the pedal mark; keys still down keep
                // sounding.
                for (int v = 0; v < kStimmen; ++v)
                    if (stimme[v].note != -1 && stimme[v].pedal) loese(v);
                zaehleGehaltene();
            }
        }
    }

    // Acts on every 16th call and covers 6.45 percent of the remaining distance, a time constant
    // of about 5 ms at 48 kHz. From 0 towards 2 the first steps reach 0.129 and about 0.25. Within
    // 0.0001 it snaps to the target, which ends the movement and lets the idle shortcut work
    // again.
    void bendStufe()
    {
        if (++bendZaehler < 16) return;
        bendZaehler = 0;
        bool bewegt = false;
        for (int v = 0; v < kStimmen; ++v) {
            if (vBend[v] == vBendZiel[v]) continue;
            const double abst = vBendZiel[v] - vBend[v];
            if (std::fabs(abst) < 0.0001)
                vBend[v] = vBendZiel[v];
            else
                vBend[v] += abst * 0.0645;
            if (stimme[v].klingt != -1) schreibeFrequenz(v);
            if (vBend[v] != vBendZiel[v]) bewegt = true;
        }
        bendBewegt = bewegt;
    }

    // Only note-ons and note-offs play: a wheel or controller event taken as a
    // note-on would start a note at the controller's number.
    void ereignis(const Note& e)
    {
        if (e.art == Note::Aus)
            noteAus(e.hoehe);
        else if (e.art == Note::An)
            noteAn(e.hoehe, e.staerke == 0 ? 1 : e.staerke, std::isfinite(e.wert) ? double(e.wert) : 0.0);
    }

    // Picks a voice in four passes: the one already playing p, a finished one, the one released
    // longest ago, and finally the held one with the oldest note-on, which is stolen.
    int waehleStimme(int p) const
    {
        const int n = stimmenZahl;
        for (int v = 0; v < n; ++v)
            if (stimme[v].note == p) return v;
        for (int v = 0; v < n; ++v)
            if (stimme[v].note == -1 && verklungen(v)) return v;
        int w = -1;
        for (int v = 0; v < n; ++v)
            if (stimme[v].note == -1 && (w < 0 || stimme[v].los < stimme[w].los)) w = v;
        if (w >= 0) return w;
        w = 0;
        for (int v = 1; v < n; ++v)
            if (stimme[v].an < stimme[w].an) w = v;
        return w;
    }

    // ereignis() has already raised a strength of 0 to 1, because the kernel would not start a
    // note at velocity 0.
    void noteAn(int p, int u, double x)
    {
        const int v = waehleStimme(p);
        Stimme& s = stimme[v];
        s.note = s.klingt = p;
        s.pedal = false;
        s.an = jetzt();
        s.versatz = x;
        s.zaehler += 1;
        // A reused voice must not inherit the bend of its previous note.
        vBend[v] = vBendZiel[v] = 0;
        schreibeFrequenz(v);
        kern->ein[qlgen::kVv[v]] = (u > 127 ? 127 : u) / 127.0;
        kern->ein[qlgen::kVt[v]] = s.zaehler;
        zaehleGehaltene();
    }

    void noteAus(int p)
    {
        for (int v = 0; v < kStimmen; ++v) {
            Stimme& s = stimme[v];
            if (s.note != p || s.pedal) continue;
            // Uses the pedal state seen by blockWerte(), not the newest one. If the pedal went
            // down and up within one block, blockWerte() would see no change and a voice marked
            // here would stay on.
            if (pedalGesehen)
                s.pedal = true;
            else
                loese(v);
        }
        zaehleGehaltene();
    }

    void kopiereAnzeige()
    {
        for (int i = 0; i < qlgen::kAnzeige; ++i) anzeige[i] = float(kern->anzeige[i]);
    }

    float speicher[quillon::kAnzahlParam];
    int iVoices = -1, iOctave = -1, iFollow = -1, iBend = -1, iOrder = -1, iArel = -1, iEnvspeed = -1;
    int32_t ordnung[3][64];
    int32_t gray[64];
    double bend = 0;
    double kammerton = 440;
    double vBend[kStimmen]{}, vBendZiel[kStimmen]{};
    bool bendBewegt = false;
    uint32_t bendZaehler = 0;
    bool pedal = false;
    gen::Schlange<512> schlange;
    Stimme stimme[kStimmen];
    // zaehler counts rendered samples; the other three hold what the sounding frequencies were
    // computed with.
    double zaehler = 0, refWirksam = 440, bendWirksam = 0, bendBereich = 2;
    int32_t oktave = 0, stimmenZahl = 8;
    double laengsteRel = 0, arel = 300, envspeed = 1;
    bool ersterBlock = true, resetPuls = false, pedalGesehen = false;
    int32_t gehaltenZahl = 0;
    // Guards text only, and is mutable because zustand() is const.
    mutable std::mutex textSperre;
    std::string text;
    float anzeige[qlgen::kAnzeige]{};
    std::unique_ptr<qlgen::Kern> kern;
};

} // namespace

std::unique_ptr<QuillonInstrument> macheQuillonInstrument() { return std::make_unique<Quillon>(); }

} // namespace qivtarn
