// The typical chain of eight devices as a live callback sees it: all at their
// defaults, 48 kHz in 512-frame blocks, the transport running at 120 bpm and
// note 60 held from the first block. The blocks of a round come at the audio
// clock's pace, and a block's figure is its time inside processBlock over its
// audio time (a block during which the thread was switched out is left out).
// Beside the chain, the chain with each device left out in turn; every
// configuration plays the same stretches of the song in a round, in rounds
// that alternate (each one starting at the next configuration), on one pinned
// core: one paced, the next back to back ("unpaced"), the next with the
// caches emptied before every block ("cold"). Where paced lies near cold and
// far above unpaced, a block's cost is the memory it walks. One table at the end; the
// counters carry the medians. QIV_KETTE_RUNDEN sets the rounds (3),
// QIV_KETTE_NUR plays only the configuration so named ("full", "without
// slabbe"), QIV_KETTE_KERN the core (the one the thread starts on).
#include "EchtzeitGeraet.h"
#include "PanthalProcessor.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kRundenBloecke = 16; // a sixth of a second a round
constexpr int kVorlaufBloecke = 47;
const std::array<const char*, 8> kKette{"quasten", "nimsel", "drubb", "ombrel", "fidrin", "ruckvel", "hallorn", "slabbe"};

struct Lauf {
    explicit Lauf(int ohne) : ohne(ohne), h(true)
    {
        for (int i = 0; i < int(kKette.size()); ++i)
            if (i != ohne) h.fuegeEin(kKette[size_t(i)], -1);
        h.setPlayHead(&kopf);
        h.setPlayConfigDetails(0, 2, kRate, kBlock);
        h.prepareToPlay(kRate, kBlock);
        midi.ensureSize(4096);
    }
    std::string name() const { return ohne < 0 ? "full" : std::string("without ") + kKette[size_t(ohne)]; }
    void block()
    {
        midi.clear();
        if (kopf.samples == 0) midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 0);
        audio.clear();
        h.processBlock(audio, midi);
        benchmark::DoNotOptimize(audio.getReadPointer(0)[0]);
        kopf.samples += kBlock;
    }
    const int ohne;
    qivbench::Kopf120 kopf;
    qivvst::PanthalProcessor h;
    juce::AudioBuffer<float> audio{2, kBlock};
    juce::MidiBuffer midi;
    std::vector<double> getaktet, ungetaktet, kalt;
};

// Walks more memory than a core's caches hold, as the other programs of a
// loaded machine do between two callbacks.
void cachesLeeren()
{
    static std::vector<char> weg(size_t(8) << 20);
    static char z = 0;
    for (size_t i = 0; i < weg.size(); i += 64) weg[i] = char(weg[i] + (++z));
    benchmark::ClobberMemory();
}

double periode() { return double(kBlock) / kRate; }

// A round of one configuration in one of the three ways.
enum class Art { getaktet, ungetaktet, kalt };

double runde(Lauf& l, Art art)
{
    qivbench::Blockuhr uhr;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < kRundenBloecke; ++b) {
        if (art == Art::kalt) {
            cachesLeeren();
            // A fresh time slice, so that the walk does not get the block preempted.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        uhr.miss([&] { l.block(); });
        if (art == Art::getaktet)
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(b + 1) * kBlock * 1000000 / int64_t(kRate)));
    }
    return uhr.anteil(periode());
}

bool anKernBinden()
{
    int kern = sched_getcpu();
    if (const char* k = std::getenv("QIV_KETTE_KERN")) kern = std::atoi(k);
    cpu_set_t s;
    CPU_ZERO(&s);
    CPU_SET(kern, &s);
    return sched_setaffinity(0, sizeof s, &s) == 0;
}

void typischeKetteGetaktet(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI gui;
    int runden = 3;
    if (const char* r = std::getenv("QIV_KETTE_RUNDEN")) runden = std::max(1, std::atoi(r));
    const char* nur = std::getenv("QIV_KETTE_NUR");
    // Built before the pin, so that the sequencer's worker runs on any core, as in a host.
    std::vector<std::unique_ptr<Lauf>> laeufe;
    for (int ohne = -1; ohne < int(kKette.size()); ++ohne) {
        auto l = std::make_unique<Lauf>(ohne);
        if (nur == nullptr || l->name() == nur) laeufe.push_back(std::move(l));
    }
    if (laeufe.empty()) {
        st.SkipWithError("QIV_KETTE_NUR names no configuration");
        return;
    }
    const bool gebunden = anKernBinden();
    // Half a second of each, block by block side by side: the script's worker
    // starts and the devices settle.
    for (int b = 0; b < kVorlaufBloecke; ++b)
        for (auto& l : laeufe) l->block();
    for (auto _ : st) {
        for (int r = 0; r < runden; ++r) {
            for (size_t i = 0; i < laeufe.size(); ++i) {
                auto& l = *laeufe[(i + size_t(r)) % laeufe.size()];
                l.getaktet.push_back(runde(l, Art::getaktet));
                l.ungetaktet.push_back(runde(l, Art::ungetaktet));
                l.kalt.push_back(runde(l, Art::kalt));
            }
        }
    }
    const Lauf* voll = laeufe[0]->ohne < 0 ? laeufe[0].get() : nullptr;
    std::printf("\nThe typical chain, 48 kHz, 512-frame blocks, %d rounds of %d blocks%s: processBlock time / audio time\n",
                runden, kRundenBloecke, gebunden ? ", pinned" : " (not pinned)");
    std::printf("%-18s %8s %8s %8s %8s %8s\n", "chain", "paced", "worst", "unpaced", "cold", "share");
    for (const auto& l : laeufe) {
        const double g = qivbench::median(l->getaktet);
        const std::string n = l->name();
        char anteil[16] = "";
        if (l->ohne >= 0 && voll != nullptr) {
            // Round by round, the full chain less this one from the same
            // pass: a load that comes and goes over the run stays out of it.
            std::vector<double> d;
            for (size_t r = 0; r < l->getaktet.size() && r < voll->getaktet.size(); ++r)
                d.push_back(voll->getaktet[r] - l->getaktet[r]);
            std::snprintf(anteil, sizeof anteil, "%.3f", qivbench::median(d));
        }
        std::printf("%-18s %8.3f %8.3f %8.3f %8.3f %8s\n", n.c_str(), g, qivbench::hoechst(l->getaktet),
                    qivbench::median(l->ungetaktet), qivbench::median(l->kalt), anteil);
        std::string z = n;
        for (auto& c : z)
            if (c == ' ') c = '_';
        st.counters[z + "/real"] = g;
        st.counters[z + "_unpaced/real"] = qivbench::median(l->ungetaktet);
        st.counters[z + "_cold/real"] = qivbench::median(l->kalt);
    }
    std::printf("(share: the median over the rounds of the full chain's paced figure less the chain's without that "
                "device in the same round)\n\n");
    for (auto& l : laeufe) l->h.releaseResources();
}

} // namespace

BENCHMARK(typischeKetteGetaktet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
