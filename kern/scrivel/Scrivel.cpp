// The Scrivel engine: owns the kernel and the working table, allocates the
// eight voices and hands tables to the audio thread through three published
// buffers, never locking while rendering.
#include "ScrivelInstrument.h"
#include "ScrivelRezepte.h"
#include "gen/ScrivelKern.h"

#include "GenKern.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>
#include "ZahlText.h"

namespace qivtarn {

namespace {

using gen::Auswahl;
using gen::Ganzzahl;
using gen::ParamZeile;
using gen::Stetig;
using scrivel::Tab;

const char* const enum_lmode[] = {"Off", "Fwd", "Pend", nullptr};
const char* const enum_amode[] = {"Harmonic", "Free", nullptr};
const char* const enum_tuning[] = {"Bend", "MTS synth", nullptr};

// This must equal the number of rows in kParam, since it also sizes the werte_ array and bounds
// the index checks of the parameter methods.
constexpr int kAnzahlParam = 40;

// Row order is part of the contract. rechne copies rows 0 to 24 straight into consecutive kernel
// inputs and reads 5, 21 and 25 by number, ladePreset writes its values by row index, and ca0 to
// ca6 must stay adjacent because setzeParam reads them as iCa0_ + k. Moving a row means changing
// those places too.
const ParamZeile kParam[kAnzahlParam] = {
    {{"speed", "Speed", 0.05f, 4, 1, 1, ""}, Stetig, nullptr},
    {{"start", "Start", 0, 1, 0, 1, ""}, Stetig, nullptr},
    {{"lmode", "Loop", 0, 2, 1, 1, ""}, Auswahl, enum_lmode},
    {{"lstart", "Loop Start", 0, 1, 0.35f, 1, ""}, Stetig, nullptr},
    {{"lend", "Loop End", 0, 1, 0.65f, 1, ""}, Stetig, nullptr},
    {{"blend", "Blend A-B", 0, 1, 0, 1, ""}, Stetig, nullptr},
    {{"veldual", "Vel > B", -1, 1, 0, 1, ""}, Stetig, nullptr},
    {{"harm", "Harmonic", -1, 1, 0, 1, ""}, Stetig, nullptr},
    {{"beat", "Beating", 0, 50, 0, 1, ""}, Stetig, nullptr},
    {{"tilt", "Tilt", -12, 12, 0, 1, "dB"}, Stetig, nullptr},
    {{"parts", "Cells", 1, 32, 32, 1, ""}, Ganzzahl, nullptr},
    {{"spread", "Spread", 0, 1, 0.3f, 1, ""}, Stetig, nullptr},
    {{"vrate", "Vibrato Rate", 0.05f, 12, 5, 1, "Hz"}, Stetig, nullptr},
    {{"vdepth", "Vibrato Depth", 0, 100, 0, 1, ""}, Stetig, nullptr},
    {{"srate", "Scan Rate", 0.01f, 10, 0.2f, 1, "Hz"}, Stetig, nullptr},
    {{"sdepth", "Scan Depth", 0, 0.5f, 0, 1, ""}, Stetig, nullptr},
    {{"cutoff", "Cutoff", 20, 20000, 20000, 1, "Hz"}, Stetig, nullptr},
    {{"reso", "Resonance", 0, 1, 0, 1, ""}, Stetig, nullptr},
    {{"aatk", "Attack", 0, 5000, 2, 1, "ms"}, Stetig, nullptr},
    {{"adec", "Decay", 1, 10000, 300, 1, "ms"}, Stetig, nullptr},
    {{"asus", "Sustain", 0, 1, 1, 1, ""}, Stetig, nullptr},
    {{"arel", "Release", 1, 10000, 400, 1, "ms"}, Stetig, nullptr},
    {{"velsens", "Velocity", 0, 1, 0.7f, 1, ""}, Stetig, nullptr},
    {{"glide", "Glide", 0, 2000, 0, 1, "ms"}, Stetig, nullptr},
    {{"gain", "Gain", -36, 12, 0, 1, "dB"}, Stetig, nullptr},
    {{"octave", "Octave", -3, 3, 0, 1, ""}, Ganzzahl, nullptr},
    {{"werk", "Factory Sound", 0, 74, 0, 1, ""}, Ganzzahl, nullptr},
    {{"amode", "Analysis", 0, 1, 0, 1, ""}, Auswahl, enum_amode},
    {{"ahop", "Frame", 5, 40, 10, 1, "ms"}, Stetig, nullptr},
    {{"tuning", "Tuning", 0, 1, 0, 1, ""}, Auswahl, enum_tuning},
    {{"cmd", "Command", 0, 255, 0, 1, ""}, Ganzzahl, nullptr},
    {{"ca0", "Command Arg 0", -1000000, 1000000, 0, 1, ""}, Stetig, nullptr},
    {{"ca1", "Command Arg 1", -1000000, 1000000, 0, 1, ""}, Stetig, nullptr},
    {{"ca2", "Command Arg 2", -1000000, 1000000, 0, 1, ""}, Stetig, nullptr},
    {{"ca3", "Command Arg 3", -1000000, 1000000, 0, 1, ""}, Stetig, nullptr},
    {{"ca4", "Command Arg 4", -1000000, 1000000, 0, 1, ""}, Stetig, nullptr},
    {{"ca5", "Command Arg 5", -1000000, 1000000, 0, 1, ""}, Stetig, nullptr},
    {{"ca6", "Command Arg 6", -1000000, 1000000, 0, 1, ""}, Stetig, nullptr},
    {{"cseq", "Command Sequence", 0, 16777215, 0, 1, ""}, Ganzzahl, nullptr},
    {{"kammerton", "Concert Pitch", 300, 600, 440, 1, "Hz"}, Stetig, nullptr},
};

constexpr int kPufferFloats = svgen::kPufferFloats;
// Start of the 32 cell gains in a published buffer, behind the frame rows. With 512 frames per
// table the rows end at 2 * 512 * 64 = 65536, so changing the frame capacity or row width moves
// this as well.
constexpr int kGainOffset = 65536;
// One dirty bit per display row, numbered table * 64 + quantity * 32 + cell, where quantity 0 is
// amplitude and 1 is ratio. Table 1, ratio, cell 5 is row 64 + 32 + 5 = 101.
constexpr int kZeilenBits = 128;

struct Snap {
    Tab tab;
};

// What the audio thread remembers of a voice. A note of -1 marks a slot that holds nothing; start
// and loslassen are times on uhr_, counted in samples. After a note-off the note number stays, so
// a voice in its release can still be found, retuned or struck again.
struct Slot {
    int note = -1;
    bool gehalten = false;
    double start = 0, loslassen = 0;
    double versatz = 0;
    double trigger = 0;
};

class Scrivel final : public ScrivelInstrument {
public:
    Scrivel()
    {
        // 1.-4.
        for (int i = 0; i < kAnzahlParam; ++i) werte_[i].store(kParam[i].kopf.start, std::memory_order_relaxed);
        // Neither this array nor werte_ has an initialiser in the class, and before C++20 a
        // default-constructed atomic holds no defined value, so both are filled here before
        // anything reads them.
        for (auto& a : anzeigeKopie_) a.store(0, std::memory_order_relaxed);
        kern_ = std::make_unique<svgen::Kern>();
        tab_ = std::make_unique<Tab>();
        std::memset(tab_.get(), 0, sizeof(Tab));
        for (int k = 0; k < 3; ++k) {
            puffer_[k].assign(kPufferFloats, 0.0f);
            pufferFrames_[k] = 1;
            pufferHop_[k] = 10;
        }
        // 5.
        iWerk_ = paramIndex("werk");
        iCmd_ = paramIndex("cmd");
        iCa0_ = paramIndex("ca0");
        iCseq_ = paramIndex("cseq");
        iKammer_ = paramIndex("kammerton");
        // 6. factory sound 0 is playable at once
        {
            std::lock_guard<std::mutex> l(sperre_);
            presetBauen(0);
            veroeffentlichen();
        }
        // 7.
        vorbereiten(0);
    }

    const char* name() const override { return "Qiv Scrivel"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return (i >= 0 && i < kAnzahlParam) ? &kParam[i].kopf : nullptr;
    }

    // Resets the playing state and leaves parameters and tables alone. The clock returns to 0, so
    // the slots have to be cleared with it: their times would otherwise lie in the future. The
    // argument is ignored; the engine counts 48 samples per millisecond throughout.
    void vorbereiten(int) override
    {
        kern_->zuruecksetzen();
        schlange_.leeren();
        ersterBlock_ = true;
        resetFaellig_ = false;
        for (Slot& s : slots_) s = Slot{};
        uhr_ = 0;
        spitze_ = 0;
        // Taking over the present count means that a panic raised before this point does not
        // trigger another reset in the first block.
        panikGesehen_ = panik_.load();
        kopfAnzeige_.store(0, std::memory_order_relaxed);
        stimmenAnzeige_.store(0, std::memory_order_relaxed);
        meter_.store(0, std::memory_order_relaxed);
    }

    // Stores the clamped value, and for three rows does more: kammerton retunes, werk rebuilds the
    // table, and cseq runs a command. To send a command, write cmd and ca0 to ca6 first and cseq
    // last, as the write to cseq is what reads the others. The werk and cseq paths take the table
    // lock and may therefore wait.
    void setzeParam(int i, float x) override
    {
        // A NaN would become an undefined table or cell number in a command
        // and a NaN pitch in a voice.
        if (i < 0 || i >= kAnzahlParam || !std::isfinite(x)) return;
        const float v = gen::klemmeZeile(kParam[i], x);
        werte_[i].store(v, std::memory_order_relaxed);
        if (i == iKammer_) {
            a4_.store(double(v), std::memory_order_relaxed);
        } else if (i == iWerk_) {
            int k = int(std::floor(double(v) + 0.5));
            k = k < 0 ? 0 : (k >= scrivel::kPresets ? scrivel::kPresets - 1 : k);
            std::lock_guard<std::mutex> l(sperre_);
            presetBauen(k);
            veroeffentlichen();
        } else if (i == iCseq_) {
            const int c = int(std::floor(double(wert(iCmd_)) + 0.5));
            const int s = int(std::floor(double(v) + 0.5));
            // Command 0 and sequence 0 do nothing, and a repeat of the last acknowledged number is
            // dropped. After 7 has been handled, writing 7 again has no effect while 8 runs the
            // command.
            if (c == 0 || s == 0 || unsigned(s) == quittung_.load(std::memory_order_relaxed)) return;
            double args[7];
            for (int k = 0; k < 7; ++k) args[k] = double(wert(iCa0_ + k));
            std::lock_guard<std::mutex> l(sperre_);
            befehl(c, args);
            // Stored after the command has run, so a caller that sees its number knows the tables
            // are up to date. It is also stored when befehl turned the arguments down, so it means
            // handled, not accepted.
            quittung_.store(unsigned(s), std::memory_order_relaxed);
        }
    }

    void note(const Note& n, int versatz) override { schlange_.einreihen(n, versatz); }

    // Renders n samples without taking the table lock. Values that hold for the block (buffer,
    // parameters, tuning, release time) are fetched first, then come retuning and panic, then the
    // sample loop with its events, and last the display values.
    void rechne(float* L, float* R, int n) override
    {
        gen::FtzSchutz ftz;
        // Claim a buffer: mark it, then make sure it is still the current one.
        int i;
        // A writer may publish between the load and the claim and then reuse the buffer just read.
        // If 1 was loaded but 2 is current by the time of the check, the loop claims 2 instead.
        // The default sequentially consistent order matters here, because the claim must be
        // visible before the second load.
        do {
            i = aktuell_.load();
            inBenutzung_.exchange(i);
        } while (aktuell_.load() != i);

        svgen::Kern& k = *kern_;
        k.setzePuffer(puffer_[i].data());
        k.setzeAnzeige(kernAnzeige_);
        // Frame count and hop belong to the claimed buffer. Taking them from frames_ and hop_
        // instead could pair an old table with a new length, and would read fields that the lock
        // protects.
        k.w[svgen::E_FRAMES] = pufferFrames_[i];
        k.w[svgen::E_HOP] = pufferHop_[i];
        for (int p = 0; p <= 24; ++p) k.w[svgen::E_SPEED + p] = double(wert(p));
        // This follows the copy loop so that the modulated value is the one that stands. A blend
        // of 0.8 with a modulation of 0.5 is held at 1.
        const double blend = double(wert(5)) + mod_.load(std::memory_order_relaxed);
        k.w[svgen::E_BLEND] = blend < 0 ? 0 : (blend > 1 ? 1 : blend);

        double a4 = a4_.load(std::memory_order_relaxed);
        // Written as a negated range test so that a NaN, which fails both comparisons, also ends
        // up at 440.
        if (!(a4 >= 300 && a4 <= 600)) a4 = 440;
        const int okt = int(std::floor(double(wert(25)) + 0.5));
        relMs_ = double(wert(21));

        // The first block after vorbereiten just notes the tuning, since there are no voices yet
        // to retune.
        if (ersterBlock_) {
            a4Alt_ = a4;
            oktAlt_ = okt;
            ersterBlock_ = false;
        } else if (a4 != a4Alt_ || okt != oktAlt_) {
            // Both values must be replaced before the loop, because frequenz computes from a4Alt_
            // and oktAlt_ and not from the parameters.
            a4Alt_ = a4;
            oktAlt_ = okt;
            for (int v = 0; v < 8; ++v) {
                const Slot& s = slots_[v];
                // Voices still in their release are retuned along with the held ones. The release
                // time in samples is milliseconds times 48, so 400 ms gives 19200.
                if (s.note >= 0 && (s.gehalten || uhr_ - s.loslassen < relMs_ * 48))
                    k.anVersatz(svgen::kVf[v]) = frequenz(s.note + s.versatz);
            }
        }

        // A counter instead of a flag: the audio thread compares it with the last value seen and
        // never has to clear it, so a request arriving during a block is picked up by the next
        // one. Several requests between two blocks lead to one reset.
        const int p = panik_.load();
        if (p != panikGesehen_) {
            panikGesehen_ = p;
            for (Slot& s : slots_) {
                s.note = -1;
                s.gehalten = false;
            }
            resetFaellig_ = true;
        }

        double aus[4] = {0, 0, 0, 0};
        float spitzeBlock = 0;
        auto ereignisF = [this](const Note& e) { ereignis(e); };
        for (int s = 0; s < n; ++s) {
            // Events due at sample s are applied before the tick that renders s, which keeps note
            // timing exact to the sample.
            schlange_.faellige(s, ereignisF);
            // The reset input is high for a single tick; clearing the flag right after keeps the
            // kernel from being reset on the following samples.
            k.w[svgen::E_RESET] = resetFaellig_ ? 1 : 0;
            resetFaellig_ = false;
            k.tick(aus);
            L[s] = float(aus[0]);
            R[s] = float(aus[1]);
            uhr_ += 1;
            const float a = std::fabs(L[s]) > std::fabs(R[s]) ? std::fabs(L[s]) : std::fabs(R[s]);
            if (a > spitzeBlock) spitzeBlock = a;
        }
        // What is handed over here comes after the last tick, so it is first heard in the next
        // block.
        schlange_.rest(ereignisF);

        // The meter falls by a tenth per block, not per unit of time: a peak of 0.5 followed by
        // silence shows 0.45, then 0.405. Shorter blocks make it fall faster.
        spitze_ = std::fmax(spitze_ * 0.9f, spitzeBlock);
        kopfAnzeige_.store(n > 0 ? float(aus[2]) : 0.0f, std::memory_order_relaxed);
        stimmenAnzeige_.store(n > 0 ? float(aus[3]) : 0.0f, std::memory_order_relaxed);
        meter_.store(std::fmin(spitze_, 1.0f), std::memory_order_relaxed);
        // The kernel writes into the plain array kernAnzeige_ while rendering. Copying it into
        // atomics lets anzeigeDaten read from another thread without a data race.
        for (int c = 0; c < 36; ++c) anzeigeKopie_[c].store(kernAnzeige_[c], std::memory_order_relaxed);
    }

    // Changes the queue and slots directly, so it must not run at the same time as rechne. From
    // another thread use panik(), which merely raises the counter.
    void allesAus() override
    {
        schlange_.leeren();
        for (Slot& s : slots_) {
            s.note = -1;
            s.gehalten = false;
        }
        resetFaellig_ = true;
    }

    // Fills 80 header floats followed by up to six table rows of 65 floats, at most 80 + 6 * 65 =
    // 470, and returns how many floats are valid, or 0 for a null target or less than 80 of room.
    // Although const, it uses up dirty bits, so it suits a single reader: two would each miss the
    // rows the other one took.
    int anzeigeDaten(float* aus, int kap) const override
    {
        if (aus == nullptr || kap < 80) return 0;
        std::memset(aus, 0, sizeof(float) * 80);
        aus[0] = kopfAnzeige_.load(std::memory_order_relaxed);
        aus[1] = stimmenAnzeige_.load(std::memory_order_relaxed);
        aus[2] = meter_.load(std::memory_order_relaxed);
        aus[3] = float(quittung_.load(std::memory_order_relaxed));
        aus[8] = float(a4_.load(std::memory_order_relaxed));
        aus[12] = anzeigeKopie_[34].load(std::memory_order_relaxed);
        aus[13] = anzeigeKopie_[35].load(std::memory_order_relaxed);
        for (int c = 0; c < 32; ++c) aus[16 + c] = anzeigeKopie_[c].load(std::memory_order_relaxed);
        // The display does not wait for an edit in progress. Without the lock it returns the
        // header alone, with a row count of 0 and the table fields left at 0; the dirty bits stay
        // set for a later call.
        std::unique_lock<std::mutex> l(sperre_, std::try_to_lock);
        if (!l.owns_lock()) {
            aus[15] = 0;
            return 80;
        }
        aus[4] = float(frames_);
        aus[5] = float(hop_);
        aus[6] = float(referenz_);
        aus[7] = float(beispiel_);
        aus[9] = editiert_ ? 1.0f : 0.0f;
        aus[14] = float(zaehlerVeroeff_);
        for (int c = 0; c < 32; ++c) aus[48 + c] = tab_->gain[c];
        int zeilen = 0;
        int geschrieben = 80;
        // Six rows a call keep one transfer small. After a change of the whole table the 128 rows
        // need 22 calls, given room for six in each.
        for (int b = 0; b < kZeilenBits && zeilen < 6; ++b) {
            if (!schmutzig(b)) continue;
            if (geschrieben + 65 <= kap) {
                zeileKodieren(b, aus + geschrieben);
                geschrieben += 65;
                ++zeilen;
            }
            schmutz_[b >> 6] &= ~(uint64_t(1) << (b & 63));
        }
        // When nothing has changed, one row is sent in turn anyway, so a display that lost or
        // never received a row is complete again after 128 such calls.
        if (zeilen == 0 && geschrieben + 65 <= kap) {
            zeileKodieren(rundlauf_, aus + geschrieben);
            geschrieben += 65;
            zeilen = 1;
            rundlauf_ = (rundlauf_ + 1) % kZeilenBits;
        }
        aus[15] = float(zeilen);
        return 80 + 65 * zeilen;
    }

    int anzahlPresets() const override { return scrivel::kPresets; }
    const char* presetName(int i) const override
    {
        return (i >= 0 && i < scrivel::kPresets) ? scrivel::kPresetZeilen[i].name : "";
    }
    const PresetInfo* preset(int i) const override
    {
        return (i >= 0 && i < scrivel::kPresets) ? &scrivel::kPresetInfo[i] : nullptr;
    }
    void ladePreset(int k) override
    {
        if (k < 0 || k >= scrivel::kPresets) return;
        // Going through setzeParam clamps the values and lets rows with an action take effect just
        // as if they had been set one by one. That method takes the lock itself, so it must not be
        // held here.
        for (int i = 0; i < scrivel::kPresetWerte; ++i) setzeParam(i, scrivel::kPresetZeilen[k].werte[i]);
    }
    int paramIndex(const char* id) const override { return gen::suchParam(kParam, kAnzahlParam, id); }
    int paramArt(int i) const override { return (i >= 0 && i < kAnzahlParam) ? kParam[i].art : 0; }
    const char* const* paramEnum(int i) const override
    {
        return (i >= 0 && i < kAnzahlParam) ? kParam[i].wahl : nullptr;
    }
    void setzeKammerton(double hz) override
    {
        // A value out of range becomes 440 here, whereas setzeParam clamps it to the nearest
        // limit: 700 gives 440 by this way and 600 by the other.
        const double a = (hz >= 300 && hz <= 600) ? hz : 440.0;
        a4_.store(a, std::memory_order_relaxed);
        if (iKammer_ >= 0) werte_[iKammer_].store(float(a), std::memory_order_relaxed);
    }
    void setzeMod(double x) override
    {
        // A NaN fails x > 0 and so counts as no modulation.
        mod_.store(x > 0 ? (x < 1 ? x : 1.0) : 0.0, std::memory_order_relaxed);
    }
    void panik() override { panik_.fetch_add(1); }

    // Reads the published copy, not the working table. The lock keeps writers out, so the buffer,
    // its frame count and its hop belong together. A target, if given, needs room for
    // kPufferFloats floats; with null the caller gets frames and hop alone.
    void tabellenLesen(float* ziel, int& frames, float& hop) override
    {
        std::lock_guard<std::mutex> l(sperre_);
        const int c = aktuell_.load();
        if (ziel != nullptr) std::memcpy(ziel, puffer_[c].data(), sizeof(float) * kPufferFloats);
        frames = pufferFrames_[c];
        hop = pufferHop_[c];
    }

    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    bool leseParam(int i, float& w) const override
    {
        if (i < 0 || i >= kAnzahlParam) return false;
        w = wert(i);
        return true;
    }
    // Hands the lock itself to the caller. While it is held, edits and state calls from other
    // threads wait, but rendering goes on. The mutex is not recursive, so the holder must not call
    // methods that lock it, such as tabelleSetzen or zustand.
    std::unique_lock<std::mutex> tabellenSperreHalten() override { return std::unique_lock<std::mutex>(sperre_); }

    // Loads one analysed sound into both tables, so blending between them makes no difference
    // until one is edited. The input has 32 cells per frame, frame after frame; frames beyond the
    // capacity are cut off. The cell gains stay as they are.
    void tabelleSetzen(const float* amp, const float* ratio, int frames, double hopMs) override
    {
        if (amp == nullptr || ratio == nullptr || frames < 1) return;
        std::lock_guard<std::mutex> l(sperre_);
        snap();
        frames_ = frames < scrivel::kFrames ? frames : scrivel::kFrames;
        hop_ = hopMs;
        for (int w = 0; w < 2; ++w)
            for (int r = 0; r < scrivel::kFrames; ++r)
                for (int c = 0; c < 32; ++c) {
                    if (r < frames_) {
                        tab_->amp[w][r][c] = klemmeF(amp[r * 32 + c], 0, 1);
                        tab_->ratio[w][r][c] = klemmeF(ratio[r * 32 + c], 0, 64);
                    } else {
                        // Frames past the end get the same neutral content as neutral() writes:
                        // silent, with cell c at harmonic c + 1.
                        tab_->amp[w][r][c] = 0;
                        tab_->ratio[w][r][c] = float(c + 1);
                    }
                }
        alleSchmutzig();
        editiert_ = true;
        veroeffentlichen();
    }

    unsigned befehlsQuittung() const override { return quittung_.load(std::memory_order_relaxed); }

private:
    static float klemmeF(float x, float lo, float hi)
    {
        if (!(x >= lo)) return lo; // NaN too
        return x > hi ? hi : x;
    }
    float wert(int i) const { return werte_[i].load(std::memory_order_relaxed); }

    // Equal temperament around note 69, with fractions of a semitone allowed. At 440 Hz and octave
    // 0, note 69 gives 440 Hz and note 60 about 261.63 Hz; octave 1 doubles both. It uses the
    // tuning noted for the current block, so all voices started in it agree.
    double frequenz(double halbtoene) const
    {
        return a4Alt_ * std::exp2((12.0 * oktAlt_ + halbtoene - 69) / 12);
    }

    // Applies one note event to the slots and the kernel inputs. A note-off sets the velocity
    // input to 0 and notes the time, while the slot keeps its pitch. A note-on looks for a slot in
    // this order: same pitch still sounding, first slot not sounding, voice released longest ago,
    // held voice started longest ago.
    void ereignis(const Note& e)
    {
        auto& k = *kern_;
        const int p = e.hoehe;
        if (e.art == Note::Aus) {
            for (int v = 0; v < 8; ++v) {
                Slot& s = slots_[v];
                if (s.gehalten && s.note == p) {
                    s.gehalten = false;
                    s.loslassen = uhr_;
                    k.anVersatz(svgen::kVv[v]) = 0;
                }
            }
            return;
        }
        // A velocity input of 0 means released, so a note-on of strength 0 is raised to 1 to
        // remain a note-on.
        const int vel = e.staerke == 0 ? 1 : e.staerke;
        const double f = std::isfinite(e.wert) ? double(e.wert) : 0.0;
        // Whether a voice still sounds is judged from the release parameter and the clock, not
        // from the kernel's level. A longer release setting can thus make a slot count as sounding
        // again.
        auto klingt = [this](const Slot& s) { return s.gehalten || uhr_ - s.loslassen < relMs_ * 48; };
        int wahl = -1;
        // Striking a sounding pitch again reuses its slot, so one repeated note does not take up
        // several of the eight voices.
        for (int v = 0; v < 8 && wahl < 0; ++v)
            if (slots_[v].note == p && klingt(slots_[v])) wahl = v;
        for (int v = 0; v < 8 && wahl < 0; ++v)
            if (slots_[v].note < 0 || !klingt(slots_[v])) wahl = v;
        if (wahl < 0) {
            // Reached when all eight slots sound. Released voices go first, as they are already
            // fading; a held one is taken only if none has been released.
            for (int v = 0; v < 8; ++v)
                if (!slots_[v].gehalten && (wahl < 0 || slots_[v].loslassen < slots_[wahl].loslassen)) wahl = v;
            if (wahl < 0) {
                wahl = 0;
                for (int v = 1; v < 8; ++v)
                    if (slots_[v].start < slots_[wahl].start) wahl = v;
            }
        }
        Slot& s = slots_[wahl];
        s.note = p;
        s.gehalten = true;
        s.start = uhr_;
        s.versatz = f;
        s.trigger += 1;
        k.anVersatz(svgen::kVf[wahl]) = frequenz(p + f);
        // Maps 1 to 127 onto 1/127 to 1, so strength 100 gives about 0.787. Larger values are held
        // at 127.
        k.anVersatz(svgen::kVv[wahl]) = double(vel < 127 ? vel : 127) / 127;
        // The count differs from the slot's previous one, which tells a new strike from a held
        // note even when pitch and velocity are the same.
        k.anVersatz(svgen::kVt[wahl]) = s.trigger;
    }

    // --- table side; the caller holds the table lock

    void presetBauen(int k)
    {
        int fr = 1;
        double hop = 10;
        scrivel::presetBasis(k, *tab_, fr, hop);
        frames_ = fr < 1 ? 1 : (fr > scrivel::kFrames ? scrivel::kFrames : fr);
        hop_ = hop;
        referenz_ = 261.63;
        alleSchmutzig();
        editiert_ = false;
        // The snapshots belong to the sound being replaced, so undo cannot lead back across a
        // change of factory sound. Publishing is left to the caller, who may still want to alter
        // the table, as setzeZustand does.
        undo_.clear();
        werkIndex_ = k;
    }

    // Copies the working table into a buffer that is neither current nor claimed by the audio
    // thread. These rule out at most two of the three, so the search ends by index 2: current 1
    // and claimed 0 give 2. The table lock must be held, or two writers could choose the same
    // buffer.
    void veroeffentlichen()
    {
        const int c = aktuell_.load(), u = inBenutzung_.load();
        int k = 0;
        while (k == c || k == u) ++k;
        float* z = puffer_[k].data();
        for (int w = 0; w < 2; ++w)
            for (int r = 0; r < scrivel::kFrames; ++r) {
                // Each row holds 32 amplitudes followed by 32 ratios; table 1 starts after the
                // last row of table 0.
                float* zeile = z + (w * scrivel::kFrames + r) * 64;
                std::memcpy(zeile, tab_->amp[w][r], sizeof(float) * 32);
                std::memcpy(zeile + 32, tab_->ratio[w][r], sizeof(float) * 32);
            }
        std::memcpy(z + kGainOffset, tab_->gain, sizeof(float) * 32);
        pufferFrames_[k] = frames_;
        pufferHop_[k] = float(hop_);
        ++zaehlerVeroeff_;
        // This must stay the last step: once the index is swapped, the audio thread may read the
        // buffer, so its contents, length and hop have to be complete.
        aktuell_.exchange(k);
    }

    // Keeps at most 12 copies and drops the oldest. It has to be called before the change that it
    // should make reversible.
    void snap()
    {
        auto s = std::make_unique<Snap>();
        s->tab = *tab_;
        undo_.push_back(std::move(s));
        while (undo_.size() > 12) undo_.pop_front();
    }

    void befehl(int befehl, const double* a);
    void zelleWerte(int tab, int groesse, int zelle, int modus, int von, int bis);
    void neutral(int tab, int r)
    {
        for (int c = 0; c < 32; ++c) {
            tab_->amp[tab][r][c] = 0;
            tab_->ratio[tab][r][c] = float(c + 1);
        }
    }
    // Address of one value: groesse 0 selects amplitude, anything else ratio. Nothing is checked
    // here, so callers must have brought cell and frame into range.
    float* spurWert(int tab, int groesse, int zelle, int f) const
    {
        return groesse ? &tab_->ratio[tab][f][zelle] : &tab_->amp[tab][f][zelle];
    }
    void markiere(int id) { schmutz_[(id >> 6) & 1] |= uint64_t(1) << (id & 63); }
    // Closes every table edit. The flag makes zustand write the table out; without publishing, the
    // edit would be stored but not heard.
    void geaendert()
    {
        editiert_ = true;
        veroeffentlichen();
    }

    void alleSchmutzig()
    {
        schmutz_[0] = schmutz_[1] = ~uint64_t(0);
        rundlauf_ = 0;
    }
    bool schmutzig(int b) const { return (schmutz_[b >> 6] >> (b & 63)) & 1; }

    // Packs one row into its number plus 64 floats, each carrying two of 128 points as 12-bit
    // codes. The largest pair, 4095 * 4096 + 4095 = 16777215, is still an integer that a float
    // holds exactly. The reader splits it by dividing by 4096.
    void zeileKodieren(int a, float* o) const
    {
        const int w = (a >> 6) & 1, q = (a >> 5) & 1, c = a & 31;
        const int F = frames_;
        const double skala = q ? 64.0 : 1.0;
        o[0] = float(a);
        auto punkt = [&](int p) -> double {
            if (q == 0) {
                // An amplitude point shows the loudest of the frames it covers, so a short peak
                // does not vanish from the display. With 512 frames, point 3 covers frames 12 to
                // 15. With fewer frames than points, neighbouring points show the same frame.
                const int f0 = int(std::floor(double(p) * F / 128));
                int f1 = int(std::ceil(double(p + 1) * F / 128));
                if (f1 < f0 + 1) f1 = f0 + 1;
                if (f1 > F) f1 = F;
                double m = 0;
                for (int f = f0; f < f1; ++f) m = std::fmax(m, double(tab_->amp[w][f][c]));
                return m;
            }
            // Ratios are taken from the frame in the middle of the point, as a maximum would
            // distort a pitch curve. With 512 frames, point 3 reads frame 14.
            int f = int(std::floor((p + 0.5) * F / 128));
            if (f > F - 1) f = F - 1;
            return double(tab_->ratio[w][f][c]);
        };
        auto code = [&](double v) {
            double x = v / skala;
            x = x < 0 ? 0 : (x > 1 ? 1 : x);
            // Rounds to the nearest of 4096 steps. For ratios a step is 64 / 4095, so ratio 1
            // becomes code 64.
            return int(std::floor(x * 4095 + 0.5));
        };
        for (int m = 0; m < 64; ++m) o[1 + m] = float(code(punkt(2 * m)) * 4096 + code(punkt(2 * m + 1)));
    }

    // parameters and values shared between threads
    std::atomic<float> werte_[kAnzahlParam];
    int iWerk_ = -1, iCmd_ = -1, iCa0_ = -1, iCseq_ = -1, iKammer_ = -1;
    std::atomic<double> a4_{440};
    std::atomic<double> mod_{0};
    std::atomic<unsigned> quittung_{0};

    // table side, under the lock
    mutable std::mutex sperre_;
    std::unique_ptr<svgen::Kern> kern_;
    std::unique_ptr<Tab> tab_;
    std::deque<std::unique_ptr<Snap>> undo_;
    // Mutable because the const anzeigeDaten clears bits as it sends rows. Word 0 covers table 0,
    // word 1 table 1.
    mutable uint64_t schmutz_[2] = {0, 0};
    mutable int rundlauf_ = 0;
    int frames_ = 1;
    double hop_ = 10;
    double referenz_ = 261.63;
    int beispiel_ = -1;
    int werkIndex_ = 0;
    bool editiert_ = false;
    unsigned zaehlerVeroeff_ = 0;

    // published buffers
    std::vector<float> puffer_[3];
    // Index of the buffer to render from. Writers swap it under the lock; together with
    // inBenutzung_, which the audio thread sets, it tells them which buffers to leave alone.
    std::atomic<int> aktuell_{0};
    std::atomic<int> inBenutzung_{0};
    int pufferFrames_[3] = {1, 1, 1};
    float pufferHop_[3] = {10, 10, 10};

    // audio side
    gen::Schlange<512> schlange_;
    Slot slots_[8];
    // Samples rendered since vorbereiten. As a double it counts exactly up to 2^53.
    double uhr_ = 0;
    double a4Alt_ = 440, relMs_ = 400;
    int oktAlt_ = 0;
    bool ersterBlock_ = true, resetFaellig_ = false;
    std::atomic<int> panik_{0};
    int panikGesehen_ = 0;
    float kernAnzeige_[36] = {};
    float spitze_ = 0;
    std::atomic<float> kopfAnzeige_{0}, stimmenAnzeige_{0}, meter_{0};
    std::atomic<float> anzeigeKopie_[36];
};

// round(a) = floor(a + 0.5), kept inside int; false for a non-finite value.
bool runde(double a, int& aus)
{
    if (!std::isfinite(a)) return false;
    const double r = std::floor(a + 0.5);
    aus = r < -1e9 ? -1000000000 : (r > 1e9 ? 1000000000 : int(r));
    return true;
}

int rundeOder0(double a)
{
    int r = 0;
    return runde(a, r) ? r : 0;
}

// Amplitudes and gains run from 0 to 1, ratios from 0 to 64. A NaN passes both comparisons
// unchanged, so callers have to sort it out beforehand.
double klemmeGroesse(double v, int groesse)
{
    const double hi = groesse ? 64.0 : 1.0;
    return v < 0 ? 0 : (v > hi ? hi : v);
}

// Runs one numbered table command; the caller holds the lock. Arguments arrive as raw doubles and
// are rounded and checked in each case, and unknown numbers are ignored.
void Scrivel::befehl(int nr, const double* a)
{
    const int F = frames_;
    auto tabelle = [](double x) { return rundeOder0(x) != 0 ? 1 : 0; };
    switch (nr) {
    // Draws a straight line through one cell's curve, from frame a[3] with value a[5] to frame
    // a[4] with value a[6]. It takes no snapshot, so a stroke made of many such commands can be a
    // single undo step if command 5 is sent first.
    case 1: {
        int x0 = 0, x1 = 0;
        const int c = rundeOder0(a[2]);
        if (!runde(a[3], x0) || !runde(a[4], x1) || !std::isfinite(a[5]) || !std::isfinite(a[6]) || c < 0 || c > 31)
            return;
        const int t = tabelle(a[0]), q = tabelle(a[1]);
        int lo = x0, hi = x1;
        double vlo = a[5], vhi = a[6];
        // The values change places together with the frames, so each end keeps its own value when
        // the line is drawn backwards.
        if (x0 > x1) {
            lo = x1;
            hi = x0;
            vlo = a[6];
            vhi = a[5];
        }
        lo = lo < 0 ? 0 : (lo > F - 1 ? F - 1 : lo);
        hi = hi < 0 ? 0 : (hi > F - 1 ? F - 1 : hi);
        // Frames 10 to 14 with values 0 to 1 put 0.5 at frame 12. A line of one frame is kept
        // apart because hi - lo would be a division by zero.
        if (hi > lo) {
            for (int f = lo; f <= hi; ++f)
                *spurWert(t, q, c, f) = float(klemmeGroesse(vlo + double(f - lo) / (hi - lo) * (vhi - vlo), q));
        } else {
            *spurWert(t, q, c, lo) = float(klemmeGroesse(vhi, q));
        }
        markiere(t * 64 + q * 32 + c);
        geaendert();
        return;
    }
    case 2: {
        const int c = rundeOder0(a[0]);
        if (c > 31) return;
        if (c >= 0) {
            if (!std::isfinite(a[1])) return;
            tab_->gain[c] = float(klemmeGroesse(a[1], 0));
        } else {
            const int p = rundeOder0(a[2]);
            // A negative cell number sets a pattern: 0 turns all cells on, 2 the even indices, 3
            // the odd ones, and other values turn all off. No row is marked, as the gains travel
            // in the display header.
            for (int k = 0; k < 32; ++k) {
                const bool an = (k % 2 == 0) ? (p == 0 || p == 2) : (p == 0 || p == 3);
                tab_->gain[k] = an ? 1.0f : 0.0f;
            }
        }
        geaendert();
        return;
    }
    case 3: {
        snap();
        const int von = a[0] >= 0.5 ? 1 : 0;
        std::memcpy(tab_->amp[1 - von], tab_->amp[von], sizeof tab_->amp[0]);
        std::memcpy(tab_->ratio[1 - von], tab_->ratio[von], sizeof tab_->ratio[0]);
        alleSchmutzig();
        geaendert();
        return;
    }
    case 4: {
        snap();
        const int t = tabelle(a[0]);
        for (int r = 0; r < scrivel::kFrames; ++r) neutral(t, r);
        alleSchmutzig();
        geaendert();
        return;
    }
    case 5:
        snap();
        return;
    // Goes back one snapshot, or does nothing if there is none. The state being left is not saved,
    // so there is no redo.
    case 6: {
        if (undo_.empty()) return;
        *tab_ = undo_.back()->tab;
        undo_.pop_back();
        alleSchmutzig();
        geaendert();
        return;
    }
    case 7:
    case 8:
        snap();
        zelleWerte(tabelle(a[0]), tabelle(a[1]), rundeOder0(a[2]), nr == 7 ? 0 : 1, rundeOder0(a[3]), rundeOder0(a[4]));
        return;
    case 9:
        snap();
        zelleWerte(tabelle(a[0]), tabelle(a[1]), rundeOder0(a[2]), 2, 0, F - 1);
        return;
    case 10: {
        snap();
        const int ts = tabelle(a[0]), cs = rundeOder0(a[1]), tz = tabelle(a[2]), cz = rundeOder0(a[3]);
        // Copying a cell onto itself is refused, as is a cell number outside 0 to 31, which would
        // reach beyond the table.
        if (cs < 0 || cs > 31 || cz < 0 || cz > 31 || (ts == tz && cs == cz)) return;
        for (int f = 0; f < F; ++f) {
            tab_->amp[tz][f][cz] = tab_->amp[ts][f][cs];
            tab_->ratio[tz][f][cz] = tab_->ratio[ts][f][cs];
        }
        // Amplitude and ratio of a cell are separate display rows, so both are marked.
        markiere(tz * 64 + cz);
        markiere(tz * 64 + 32 + cz);
        geaendert();
        return;
    }
    case 11: {
        snap();
        const int t = tabelle(a[0]);
        const bool vor = a[1] >= 0;
        // Steps round the ten examples; adding 9 modulo 10 goes back by one, so 0 leads to 9. From
        // the start value -1, forward begins at 0 and backward at 9.
        if (beispiel_ < 0 || beispiel_ > 9) beispiel_ = vor ? 0 : 9;
        else beispiel_ = vor ? (beispiel_ + 1) % 10 : (beispiel_ + 9) % 10;
        const scrivel::Rezept* r = scrivel::rezeptSuchen(scrivel::kBsp[beispiel_].name);
        int bis = F;
        if (F > 15) {
            scrivel::werkFuellen(*tab_, t, r, F, hop_);
        } else {
            // Too few frames to show a recipe: it gets 128 frames of 20 ms.
            scrivel::werkFuellen(*tab_, t, r, 128, 20);
            hop_ = 20;
            frames_ = 128;
            bis = 128;
        }
        alleSchmutzig();
        // Clears what lies behind the new end, so nothing of the former sound remains there.
        for (int z = bis; z < scrivel::kFrames; ++z) neutral(t, z);
        geaendert();
        return;
    }
    case 14:
        panik_.fetch_add(1);
        return;
    default:
        return;
    }
}

// Works on a stretch of one cell's curve: modus 0 smooths, 1 reverses in time, anything else
// restores the neutral value. The ends may come in either order and are held inside the used
// frames.
void Scrivel::zelleWerte(int t, int q, int c, int modus, int von, int bis)
{
    if (c < 0 || c > 31) return;
    const int F = frames_;
    von = von < 0 ? 0 : (von > F - 1 ? F - 1 : von);
    bis = bis < 0 ? 0 : (bis > F - 1 ? F - 1 : bis);
    const int lo = von < bis ? von : bis, hi = von < bis ? bis : von, n = hi - lo;
    double v[scrivel::kFrames];
    for (int i = 0; i <= n; ++i) v[i] = *spurWert(t, q, c, lo + i);
    if (modus == 1) {
        for (int i = 0, j = n; i < j; ++i, --j) std::swap(v[i], v[j]);
    } else if (modus != 0) {
        for (int i = 0; i <= n; ++i) v[i] = q ? c + 1 : 0;
    } else if (n >= 2) {
        double alt[scrivel::kFrames];
        // Two passes of weights 1, 2, 1 with the end points fixed, so the stretch still joins its
        // surroundings. They read from a copy, or the left neighbour would already be smoothed.
        // The values 0, 1, 0 give 0.5 in the middle, then 0.25.
        for (int pass = 0; pass < 2; ++pass) {
            std::memcpy(alt, v, sizeof(double) * size_t(n + 1));
            for (int i = 1; i < n; ++i) v[i] = (alt[i - 1] + 2 * alt[i] + alt[i + 1]) / 4;
        }
    }
    for (int i = 0; i <= n; ++i) *spurWert(t, q, c, lo + i) = float(klemmeGroesse(v[i], q));
    markiere(t * 64 + q * 32 + c);
    geaendert();
}

uint32_t muster(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float ausMuster(unsigned long u)
{
    // unsigned long may have 64 bits, of which the lower 32 are kept. Patterns for infinity or NaN
    // become 0, so they cannot enter the table.
    const uint32_t w = uint32_t(u);
    float f;
    std::memcpy(&f, &w, 4);
    return std::isfinite(f) ? f : 0.0f;
}

void hexAnhaengen(std::string& s, uint32_t u)
{
    static const char ziffern[] = "0123456789abcdef";
    char b[9];
    b[0] = ' ';
    // Writes the highest four bits first and all eight digits, so 1.0f becomes 3f800000. The blank
    // in front separates the values for strtoul.
    for (int i = 0; i < 8; ++i) b[1 + i] = ziffern[(u >> (28 - 4 * i)) & 15];
    s.append(b, 9);
}

std::string Scrivel::zustand() const
{
    std::lock_guard<std::mutex> l(sperre_);
    // An unedited sound needs no table in the state: the werk parameter is enough to rebuild it.
    if (!editiert_) return {};
    auto ref = std::make_unique<Tab>();
    int refF = 1;
    double refHop = 10;
    scrivel::presetBasis(werkIndex_, *ref, refF, refHop);
    const int F = frames_;
    char kopf[96];
    qivtarn::formatC(kopf, sizeof kopf, "QIVSV1 %d %d %.17g %d\n", werkIndex_, F, hop_, beispiel_);
    std::string s = kopf;
    s += "M";
    for (int c = 0; c < 32; ++c) hexAnhaengen(s, muster(tab_->gain[c]));
    s += "\n";
    for (int id = 0; id < kZeilenBits; ++id) {
        const int t = id >> 6, q = (id >> 5) & 1, c = id & 31;
        // With a different frame count every row is written in full. Otherwise a row is written if
        // at least one value differs from the factory sound, compared by bit pattern, so that
        // reading it back gives the identical table.
        bool schreiben = F != refF;
        for (int f = 0; f < F && !schreiben; ++f) {
            const float ref0 = q ? ref->ratio[t][f][c] : ref->amp[t][f][c];
            schreiben = muster(*spurWert(t, q, c, f)) != muster(ref0);
        }
        if (!schreiben) continue;
        s += "R " + std::to_string(id);
        for (int f = 0; f < F; ++f) hexAnhaengen(s, muster(*spurWert(t, q, c, f)));
        s += "\n";
    }
    return s;
}

// Reverses zustand: checks the header, rebuilds the factory sound, then lays the stored gains and
// rows over it. A text without the marker or with a bad header changes nothing, since the whole
// header is parsed before the first write.
void Scrivel::setzeZustand(const std::string& text)
{
    if (text.compare(0, 7, "QIVSV1 ") != 0) return;
    std::lock_guard<std::mutex> l(sperre_);
    const size_t kopfEnde = text.find('\n');
    const std::string kopf = text.substr(7, kopfEnde == std::string::npos ? std::string::npos : kopfEnde - 7);
    const char* p = kopf.c_str();
    char* e = nullptr;
    const long k = std::strtol(p, &e, 10);
    // A field that is absent reads as 0, so a header that stops after the sound number fails the F
    // < 1 test below.
    const long F = std::strtol(e, &e, 10);
    const double hop = qivtarn::strtodC(e, &e);
    long bsp = std::strtol(e, &e, 10);
    // A hop outside this range would divide the playhead step by nothing or
    // reach the display as "nan": such a header is as bad as a wrong index.
    if (k < 0 || k > 74 || F < 1 || F > 512 || !std::isfinite(hop) || hop < 0.01 || hop > 10000) return;
    if (bsp < -1 || bsp > 9) bsp = -1;
    // Rows that equal the factory sound are absent from the text, so they must be in place first.
    // This call also sets frames_ and hop_, so the stored values have to be assigned after it.
    presetBauen(int(k));
    // Stored directly, since setzeParam would take the lock already held here and build the sound
    // again.
    if (iWerk_ >= 0) werte_[iWerk_].store(float(k), std::memory_order_relaxed);
    frames_ = int(F);
    hop_ = hop;
    beispiel_ = int(bsp);
    for (int t = 0; t < 2; ++t)
        for (int r = frames_; r < scrivel::kFrames; ++r) neutral(t, r);
    size_t pos = kopfEnde;
    // pos stands on the line break before the next line. The last line is read even without a
    // break of its own, and lines of an unknown kind are passed over.
    while (pos != std::string::npos && pos < text.size()) {
        const size_t anfang = pos + 1;
        const size_t ende = text.find('\n', anfang);
        const std::string zeile = text.substr(anfang, ende == std::string::npos ? std::string::npos : ende - anfang);
        pos = ende;
        if (zeile.compare(0, 2, "M ") == 0) {
            const char* z = zeile.c_str() + 2;
            for (int c = 0; c < 32; ++c) {
                char* w = nullptr;
                // When no digits are left, strtoul returns 0 and does not advance, so a line that
                // is too short fills the remaining cells with 0.
                const unsigned long u = std::strtoul(z, &w, 16);
                z = w;
                tab_->gain[c] = float(klemmeGroesse(double(ausMuster(u)), 0));
            }
        } else if (zeile.compare(0, 2, "R ") == 0) {
            char* w = nullptr;
            const long id = std::strtol(zeile.c_str() + 2, &w, 10);
            if (id < 0 || id > 127) continue;
            const int t = int(id >> 6), q = int((id >> 5) & 1), c = int(id & 31);
            const char* z = w;
            for (int f = 0; f < frames_; ++f) {
                const unsigned long u = std::strtoul(z, &w, 16);
                z = w;
                *spurWert(t, q, c, f) = ausMuster(u);
            }
        }
    }
    alleSchmutzig();
    // Besides publishing, this sets editiert_ again, which presetBauen had cleared; otherwise the
    // restored table would be absent from the next saved state.
    geaendert();
}

} // namespace

std::unique_ptr<ScrivelInstrument> macheScrivelInstrument() { return std::make_unique<Scrivel>(); }

} // namespace qivtarn
