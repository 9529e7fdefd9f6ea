// Slabbe engine: parameters cross to the audio thread as atomic values with a
// dirty mask; drive, dry and wet gains ramp over 10 ms.
#include "SlabbeEffekt.h"

#include "DulvarKern.h"
#include "GenKern.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

// The C library's vector tanh (glibc's libmvec), two lanes and four.
typedef double SlabbeV2 __attribute__((vector_size(16)));
typedef double SlabbeV4 __attribute__((vector_size(32)));
extern "C" SlabbeV2 _ZGVbN2v_tanh(SlabbeV2);
// In the vector ABI names, b stands for SSE and d for AVX2, so this one may be called only on a
// processor with AVX2.
extern "C" SlabbeV4 _ZGVdN4v_tanh(SlabbeV4);

namespace qivtarn {

namespace {

namespace dk = dulvarkern;

// The order is a contract: each value is the index into the parameter table and the bit in the
// dirty mask, and teil loops from pForm to pVol with pTune and pEco handled apart.
enum : int { pTune, pForm, pProfil, pBloom, pDecay, pTon, pOrt, pBreite, pDrive, pMix, pVol, pEco };

// Twelve bits, one for each parameter.
constexpr uint32_t kAlle = 0xFFF;
// Counted in samples: 480 are 10 ms at 48 kHz, and the count does not follow the sample rate.
constexpr int kRampe = 480;
constexpr double kPi = 3.14159265358979323846;

// A linear gain ramp. weiter must run exactly once per sample, before aktuell is read.
struct Rampe {
    double aktuell = 0, ziel = 0, schritt = 0;
    int rest = 0;

    void setze(double z, bool springen)
    {
        ziel = z;
        if (springen) {
            aktuell = z;
            rest = 0;
        } else {
            // Starts from the current value, so a new target during a running ramp bends the line
            // without a jump.
            schritt = (z - aktuell) / kRampe;
            rest = kRampe;
        }
    }
    void weiter()
    {
        if (rest <= 0) return;
        // The last step assigns the target itself, which removes the rounding gathered over the
        // 479 additions before it.
        if (--rest == 0) aktuell = ziel;
        else aktuell += schritt;
    }
};

// The engine's pieces of frames (and its input buffer for one).
constexpr int kStueck = 1024;

// The two forms of slabbeTanhReihe, B lanes at a time; a short tail is
// padded with zeros.
template <class V, V (*F)(V)>
inline __attribute__((always_inline)) void tanhReihe(double* x, int n)
{
    constexpr int B = int(sizeof(V) / sizeof(double));
    for (int k = 0; k < n; k += B) {
        V v {};
        // Copies only what is left: with n = 5 and four lanes, the second round loads one value
        // beside three zeros and writes one back. memcpy also lifts any alignment demand on x.
        std::memcpy(&v, x + k, sizeof(double) * size_t(std::min(B, n - k)));
        v = F(v);
        std::memcpy(x + k, &v, sizeof(double) * size_t(std::min(B, n - k)));
    }
}

// Only this function is built for AVX2; the forced inlining pulls the loop into it so that it gets
// the same target.
__attribute__((target("avx2"))) void tanhVier(double* x, int n) { tanhReihe<SlabbeV4, _ZGVdN4v_tanh>(x, n); }
void tanhZwei(double* x, int n) { tanhReihe<SlabbeV2, _ZGVbN2v_tanh>(x, n); }

// Runs during static initialisation, where the processor data may not be set up yet, hence the
// explicit init call first.
const bool kVierBreit = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

// Pitch class and cents share one word, so a piece never sees half of a change.
uint64_t packe(int32_t klasse, float cents)
{
    uint32_t c;
    std::memcpy(&c, &cents, 4);
    // The class sits in the upper half and the bits of the cents in the lower. Class -1, meaning
    // no following, survives the trip through unsigned and back.
    return (uint64_t(uint32_t(klasse)) << 32) | c;
}

// Setters only store atomics and mark bits; teil collects them at the start of a piece and is the
// place where they reach the kernels and ramps. Two kernels exist, full and eco, and one of them
// runs at a time.
class SlabbeImpl final : public SlabbeEffekt {
public:
    SlabbeImpl()
    {
        for (int i = 0; i < kSlabbeAnzahlParam; ++i) werte[i].store(kSlabbeParam[i].start);
    }

    const char* name() const override { return "QIV Slabbe"; }
    int anzahlParam() const override { return kSlabbeAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return (i >= 0 && i < kSlabbeAnzahlParam) ? &kSlabbeParam[i] : nullptr;
    }
    // Lets drive and mix jump to their targets at the next piece that carries changes, instead of
    // ramping.
    void vorbereiten(int) override { frisch = true; }

    void setzeParam(int i, float v) override
    {
        // A NaN would pass through the clamp, so non-finite values are dropped and the old value
        // stays.
        if (i < 0 || i >= kSlabbeAnzahlParam || !std::isfinite(v)) return;
        werte[i].store(std::clamp(v, kSlabbeParam[i].min, kSlabbeParam[i].max));
        // The bit must follow the value. In the other order teil could take the bit, read the old
        // value and miss the change.
        schmutz.fetch_or(1u << i);
    }

    void rechne(float* L, float* R, int n) override
    {
        if (n < 1) return;
        gen::FtzSchutz ftz;
        // teil works on a fixed buffer of 1024 samples, so 2500 frames run as 1024, 1024 and 452.
        // Parameter changes take effect at these borders.
        for (int o = 0; o < n; o += kStueck) teil(L + o, R + o, std::min(kStueck, n - o));
    }

    void leeren() override
    {
        kerne.voll->leeren();
        kerne.eco->leeren();
        kerne.setp(dk::eAusloeser, 0.0);
    }

    int anzahlPresets() const override { return kSlabbeAnzahlPresets; }
    const PresetInfo* preset(int i) const override
    {
        return (i >= 0 && i < kSlabbeAnzahlPresets) ? &kSlabbePresets[i] : nullptr;
    }
    void ladePreset(int i) override
    {
        if (i < 0 || i >= kSlabbeAnzahlPresets) return;
        const PresetInfo& p = kSlabbePresets[i];
        for (int k = 0; k < p.anzahl && k < kSlabbeAnzahlParam; ++k) setzeParam(k, p.werte[k]);
    }
    int paramIndex(const char* id) const override
    {
        if (id == nullptr) return -1;
        for (int i = 0; i < kSlabbeAnzahlParam; ++i)
            if (std::strcmp(kSlabbeParam[i].id, id) == 0) return i;
        return -1;
    }

    void setzeFolge(int note, float cents) override
    {
        if (note < 0) folge.store(packe(-1, 0.0f));
        else folge.store(packe(int32_t(note % 12), std::isfinite(cents) ? cents : 0.0f));
        // Marks tune as changed although its value is not, so that teil works out the followed
        // pitch again.
        schmutz.fetch_or(1u << pTune);
    }
    double tuneWirksam() const override { return tuneW.load(); }
    const double* kernEingaenge(bool e) const override { return e ? kerne.eco->ein : kerne.voll->ein; }
    void gewichte(double& d, double& t, double& n) const override
    {
        d = drive.aktuell;
        t = trocken.aktuell;
        n = nass.aktuell;
    }

private:
    double tuneFolge(double x)
    {
        const uint64_t f = folge.load();
        const int32_t klasse = int32_t(uint32_t(f >> 32));
        double ergebnis = x;
        if (klasse >= 0) {
            float cents;
            const uint32_t c = uint32_t(f);
            std::memcpy(&cents, &c, 4);
            // Frequency of the pitch class in the octave of A = 440 Hz, with class 9 being A.
            const double b = 440.0 * std::pow(2.0, (klasse - 9) / 12.0 + double(cents) / 1200.0);
            const double t = std::clamp(x, 40.0, 107.0);
            ergebnis = b;
            double best = 1e300;
            // Picks the octave nearest to the tune setting on a log scale within 40 to 107 Hz.
            // Class 5 offers about 43.7 and 87.3 Hz, and a setting of 70 takes 87.3. The range is
            // wider than an octave, so ordinary cents leave at least one candidate.
            for (int k = -8; k <= 8; ++k) {
                const double kand = b * std::ldexp(1.0, k);
                if (kand < 40.0 || kand > 107.0) continue;
                const double d = std::fabs(std::log2(kand / t));
                if (d < best) {
                    best = d;
                    ergebnis = kand;
                }
            }
        }
        tuneW.store(ergebnis);
        return ergebnis;
    }

    double wert(int i) const { return double(werte[i].load()); }

    void alleEingaenge()
    {
        // Uses the pitch tuneFolge has worked out; the raw parameter would undo the following.
        kerne.setp(dk::eTune, tuneW.load());
        kerne.setp(dk::eForm, wert(pForm));
        kerne.setp(dk::eProfil, wert(pProfil));
        kerne.setp(dk::eBloom, wert(pBloom));
        kerne.setp(dk::eDecay, wert(pDecay));
        kerne.setp(dk::eTon, wert(pTon));
        kerne.setp(dk::eOrt, std::clamp(wert(pOrt), 0.0, 1.0));
        kerne.setp(dk::eBreite, wert(pBreite));
        // The offset of 7 must match the pVol case in teil, or the level would depend on which
        // path set it last.
        kerne.setp(dk::eVol, wert(pVol) + 7.0);
    }

    void teil(float* L, float* R, int n)
    {
        // Takes and clears all bits in one step; a change that arrives later keeps its bit for the
        // next piece.
        const uint32_t m = schmutz.exchange(0);
        // Tune comes first because alleEingaenge below reads the tuneW stored here.
        if (m & (1u << pTune)) {
            const double t = tuneFolge(wert(pTune));
            kerne.setp(dk::eTune, t);
        }
        for (int i = pForm; i <= pVol; ++i) {
            if (!(m & (1u << i))) continue;
            const double v = wert(i);
            switch (i) {
            case pOrt: kerne.setp(dk::eOrt, std::clamp(v, 0.0, 1.0)); break;
            case pVol: kerne.setp(dk::eVol, v + 7.0); break;
            case pDrive: {
                const double d = std::min(v, 24.0);
                // The factor 0.5 turns the sum of both channels into their mean at 0 dB. The
                // constant is the same formula at -24 dB, so the gain levels off there without a
                // step.
                const double ziel = d < -24.0 ? 0.031547867224009665 : 0.5 * std::pow(10.0, d / 20.0);
                drive.setze(ziel, frisch);
                break;
            }
            case pMix: {
                const double mm = std::clamp(v, 0.0, 1.0);
                double tr, na;
                // Equal-power crossfade: a mix of 0.5 gives both gains about 0.707. The ends are
                // set exactly, because the cosine of a rounded half pi is not quite zero.
                if (mm <= 0.0) { tr = 1; na = 0; }
                else if (mm >= 1.0) { tr = 0; na = 1; }
                else { tr = std::cos(mm * kPi / 2); na = std::sin(mm * kPi / 2); }
                trocken.setze(tr, frisch);
                nass.setze(na, frisch);
                break;
            }
            default: kerne.setp(kSlabbeKern[i], v); break;
            }
        }
        if (m & (1u << pEco)) {
            const bool neu = wert(pEco) > 0.5;
            // Only a real switch clears the kernel about to run, so the tail from its last use is
            // not heard. Storing the same value again leaves the sound alone.
            if (neu != eco) {
                eco = neu;
                if (eco) kerne.eco->leeren();
                else kerne.voll->leeren();
                kerne.setp(dk::eAusloeser, 0.0);
            }
            alleEingaenge();
        }
        if (m != 0) frisch = false;

        // A non-finite chain sample counts as silence, for the plate and the dry path.
        const auto endlich = [](float v) { return std::isfinite(v) ? v : 0.0f; };
        // The plate's input for the whole piece first, saturated in one go.
        alignas(32) double ein[kStueck];
        // The whole piece is read before the second loop writes its output over L and R.
        for (int k = 0; k < n; ++k) {
            drive.weiter();
            ein[k] = (double(endlich(L[k])) + double(endlich(R[k]))) * drive.aktuell;
        }
        slabbeTanhReihe(ein, n, true);
        for (int k = 0; k < n; ++k) {
            trocken.weiter();
            nass.weiter();
            // The dry samples must be saved before the output replaces them in the same buffers.
            const float l = endlich(L[k]);
            const float r = endlich(R[k]);
            const double x = ein[k];
            const double* aus;
            if (eco) {
                kerne.eco->eingangswert = x;
                kerne.eco->tick();
                aus = kerne.eco->aus;
            } else {
                kerne.voll->eingangswert = x;
                kerne.voll->tick();
                aus = kerne.voll->aus;
            }
            L[k] = float(ausgang(nass.aktuell * aus[0] + trocken.aktuell * double(l)));
            R[k] = float(ausgang(nass.aktuell * aus[1] + trocken.aktuell * double(r)));
        }
    }

    static double ausgang(double y)
    {
        const double c = std::clamp(y, -0.95, 0.95);
        // Inside the bound the tail adds tanh(0) = 0; adding 0 keeps -0 becoming +0 as before.
        if (c == y) return c + 0.0;
        // Bends only what exceeds 0.95, and the slope of 1 at the bound avoids a kink. An input of
        // 1.0 gives 0.95 + 0.05 * tanh(1), about 0.988, and the magnitude does not pass 1.
        return c + 0.05 * std::tanh((y - c) / 0.05);
    }

    std::atomic<float> werte[kSlabbeAnzahlParam];
    // Starts with all bits set, so the first piece sends the start values to the kernels and
    // gains.
    std::atomic<uint32_t> schmutz {kAlle};
    std::atomic<uint64_t> folge {packe(-1, 0.0f)};
    std::atomic<double> tuneW {70.0};
    dk::Kerne kerne;
    bool eco = false;
    bool frisch = true;
    Rampe drive, trocken, nass;
};

} // namespace

std::unique_ptr<SlabbeEffekt> macheSlabbe() { return std::make_unique<SlabbeImpl>(); }

void slabbeTanhReihe(double* x, int n, bool vierBreit)
{
    // Four lanes need both the caller's wish and a processor with AVX2; otherwise two lanes do the
    // work. The results replace x in place.
    if (vierBreit && kVierBreit) tanhVier(x, n);
    else tanhZwei(x, n);
}

} // namespace qivtarn
