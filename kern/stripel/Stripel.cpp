// The Stripel engine: parameters and the key into the kernel once per block,
// then per frame kernel, wet limiter, dry/wet mix and a safety stage.
#include "StripelEffekt.h"
#include "StripelKern.h"
#include "StripelSkala.h"
#include "StripelTabellen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace qivtarn {

namespace {

using namespace stripel;

// P_LV1 is 4 and opens a run of ten band levels, read as P_LV1 + b for b from 0 to 9; that is why
// P_SHFT is pinned at 14. The order must match the rows of kParam, since both index werte.
enum : int {
    P_VMODE = 0, P_HISS, P_PGAIN, P_HLD, P_LV1, P_SHFT = 14, P_LFORATE, P_LFOAMT, P_RESO, P_CWAVE, P_CPW,
    P_CFREQ, P_CMIX, P_CSRC, P_VCAM, P_VDEC, P_PTRIG, P_VOL, P_RESP, P_SCAL, P_SKIND, P_SSTEP, P_CHORD,
    P_UNV, P_SPREAD, P_DRYWET, P_ROOT, P_EXT
};

constexpr int kMaxStufen = 64;
// Length of a dry/wet change in frames, so its duration in time depends on the sample rate.
constexpr int kRampe = 480;
constexpr double kPi = 3.14159265358979323846;

// The floor is an exact zero, so a level at the bottom of its range mutes: -20 gives 0.1, -60
// gives 0 rather than 0.001.
inline double dbLinear(double db) { return db <= -59.5 ? 0.0 : std::pow(10.0, db / 20.0); }

// The key as published: the writer makes the counter odd, writes, makes it
// even; a reader keeps its copy only when the counter was even and unchanged.
struct Tonart {
    // A negative root means no key is set, and rechne then does not follow it.
    int32_t grundton = -1;
    int32_t anzahl = 0;
    bool hatSkala = false;
    double periode = 1200;
    double stufen[kMaxStufen] = {};
};

// The key, tuning offset, trigger count and meters cross threads through atomics; the table cache,
// ramp and kernel state are plain and belong to the thread that runs rechne.
class Stripel final : public StripelEffekt {
public:
    Stripel()
    {
        for (int i = 0; i < kAnzahlParam; ++i) werte[i] = kParam[i].kopf.start;
        // The follow switch is looked up by id rather than through the enum; rechne treats a
        // negative index as not following.
        folgenIndex = gen::suchParam(kParam, kAnzahlParam, "g_folgen");
        for (auto& s : kStufen) s.store(0, std::memory_order_relaxed);
        // The display reads all zeros until the first block has computed the tables.
        for (auto& m : meter) m.store(0, std::memory_order_relaxed);
        for (auto& b : band) b.store(0, std::memory_order_relaxed);
        leeren();
    }

    const char* name() const override { return "Qiv Stripel"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const ParamInfo* param(int i) const override { return &kParam[i].kopf; }
    // The frame count is not needed: rechne works frame by frame and keeps no block-sized buffer.
    void vorbereiten(int) override { leeren(); }

    // A non-finite value is ignored: it would pass the clamp and freeze the
    // filter states at NaN.
    void setzeParam(int i, float v) override { gen::setzeInSpeicher(kParam, kAnzahlParam, werte, i, v); }

    void rechne(float* L, float* R, int n) override;
    void leeren() override;

    // Only counts. rechne compares the count once per block, so several calls between two blocks
    // merge into one trigger.
    void ausloesen() override { ausloeseZaehler.fetch_add(1, std::memory_order_acq_rel); }

    int anzeigeDaten(float* aus, int n) const override
    {
        // All or nothing: 12 meters plus 21 band values need 33 floats, so n = 32 writes nothing
        // and returns 0.
        if (aus == nullptr || n <= 32) return 0;
        messwerte(aus, 12);
        baender(aus + 12, 21);
        return 33;
    }

    int anzahlPresets() const override { return kAnzahlPresets; }
    const char* presetName(int i) const override { return kPresets[i].name; }
    const char* presetKategorie(int i) const override { return kPresets[i].kategorie; }

    const PresetInfo* preset(int i) const override
    {
        // One record per thread, overwritten by the next call there; copy it before asking for
        // another preset.
        thread_local PresetInfo satz;
        const StripelPreset& p = kPresets[i];
        satz = PresetInfo{p.name, p.kategorie, p.beschreibung, p.werte, kPresetWerte};
        return &satz;
    }

    void ladePreset(int i) override
    {
        if (i < 0 || i >= kAnzahlPresets) return;
        for (int k = 0; k < kPresetWerte; ++k) setzeParam(k, kPresets[i].werte[k]);
    }

    int paramIndex(const char* id) const override { return gen::suchParam(kParam, kAnzahlParam, id); }
    int paramArt(int i) const override { return (i >= 0 && i < kAnzahlParam) ? kParam[i].art : 0; }
    const char* const* enumNamen(int i) const override
    {
        return (i >= 0 && i < kAnzahlParam) ? kParam[i].wahl : nullptr;
    }

    void setzeTonart(int grundton, const float* cents, int n, float periode) override;

    // A non-finite offset is ignored, like a non-finite parameter.
    void setzeStimmung(double cents) override
    {
        if (!std::isfinite(cents)) return;
        // Stored outside the kSeq protocol, so a reader may pair a new offset with the previous
        // key.
        stimmung.store(std::clamp(cents, -100.0, 100.0), std::memory_order_relaxed);
    }

    int messwerte(float* aus, int n) const override
    {
        const int k = std::clamp(n, 0, 12);
        for (int i = 0; i < k; ++i) aus[i] = meter[i].load(std::memory_order_relaxed);
        return k;
    }

    int baender(float* aus, int n) const override
    {
        const int k = std::clamp(n, 0, 21);
        for (int i = 0; i < k; ++i) aus[i] = band[i].load(std::memory_order_relaxed);
        return k;
    }

private:
    bool leseTonart(Tonart& t, double& st) const;
    void tabellen(bool folgt, const Tonart& t, double st);

    float werte[kAnzahlParam];
    int folgenIndex = -1;

    // Published key.
    std::atomic<int32_t> kSeq{0};
    std::atomic<int32_t> kGrund{-1};
    std::atomic<int32_t> kAnzahl{0};
    std::atomic<int32_t> kHatSkala{0};
    std::atomic<double> kPeriode{1200};
    std::atomic<double> kStufen[kMaxStufen];
    std::atomic<double> stimmung{0};

    std::atomic<int32_t> ausloeseZaehler{0};
    int32_t ausloeseGesehen = 0;
    double ausloeseWert = 0;

    std::atomic<float> meter[12];
    std::atomic<float> band[21];

    // Table cache.
    double cacheSchluessel[11] = {};
    // Entries used in cacheSchluessel: 7 when the key is not followed, 11 when it is.
    int cacheLaenge = 0;
    double cacheStufen[kMaxStufen] = {};
    int cacheStufenN = 0;
    bool cacheGueltig = false;
    SkalaTabelle tab{};

    // Ist is the gain in use, Ziel the gain the ramp is heading for.
    double dryIst = 1, wetIst = 0, dryZiel = 1, wetZiel = 0, dryStep = 0, wetStep = 0;
    int rampe = 0;
    bool ersterBlock = true;
    double sicherheit = 1;

    spgen::Kern kern;
    WetTruePeakLimiter limiter;
};

// Normalises a scale to ascending slots from root 0 without the closing period, then publishes it.
// Steps 200, 400, 700, 1200 with period 1200 become 0, 200, 400, 700 and anzahl 4. A period that
// is not positive publishes the root alone, with hatSkala false; an empty list with a valid period
// gives a scale of just the root.
void Stripel::setzeTonart(int grundton, const float* cents, int n, float periode)
{
    Tonart t;
    t.grundton = grundton;
    double w[kMaxStufen];
    int m = 0;
    if (n >= 1 && cents != nullptr) {
        m = std::min(n, kMaxStufen);
        for (int i = 0; i < m; ++i) w[i] = double(cents[i]);
        // Both sides are widened from float, so the exact comparison holds when the list closes
        // with the same float as the period.
        if (w[m - 1] == double(periode)) --m;
    }
    // The record's first step is always 0: a leading 0 is dropped, also when
    // it is the only step (a lone root would otherwise sound twice).
    int start = 0;
    if (m >= 1 && w[0] == 0.0) start = 1;
    if (periode > 0) {
        const double per = double(periode);
        t.stufen[0] = 0;
        int k = 1;
        // Negative steps, steps at or past the period and NaN fail this test. The root occupies
        // slot 0, so at most 63 further steps fit.
        for (int i = start; i < m && k < kMaxStufen; ++i)
            if (w[i] >= 0 && w[i] < per) t.stufen[k++] = w[i];
        t.anzahl = k;
        t.hatSkala = true;
        t.periode = per;
    }
    // A plain load and store suffice for one writer at a time; callers must not let two calls
    // overlap.
    const int32_t s = kSeq.load(std::memory_order_relaxed);
    kSeq.store(s + 1, std::memory_order_relaxed);
    // Keeps the field stores below from becoming visible ahead of the odd counter.
    std::atomic_thread_fence(std::memory_order_release);
    kGrund.store(t.grundton, std::memory_order_relaxed);
    kPeriode.store(t.periode, std::memory_order_relaxed);
    kAnzahl.store(t.anzahl, std::memory_order_relaxed);
    kHatSkala.store(t.hatSkala ? 1 : 0, std::memory_order_relaxed);
    for (int i = 0; i < kMaxStufen; ++i) kStufen[i].store(t.stufen[i], std::memory_order_relaxed);
    kSeq.store(s + 2, std::memory_order_release);
}

// Makes at most four attempts and does not wait for the writer. On false, t may hold a mixed copy;
// rechne then sets folgt to false, and no field of t reaches the tables.
bool Stripel::leseTonart(Tonart& t, double& st) const
{
    for (int versuch = 0; versuch < 4; ++versuch) {
        const int32_t s1 = kSeq.load(std::memory_order_acquire);
        if (s1 & 1) continue;
        t.grundton = kGrund.load(std::memory_order_relaxed);
        t.periode = kPeriode.load(std::memory_order_relaxed);
        t.anzahl = std::clamp(int(kAnzahl.load(std::memory_order_relaxed)), 0, kMaxStufen);
        t.hatSkala = kHatSkala.load(std::memory_order_relaxed) != 0;
        for (int i = 0; i < kMaxStufen; ++i) t.stufen[i] = kStufen[i].load(std::memory_order_relaxed);
        // Keeps the loads above from sliding past the second counter read, which would defeat the
        // check.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (kSeq.load(std::memory_order_relaxed) != s1) continue;
        st = stimmung.load(std::memory_order_relaxed);
        return true;
    }
    return false;
}

// Rebuilds the tables only when an input changed. A new input to berechneTabelle must also enter
// the key here, or a change to it would leave stale tables in use.
void Stripel::tabellen(bool folgt, const Tonart& t, double st)
{
    double schl[11];
    int n = 0;
    schl[n++] = werte[P_SCAL];
    schl[n++] = werte[P_CFREQ];
    schl[n++] = werte[P_SHFT];
    schl[n++] = werte[P_ROOT];
    schl[n++] = werte[P_SKIND];
    schl[n++] = werte[P_SSTEP];
    schl[n++] = folgt ? 1 : 0;
    const bool mitSkala = folgt && t.hatSkala;
    if (folgt) {
        schl[n++] = t.grundton;
        schl[n++] = st;
        // A published scale has a positive period, so -1 cannot be mistaken for one.
        schl[n++] = t.hatSkala ? t.periode : -1;
        schl[n++] = t.hatSkala ? t.anzahl : 0;
    }
    bool gleich = cacheGueltig && n == cacheLaenge && std::memcmp(schl, cacheSchluessel, sizeof(double) * n) == 0;
    // The steps vary in number and are compared apart from the fixed key, and only when the
    // followed key brings its own scale.
    if (gleich && mitSkala)
        gleich = cacheStufenN == t.anzahl && std::memcmp(t.stufen, cacheStufen, sizeof(double) * t.anzahl) == 0;
    if (gleich) return;

    SkalaEingang e;
    e.skalenModus = std::floor(double(werte[P_SCAL]) + 0.5) == 1.0;
    e.folgt = folgt;
    e.traeger = werte[P_CFREQ];
    e.shiftHalbtoene = werte[P_SHFT];
    e.stufeVersatz = werte[P_SSTEP];
    if (mitSkala) {
        e.stufen = t.stufen;
        e.anzahl = t.anzahl;
        e.periode = t.periode;
    } else {
        const int s = std::clamp(int(std::floor(double(werte[P_SKIND]) + 0.5)), 0, 7);
        e.stufen = kSkala[s];
        e.anzahl = kSkalaN[s];
        e.periode = 1200;
    }
    // Unfollowed, the root parameter counts from note 48, so 9 gives 57; followed, the key's root
    // is used as it stands.
    e.grundNote = folgt ? double(t.grundton) : std::floor(double(werte[P_ROOT]) + 0.5) + 48.0;
    e.stimmung = folgt ? st : 0.0;
    berechneTabelle(e, tab);

    std::memcpy(cacheSchluessel, schl, sizeof(double) * n);
    cacheLaenge = n;
    cacheStufenN = mitSkala ? t.anzahl : 0;
    if (mitSkala) std::memcpy(cacheStufen, t.stufen, sizeof(double) * t.anzahl);
    cacheGueltig = true;
    // Slots 0 to 9 hold the analysis bands, 10 to 19 the synthesis bands and 20 the carrier. They
    // are stored only on a rebuild, since they cannot change otherwise.
    for (int b = 0; b < 10; ++b) {
        band[b].store(float(tab.analyse[b]), std::memory_order_relaxed);
        band[10 + b].store(float(tab.syntheseAnzeige[b]), std::memory_order_relaxed);
    }
    band[20].store(float(tab.traeger), std::memory_order_relaxed);
}

void Stripel::rechne(float* L, float* R, int n)
{
    if (n <= 0 || L == nullptr || R == nullptr) return;
    gen::FtzSchutz ftz;

    auto w = [this](int i) { return double(werte[i]); };
    kern.modus = w(P_VMODE);
    kern.hiss = w(P_HISS);
    kern.programmPegel = dbLinear(w(P_PGAIN));
    kern.halten = w(P_HLD);
    kern.lfoRate = w(P_LFORATE);
    kern.lfoMenge = w(P_LFOAMT) / 12.0;
    kern.resonanz = w(P_RESO);
    kern.welle = w(P_CWAVE);
    kern.pulsBreite = w(P_CPW);
    kern.rauschMix = w(P_CMIX);
    kern.quelle = w(P_CSRC);
    kern.vca = w(P_VCAM);
    kern.abklingen = w(P_VDEC);
    kern.programmTrig = w(P_PTRIG);
    kern.antwort = w(P_RESP);
    kern.akkord = w(P_CHORD);
    kern.stimmlos = w(P_UNV);
    kern.breite = w(P_SPREAD);
    kern.extern_ = 0;
    for (int b = 0; b < 10; ++b) kern.band[b].pegel = dbLinear(w(P_LV1 + b));
    // The trim applies only with P_VMODE below 0.5: -17 dB unless the carrier source rounds to 1,
    // in which case P_HISS picks one of two table values.
    double trim = 0;
    if (w(P_VMODE) < 0.5) {
        if (std::floor(w(P_CSRC) + 0.5) != 1.0) trim = -17.0;
        else trim = w(P_HISS) <= 0.5 ? kFilterTrimSelf[0] : kFilterTrimSelf[1];
    }
    // The mute floor acts on the sum: a volume of -45 with the -17 trim comes to -60 and is
    // silent.
    kern.ausPegel = dbLinear(w(P_VOL) + 2.0 + trim);

    Tonart t;
    double st = 0;
    const bool gelesen = leseTonart(t, st);
    // Without a readable key, a switched-on follow row and a valid root, the block falls back to
    // the engine's own root and scale parameters.
    const bool folgt = gelesen && folgenIndex >= 0 && werte[folgenIndex] >= 0.5f && t.grundton >= 0;
    tabellen(folgt, t, st);
    for (int b = 0; b < 10; ++b) {
        kern.band[b].analyse = tab.analyse[b];
        kern.band[b].synthese = tab.syntheseBasis[b];
    }
    kern.traeger = tab.traeger;
    kern.shift = tab.shift;
    kern.terz = tab.terz;
    kern.quinte = tab.quinte;
    kern.septime = tab.septime;

    const int32_t anfrage = ausloeseZaehler.load(std::memory_order_acquire);
    if (anfrage != ausloeseGesehen) {
        ausloeseGesehen = anfrage;
        // Steps through 1 to 1000000 and wraps back to 1, so each detected trigger changes the
        // value and it stays exact as a double.
        ausloeseWert = std::fmod(ausloeseWert, 1000000.0) + 1.0;
    }
    kern.ausloeser = ausloeseWert;

    const double d = std::clamp(w(P_DRYWET), 0.0, 1.0);
    double dz, wz;
    // Equal-power mix: 0.5 gives about 0.707 on both sides. The ends are set by hand because
    // cos(kPi / 2) is not exactly zero in floating point.
    if (d <= 0) dz = 1, wz = 0;
    else if (d >= 1) dz = 0, wz = 1;
    else dz = std::cos(d * kPi / 2), wz = std::sin(d * kPi / 2);
    // The first block after a reset starts at the set mix instead of fading over from dry.
    if (ersterBlock) {
        dryIst = dryZiel = dz;
        wetIst = wetZiel = wz;
        rampe = 0;
        ersterBlock = false;
    } else if (dz != dryZiel || wz != wetZiel) {
        // A change in mid-ramp starts a full new ramp from the current gains, so nothing jumps.
        // From dry 1 to 0.707 each frame moves by about -0.0006.
        dryZiel = dz;
        wetZiel = wz;
        rampe = kRampe;
        dryStep = (dz - dryIst) / kRampe;
        wetStep = (wz - wetIst) / kRampe;
    }

    // Slot 0 is the left wet sample, 13 the right, and 1 to 12 are the meters.
    double aus[14];
    for (int j = 0; j < n; ++j) {
        const double l = L[j], r = R[j];
        // A non-finite input would stay in every filter state for good.
        double x = (l + r) * 0.5;
        if (!std::isfinite(x)) x = 0;
        kern.tick(x, 0.0, aus);
        // Keeps a non-finite kernel result out of the limiter.
        const double wl = std::isfinite(aus[0]) ? aus[0] : 0.0;
        const double wr = std::isfinite(aus[13]) ? aus[13] : 0.0;
        double gl, gr;
        limiter.schritt(wl, wr, gl, gr);
        if (rampe >= 1) {
            dryIst += dryStep;
            wetIst += wetStep;
            if (--rampe == 0) {
                // Landing on the target removes the rounding error summed over 480 additions.
                dryIst = dryZiel;
                wetIst = wetZiel;
            }
        }
        const double yl = dryIst * l + wetIst * gl;
        const double yr = dryIst * r + wetIst * gr;
        // One gain serves both channels, which keeps the stereo balance. It drops at once: a peak
        // of 1.8 gives 0.5.
        const double p = std::max(std::fabs(yl), std::fabs(yr));
        const double s = p > 0.9 ? 0.9 / p : 1.0;
        if (sicherheit > s) {
            sicherheit = s;
        } else {
            // The missing gain shrinks by 0.05 percent per frame, so a reduction of 0.5 takes
            // about 4600 frames to shrink to 0.05. The snap to 1 ends the approach, after which
            // peaks up to 0.9 pass unchanged.
            sicherheit = 1.0 - (1.0 - sicherheit) * 0.9995;
            if (sicherheit > 0.999999999) sicherheit = 1.0;
        }
        const double vl = sicherheit * yl, vr = sicherheit * yr;
        // Recovery can lift a sustained peak slightly past 0.9. The excess is bent by tanh towards
        // a ceiling of 0.98: 0.98 comes out near 0.961, while values within 0.9 are untouched.
        const double cl = std::clamp(vl, -0.9, 0.9), cr = std::clamp(vr, -0.9, 0.9);
        L[j] = float(cl + 0.08 * std::tanh((vl - cl) / 0.08));
        R[j] = float(cr + 0.08 * std::tanh((vr - cr) / 0.08));
    }
    // The meters show the last frame of the block; n is at least 1 here, so aus has been filled.
    for (int i = 0; i < 12; ++i) meter[i].store(float(aus[1 + i]), std::memory_order_relaxed);
}

// Clears the sounding state but keeps parameters, key and tuning offset.
void Stripel::leeren()
{
    kern = spgen::Kern{};
    limiter.zuruecksetzen();
    sicherheit = 1;
    dryIst = dryZiel = 1;
    wetIst = wetZiel = 0;
    dryStep = wetStep = 0;
    rampe = 0;
    ersterBlock = true;
    // Forces the next block to rebuild the tables and publish the band values again.
    cacheGueltig = false;
    // Adopting the current count drops triggers that were still waiting, so none fires after the
    // reset.
    ausloeseGesehen = ausloeseZaehler.load(std::memory_order_acquire);
    ausloeseWert = 0;
}

} // namespace

std::unique_ptr<StripelEffekt> macheStripelEffekt() { return std::make_unique<Stripel>(); }
std::unique_ptr<StripelEffekt> macheStripel() { return macheStripelEffekt(); }

} // namespace qivtarn
