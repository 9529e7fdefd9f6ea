// The fitter: target preparation, six seeds, a separable CMA-ES over 51 unit
// coordinates evaluated on worker threads (one engine each), and a polish
// over the performance parameters.
#include "ColvaneFitIntern.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace qivcolvane {

// Takes over the target samples without copying them; the other members are copied. The explicit
// clear leaves the source with an empty target, which a moved-from vector alone doesn't guarantee.
FitResult& FitResult::operator=(FitResult&& o) noexcept
{
    ok = o.ok;
    f0Hz = o.f0Hz;
    midiNote = o.midiNote;
    fineSemis = o.fineSemis;
    inharmonicity = o.inharmonicity;
    initialLoss = o.initialLoss;
    finalLoss = o.finalLoss;
    elapsedMs = o.elapsedMs;
    evaluations = o.evaluations;
    params = o.params;
    latticeDb = o.latticeDb;
    latticePin = o.latticePin;
    target = std::move(o.target);
    o.target.clear();
    return *this;
}

namespace {

// The argument order matters for NaN: max(lo, NaN) returns lo, so an undefined value ends at the
// lower limit.
float klemmeF(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

// Without a cancel flag a fit can't be interrupted.
bool abgebrochen(const FitOptions& o) { return o.cancel && o.cancel->load(); }

// Maps a parameter value to the unit coordinate, the inverse of the curve in decodeCandidate. With
// range 0 to 100 and exponent 2, the value 25 becomes 0.5, and 0.5 decodes to 25 again. It needs
// max to differ from min.
float inEinheit(const qivtarn::ParamInfo& p, float v)
{
    const float e = p.exp > 0.0f ? 1.0f / p.exp : 1.0f;
    return std::pow(klemmeF((v - p.min) / (p.max - p.min), 0.0f, 1.0f), e);
}

// What every evaluation compares against. It only points to the extractor and the target features,
// which live in fitSampleToColvane and are read by all workers at once, so they must outlast the
// threads and stay unchanged.
struct Ziel {
    const FeatureExtractor* merkmale;
    const SpectralFeatures* zielMerkmale;
    int note;
    float fein;
    int n;
};

// Distance relative to the energy of both sides: 0 for equal vectors, 1 when one of them is
// silent. T = 3 against F = 1 gives sqrt(4 / 10), about 0.63. Surplus entries of the longer vector
// are ignored, and the floor avoids dividing by zero for two silent ones.
double abstand(const std::vector<float>& T, const std::vector<float>& F)
{
    double d = 0.0, e = 0.0;
    const size_t m = std::min(T.size(), F.size());
    for (size_t i = 0; i < m; ++i) {
        const double u = double(T[i]) - F[i];
        d += u * u;
        e += double(T[i]) * T[i] + double(F[i]) * F[i];
    }
    return std::sqrt(d / std::max(1e-12, e));
}

// Mean absolute difference of the first m entries; the caller makes sure both vectors have that
// many. With nothing to compare it returns a fixed 10, so missing features don't pass for a
// perfect match.
double mittlereAbweichung(const std::vector<float>& T, const std::vector<float>& F, size_t m)
{
    if (m == 0) return 10.0;
    double s = 0.0;
    for (size_t i = 0; i < m; ++i) s += std::fabs(double(T[i]) - F[i]);
    return s / double(m);
}

// Renders one candidate on the given engine and scores it against the target; lower is better. It
// changes the engine's parameters and lattice, so an engine may serve only one thread at a time.
float candidateLoss(ColvaneKern& engine, const float* x, const Ziel& z)
{
    std::array<float, kAnzahlParam> params;
    std::array<float, kPartials> db;
    decodeCandidate(engine, x, params, db);
    for (int i = 0; i < kAnzahlParam; ++i) engine.setzeParam(i, params[size_t(i)]);
    engine.setzeGitterDb(db);
    std::vector<float> l, r;
    renderFitNote(engine, z.note, z.fein, z.n, l, r);
    for (size_t i = 0; i < l.size(); ++i) l[i] = (l[i] + r[i]) * 0.5f;
    const SpectralFeatures F = z.merkmale->extract(l);
    // Written as a negated comparison so that a NaN level is rejected as well as silence. The
    // fixed loss also keeps NaN out of the later sorting.
    if (!(F.rms >= 1e-5f)) return 50.0f;
    const SpectralFeatures& T = *z.zielMerkmale;
    const double d4096 = abstand(T.spec4096, F.spec4096);
    const double d512 = abstand(T.spec512, F.spec512);
    const double d2048 = abstand(T.spec2048, F.spec2048);
    const double bark = mittlereAbweichung(T.bark, F.bark, std::min(T.bark.size(), F.bark.size()));
    const size_t me = std::min(T.envelope.size(), F.envelope.size());
    const double env = mittlereAbweichung(T.envelope, F.envelope, me);
    const size_t ma = std::min<size_t>(12, T.envelope.size());
    double attack = 0.0;
    if (ma > 0 && F.envelope.size() >= ma) attack = mittlereAbweichung(T.envelope, F.envelope, ma);
    // Level difference in dB: a candidate at twice the target's RMS gives about 6.02, which adds
    // 0.21 to the loss. The floors keep the logarithm finite.
    const double pegel = std::fabs(20.0 * std::log10(std::max(1e-6f, F.rms) / std::max(1e-6f, T.rms)));
    // A mild penalty on lattice levels away from 0 dB, so that of two similar sounding candidates
    // the flatter one wins. With all 24 partials at 6 dB it adds about 0.029.
    double gitter = 0.0;
    for (float g : db) gitter += double(g) * g;
    return float(0.16 * attack + 0.32 * env + 0.55 * bark + 0.42 * d4096 + 0.22 * d512 + 0.36 * d2048
                 + 0.035 * pegel + 0.0008 * gitter / 24.0);
}

struct SeedArgs {
    float routing, bronze, comb, ring, fold, vowel, chord, color, reso;
};

// Builds a starting point in unit coordinates: the nine seed values fill the first nine parameters
// in the order of SeedArgs, and the rest comes from the sample analysis or fixed settings, the
// same for every seed.
void buildSeed(const ColvaneKern& engine, const SeedArgs& s, const FitResult& r, const SampleAnalysis& a, float* x)
{
    const float* H = a.harmonicLevel;
    float p[27] = {s.routing, s.bronze, s.comb, s.ring, s.fold, s.vowel, s.chord, s.color, s.reso};
    // The floor under H[0] protects against a missing fundamental. For a note below 48 with subAmp
    // at a fifth of H[0] this gives 22 + 55 = 77.
    p[P_SUB] = klemmeF(110.0f * a.subAmp / std::max(1e-4f, H[0]) + (r.midiNote < 48 ? 55.0f : 18.0f), 0.0f, 95.0f);
    p[P_DRIVE] = klemmeF(75.0f * H[1] / std::max(1e-4f, H[0]), 10.0f, 88.0f);
    p[P_TRIP] = 58; p[P_HOLD] = 76; p[P_FURY] = 80;
    p[P_LOOP_POLY] = 1; p[P_SC_DRIVE] = 0; p[P_MAGNET] = 0; p[P_KEY_SNAP] = 0;
    p[P_CASCADE] = 46; p[P_CAS_SYNC] = 2;
    p[P_ATTACK] = a.attackMs; p[P_DECAY] = a.decayMs; p[P_SUSTAIN] = a.sustainPct;
    p[P_DAMP] = klemmeF(45.0f - 0.35f * a.sustainPct, 8.0f, 75.0f);
    p[P_MONO] = 0; p[P_WIDTH] = 42; p[P_VOL] = 0;
    for (int i = 0; i < 27; ++i) x[i] = inEinheit(engine.paramInfo(i), p[i]);
    // The inverse of the lattice formula in decodeCandidate: -18 dB becomes 0, 0 dB becomes 0.6
    // and 12 dB or more becomes 1.
    for (int k = 0; k < kPartials; ++k) x[27 + k] = klemmeF((a.latticeTarget[k] + 18.0f) / 30.0f, 0.0f, 1.0f);
}

// Normal draws by the polar method from one MT19937 stream.
class Normal {
public:
    float operator()()
    {
        // Each accepted pair yields two independent draws; the second is kept for the next call.
        if (hatVorrat) {
            hatVorrat = false;
            return vorrat;
        }
        float u, v, s;
        do {
            u = gleich();
            v = gleich();
            s = u * u + v * v;
        } while (s > 1.0f || s == 0.0f);
        const float f = std::sqrt(-2.0f * std::log(s) / s);
        vorrat = v * f;
        hatVorrat = true;
        return u * f;
    }

private:
    float gleich() { return 2.0f * (float(uint32_t(mt())) * 0x1p-32f) - 1.0f; }
    // The fixed seed makes every fit draw the same sequence. The draws are taken on the calling
    // thread only, so the candidates don't depend on how the workers are scheduled.
    std::mt19937 mt { 1511505647u };
    float vorrat = 0.0f;
    bool hatVorrat = false;
};

// Used for the main engine and for the workers' engines alike, so that a candidate is scored under
// the same trim wherever it runs.
std::unique_ptr<ColvaneKern> fitEngine()
{
    auto e = std::make_unique<ColvaneKern>(false);
    e->setzePresetTrimLin(1.0f);
    return e;
}

} // namespace

// Turns unit coordinates into engine values: 27 parameters through their range and curve,
// whole-number ones rounded, then the lattice levels. Parameters from 27 on aren't searched and
// get their start value.
void decodeCandidate(const ColvaneKern& engine, const float* u, std::array<float, kAnzahlParam>& params,
                     std::array<float, kPartials>& latticeDb)
{
    for (int i = 0; i < 27; ++i) {
        const qivtarn::ParamInfo& p = engine.paramInfo(i);
        const float s = p.exp > 0.0f ? p.exp : 1.0f;
        float v = p.min + (p.max - p.min) * std::pow(klemmeF(u[i], 0.0f, 1.0f), s);
        if (engine.istGanz(i)) v = rundeWeg(v);
        params[size_t(i)] = v;
    }
    for (int i = 27; i < kAnzahlParam; ++i) params[size_t(i)] = engine.paramInfo(i).start;
    // Levels run from -18 to 12 dB in steps of 0.1 dB; u = 0.6 gives 0. Unlike the parameters
    // above, u isn't clamped here, so callers must keep it within 0 to 1.
    for (int k = 0; k < kPartials; ++k)
        latticeDb[size_t(k)] = rundeWeg((30.0f * u[27 + k] - 18.0f) * 10.0f) * 0.1f;
}

// Renders one note into both channels, with the engine emptied first so that the previous
// candidate doesn't sound on. The note is released at 82 percent of the length, which leaves a
// tail for comparing the decay.
void renderFitNote(ColvaneKern& engine, int note, float pitchOffset, int length, std::vector<float>& left,
                   std::vector<float>& right)
{
    length = std::max(0, length);
    left.assign(size_t(length), 0.0f);
    right.assign(size_t(length), 0.0f);
    engine.leeren();
    qivtarn::Note an;
    an.zeit = 0;
    an.art = qivtarn::Note::An;
    an.hoehe = uint8_t(std::min(127, std::max(0, note)));
    an.staerke = 54;
    an.kanal = 0;
    an.wert = pitchOffset;
    engine.note(an);
    const int cut = int(double(length) * 0.82);
    bool losgelassen = false;
    for (int pos = 0; pos < length;) {
        if (pos == cut && !losgelassen) {
            qivtarn::Note aus;
            aus.zeit = cut;
            aus.art = qivtarn::Note::Aus;
            aus.hoehe = an.hoehe;
            aus.staerke = 64;
            engine.note(aus);
            losgelassen = true;
        }
        int block = std::min(512, length - pos);
        // Ends a block exactly at the release point, otherwise pos would jump past cut and the
        // note would never be released. For 1000 samples the blocks are 512, 308 and 180, with the
        // release at 820.
        if (pos < cut) block = std::min(block, cut - pos);
        engine.rechne(left.data() + pos, right.data() + pos, block);
        pos += block;
    }
}

// Transfers a finished fit to a playing engine; a result that isn't ok leaves the engine
// untouched.
void applyFitToKern(ColvaneKern& engine, const FitResult& r)
{
    if (!r.ok) return;
    for (int i = 0; i < kAnzahlParam; ++i) engine.setzeParam(i, r.params[size_t(i)]);
    engine.uebernehmeFitGitter(r.latticeDb, r.latticePin, r.fineSemis, "SAMPLE");
}

// One worker's loop. The shared counter hands out each candidate index once, so workers write to
// different entries and need no lock, and worker w uses only engine w. After a cancel the
// remaining candidates keep the loss set by the caller.
void fitArbeiter(int w, std::vector<std::unique_ptr<ColvaneKern>>& engines, std::atomic<int32_t>& naechster,
                 int anzahl, const FitOptions& options, std::vector<Cand>& kandidaten, const FitBewertung& bewerte)
{
    ColvaneKern& E = *engines[size_t(w)];
    for (int32_t i = naechster.fetch_add(1); i < anzahl; i = naechster.fetch_add(1)) {
        if (abgebrochen(options)) return;
        kandidaten[size_t(i)].loss = bewerte(E, kandidaten[size_t(i)].x);
    }
}

// Best candidate first. The comparison is only a valid order as long as no loss is NaN.
void rangiere(std::vector<Cand>& kandidaten)
{
    std::sort(kandidaten.begin(), kandidaten.end(), [](const Cand& a, const Cand& b) { return a.loss < b.loss; });
}

// An explicit thread count wins; otherwise half the hardware threads are used, between 2 and 8: 12
// gives 6, and 0, meaning unknown, gives 2. More workers than candidates would be idle, hence the
// limit to lambda.
int fitArbeiterZahl(int threads, int lambda, unsigned hw)
{
    int n;
    if (threads > 0) n = threads;
    else if (hw < 4) n = 2;
    else if (hw > 17) n = 8;
    else n = int(hw / 2);
    return std::max(1, std::min(n, lambda));
}

// Runs the whole fit. r.ok becomes true only at the very end, so unusable input or a cancel at any
// stage returns a result that applyFitToKern ignores, though some of its fields may already be
// filled.
FitResult fitSampleToColvane(const float* samples, int count, const FitOptions& options)
{
    const auto beginn = std::chrono::steady_clock::now();
    FitResult r;
    if (!samples || count < 2048 || !std::isfinite(options.maxSeconds) || !(options.maxSeconds > 0.0)) return r;

    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        if (std::isfinite(samples[i])) peak = std::max(peak, std::fabs(samples[i]));
    if (peak < 1e-5f) return r;
    int onset = -1;
    for (int i = 0; i < count && onset < 0; ++i)
        if (std::fabs(samples[i]) >= 0.04f * peak) onset = i;
    // Keeps 48 samples ahead of the first one that reaches 4 percent of the peak, so the attack
    // isn't cut off.
    const int start = onset < 0 ? 0 : std::max(0, onset - 48);
    const double hoechstens = std::min(options.maxSeconds * 48000.0, double(count));
    const int n = int(std::min<double>(count - start, std::trunc(hoechstens)));
    if (n < 2048) return r;

    std::vector<float> target(static_cast<size_t>(n));
    double energie = 0.0;
    float peak2 = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float v = samples[start + i];
        target[size_t(i)] = std::isfinite(v) ? v : 0.0f;
        energie += double(target[size_t(i)]) * target[size_t(i)];
        peak2 = std::max(peak2, std::fabs(target[size_t(i)]));
    }
    // Checked again because the chosen section may be silent even though the whole recording
    // isn't.
    if (peak2 < 1e-5f) return r;
    const float rms = std::max(1e-5f, float(std::sqrt(energie / n)));
    // The smaller of two gains, one limiting the peak to 0.92 and one bringing the RMS to 0.19.
    // Peak 0.5 and RMS 0.1 give 1.84 against 1.9, so the peak decides.
    const float gain = std::min(0.92f / peak2, 0.19f / rms);
    for (float& v : target) v *= gain;

    const FeatureExtractor merkmale;
    const SpectralFeatures zielMerkmale = merkmale.extract(target);
    // Has to run before ziel is built, which takes the note and fine tuning from r.
    const SampleAnalysis a = analyseSample(target, zielMerkmale, r);
    r.target = std::move(target);
    const Ziel ziel {&merkmale, &zielMerkmale, r.midiNote, r.fineSemis, n};

    auto haupt = fitEngine();
    const float a1 = a.bronzeEst, a2 = a.combEst;
    const SeedArgs seeds[6] = {
        {0, a1, a2, 0, 28, 62, 15, 48, 62},
        {1, a1, a2, 0, 22, 55, 45, 52, 55},
        {0, std::max(65.0f, a1), 15, 18, 42, 30, 35, 68, 58},
        {0, 0, std::max(72.0f, a2), 0, 18, 76, 10, 36, 72},
        {0, 0, 0, 0, 0, 0, 0, 35, 25},
        {1, a1, 0, 0, 0, 0, 0, 65, 40},
    };
    // m is the centre from which the search samples, best the best point evaluated so far. They
    // start out equal but part once the search moves its centre to a weighted mean.
    float m[kFitDim], best[kFitDim];
    float bestLoss = 1e9f;
    buildSeed(*haupt, seeds[0], r, a, m);
    std::copy(m, m + kFitDim, best);
    for (const SeedArgs& s : seeds) {
        if (abgebrochen(options)) return r;
        float x[kFitDim];
        buildSeed(*haupt, s, r, a, x);
        const float loss = candidateLoss(*haupt, x, ziel);
        r.evaluations += 1;
        if (loss < bestLoss) {
            std::copy(x, x + kFitDim, m);
            std::copy(x, x + kFitDim, best);
            bestLoss = loss;
        }
    }
    r.initialLoss = bestLoss;

    if (options.generations > 0) {
        constexpr int N = kFitDim;
        const int lambda = std::min(128, std::max(6, int(options.population)));
        const int mu = lambda / 2;
        std::vector<float> w(static_cast<size_t>(mu));
        float wsum = 0.0f;
        for (int i = 1; i <= mu; ++i) {
            // Better ranks weigh more, and after division the weights sum to 1. For mu = 3 they
            // come to about 0.64, 0.28 and 0.08, which makes mueff about 2.03.
            w[size_t(i - 1)] = std::log(float(mu) + 0.5f) - std::log(float(i));
            wsum += w[size_t(i - 1)];
        }
        float w2 = 0.0f;
        for (float& v : w) {
            v /= wsum;
            w2 += v * v;
        }
        const float mueff = 1.0f / w2;
        const float cSigma = (mueff + 2.0f) / (float(N) + mueff + 3.0f);
        const float damps = 1.0f + 2.0f * std::max(0.0f, std::sqrt((mueff - 1.0f) / float(N + 1)) - 1.0f) + cSigma;
        const float c1 = 2.0f / (2735.29f + mueff);
        const float cMu = std::min(1.0f - c1, 2.0f * (mueff - 2.0f + 1.0f / mueff) / (2809.0f + mueff));
        const float chiN = 7.1065521f;
        const float sigFaktor = std::sqrt(cSigma * (2.0f - cSigma) * mueff);
        const float cFaktor = std::sqrt(0.14016528f * mueff);

        float sigma = 0.14f;
        // Only the diagonal of the covariance is kept, one variance per coordinate. That makes a
        // generation's update linear in N, but correlations between parameters aren't learned.
        float C[N], pSigma[N] = {}, pC[N] = {};
        std::fill(C, C + N, 1.0f);
        Normal normal;

        const int arbeiter = fitArbeiterZahl(options.threads, lambda, std::thread::hardware_concurrency());
        std::vector<std::unique_ptr<ColvaneKern>> engines;
        for (int i = 0; i < arbeiter; ++i) engines.push_back(fitEngine());
        std::vector<Cand> kand(static_cast<size_t>(lambda));
        const FitBewertung bewerte = [&ziel](ColvaneKern& e, const float* x) { return candidateLoss(e, x, ziel); };

        for (int g = 0; g < options.generations; ++g) {
            if (abgebrochen(options)) return r;
            for (Cand& c : kand) {
                for (int j = 0; j < N; ++j) {
                    c.z[j] = normal();
                    // The coordinate is clamped to the unit range, while z keeps the raw draw for
                    // the step-size path below.
                    c.x[j] = klemmeF(m[j] + sigma * std::sqrt(C[j]) * c.z[j], 0.0f, 1.0f);
                }
                c.loss = 1e9f;
            }
            std::atomic<int32_t> naechster {0};
            std::vector<std::thread> faeden;
            for (int i = 0; i < arbeiter; ++i)
                faeden.emplace_back([&, i] { fitArbeiter(i, engines, naechster, lambda, options, kand, bewerte); });
            for (std::thread& t : faeden) t.join();
            // Must follow the join: a cancelled generation contains candidates that were never
            // scored, so it may not enter the ranking or the mean.
            if (abgebrochen(options)) return r;

            r.evaluations += lambda;
            rangiere(kand);
            if (kand[0].loss < bestLoss) {
                std::copy(kand[0].x, kand[0].x + N, best);
                bestLoss = kand[0].loss;
            }
            float mAlt[N], zw[N] = {};
            // The old centre is needed below, since both the path pC and the variances measure
            // steps from it.
            std::copy(m, m + N, mAlt);
            for (int j = 0; j < N; ++j) {
                float s = 0.0f;
                for (int i = 0; i < mu; ++i) {
                    s += w[size_t(i)] * kand[size_t(i)].x[j];
                    zw[j] += w[size_t(i)] * kand[size_t(i)].z[j];
                }
                m[j] = s;
            }
            double laenge2 = 0.0;
            for (int j = 0; j < N; ++j) {
                pSigma[j] = (1.0f - cSigma) * pSigma[j] + sigFaktor * zw[j];
                laenge2 += double(pSigma[j]) * pSigma[j];
            }
            const double laenge = std::sqrt(laenge2);
            // Corrects for the path having started at zero, which makes its length too small in
            // early generations; the factor approaches 1 as g grows.
            const double nenner = std::sqrt(1.0 - std::pow(1.0 - double(cSigma), 2.0 * g + 2.0));
            // While the step-size path is unusually long, the new step is left out of pC, so the
            // variances don't swell at the same time as sigma.
            const float hSigma = laenge / nenner < 10.222501754760742 ? 1.0f : 0.0f;
            const float sigmaS = std::max(1e-6f, sigma);
            for (int j = 0; j < N; ++j) {
                pC[j] = 0.92727274f * pC[j] + hSigma * cFaktor * (m[j] - mAlt[j]) / sigmaS;
                float rang = 0.0f;
                for (int i = 0; i < mu; ++i) {
                    const float d = (kand[size_t(i)].x[j] - mAlt[j]) / sigmaS;
                    rang += w[size_t(i)] * d * d;
                }
                C[j] = klemmeF((1.0f - c1 - cMu) * C[j] + c1 * pC[j] * pC[j] + cMu * rang, 0.05f, 6.0f);
            }
            // A path longer than chiN means that successive steps point the same way, so sigma
            // grows; a shorter one shrinks it. The limits keep the search from freezing or from
            // scattering over the whole range.
            sigma = klemmeF(sigma * std::exp((float(laenge) / chiN - 1.0f) * cSigma / damps), 0.015f, 0.35f);
        }
    }

    static const std::pair<int, float> performanceDefaults[11] = {
        {11, 58}, {12, 76}, {13, 80}, {14, 1}, {15, 0}, {16, 0}, {17, 0}, {18, 46}, {19, 2}, {24, 0}, {25, 42}};
    // Tries each performance parameter at its standard value, on top of those already accepted.
    // Equal loss is enough to accept, so a parameter that has no effect on the match ends at its
    // standard setting and not at a chance value from the search.
    for (const auto& [index, wert] : performanceDefaults) {
        if (abgebrochen(options)) return r;
        float versuch[kFitDim];
        std::copy(best, best + kFitDim, versuch);
        versuch[index] = inEinheit(haupt->paramInfo(index), wert);
        const float loss = candidateLoss(*haupt, versuch, ziel);
        r.evaluations += 1;
        if (loss <= bestLoss) {
            std::copy(versuch, versuch + kFitDim, best);
            bestLoss = loss;
        }
    }

    decodeCandidate(*haupt, best, r.params, r.latticeDb);
    r.latticePin.fill(0);
    r.finalLoss = bestLoss;
    r.ok = true;
    r.elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - beginn).count();
    return r;
}

} // namespace qivcolvane
