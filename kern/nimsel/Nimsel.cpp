// Nimsel engine: voice allocation, glide and bend around the generated kernel.
#include "NimselInstrument.h"

#include "GenKern.h"
#include "NimselTabellen.h"
#include "gen/NimselKern.h"

#include <cmath>
#include <cstring>

namespace qivtarn {
namespace {

using nmgen::kStimmen;

constexpr int kMaxGehalten = 64;

// One note in the held list, which is kept in order of arrival with the newest last. stimme is -1
// in the unison modes and after another note took the voice. losgelassen marks a key that is up
// while the pedal still holds the note.
struct Gehalten {
    int32_t id;
    int32_t hoehe;
    int32_t kanal;
    int32_t staerke;
    int32_t stimme;
    bool losgelassen;
    double wert;
};

// Setters only leave values behind and note only queues; rechne takes both in. At the start of a
// block blockArbeit brings the settings into force, then the queued events change the held list
// and the voices. Modes 0 to 2 give each note a voice of its own, modes 3 to 5 spread the held
// list over all voices.
class Nimsel final : public NimselInstrument, public LaufendBend {
public:
    Nimsel()
    {
        for (int i = 0; i < nimsel::kAnzahlParam; ++i) speicher[i] = nimsel::kParam[i].kopf.start;
        iModus = paramIndex("pmode");
        iPrio = paramIndex("mprio");
        iGlide = paramIndex("glide");
        iFolge = paramIndex("follow");
        iStimmung = paramIndex("tuning");
        for (int v = 0; v < kStimmen; ++v) vHoehe[v] = -1;
        vorbereiten(1024);
    }

    // ---- Instrument
    const char* name() const override { return "Qiv Nimsel"; }
    int anzahlParam() const override { return nimsel::kAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return (i >= 0 && i < nimsel::kAnzahlParam) ? &nimsel::kParam[i].kopf : nullptr;
    }

    // Replaces the kernel and clears notes, voices and queue, but keeps the parameters and the
    // last pressure, bend, pedal and concert pitch. letzterDruck becomes -1, which setzeDruck
    // can't produce, so the next block writes the pressure to the new kernel. letztesPedal becomes
    // 0, so a pedal still down counts as a change there. The fixed seed makes the random voice
    // order repeat.
    void vorbereiten(int) override
    {
        kern = std::make_unique<nmgen::Kern>();
        anzahlGehalten = 0;
        schlange.leeren();
        ersterBlock = true;
        sustain = false;
        for (int v = 0; v < kStimmen; ++v) {
            vHoehe[v] = -1;
            vGate[v] = 0;
            vBesitzer[v] = 0;
            vWert[v] = 0;
            vOnc[v] = 0;
            vBend[v] = 0;
            vBendZiel[v] = 0;
        }
        bendSchritt = false;
        bendZaehler = 0;
        rrPos = 0;
        letzteZufall = -1;
        naechsteId = 1;
        letztesPedal = 0;
        zufall = 12345u;
        letztesTempo = 120;
        anzeigeGehalten = 0;
        maske = 0;
        klingend = 0;
        anzeigeWert = 0;
        letzterDruck = -1;
    }

    void setzeParam(int i, float wert) override
    {
        gen::setzeInSpeicher(nimsel::kParam, nimsel::kAnzahlParam, speicher, i, wert);
    }

    // Nothing sounds yet; the event waits until rechne hands it to ereignis.
    void note(const Note& n, int versatz) override { schlange.einreihen(n, versatz); }

    void rechne(float* L, float* R, int n) override
    {
        gen::FtzSchutz ftz;
        nmgen::Kern& k = *kern;
        for (int i = 0; i < nmgen::ANZAHL_EINGAENGE; ++i) k.p[i] = double(speicher[nmgen::tabellenZeile(i)]);
        // Must run before the events, because the notes use the mode, glide and tuning it sets.
        blockArbeit();
        k.eingaengeGeschrieben();
        // The bend glide moves only in the loop below, so a block may not end early here while one
        // is still under way.
        if (!bendSchritt && gen::ruheBlock(schlange, k, L, R, n)) {
            anzeigeWert = 0;
            if (n > 0) klingend = 0;
            return;
        }
        double aus[5] = {0, 0, 0, 0, 0};
        gen::rechneBlockInSpannen<nmgen::Kern::kSpanne>(
            schlange, n, [this](const Note& e) { ereignis(e); },
            [this](int) {
                if (bendSchritt) bendStufe();
            },
            [&](int i) {
                k.stimmen(aus, i);
                anzeigeWert = aus[2];
            },
            [&](int a, int m) { k.mischeSpanne(L + a, R + a, m); });
        if (n > 0) klingend = int(anzeigeWert);
        k.blockGerechnet(n);
    }

    // Silences every voice but keeps the kernel, the parameters and the note id counter. Pitch
    // goes back to -1, so the next note on a voice starts without a glide.
    void allesAus() override
    {
        schlange.leeren();
        anzahlGehalten = 0;
        sustain = false;
        for (int v = 0; v < kStimmen; ++v) {
            gateAus(v);
            vBesitzer[v] = 0;
            kern->vg[v] = 0;
            vHoehe[v] = -1;
            vBend[v] = vBendZiel[v] = 0;
        }
        bendSchritt = false;
        anzeigeGehalten = 0;
    }

    int anzeigeDaten(float* aus, int max) const override
    {
        // Writes three values or none, so a shorter buffer is left untouched.
        if (aus == nullptr || max < 3) return 0;
        aus[0] = float(maske);
        aus[1] = float(anzeigeGehalten);
        aus[2] = float(kammertonInGebrauch);
        return 3;
    }

    // ---- presets and rows
    int anzahlPresets() const override { return nimsel::kAnzahlPresets; }
    const char* presetName(int i) const override
    {
        return gen::presetNameAus(nimsel::kPresets, nimsel::kAnzahlPresets, i);
    }
    const PresetInfo* preset(int i) const override
    {
        return gen::presetSatz(nimsel::kPresets, nimsel::kAnzahlPresets, i);
    }
    void ladePreset(int i) override
    {
        gen::wendePresetAn(nimsel::kParam, nimsel::kAnzahlParam, nimsel::kPresets, nimsel::kAnzahlPresets, i,
                           nimsel::kPresetWerte, speicher);
    }
    int paramIndex(const char* id) const override { return gen::suchParam(nimsel::kParam, nimsel::kAnzahlParam, id); }
    int paramArt(int i) const override { return (i >= 0 && i < nimsel::kAnzahlParam) ? nimsel::kParam[i].art : 0; }
    const char* const* paramEnum(int i) const override
    {
        return (i >= 0 && i < nimsel::kAnzahlParam) ? nimsel::kParam[i].wahl : nullptr;
    }

    // ---- device controls; non-finite values are ignored
    void setzeDruck(double p) override
    {
        // The finite test comes first because NaN would pass both comparisons and be stored.
        if (std::isfinite(p)) druck = p < 0 ? 0 : (p > 1 ? 1 : p);
    }
    void setzeBend(double st) override
    {
        if (std::isfinite(st)) bend = st < -48 ? -48 : (st > 48 ? 48 : st);
    }
    void setzePedal(int wert) override { pedal = wert; }
    // A value out of range falls back to 440 and is not moved to the nearest limit: 250 gives 440,
    // not 300. NaN fails the comparisons and gives 440 too.
    void setzeKammerton(double hz) override { kammerton = (hz >= 300 && hz <= 600) ? hz : 440; }
    void setzeTransport(bool, double tempo, double, double) override
    {
        // Only the finite test is made here; blockArbeit keeps the previous tempo when this one
        // lies outside 20 to 999.
        if (std::isfinite(tempo)) this->tempo = tempo;
    }
    int gehalten() const override { return anzeigeGehalten; }
    int stimmenMaske() const override { return maske; }
    int aktiveStimmen() const override { return klingend; }
    double kammertonWirksam() const override { return kammertonInGebrauch; }
    // Reads a kernel value by its name. A voice number out of range reads voice 0, an unknown name
    // gives 0, and "at" and "bpm" ignore the voice.
    double kernWert(const char* name, int v) const override
    {
        if (name == nullptr) return 0;
        if (v < 0 || v >= kStimmen) v = 0;
        const nmgen::Kern& k = *kern;
        if (!std::strcmp(name, "vf")) return k.vf[v];
        if (!std::strcmp(name, "gate")) return k.gate[v];
        if (!std::strcmp(name, "vg")) return k.vg[v];
        if (!std::strcmp(name, "onc")) return k.onc[v];
        if (!std::strcmp(name, "gl")) return k.gl[v];
        if (!std::strcmp(name, "at")) return k.at;
        if (!std::strcmp(name, "bpm")) return k.bpm;
        return 0;
    }
    // Sets only the target; bendStufe does the moving. Every voice whose last pitch matches
    // follows, including released ones, because a release leaves vHoehe alone.
    void bendLaufend(int note, double st) override
    {
        if (!std::isfinite(st)) return;
        st = st < -96 ? -96 : (st > 96 ? 96 : st);
        for (int v = 0; v < kStimmen; ++v)
            if (vHoehe[v] == note) {
                vBendZiel[v] = st;
                bendSchritt = true;
            }
    }
    // The note number is ignored, since the kernel has a single pressure value for all voices.
    void druckLaufend(int, double p) override { setzeDruck(p); }

private:
    bool unison() const { return modus >= 3; }

    // Pitch 69 gives the concert pitch and 12 semitones double it, so 81 without bend gives 880 at
    // 440. The note's own offset counts only under pronoteStimmung. NaN needs its own test because
    // the limits below would let it through.
    double frequenz(int v) const
    {
        const double x = pronoteStimmung ? vWert[v] : 0.0;
        const double f = kammertonA * std::exp2((x + vHoehe[v] + vBend[v] + bendInKraft - 69.0) / 12.0);
        if (std::isnan(f)) return 0;
        return f < 1 ? 1 : (f > 96000 ? 96000 : f);
    }
    void schreibeFrequenz(int v) { kern->vf[v] = frequenz(v); }

    // vGate, the kernel's gate and the bit in maske must agree, so gates are switched through this
    // method and gateAus during play.
    void gateAn(int v)
    {
        vGate[v] = 1;
        kern->gate[v] = 1;
        maske |= 1 << v;
    }
    void gateAus(int v)
    {
        vGate[v] = 0;
        kern->gate[v] = 0;
        maske &= ~(1 << v);
    }
    // Frees the voice but keeps its pitch, so the tail still follows bends and the next note can
    // glide from there.
    void loese(int v)
    {
        gateAus(v);
        vBesitzer[v] = 0;
    }

    // Runs once per block, before the events. The glide, tuning and bend are taken over before any
    // call to einheit, because that reaches setVoice and frequenz, which read them.
    void blockArbeit()
    {
        blockModus = iModus >= 0 ? speicher[iModus] : 0;
        blockPrio = iPrio >= 0 ? speicher[iPrio] : 0;
        blockGlide = iGlide >= 0 ? speicher[iGlide] : 0;
        // Rounds to the nearest mode, halves upward, so 2.5 gives 3; the limits then keep it
        // within 0 to 5.
        int m = int(std::floor(blockModus + 0.5));
        m = m < 0 ? 0 : (m > 5 ? 5 : m);
        const int prio = int(std::floor(blockPrio + 0.5)) == 1 ? 1 : 0;
        const bool folgt = iFolge >= 0 && speicher[iFolge] >= 0.5f;
        const bool pronote = iStimmung >= 0 && int(std::floor(speicher[iStimmung] + 0.5f)) == 1;
        const double kandidat = (kammerton >= 300 && kammerton <= 600) ? kammerton : 440;
        const double A = folgt ? kandidat : 440;

        // The first block takes the settings over as they are, because there are no old notes to
        // release or retune.
        if (ersterBlock) {
            kammertonA = A;
            bendInKraft = bend;
            pronoteStimmung = pronote;
            modus = m;
            prioritaet = prio;
        } else {
            const bool anders = A != kammertonA || bend != bendInKraft || pronote != pronoteStimmung;
            kammertonA = A;
            bendInKraft = bend;
            pronoteStimmung = pronote;
            // The held list can't outlive a mode change: its entries name a voice in modes 0 to 2
            // and hold -1 in the others. So the list is emptied and all voices are released.
            if (m != modus) {
                modus = m;
                anzahlGehalten = 0;
                for (int v = 0; v < kStimmen; ++v) loese(v);
                rrPos = 0;
                letzteZufall = -1;
                anzeigeGehalten = 0;
            }
            if (prio != prioritaet) {
                prioritaet = prio;
                // Priority matters only to monoWahl, which mode 5 uses. The false lets the voices
                // move to the new choice without a fresh attack.
                if (modus == 5) einheit(false);
            }
            // Voices that have no pitch yet are left out, as -1 would be taken for a note number.
            if (anders)
                for (int v = 0; v < kStimmen; ++v)
                    if (vHoehe[v] >= 0) schreibeFrequenz(v);
        }
        kammertonInGebrauch = A;

        if (pedal != letztesPedal) {
            letztesPedal = pedal;
            const bool neu = pedal >= 64;
            // Only crossing 64 counts: going from 70 to 100 does nothing, going from 70 to 20
            // releases the notes the pedal held.
            if (neu != sustain) {
                sustain = neu;
                if (!neu) pedalHoch();
            }
        }
        // Read after the mode and pedal steps, as both can shorten the list.
        anzeigeGehalten = anzahlGehalten;

        if (druck != letzterDruck) {
            letzterDruck = druck;
            kern->at = druck;
        }
        ersterBlock = false;
        if (tempo >= 20 && tempo <= 999) letztesTempo = tempo;
        kern->bpm = letztesTempo;
    }

    // Drops the notes whose keys are already up and closes the gaps in place, so the remaining
    // ones keep their order. The unison modes share out the voices again only once the list is
    // complete.
    void pedalHoch()
    {
        int schreib = 0;
        for (int i = 0; i < anzahlGehalten; ++i) {
            const Gehalten& e = gehaltenListe[i];
            if (!e.losgelassen) {
                gehaltenListe[schreib++] = e;
                continue;
            }
            // The voice may belong to a newer note by now; the id test keeps that note sounding.
            if (!unison() && e.stimme >= 0 && vBesitzer[e.stimme] == e.id) loese(e.stimme);
        }
        anzahlGehalten = schreib;
        if (unison()) einheit(false);
    }

    // Acts on every sixteenth call and covers 0.0645 of the remaining distance. From 0 to a target
    // of 2 the first steps reach 0.129 and about 0.25. Once all voices have arrived, bendSchritt
    // is cleared and rechne may use the resting path again.
    void bendStufe()
    {
        if (++bendZaehler < 16) return;
        bendZaehler = 0;
        bool bewegt = false;
        for (int v = 0; v < kStimmen; ++v) {
            const double abst = vBendZiel[v] - vBend[v];
            // The steps shrink with the distance, so the last bit is closed by a jump that makes
            // the two values equal for the test below.
            if (std::fabs(abst) < 0.0001)
                vBend[v] = vBendZiel[v];
            else
                vBend[v] += 0.0645 * abst;
            if (vHoehe[v] >= 0) schreibeFrequenz(v);
            if (vBend[v] != vBendZiel[v]) bewegt = true;
        }
        bendSchritt = bewegt;
    }

    // Shifts the later entries down instead of swapping in the last one, because monoWahl and
    // einheit depend on the order of arrival.
    void entferne(int i)
    {
        for (int k = i + 1; k < anzahlGehalten; ++k) gehaltenListe[k - 1] = gehaltenListe[k];
        --anzahlGehalten;
    }

    // Only note-on and note-off play; a wheel or controller event taken as a
    // note-on would start a note at the controller's number.
    void ereignis(const Note& n)
    {
        if (n.art == Note::Aus)
            noteAus(n.hoehe, n.kanal);
        else if (n.art == Note::An)
            noteAn(n.hoehe, n.staerke < 1 ? 1 : n.staerke, n.kanal, double(n.wert));
        anzeigeGehalten = anzahlGehalten;
    }

    void noteAn(int p, int vel, int kanal, double x)
    {
        if (!std::isfinite(x)) x = 0;
        // A repeated note on the same channel replaces its old entry, so the list has at most one
        // per pitch and channel. Going backwards keeps the index valid after a removal, and the
        // entry is copied because entferne overwrites its place.
        for (int i = anzahlGehalten - 1; i >= 0; --i) {
            const Gehalten e = gehaltenListe[i];
            if (e.hoehe != p || e.kanal != kanal) continue;
            entferne(i);
            if (!unison() && e.stimme >= 0 && vBesitzer[e.stimme] == e.id) loese(e.stimme);
        }
        if (!unison()) {
            int v;
            // Starting from rrPos 0 with five voices, mode 0 plays 0, 1, 2, 3, 4 while mode 1
            // plays 4, 3, 2, 1, 0, since adding 4 modulo 5 is one step back.
            if (modus == 0) {
                v = rrPos;
                rrPos = (rrPos + 1) % kStimmen;
            } else if (modus == 1) {
                rrPos = (rrPos + 4) % kStimmen;
                v = rrPos;
            } else {
                v = zufallsStimme();
            }
            // The note that loses its voice stays in the list with -1, so its later note-off can't
            // cut the new note.
            if (vBesitzer[v] != 0 && anzahlGehalten > 0)
                for (int i = 0; i < anzahlGehalten; ++i)
                    if (gehaltenListe[i].id == vBesitzer[v]) gehaltenListe[i].stimme = -1;
            const int id = naechsteId++;
            if (anzahlGehalten >= kMaxGehalten) {
                vBesitzer[v] = 0;
            } else {
                gehaltenListe[anzahlGehalten++] = Gehalten{id, p, kanal, vel, v, false, x};
                vBesitzer[v] = id;
            }
            setVoice(v, p, x, true, vel);
        } else {
            // Taken before the new entry is added but after a repeat was removed, so in mode 4
            // striking the only held note again starts a new attack.
            const bool vorher = anzahlGehalten > 0;
            const int id = naechsteId++;
            if (anzahlGehalten >= kMaxGehalten) return;
            gehaltenListe[anzahlGehalten++] = Gehalten{id, p, kanal, vel, -1, false, x};
            // Mode 3 attacks on each note, mode 4 only when nothing was held, mode 5 only when the
            // new note is the chosen one. With low priority and 48 held, a new 60 leaves 48
            // sounding without an attack.
            bool neu;
            if (modus == 3)
                neu = true;
            else if (modus == 4)
                neu = !vorher;
            else
                neu = monoWahl() == anzahlGehalten - 1;
            einheit(neu);
        }
    }

    void noteAus(int p, int kanal)
    {
        int i = 0;
        while (i < anzahlGehalten && !(gehaltenListe[i].hoehe == p && gehaltenListe[i].kanal == kanal)) ++i;
        if (i == anzahlGehalten) return;
        // With the pedal down the entry stays and is only marked. Mode 5 chooses again because
        // keys still pressed go before marked ones.
        if (sustain) {
            gehaltenListe[i].losgelassen = true;
            if (modus == 5) einheit(false);
            return;
        }
        const Gehalten e = gehaltenListe[i];
        entferne(i);
        if (unison())
            einheit(false);
        else if (e.stimme >= 0 && vBesitzer[e.stimme] == e.id)
            loese(e.stimme);
    }

    // Picks among the voices with a closed gate, or among all if none is closed, but not the voice
    // it picked last, even if that is the only free one. After a reset letzteZufall is -1 and
    // excludes nothing.
    int zufallsStimme()
    {
        int kand[kStimmen], nK = 0, frei[kStimmen], nF = 0;
        for (int v = 0; v < kStimmen; ++v) {
            if (v == letzteZufall) continue;
            kand[nK++] = v;
            if (vGate[v] == 0) frei[nF++] = v;
        }
        zufall = zufall * 1664525u + 1013904223u;
        const int n = nF > 0 ? nF : nK;
        // The low bits of such a generator repeat after short cycles, so the lowest eight are
        // dropped before the modulo.
        int idx = int((zufall >> 8) % uint32_t(n));
        if (idx > n - 1) idx = n - 1;
        const int v = nF > 0 ? frei[idx] : kand[idx];
        letzteZufall = v;
        return v;
    }

    // List position of the entry that mono mode plays, or -1.
    int monoWahl() const
    {
        if (anzahlGehalten == 0) return -1;
        bool alleLos = true;
        for (int i = 0; i < anzahlGehalten; ++i)
            if (!gehaltenListe[i].losgelassen) alleLos = false;
        int wahl = -1;
        for (int i = 0; i < anzahlGehalten; ++i) {
            const Gehalten& e = gehaltenListe[i];
            // Notes held only by the pedal count just when no key is down. With 60, 48 and 55
            // pressed in that order, priority 1 chooses 48 and priority 0 chooses 55.
            if (!alleLos && e.losgelassen) continue;
            if (prioritaet == 1) {
                if (wahl < 0 || e.hoehe < gehaltenListe[wahl].hoehe) wahl = i;
            } else {
                wahl = i;
            }
        }
        return wahl;
    }

    // Brings all voices in line with the held list, and with an empty list closes the gates. neu
    // is passed on to setVoice and decides whether the voices attack again or only change pitch.
    void einheit(bool neu)
    {
        if (anzahlGehalten == 0) {
            for (int v = 0; v < kStimmen; ++v) {
                if (vGate[v]) gateAus(v);
                vBesitzer[v] = 0;
            }
            return;
        }
        if (modus == 5) {
            const Gehalten e = gehaltenListe[monoWahl()];
            for (int v = 0; v < kStimmen; ++v) {
                vBesitzer[v] = e.id;
                setVoice(v, e.hoehe, e.wert, neu, e.staerke);
            }
            return;
        }
        for (int v = 0; v < kStimmen; ++v) {
            // Two notes 60 and 64 on five voices give 60, 64, 60, 64, 60. With more notes than
            // voices, the earliest in the list get them.
            const Gehalten e = gehaltenListe[v % anzahlGehalten];
            vBesitzer[v] = e.id;
            setVoice(v, e.hoehe, e.wert, neu, e.staerke);
        }
    }

    void setVoice(int v, int p, double x, bool neu, int vel)
    {
        double t = 0;
        double g = blockGlide < 0 ? 0 : (blockGlide > 1 ? 1 : blockGlide);
        // The glide starts from the voice's previous pitch, so this must come before vHoehe is
        // overwritten. With glide 0.5, going from 60 to 72 gives 0.25 * 3000 * 1 = 750, and the
        // same way down gives 825.
        if (vHoehe[v] >= 0 && g > 0) {
            t = g * g * 3000.0 * (std::abs(p - vHoehe[v]) / 12.0);
            if (p < vHoehe[v]) t *= 1.1;
            if (t < 0.6) t = 0;
        }
        kern->gl[v] = t;
        vWert[v] = x;
        // A voice that keeps its pitch without a new attack also keeps its running bend; otherwise
        // the bend restarts at 0.
        const bool neuerTon = neu || p != vHoehe[v];
        vHoehe[v] = p;
        if (neuerTon) {
            vBend[v] = vBendZiel[v] = 0;
            schreibeFrequenz(v);
        }
        if (!vGate[v]) gateAn(v);
        if (neu) {
            // Velocity 127 gives 1 and 64 gives about 0.358. The constant is the curve's value for
            // velocity 1, so lower values sound like 1.
            kern->vg[v] = vel < 1 ? 0.0006987059129260738 : std::pow((vel > 127 ? 127 : vel) / 127.0, 1.5);
            // The gate may already be open, so the changed count is what marks a new attack for
            // the kernel. It wraps at a million.
            vOnc[v] = std::fmod(vOnc[v] + 1.0, 1000000.0);
            kern->onc[v] = vOnc[v];
        }
    }

    float speicher[nimsel::kAnzahlParam];
    // Table rows found by id in the constructor; -1 means the id is absent, and blockArbeit then
    // uses 0 or the setting's off state.
    int iModus = -1, iPrio = -1, iGlide = -1, iFolge = -1, iStimmung = -1;
    // Values as the setters left them; those in force for the current block are kept apart, so
    // blockArbeit can tell what changed.
    double druck = 0, bend = 0, kammerton = 440, tempo = 120;
    int32_t pedal = 0;
    Gehalten gehaltenListe[kMaxGehalten];
    int32_t anzahlGehalten = 0;
    gen::Schlange<512> schlange;
    // vHoehe is -1 before a voice's first note; vBesitzer is the id of the owning entry, or 0 for
    // none, which is why ids start at 1.
    int32_t vHoehe[kStimmen], vGate[kStimmen], vBesitzer[kStimmen];
    double vWert[kStimmen], vOnc[kStimmen], vBend[kStimmen], vBendZiel[kStimmen];
    bool bendSchritt = false;
    int32_t bendZaehler = 0;
    int32_t rrPos = 0, letzteZufall = -1, naechsteId = 1, letztesPedal = 0;
    int32_t modus = 0, prioritaet = 0;
    uint32_t zufall = 12345u;
    bool sustain = false, ersterBlock = true, pronoteStimmung = false;
    double kammertonA = 440, bendInKraft = 0, letztesTempo = 120;
    double blockModus = 0, blockPrio = 0, blockGlide = 0, letzterDruck = -1;
    double anzeigeWert = 0;
    int32_t anzeigeGehalten = 0, maske = 0, klingend = 0;
    double kammertonInGebrauch = 440;
    std::unique_ptr<nmgen::Kern> kern;
};

} // namespace

std::unique_ptr<NimselInstrument> macheNimselInstrument() { return std::make_unique<Nimsel>(); }

} // namespace qivtarn
