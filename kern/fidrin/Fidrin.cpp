// Fidrin engine: voice allocation, key and transport following, bends, around
// the generated stochastic kernel.
#include "FidrinInstrument.h"

#include "FidrinTabellen.h"
#include "GenKern.h"
#include "gen/FidrinKern.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace qivtarn {
namespace {

using fdgen::kStimmen;
// Bounds the list of held notes. It is larger than the highest voice count of 4 because one-voice
// play remembers every key still down, so that it can fall back to an earlier one.
constexpr int kMaxGehalten = 16;
constexpr int kStufen = fdgen::kStufen;

// Kernel input of table row i, or -1 for the rows the kernel does not see.
constexpr int kernEingang(int zeile)
{
    // Rows up to 32 map straight through. Rows 33, 34, 39 and 42 to 50 match no case and give -1.
    // Row 36, for example, lands on input 34, and row 53 on GA0 + 2.
    if (zeile <= 32) return zeile;
    if (zeile == 35 || zeile == 36 || zeile == 37) return zeile - 2; // chaos amounts
    if (zeile == 38) return fdgen::PULL;
    if (zeile == 40) return fdgen::TUNING;
    if (zeile == 41) return fdgen::QUALITY;
    if (zeile >= 51) return fdgen::GA0 + (zeile - 51);
    return -1;
}

// One key that is down. Entries stay in the order they were struck, newest last, which the
// one-voice fallback relies on. zeit is the sample count at the strike and decides which note
// loses its voice. wert is the fractional pitch, kept so that the note can be tuned again later.
struct Gehalten {
    int32_t hoehe, kanal, stimme;
    double zeit, wert;
};

// NaN fails both comparisons and comes back unchanged, so callers test for finite values first.
inline double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Setters store values or put notes in the queue, and the sound changes when rechne picks them up:
// controls, key and transport once a block through blockArbeit, notes through ereignis while the
// block runs. bendLaufend and druckLaufend act directly on sounding voices. The v arrays hold the
// engine's view of each voice, and what the kernel needs of it is copied into kern, so a change to
// one side has to be made on the other too.
class Fidrin final : public FidrinInstrument, public LaufendBend {
public:
    Fidrin()
    {
        for (int i = 0; i < fidrin::kAnzahlParam; ++i) speicher[i] = fidrin::kParam[i].kopf.start;
        // The rows are looked up once here so that no block has to search by name. blockArbeit
        // tests each index for being negative before it uses it.
        iVoices = paramIndex("voices");
        iOctave = paramIndex("octave");
        iFollow = paramIndex("follow");
        for (int k = 0; k < kStufen; ++k) pubStufen[k] = 0;
        for (int k = 0; k < kStufen; ++k) kraftStufen[k] = k < 12 ? 100.0 * k : 0;
        vorbereiten(1024);
    }

    // ---- Instrument
    const char* name() const override { return "Qiv Fidrin"; }
    int anzahlParam() const override { return fidrin::kAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return (i >= 0 && i < fidrin::kAnzahlParam) ? &fidrin::kParam[i].kopf : nullptr;
    }

    // Puts playing state back to silence but keeps parameters, device controls and the published
    // key. The block size is ignored, since nothing here is sized by it.
    void vorbereiten(int) override
    {
        kern.zuruecksetzen();
        // Makes the next blockArbeit take its values without comparing them and write the key to
        // the kernel, whose state has just been reset.
        ersterBlock = true;
        neustartWunsch = false;
        ownPos = 0;
        ownSpielt = false;
        ownTempo = 120;
        ownVpt = 4;
        anzahlGehalten = 0;
        schlange.leeren();
        zaehler = 0;
        druckInKraft = 0;
        letzterDruck = 0;
        for (int v = 0; v < kStimmen; ++v) {
            vRelease[v] = 0;
            vGate[v] = 0;
            vDruck[v] = 0;
            vOnset[v] = 0;
            vWert[v] = 0;
            // A pitch of -1 marks a voice that has not been struck since the reset. Retuning skips
            // it, so no frequency is computed from a pitch that does not exist.
            vHoehe[v] = -1;
            vBend[v] = vBendZiel[v] = 0;
        }
        bendSchritt = false;
        bendZaehler = 0;
        anzeigeGehalten = 0;
        anzeigeCodeInt = 0;
    }

    void setzeParam(int i, float wert) override
    {
        gen::setzeInSpeicher(fidrin::kParam, fidrin::kAnzahlParam, speicher, i, wert);
    }
    bool leseParam(int i, float& wert) const override
    {
        if (i < 0 || i >= fidrin::kAnzahlParam) return false;
        wert = speicher[i];
        return true;
    }

    // Only queues the note. Voices change later, when rechne hands it to ereignis.
    void note(const Note& n, int versatz) override { schlange.einreihen(n, versatz); }

    // Copies the parameters, settles the block-wide state, then lets gen::rechneBlock drive three
    // callbacks: one for note events, one that prepares position, restart and bend, and one that
    // ticks the kernel and returns its outputs.
    void rechne(float* L, float* R, int n) override
    {
        gen::FtzSchutz ftz;
        for (int z = 0; z < fidrin::kAnzahlParam; ++z) {
            const int e = kernEingang(z);
            if (e >= 0) kern.p[e] = double(speicher[z]);
        }
        // Has to run before blockAnfang, because it writes wheel, key and tempo into the kernel.
        // It also settles the voice count before the block's first note event picks a voice.
        blockArbeit();
        // nothing below writes a parameter input until the block is done
        kern.blockAnfang();
        double aus[3] = {0, 0, 0};
        // Step of the position per sample. A tempo of 120 gives 1/24000, so the position grows by
        // one every 24000 samples. While stopped the step is 0 and the position stands still.
        const double posSchritt = ownSpielt ? ownTempo / 2880000.0 : 0.0;
        double schlag = 0; // floor of the own position, once a sample
        gen::rechneBlock(
            schlange, L, R, n, [this](const Note& e) { ereignis(e); },
            [&](int) {
                if (ownSpielt) {
                    schlag = std::floor(ownPos);
                    kern.ganzerSchlag = schlag;
                }
                // The wish is cleared as soon as it is passed on, so the kernel sees 1 for a
                // single run of this callback and 0 from the next one on.
                kern.neustart = neustartWunsch ? 1 : 0;
                neustartWunsch = false;
                if (bendSchritt) bendStufe();
            },
            [&](int) {
                const double phase = ownSpielt ? ownPos - schlag : 0.0;
                kern.tick(phase, aus);
                // The third output packs three numbers: slot + 32 * amplitude + 16384 * duration,
                // the last two as steps from 0 to 511. 8388581, for example, is slot 5 with both
                // at 511, shown as amplitude 1 and duration 4. It is unpacked only when it
                // changes.
                if (aus[2] != letzterCode) {
                    letzterCode = aus[2];
                    anzeigeCodeInt = int32_t(aus[2]);
                    const int slot = anzeigeCodeInt % 32;
                    // The display field has 24 pairs, while the remainder can reach 31, so higher
                    // slots must not be written.
                    if (slot < 24) {
                        anzeigeFeld[2 * slot] = float((anzeigeCodeInt / 32) % 512) / 511.0f * 2.0f - 1.0f;
                        anzeigeFeld[2 * slot + 1] = float(anzeigeCodeInt / 16384) / 511.0f * 4.0f;
                    }
                }
                // Advances after the tick, so that the first sample of a block is computed at the
                // position taken over from the transport.
                ownPos += posSchritt;
                zaehler += 1;
                return aus;
            });
        kern.blockEnde();
    }

    // Drops queued notes too, otherwise they would start voices again in the next block. Gates
    // close at once, while the kernel restart waits for the next rechne. Pitches stay in place,
    // since a released voice may still need its frequency.
    void allesAus() override
    {
        schlange.leeren();
        anzahlGehalten = 0;
        for (int v = 0; v < kStimmen; ++v) {
            loslassen(v);
            vBend[v] = vBendZiel[v] = 0;
        }
        anzeigeGehalten = 0;
        neustartWunsch = true;
        bendSchritt = false;
    }

    // Fills amplitude and duration in turn for each slot, at most 48 values, and returns how many
    // were written. An odd max cuts the last pair in half.
    int anzeigeDaten(float* aus, int max) const override
    {
        if (aus == nullptr || max <= 0) return 0;
        const int n = max < 48 ? max : 48;
        for (int i = 0; i < n; ++i) aus[i] = anzeigeFeld[i];
        return n;
    }

    // ---- presets and rows
    int anzahlPresets() const override { return fidrin::kAnzahlPresets; }
    const char* presetName(int i) const override
    {
        return (i >= 0 && i < fidrin::kAnzahlPresets) ? fidrin::kPresets[i].name : nullptr;
    }
    const PresetInfo* preset(int i) const override
    {
        return gen::presetSatz(fidrin::kPresets, fidrin::kAnzahlPresets, i);
    }
    void ladePreset(int i) override
    {
        gen::wendePresetAn(fidrin::kParam, fidrin::kAnzahlParam, fidrin::kPresets, fidrin::kAnzahlPresets, i,
                           fidrin::kPresetWerte, speicher);
    }
    int paramIndex(const char* id) const override { return gen::suchParam(fidrin::kParam, fidrin::kAnzahlParam, id); }
    int paramArt(int i) const override { return (i >= 0 && i < fidrin::kAnzahlParam) ? fidrin::kParam[i].art : 0; }
    const char* const* paramEnum(int i) const override
    {
        return (i >= 0 && i < fidrin::kAnzahlParam) ? fidrin::kParam[i].wahl : nullptr;
    }

    // ---- device controls; non-finite values are ignored
    void setzeRad(double w) override
    {
        if (std::isfinite(w)) rad = klemme(w, 0, 1);
    }
    void setzeDruck(double p) override
    {
        if (std::isfinite(p)) druck = klemme(p, 0, 1);
    }
    void setzeBend(double st) override
    {
        if (std::isfinite(st)) bend = klemme(st, -48, 48);
    }
    // Unlike the setters above, a value outside 300 to 600, NaN included, does not keep the old
    // setting but falls back to 440.
    void setzeKammerton(double hz) override { kammerton = (hz >= 300 && hz <= 600) ? hz : 440; }

    // Takes ascending cents whose last entry is the period. An empty list withdraws the key, and
    // so does one with more than 32 steps or a period that is not positive.
    void setzeSkala(int grundton, const float* cents, int n) override
    {
        if (n <= 0 || cents == nullptr) return ungueltig();
        double w[64];
        const int m = n < 64 ? n : 64;
        for (int i = 0; i < m; ++i) {
            w[i] = double(cents[i]);
            if (!std::isfinite(w[i])) return; // a broken list leaves the published key as it was
        }
        const double* wert = w;
        int anzahl = m;
        // A leading 0 is the root itself and is skipped, because step 0 is set separately below.
        // The list 0, 200, 400, 500, 700, 900, 1100, 1200 becomes seven steps with period 1200,
        // and so does the same list without its 0.
        if (n > 1 && w[0] == 0) {
            ++wert;
            anzahl = (n - 1) < 63 ? (n - 1) : 63;
        }
        if (anzahl < 1 || anzahl > 32 || !(wert[anzahl - 1] > 0)) return ungueltig();
        // The count is odd while the fields change and even again afterwards. blockArbeit compares
        // it before and after copying to notice a key that changed in between.
        pubSeq.fetch_add(1);
        pubZahl = anzahl;
        pubPeriode = wert[anzahl - 1];
        pubGrundton = double(grundton);
        pubStufen[0] = 0;
        // Shifted by one, since step 0 is the root. The last list entry is the period and does not
        // appear as a step.
        for (int k = 1; k < kStufen; ++k) pubStufen[k] = k < anzahl ? wert[k - 1] : 0;
        pubGueltig = 1;
        pubSeq.fetch_add(1);
    }

    // One non-finite value discards the whole call, leaving the previous transport in force. The
    // counter goes up last, because blockArbeit looks at the fields only once it has moved.
    void setzeTransport(bool spielt, double tempo, double position, double viertelProTakt) override
    {
        if (!std::isfinite(tempo) || !std::isfinite(position) || !std::isfinite(viertelProTakt)) return;
        pubTempo = tempo;
        pubVpt = viertelProTakt;
        pubPos = position;
        pubSpielt = spielt ? 1 : 0;
        pubTransport.fetch_add(1);
    }

    void anzeige(int& slot, float& amp, float& dauer) const override
    {
        const int32_t c = anzeigeCodeInt;
        slot = c % 32;
        amp = float((c / 32) % 512) / 511.0f * 2.0f - 1.0f;
        dauer = float(c / 16384) / 511.0f * 4.0f;
    }
    int gehalten() const override { return anzeigeGehalten; }

    // ---- single notes
    void bendLaufend(int note, double st) override
    {
        if (!std::isfinite(st)) return;
        st = klemme(st, -96, 96);
        for (int v = 0; v < kStimmen; ++v)
            if (vHoehe[v] == note && vGate[v] > 0) {
                vBendZiel[v] = st;
                bendSchritt = true;
            }
    }
    // Reaches the kernel directly, without a glide. The value holds until the voice is struck
    // again or the device pressure changes, which overwrites it for held notes.
    void druckLaufend(int note, double p) override
    {
        if (!std::isfinite(p)) return;
        p = klemme(p, 0, 1);
        for (int v = 0; v < kStimmen; ++v)
            if (vHoehe[v] == note && vGate[v] > 0 && vDruck[v] != p) {
                vDruck[v] = p;
                kern.druck[v] = p;
            }
    }

    // Reads kernel state by name. Unknown names and indices out of range give NAN, while names for
    // a single value, such as periode, ignore the index.
    double kernWert(const char* name, int i) const override
    {
        if (name == nullptr) return NAN;
        const bool v = i >= 0 && i < kStimmen;
        if (std::strcmp(name, "freq") == 0 && v) return kern.freq[i];
        if (std::strcmp(name, "gate") == 0 && v) return kern.gate[i];
        if (std::strcmp(name, "onset") == 0 && v) return kern.onset[i];
        if (std::strcmp(name, "druck") == 0 && v) return kern.druck[i];
        if (std::strcmp(name, "stufe") == 0 && v) return kern.stimme[i].stufe;
        if (std::strcmp(name, "pegel") == 0 && v) return kern.stimme[i].pegel;
        if (std::strcmp(name, "glide") == 0 && v) return kern.stimme[i].fGlide;
        if (std::strcmp(name, "schritt") == 0 && i >= 0 && i < kStufen) return kern.stufen[i];
        if (std::strcmp(name, "stufen") == 0) return kern.stufenZahl;
        if (std::strcmp(name, "periode") == 0) return kern.periode;
        if (std::strcmp(name, "grundton") == 0) return kern.grundton;
        if (std::strcmp(name, "kammerton") == 0) return kern.kammerton;
        if (std::strcmp(name, "neustart") == 0) return kern.neustart;
        if (std::strcmp(name, "hub") == 0) return kern.hubMul;
        // breakpoint amplitudes of voice 0, layer 0
        if (std::strcmp(name, "amp") == 0 && i >= 0 && i < fdgen::kPunkte) return kern.schicht[0].A[i];
        if (std::strcmp(name, "spielt") == 0) return kern.spielt;
        return NAN;
    }

private:
    // Moves the count by two, so it stays even but still differs for a reader that began copying
    // before.
    void ungueltig()
    {
        pubGueltig = 0;
        pubSeq.fetch_add(2);
    }

    // Adds all pitch parts in semitones and converts them, with 69 as the reference pitch. At
    // reference 440, pitch 57 with octave 1 and no bend gives 57 + 12 - 69 = 0 and so 440; pitch
    // 60 with octave 0 gives about 261.6. Call it after any of these parts changes.
    void stimmen(int v)
    {
        kern.freq[v] = refWirksam * std::exp2((12.0 * oktave + vHoehe[v] + vWert[v] + vBend[v] + bendInKraft - 69) / 12);
    }

    // Does nothing on a closed gate, so vRelease keeps the time of the real release. Choosing a
    // free voice depends on that time.
    void loslassen(int v)
    {
        if (vGate[v] != 0) {
            vGate[v] = 0;
            kern.gate[v] = 0;
            vRelease[v] = zaehler;
        }
    }

    // Brings controls, voice count, key and transport into force for one block. Each part is
    // compared with what is already in force, so voices are retuned and the key is rewritten only
    // on a real change.
    void blockArbeit()
    {
        const bool folgen = iFollow >= 0 && speicher[iFollow] >= 0.5f;
        const double ref = (kammerton >= 300 && kammerton <= 600) ? kammerton : 440;
        const double refW = folgen ? ref : 440;
        const int okt = iOctave >= 0 ? int(std::floor(speicher[iOctave] + 0.5)) : 0;
        int zahl = iVoices >= 0 ? int(std::floor(speicher[iVoices] + 0.5)) : 4;
        zahl = zahl < 1 ? 1 : (zahl > 4 ? 4 : zahl);
        // After a reset no voice has a pitch yet, so there is nothing to retune and the values are
        // simply taken over.
        if (ersterBlock) {
            refWirksam = refW;
            oktave = okt;
            bendInKraft = bend;
            stimmenZahl = zahl;
            folgeInKraft = folgen;
        } else {
            if (refW != refWirksam || okt != oktave || bend != bendInKraft) {
                refWirksam = refW;
                oktave = okt;
                bendInKraft = bend;
                for (int v = 0; v < kStimmen; ++v)
                    if (vHoehe[v] >= 0) stimmen(v);
            }
            if (zahl != stimmenZahl) {
                stimmenZahl = zahl;
                int j = 0;
                // Packs the list in place and keeps its order. Going from 4 voices to 2 forgets
                // the notes on voices 2 and 3 and releases those voices; a later note off for them
                // finds no entry and is ignored.
                for (int i = 0; i < anzahlGehalten; ++i)
                    if (gehaltene[i].stimme < zahl) gehaltene[j++] = gehaltene[i];
                anzahlGehalten = j;
                for (int v = zahl; v < kStimmen; ++v) loslassen(v);
                anzeigeGehalten = anzahlGehalten;
            }
            folgeInKraft = folgen;
        }
        // Compared with the last device pressure, not with the voices, so an unmoved control
        // leaves pressures set by druckLaufend alone. druckInKraft is also the starting pressure
        // of the next struck note.
        if (druck != letzterDruck) {
            druckInKraft = letzterDruck = druck;
            for (int i = 0; i < anzahlGehalten; ++i) {
                const int v = gehaltene[i].stimme;
                if (vDruck[v] != druck) {
                    vDruck[v] = druck;
                    kern.druck[v] = druck;
                }
            }
        }
        kern.rad = rad;
        kern.kammerton = refWirksam;
        // the key
        int zZahl = 12;
        double zPeriode = 1200, zGrund = 0, zStufen[kStufen];
        // Twelve steps of 100 cents with period 1200, used when following is off or no valid key
        // is published.
        for (int k = 0; k < kStufen; ++k) zStufen[k] = k < 12 ? 100.0 * k : 0;
        if (folgen) {
            const uint32_t s1 = pubSeq.load();
            if ((s1 & 1u) == 0 && pubGueltig) {
                const int c = pubZahl;
                const double per = pubPeriode, gr = pubGrundton;
                double st[kStufen];
                for (int k = 0; k < kStufen; ++k) st[k] = pubStufen[k];
                // If the count moved during the copy, the values may belong to two different keys.
                // The key in force then stays for this block and the next block tries again.
                if (c < 1 || c > 32 || pubSeq.load() != s1) {
                    zZahl = kraftZahl;
                    zPeriode = kraftPeriode;
                    zGrund = kraftGrund;
                    for (int k = 0; k < kStufen; ++k) zStufen[k] = kraftStufen[k];
                } else {
                    zZahl = c;
                    zPeriode = per;
                    zGrund = gr;
                    for (int k = 0; k < kStufen; ++k) zStufen[k] = st[k];
                }
            }
        }
        bool anders = ersterBlock || zZahl != kraftZahl || zPeriode != kraftPeriode || zGrund != kraftGrund;
        for (int k = 0; k < kStufen && !anders; ++k) anders = zStufen[k] != kraftStufen[k];
        if (anders) {
            for (int k = 0; k < kStufen; ++k) kern.stufen[k] = k < zZahl ? zStufen[k] : 0;
            kern.stufenZahl = zZahl;
            kern.periode = zPeriode;
            kern.grundton = zGrund;
            kraftZahl = zZahl;
            kraftPeriode = zPeriode;
            kraftGrund = zGrund;
            for (int k = 0; k < kStufen; ++k) kraftStufen[k] = zStufen[k];
        }
        // the transport
        const int32_t t = int32_t(pubTransport.load());
        if (t != transportGesehen) {
            transportGesehen = t;
            ownTempo = pubTempo;
            ownVpt = pubVpt;
            // The position is taken over at a start, or when it is more than 0.02 away, which is
            // 480 samples at tempo 120. Smaller differences are left alone so that the phase does
            // not jitter with every update.
            if (pubSpielt && (!ownSpielt || std::fabs(ownPos - pubPos) > 0.02)) ownPos = pubPos;
            ownSpielt = pubSpielt != 0;
        }
        kern.tempo = ownTempo;
        kern.viertelProTakt = ownVpt;
        kern.spielt = ownSpielt ? 1 : 0;
        ersterBlock = false;
    }

    // Works on every 16th call only. Each step closes 6.45 percent of the remaining distance: from
    // 0 towards 2 the first step gives 0.129, the second about 0.25.
    void bendStufe()
    {
        if (++bendZaehler < 16) return;
        bendZaehler = 0;
        bool offen = false;
        for (int v = 0; v < kStimmen; ++v) {
            if (vBend[v] == vBendZiel[v]) continue;
            // The approach alone would take very long to arrive, so a tiny rest is closed in one
            // step. That lets offen become false and ends the stepping.
            if (std::fabs(vBendZiel[v] - vBend[v]) < 0.0001)
                vBend[v] = vBendZiel[v];
            else
                vBend[v] += (vBendZiel[v] - vBend[v]) * 0.0645;
            if (vHoehe[v] >= 0 && vGate[v] > 0) stimmen(v);
            if (vBend[v] != vBendZiel[v]) offen = true;
        }
        bendSchritt = offen;
    }

    // Moves later entries down instead of swapping in the last one, because the order tells which
    // note is newest. The index must be valid.
    void entferne(int i)
    {
        for (int j = i + 1; j < anzahlGehalten; ++j) gehaltene[j - 1] = gehaltene[j];
        --anzahlGehalten;
    }

    // Strikes a voice anew. The gate carries the loudness: velocity 127 gives 1, velocity 64 about
    // 0.36. The note's own bend is cleared before tuning, so a bend left by the previous note does
    // not carry over.
    void ausloesen(int v, int p, int vel, double x)
    {
        vHoehe[v] = p;
        vWert[v] = x;
        vDruck[v] = druckInKraft;
        kern.druck[v] = druckInKraft;
        vGate[v] = std::pow((vel < 127 ? vel : 127) / 127.0, 1.5);
        // Changes with every strike, so a repeated note differs from the last even when pitch and
        // gate are equal.
        vOnset[v] = std::fmod(vOnset[v] + 1, 1000000.0);
        vBend[v] = vBendZiel[v] = 0;
        stimmen(v);
        kern.gate[v] = vGate[v];
        kern.onset[v] = vOnset[v];
    }

    // Moves voice 0 to another pitch without touching gate or onset. The phrase therefore keeps
    // the loudness of its first note.
    void legato(int p, double x)
    {
        vHoehe[0] = p;
        vWert[0] = x;
        vBend[0] = vBendZiel[0] = 0;
        stimmen(0);
    }

    void ereignis(const Note& e)
    {
        const int p = e.hoehe, c = e.kanal;
        const double x = std::isfinite(e.wert) ? double(e.wert) : 0.0;
        if (e.art == Note::Aus) {
            int i = 0;
            while (i < anzahlGehalten && !(gehaltene[i].hoehe == p && gehaltene[i].kanal == c)) ++i;
            if (i == anzahlGehalten) return;
            const int v = gehaltene[i].stimme;
            entferne(i);
            // With one voice, the newest key still down takes over the pitch, and the gate closes
            // only when no key is left.
            if (stimmenZahl == 1) {
                if (anzahlGehalten == 0)
                    loslassen(0);
                else
                    legato(gehaltene[anzahlGehalten - 1].hoehe, gehaltene[anzahlGehalten - 1].wert);
            } else {
                // Several entries can share voice 0 when they were played with one voice and the
                // count was raised afterwards. The voice is released only with the last of them.
                bool benutzt = false;
                for (int j = 0; j < anzahlGehalten; ++j) benutzt |= gehaltene[j].stimme == v;
                if (!benutzt) loslassen(v);
            }
            anzeigeGehalten = anzahlGehalten;
            return;
        }
        // A strength of 0 still counts as a note here. Raised to 1, it gives a gate above zero,
        // which the tests for a sounding voice need.
        const int vel = e.staerke == 0 ? 1 : e.staerke;
        // Keeps one entry per pitch and channel. Counting down is needed because entferne shifts
        // the later entries.
        for (int i = anzahlGehalten - 1; i >= 0; --i)
            if (gehaltene[i].hoehe == p && gehaltene[i].kanal == c) entferne(i);
        if (stimmenZahl == 1) {
            if (anzahlGehalten == 0) {
                gehaltene[anzahlGehalten++] = Gehalten{p, c, 0, zaehler, x};
                ausloesen(0, p, vel, x);
            } else {
                if (anzahlGehalten < kMaxGehalten) gehaltene[anzahlGehalten++] = Gehalten{p, c, 0, zaehler, x};
                if (vGate[0] > 0)
                    legato(p, x);
                else
                    ausloesen(0, p, vel, x);
            }
        } else {
            int wahl = -1;
            for (int v = 0; v < stimmenZahl; ++v) {
                bool benutzt = false;
                for (int j = 0; j < anzahlGehalten; ++j) benutzt |= gehaltene[j].stimme == v;
                if (benutzt) continue;
                // Among the free voices, the one released longest ago wins, to leave fresh release
                // tails alone. On equal times the lower index stays.
                if (wahl < 0 || vRelease[v] < vRelease[wahl]) wahl = v;
            }
            // With no voice free, the note held longest gives up its voice. Its entry goes as
            // well, so its later note off cannot close the gate of the new note.
            if (wahl < 0) {
                int alt = 0;
                for (int j = 1; j < anzahlGehalten; ++j)
                    if (gehaltene[j].zeit < gehaltene[alt].zeit) alt = j;
                wahl = gehaltene[alt].stimme;
                entferne(alt);
            }
            // The list can be full here of keys gathered during one-voice play, so the bound is
            // still needed.
            if (anzahlGehalten < kMaxGehalten) gehaltene[anzahlGehalten++] = Gehalten{p, c, wahl, zaehler, x};
            ausloesen(wahl, p, vel, x);
        }
        anzeigeGehalten = anzahlGehalten;
    }

    float speicher[fidrin::kAnzahlParam];
    // Stays negative for a row that is not found. blockArbeit then uses 4 voices, octave 0 and no
    // following.
    int iVoices = -1, iOctave = -1, iFollow = -1;
    double rad = 0, druck = 0, bend = 0, kammerton = 440;
    // published key
    std::atomic<uint32_t> pubSeq{0};
    uint8_t pubGueltig = 0;
    int32_t pubZahl = 12;
    double pubPeriode = 1200, pubGrundton = 0;
    double pubStufen[kStufen];
    // key in force
    int32_t kraftZahl = 12;
    // Copy of what the kernel was last given, used to detect changes and as the fallback when a
    // key changes during reading.
    double kraftPeriode = 1200, kraftGrund = 0;
    double kraftStufen[kStufen];
    // published transport
    double pubTempo = 120, pubVpt = 4, pubPos = 0;
    uint8_t pubSpielt = 0;
    std::atomic<uint32_t> pubTransport{0};
    int32_t transportGesehen = 0;
    // transport in force
    double ownPos = 0;
    bool ownSpielt = false;
    double ownTempo = 120, ownVpt = 4;
    Gehalten gehaltene[kMaxGehalten];
    int32_t anzahlGehalten = 0;
    gen::Schlange<512> schlange;
    double vRelease[kStimmen]{}, vGate[kStimmen]{}, vDruck[kStimmen]{}, vOnset[kStimmen]{}, vWert[kStimmen]{};
    int32_t vHoehe[kStimmen]{};
    double vBend[kStimmen]{}, vBendZiel[kStimmen]{};
    bool bendSchritt = false;
    int32_t bendZaehler = 0;
    double druckInKraft = 0, letzterDruck = 0;
    // Samples computed since the last reset, the clock for strike and release times.
    double zaehler = 0;
    double refWirksam = 440, bendInKraft = 0;
    int32_t oktave = 0, stimmenZahl = 4;
    bool folgeInKraft = true, ersterBlock = true, neustartWunsch = false;
    double letzterCode = -1;
    int32_t anzeigeGehalten = 0, anzeigeCodeInt = 0;
    float anzeigeFeld[48]{};
    fdgen::Kern kern;
};

} // namespace

// The class is local to this unit, so callers reach it only through the interface and own the
// returned object.
std::unique_ptr<FidrinInstrument> macheFidrinInstrument() { return std::make_unique<Fidrin>(); }
std::unique_ptr<FidrinInstrument> macheFidrin() { return macheFidrinInstrument(); }

} // namespace qivtarn
