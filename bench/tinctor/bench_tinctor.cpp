// Tinctor render cost, as render CPU time / audio time at 48 kHz on one
// thread: eight planned voices on a bus chord, excite, air split and follow
// on, the vox lane stepping, in 256-frame blocks of a noisy two-tone input.
// One case per engine; Comb and Vocode also run beside a Debian peer of the
// same kind (swh's comb, mda's vocoder) when the peer runner is built; the
// Snap engine runs alone on a stereo input.
#include "TinctorEffekt.h"

#ifdef QIV_MIT_PEERS
#include "Lv2Peer.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <sched.h>
#include <string>
#include <vector>

namespace {

// Seconds this thread has spent on a CPU. Only differences between two calls are used, so the
// starting point does not matter; time spent switched out, or work done on other threads, does not
// count.
double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Grund and ResoFarben stay on the engine a new effect starts with, Kamm and Vocode select engines
// 1 and 2. Engine 3 has no case here because Snap does its own setup.
enum class Fall { Grund, ResoFarben, Kamm, Vocode };

// Shared by miss and gegen, so a change here moves both the standalone and the peer figures.
// Parameters not set below keep the effect's defaults.
std::unique_ptr<tinctor::TinctorEffekt> mache(Fall f)
{
    auto e = tinctor::macheTinctor();
    e->setzeParam(tinctor::pNotes, 8);
    e->setzeParam(tinctor::pPartials, 8);
    switch (f) {
    case Fall::ResoFarben:
        e->setzeParam(tinctor::pDetune, 40);
        e->setzeParam(tinctor::pOtt, 60);
        e->setzeParam(tinctor::pShift, 7);
        e->setzeParam(tinctor::pVowel, 50);
        e->setzeParam(tinctor::pWobble, 60);
        e->setzeParam(tinctor::pCrush, 30);
        e->setzeParam(tinctor::pTrackbands, 50);
        e->setzeParam(tinctor::pSource, 1);
        e->setzeParam(tinctor::pBassLane, 1);
        break;
    case Fall::Kamm:
        e->setzeParam(tinctor::pEngine, 1);
        e->setzeParam(tinctor::pOdd, 40);
        e->setzeParam(tinctor::pDetune, 40);
        break;
    case Fall::Vocode:
        e->setzeParam(tinctor::pEngine, 2);
        e->setzeParam(tinctor::pDetune, 40);
        break;
    case Fall::Grund: break;
    }
    return e;
}

void miss(benchmark::State& st, Fall f)
{
    // The settings from here to the chord go on top of each case in this function only; gegen runs
    // the bare result of mache.
    auto e = mache(f);
    e->setzeParam(tinctor::pColor, 3);
    e->setzeParam(tinctor::pExcite, 40);
    e->setzeParam(tinctor::pAir, 9000);
    e->setzeParam(tinctor::pFollow, 50);
    e->setzeParam(tinctor::pVoxLane, 1);
    int v[16];
    // Steps cycle through -2, -1, 0, 1, 2. Sixteen is not a multiple of five, so step 15 is -2
    // again, the same as step 0.
    for (int i = 0; i < 16; ++i) v[i] = i % 5 - 2;
    e->setzeLauf(0, v);
    e->setzeLauf(1, v);
    const uint8_t akk[4] = {57, 60, 64, 67};
    e->setzeAkkord(akk, 4, 0);
    e->vorbereiten(1024);
    // One second of input, computed ahead so that the sines stay out of the timed part.
    std::vector<float> quelleL(48000), quelleR(48000);
    uint32_t s = 1;
    for (int i = 0; i < 48000; ++i) {
        // Unsigned wraparound is intended. The shift leaves 23 bits, which a float holds exactly;
        // dividing by 4194304 and subtracting 1 maps them to -1 up to just under 1. The fixed seed
        // gives each run the same noise.
        s = s * 1664525u + 1013904223u;
        const float t = float(i) / 48000.0f;
        quelleL[size_t(i)] = 0.3f * std::sin(6.2831853f * 110 * t) + 0.05f * (float(s >> 9) / 4194304.0f - 1.0f);
        quelleR[size_t(i)] = 0.3f * std::sin(6.2831853f * 1320 * t);
    }
    float L[256], R[256];
    double sek = 0, pos = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        // The integer division gives 187 blocks, or 47872 frames, so the last 128 source frames
        // are not played.
        for (int b = 0; b < 48000 / 256; ++b) {
            // rechne overwrites L and R with its output, so the input is copied in anew for each
            // block. The copy is part of the measured time.
            for (int i = 0; i < 256; ++i) {
                L[i] = quelleL[size_t(b * 256 + i)];
                R[i] = quelleR[size_t(b * 256 + i)];
            }
            e->setzeSongzeit(true, 120.0, pos, 4.0);
            e->rechne(L, R, 256);
            // Position in beats: at 120 bpm a beat lasts 24000 frames, so a block adds about
            // 0.0107. It runs on across iterations while the source starts over.
            pos += 256 / 24000.0;
        }
        benchmark::DoNotOptimize(L[0]);
        sek += cpuSekunden() - t0;
    }
    // The parentheses repeat the loop's integer division, so an iteration counts as 47872 / 48000,
    // about 0.997 s of audio, and not a full second.
    st.counters["render/real"] = sek / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}
void AchtStimmen(benchmark::State& st) { miss(st, Fall::Grund); }
// Reso, 8 voices x 8 partials, every colour stage, arpeggio, Track pitch, bass.
void ResoAlleFarben(benchmark::State& st) { miss(st, Fall::ResoFarben); }
void KammAchtStimmen(benchmark::State& st) { miss(st, Fall::Kamm); }
void VocodeAchtStimmen(benchmark::State& st) { miss(st, Fall::Vocode); }
BENCHMARK(AchtStimmen)->Unit(benchmark::kMillisecond);
BENCHMARK(ResoAlleFarben)->Unit(benchmark::kMillisecond);
BENCHMARK(KammAchtStimmen)->Unit(benchmark::kMillisecond);
BENCHMARK(VocodeAchtStimmen)->Unit(benchmark::kMillisecond);

#ifdef QIV_MIT_PEERS
// Pink noise through the engine and through a peer, alternating round by round.
void gegen(benchmark::State& st, Fall f, const char* uri, const char* name)
{
    std::string fehler;
    auto peer = qivpeer::macheLv2Peer(uri, 48000, 256, fehler);
    if (!peer) {
        for (auto _ : st) {
        }
        st.SkipWithError((std::string(name) + " skipped: " + fehler).c_str());
        return;
    }
    qivpeer::pinne(sched_getcpu());
    auto e = mache(f);
    e->vorbereiten(256);
    // Adapts the effect to the peer runner's call: n frames from f0 are copied into the output
    // buffers and processed in place; the MIDI arguments are ignored. The effect is not reset
    // here, so its state carries over from call to call.
    qivpeer::Lauf unser = [&](const qivpeer::Muster& m, int64_t f0, int n, const qivpeer::MidiEreignis*, int, float* L,
                              float* R) {
        std::copy(m.ein[0].begin() + f0, m.ein[0].begin() + f0 + n, L);
        std::copy(m.ein[1].begin() + f0, m.ein[1].begin() + f0 + n, R);
        e->rechne(L, R, n);
    };
    const qivpeer::Muster m = qivpeer::rauschMuster(48000, 4.0);
    std::vector<std::vector<qivpeer::Messung>> fig;
    // The order in the braces fixes the indices below: 0 is this engine, 1 the peer.
    for (auto _ : st) fig = qivpeer::abwechselnd({unser, qivpeer::laufVon(*peer)}, m, 256, 3);
    st.counters["render/real"] = qivpeer::bester(fig, 0);
    st.counters[name] = qivpeer::bester(fig, 1);
    st.counters[std::string("x_") + name] = qivpeer::rundenVerhaeltnis(fig, 0, 1);
}
void KammGegenSwhComb(benchmark::State& st) { gegen(st, Fall::Kamm, "http://plugin.org.uk/swh-plugins/comb", "swh_comb"); }
void VocodeGegenMdaVocoder(benchmark::State& st)
{
    gegen(st, Fall::Vocode, "http://drobilla.net/plugins/mda/Vocoder", "mda_vocoder");
}
// One iteration holds the whole comparison; further ones would only overwrite fig.
BENCHMARK(KammGegenSwhComb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(VocodeGegenMdaVocoder)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// The Snap engine alone on a stereo input: a chord of partials with noise,
// different on each side, pulled onto five voices of eight partials.
void Snap(benchmark::State& st)
{
    auto e = tinctor::macheTinctor();
    e->setzeParam(tinctor::pEngine, 3);
    e->setzeParam(tinctor::pNotes, 5);
    e->setzeParam(tinctor::pPartials, 8);
    e->setzeParam(tinctor::pDetune, 25);
    const uint8_t akk[3] = {57, 60, 64};
    e->setzeAkkord(akk, 3, 0);
    e->vorbereiten(1024);
    std::vector<float> quelleL(48000), quelleR(48000);
    uint32_t s = 3;
    for (int i = 0; i < 48000; ++i) {
        s = s * 1664525u + 1013904223u;
        const float t = float(i) / 48000.0f;
        float l = 0, r = 0;
        for (int h = 1; h <= 12; ++h) {
            // With amplitudes falling as 1/h, the twelve partials sum to at most 0.3 * 3.103 =
            // 0.931; with the noise the input stays below 0.99.
            l += 0.3f / float(h) * std::sin(6.2831853f * 147.0f * float(h) * t);
            r += 0.3f / float(h) * std::sin(6.2831853f * 199.0f * float(h) * t + 0.3f);
        }
        const float n = 0.05f * (float(s >> 9) / 4194304.0f - 1.0f);
        quelleL[size_t(i)] = l + n;
        // The same noise with opposite sign, so it differs between the sides and cancels in their
        // sum.
        quelleR[size_t(i)] = r - n;
    }
    float L[256], R[256];
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int b = 0; b < 48000 / 256; ++b) {
            for (int i = 0; i < 256; ++i) {
                L[i] = quelleL[size_t(b * 256 + i)];
                R[i] = quelleR[size_t(b * 256 + i)];
            }
            // Unlike miss, no song position is set before the block.
            e->rechne(L, R, 256);
        }
        benchmark::DoNotOptimize(L[0]);
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / (double(st.iterations()) * (48000 / 256) * 256 / 48000.0);
}
BENCHMARK(Snap)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
