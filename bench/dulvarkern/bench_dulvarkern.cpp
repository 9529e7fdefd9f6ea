// Plate kernel and Slabbe render cost: render CPU time / audio time at
// 48 kHz in 1024-frame pieces, one thread.
#include "DulvarKern.h"
#include "GenKern.h"
#include "SlabbeEffekt.h"

#include <benchmark/benchmark.h>

#ifdef QIV_MIT_PEER
#include "Lv2Peer.h"
#endif

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

namespace dk = qivtarn::dulvarkern;

// Counts only time the calling thread spends running, so waits while other programs hold the core
// stay out. Only the difference of two reads means something.
double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr int kStueck = 1024;
// 47 pieces of 1024 are 48128 frames, 1.0027 s at 48 kHz. The counters divide by the exact frame
// count, so the odd 128 frames don't skew them.
constexpr int kStuecke = 47; // about one second per iteration

// K picks which of the two kernels runs. With schlaf set the trigger input is never raised, so the
// timed loop measures a plate that was not struck.
template <class K>
void kern(benchmark::State& st, double bloom, bool schlaf)
{
    qivtarn::gen::FtzSchutz ftz;
    dk::Kerne kk;
    // The kernels are different types, so the choice must be made at compile time: with a plain
    // if, the branch returning the other kernel would not convert to K& and the template would not
    // build.
    K& k = [&]() -> K& {
        if constexpr (std::is_same_v<K, dk::KernVoll>) return *kk.voll;
        else return *kk.eco;
    }();
    k.ein[dk::eBloom] = bloom;
    k.ein[dk::eOrt] = 0.5;
    k.ein[dk::eStaerke] = 0.8;
    // One second of untimed ticks, so that whatever the kernel does just after construction stays
    // out of the idle figure.
    if (schlaf)
        for (int i = 0; i < 48000; ++i) k.tick();
    // Runs on across iterations. An iteration is 48128 frames, no multiple of 12000; restarting at
    // 0 would put a strike only 128 frames after the one at 48000.
    long frame = 0;
    double sekunden = 0;
    double summe = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < kStuecke; ++b)
            for (int i = 0; i < kStueck; ++i, ++frame) {
                // The trigger is counted up, not set and cleared, so no tick is needed to reset
                // it. The first iteration strikes at 0, 12000, 24000, 36000 and 48000, later ones
                // usually four times.
                if (!schlaf && frame % 12000 == 0) k.ein[dk::eAusloeser] += 1; // a strike every 250 ms
                k.tick();
                summe += k.aus[0];
            }
        sekunden += cpuSekunden() - t0;
    }
    // The sum gives the output a use; without it the compiler could drop work whose result nobody
    // reads.
    benchmark::DoNotOptimize(summe);
    // CPU seconds over audio seconds: three iterations are 3.008 s of audio, so 0.03 s of CPU time
    // gives about 0.01.
    st.counters["render/real"] = sekunden / (double(st.iterations()) * kStuecke * kStueck / 48000.0);
}

void VollBloom06(benchmark::State& st) { kern<dk::KernVoll>(st, 0.6, false); }
void VollBloom0(benchmark::State& st) { kern<dk::KernVoll>(st, 0.0, false); }
void EcoBloom06(benchmark::State& st) { kern<dk::KernEco>(st, 0.6, false); }
void VollSchlaeft(benchmark::State& st) { kern<dk::KernVoll>(st, 0.6, true); }
void EcoSchlaeft(benchmark::State& st) { kern<dk::KernEco>(st, 0.6, true); }

// Pink noise, the same for Slabbe and the peer.
std::vector<float> rosaRauschen(size_t n)
{
    // The fixed seed makes every call return the same sequence, which keeps the separate
    // benchmarks comparable.
    std::mt19937 g(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float b[7] {};
    std::vector<float> x(n);
    for (float& v : x) {
        const float w = u(g);
        b[0] = 0.99886f * b[0] + w * 0.0555179f;
        b[1] = 0.99332f * b[1] + w * 0.0750759f;
        b[2] = 0.96900f * b[2] + w * 0.1538520f;
        b[3] = 0.86650f * b[3] + w * 0.3104856f;
        b[4] = 0.55000f * b[4] + w * 0.5329522f;
        b[5] = -0.7616f * b[5] - w * 0.0168980f;
        v = (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362f) * 0.05f;
        // Stored after the sum, so b[6] adds the previous sample's white value; moved above it,
        // the current one would be used.
        b[6] = w * 0.115926f;
    }
    return x;
}

void slabbe(benchmark::State& st, bool eco)
{
    auto e = qivtarn::macheSlabbe();
    e->setzeParam(e->paramIndex("bloom"), 1.0f);
    e->setzeParam(e->paramIndex("mix"), 0.5f);
    e->setzeParam(e->paramIndex("eco"), eco ? 1.0f : 0.0f);
    const auto rauschen = rosaRauschen(size_t(kStueck) * kStuecke);
    std::vector<float> l(kStueck), r(kStueck);
    double sekunden = 0;
    for (auto _ : st) {
        for (int b = 0; b < kStuecke; ++b) {
            // rechne works in place, so each piece is refilled first, outside the timed span;
            // otherwise the effect would be fed its own last output.
            std::copy_n(rauschen.begin() + b * kStueck, kStueck, l.begin());
            std::copy_n(rauschen.begin() + b * kStueck, kStueck, r.begin());
            const double t0 = cpuSekunden();
            e->rechne(l.data(), r.data(), kStueck);
            sekunden += cpuSekunden() - t0;
            benchmark::DoNotOptimize(l[0]);
        }
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * kStuecke * kStueck / 48000.0);
}

void SlabbeVoll(benchmark::State& st) { slabbe(st, false); }
void SlabbeEco(benchmark::State& st) { slabbe(st, true); }

// Debian's Dragonfly Plate Reverb on the same noise, for comparison.
void DragonflyPlate(benchmark::State& st)
{
#ifdef QIV_MIT_PEER
    std::string fehler;
    auto p = qivpeer::macheLv2Peer("urn:dragonfly:plate", 48000, kStueck, fehler);
    if (!p) {
        // SkipWithError only marks the run as skipped, so the return below is what keeps the null
        // peer from being used.
        st.SkipWithError(("Dragonfly Plate Reverb skipped: " + fehler).c_str());
        for (auto _ : st) {}
        return;
    }
    const auto rauschen = rosaRauschen(size_t(kStueck) * kStuecke);
    std::vector<float> l(kStueck), r(kStueck);
    double sekunden = 0;
    for (auto _ : st) {
        for (int b = 0; b < kStuecke; ++b) {
            const float* ein = rauschen.data() + b * kStueck;
            const double t0 = cpuSekunden();
            p->rechne(ein, ein, l.data(), r.data(), kStueck, nullptr, 0);
            sekunden += cpuSekunden() - t0;
            benchmark::DoNotOptimize(l[0]);
        }
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * kStuecke * kStueck / 48000.0);
#else
    st.SkipWithError("Dragonfly Plate Reverb skipped: built without the LV2 peer runner (liblilv-dev)");
    for (auto _ : st) {}
#endif
}

#ifdef QIV_MIT_PEER
// The plate at both sizes (bloom 0.6, a strike every 250 ms, as above) and
// Dragonfly Plate on pink noise, round by round in turn; each ratio is taken
// within a round.
void GegenDragonfly(benchmark::State& st)
{
    std::string fehler;
    auto peer = qivpeer::macheLv2Peer("urn:dragonfly:plate", 48000, kStueck, fehler);
    if (!peer) {
        for (auto _ : st) {}
        st.SkipWithError(("Dragonfly Plate Reverb skipped: " + fehler).c_str());
        return;
    }
    qivtarn::gen::FtzSchutz ftz;
    dk::Kerne kk;
    for (auto* e : {kk.voll->ein, kk.eco->ein}) {
        e[dk::eOrt] = 0.5;
        e[dk::eStaerke] = 0.8;
    }
    // The returned function holds the kernel by reference, so kk must outlive each run.
    const auto lauf = [](auto& k) {
        return [&k](const qivpeer::Muster&, int64_t frame0, int n, const qivpeer::MidiEreignis*, int, float* L,
                    float* R) {
            for (int i = 0; i < n; ++i) {
                // Counts from the pattern position, not the block: in the block starting at 11264
                // the strike falls at i = 736.
                if ((frame0 + i) % 12000 == 0) k.ein[dk::eAusloeser] += 1;
                k.tick();
                L[i] = float(k.aus[0]);
                R[i] = float(k.aus[1]);
            }
        };
    };
    const auto muster = qivpeer::rauschMuster(48000, 2.0);
    std::vector<std::vector<qivpeer::Messung>> figuren;
    // The order of this list fixes the indices below: 0 full, 1 eco, 2 the peer.
    for (auto _ : st)
        figuren = qivpeer::abwechselnd({lauf(*kk.voll), lauf(*kk.eco), qivpeer::laufVon(*peer)}, muster, kStueck, 5);
    st.counters["voll_render/real"] = qivpeer::bester(figuren, 0);
    st.counters["eco_render/real"] = qivpeer::bester(figuren, 1);
    st.counters["dragonfly_render/real"] = qivpeer::bester(figuren, 2);
    st.counters["voll/dragonfly"] = qivpeer::rundenVerhaeltnis(figuren, 0, 2);
    st.counters["eco/dragonfly"] = qivpeer::rundenVerhaeltnis(figuren, 1, 2);
}
BENCHMARK(GegenDragonfly)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// On a shared machine the smallest of the repetitions is the figure that counts.
double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// BENCHMARK takes the reported name from f, hence the small wrappers without further arguments.
#define PLATTE_BENCH(f) \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(3)->ComputeStatistics("min", kleinster)

PLATTE_BENCH(VollBloom06);
PLATTE_BENCH(VollBloom0);
PLATTE_BENCH(EcoBloom06);
PLATTE_BENCH(VollSchlaeft);
PLATTE_BENCH(EcoSchlaeft);
PLATTE_BENCH(SlabbeVoll);
PLATTE_BENCH(SlabbeEco);
PLATTE_BENCH(DragonflyPlate);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
