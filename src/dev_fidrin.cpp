/*
 * Turns moves of four macros, an XY point and an orbit into writes to the engine's other
 * parameters. Setters store values in atomics and raise counters; rechne compares the counters at
 * the start of a block and works out what moved. There the order is fixed: corners, restored state
 * or preset, single changes, macros or XY morph, orbit, then sound. The audio thread keeps its own
 * view in basis, and eigen marks values it wrote itself, so that their echo from the host does not
 * count as a new move.
 */
#include "dev_fidrin.h"

#include "FidrinInstrument.h"
#include "KernAdapter.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace qivvst {

namespace {

constexpr int kN = 99;

const FidrinEcken kVorgabe { { { 0.08f, 0.72f, 0.15f, 0.25f, 0.2f },
                               { 0.95f, 0.66f, 0.4f, 0.3f, 0.9f },
                               { 0.5f, 0.5f, 0.95f, 0.15f, 0.45f },
                               { 0.6f, 0.63f, 0.5f, 1.0f, 0.6f } } };

// lo and hi are normalised positions at macro 0 and 100, not engine units; lo may lie above hi.
// With tone at 50, smooth lands at 0.85 - 0.8 * 0.5 = 0.45.
struct MakZiel {
    const char* id;
    float lo, hi;
};
struct Makro {
    const char* id;
    MakZiel ziel[4];
};
// The row order must match the first four columns of the corner table, because the morph uses
// column m for macro m.
const Makro kMak[4] = {
    { "chaos", { { "astep", 0.04f, 0.95f }, { "dstep", 0.04f, 0.85f }, { "abar", 0.25f, 1.f }, { "velchaos", 0.f, 0.6f } } },
    { "tone", { { "cutoff", 0.2f, 1.f }, { "reso", 0.05f, 0.55f }, { "sat", 0.f, 0.75f }, { "smooth", 0.85f, 0.05f } } },
    { "motion", { { "drift", 0.f, 0.85f }, { "drate", 0.05f, 0.95f }, { "swalk", 0.f, 0.9f }, { "hub", 0.f, 0.7f } } },
    { "space", { { "layers", 0.f, 1.f }, { "spread", 0.f, 0.85f }, { "width", 0.15f, 1.f }, { "glide", 0.f, 0.35f } } },
};
// Fixed corner weights (A, B, C, D) of three more rows.
struct Fest {
    const char* id;
    float c[4];
};
// Mixed with the same four weights as the corners: at the centre of the pad lock gets (1 + 0.55 +
// 0.75 + 0.7) / 4 = 0.75, normalised.
const Fest kFest[3] = { { "lock", { 1.f, 0.55f, 0.75f, 0.7f } },
                        { "interp", { 1.f, 0.f, 0.5f, 0.25f } },
                        { "dbar", { 0.3f, 0.8f, 0.4f, 0.6f } } };

// NaN fails both comparisons and comes back as NaN, so callers have to test for finite values
// themselves.
float klemme01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

// ---- the hand-written corner reader ----
struct Leser {
    const std::string& t;
    size_t p;
    void leer()
    {
        while (p < t.size() && (t[p] == ' ' || t[p] == '\t' || t[p] == '\n' || t[p] == '\r')) ++p;
    }
    bool zeichen(char c)
    {
        if (p < t.size() && t[p] == c) { ++p; return true; }
        return false;
    }
    bool ziffern(int& anzahl)
    {
        anzahl = 0;
        while (p < t.size() && t[p] >= '0' && t[p] <= '9') { ++p; ++anzahl; }
        return anzahl > 0;
    }
    // Collects all digits in m and the place of the point in exp10: "2.5e-1" gives m = 25 and
    // exp10 = -2, so 0.25. The result is held to 0..1, so 1.7 reads as 1.
    bool zahl(float& aus)
    {
        const size_t start = p;
        bool neg = false;
        if (p < t.size() && (t[p] == '+' || t[p] == '-')) { neg = t[p] == '-'; ++p; }
        double m = 0;
        int vor = 0, nach = 0;
        while (p < t.size() && t[p] >= '0' && t[p] <= '9') { m = m * 10 + (t[p] - '0'); ++p; ++vor; }
        int exp10 = 0;
        if (p < t.size() && t[p] == '.') {
            ++p;
            while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
                // Digits after the fortieth decimal are passed over without changing the value.
                if (nach < 40) { m = m * 10 + (t[p] - '0'); --exp10; }
                ++p;
                ++nach;
            }
        }
        if (vor + nach == 0) { p = start; return false; }
        if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
            ++p;
            bool eneg = false;
            if (p < t.size() && (t[p] == '+' || t[p] == '-')) { eneg = t[p] == '-'; ++p; }
            int e = 0, n = 0;
            while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
                // Growth stops above 999, so a long exponent cannot overflow the int; e reaches
                // 9999 at most and is then cut to 999.
                if (e <= 999) e = e * 10 + (t[p] - '0');
                ++p;
                ++n;
            }
            if (n == 0) return false;
            if (e > 999) e = 999;
            exp10 += eneg ? -e : e;
        }
        // Without the test for zero, "0e999" would become 0 times infinity, a NaN, and be refused
        // instead of reading as 0.
        double v = m == 0 ? 0.0 : m * std::pow(10.0, exp10);
        if (neg) v = -v;
        if (!std::isfinite(v)) return false;
        aus = klemme01(float(v));
        return true;
    }
};

} // namespace

const FidrinEcken& fidrinVorgabeEcken() { return kVorgabe; }

// Only the first "ecke" in the text is tried, and whatever follows the fourth corner is not looked
// at. The numbers go into a local table first, so a text that breaks off halfway leaves the
// caller's table whole.
bool fidrinLeseEcken(const std::string& text, FidrinEcken& aus)
{
    const size_t f = text.find("\"ecke\"");
    if (f == std::string::npos) return false;
    Leser l { text, f + 6 };
    l.leer();
    if (!l.zeichen(':')) return false;
    l.leer();
    if (!l.zeichen('[')) return false;
    FidrinEcken e {};
    for (int k = 0; k < 4; ++k) {
        l.leer();
        if (k > 0) {
            if (!l.zeichen(',')) return false;
            l.leer();
        }
        if (!l.zeichen('[')) return false;
        for (int j = 0; j < 5; ++j) {
            l.leer();
            if (j > 0) {
                if (!l.zeichen(',')) return false;
                l.leer();
            }
            if (!l.zahl(e.w[k][j])) return false;
        }
        l.leer();
        if (!l.zeichen(']')) return false;
    }
    aus = e;
    return true;
}

namespace {

// Host values, change counters and the corner table may be written from
// other threads (programs, restored states, the page); the audio thread reads
// them through atomics and takes the corners only by a try-lock copy, so it
// never waits.
class K_fidrin final : public KernInstrumentT<qivtarn::FidrinInstrument, qivtarn::Instrument> {
public:
    explicit K_fidrin(std::unique_ptr<qivtarn::FidrinInstrument> e) : KernInstrumentT(std::move(e))
    {
        for (int i = 0; i < kN; ++i) {
            const qivtarn::ParamInfo* z = engine->param(i);
            const float v = z != nullptr ? z->start : 0.f;
            host[i].store(v);
            basis[i] = v;
            // NAN in eigen means that no write of our own is waiting for its echo.
            eigen[i] = NAN;
        }
        for (int m = 0; m < 4; ++m) {
            // A negative index stands for a row the engine does not have; the code below skips
            // such targets.
            iMak[m] = engine->paramIndex(kMak[m].id);
            for (int z = 0; z < 4; ++z) iZiel[m][z] = engine->paramIndex(kMak[m].ziel[z].id);
        }
        for (int f = 0; f < 3; ++f) iFest[f] = engine->paramIndex(kFest[f].id);
        iX = engine->paramIndex("xyx");
        iY = engine->paramIndex("xyy");
        iPoints = engine->paramIndex("points");
        iOrbit = engine->paramIndex("orbit");
        iOrate = engine->paramIndex("orate");
        ecken = kVorgabe;
        eckenBlock = kVorgabe;
    }

    bool hatFolge() const override { return true; }

    void vorbereiten(int maxFrames) override
    {
        engine->vorbereiten(maxFrames);
        phase = 0;
        orbitZahl = 0;
    }

    void setzeParam(int i, float v) override
    {
        if (i < 0 || i >= kN || !std::isfinite(v)) return;
        v = klemmeZeile(i, v);
        // The value is stored before its counter is raised, and rechne reads them the other way
        // round. A counter seen as new therefore never comes with the older value.
        host[i].store(v);
        zaehler[i].fetch_add(1);
        engine->setzeParam(i, v);
    }

    void setzeTransport4(bool spielt, double tempo, double pos, double vpt) override
    {
        engine->setzeTransport(spielt, tempo, pos, vpt);
    }

    // Called from the thread of the program change: the engine's own preset
    // is taken on the audio thread at the start of the next block.
    void ladePreset(int i) override
    {
        if (i < 0 || i >= engine->anzahlPresets()) return;
        int n = 0;
        const float* w = presetWerte(i, n);
        for (int k = 0; k < std::min(n, kN); ++k)
            if (std::isfinite(w[k])) host[k].store(w[k]);
        // The counters in zaehler stay as they are, so preset values do not look like moves and a
        // macro in the preset cannot overwrite the preset's own targets. Of several program
        // changes before one block, the last index wins.
        presetIndex.store(i);
        presetZaehler.fetch_add(1);
    }

    void setzeTonart(int grund, const float* cents, int n, float periode, double a4) override
    {
        // The engine call takes the period as the last step: seven steps 0 to 1100 with period
        // 1200 go out as eight entries. Lists that fail the test are handed on unchanged.
        if (n >= 1 && n < 128 && cents != nullptr && periode > 0.f) {
            for (int k = 0; k < n; ++k) skala[size_t(k)] = cents[k];
            skala[size_t(n)] = periode;
            engine->setzeSkala(grund, skala.data(), n + 1);
        } else {
            engine->setzeSkala(grund, cents, n);
        }
        engine->setzeKammerton(a4);
    }

    std::string zustand() const override
    {
        std::lock_guard<std::mutex> g(mtx);
        return uiText;
    }

    void setzeZustand(const std::string& t) override
    {
        // The raised counter makes the next block adopt the host values as they stand. The page's
        // text in extra takes the same path without it, so parameter moves still pending there
        // keep their effect.
        uebernimmText(t);
        zustandZaehler.fetch_add(1);
    }

    void extra(const std::string& key, const std::string& wert) override
    {
        if (key == "uizustand") uebernimmText(wert);
    }

    void rechne(float* l, float* r, int n) override
    {
        // Both calls must come before the scan: the morph needs the new corners, and restored
        // values must already be in basis or they would count as moves.
        holeEcken();
        synchronisiere();
        bool geaendert[kN] = {};
        for (int i = 0; i < kN; ++i) {
            const int32_t z = zaehler[i].load();
            if (z == gesehen[i]) continue;
            gesehen[i] = z;
            const float v = host[i].load();
            // The first value to arrive after a write of our own uses up the mark, whether it
            // matches or not. If the morph set chaos to 40 and the host sends 40 back, only basis
            // is updated; otherwise the echo would run the chaos macro and rewrite its targets.
            if (!std::isnan(eigen[i])) {
                const float ew = eigen[i];
                eigen[i] = NAN;
                if (std::fabs(norm(i, ew) - norm(i, v)) < 0.0001f) {
                    basis[i] = v;
                    continue;
                }
            }
            geaendert[i] = std::fabs(norm(i, basis[i]) - norm(i, v)) > 0.000001f;
            basis[i] = v;
        }
        const bool xy = (iX >= 0 && geaendert[iX]) || (iY >= 0 && geaendert[iY]);
        // A moved XY point takes precedence over macros moved in the same block, since the morph
        // sets the macros too.
        if (!xy) {
            for (int m = 0; m < 4; ++m) {
                if (iMak[m] < 0 || !geaendert[iMak[m]]) continue;
                const float a = klemme01(basis[iMak[m]] / 100.f);
                for (int z = 0; z < 4; ++z) {
                    const int p = iZiel[m][z];
                    // A target moved by hand in this block keeps its value. Otherwise chaos at 50
                    // puts astep at 0.04 + 0.91 * 0.5 = 0.495, normalised.
                    if (p < 0 || geaendert[p]) continue;
                    const MakZiel& mz = kMak[m].ziel[z];
                    schreibeZiel(p, denorm(p, klemme01(mz.lo + (mz.hi - mz.lo) * a)), 0.001f);
                }
            }
        } else {
            xyAnwenden(false, geaendert);
        }
        // The orbit comes after the moves from outside and before the engine, so its writes are
        // heard in this same block.
        orbitSchritt(n);
        engine->rechne(l, r, n);
    }

    // for tests
    double orbitPhase() const { return phase; }
    FidrinEcken eckenImBlock() const { return eckenBlock; }

private:
    // Also copes with rows whose min lies above their max.
    float klemmeZeile(int i, float v) const
    {
        const qivtarn::ParamInfo* z = engine->param(i);
        if (z == nullptr) return v;
        const float lo = std::min(z->min, z->max), hi = std::max(z->min, z->max);
        return v < lo ? lo : (v > hi ? hi : v);
    }
    // Inverse of denorm: in a row from 0 to 100 with exponent 2, the value 25 gives the square
    // root of 0.25, so 0.5, and denorm leads back to 25. Rows without a range give 0 and so never
    // count as changed.
    float norm(int i, float x) const
    {
        const qivtarn::ParamInfo* z = engine->param(i);
        if (z == nullptr || z->max == z->min) return 0.f;
        const float s = z->exp <= 0.f ? 1.f : z->exp;
        return std::pow(klemme01((x - z->min) / (z->max - z->min)), 1.f / s);
    }
    float denorm(int i, float n) const
    {
        const qivtarn::ParamInfo* z = engine->param(i);
        if (z == nullptr) return n;
        const float s = z->exp <= 0.f ? 1.f : z->exp;
        return klemmeZeile(i, z->min + (z->max - z->min) * std::pow(klemme01(n), s));
    }

    void uebernimmText(const std::string& t)
    {
        // The text is kept in full even when it holds no readable corners, so zustand gives back
        // just what came in. Such a text leaves the corners alone, while an empty one brings back
        // the default table.
        std::lock_guard<std::mutex> g(mtx);
        uiText = t;
        FidrinEcken e;
        if (fidrinLeseEcken(t, e)) ecken = e;
        else if (t.empty()) ecken = kVorgabe;
        eckenStand.fetch_add(1);
    }

    // The whole table or nothing: copied only when the lock is free at once.
    void holeEcken()
    {
        const int32_t s = eckenStand.load();
        if (s == eckenGesehen) return;
        std::unique_lock<std::mutex> g(mtx, std::try_to_lock);
        // eckenGesehen stays behind when the lock is taken, so the next block tries again and this
        // one plays on with the old corners. Reading the counter before the copy means that a
        // table arriving in between is at worst copied twice.
        if (!g.owns_lock()) return;
        eckenBlock = ecken;
        eckenGesehen = s;
    }

    void synchronisiere()
    {
        // Both counters are read once at the start, so a change that arrives during this method is
        // still new to the next block. When a state and a preset are both waiting, the engine
        // loads the preset but basis follows the host values.
        const int32_t zs = zustandZaehler.load(), ps = presetZaehler.load();
        if (ps != presetGesehen) engine->ladePreset(presetIndex.load());
        if (zs != zustandGesehen) {
            zustandGesehen = zs;
            presetGesehen = ps;
            for (int i = 0; i < kN; ++i) {
                basis[i] = host[i].load();
                eigen[i] = NAN;
                // Marks the restored values as seen; a restored macro would otherwise overwrite
                // the targets restored beside it.
                gesehen[i] = zaehler[i].load();
            }
            // An orbit restored as running is no fresh start, so the point does not jump at once
            // but waits for the sample count to fill up.
            orbitLaeuft = iOrbit >= 0 && basis[iOrbit] >= 0.5f;
        } else if (ps != presetGesehen) {
            presetGesehen = ps;
            int n = 0;
            const float* w = presetWerte(presetIndex.load(), n);
            for (int k = 0; k < std::min(n, kN); ++k)
                if (std::isfinite(w[k])) {
                    basis[k] = w[k];
                    eigen[k] = NAN;
                }
        }
    }

    // The one way in which macros, morph and orbit write a parameter. Kind 0 is treated as
    // continuous and skipped when the normalised step is below schwelle; other kinds are rounded
    // and skipped when the whole number stays the same. basis and eigen are set before the echo
    // goes out, so a value coming back finds its mark.
    void schreibeZiel(int i, float v, float schwelle)
    {
        if (i < 0 || i >= kN || !std::isfinite(v)) return;
        v = klemmeZeile(i, v);
        if (engine->paramArt(i) == 0) {
            if (std::fabs(norm(i, basis[i]) - norm(i, v)) < schwelle) return;
            v = denorm(i, norm(i, v));
        } else {
            v = std::round(v);
            if (v == std::round(basis[i])) return;
        }
        basis[i] = v;
        eigen[i] = v;
        engine->setzeParam(i, v);
        if (paramEcho) paramEcho(i, v);
    }

    // With ganzRegel, stepped rows move only when the candidate lies about 0.8 or more from the
    // present value: from 3, a candidate of 3.7 stays at 3 and 3.85 goes to 4. This keeps them
    // from flickering between two steps. In an orbit they hold their value altogether. A null
    // geaendert protects no row.
    void makroAnwenden(int m, float menge, bool ganzRegel, bool orbit, const bool* geaendert)
    {
        const float a = klemme01(menge);
        for (int z = 0; z < 4; ++z) {
            const int p = iZiel[m][z];
            if (p < 0 || (geaendert != nullptr && geaendert[p])) continue;
            const MakZiel& mz = kMak[m].ziel[z];
            const float n = mz.lo + (mz.hi - mz.lo) * a;
            if (!ganzRegel || engine->paramArt(p) == 0) {
                schreibeZiel(p, denorm(p, n), 0.001f);
                continue;
            }
            const qivtarn::ParamInfo* row = engine->param(p);
            const float kand = row->min + klemme01(n) * (row->max - row->min);
            float wert = basis[p];
            if (!orbit && std::fabs(kand - wert) >= 0.7999f) wert = kand;
            schreibeZiel(p, std::round(wert), 0.001f);
        }
    }

    void xyAnwenden(bool orbit, const bool* geaendert)
    {
        const float x = klemme01(basis[iX] / 100.f), y = klemme01(basis[iY] / 100.f);
        // Bilinear weights in corner order A, B, C, D; they add up to 1. At the centre each is
        // 0.25, so the default table gives chaos (0.08 + 0.95 + 0.5 + 0.6) / 4 = 0.5325 and the
        // macro shows 53.25.
        const float w[4] = { (1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y };
        float V[5];
        for (int j = 0; j < 5; ++j)
            V[j] = w[0] * eckenBlock.w[0][j] + w[1] * eckenBlock.w[1][j] + w[2] * eckenBlock.w[2][j]
                + w[3] * eckenBlock.w[3][j];
        for (int m = 0; m < 4; ++m) {
            if (iMak[m] >= 0 && !(geaendert != nullptr && geaendert[iMak[m]]))
                schreibeZiel(iMak[m], V[m] * 100.f, 0.001f);
            makroAnwenden(m, V[m], true, orbit, geaendert);
        }
        if (iPoints >= 0 && !(geaendert != nullptr && geaendert[iPoints])) {
            // The fifth column spans 3 to 24 points, so 0.5 asks for 13.5; the 0.8 rule for
            // stepped rows applies here as well.
            const float kand = 3.f + 21.f * klemme01(V[4]);
            float wert = basis[iPoints];
            if (!orbit && std::fabs(kand - wert) >= 0.7999f) wert = kand;
            schreibeZiel(iPoints, std::round(wert), 0.001f);
        }
        for (int f = 0; f < 3; ++f) {
            const int p = iFest[f];
            if (p < 0 || (geaendert != nullptr && geaendert[p])) continue;
            const float* c = kFest[f].c;
            schreibeZiel(p, denorm(p, klemme01(w[0] * c[0] + w[1] * c[1] + w[2] * c[2] + w[3] * c[3])), 0.001f);
        }
    }

    // Moves the point once per 4800 samples gathered over the blocks, and at once when the orbit
    // is switched on.
    void orbitSchritt(int n)
    {
        if (iOrbit < 0 || basis[iOrbit] < 0.5f) {
            orbitLaeuft = false;
            orbitZahl = 0;
            return;
        }
        if (!orbitLaeuft) {
            orbitLaeuft = true;
            orbitZahl = 4800;
        } else {
            orbitZahl += n;
            if (orbitZahl < 4800) return;
        }
        // Takes 48000 samples as one second; the limit of half a second keeps a very long block
        // from throwing the point far ahead.
        const double dt = std::min(orbitZahl / 48000.0, 0.5);
        orbitZahl = 0;
        const double rate = iOrate >= 0 ? basis[iOrate] : 0.0;
        // In radians per second: orate 50 gives 0.3 + 2.2 * 0.5 = 1.4, about 0.14 per step of 4800
        // samples.
        const double speed = rate < 0 ? 0.3 : 0.3 + 2.2 * std::min(1.0, rate / 100.0);
        phase += dt * speed;
        // The radius of 0.33 keeps both axes between 17 and 83. Y runs 1.3 times as fast as X, so
        // the path is no plain circle.
        schreibeZiel(iX, float((0.5 + 0.33 * std::cos(phase)) * 100.0), 0.0005f);
        schreibeZiel(iY, float((0.5 + 0.33 * std::sin(1.3 * phase)) * 100.0), 0.0005f);
        xyAnwenden(true, nullptr);
    }

    // Guards uiText and ecken; mutable because the const zustand locks it too.
    mutable std::mutex mtx;
    std::string uiText;
    std::array<std::atomic<float>, kN> host;
    std::array<std::atomic<int32_t>, kN> zaehler {};
    FidrinEcken ecken;           // under mtx
    std::atomic<int32_t> eckenStand { 0 };
    std::atomic<int32_t> zustandZaehler { 0 }, presetZaehler { 0 }, presetIndex { 0 };
    // Touched by the audio thread alone once the constructor is done: the last value known for
    // each row, and the value written by this kernel that still awaits its echo.
    float basis[kN];
    float eigen[kN];
    int32_t gesehen[kN] = {};
    int32_t zustandGesehen = 0, presetGesehen = 0, eckenGesehen = 0;
    FidrinEcken eckenBlock;      // the audio thread's copy
    double phase = 0;
    int32_t orbitZahl = 0;
    bool orbitLaeuft = false;
    std::array<float, 129> skala {};
    int iMak[4], iZiel[4][4], iFest[3], iX, iY, iPoints, iOrbit, iOrate;

};

} // namespace

FidrinEcken fidrinEckenImBlock(const Kern& k)
{
    // Any other kind of kernel gets the default table.
    if (auto* f = dynamic_cast<const K_fidrin*>(&k)) return f->eckenImBlock();
    return kVorgabe;
}

std::unique_ptr<Kern> macheKern_fidrin()
{
    return std::make_unique<K_fidrin>(qivtarn::macheFidrinInstrument());
}

} // namespace qivvst
