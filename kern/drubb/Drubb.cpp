// Drubb engine: held keys, retrigger and legato glide of the single voice,
// and block rendering around the generated kernel.
#include "DrubbInstrument.h"

#include "GenKern.h"
#include "gen/DrubbKern.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace qivtarn {
namespace {

using drubb::kAnzahlParam;
using drubb::kAnzahlPresets;
using drubb::kZeilen;

constexpr int kMaxTasten = 16;
constexpr int kMaxSchlange = 128;

// Events wait in a queue sorted by sample offset. Each block copies the parameters to the kernel
// once, is cut at the event offsets, and wende changes gate, pitch and trigger between the pieces.
// Parameters therefore move per block, notes per sample.
class Drubb final : public DrubbInstrument {
public:
    Drubb()
    {
        for (int i = 0; i < kAnzahlParam; ++i) werte[i] = kZeilen[i].kopf.start;
        double vorgabe[kAnzahlParam];
        // Percent rows reach the kernel as fractions: a start of 50 becomes 0.5. werte itself
        // stays in plain units.
        for (int i = 0; i < kAnzahlParam; ++i)
            vorgabe[i] = kZeilen[i].prozent ? double(kZeilen[i].kopf.start) * 0.01 : double(kZeilen[i].kopf.start);
        std::memcpy(anfangsWerte, vorgabe, sizeof vorgabe);
        kern.anfang(anfangsWerte);
        uebertrage();
    }

    // ---- Instrument
    const char* name() const override { return "QIV Drubb"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return (i >= 0 && i < kAnzahlParam) ? &kZeilen[i].kopf : nullptr;
    }

    // Puts the kernel back to its start values, then lays the current parameters over them, so
    // settings survive while held keys, queued events and pitch memory are dropped.
    void vorbereiten(int) override
    {
        kern.anfang(anfangsWerte);
        uebertrage();
        kern.tempo = tempo;
        wendeGeneration();
        anzahlTasten = 0;
        anzahlEreignisse = 0;
        letzteHoehe = -1000;
        stimme = false;
        gateZuletzt = false;
        zaehler = 0;
    }

    // Non-finite values are dropped: a NaN would stay in the filter and
    // DC-blocker memories for good.
    void setzeParam(int i, float v) override
    {
        if (i >= 0 && i < kAnzahlParam && std::isfinite(v)) werte[i] = v;
    }

    void note(const Note& e, int versatz) override
    {
        // With 128 events waiting, a further one is applied at once, ahead of the queued ones,
        // rather than lost.
        if (anzahlEreignisse >= kMaxSchlange) {
            wende(e);
            return;
        }
        int i = anzahlEreignisse++;
        // Insertion from the back; the strict comparison keeps events with equal offsets in order
        // of arrival, so an off followed by an on at the same sample stays that way round.
        while (i > 0 && schlange[i - 1].versatz > versatz) {
            schlange[i] = schlange[i - 1];
            --i;
        }
        schlange[i] = Ereignis{versatz < 0 ? 0 : versatz, e};
    }

    void rechne(float* L, float* R, int n) override { rechneSeite(L, R, n, nullptr, nullptr, nullptr); }

    void allesAus() override
    {
        anzahlTasten = 0;
        anzahlEreignisse = 0;
        kern.gate = 0;
        stimme = false;
    }

    // ---- DrubbInstrument
    void setzeTempo(double bpm) override
    {
        // Zero, negative and NaN tempos fail this comparison and leave the old value standing.
        if (bpm > 0) tempo = bpm;
    }
    int anzahlPresets() const override { return kAnzahlPresets; }
    const DrubbPreset* preset(int i) const override
    {
        return (i >= 0 && i < kAnzahlPresets) ? &drubb::kPresets[i] : nullptr;
    }
    // Starts from the defaults because a preset row lists only the parameters it sets. The raised
    // counter is noticed by wendeGeneration at the next block; several loads between two blocks
    // count there as one change.
    void ladePreset(int i) override
    {
        if (i < 0 || i >= kAnzahlPresets) return;
        for (int k = 0; k < kAnzahlParam; ++k) werte[k] = kZeilen[k].kopf.start;
        const DrubbPreset& p = drubb::kPresets[i];
        for (int k = 0; k < p.anzahl; ++k) setzeParam(p.paare[k].index, p.paare[k].wert);
        generation.fetch_add(1, std::memory_order_relaxed);
    }
    int paramIndex(const char* id) const override
    {
        if (id == nullptr) return -1;
        for (int i = 0; i < kAnzahlParam; ++i)
            if (std::strcmp(kZeilen[i].kopf.id, id) == 0) return i;
        return -1;
    }
    int paramArt(int i) const override { return (i >= 0 && i < kAnzahlParam) ? kZeilen[i].art : 0; }
    const char* const* paramEnum(int i) const override
    {
        return (i >= 0 && i < kAnzahlParam) ? kZeilen[i].wahl : nullptr;
    }

    // The side buffers are given all together or not at all: strecke tests only the first before
    // offsetting all three.
    void rechneSeite(float* L, float* R, int n, float* cut, float* damp, float* slope) override
    {
        gen::FtzSchutz ftz;
        seiteCut = cut;
        seiteDamp = damp;
        seiteSlope = slope;
        uebertrage();
        kern.tempo = tempo;
        wendeGeneration();

        // A silent voice with nothing to start sleeps: only what runs free
        // advances, and the block is exact silence.
        if (anzahlEreignisse == 0 && kern.kannRuhen()) {
            kern.ruhe(n, cut, damp, slope);
            if (n > 0) {
                std::memset(L, 0, sizeof(float) * size_t(n));
                std::memset(R, 0, sizeof(float) * size_t(n));
            }
            // Kept up to date here too, since wende relies on it for the next note.
            gateZuletzt = kern.gate > 0.5;
            seiteCut = seiteDamp = seiteSlope = nullptr;
            return;
        }

        int pos = 0;
        for (int k = 0; k < anzahlEreignisse; ++k) {
            // Offsets past the block are clamped to its end. With n = 64 and events at 10, 10 and
            // 100, samples 0 to 9 are rendered, two events applied, 10 to 63 rendered, and the
            // last event applied for the next block.
            const int ende = schlange[k].versatz < n ? schlange[k].versatz : n;
            if (ende > pos) {
                strecke(L, R, pos, ende);
                // Taken before wende runs, so it tells what gate the rendered samples had, not
                // what the events at this position make of it.
                gateZuletzt = kern.gate > 0.5;
            }
            wende(schlange[k].note);
            if (ende > pos) pos = ende;
        }
        if (pos < n) {
            strecke(L, R, pos, n);
            gateZuletzt = kern.gate > 0.5;
        }
        anzahlEreignisse = 0;
        seiteCut = seiteDamp = seiteSlope = nullptr;
    }

private:
    struct Taste {
        uint8_t hoehe;
        uint8_t staerke;
        float bend;
    };
    struct Ereignis {
        int32_t versatz;
        Note note;
    };

    void uebertrage()
    {
        for (int i = 0; i < kAnzahlParam; ++i)
            kern.in[kZeilen[i].slot] = kZeilen[i].prozent ? double(werte[i]) * 0.01 : double(werte[i]);
    }

    void wendeGeneration()
    {
        const int32_t g = generation.load(std::memory_order_relaxed);
        if (g != angewandt) {
            angewandt = g;
            kern.presetGen += 1.0;
        }
    }

    // Renders samples von up to but not including bis, with every buffer shifted by the same
    // offset.
    void strecke(float* L, float* R, int von, int bis)
    {
        if (seiteCut != nullptr)
            kern.ticks(bis - von, L + von, R + von, seiteCut + von, seiteDamp + von, seiteSlope + von);
        else
            kern.ticks(bis - von, L + von, R + von);
    }

    void schlageAn(double ziel, int staerke)
    {
        kern.glide = 0;
        kern.pitch = ziel;
        kern.velocity = staerke;
        kern.gate = 1;
        // The trigger number differs from the previous one at each strike (1 to 999, then 0), so a
        // repeated strike is a change of value even while the gate stays at 1.
        zaehler = (zaehler + 1) % 1000;
        kern.trigger = zaehler;
        stimme = true;
        letzteHoehe = ziel;
    }

    // Moves the pitch without a new trigger or velocity. An unchanged target leaves pitch and
    // glide alone.
    void gleite(double ziel)
    {
        if (ziel != letzteHoehe) {
            kern.glide = 1;
            kern.pitch = ziel;
        }
        // Reached with the voice off when a legato note follows a release at the same sample: the
        // gate goes back up before the kernel has rendered it low.
        if (!stimme) {
            kern.gate = 1;
            stimme = true;
        }
        letzteHoehe = ziel;
    }

    // Closes the gaps in place, keeping the order of the remaining keys, and returns how many were
    // removed.
    int entferne(int hoehe)
    {
        int w = 0;
        for (int r = 0; r < anzahlTasten; ++r)
            if (tasten[r].hoehe != hoehe) tasten[w++] = tasten[r];
        const int weg = anzahlTasten - w;
        anzahlTasten = w;
        return weg;
    }

    // Keeps the held keys in order of pressing, the last one being the one that sounds. Any event
    // that is not an off counts as a press.
    void wende(const Note& e)
    {
        if (e.art != Note::Aus) {
            const bool warLeer = anzahlTasten == 0;
            bool gehalten = false;
            // Must be asked before entferne, which wipes out the evidence that the key was already
            // down.
            for (int k = 0; k < anzahlTasten; ++k) gehalten |= tasten[k].hoehe == e.hoehe;
            entferne(e.hoehe);
            // A seventeenth key pushes out the oldest one.
            if (anzahlTasten == kMaxTasten) {
                std::memmove(tasten, tasten + 1, sizeof(Taste) * (kMaxTasten - 1));
                --anzahlTasten;
            }
            const float bend = std::isfinite(e.wert) ? e.wert : 0.0f;
            tasten[anzahlTasten++] = Taste{e.hoehe, uint8_t(e.staerke == 0 ? 1 : e.staerke), bend};
            // The first key and a repeat of a held key strike anew; a further key glides. Pressing
            // 40, then 43, strikes 40 and glides to 43.
            bool neu = warLeer || gehalten;
            // An event with kanal 1 may join the previous note although no key is held, provided
            // the last rendered samples still had the gate up and a pitch is known.
            if (warLeer && e.kanal == 1 && gateZuletzt && letzteHoehe > -999) neu = false;
            const Taste& t = tasten[anzahlTasten - 1];
            const double ziel = double(t.hoehe) + double(t.bend);
            if (neu)
                schlageAn(ziel, t.staerke);
            else
                gleite(ziel);
            return;
        }
        if (anzahlTasten == 0) return;
        const int neueste = tasten[anzahlTasten - 1].hoehe;
        // The removal stands on the left of the or, so an older key leaves the list even though
        // the sound does not change. With 40 and 43 held, releasing 40 is silent, while releasing
        // 43 glides back to 40.
        if (entferne(e.hoehe) == 0 || neueste != e.hoehe) return;
        if (anzahlTasten == 0) {
            if (stimme) {
                kern.gate = 0;
                stimme = false;
            }
            return;
        }
        const Taste& t = tasten[anzahlTasten - 1];
        gleite(double(t.hoehe) + double(t.bend));
    }

    drubbgen::Kern kern{};
    float werte[kAnzahlParam];
    double tempo = 120;
    std::atomic<int32_t> generation{0};
    int32_t angewandt = 0;
    Taste tasten[kMaxTasten];
    int32_t anzahlTasten = 0;
    Ereignis schlange[kMaxSchlange];
    int32_t anzahlEreignisse = 0;
    // -1000 stands for no pitch yet; wende compares against -999.
    double letzteHoehe = -1000;
    bool stimme = false;
    bool gateZuletzt = false;
    int32_t zaehler = 0;
    // Set only while rechneSeite runs; null at other times.
    float* seiteCut = nullptr;
    float* seiteDamp = nullptr;
    float* seiteSlope = nullptr;
    double anfangsWerte[kAnzahlParam];
};

} // namespace

std::unique_ptr<Instrument> macheDrubb() { return std::make_unique<Drubb>(); }

} // namespace qivtarn
