// Cost of what a device page asks for on every frame (qiv_poll and a full
// 2048-sample qiv_scope), against a 60 Hz frame; and of cutting a large
// resource frame off the helper pipe.
#include "ProbeKern.h"
#include "QivEditor.h"
#include "QivProcessor.h"
#include "Rahmen.h"
#include "WebAnsicht.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PollUndScope(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto log = std::make_shared<qivtest::ProbeLog>();
    log->anzeige = "{\"rev\":12,\"stufe\":3,\"namen\":[\"a\",\"b\",\"c\"]}";
    qivvst::GeraetInfo info;
    info.fabrik = [log] { return qivtest::macheProbeKern(log, true, true); };
    info.id = "dulvar";
    info.name = "Probe";
    info.midi = true;
    qivvst::QivProcessor proc(info);
    auto editor = qivvst::makeQivEditor(proc);
    qivweb::WebBrowserComponent* web = nullptr;
    for (auto* c : editor->getChildren())
        if (auto* w = dynamic_cast<qivweb::WebBrowserComponent*>(c))
            web = w;
    size_t laenge = 0;
    for (auto _ : st) {
        web->rufeNativ("qiv_poll", {}, [&](juce::var v) { laenge += v.toString().length(); });
        web->rufeNativ("qiv_scope", { 2048 }, [&](juce::var v) { laenge += v.toString().length(); });
    }
    benchmark::DoNotOptimize(laenge);
    // Frames covered per iteration, inverted rate: editor time / real time.
    st.counters["render/real"] = benchmark::Counter(double(st.iterations()) / 60.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PollUndScope)->Unit(benchmark::kMicrosecond);

void BM_GrosserRahmen(benchmark::State& st)
{
    const std::string daten(size_t(st.range(0)), 'x');
    const auto rahmen = qivweb::Schreiber().zahl(1).zahl(1).text("image/png").bytes(daten.data(), daten.size())
                            .fertig(qivweb::Art::Ressource);
    for (auto _ : st) {
        qivweb::Zerleger z;
        for (size_t pos = 0; pos < rahmen.size(); pos += 65536)
            z.fuettere(rahmen.data() + pos, std::min<size_t>(65536, rahmen.size() - pos));
        qivweb::Rahmen r;
        benchmark::DoNotOptimize(z.naechster(r));
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(rahmen.size()));
    // A pipe carries roughly 1 GB/s: time spent here per second of such traffic.
    st.counters["render/real"] = benchmark::Counter(double(st.iterations()) * double(rahmen.size()) / 1e9,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GrosserRahmen)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
