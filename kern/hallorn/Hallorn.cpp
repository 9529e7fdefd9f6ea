// The Hallorn engine: parameters, the key and the transport mapped onto the
// generated kernel once per block. The key may come from another thread
// (sequence lock); transport and accumulator resets are counted requests.
#include "HallornEffekt.h"
#include "HallornKern.h"
#include "HallornTabellen.h"
#include "HallornZug.h"

#include "GenKern.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qivtarn {

namespace {

using namespace hallorn;

constexpr int kMaxStufen = 128;

// NaN fails both comparisons and comes back unchanged, so non-finite input has to be stopped
// earlier.
inline double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
inline int rund(double x) { return int(std::floor(x + 0.5)); }

// Setters leave their values for rechne, which once per block takes over a new key, maps
// everything onto kern in abbilden and then runs the samples. vorbereiten and leeren replace kern
// directly, so they must not run at the same time as rechne.
class Hallorn final : public HallornEffekt {
public:
    Hallorn()
    {
        for (int i = 0; i < kAnzahlParam; ++i) werte[i] = kParam[i].kopf.start;
        const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
        // Publishes a default key, so that the first rechne already has a scale to map.
        setzeTonart(48, dur, 7, 1200.0f);
        auto finde = [this](const char* id) { return paramIndex(id); };
        iMix = finde("mix"); iDecay = finde("decay"); iDamp = finde("damp"); iTone = finde("tone");
        iPoint = finde("point"); iPull = finde("pull"); iBody = finde("body"); iSpread = finde("spread");
        iBeef = finde("beef"); iXmod = finde("xmod"); iGain = finde("gain"); iRange = finde("acc_range");
        iMode = finde("acc_mode"); iTrig = finde("acc_trig"); iRate = finde("acc_rate");
        iSens = finde("acc_sens"); iGlide = finde("acc_glide"); iBend = finde("gong_bend");
        iShim = finde("gong_shim");
        static const char* const teile[5] = {"type", "step", "oct", "level", "on"};
        for (int v = 0; v < 4; ++v) {
            char id[16];
            for (int t = 0; t < 5; ++t) {
                // The ids come out as va_type, vb_step and so on. Slots 0 to 4 follow teile, acc
                // takes slot 5, and abbilden relies on this order.
                std::snprintf(id, sizeof id, "v%c_%s", 'a' + v, teile[t]);
                iStimme[v][t] = finde(id);
            }
            std::snprintf(id, sizeof id, "v%c_acc", 'a' + v);
            iStimme[v][5] = finde(id);
        }
        vorbereiten(0);
    }

    const char* name() const override { return "Qiv Hallorn"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const ParamInfo* param(int i) const override { return &kParam[i].kopf; }

    void vorbereiten(int) override
    {
        kernZuruecksetzen();
        position = 0;
        spielt = false;
        tempo = 120;
        viertelProTakt = 4;
    }

    // Clamped to the row; a non-finite value is dropped (a NaN would reach
    // the voice frequencies and the smoothers).
    void setzeParam(int i, float v) override
    {
        if (i < 0 || i >= kAnzahlParam || !std::isfinite(v)) return;
        werte[i] = float(klemme(v, kParam[i].kopf.min, kParam[i].kopf.max));
    }

    // Only the kernel starts over; position and transport carry on, unlike in vorbereiten.
    void leeren() override { kernZuruecksetzen(); }

    int anzeigeDaten(float* aus, int n) const override
    {
        if (aus == nullptr || n <= 0) return 0;
        const int k = n < 8 ? n : 8;
        for (int i = 0; i < k; ++i) aus[i] = anzeige[i].load(std::memory_order_relaxed);
        return k;
    }

    int anzahlPresets() const override { return kAnzahlPresets; }
    const char* presetName(int i) const override { return kPresets[i].name; }
    const char* presetKategorie(int i) const override { return kPresets[i].kategorie; }
    const PresetInfo* preset(int i) const override { return &kPresets[i]; }

    void ladePreset(int i) override
    {
        if (i < 0 || i >= kAnzahlPresets) return;
        for (int k = 0; k < kPresetWerte; ++k) setzeParam(k, kPresets[i].werte[k]);
    }

    int paramIndex(const char* id) const override
    {
        if (id == nullptr) return -1;
        for (int i = 0; i < kAnzahlParam; ++i)
            if (std::strcmp(kParam[i].kopf.id, id) == 0) return i;
        return -1;
    }

    const char* const* enumNamen(int i) const override
    {
        return (i >= 0 && i < kAnzahlParam) ? kParam[i].wahl : nullptr;
    }

    void setzeTonart(int grundton, const float* cents, int n, float periode) override
    {
        const double p = periode > 1.0f ? double(periode) : 1200.0;
        double liste[kMaxStufen];
        int anzahl = 1;
        liste[0] = 0;
        // The list always starts with 0 and rises strictly. A closing period is left out because
        // the next repeat starts there: 200, 400, 1200 with a period of 1200 becomes 0, 200, 400.
        if (cents != nullptr && n > 0) {
            const double x0 = cents[0];
            if (std::fabs(x0) < 0.5) {
                // the root, already in the list
            } else if (n == 1 && std::fabs(x0 - p) < 0.5) {
                // only the period
            } else if (x0 > 0) {
                liste[anzahl++] = x0;
            }
            for (int k = 1; k < n && anzahl < kMaxStufen; ++k) {
                const double x = cents[k];
                if (k == n - 1 && std::fabs(x - p) < 0.5) continue;
                // The negated test also drops NaN, along with duplicates and falling values.
                if (!(x > liste[anzahl - 1])) continue;
                liste[anzahl++] = x;
            }
        }
        // The count is odd while the fields change and even when they are complete. It is read and
        // stored in two steps, so calls that set the key must not overlap.
        const int s = hand.seq.load(std::memory_order_relaxed);
        hand.seq.store(s + 1, std::memory_order_release);
        // Keeps the field writes from showing up before the odd count; it pairs with the acquire
        // fence in skalaLesen.
        std::atomic_thread_fence(std::memory_order_release);
        hand.grundton.store(grundton, std::memory_order_relaxed);
        hand.periode.store(p, std::memory_order_relaxed);
        hand.anzahl.store(anzahl, std::memory_order_relaxed);
        for (int k = 0; k < anzahl; ++k) hand.cents[k].store(liste[k], std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        hand.seq.store(s + 2, std::memory_order_release);
    }

    void setzeTonart(int grundton, const int* stufen, int n) override
    {
        float c[kMaxStufen];
        const int m = stufen == nullptr ? 0 : (n < kMaxStufen ? n : kMaxStufen);
        for (int k = 0; k < m; ++k) c[k] = float(stufen[k] * 100);
        setzeTonart(grundton, c, m, 1200.0f);
    }

    void setzeKammerton(double hz) override
    {
        // a4 stands outside the sequence word, so skalaLesen compares it by value. Out-of-range
        // and NaN pitches are ignored.
        if (hz >= 200 && hz <= 880) hand.a4.store(hz, std::memory_order_release);
    }

    void setzeTransport(bool s, double t, double pos, double vpt) override
    {
        tr.tempo.store(t, std::memory_order_relaxed);
        tr.viertel.store(vpt, std::memory_order_relaxed);
        tr.position.store(pos, std::memory_order_relaxed);
        tr.spielt.store(s, std::memory_order_relaxed);
        // Comes last so that abbilden, once it sees the new count, also sees the four values.
        tr.zaehler.fetch_add(1, std::memory_order_release);
    }

    // Several requests between two blocks count as one, since abbilden only checks whether the
    // number changed.
    void ruecksetzeZaehler() override { resetAnfrage.fetch_add(1, std::memory_order_release); }

    double stimmeHz(int v) const override { return (v >= 0 && v < 4) ? stimmFreq[v] : 0.0; }

    void rechne(float* L, float* R, int n) override
    {
        gen::FtzSchutz ftz;
        double w[kAnzahlParam];
        for (int i = 0; i < kAnzahlParam; ++i) w[i] = werte[i];
        const bool neueSkala = skalaLesen();
        // Before the first key is copied, kopie has no steps and abbilden would divide by zero.
        if (bereit) abbilden(w, neueSkala);
        double aus[2];
        for (int i = 0; i < n; ++i) {
            double bruch = 0;
            if (spielt) {
                // At position 5.25 the kernel gets beat 5 and the fraction 0.25. While stopped,
                // schlag keeps its last value and the fraction is 0.
                const double g = std::floor(position);
                kern.schlag = g;
                bruch = position - g;
            }
            kern.tick(L[i], R[i], bruch, aus);
            L[i] = float(aus[0]);
            R[i] = float(aus[1]);
            // At tempo 120 this adds 1/24000 of a beat per sample; while stopped the position
            // stands still.
            position += (spielt ? tempo : 0.0) / 2880000.0;
        }
        for (int v = 0; v < 4; ++v) {
            anzeige[v].store(float(kern.aktuell[v]), std::memory_order_relaxed);
            anzeige[4 + v].store(float(kern.naechst[v]), std::memory_order_relaxed);
        }
    }

private:
    // An id that was not found has index -1 and yields the fallback.
    double wert(const double* w, int i, double sonst) const { return i >= 0 ? w[i] : sonst; }

    void kernZuruecksetzen()
    {
        // A fresh kernel has lost its tables, ratios and smoothed values; the flag makes the next
        // abbilden refill them all.
        kern = hrgen::Kern{};
        resetAnstehend = true;
    }

    // The published key, copied when it is complete and new.
    bool skalaLesen()
    {
        const int s = hand.seq.load(std::memory_order_acquire);
        // An odd count means a write is under way. The old key stays in use and the next block
        // tries again.
        if (s & 1) return false;
        const double a4 = hand.a4.load(std::memory_order_acquire);
        if (s == letzteSeq && std::fabs(a4 - kopie.a4) < 1e-6) return false;
        const int anzahl = hand.anzahl.load(std::memory_order_relaxed);
        if (anzahl < 1 || anzahl > kMaxStufen) return false;
        // The fields go into a local copy first, so that kopie keeps the old key if the count
        // moved during the read and the values may be mixed.
        Kopie k;
        k.anzahl = anzahl;
        k.grundton = hand.grundton.load(std::memory_order_relaxed);
        k.periode = hand.periode.load(std::memory_order_relaxed);
        k.a4 = a4;
        for (int i = 0; i < anzahl; ++i) k.cents[i] = hand.cents[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (hand.seq.load(std::memory_order_acquire) != s) return false;
        kopie = k;
        letzteSeq = s;
        bereit = true;
        return true;
    }

    void abbilden(const double* w, bool neueSkala)
    {
        hrgen::Kern& k = kern;
        k.mix = klemme(wert(w, iMix, 50) / 100, 0, 1);
        k.decay = klemme(wert(w, iDecay, 600), 30, 4000);
        k.damp = klemme(wert(w, iDamp, 0.35), 0, 1);
        k.tone = klemme(wert(w, iTone, 0.5), 0, 1);
        k.point = klemme(wert(w, iPoint, 0.3), 0, 1);
        k.body = klemme(wert(w, iBody, 0.3), 0, 1);
        k.spread = klemme(wert(w, iSpread, 0.5), 0, 1);
        k.beef = klemme(wert(w, iBeef, 0) / 100, 0, 1);
        k.xmod = klemme(wert(w, iXmod, 0) / 100, 0, 1);
        k.gong_bend = klemme(wert(w, iBend, 0) / 100, 0, 1);
        k.gong_shim = klemme(wert(w, iShim, 0) / 100, 0, 1);
        const double g = wert(w, iGain, 0);
        // Decibels to a factor, limited to 24 either way; the constant is 10 to the power of
        // -24/20.
        k.gain = g < -24 ? 0.0630957 : std::pow(10.0, std::min(g, 24.0) / 20);
        k.acc_range = klemme(rund(wert(w, iRange, 4)), 1, 16);
        k.acc_mode = klemme(rund(wert(w, iMode, 0)), 0, 2);
        k.acc_trig = klemme(rund(wert(w, iTrig, 0)), 0, 2);
        k.acc_rate = klemme(rund(wert(w, iRate, 2)), 0, 4);
        k.acc_sens = klemme(wert(w, iSens, 50), 0, 100);
        k.acc_glide = klemme(wert(w, iGlide, 5), 0, 500);
        const int anfrage = resetAnfrage.load(std::memory_order_acquire);
        if (anfrage != letzteAnfrage) {
            letzteAnfrage = anfrage;
            resetZahl += 1;
        }
        // resetZahl lives outside kern so that the count survives a kernel replacement.
        k.zaehlerReset = resetZahl;

        const int cnt = kopie.anzahl;
        // Each entry is the pitch in cents of step i above the root. In the default key i = 9 is
        // one period plus step 2: 1200 + 400 = 1600.
        if (neueSkala || resetAnstehend)
            for (int i = 0; i < hrgen::kTabelle; ++i) k.tb[i] = double(i / cnt) * kopie.periode + kopie.cents[i % cnt];

        const double pull = wert(w, iPull, 0.3);
        const double P = pull < 0 ? 0.0 : 0.8 * std::min(pull, 1.0);
        // Root frequency: grundton 48 with a4 = 440 gives 130.81 Hz.
        const double F = kopie.a4 * std::exp2((kopie.grundton - 69) / 12.0);
        for (int v = 0; v < 4; ++v) {
            const int* ix = iStimme[v];
            const int typ = int(klemme(rund(wert(w, ix[0], 0)), 0, kTypen - 1));
            const int s = rund(wert(w, ix[1], 1)) - 1;
            // Plain division rounds toward zero and % keeps the sign, so both are corrected for
            // steps below the root: s = -1 with seven steps gives q = -1 and j = 6, which in the
            // default key is 1100 - 1200 = -100 cents.
            const int q = int(std::floor(double(s) / cnt));
            const int j = ((s % cnt) + cnt) % cnt;
            const int o = rund(wert(w, ix[2], 0));
            double f = F * std::exp2((q * kopie.periode + kopie.cents[j] + 1200.0 * o) / 1200);
            f = klemme(f, 8, 20000);
            // The 16 ratios are recomputed only if the key, type or pull changed, or the kernel is
            // new.
            if (neueSkala || resetAnstehend || typ != cache[v].typ || P != cache[v].pull) {
                for (int p = 0; p < 16; ++p) k.v[v].r[p] = zieheRatio(kRatios[typ][p], P, kopie.cents, kopie.anzahl, kopie.periode);
                k.v[v].neig = kCharakter[typ][0];
                k.v[v].dmpx = kCharakter[typ][1];
                cache[v].typ = typ;
                cache[v].pull = P;
            }
            k.v[v].f0 = f;
            stimmFreq[v] = f;
            k.v[v].lvl = wert(w, ix[4], 1) >= 0.5 ? klemme(wert(w, ix[3], 1), 0, 1) : 0.0;
            k.v[v].idx = klemme(s, 0, 15);
            k.v[v].acc = klemme(rund(wert(w, ix[5], 0)), -7, 7);
        }

        // Sets the smoothed values straight to their targets, so a fresh kernel does not glide in
        // from its start values. This has to follow the voice loop, which sets lvl, and the flag
        // may be cleared only after the table and ratio rebuilds above have used it.
        if (resetAnstehend) {
            k.gMix = klemme(k.mix, 0, 1);
            k.gBody = klemme(k.body, 0, 1);
            k.gSpread = klemme(k.spread, 0, 1);
            k.gTone = klemme(k.tone, 0, 1);
            k.gGain = k.gain;
            for (int v = 0; v < 4; ++v) k.gLvl[v] = klemme(k.v[v].lvl, 0, 2);
            k.gBeef = klemme(k.beef, 0, 1);
            k.gXmod = klemme(k.xmod, 0, 1);
            resetAnstehend = false;
        }

        const int z = tr.zaehler.load(std::memory_order_acquire);
        if (z != letzterTransport) {
            letzterTransport = z;
            tempo = tr.tempo.load(std::memory_order_relaxed);
            viertelProTakt = tr.viertel.load(std::memory_order_relaxed);
            const bool hostSpielt = tr.spielt.load(std::memory_order_relaxed);
            const double hostPos = tr.position.load(std::memory_order_relaxed);
            // The host position is taken on start or when it is more than 0.02 beats off, which is
            // 480 samples at tempo 120. Smaller differences are left alone, so the beat does not
            // jitter.
            if (hostSpielt && (!spielt || std::fabs(hostPos - position) > 0.02)) position = hostPos;
            spielt = hostSpielt;
        }
        k.laeuft = spielt ? 1 : 0;
        k.tempo = tempo;
        k.taktViertel = viertelProTakt;
    }

    int iMix = -1, iDecay = -1, iDamp = -1, iTone = -1, iPoint = -1, iPull = -1, iBody = -1, iSpread = -1,
        iBeef = -1, iXmod = -1, iGain = -1, iRange = -1, iMode = -1, iTrig = -1, iRate = -1, iSens = -1,
        iGlide = -1, iBend = -1, iShim = -1;
    int iStimme[4][6] = {};
    struct Cache {
        int typ = -1;
        double pull = -1.0;
    } cache[4];
    float werte[kAnzahlParam] = {};

    // Written by any thread under the sequence word; relaxed atomics so that
    // a read racing a write is well-defined (and then thrown away).
    struct Hand {
        std::atomic<int> seq{0};
        std::atomic<int> grundton{48};
        std::atomic<int> anzahl{0};
        std::atomic<double> periode{1200};
        std::atomic<double> a4{440.0};
        std::atomic<double> cents[kMaxStufen] = {};
    } hand;
    struct Kopie {
        int anzahl = 0;
        double cents[kMaxStufen] = {};
        double periode = 1200;
        int grundton = 48;
        double a4 = 440;
    } kopie;
    // -1 differs from the even count of a finished key, so the first one is taken as new.
    int letzteSeq = -1;
    bool bereit = false;

    struct Transport {
        std::atomic<double> tempo{120}, viertel{4}, position{0};
        std::atomic<bool> spielt{false};
        std::atomic<int> zaehler{0};
    } tr;
    int letzterTransport = 0;
    // Counted in beats; rechne carries it on between host updates.
    double position = 0;
    bool spielt = false;
    double tempo = 120, viertelProTakt = 4;

    std::atomic<int> resetAnfrage{0};
    int letzteAnfrage = 0;
    double resetZahl = 0;
    bool resetAnstehend = true;
    double stimmFreq[4] = {};
    // Read by the display thread.
    std::atomic<float> anzeige[8] = {};
    hrgen::Kern kern;
};

} // namespace

// Both factories build the same engine, which already holds start values and a default key.
std::unique_ptr<HallornEffekt> macheHallornEffekt() { return std::make_unique<Hallorn>(); }
std::unique_ptr<HallornEffekt> macheHallorn() { return macheHallornEffekt(); }

} // namespace qivtarn
