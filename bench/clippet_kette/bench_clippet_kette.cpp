// Clippet as its device-table row builds it, in the device processor at
// 48 kHz: zone A slicing a four-stem file on the transport at 120 BPM, with
// and without a key in every block; one matching run on a 10000-entry index;
// the restore of a full state text.
#include "Geraete.h"
#include "QivProcessor.h"
#include "dev_clippet.h"
#include "dev_clippet_start.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

double cpuSekunden()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Play head that reports a running 4/4 transport at 120 BPM. It does not move by itself: the
// render loop must advance ppq after each block.
class Kopf : public juce::AudioPlayHead {
public:
    double ppq = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setBpm(120.0);
        p.setPpqPosition(ppq);
        p.setTimeSignature(TimeSignature { 4, 4 });
        return p;
    }
};

// Eight seconds of stereo: a decaying tone every quarter note over noise.
struct Datei {
    // p points into these vectors, so the object must outlive each engine that was given p.
    std::vector<float> l, r;
    qivtarn::AudioPuffer p {};
    Datei()
    {
        const size_t n = 8 * 48000;
        l.resize(n);
        r.resize(n);
        uint32_t z = 20261118u;
        for (size_t i = 0; i < n; ++i) {
            z = z * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^23, less 1, lie from -1 to just under 1, so the noise
            // stays within 0.05. The tone restarts its decay every 24000 frames, a quarter note at
            // 120 BPM, and has fallen to exp(-6), about 0.0025, by then.
            const float rausch = 0.05f * (float(z >> 8) / 8388608.0f - 1.0f);
            const float ton = 0.5f * std::sin(float(i) * 0.02f) * std::exp(-float(i % 24000) / 4000.0f);
            l[i] = ton + rausch;
            r[i] = 0.8f * ton - rausch;
        }
        p = { l.data(), r.data(), n, 2, 48000.0, "bench" };
    }
};

// Renders one preset in blocks of 512 and reports CPU time over audio time. With tonartJedenBlock
// a key is also set before each block, inside the timed span.
void spiele(benchmark::State& st, int preset, bool tonartJedenBlock)
{
    constexpr int kBlock = 512;
    // Declared before the processor, so it is destroyed after it and the slots never point at
    // freed samples.
    Datei d;
    auto roh = qivvst::modulDef("clippet")->fabrik();
    // The casts to references throw std::bad_cast if the table row builds another type, so a wrong
    // device cannot be measured unnoticed.
    auto& p = dynamic_cast<qivvst::QivProcessor&>(*roh);
    auto& k = dynamic_cast<qivvst::K_clippet&>(*p.holeKern());
    Kopf kopf;
    p.setPlayHead(&kopf);
    p.setPlayConfigDetails(0, 2, 48000, kBlock);
    p.prepareToPlay(48000, kBlock);
    p.setCurrentProgram(preset);
    int nDur = 0;
    const float* dur = qivvst::durCents(nDur);
    // Slots 0 to 4 get the test file after the preset is chosen, so these buffers are set last.
    for (int s = 0; s < 5; ++s) k.eng().setzePuffer(s, &d.p);
    juce::AudioBuffer<float> b(2, kBlock);
    juce::MidiBuffer m;
    // 93 whole blocks, or 47616 frames, about 0.99 s; the counter below uses the same number.
    const int bloecke = 48000 / kBlock;
    double sekunden = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int i = 0; i < bloecke; ++i) {
            b.clear();
            // The key alternates between 60 and 61, so it changes from block to block within an
            // iteration. As 93 is odd, an iteration ends on 60 and the next one starts on 60.
            if (tonartJedenBlock) k.setzeTonart(60 + (i & 1), dur, nDur, 1200.0f, 440.0);
            p.processBlock(b, m);
            // 512 frames are 0.0107 s, or 0.0213 quarter notes at two per second. The position
            // runs on across iterations.
            kopf.ppq += kBlock / 48000.0 * 2.0;
        }
        benchmark::DoNotOptimize(b.getReadPointer(0)[0]);
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * bloecke * kBlock / 48000.0);
    // kopf is declared after the processor and destroyed before it, so the pointer has to be
    // cleared here.
    p.setPlayHead(nullptr);
}

void ZoneASpieltAufDemTransport(benchmark::State& st)
{
    spiele(st, int(st.range(0)), false);
}

// The same with a Maestrel key arriving in every block.
void MitTonartInJedemBlock(benchmark::State& st)
{
    spiele(st, int(st.range(0)), true);
}

// Temporary folder for one benchmark, with HOME and XDG_CONFIG_HOME pointed into it. It has to
// exist before anything that looks up those variables, so that the index does not land in the
// user's own folders.
struct Wurzel {
    std::filesystem::path pfad;
    Wurzel()
    {
        // mkdtemp replaces the six X in place, which is why this is a writable array and not a
        // pointer to a literal.
        char muster[] = "/tmp/bench_clippet_XXXXXX";
        pfad = mkdtemp(muster);
        setenv("XDG_CONFIG_HOME", (pfad / "cfg").c_str(), 1);
        setenv("HOME", (pfad / "home").c_str(), 1);
    }
    ~Wurzel()
    {
        std::error_code ec;
        // The error_code form reports a failed delete instead of throwing out of the destructor.
        std::filesystem::remove_all(pfad, ec);
    }
};

// One matching run of role "loop" against a 10000-entry own index: 5000 keyed
// loops over the twelve roots and both modes, 5000 drum hits.
void PassendLauf10000(benchmark::State& st)
{
    Wurzel w;
    namespace feld = qivvst::ohr::feld;
    std::vector<qivvst::ohr::Eintrag> liste(10000);
    std::filesystem::create_directories(w.pfad / "wav");
    for (int i = 0; i < 10000; ++i) {
        auto& e = liste[size_t(i)];
        e.pfad = (w.pfad / "wav" / (std::to_string(i) + ".wav")).string();
        // Each entry's path names a real file, though it holds one byte and no audio.
        std::ofstream(e.pfad) << "x";
        e.satz.assign(qivvst::ohr::kSatzLaenge, 0);
        // The record is a plain byte array with fields at byte offsets; memcpy writes a float
        // there whatever its alignment. One-byte fields are assigned directly, and fields left
        // alone keep the zero from assign.
        auto f = [&](int o, float v) { std::memcpy(e.satz.data() + o, &v, 4); };
        f(feld::f0, -1), f(feld::stab, 999), f(feld::pegel, -20 - float(i % 7)), f(feld::spitze, -6);
        e.satz[feld::nkey] = 255;
        // Even entries are the drum hits: 0.3 s long, tempo 0, and 255 in the root field, where
        // the keyed loops store 0 to 11.
        if (i % 2 == 0) {
            f(feld::dauer, 0.3f), f(feld::tempo, 0);
            e.satz[feld::ton] = 255;
            e.satz[feld::hist] = 255;
        } else {
            // For odd i, i / 2 walks through the twelve roots, and i / 24 switches the mode after
            // each full round. i = 27 gives 13 % 12 = root 1 and mode 2, which takes the minor
            // scale below.
            const int ton = (i / 2) % 12, modus = 1 + (i / 24) % 2;
            f(feld::dauer, 4), f(feld::tempo, 90 + float(i % 60));
            e.satz[feld::klasse] = 2, e.satz[feld::tquelle] = 2, e.satz[feld::ton] = uint8_t(ton);
            e.satz[feld::tmodus] = uint8_t(modus), e.satz[feld::tkonf] = 255;
            const int dur[7] = { 0, 200, 400, 500, 700, 900, 1100 }, moll[7] = { 0, 200, 300, 500, 700, 800, 1000 };
            for (int k : modus == 1 ? dur : moll) {
                // Each scale degree is wrapped into one octave of 1200 cents, then marked in a
                // 5-cent bin and a 50-cent bin. Root 11 with degree 200 gives 1300 % 1200 = 100,
                // so bins 20 and 2. The seven coarse weights of 1/7 add up to 1.
                const int c = (ton * 100 + k) % 1200;
                e.satz[size_t(feld::hist + c / 5)] = 255;
                f(feld::grob + 4 * ((c / 50) % 24), 1.0f / 7.0f);
            }
        }
    }
    std::string fehler;
    // The index must be on disk before laden below is called; if writing fails, the benchmark is
    // skipped with the message.
    if (!qivvst::ohr::schreibeIndex(qivvst::clippet::eigenerIndexOrdner(), liste, {}, 0.0, fehler)) {
        st.SkipWithError(fehler.c_str());
        return;
    }
    auto& h = qivvst::clippet::halter();
    // The loop below waits until ladeZustand leaves 1, which keeps the loading out of the measured
    // runs.
    h.laden(true);
    while (h.ladeZustand.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto k = qivvst::macheKern_clippet();
    auto& kc = static_cast<qivvst::K_clippet&>(*k);
    kc.setzeZustand("art loop\n");
    int nDur = 0;
    kc.setzeTonart(62, qivvst::durCents(nDur), 7, 1200.0f, 440.0);
    for (auto _ : st) {
        // A run is started and then polled until it ends, so one iteration spans a whole run.
        // Yielding instead of sleeping avoids adding a sleep interval to the time.
        kc.passendStarten();
        while (kc.passendAktiv()) std::this_thread::yield();
    }
    // The count left by the last run, a check that the runs found something.
    st.counters["treffer"] = kc.passendAnzahl();
}

// Restoring a full state text: five paths, the hidden values, 16 scan
// folders, a role and five browser slots.
void ZustandSetzen(benchmark::State& st)
{
    auto k = qivvst::macheKern_clippet();
    std::string t = "clippetA\nsel 3 1 2 0\n";
    for (int s = 0; s < 5; ++s) t += "pfad " + std::to_string(s) + " @start\n";
    // Takes the kernel's own text from "hid " to its end, so the hidden values have the form the
    // kernel itself writes. The marker must be present: otherwise find returns npos and substr
    // throws.
    t += k->zustand().substr(k->zustand().find("hid "));
    for (int i = 0; i < 16; ++i) t += "scanordner /samples/folder" + std::to_string(i) + "\n";
    t += "art loop\n";
    for (int s = 0; s < 5; ++s) t += "ordner " + std::to_string(s) + " /nowhere/" + std::to_string(s) + "\tx.wav\n";
    // The same kernel gets the same text each time, so from the second iteration on the restore
    // meets the state it has just set.
    for (auto _ : st) k->setzeZustand(t);
}

// The start set's synthesis, as the loader thread runs it on first use.
void StartSatzBauen(benchmark::State& st)
{
    for (auto _ : st) {
        // A new set per iteration, so its allocation and release are part of the measured time.
        auto s = std::make_unique<qivvst::clippet::StartSatz>();
        qivvst::clippet::bauStartSatz(*s);
        benchmark::DoNotOptimize(s->datei[0].links.data());
    }
}

// The page's display text with 400 columns, all 20 slots named, a folder in
// each of the five folder bars and a full scan list.
void AnzeigeText(benchmark::State& st)
{
    Datei d;
    namespace fs = std::filesystem;
    char muster[] = "/tmp/clippet_anz_XXXXXX";
    const fs::path wurzel = mkdtemp(muster);
    for (int i = 0; i < 40; ++i) std::ofstream(wurzel / ("probe_" + std::to_string(i) + ".wav")) << "x";
    auto roh = qivvst::macheKern_clippet();
    auto& k = static_cast<qivvst::K_clippet&>(*roh);
    // The names are long and contain blanks and quotation marks, so the display text has to carry
    // such characters too. No files are created under these names.
    for (int s = 0; s < qivvst::K_clippet::kSlots; ++s)
        k.laden(s, (wurzel / ("ein etwas laengerer Ordnername/Datei \"" + std::to_string(s) + "\".wav")).string());
    // Byte 0x1f separates the command, the bar number and the path, which leaves blanks and
    // slashes free for use in the path.
    for (int s = 0; s < 5; ++s) k.extra("ordner", "scan\x1f" + std::to_string(s) + "\x1f" + wurzel.string());
    for (int i = 0; i < 16; ++i) k.extra("scanadd", "/Samples/Sammlung " + std::to_string(i));
    // Leaves time for work started by the calls above to settle before the buffers are set and the
    // timing begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int s = 0; s < 5; ++s) k.eng().setzePuffer(s, &d.p);
    size_t laenge = 0;
    for (auto _ : st) {
        const std::string t = k.anzeige();
        laenge = t.size();
        benchmark::DoNotOptimize(t.data());
    }
    st.counters["zeichen"] = double(laenge);
    // Teardown runs in order: the slots let go of the samples, the kernel is destroyed, and only
    // then is the folder it was given deleted.
    for (int s = 0; s < 5; ++s) k.eng().setzePuffer(s, nullptr);
    roh.reset();
    std::error_code ec;
    fs::remove_all(wurzel, ec);
}

// Needs at least one value, since it dereferences the iterator; the registrations below supply
// three repetitions.
double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Host presets 0 (slices), 6 (a dense cloud) and 11 (ratchets).
BENCHMARK(ZoneASpieltAufDemTransport)->Arg(0)->Arg(6)->Arg(11)->Unit(benchmark::kMillisecond)->Repetitions(3)
    ->ComputeStatistics("min", kleinster);
BENCHMARK(MitTonartInJedemBlock)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->Repetitions(3)
    ->ComputeStatistics("min", kleinster);
BENCHMARK(PassendLauf10000)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)
    ->ComputeStatistics("min", kleinster);
BENCHMARK(ZustandSetzen)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(AnzeigeText)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ComputeStatistics("min", kleinster);
// One build per repetition, and the smallest of the three is reported as min.
BENCHMARK(StartSatzBauen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
