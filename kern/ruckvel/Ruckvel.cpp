// The Ruckvel engine: parameter values into the kernel once per block, the
// shift interval snapped to a followed scale, resets carried out on the audio
// thread at the next block.
#include "RuckvelEffekt.h"
#include "RuckvelKern.h"
#include "RuckvelTabellen.h"

#include "GenKern.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace qivtarn {

namespace {

// Runs stereo audio through a generated kernel, one sample pair at a time. Parameter changes and
// presets only write to werte; anwenden copies these values through slot pointers into the kernel
// at the start of each rechne, so they take effect with the next block. On the way the shift value
// passes through wirksamerShift, which uses the steps that setzeFolge stored. A reset travels the
// same way, as a flag that leeren sets and rechne consumes.
constexpr int kFolgeIndex = 23; // "follow": stored for host and page, never read
// Includes the root in stufen[0]; setzeFolge ignores steps beyond this count.
constexpr int kMaxStufen = 130;

class Ruckvel final : public RuckvelEffekt {
public:
    // The order matters: anwenden needs shiftIndex to recognise the shift row and dereferences
    // kern.
    Ruckvel()
    {
        for (int i = 0; i < ruckvel::kAnzahlParam; ++i) werte[i] = ruckvel::kParam[i].kopf.start;
        shiftIndex = paramIndex("shift");
        neuerKern();
        anwenden();
    }

    const char* name() const override { return "Qiv Ruckvel"; }
    int anzahlParam() const override { return ruckvel::kAnzahlParam; }
    const ParamInfo* param(int i) const override { return &ruckvel::kParam[i].kopf; }

    void vorbereiten(int) override
    {
        // A new kernel has no old tail, so a pending reset is dropped, but it also lacks the
        // current values, hence anwenden. This replaces kern and must not overlap with rechne.
        neuerKern();
        leerenAnstehend.store(false);
        anwenden();
    }

    // A non-finite value is dropped: it would stay in the smoothers and the
    // delay lines for good.
    void setzeParam(int i, float v) override
    {
        if (i < 0 || i >= ruckvel::kAnzahlParam || !std::isfinite(v)) return;
        werte[i] = v;
    }

    void rechne(float* L, float* R, int n) override
    {
        gen::FtzSchutz ftz;
        anwenden();
        // exchange reads and clears the flag in one step, so a request arriving just afterwards is
        // kept for the next block. Several requests before one block make a single reset.
        if (leerenAnstehend.exchange(false)) kern->zuruecksetzen();
        double ein[2], aus[2];
        for (int k = 0; k < n; ++k) {
            // A non-finite input sample would stay in the delay lines for good.
            ein[0] = std::isfinite(L[k]) ? double(L[k]) : 0.0;
            ein[1] = std::isfinite(R[k]) ? double(R[k]) : 0.0;
            kern->tick(ein, aus);
            L[k] = float(aus[0]);
            R[k] = float(aus[1]);
        }
    }

    void leeren() override { leerenAnstehend.store(true); }

    int anzahlPresets() const override { return ruckvel::kAnzahlPresets; }
    const char* presetName(int i) const override { return ruckvel::kPresets[i].name; }
    const char* presetKategorie(int i) const override { return ruckvel::kPresets[i].kategorie; }
    const RuckvelPreset* preset(int i) const override { return &ruckvel::kPresets[i]; }

    void ladePreset(int i) override
    {
        if (i < 0 || i >= ruckvel::kAnzahlPresets) return;
        const RuckvelPreset& p = ruckvel::kPresets[i];
        // Writes only the listed pairs; parameters the preset does not name keep their current
        // values.
        for (int k = 0; k < p.anzahl; ++k) {
            const RuckvelPaar& w = p.werte[k];
            if (w.index >= 0 && w.index < ruckvel::kAnzahlParam) werte[w.index] = w.wert;
        }
    }

    int paramIndex(const char* id) const override
    {
        if (id == nullptr) return -1;
        for (int i = 0; i < ruckvel::kAnzahlParam; ++i)
            if (std::strcmp(ruckvel::kParam[i].kopf.id, id) == 0) return i;
        return -1;
    }
    int paramArt(int i) const override { return ruckvel::kParam[i].art; }
    const char* const* paramEnum(int i) const override { return ruckvel::kParam[i].wahl; }

    void setzeFolge(bool an, const float* cents, int n, float periode) override
    {
        // Cleared first, so that each early return below leaves following switched off.
        anzahlStufen = 0;
        folgt = false;
        if (!an || cents == nullptr || n < 1) return;
        // Without a usable period the last scale value serves: 200, 400, 700, 1200 with periode 0
        // gives 1200.
        const double p = periode > 1.0f ? double(periode) : double(cents[n - 1]);
        // Written as a negation so that NaN is refused too.
        if (!(p > 0.0)) return;
        anzahlStufen = 1;
        stufen[0] = 0.0;
        const double c0 = cents[0];
        // The root is already stored as 0, so a scale may start with it or with its first step; a
        // negative first value is dropped.
        if (std::fabs(c0) < 0.5) {
            // the root itself
        } else if (n == 1 && std::fabs(c0 - p) < 0.5) {
            // only the period
        } else if (c0 > 0.0) {
            stufen[anzahlStufen++] = c0;
        }
        for (int k = 1; k < n && anzahlStufen < kMaxStufen; ++k) {
            const double c = cents[k];
            // A last value equal to the period is the root one period up, which wirksamerShift
            // reaches anyway.
            if (k == n - 1 && std::fabs(c - p) < 0.5) continue;
            // Keeps the steps strictly ascending: 100, 50, 700 is stored as 0, 100, 700.
            // Duplicates and NaN fail the test too.
            if (!(c > stufen[anzahlStufen - 1])) continue;
            stufen[anzahlStufen++] = c;
        }
        this->periode = p;
        folgt = true;
    }

    // In semitones, as of the last anwenden; a new scale or shift shows up here only after the
    // next block.
    double shiftWirksam() const override { return shiftEff; }

private:
    void neuerKern()
    {
        auto neu = std::make_unique<rkgen::Kern>();
        kern.swap(neu); // the old kernel goes only once the new one is in place
    }

    // Finds the scale step nearest to the shift, working in cents. With steps 0, 400, 700 and
    // period 1200, a shift of 6 is 600 cents: 700 is closer than 400, so the result is 7.
    double wirksamerShift(double shift) const
    {
        if (!folgt) return shift;
        const double a = shift * 100.0;
        const double d = std::floor(a / periode);
        double best = 0.0, abstand = 1e12;
        // The neighbouring periods are needed at the edges: with those steps, -100 cents lies in
        // period -1, but its nearest step is the 0 of the period above.
        for (int u = -1; u <= 1; ++u)
            for (int k = 0; k < anzahlStufen; ++k) {
                const double c = stufen[k] + (d + u) * periode;
                const double ab = std::fabs(c - a);
                // On a tie the first candidate found stays, so 550 between 400 and 700 goes to
                // 400.
                if (ab < abstand) {
                    abstand = ab;
                    best = c;
                }
            }
        const double st = best / 100.0;
        // Limited after snapping, so the result can leave the scale: steps 0 and 700 with period
        // 1300 turn a shift of 24 into 26, which is cut to 24.
        return st < -24.0 ? -24.0 : (st > 24.0 ? 24.0 : st);
    }

    void anwenden()
    {
        for (int i = 0; i < ruckvel::kAnzahlParam; ++i) {
            if (i == kFolgeIndex) continue;
            double v = werte[i];
            if (i == shiftIndex) {
                // Only the copy is snapped. werte keeps the requested shift, which applies again
                // once following stops.
                v = wirksamerShift(v);
                shiftEff = v;
            }
            const int slot = ruckvel::kParam[i].slot;
            // A row for which the kernel has no pointer is skipped.
            if (double* z = kern->zeiger(slot)) *z = v;
        }
    }

    // Cents above the root, valid up to anzahlStufen and only while folgt is set.
    double stufen[kMaxStufen] = {};
    int anzahlStufen = 0;
    double periode = 1200.0;
    bool folgt = false;
    double shiftEff = 0.0;
    int shiftIndex = -1;
    std::unique_ptr<rkgen::Kern> kern;
    float werte[ruckvel::kAnzahlParam] = {};
    // Atomic so that leeren can be called from a thread other than the one running rechne.
    std::atomic<bool> leerenAnstehend{false};
};

} // namespace

std::unique_ptr<RuckvelEffekt> macheRuckvel() { return std::make_unique<Ruckvel>(); }
std::unique_ptr<RuckvelEffekt> macheRuckvelEffekt() { return macheRuckvel(); }

} // namespace qivtarn
